// The hover highlight that follows the mouse over the objects while the delete tool is current
// (and the candidates of the connector tool), the predicate of the stock-and-flow kinds, the rule
// for when the hover popup may show a variable's value, the small run graph inside that popup,
// and the autoscroll of a drag whose outline follows the mouse out of the content.
#pragma once

#include "toolbox/types.h"

constexpr SInt16 kHoverHighlight = 0x2; // of selection_state

// The kinds of the stock-and-flow diagram, with the text blocks that belong to it (serial 0).
bool is_model_diagram_kind(SInt16 index);

// Sets or clears the object's highlight and redraws it at once in the diagram window.
void set_object_hover_highlight(SInt16 index, bool on);
// The delete tool's highlight on an object: a knob, slider, switch or flash indicator through the
// devices, which highlight a group master's members with it; any other object alone.
void hover_highlight_object(SInt16 index, bool on);
// Moves the hover highlight to the object under a point of the diagram window (window pixels).
void update_hover_object(Point window_point);
SInt16 hover_object(); // -1 none
void reset_hover_object();

// Whether the hover popup may show the entity's value.
bool hover_value_allowed(SInt16 entity);
// The vertical range the small graph draws the entity's latest run in: its user range when that is
// in force, else the last run's; equal bounds widened by 1 each way. False without a run.
bool hover_graph_range(SInt16 entity, double *low, double *high);
// The entity's latest run as a small graph in the rectangle (window pixels of the current port).
void draw_hover_graph(SInt16 entity, const Rect &r);
// The hover graph's curve: the window point of sample i (i from 0); false for a sample that is
// not drawn (not finite, or no width per point).
bool hover_graph_point(const Rect &r, SInt32 i, double value, double minimum, double maximum,
                       SInt32 points_per_width, Point *out);

// While a drag's outline follows the mouse: scrolls the drawing window one line toward the mouse
// when it lies outside the content; `redraw_outline` erases and redraws the outline around it.
void autoscroll_diagram(void (*redraw_outline)() = nullptr);
