# The Find dialog: OK, Cancel and the list area (17 rows of 17 pixels and its scroll bar).
resource 'DLOG' 15668 "Find"
    rect 60 80 400 380
    i16 1
    u8 0
    u8 0
    u8 0
    u8 0
    u32 0
    i16 15668
    pstr "Find"
    align 2
end

resource 'DITL' 15668 "Find"
    list i16 -1
      entry                      # 1 OK
        u32 0
        rect 308 210 328 280
        u8 4
        pstr "OK"
        align 2
      entry                      # 2 Cancel
        u32 0
        rect 308 120 328 190
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3 the list
        u32 0
        rect 12 12 301 288
        u8 0x80
        pstr ""
        align 2
    end
end
