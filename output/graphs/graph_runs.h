// Graph pages across runs: what every graph page of the document does when a run starts or the run
// settings change (the number of time points, the horizontal pixel of each point, the copy of the
// run's start, stop and time unit, fresh point arrays per curve), how multi-run pages are reset to
// one curve, how pages are cleared, how a deleted or renamed variable reaches the pages, and the
// binding of multi-run pages to the sensitivity summary page that documents their runs.
#pragma once

#include "toolbox/types.h"

// The preparation flag: a run starts (run control), or the run settings changed (the time specs,
// the preferences, the graph define dialog, drawing a user curve).
enum : SInt16 { kPrepareSettings = 1, kPrepareRun = 2 };

// A page holds at most this many time points (its counts are 16-bit).
constexpr SInt32 kMaxGraphPoints = 32767;

// The time points of a run from start to stop, both ends included: trunc((stop - start) / DT +
// 1.5); 0 when the document has no graph page or the run settings give no count.
SInt32 points_per_run();
// The same count from given settings; 0 when DT is not positive or the count is not a number.
SInt32 points_for_specs(double start, double stop, double dt);

// Prepares every graph page of the document; true when the document has a graph page that was
// prepared. A count above kMaxGraphPoints is refused with a message: no page is prepared.
bool prepare_graphs_for_run(SInt16 flag);
void prepare_graph_for_run(Handle page, SInt32 points, SInt16 flag);
// The horizontal pixel of every time point from the time axis and the pad's stored rectangle.
void compute_x_pixels(Handle page);
// Empties the drawn curve (curve 2) of a user-curve page.
void reset_user_curve(Handle page);
// The page follows a new size or new run settings without being invalidated: time points, every
// curve replotted, the curve-number region reset while a run goes; relayout_graph_page
// invalidates the pad too.
void relayout_embedded_graph_page(Handle page);
// The user-curve converter's time points follow the run: run start + i x DT for every point.
void set_user_curve_times(Handle page);
void relayout_graph_page(Handle page);

// --- Clearing and resetting ---
void clear_all_graphs(Handle book);
// The clear command of one page; a locked page is never cleared.
void clear_graph(Handle page);
void reset_multi_run_graphs();
// A multi-run page goes back to one curve (one pair on a scatter page) with run -1.
void reset_multi_run_graph(Handle page);

// --- Questions before the run settings change ---
bool any_user_curve_page();
// Some unlocked multi-run graph page holds a curve (the graph half of the question).
bool any_multi_run_graph_in_use();

// Each curve's automatic range becomes its fixed range (a page that locks itself keeps its scales).
void freeze_curve_ranges(Handle page);

// --- Variables ---
// While a variable is deleted: its curves go (a scatter page showing it loses every curve).
void remove_entity_from_graphs(SInt16 entity);
// A variable got a new name: the labels of every page showing it are invalidated.
void refresh_graphs_of_entity(SInt16 entity);

// --- Sensitivity summary pages ---
// A locked graph page holding sensitivity runs is bound to summary page `page`.
bool graph_keeps_sense_page(SInt16 page);
// A graph page other than `except` is bound to summary page `page`.
bool graph_refers_to_sense_page(SInt16 page, Handle except);
// Every graph page bound beyond `last` is bound to `last`.
void clamp_graph_sense_pages(SInt16 last);
// Multi-run pages bound to summary page `page` lose their later runs and the binding.
void clear_graph_sensitivity_runs(SInt16 page);
// Graph pages bound to summary page `page` are unbound (no page, no sensitivity runs) and redrawn;
// their curves stay.
void unbind_graph_sense_page(SInt16 page);
