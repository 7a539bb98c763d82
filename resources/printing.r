# The printing dialogs (page setup, the print job) and their texts: ids 28000 and 28001.
# The item numbers are fixed: toolbox/printing/printing.cpp answers them by number.

# 28000: Page Setup: the paper (items 4-7, in the order of the paper kinds) and the orientation.
resource 'DLOG' 28000
    rect 80 120 330 480
    i16 1                # modal dialog frame
    u8 1                 # visible
    u8 0
    u8 0                 # no close box
    u8 0
    u32 0
    i16 28000            # item list
    pstr "Page Setup"
    align 2
end

resource 'DITL' 28000
    list i16 -1
      entry                      # 1: button
        u32 0
        rect 210 270 230 340
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: button
        u32 0
        rect 210 180 230 250
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: static
        u32 0
        rect 14 20 32 200
        u8 0x88
        pstr "Paper:"
        align 2
      entry                      # 4: radio
        u32 0
        rect 36 30 54 330
        u8 6
        pstr "US Letter (8.5 x 11 in)"
        align 2
      entry                      # 5: radio
        u32 0
        rect 58 30 76 330
        u8 6
        pstr "US Legal (8.5 x 14 in)"
        align 2
      entry                      # 6: radio
        u32 0
        rect 80 30 98 330
        u8 6
        pstr "A4 (210 x 297 mm)"
        align 2
      entry                      # 7: radio
        u32 0
        rect 102 30 120 330
        u8 6
        pstr "A5 (148 x 210 mm)"
        align 2
      entry                      # 8: static
        u32 0
        rect 130 20 148 200
        u8 0x88
        pstr "Orientation:"
        align 2
      entry                      # 9: radio
        u32 0
        rect 152 30 170 160
        u8 6
        pstr "Portrait"
        align 2
      entry                      # 10: radio
        u32 0
        rect 152 170 170 330
        u8 6
        pstr "Landscape"
        align 2
    end
end

# 28001: Print: all pages or a range, copies, a PDF file or the printer, black and white.
resource 'DLOG' 28001
    rect 80 120 310 500
    i16 1                # modal dialog frame
    u8 1                 # visible
    u8 0
    u8 0                 # no close box
    u8 0
    u32 0
    i16 28001            # item list
    pstr "Print"
    align 2
end

resource 'DITL' 28001
    list i16 -1
      entry                      # 1: button
        u32 0
        rect 196 290 216 360
        u8 4
        pstr "Print"
        align 2
      entry                      # 2: button
        u32 0
        rect 196 200 216 270
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: static
        u32 0
        rect 14 20 32 90
        u8 0x88
        pstr "Pages:"
        align 2
      entry                      # 4: radio
        u32 0
        rect 14 100 32 160
        u8 6
        pstr "All"
        align 2
      entry                      # 5: radio
        u32 0
        rect 38 100 56 160
        u8 6
        pstr "From:"
        align 2
      entry                      # 6: edit
        u32 0
        rect 39 166 55 210
        u8 16
        pstr "1"
        align 2
      entry                      # 7: static
        u32 0
        rect 38 220 56 245
        u8 0x88
        pstr "to:"
        align 2
      entry                      # 8: edit
        u32 0
        rect 39 250 55 294
        u8 16
        pstr "1"
        align 2
      entry                      # 9: static
        u32 0
        rect 70 20 88 90
        u8 0x88
        pstr "Copies:"
        align 2
      entry                      # 10: edit
        u32 0
        rect 71 100 87 144
        u8 16
        pstr "1"
        align 2
      entry                      # 11: static
        u32 0
        rect 104 20 122 90
        u8 0x88
        pstr "Print to:"
        align 2
      entry                      # 12: radio
        u32 0
        rect 104 100 122 300
        u8 6
        pstr "PDF file"
        align 2
      entry                      # 13: radio
        u32 0
        rect 128 100 146 300
        u8 6
        pstr "Printer"
        align 2
      entry                      # 14: check
        u32 0
        rect 164 100 182 300
        u8 5
        pstr "Black and white"
        align 2
    end
end

resource 'STR#' 28000 "Printing dialog texts"
    item 1 "Save the PDF as:"
    item 2 "Untitled"
end
