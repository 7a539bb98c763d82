// The summary pages of the sensitivity set-ups: clearing the sensitivity runs of the graphs and
// tables bound to one page, and the scrolling of the paged picture window through its two scroll
// bars (vertical: reference 0, stepped by the font's line height and stored in units of it;
// horizontal: reference 1, 20 pixels a step and stored in pixels). The window, its pictures and
// their drawing belong to the window layer, reached through the hooks below.
#pragma once

#include "store/model/sense_setup.h"
#include "toolbox/controls/controls.h"
#include "toolbox/events/events.h"
#include "toolbox/types.h"

struct Sense_Page_Hooks {
    // The pads: the sensitivity runs of every graph page, then of every table page, bound to the
    // page (their page index equal, their sensitivity flag set) are cleared.
    void (*clear_graph_sensitivity_runs)(SInt16 page);
    void (*clear_table_sensitivity_runs)(SInt16 page);
    // The window layer: the pages drawn again at the set-up's page_origin.
    void (*draw_page_window)(Sense_Setup_Handle setup);
    SInt16 (*line_height)(); // ascent + descent + leading of the window's font; null: 12
};
Sense_Page_Hooks &sense_page_hooks();

void clear_sense_graphs_and_tables(SInt16 page);

// The action procedure of the scroll bars (arrows and page parts) of the current set-up's window.
void sense_scroll_click(ControlHandle control, SInt16 part);
// A click in the paged window (local point): a scroll bar's arrow or page part is tracked with
// sense_scroll_click, its thumb without, the new offset taken from the bar's value. True when a
// bar took the click.
bool page_window_click(WindowPtr window, Point local);
// The offset of a scroll by one part from `offset`, kept within 0 and `maximum` (pixels); 0 for a
// part that is no arrow or page part.
SInt16 sense_scroll_offset(SInt16 offset, SInt16 part, SInt16 step, SInt16 page, SInt16 maximum);
