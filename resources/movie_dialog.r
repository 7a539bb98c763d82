# The movie attachment dialog (4050): the variable that chooses the movie, the range finder
# with one marker per entry, the range ends, the selected marker's threshold and file, the mode.

resource 'DLOG' 4050 "Movie attachment"
    rect 40 40 432 510
    i16 1                # modal dialog frame
    u8 0                 # shown by the program
    u8 0
    u8 0                 # no close box
    u8 0
    u32 0
    i16 4050
    pstr ""
    align 2
end

resource 'DITL' 4050 "Movie attachment"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 362 380 382 450
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 362 290 382 360
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: the allowed list
        u32 0
        rect 30 20 130 200
        u8 0
        pstr ""
        align 2
      entry                      # 4: its frame
        u32 0
        rect 29 19 131 201
        u8 128
        pstr ""
        align 2
      entry                      # 5: the selected list
        u32 0
        rect 30 270 48 450
        u8 0
        pstr ""
        align 2
      entry                      # 6: its frame
        u32 0
        rect 29 269 49 451
        u8 128
        pstr ""
        align 2
      entry                      # 7: Select
        u32 0
        rect 30 208 50 262
        u8 4
        pstr "Select"
        align 2
      entry                      # 8: the range finder
        u32 0
        rect 140 20 280 450
        u8 0
        pstr ""
        align 2
      entry                      # 9: low end
        u32 0
        rect 290 90 306 160
        u8 16
        pstr ""
        align 2
      entry                      # 10: high end
        u32 0
        rect 290 360 306 430
        u8 16
        pstr ""
        align 2
      entry                      # 11: threshold of the selected marker
        u32 0
        rect 312 90 328 160
        u8 16
        pstr ""
        align 2
      entry                      # 12: label of the range
        u32 0
        rect 290 20 306 86
        u8 136
        pstr "Range from"
        align 2
      entry                      # 13: label of the marker
        u32 0
        rect 312 20 328 86
        u8 136
        pstr "Marker at"
        align 2
      entry                      # 14: upper end of the marker's interval
        u32 0
        rect 312 168 328 430
        u8 136
        pstr ""
        align 2
      entry                      # 15: Remove
        u32 0
        rect 56 208 76 262
        u8 4
        pstr "Remove"
        align 2
      entry                      # 16: takes the focus from the number fields (off the dialog)
        u32 0
        rect 0 1000 16 1060
        u8 16
        pstr ""
        align 2
      entry                      # 17: default frame around OK
        u32 0
        rect 358 376 386 454
        u8 128
        pstr ""
        align 2
      entry                      # 18: default frame around Cancel
        u32 0
        rect 358 286 386 364
        u8 128
        pstr ""
        align 2
      entry                      # 19: threshold movies
        u32 0
        rect 362 20 380 150
        u8 6
        pstr "Threshold movies"
        align 2
      entry                      # 20: run movie
        u32 0
        rect 362 155 380 270
        u8 6
        pstr "Run movie"
        align 2
      entry                      # 21: name line of the selected marker
        u32 0
        rect 336 20 352 450
        u8 136
        pstr ""
        align 2
    end
end
