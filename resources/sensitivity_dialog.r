# The sensitivity set-up (730): the variables that may vary (18), those chosen (19) and the
# values of each run (17); how the values are made (5, 6, 7, 41) with their fields; the run count
# (13); the switch of the runs (39). Colour icons 752 (uniform) and 753 (normal) show the
# distribution.

resource 'DLOG' 730 "Sensitivity set-up"
    rect 40 40 420 660
    i16 1
    u8 0
    u8 0
    u8 0
    u8 0
    u32 0
    i16 730
    pstr "Sensitivity Specs"
    align 2
end

resource 'DITL' 730 "Sensitivity set-up"
    list i16 -1
      entry                      # 1
        u32 0
        rect 350 528 370 608
        u8 4
        pstr "OK"
        align 2
      entry                      # 2
        u32 0
        rect 350 440 370 520
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3
        u32 0
        rect 0 2000 16 2010
        u8 136
        pstr ""
        align 2
      entry                      # 4
        u32 0
        rect 350 300 370 400
        u8 4
        pstr "OK, Graph"
        align 2
      entry                      # 5
        u32 0
        rect 136 300 152 400
        u8 6
        pstr "Even steps"
        align 2
      entry                      # 6
        u32 0
        rect 156 300 172 400
        u8 6
        pstr "Distribution"
        align 2
      entry                      # 7
        u32 0
        rect 176 300 192 400
        u8 6
        pstr "Run by run"
        align 2
      entry                      # 8
        u32 0
        rect 0 2000 16 2010
        u8 136
        pstr ""
        align 2
      entry                      # 9
        u32 0
        rect 160 416 176 486
        u8 136
        pstr "End value"
        align 2
      entry                      # 10
        u32 0
        rect 136 416 152 486
        u8 136
        pstr "Start value"
        align 2
      entry                      # 11
        u32 0
        rect 0 2000 16 2010
        u8 136
        pstr ""
        align 2
      entry                      # 12
        u32 0
        rect 0 2000 16 2010
        u8 136
        pstr ""
        align 2
      entry                      # 13
        u32 0
        rect 226 64 242 110
        u8 16
        pstr "3"
        align 2
      entry                      # 14
        u32 0
        rect 136 490 152 606
        u8 16
        pstr ""
        align 2
      entry                      # 15
        u32 0
        rect 160 490 176 606
        u8 16
        pstr ""
        align 2
      entry                      # 16
        u32 0
        rect 184 490 200 606
        u8 16
        pstr ""
        align 2
      entry                      # 17
        u32 0
        rect 246 300 336 608
        u8 0
        pstr ""
        align 2
      entry                      # 18
        u32 0
        rect 26 12 216 212
        u8 0
        pstr ""
        align 2
      entry                      # 19
        u32 0
        rect 26 300 126 608
        u8 0
        pstr ""
        align 2
      entry                      # 20
        u32 0
        rect 40 222 60 290
        u8 4
        pstr "Choose"
        align 2
      entry                      # 21
        u32 0
        rect 70 222 90 290
        u8 4
        pstr "Remove"
        align 2
      entry                      # 22
        u32 0
        rect 100 222 120 290
        u8 4
        pstr "Replace"
        align 2
      entry                      # 23
        u32 0
        rect 226 12 242 60
        u8 136
        pstr "Runs:"
        align 2
      entry                      # 24
        u32 0
        rect 136 416 152 486
        u8 136
        pstr "Value"
        align 2
      entry                      # 25
        u32 0
        rect 204 416 236 448
        u8 0
        pstr ""
        align 2
      entry                      # 26
        u32 0
        rect 214 528 234 608
        u8 4
        pstr "Set"
        align 2
      entry                      # 27
        u32 0
        rect 184 416 200 486
        u8 136
        pstr "Seed"
        align 2
      entry                      # 28
        u32 0
        rect 136 490 152 606
        u8 16
        pstr ""
        align 2
      entry                      # 29
        u32 0
        rect 8 12 24 212
        u8 136
        pstr "Variables"
        align 2
      entry                      # 30
        u32 0
        rect 8 300 24 608
        u8 136
        pstr "Chosen"
        align 2
      entry                      # 31
        u32 0
        rect 350 200 370 290
        u8 4
        pstr "OK, Table"
        align 2
      entry                      # 32
        u32 0
        rect 0 2000 16 2010
        u8 136
        pstr ""
        align 2
      entry                      # 33
        u32 0
        rect 0 2000 16 2010
        u8 136
        pstr ""
        align 2
      entry                      # 34
        u32 0
        rect 0 2100 16 2110
        u8 16
        pstr ""
        align 2
      entry                      # 35
        u32 0
        rect 25 11 217 213
        u8 128
        pstr ""
        align 2
      entry                      # 36
        u32 0
        rect 25 299 127 609
        u8 128
        pstr ""
        align 2
      entry                      # 37
        u32 0
        rect 245 299 337 609
        u8 128
        pstr ""
        align 2
      entry                      # 38
        u32 0
        rect 0 0 0 0
        u8 128
        pstr ""
        align 2
      entry                      # 39
        u32 0
        rect 256 12 272 212
        u8 5
        pstr "Sensitivity runs on"
        align 2
      entry                      # 40
        u32 0
        rect 280 12 296 290
        u8 5
        pstr "Print the summary page with graphs"
        align 2
      entry                      # 41
        u32 0
        rect 196 300 212 400
        u8 6
        pstr "Pasted"
        align 2
      entry                      # 42
        u32 0
        rect 214 440 234 520
        u8 4
        pstr "Paste"
        align 2
    end
end

resource 'cicn' 752 "Sensitivity: uniform distribution"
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

resource 'cicn' 753 "Sensitivity: normal distribution"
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
