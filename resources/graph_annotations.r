# The annotation dialog of graph pages: a check box to show the label beside the mark, the
# label (one line) and the note (a longer text).

resource 'DLOG' 171 "Curve annotation"
    rect 60 60 330 480
    i16 1
    u8 0
    u8 0
    u8 0
    u8 0
    u32 0
    i16 171
    pstr "Annotation"
    align 2
end

resource 'DITL' 171 "Curve annotation"
    list i16 -1
      entry                      # 1: OK
        u32 0
        rect 236 336 256 404
        u8 4
        pstr "OK"
        align 2
      entry                      # 2: Cancel
        u32 0
        rect 236 252 256 320
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3: the default button's outline
        u32 0
        rect 232 332 260 408
        u8 128
        pstr ""
        align 2
      entry                      # 4: show the label
        u32 0
        rect 12 14 28 300
        u8 5
        pstr "Show the label on the graph"
        align 2
      entry                      # 5
        u32 0
        rect 40 14 56 70
        u8 136
        pstr "Label:"
        align 2
      entry                      # 6
        u32 0
        rect 70 14 86 70
        u8 136
        pstr "Note:"
        align 2
      entry                      # 7: the label
        u32 0
        rect 40 76 56 404
        u8 16
        pstr ""
        align 2
      entry                      # 8: the note
        u32 0
        rect 70 76 220 404
        u8 16
        pstr ""
        align 2
    end
end
