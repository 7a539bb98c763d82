// The compact execution form of a run: built once per run from the run order, it holds for each
// position of the order either a flat list of operations (operators on operand doubles and on the
// values of other entities, read through cached record pointers) or nothing, in which case that
// entity goes through evaluate_entity and the token interpreter. It also holds the stocks' flow
// lists for the Euler update and cached pointers into the run histories. Results are the same
// as the interpreter's bit for bit: the same operations in the same order.
#pragma once

#include "toolbox/types.h"

struct Run_Plan;

// Builds the plan for the current run order (after the initial values); replaces an older one.
void build_run_plan();
void discard_run_plan();
// The plan of the running order; null when none or when the order it was built for is gone.
Run_Plan *current_run_plan();

// Each answers false when the plan cannot do the work (the caller then does it the slow way).
// Evaluates run-order position p for the current phase.
bool plan_evaluate(Run_Plan *plan, SInt32 position);
// Stores positions [from, to) in the run histories.
bool plan_record(Run_Plan *plan, SInt32 from, SInt32 to, SInt16 mode);
// The stock part of an Euler step.
bool plan_euler_stocks(Run_Plan *plan);
// previous value = value for every position.
bool plan_copy_previous(Run_Plan *plan);
