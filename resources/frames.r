# The title-bar buttons of sectors and the documentation dialog of process frames.

# One-bit icons of a sector's title bar; only their first 16 rows are drawn (OR transfer).
resource 'ICON' 129 "Sector closed"
    hex 00000000 00030000 00038000 0003c000 0003e000 0003f000 0003f000 0003e000
    hex 0003c000 00038000 00030000 00000000 00000000 00000000 00000000 00000000
    hex 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000
    hex 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000
end

resource 'ICON' 130 "Sector open"
    hex 00000000 00000000 00000000 000ffe00 0007fc00 0003f800 0001f000 0000e000
    hex 00004000 00000000 00000000 00000000 00000000 00000000 00000000 00000000
    hex 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000
    hex 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000
end

resource 'ICON' 133 "Not holding contents"
    hex 00000000 00000000 00000000 00000000 00400200 00400200 00400200 00400200
    hex 00400200 00400200 00400200 00400200 00400200 007ffe00 00000000 00000000
    hex 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000
    hex 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000
end

resource 'ICON' 134 "Holding contents"
    hex 00000000 00000000 00000000 00000000 00400200 00400200 00400200 004ff200
    hex 004ff200 004ff200 004ff200 004ff200 00400200 007ffe00 00000000 00000000
    hex 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000
    hex 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000
end

resource 'ICON' 150 "Select contents pressed"
    hex 00000000 007ffe00 007ffe00 007ffe00 007dfe00 007dfe00 007cfe00 007cfe00
    hex 007c7e00 007c7e00 007c3e00 007ffe00 007ffe00 007ffe00 007ffe00 00000000
    hex 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000
    hex 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000
end

resource 'ICON' 151 "Select contents"
    hex 00000000 007ffe00 00400200 00400200 00420200 00420200 00430200 00430200
    hex 00438200 00438200 0043c200 00400200 00400200 00400200 007ffe00 00000000
    hex 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000
    hex 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000
end
# 706: a process frame's documentation. Item 2 is the text area, 4 the frame's title, 5 the default
# button's outline, 6 the double frame around the text area, 7 a hidden text field that keeps the
# keyboard focus off the buttons.
resource 'DLOG' 706 "Process frame documentation"
    rect 80 80 340 480
    i16 1                # modal dialog frame
    u8 0                 # shown by the program
    u8 0
    u8 0                 # no close box
    u8 0
    u32 0
    i16 706              # item list
    pstr "Documentation"
    align 2
end

resource 'DITL' 706 "Process frame documentation"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 226 318 246 386
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: the documentation text
        u32 0
        rect 44 20 210 380
        u8 0x88
        pstr ""
        align 2
      entry                      # 3: the label
        u32 0
        rect 12 20 30 150
        u8 0x88
        pstr "Documentation of"
        align 2
      entry                      # 4: the frame's title
        u32 0
        rect 12 154 30 380
        u8 0x88
        pstr ""
        align 2
      entry                      # 5: the outline around OK
        u32 0
        rect 222 314 250 390
        u8 0x80
        pstr ""
        align 2
      entry                      # 6: the frame around the text
        u32 0
        rect 44 20 210 380
        u8 0x80
        pstr ""
        align 2
      entry                      # 7: hidden field
        u32 0
        rect 226 20 242 60
        u8 16
        pstr ""
        align 2
    end
end
