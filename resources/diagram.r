# The diagram's resources: the colour palettes, its patterns and the 16 x 16 images of its marks,
# interface-link icons, the converter icon and the pad icons.

resource 'pltt' 500 "Colours"
    u16 256
    zeros 14
    u16 0xFFFF 0xFFFF 0xFFFF
    i16 2 0
    zeros 6
    u16 0x0000 0x0000 0x0000
    i16 2 0
    zeros 6
    u16 0xDD00 0x0800 0x0600
    i16 2 0
    zeros 6
    u16 0xDDDD 0xDDDD 0xDDDD
    i16 2 0
    zeros 6
    u16 0x1F00 0xB700 0x1400
    i16 2 0
    zeros 6
    u16 0x0000 0x0000 0xD400
    i16 2 0
    zeros 6
    u16 0xFC00 0xF300 0x0500
    i16 2 0
    zeros 6
    u16 0xF200 0x0800 0x8400
    i16 2 0
    zeros 6
    u16 0xBBBB 0xBBBB 0xBBBB
    i16 2 0
    zeros 6
    u16 0x0200 0xABFF 0xEA00
    i16 2 0
    zeros 6
    u16 0xFF00 0x6500 0x0200
    i16 2 0
    zeros 6
    u16 0x9000 0x7100 0x3A00
    i16 2 0
    zeros 6
    u16 0x0000 0x6400 0x1100
    i16 2 0
    zeros 6
    u16 0x0000 0x0000 0x8000
    i16 2 0
    zeros 6
    u16 0x4600 0x0000 0xA500
    i16 2 0
    zeros 6
    u16 0x5555 0x5555 0x5555
    i16 2 0
    zeros 6
    u16 0x0000 0x0000 0x0000
    i16 2 0
    zeros 6
    u16 0x0000 0x0000 0x3333
    i16 2 0
    zeros 6
    u16 0x0000 0x0000 0x6666
    i16 2 0
    zeros 6
    u16 0x0000 0x0000 0x9999
    i16 2 0
    zeros 6
    u16 0x0000 0x0000 0xCCCC
    i16 2 0
    zeros 6
    u16 0x0000 0x0000 0xFFFF
    i16 2 0
    zeros 6
    u16 0x0000 0x3333 0x0000
    i16 2 0
    zeros 6
    u16 0x0000 0x3333 0x3333
    i16 2 0
    zeros 6
    u16 0x0000 0x3333 0x6666
    i16 2 0
    zeros 6
    u16 0x0000 0x3333 0x9999
    i16 2 0
    zeros 6
    u16 0x0000 0x3333 0xCCCC
    i16 2 0
    zeros 6
    u16 0x0000 0x3333 0xFFFF
    i16 2 0
    zeros 6
    u16 0x0000 0x6666 0x0000
    i16 2 0
    zeros 6
    u16 0x0000 0x6666 0x3333
    i16 2 0
    zeros 6
    u16 0x0000 0x6666 0x6666
    i16 2 0
    zeros 6
    u16 0x0000 0x6666 0x9999
    i16 2 0
    zeros 6
    u16 0x0000 0x6666 0xCCCC
    i16 2 0
    zeros 6
    u16 0x0000 0x6666 0xFFFF
    i16 2 0
    zeros 6
    u16 0x0000 0x9999 0x0000
    i16 2 0
    zeros 6
    u16 0x0000 0x9999 0x3333
    i16 2 0
    zeros 6
    u16 0x0000 0x9999 0x6666
    i16 2 0
    zeros 6
    u16 0x0000 0x9999 0x9999
    i16 2 0
    zeros 6
    u16 0x0000 0x9999 0xCCCC
    i16 2 0
    zeros 6
    u16 0x0000 0x9999 0xFFFF
    i16 2 0
    zeros 6
    u16 0x0000 0xCCCC 0x0000
    i16 2 0
    zeros 6
    u16 0x0000 0xCCCC 0x3333
    i16 2 0
    zeros 6
    u16 0x0000 0xCCCC 0x6666
    i16 2 0
    zeros 6
    u16 0x0000 0xCCCC 0x9999
    i16 2 0
    zeros 6
    u16 0x0000 0xCCCC 0xCCCC
    i16 2 0
    zeros 6
    u16 0x0000 0xCCCC 0xFFFF
    i16 2 0
    zeros 6
    u16 0x0000 0xFFFF 0x0000
    i16 2 0
    zeros 6
    u16 0x0000 0xFFFF 0x3333
    i16 2 0
    zeros 6
    u16 0x0000 0xFFFF 0x6666
    i16 2 0
    zeros 6
    u16 0x0000 0xFFFF 0x9999
    i16 2 0
    zeros 6
    u16 0x0000 0xFFFF 0xCCCC
    i16 2 0
    zeros 6
    u16 0x0000 0xFFFF 0xFFFF
    i16 2 0
    zeros 6
    u16 0x3333 0x0000 0x0000
    i16 2 0
    zeros 6
    u16 0x3333 0x0000 0x3333
    i16 2 0
    zeros 6
    u16 0x3333 0x0000 0x6666
    i16 2 0
    zeros 6
    u16 0x3333 0x0000 0x9999
    i16 2 0
    zeros 6
    u16 0x3333 0x0000 0xCCCC
    i16 2 0
    zeros 6
    u16 0x3333 0x0000 0xFFFF
    i16 2 0
    zeros 6
    u16 0x3333 0x3333 0x0000
    i16 2 0
    zeros 6
    u16 0x3333 0x3333 0x3333
    i16 2 0
    zeros 6
    u16 0x3333 0x3333 0x6666
    i16 2 0
    zeros 6
    u16 0x3333 0x3333 0x9999
    i16 2 0
    zeros 6
    u16 0x3333 0x3333 0xCCCC
    i16 2 0
    zeros 6
    u16 0x3333 0x3333 0xFFFF
    i16 2 0
    zeros 6
    u16 0x3333 0x6666 0x0000
    i16 2 0
    zeros 6
    u16 0x3333 0x6666 0x3333
    i16 2 0
    zeros 6
    u16 0x3333 0x6666 0x6666
    i16 2 0
    zeros 6
    u16 0x3333 0x6666 0x9999
    i16 2 0
    zeros 6
    u16 0x3333 0x6666 0xCCCC
    i16 2 0
    zeros 6
    u16 0x3333 0x6666 0xFFFF
    i16 2 0
    zeros 6
    u16 0x3333 0x9999 0x0000
    i16 2 0
    zeros 6
    u16 0x3333 0x9999 0x3333
    i16 2 0
    zeros 6
    u16 0x3333 0x9999 0x6666
    i16 2 0
    zeros 6
    u16 0x3333 0x9999 0x9999
    i16 2 0
    zeros 6
    u16 0x3333 0x9999 0xCCCC
    i16 2 0
    zeros 6
    u16 0x3333 0x9999 0xFFFF
    i16 2 0
    zeros 6
    u16 0x3333 0xCCCC 0x0000
    i16 2 0
    zeros 6
    u16 0x3333 0xCCCC 0x3333
    i16 2 0
    zeros 6
    u16 0x3333 0xCCCC 0x6666
    i16 2 0
    zeros 6
    u16 0x3333 0xCCCC 0x9999
    i16 2 0
    zeros 6
    u16 0x3333 0xCCCC 0xCCCC
    i16 2 0
    zeros 6
    u16 0x3333 0xCCCC 0xFFFF
    i16 2 0
    zeros 6
    u16 0x3333 0xFFFF 0x0000
    i16 2 0
    zeros 6
    u16 0x3333 0xFFFF 0x3333
    i16 2 0
    zeros 6
    u16 0x3333 0xFFFF 0x6666
    i16 2 0
    zeros 6
    u16 0x3333 0xFFFF 0x9999
    i16 2 0
    zeros 6
    u16 0x3333 0xFFFF 0xCCCC
    i16 2 0
    zeros 6
    u16 0x3333 0xFFFF 0xFFFF
    i16 2 0
    zeros 6
    u16 0x6666 0x0000 0x0000
    i16 2 0
    zeros 6
    u16 0x6666 0x0000 0x3333
    i16 2 0
    zeros 6
    u16 0x6666 0x0000 0x6666
    i16 2 0
    zeros 6
    u16 0x6666 0x0000 0x9999
    i16 2 0
    zeros 6
    u16 0x6666 0x0000 0xCCCC
    i16 2 0
    zeros 6
    u16 0x6666 0x0000 0xFFFF
    i16 2 0
    zeros 6
    u16 0x6666 0x3333 0x0000
    i16 2 0
    zeros 6
    u16 0x6666 0x3333 0x3333
    i16 2 0
    zeros 6
    u16 0x6666 0x3333 0x6666
    i16 2 0
    zeros 6
    u16 0x6666 0x3333 0x9999
    i16 2 0
    zeros 6
    u16 0x6666 0x3333 0xCCCC
    i16 2 0
    zeros 6
    u16 0x6666 0x3333 0xFFFF
    i16 2 0
    zeros 6
    u16 0x6666 0x6666 0x0000
    i16 2 0
    zeros 6
    u16 0x6666 0x6666 0x3333
    i16 2 0
    zeros 6
    u16 0x6666 0x6666 0x6666
    i16 2 0
    zeros 6
    u16 0x6666 0x6666 0x9999
    i16 2 0
    zeros 6
    u16 0x6666 0x6666 0xCCCC
    i16 2 0
    zeros 6
    u16 0x6666 0x6666 0xFFFF
    i16 2 0
    zeros 6
    u16 0x6666 0x9999 0x0000
    i16 2 0
    zeros 6
    u16 0x6666 0x9999 0x3333
    i16 2 0
    zeros 6
    u16 0x6666 0x9999 0x6666
    i16 2 0
    zeros 6
    u16 0x6666 0x9999 0x9999
    i16 2 0
    zeros 6
    u16 0x6666 0x9999 0xCCCC
    i16 2 0
    zeros 6
    u16 0x6666 0x9999 0xFFFF
    i16 2 0
    zeros 6
    u16 0x6666 0xCCCC 0x0000
    i16 2 0
    zeros 6
    u16 0x6666 0xCCCC 0x3333
    i16 2 0
    zeros 6
    u16 0x6666 0xCCCC 0x6666
    i16 2 0
    zeros 6
    u16 0x6666 0xCCCC 0x9999
    i16 2 0
    zeros 6
    u16 0x6666 0xCCCC 0xCCCC
    i16 2 0
    zeros 6
    u16 0x6666 0xCCCC 0xFFFF
    i16 2 0
    zeros 6
    u16 0x6666 0xFFFF 0x0000
    i16 2 0
    zeros 6
    u16 0x6666 0xFFFF 0x3333
    i16 2 0
    zeros 6
    u16 0x6666 0xFFFF 0x6666
    i16 2 0
    zeros 6
    u16 0x6666 0xFFFF 0x9999
    i16 2 0
    zeros 6
    u16 0x6666 0xFFFF 0xCCCC
    i16 2 0
    zeros 6
    u16 0x6666 0xFFFF 0xFFFF
    i16 2 0
    zeros 6
    u16 0x9999 0x0000 0x0000
    i16 2 0
    zeros 6
    u16 0x9999 0x0000 0x3333
    i16 2 0
    zeros 6
    u16 0x9999 0x0000 0x6666
    i16 2 0
    zeros 6
    u16 0x9999 0x0000 0x9999
    i16 2 0
    zeros 6
    u16 0x9999 0x0000 0xCCCC
    i16 2 0
    zeros 6
    u16 0x9999 0x0000 0xFFFF
    i16 2 0
    zeros 6
    u16 0x9999 0x3333 0x0000
    i16 2 0
    zeros 6
    u16 0x9999 0x3333 0x3333
    i16 2 0
    zeros 6
    u16 0x9999 0x3333 0x6666
    i16 2 0
    zeros 6
    u16 0x9999 0x3333 0x9999
    i16 2 0
    zeros 6
    u16 0x9999 0x3333 0xCCCC
    i16 2 0
    zeros 6
    u16 0x9999 0x3333 0xFFFF
    i16 2 0
    zeros 6
    u16 0x9999 0x6666 0x0000
    i16 2 0
    zeros 6
    u16 0x9999 0x6666 0x3333
    i16 2 0
    zeros 6
    u16 0x9999 0x6666 0x6666
    i16 2 0
    zeros 6
    u16 0x9999 0x6666 0x9999
    i16 2 0
    zeros 6
    u16 0x9999 0x6666 0xCCCC
    i16 2 0
    zeros 6
    u16 0x9999 0x6666 0xFFFF
    i16 2 0
    zeros 6
    u16 0x9999 0x9999 0x0000
    i16 2 0
    zeros 6
    u16 0x9999 0x9999 0x3333
    i16 2 0
    zeros 6
    u16 0x9999 0x9999 0x6666
    i16 2 0
    zeros 6
    u16 0x9999 0x9999 0x9999
    i16 2 0
    zeros 6
    u16 0x9999 0x9999 0xCCCC
    i16 2 0
    zeros 6
    u16 0x9999 0x9999 0xFFFF
    i16 2 0
    zeros 6
    u16 0x9999 0xCCCC 0x0000
    i16 2 0
    zeros 6
    u16 0x9999 0xCCCC 0x3333
    i16 2 0
    zeros 6
    u16 0x9999 0xCCCC 0x6666
    i16 2 0
    zeros 6
    u16 0x9999 0xCCCC 0x9999
    i16 2 0
    zeros 6
    u16 0x9999 0xCCCC 0xCCCC
    i16 2 0
    zeros 6
    u16 0x9999 0xCCCC 0xFFFF
    i16 2 0
    zeros 6
    u16 0x9999 0xFFFF 0x0000
    i16 2 0
    zeros 6
    u16 0x9999 0xFFFF 0x3333
    i16 2 0
    zeros 6
    u16 0x9999 0xFFFF 0x6666
    i16 2 0
    zeros 6
    u16 0x9999 0xFFFF 0x9999
    i16 2 0
    zeros 6
    u16 0x9999 0xFFFF 0xCCCC
    i16 2 0
    zeros 6
    u16 0x9999 0xFFFF 0xFFFF
    i16 2 0
    zeros 6
    u16 0xCCCC 0x0000 0x0000
    i16 2 0
    zeros 6
    u16 0xCCCC 0x0000 0x3333
    i16 2 0
    zeros 6
    u16 0xCCCC 0x0000 0x6666
    i16 2 0
    zeros 6
    u16 0xCCCC 0x0000 0x9999
    i16 2 0
    zeros 6
    u16 0xCCCC 0x0000 0xCCCC
    i16 2 0
    zeros 6
    u16 0xCCCC 0x0000 0xFFFF
    i16 2 0
    zeros 6
    u16 0xCCCC 0x3333 0x0000
    i16 2 0
    zeros 6
    u16 0xCCCC 0x3333 0x3333
    i16 2 0
    zeros 6
    u16 0xCCCC 0x3333 0x6666
    i16 2 0
    zeros 6
    u16 0xCCCC 0x3333 0x9999
    i16 2 0
    zeros 6
    u16 0xCCCC 0x3333 0xCCCC
    i16 2 0
    zeros 6
    u16 0xCCCC 0x3333 0xFFFF
    i16 2 0
    zeros 6
    u16 0xCCCC 0x6666 0x0000
    i16 2 0
    zeros 6
    u16 0xCCCC 0x6666 0x3333
    i16 2 0
    zeros 6
    u16 0xCCCC 0x6666 0x6666
    i16 2 0
    zeros 6
    u16 0xCCCC 0x6666 0x9999
    i16 2 0
    zeros 6
    u16 0xCCCC 0x6666 0xCCCC
    i16 2 0
    zeros 6
    u16 0xCCCC 0x6666 0xFFFF
    i16 2 0
    zeros 6
    u16 0xCCCC 0x9999 0x0000
    i16 2 0
    zeros 6
    u16 0xCCCC 0x9999 0x3333
    i16 2 0
    zeros 6
    u16 0xCCCC 0x9999 0x6666
    i16 2 0
    zeros 6
    u16 0xCCCC 0x9999 0x9999
    i16 2 0
    zeros 6
    u16 0xCCCC 0x9999 0xCCCC
    i16 2 0
    zeros 6
    u16 0xCCCC 0x9999 0xFFFF
    i16 2 0
    zeros 6
    u16 0xCCCC 0xCCCC 0x0000
    i16 2 0
    zeros 6
    u16 0xCCCC 0xCCCC 0x3333
    i16 2 0
    zeros 6
    u16 0xCCCC 0xCCCC 0x6666
    i16 2 0
    zeros 6
    u16 0xCCCC 0xCCCC 0x9999
    i16 2 0
    zeros 6
    u16 0xCCCC 0xCCCC 0xCCCC
    i16 2 0
    zeros 6
    u16 0xCCCC 0xCCCC 0xFFFF
    i16 2 0
    zeros 6
    u16 0xCCCC 0xFFFF 0x0000
    i16 2 0
    zeros 6
    u16 0xCCCC 0xFFFF 0x3333
    i16 2 0
    zeros 6
    u16 0xCCCC 0xFFFF 0x6666
    i16 2 0
    zeros 6
    u16 0xCCCC 0xFFFF 0x9999
    i16 2 0
    zeros 6
    u16 0xCCCC 0xFFFF 0xCCCC
    i16 2 0
    zeros 6
    u16 0xCCCC 0xFFFF 0xFFFF
    i16 2 0
    zeros 6
    u16 0xFFFF 0x0000 0x0000
    i16 2 0
    zeros 6
    u16 0xFFFF 0x0000 0x3333
    i16 2 0
    zeros 6
    u16 0xFFFF 0x0000 0x6666
    i16 2 0
    zeros 6
    u16 0xFFFF 0x0000 0x9999
    i16 2 0
    zeros 6
    u16 0xFFFF 0x0000 0xCCCC
    i16 2 0
    zeros 6
    u16 0xFFFF 0x0000 0xFFFF
    i16 2 0
    zeros 6
    u16 0xFFFF 0x3333 0x0000
    i16 2 0
    zeros 6
    u16 0xFFFF 0x3333 0x3333
    i16 2 0
    zeros 6
    u16 0xFFFF 0x3333 0x6666
    i16 2 0
    zeros 6
    u16 0xFFFF 0x3333 0x9999
    i16 2 0
    zeros 6
    u16 0xFFFF 0x3333 0xCCCC
    i16 2 0
    zeros 6
    u16 0xFFFF 0x3333 0xFFFF
    i16 2 0
    zeros 6
    u16 0xFFFF 0x6666 0x0000
    i16 2 0
    zeros 6
    u16 0xFFFF 0x6666 0x3333
    i16 2 0
    zeros 6
    u16 0xFFFF 0x6666 0x6666
    i16 2 0
    zeros 6
    u16 0xFFFF 0x6666 0x9999
    i16 2 0
    zeros 6
    u16 0xFFFF 0x6666 0xCCCC
    i16 2 0
    zeros 6
    u16 0xFFFF 0x6666 0xFFFF
    i16 2 0
    zeros 6
    u16 0xFFFF 0x9999 0x0000
    i16 2 0
    zeros 6
    u16 0xFFFF 0x9999 0x3333
    i16 2 0
    zeros 6
    u16 0xFFFF 0x9999 0x6666
    i16 2 0
    zeros 6
    u16 0xFFFF 0x9999 0x9999
    i16 2 0
    zeros 6
    u16 0xFFFF 0x9999 0xCCCC
    i16 2 0
    zeros 6
    u16 0xFFFF 0x9999 0xFFFF
    i16 2 0
    zeros 6
    u16 0xFFFF 0xCCCC 0x0000
    i16 2 0
    zeros 6
    u16 0xFFFF 0xCCCC 0x3333
    i16 2 0
    zeros 6
    u16 0xFFFF 0xCCCC 0x6666
    i16 2 0
    zeros 6
    u16 0xFFFF 0xCCCC 0x9999
    i16 2 0
    zeros 6
    u16 0xFFFF 0xCCCC 0xCCCC
    i16 2 0
    zeros 6
    u16 0xFFFF 0xCCCC 0xFFFF
    i16 2 0
    zeros 6
    u16 0xFFFF 0xFFFF 0x0000
    i16 2 0
    zeros 6
    u16 0xFFFF 0xFFFF 0x3333
    i16 2 0
    zeros 6
    u16 0xFFFF 0xFFFF 0x6666
    i16 2 0
    zeros 6
    u16 0xFFFF 0xFFFF 0x9999
    i16 2 0
    zeros 6
    u16 0xFFFF 0xFFFF 0xCCCC
    i16 2 0
    zeros 6
    u16 0xFFFF 0xFFFF 0xFFFF
    i16 2 0
    zeros 6
    u16 0xF5F5 0xF5F5 0xF5F5
    i16 2 0
    zeros 6
    u16 0xEEEE 0xEEEE 0xEEEE
    i16 2 0
    zeros 6
    u16 0xE5E5 0xE5E5 0xE5E5
    i16 2 0
    zeros 6
    u16 0xCCCC 0xCCCC 0xCCCC
    i16 2 0
    zeros 6
    u16 0xC0C0 0xC0C0 0xC0C0
    i16 2 0
    zeros 6
    u16 0xB3B3 0xB3B3 0xB3B3
    i16 2 0
    zeros 6
    u16 0xA8A8 0xA8A8 0xA8A8
    i16 2 0
    zeros 6
    u16 0x9999 0x9999 0x9999
    i16 2 0
    zeros 6
    u16 0x8C8C 0x8C8C 0x8C8C
    i16 2 0
    zeros 6
    u16 0xDDDD 0xDDDD 0xDDDD
    i16 2 0
    zeros 6
    u16 0x8080 0x8080 0x8080
    i16 2 0
    zeros 6
    u16 0x7272 0x7272 0x7272
    i16 2 0
    zeros 6
    u16 0x6666 0x6666 0x6666
    i16 2 0
    zeros 6
    u16 0x5A5A 0x5A5A 0x5A5A
    i16 2 0
    zeros 6
    u16 0x4D4D 0x4D4D 0x4D4D
    i16 2 0
    zeros 6
    u16 0x4444 0x4444 0x4444
    i16 2 0
    zeros 6
    u16 0x3AAA 0x3AAA 0x3AAA
    i16 2 0
    zeros 6
    u16 0x7777 0x7777 0x7777
    i16 2 0
    zeros 6
    u16 0x3333 0x3333 0x3333
    i16 2 0
    zeros 6
    u16 0x2828 0x2828 0x2828
    i16 2 0
    zeros 6
    u16 0x1E1E 0x1E1E 0x1E1E
    i16 2 0
    zeros 6
    u16 0x1414 0x1414 0x1414
    i16 2 0
    zeros 6
    u16 0x0A0A 0x0A0A 0x0A0A
    i16 2 0
    zeros 6
    u16 0x0505 0x0505 0x0505
    i16 2 0
    zeros 6
end

resource 'pltt' 510 "Sixteen colours"
    u16 16
    zeros 14
    u16 0xFFFF 0xFFFF 0xFFFF
    i16 2 0
    zeros 6
    u16 0x0000 0x0000 0x0000
    i16 2 0
    zeros 6
    u16 0xDD00 0x0800 0x0600
    i16 2 0
    zeros 6
    u16 0xDDDD 0xDDDD 0xDDDD
    i16 2 0
    zeros 6
    u16 0x1F00 0xB700 0x1400
    i16 2 0
    zeros 6
    u16 0x0000 0x0000 0xD400
    i16 2 0
    zeros 6
    u16 0xFC00 0xF300 0x0500
    i16 2 0
    zeros 6
    u16 0xF200 0x0800 0x8400
    i16 2 0
    zeros 6
    u16 0xBBBB 0xBBBB 0xBBBB
    i16 2 0
    zeros 6
    u16 0x0200 0xABFF 0xEA00
    i16 2 0
    zeros 6
    u16 0xFF00 0x6500 0x0200
    i16 2 0
    zeros 6
    u16 0x9000 0x7100 0x3A00
    i16 2 0
    zeros 6
    u16 0x0000 0x6400 0x1100
    i16 2 0
    zeros 6
    u16 0x0000 0x0000 0x8000
    i16 2 0
    zeros 6
    u16 0x4600 0x0000 0xA500
    i16 2 0
    zeros 6
    u16 0x5555 0x5555 0x5555
    i16 2 0
    zeros 6
end

resource 'PAT ' 128 "Dotted"
    hex 8800220088002200
end

resource 'PAT ' 130 "Light face"
    hex 8822882288228822
end

resource 'PAT ' 131 "Sector"
    hex 8000080080000800
end

resource 'CURS' 132 "Cycle mark"
    hex 0000 03c0 0c30 1008 2004 2004 4182 43c2 43c2 4182 2004 200c 101c 0c3c 03c0 0000
    hex 0000 03c0 0c30 1008 2004 2004 4182 43c2 43c2 4182 2004 200c 101c 0c3c 03c0 0000
    point 8 8
end

resource 'CURS' 133 "Non-negative mark"
    hex 0000 0000 0180 0180 0180 1ff8 1ff8 0180 0180 0180 0000 1ff8 1ff8 0000 0000 0000
    hex 0000 0000 0180 0180 0180 1ff8 1ff8 0180 0180 0180 0000 1ff8 1ff8 0000 0000 0000
    point 8 8
end

resource 'CURS' 150 "Source arrow right"
    hex 0000 0000 0000 0040 0060 0070 7ffe 7fff 7ffe 0070 0060 0040 0000 0000 0000 0000
    hex 0000 0000 0000 0040 0060 0070 7ffe 7fff 7ffe 0070 0060 0040 0000 0000 0000 0000
    point 8 8
end

resource 'CURS' 151 "Source arrow left"
    hex 0000 0000 0000 0200 0600 0e00 7ffe ffff 7ffe 0e00 0600 0200 0000 0000 0000 0000
    hex 0000 0000 0000 0200 0600 0e00 7ffe ffff 7ffe 0e00 0600 0200 0000 0000 0000 0000
    point 8 8
end

resource 'CURS' 2002 "Linked to an interface object"
    hex 0000 0000 3ffc 2004 2ff4 2004 2fe4 2004 2ff4 2004 3ffc 0000 0000 0000 0000 0000
    hex 0000 0000 3ffc 2004 2ff4 2004 2fe4 2004 2ff4 2004 3ffc 0000 0000 0000 0000 0000
    point 8 8
end

resource 'CURS' 2003 "Linked to a switch"
    hex 0000 0000 0ff0 1008 17e8 1428 17e8 1008 13c8 17e8 17e8 13c8 1008 0ff0 0000 0000
    hex 0000 0000 0ff0 1008 17e8 1428 17e8 1008 13c8 17e8 17e8 13c8 1008 0ff0 0000 0000
    point 8 8
end

resource 'CURS' 2004 "Linked to a list input"
    hex 0000 7ffe 4082 4082 7ffe 4082 4082 7ffe 4082 4082 7ffe 0000 0000 0000 0000 0000
    hex 0000 7ffe 4082 4082 7ffe 4082 4082 7ffe 4082 4082 7ffe 0000 0000 0000 0000 0000
    point 8 8
end

resource 'CURS' 2005 "Linked to a knob"
    hex 0000 07e0 1818 2004 2104 4102 4102 4182 40c2 4062 2004 2004 1818 07e0 0000 0000
    hex 0000 07e0 1818 2004 2104 4102 4102 4182 40c2 4062 2004 2004 1818 07e0 0000 0000
    point 8 8
end

resource 'CURS' 2006 "Linked to a graphical input"
    hex 0000 4000 401c 4020 4040 4080 4100 4200 4c00 7000 4000 7ffe 0000 0000 0000 0000
    hex 0000 4000 401c 4020 4040 4080 4100 4200 4c00 7000 4000 7ffe 0000 0000 0000 0000
    point 8 8
end

resource 'CURS' 2007 "Linked to a button"
    hex 0000 0000 3ffc 4002 5ffa 500a 500a 500a 5ffa 4002 3ffc 0000 0000 0000 0000 0000
    hex 0000 0000 3ffc 4002 5ffa 500a 500a 500a 5ffa 4002 3ffc 0000 0000 0000 0000 0000
    point 8 8
end

resource 'CURS' 171 "Converter graph icon"
    hex 0000 0000 2000 200c 2010 2020 2040 2080 2100 2600 3800 2000 3ff8 0000 0000 0000
    hex 0000 0000 2000 200c 2010 2020 2040 2080 2100 2600 3800 2000 3ff8 0000 0000 0000
    point 8 8
end

resource 'SICN' 500 "Graph pad"
    hex ffff 8001 a001 a009 a011 a021 a441 aa81 b101 a001 a001 bff9 8001 8001 8001 ffff
end

resource 'SICN' 502 "Table pad"
    hex ffff 8001 bffd a105 bffd a105 a105 bffd a105 a105 bffd a105 bffd 8001 8001 ffff
end

resource 'SICN' 501 "Other pad"
    hex ffff 8001 9ff9 8001 9ff1 8001 9ff9 8001 9fe1 8001 9ff9 8001 9f81 8001 8001 ffff
end
