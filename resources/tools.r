# The diagram tools' resources: the cursors and button images of the tools, the list-row icons,
# the tool palettes' menus and windows, and the tooltip texts.

resource 'CURS' 814 "Pipe tool"
    hex 0000 0000 0000 0000 ffff 0000 0000 fc00 0200 0000 ffff 0000 0000 0000 0000 0000
    hex 0000 0000 0000 ffff ffff ffff fe00 ff00 ff00 ffff ffff ffff 0000 0000 0000 0000
    point 8 8
end

resource 'CURS' 162 "Stock tool"
    hex 0000 0000 0000 7ffe 4002 4002 4002 4002 4002 4002 4002 4002 7ffe 0000 0000 0000
    hex 0000 0000 ffff ffff ffff e007 e007 e007 e007 e007 e007 ffff ffff ffff 0000 0000
    point 8 8
end

resource 'CURS' 815 "Process pipe tool"
    hex 0000 0000 0000 0010 ffff 0008 0000 0000 0000 0008 ffff 0010 0000 0000 0000 0000
    hex 0000 0000 0038 ffff ffff ffff 001c 0000 001c ffff ffff ffff 0038 0000 0000 0000
    point 8 8
end

resource 'CURS' 803 "Flow tool"
    hex 0000 0000 01c0 03e0 01c0 0080 ffff 0001 ffff 0080 0000 0000 0000 0000 0000 0000
    hex 0000 03e0 07f0 07f0 07f0 ffff ffff ffff ffff ffff 01c0 0000 0000 0000 0000 0000
    point 7 8
end

resource 'CURS' 800 "Converter tool"
    hex 0000 0000 07e0 0810 1008 2004 2004 2004 2004 2004 2004 1008 0810 07e0 0000 0000
    hex 0000 0ff0 1ff8 3ffc 7c3e 781e 700e 700e 700e 700e 781e 7c3e 3ffc 1ff8 0ff0 0000
    point 8 8
end

resource 'CURS' 802 "Information connector tool"
    hex 0000 0000 003c 00ac 0288 0800 1000 2000 4000 0000 8000 0000 0000 0000 0000 0000
    hex 0000 007e 01fe 07fe 1ffe 3fdc 7c00 f800 f000 e000 c000 c000 0000 0000 0000 0000
    point 11 0
end

resource 'CURS' 801 "Connector tool"
    hex 0000 0000 003c 00cc 0308 0c00 1000 2000 4000 4000 8000 8000 0000 0000 0000 0000
    hex 0000 007e 01fe 07fe 1ffe 3f9c 7e00 f800 f000 e000 e000 c000 c000 0000 0000 0000
    point 11 0
end

resource 'CURS' 804 "Pointer"
    hex 0000 4000 6000 7000 7800 7c00 7e00 7f00 7f80 7c00 6c00 4600 0600 0300 0300 0000
    hex e000 f000 f800 fc00 fe00 ff00 ff80 ffc0 ffc0 ffc0 ff00 ff00 ef80 0f80 0780 0780
    point 1 1
end

resource 'CURS' 160 "Cross"
    hex 0000 0080 0080 0080 0080 0080 0080 fffe 0080 0080 0080 0080 0080 0080 0000 0000
    hex 01c0 01c0 01c0 01c0 01c0 01c0 ffff ffff ffff 01c0 01c0 01c0 01c0 01c0 01c0 0000
    point 7 8
end

resource 'CURS' 805 "Ghost tool"
    hex 0000 0000 6db6 0000 4002 0000 4002 0000 4002 0000 4002 0000 6db6 0000 0000 0000
    hex 0000 ffff ffff ffff e007 e007 e007 e007 e007 e007 e007 ffff ffff ffff 0000 0000
    point 8 8
end

resource 'CURS' 158 "Knob tool"
    hex 0000 07e0 0810 1108 2104 2104 2104 2184 2004 2004 1008 0810 07e0 0000 0000 0000
    hex 0ff0 1ff8 3ffc 7fbe 7b9e 738e 73ce 73ce 73ce 781e 7c3e 3ffc 1ff8 0ff0 0000 0000
    point 8 8
end

resource 'CURS' 806 "Sector tool"
    hex 0000 ffff 8001 bc01 8001 8001 8001 8001 8001 8001 8001 8001 8001 ffff 0000 0000
    hex ffff ffff ffff fe03 fe03 c003 c003 c003 c003 c003 c003 c003 ffff ffff ffff 0000
    point 1 0
end

resource 'CURS' 799 "Container tool"
    hex 0000 3ffc 2004 2e74 2a54 2e74 2004 2e74 2a54 2e74 2004 3ffc 0000 0000 0000 0000
    hex 7ffe 7ffe 7ffe 7ffe 7ffe 7ffe 7ffe 7ffe 7ffe 7ffe 7ffe 7ffe 7ffe 0000 0000 0000
    point 8 8
end

resource 'CURS' 129 "Text tool"
    hex 0000 0000 7ff8 4308 0300 0300 0300 0300 0300 0300 0300 0300 0780 0000 0000 0000
    hex 0000 fffc fffc fffc e79c 0780 0780 0780 0780 0780 0780 0fc0 0fc0 0fc0 0000 0000
    point 8 8
end

resource 'CURS' 1001 "Flash indicator tool"
    hex 0000 0060 00c0 0180 0300 07f8 0030 0060 00c0 0180 0200 0000 0000 0000 0000 0000
    hex 00f0 01f0 03f0 07e0 0ffc 0ffc 0ffc 01f8 03f0 07e0 07c0 0700 0000 0000 0000 0000
    point 8 8
end

resource 'CURS' 807 "Delete tool"
    hex 0000 0000 300c 1818 0c30 0660 03c0 0180 03c0 0660 0c30 1818 300c 0000 0000 0000
    hex 0000 781e 7c3e 7e7e 3ffc 1ff8 0ff0 07e0 0ff0 1ff8 3ffc 7e7e 7c3e 781e 0000 0000
    point 7 7
end

resource 'CURS' 154 "Button tool"
    hex 0000 0000 0000 3ffc 4002 9ff9 9009 9ff9 4002 3ffc 0000 0000 0000 0000 0000 0000
    hex 0000 0000 7ffe ffff ffff ffff ffff ffff ffff ffff 7ffe 0000 0000 0000 0000 0000
    point 8 8
end

resource 'CURS' 1500 "Colour tool"
    hex 0000 0200 0500 0880 1040 2020 4010 8008 4016 2026 1046 0882 0500 0200 0000 0000
    hex 0700 0f80 1fc0 3fe0 7df0 f8f8 f07c e03f f07f f8ff 7dff 3fef 1fc7 0f80 0700 0000
    point 8 1
end

resource 'CURS' 816 "Graphical input tool"
    hex 0000 8000 8038 8040 8080 8100 8200 8400 8800 b000 c000 ffff 0000 0000 0000 0000
    hex c000 c07c c0fc c1fc c3e0 c7c0 cf80 df00 fe00 fc00 ffff ffff ffff 0000 0000 0000
    point 8 8
end

resource 'CURS' 900 "Graph pad tool"
    hex ffff 8001 a001 a061 a091 a109 a205 a401 a801 b001 a001 bffd 8001 ffff 0000 0000
    hex ffff ffff f0f3 f1fb f3ff f7ff ff9f ff0f fe03 fc03 ffff ffff ffff ffff ffff 0000
    point 8 8
end

resource 'CURS' 155 "Switch tool"
    hex 0000 0000 1ff8 2004 21e4 23f4 23f4 21e4 2004 1ff8 0000 0000 0000 0000 0000 0000
    hex 0000 3ffc 7ffe 7ffe 77fe 77fe 77fe 77fe 7ffe 7ffe 3ffc 0000 0000 0000 0000 0000
    point 8 8
end

resource 'CURS' 901 "Table pad tool"
    hex ffff 8001 bffd a105 bffd a105 bffd a105 bffd a105 bffd 8001 8001 ffff 0000 0000
    hex ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff 0000
    point 8 8
end

resource 'CURS' 902 "Value display tool"
    hex 0000 ffff 8001 9061 b091 9011 9021 9041 b8f1 8001 ffff 0000 0000 0000 0000 0000
    hex ffff ffff ffff f9fb f9fb f9fb f8fb fdfb fdfb ffff ffff ffff 0000 0000 0000 0000
    point 8 8
end

resource 'CURS' 144 "Process frame tool"
    hex ffff 8001 b801 8001 8001 83c1 8241 83c1 8001 8001 8001 8001 8001 ffff 0000 0000
    hex ffff ffff fc03 fc03 c7e3 c7e3 c7e3 c7e3 c7e3 c003 c003 c003 ffff ffff ffff 0000
    point 1 0
end

resource 'CURS' 145 "List input tool"
    hex 0000 ffff 8001 b7fd 8001 ffff b7fd ffff 8001 b7fd 8001 ffff 0000 0000 0000 0000
    hex ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff 0000 0000 0000
    point 8 8
end

resource 'CURS' 157 "Picture frame tool"
    hex 0000 ffff 8001 8001 8101 8381 87c9 8fed 9ff9 bffd 8001 ffff 0000 0000 0000 0000
    hex ffff ffff ffff c383 c7c3 cfff dfff ffff ffff ffff ffff ffff ffff 0000 0000 0000
    point 8 8
end

resource 'CURS' 163 "Slider tool"
    hex 0000 0000 0000 0000 0300 0300 ffff 0300 0300 0000 0000 0000 0000 0000 0000 0000
    hex 0000 0000 0000 0780 0780 ffff ffff ffff 0780 0780 0000 0000 0000 0000 0000 0000
    point 8 8
end

resource 'CURS' 159 "Loop listing tool"
    hex ffff 8001 8fe1 9011 a009 a009 a039 9011 8fe1 8001 bffd 8001 8001 ffff 0000 0000
    hex ffff ffff fffb ffff f83f f07f f87f ffff fffb ffff ffff ffff ffff ffff ffff 0000
    point 8 8
end

resource 'CURS' 161 "Eyedropper"
    hex 0000 0006 000f 001e 003c 0058 0088 0110 0220 0440 0880 1100 2c00 4000 8000 0000
    hex 000f 001f 003f 007f 00ff 01fe 03fc 07fc 0ff8 1ff0 3fe0 7fc0 ff80 fe00 e000 c000
    point 15 0
end

resource 'CURS' 209 "Conveyor tool"
    hex 0000 0000 7ffe 4002 5802 5802 5802 5802 5802 5802 5fc2 5fc2 4002 7ffe 0000 0000
    hex 0000 ffff ffff ffff fc07 fc07 fc07 fc07 fc07 ffe7 ffe7 ffe7 ffff ffff ffff 0000
    point 8 8
end

resource 'CURS' 210 "Queue tool"
    hex 0000 0000 7ffe 4002 4ff2 4812 4812 4812 4852 4832 4ff2 400a 4002 7ffe 0000 0000
    hex 0000 ffff ffff ffff ffff ffff fc3f fcff fcff ffff ffff ffff ffff ffff ffff 0000
    point 8 8
end

resource 'CURS' 810 "Oven tool"
    hex 0000 0000 7ffe 4002 5fe2 4062 40c2 4182 4302 4602 4ff2 4002 4002 7ffe 0000 0000
    hex 0000 ffff ffff ffff fff7 fff7 e3f7 e7e7 efc7 ffff ffff ffff ffff ffff ffff 0000
    point 8 8
end

resource 'CURS' 211 "Container stock tool"
    hex 0000 fffe 8002 bffa a00a a00a a00a a00a a00a a00a a00a bffa 8002 fffe 0000 0000
    hex ffff ffff ffff ffff ffff f01f f01f f01f f01f f01f ffff ffff ffff ffff ffff 0000
    point 8 8
end

resource 'CURS' 213 "Bi-directional flow tool"
    hex 0000 0000 01c0 03e0 01c0 0080 9ffe c003 9ffe 0080 0000 0000 0000 0000 0000 0000
    hex 0000 03e0 07f0 07f0 07f0 ffff ffff ffff ffff ffff 01c0 0000 0000 0000 0000 0000
    point 7 8
end

resource 'CURS' 817 "Converter E tool"
    hex 0000 0000 07e0 0810 13c8 2204 2204 2384 2204 2204 23c4 1008 0810 07e0 0000 0000
    hex 0000 0ff0 1ff8 3ffc 7ffe 7ffe 77ce 77ce 77ce 77ee 7ffe 7ffe 3ffc 1ff8 0ff0 0000
    point 8 8
end

resource 'CURS' 130 "Stock row"
    hex 0000 0000 0000 7ffe 4002 4002 4002 4002 4002 4002 4002 4002 7ffe 0000 0000 0000
    hex 0000 0000 ffff ffff ffff e007 e007 e007 e007 e007 e007 ffff ffff ffff 0000 0000
    point 8 8
end

resource 'CURS' 131 "Flow row"
    hex 0000 0000 01c0 03e0 01c0 0080 ffff 0001 ffff 0080 0000 0000 0000 0000 0000 0000
    hex 0000 03e0 07f0 07f0 07f0 ffff ffff ffff ffff ffff 01c0 0000 0000 0000 0000 0000
    point 8 8
end

resource 'CURS' 142 "Converter row"
    hex 0000 0000 07e0 0810 1008 2004 2004 2004 2004 2004 2004 1008 0810 07e0 0000 0000
    hex 0000 0ff0 1ff8 3ffc 7c3e 781e 700e 700e 700e 700e 781e 7c3e 3ffc 1ff8 0ff0 0000
    point 8 8
end

resource 'CURS' 143 "Connector row"
    hex 0000 0000 003c 00cc 0308 0c00 1000 2000 4000 4000 8000 8000 0000 0000 0000 0000
    hex 0000 007e 01fe 07fe 1ffe 3f9c 7e00 f800 f000 e000 e000 c000 c000 0000 0000 0000
    point 8 8
end

resource 'CURS' 700 "Graph row"
    hex ffff 8001 a001 a061 a091 a109 a205 a401 a801 b001 a001 bffd 8001 ffff 0000 0000
    hex ffff ffff f0f3 f1fb f3ff f7ff ff9f ff0f fe03 fc03 ffff ffff ffff ffff ffff 0000
    point 8 8
end

resource 'CURS' 701 "Table row"
    hex ffff 8001 bffd a105 bffd a105 bffd a105 bffd a105 bffd 8001 8001 ffff 0000 0000
    hex ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff 0000
    point 8 8
end

resource 'CURS' 809 "Defined converter"
    hex 0000 0000 07e0 0810 13c8 2204 2204 2384 2204 2204 23c4 1008 0810 07e0 0000 0000
    hex 0000 0ff0 1ff8 3ffc 7ffe 7ffe 77ce 77ce 77ce 77ee 7ffe 7ffe 3ffc 1ff8 0ff0 0000
    point 8 8
end

resource 'CURS' 811 "Ghost row"
    hex 0000 0000 6db6 0000 4002 0000 4002 0000 4002 0000 4002 0000 6db6 0000 0000 0000
    hex 0000 ffff ffff ffff e007 e007 e007 e007 e007 e007 e007 ffff ffff ffff 0000 0000
    point 8 8
end

resource 'CURS' 812 "Sector row"
    hex 0000 ffff 8001 bc01 8001 8001 8001 8001 8001 8001 8001 8001 8001 ffff 0000 0000
    hex ffff ffff ffff fe03 fe03 c003 c003 c003 c003 c003 c003 c003 ffff ffff ffff 0000
    point 8 8
end

resource 'CURS' 813 "Process row"
    hex ffff 8001 b801 8001 8001 83c1 8241 83c1 8001 8001 8001 8001 8001 ffff 0000 0000
    hex ffff ffff fc03 fc03 c7e3 c7e3 c7e3 c7e3 c7e3 c003 c003 c003 ffff ffff ffff 0000
    point 8 8
end

# A page with lines: the row icon of other entities and the page icon of graph and table footers
# (the sensitivity summary or the page's documentation).
resource 'CURS' 4675 "Other entity"
    hex 0000 1fc0 1060 1050 1078 1008 17e8 1008 17e8 1008 17e8 1008 1788 1008 1ff8 0000
    hex 0000 1fc0 1fe0 1ff0 1ff8 1ff8 1ff8 1ff8 1ff8 1ff8 1ff8 1ff8 1ff8 1ff8 1ff8 0000
    point 8 8
end

resource 'CURS' 23513 "Undefined stock"
    hex 0000 0000 7ffe 4002 43c2 4422 4042 4082 4082 4002 4082 4002 7ffe 0000 0000 0000
    hex 0000 ffff ffff ffff eff7 eff7 eff7 e1e7 e1c7 e1c7 e1c7 ffff ffff ffff 0000 0000
    point 8 8
end

resource 'CURS' 14232 "Undefined converter"
    hex 0000 07e0 0810 13c8 2424 2024 2044 2084 2084 2004 2084 1008 0810 07e0 0000 0000
    hex 0ff0 1ff8 3ffc 7ffe 7ffe 7efe 71fe 71ee 71ce 71ce 79de 7dfe 3ffc 1ff8 0ff0 0000
    point 8 8
end

resource 'CURS' 27885 "Undefined flow"
    hex 0000 0000 01c0 03e0 01c0 0080 ffff 0300 ffff 0000 0000 0000 0000 0000 0000 0000
    hex 0000 03e0 07f0 07f0 07f0 ffff ffff ffff ffff ffff 0000 0000 0000 0000 0000 0000
    point 8 8
end

resource 'CURS' 798 "Undefined container"
    hex 0000 3ffc 2004 2e74 2a54 2e74 2004 2e74 2a54 2e74 2004 3ffc 0000 0000 0000 0000
    hex 7ffe 7ffe 7ffe 7ffe 7ffe 7ffe 7ffe 7ffe 7ffe 7ffe 7ffe 7ffe 7ffe 0000 0000 0000
    point 8 8
end

resource 'CURS' 164 "Loop row"
    hex ffff 8001 8fe1 9011 a009 a009 a039 9011 8fe1 8001 bffd 8001 8001 ffff 0000 0000
    hex ffff ffff fffb ffff f83f f07f f87f ffff fffb ffff ffff ffff ffff ffff ffff 0000
    point 8 8
end

resource 'CURS' 165 "List row"
    hex 0000 ffff 8001 b7fd 8001 ffff b7fd ffff 8001 b7fd 8001 ffff 0000 0000 0000 0000
    hex ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff ffff 0000 0000 0000
    point 8 8
end

# 2200: shown by the palette menu definition (128) from the palette of the same id.
resource 'MENU' 2200 "Stock palette"
    i16 2200
    i16 0
    i16 0
    i16 128
    i16 0
    u32 0xFFFFFFFF
    pstr "Stock palette"
    pstr "1"
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "2"
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "3"
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "4"
    u8 0
    u8 0
    u8 0
    u8 0
    u8 0
end

# 2201: shown by the palette menu definition (128) from the palette of the same id.
resource 'MENU' 2201 "Flow palette"
    i16 2201
    i16 0
    i16 0
    i16 128
    i16 0
    u32 0xFFFFFFFF
    pstr "Flow palette"
    pstr "1"
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "2"
    u8 0
    u8 0
    u8 0
    u8 0
    u8 0
end

# 2202: shown by the palette menu definition (128) from the palette of the same id.
resource 'MENU' 2202 "Converter palette"
    i16 2202
    i16 0
    i16 0
    i16 128
    i16 0
    u32 0xFFFFFFFF
    pstr "Converter palette"
    pstr "1"
    u8 0
    u8 0
    u8 0
    u8 0
    u8 0
end

# 2203: shown by the palette menu definition (128) from the palette of the same id.
resource 'MENU' 2203 "Connector palette"
    i16 2203
    i16 0
    i16 0
    i16 128
    i16 0
    u32 0xFFFFFFFF
    pstr "Connector palette"
    pstr "1"
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "2"
    u8 0
    u8 0
    u8 0
    u8 0
    u8 0
end

