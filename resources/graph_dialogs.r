# The graph define dialog (143), the scale precision dialog (154), the variable range dialog (3110),
# the scale-mode marks (cursors 138 to 141: automatic, the variable's own range, a fixed range,
# automatic over the variable's own range) and the question alert 914.
#
# Dialog 143: OK (1), Cancel (2), a hidden field that takes the text focus (3), the variables (4,
# title 34) and the curves (13, title 33) with their numbers (38) and scale marks (23 to 27), Add
# (12), Replace (11), Remove (10), the scale's Min and Max (14, 15) and Set (16), the page icons
# (17 next, 20 previous) with the page numbers (19 current, 18 next, 21 previous, label 35), the
# title (22), the kind (radios 7, 39, 9, 47), multi-run (8), joined points (6), the time axis (41,
# 42, labels 43 to 45), the options (36, 37, 51, 50, 48, 49, 52 to 54), the lock (46) and the
# outline of OK (40). 5 and 28 stay hidden.
#
# Dialog 154: OK (1), Cancel (2), the outline (3), the label (4) and the radios 5 to 8 for none,
# one, two or free decimals.
#
# Dialog 3110: OK (1), Cancel (2), the variables (3, title 8), Min (4, label 5), Max (6, label 9),
# Set (7), Default (11), the outline (10); 12 to 14 stay hidden (13 takes the text focus).

resource 'DLOG' 143 "Graph define"
    rect 40 40 440 640
    i16 1
    u8 0
    u8 0
    u8 0
    u8 0
    u32 0
    i16 143
    pstr "Define Graph"
    align 2
end

resource 'DITL' 143 "Graph define"
    list i16 -1
      entry                      # 1
        u32 0
        rect 370 510 390 580
        u8 4
        pstr "OK"
        align 2
      entry                      # 2
        u32 0
        rect 370 420 390 490
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3
        u32 0
        rect 372 10 388 40
        u8 16
        pstr ""
        align 2
      entry                      # 4
        u32 0
        rect 26 10 206 200
        u8 0
        pstr ""
        align 2
      entry                      # 5
        u32 0
        rect 372 50 388 60
        u8 136
        pstr ""
        align 2
      entry                      # 6
        u32 0
        rect 348 10 364 140
        u8 5
        pstr "Join the points"
        align 2
      entry                      # 7
        u32 0
        rect 258 10 274 120
        u8 6
        pstr "Time graph"
        align 2
      entry                      # 8
        u32 0
        rect 330 10 346 120
        u8 5
        pstr "Multi-run"
        align 2
      entry                      # 9
        u32 0
        rect 294 10 310 120
        u8 6
        pstr "Scatter graph"
        align 2
      entry                      # 10
        u32 0
        rect 100 210 120 290
        u8 4
        pstr "Remove"
        align 2
      entry                      # 11
        u32 0
        rect 70 210 90 290
        u8 4
        pstr "Replace"
        align 2
      entry                      # 12
        u32 0
        rect 40 210 60 290
        u8 4
        pstr "Add"
        align 2
      entry                      # 13
        u32 0
        rect 26 330 116 530
        u8 0
        pstr ""
        align 2
      entry                      # 14
        u32 0
        rect 124 364 140 430
        u8 16
        pstr ""
        align 2
      entry                      # 15
        u32 0
        rect 124 472 140 538
        u8 16
        pstr ""
        align 2
      entry                      # 16
        u32 0
        rect 148 458 168 538
        u8 4
        pstr "Set"
        align 2
      entry                      # 17
        u32 0
        rect 152 210 168 226
        u8 0
        pstr ""
        align 2
      entry                      # 18
        u32 0
        rect 152 232 168 290
        u8 136
        pstr ""
        align 2
      entry                      # 19
        u32 0
        rect 130 252 146 290
        u8 136
        pstr ""
        align 2
      entry                      # 20
        u32 0
        rect 174 210 190 226
        u8 0
        pstr ""
        align 2
      entry                      # 21
        u32 0
        rect 174 232 190 290
        u8 136
        pstr ""
        align 2
      entry                      # 22
        u32 0
        rect 216 54 232 300
        u8 16
        pstr ""
        align 2
      entry                      # 23
        u32 0
        rect 27 534 43 550
        u8 0
        pstr ""
        align 2
      entry                      # 24
        u32 0
        rect 45 534 61 550
        u8 0
        pstr ""
        align 2
      entry                      # 25
        u32 0
        rect 63 534 79 550
        u8 0
        pstr ""
        align 2
      entry                      # 26
        u32 0
        rect 81 534 97 550
        u8 0
        pstr ""
        align 2
      entry                      # 27
        u32 0
        rect 99 534 115 550
        u8 0
        pstr ""
        align 2
      entry                      # 28
        u32 0
        rect 372 64 388 74
        u8 136
        pstr ""
        align 2
      entry                      # 29
        u32 0
        rect 124 330 140 362
        u8 136
        pstr "Min"
        align 2
      entry                      # 30
        u32 0
        rect 124 438 140 470
        u8 136
        pstr "Max"
        align 2
      entry                      # 31
        u32 0
        rect 216 10 232 50
        u8 136
        pstr "Title"
        align 2
      entry                      # 32
        u32 0
        rect 240 10 256 100
        u8 136
        pstr "Kind"
        align 2
      entry                      # 33
        u32 0
        rect 8 330 24 530
        u8 136
        pstr "Curves"
        align 2
      entry                      # 34
        u32 0
        rect 8 10 24 200
        u8 136
        pstr "Variables"
        align 2
      entry                      # 35
        u32 0
        rect 130 210 146 250
        u8 136
        pstr "Page"
        align 2
      entry                      # 36
        u32 0
        rect 258 150 274 300
        u8 5
        pstr "Curve numbers"
        align 2
      entry                      # 37
        u32 0
        rect 276 150 292 300
        u8 5
        pstr "Grid"
        align 2
      entry                      # 38
        u32 0
        rect 26 300 116 326
        u8 128
        pstr ""
        align 2
      entry                      # 39
        u32 0
        rect 276 10 292 120
        u8 6
        pstr "Bar graph"
        align 2
      entry                      # 40
        u32 0
        rect 366 506 394 584
        u8 128
        pstr ""
        align 2
      entry                      # 41
        u32 0
        rect 196 372 212 440
        u8 16
        pstr ""
        align 2
      entry                      # 42
        u32 0
        rect 196 476 212 544
        u8 16
        pstr ""
        align 2
      entry                      # 43
        u32 0
        rect 196 330 212 370
        u8 136
        pstr "From"
        align 2
      entry                      # 44
        u32 0
        rect 196 448 212 474
        u8 136
        pstr "To"
        align 2
      entry                      # 45
        u32 0
        rect 176 330 192 440
        u8 136
        pstr "Time axis"
        align 2
      entry                      # 46
        u32 0
        rect 8 270 24 286
        u8 128
        pstr ""
        align 2
      entry                      # 47
        u32 0
        rect 312 10 328 120
        u8 6
        pstr "User curve"
        align 2
      entry                      # 48
        u32 0
        rect 330 150 346 320
        u8 5
        pstr "Keep the drawn curve"
        align 2
      entry                      # 49
        u32 0
        rect 348 150 364 320
        u8 5
        pstr "Make a converter of it"
        align 2
      entry                      # 50
        u32 0
        rect 312 150 328 300
        u8 5
        pstr "Thick lines"
        align 2
      entry                      # 51
        u32 0
        rect 294 170 310 300
        u8 5
        pstr "Six divisions"
        align 2
      entry                      # 52
        u32 0
        rect 258 330 274 500
        u8 5
        pstr "Hide the controls"
        align 2
      entry                      # 53
        u32 0
        rect 276 330 292 500
        u8 5
        pstr "Print the legend"
        align 2
      entry                      # 54
        u32 0
        rect 294 330 310 500
        u8 5
        pstr "Hide the scales"
        align 2
    end
end

resource 'DLOG' 154 "Scale precision"
    rect 80 80 230 370
    i16 1
    u8 0
    u8 0
    u8 0
    u8 0
    u32 0
    i16 154
    pstr "Precision"
    align 2
end

resource 'DITL' 154 "Scale precision"
    list i16 -1
      entry                      # 1
        u32 0
        rect 120 200 140 270
        u8 4
        pstr "OK"
        align 2
      entry                      # 2
        u32 0
        rect 120 110 140 180
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3
        u32 0
        rect 116 196 144 274
        u8 128
        pstr ""
        align 2
      entry                      # 4
        u32 0
        rect 10 10 26 270
        u8 136
        pstr "Decimals of the values:"
        align 2
      entry                      # 5
        u32 0
        rect 34 20 50 200
        u8 6
        pstr "None"
        align 2
      entry                      # 6
        u32 0
        rect 52 20 68 200
        u8 6
        pstr "One"
        align 2
      entry                      # 7
        u32 0
        rect 70 20 86 200
        u8 6
        pstr "Two"
        align 2
      entry                      # 8
        u32 0
        rect 88 20 104 200
        u8 6
        pstr "As many as needed"
        align 2
    end
end

resource 'DLOG' 3110 "Range specs"
    rect 40 40 400 500
    i16 1
    u8 0
    u8 0
    u8 0
    u8 0
    u32 0
    i16 3110
    pstr "Range Specs"
    align 2
end

resource 'DITL' 3110 "Range specs"
    list i16 -1
      entry                      # 1
        u32 0
        rect 330 370 350 440
        u8 4
        pstr "OK"
        align 2
      entry                      # 2
        u32 0
        rect 330 280 350 350
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3
        u32 0
        rect 30 10 282 445
        u8 0
        pstr ""
        align 2
      entry                      # 4
        u32 0
        rect 294 46 310 140
        u8 16
        pstr ""
        align 2
      entry                      # 5
        u32 0
        rect 294 10 310 42
        u8 136
        pstr "Min"
        align 2
      entry                      # 6
        u32 0
        rect 294 186 310 280
        u8 16
        pstr ""
        align 2
      entry                      # 7
        u32 0
        rect 292 300 312 360
        u8 4
        pstr "Set"
        align 2
      entry                      # 8
        u32 0
        rect 10 10 26 445
        u8 136
        pstr "Variable                                    Min                Max"
        align 2
      entry                      # 9
        u32 0
        rect 294 150 310 182
        u8 136
        pstr "Max"
        align 2
      entry                      # 10
        u32 0
        rect 326 366 354 444
        u8 128
        pstr ""
        align 2
      entry                      # 11
        u32 0
        rect 292 370 312 440
        u8 4
        pstr "Default"
        align 2
      entry                      # 12
        u32 0
        rect 336 10 352 20
        u8 136
        pstr ""
        align 2
      entry                      # 13
        u32 0
        rect 336 30 352 60
        u8 16
        pstr ""
        align 2
      entry                      # 14
        u32 0
        rect 336 70 352 80
        u8 136
        pstr ""
        align 2
    end
end

resource 'CURS' 138 "Automatic scale"
    hex ffff 8001 8181 8241 8421 8421 87e1 8421 8421 8421 8001 8001 8001 8001 8001 ffff
    hex ffff 8001 8181 8241 8421 8421 87e1 8421 8421 8421 8001 8001 8001 8001 8001 ffff
    point 8 8
end

resource 'CURS' 139 "Own range scale"
    hex ffff 8001 8421 8421 8421 8421 8421 8421 83c1 8001 8001 9fff 8001 8001 8001 ffff
    hex ffff 8001 8421 8421 8421 8421 8421 8421 83c1 8001 8001 9fff 8001 8001 8001 ffff
    point 8 8
end

resource 'CURS' 140 "Fixed scale"
    hex ffff 8001 87e1 8401 8401 87c1 8401 8401 8401 8001 bffd 8001 bffd 8001 8001 ffff
    hex ffff 8001 87e1 8401 8401 87c1 8401 8401 8401 8001 bffd 8001 bffd 8001 8001 ffff
    point 8 8
end

resource 'CURS' 141 "Automatic over own range"
    hex ffff 8001 8181 8241 8421 87e1 8421 8421 8001 8001 9249 8001 8001 8001 8001 ffff
    hex ffff 8001 8181 8241 8421 87e1 8421 8421 8001 8001 9249 8001 8001 8001 8001 ffff
    point 8 8
end

# 914: question about pending scale edits: item 1 sets them
resource 'ALRT' 914 purgeable
    rect 40 40 160 430
    i16 914              # item list
    u16 0x5555
    u16 0x300A
end

resource 'DITL' 914 purgeable
    list i16 -1
      entry                      # item 1: Set
        u32 0
        rect 88 310 108 380
        u8 4                     # button
        pstr "Set"
        align 2
      entry                      # item 2: Don't set
        u32 0
        rect 88 210 108 296
        u8 4                     # button
        pstr "Don't Set"
        align 2
      entry                      # item 3: the message
        u32 0
        rect 10 70 80 380
        u8 0x88                  # static text, disabled
        pstr "^0"
        align 2
    end
end
