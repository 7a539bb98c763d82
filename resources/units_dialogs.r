# The units dialogs: choosing a variable's units and checking them against its equation (4110),
# and the unit editor (4100); the units pop-up menu (12220) with the menus of the units in use
# (78) and of the user's own units (67), which are filled when the pop-up opens, and one
# submenu per category of the unit library (the ids of its 'Unit' resources).

resource 'DLOG' 4110 "Choose units"
    rect 60 60 330 520
    i16 1
    u8 0
    u8 0
    u8 0
    u8 0
    u32 0
    i16 4110
    pstr ""
    align 2
end

resource 'DITL' 4110 "Choose units"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 236 380 256 446
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 236 300 256 366
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: caption
        u32 0
        rect 12 40 30 120
        u8 136
        pstr "Units of"
        align 2
      entry                      # 4: caption of the pop-up
        u32 0
        rect 44 14 62 70
        u8 136
        pstr ""
        align 2
      entry                      # 5: entity icon
        u32 0
        rect 12 14 28 30
        u8 128
        pstr ""
        align 2
      entry                      # 6: the variable's name
        u32 0
        rect 12 124 30 446
        u8 136
        pstr ""
        align 2
      entry                      # 7: pop-up title
        u32 0
        rect 44 14 62 70
        u8 136
        pstr "Units:"
        align 2
      entry                      # 8: units pop-up
        u32 0
        rect 44 74 62 300
        u8 0
        pstr ""
        align 2
      entry                      # 9: check
        u32 0
        rect 42 320 62 446
        u8 4
        pstr "Check Units"
        align 2
      entry                      # 10: report caption
        u32 0
        rect 80 14 98 110
        u8 136
        pstr "Equation:"
        align 2
      entry                      # 11: the equation
        u32 0
        rect 80 114 130 446
        u8 136
        pstr ""
        align 2
      entry                      # 12: report caption
        u32 0
        rect 136 14 154 110
        u8 136
        pstr "Units:"
        align 2
      entry                      # 13: the units compared
        u32 0
        rect 136 114 170 446
        u8 136
        pstr ""
        align 2
      entry                      # 14: report caption
        u32 0
        rect 176 14 194 110
        u8 136
        pstr "Verdict:"
        align 2
      entry                      # 15: the verdict
        u32 0
        rect 176 114 226 446
        u8 136
        pstr ""
        align 2
    end
end

resource 'DLOG' 4100 "Unit editor"
    rect 50 50 380 570
    i16 1
    u8 0
    u8 0
    u8 0
    u8 0
    u32 0
    i16 4100
    pstr ""
    align 2
end

resource 'DITL' 4100 "Unit editor"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 296 440 316 506
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 296 360 316 426
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: list title
        u32 0
        rect 10 14 26 250
        u8 136
        pstr "Known units (* your own)"
        align 2
      entry                      # 4: list frame
        u32 0
        rect 28 14 284 250
        u8 128
        pstr ""
        align 2
      entry                      # 5: spare
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 6: unit list
        u32 0
        rect 29 15 283 249
        u8 0
        pstr ""
        align 2
      entry                      # 7: show
        u32 0
        rect 28 264 48 344
        u8 4
        pstr "Show"
        align 2
      entry                      # 8: delete
        u32 0
        rect 28 354 48 434
        u8 4
        pstr "Delete"
        align 2
      entry                      # 9: operator -
        u32 0
        rect 230 264 250 294
        u8 4
        pstr "-"
        align 2
      entry                      # 10: operator /
        u32 0
        rect 230 300 250 330
        u8 4
        pstr "/"
        align 2
      entry                      # 11: operator ^
        u32 0
        rect 230 336 250 366
        u8 4
        pstr "^"
        align 2
      entry                      # 12: blank
        u32 0
        rect 230 372 250 432
        u8 4
        pstr "Space"
        align 2
      entry                      # 13: delete character
        u32 0
        rect 230 438 250 506
        u8 4
        pstr "Delete"
        align 2
      entry                      # 14: caption
        u32 0
        rect 64 264 80 400
        u8 136
        pstr "Unit name:"
        align 2
      entry                      # 15: unit name
        u32 0
        rect 82 268 98 502
        u8 16
        pstr ""
        align 2
      entry                      # 16: caption
        u32 0
        rect 110 264 126 400
        u8 136
        pstr "Defined as:"
        align 2
      entry                      # 17: definition
        u32 0
        rect 128 268 144 502
        u8 16
        pstr ""
        align 2
      entry                      # 18: caption
        u32 0
        rect 156 264 172 400
        u8 136
        pstr "Also named:"
        align 2
      entry                      # 19: further name
        u32 0
        rect 174 268 190 502
        u8 16
        pstr ""
        align 2
      entry                      # 20: define
        u32 0
        rect 262 264 282 344
        u8 4
        pstr "Define"
        align 2
      entry                      # 21: clear
        u32 0
        rect 262 354 282 434
        u8 4
        pstr "Clear"
        align 2
    end
end

resource 'MENU' 12220 "Units"
    i16 12220
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Units"
    pstr "No Units"
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Units in Use"
    u8 0
    u8 27
    u8 78
    u8 0
    pstr "Your Units"
    u8 0
    u8 27
    u8 67
    u8 0
    pstr "-"
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Time"
    u8 0
    u8 27
    u8 128
    u8 0
    pstr "Mass"
    u8 0
    u8 27
    u8 129
    u8 0
    pstr "Length"
    u8 0
    u8 27
    u8 133
    u8 0
    pstr "Money"
    u8 0
    u8 27
    u8 131
    u8 0
    pstr "People"
    u8 0
    u8 27
    u8 132
    u8 0
    pstr "-"
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Unit Editor\xC9"
    u8 0
    u8 0
    u8 0
    u8 0
    u8 0
end

resource 'MENU' 78 "Units in Use"
    i16 78
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Units in Use"
    u8 0
end

resource 'MENU' 67 "Your Units"
    i16 67
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Your Units"
    u8 0
end

# The dimension count pop-up of the definition dialogs, and the set pop-ups of the first and the
# second dimension: menus 3030 and 1200 are filled when they open (1200 also serves the font
# pop-up), and each user empties them again.
resource 'MENU' 130 "Dimensions"
    i16 130
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Dimensions"
    pstr "1-D"
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "2-D"
    u8 0
    u8 0
    u8 0
    u8 0
    u8 0
end

resource 'MENU' 3030 "Subscript sets"
    i16 3030
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Subscript sets"
    u8 0
end

resource 'MENU' 1200 "Choices"
    i16 1200
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Choices"
    u8 0
end

