# The shell's own resources: the Apple menu, the About box and its pictures, and the splash.
# The pictures are recorded by tools/pictures (build/bin/make_pictures resources/pictures).

# 401: the Apple menu, the only menu in the menu bar. Item 1 opens the About box.
resource 'MENU' 401 "Apple"
    i16 401                 # menu id
    i16 0                   # width, computed
    i16 0                   # height, computed
    i16 0                   # standard text menu
    i16 0
    u32 0xFFFFFFFF          # every item enabled
    pstr "Quorel"
    pstr "About Quorel\xC9"
    u8 0                    # no icon
    u8 0                    # no command key
    u8 0                    # no mark
    u8 0                    # plain
    u8 0                    # end of the items
end

# 10000: the About box. Item 1 closes it; a press in item 2, the picture, shows picture 10006
# until the button is released; item 4 is drawn by draw_version.
resource 'DLOG' 10000 "About"
    rect 80 120 368 560
    i16 1                   # modal dialog frame
    u8 0                    # shown once its items are set
    u8 0
    u8 0                    # no close box
    u8 0
    u32 0
    i16 10000               # item list
    pstr ""
    align 2
end

resource 'DITL' 10000 "About"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 254 358 274 428
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: the picture (the splash at half size)
        u32 0
        rect 12 12 183 267
        u8 0xC0
        u8 2
        i16 19476
      entry                      # 3: what the program is
        u32 0
        rect 12 282 183 428
        u8 0x88
        pstr "Quorel draws, runs and presents system-dynamics models.\r\rHold the mouse button down on the picture for a look inside."
        align 2
      entry                      # 4: the version (draw_version)
        u32 0
        rect 196 12 216 428
        u8 0x80
        u8 0
      entry                      # 5: the makers
        u32 0
        rect 224 12 244 428
        u8 0x88
        pstr "\xA9 The Quorel developers"
        align 2
    end
end

# 19476: the splash, 510 x 342, shown from start-up until the first click.
resource 'PICT' 19476 "Splash" purgeable
    file "pictures/splash.pict"
end

# 10006: shown in the About box's picture while it is pressed, 255 x 171.
resource 'PICT' 10006 "Inside" purgeable
    file "pictures/about_press.pict"
end
