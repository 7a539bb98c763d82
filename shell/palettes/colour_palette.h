// The colour palette: the screen's colours as a grid of 9 x 9-pixel cells in floating window 407,
// from which the user picks the drawing colour (the colour of tools 19 and 31, kept in the
// document's preferences) and, with the option key, edits a colour of the program's table in the
// colour picker. Pressing the colour swatch of the tool strip pops the same grid up as menu 407,
// which can be torn off into the floating palette.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/windows/windows.h"

constexpr SInt16 kColourPaletteId = 407; // the window's registry id and its menu's id
constexpr SInt16 kColourCellSize = 9;

// --- Making ---
// Makes the palette (hidden) or lays it out again for the screen's colour count, and attaches the
// colour table to it and to the run-control palette. A table missing from the resource file is
// told once and replaced by the built-in copy. False without colour.
bool build_colour_palette();
WindowPtr colour_palette_window(); // null until built
bool is_colour_palette(WindowPtr window);
void hide_colour_palette();
// The grid's columns and rows for a colour count: 2 x 1, 2 x 2, 4 x 2, 4 x 4, else 16 x 16.
void colour_grid_size(SInt16 colour_count, SInt16 *columns, SInt16 *rows);
// The cell that shows the drawing colour: the colour of tool 19 clamped to the grid, plus 1.
SInt16 drawing_colour_cell();

// --- The palette's procedures (the floating-window layer and the palette menu call them) ---
void draw_colour_palette(Rect *area);
SInt16 find_colour_cell(Point local); // 1 to the colour count; 0 outside every cell
void hilite_colour_cell(Rect *area, SInt16 cell, bool on);

// --- Clicks ---
// A mouse-down in the palette by FindWindow part: the close box and the drag bar as every
// palette's; in the content the cell under the mouse follows it, and the cell let go on is picked.
void click_colour_palette(const EventRecord *event, SInt16 part);
// Picks cell n as a click does: with the option key alone (n > 2, n not 242) the colour picker
// edits entry n - 1 first; a cell that differs from the drawing colour's becomes it (a change of
// the document), and the colour tool becomes current.
void pick_colour_cell(SInt16 cell, UInt16 modifiers);
// A click at a point of the front drawing window (local): outside the tool strip's colour swatch
// false. Inside it, a press of 9 ticks pops up the grid as a menu; a choice picks its cell, a
// tear-off shows the palette where it was dropped. True for every click in the swatch.
bool colour_popup_click(Point point, UInt16 modifiers);
