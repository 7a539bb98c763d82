# The flow definition dialog: dialog 702 (items 1 to 68); an arrayed flow appends item list 703
# at item 67's top-left (items 69 to 78). The leakage slider is 'CNTL' 702; the flow pictures
# and the stop watch are the images of cursors 131, 213, 800 and 803 (tools.r).

resource 'DLOG' 702 "Flow definition"
    rect 40 40 470 740
    i16 1                # modal dialog frame
    u8 0                 # shown once set up
    u8 0
    u8 0
    u8 0
    u32 0
    i16 702
    pstr ""
    align 2
end

resource 'DITL' 702 "Flow definition"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 396 634 416 690
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 396 566 416 626
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: unit conversion
        u32 0
        rect 30 10 48 150
        u8 5
        pstr "Unit conversion"
        align 2
      entry                      # 4: documentation text
        u32 0
        rect 60 14 222 686
        u8 16
        pstr ""
        align 2
      entry                      # 5: page toggle
        u32 0
        rect 396 10 416 126
        u8 4
        pstr "Documentation"
        align 2
      entry                      # 6: equation
        u32 0
        rect 230 14 286 686
        u8 16
        pstr ""
        align 2
      entry                      # 7: required-inputs list
        u32 0
        rect 72 10 196 186
        u8 0
        pstr ""
        align 2
      entry                      # 8: required-inputs title
        u32 0
        rect 54 10 70 186
        u8 136
        pstr "Required inputs:"
        align 2
      entry                      # 9: built-in list
        u32 0
        rect 72 480 196 690
        u8 0
        pstr ""
        align 2
      entry                      # 10: built-in title
        u32 0
        rect 54 480 70 690
        u8 136
        pstr "Built-ins:"
        align 2
      entry                      # 11: key "E"
        u32 0
        rect 72 200 92 260
        u8 4
        pstr "E"
        align 2
      entry                      # 12: key "("
        u32 0
        rect 72 264 92 324
        u8 4
        pstr "("
        align 2
      entry                      # 13: key ")"
        u32 0
        rect 72 328 92 388
        u8 4
        pstr ")"
        align 2
      entry                      # 14: key "^"
        u32 0
        rect 72 392 92 452
        u8 4
        pstr "^"
        align 2
      entry                      # 15: key "7"
        u32 0
        rect 94 200 114 260
        u8 4
        pstr "7"
        align 2
      entry                      # 16: key "8"
        u32 0
        rect 94 264 114 324
        u8 4
        pstr "8"
        align 2
      entry                      # 17: key "9"
        u32 0
        rect 94 328 114 388
        u8 4
        pstr "9"
        align 2
      entry                      # 18: key "*"
        u32 0
        rect 94 392 114 452
        u8 4
        pstr "*"
        align 2
      entry                      # 19: key "4"
        u32 0
        rect 116 200 136 260
        u8 4
        pstr "4"
        align 2
      entry                      # 20: key "5"
        u32 0
        rect 116 264 136 324
        u8 4
        pstr "5"
        align 2
      entry                      # 21: key "6"
        u32 0
        rect 116 328 136 388
        u8 4
        pstr "6"
        align 2
      entry                      # 22: key "/"
        u32 0
        rect 116 392 136 452
        u8 4
        pstr "/"
        align 2
      entry                      # 23: key "1"
        u32 0
        rect 138 200 158 260
        u8 4
        pstr "1"
        align 2
      entry                      # 24: key "2"
        u32 0
        rect 138 264 158 324
        u8 4
        pstr "2"
        align 2
      entry                      # 25: key "3"
        u32 0
        rect 138 328 158 388
        u8 4
        pstr "3"
        align 2
      entry                      # 26: key "-"
        u32 0
        rect 138 392 158 452
        u8 4
        pstr "-"
        align 2
      entry                      # 27: key "0"
        u32 0
        rect 160 200 180 260
        u8 4
        pstr "0"
        align 2
      entry                      # 28: key "."
        u32 0
        rect 160 264 180 324
        u8 4
        pstr "."
        align 2
      entry                      # 29: key "+"
        u32 0
        rect 160 328 180 388
        u8 4
        pstr "+"
        align 2
      entry                      # 30: key " "
        u32 0
        rect 160 392 180 452
        u8 4
        pstr " "
        align 2
      entry                      # 31: delete key
        u32 0
        rect 182 200 202 452
        u8 4
        pstr "Delete"
        align 2
      entry                      # 32: uniflow
        u32 0
        rect 6 470 24 570
        u8 6
        pstr "Uniflow"
        align 2
      entry                      # 33: biflow
        u32 0
        rect 6 576 24 676
        u8 6
        pstr "Biflow"
        align 2
      entry                      # 34: graph page
        u32 0
        rect 396 132 416 236
        u8 4
        pstr "Become Graph"
        align 2
      entry                      # 35: equation title
        u32 0
        rect 208 32 226 560
        u8 128
        pstr ""
        align 2
      entry                      # 36: flow picture
        u32 0
        rect 8 10 24 26
        u8 128
        pstr ""
        align 2
      entry                      # 37: conversion label
        u32 0
        rect 30 156 48 186
        u8 136
        pstr "by"
        align 2
      entry                      # 38: conversion text
        u32 0
        rect 32 192 48 330
        u8 16
        pstr ""
        align 2
      entry                      # 39: flow picture beside the equation
        u32 0
        rect 209 10 225 26
        u8 128
        pstr ""
        align 2
      entry                      # 40: flow name
        u32 0
        rect 8 32 26 460
        u8 128
        pstr ""
        align 2
      entry                      # 41: flow picture of the condition
        u32 0
        rect 320 10 336 26
        u8 128
        pstr ""
        align 2
      entry                      # 42: explanation
        u32 0
        rect 320 30 338 160
        u8 136
        pstr ""
        align 2
      entry                      # 43: leakage caption
        u32 0
        rect 342 10 358 150
        u8 136
        pstr "Transit time"
        align 2
      entry                      # 44: leakage slider
        u32 0
        rect 342 184 358 420
        u8 7
        u8 2
        i16 702
      entry                      # 45: outflow order
        u32 0
        rect 30 360 48 690
        u8 5
        pstr "Compute before the other outflows"
        align 2
      entry                      # 46: whole units
        u32 0
        rect 320 166 338 330
        u8 5
        pstr "Whole units"
        align 2
      entry                      # 47: outflow order text
        u32 0
        rect 208 566 224 690
        u8 136
        pstr ""
        align 2
      entry                      # 48: inflow order text
        u32 0
        rect 190 566 206 690
        u8 136
        pstr ""
        align 2
      entry                      # 49: slider start label
        u32 0
        rect 342 156 358 180
        u8 136
        pstr "0"
        align 2
      entry                      # 50: slider end label
        u32 0
        rect 342 424 358 470
        u8 136
        pstr ""
        align 2
      entry                      # 51: slider value
        u32 0
        rect 342 474 358 540
        u8 128
        pstr ""
        align 2
      entry                      # 52: frame of a linked equation
        u32 0
        rect 226 10 290 690
        u8 128
        pstr ""
        align 2
      entry                      # 53: stop watch
        u32 0
        rect 296 310 314 410
        u8 5
        pstr "Stop watch"
        align 2
      entry                      # 54: stop-watch picture
        u32 0
        rect 297 414 313 430
        u8 0
        pstr ""
        align 2
      entry                      # 55: condition
        u32 0
        rect 320 166 338 280
        u8 5
        pstr "Condition:"
        align 2
      entry                      # 56: condition label
        u32 0
        rect 320 284 338 300
        u8 136
        pstr "("
        align 2
      entry                      # 57: condition input
        u32 0
        rect 322 304 338 440
        u8 16
        pstr ""
        align 2
      entry                      # 58: condition end
        u32 0
        rect 320 444 338 520
        u8 136
        pstr ") > 0"
        align 2
      entry                      # 59: poster
        u32 0
        rect 396 242 416 352
        u8 4
        pstr "Add Poster\xC9"
        align 2
      entry                      # 60: error message
        u32 0
        rect 390 10 420 690
        u8 8
        pstr ""
        align 2
      entry                      # 61: second condition
        u32 0
        rect 344 166 362 280
        u8 5
        pstr "Also when:"
        align 2
      entry                      # 62: second condition label
        u32 0
        rect 344 284 362 300
        u8 136
        pstr "("
        align 2
      entry                      # 63: second condition input
        u32 0
        rect 346 304 362 440
        u8 16
        pstr ""
        align 2
      entry                      # 64: second condition end
        u32 0
        rect 344 444 362 520
        u8 136
        pstr ") > 0"
        align 2
      entry                      # 65: leak from what is left
        u32 0
        rect 320 336 338 560
        u8 5
        pstr "Leak from what is left"
        align 2
      entry                      # 66: element pairs
        u32 0
        rect 296 140 314 300
        u8 5
        pstr "Element pairs"
        align 2
      entry                      # 67: where the element items are placed
        u32 0
        rect 460 490 461 491
        u8 136
        pstr ""
        align 2
      entry                      # 68: units
        u32 0
        rect 396 358 416 436
        u8 4
        pstr "Units\xC9"
        align 2
    end
end

resource 'CNTL' 702 "Leakage slider"
    rect 342 184 358 420
    i16 0                        # value
    u8 0                         # shown by the dialog
    u8 0
    i16 100                      # max
    i16 0                        # min
    i16 16                       # scroll bar
    u32 1                        # percent mode
    pstr ""
    align 2
end

