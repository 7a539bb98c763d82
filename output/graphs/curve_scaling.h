// The scales of graph curves and their plotted positions. Each curve maps values to pixels by
// its own scale (scale_min at pixel scale_base, scale_factor pixels per unit), computed in the
// pad's stored coordinates; the positions are kept in the curve's pixels array, so that drawing
// never converts a value. Positions are always within -16000 .. 16000.
#pragma once

#include "store/model/reference.h"
#include "toolbox/types.h"

#include <cstddef>

constexpr SInt16 kPixelLimit = 16000;

// --- Geometry ---
// The plot area in window coordinates: T + v(25) .. B - v(50) by L + h(85) .. R - h(11) of the
// pad rectangle, the centred square of that height on a scatter page.
Rect plot_rect(Handle page);
// The pad rectangle of the page in window coordinates.
Rect graph_pad_rect(Handle page);

// --- Scales ---
// The lowest minimum and highest maximum of the scale ranges of every curve of a bar graph (bars
// share one scale; the first curve of a multi-run page), or of the curves selected in the open
// define dialog on other pages; both 0 when no curve counts.
void bar_graph_range(Handle page, double *minimum, double *maximum);
// Sets curve n's scale from its scale range and the pad's stored rectangle; nothing when its
// variable is gone, unless it is the user's curve.
void compute_curve_scale(Handle page, SInt16 n);
// The pixel of a value on curve n's scale, truncated and limited to -16000 .. 16000; -16000 for
// a value that gives no number.
SInt16 graph_value_to_pixel(Handle page, SInt16 n, double value);
double graph_pixel_to_value(Handle page, SInt16 n, SInt16 pixel);

// --- Plotting ---
struct Curve_Type;
// The points the curve's pixels array holds.
SInt32 pixel_capacity(Curve_Type &c);
// Recomputes curve n's scale and the positions of its points from its own values or its stored
// run; nothing for a gone variable or run.
void replot_curve(Handle page, SInt16 n);
// Plots the newest stored value of curve n during a run.
void plot_newest_point(Handle page, SInt16 n);
// A curve that follows the run, as plot_newest_point looks it up: its variable and stored run,
// how its point count is asked, and where its points lie in the run's history (null: nowhere, so
// every point is undefined). The address holds while run_history_generation stays the same and
// the curve keeps its variable and run.
struct Followed_Curve {
    SInt16 n = 0;
    Model_Index variable{};
    SInt16 run = -1;
    const SInt16 *count = nullptr; // the stored points of the variable's current run
    bool pending = false; // while paused, the point the pause leaves pending counts too
    bool bar = false;     // the page is a bar graph: its first point is 0
    Handle pixels = nullptr; // the curve's pixels (made afresh, never resized, when the page is prepared)
    SInt32 capacity = 0;     // the points they hold
    const double *values = nullptr;
    SInt32 stride = 1, points = 0;
};
// Whether curve n of the page takes a point after each step (false for a gone variable or run),
// with what plotting it needs in *out.
bool follow_curve(Handle page, SInt16 n, Followed_Curve *out);
// Plots the newest stored value of each followed curve of the page, as plot_newest_point does;
// `paused`: the run is paused. The curves must still be the page's and hold what was noted.
void plot_followed_points(Handle page, const Followed_Curve *curves, size_t count, bool paused);
// After the scale settings of a variable changed: its curves on every unlocked page are
// replotted and the pads showing them redrawn.
void rescale_entity_curves(SInt16 entity);
// When a run stops: the curves whose scales follow the run are replotted and their pads redrawn.
void rescale_graphs_after_run();

// --- Page kinds ---
bool graph_is_user_curve_page(Handle page); // the user_curve bit
bool graph_is_user_curve(Handle page, SInt16 n); // curve 2 of such a page
