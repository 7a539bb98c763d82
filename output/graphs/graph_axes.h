// The measuring parts of a graph page: the axes with their ticks and the grid of the plot area,
// the value labels of the vertical scales (stacked per position, equal scales labelled once with
// a bracket beside their curve numbers), and the curve numbers written along the curves.
#pragma once

#include "toolbox/types.h"

// The axes, grid lines and tick marks around the plot area.
void draw_axes_and_grid(Handle page, const Rect &plot);
// The value labels of the vertical scales with their curve numbers and brackets; nothing when
// the page hides its scales.
void draw_scale_labels(Handle page, const Rect &plot);
// The curve numbers at their slots in each division of the time axis.
void draw_page_curve_numbers(Handle page);

// --- Measures shared with the page drawing ---
SInt16 graph_label_size(Handle page);  // 6, 9, 12 or 16 by the pad's width
SInt16 graph_axis_pen(Handle page);    // max(1, h(2))
SInt16 graph_tick_length(Handle page); // h(4)
SInt16 graph_divisions(Handle page);   // 6 with six divisions, else 5
bool graph_labels_fit(Handle page);
// The colour of axes and page texts: index 0 on a black page, else 1 (while colours show).
SInt16 graph_axis_colour(Handle page);
void set_graph_axis_colour(Handle page);
