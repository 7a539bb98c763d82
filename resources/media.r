# Media files: the question about a file a document names that cannot be found (dialog 918 with
# its colour icon 0), the prompts of the sound and picture file dialogs, and the built-in sounds.

resource 'STR#' 23456 "File prompts"
    item 9 "Choose a picture or an image:"
    item 10 "Choose a sound (WAV file):"
end

resource 'DLOG' 918 "Missing media file"
    rect 80 80 230 500
    i16 1                # modal dialog frame
    u8 0
    u8 0
    u8 0                 # no close box
    u8 0
    u32 0
    i16 918              # item list
    pstr "Missing file"
    align 2
end

resource 'DITL' 918 "Missing media file"
    list i16 -1
      entry                      # 1: keep the reference this time
        u32 0
        rect 116 330 136 410
        u8 4
        pstr "Keep"
        align 2
      entry                      # 2: keep every missing reference of this open
        u32 0
        rect 116 236 136 320
        u8 4
        pstr "Keep All"
        align 2
      entry                      # 3: the message
        u32 0
        rect 12 64 104 410
        u8 0x88
        pstr "^0"
        align 2
      entry                      # 4: drop the reference this time
        u32 0
        rect 116 100 136 180
        u8 4
        pstr "Remove"
        align 2
      entry                      # 5: drop every missing reference of this open
        u32 0
        rect 116 10 136 94
        u8 4
        pstr "Remove All"
        align 2
      entry                      # 6: the icon
        u32 0
        rect 14 18 46 50
        u8 0x80
        pstr ""
        align 2
    end
end

# The icon of dialog 918: a warning sign, 16 x 16 one-bit image in amber.
resource 'cicn' 0 "Missing media file"
    # pixel map: row bytes 2 (a pixel map), bounds, version, packing, resolution, 1 bit
    u32 0
    u16 0x8002
    rect 0 0 16 16
    i16 0 0
    i32 0
    u32 0x00480000 0x00480000
    i16 0 1 1 1
    i32 0
    u32 0 0
    # mask and one-bit image records, the data handle
    u32 0
    u16 2
    rect 0 0 16 16
    u32 0
    u16 2
    rect 0 0 16 16
    u32 0
    hex 0180 0180 0180 03c0 03c0 07e0 07e0 0ff0 0ff0 1ff8 1ff8 3ffc 3ffc 7ffe 7ffe ffff   # mask
    hex 0180 0180 0180 03c0 03c0 0660 0660 0e70 0e70 1e78 1e78 3ffc 3e7c 7e7e 7ffe ffff   # one-bit image
    # colour table: seed, flags, 2 entries (white, the colour)
    u32 0
    u16 0
    i16 1
    u16 0 0xFFFF 0xFFFF 0xFFFF
    u16 1 0xF000 0xA800 0x0000
    hex 0180 0180 0180 03c0 03c0 0660 0660 0e70 0e70 1e78 1e78 3ffc 3e7c 7e7e 7ffe ffff   # pixels
end

# The built-in sounds, short clicks and a zap made for this program, found by name.
resource 'WAVE' 1 "CLICK_DOWN"
    file "sounds/click_down.wav"
end

resource 'WAVE' 2 "CLICK_UP"
    file "sounds/click_up.wav"
end

resource 'WAVE' 3 "CLICK_DOWN2"
    file "sounds/click_down2.wav"
end

resource 'WAVE' 4 "CLICK_UP2"
    file "sounds/click_up2.wav"
end

resource 'WAVE' 5 "ZAP"
    file "sounds/zap.wav"
end
