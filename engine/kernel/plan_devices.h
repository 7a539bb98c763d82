// The answers of the devices that may drive the plan's converters, kept between passes while the
// devices say they hold, so that a pass over quiet devices asks none of them.
#pragma once

#include "engine/kernel/plan_records.h"

#include <vector>

namespace run_plan {

// The start of a pass: drops the kept answers when the devices' change count moved (or the run
// is not stepping: initial values and pulses are set up then) and those whose watched value
// changed. True when every device position keeps its answer, so that the pass asks none.
bool devices_quiet(Run_Plan &plan);
// The schedule a quiet pass visits: without the positions whose device drives them, nor those
// left to an equation of one constant (the asking pass that kept the answer stored it).
const std::vector<SInt32> &quiet_schedule(Run_Plan &plan);
// The turn of a position a device may drive: kDriven when a device drives it now (at the
// recording substep its value becomes the device's, at the others it keeps its value, as
// evaluate_equation does), kEquation when its equation runs, kStopped when the run was stopped
// from inside the device. A kept answer is not asked again: a kept driven position still holds
// the value its device handed.
enum Device_Turn { kEquation, kDriven, kStopped };
Device_Turn device_turn(Run_Plan &plan, const Position &pos, SInt32 p);

} // namespace run_plan
