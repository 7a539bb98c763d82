# Presentation support: the info window of buttons (2108) and the password question of a
# protected button (132).

# 2108: the floating window of a button's information, sized and placed when shown.
resource 'WIND' 2108 "Button information"
    rect 0 0 10 10
    i16 0                   # title bar with close and grow boxes
    u8 0                    # hidden
    u8 0
    u8 1                    # close box
    u8 0
    u32 0xFFFFFFFF          # reference constant -1: no button
    pstr ""
    align 2
end

# 132: the password. Item 3 is the default button's outline, item 4 the entry (shown as bullets).
resource 'DLOG' 132 "Password"
    rect 100 100 210 400
    i16 1                # modal dialog frame
    u8 0                 # shown once centred
    u8 0
    u8 0                 # no close box
    u8 0
    u32 0
    i16 132              # item list
    pstr "Password"
    align 2
end

resource 'DITL' 132 "Password"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 76 210 96 280
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 76 126 96 196
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: the outline around OK
        u32 0
        rect 72 206 100 284
        u8 0x80
        pstr ""
        align 2
      entry                      # 4: the entry
        u32 0
        rect 40 22 56 278
        u8 16
        pstr ""
        align 2
      entry                      # 5: the question
        u32 0
        rect 12 20 30 280
        u8 0x88
        pstr "This button asks for its password:"
        align 2
    end
end
