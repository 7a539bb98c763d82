// What the diagram asks of the window that shows the current drawing: its port and content
// rectangle, the clip to that content, the last click point, the page extent and the drawing
// limit, and the work that follows a zoom change. The drawing window fills the table when it
// opens; while no window shows the drawing every entry is null and the diagram works headless
// (geometry answers as usual, nothing is drawn or invalidated).
#pragma once

#include "toolbox/quickdraw/port.h"
#include "toolbox/types.h"

struct Diagram_Window_Hooks {
    bool (*content_rect)(Rect *content); // false while no drawing window shows the drawing
    GrafPtr (*port)();                   // the drawing window's port
    void (*clip_to_content)();
    void (*unclip)();
    // After the zoom word changed: the in-place editors follow the zoom, devices and text blocks
    // lay out again, the content is invalidated and the scroll bars recomputed.
    void (*zoom_changed)(SInt16 old_zoom, SInt16 new_zoom);
    Point (*last_click_point)(); // model units; (-1, -1) when none
    Point (*page_extent)();      // bottom-right of the drawing's pages, model units (v, h)
    Point (*drawing_limit)();    // largest whole number of pages within 15999 pixels (v, h)
    void (*inval_rect)(const Rect &r); // window pixels
};
Diagram_Window_Hooks &diagram_window();
// The drawing limit (v, h) in model units: the window's when it tells one, else the page grid's
// (the largest whole number of pages within 15999 pixels each way).
Point drawing_limit();
void reset_diagram_window();
