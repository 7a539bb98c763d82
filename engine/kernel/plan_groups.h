// Gathering the run plan's alike positions into groups that run side by side, one column operation
// over all members at a time (see Group), and the column operations of each group.
#pragma once

#include "engine/kernel/plan_records.h"

namespace run_plan {

// Gathers the positions of each range into groups (only while the plan owns the values, so that
// nothing but the plan writes them during a pass).
void form_groups(Run_Plan &plan);

} // namespace run_plan
