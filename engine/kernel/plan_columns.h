// Running a group's column operations over all its members, and finishing the members it may.
#pragma once

#include "engine/kernel/plan_records.h"

namespace run_plan {

// The operations of every member of group g, column operation by column operation: the same work
// as run_ops on each member. Finishes the members it may (see Group) and leaves the others'
// results in plan.results. True when some member is undefined and report is set: every member's
// result is then in plan.results for the report at its own position.
bool run_group(Run_Plan &plan, const Group &g, bool report);

} // namespace run_plan
