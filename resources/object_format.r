# The object format dialog (23601): italic (3), outline (4) and shadow (5, both kept hidden), bold
# (15); justification left, centre, right (6, 7, 8); the margin (9); the font and size boxes (10,
# 11) with their labels (16, 17) and the size typed (28); the sample (14); for text blocks the
# borders thin, thick, thick over thin, two thin (18 to 21, their line samples 24 to 27), none
# (22), the scroll bar (31), the second text option (32) and the borderless label look (33); 30
# outlines OK. 34 and 35 (an attached text) stay hidden.
#
# Menus 1201 (the preferences) and 1202 (the object format) list the text sizes.

resource 'DLOG' 23601 "Object format"
    rect 50 50 330 470
    i16 1
    u8 0
    u8 0
    u8 0
    u8 0
    u32 0
    i16 23601
    pstr "Format"
    align 2
end

resource 'DITL' 23601 "Object format"
    list i16 -1
      entry                      # 1
        u32 0
        rect 246 330 266 400
        u8 4
        pstr "OK"
        align 2
      entry                      # 2
        u32 0
        rect 246 240 266 310
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3
        u32 0
        rect 82 20 98 110
        u8 5
        pstr "Italic"
        align 2
      entry                      # 4
        u32 0
        rect 98 20 114 110
        u8 5
        pstr "Outline"
        align 2
      entry                      # 5
        u32 0
        rect 114 20 130 110
        u8 5
        pstr "Shadow"
        align 2
      entry                      # 6
        u32 0
        rect 66 130 82 220
        u8 6
        pstr "Left"
        align 2
      entry                      # 7
        u32 0
        rect 82 130 98 220
        u8 6
        pstr "Centre"
        align 2
      entry                      # 8
        u32 0
        rect 98 130 114 220
        u8 6
        pstr "Right"
        align 2
      entry                      # 9
        u32 0
        rect 120 130 136 280
        u8 5
        pstr "Wide margin"
        align 2
      entry                      # 10
        u32 0
        rect 12 60 32 220
        u8 0
        pstr ""
        align 2
      entry                      # 11
        u32 0
        rect 12 290 32 400
        u8 0
        pstr ""
        align 2
      entry                      # 12
        u32 0
        rect 48 130 64 220
        u8 136
        pstr "Justification"
        align 2
      entry                      # 13
        u32 0
        rect 48 20 64 110
        u8 136
        pstr "Style"
        align 2
      entry                      # 14
        u32 0
        rect 150 20 230 220
        u8 128
        pstr ""
        align 2
      entry                      # 15
        u32 0
        rect 66 20 82 110
        u8 5
        pstr "Bold"
        align 2
      entry                      # 16
        u32 0
        rect 14 16 30 58
        u8 136
        pstr "Font:"
        align 2
      entry                      # 17
        u32 0
        rect 14 250 30 288
        u8 136
        pstr "Size:"
        align 2
      entry                      # 18
        u32 0
        rect 66 240 82 290
        u8 6
        pstr ""
        align 2
      entry                      # 19
        u32 0
        rect 82 240 98 290
        u8 6
        pstr ""
        align 2
      entry                      # 20
        u32 0
        rect 98 240 114 290
        u8 6
        pstr ""
        align 2
      entry                      # 21
        u32 0
        rect 114 240 130 290
        u8 6
        pstr ""
        align 2
      entry                      # 22
        u32 0
        rect 130 240 146 400
        u8 6
        pstr "None"
        align 2
      entry                      # 23
        u32 0
        rect 48 240 64 400
        u8 136
        pstr "Border"
        align 2
      entry                      # 24
        u32 0
        rect 66 296 82 400
        u8 0
        pstr ""
        align 2
      entry                      # 25
        u32 0
        rect 82 296 98 400
        u8 0
        pstr ""
        align 2
      entry                      # 26
        u32 0
        rect 98 296 114 400
        u8 0
        pstr ""
        align 2
      entry                      # 27
        u32 0
        rect 114 296 130 400
        u8 0
        pstr ""
        align 2
      entry                      # 28
        u32 0
        rect 40 330 56 390
        u8 16
        pstr ""
        align 2
      entry                      # 29
        u32 0
        rect 40 290 56 326
        u8 136
        pstr "Size"
        align 2
      entry                      # 30
        u32 0
        rect 242 326 270 404
        u8 128
        pstr ""
        align 2
      entry                      # 31
        u32 0
        rect 160 240 176 400
        u8 5
        pstr "Scroll bar"
        align 2
      entry                      # 32
        u32 0
        rect 178 240 194 400
        u8 5
        pstr "Keep on one page"
        align 2
      entry                      # 33
        u32 0
        rect 146 240 162 400
        u8 5
        pstr "No border, label look"
        align 2
      entry                      # 34
        u32 0
        rect 200 240 216 400
        u8 5
        pstr "Attached text"
        align 2
      entry                      # 35
        u32 0
        rect 218 240 234 400
        u8 16
        pstr ""
        align 2
    end
end

resource 'MENU' 1201 "Sizes"
    i16 1201
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Sizes"
    pstr "6"          # 1
    u8 0 0 0 0
    pstr "7"          # 2
    u8 0 0 0 0
    pstr "8"          # 3
    u8 0 0 0 0
    pstr "9"          # 4
    u8 0 0 0 0
    pstr "10"          # 5
    u8 0 0 0 0
    pstr "12"          # 6
    u8 0 0 0 0
    pstr "14"          # 7
    u8 0 0 0 0
    pstr "18"          # 8
    u8 0 0 0 0
    pstr "24"          # 9
    u8 0 0 0 0
    pstr "36"          # 10
    u8 0 0 0 0
    pstr "48"          # 11
    u8 0 0 0 0
    pstr "72"          # 12
    u8 0 0 0 0
    pstr "96"          # 13
    u8 0 0 0 0
    u8 0
end

resource 'MENU' 1202 "Format sizes"
    i16 1202
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Format sizes"
    pstr "6"          # 1
    u8 0 0 0 0
    pstr "7"          # 2
    u8 0 0 0 0
    pstr "8"          # 3
    u8 0 0 0 0
    pstr "9"          # 4
    u8 0 0 0 0
    pstr "10"          # 5
    u8 0 0 0 0
    pstr "12"          # 6
    u8 0 0 0 0
    pstr "14"          # 7
    u8 0 0 0 0
    pstr "18"          # 8
    u8 0 0 0 0
    pstr "24"          # 9
    u8 0 0 0 0
    pstr "36"          # 10
    u8 0 0 0 0
    pstr "48"          # 11
    u8 0 0 0 0
    pstr "72"          # 12
    u8 0 0 0 0
    pstr "96"          # 13
    u8 0 0 0 0
    u8 0
end

