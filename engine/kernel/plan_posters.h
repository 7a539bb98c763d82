// The posters of the plan's entities: which positions have one, the range of values each lets pass
// quietly, and bringing them up to date after a step, asking a poster only when a value leaves its
// range.
#pragma once

#include "engine/kernel/plan_records.h"

namespace run_plan {

// Every poster to be asked at its next check (its range unknown).
[[gnu::noinline]] void forget_poster_ranges(Run_Plan &plan);
// The range each poster lets pass around the value its entity stands at, asked as the plan is
// built, so that the first step asks only the posters whose values leave theirs (a range holds
// whenever it is asked while no edit comes between).
void learn_poster_ranges(Run_Plan &plan);
// The positions whose entity has a poster (their ranges unknown), and their runs: a run ends
// where the positions part or one of the step's ranges ends.
void list_posters(Run_Plan &plan);
// Under Runge-Kutta the posters compare the value at the end of a step with the one it started
// with: kept before the first stage, in the record where the posters read it and in the plan.
void save_poster_starts(Run_Plan &plan, SInt32 from, SInt32 to);

} // namespace run_plan
