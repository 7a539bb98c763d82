# Dialogs used by the dialog, list and file-dialog tests (ids 30000 and up).

# 30000: one item of every type
resource 'DLOG' 30000
    rect 60 60 330 470
    i16 1                # modal dialog frame
    u8 1                 # visible
    u8 0
    u8 0                 # no close box
    u8 0
    u32 0
    i16 30000            # item list
    pstr ""
    align 2
end

resource 'DITL' 30000
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 230 320 250 390
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 230 236 250 306
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: check box
        u32 0
        rect 80 20 98 200
        u8 5
        pstr "Show units"
        align 2
      entry                      # 4: radio
        u32 0
        rect 104 20 122 200
        u8 6
        pstr "Euler"
        align 2
      entry                      # 5: radio
        u32 0
        rect 128 20 146 200
        u8 6
        pstr "Runge-Kutta"
        align 2
      entry                      # 6: static text with a parameter
        u32 0
        rect 10 70 30 390
        u8 0x88
        pstr "Settings for ^0:"
        align 2
      entry                      # 7: edit text
        u32 0
        rect 44 73 60 220
        u8 16
        pstr "Population"
        align 2
      entry                      # 8: edit text
        u32 0
        rect 44 240 60 390
        u8 16
        pstr "42"
        align 2
      entry                      # 9: icon
        u32 0
        rect 10 20 42 52
        u8 0xA0
        u8 2
        i16 30000
      entry                      # 10: picture
        u32 0
        rect 80 240 140 390
        u8 0xC0
        u8 2
        i16 30000
      entry                      # 11: user item
        u32 0
        rect 150 240 170 390
        u8 0
        u8 0
      entry                      # 12: control from 'CNTL' 30000
        u32 0
        rect 180 20 196 200
        u8 7
        u8 2
        i16 30000
    end
end

resource 'CNTL' 30000
    rect 180 20 196 200
    i16 30                       # value
    u8 1                         # visible
    u8 0
    i16 100                      # max
    i16 0                        # min
    i16 16                       # scroll bar
    u32 0
    pstr ""
    align 2
end

# 30001: a small dialog with an edit field and two buttons
resource 'DLOG' 30001
    rect 80 80 200 400
    i16 1
    u8 1
    u8 0
    u8 0
    u8 0
    u32 0
    i16 30001
    pstr ""
    align 2
end

resource 'DITL' 30001
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 80 230 100 300
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 80 146 100 216
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: edit text
        u32 0
        rect 20 20 36 300
        u8 16
        pstr "alpha beta"
        align 2
      entry                      # 4: check box
        u32 0
        rect 46 20 64 200
        u8 5
        pstr "Keep"
        align 2
    end
end
