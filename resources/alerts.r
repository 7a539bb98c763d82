# Alerts that show one message (^0) beside the alert's icon, with one or two buttons.
#
# 'ALRT': the alert's rectangle, its item list's id, the four stages (4 bits each, stage 1 in
# the low bits: bit 2 draws the alert, bits 0-1 the sound; 0x5555 = always drawn, sound 1,
# item 1 the default button) and the position (0x300A: alert position on the main screen).
# 'DITL': a count of items minus one, then per item: a 4-byte placeholder, the item's
# rectangle, its type (4 button, 8 static text, +0x80 disabled) and its data (a counted string),
# padded to an even length. The left 70 pixels stay free for the alert's icon.

# 741: note: one message and OK
resource 'ALRT' 741 purgeable
    rect 40 40 160 430
    i16 741              # item list
    u16 0x5555
    u16 0x300A
end

resource 'DITL' 741 purgeable
    list i16 -1
      entry                      # item 1: OK
        u32 0
        rect 88 310 108 380
        u8 4                     # button
        pstr "OK"
        align 2
      entry                      # item 2: the message
        u32 0
        rect 10 70 80 380
        u8 0x88                  # static text, disabled
        pstr "^0"
        align 2
    end
end

# 743: question that may be declined: item 1 goes on
resource 'ALRT' 743 purgeable
    rect 40 40 160 430
    i16 743              # item list
    u16 0x5555
    u16 0x300A
end

resource 'DITL' 743 purgeable
    list i16 -1
      entry                      # item 1: OK
        u32 0
        rect 88 310 108 380
        u8 4                     # button
        pstr "OK"
        align 2
      entry                      # item 2: Cancel
        u32 0
        rect 88 226 108 296
        u8 4                     # button
        pstr "Cancel"
        align 2
      entry                      # item 3: the message
        u32 0
        rect 10 70 80 380
        u8 0x88                  # static text, disabled
        pstr "^0"
        align 2
    end
end

# 911: stop: one message and OK
resource 'ALRT' 911 purgeable
    rect 40 40 160 430
    i16 911              # item list
    u16 0x5555
    u16 0x300A
end

resource 'DITL' 911 purgeable
    list i16 -1
      entry                      # item 1: OK
        u32 0
        rect 88 310 108 380
        u8 4                     # button
        pstr "OK"
        align 2
      entry                      # item 2: the message
        u32 0
        rect 10 70 80 380
        u8 0x88                  # static text, disabled
        pstr "^0"
        align 2
    end
end

# 912: yes or no question: item 1 goes on
resource 'ALRT' 912 purgeable
    rect 40 40 160 430
    i16 912              # item list
    u16 0x5555
    u16 0x300A
end

resource 'DITL' 912 purgeable
    list i16 -1
      entry                      # item 1: Yes
        u32 0
        rect 88 310 108 380
        u8 4                     # button
        pstr "Yes"
        align 2
      entry                      # item 2: No
        u32 0
        rect 88 226 108 296
        u8 4                     # button
        pstr "No"
        align 2
      entry                      # item 3: the message
        u32 0
        rect 10 70 80 380
        u8 0x88                  # static text, disabled
        pstr "^0"
        align 2
    end
end

# 915: after a failed save: item 1 leaves the document as it is, item 2 saves it under another name
resource 'ALRT' 915 purgeable
    rect 40 40 160 430
    i16 915              # item list
    u16 0x5555
    u16 0x300A
end

resource 'DITL' 915 purgeable
    list i16 -1
      entry                      # item 1: OK
        u32 0
        rect 88 310 108 380
        u8 4                     # button
        pstr "OK"
        align 2
      entry                      # item 2: Save As…
        u32 0
        rect 88 206 108 296
        u8 4                     # button
        pstr "Save As…"
        align 2
      entry                      # item 3: the message
        u32 0
        rect 10 70 80 380
        u8 0x88                  # static text, disabled
        pstr "^0"
        align 2
    end
end

# 615: revert: item 1 goes back to the saved document, item 2 keeps the changes
resource 'ALRT' 615 purgeable
    rect 40 40 160 430
    i16 615              # item list
    u16 0x5555
    u16 0x300A
end

resource 'DITL' 615 purgeable
    list i16 -1
      entry                      # item 1: Revert
        u32 0
        rect 88 310 108 380
        u8 4                     # button
        pstr "Revert"
        align 2
      entry                      # item 2: Cancel
        u32 0
        rect 88 226 108 296
        u8 4                     # button
        pstr "Cancel"
        align 2
      entry                      # item 3: the question
        u32 0
        rect 10 70 80 380
        u8 0x88                  # static text, disabled
        pstr "Go back to the saved version of ^0? The changes made since it was saved are lost."
        align 2
    end
end

# 616: closing a changed document: item 1 saves it, item 2 cancels what would close it, item 3
# closes it without saving
resource 'ALRT' 616 purgeable
    rect 40 40 160 430
    i16 616              # item list
    u16 0x5555
    u16 0x300A
end

resource 'DITL' 616 purgeable
    list i16 -1
      entry                      # item 1: Save
        u32 0
        rect 88 310 108 380
        u8 4                     # button
        pstr "Save"
        align 2
      entry                      # item 2: Cancel
        u32 0
        rect 88 226 108 296
        u8 4                     # button
        pstr "Cancel"
        align 2
      entry                      # item 3: Don't Save
        u32 0
        rect 88 70 108 170
        u8 4                     # button
        pstr "Don't Save"
        align 2
      entry                      # item 4: the question
        u32 0
        rect 10 70 80 380
        u8 0x88                  # static text, disabled
        pstr "Save changes to ^0?"
        align 2
    end
end

# 917: a pasted subscript set differs from the model's set of its name: item 1 pastes it renamed
resource 'ALRT' 917 purgeable
    rect 40 40 160 430
    i16 917              # item list
    u16 0x5555
    u16 0x300A
end

resource 'DITL' 917 purgeable
    list i16 -1
      entry                      # item 1: Rename
        u32 0
        rect 88 310 108 380
        u8 4                     # button
        pstr "Rename"
        align 2
      entry                      # item 2: Cancel
        u32 0
        rect 88 226 108 296
        u8 4                     # button
        pstr "Cancel"
        align 2
      entry                      # item 3: the message
        u32 0
        rect 10 70 80 380
        u8 0x88                  # static text, disabled
        pstr "^0"
        align 2
    end
end
