# The table define dialog (135) and the page documentation dialog (166).
#
# Dialog 135: OK (1), Cancel (2), the columns (4, title 19) and the variables (5, title 18), Remove
# (6), Replace (7), Add (8), multi-run (9, with Shift: every variable), time runs down (10), the
# page icons (11 next, 14 previous) with their numbers (13 current, 12 next, 15 previous, label
# 20), the title (16, label 17), the run option of converter columns (21), a hidden field that
# takes the text focus (22), the report interval (25) or every DT (26), the row values at the
# start or end of the interval (29, 30), flows as they are or summed (33, 34), calendar time (35),
# hiding the controls (36), the dialog option (37), the outline of OK (31) and the lock (32).
#
# Dialog 166: OK (1), Cancel (2), the outline of OK (3), the text (4) and the page's name and title
# over it (5).

resource 'DLOG' 135 "Table define"
    rect 40 40 450 600
    i16 1
    u8 0
    u8 0
    u8 0
    u8 0
    u32 0
    i16 135
    pstr "Define Table"
    align 2
end

resource 'DITL' 135 "Table define"
    list i16 -1
      entry                      # 1
        u32 0
        rect 380 470 400 540
        u8 4
        pstr "OK"
        align 2
      entry                      # 2
        u32 0
        rect 380 380 400 450
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3
        u32 0
        rect 386 10 396 20
        u8 136
        pstr ""
        align 2
      entry                      # 4
        u32 0
        rect 26 330 206 530
        u8 0
        pstr ""
        align 2
      entry                      # 5
        u32 0
        rect 26 10 206 200
        u8 0
        pstr ""
        align 2
      entry                      # 6
        u32 0
        rect 100 215 120 315
        u8 4
        pstr "Remove"
        align 2
      entry                      # 7
        u32 0
        rect 70 215 90 315
        u8 4
        pstr "Replace"
        align 2
      entry                      # 8
        u32 0
        rect 40 215 60 315
        u8 4
        pstr "Add"
        align 2
      entry                      # 9
        u32 0
        rect 244 10 260 200
        u8 5
        pstr "Multi-run"
        align 2
      entry                      # 10
        u32 0
        rect 260 10 276 200
        u8 5
        pstr "Time runs down"
        align 2
      entry                      # 11
        u32 0
        rect 152 215 168 231
        u8 0
        pstr ""
        align 2
      entry                      # 12
        u32 0
        rect 152 237 168 300
        u8 136
        pstr ""
        align 2
      entry                      # 13
        u32 0
        rect 130 257 146 300
        u8 136
        pstr ""
        align 2
      entry                      # 14
        u32 0
        rect 174 215 190 231
        u8 0
        pstr ""
        align 2
      entry                      # 15
        u32 0
        rect 174 237 190 300
        u8 136
        pstr ""
        align 2
      entry                      # 16
        u32 0
        rect 216 54 232 530
        u8 16
        pstr ""
        align 2
      entry                      # 17
        u32 0
        rect 216 10 232 50
        u8 136
        pstr "Title"
        align 2
      entry                      # 18
        u32 0
        rect 8 10 24 200
        u8 136
        pstr "Variables"
        align 2
      entry                      # 19
        u32 0
        rect 8 330 24 530
        u8 136
        pstr "Columns"
        align 2
      entry                      # 20
        u32 0
        rect 130 215 146 255
        u8 136
        pstr "Page"
        align 2
      entry                      # 21
        u32 0
        rect 244 215 264 320
        u8 4
        pstr "Show Run"
        align 2
      entry                      # 22
        u32 0
        rect 386 30 396 40
        u8 16
        pstr ""
        align 2
      entry                      # 23
        u32 0
        rect 244 330 260 430
        u8 136
        pstr "Report"
        align 2
      entry                      # 24
        u32 0
        rect 262 350 278 420
        u8 136
        pstr "Interval"
        align 2
      entry                      # 25
        u32 0
        rect 262 424 278 500
        u8 16
        pstr ""
        align 2
      entry                      # 26
        u32 0
        rect 280 350 296 500
        u8 5
        pstr "Every DT"
        align 2
      entry                      # 27
        u32 0
        rect 330 10 346 220
        u8 136
        pstr "Values of the row"
        align 2
      entry                      # 28
        u32 0
        rect 300 330 316 430
        u8 136
        pstr "Flows"
        align 2
      entry                      # 29
        u32 0
        rect 346 10 362 220
        u8 6
        pstr "At the start of the interval"
        align 2
      entry                      # 30
        u32 0
        rect 362 10 378 220
        u8 6
        pstr "At the end of the interval"
        align 2
      entry                      # 31
        u32 0
        rect 376 466 404 544
        u8 128
        pstr ""
        align 2
      entry                      # 32
        u32 0
        rect 8 270 24 286
        u8 128
        pstr ""
        align 2
      entry                      # 33
        u32 0
        rect 318 350 334 540
        u8 6
        pstr "As they are"
        align 2
      entry                      # 34
        u32 0
        rect 336 350 352 540
        u8 6
        pstr "Summed over the interval"
        align 2
      entry                      # 35
        u32 0
        rect 276 10 292 200
        u8 5
        pstr "Calendar time"
        align 2
      entry                      # 36
        u32 0
        rect 292 10 308 200
        u8 5
        pstr "Hide the controls"
        align 2
      entry                      # 37
        u32 0
        rect 308 10 324 200
        u8 5
        pstr "Ask before clearing"
        align 2
    end
end

resource 'DLOG' 166 "Page documentation"
    rect 80 80 310 490
    i16 1
    u8 0
    u8 0
    u8 0
    u8 0
    u32 0
    i16 166
    pstr "Page Documentation"
    align 2
end

resource 'DITL' 166 "Page documentation"
    list i16 -1
      entry                      # 1
        u32 0
        rect 200 330 220 400
        u8 4
        pstr "OK"
        align 2
      entry                      # 2
        u32 0
        rect 200 240 220 310
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3
        u32 0
        rect 200 330 220 400
        u8 128
        pstr ""
        align 2
      entry                      # 4
        u32 0
        rect 34 12 190 398
        u8 16
        pstr ""
        align 2
      entry                      # 5
        u32 0
        rect 10 10 26 400
        u8 136
        pstr ""
        align 2
    end
end
