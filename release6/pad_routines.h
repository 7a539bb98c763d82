// Pad window routines of the release-6 configuration: whether a pad's object shows its page, the
// series of a graph under a point, the title of the page a pad shows, and the redraw of the pad
// of a window under a point.
#pragma once

#include "toolbox/quickdraw.h"
#include "toolbox/windows/windows.h"
#include "toolbox/types.h"

#include <string>

// 1 when the pad shows its page (its object present and the page shown), else 0.
SInt16 pad_object_shows_page(Handle pad);
// The first plotted series of the graph page whose legend rectangle holds the point; -1 when
// none or the page is not a live graph page.
SInt16 graph_series_at_point(Handle page, Point where);
// The title of the page the pad shows: with several pages "Page N " (string 16 of list 1006)
// first, then the pad's name, then a separator and the page's own title; drawn fitted to the
// title area when `draw`.
std::string compose_pad_page_title(Handle pad, bool draw);
// The pad of the window whose rectangle holds the local point, redrawn through a clip of its
// rectangle; null when none.
Handle pad_page_at_point(WindowPtr window, Point where);
