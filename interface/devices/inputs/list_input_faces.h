// What a list input device 'L' looks like and what the user does with it: drawing the body,
// grid, rows, page box and its own scroll bar; clicks in the title band, the rows and the
// scroll bar; dragging the divider; selecting rows (with the drag that extends the selection);
// typing a value into a row; scrolling; the page pop-up menu.
#pragma once

#include "toolbox/quickdraw/region.h"
#include "toolbox/types.h"

#include <string>

struct EventRecord;

// --- Drawing ---
void draw_lid(SInt16 object);
// Draws one visible row; answers the run flag when the row drives a non-stock variable, else 0.
SInt16 draw_lid_row(SInt16 object, SInt16 row, SInt16 run_flag);

// --- Clicks ---
// A press on the device; true when the device took it (false: the diagram selects and drags it).
bool lid_mouse_down(SInt16 object, Point where, const EventRecord *event);
// The scroll-bar part under a window point: 20 up, 21 down, 22 page up, 23 page down, 129 thumb, 0.
SInt16 lid_scroll_part(SInt16 object, Point where);
// One step of a held scroll part (the rows move and the window is brought up to date).
void click_lid_scroll(SInt16 object, SInt16 part);
// Drags the divider from a press near it; the name column keeps 79 units, the value column 70.
void drag_lid_divider(SInt16 object);
// The page pop-up menu at the page box; another page chosen becomes the current page.
void lid_page_menu(SInt16 object);
// The page chosen from the pop-up menu (1-based item), as the menu's choice applies it.
void choose_lid_page_item(SInt16 object, SInt16 item);

// --- Row selection ---
void lid_toggle_row_selection(SInt16 object, SInt16 row, bool toggle);
void lid_clear_row_selection(SInt16 object);
void clear_selected_lid_rows();
void lid_drag_select(SInt16 object, Point where, bool toggle);

// --- Typing a value ---
bool lid_value_editing(SInt16 object);
const std::string *lid_edit_text(); // null while no row is edited
void begin_lid_value_edit(SInt16 object);
void end_lid_value_edit();
// False for an arrow key while the field is empty: the diagram takes it.
bool lid_key(SInt16 object, const EventRecord *event);

// --- Scroll bars of the drawing ---
void place_scroll_bars(bool scrolled);
// 0 active, 255 inactive: the bars of every list input device of the current drawing.
void hilite_lid_and_tblock_controls(SInt16 hilite);
// Clips out the buttons lying over the device; answers the saved clip, which the caller restores
// with SetClip and disposes (null when nothing was saved).
RgnHandle lid_button_clip(SInt16 object);
