# Windows, menus and cursors that the platform layer's tests read back.

resource 'WIND' 30000 "Test document"
    rect 60 40 260 340      # top left bottom right of the content
    i16 8                   # zoomable document
    u8 1                    # visible
    u8 0
    u8 1                    # close box
    u8 0
    u32 0x00001234          # reference constant
    pstr "From a resource"
    align 2
end

resource 'MENU' 30000 "Test menu"
    i16 30000               # menu id
    i16 0                   # width, computed
    i16 0                   # height, computed
    i16 0                   # standard text menu
    i16 0
    u32 0xFFFFFFFB          # item 2 disabled
    pstr "Test"
    pstr "First"
    u8 0
    chars "F"
    u8 0 0
    pstr "Second"
    u8 0 0 0 0
    pstr "Third"
    u8 0
    chars "T"
    u8 0x12                 # checked
    u8 1                    # bold
    u8 0
end

resource 'CURS' 30000 "Test cursor"
    hex 8000 4000 2000 1000 0800 0400 0200 0100 0080 0040 0020 0010 0008 0004 0002 0001
    hex ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff
    point 3 5
end
