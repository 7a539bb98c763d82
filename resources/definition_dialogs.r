# The converter definition dialog: dialog 4000 with its frame (items 1 to 27), the equation page
# (item list 4020, items 28 to 53) and the documentation page (item list 4010, item 28), both
# placed at item 13's top-left; the names of the built-in list and the texts of the list cells.

resource 'DLOG' 4000 "Converter definition"
    rect 40 40 440 580
    i16 1                # modal dialog frame
    u8 0                 # shown once set up
    u8 0
    u8 0
    u8 0
    u32 0
    i16 4000
    pstr ""
    align 2
end

resource 'DITL' 4000 "Converter definition"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 340 466 360 526
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 340 396 360 456
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: page toggle
        u32 0
        rect 340 10 360 126
        u8 4
        pstr "Documentation"
        align 2
      entry                      # 4: graph page
        u32 0
        rect 340 132 360 236
        u8 4
        pstr "Become Graph"
        align 2
      entry                      # 5: equation
        u32 0
        rect 262 14 322 526
        u8 16
        pstr ""
        align 2
      entry                      # 6: plain converter
        u32 0
        rect 6 330 24 420
        u8 6
        pstr "Converter"
        align 2
      entry                      # 7: summing converter
        u32 0
        rect 6 424 24 530
        u8 6
        pstr "Summer"
        align 2
      entry                      # 8: unused, hidden
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 9: the equation's title
        u32 0
        rect 236 32 254 430
        u8 128
        pstr ""
        align 2
      entry                      # 10: the converter's icon
        u32 0
        rect 8 10 24 26
        u8 128
        pstr ""
        align 2
      entry                      # 11: the converter's name
        u32 0
        rect 8 32 26 320
        u8 128
        pstr ""
        align 2
      entry                      # 12: the converter's icon beside the equation
        u32 0
        rect 237 10 253 26
        u8 128
        pstr ""
        align 2
      entry                      # 13: where the pages are placed
        u32 0
        rect 34 10 35 11
        u8 136
        pstr ""
        align 2
      entry                      # 14: frame of a linked equation
        u32 0
        rect 258 10 326 530
        u8 128
        pstr ""
        align 2
      entry                      # 15: poster
        u32 0
        rect 340 296 360 390
        u8 4
        pstr "Add Poster\xC9"
        align 2
      entry                      # 16: error message, hidden
        u32 0
        rect 332 10 368 530
        u8 8
        pstr ""
        align 2
      entry                      # 17: arrayed
        u32 0
        rect 376 10 394 80
        u8 5
        pstr "Array"
        align 2
      entry                      # 18: dimensions
        u32 0
        rect 376 86 396 186
        u8 4
        pstr "Dimensions\xC9"
        align 2
      entry                      # 19: dimension pop-up
        u32 0
        rect 376 192 394 262
        u8 0
        pstr ""
        align 2
      entry                      # 20: first subset pop-up
        u32 0
        rect 376 268 394 338
        u8 0
        pstr ""
        align 2
      entry                      # 21: second subset pop-up
        u32 0
        rect 376 344 394 414
        u8 0
        pstr ""
        align 2
      entry                      # 22: subscript sets
        u32 0
        rect 376 420 396 480
        u8 4
        pstr "Sets\xC9"
        align 2
      entry                      # 23: array note, hidden
        u32 0
        rect 376 484 394 530
        u8 136
        pstr ""
        align 2
      entry                      # 24: unused, hidden
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 25: unused, hidden
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 26: array note, hidden
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 27: units
        u32 0
        rect 234 440 254 526
        u8 4
        pstr "Units\xC9"
        align 2
    end
end

# The equation page, placed at item 13: keypad 28 to 48, the inputs list 49 with its title 50,
# the built-in list 52 with its title 51, and 53, which does nothing.
resource 'DITL' 4020 "Equation page"
    list i16 -1
      entry                      # 28: key "E"
        u32 0
        rect 20 184 44 218
        u8 4
        pstr "E"
        align 2
      entry                      # 29: key "("
        u32 0
        rect 20 222 44 256
        u8 4
        pstr "("
        align 2
      entry                      # 30: key ")"
        u32 0
        rect 20 260 44 294
        u8 4
        pstr ")"
        align 2
      entry                      # 31: key "^"
        u32 0
        rect 20 298 44 332
        u8 4
        pstr "^"
        align 2
      entry                      # 32: key "7"
        u32 0
        rect 48 184 72 218
        u8 4
        pstr "7"
        align 2
      entry                      # 33: key "8"
        u32 0
        rect 48 222 72 256
        u8 4
        pstr "8"
        align 2
      entry                      # 34: key "9"
        u32 0
        rect 48 260 72 294
        u8 4
        pstr "9"
        align 2
      entry                      # 35: key "*"
        u32 0
        rect 48 298 72 332
        u8 4
        pstr "*"
        align 2
      entry                      # 36: key "4"
        u32 0
        rect 76 184 100 218
        u8 4
        pstr "4"
        align 2
      entry                      # 37: key "5"
        u32 0
        rect 76 222 100 256
        u8 4
        pstr "5"
        align 2
      entry                      # 38: key "6"
        u32 0
        rect 76 260 100 294
        u8 4
        pstr "6"
        align 2
      entry                      # 39: key "/"
        u32 0
        rect 76 298 100 332
        u8 4
        pstr "/"
        align 2
      entry                      # 40: key "1"
        u32 0
        rect 104 184 128 218
        u8 4
        pstr "1"
        align 2
      entry                      # 41: key "2"
        u32 0
        rect 104 222 128 256
        u8 4
        pstr "2"
        align 2
      entry                      # 42: key "3"
        u32 0
        rect 104 260 128 294
        u8 4
        pstr "3"
        align 2
      entry                      # 43: key "-"
        u32 0
        rect 104 298 128 332
        u8 4
        pstr "-"
        align 2
      entry                      # 44: key "0"
        u32 0
        rect 132 184 156 218
        u8 4
        pstr "0"
        align 2
      entry                      # 45: key "."
        u32 0
        rect 132 222 156 256
        u8 4
        pstr "."
        align 2
      entry                      # 46: key "+"
        u32 0
        rect 132 260 156 294
        u8 4
        pstr "+"
        align 2
      entry                      # 47: key " "
        u32 0
        rect 132 298 156 332
        u8 4
        pstr " "
        align 2
      entry                      # 48: delete key
        u32 0
        rect 160 184 184 332
        u8 4
        pstr "Delete"
        align 2
      entry                      # 49: inputs list
        u32 0
        rect 20 0 194 170
        u8 0  
        pstr ""
        align 2
      entry                      # 50: inputs list title
        u32 0
        rect 0 0 18 170
        u8 136
        pstr "Required inputs:"
        align 2
      entry                      # 51: built-in list title
        u32 0
        rect 0 344 18 520
        u8 136
        pstr "Built-ins:"
        align 2
      entry                      # 52: built-in list
        u32 0
        rect 20 344 194 520
        u8 0  
        pstr ""
        align 2
      entry                      # 53: no action
        u32 0
        rect 190 184 191 185
        u8 136
        pstr ""
        align 2
    end
end

# The documentation page, placed at item 13: item 28, the documentation text.
resource 'DITL' 4010 "Documentation page"
    list i16 -1
      entry                      # 28: documentation
        u32 0
        rect 4 4 190 516
        u8 16
        pstr ""
        align 2
    end
end

# The built-in list of the equation pages: the 70 built-ins in alphabetical order, then the
# keywords that open and join conditions, which the list offers as well.
resource 'STR#' 14200 "Built-in list"
    item 1 "ABS"
    item 2 "ARCTAN"
    item 3 "ARRAYMEAN"
    item 4 "ARRAYSTDDEV"
    item 5 "ARRAYSUM"
    item 6 "BATCHAGE"
    item 7 "BATCHAGESD"
    item 8 "BATCHAMOUNT"
    item 9 "BATCHCOUNT"
    item 10 "BATCHRATE"
    item 11 "CAPACITY"
    item 12 "CHANCE"
    item 13 "COOKTIME"
    item 14 "COS"
    item 15 "COSWAVE"
    item 16 "COUNTER"
    item 17 "DELAY"
    item 18 "DERIVN"
    item 19 "DISCOUNTFRACTION"
    item 20 "DT"
    item 21 "EXP"
    item 22 "EXPRAND"
    item 23 "FORECAST"
    item 24 "FV"
    item 25 "GREATER"
    item 26 "GROWTHPERDT"
    item 27 "INIT"
    item 28 "INT"
    item 29 "LN"
    item 30 "LOG10"
    item 31 "MAX"
    item 32 "MAXBATCHAGE"
    item 33 "MEAN"
    item 34 "MEANBATCHAGE"
    item 35 "MEANBATCHRATE"
    item 36 "MIN"
    item 37 "MINBATCHAGE"
    item 38 "MOD"
    item 39 "NORMAL"
    item 40 "NPV"
    item 41 "OVENSTATE"
    item 42 "PAUSE"
    item 43 "PERCENT"
    item 44 "PI"
    item 45 "PMT"
    item 46 "POISSON"
    item 47 "PREVIOUS"
    item 48 "PULSE"
    item 49 "PV"
    item 50 "RAMP"
    item 51 "ROUND"
    item 52 "RUNCOUNT"
    item 53 "SIN"
    item 54 "SINWAVE"
    item 55 "SMOOTH"
    item 56 "SMOOTH3"
    item 57 "SMOOTHN"
    item 58 "SMOOTHPCT"
    item 59 "SOUND"
    item 60 "SQRT"
    item 61 "STARTTIME"
    item 62 "STEP"
    item 63 "SUM"
    item 64 "STOCKFLOWRATIO"
    item 65 "STOPTIME"
    item 66 "TAN"
    item 67 "TIME"
    item 68 "TRANSITTIME"
    item 69 "TREND"
    item 70 "UNIFORM"
    item 71 "IF"
    item 72 "THEN"
    item 73 "ELSE"
    item 74 "AND"
end

# Texts of the rows of variable and object lists.
resource 'STR#' 5000 "List headings"
    item 11 "Inputs"
end

resource 'STR#' 6003 "Object kinds in lists"
    item 1 "Note"
    item 2 "Cloud"
    item 3 "Slider"
    item 4 "Knob"
    item 5 "List input"
    item 6 "Picture or movie"
    item 7 "Pipe"
    item 8 "Connector pipe"
    item 9 "Object of kind %c"
    item 10 "Text block"
end
