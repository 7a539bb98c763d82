/*
 * Keeps the single table of window hooks and answers the drawing limit from the page grid without
 * one.
 */
#include "diagram/geometry/diagram_window.h"

#include "shell/printing/page_grid.h"

namespace {
Diagram_Window_Hooks g_window{};
}

Diagram_Window_Hooks &diagram_window() { return g_window; }

void reset_diagram_window() { g_window = {}; }

Point drawing_limit()
{
    if (g_window.drawing_limit)
        return g_window.drawing_limit();
    return Point{page_grid().limit_height, page_grid().limit_width};
}
