# Texts of the graph and table value labels: the month names of calendar time labels.

resource 'STR#' 6002 "Month names"
    item 1 "Jan"
    item 2 "Feb"
    item 3 "Mar"
    item 4 "Apr"
    item 5 "May"
    item 6 "Jun"
    item 7 "Jul"
    item 8 "Aug"
    item 9 "Sep"
    item 10 "Oct"
    item 11 "Nov"
    item 12 "Dec"
end
