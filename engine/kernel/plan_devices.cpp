#include "engine/kernel/plan_devices.h"

#include "engine/kernel/plan_values.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "store/model/numbers.h"
#include "store/model/services.h"

#include <algorithm>

namespace run_plan {

namespace {

void forget_device_answers(Run_Plan &plan)
{
    if (plan.devices_kept == 0 && plan.device_watches.empty())
        return;
    std::fill(plan.device_kept.begin(), plan.device_kept.end(), kNotKept);
    std::fill(plan.watch_of.begin(), plan.watch_of.end(), -1);
    plan.device_watches.clear();
    plan.devices_kept = 0;
    plan.quiet_schedule_made = false;
}

void drop_device_answer(Run_Plan &plan, SInt32 p)
{
    if (plan.device_kept[size_t(p)] == kNotKept)
        return;
    plan.device_kept[size_t(p)] = kNotKept;
    --plan.devices_kept;
    plan.quiet_schedule_made = false;
}

// Whether position p's device says its next answer will hold (asked before the answer, so that
// a pulse that ends in it is not kept); *watch as device_steady gives it. The pass's start set
// device_seen only while stepping with the entry installed.
bool device_answer_holds(Run_Plan &plan, const Position &pos, SInt16 *watch)
{
    *watch = -1;
    return plan.device_seen_set && evaluator_services().device_steady(pos.index, watch);
}

// Keeps what position p's device answered; a watched entity outside the order leaves it unkept.
void keep_device_answer(Run_Plan &plan, SInt32 p, UInt8 answer, SInt16 watch)
{
    if (!run_order_state().run_order || plan.device_kept[size_t(p)] != kNotKept)
        return;
    if (watch >= 0) {
        const SInt32 at = size_t(watch) < plan.position_of.size() ? plan.position_of[size_t(watch)] : -1;
        const double *source = at >= 0 ? plan.positions[size_t(at)].v : nullptr;
        if (!source)
            return;
        size_t i = 0;
        while (i < plan.device_watches.size() && plan.device_watches[i].source != source)
            ++i;
        if (i == plan.device_watches.size())
            plan.device_watches.push_back(Device_Watch{source, *source});
        else if (!same_bits(plan.device_watches[i].seen, *source))
            return; // it moved since the pass began: asked again at the next
        plan.watch_of[size_t(p)] = SInt32(i);
    }
    plan.device_kept[size_t(p)] = answer;
    ++plan.devices_kept;
    plan.quiet_schedule_made = false;
}

} // namespace

// The start of a pass: drops the kept answers when the devices' change count moved (or the run
// is not stepping: initial values and pulses are set up then) and those whose watched value
// changed. True when every device position keeps its answer, so that the pass asks none.
bool devices_quiet(Run_Plan &plan)
{
    if (plan.device_positions == 0)
        return false;
    if (g_run_clock.run_phase != kPhaseStepping || !evaluator_services().device_steady) {
        forget_device_answers(plan);
        plan.device_seen_set = false;
        return false;
    }
    const UInt32 count = device_change_count();
    if (!plan.device_seen_set || count != plan.device_seen) {
        forget_device_answers(plan);
        plan.device_seen = count;
        plan.device_seen_set = true;
        return false;
    }
    for (size_t i = 0; i < plan.device_watches.size(); ++i) {
        Device_Watch &w = plan.device_watches[i];
        if (same_bits(*w.source, w.seen))
            continue;
        w.seen = *w.source; // the answers that followed it are asked again, and follow it from here
        for (size_t p = 0; p < plan.watch_of.size(); ++p)
            if (plan.watch_of[p] == SInt32(i)) {
                plan.watch_of[p] = -1;
                drop_device_answer(plan, SInt32(p));
            }
    }
    return plan.devices_kept == plan.device_positions;
}

// The schedule a quiet pass visits: without the positions whose device drives them, nor those
// left to an equation of one constant (the asking pass that kept the answer stored it).
const std::vector<SInt32> &quiet_schedule(Run_Plan &plan)
{
    if (!plan.quiet_schedule_made) {
        plan.quiet_schedule.clear();
        for (SInt32 p : plan.schedule) {
            const UInt8 kept = plan.device_kept.empty() ? UInt8(kNotKept) : plan.device_kept[size_t(p)];
            if (kept != kKeptDriven && !(kept == kKeptEquation && plan.positions[size_t(p)].undriven_constant))
                plan.quiet_schedule.push_back(p);
        }
        plan.quiet_schedule_made = true;
    }
    return plan.quiet_schedule;
}

Device_Turn device_turn(Run_Plan &plan, const Position &pos, SInt32 p)
{
    if (const UInt8 kept = plan.device_kept[size_t(p)]; kept != kNotKept)
        return kept == kKeptDriven ? kDriven : kEquation;
    SInt16 watch = -1;
    const bool holds = device_answer_holds(plan, pos, &watch);
    Evaluator_Services &services = evaluator_services();
    if (!services.device_drives || !services.device_drives(pos.index)) {
        if (holds)
            keep_device_answer(plan, p, kKeptEquation, watch);
        return kEquation;
    }
    if (!device_value_taken_now() || !services.device_value)
        return kDriven;
    // A group member's share is of its master's stock, read in the stock's record.
    if (plan.flat && !plan.stocks_shown) {
        for (SInt32 q = 0; q < plan.stock_end; ++q)
            if (entity_struct *x = plan.positions[size_t(q)].x)
                x->value = plan.value[size_t(q)];
        plan.stocks_shown = true;
    }
    const double v = services.device_value(pos.index);
    if (!run_order_state().run_order)
        return kStopped;
    if (plan.stale) // the device flushed the run histories, and their caller may edit entities
        read_in(plan);
    plan.dirty = true;
    *pos.v = v;
    if (holds)
        keep_device_answer(plan, p, kKeptDriven, watch);
    return kDriven;
}

} // namespace run_plan
