# The stock definition dialog: dialog 2000 with its frame (items 1 to 33), the element items
# of list 703 appended at item 33 (34 to 43), and the pages appended at item 13's top-left from
# item 44 on: the documentation page (2010), the stock's allow list and keypad (2020), the
# conveyor's parameters (2040), the oven's parameters (2050) and the container's network list
# (2060). Alerts 575 (a queue choice that is neither 0 nor INF) and 1021 (about parameters a
# conveyor or oven upstream sets).

resource 'DLOG' 2000 "Stock definition"
    rect 40 40 440 580
    i16 1                # modal dialog frame
    u8 0                 # shown once set up
    u8 0
    u8 0
    u8 0
    u32 0
    i16 2000
    pstr ""
    align 2
end

resource 'DITL' 2000 "Stock definition"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 368 470 388 530
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 368 400 388 460
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: page toggle
        u32 0
        rect 368 10 388 126
        u8 4
        pstr "Documentation"
        align 2
      entry                      # 4: initial-value equation
        u32 0
        rect 84 14 134 526
        u8 16
        pstr ""
        align 2
      entry                      # 5: kind 's'
        u32 0
        rect 6 330 22 410
        u8 6
        pstr "Stock"
        align 2
      entry                      # 6: kind 'l' (with box 18: 'A')
        u32 0
        rect 6 414 22 500
        u8 6
        pstr "Conveyor"
        align 2
      entry                      # 7: kind 'q'
        u32 0
        rect 24 330 40 410
        u8 6
        pstr "Queue"
        align 2
      entry                      # 8: kind 'z'
        u32 0
        rect 24 414 40 500
        u8 6
        pstr "Oven"
        align 2
      entry                      # 9: the equation's title
        u32 0
        rect 62 32 80 430
        u8 128
        pstr ""
        align 2
      entry                      # 10: the kind's icon
        u32 0
        rect 8 10 24 26
        u8 128
        pstr ""
        align 2
      entry                      # 11: the stock's name
        u32 0
        rect 8 32 26 320
        u8 128
        pstr ""
        align 2
      entry                      # 12: the kind's icon beside the title
        u32 0
        rect 62 10 78 26
        u8 128
        pstr ""
        align 2
      entry                      # 13: anchor of the kind and documentation pages
        u32 0
        rect 144 10 145 11
        u8 128
        pstr ""
        align 2
      entry                      # 14: option box of 's'
        u32 0
        rect 42 14 58 150
        u8 5
        pstr "Non-negative"
        align 2
      entry                      # 15: option box of 'l'
        u32 0
        rect 42 154 58 320
        u8 5
        pstr "Limit per time unit"
        align 2
      entry                      # 16: option box of the kinds but 'A'
        u32 0
        rect 42 330 58 412
        u8 5
        pstr "Part batch"
        align 2
      entry                      # 17: link frame of the equation
        u32 0
        rect 82 12 136 528
        u8 128
        pstr ""
        align 2
      entry                      # 18: container box
        u32 0
        rect 42 414 58 526
        u8 5
        pstr "Container"
        align 2
      entry                      # 19: poster
        u32 0
        rect 368 132 388 236
        u8 4
        pstr "Add Poster\xC9"
        align 2
      entry                      # 20: unused, hidden
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 21: error display, hidden
        u32 0
        rect 364 10 392 530
        u8 8
        pstr ""
        align 2
      entry                      # 22: Arrayed box
        u32 0
        rect 338 14 354 100
        u8 5
        pstr "Arrayed"
        align 2
      entry                      # 23: dimension dialog without sets
        u32 0
        rect 336 110 356 230
        u8 4
        pstr "Dimensions\xC9"
        align 2
      entry                      # 24: dimension count popup
        u32 0
        rect 336 110 354 210
        u8 0
        pstr ""
        align 2
      entry                      # 25: set popup of dimension 1
        u32 0
        rect 336 216 354 316
        u8 0
        pstr ""
        align 2
      entry                      # 26: set popup of dimension 2
        u32 0
        rect 336 322 354 422
        u8 0
        pstr ""
        align 2
      entry                      # 27: dimension dialog
        u32 0
        rect 336 430 356 526
        u8 4
        pstr "Sets\xC9"
        align 2
      entry                      # 28: hidden with the array group
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 29: unused, hidden
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 30: unused, hidden
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 31: hidden with the array group
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 32: units
        u32 0
        rect 368 242 388 330
        u8 4
        pstr "Units\xC9"
        align 2
      entry                      # 33: anchor of the element items
        u32 0
        rect 330 280 331 281
        u8 128
        pstr ""
        align 2
    end
end

# 2010: the documentation page.
resource 'DITL' 2010 "Stock documentation page"
    list i16 -1
      entry                      # 44: documentation text
        u32 0
        rect 0 4 210 516
        u8 16
        pstr ""
        align 2
    end
end

# 2020: the stock's page: the allow list and the keypad.
resource 'DITL' 2020 "Stock allow list and keypad"
    list i16 -1
      entry                      # 44: allow list
        u32 0
        rect 20 0 190 250
        u8 0
        pstr ""
        align 2
      entry                      # 45: allow list title frame
        u32 0
        rect 0 0 18 250
        u8 128
        pstr ""
        align 2
      entry                      # 46: key E
        u32 0
        rect 20 262 44 298
        u8 4
        pstr "E"
        align 2
      entry                      # 47: key (
        u32 0
        rect 20 302 44 338
        u8 4
        pstr "("
        align 2
      entry                      # 48: key )
        u32 0
        rect 20 342 44 378
        u8 4
        pstr ")"
        align 2
      entry                      # 49: key ^
        u32 0
        rect 20 382 44 418
        u8 4
        pstr "^"
        align 2
      entry                      # 50: key 7
        u32 0
        rect 48 262 72 298
        u8 4
        pstr "7"
        align 2
      entry                      # 51: key 8
        u32 0
        rect 48 302 72 338
        u8 4
        pstr "8"
        align 2
      entry                      # 52: key 9
        u32 0
        rect 48 342 72 378
        u8 4
        pstr "9"
        align 2
      entry                      # 53: key *
        u32 0
        rect 48 382 72 418
        u8 4
        pstr "*"
        align 2
      entry                      # 54: key 4
        u32 0
        rect 76 262 100 298
        u8 4
        pstr "4"
        align 2
      entry                      # 55: key 5
        u32 0
        rect 76 302 100 338
        u8 4
        pstr "5"
        align 2
      entry                      # 56: key 6
        u32 0
        rect 76 342 100 378
        u8 4
        pstr "6"
        align 2
      entry                      # 57: key /
        u32 0
        rect 76 382 100 418
        u8 4
        pstr "/"
        align 2
      entry                      # 58: key 1
        u32 0
        rect 104 262 128 298
        u8 4
        pstr "1"
        align 2
      entry                      # 59: key 2
        u32 0
        rect 104 302 128 338
        u8 4
        pstr "2"
        align 2
      entry                      # 60: key 3
        u32 0
        rect 104 342 128 378
        u8 4
        pstr "3"
        align 2
      entry                      # 61: key -
        u32 0
        rect 104 382 128 418
        u8 4
        pstr "-"
        align 2
      entry                      # 62: key 0
        u32 0
        rect 132 262 156 298
        u8 4
        pstr "0"
        align 2
      entry                      # 63: key .
        u32 0
        rect 132 302 156 338
        u8 4
        pstr "."
        align 2
      entry                      # 64: key +
        u32 0
        rect 132 342 156 378
        u8 4
        pstr "+"
        align 2
      entry                      # 65: key space
        u32 0
        rect 132 382 156 418
        u8 4
        pstr ""
        align 2
      entry                      # 66: backspace
        u32 0
        rect 160 262 184 418
        u8 4
        pstr "Delete"
        align 2
    end
end

# 2040: the conveyor's page.
resource 'DITL' 2040 "Conveyor parameters"
    list i16 -1
      entry                      # 44: label
        u32 0
        rect 4 0 20 110
        u8 136
        pstr "Transit time:"
        align 2
      entry                      # 45: queue choice 0
        u32 0
        rect 106 0 122 150
        u8 6
        pstr "Limited feed"
        align 2
      entry                      # 46: queue choice INF
        u32 0
        rect 106 154 122 320
        u8 6
        pstr "Unlimited feed"
        align 2
      entry                      # 47: label
        u32 0
        rect 30 0 46 110
        u8 136
        pstr "Inflow limit:"
        align 2
      entry                      # 48: transit time
        u32 0
        rect 4 114 20 200
        u8 16
        pstr ""
        align 2
      entry                      # 49: outflow button
        u32 0
        rect 2 210 22 320
        u8 4
        pstr "Set Time"
        align 2
      entry                      # 50: label
        u32 0
        rect 56 0 72 110
        u8 136
        pstr "Capacity:"
        align 2
      entry                      # 51: inflow limit
        u32 0
        rect 30 114 46 200
        u8 16
        pstr ""
        align 2
      entry                      # 52: drawn over the inflow limit
        u32 0
        rect 30 206 46 220
        u8 128
        pstr ""
        align 2
      entry                      # 53: label
        u32 0
        rect 86 0 102 250
        u8 136
        pstr "From the queue upstream:"
        align 2
      entry                      # 54: capacity
        u32 0
        rect 56 114 72 200
        u8 16
        pstr ""
        align 2
      entry                      # 55: drawn over the capacity
        u32 0
        rect 56 206 72 220
        u8 128
        pstr ""
        align 2
      entry                      # 56: about the parameters set upstream
        u32 0
        rect 40 230 60 320
        u8 4
        pstr "Why?"
        align 2
    end
end

# 2050: the oven's page.
resource 'DITL' 2050 "Oven parameters"
    list i16 -1
      entry                      # 44: label
        u32 0
        rect 4 0 20 110
        u8 136
        pstr "Capacity:"
        align 2
      entry                      # 45: queue choice 0
        u32 0
        rect 106 0 122 150
        u8 6
        pstr "Limited feed"
        align 2
      entry                      # 46: queue choice INF
        u32 0
        rect 106 154 122 320
        u8 6
        pstr "Unlimited feed"
        align 2
      entry                      # 47: label
        u32 0
        rect 30 0 46 110
        u8 136
        pstr "Fill time:"
        align 2
      entry                      # 48: capacity
        u32 0
        rect 4 114 20 200
        u8 16
        pstr ""
        align 2
      entry                      # 49: label
        u32 0
        rect 86 0 102 250
        u8 136
        pstr "From the queue upstream:"
        align 2
      entry                      # 50: fill time
        u32 0
        rect 30 114 46 200
        u8 16
        pstr ""
        align 2
      entry                      # 51: unlimited fill time
        u32 0
        rect 30 210 46 320
        u8 5
        pstr "No limit"
        align 2
      entry                      # 52: label
        u32 0
        rect 56 0 72 110
        u8 136
        pstr "Cook time:"
        align 2
      entry                      # 53: cook time
        u32 0
        rect 56 114 72 200
        u8 16
        pstr ""
        align 2
      entry                      # 54: outflow button
        u32 0
        rect 54 210 74 320
        u8 4
        pstr "Set Time"
        align 2
    end
end

# 2060: the container's page: its complete flow networks.
resource 'DITL' 2060 "Container networks"
    list i16 -1
      entry                      # 44: network list
        u32 0
        rect 20 0 190 516
        u8 0
        pstr ""
        align 2
      entry                      # 45: network list title frame
        u32 0
        rect 0 0 18 516
        u8 128
        pstr ""
        align 2
    end
end

# 575: stop: a queue choice that is neither 0 nor INF (^0 the value, ^1 the advice).
resource 'ALRT' 575 purgeable
    rect 40 40 170 430
    i16 575
    u16 0x5555
    u16 0x300A
end

resource 'DITL' 575 purgeable
    list i16 -1
      entry                      # item 1: OK
        u32 0
        rect 98 310 118 380
        u8 4
        pstr "OK"
        align 2
      entry                      # item 2: the message
        u32 0
        rect 10 70 90 380
        u8 0x88
        pstr "^0 ^1^2^3"
        align 2
    end
end

# 1021: note: a conveyor or an oven upstream sets the inflow limit and the capacity.
resource 'ALRT' 1021 purgeable
    rect 40 40 160 430
    i16 1021
    u16 0x5555
    u16 0x300A
end

resource 'DITL' 1021 purgeable
    list i16 -1
      entry                      # item 1: OK
        u32 0
        rect 88 310 108 380
        u8 4
        pstr "OK"
        align 2
      entry                      # item 2: the message
        u32 0
        rect 10 70 80 380
        u8 0x88
        pstr "A conveyor or an oven upstream feeds this conveyor, so what it passes on sets the inflow limit and the capacity here."
        align 2
    end
end
