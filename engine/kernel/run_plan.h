// The compact execution form of a run: built once per run from the run order, it holds for each
// position of the order either a flat list of operations (operators, built-in calls through the
// evaluator's own routines, the jumps of conditionals, graphical functions) or nothing, in which
// case that entity goes through evaluate_entity and the token interpreter. It also holds the
// stocks' flow lists for the stock updates and cached pointers into the run histories. Results
// are the same as the interpreter's bit for bit: the same operations in the same order, the same
// NaN rules, the same routines with the same call states. Alike equations of a pass run side by
// side as a group, one column operation over all of them at a time (operands strided, listed,
// one constant or a constant per member; two-argument MIN and MAX, SMOOTH and SMOOTH3 inline, the
// last on their call states' cached addresses; a conditional without jumps or stateful calls in
// its arms computes both and selects). A member that nothing earlier in the order reads and that
// draws on no limited source is finished by its group; a flow with a limited source is finished
// at its own position, in order. The undefined-value check is one flag per group: when it is set,
// the pass goes on position by position so that every report comes at its own position. A pass
// visits only a schedule of group heads and positions finished alone; the stocks update by the
// shape of their links over index vectors.
//
// Storing: a plan that owns the values keeps the stored-point counts too, and records a step into
// the run's history store as one copy per span of positions whose columns follow one another
// (see engine/run/history.h); slots with arrays of their own, and the points a pause leaves
// pending, are stored one by one.
//
// Built-ins that read other entities (the N-flagged queries), discrete kinds and their flows,
// flows a device may drive, entities frozen or outside a partial run, or reading hidden inputs,
// go the slow way; so does everything in cycle-time mode and while a story is told.
//
// Devices: a converter a device may drive (one with a device bound or an Act's link to one) is
// a position of its own, never in a group; at its turn each pass asks whether a device drives it
// now and, at the recording substep, takes the device's value, as evaluate_equation would.
//
// Posters: after the evaluations of a step the plan brings the posters of its entities up to
// date (plan_update_posters), in order, asking a poster only when a value leaves the range the
// poster said it lets pass.
//
// Where the values live. When every position after the stocks is compact and no sector run is
// on, the plan keeps the hot state of the run in arrays of its own, indexed by order position:
// value, previous value, the Runge-Kutta stage-averaged rate and the stocks' step change (the
// stage increments are the stepper's flat array); its constants are set when it reads the
// records in and left alone by the passes. Otherwise it works on
// the entity records directly, as the interpreter does. The records are the program's record of
// truth wherever other code can look; a plan with its own arrays writes them back:
//   - at the end of every step (step_model, before the export line), unless the caller deferred
//     it with set_run_values_deferred; a step that leaves a pause pending writes back regardless;
//   - in flush_run_histories, which every run-history call, the end of a run (finish_run_pass),
//     saving a document and any edit of entities while running call first;
//   - before an entity goes through evaluate_entity in the middle of a step, and when a pass
//     hands a range to the interpreter (a story began); the stocks' values before a device's
//     value is taken (a group member's share reads its stock), and an entity's value and previous
//     value before its poster is asked;
//   - when the plan is discarded or rebuilt (a new run, a resumed pause, a sensitivity run).
// It reads the records back in when it is built (at the start of a run and when a paused run
// goes on, so edits made while paused are seen), after an entity went through evaluate_entity,
// and on its next use after flush_run_histories (whose caller may have edited entities).
#pragma once

#include "toolbox/types.h"

struct Run_Plan;

// Builds the plan for the current run order (after the initial values); replaces an older one.
// Without memory for it the run simply goes on through the interpreter.
void build_run_plan();
void discard_run_plan();
// The plan of the running order; null when none or when the order it was built for is gone.
Run_Plan *current_run_plan();
// Positions of the order the plan computes itself: compact equations and the stocks it
// integrates (the rest go through evaluate_entity).
SInt32 plan_compact_count(const Run_Plan *plan);
// True when the plan keeps the run's values in its own arrays.
bool plan_owns_values(const Run_Plan *plan);
// Whether every plan of a run will hold entity e at one value, *k, at every step: a converter
// whose equation is one finite constant and that no device can drive. The run's history keeps such
// an entity's run as that one value for as long as every value stored for it is that value.
bool entity_kept_constant(SInt16 e, double *k);

// Each answers false when the plan cannot do the work (the caller then does it the slow way,
// on the records, which the plan has brought up to date).
// Evaluates positions [from, to) of the order for the stepping phase; false when the run was
// stopped from inside an evaluation.
bool plan_evaluate_range(Run_Plan *plan, SInt32 from, SInt32 to, bool *stopped);
// Stores positions [from, to) in the run histories.
bool plan_record(Run_Plan *plan, SInt32 from, SInt32 to, SInt16 mode);
// The stock part of an Euler step; with copy_previous each stock first takes its value as its
// previous value (left out of plan_copy_previous).
bool plan_euler_stocks(Run_Plan *plan, bool copy_previous);
// One Runge-Kutta stage of the stocks (see step.cpp) and the final combination.
bool plan_rk_stocks(Run_Plan *plan, double *stages, int k, double weight, bool save_poster_start);
bool plan_rk_combine(Run_Plan *plan, double *stages, bool rk4);
// previous value = value for every position, or for every position after the stocks.
bool plan_copy_previous(Run_Plan *plan, bool leave_stocks);
// Evaluates positions stock_end .. order_length - 1 for a Runge-Kutta stage and keeps the stage
// averaged rates: rule 0 Heun, 1 the first, 2 a middle and 3 the last stage of Runge-Kutta 4.
bool plan_rk_stage(Run_Plan *plan, int rule, bool save_poster_start, bool *stopped);
// Brings the posters of the entities at positions [from, to) up to date for their values, in
// order, through Step_Services::update_entity_poster (the caller has checked that it is there),
// when posters fire; a poster is asked only when the value or the one it is compared with
// leaves the range that poster last said it lets pass quietly. Only the entities that had a
// poster when the plan was built are looked at: a range without them costs two comparisons.
// False when the plan is no longer usable (the caller goes through the records).
bool plan_update_posters(Run_Plan *plan, SInt32 from, SInt32 to);
// The same with the current plan (current_run_plan); false when there is none.
bool update_current_posters(SInt32 from, SInt32 to);
// Writes the plan's values back into the entity records (nothing when they live there already or
// nothing changed since the last write).
void plan_write_back(Run_Plan *plan);
// Run control's range tracking over a plan that owns the values: each position's running range
// (low, high) follows its value in the plan's arrays, and every valid entity outside the order
// on its record; false when the plan does not own the values (the caller walks the records).
bool plan_track_ranges(Run_Plan *plan);
