// Where the parts of a table page lie inside its pad: the body under the top strip, the heading
// line, the report lines 18 pixels apart, the label column and the value columns, the header
// buttons; the ranges of the pad's two scroll bars; the marks of the selection; Edit Clear of
// the selected columns. Every rectangle is in the pixels of the window that shows the pad, or of
// the port a page is being drawn into (printing), and comes from one grid, so that the frame
// lines, the cell texts and the selection marks agree to the pixel.
#pragma once

#include "toolbox/memory.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/types.h"

constexpr SInt16 kTableTopStrip = 18;   // run stamp and icons
constexpr SInt16 kTableLineHeight = 18;
constexpr SInt16 kTableScrollBar = 15;  // the bars' width inside the pad

// --- The grid ---
// The rectangle the page lies in: its pad's rectangle, or the one given while it is drawn into
// another port.
Rect table_pad_rect(Handle page);
// While set, the page draws into another port (a picture or the printer) at this rectangle.
void set_table_draw_target(Handle page, const Rect *pad);
bool table_drawing_elsewhere(Handle page);
// The body: the pad less the top strip and the two scroll bars.
Rect table_body_rect(Handle page);
// Row position r (0 the heading row) and column position c (0 the label column) of the grid.
void table_row_span(Handle page, SInt16 r, SInt16 *top, SInt16 *bottom);
void table_column_span(Handle page, SInt16 c, SInt16 *left, SInt16 *right);

// --- Columns, lines and buttons ---
// Column c (0-based, -1 the label column) from the heading to the last line; with clip, within
// the body.
Rect table_column_rect(Handle page, SInt16 column, bool clip);
// Line i (0-based, -1 the heading line; a line scrolled away answers the heading's place).
Rect table_line_rect(Handle page, SInt16 line, bool clip);
// Header button n: 2 sensitivity, 1 and 6 print, 7 clear, 5 the area between; empty for others.
Rect table_button_rect(Handle page, SInt16 button);

// --- Scroll bars ---
// Maximum and value of the pad's two bars from the rows, the columns and the first shown of each
// (a first column or row beyond the count is pulled back). Nothing is drawn for a page not shown.
void set_table_scroll_ranges(Handle page);

// --- Selection ---
// Removes every selection mark and selection; answers -2 (the click state after it).
SInt16 deselect_table_page(Handle page);
// Inverts every selection mark on screen, or with deselect removes the selection.
void show_table_selection(Handle page, bool deselect);
void invert_selection_time_down(Handle page, bool deselect);
void invert_selection_time_across(Handle page, bool deselect);
// Shows or takes away the selection mark over r: the page's colour and the highlight colour trade
// places on a colour screen, the pixels are inverted on a black-and-white one.
void highlight_table_rect(Handle page, const Rect &r);
// The last click's words, -2 when nothing is being clicked.
SInt16 *table_click_state();

// --- Columns ---
// Edit Clear on a table page: the selected columns go (nothing on a multi-run page).
void clear_table_columns(Handle page);
// Table pages have no sections.
Handle table_section_lookup(Handle page, SInt16 n);
