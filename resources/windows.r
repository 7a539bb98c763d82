# The shell's windows and the menus that hold the document's titles.

# 1000: the drawing window. Made hidden, placed over the frame's usable area, then shown.
resource 'WIND' 1000 "Drawing window"
    rect 40 4 440 604       # top left bottom right of the content
    i16 8                   # document with close, zoom and grow boxes
    u8 0                    # hidden
    u8 0
    u8 1                    # close box
    u8 0
    u32 0
    pstr ""
    align 2
end

# 204: the document menu, rebuilt with the title of the document's first Play.
resource 'MENU' 204 "Document"
    i16 204
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Document"
    u8 0                    # no items until a document is read
end

# 205: the Play menu, rebuilt with the first Play's name.
resource 'MENU' 205 "Play"
    i16 205
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Play"
    u8 0
end

# Default titles of Books, Plays and their parts, numbered by their place in their list.
resource 'STR#' 4096 "Titles"
    item 1 "Document %d"
    item 12 "Play %d"
end

# The run-control palette (406): its buttons' colour icons, 12 x 12 one-bit images in one colour,
# active (135 to 137) and dimmed (144 to 146).
resource 'cicn' 135 "Run"
    # pixel map: row bytes 2 (a pixel map), bounds, version, packing, resolution, 1 bit
    u32 0
    u16 0x8002
    rect 0 0 12 12
    i16 0 0
    i32 0
    u32 0x00480000 0x00480000
    i16 0 1 1 1
    i32 0
    u32 0 0
    # mask and one-bit image records, the data handle
    u32 0
    u16 2
    rect 0 0 12 12
    u32 0
    u16 2
    rect 0 0 12 12
    u32 0
    hex 0000 2000 3800 3c00 3f00 3fc0 3fc0 3f00 3c00 3800 2000 0000   # mask
    hex 0000 2000 3800 3c00 3f00 3fc0 3fc0 3f00 3c00 3800 2000 0000   # one-bit image
    # colour table: seed, flags, 2 entries (white, the colour)
    u32 0
    u16 0
    i16 1
    u16 0 0xFFFF 0xFFFF 0xFFFF
    u16 1 0x1F00 0xB700 0x1400
    hex 0000 2000 3800 3c00 3f00 3fc0 3fc0 3f00 3c00 3800 2000 0000   # pixels
end

resource 'cicn' 144 "Run dimmed"
    # pixel map: row bytes 2 (a pixel map), bounds, version, packing, resolution, 1 bit
    u32 0
    u16 0x8002
    rect 0 0 12 12
    i16 0 0
    i32 0
    u32 0x00480000 0x00480000
    i16 0 1 1 1
    i32 0
    u32 0 0
    # mask and one-bit image records, the data handle
    u32 0
    u16 2
    rect 0 0 12 12
    u32 0
    u16 2
    rect 0 0 12 12
    u32 0
    hex 0000 2000 3800 3c00 3f00 3fc0 3fc0 3f00 3c00 3800 2000 0000   # mask
    hex 0000 2000 3800 3c00 3f00 3fc0 3fc0 3f00 3c00 3800 2000 0000   # one-bit image
    # colour table: seed, flags, 2 entries (white, the colour)
    u32 0
    u16 0
    i16 1
    u16 0 0xFFFF 0xFFFF 0xFFFF
    u16 1 0xAAAA 0xAAAA 0xAAAA
    hex 0000 2000 3800 3c00 3f00 3fc0 3fc0 3f00 3c00 3800 2000 0000   # pixels
end

resource 'cicn' 136 "Pause"
    # pixel map: row bytes 2 (a pixel map), bounds, version, packing, resolution, 1 bit
    u32 0
    u16 0x8002
    rect 0 0 12 12
    i16 0 0
    i32 0
    u32 0x00480000 0x00480000
    i16 0 1 1 1
    i32 0
    u32 0 0
    # mask and one-bit image records, the data handle
    u32 0
    u16 2
    rect 0 0 12 12
    u32 0
    u16 2
    rect 0 0 12 12
    u32 0
    hex 0000 39c0 39c0 39c0 39c0 39c0 39c0 39c0 39c0 39c0 39c0 0000   # mask
    hex 0000 39c0 39c0 39c0 39c0 39c0 39c0 39c0 39c0 39c0 39c0 0000   # one-bit image
    # colour table: seed, flags, 2 entries (white, the colour)
    u32 0
    u16 0
    i16 1
    u16 0 0xFFFF 0xFFFF 0xFFFF
    u16 1 0x0000 0x0000 0xD400
    hex 0000 39c0 39c0 39c0 39c0 39c0 39c0 39c0 39c0 39c0 39c0 0000   # pixels
end

resource 'cicn' 145 "Pause dimmed"
    # pixel map: row bytes 2 (a pixel map), bounds, version, packing, resolution, 1 bit
    u32 0
    u16 0x8002
    rect 0 0 12 12
    i16 0 0
    i32 0
    u32 0x00480000 0x00480000
    i16 0 1 1 1
    i32 0
    u32 0 0
    # mask and one-bit image records, the data handle
    u32 0
    u16 2
    rect 0 0 12 12
    u32 0
    u16 2
    rect 0 0 12 12
    u32 0
    hex 0000 39c0 39c0 39c0 39c0 39c0 39c0 39c0 39c0 39c0 39c0 0000   # mask
    hex 0000 39c0 39c0 39c0 39c0 39c0 39c0 39c0 39c0 39c0 39c0 0000   # one-bit image
    # colour table: seed, flags, 2 entries (white, the colour)
    u32 0
    u16 0
    i16 1
    u16 0 0xFFFF 0xFFFF 0xFFFF
    u16 1 0xAAAA 0xAAAA 0xAAAA
    hex 0000 39c0 39c0 39c0 39c0 39c0 39c0 39c0 39c0 39c0 39c0 0000   # pixels
end

resource 'cicn' 137 "Stop"
    # pixel map: row bytes 2 (a pixel map), bounds, version, packing, resolution, 1 bit
    u32 0
    u16 0x8002
    rect 0 0 12 12
    i16 0 0
    i32 0
    u32 0x00480000 0x00480000
    i16 0 1 1 1
    i32 0
    u32 0 0
    # mask and one-bit image records, the data handle
    u32 0
    u16 2
    rect 0 0 12 12
    u32 0
    u16 2
    rect 0 0 12 12
    u32 0
    hex 0000 0000 3fc0 3fc0 3fc0 3fc0 3fc0 3fc0 3fc0 3fc0 0000 0000   # mask
    hex 0000 0000 3fc0 3fc0 3fc0 3fc0 3fc0 3fc0 3fc0 3fc0 0000 0000   # one-bit image
    # colour table: seed, flags, 2 entries (white, the colour)
    u32 0
    u16 0
    i16 1
    u16 0 0xFFFF 0xFFFF 0xFFFF
    u16 1 0xDD00 0x0800 0x0600
    hex 0000 0000 3fc0 3fc0 3fc0 3fc0 3fc0 3fc0 3fc0 3fc0 0000 0000   # pixels
end

resource 'cicn' 146 "Stop dimmed"
    # pixel map: row bytes 2 (a pixel map), bounds, version, packing, resolution, 1 bit
    u32 0
    u16 0x8002
    rect 0 0 12 12
    i16 0 0
    i32 0
    u32 0x00480000 0x00480000
    i16 0 1 1 1
    i32 0
    u32 0 0
    # mask and one-bit image records, the data handle
    u32 0
    u16 2
    rect 0 0 12 12
    u32 0
    u16 2
    rect 0 0 12 12
    u32 0
    hex 0000 0000 3fc0 3fc0 3fc0 3fc0 3fc0 3fc0 3fc0 3fc0 0000 0000   # mask
    hex 0000 0000 3fc0 3fc0 3fc0 3fc0 3fc0 3fc0 3fc0 3fc0 0000 0000   # one-bit image
    # colour table: seed, flags, 2 entries (white, the colour)
    u32 0
    u16 0
    i16 1
    u16 0 0xFFFF 0xFFFF 0xFFFF
    u16 1 0xAAAA 0xAAAA 0xAAAA
    hex 0000 0000 3fc0 3fc0 3fc0 3fc0 3fc0 3fc0 3fc0 3fc0 0000 0000   # pixels
end

# 406: the run-control palette, made hidden at its place (the program measures its buttons).
resource 'WIND' 406 "Run control"
    rect 300 100 345 235
    i16 2048                # floating palette with its drag bar
    u8 0                    # hidden
    u8 0
    u8 1                    # close box
    u8 0
    u32 406
    pstr ""
    align 2
end

# 407: the colour palette, sized by the program to the screen's colours (16 x 16 cells here).
resource 'WIND' 407 "Colours"
    rect 300 250 445 395
    i16 2048
    u8 0
    u8 0
    u8 1
    u8 0
    u32 407
    pstr ""
    align 2
end

# 1205: the popup of the run-control palette's time box.
resource 'MENU' 1205 "Run settings"
    i16 1205
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Run settings"
    pstr "Sector Run\xC9"          # 1
    u8 0 0 0 0
    pstr "Sensitivity Specs\xC9"   # 2
    u8 0 0 0 0
    pstr "Time Specs\xC9"          # 3
    u8 0 0 0 0
    pstr "Range Specs\xC9"         # 4
    u8 0 0 0 0
    u8 0
end

# 407: the colour menu, one item a colour, drawn by the palette menu definition (128) as the
# colour palette's grid.
resource 'MENU' 407 "Colours"
    i16 407
    i16 0
    i16 0
    i16 128
    i16 0
    u32 0xFFFFFFFF
    pstr "Colours"
    pstr "1"
    u8 0 0 0 0
    pstr "2"
    u8 0 0 0 0
    pstr "3"
    u8 0 0 0 0
    pstr "4"
    u8 0 0 0 0
    pstr "5"
    u8 0 0 0 0
    pstr "6"
    u8 0 0 0 0
    pstr "7"
    u8 0 0 0 0
    pstr "8"
    u8 0 0 0 0
    pstr "9"
    u8 0 0 0 0
    pstr "10"
    u8 0 0 0 0
    pstr "11"
    u8 0 0 0 0
    pstr "12"
    u8 0 0 0 0
    pstr "13"
    u8 0 0 0 0
    pstr "14"
    u8 0 0 0 0
    pstr "15"
    u8 0 0 0 0
    pstr "16"
    u8 0 0 0 0
    pstr "17"
    u8 0 0 0 0
    pstr "18"
    u8 0 0 0 0
    pstr "19"
    u8 0 0 0 0
    pstr "20"
    u8 0 0 0 0
    pstr "21"
    u8 0 0 0 0
    pstr "22"
    u8 0 0 0 0
    pstr "23"
    u8 0 0 0 0
    pstr "24"
    u8 0 0 0 0
    pstr "25"
    u8 0 0 0 0
    pstr "26"
    u8 0 0 0 0
    pstr "27"
    u8 0 0 0 0
    pstr "28"
    u8 0 0 0 0
    pstr "29"
    u8 0 0 0 0
    pstr "30"
    u8 0 0 0 0
    pstr "31"
    u8 0 0 0 0
    pstr "32"
    u8 0 0 0 0
    pstr "33"
    u8 0 0 0 0
    pstr "34"
    u8 0 0 0 0
    pstr "35"
    u8 0 0 0 0
    pstr "36"
    u8 0 0 0 0
    pstr "37"
    u8 0 0 0 0
    pstr "38"
    u8 0 0 0 0
    pstr "39"
    u8 0 0 0 0
    pstr "40"
    u8 0 0 0 0
    pstr "41"
    u8 0 0 0 0
    pstr "42"
    u8 0 0 0 0
    pstr "43"
    u8 0 0 0 0
    pstr "44"
    u8 0 0 0 0
    pstr "45"
    u8 0 0 0 0
    pstr "46"
    u8 0 0 0 0
    pstr "47"
    u8 0 0 0 0
    pstr "48"
    u8 0 0 0 0
    pstr "49"
    u8 0 0 0 0
    pstr "50"
    u8 0 0 0 0
    pstr "51"
    u8 0 0 0 0
    pstr "52"
    u8 0 0 0 0
    pstr "53"
    u8 0 0 0 0
    pstr "54"
    u8 0 0 0 0
    pstr "55"
    u8 0 0 0 0
    pstr "56"
    u8 0 0 0 0
    pstr "57"
    u8 0 0 0 0
    pstr "58"
    u8 0 0 0 0
    pstr "59"
    u8 0 0 0 0
    pstr "60"
    u8 0 0 0 0
    pstr "61"
    u8 0 0 0 0
    pstr "62"
    u8 0 0 0 0
    pstr "63"
    u8 0 0 0 0
    pstr "64"
    u8 0 0 0 0
    pstr "65"
    u8 0 0 0 0
    pstr "66"
    u8 0 0 0 0
    pstr "67"
    u8 0 0 0 0
    pstr "68"
    u8 0 0 0 0
    pstr "69"
    u8 0 0 0 0
    pstr "70"
    u8 0 0 0 0
    pstr "71"
    u8 0 0 0 0
    pstr "72"
    u8 0 0 0 0
    pstr "73"
    u8 0 0 0 0
    pstr "74"
    u8 0 0 0 0
    pstr "75"
    u8 0 0 0 0
    pstr "76"
    u8 0 0 0 0
    pstr "77"
    u8 0 0 0 0
    pstr "78"
    u8 0 0 0 0
    pstr "79"
    u8 0 0 0 0
    pstr "80"
    u8 0 0 0 0
    pstr "81"
    u8 0 0 0 0
    pstr "82"
    u8 0 0 0 0
    pstr "83"
    u8 0 0 0 0
    pstr "84"
    u8 0 0 0 0
    pstr "85"
    u8 0 0 0 0
    pstr "86"
    u8 0 0 0 0
    pstr "87"
    u8 0 0 0 0
    pstr "88"
    u8 0 0 0 0
    pstr "89"
    u8 0 0 0 0
    pstr "90"
    u8 0 0 0 0
    pstr "91"
    u8 0 0 0 0
    pstr "92"
    u8 0 0 0 0
    pstr "93"
    u8 0 0 0 0
    pstr "94"
    u8 0 0 0 0
    pstr "95"
    u8 0 0 0 0
    pstr "96"
    u8 0 0 0 0
    pstr "97"
    u8 0 0 0 0
    pstr "98"
    u8 0 0 0 0
    pstr "99"
    u8 0 0 0 0
    pstr "100"
    u8 0 0 0 0
    pstr "101"
    u8 0 0 0 0
    pstr "102"
    u8 0 0 0 0
    pstr "103"
    u8 0 0 0 0
    pstr "104"
    u8 0 0 0 0
    pstr "105"
    u8 0 0 0 0
    pstr "106"
    u8 0 0 0 0
    pstr "107"
    u8 0 0 0 0
    pstr "108"
    u8 0 0 0 0
    pstr "109"
    u8 0 0 0 0
    pstr "110"
    u8 0 0 0 0
    pstr "111"
    u8 0 0 0 0
    pstr "112"
    u8 0 0 0 0
    pstr "113"
    u8 0 0 0 0
    pstr "114"
    u8 0 0 0 0
    pstr "115"
    u8 0 0 0 0
    pstr "116"
    u8 0 0 0 0
    pstr "117"
    u8 0 0 0 0
    pstr "118"
    u8 0 0 0 0
    pstr "119"
    u8 0 0 0 0
    pstr "120"
    u8 0 0 0 0
    pstr "121"
    u8 0 0 0 0
    pstr "122"
    u8 0 0 0 0
    pstr "123"
    u8 0 0 0 0
    pstr "124"
    u8 0 0 0 0
    pstr "125"
    u8 0 0 0 0
    pstr "126"
    u8 0 0 0 0
    pstr "127"
    u8 0 0 0 0
    pstr "128"
    u8 0 0 0 0
    pstr "129"
    u8 0 0 0 0
    pstr "130"
    u8 0 0 0 0
    pstr "131"
    u8 0 0 0 0
    pstr "132"
    u8 0 0 0 0
    pstr "133"
    u8 0 0 0 0
    pstr "134"
    u8 0 0 0 0
    pstr "135"
    u8 0 0 0 0
    pstr "136"
    u8 0 0 0 0
    pstr "137"
    u8 0 0 0 0
    pstr "138"
    u8 0 0 0 0
    pstr "139"
    u8 0 0 0 0
    pstr "140"
    u8 0 0 0 0
    pstr "141"
    u8 0 0 0 0
    pstr "142"
    u8 0 0 0 0
    pstr "143"
    u8 0 0 0 0
    pstr "144"
    u8 0 0 0 0
    pstr "145"
    u8 0 0 0 0
    pstr "146"
    u8 0 0 0 0
    pstr "147"
    u8 0 0 0 0
    pstr "148"
    u8 0 0 0 0
    pstr "149"
    u8 0 0 0 0
    pstr "150"
    u8 0 0 0 0
    pstr "151"
    u8 0 0 0 0
    pstr "152"
    u8 0 0 0 0
    pstr "153"
    u8 0 0 0 0
    pstr "154"
    u8 0 0 0 0
    pstr "155"
    u8 0 0 0 0
    pstr "156"
    u8 0 0 0 0
    pstr "157"
    u8 0 0 0 0
    pstr "158"
    u8 0 0 0 0
    pstr "159"
    u8 0 0 0 0
    pstr "160"
    u8 0 0 0 0
    pstr "161"
    u8 0 0 0 0
    pstr "162"
    u8 0 0 0 0
    pstr "163"
    u8 0 0 0 0
    pstr "164"
    u8 0 0 0 0
    pstr "165"
    u8 0 0 0 0
    pstr "166"
    u8 0 0 0 0
    pstr "167"
    u8 0 0 0 0
    pstr "168"
    u8 0 0 0 0
    pstr "169"
    u8 0 0 0 0
    pstr "170"
    u8 0 0 0 0
    pstr "171"
    u8 0 0 0 0
    pstr "172"
    u8 0 0 0 0
    pstr "173"
    u8 0 0 0 0
    pstr "174"
    u8 0 0 0 0
    pstr "175"
    u8 0 0 0 0
    pstr "176"
    u8 0 0 0 0
    pstr "177"
    u8 0 0 0 0
    pstr "178"
    u8 0 0 0 0
    pstr "179"
    u8 0 0 0 0
    pstr "180"
    u8 0 0 0 0
    pstr "181"
    u8 0 0 0 0
    pstr "182"
    u8 0 0 0 0
    pstr "183"
    u8 0 0 0 0
    pstr "184"
    u8 0 0 0 0
    pstr "185"
    u8 0 0 0 0
    pstr "186"
    u8 0 0 0 0
    pstr "187"
    u8 0 0 0 0
    pstr "188"
    u8 0 0 0 0
    pstr "189"
    u8 0 0 0 0
    pstr "190"
    u8 0 0 0 0
    pstr "191"
    u8 0 0 0 0
    pstr "192"
    u8 0 0 0 0
    pstr "193"
    u8 0 0 0 0
    pstr "194"
    u8 0 0 0 0
    pstr "195"
    u8 0 0 0 0
    pstr "196"
    u8 0 0 0 0
    pstr "197"
    u8 0 0 0 0
    pstr "198"
    u8 0 0 0 0
    pstr "199"
    u8 0 0 0 0
    pstr "200"
    u8 0 0 0 0
    pstr "201"
    u8 0 0 0 0
    pstr "202"
    u8 0 0 0 0
    pstr "203"
    u8 0 0 0 0
    pstr "204"
    u8 0 0 0 0
    pstr "205"
    u8 0 0 0 0
    pstr "206"
    u8 0 0 0 0
    pstr "207"
    u8 0 0 0 0
    pstr "208"
    u8 0 0 0 0
    pstr "209"
    u8 0 0 0 0
    pstr "210"
    u8 0 0 0 0
    pstr "211"
    u8 0 0 0 0
    pstr "212"
    u8 0 0 0 0
    pstr "213"
    u8 0 0 0 0
    pstr "214"
    u8 0 0 0 0
    pstr "215"
    u8 0 0 0 0
    pstr "216"
    u8 0 0 0 0
    pstr "217"
    u8 0 0 0 0
    pstr "218"
    u8 0 0 0 0
    pstr "219"
    u8 0 0 0 0
    pstr "220"
    u8 0 0 0 0
    pstr "221"
    u8 0 0 0 0
    pstr "222"
    u8 0 0 0 0
    pstr "223"
    u8 0 0 0 0
    pstr "224"
    u8 0 0 0 0
    pstr "225"
    u8 0 0 0 0
    pstr "226"
    u8 0 0 0 0
    pstr "227"
    u8 0 0 0 0
    pstr "228"
    u8 0 0 0 0
    pstr "229"
    u8 0 0 0 0
    pstr "230"
    u8 0 0 0 0
    pstr "231"
    u8 0 0 0 0
    pstr "232"
    u8 0 0 0 0
    pstr "233"
    u8 0 0 0 0
    pstr "234"
    u8 0 0 0 0
    pstr "235"
    u8 0 0 0 0
    pstr "236"
    u8 0 0 0 0
    pstr "237"
    u8 0 0 0 0
    pstr "238"
    u8 0 0 0 0
    pstr "239"
    u8 0 0 0 0
    pstr "240"
    u8 0 0 0 0
    pstr "241"
    u8 0 0 0 0
    pstr "242"
    u8 0 0 0 0
    pstr "243"
    u8 0 0 0 0
    pstr "244"
    u8 0 0 0 0
    pstr "245"
    u8 0 0 0 0
    pstr "246"
    u8 0 0 0 0
    pstr "247"
    u8 0 0 0 0
    pstr "248"
    u8 0 0 0 0
    pstr "249"
    u8 0 0 0 0
    pstr "250"
    u8 0 0 0 0
    pstr "251"
    u8 0 0 0 0
    pstr "252"
    u8 0 0 0 0
    pstr "253"
    u8 0 0 0 0
    pstr "254"
    u8 0 0 0 0
    pstr "255"
    u8 0 0 0 0
    pstr "256"
    u8 0 0 0 0
    u8 0
end
