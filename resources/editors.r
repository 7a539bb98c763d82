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

# The button action dialog (138) with its navigation (150) and information text (148)
# dialogs, and the pop-up menus of effects (1207), commands (1208) and information kinds (1209).
# 138: what a button does.
resource 'DLOG' 138 "Button"
    rect 40 40 440 550
    i16 1                # modal dialog frame
    u8 0                 # shown by the program
    u8 0
    u8 0                 # no close box
    u8 0
    u32 0
    i16 138
    pstr ""
    align 2
end

resource 'DITL' 138 "Button"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 370 420 390 490
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 370 330 390 400
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: shown
        u32 0
        rect 10 20 26 100
        u8 6
        pstr "Shown"
        align 2
      entry                      # 4: click sounds
        u32 0
        rect 10 200 26 320
        u8 5
        pstr "Click sound"
        align 2
      entry                      # 5: the default button's outline
        u32 0
        rect 366 416 394 494
        u8 128
        pstr ""
        align 2
      entry                      # 6: the navigation settings
        u32 0
        rect 104 150 124 260
        u8 4
        pstr "Navigation\xC9"
        align 2
      entry                      # 7: the sound
        u32 0
        rect 336 20 356 140
        u8 4
        pstr "Choose Sound\xC9"
        align 2
      entry                      # 8: the title
        u32 0
        rect 40 80 56 490
        u8 16
        pstr ""
        align 2
      entry                      # 9: the sound's name
        u32 0
        rect 338 150 354 490
        u8 128
        pstr ""
        align 2
      entry                      # 10: face
        u32 0
        rect 280 330 300 460
        u8 4
        pstr "Choose Face\xC9"
        align 2
      entry                      # 11: face: clipboard picture
        u32 0
        rect 282 215 298 320
        u8 6
        pstr "Clipboard"
        align 2
      entry                      # 12: face: picture file
        u32 0
        rect 282 100 298 210
        u8 6
        pstr "Picture file"
        align 2
      entry                      # 13: face: title
        u32 0
        rect 282 20 298 95
        u8 6
        pstr "Title"
        align 2
      entry                      # 14: fit the face picture
        u32 0
        rect 308 20 324 200
        u8 5
        pstr "Fit to the frame"
        align 2
      entry                      # 15: label
        u32 0
        rect 40 20 56 75
        u8 136
        pstr "Title:"
        align 2
      entry                      # 16: navigate
        u32 0
        rect 80 20 96 140
        u8 6
        pstr "Navigate"
        align 2
      entry                      # 17: menu command
        u32 0
        rect 130 20 146 140
        u8 6
        pstr "Menu command"
        align 2
      entry                      # 18: movie
        u32 0
        rect 180 20 196 140
        u8 6
        pstr "Movie"
        align 2
      entry                      # 19: command title
        u32 0
        rect 130 150 146 220
        u8 136
        pstr "Command:"
        align 2
      entry                      # 20: movie file
        u32 0
        rect 178 150 198 260
        u8 4
        pstr "Choose Movie\xC9"
        align 2
      entry                      # 21: command pop-up
        u32 0
        rect 128 225 148 490
        u8 0
        pstr ""
        align 2
      entry                      # 22: remove the face
        u32 0
        rect 306 330 326 460
        u8 4
        pstr "Remove Face"
        align 2
      entry                      # 23: hidden
        u32 0
        rect 1000 0 1016 20
        u8 136
        pstr ""
        align 2
      entry                      # 24: the movie's name
        u32 0
        rect 180 270 196 490
        u8 128
        pstr ""
        align 2
      entry                      # 25: hidden
        u32 0
        rect 1000 0 1016 20
        u8 136
        pstr ""
        align 2
      entry                      # 26: hidden
        u32 0
        rect 10 105 26 185
        u8 6
        pstr "Hidden"
        align 2
      entry                      # 27: information
        u32 0
        rect 230 20 246 140
        u8 6
        pstr "Information"
        align 2
      entry                      # 28: information contents
        u32 0
        rect 228 380 248 490
        u8 4
        pstr "Edit Text\xC9"
        align 2
      entry                      # 29: unused
        u32 0
        rect 1000 0 1016 20
        u8 136
        pstr ""
        align 2
      entry                      # 30: hidden
        u32 0
        rect 1000 0 1016 20
        u8 136
        pstr ""
        align 2
      entry                      # 31: unused
        u32 0
        rect 1000 0 1016 20
        u8 136
        pstr ""
        align 2
      entry                      # 32: trace
        u32 0
        rect 255 20 271 140
        u8 6
        pstr "Trace"
        align 2
      entry                      # 33: rounded
        u32 0
        rect 10 340 26 420
        u8 6
        pstr "Rounded"
        align 2
      entry                      # 34: rectangle
        u32 0
        rect 10 425 26 495
        u8 6
        pstr "Square"
        align 2
      entry                      # 35: rounded label
        u32 0
        rect 1000 0 1016 20
        u8 136
        pstr ""
        align 2
      entry                      # 36: rectangle label
        u32 0
        rect 1000 0 1016 20
        u8 136
        pstr ""
        align 2
      entry                      # 37: trace variables
        u32 0
        rect 253 150 273 260
        u8 4
        pstr "Trace\xC9"
        align 2
      entry                      # 38: story
        u32 0
        rect 205 20 221 140
        u8 6
        pstr "Story"
        align 2
      entry                      # 39: the story
        u32 0
        rect 203 150 223 260
        u8 4
        pstr "Story\xC9"
        align 2
      entry                      # 40: information kind pop-up
        u32 0
        rect 228 150 248 370
        u8 0
        pstr ""
        align 2
      entry                      # 41: information name
        u32 0
        rect 252 270 268 490
        u8 128
        pstr ""
        align 2
    end
end

# 150: where a navigation button goes and what it sets.
resource 'DLOG' 150 "Navigation"
    rect 60 60 450 480
    i16 1                # modal dialog frame
    u8 0                 # shown by the program
    u8 0
    u8 0                 # no close box
    u8 0
    u32 0
    i16 150
    pstr ""
    align 2
end

resource 'DITL' 150 "Navigation"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 356 330 376 400
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 356 240 376 310
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: the default button's outline
        u32 0
        rect 352 326 380 404
        u8 128
        pstr ""
        align 2
      entry                      # 4: next page (kept)
        u32 0
        rect 1000 0 1016 20
        u8 6
        pstr ""
        align 2
      entry                      # 5: previous page (kept)
        u32 0
        rect 1000 0 1016 20
        u8 6
        pstr ""
        align 2
      entry                      # 6: first scene (kept)
        u32 0
        rect 1000 0 1016 20
        u8 6
        pstr ""
        align 2
      entry                      # 7: back
        u32 0
        rect 10 20 26 160
        u8 6
        pstr "Go back"
        align 2
      entry                      # 8: hidden
        u32 0
        rect 1000 0 1016 20
        u8 136
        pstr ""
        align 2
      entry                      # 9: hidden
        u32 0
        rect 1000 0 1016 20
        u8 136
        pstr ""
        align 2
      entry                      # 10: two-phase effect
        u32 0
        rect 60 20 76 200
        u8 5
        pstr "Two-phase effect"
        align 2
      entry                      # 11: effect pop-up
        u32 0
        rect 84 90 104 300
        u8 0
        pstr ""
        align 2
      entry                      # 12: effect title
        u32 0
        rect 86 20 102 85
        u8 136
        pstr "Effect:"
        align 2
      entry                      # 13: hidden
        u32 0
        rect 1000 0 1016 20
        u8 136
        pstr ""
        align 2
      entry                      # 14: back label
        u32 0
        rect 1000 0 1016 20
        u8 136
        pstr ""
        align 2
      entry                      # 15: hidden
        u32 0
        rect 1000 0 1016 20
        u8 136
        pstr ""
        align 2
      entry                      # 16: hidden
        u32 0
        rect 1000 0 1016 20
        u8 136
        pstr ""
        align 2
      entry                      # 17: hidden
        u32 0
        rect 1000 0 1016 20
        u8 136
        pstr ""
        align 2
      entry                      # 18: arrow face
        u32 0
        rect 112 20 128 200
        u8 5
        pstr "Arrow icon"
        align 2
      entry                      # 19: go to a picked place
        u32 0
        rect 34 20 50 160
        u8 6
        pstr "Go to a place"
        align 2
      entry                      # 20: pick
        u32 0
        rect 32 170 52 330
        u8 4
        pstr "Set Place\xC9"
        align 2
      entry                      # 21: place label
        u32 0
        rect 1000 0 1016 20
        u8 136
        pstr ""
        align 2
      entry                      # 22: reset: restart
        u32 0
        rect 136 20 152 160
        u8 6
        pstr "Restart"
        align 2
      entry                      # 23: reset: restore values
        u32 0
        rect 136 170 152 330
        u8 6
        pstr "Restore values"
        align 2
      entry                      # 24: controls something
        u32 0
        rect 160 20 176 200
        u8 5
        pstr "Set a converter"
        align 2
      entry                      # 25: choose the variable
        u32 0
        rect 182 40 202 150
        u8 4
        pstr "Choose\xC9"
        align 2
      entry                      # 26: the variable's name
        u32 0
        rect 184 160 200 400
        u8 136
        pstr ""
        align 2
      entry                      # 27: password
        u32 0
        rect 232 20 248 160
        u8 5
        pstr "Ask for a password"
        align 2
      entry                      # 28: the password
        u32 0
        rect 232 240 248 400
        u8 16
        pstr ""
        align 2
      entry                      # 29: set to 1
        u32 0
        rect 208 40 224 120
        u8 6
        pstr "to 1"
        align 2
      entry                      # 30: set to 0
        u32 0
        rect 208 125 224 200
        u8 6
        pstr "to 0"
        align 2
      entry                      # 31: unused
        u32 0
        rect 1000 0 1016 20
        u8 136
        pstr ""
        align 2
      entry                      # 32: password label
        u32 0
        rect 232 165 248 235
        u8 136
        pstr "Password:"
        align 2
      entry                      # 33: information after
        u32 0
        rect 256 20 272 250
        u8 5
        pstr "Show information after"
        align 2
      entry                      # 34: information kind pop-up
        u32 0
        rect 278 40 298 200
        u8 0
        pstr ""
        align 2
      entry                      # 35: information contents
        u32 0
        rect 278 210 298 320
        u8 4
        pstr "Edit Text\xC9"
        align 2
      entry                      # 36: information name
        u32 0
        rect 302 40 318 400
        u8 128
        pstr ""
        align 2
      entry                      # 37: a variable or a sector
        u32 0
        rect 158 210 178 330
        u8 0
        pstr ""
        align 2
      entry                      # 38: the sector pop-up
        u32 0
        rect 182 40 202 330
        u8 0
        pstr ""
        align 2
      entry                      # 39: hide the top strip
        u32 0
        rect 326 20 342 250
        u8 5
        pstr "Hide the top strip"
        align 2
    end
end

# 148: the text of a button's information window.
resource 'DLOG' 148 "Information text"
    rect 60 60 360 470
    i16 1                # modal dialog frame
    u8 0                 # shown by the program
    u8 0
    u8 0                 # no close box
    u8 0
    u32 0
    i16 148
    pstr ""
    align 2
end

resource 'DITL' 148 "Information text"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 270 330 290 400
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 270 240 290 310
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: the default button's outline
        u32 0
        rect 266 326 294 404
        u8 128
        pstr ""
        align 2
      entry                      # 4: the text
        u32 0
        rect 10 10 230 400
        u8 16
        pstr ""
        align 2
      entry                      # 5: unused
        u32 0
        rect 1000 0 1016 20
        u8 136
        pstr ""
        align 2
      entry                      # 6: unused
        u32 0
        rect 1000 0 1016 20
        u8 136
        pstr ""
        align 2
      entry                      # 7: 11 points
        u32 0
        rect 240 10 256 80
        u8 6
        pstr "Small"
        align 2
      entry                      # 8: 13 points
        u32 0
        rect 240 85 256 160
        u8 6
        pstr "Medium"
        align 2
      entry                      # 9: 16 points
        u32 0
        rect 240 165 256 240
        u8 6
        pstr "Large"
        align 2
    end
end

resource 'MENU' 1207 "Effects"
    i16 1207
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Effects"
    pstr "None"          # 1
    u8 0 0 0 0
    pstr "Doors closing"          # 2
    u8 0 0 0 0
    pstr "Doors opening"          # 3
    u8 0 0 0 0
    pstr "Random spots"          # 4
    u8 0 0 0 0
    pstr "Random tiles"          # 5
    u8 0 0 0 0
    pstr "Checkerboard"          # 6
    u8 0 0 0 0
    pstr "Iris open"          # 7
    u8 0 0 0 0
    pstr "Iris open, closing back"          # 8
    u8 0 0 0 0
    pstr "Cross"          # 9
    u8 0 0 0 0
    pstr "Grid lines"          # 10
    u8 0 0 0 0
    pstr "Dissolve"          # 11
    u8 0 0 0 0
    pstr "Split"          # 12
    u8 0 0 0 0
    pstr "Box in"          # 13
    u8 0 0 0 0
    pstr "Box out"          # 14
    u8 0 0 0 0
    pstr "Iris close"          # 15
    u8 0 0 0 0
    pstr "Iris open, iris back"          # 16
    u8 0 0 0 0
    pstr "Columns"          # 17
    u8 0 0 0 0
    pstr "Push up"          # 18
    u8 0 0 0 0
    pstr "Push right"          # 19
    u8 0 0 0 0
    pstr "Push left"          # 20
    u8 0 0 0 0
    pstr "Push down"          # 21
    u8 0 0 0 0
    pstr "Snake"          # 22
    u8 0 0 0 0
    pstr "Iris open, same back"          # 23
    u8 0 0 0 0
    pstr "Stretch"          # 24
    u8 0 0 0 0
    pstr "Blinds up"          # 25
    u8 0 0 0 0
    pstr "Blinds right"          # 26
    u8 0 0 0 0
    pstr "Blinds left"          # 27
    u8 0 0 0 0
    pstr "Blinds down"          # 28
    u8 0 0 0 0
    pstr "Wipe up"          # 29
    u8 0 0 0 0
    pstr "Wipe right"          # 30
    u8 0 0 0 0
    pstr "Wipe left"          # 31
    u8 0 0 0 0
    pstr "Wipe down"          # 32
    u8 0 0 0 0
    u8 0
end

resource 'MENU' 1208 "Commands"
    i16 1208
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Commands"
    pstr "Close"          # 1
    u8 0 0 0 0
    pstr "Close Window"          # 2
    u8 0 0 0 0
    pstr "Save"          # 3
    u8 0 0 0 0
    pstr "Save As\xC9"          # 4
    u8 0 0 0 0
    pstr "Save Picture\xC9"          # 5
    u8 0 0 0 0
    pstr "Revert"          # 6
    u8 0 0 0 0
    pstr "Page Setup\xC9"          # 7
    u8 0 0 0 0
    pstr "Print\xC9"          # 8
    u8 0 0 0 0
    pstr "Quit"          # 9
    u8 0 0 0 0
    pstr "-"          # 10
    u8 0 0 0 0
    pstr "Find\xC9"          # 11
    u8 0 0 0 0
    pstr "-"          # 12
    u8 0 0 0 0
    pstr "Restore Sliders"          # 13
    u8 0 0 0 0
    pstr "Restore Graphical Inputs"          # 14
    u8 0 0 0 0
    pstr "Restore Value Displays"          # 15
    u8 0 0 0 0
    pstr "Restore Graphs and Tables"          # 16
    u8 0 0 0 0
    pstr "Restore Knobs"          # 17
    u8 0 0 0 0
    pstr "Restore List Inputs"          # 18
    u8 0 0 0 0
    pstr "Restore Switches"          # 19
    u8 0 0 0 0
    pstr "Restore Flash Indicators"          # 20
    u8 0 0 0 0
    pstr "Restore All"          # 21
    u8 0 0 0 0
    pstr "-"          # 22
    u8 0 0 0 0
    pstr "Run"          # 23
    u8 0 0 0 0
    pstr "Pause"          # 24
    u8 0 0 0 0
    pstr "Stop"          # 25
    u8 0 0 0 0
    pstr "Resume"          # 26
    u8 0 0 0 0
    pstr "Run Again"          # 27
    u8 0 0 0 0
    pstr "-"          # 28
    u8 0 0 0 0
    pstr "Sector Run\xC9"          # 29
    u8 0 0 0 0
    pstr "Sensitivity\xC9"          # 30
    u8 0 0 0 0
    pstr "Time Specs\xC9"          # 31
    u8 0 0 0 0
    pstr "Range Specs\xC9"          # 32
    u8 0 0 0 0
    pstr "-"          # 33
    u8 0 0 0 0
    pstr "Open\xC9"          # 34
    u8 0 0 0 0
    pstr "Export Text\xC9"          # 35
    u8 0 0 0 0
    pstr "Print Marked Items"          # 36
    u8 0 0 0 0
    u8 0
end

resource 'MENU' 1209 "Information"
    i16 1209
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Information"
    pstr "Text"          # 1
    u8 0 0 0 0
    pstr "Picture"          # 2
    u8 0 0 0 0
    pstr "Movie"          # 3
    u8 0 0 0 0
    u8 0
end

resource 'MENU' 1210 "Controls"
    i16 1210
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Controls"
    pstr "A converter"          # 1
    u8 0 0 0 0
    pstr "A sector"          # 2
    u8 0 0 0 0
    u8 0
end

# What a navigation button does to the converter or the sector it controls.
resource 'STR#' 2138 "Button controls"
    item 1 "to 1"
    item 2 "to 0"
    item 3 "add"
    item 4 "remove"
end

# 151: the variable a trace button traces, among its trace variables.
resource 'DLOG' 151 "Trace variable"
    rect 80 80 330 380
    i16 1                # modal dialog frame
    u8 0                 # shown by the program
    u8 0
    u8 0                 # no close box
    u8 0
    u32 0
    i16 151
    pstr ""
    align 2
end

resource 'DITL' 151 "Trace variable"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 214 210 234 280
        u8 4
        pstr "Trace"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 214 120 234 190
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: the default button's outline
        u32 0
        rect 210 206 238 284
        u8 0x80
        pstr ""
        align 2
      entry                      # 4: the list
        u32 0
        rect 34 20 200 280
        u8 0
        pstr ""
        align 2
      entry                      # 5: the question
        u32 0
        rect 10 20 28 280
        u8 0x88
        pstr "Which variable shall be traced?"
        align 2
      entry                      # 6: title frame
        u32 0
        rect 1000 0 1010 10
        u8 0x80
        pstr ""
        align 2
    end
end
