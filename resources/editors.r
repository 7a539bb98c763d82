# The poster editor (4040) and its tab editor (4048).

# 4040: a variable's poster: the range finder (7) above the value, the axis ends and the directions.
resource 'DLOG' 4040 "Poster"
    rect 40 40 334 540
    i16 1                # modal dialog frame
    u8 0                 # shown by the program
    u8 0
    u8 0                 # no close box
    u8 0
    u32 0
    i16 4040
    pstr ""
    align 2
end

resource 'DITL' 4040 "Poster"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 262 410 282 480
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 262 320 282 390
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: delete the poster
        u32 0
        rect 262 20 282 140
        u8 4
        pstr "Delete Poster"
        align 2
      entry                      # 4: the default button's outline
        u32 0
        rect 258 406 286 484
        u8 128
        pstr ""
        align 2
      entry                      # 5: label
        u32 0
        rect 10 20 26 90
        u8 136
        pstr "Poster of"
        align 2
      entry                      # 6: the variable's name
        u32 0
        rect 10 92 26 480
        u8 136
        pstr ""
        align 2
      entry                      # 7: the range finder
        u32 0
        rect 30 20 172 470
        u8 0
        pstr ""
        align 2
      entry                      # 8: the selected threshold's value
        u32 0
        rect 206 120 222 200
        u8 16
        pstr ""
        align 2
      entry                      # 9: the low end
        u32 0
        rect 180 70 196 150
        u8 16
        pstr ""
        align 2
      entry                      # 10: the selected threshold's title
        u32 0
        rect 232 20 250 480
        u8 128
        pstr ""
        align 2
      entry                      # 11: label
        u32 0
        rect 206 20 222 115
        u8 136
        pstr "Threshold at"
        align 2
      entry                      # 12: the high end
        u32 0
        rect 180 390 196 470
        u8 16
        pstr ""
        align 2
      entry                      # 13: the focus while a flag is selected
        u32 0
        rect 206 1000 222 1060
        u8 16
        pstr ""
        align 2
      entry                      # 14: label
        u32 0
        rect 180 20 196 65
        u8 136
        pstr "From"
        align 2
      entry                      # 15: rising
        u32 0
        rect 206 215 222 285
        u8 6
        pstr "Rising"
        align 2
      entry                      # 16: falling
        u32 0
        rect 206 290 222 360
        u8 6
        pstr "Falling"
        align 2
      entry                      # 17: both
        u32 0
        rect 206 365 222 425
        u8 6
        pstr "Both"
        align 2
      entry                      # 18: label
        u32 0
        rect 180 355 196 385
        u8 136
        pstr "to"
        align 2
      entry                      # 19: unused
        u32 0
        rect 1000 0 1010 10
        u8 136
        pstr ""
        align 2
      entry                      # 20: unused
        u32 0
        rect 1000 0 1010 10
        u8 136
        pstr ""
        align 2
      entry                      # 21: the direction toggle
        u32 0
        rect 196 436 232 472
        u8 0
        pstr ""
        align 2
    end
end

# 4048: the tabs of one threshold.
resource 'DLOG' 4048 "Poster tab"
    rect 50 50 380 540
    i16 1                # modal dialog frame
    u8 0                 # shown by the program
    u8 0
    u8 0                 # no close box
    u8 0
    u32 0
    i16 4048
    pstr ""
    align 2
end

resource 'DITL' 4048 "Poster tab"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 300 400 320 470
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 300 310 320 380
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: the default button's outline
        u32 0
        rect 296 396 324 474
        u8 128
        pstr ""
        align 2
      entry                      # 4: title
        u32 0
        rect 10 20 26 300
        u8 136
        pstr ""
        align 2
      entry                      # 5: text tab
        u32 0
        rect 36 20 52 90
        u8 6
        pstr "Text"
        align 2
      entry                      # 6: movie tab
        u32 0
        rect 36 95 52 170
        u8 6
        pstr "Movie"
        align 2
      entry                      # 7: picture tab
        u32 0
        rect 36 175 52 255
        u8 6
        pstr "Picture"
        align 2
      entry                      # 8: the text
        u32 0
        rect 60 20 140 470
        u8 16
        pstr ""
        align 2
      entry                      # 9: the movie file's name
        u32 0
        rect 150 150 166 470
        u8 136
        pstr ""
        align 2
      entry                      # 10: the picture file's name
        u32 0
        rect 172 150 188 470
        u8 136
        pstr ""
        align 2
      entry                      # 11: movie file
        u32 0
        rect 148 20 168 140
        u8 4
        pstr "Choose Movie\xC9"
        align 2
      entry                      # 12: picture file
        u32 0
        rect 170 20 190 140
        u8 4
        pstr "Choose Picture\xC9"
        align 2
      entry                      # 13: unused
        u32 0
        rect 1000 0 1010 10
        u8 136
        pstr ""
        align 2
      entry                      # 14: the sound file's name
        u32 0
        rect 194 150 210 470
        u8 136
        pstr ""
        align 2
      entry                      # 15: sound file
        u32 0
        rect 192 20 212 140
        u8 4
        pstr "Choose Sound\xC9"
        align 2
      entry                      # 16: the location
        u32 0
        rect 220 20 240 180
        u8 4
        pstr "Set Location\xC9"
        align 2
      entry                      # 17: hidden
        u32 0
        rect 1000 0 1020 60
        u8 4
        pstr ""
        align 2
      entry                      # 18: delete the current tab
        u32 0
        rect 300 20 320 120
        u8 4
        pstr "Delete Tab"
        align 2
      entry                      # 19: timing title
        u32 0
        rect 248 20 264 70
        u8 136
        pstr "Show:"
        align 2
      entry                      # 20: once per run
        u32 0
        rect 248 75 264 185
        u8 6
        pstr "Once per run"
        align 2
      entry                      # 21: repeated
        u32 0
        rect 248 190 264 300
        u8 6
        pstr "Every time"
        align 2
      entry                      # 22: every interval
        u32 0
        rect 270 75 286 135
        u8 5
        pstr "Every"
        align 2
      entry                      # 23: the interval
        u32 0
        rect 270 140 286 200
        u8 16
        pstr ""
        align 2
      entry                      # 24: the time unit
        u32 0
        rect 270 205 286 300
        u8 136
        pstr ""
        align 2
      entry                      # 25: stop the run after this tab
        u32 0
        rect 222 200 238 400
        u8 5
        pstr "Stop the run"
        align 2
      entry                      # 26: next tab
        u32 0
        rect 10 450 26 466
        u8 0
        pstr ""
        align 2
      entry                      # 27: next tab's number
        u32 0
        rect 10 420 26 446
        u8 136
        pstr ""
        align 2
      entry                      # 28: current tab's number
        u32 0
        rect 10 390 26 416
        u8 136
        pstr ""
        align 2
      entry                      # 29: previous tab
        u32 0
        rect 10 330 26 346
        u8 0
        pstr ""
        align 2
      entry                      # 30: previous tab's number
        u32 0
        rect 10 350 26 386
        u8 136
        pstr ""
        align 2
      entry                      # 31: unused
        u32 0
        rect 1000 0 1010 10
        u8 136
        pstr ""
        align 2
      entry                      # 32: the hidden focus
        u32 0
        rect 1000 100 1016 160
        u8 16
        pstr ""
        align 2
    end
end
