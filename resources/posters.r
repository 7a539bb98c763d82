# Posters: the floating poster window (2107) with the icon of its next button (139), and the
# question that starts a document's full-screen show (1102).

# 2107: the poster window, 350 x 175, shown when posters fire.
resource 'WIND' 2107 "Posters"
    rect 55 35 230 385
    i16 0                   # floating palette frame with its drag bar
    u8 0                    # hidden
    u8 0
    u8 1                    # close box
    u8 0
    u32 0
    pstr ""
    align 2
end

# 139: the next button's arrow, drawn into the 12 x 12 face of the button.
resource 'cicn' 139 "Poster window: next poster"
    u32 0
    u16 0x8008
    rect 0 0 32 32
    i16 0 0
    u32 0 0x00480000 0x00480000
    i16 0 2 1 2
    u32 0 0 0
    u32 0
    u16 4
    rect 0 0 32 32
    u32 0
    u16 4
    rect 0 0 32 32
    u32 0
    hex 00000000 00000000 00000000 00000000 00000000 00000000 00008000 0000c000
    hex 0000e000 0000f000 0000f800 0000fe00 0000ff00 03ffff80 03ffffc0 03ffffe0
    hex 03ffffc0 03ffff80 03ffff00 0000fe00 0000f800 0000f000 0000e000 0000c000
    hex 00008000 00000000 00000000 00000000 00000000 00000000 00000000 00000000
    hex 00000000 00000000 00000000 00000000 00000000 00000000 00008000 0000c000
    hex 0000e000 0000f000 0000f800 0000fe00 0000ff00 03ffff80 03ffffc0 03ffffe0
    hex 03ffffc0 03ffff80 03ffff00 0000fe00 0000f800 0000f000 0000e000 0000c000
    hex 00008000 00000000 00000000 00000000 00000000 00000000 00000000 00000000
    u32 0
    u16 0
    i16 3
    u16 0 0xffff 0xffff 0xffff
    u16 1 0xcccc 0xcccc 0xcccc
    u16 2 0x7777 0x7777 0x7777
    u16 3 0x0000 0x0000 0x0000
    hex 0000000000000000
    hex 0000000000000000
    hex 0000000000000000
    hex 0000000000000000
    hex 0000000000000000
    hex 0000000000000000
    hex 00000000c0000000
    hex 00000000f0000000
    hex 00000000fc000000
    hex 00000000ff000000
    hex 00000000ffc00000
    hex 00000000fffc0000
    hex 00000000ffff0000
    hex 000fffffffffc000
    hex 000ffffffffff000
    hex 000ffffffffffc00
    hex 000ffffffffff000
    hex 000fffffffffc000
    hex 000fffffffff0000
    hex 00000000fffc0000
    hex 00000000ffc00000
    hex 00000000ff000000
    hex 00000000fc000000
    hex 00000000f0000000
    hex 00000000c0000000
    hex 0000000000000000
    hex 0000000000000000
    hex 0000000000000000
    hex 0000000000000000
    hex 0000000000000000
    hex 0000000000000000
    hex 0000000000000000
end

# 1102: before a document's full-screen show: item 1 plays it, item 3 skips it.
resource 'DLOG' 1102 "Start-up show"
    rect 120 120 230 470
    i16 1                # modal dialog frame
    u8 1                 # shown
    u8 0
    u8 0                 # no close box
    u8 0
    u32 0
    i16 1102             # item list
    pstr ""
    align 2
end

resource 'DITL' 1102
    list i16 -1
      entry                      # item 1: play
        u32 0
        rect 74 250 94 330
        u8 4
        pstr "Play"
        align 2
      entry                      # item 2: the question
        u32 0
        rect 14 20 62 330
        u8 0x88
        pstr "This document opens with a presentation. Play it now?"
        align 2
      entry                      # item 3: skip
        u32 0
        rect 74 150 94 230
        u8 4
        pstr "Skip"
        align 2
    end
end
