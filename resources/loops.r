# The loops dialog of a loop pad: the loop list, the path of the chosen loop, the stocks and
# the chosen stocks, the page title, the page icons with their numbers, the polarity radios and
# the every-variable check box.
resource 'DLOG' 152 "Loops"
    rect 50 40 398 610
    i16 1
    u8 0
    u8 0
    u8 0
    u8 0
    u32 0
    i16 152
    pstr "Loops"
    align 2
end

resource 'DITL' 152 "Loops"
    list i16 -1
      entry                      # 1 OK
        u32 0
        rect 318 470 338 540
        u8 4
        pstr "OK"
        align 2
      entry                      # 2 Cancel
        u32 0
        rect 318 380 338 450
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3 label
        u32 0
        rect 8 12 24 200
        u8 0x88
        pstr "Loops through the chosen stocks"
        align 2
      entry                      # 4 loop list
        u32 0
        rect 28 12 136 240
        u8 0x80
        pstr ""
        align 2
      entry                      # 5 loop list frame
        u32 0
        rect 27 11 137 241
        u8 0x80
        pstr ""
        align 2
      entry                      # 6 default outline
        u32 0
        rect 314 466 342 544
        u8 0x80
        pstr ""
        align 2
      entry                      # 7 hidden
        u32 0
        rect 0 0 1 1
        u8 0x80
        pstr ""
        align 2
      entry                      # 8 path list
        u32 0
        rect 166 12 274 240
        u8 0x80
        pstr ""
        align 2
      entry                      # 9 path label
        u32 0
        rect 146 12 162 240
        u8 0x88
        pstr "Variables of the loop"
        align 2
      entry                      # 10 path list frame
        u32 0
        rect 165 11 275 241
        u8 0x80
        pstr ""
        align 2
      entry                      # 11 stock list
        u32 0
        rect 28 260 136 460
        u8 0x80
        pstr ""
        align 2
      entry                      # 12 stock label
        u32 0
        rect 8 260 24 460
        u8 0x88
        pstr "Stocks"
        align 2
      entry                      # 13 stock list frame
        u32 0
        rect 27 259 137 461
        u8 0x80
        pstr ""
        align 2
      entry                      # 14 chosen label
        u32 0
        rect 146 260 162 460
        u8 0x88
        pstr "Chosen stocks"
        align 2
      entry                      # 15 Add
        u32 0
        rect 30 472 50 544
        u8 4
        pstr "Add"
        align 2
      entry                      # 16 chosen list
        u32 0
        rect 166 260 274 460
        u8 0x80
        pstr ""
        align 2
      entry                      # 17 chosen list frame
        u32 0
        rect 165 259 275 461
        u8 0x80
        pstr ""
        align 2
      entry                      # 18 Remove
        u32 0
        rect 168 472 188 544
        u8 4
        pstr "Remove"
        align 2
      entry                      # 19 Replace
        u32 0
        rect 98 472 118 544
        u8 4
        pstr "Replace"
        align 2
      entry                      # 20 title
        u32 0
        rect 288 60 304 240
        u8 16
        pstr ""
        align 2
      entry                      # 21 title label
        u32 0
        rect 288 12 304 56
        u8 0x88
        pstr "Title:"
        align 2
      entry                      # 22 next page
        u32 0
        rect 290 300 306 316
        u8 0
        pstr ""
        align 2
      entry                      # 23 next number
        u32 0
        rect 290 320 306 350
        u8 0x88
        pstr ""
        align 2
      entry                      # 24 page number
        u32 0
        rect 308 300 324 350
        u8 0x88
        pstr ""
        align 2
      entry                      # 25 previous page
        u32 0
        rect 326 300 342 316
        u8 0
        pstr ""
        align 2
      entry                      # 26 previous number
        u32 0
        rect 326 320 342 350
        u8 0x88
        pstr ""
        align 2
      entry                      # 27 page label
        u32 0
        rect 308 256 324 296
        u8 0x88
        pstr "Page"
        align 2
      entry                      # 28 polarity label
        u32 0
        rect 212 472 228 544
        u8 0x88
        pstr "Polarity"
        align 2
      entry                      # 29 none
        u32 0
        rect 232 472 248 544
        u8 6
        pstr "None"
        align 2
      entry                      # 30 spare
        u32 0
        rect 0 0 0 0
        u8 0x88
        pstr ""
        align 2
      entry                      # 31 R
        u32 0
        rect 250 472 266 544
        u8 6
        pstr "R"
        align 2
      entry                      # 32 C
        u32 0
        rect 268 472 284 544
        u8 6
        pstr "C"
        align 2
      entry                      # 33 every variable
        u32 0
        rect 288 472 304 560
        u8 5
        pstr "All"
        align 2
    end
end
