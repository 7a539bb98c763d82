# Dialogs used by the shell's dialog-utility tests (ids 30100 and up).

# 30100: buttons, a title over a radio group, a check box group and an edit field.
resource 'DLOG' 30100
    rect 60 60 300 460
    i16 1                # modal dialog frame
    u8 1                 # visible
    u8 0
    u8 0
    u8 0
    u32 0
    i16 30100
    pstr ""
    align 2
end

resource 'DITL' 30100
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 200 320 220 390
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 200 236 220 306
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: title of the method group
        u32 0
        rect 10 20 26 200
        u8 0x88
        pstr "Method"
        align 2
      entry                      # 4: radio
        u32 0
        rect 30 20 48 200
        u8 6
        pstr "Euler"
        align 2
      entry                      # 5: radio
        u32 0
        rect 52 20 70 200
        u8 6
        pstr "Runge-Kutta 4"
        align 2
      entry                      # 6: check box
        u32 0
        rect 80 20 98 200
        u8 5
        pstr "Show units"
        align 2
      entry                      # 7: edit text
        u32 0
        rect 120 20 136 200
        u8 16
        pstr "Population"
        align 2
      entry                      # 8: static text
        u32 0
        rect 150 20 166 380
        u8 0x88
        pstr "Appended items go below."
        align 2
    end
end

# 30101: the items appended to 30100 (and removed again): a label and an edit field.
resource 'DITL' 30101
    list i16 -1
      entry                      # label
        u32 0
        rect 0 0 16 100
        u8 0x88
        pstr "Units:"
        align 2
      entry                      # edit text
        u32 0
        rect 0 110 16 300
        u8 16
        pstr "people"
        align 2
    end
end

# 30102: more items than 30100 holds, for a removal that must keep one.
resource 'DITL' 30102
    list i16 -1
      entry
        u32 0
        rect 0 0 10 10
        u8 0x88
        pstr "1"
        align 2
      entry
        u32 0
        rect 0 0 10 10
        u8 0x88
        pstr "2"
        align 2
      entry
        u32 0
        rect 0 0 10 10
        u8 0x88
        pstr "3"
        align 2
      entry
        u32 0
        rect 0 0 10 10
        u8 0x88
        pstr "4"
        align 2
      entry
        u32 0
        rect 0 0 10 10
        u8 0x88
        pstr "5"
        align 2
      entry
        u32 0
        rect 0 0 10 10
        u8 0x88
        pstr "6"
        align 2
      entry
        u32 0
        rect 0 0 10 10
        u8 0x88
        pstr "7"
        align 2
      entry
        u32 0
        rect 0 0 10 10
        u8 0x88
        pstr "8"
        align 2
      entry
        u32 0
        rect 0 0 10 10
        u8 0x88
        pstr "9"
        align 2
    end
end
