// Hit testing: which object of the current drawing lies under a window point. hit_test_objects
// decides for the whole drawing, trying the single selected object and what sits on top of it
// first (the connectors over a selected stock, its clouds, a selected flow by its route at zoom
// factors of 43 and above, its name), then the spatial grid; hit_test_object decides for one
// object by its kind, the tool and the expanded-containers mode; hit_test_pipe and pipe_point_at
// work on routes. Points are window pixels of the current drawing window; the shapes come from
// the geometry modules (object_bounds, selection_geometry, pipe_geometry, connector_sets).
#pragma once

#include "toolbox/quickdraw/region.h"
#include "toolbox/types.h"

constexpr SInt16 kFrameBorderBand = 16; // pixels of a picture frame's border that take clicks

// The object under the point, -1 none. `flows` lets model flows be hit on their routes, `names`
// the single selected object on its name label.
SInt16 hit_test_objects(Point where, bool flows, bool names);
// The object hit at the point when testing `index` (the object itself, or the device a linked
// slider or switch shows), -1 none.
SInt16 hit_test_object(Point where, SInt16 index, bool names);
// The button object 'N' under the point (window pixels), -1 none.
SInt16 button_at_point(Point where);
// A switch's control, window pixels: a lever's handle grown by 2, a box's frame inset by 2; empty
// for other objects and styles.
Rect switch_control_rect(SInt16 index);
// True when the connector is attached to the object (either end) and the point lies inside the
// object's circle, where the connector's drawn part has not begun: there the object takes the
// click, though at small zooms the connector's hit tolerance reaches that far.
bool connector_end_under(SInt16 connector, SInt16 object, Point where);
// True when the point lies on the route of a shown flow or process-layer pipe.
bool hit_test_pipe(Point where, SInt16 index);
// The position of the first route point within the pipe tolerance of the point, -1 none.
SInt16 pipe_point_at(SInt16 index, Point where);

// Text blocks: the rectangle their text is laid out in and the scroll bar's, window pixels; and
// the region that takes clicks within `bounds` (the border band, the text, the scroll bar and the
// margin around the text, not the blank inside of the frame). The caller disposes the region;
// null when memory is short.
Rect tblock_text_rect(SInt16 index);
Rect tblock_scroll_bar_rect(SInt16 index); // empty without a scroll bar
RgnHandle tblock_hit_region(SInt16 index, const Rect &bounds);

// While a single process-layer node is dragged, hidden and ineligible objects are hit as well.
void set_node_drag_hits(bool on);
