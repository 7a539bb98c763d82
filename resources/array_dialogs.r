# The array dialogs of the definition dialogs: the array dimension dialog (1013), where the
# model's subscript sets and their element labels are made and named, and the array element
# chooser for one dimension (1015) and for two (1016).

resource 'DLOG' 1013 "Array dimensions"
    rect 60 80 290 460
    i16 1                # modal dialog frame
    u8 0                 # shown once set up
    u8 0
    u8 0
    u8 0
    u32 0
    i16 1013
    pstr ""
    align 2
end

resource 'DITL' 1013 "Array dimensions"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 196 300 216 366
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 196 222 216 288
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: title of the set row
        u32 0
        rect 12 14 30 120
        u8 0x88
        pstr "Subscript set"
        align 2
      entry                      # 4: next set
        u32 0
        rect 12 130 28 146
        u8 0
        pstr ""
        align 2
      entry                      # 5: last-set marker
        u32 0
        rect 12 190 30 240
        u8 0x88
        pstr ""
        align 2
      entry                      # 6: set number
        u32 0
        rect 12 160 30 186
        u8 0x88
        pstr ""
        align 2
      entry                      # 7: previous set
        u32 0
        rect 30 130 46 146
        u8 0
        pstr ""
        align 2
      entry                      # 8: set name
        u32 0
        rect 56 18 72 246
        u8 16
        pstr ""
        align 2
      entry                      # 9: delete set
        u32 0
        rect 54 262 74 366
        u8 4
        pstr "Delete Set"
        align 2
      entry                      # 10: spare
        u32 0
        rect 0 0 0 0
        u8 0x88
        pstr ""
        align 2
      entry                      # 11: spare
        u32 0
        rect 0 0 0 0
        u8 0x88
        pstr ""
        align 2
      entry                      # 12: spare
        u32 0
        rect 0 0 0 0
        u8 0x88
        pstr ""
        align 2
      entry                      # 13: spare
        u32 0
        rect 0 0 0 0
        u8 0x88
        pstr ""
        align 2
      entry                      # 14: spare
        u32 0
        rect 0 0 0 0
        u8 0x88
        pstr ""
        align 2
      entry                      # 15: spare
        u32 0
        rect 0 0 0 0
        u8 0x88
        pstr ""
        align 2
      entry                      # 16: spare
        u32 0
        rect 0 0 0 0
        u8 0x88
        pstr ""
        align 2
      entry                      # 17: title of the element row
        u32 0
        rect 96 14 114 120
        u8 0x88
        pstr "Element"
        align 2
      entry                      # 18: next element
        u32 0
        rect 96 130 112 146
        u8 0
        pstr ""
        align 2
      entry                      # 19: last-element marker
        u32 0
        rect 96 190 114 240
        u8 0x88
        pstr ""
        align 2
      entry                      # 20: element number
        u32 0
        rect 96 160 114 186
        u8 0x88
        pstr ""
        align 2
      entry                      # 21: previous element
        u32 0
        rect 114 130 130 146
        u8 0
        pstr ""
        align 2
      entry                      # 22: label of the element
        u32 0
        rect 142 18 158 246
        u8 16
        pstr ""
        align 2
      entry                      # 23: insert element
        u32 0
        rect 126 262 146 366
        u8 4
        pstr "Insert"
        align 2
      entry                      # 24: delete element
        u32 0
        rect 152 262 172 366
        u8 4
        pstr "Delete"
        align 2
      entry                      # 25: outline of the default button
        u32 0
        rect 196 300 216 366
        u8 0x80
        pstr ""
        align 2
      entry                      # 26: caption of the set name
        u32 0
        rect 38 18 54 120
        u8 0x88
        pstr "Name:"
        align 2
      entry                      # 27: caption of the label
        u32 0
        rect 124 18 140 120
        u8 0x88
        pstr "Label:"
        align 2
    end
end

resource 'DLOG' 1015 "Array elements"
    rect 70 90 320 350
    i16 1
    u8 0
    u8 0
    u8 0
    u8 0
    u32 0
    i16 1015
    pstr ""
    align 2
end

resource 'DITL' 1015 "Array elements"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 216 180 236 246
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 216 100 236 166
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: framed title of the first list
        u32 0
        rect 10 14 28 214
        u8 0
        pstr ""
        align 2
      entry                      # 4: title text of the first list
        u32 0
        rect 11 18 27 210
        u8 136
        pstr "Elements"
        align 2
      entry                      # 5: first list
        u32 0
        rect 34 14 110 214
        u8 0
        pstr ""
        align 2
      entry                      # 6: spare, hidden
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 7: caption
        u32 0
        rect 120 14 200 214
        u8 136
        pstr "Choose the elements to use."
        align 2
    end
end

resource 'DLOG' 1016 "Array elements (two dimensions)"
    rect 70 90 320 560
    i16 1
    u8 0
    u8 0
    u8 0
    u8 0
    u32 0
    i16 1016
    pstr ""
    align 2
end

resource 'DITL' 1016 "Array elements"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 216 390 236 456
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 216 310 236 376
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: framed title of the first list
        u32 0
        rect 10 14 28 214
        u8 0
        pstr ""
        align 2
      entry                      # 4: title text of the first list
        u32 0
        rect 11 18 27 210
        u8 136
        pstr "Elements"
        align 2
      entry                      # 5: first list
        u32 0
        rect 34 14 110 214
        u8 0
        pstr ""
        align 2
      entry                      # 6: spare, hidden
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 7: caption
        u32 0
        rect 120 14 200 214
        u8 136
        pstr "Choose the elements to use."
        align 2
      entry                      # 8: framed title of the second list
        u32 0
        rect 10 240 28 440
        u8 0
        pstr ""
        align 2
      entry                      # 9: title text of the second list
        u32 0
        rect 11 244 27 436
        u8 136
        pstr "Elements"
        align 2
      entry                      # 10: second list
        u32 0
        rect 34 240 110 440
        u8 0
        pstr ""
        align 2
      entry                      # 11: spare, hidden
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
    end
end


# Item list 703: the element items of an arrayed converter, appended to dialog 4000 at the
# top-left of item 53 (items 54 to 63).
resource 'DITL' 703 "Array elements of the converter"
    list i16 -1
      entry                      # 54: one equation for all elements
        u32 0
        rect -164 0 -146 200
        u8 5
        pstr "One equation for all"
        align 2
      entry                      # 55: row caption
        u32 0
        rect -142 0 -126 50
        u8 136
        pstr "Row"
        align 2
      entry                      # 56: column caption
        u32 0
        rect -142 110 -126 170
        u8 136
        pstr "Column"
        align 2
      entry                      # 57: next row
        u32 0
        rect -142 54 -126 70
        u8 0
        pstr ""
        align 2
      entry                      # 58: previous row
        u32 0
        rect -124 54 -108 70
        u8 0
        pstr ""
        align 2
      entry                      # 59: next column
        u32 0
        rect -142 174 -126 190
        u8 0
        pstr ""
        align 2
      entry                      # 60: previous column
        u32 0
        rect -142 194 -126 210
        u8 0
        pstr ""
        align 2
      entry                      # 61: row number
        u32 0
        rect -124 0 -108 50
        u8 136
        pstr ""
        align 2
      entry                      # 62: column number
        u32 0
        rect -124 110 -108 170
        u8 136
        pstr ""
        align 2
      entry                      # 63: next element
        u32 0
        rect -102 0 -82 110
        u8 4
        pstr "Next Element"
        align 2
    end
end
