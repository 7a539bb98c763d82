# The open options (400): no floating-point unit (3), compile every equation again (4), the
# detach switch (8, kept hidden), add Run > Verify (9); 7 outlines OK.
#
# Verify (450): the Go / Pause button (1), Cancel (2), walk without stopping (3) or stop at each
# problem (4), the report (5), the progress bar (6) inside its frame (10).

resource 'DLOG' 400 "Open options"
    rect 60 60 230 420
    i16 1
    u8 0
    u8 0
    u8 0
    u8 0
    u32 0
    i16 400
    pstr "Open Options"
    align 2
end

resource 'DITL' 400 "Open options"
    list i16 -1
      entry                      # 1
        u32 0
        rect 136 270 156 340
        u8 4
        pstr "OK"
        align 2
      entry                      # 2
        u32 0
        rect 136 180 156 250
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3
        u32 0
        rect 40 20 58 340
        u8 5
        pstr "Run without the floating-point unit"
        align 2
      entry                      # 4
        u32 0
        rect 64 20 82 340
        u8 5
        pstr "Compile every equation again"
        align 2
      entry                      # 5
        u32 0
        rect 10 20 30 340
        u8 136
        pstr "Repair options for the document being opened:"
        align 2
      entry                      # 6
        u32 0
        rect 160 20 161 21
        u8 136
        pstr ""
        align 2
      entry                      # 7
        u32 0
        rect 132 266 160 344
        u8 128
        pstr ""
        align 2
      entry                      # 8
        u32 0
        rect 88 20 106 340
        u8 5
        pstr "Detach the document"
        align 2
      entry                      # 9
        u32 0
        rect 88 20 106 340
        u8 5
        pstr "Add Verify Model to the Run menu"
        align 2
    end
end

resource 'DLOG' 450 "Verify"
    rect 60 60 250 460
    i16 1
    u8 0
    u8 0
    u8 0
    u8 0
    u32 0
    i16 450
    pstr "Verify Model"
    align 2
end

resource 'DITL' 450 "Verify"
    list i16 -1
      entry                      # 1
        u32 0
        rect 156 310 176 380
        u8 4
        pstr "Go"
        align 2
      entry                      # 2
        u32 0
        rect 156 220 176 290
        u8 4
        pstr "Cancel"
        align 2
      entry                      # 3
        u32 0
        rect 12 20 30 380
        u8 6
        pstr "Check without stopping"
        align 2
      entry                      # 4
        u32 0
        rect 32 20 50 380
        u8 6
        pstr "Stop at each problem"
        align 2
      entry                      # 5
        u32 0
        rect 60 20 120 380
        u8 136
        pstr ""
        align 2
      entry                      # 6
        u32 0
        rect 131 21 143 379
        u8 128
        pstr ""
        align 2
      entry                      # 7
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 8
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 9
        u32 0
        rect 0 0 0 0
        u8 136
        pstr ""
        align 2
      entry                      # 10
        u32 0
        rect 130 20 144 380
        u8 128
        pstr ""
        align 2
    end
end

# The Verify walk's texts: button titles (1-3), kind words (4-9, 29-34), the summary (13, 14),
# the problems (15-18, 22-28) and the report's format with its endings (19-21).
resource 'STR#' 700 "Verify"
    item 1 "Finished"
    item 2 "Go"
    item 3 "Pause"
    item 4 "Stock"
    item 5 "Flow"
    item 6 "Converter"
    item 7 "Input"
    item 8 "Sector"
    item 9 "Pad"
    item 13 "Verify found problems in this model."
    item 14 "Verify found no problems in this model."
    item 15 "its inflow and source list is not matched by the other side or holds dead or repeated entries"
    item 16 "its outflow and target list is not matched by the other side or holds dead or repeated entries"
    item 17 "its list of inputs is not matched by the other side or holds dead or repeated entries"
    item 18 "its list of dependents is not matched by the other side or holds dead or repeated entries"
    item 19 "%s \"%s\": %s"
    item 20 " (not repaired)."
    item 21 " (repaired)."
    item 22 "its diagram object does not match it"
    item 23 "the stored length of its name is wrong"
    item 24 "a converter has no inflows, but a list of them was found"
    item 25 "a converter has no outflows, but a list of them was found"
    item 26 "the stored length of its equation is wrong"
    item 27 "its list of attached objects holds dead or repeated entries"
    item 28 "a ghost does not match the object it stands for"
    item 29 "Button"
    item 30 "Text block"
    item 31 "Process frame"
    item 32 "Jumper"
    item 33 "Ghost"
    item 34 "Object of kind "
end
