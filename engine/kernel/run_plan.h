// The compact execution form of a run: built once per run from the run order, it holds for each
// position of the order either a flat list of operations (operators on operand doubles and on the
// values of other entities, read through cached record pointers) or nothing, in which case that
// entity goes through evaluate_entity and the token interpreter. It also holds the stocks' flow
// lists for the stock updates and cached pointers into the run histories. Results are the same
// as the interpreter's bit for bit: the same operations in the same order, the same NaN rules.
//
// Equations with built-in calls or jumps, discrete kinds and their flows, entities driven by a
// device, frozen or outside a partial run, with a poster, or reading hidden inputs, go the slow
// way; so does everything in cycle-time mode and while a story is told.
#pragma once

#include "toolbox/types.h"

struct Run_Plan;

// Builds the plan for the current run order (after the initial values); replaces an older one.
void build_run_plan();
void discard_run_plan();
// The plan of the running order; null when none or when the order it was built for is gone.
Run_Plan *current_run_plan();
// Positions of the order the plan computes itself (the rest go through evaluate_entity).
SInt32 plan_compact_count(const Run_Plan *plan);

// Each answers false when the plan cannot do the work (the caller then does it the slow way).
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
// True when no stock of the plan has a poster (the step then skips their poster updates).
bool plan_without_stock_posters(const Run_Plan *plan);
