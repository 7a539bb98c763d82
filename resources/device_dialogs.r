# The settings dialogs of input devices.
#
# 1012 with 737 appended at item 11: the definition of a slider or knob. The variables it may
# drive (7) and those chosen (8 for one variable, 14 for a group master) with add (5), remove (6)
# and replace (15); the range (19, 20), the precision pop-up (25, menu 3010), the pulse (16-18,
# home value 21), the check boxes of the name (26), the group (27), the lock (29), the value field
# (30) and the range labels (31); the change log (33, threshold 35) and its place (32).

resource 'DLOG' 1012 "Slider definition"
    rect 60 60 432 560
    i16 1                # modal dialog frame
    u8 0                 # shown by the program
    u8 0
    u8 0                 # no close box
    u8 0
    u32 0
    i16 1012             # item list
    pstr "Slider"
    align 2
end

resource 'DITL' 1012 "Slider definition"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 342 412 362 482
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 342 322 362 392
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: allow-list title
        u32 0
        rect 8 18 24 206
        u8 136
        pstr "Variables"
        align 2
      entry                      # 4: chosen-list title
        u32 0
        rect 8 308 24 484
        u8 136
        pstr "Chosen"
        align 2
      entry                      # 5: add
        u32 0
        rect 60 222 80 292
        u8 4
        pstr "Add \xC8"
        align 2
      entry                      # 6: remove
        u32 0
        rect 90 222 110 292
        u8 4
        pstr "\xC7 Remove"
        align 2
      entry                      # 7: allow list
        u32 0
        rect 27 13 177 211
        u8 0
        pstr ""
        align 2
      entry                      # 8: chosen list of one variable
        u32 0
        rect 27 303 49 489
        u8 0
        pstr ""
        align 2
      entry                      # 9: chosen-list title frame
        u32 0
        rect 5 302 26 490
        u8 128
        pstr ""
        align 2
      entry                      # 10: allow-list title frame
        u32 0
        rect 5 12 26 212
        u8 128
        pstr ""
        align 2
      entry                      # 11: where the settings items are placed
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
    end
end

# Placed at item 11 (the dialog's top-left), numbered from 12.
resource 'DITL' 737 "Slider settings"
    list i16 -1
      entry                      # 12: outline of OK
        u32 0
        rect 338 408 366 486
        u8 128
        pstr ""
        align 2
      entry                      # 13: hidden field that takes the focus
        u32 0
        rect 342 12 358 40
        u8 16
        pstr ""
        align 2
      entry                      # 14: chosen list of a group master
        u32 0
        rect 27 303 177 489
        u8 0
        pstr ""
        align 2
      entry                      # 15: replace
        u32 0
        rect 120 222 140 292
        u8 4
        pstr "Replace"
        align 2
      entry                      # 16: pulse
        u32 0
        rect 264 12 282 110
        u8 5
        pstr "Pulse"
        align 2
      entry                      # 17: pulse of one time unit
        u32 0
        rect 284 24 302 200
        u8 6
        pstr "1 time unit"
        align 2
      entry                      # 18: pulse of one DT
        u32 0
        rect 304 24 322 200
        u8 6
        pstr "1 DT"
        align 2
      entry                      # 19: lowest value
        u32 0
        rect 190 80 206 180
        u8 16
        pstr ""
        align 2
      entry                      # 20: highest value
        u32 0
        rect 214 80 230 180
        u8 16
        pstr ""
        align 2
      entry                      # 21: pulse home value
        u32 0
        rect 270 130 286 220
        u8 16
        pstr ""
        align 2
      entry                      # 22: label of 19
        u32 0
        rect 190 12 206 76
        u8 136
        pstr "Lowest:"
        align 2
      entry                      # 23: label of 20
        u32 0
        rect 214 12 230 76
        u8 136
        pstr "Highest:"
        align 2
      entry                      # 24: precision title
        u32 0
        rect 238 12 254 76
        u8 0
        pstr ""
        align 2
      entry                      # 25: precision pop-up box
        u32 0
        rect 236 80 256 220
        u8 0
        pstr ""
        align 2
      entry                      # 26: show name
        u32 0
        rect 186 302 204 490
        u8 5
        pstr "Show name"
        align 2
      entry                      # 27: group master
        u32 0
        rect 206 302 224 490
        u8 5
        pstr "Group master"
        align 2
      entry                      # 28: spare
        u32 0
        rect 252 222 268 298
        u8 136
        pstr ""
        align 2
      entry                      # 29: not locked
        u32 0
        rect 226 302 244 490
        u8 5
        pstr "Can be changed"
        align 2
      entry                      # 30: value field
        u32 0
        rect 246 302 264 490
        u8 5
        pstr "Show value field"
        align 2
      entry                      # 31: range labels hidden
        u32 0
        rect 266 302 284 490
        u8 5
        pstr "Hide range labels"
        align 2
      entry                      # 32: change-log place
        u32 0
        rect 314 302 334 470
        u8 4
        pstr "Set Log Place\xC9"
        align 2
      entry                      # 33: change log
        u32 0
        rect 290 302 308 420
        u8 5
        pstr "Log changes:"
        align 2
      entry                      # 34: label of 35
        u32 0
        rect 291 462 307 490
        u8 136
        pstr "times"
        align 2
      entry                      # 35: change-log threshold
        u32 0
        rect 291 424 307 456
        u8 16
        pstr ""
        align 2
    end
end

resource 'MENU' 3010 "Precision"
    i16 3010
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Precision"
    pstr "No rounding"          # 1
    u8 0 0 0 0
    pstr "0.0001"          # 2
    u8 0 0 0 0
    pstr "0.001"          # 3
    u8 0 0 0 0
    pstr "0.01"          # 4
    u8 0 0 0 0
    pstr "0.1"          # 5
    u8 0 0 0 0
    pstr "1"          # 6
    u8 0 0 0 0
    pstr "10"          # 7
    u8 0 0 0 0
    pstr "100"          # 8
    u8 0 0 0 0
    pstr "1000"          # 9
    u8 0 0 0 0
    pstr "10000"          # 10
    u8 0 0 0 0
    pstr "100000"          # 11
    u8 0 0 0 0
    u8 0
end

# Messages of the device dialogs.
resource 'STR#' 2030 "Device dialog messages"
    item 1 "A group master can only share a stock. Choose a stock for it or turn the group off."
end

# 735 with 739 appended at item 11: a value display's variable (7, 8 with bind 5 and unbind 6),
# its units (17, menu 1203) and precision (18, menu 1204), whether the value stays after a run
# (19), the frame with the name (20) and the lock (14).
resource 'DLOG' 735 "Numeric display"
    rect 80 80 372 504
    i16 1
    u8 0
    u8 0
    u8 0
    u8 0
    u32 0
    i16 735
    pstr "Numeric Display"
    align 2
end

resource 'DITL' 735 "Numeric display"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 262 332 282 402
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 262 244 282 314
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: variable-list title
        u32 0
        rect 8 18 24 176
        u8 136
        pstr "Variables"
        align 2
      entry                      # 4: chosen-list title
        u32 0
        rect 8 258 24 406
        u8 136
        pstr "Shows"
        align 2
      entry                      # 5: bind
        u32 0
        rect 60 188 80 244
        u8 4
        pstr "Show \xC8"
        align 2
      entry                      # 6: unbind
        u32 0
        rect 90 188 110 244
        u8 4
        pstr "\xC7 Clear"
        align 2
      entry                      # 7: variable list
        u32 0
        rect 27 13 177 181
        u8 0
        pstr ""
        align 2
      entry                      # 8: chosen variable
        u32 0
        rect 27 253 49 411
        u8 0
        pstr ""
        align 2
      entry                      # 9: chosen-list title frame
        u32 0
        rect 5 252 26 412
        u8 128
        pstr ""
        align 2
      entry                      # 10: variable-list title frame
        u32 0
        rect 5 12 26 182
        u8 128
        pstr ""
        align 2
      entry                      # 11: where the settings items are placed
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
    end
end

# Placed at item 11 (the dialog's top-left), numbered from 12.
resource 'DITL' 739 "Numeric display settings"
    list i16 -1
      entry                      # 12: outline of OK
        u32 0
        rect 258 328 286 406
        u8 128
        pstr ""
        align 2
      entry                      # 13: hidden field
        u32 0
        rect 262 12 278 40
        u8 16
        pstr ""
        align 2
      entry                      # 14: not locked
        u32 0
        rect 226 252 244 412
        u8 5
        pstr "Can be changed"
        align 2
      entry                      # 15: units title
        u32 0
        rect 190 12 206 76
        u8 136
        pstr "Units"
        align 2
      entry                      # 16: precision title
        u32 0
        rect 216 12 232 76
        u8 136
        pstr "Precision"
        align 2
      entry                      # 17: units pop-up box
        u32 0
        rect 188 80 208 220
        u8 0
        pstr ""
        align 2
      entry                      # 18: precision pop-up box
        u32 0
        rect 214 80 234 220
        u8 0
        pstr ""
        align 2
      entry                      # 19: value shown outside a run
        u32 0
        rect 186 252 204 412
        u8 5
        pstr "Keep value after run"
        align 2
      entry                      # 20: framed with the name
        u32 0
        rect 206 252 224 412
        u8 5
        pstr "Framed, with name"
        align 2
    end
end

# The units and precision of shown numbers (value displays and flash indicators).
resource 'MENU' 1203 "Units"
    i16 1203
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Units"
    pstr "Plain"          # 1
    u8 0 0 0 0
    pstr "Thousands"          # 2
    u8 0 0 0 0
    pstr "Currency"          # 3
    u8 0 0 0 0
    pstr "Percent"          # 4
    u8 0 0 0 0
    u8 0
end

resource 'MENU' 1204 "Precision"
    i16 1204
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Precision"
    pstr "No decimals"          # 1
    u8 0 0 0 0
    pstr "One decimal"          # 2
    u8 0 0 0 0
    pstr "Two decimals"          # 3
    u8 0 0 0 0
    pstr "Automatic"          # 4
    u8 0 0 0 0
    u8 0
end
