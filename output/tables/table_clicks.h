// Presses on a table page and its selection: the press by tool (the pointer selects variables and
// report rows with anchors, Shift and Command; the delete tool deletes a column or clears the
// page; the colour tool colours a column or the page), the double click that opens the format
// dialog on a heading and the define dialog on the values, the hit tests, the menu items a table
// page governs while active, and the questions the Edit menu and the pads ask of the selection.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/types.h"
#include "store/model/reference.h"

// --- Presses ---
// The mouse-down entry, with the port of the pad's showing window.
void click_table_page(Handle page, const EventRecord *event);
// The index under a local point: along the positions of the grid, -1 the time column (time down)
// or the time row (time across), -2 nothing.
SInt16 table_column_at_point(Handle page, Point local);
SInt16 table_row_at_point(Handle page, Point local);

// --- Selection ---
// A click on variable i (-1 the time column) or report row r with the modifier flags; true when
// the selection changed.
bool select_table_column(Handle page, SInt16 index, bool command, bool shift);
bool select_table_row(Handle page, SInt16 row, bool command, bool shift);
// One column (-1 the time column) or row bit (row + 1) selected or not; the page is redrawn
// where it changed.
void set_table_column_selected(Handle page, SInt16 index, bool on);
void set_table_row_selected(Handle page, SInt16 bit, bool on);
// Edit Select All: the time column and every column.
void select_all_table_columns(Handle page);
// The anchor and range from the first run of selected columns (or rows) of the page.
void remember_table_selection_range(Handle page);
// The selection's anchor, range and last selected index (-2 none).
struct Table_Anchors {
    SInt16 anchor, range_start, range_end, last_selected;
};
Table_Anchors table_anchors();

// --- Activation and menus ---
void activate_table_page(Handle page, bool active);
void adjust_table_menus(Handle page, bool active);

// --- Questions ---
// 0 nothing selected (or the page is not the current page of the front window), 1 variables
// that may be removed, -1 any other selection.
SInt16 table_selection_state(Handle page);
// The one selected variable column's variable (not the time column); else the null reference.
Model_Index single_selected_table_variable(Handle page);
// The first selected column's variable (a multi-run page's variable); else the null reference.
Model_Index selected_table_variable(Handle page);
bool only_time_column_selected(Handle page);
// -1 the time column is selected, else the first selected column, else -2.
SInt16 first_selected_table_column(Handle page);

// The format dialog for the selection.
void open_table_format_dialog(Handle page);
