// The two page arrows at the top left of a page view's drawing window: they step back and forward
// through the current Act's Panels (view mode 3), Scenes (4 and 5) or sequence (6). An arrow acts
// only where there is a page that way; a press is shown pressed while the mouse holds it.
#pragma once

#include "toolbox/types.h"
#include "toolbox/windows/windows.h"

// Reads the arrow images from the resource file (once, when the diagram tools start).
void load_page_arrow_images();
// The arrows' band, boxes and hit areas for the drawing's top margin.
void layout_page_arrows();
// Draws both arrows in a page view's window, each in its released or inactive form.
void draw_page_arrows(WindowPtr window);
// A press at the point (window coordinates): true when it was on an active arrow, whether or not
// it was released there; released on it, the view steps one page.
bool track_previous_page_arrow(Point where);
bool track_next_page_arrow(Point where);
void install_page_arrows();
