# The release-6 configuration's print hand-off: the partner's service and topic, a name kept
# beside it that no path uses, and the execute command it is sent.
resource 'STR ' 2186 "Print hand-off advice"
    pstr "Printing is handed to PrintKey when it runs. Without it the program prints as usual."
end

resource 'STR ' 2187 "Print hand-off service"
    pstr "PrintKey"
end

resource 'STR ' 2188 "Print hand-off name"
    pstr "printkey"
end

resource 'STR ' 2189 "Print hand-off command"
    pstr "PRINTSCREEN"
end

# 1165: the story dialog of the release-6 configuration, a flat list of steps composed from the
# model's variables. The variables (5, title 4) and the story's steps (7, title 6) with Add (8),
# Remove (9) and Replace (10) between them; the selected step's note: none (12), text (13),
# sound (14), picture (20) or movie (21), edited or chosen by 16. 3 outlines OK; 11, 17, 18 and 19
# hold nothing.

resource 'DLOG' 1165 "Story of release 6"
    rect 50 60 410 580
    i16 1                # modal dialog frame
    u8 0                 # shown by the program
    u8 0
    u8 0                 # no close box
    u8 0
    u32 0
    i16 1165             # item list
    pstr "Story"
    align 2
end

resource 'DITL' 1165 "Story of release 6"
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
      entry                      # 4: the variables' title
        u32 0
        rect 10 12 26 212
        u8 136
        pstr "Variables"
        align 2
      entry                      # 5: the model's variables
        u32 0
        rect 30 13 240 211
        u8 0
        pstr ""
        align 2
      entry                      # 6: the story's title
        u32 0
        rect 10 302 26 490
        u8 136
        pstr "Story"
        align 2
      entry                      # 7: the story's steps
        u32 0
        rect 30 303 240 489
        u8 0
        pstr ""
        align 2
      entry                      # 8: Add
        u32 0
        rect 60 222 80 292
        u8 4
        pstr "Add >>"
        align 2
      entry                      # 9: Remove
        u32 0
        rect 100 222 120 292
        u8 4
        pstr "<< Remove"
        align 2
      entry                      # 10: Replace
        u32 0
        rect 140 222 160 292
        u8 4
        pstr "Replace"
        align 2
      entry                      # 11: nothing
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 12: no note
        u32 0
        rect 262 13 278 103
        u8 6
        pstr "No note"
        align 2
      entry                      # 13: text note
        u32 0
        rect 262 108 278 168
        u8 6
        pstr "Text"
        align 2
      entry                      # 14: sound note
        u32 0
        rect 262 173 278 243
        u8 6
        pstr "Sound"
        align 2
      entry                      # 15: the notes' title
        u32 0
        rect 246 12 260 212
        u8 136
        pstr "Note of the selected step"
        align 2
      entry                      # 16: edit or choose the note
        u32 0
        rect 290 13 310 153
        u8 4
        pstr "Choose…"
        align 2
      entry                      # 17: nothing
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 18: nothing
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 19: nothing
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 20: picture note
        u32 0
        rect 262 248 278 328
        u8 6
        pstr "Picture"
        align 2
      entry                      # 21: movie note
        u32 0
        rect 262 333 278 403
        u8 6
        pstr "Movie"
        align 2
    end
end
