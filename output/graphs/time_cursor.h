// The two mouse-tracking loops of a graph page: the time cursor, a vertical line that follows the
// mouse across the plot and reads out the time and each curve's value under it (it also drops
// and moves annotations), and the drawing of a user-curve page's curve 2 with the mouse. Both map
// the mouse's horizontal position to a time point by the same geometry.
#pragma once

#include "toolbox/types.h"

// The time axis in the pad's stored rectangle: pixels per time point, the point indexes at the
// axis's two ends and the plot's left pixel. A page of fewer than two points or without an axis
// span gets no division by zero.
struct Time_Axis_Geometry {
    double pixels_per_point = 1;
    double first_index = 0;
    double last_index = 0;
    double left = 0;
};
Time_Axis_Geometry time_axis_geometry(Handle page);
// The point index under stored horizontal position h, within the axis's points.
SInt16 time_index_at(Handle page, const Time_Axis_Geometry &geometry, SInt16 h);
// The time of point index i: run start + (stop - start) x i / (points - 1); the run's start with
// fewer than two points.
double graph_point_time(Handle page, SInt32 i);

// Follows the mouse while the button is held from `where` (local). With `on_points` the line
// snaps to the points and only the first selected curve's value is read out; with `annotate` an
// annotation is added to that curve on release, and an unlocked page locks itself. Answers the
// point index where the button was let go.
SInt16 track_time_cursor(Handle page, Point where, bool on_points, bool annotate);
// One step of the cursor in the current port: the line (and mark) at `from` is taken away, drawn
// at `to`, and the read-out redrawn when the point changed.
struct Time_Cursor_Place {
    SInt16 index = 0; // the time point
    SInt16 h = 0;     // where the line stands (window pixels)
};
void move_time_cursor(Handle page, const Time_Cursor_Place &from, const Time_Cursor_Place &to, bool on_points);
// The values the read-out shows at point `index`: one per legend item, false where none is
// stored yet.
bool readout_value(Handle page, SInt16 curve, SInt16 index, double *value);

// Draws curve 2 of a user-curve page while the button is held, from a copy of curve 1 unless
// the page keeps its drawn curve. Answers whether a point changed (the pad is then invalidated).
bool draw_user_curve(Handle page, Point where);
