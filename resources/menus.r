# The command menus. The bar shows the Apple menu (shell.r), File (402), Edit (403), Run (406) and
# Restore (203); the Diagram menu (404), the document-lock menu (408) and the tool pop-ups (201,
# 202) are loaded but kept out of the bar. Every menu keeps the enabled states and titles of its
# commands, which keys, the run-control palette and buttons issue by item number; an item whose
# number has no command is a separator ("-"). Titles that change at run time come from the lists
# at the end of this file.

# 402: File. Items 5, 11, 14, 15 and 17 have no command.
# At start New, Open and Quit are enabled.
resource 'MENU' 402 "File"
    i16 402
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0x00040007
    pstr "File"
    pstr "New"          # 1
    u8 0
    u8 0x4E
    u8 0
    u8 0
    pstr "Open\xC9"          # 2
    u8 0
    u8 0x4F
    u8 0
    u8 0
    pstr "Close"          # 3
    u8 0
    u8 0x57
    u8 0
    u8 0
    pstr "Close Window"          # 4
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "-"          # 5
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Save"          # 6
    u8 0
    u8 0x53
    u8 0
    u8 0
    pstr "Save As\xC9"          # 7
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Export Text Blocks\xC9"          # 8
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Save Model Picture\xC9"          # 9
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Revert"          # 10
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "-"          # 11
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Page Setup\xC9"          # 12
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Print Model\xC9"          # 13
    u8 0
    u8 0x50
    u8 0
    u8 0
    pstr "-"          # 14
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "-"          # 15
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Preferences\xC9"          # 16
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "-"          # 17
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Quit"          # 18
    u8 0
    u8 0x51
    u8 0
    u8 0
    u8 0
end

# 403: Edit. Disabled as a whole until a document opens (Copy still works).
resource 'MENU' 403 "Edit"
    i16 403
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0x00000000
    pstr "Edit"
    pstr "Undo"          # 1
    u8 0
    u8 0x5A
    u8 0
    u8 0
    pstr "-"          # 2
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Cut"          # 3
    u8 0
    u8 0x58
    u8 0
    u8 0
    pstr "Copy"          # 4
    u8 0
    u8 0x43
    u8 0
    u8 0
    pstr "Paste"          # 5
    u8 0
    u8 0x56
    u8 0
    u8 0
    pstr "Clear"          # 6
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Select All"          # 7
    u8 0
    u8 0x41
    u8 0
    u8 0
    u8 0
end

# 404: Diagram, in the bar between Edit and Run. Item 20 (command-E) shows the model window's
# equation listing and is checked while it shows.
resource 'MENU' 404 "Diagram"
    i16 404
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0x00000000
    pstr "Diagram"
    pstr "Find\xC9"          # 1
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Find Alias"          # 2
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Find Interface Object"          # 3
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Make Plain"          # 4
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Select Pasted"          # 5
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "-"          # 6
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Show Pads"          # 7
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Expand All Containers"          # 8
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Container Contents\xC9"          # 9
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "-"          # 10
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Model Layer"          # 11
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Process Layer"          # 12
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Run View"          # 13
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "-"          # 14
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "-"          # 15
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "-"          # 16
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Show Interface"          # 17
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "-"          # 18
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Object Info\xC9"          # 19
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Equation View"          # 20
    u8 0
    u8 0x45
    u8 0
    u8 0
    u8 0
end

# 406: Run. Opening with the open options may add a separator (12) and Verify Model (13).
resource 'MENU' 406 "Run"
    i16 406
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0x00000000
    pstr "Run"
    pstr "Run"          # 1
    u8 0
    u8 0x52
    u8 0
    u8 0
    pstr "Pause"          # 2
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Stop"          # 3
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "-"          # 4
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Sector Run\xC9"          # 5
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Sensitivity Specs\xC9"          # 6
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "-"          # 7
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Time Specs\xC9"          # 8
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Range Specs\xC9"          # 9
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "-"          # 10
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Check Units"          # 11
    u8 0
    u8 0
    u8 0
    u8 0
    u8 0
end

# 203: Restore. Each item brings back the values of what it names.
resource 'MENU' 203 "Restore"
    i16 203
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0x00000000
    pstr "Restore"
    pstr "Restore All"          # 1
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "-"          # 2
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Graphical Inputs"          # 3
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Graphs and Tables"          # 4
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Knobs"          # 5
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Value Displays"          # 6
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Sliders"          # 7
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "List Inputs"          # 8
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Switches"          # 9
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Flash Indicators"          # 10
    u8 0
    u8 0
    u8 0
    u8 0
    u8 0
end

# 408: the document-lock menu (removed for documents that are not locked).
resource 'MENU' 408 "Locked"
    i16 408
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0xFFFFFFFF
    pstr "Locked"
    pstr "Unlock Document\xC9"          # 1
    u8 0
    u8 0
    u8 0
    u8 0
    u8 0
end

# 201 and 202: the tool and drawing-window pop-ups (kept out of the bar).
resource 'MENU' 201 "Show"
    i16 201
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0x00000000
    pstr "Show"
    pstr "Converters"          # 1
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Connectors"          # 2
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Pipes"          # 3
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Pads"          # 4
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "-"          # 5
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Button Commands\xC9"          # 6
    u8 0
    u8 0
    u8 0
    u8 0
    u8 0
end

resource 'MENU' 202 "Show Interface"
    i16 202
    i16 0
    i16 0
    i16 0
    i16 0
    u32 0x00000000
    pstr "Show"
    pstr "Converters"          # 1
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Connectors"          # 2
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Pipes"          # 3
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Pads"          # 4
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "-"          # 5
    u8 0
    u8 0
    u8 0
    u8 0
    pstr "Button Commands\xC9"          # 6
    u8 0
    u8 0
    u8 0
    u8 0
    u8 0
end

# Titles of File item 9 by the view in front.
resource 'STR#' 500 "Picture titles"
    item 1 "Save Model Picture\xC9"
    item 2 "Save Process Picture\xC9"
    item 3 "Save Equations Picture\xC9"
    item 4 "Save Scene Picture\xC9"
    item 5 "Save Panel Picture\xC9"
    item 6 "Save Picture\xC9"
    item 7 "Save Graph Picture\xC9"
end

# Titles of File item 13 by the view in front (12: one sector or container selected).
resource 'STR#' 600 "Print titles"
    item 1 "Print Model\xC9"
    item 2 "Print Sensitivity Summary\xC9"
    item 3 "Print Equations\xC9"
    item 4 "Print Scene\xC9"
    item 5 "Print Panel\xC9"
    item 6 "Print Process\xC9"
    item 7 "Print Panel\xC9"
    item 8 "Print Scene\xC9"
    item 9 "Print Scene\xC9"
    item 10 "Print Sequence\xC9"
    item 11 "Print Loop Listing\xC9"
    item 12 "Print Container\xC9"
    item 13 "Print Graph\xC9"
end

# Titles of Diagram item 5 by the window in front: 1 a drawing, 3 the sensitivity summary, 4 a graph
# page, 5 a table page, 6 a loop listing.
resource 'STR#' 800 "Diagram item 5"
    item 1 "Select Pasted"
    item 3 "Sensitivity Summary Specs\xC9"
    item 4 "Graph Specs\xC9"
    item 5 "Table Specs\xC9"
    item 6 "Loop Listing Specs\xC9"
end

# Titles of Edit item 7 (3 with the option key).
resource 'STR#' 900 "Select All titles"
    item 1 "Publish Table\xC9"
    item 2 "Subscribe\xC9"
    item 3 "Select All Linked"
    item 4 "Select All"
end

# Titles of Run item 5: the dialog, and with the option key the switch (2 while on, 3 while off).
resource 'STR#' 902 "Sector run titles"
    item 1 "Sector Run\xC9"
    item 2 "Turn Sector Run Off"
    item 3 "Turn Sector Run On"
end

# Titles of Run item 6: the dialog, and with the option key the switch (2 while on, 3 while off).
resource 'STR#' 903 "Sensitivity titles"
    item 1 "Sensitivity Specs\xC9"
    item 2 "Turn Sensitivity Off"
    item 3 "Turn Sensitivity On"
end

# Title of Run item 13, added by the open options.
resource 'STR#' 950 "Verify"
    item 1 "Verify Model\xC9"
end
