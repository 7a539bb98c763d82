# The preferences (156): OK (1), Cancel (2), the default outline (4), the page popup (5) and its
# title (6); each page's items are appended at the top-left of item 7, numbered from 8:
# 160 the model diagram, 163 value displays, 162 stocks and flows, 159 tables and graphs, 157 text
# blocks, 158 the run times, 164 the open document's lock. Menu 1206 names the pages in that order
# of page numbers.

resource 'DLOG' 156 "Preferences"
    rect 40 40 400 520
    i16 1
    u8 0
    u8 0
    u8 0
    u8 0
    u32 0
    i16 156
    pstr "Preferences"
    align 2
end

resource 'DITL' 156 "Preferences"
    list i16 -1
      entry                      # 1
        u32 0
        rect 328 390 348 460
        u8 4
        pstr "OK"
        align 2
      entry                      # 2
        u32 0
        rect 328 300 348 370
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 4
        u32 0
        rect 324 386 352 464
        u8 128
        pstr ""
        align 2
      entry                      # 5
        u32 0
        rect 10 60 30 260
        u8 0
        pstr ""
        align 2
      entry                      # 6
        u32 0
        rect 10 10 30 56
        u8 0
        pstr ""
        align 2
      entry                      # 7
        u32 0
        rect 44 10 45 11
        u8 136
        pstr ""
        align 2
    end
end

resource 'DITL' 160 "Model page"
    list i16 -1
      entry                      # 1
        u32 0
        rect 4 250 20 290
        u8 136
        pstr "Size:"
        align 2
      entry                      # 2
        u32 0
        rect 2 294 22 420
        u8 0
        pstr ""
        align 2
      entry                      # 3
        u32 0
        rect 2 60 22 240
        u8 0
        pstr ""
        align 2
      entry                      # 4
        u32 0
        rect 4 10 20 56
        u8 136
        pstr "Font:"
        align 2
      entry                      # 5
        u32 0
        rect 34 10 50 300
        u8 136
        pstr "Animate during a run:"
        align 2
      entry                      # 6
        u32 0
        rect 54 10 114 70
        u8 0
        pstr ""
        align 2
      entry                      # 7
        u32 0
        rect 54 80 114 140
        u8 0
        pstr ""
        align 2
      entry                      # 8
        u32 0
        rect 54 150 114 210
        u8 0
        pstr ""
        align 2
      entry                      # 9
        u32 0
        rect 124 10 140 440
        u8 5
        pstr "Show page breaks"
        align 2
      entry                      # 10
        u32 0
        rect 144 10 160 440
        u8 5
        pstr "Leave the model out of the link map"
        align 2
      entry                      # 11
        u32 0
        rect 164 10 180 440
        u8 5
        pstr "Show the names of ghosts"
        align 2
      entry                      # 12
        u32 0
        rect 184 10 200 440
        u8 5
        pstr "Show connector ends"
        align 2
      entry                      # 13
        u32 0
        rect 204 10 220 440
        u8 5
        pstr "Check units during a run"
        align 2
      entry                      # 14
        u32 0
        rect 224 10 240 440
        u8 5
        pstr "Keep the values of runs"
        align 2
    end
end

resource 'DITL' 163 "Objects page"
    list i16 -1
      entry                      # 1
        u32 0
        rect 64 10 80 440
        u8 5
        pstr "Show values with their units"
        align 2
      entry                      # 2
        u32 0
        rect 24 10 40 440
        u8 5
        pstr "Keep the end value after a run"
        align 2
      entry                      # 3
        u32 0
        rect 0 10 18 440
        u8 136
        pstr ""
        align 2
      entry                      # 4
        u32 0
        rect 44 10 60 440
        u8 5
        pstr "Hide the variable's name"
        align 2
    end
end

resource 'DITL' 162 "Stocks and flows page"
    list i16 -1
      entry                      # 1
        u32 0
        rect 4 10 20 440
        u8 5
        pstr "New stocks cannot go negative"
        align 2
      entry                      # 2
        u32 0
        rect 44 10 60 200
        u8 6
        pstr "Uniflow"
        align 2
      entry                      # 3
        u32 0
        rect 64 10 80 200
        u8 6
        pstr "Biflow"
        align 2
      entry                      # 4
        u32 0
        rect 24 10 40 300
        u8 136
        pstr "New flows are:"
        align 2
      entry                      # 5
        u32 0
        rect 90 10 106 300
        u8 136
        pstr "Converters show:"
        align 2
      entry                      # 6
        u32 0
        rect 110 10 126 300
        u8 6
        pstr "Their names"
        align 2
      entry                      # 7
        u32 0
        rect 130 10 146 300
        u8 6
        pstr "Their values"
        align 2
      entry                      # 8
        u32 0
        rect 150 10 166 300
        u8 6
        pstr "Their names and values"
        align 2
    end
end

resource 'DITL' 159 "Tables and graphs page"
    list i16 -1
      entry                      # 1
        u32 0
        rect 4 10 20 200
        u8 136
        pstr "Tables:"
        align 2
      entry                      # 2
        u32 0
        rect 24 10 40 120
        u8 136
        pstr "Report:"
        align 2
      entry                      # 3
        u32 0
        rect 24 130 40 260
        u8 6
        pstr "Beginning"
        align 2
      entry                      # 4
        u32 0
        rect 24 270 40 420
        u8 6
        pstr "End of step"
        align 2
      entry                      # 5
        u32 0
        rect 44 10 60 120
        u8 136
        pstr "Values:"
        align 2
      entry                      # 6
        u32 0
        rect 44 270 60 420
        u8 6
        pstr "Summed"
        align 2
      entry                      # 7
        u32 0
        rect 44 130 60 260
        u8 6
        pstr "As they are"
        align 2
      entry                      # 8
        u32 0
        rect 84 250 100 320
        u8 136
        pstr "Interval:"
        align 2
      entry                      # 9
        u32 0
        rect 84 324 100 420
        u8 16
        pstr ""
        align 2
      entry                      # 10
        u32 0
        rect 84 10 100 240
        u8 5
        pstr "Report every DT"
        align 2
      entry                      # 11
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 12
        u32 0
        rect 104 10 120 440
        u8 5
        pstr "Lay out new tables vertically"
        align 2
      entry                      # 13
        u32 0
        rect 130 10 146 200
        u8 136
        pstr "Graphs:"
        align 2
      entry                      # 14
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 15
        u32 0
        rect 150 130 166 260
        u8 6
        pstr "Lines"
        align 2
      entry                      # 16
        u32 0
        rect 150 270 166 420
        u8 6
        pstr "Points"
        align 2
      entry                      # 17
        u32 0
        rect 150 10 166 120
        u8 136
        pstr "Draw:"
        align 2
      entry                      # 18
        u32 0
        rect 170 270 186 420
        u8 6
        pstr "Off"
        align 2
      entry                      # 19
        u32 0
        rect 170 130 186 260
        u8 6
        pstr "On"
        align 2
      entry                      # 20
        u32 0
        rect 170 10 186 120
        u8 136
        pstr "Grid:"
        align 2
      entry                      # 21
        u32 0
        rect 190 130 206 260
        u8 6
        pstr "One scale"
        align 2
      entry                      # 22
        u32 0
        rect 190 270 206 420
        u8 6
        pstr "Own scales"
        align 2
    end
end

resource 'DITL' 157 "Text blocks page"
    list i16 -1
      entry                      # 1
        u32 0
        rect 2 60 22 240
        u8 0
        pstr ""
        align 2
      entry                      # 2
        u32 0
        rect 2 294 22 420
        u8 0
        pstr ""
        align 2
      entry                      # 3
        u32 0
        rect 4 10 20 56
        u8 136
        pstr "Font:"
        align 2
      entry                      # 4
        u32 0
        rect 4 250 20 290
        u8 136
        pstr "Size:"
        align 2
      entry                      # 5
        u32 0
        rect 54 250 70 280
        u8 6
        pstr ""
        align 2
      entry                      # 6
        u32 0
        rect 74 250 90 280
        u8 6
        pstr ""
        align 2
      entry                      # 7
        u32 0
        rect 94 250 110 280
        u8 6
        pstr ""
        align 2
      entry                      # 8
        u32 0
        rect 114 250 130 280
        u8 6
        pstr ""
        align 2
      entry                      # 9
        u32 0
        rect 134 250 150 420
        u8 6
        pstr "None"
        align 2
      entry                      # 10
        u32 0
        rect 34 250 50 420
        u8 136
        pstr "Border"
        align 2
      entry                      # 11
        u32 0
        rect 54 284 70 420
        u8 0
        pstr ""
        align 2
      entry                      # 12
        u32 0
        rect 74 284 90 420
        u8 0
        pstr ""
        align 2
      entry                      # 13
        u32 0
        rect 94 284 110 420
        u8 0
        pstr ""
        align 2
      entry                      # 14
        u32 0
        rect 114 284 130 420
        u8 0
        pstr ""
        align 2
      entry                      # 15
        u32 0
        rect 74 10 90 110
        u8 5
        pstr "Italic"
        align 2
      entry                      # 16
        u32 0
        rect 94 10 110 110
        u8 5
        pstr "Outline"
        align 2
      entry                      # 17
        u32 0
        rect 114 10 130 110
        u8 5
        pstr "Shadow"
        align 2
      entry                      # 18
        u32 0
        rect 34 10 50 110
        u8 136
        pstr "Style"
        align 2
      entry                      # 19
        u32 0
        rect 54 10 70 110
        u8 5
        pstr "Bold"
        align 2
      entry                      # 20
        u32 0
        rect 160 10 250 440
        u8 128
        pstr ""
        align 2
      entry                      # 21
        u32 0
        rect 34 120 50 240
        u8 136
        pstr "Justification"
        align 2
      entry                      # 22
        u32 0
        rect 54 120 70 240
        u8 6
        pstr "Left"
        align 2
      entry                      # 23
        u32 0
        rect 74 120 90 240
        u8 6
        pstr "Centre"
        align 2
      entry                      # 24
        u32 0
        rect 94 120 110 240
        u8 6
        pstr "Right"
        align 2
    end
end

resource 'DITL' 158 "Time specs page"
    list i16 -1
      entry                      # 1
        u32 0
        rect 4 10 20 50
        u8 136
        pstr "From:"
        align 2
      entry                      # 2
        u32 0
        rect 4 54 20 150
        u8 16
        pstr ""
        align 2
      entry                      # 3
        u32 0
        rect 4 170 20 200
        u8 136
        pstr "To:"
        align 2
      entry                      # 4
        u32 0
        rect 4 204 20 300
        u8 16
        pstr ""
        align 2
      entry                      # 5
        u32 0
        rect 64 10 80 200
        u8 136
        pstr "Unit of time"
        align 2
      entry                      # 6
        u32 0
        rect 84 150 100 280
        u8 6
        pstr "Weeks"
        align 2
      entry                      # 7
        u32 0
        rect 104 150 120 280
        u8 6
        pstr "Days"
        align 2
      entry                      # 8
        u32 0
        rect 124 150 140 280
        u8 6
        pstr "Hours"
        align 2
      entry                      # 9
        u32 0
        rect 144 150 160 280
        u8 6
        pstr "Years"
        align 2
      entry                      # 10
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 11
        u32 0
        rect 34 10 50 48
        u8 136
        pstr "DT:"
        align 2
      entry                      # 12
        u32 0
        rect 34 70 50 160
        u8 16
        pstr ""
        align 2
      entry                      # 13
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 14
        u32 0
        rect 214 10 230 140
        u8 136
        pstr "Pause every:"
        align 2
      entry                      # 15
        u32 0
        rect 214 144 230 240
        u8 16
        pstr ""
        align 2
      entry                      # 16
        u32 0
        rect 84 300 100 440
        u8 6
        pstr "Euler"
        align 2
      entry                      # 17
        u32 0
        rect 104 300 120 440
        u8 6
        pstr "Runge-Kutta 2"
        align 2
      entry                      # 18
        u32 0
        rect 124 300 140 440
        u8 6
        pstr "Runge-Kutta 4"
        align 2
      entry                      # 19
        u32 0
        rect 64 300 80 440
        u8 136
        pstr "Method"
        align 2
      entry                      # 20
        u32 0
        rect 84 10 100 80
        u8 6
        pstr "Own:"
        align 2
      entry                      # 21
        u32 0
        rect 104 10 120 140
        u8 6
        pstr "Months"
        align 2
      entry                      # 22
        u32 0
        rect 124 10 140 140
        u8 6
        pstr "Quarters"
        align 2
      entry                      # 23
        u32 0
        rect 84 84 100 140
        u8 16
        pstr ""
        align 2
      entry                      # 24
        u32 0
        rect 34 170 50 260
        u8 5
        pstr "Use 1/DT"
        align 2
      entry                      # 25
        u32 0
        rect 34 52 50 70
        u8 136
        pstr "1/"
        align 2
    end
end

resource 'DITL' 164 "Lock page"
    list i16 -1
      entry                      # 1
        u32 0
        rect 0 10 16 440
        u8 5
        pstr "Locked: the model layer cannot be changed"
        align 2
      entry                      # 2
        u32 0
        rect 20 10 36 440
        u8 136
        pstr "While it is locked, users may:"
        align 2
      entry                      # 3
        u32 0
        rect 38 30 54 440
        u8 6
        pstr "Look, run and press buttons only"
        align 2
      entry                      # 4
        u32 0
        rect 56 30 72 440
        u8 6
        pstr "Also leave pages and Acts"
        align 2
      entry                      # 5
        u32 0
        rect 74 30 90 440
        u8 6
        pstr "Do everything"
        align 2
      entry                      # 6
        u32 0
        rect 98 10 114 440
        u8 5
        pstr "Skip the start-up show while locked"
        align 2
      entry                      # 7
        u32 0
        rect 116 10 132 440
        u8 5
        pstr "Open no other window for a view the document lacks"
        align 2
      entry                      # 8
        u32 0
        rect 134 10 150 440
        u8 5
        pstr "Print pages down the rows first"
        align 2
      entry                      # 9
        u32 0
        rect 152 10 168 440
        u8 5
        pstr "Print from the last page"
        align 2
      entry                      # 10
        u32 0
        rect 170 10 186 440
        u8 5
        pstr "The main window fills the screen"
        align 2
      entry                      # 11
        u32 0
        rect 194 10 210 200
        u8 136
        pstr "Window size:"
        align 2
      entry                      # 12
        u32 0
        rect 212 10 228 106
        u8 6
        pstr ""
        align 2
      entry                      # 13
        u32 0
        rect 212 110 228 206
        u8 6
        pstr ""
        align 2
      entry                      # 14
        u32 0
        rect 212 210 228 306
        u8 6
        pstr ""
        align 2
      entry                      # 15
        u32 0
        rect 230 10 246 106
        u8 6
        pstr ""
        align 2
      entry                      # 16
        u32 0
        rect 230 110 246 206
        u8 6
        pstr ""
        align 2
      entry                      # 17
        u32 0
        rect 230 210 246 306
        u8 6
        pstr ""
        align 2
      entry                      # 18
        u32 0
        rect 248 10 264 106
        u8 6
        pstr ""
        align 2
      entry                      # 19
        u32 0
        rect 248 110 264 206
        u8 6
        pstr ""
        align 2
      entry                      # 20
        u32 0
        rect 248 210 264 306
        u8 6
        pstr ""
        align 2
      entry                      # 21
        u32 0
        rect 266 10 282 106
        u8 6
        pstr ""
        align 2
      entry                      # 22
        u32 0
        rect 194 320 270 470
        u8 136
        pstr "The lock holds in the model layer only: leaving that layer unlocks the document."
        align 2
    end
end

resource 'MENU' 1206 "Preference pages"
    i16 1206
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Preference pages"
    pstr "Model"          # 1
    u8 0 0 0 0
    pstr "Objects"          # 2
    u8 0 0 0 0
    pstr "Stocks and Flows"          # 3
    u8 0 0 0 0
    pstr "Tables and Graphs"          # 4
    u8 0 0 0 0
    pstr "Text Blocks"          # 5
    u8 0 0 0 0
    pstr "Time Specs"          # 6
    u8 0 0 0 0
    pstr "Lock"          # 7
    u8 0 0 0 0
    u8 0
end

