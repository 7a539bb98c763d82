# The settings dialogs of switches (1101) and flash indicators (1104), with their pop-up menus:
# what a switch sets (1002), the colour of a flash indicator's zone (1001) and the switch an
# indicator follows (1104, filled with the drawing's switches when it pops up).

resource 'DLOG' 1101 "Switch settings"
    rect 60 60 352 547
    i16 1                # modal dialog frame
    u8 0                 # shown by the program
    u8 0
    u8 0                 # no close box
    u8 0
    u32 0
    i16 1101             # item list
    pstr "Switch"
    align 2
end

resource 'DITL' 1101 "Switch settings"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 262 412 282 482
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 262 322 282 392
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: allow list
        u32 0
        rect 27 13 177 211
        u8 0
        pstr ""
        align 2
      entry                      # 4: select list of one variable
        u32 0
        rect 27 303 49 489
        u8 0
        pstr ""
        align 2
      entry                      # 5: invalidated around the kind pop-up
        u32 0
        rect 186 12 210 260
        u8 136
        pstr ""
        align 2
      entry                      # 6: allow-list title
        u32 0
        rect 8 18 24 206
        u8 136
        pstr "Variables"
        align 2
      entry                      # 7: select-list title
        u32 0
        rect 8 308 24 484
        u8 136
        pstr "Chosen"
        align 2
      entry                      # 8: select-list title frame
        u32 0
        rect 5 302 26 490
        u8 128
        pstr ""
        align 2
      entry                      # 9: add
        u32 0
        rect 60 222 80 292
        u8 4
        pstr "Add \xC8"
        align 2
      entry                      # 10: remove
        u32 0
        rect 90 222 110 292
        u8 4
        pstr "\xC7 Remove"
        align 2
      entry                      # 11: kind title
        u32 0
        rect 190 12 206 60
        u8 136
        pstr "Sets:"
        align 2
      entry                      # 12: kind pop-up box
        u32 0
        rect 188 64 208 220
        u8 0
        pstr ""
        align 2
      entry                      # 13: allow-list title frame
        u32 0
        rect 5 12 26 212
        u8 128
        pstr ""
        align 2
      entry                      # 14: hidden field that takes the focus
        u32 0
        rect 262 12 278 40
        u8 16
        pstr ""
        align 2
      entry                      # 15: spare
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 16: spare
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 17: group master
        u32 0
        rect 186 302 204 490
        u8 5
        pstr "Group master"
        align 2
      entry                      # 18: select list of a group master
        u32 0
        rect 27 303 177 489
        u8 0
        pstr ""
        align 2
      entry                      # 19: spare
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 20: replace
        u32 0
        rect 120 222 140 292
        u8 4
        pstr "Replace"
        align 2
      entry                      # 21: what the switch sets
        u32 0
        rect 214 12 246 300
        u8 136
        pstr "The switch sets its choice to 1 when on, 0 when off."
        align 2
      entry                      # 22: spare
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 23: spare
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 24: pulse
        u32 0
        rect 214 302 232 400
        u8 5
        pstr "Pulse"
        align 2
      entry                      # 25: pulse of one time unit
        u32 0
        rect 234 314 252 400
        u8 6
        pstr "1 time unit"
        align 2
      entry                      # 26: pulse of one DT
        u32 0
        rect 234 404 252 484
        u8 6
        pstr "1 DT"
        align 2
    end
end

resource 'MENU' 1002 "Switch kinds"
    i16 1002
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Sets"
    pstr "A variable"          # 1
    u8 0 0 0 0
    pstr "A sector"          # 2
    u8 0 0 0 0
    pstr "Sensitivity runs"          # 3
    u8 0 0 0 0
    u8 0
end

resource 'DLOG' 1104 "Flash indicator settings"
    rect 40 40 462 527
    i16 1                # modal dialog frame
    u8 0                 # shown by the program
    u8 0
    u8 0                 # no close box
    u8 0
    u32 0
    i16 1104             # item list
    pstr "Flash Indicator"
    align 2
end

resource 'DITL' 1104 "Flash indicator settings"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 392 412 412 482
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 392 322 412 392
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: allow list
        u32 0
        rect 27 13 147 211
        u8 0
        pstr ""
        align 2
      entry                      # 4: select list
        u32 0
        rect 27 303 49 489
        u8 0
        pstr ""
        align 2
      entry                      # 5: add
        u32 0
        rect 50 222 70 292
        u8 4
        pstr "Add \xC8"
        align 2
      entry                      # 6: remove
        u32 0
        rect 80 222 100 292
        u8 4
        pstr "\xC7 Remove"
        align 2
      entry                      # 7: edit the low zone
        u32 0
        rect 242 12 260 92
        u8 6
        pstr "Low"
        align 2
      entry                      # 8: edit the middle zone
        u32 0
        rect 242 96 260 186
        u8 6
        pstr "Middle"
        align 2
      entry                      # 9: choose the alarm sound
        u32 0
        rect 312 310 332 400
        u8 4
        pstr "Choose\xC9"
        align 2
      entry                      # 10: alarm sound label
        u32 0
        rect 314 12 330 100
        u8 136
        pstr "Alarm sound:"
        align 2
      entry                      # 11: alarm sound title
        u32 0
        rect 314 104 330 300
        u8 128
        pstr ""
        align 2
      entry                      # 12: edit the high zone
        u32 0
        rect 242 190 260 270
        u8 6
        pstr "High"
        align 2
      entry                      # 13: unit title
        u32 0
        rect 340 12 356 76
        u8 136
        pstr "Units:"
        align 2
      entry                      # 14: unit pop-up box
        u32 0
        rect 338 80 358 220
        u8 0
        pstr ""
        align 2
      entry                      # 15: precision title
        u32 0
        rect 340 240 356 310
        u8 136
        pstr "Precision:"
        align 2
      entry                      # 16: precision pop-up box
        u32 0
        rect 338 314 358 474
        u8 0
        pstr ""
        align 2
      entry                      # 17: label of 23
        u32 0
        rect 160 12 176 76
        u8 136
        pstr "Lowest:"
        align 2
      entry                      # 18: label of 24
        u32 0
        rect 160 190 176 256
        u8 136
        pstr "Highest:"
        align 2
      entry                      # 19: allow-list frame and title
        u32 0
        rect 5 12 26 212
        u8 128
        pstr ""
        align 2
      entry                      # 20: zone bounds label
        u32 0
        rect 266 12 282 90
        u8 136
        pstr "Zone from"
        align 2
      entry                      # 21: select-list frame and title
        u32 0
        rect 5 302 26 490
        u8 128
        pstr ""
        align 2
      entry                      # 22: range bar
        u32 0
        rect 184 12 234 474
        u8 128
        pstr ""
        align 2
      entry                      # 23: lowest value
        u32 0
        rect 160 80 176 170
        u8 16
        pstr ""
        align 2
      entry                      # 24: highest value
        u32 0
        rect 160 260 176 350
        u8 16
        pstr ""
        align 2
      entry                      # 25: between 30 and 31
        u32 0
        rect 266 190 282 210
        u8 136
        pstr "to"
        align 2
      entry                      # 26: hidden when the zone colour changes
        u32 0
        rect 290 230 306 480
        u8 136
        pstr ""
        align 2
      entry                      # 27: zone colour title
        u32 0
        rect 290 12 306 76
        u8 136
        pstr "Colour:"
        align 2
      entry                      # 28: zone colour pop-up box
        u32 0
        rect 288 80 308 220
        u8 0
        pstr ""
        align 2
      entry                      # 29: hidden field that takes the focus
        u32 0
        rect 392 300 408 316
        u8 16
        pstr ""
        align 2
      entry                      # 30: lower bound of the zone
        u32 0
        rect 266 94 282 184
        u8 16
        pstr ""
        align 2
      entry                      # 31: upper bound of the zone
        u32 0
        rect 266 214 282 304
        u8 16
        pstr ""
        align 2
      entry                      # 32: spare
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 33: spare
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 34: remove the alarm sound
        u32 0
        rect 312 404 332 484
        u8 4
        pstr "No Sound"
        align 2
      entry                      # 35: lamp
        u32 0
        rect 364 12 382 80
        u8 5
        pstr "Lamp"
        align 2
      entry                      # 36: meter
        u32 0
        rect 364 84 382 160
        u8 5
        pstr "Meter"
        align 2
      entry                      # 37: digital value
        u32 0
        rect 364 164 382 250
        u8 5
        pstr "Digital"
        align 2
      entry                      # 38: name label
        u32 0
        rect 364 254 382 320
        u8 5
        pstr "Name"
        align 2
      entry                      # 39: zone shown while stopped
        u32 0
        rect 364 324 382 484
        u8 5
        pstr "Show when stopped"
        align 2
      entry                      # 40: follows its switch
        u32 0
        rect 392 12 410 90
        u8 5
        pstr "Switch:"
        align 2
      entry                      # 41: switch pop-up box
        u32 0
        rect 390 94 410 300
        u8 0
        pstr ""
        align 2
    end
end

resource 'MENU' 1001 "Zone colours"
    i16 1001
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Colour"
    pstr "Normal"          # 1
    u8 0 0 0 0
    pstr "Watch"          # 2
    u8 0 0 0 0
    pstr "Alarm"          # 3
    u8 0 0 0 0
    u8 0
end

resource 'MENU' 1104 "Switches"
    i16 1104
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Switch"
    pstr "None"          # 1
    u8 0 0 0 0
    u8 0
end

resource 'STR#' 1104 "Flash indicator settings texts"
    item 1 "Variables"
    item 2 "Shows"
end
