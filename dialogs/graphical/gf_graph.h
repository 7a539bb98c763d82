// The graph of the graphical-function page: the mapping between values and pixels (13 points
// shown, 20 pixels apart, over the grid picture), the curve drawn as lines or as steps, drawing it
// with the mouse with skipped points filled in on a straight line, scrolling by the scroll bar and
// past the edges while drawing, the all-points overview while the option key is held, and the
// step/continuous switch.
#pragma once

#include "toolbox/controls/controls.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/events.h"
#include "toolbox/types.h"

// --- Values and pixels ---
// The scale from the output range (a zero span counts as a span of 1).
void gf_recompute_scale();
// The pixel height of an output value, and the output of a pointer height (brought into the graph).
SInt32 gf_y_pixel(double value);
double gf_value_at_pixel(SInt32 v);
SInt32 gf_clamp_pointer(SInt32 v);
// x and y pixels of every point from the working table; the step variant levels the last point's
// pixel and marks the saved last point stale.
void layout_gf_pixels_line();
void layout_gf_pixels_step();
// The point interval under pixel h: -1 left of the first visible point; see the page's rules.
SInt16 gf_interval_at(SInt32 h);

// --- Drawing ---
void draw_gf_graph(DialogPtr dialog, SInt16 item); // the user item 7
void redraw_gf_graph();
void draw_gf_range_labels();
void draw_gf_overview();      // enters the all-points view
void draw_gf_visible_curve(); // leaves it
void rescale_gf_outputs();    // after an output bound changed

// --- Editing points ---
void set_gf_point_from_pixel(SInt16 i, SInt32 v);
void set_gf_bar_from_pixel(SInt16 i, SInt32 v);
// Item 7: the curve drawn with the mouse from the mouse-down `event`.
void gf_graph_click(const EventRecord &event);

// --- Scrolling ---
// The graph, the scroll bar and the list scrolled by n points (n > 0 towards the start).
void gf_scroll_points(SInt16 n);
void scroll_gf_view(SInt16 n); // the graph alone
void scroll_gf_view_while_drawing(SInt16 direction);
void set_gf_exposed_point(SInt16 direction, SInt32 v);
void track_gf_scroll_bar(Point where);
void h_bar_click(ControlHandle control, SInt16 part);
// The scroll bar's range and activity for the count.
void gf_update_scroll_bar();

// --- The switch ---
void gf_switch_click();
void switch_gf_to_step_mode();
void switch_gf_to_line_mode();
void draw_icon(DialogPtr dialog, SInt16 item); // the user item 19
