# The play runtime and location picking: the cursor shown while a definition dialog waits for the
# user to click a place (156), and the refusal to leave a page of a locked document (list 23457).

# 156: a cross-hair with a hollow centre, hot spot in the middle.
resource 'CURS' 156 "Pick a location"
    hex 0100 0100 0100 0100 0100 0000 0000 fc7e 0000 0000 0100 0100 0100 0100 0100 0000
    hex 0380 0380 0380 0380 0380 0380 fc7e fc7e fc7e 0380 0380 0380 0380 0380 0380 0000
    point 7 7
end

resource 'STR#' 23457 "Presentation pages"
    item 5 "The graphs and tables shown in windows of their own must be put back on their page before you can leave it."
end
