// The graph pages while a model runs: after each time step every curve gets its newest point, and
// the pages on screen draw just the new segment of each curve (with the curve numbers of plain
// time graphs written along them as the run passes each division), without redrawing the page.
// Run control calls in at the start of a run, after each step, on pause, resume and stop, and when
// the run ends.
#pragma once

#include "toolbox/types.h"

// By the engine's evaluation phase: 0 the start of a run (pages replotted, their first point),
// 1 after a time step (the new points drawn, none at or beyond stop + DT/2), 3 the pass made when
// a run is set up paused (pages replotted from the stored values).
void update_graphs_for_step();
// After a time step: one more point on every page, drawn on the pages that show.
void draw_new_graph_points();
// A run set up paused: the number of time points already plotted.
void set_graph_plot_position(SInt32 position);
// The run ended: the run's curve-number regions and label slots go, and the curves whose scales
// follow the run are replotted and redrawn.
void finish_graphs_after_run();

// The time points of the current run so far, and the division of the time axis reached.
SInt32 graph_point_count();
SInt32 graph_label_slot();
