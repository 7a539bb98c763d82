# The shell's windows and the menus that hold the document's titles.

# 1000: the drawing window. Made hidden, placed over the frame's usable area, then shown.
resource 'WIND' 1000 "Drawing window"
    rect 40 4 440 604       # top left bottom right of the content
    i16 8                   # document with close, zoom and grow boxes
    u8 0                    # hidden
    u8 0
    u8 1                    # close box
    u8 0
    u32 0
    pstr ""
    align 2
end

# 204: the document menu, rebuilt with the title of the document's first Play.
resource 'MENU' 204 "Document"
    i16 204
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Document"
    u8 0                    # no items until a document is read
end

# 205: the Play menu, rebuilt with the first Play's name.
resource 'MENU' 205 "Play"
    i16 205
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Play"
    u8 0
end

# Default titles of Books, Plays and their parts, numbered by their place in their list.
resource 'STR#' 4096 "Titles"
    item 1 "Document %d"
    item 12 "Play %d"
end
