// Where the run plan's values live while it owns them, and keeping the entity records, the record
// of truth, up to date with them: reading the records in, writing them back, the plan held for the
// running order and the checks every pass makes on entering.
#pragma once

#include "engine/kernel/plan_records.h"

#include <memory>

namespace run_plan {

// The plan of the current run, if any (usable or not).
extern std::unique_ptr<Run_Plan> g_plan;

// Whether the members of every span share their count (they part when a pause leaves the flows
// and the rest at different points, or when a point was stored elsewhere).
void check_spans(Run_Plan &plan);
// Records -> plan arrays.
void read_in(Run_Plan &plan);
// Plan arrays -> records.
void write_back(Run_Plan &plan);
// Whether a story is being told; whether the run goes on past undefined values unreported.
bool story_on();
bool keep_running();
// The plan belongs to the order that is running (a later order could reuse the handle's address,
// so its generation and shape are compared too).
bool usable(const Run_Plan *plan);
// A pass stopped the run (its order is gone, so the plan is no longer usable): the values it
// holds, those of this step up to the stop among them, go into the records, which stay while
// the entity table does, as the interpreter would have left them there.
void keep_values_of_stopped_run(Run_Plan &plan);
// The start of every pass: usable, with the records' changes read in.
bool enter(Run_Plan *plan);
// The records are to be read in before the plan's next use (they may change meanwhile); their
// stored-point counts hold until then.
void mark_stale(Run_Plan &plan);
// A pass hands its work to the interpreter, which works on the records.
void hand_over(Run_Plan &plan);
// The run's value keeper is the plan's: its flush and its stored-point counts.
void note_counts_moved();

} // namespace run_plan
