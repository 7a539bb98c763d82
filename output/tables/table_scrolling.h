// Scrolling a table page and the presses on its bars, icons and column boundaries: the two scroll
// bars (arrows and page parts through the bars' action procedure, the thumb on release), the
// four scrolling keys, the page's pixels moved so that only what comes into view is drawn, the
// sensitivity (or documentation), print and clear icons of the top strip, and the drag of the
// label column's width or of the value columns' shared width.
#pragma once

#include "toolbox/controls/controls.h"
#include "toolbox/events/events.h"
#include "toolbox/types.h"

// --- Presses ---
// The scroll bars and the icons, with the pointer only; true when the press was theirs.
bool table_control_click(Handle page, const EventRecord *event);
// The action procedure the bars are tracked with: parts 20 to 23 step the current page for
// scrolling by a line or a page.
void table_scroll_action(ControlHandle control, SInt16 part);
// A press within 3 pixels of a column boundary held 10 ticks drags the boundary; true when it
// did (the widths changed and the page is redrawn).
bool drag_table_column_width(Handle page, Point local);

// --- Keys ---
// 's' to the first row, 'w' to the end, 't' a page up and 'y' a page down (on the horizontal bar
// with Command alone); true when the key was one of them.
bool table_scroll_key(Handle page, UInt8 key, UInt16 modifiers);

// --- Scrolling ---
// The page the routines below scroll; every caller sets it before it scrolls.
void set_table_scroll_page(Handle page);
// A new first row (1 .. the vertical axis count) or first column of the current page for
// scrolling: the pixels move and what comes into view is drawn at once.
void scroll_table_rows(SInt16 first);
void scroll_table_columns(SInt16 first);
