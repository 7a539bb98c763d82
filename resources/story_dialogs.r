# The dialogs of a button's trace and story actions.
#
# 155: the traced variables. The model's variables (4, title 5) and the traced ones (8, title 10)
# with Remove (11), Replace (12) and Add (13) between them; trace connections (14) or feedback
# loops (15), and whether earlier loops stay shown (16, only with 15). 6 outlines OK; 3, 7 and 9
# hold nothing.

resource 'DLOG' 155 "Trace"
    rect 60 60 380 560
    i16 1                # modal dialog frame
    u8 0                 # shown by the program
    u8 0
    u8 0                 # no close box
    u8 0
    u32 0
    i16 155              # item list
    pstr "Trace"
    align 2
end

resource 'DITL' 155 "Trace"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 288 412 308 482
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 288 322 308 392
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: nothing
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 4: the model's variables
        u32 0
        rect 30 13 240 211
        u8 0
        pstr ""
        align 2
      entry                      # 5: their title
        u32 0
        rect 10 12 26 212
        u8 136
        pstr "Variables"
        align 2
      entry                      # 6: outline of OK
        u32 0
        rect 284 408 312 486
        u8 128
        pstr ""
        align 2
      entry                      # 7: hidden
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 8: the traced variables
        u32 0
        rect 30 303 240 489
        u8 0
        pstr ""
        align 2
      entry                      # 9: nothing
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 10: their title
        u32 0
        rect 10 302 26 490
        u8 136
        pstr "Traced"
        align 2
      entry                      # 11: remove
        u32 0
        rect 140 222 160 292
        u8 4
        pstr "\xC7 Remove"
        align 2
      entry                      # 12: replace
        u32 0
        rect 110 222 130 292
        u8 4
        pstr "Replace"
        align 2
      entry                      # 13: add
        u32 0
        rect 80 222 100 292
        u8 4
        pstr "Add \xC8"
        align 2
      entry                      # 14: trace connections
        u32 0
        rect 250 12 266 260
        u8 6
        pstr "Trace connections"
        align 2
      entry                      # 15: trace feedback loops
        u32 0
        rect 268 12 284 260
        u8 6
        pstr "Trace feedback loops"
        align 2
      entry                      # 16: keep earlier loops
        u32 0
        rect 288 30 304 300
        u8 5
        pstr "Keep earlier loops shown"
        align 2
    end
end

# 165: the story of a button. The steps of the current page (5, title 4) and what acts on them:
# pick from the diagram (7), insert a note (8), evaluate (9), remove (10), up (11), down (12),
# group (13), the note kinds (15-18) with edit or choose (19) and the note's preview (20), the
# next and previous page icons (21, 24) with the next, current and previous page numbers (22,
# 23, 25), delete the page (27), flash at replay (28) and insert a replay mark (29). 3 outlines
# OK; 6 holds nothing; 14 and 26 are labels.

resource 'DLOG' 165 "Story"
    rect 50 60 410 580
    i16 1                # modal dialog frame
    u8 0                 # shown by the program
    u8 0
    u8 0                 # no close box
    u8 0
    u32 0
    i16 165              # item list
    pstr "Story"
    align 2
end

resource 'DITL' 165 "Story"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 328 432 348 502
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 328 342 348 412
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: outline of OK
        u32 0
        rect 324 428 352 506
        u8 128
        pstr ""
        align 2
      entry                      # 4: title of the steps
        u32 0
        rect 8 12 24 272
        u8 136
        pstr "Steps"
        align 2
      entry                      # 5: the steps
        u32 0
        rect 28 13 298 271
        u8 0
        pstr ""
        align 2
      entry                      # 6: nothing
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 7: pick from the diagram
        u32 0
        rect 28 290 48 500
        u8 4
        pstr "Pick from Diagram"
        align 2
      entry                      # 8: insert a note
        u32 0
        rect 54 290 74 390
        u8 4
        pstr "Insert Note"
        align 2
      entry                      # 9: evaluate
        u32 0
        rect 54 400 74 500
        u8 4
        pstr "Evaluate"
        align 2
      entry                      # 10: remove
        u32 0
        rect 80 290 100 390
        u8 4
        pstr "Remove"
        align 2
      entry                      # 11: up
        u32 0
        rect 80 400 100 445
        u8 4
        pstr "Up"
        align 2
      entry                      # 12: down
        u32 0
        rect 80 455 100 500
        u8 4
        pstr "Down"
        align 2
      entry                      # 13: group
        u32 0
        rect 106 290 126 390
        u8 4
        pstr "Group"
        align 2
      entry                      # 14: label of the note kinds
        u32 0
        rect 136 290 152 338
        u8 136
        pstr "Note:"
        align 2
      entry                      # 15: text note
        u32 0
        rect 136 340 152 415
        u8 6
        pstr "Text"
        align 2
      entry                      # 16: picture note
        u32 0
        rect 136 420 152 500
        u8 6
        pstr "Picture"
        align 2
      entry                      # 17: sound note
        u32 0
        rect 156 340 172 415
        u8 6
        pstr "Sound"
        align 2
      entry                      # 18: movie note
        u32 0
        rect 156 420 172 500
        u8 6
        pstr "Movie"
        align 2
      entry                      # 19: edit or choose the note
        u32 0
        rect 180 290 200 390
        u8 4
        pstr "Edit Text\xC9"
        align 2
      entry                      # 20: the note's preview
        u32 0
        rect 206 290 226 500
        u8 128
        pstr ""
        align 2
      entry                      # 21: next page
        u32 0
        rect 240 420 272 452
        u8 0
        pstr ""
        align 2
      entry                      # 22: the next page's number
        u32 0
        rect 276 410 292 462
        u8 136
        pstr ""
        align 2
      entry                      # 23: the current page's number
        u32 0
        rect 256 356 272 396
        u8 136
        pstr ""
        align 2
      entry                      # 24: previous page
        u32 0
        rect 240 300 272 332
        u8 0
        pstr ""
        align 2
      entry                      # 25: the previous page's number
        u32 0
        rect 276 290 292 342
        u8 136
        pstr ""
        align 2
      entry                      # 26: label of the current page
        u32 0
        rect 238 356 254 396
        u8 136
        pstr "Page"
        align 2
      entry                      # 27: delete the page
        u32 0
        rect 300 290 320 390
        u8 4
        pstr "Delete Page"
        align 2
      entry                      # 28: flash at replay
        u32 0
        rect 106 400 126 500
        u8 4
        pstr "Flash"
        align 2
      entry                      # 29: insert a replay mark
        u32 0
        rect 300 400 320 500
        u8 4
        pstr "Insert Replay"
        align 2
    end
end
