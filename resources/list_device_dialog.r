# The settings dialog of a list input device (1103): the allow list of the model's variables, the
# variables of the page being edited, the buttons between them, the page's title, the page icons
# and its texts (1103).

resource 'DLOG' 1103 "List device settings"
    rect 50 50 342 565
    i16 1                # modal dialog frame
    u8 0                 # shown by the program
    u8 0
    u8 0                 # no close box
    u8 0
    u32 0
    i16 1103             # item list
    pstr "List Input Device"
    align 2
end

resource 'DITL' 1103 "List device settings"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 262 432 282 502
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 262 342 282 412
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: allow list
        u32 0
        rect 27 13 247 211
        u8 0
        pstr ""
        align 2
      entry                      # 4: select list of the page
        u32 0
        rect 27 303 207 501
        u8 0
        pstr ""
        align 2
      entry                      # 5: add
        u32 0
        rect 60 222 80 292
        u8 4
        pstr "Add \xC8"
        align 2
      entry                      # 6: remove
        u32 0
        rect 90 222 110 292
        u8 4
        pstr "\xC7 Remove"
        align 2
      entry                      # 7: allow-list title
        u32 0
        rect 8 18 24 206
        u8 136
        pstr "Variables"
        align 2
      entry                      # 8: select-list title
        u32 0
        rect 8 308 24 496
        u8 136
        pstr "On this page"
        align 2
      entry                      # 9: page title label
        u32 0
        rect 216 303 232 343
        u8 136
        pstr "Title:"
        align 2
      entry                      # 10: page title
        u32 0
        rect 216 348 232 498
        u8 16
        pstr ""
        align 2
      entry                      # 11: page number
        u32 0
        rect 240 326 256 476
        u8 136
        pstr ""
        align 2
      entry                      # 12: move up
        u32 0
        rect 140 222 160 292
        u8 4
        pstr "Move up"
        align 2
      entry                      # 13: move down
        u32 0
        rect 170 222 190 292
        u8 4
        pstr "Move down"
        align 2
      entry                      # 14: delete page
        u32 0
        rect 262 222 282 322
        u8 4
        pstr "Delete page"
        align 2
      entry                      # 15: hidden field that takes the focus
        u32 0
        rect 262 12 278 40
        u8 16
        pstr ""
        align 2
      entry                      # 16: spare
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 17: spare
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 18: spare
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 19: spare
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 20: spare
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 21: spare
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 22: next-page icon
        u32 0
        rect 238 484 254 500
        u8 0
        pstr ""
        align 2
      entry                      # 23: previous-page icon
        u32 0
        rect 238 306 254 322
        u8 0
        pstr ""
        align 2
      entry                      # 24: spare
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 25: spare
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 26: spare
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 27: spare
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 28: spare
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 29: spare
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 30: allow-list title frame
        u32 0
        rect 5 12 27 212
        u8 128
        pstr ""
        align 2
      entry                      # 31: select-list title frame
        u32 0
        rect 5 302 27 502
        u8 128
        pstr ""
        align 2
    end
end

resource 'STR#' 1103 "List device settings texts"
    item 1 "Variables"
    item 2 "Page %d of %d"
end
