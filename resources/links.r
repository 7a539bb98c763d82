# Links to other programs: the Paste Special dialog that a definition's paste shows when the
# clipboard holds another program's link.

# 4141: Paste Special. Items 3 and 4 are the choice (3 at start); OK takes it, Cancel pastes.
resource 'DLOG' 4141 "Paste Special"
    rect 100 100 232 360
    i16 1                # modal dialog frame
    u8 0                 # shown once set up
    u8 0
    u8 0                 # no close box
    u8 0
    u32 0
    i16 4141             # item list
    pstr "Paste Special"
    align 2
end

resource 'DITL' 4141 "Paste Special"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 98 176 118 246
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 98 94 118 164
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: Paste
        u32 0
        rect 36 32 54 230
        u8 6
        pstr "Paste"
        align 2
      entry                      # 4: Paste Link
        u32 0
        rect 60 32 78 230
        u8 6
        pstr "Paste Link"
        align 2
      entry                      # 5: the group's title
        u32 0
        rect 10 16 28 246
        u8 0x88
        pstr "Paste Special"
        align 2
    end
end
