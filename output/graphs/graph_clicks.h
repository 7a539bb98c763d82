// What a press on a graph page does, by tool: the pointer selects curves by their legend items
// and the time label, prints or clears the page from its footer icons and opens the define
// dialog with a double click; the delete tool deletes a curve from its legend item or clears the
// page from its plot; the colour tool recolours a curve or the page. Also the Edit commands that
// reach a graph page and the growing of a graph pad's window.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/types.h"
#include "toolbox/windows/windows.h"

// Graph pad windows are at least this size.
constexpr SInt16 kGraphWindowMinWidth = 210, kGraphWindowMinHeight = 128;
// Loop pad windows at least this size.
constexpr SInt16 kLoopWindowMinWidth = 200, kLoopWindowMinHeight = 188;

// A press on the page (the pad's port current, the point in event->where global).
void click_graph_page(Handle page, const EventRecord *event);
// The menus a graph page sets when its pad becomes active, and gives back when it goes inactive.
void activate_graph_page(Handle page, bool active);
// The curve whose scale labels a press (tracked to its release) is on; -1 none.
SInt16 scale_label_at_point(Handle page, Point local);
// The delete tool on a curve's scale labels: a user or fixed scale goes back to an automatic one.
// True when something changed.
bool reset_curve_scale(Handle page, SInt16 curve);
// Legend items: one per curve, one only on a multi-run or scatter page with curves.
SInt16 legend_count(Handle page);
// Edit Select All: every curve, only the first on a multi-run or scatter page.
void select_all_curves(Handle page);
// Edit Clear: the selected curves go (a scatter page's pair together); nothing on a multi-run page.
void delete_selected_curves(Handle page);
// Edit Copy: the page as a picture on the clipboard.
void copy_graph_page(Handle page);
// Grows a graph or loop pad's own window from a press on its size box, never below its kind's
// minimum size.
void grow_graph_pad_window(Handle pad, Point where);

// Fills the graph entries of the pads' page seams.
void install_graph_clicks();
