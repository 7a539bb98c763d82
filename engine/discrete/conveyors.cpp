// Conveyors: slats that move one place towards the exit per DT, an intake at the tail limited by
// capacity and inflow limit, the main outflow at the head and a leak in the leak zone.
#include "engine/discrete/batch_chain.h"
#include "engine/discrete/conveyors.h"
#include "engine/discrete/cycle_time.h"
#include "engine/discrete/discrete_stocks.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "store/model/links.h"
#include "store/model/numbers.h"
#include "store/model/simulation_model.h"

#include <algorithm>
#include <cmath>

using discrete::rec;
using discrete::in_link;
using discrete::flow_source;
using discrete::flow_sink;
using discrete::dt;
using discrete::steps_per_unit;
using discrete::cycle_time_mode;
using discrete::phase;
using discrete::acts_now;
using discrete::conversion_factor;
using discrete::equation_value;
using discrete::count_list_constants;
using discrete::list_constants;
using discrete::new_batch;
using discrete::append_batch;
using discrete::new_batch_appended;
using discrete::unlink_batch;
using discrete::dispose_batch;
using discrete::arrival_rate;
using discrete::settle_arrival;
using discrete::stood_halted;

namespace {

// Length of a time unit in steps, shared by the tick counters of conveyors and inflows. A counter
// wraps only on equality with it, so after this changes, counters must be reset before they are
// ticked again.
SInt32 g_step_period = 1;
constexpr double kMaxSlats = 32766;

// What inflows may still bring in, held as a rate: start_conveyor_step refills it and
// limit_into_conveyor draws it down as each inflow is passed.
double &budget(entity_struct *c)
{
    return c->stock_params[kParamStepChange];
}

SInt32 slat_count(double transit)
{
    // Rounds to the nearest whole slat: a transit of 2.6 at a DT of 0.25 gives 10.4 and so 10
    // slats. The negated test below also turns a NaN into one slat.
    double n = std::trunc(transit / dt() + 0.5);
    if (!(n >= 1))
        n = 1;
    return SInt32(std::min(n, kMaxSlats));
}

// Runs from 1 up to the period and reports true on the wrap back to 1. With a period of 4, a
// counter standing at 4 gives true at once and then on every fourth call.
bool tick_counter(SInt32 *counter)
{
    if (*counter == g_step_period) {
        *counter = 1;
        return true;
    }
    ++*counter;
    return false;
}

bool batch_empty(Handle b)
{
    return batch_record(b)->amount == 0;
}

// The conveyor's first `count` batches from the head (all when count is negative).
std::vector<Handle> head_batches(entity_struct *c, SInt32 count)
{
    // The handles are gathered before the caller changes batches. A count of 0 gives an empty
    // list, and a count beyond the chain gives the whole chain.
    std::vector<Handle> batches;
    for (Handle b = c->queue; b && (count < 0 || SInt32(batches.size()) < count); b = batch_record(b)->next)
        batches.push_back(b);
    return batches;
}

// Initial slats of a single value V spread so that what survives the leak adds up to V.
void leak_adjusted_spread(entity_struct *c, SInt32 n, SInt32 z, double v)
{
    // Here f is the share that leaks and z the slats in the leak zone, which must be at least 1
    // because it divides. The fraction is read from the conveyor's own slot, where conveyor_leak
    // puts it when initialising, so it has to be there before the slats are made.
    const double step = dt();
    const SInt32 per = steps_per_unit();
    double f = std::clamp(c->value_slots[kSlotNoLeak], 0.0, 1.0);
    const bool per_time = c->flags & kFlagBudgetPerTime;
    double u;
    if (!per_time) {
        // Slats in the zone have lost f/z of u for each step already spent there, which adds up to
        // u * f * (z - 1) / 2. With v = 34, n = z = 4 and f = 0.4 the divisor is 3.4 and u is 10,
        // so the slats get 7, 8, 9 and 10, which sum to 34.
        u = v / (n - (z - 1) * f * 0.5);
    } else {
        // Only the first slat of each time unit is filled, so p counts filled slats and the loss
        // is summed over those in the zone. With a DT of 0.25, n = z = 8, f = 0.4 and v = 15, p is
        // 2 and the loss 0.5, so u is 10; slats 0 and 4 get 6.5 and 8.5.
        double big_z = std::ceil(z * step);
        double p = n > std::trunc(big_z / step - z) + z ? std::ceil(n * step) : big_z;
        u = v / (p - (((z - 1) % per) + (big_z - 1) / (2 * step)) * big_z * f / z);
    }
    const double limit = c->stock_params[kParamInflowLimit];
    for (SInt32 i = 0; i < n; ++i) {
        double a = i < z - 1 ? u * (1 - (z - i - 1) * f / z) : u;
        if (!(a >= 0))
            a = 0;
        // The inflow limit wins over the total: when it cuts a slat, the conveyor starts with less
        // than v.
        if (std::isfinite(limit) && a > limit)
            a = limit;
        bool filled = !per_time || i % per == 0;
        Handle b = new_batch_appended(filled ? a : 0, c);
        if (!b)
            return;
        // A leak that is not taken from the current content is a share of the entry amount, so the
        // slat must remember u and not what is left of it.
        if (filled)
            batch_record(b)->entry_amount = u;
    }
}

// Initial slats from a list of amounts per time unit.
void listed_slats(entity_struct *c, SInt32 n, const std::vector<double> &amounts)
{
    const SInt32 per = steps_per_unit();
    const bool per_time = c->flags & kFlagBudgetPerTime;
    const double limit = c->stock_params[kParamInflowLimit];
    const double capacity = c->stock_params[kParamCapacity];
    double a = 0;
    size_t next = 0;
    // Ends because every append raises status_bits. Once the list is used up the last amount
    // repeats: 8 and 4 at four steps per unit over 12 slats give four slats of 2 and then eight of
    // 1. Amounts beyond n slats are ignored.
    while (c->status_bits < n) {
        if (next < amounts.size()) {
            a = amounts[next++];
            if (!(a >= 0))
                a = 0;
            // The limit is compared with the amount for the whole time unit, before it is shared
            // among the unit's slats.
            if (std::isfinite(limit) && a > limit)
                a = limit;
            if (!per_time)
                a /= per;
        }
        for (SInt32 j = 0; j < per && c->status_bits < n; ++j) {
            // Each append raises the conveyor's value, so this is the capacity still free. With a
            // capacity of 5 and slats of 2 the chain gets 2, 2, 1 and then empty slats, which are
            // still needed to give it its length.
            if (std::isfinite(capacity) && a > capacity - c->value)
                a = std::max(0.0, capacity - c->value);
            bool filled = !per_time || j == 0;
            if (!new_batch_appended(filled ? a : 0, c))
                return;
        }
    }
}

void set_room(entity_struct *c)
{
    // Counted afresh from the value after each intake; limit_into_conveyor then reduces it inflow
    // by inflow. An infinite capacity leaves the room infinite.
    c->stock_params[kParamRoom] = c->stock_params[kParamCapacity] - c->value;
}

} // namespace

void set_step_period()
{
    g_step_period = steps_per_unit();
}

void reset_step_counter(SInt16 entity)
{
    entity_struct *e = rec(entity);
    if (!e)
        return;
    e->queue_slot_b = nullptr;
    // Starting at the period makes the very next tick report true. The period must therefore be
    // set before this is called.
    e->discrete_long = g_step_period;
}

bool step_counter_tick(SInt16 entity)
{
    entity_struct *e = rec(entity);
    return e && tick_counter(&e->discrete_long);
}

// The halting entity hangs on the outflow, not on the stock. Without an outflow, without the
// option or with an invalid index the stock counts as running; otherwise anything but zero halts
// it.
bool is_halted(SInt16 entity)
{
    entity_struct *e = rec(entity);
    if (!e)
        return false;
    SInt16 outflow = e->kind == 'l' ? primary_out_link(entity) : first_out_link(entity);
    entity_struct *o = rec(outflow);
    if (!o || !(o->flags & kFlagOptionEntityA) || !entity_index_valid(o->option_entity_a))
        return false;
    entity_struct *h = rec(o->option_entity_a);
    double v = is_stock_kind(h->kind) ? h->previous_value : h->value;
    return v != 0;
}

double leak_zone_fraction(SInt16 leak)
{
    entity_struct *k = rec(leak);
    if (!k)
        return 0;
    // In the leak's own record this slot holds the part of the conveyor that does not leak,
    // whereas the same slot in the conveyor's record holds the leak fraction.
    double w = 1 - k->value_slots[kSlotNoLeak];
    entity_struct *c = rec(flow_source(leak));
    if (c && !primary_outflow_varies(flow_source(leak))) {
        // With a fixed transit time the zone covers at least one slat: at a transit of 10, a DT of
        // 0.25 and w = 0.01 the zone would last 0.1, so w is raised to 0.025. Where transit varies
        // there is no single length to measure against, and w stays as it is.
        double transit = c->stock_params[kParamTransitTime];
        if (w * transit < dt() && transit > 0)
            w = dt() / transit;
    }
    return w;
}

// Finds the run of `length` neighbouring batches that holds the batch, returning its first batch
// and the batch's offset in it. Null means that the batch was met before a run had opened, or lies
// in a gap between runs.
Handle leak_window(Handle batch, entity_struct *c, SInt32 length, SInt32 *position)
{
    *position = 0;
    if (dt() >= 1)
        return batch;
    // A copy is ticked, so looking does not advance the real counter. The real one ticks once for
    // each filled batch standing at the head, so counting filled batches from the head keeps the
    // runs on the same batches as the chain moves. With a period of 4 and a counter of 2, the
    // third filled batch opens the first run.
    SInt32 counter = c->discrete_long;
    bool first_found = false, in_window = false;
    Handle start = nullptr;
    SInt32 offset = 0;
    for (Handle x = c->queue; x; x = batch_record(x)->next) {
        if (!in_window) {
            if (!first_found) {
                if (x == batch)
                    return nullptr;
                if (!batch_empty(x) && tick_counter(&counter)) {
                    first_found = in_window = true;
                    start = x;
                    offset = 0;
                }
            } else if (!batch_empty(x)) {
                in_window = true;
                start = x;
                offset = 0;
            }
        }
        if (in_window) {
            if (x == batch) {
                *position = offset;
                return start;
            }
            // Empty batches inside a run count towards its length, but a run never opens on one.
            if (++offset == length)
                in_window = false;
        }
    }
    return nullptr;
}

// Only the target's record changes: the caller adds the amount to the conveyor's value and
// disposes of the source batch.
void merge_batch(Handle batch, Handle target)
{
    queue_slot *b = batch_record(batch);
    queue_slot *t = batch_record(target);
    double before = t->entry_amount;
    t->amount += b->amount;
    t->entry_amount += b->amount;
    // Transit time becomes the mean weighted by entry amounts, which is why the target's old entry
    // amount is kept aside. An entry of 2 at transit 8 merged into 6 at transit 4 gives 40 / 8 =
    // 5.
    t->transit_time = t->entry_amount != 0 ? (b->transit_time * b->entry_amount + t->transit_time * before) / t->entry_amount
                                           : b->transit_time;
    merge_items(b, t);
}

// Lowers the batch's amount but not the conveyor's value, which the caller adjusts itself. Where
// the batch carries items, a temporary batch receives the share that goes, and is then disposed of
// with it.
void split_off(double amount, Handle batch)
{
    if (!batch || amount == 0)
        return;
    queue_slot *b = batch_record(batch);
    if (!b->items) {
        b->amount = subtract_cancel_to_zero(b->amount, amount);
        return;
    }
    Handle part = new_batch(amount);
    if (!part)
        return;
    b->amount = subtract_cancel_to_zero(b->amount, amount);
    split_items(batch, batch, part);
    dispose_batch(part);
}

// Prepares the step before flows are limited: it settles the transit time for material entering
// now and refills the inflow budget. `mark` says that a new time unit begins, `moving` that the
// transit time is to be evaluated again.
void start_conveyor_step(SInt16 entity)
{
    entity_struct *c = rec(entity);
    if (!c)
        return;
    const SInt32 p = phase();
    const double step = dt();
    bool mark = false;
    bool moving = p != kPhaseStepping;
    if (p == kPhaseInitialising) {
        set_step_period();
        for (SInt16 i = 0; i < c->in_link_count; ++i)
            reset_step_counter(in_link(c, i));
        mark = true;
    } else if (p == kPhaseStepping) {
        Run_Specs *specs = current_run_specs();
        // Near the start the counters tick twice. A freshly reset counter with a period of 4 goes
        // to 1 and on to 2, so its next wrap comes on the third single tick after that.
        int ticks = specs && run_clock().sim_time < specs->start_time + 1.5 * step ? 2 : 1;
        for (SInt16 i = 0; i < c->in_link_count; ++i) {
            entity_struct *f = rec(in_link(c, i));
            if (!f)
                continue;
            // The tick stands on the left of the || so that every inflow's counter advances even
            // when mark is already true.
            for (int t = 0; t < ticks; ++t)
                mark = tick_counter(&f->discrete_long) || mark;
            if (f->previous_value != 0)
                moving = true;
        }
        entity_struct *m = rec(primary_out_link(entity));
        // A sampling entity on the main outflow replaces the rule above: the transit time is then
        // evaluated only while that entity was nonzero, whether or not anything flows in.
        if (m && m->option_entity_b >= 0) {
            entity_struct *test = rec(m->option_entity_b);
            moving = test && test->previous_value != 0;
        }
    }
    c = rec(entity);
    SInt16 main = primary_out_link(entity);
    if (moving && main >= 0) {
        double t = equation_value(main);
        c = rec(entity);
        // The final pass evaluates the equation but leaves the stored transit time alone.
        if (p != kPhaseFinalPass)
            c->stock_params[kParamTransitTime] = t;
    }
    // No batch can cross in less than one step; the negated test also replaces a NaN.
    if (!(c->stock_params[kParamTransitTime] >= step))
        c->stock_params[kParamTransitTime] = step;
    const double limit = c->stock_params[kParamInflowLimit];
    if (std::isinf(limit) && limit > 0) {
        budget(c) = plus_infinity();
    } else if (c->flags & kFlagBudgetPerTime) {
        // The whole unit's limit is granted at once as a rate: a limit of 10 at a DT of 0.25 gives
        // 40, which brings in 10 if used in one step. What is left carries over to the unit's
        // later steps, with no refill until the next mark.
        if (mark)
            budget(c) = step >= 1 ? limit : limit / step;
    } else {
        // Here the limit is added every step and unused budget builds up within the time unit.
        // With a limit of 10, a step that takes 4 leaves 6, and the next step starts with 16. A
        // mark, or an overdrawn budget, starts again from zero.
        if (mark || budget(c) < 0)
            budget(c) = 0;
        budget(c) += limit;
    }
}

// Initialising fills the chain, the final pass discards it, and any other acting step takes in a
// new tail, removes what leaked and drops the head. That last part completes the previous step,
// relying on the flows' stored rates and on the leaked marks in the batches.
void run_conveyor(SInt16 entity)
{
    entity_struct *c = rec(entity);
    if (!c || !acts_now())
        return;
    const SInt32 p = phase();
    const double step = dt();
    if (p == kPhaseInitialising) {
        empty_batch_chain(entity);
        stood_halted(c) = 0;
        const double transit = c->stock_params[kParamTransitTime];
        SInt32 n = slat_count(transit);
        const SInt32 per = steps_per_unit();
        SInt16 leak = secondary_out_link(entity);
        SInt32 z = 0;
        if (leak >= 0)
            z = std::max<SInt32>(1, SInt32(std::trunc(leak_zone_fraction(leak) * n + 0.5)));
        // One item, a constant or a lone reference to another variable, is the whole content.
        const bool single = count_list_constants(c) == 1;
        std::vector<double> constants;
        double v = 0;
        if (single) {
            evaluate_equation(entity);
            c = rec(entity);
            v = c->value;
        } else {
            constants = list_constants(c);
            // A list may lengthen a conveyor whose transit varies: 5 constants at four steps per
            // unit make 20 slats even if the transit time asks for 12.
            if (primary_outflow_varies(entity))
                n = SInt32(std::min(kMaxSlats, std::max(double(n), double(constants.size()) * per)));
        }
        // Appending adds each batch to the value, so the evaluated total, kept in v, must be
        // cleared first or it would count twice.
        c->value = 0;
        entity_struct *k = rec(leak);
        if (single && k && !(k->flags & kFlagLeakFromCurrent)) {
            leak_adjusted_spread(c, n, z, v);
        } else {
            std::vector<double> amounts;
            if (single) {
                // Turns the total into an amount per time unit, as listed_slats expects. With v =
                // 20, 8 slats and a DT of 0.25 there are 2 units of 10, which become 2.5 a slat.
                double parts = step >= 1 ? n : ((c->flags & kFlagBudgetPerTime) ? std::ceil(transit) : n * step);
                amounts.push_back(v / parts);
            } else if (constants.empty()) {
                amounts.push_back(0);
            } else {
                for (double x : constants)
                    amounts.push_back(step > 1 ? x * step : x);
            }
            listed_slats(c, n, amounts);
        }
        set_room(c);
        return;
    }
    if (p == kPhaseFinalPass) {
        discard_batches(entity);
        start_conveyor_step(entity);
        c = rec(entity);
        c->stock_params[kParamRoom] = plus_infinity();
        return;
    }
    // After a step that stood halted there is nothing to take in or drop; an intake after a step
    // that moved completes that step even when the conveyor is halted now, so that what the
    // inflows brought and what the head carried off is accounted for.
    if (stood_halted(c)) {
        // Settling at zero keeps the sources from paying for material that never arrived.
        for (SInt16 i = 0; i < c->in_link_count; ++i)
            settle_arrival(in_link(c, i), 0);
        return;
    }
    const double transit = c->stock_params[kParamTransitTime];
    if (c->in_link_count > 0) {
        double m = 0;
        for (SInt16 i = 0; i < c->in_link_count; ++i) {
            entity_struct *f = rec(in_link(c, i));
            const double a = f ? arrival_rate(f) : 0;
            // Negative and NaN rates bring nothing in, and such a flow is not settled.
            if (!f || !(a >= 0))
                continue;
            double factor = conversion_factor(f);
            m += factor != 1 ? a * factor : a;
            // The flow is settled at its own rate, before conversion; only the conveyor's side
            // uses the factor.
            settle_arrival(in_link(c, i), a);
        }
        Handle tail;
        if (!cycle_time_mode()) {
            tail = new_batch_appended(m * step, c);
        } else {
            // In cycle-time mode the tail starts empty and each inflow's arrival is merged in
            // separately.
            tail = new_batch_appended(0, c);
            for (SInt16 i = 0; tail && i < c->in_link_count; ++i) {
                entity_struct *f = rec(in_link(c, i));
                const double a = f ? arrival_rate(f) : 0;
                if (!f || !(a > 0))
                    continue;
                double factor = conversion_factor(f);
                merge_arrival(c, f, (factor != 1 ? a * factor : a) * step);
            }
        }
        if (!tail)
            return;
        batch_record(tail)->transit_time = transit;
        const SInt32 s = slat_count(transit);
        // Normally the new tail makes s + 1 batches and dropping the head brings the chain back to
        // s. Another count means that the transit time has changed, so the arrival must go to the
        // place that fits its own transit. When nothing arrives, the empty tail simply stays.
        if (m > 0 && c->status_bits != s + 1) {
            unlink_batch(tail, c);
            // Pads with empty slats when the transit has grown. At a DT of 0.25, going from a
            // transit of 2 to 3 means s = 12, so the 8 old slats are padded to 13. When it has
            // shrunk, the arrival joins a batch already under way.
            while (c->status_bits <= s)
                if (!new_batch_appended(0, c)) {
                    dispose_batch(tail);
                    return;
                }
            Handle target = batch_at(c, s);
            if (target) {
                merge_batch(tail, target);
                // Unlinking the tail took its amount out of the value, and merging touches only
                // batches, so it is added back here.
                c->value += batch_record(tail)->amount;
                dispose_batch(tail);
            } else if (!append_batch(batch_record(tail)->amount, tail, nullptr, c)) {
                dispose_batch(tail);
            } else {
                // The transit time follows from the place the batch really got in the chain.
                batch_record(tail)->transit_time = (c->status_bits - 1) * step;
            }
        }
    }
    if (c->out_link_count > 0) {
        SInt16 leak = secondary_out_link(entity);
        entity_struct *k = rec(leak);
        if (k && k->value != 0) {
            SInt32 zone = primary_outflow_varies(entity)
                              ? -1
                              : SInt32(std::trunc(leak_zone_fraction(leak) * transit / step + 0.5));
            // conveyor_leak only marked these amounts; here they leave the value and the batches.
            // This has to come before the head is dropped, so that the head's leak is taken off
            // once and the head goes with only its remainder. Clearing the mark matters because
            // the next leak adds to it.
            for (Handle b : head_batches(c, zone)) {
                queue_slot *r = batch_record(b);
                double leaked = r->leaked;
                double v = subtract_cancel_to_zero(c->value, leaked);
                c->value = v < 0 ? 0 : v;
                split_off(leaked, b);
                r = batch_record(b);
                r->leaked = 0;
            }
        }
        Handle head = c->queue;
        if (head && unlink_batch(head, c))
            dispose_batch(head);
    }
    set_room(c);
}

void conveyor_outflow(SInt16 flow)
{
    entity_struct *m = rec(flow);
    if (!m || phase() == kPhaseFinalPass || !acts_now())
        return;
    SInt16 conveyor = flow_source(flow);
    entity_struct *c = rec(conveyor);
    const bool halted = is_halted(conveyor);
    // Remembered for the next intake, which must know whether this step moved and not whether the
    // conveyor is halted by then.
    if (c && flow == primary_out_link(conveyor))
        stood_halted(c) = halted ? 1 : 0;
    if (!c || !c->queue || halted) {
        m->value = 0;
        return;
    }
    queue_slot *head = batch_record(c->queue);
    // The rate that empties the head in one step, less what the leak has marked, so the leak must
    // be worked out first. A head of 10 with 1 marked at a DT of 0.25 flows at 36.
    m->value = (head->amount - head->leaked) / dt();
    entity_struct *sink = rec(flow_sink(flow));
    if (sink && sink->kind == 'l')
        limit_into_conveyor(flow);
    m = rec(flow);
    carry_head_batch(c, m, m->value * dt());
}

void conveyor_leak(SInt16 flow)
{
    entity_struct *k = rec(flow);
    if (!k)
        return;
    SInt16 conveyor = flow_source(flow);
    entity_struct *c = rec(conveyor);
    const SInt32 p = phase();
    const bool integer = k->flags & kFlagIntegerLeak;
    if (p == kPhaseInitialising) {
        k->value_slots[kSlotHeld] = 0;
        if (integer && c && !(c->flags & kFlagBudgetPerTime)) {
            set_step_period();
            reset_step_counter(conveyor);
        }
    }
    if (p == kPhaseFinalPass) {
        evaluate_equation(flow);
        return;
    }
    // Between the stages of a Runge-Kutta step the leak keeps the value it took at the last
    // stage of the step before, halted or not: that is what the conveyor's intake of this step
    // drops from its batches (nothing after a step that stood halted).
    if (p == kPhaseStepping && !acts_now())
        return;
    if (!acts_now()) {
        if (is_halted(conveyor))
            k->value = 0;
        return;
    }
    if (!c || is_halted(conveyor)) {
        k->value = 0;
        return;
    }
    evaluate_equation(flow);
    k = rec(flow);
    c = rec(conveyor);
    double f = std::clamp(k->value, 0.0, 1.0);
    // std::clamp lets a NaN through, so it is caught by comparing f with itself.
    if (!(f == f))
        f = 0;
    if (p == kPhaseInitialising)
        c->value_slots[kSlotNoLeak] = f;
    k->value = 0;
    if (cycle_time_mode())
        begin_flow_batch(k);
    const double step = dt();
    const double w = leak_zone_fraction(flow);
    const bool varies = primary_outflow_varies(conveyor);
    const bool from_current = k->flags & kFlagLeakFromCurrent;
    const double transit = c->stock_params[kParamTransitTime];
    auto zone_of = [&](double e) { return SInt32(std::trunc(w * e / step + 0.5)); };
    auto rate_for = [&](SInt32 z, double e) {
        if (z < 1)
            return 0.0;
        // Falls in a straight line with the zone's length, from f / step for one slat to f when
        // the zone fills the conveyor. With a DT of 0.5 and a transit of 4, z = 8 gives f * (-1 +
        // 2) = f. The first case avoids dividing by zero.
        if (from_current)
            return e <= step ? f / step : f * ((z - 1) * (step - 1) / (e - step) + 1 / step);
        // Each slat loses an equal share of its entry amount every step, so that f of it is gone
        // after z steps.
        return f / (z * step);
    };
    SInt32 fixed_zone = zone_of(transit);
    double fixed_rate = rate_for(fixed_zone, transit);
    std::vector<Handle> zone = head_batches(c, varies ? -1 : fixed_zone);
    // The rate that moves one whole unit in a step: 4 at a DT of 0.25. Dividing a rate by it gives
    // units per step.
    const double cu = step < 1 ? double(steps_per_unit()) : 1 / step;
    for (SInt32 i = 0; i < SInt32(zone.size()); ++i) {
        Handle b = zone[size_t(i)];
        queue_slot *r = batch_record(b);
        SInt32 z = fixed_zone;
        double rate = fixed_rate;
        if (varies) {
            // Each batch has its own transit time here, so each has its own zone and is skipped
            // while it is still further from the head than that.
            z = std::max<SInt32>(1, zone_of(r->transit_time));
            if (i >= z)
                continue;
            rate = rate_for(z, r->transit_time);
        }
        double x = rate * (from_current ? r->amount : r->entry_amount);
        if (x == 0)
            continue;
        double before = k->value;
        if (!integer) {
            double taken = x * step;
            // A slat cannot lose more than it holds, and the rate is cut to match.
            if (taken > r->amount) {
                taken = r->amount;
                x = r->amount / step;
            }
            r->leaked += taken;
            k->value += x;
        } else {
            double carry = k->value_slots[kSlotHeld];
            double units = x / cu;
            double g, h;
            if (carry > -0.5) {
                // The carry is leakage owed but not yet taken in whole units. g becomes what this
                // slat's own leak rounds to, and h the extra unit that the carry tips over. With a
                // DT of 0.25, x = 1.2 and a carry of 0.3, units is 0.3, so g is 0 and h is 4; the
                // carry rises to 0.6 and falls to -0.4 once h is taken.
                g = std::floor(units + carry + 0.5) * cu;
                h = g - std::floor(units + 0.5) * cu;
                if (h >= 0)
                    g = subtract_cancel_to_zero(g, h);
                else
                    h = 0;
            } else {
                g = std::floor(units) * cu;
                h = 0;
            }
            carry += (x - g) * step;
            r->leaked += g * step;
            k->value += g;
            Handle start = nullptr;
            SInt32 window = std::max<SInt32>(1, steps_per_unit());
            double spread = 1;
            if (h > 0) {
                double a = r->amount - r->leaked;
                // A slat holding less than one unit cannot give up a whole one, so the extra is
                // spread evenly over a run of slats, bounded by the least filled of them.
                if (step < 1 && !(c->flags & kFlagBudgetPerTime) && a < 1) {
                    SInt32 in_window = 0;
                    start = leak_window(b, c, window, &in_window);
                    // The run must lie wholly inside the leak zone. Otherwise nothing extra is
                    // taken and the carry keeps the debt for a later slat.
                    if (!start || z - (i - in_window) < window) {
                        h = 0;
                    } else {
                        Handle y = start;
                        a = plus_infinity();
                        for (SInt32 j = 0; j < window && y; ++j, y = batch_record(y)->next)
                            a = std::min(a, batch_record(y)->amount - batch_record(y)->leaked);
                        spread = step;
                    }
                }
                // Cuts the extra to the whole units the slats can bear. For a spread unit at a DT
                // of 0.25 each of four slats must give 0.25; if the poorest has 0.2, h becomes 0.
                if (h > 0 && a / step < spread * h)
                    h = std::floor(a / spread) * cu;
                if (h > 0) {
                    k->value += h;
                    carry = subtract_cancel_to_zero(carry, h * step);
                    if (spread == 1) {
                        r->leaked += h * step;
                    } else {
                        Handle y = start;
                        // Over the run these shares add up to h * step, the same as one slat would
                        // have given.
                        for (SInt32 j = 0; j < window && y; ++j, y = batch_record(y)->next)
                            batch_record(y)->leaked += h * step * step;
                    }
                }
            }
            k->value_slots[kSlotHeld] = carry;
        }
        if (cycle_time_mode()) {
            double share = (k->value - before) * step;
            if (share > 0)
                merge_into_tail(share, b, k);
        }
    }
    entity_struct *sink = rec(flow_sink(flow));
    if (sink && sink->kind == 'l') {
        double before = k->value;
        double cut = limit_into_conveyor(flow);
        k = rec(flow);
        // The marks shrink in the same ratio as the flow: a leak cut from 8 to 6 keeps 0.75 of
        // each, so the next intake removes what really flowed.
        if (cut != 0 && before != 0)
            for (Handle b : zone)
                batch_record(b)->leaked *= k->value / before;
    }
    // Advances the run counter for a filled batch at the head, in step with the counting in
    // leak_window.
    if (integer && !(c->flags & kFlagBudgetPerTime) && c->queue && !batch_empty(c->queue))
        step_counter_tick(conveyor);
    end_flow_batch(k);
}

// Cuts the flow to what the receiving conveyor can take and returns the rate refused, 0 when
// nothing was cut. Inflows share budget and room in the order they are evaluated, since each takes
// its part before the next one asks.
double limit_into_conveyor(SInt16 flow)
{
    entity_struct *f = rec(flow);
    if (!f || phase() == kPhaseFinalPass || f->value == 0 || (f->eval_state & kRunFlagSinkOutside))
        return 0;
    SInt16 sink = flow_sink(flow);
    entity_struct *c = rec(sink);
    if (!c || c->kind != 'l')
        return 0;
    const double before = f->value;
    if (is_halted(sink)) {
        f->value = 0;
        return before;
    }
    const double capacity = c->stock_params[kParamCapacity];
    const double limit = c->stock_params[kParamInflowLimit];
    if (!std::isfinite(capacity) && !std::isfinite(limit))
        return 0;
    const double step = dt();
    double g = budget(c);
    if (std::isfinite(capacity)) {
        // What leaves in this step frees room for what enters. With a room of 3, a head giving 2,
        // a DT of 0.5 and a leak of 1, up to 5 / 0.5 + 1 = 11 may enter, if the budget allows it.
        double leaving = 0;
        if (c->queue && primary_out_link(sink) >= 0)
            leaving = batch_record(c->queue)->amount - batch_record(c->queue)->leaked;
        double t = (c->stock_params[kParamRoom] + leaving) / step;
        entity_struct *leak = rec(secondary_out_link(sink));
        if (leak)
            t += leak->value;
        if (!(t >= 0))
            t = 0;
        g = std::min(g, t);
    }
    double h = conversion_factor(f);
    // Budget and room are in the conveyor's units, so the permitted rate is turned back into the
    // flow's own: 10 with a factor of 2 allows 5.
    double allowed = h != 1 ? g / h : g;
    double demand = h != 1 ? h * f->value : f->value;
    // The inflow takes up budget and room only where the conveyor acts: a Runge-Kutta stage is
    // limited by the step's budget without using it up for the stages after it.
    const bool uses_up = acts_now();
    if (allowed >= f->value) {
        if (uses_up)
            budget(c) -= demand;
    } else {
        entity_struct *source = rec(flow_source(flow));
        // A cloud or a plain stock can send part of what was asked. Other sources send all or
        // nothing unless the conveyor's flag permits a part, and a refused flow leaves the budget
        // for the inflows after it.
        bool plain_source = !source || (source->kind == 's' && !cycle_time_mode());
        if (plain_source || (c->flags & kFlagStockKind)) {
            f->value = allowed;
            if (uses_up)
                budget(c) = std::max(0.0, budget(c) - demand);
        } else {
            f->value = 0;
        }
    }
    if (std::isfinite(capacity) && uses_up)
        c->stock_params[kParamRoom] -= f->value * step;
    return before - f->value;
}
