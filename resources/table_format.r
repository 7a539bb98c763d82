# The table format dialog (137): the heading style, justification and precision of the selected
# columns and of the time column, and the units and scaling of the selected columns.
#
# OK (1), Cancel (2), the heading text (3); Italic (4) and Underline (5), three-state boxes from
# 'CNTL' 1371 and 1372; the units Unspecified, Delimit 000's, $ and % (6 to 9); the precision 0,
# 0.0, 0.00 and Free Float (10 to 13); the heading justification Left, Center and Right (14 to
# 16); the scaling None, (000's), (Millions) and (Billions) (17 to 20); 21 outlines OK. The group
# boxes, user items framed with their titles, come last so that the buttons inside them take the
# clicks: Header Style (22), Units (23), Precision (24), Header Justify (25), Scaling (26).

resource 'DLOG' 137 "Table format"
    rect 60 60 364 420
    i16 1
    u8 0
    u8 0
    u8 0
    u8 0
    u32 0
    i16 137
    pstr ""
    align 2
end

resource 'DITL' 137 "Table format"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 262 278 282 348
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 262 196 282 266
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: the heading
        u32 0
        rect 8 12 24 348
        u8 136
        pstr "FORMAT TABLE VARIABLE"
        align 2
      entry                      # 4: Italic (three states)
        u32 0
        rect 46 22 64 162
        u8 7
        u8 2
        i16 1371
      entry                      # 5: Underline (three states)
        u32 0
        rect 68 22 86 162
        u8 7
        u8 2
        i16 1372
      entry                      # 6: Unspecified
        u32 0
        rect 118 22 136 162
        u8 6
        pstr "Unspecified"
        align 2
      entry                      # 7: Delimit 000's
        u32 0
        rect 136 22 154 162
        u8 6
        pstr "Delimit 000's"
        align 2
      entry                      # 8: $
        u32 0
        rect 154 22 172 162
        u8 6
        pstr "$"
        align 2
      entry                      # 9: %
        u32 0
        rect 172 22 190 162
        u8 6
        pstr "%"
        align 2
      entry                      # 10: 0
        u32 0
        rect 136 198 154 338
        u8 6
        pstr "0"
        align 2
      entry                      # 11: 0.0
        u32 0
        rect 154 198 172 338
        u8 6
        pstr "0.0"
        align 2
      entry                      # 12: 0.00
        u32 0
        rect 172 198 190 338
        u8 6
        pstr "0.00"
        align 2
      entry                      # 13: Free Float
        u32 0
        rect 190 198 208 338
        u8 6
        pstr "Free Float"
        align 2
      entry                      # 14: Left
        u32 0
        rect 46 198 64 338
        u8 6
        pstr "Left"
        align 2
      entry                      # 15: Center
        u32 0
        rect 64 198 82 338
        u8 6
        pstr "Center"
        align 2
      entry                      # 16: Right
        u32 0
        rect 82 198 100 338
        u8 6
        pstr "Right"
        align 2
      entry                      # 17: None
        u32 0
        rect 216 22 234 162
        u8 6
        pstr "None"
        align 2
      entry                      # 18: (000's)
        u32 0
        rect 234 22 252 162
        u8 6
        pstr "(000's)"
        align 2
      entry                      # 19: (Millions)
        u32 0
        rect 252 22 270 162
        u8 6
        pstr "(Millions)"
        align 2
      entry                      # 20: (Billions)
        u32 0
        rect 270 22 288 162
        u8 6
        pstr "(Billions)"
        align 2
      entry                      # 21: the outline of OK
        u32 0
        rect 258 274 286 352
        u8 128
        pstr ""
        align 2
      entry                      # 22: the Header Style group
        u32 0
        rect 32 12 96 172
        u8 128
        pstr ""
        align 2
      entry                      # 23: the Units group
        u32 0
        rect 104 12 194 172
        u8 128
        pstr ""
        align 2
      entry                      # 24: the Precision group
        u32 0
        rect 122 188 212 348
        u8 128
        pstr ""
        align 2
      entry                      # 25: the Header Justify group
        u32 0
        rect 32 188 114 348
        u8 128
        pstr ""
        align 2
      entry                      # 26: the Scaling group
        u32 0
        rect 202 12 292 172
        u8 128
        pstr ""
        align 2
    end
end

resource 'CNTL' 1371 "Italic"
    rect 46 22 64 162
    i16 0                        # value: off, on or mixed
    u8 1                         # visible
    u8 0
    i16 2                        # max
    i16 0                        # min
    i16 3201                     # the three-state check box
    u32 0
    pstr "Italic"
    align 2
end

resource 'CNTL' 1372 "Underline"
    rect 68 22 86 162
    i16 0                        # value: off, on or mixed
    u8 1                         # visible
    u8 0
    i16 2                        # max
    i16 0                        # min
    i16 3201                     # the three-state check box
    u32 0
    pstr "Underline"
    align 2
end
