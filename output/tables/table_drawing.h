// The picture of a table page inside its pad: the frame (grid lines, the header icons, the run
// date stamp and the time heading), the time labels, the column headings and the value cells, the
// selection shown inverted, the scroll bars, the size limits of a table pad and the page colours.
// The texts come from output/text/table_text; the places from table_geometry.
#pragma once

#include "toolbox/memory.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/types.h"
#include "toolbox/windows/windows.h"

// Justifications of a cell's text; kCellPlain is left and never shown selected.
enum : SInt16 { kCellLeft = 0, kCellRight = 1, kCellCentre = 2, kCellPlain = -1 };
constexpr SInt16 kTableFontSize = 9;

// --- The whole page ---
// Draws the page into the current port (the pad's drawer); a page too small draws nothing and
// hides its scroll bars.
void draw_table_page(Handle page);
// Grid lines, icons, the run date stamp and the time heading.
void draw_table_frame(Handle page);
// The grid lines alone.
void draw_table_grid(Handle page);
// The page into another port (a picture, the printer) at `pad`, from its first row and column.
void draw_table_page_at(Handle page, const Rect &pad);

// --- Cells ---
// The cell at column position c and row position r; false when it misses the pad.
bool table_cell_rect(Handle page, SInt16 c, SInt16 r, Rect *cell);
// The text in cell (c, r); with `erase` the cell's inside is painted in the background first.
void draw_table_cell_text(Handle page, SInt16 c, SInt16 r, const char *text, SInt16 justification, bool erase = false);
// Positions that fit, each count one more than the positions shown (position 0 included).
SInt16 visible_table_rows(Handle page);
SInt16 visible_table_columns(Handle page);
void draw_table_variable_heading(Handle page, SInt16 column);
void draw_table_value_cell(Handle page, SInt16 column, SInt16 time_position, bool erase = false);
// One time position of a page with time down (a row) or across (a column): its label and every
// visible value; position 0 the time heading and the variable headings.
void draw_table_time_row(Handle page, SInt16 position);
void draw_table_time_column(Handle page, SInt16 position);
// The text of a run stamp: the short date, three spaces and the time.
void table_stamp_text(char *text, Size size, UInt32 seconds);

// --- Scroll bars, size and colours ---
void place_table_scroll_bars(Handle page);
// Places the bars and invalidates the top strip.
void inval_table_page(Handle page);
bool table_page_big_enough(Handle page);
// A drag of the pad window's size box between the table's minimum and 32767 in each direction.
void grow_table_window(Handle page, WindowPtr window, Point where);
// The colour of the time labels (column -1) or of column i's text.
void set_table_column_colour(Handle page, SInt16 column, SInt16 colour);

// --- Scrolling along time ---
// Makes `first` the first report row shown (first_row with time down, first_column across): the
// page's pixels move and only the positions that come into view are drawn; the bar follows.
void scroll_table_time_axis(Handle page, SInt16 first);
// The same by `delta` report rows in the current port; false (nothing moved, the first row kept
// as moved) when the shift is as long as the positions shown, so that the page must be redrawn.
bool shift_table_time_axis(Handle page, SInt16 delta);
