// Ovens: fill while the door is open, close when full or when the fill time has passed, cook for
// the cook time, then release the whole content through the outflow in one step.
#include "engine/discrete/batch_chain.h"
#include "engine/discrete/cycle_time.h"
#include "engine/discrete/discrete_stocks.h"
#include "engine/discrete/ovens.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "store/model/links.h"
#include "store/model/numbers.h"

#include <algorithm>
#include <cmath>

using discrete::rec;
using discrete::in_link;
using discrete::flow_source;
using discrete::flow_sink;
using discrete::dt;
using discrete::cycle_time_mode;
using discrete::phase;
using discrete::acts_now;
using discrete::conversion_factor;
using discrete::equation_value;
using discrete::new_batch_appended;
using discrete::unlink_batch;
using discrete::dispose_batch;
using discrete::arrival_rate;
using discrete::settle_arrival;
using discrete::stood_halted;

namespace {

// The cooking clock lives in this parameter slot; for an oven, go by these accessors and not by
// the slot's name.
double &cook_timer(entity_struct *z)
{
    return z->stock_params[kParamRkRate];
}

double &fill_timer(entity_struct *z)
{
    return z->stock_params[kParamStepChange];
}

double &cook_time(entity_struct *z)
{
    return z->stock_params[kParamInflowLimit];
}

// A fill time shorter than one DT counts as one DT, the shortest span the fill timer can measure.
double effective_fill_time(const entity_struct *z)
{
    double fill = z->stock_params[kParamRoom];
    return fill < dt() ? dt() : fill;
}

// What the first inflow brings in one DT, in the oven's units: rate 4, factor 2 and DT 0.25 give
// 2. Without an inflow it is 0.
double first_inflow_arrival(const entity_struct *z)
{
    entity_struct *in = rec(in_link(z, 0));
    if (!in)
        return 0;
    double factor = conversion_factor(in);
    double a = arrival_rate(in);
    return dt() * (factor != 1 ? a * factor : a);
}

void raise_cook_time(entity_struct *z)
{
    // Written as a negated comparison so that a cook time that is not a number is raised to DT as
    // well.
    if (!(cook_time(z) >= dt()))
        cook_time(z) = dt();
}

// The state machine, repeated until it rests; with intake in phase 1. Answers the rate taken in
// from the first inflow (0 when the door was closed).
double run_states(SInt16 oven, bool intake)
{
    // gf_mode is 0 while the door is open, 1 while cooking and 2 when the load is ready to leave.
    // Three rounds suffice, because one call can at most clear a load, fill and start to cook.
    entity_struct *z = rec(oven);
    const double step = dt();
    const double capacity = z->stock_params[kParamCapacity];
    const bool has_outflow = z->out_link_count > 0;
    double taken = 0;
    for (int round = 0; round < 3; ++round) {
        if (z->gf_mode == 2) {
            if (!has_outflow)
                return taken;
            // carry_head_batch has already copied the items into the outflow's batch, so the
            // oven's own batch can go.
            if (cycle_time_mode() && z->queue) {
                Handle head = z->queue;
                unlink_batch(head, z);
                dispose_batch(head);
            }
            z->value = 0;
            z->gf_mode = 0;
            // The door opens in the same call, so the arrival of this step is not lost.
            continue;
        }
        if (z->gf_mode == 0) {
            if (intake) {
                double arrival = first_inflow_arrival(z);
                const double before = z->value;
                bool cut = false;
                if (z->in_link_count > 0)
                    z->value += arrival;
                if (z->value < 0) {
                    z->value = 0;
                    cut = true;
                }
                if (std::isfinite(capacity) && z->value > capacity) {
                    z->value = capacity;
                    cut = true;
                }
                if (cycle_time_mode() && z->in_link_count > 0 && arrival > 0)
                    merge_arrival(z, rec(in_link(z, 0)), arrival);
                if (entity_struct *in = rec(in_link(z, 0))) {
                    taken = arrival_rate(in);
                    const double factor = conversion_factor(in);
                    // When the content was cut, the rate is worked back from what really went in:
                    // content 8, capacity 10, DT 0.5, factor 2 and rate 4 would add 4, but 2 fit,
                    // so the answer is 2 / (0.5 * 2) = 2.
                    if (cut && std::isfinite(factor) && factor != 0)
                        taken = std::max(0.0, (z->value - before) / (step * factor));
                }
                intake = false;
            }
            // The fill clock stands still while the oven is empty.
            if (z->value != 0)
                fill_timer(z) += step;
            double fill = effective_fill_time(z);
            bool full = std::isfinite(capacity) && z->value >= capacity;
            // An infinite fill time never closes the door; then only a finite capacity can.
            bool timed_out = std::isfinite(fill) && fill_timer(z) >= fill;
            if (!full && !timed_out)
                return taken;
            // Control falls through to the cooking branch, so the closing step counts as the first
            // cooking step: cook time 1 with DT 0.25 is over at the fourth count.
            z->gf_mode = 1;
            fill_timer(z) = 0;
        }
        if (z->gf_mode == 1) {
            cook_timer(z) += step;
            if (cook_timer(z) >= cook_time(z) && has_outflow) {
                cook_timer(z) = 0;
                // The state rests here until the next call, so that oven_outflow can release the
                // content before it is cleared. Without an outflow the oven goes on cooking.
                z->gf_mode = 2;
            }
            return taken;
        }
    }
    return taken;
}

} // namespace

void start_oven_step(SInt16 oven)
{
    entity_struct *z = rec(oven);
    if (!z)
        return;
    const SInt32 p = phase();
    SInt16 outflow = first_out_link(oven);
    bool take = p == kPhaseInitialising || p == kPhaseFinalPass;
    // Foresees whether this step's intake will close the door, because the cook time has to be
    // read from the outflow's equation before run_states starts to cook. A load about to leave
    // counts as 0. Content 7 with arrival 3 and capacity 10 closes; so does a fill timer that
    // reaches the fill time.
    if (!take && z->gf_mode != 1) {
        double e = z->gf_mode == 2 ? 0 : z->value;
        double a = first_inflow_arrival(z);
        double timer = fill_timer(z) + (a + e != 0 ? dt() : 0);
        double capacity = z->stock_params[kParamCapacity];
        double fill = effective_fill_time(z);
        take = (std::isfinite(capacity) && capacity <= a + e) || (std::isfinite(fill) && fill <= timer);
    }
    if (take && outflow >= 0) {
        double t = equation_value(outflow);
        z = rec(oven);
        // The final pass evaluates the equation but leaves the stored cook time alone.
        if (p != kPhaseFinalPass)
            cook_time(z) = t;
    }
    raise_cook_time(z);
}

void run_oven(SInt16 entity)
{
    entity_struct *z = rec(entity);
    if (!z || !acts_now())
        return;
    const SInt32 p = phase();
    if (p == kPhaseInitialising) {
        evaluate_equation(entity);
        z = rec(entity);
        if (z->value < 0)
            z->value = 0;
        cook_timer(z) = 0;
        fill_timer(z) = 0;
        z->gf_mode = 0;
        stood_halted(z) = 0;
        if (cycle_time_mode()) {
            empty_batch_chain(entity);
            if (z->value > 0) {
                double content = z->value;
                new_batch_appended(content, z);
            }
        }
        // No intake at the start, but initial content already counts: an oven that begins full
        // closes at once.
        run_states(entity, false);
        return;
    }
    if (p == kPhaseFinalPass) {
        evaluate_equation(entity);
        SInt16 outflow = first_out_link(entity);
        // Evaluated for its effect; the result is not used.
        if (outflow >= 0)
            equation_value(outflow);
        z = rec(entity);
        raise_cook_time(z);
        if (cycle_time_mode())
            discard_batches(entity);
        return;
    }
    // As a conveyor: after a step that stood halted nothing arrived and nothing left; an intake
    // after a step that moved completes that step even when the oven is halted now, so that what
    // the inflow brought is taken in and a load that left is cleared.
    if (stood_halted(z)) {
        // Tells the inflow that nothing was taken; timers and state stay as they were.
        settle_arrival(in_link(z, 0), 0);
        return;
    }
    // Reports back the rate that was really taken in, 0 behind a closed door.
    settle_arrival(in_link(z, 0), run_states(entity, true));
}

void limit_into_oven(SInt16 flow)
{
    entity_struct *x = rec(flow);
    if (!x || phase() == kPhaseFinalPass || !acts_now() || (x->eval_state & kRunFlagSinkOutside))
        return;
    SInt16 oven = flow_sink(flow);
    entity_struct *z = rec(oven);
    if (!z || z->kind != 'z')
        return;
    // A cooking or halted oven accepts nothing.
    if (z->gf_mode == 1 || is_halted(oven)) {
        x->value = 0;
        return;
    }
    const double capacity = z->stock_params[kParamCapacity];
    if (!std::isfinite(capacity))
        return;
    // A load in release is cleared before the next intake, so the whole capacity counts as room.
    // Otherwise capacity 10, content 6, factor 2 and DT 0.5 allow a rate of 4 / 2 / 0.5 = 4.
    double room = z->gf_mode == 2 ? capacity : capacity - z->value;
    if (room < 0)
        room = 0;
    double factor = conversion_factor(x);
    double limit = (factor != 1 ? room / factor : room) / dt();
    if (x->value > limit)
        x->value = limit;
    // Catches negative values and values that are not numbers.
    if (!(x->value >= 0))
        x->value = 0;
}

void oven_outflow(SInt16 flow)
{
    entity_struct *y = rec(flow);
    if (!y || phase() == kPhaseFinalPass || !acts_now())
        return;
    SInt16 oven = flow_source(flow);
    entity_struct *z = rec(oven);
    const bool halted = is_halted(oven);
    // The first outflow alone records the halt, which run_oven reads to decide whether the step
    // moved.
    if (z && flow == first_out_link(oven))
        stood_halted(z) = halted ? 1 : 0;
    if (!z || z->gf_mode != 2 || halted) {
        y->value = 0;
        return;
    }
    // The whole content leaves within one DT: 12 with DT 0.25 is a rate of 48.
    y->value = z->value / dt();
    entity_struct *sink = rec(flow_sink(flow));
    if (sink && sink->kind == 'l')
        limit_into_conveyor(flow);
    y = rec(flow);
    // Comes after the conveyor's limit, so the batch carries the amount that the final rate moves.
    carry_head_batch(z, y, y->value * dt());
}
