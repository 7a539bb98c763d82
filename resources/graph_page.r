# The graphical-function page: dialog 720 with the graph (item 7, 13 columns of 20 pixels from
# its left edge), the point list, the range fields, the step switch and the element arrows;
# the graph's grid (picture 25015) and the two looks of the switch.

resource 'DLOG' 720 "Graphical function"
    rect 40 40 380 530
    i16 1
    u8 0
    u8 0
    u8 0
    u8 0
    u32 0
    i16 720
    pstr ""
    align 2
end

resource 'DITL' 720 "Graphical function"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 308 420 328 480
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 308 350 328 410
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: to the equation page
        u32 0
        rect 308 10 328 100
        u8 4
        pstr "Equation"
        align 2
      entry                      # 4: output maximum
        u32 0
        rect 14 12 30 72
        u8 16
        pstr ""
        align 2
      entry                      # 5: vertical label
        u32 0
        rect 40 4 190 80
        u8 128
        pstr ""
        align 2
      entry                      # 6: output minimum
        u32 0
        rect 196 12 212 72
        u8 16
        pstr ""
        align 2
      entry                      # 7: the graph
        u32 0
        rect 12 86 213 327
        u8 0
        pstr ""
        align 2
      entry                      # 8: input minimum
        u32 0
        rect 238 88 254 150
        u8 16
        pstr ""
        align 2
      entry                      # 9: input maximum
        u32 0
        rect 238 265 254 327
        u8 16
        pstr ""
        align 2
      entry                      # 10: horizontal label
        u32 0
        rect 234 154 258 261
        u8 128
        pstr ""
        align 2
      entry                      # 11: input column title
        u32 0
        rect 12 342 42 404
        u8 128
        pstr ""
        align 2
      entry                      # 12: output column title
        u32 0
        rect 12 408 42 472
        u8 0
        pstr ""
        align 2
      entry                      # 13: the point list
        u32 0
        rect 46 342 228 470
        u8 0
        pstr ""
        align 2
      entry                      # 14: outline of the list
        u32 0
        rect 46 334 229 471
        u8 128
        pstr ""
        align 2
      entry                      # 15: points label
        u32 0
        rect 238 344 254 396
        u8 136
        pstr "Points:"
        align 2
      entry                      # 16: number of points
        u32 0
        rect 238 400 254 444
        u8 16
        pstr ""
        align 2
      entry                      # 17: frame of the count
        u32 0
        rect 234 338 261 474
        u8 128
        pstr ""
        align 2
      entry                      # 18: cell editor
        u32 0
        rect 268 346 284 468
        u8 16
        pstr ""
        align 2
      entry                      # 19: step or continuous switch
        u32 0
        rect 268 92 300 124
        u8 0
        pstr ""
        align 2
      entry                      # 20: first visible input
        u32 0
        rect 213 86 229 152
        u8 128
        pstr ""
        align 2
      entry                      # 21: last visible input
        u32 0
        rect 213 261 229 327
        u8 128
        pstr ""
        align 2
      entry                      # 22: remove the graph
        u32 0
        rect 308 110 328 220
        u8 4
        pstr "Delete Graph"
        align 2
      entry                      # 23: text focus when no field has it
        u32 0
        rect 0 -100 16 -40
        u8 16
        pstr ""
        align 2
      entry                      # 24: unused
        u32 0
        rect 0 -100 16 -40
        u8 136
        pstr ""
        align 2
      entry                      # 25: row label
        u32 0
        rect 264 150 280 186
        u8 136
        pstr "Row"
        align 2
      entry                      # 26: next row
        u32 0
        rect 264 188 280 204
        u8 0
        pstr ""
        align 2
      entry                      # 27: previous row
        u32 0
        rect 264 206 280 222
        u8 0
        pstr ""
        align 2
      entry                      # 28: column label
        u32 0
        rect 284 150 300 186
        u8 136
        pstr "Col"
        align 2
      entry                      # 29: next column
        u32 0
        rect 284 206 300 222
        u8 0
        pstr ""
        align 2
      entry                      # 30: previous column
        u32 0
        rect 284 188 300 204
        u8 0
        pstr ""
        align 2
      entry                      # 31: one graph for all elements
        u32 0
        rect 284 226 302 336
        u8 5
        pstr "One graph"
        align 2
      entry                      # 32: row shown
        u32 0
        rect 264 226 280 262
        u8 136
        pstr ""
        align 2
      entry                      # 33: column shown
        u32 0
        rect 264 264 280 290
        u8 136
        pstr ""
        align 2
      entry                      # 34: next element
        u32 0
        rect 264 292 282 336
        u8 4
        pstr "Next"
        align 2
    end
end

# 25015: the graph's grid, 241 x 201: 13 columns and 10 rows of 20 pixels.
resource 'PICT' 25015 "Graph grid" purgeable
    file "pictures/gf_grid.pict"
end

resource 'cicn' 32496 "Graph page: step function"
    u32 0
    u16 0x8008
    rect 0 0 32 32
    i16 0 0
    u32 0 0x00480000 0x00480000
    i16 0 2 1 2
    u32 0 0 0
    u32 0
    u16 4
    rect 0 0 32 32
    u32 0
    u16 4
    rect 0 0 32 32
    u32 0
    hex ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff
    hex ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff
    hex ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff
    hex ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff
    hex 00000000 00000000 00000000 00000000 00000000 00000000 000001fc 000001fc
    hex 00000100 00000100 00000100 00000100 00007f00 00007f00 00004000 00004000
    hex 00004000 00004000 001fc000 001fc000 00100000 00100000 00100000 00100000
    hex 07f00000 07f00000 00000000 00000000 00000000 00000000 00000000 00000000
    u32 0
    u16 0
    i16 3
    u16 0 0xffff 0xffff 0xffff
    u16 1 0xcccc 0xcccc 0xcccc
    u16 2 0x7777 0x7777 0x7777
    u16 3 0x0000 0x0000 0x0000
    hex 0000000000000000
    hex 0000000000000000
    hex 0000000000000000
    hex 0200000000000000
    hex 0200000000000000
    hex 0200000000000000
    hex 020000000003fff0
    hex 020000000003fff0
    hex 0200000000030000
    hex 0200000000030000
    hex 0200000000030000
    hex 0200000000030000
    hex 020000003fff0000
    hex 020000003fff0000
    hex 0200000030000000
    hex 0200000030000000
    hex 0200000030000000
    hex 0200000030000000
    hex 020003fff0000000
    hex 020003fff0000000
    hex 0200030000000000
    hex 0200030000000000
    hex 0200030000000000
    hex 0200030000000000
    hex 023fff0000000000
    hex 023fff0000000000
    hex 0200000000000000
    hex 0200000000000000
    hex 02aaaaaaaaaaaa80
    hex 0000000000000000
    hex 0000000000000000
    hex 0000000000000000
end

resource 'cicn' 30480 "Graph page: continuous curve"
    u32 0
    u16 0x8008
    rect 0 0 32 32
    i16 0 0
    u32 0 0x00480000 0x00480000
    i16 0 2 1 2
    u32 0 0 0
    u32 0
    u16 4
    rect 0 0 32 32
    u32 0
    u16 4
    rect 0 0 32 32
    u32 0
    hex ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff
    hex ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff
    hex ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff
    hex ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff
    hex 00000000 00000000 00000000 00000000 00000000 00000018 000000f8 000001e0
    hex 00000700 00000e00 00001800 00001000 00003000 00006000 0000c000 00008000
    hex 00018000 00030000 00060000 000c0000 00080000 00180000 00300000 00e00000
    hex 03c00000 07000000 04000000 00000000 00000000 00000000 00000000 00000000
    u32 0
    u16 0
    i16 3
    u16 0 0xffff 0xffff 0xffff
    u16 1 0xcccc 0xcccc 0xcccc
    u16 2 0x7777 0x7777 0x7777
    u16 3 0x0000 0x0000 0x0000
    hex 0000000000000000
    hex 0000000000000000
    hex 0000000000000000
    hex 0200000000000000
    hex 0200000000000000
    hex 02000000000003c0
    hex 020000000000ffc0
    hex 020000000003fc00
    hex 02000000003f0000
    hex 0200000000fc0000
    hex 0200000003c00000
    hex 0200000003000000
    hex 020000000f000000
    hex 020000003c000000
    hex 02000000f0000000
    hex 02000000c0000000
    hex 02000003c0000000
    hex 0200000f00000000
    hex 0200003c00000000
    hex 020000f000000000
    hex 020000c000000000
    hex 020003c000000000
    hex 02000f0000000000
    hex 0200fc0000000000
    hex 020ff00000000000
    hex 023f000000000000
    hex 0230000000000000
    hex 0200000000000000
    hex 02aaaaaaaaaaaa80
    hex 0000000000000000
    hex 0000000000000000
    hex 0000000000000000
end
