# The time specs (32356): From (5), To (7), DT or 1/DT (15, 44, with the "1/" label 45), the unit
# of time (radios 23, 24, 25, 11, 10, 9, 12 for codes 0 to 6, the own label 26), the method (19,
# 20, 21), the mode (34, 35), pausing (37, 38, the interval 18), the pacing (40, with the real
# duration 43) and keeping all values (46). Items 22 and 27 to 31 stay hidden; 32 outlines OK.
#
# The sector run (740): OK (1 and 67), Cancel (2), Clear (3), run all sectors (4) or the checked
# ones (66), the title (65), and a check box per sector: column c, row r is item 5 + 20 (c - 1) +
# (r - 1). The dialog is laid out when it opens; the boxes wait far to the right until then.

resource 'DLOG' 32356 "Time specs"
    rect 40 40 370 500
    i16 1
    u8 0
    u8 0
    u8 0
    u8 0
    u32 0
    i16 32356
    pstr "Time Specs"
    align 2
end

resource 'DITL' 32356 "Time specs"
    list i16 -1
      entry                      # 1
        u32 0
        rect 300 378 320 448
        u8 4
        pstr "OK"
        align 2
      entry                      # 2
        u32 0
        rect 300 290 320 360
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3
        u32 0
        rect 10 12 26 200
        u8 136
        pstr "Length of run"
        align 2
      entry                      # 4
        u32 0
        rect 34 12 50 52
        u8 136
        pstr "From:"
        align 2
      entry                      # 5
        u32 0
        rect 34 58 50 150
        u8 16
        pstr ""
        align 2
      entry                      # 6
        u32 0
        rect 34 166 50 192
        u8 136
        pstr "To:"
        align 2
      entry                      # 7
        u32 0
        rect 34 196 50 288
        u8 16
        pstr ""
        align 2
      entry                      # 8
        u32 0
        rect 90 12 106 200
        u8 136
        pstr "Unit of time"
        align 2
      entry                      # 9
        u32 0
        rect 150 12 166 100
        u8 6
        pstr "Months"
        align 2
      entry                      # 10
        u32 0
        rect 130 104 146 196
        u8 6
        pstr "Weeks"
        align 2
      entry                      # 11
        u32 0
        rect 130 12 146 100
        u8 6
        pstr "Days"
        align 2
      entry                      # 12
        u32 0
        rect 150 104 166 196
        u8 6
        pstr "Years"
        align 2
      entry                      # 13
        u32 0
        rect 90 220 106 340
        u8 136
        pstr "Integration"
        align 2
      entry                      # 14
        u32 0
        rect 90 348 106 448
        u8 136
        pstr "Mode"
        align 2
      entry                      # 15
        u32 0
        rect 60 70 76 150
        u8 16
        pstr ""
        align 2
      entry                      # 16
        u32 0
        rect 60 12 76 52
        u8 136
        pstr "DT:"
        align 2
      entry                      # 17
        u32 0
        rect 196 12 212 200
        u8 136
        pstr "Pausing"
        align 2
      entry                      # 18
        u32 0
        rect 216 118 232 190
        u8 16
        pstr ""
        align 2
      entry                      # 19
        u32 0
        rect 110 220 126 340
        u8 6
        pstr "Euler's method"
        align 2
      entry                      # 20
        u32 0
        rect 130 220 146 340
        u8 6
        pstr "Runge-Kutta 2"
        align 2
      entry                      # 21
        u32 0
        rect 150 220 166 340
        u8 6
        pstr "Runge-Kutta 4"
        align 2
      entry                      # 22
        u32 0
        rect 0 2000 16 2010
        u8 16
        pstr ""
        align 2
      entry                      # 23
        u32 0
        rect 170 12 186 76
        u8 6
        pstr "Other:"
        align 2
      entry                      # 24
        u32 0
        rect 110 12 126 100
        u8 6
        pstr "Hours"
        align 2
      entry                      # 25
        u32 0
        rect 110 104 126 196
        u8 6
        pstr "Minutes"
        align 2
      entry                      # 26
        u32 0
        rect 170 82 186 196
        u8 16
        pstr ""
        align 2
      entry                      # 27
        u32 0
        rect 0 2000 16 2010
        u8 136
        pstr ""
        align 2
      entry                      # 28
        u32 0
        rect 0 2000 16 2010
        u8 136
        pstr ""
        align 2
      entry                      # 29
        u32 0
        rect 0 2000 16 2010
        u8 136
        pstr ""
        align 2
      entry                      # 30
        u32 0
        rect 0 2000 16 2010
        u8 136
        pstr ""
        align 2
      entry                      # 31
        u32 0
        rect 0 2000 16 2010
        u8 136
        pstr ""
        align 2
      entry                      # 32
        u32 0
        rect 300 378 320 448
        u8 128
        pstr ""
        align 2
      entry                      # 33
        u32 0
        rect 0 2000 16 2010
        u8 136
        pstr ""
        align 2
      entry                      # 34
        u32 0
        rect 110 348 126 448
        u8 6
        pstr "Continuous"
        align 2
      entry                      # 35
        u32 0
        rect 130 348 146 448
        u8 6
        pstr "Discrete"
        align 2
      entry                      # 36
        u32 0
        rect 0 2000 16 2010
        u8 136
        pstr ""
        align 2
      entry                      # 37
        u32 0
        rect 216 12 232 112
        u8 6
        pstr "Pause every"
        align 2
      entry                      # 38
        u32 0
        rect 236 12 252 196
        u8 6
        pstr "Run without pausing"
        align 2
      entry                      # 39
        u32 0
        rect 196 220 212 448
        u8 136
        pstr "Pacing"
        align 2
      entry                      # 40
        u32 0
        rect 216 382 232 446
        u8 16
        pstr ""
        align 2
      entry                      # 41
        u32 0
        rect 216 220 232 376
        u8 136
        pstr "Seconds per time unit:"
        align 2
      entry                      # 42
        u32 0
        rect 0 2000 16 2010
        u8 136
        pstr ""
        align 2
      entry                      # 43
        u32 0
        rect 236 220 252 448
        u8 136
        pstr ""
        align 2
      entry                      # 44
        u32 0
        rect 60 166 76 288
        u8 5
        pstr "Show as 1/DT"
        align 2
      entry                      # 45
        u32 0
        rect 60 58 76 74
        u8 136
        pstr "1/"
        align 2
      entry                      # 46
        u32 0
        rect 266 12 282 448
        u8 5
        pstr "Keep all values"
        align 2
    end
end

resource 'DLOG' 740 "Sector run"
    rect 60 60 200 360
    i16 1
    u8 0
    u8 0
    u8 0
    u8 0
    u32 0
    i16 740
    pstr "Sector Run"
    align 2
end

resource 'DITL' 740 "Sector run"
    list i16 -1
      entry                      # 1
        u32 0
        rect 0 0 20 70
        u8 4
        pstr "OK"
        align 2
      entry                      # 2
        u32 0
        rect 0 0 20 70
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3
        u32 0
        rect 0 0 20 70
        u8 4
        pstr "Clear"
        align 2
      entry                      # 4
        u32 0
        rect 26 10 42 150
        u8 6
        pstr "Run all sectors"
        align 2
      entry                      # 5
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 6
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 7
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 8
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 9
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 10
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 11
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 12
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 13
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 14
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 15
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 16
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 17
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 18
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 19
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 20
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 21
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 22
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 23
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 24
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 25
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 26
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 27
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 28
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 29
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 30
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 31
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 32
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 33
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 34
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 35
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 36
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 37
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 38
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 39
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 40
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 41
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 42
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 43
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 44
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 45
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 46
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 47
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 48
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 49
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 50
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 51
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 52
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 53
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 54
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 55
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 56
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 57
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 58
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 59
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 60
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 61
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 62
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 63
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 64
        u32 0
        rect 0 3000 16 3180
        u8 5
        pstr ""
        align 2
      entry                      # 65
        u32 0
        rect 6 10 22 290
        u8 136
        pstr "Sectors to run"
        align 2
      entry                      # 66
        u32 0
        rect 26 150 42 300
        u8 6
        pstr "Run the sectors checked"
        align 2
      entry                      # 67
        u32 0
        rect 0 2000 16 2010
        u8 4
        pstr "OK"
        align 2
    end
end
