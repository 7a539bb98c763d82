#include "engine/kernel/plan_values.h"

#include "engine/kernel/plan_posters.h"
#include "engine/kernel/run_order.h"
#include "store/model/drawing_model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"

#include <algorithm>

namespace run_plan {

std::unique_ptr<Run_Plan> g_plan;

namespace {

// The group members' graphical tables from their records (at the plan's start and whenever the
// records may have changed); a table that no longer holds its points is asked of its entity.
void copy_member_tables(Run_Plan &plan)
{
    if (!plan.flat)
        return;
    for (Member_Graph &g : plan.member_graphs) {
        if (g.n <= 0)
            continue;
        const entity_struct *x = g.x;
        const Size points = Size(g.n) * Size(sizeof(double));
        if (!x->gf_x || !x->gf_y || GetHandleSize(x->gf_x) < points || GetHandleSize(x->gf_y) < points) {
            g.n = 0;
            continue;
        }
        double *table = plan.member_tables.data() + g.first;
        std::memcpy(table, *x->gf_x, size_t(points));
        std::memcpy(table + g.n, *x->gf_y, size_t(points));
    }
}

void flush_current_plan()
{
    if (!g_plan)
        return;
    if (usable(g_plan.get()) && g_plan->flat) {
        write_back(*g_plan);
        mark_stale(*g_plan); // the caller may edit entities
    }
}

// Where the plan keeps the stored-point count of the entity's current run; null when the
// record's count holds (no plan of the values, the records are to be read in, or the entity
// stores nothing through the plan).
const SInt16 *current_plan_count_address(SInt16 e)
{
    const Run_Plan *plan = g_plan.get();
    if (!plan || !plan->flat || plan->stale || !compact_execution() || e < 0 ||
        size_t(e) >= plan->position_of.size() || !usable(plan))
        return nullptr;
    const SInt32 p = plan->position_of[size_t(e)];
    if (p < 0 || size_t(p) >= plan->slots.size() || !plan->slots[size_t(p)].target.values ||
        plan->generation != run_history_generation())
        return nullptr;
    return &plan->counts[size_t(p)];
}

constexpr Run_Value_Keeper kPlanKeeper{flush_current_plan, current_plan_count_address};

} // namespace

// Whether the members of every span share their count (they part when a pause leaves the flows
// and the rest at different points, or when a point was stored elsewhere).
void check_spans(Run_Plan &plan)
{
    plan.counts_even = true;
    for (const Store_Span &sp : plan.spans)
        for (SInt32 i = 1; i < sp.length && plan.counts_even; ++i)
            plan.counts_even = plan.counts[size_t(sp.first + i)] == plan.counts[size_t(sp.first)];
}

void read_in(Run_Plan &plan)
{
    if (plan.stale)
        note_counts_moved(); // the stored-point counts live in the plan again
    plan.stale = false;
    // What changed the records may have asked posters too (a range handed to the interpreter),
    // or changed the values the next check starts from: every poster is asked again.
    forget_poster_ranges(plan);
    copy_member_tables(plan);
    if (!plan.flat)
        return;
    for (SInt32 p = 0; p < plan.order_length; ++p) {
        const entity_struct *x = plan.positions[size_t(p)].x;
        if (!x)
            continue;
        const Position &pos = plan.positions[size_t(p)];
        // Nothing else writes a constant (a device drives no constant position), so the passes
        // leave it alone.
        plan.value[size_t(p)] = pos.constant ? pos.k : x->value;
        plan.prev[size_t(p)] = x->previous_value;
        plan.rate[size_t(p)] = x->stock_params[kParamRkRate];
        plan.run_low[size_t(p)] = x->stat_values[kStatRunningLow];
        plan.run_high[size_t(p)] = x->stat_values[kStatRunningHigh];
        if (p < plan.stock_end)
            plan.change[size_t(p)] = x->stock_params[kParamStepChange];
    }
    plan.ranges_ordered = true;
    for (SInt32 p = 0; p < plan.order_length; ++p)
        if (plan.run_high[size_t(p)] < plan.run_low[size_t(p)])
            plan.ranges_ordered = false;
    for (size_t p = 0; p < plan.slots.size(); ++p)
        if (plan.slots[p].target.entity)
            plan.counts[p] = plan.slots[p].target.entity->stored_point_count;
    check_spans(plan);
}

// Plan arrays -> records.
void write_back(Run_Plan &plan)
{
    if (!plan.flat || !plan.dirty)
        return;
    plan.dirty = false;
    const bool rates = plan.runge_kutta;
    const SInt32 n = plan.order_length;
    const Position *positions = plan.positions.data();
    const double *value = plan.value.data(), *prev = plan.prev.data();
    const double *low = plan.run_low.data(), *high = plan.run_high.data();
    for (SInt32 p = 0; p < n; ++p) {
        entity_struct *x = positions[p].x;
        if (!x)
            continue;
        x->previous_value = prev[p];
        x->value = value[p];
        x->stat_values[kStatRunningLow] = low[p];
        x->stat_values[kStatRunningHigh] = high[p];
    }
    for (SInt32 p = 0; p < plan.stock_end; ++p)
        if (entity_struct *x = positions[p].x)
            x->stock_params[kParamStepChange] = plan.change[size_t(p)];
    if (rates)
        for (SInt32 p = plan.stock_end; p < n; ++p)
            if (entity_struct *x = positions[p].x)
                x->stock_params[kParamRkRate] = plan.rate[size_t(p)];
    for (size_t p = 0; p < plan.slots.size(); ++p)
        if (plan.slots[p].target.values)
            plan.slots[p].target.entity->stored_point_count = plan.counts[p];
}

bool story_on()
{
    Evaluator_Services &s = evaluator_services();
    return s.model_layer_draw_flags && (s.model_layer_draw_flags() & kDrawStoryOn);
}

bool keep_running()
{
    Evaluator_Services &s = evaluator_services();
    return s.model_layer_draw_flags && (s.model_layer_draw_flags() & kDrawKeepRunning);
}

// The plan belongs to the order that is running (a later order could reuse the handle's address,
// so its generation and shape are compared too).
bool usable(const Run_Plan *plan)
{
    const Run_Order_State &o = run_order_state();
    Handle table = current_entity_table();
    return plan && o.run_order && plan->order == o.run_order && plan->order_generation == o.generation &&
           plan->order_length == o.order_length &&
           plan->stock_end == o.stock_end && plan->compute_end == o.compute_end && table && plan->table == table &&
           plan->table_data == *table;
}

// A pass stopped the run (its order is gone, so the plan is no longer usable): the values it
// holds, those of this step up to the stop among them, go into the records, which stay while
// the entity table does, as the interpreter would have left them there.
void keep_values_of_stopped_run(Run_Plan &plan)
{
    Handle table = current_entity_table();
    if (table && plan.table == table && plan.table_data == *table)
        write_back(plan);
}

// The start of every pass: usable, with the records' changes read in.
bool enter(Run_Plan *plan)
{
    if (!usable(plan))
        return false;
    if (plan->stale)
        read_in(*plan);
    return true;
}

// The records are to be read in before the plan's next use (they may change meanwhile); their
// stored-point counts hold until then.
void mark_stale(Run_Plan &plan)
{
    if (!plan.stale)
        note_counts_moved();
    plan.stale = true;
}

// A pass hands its work to the interpreter, which works on the records.
void hand_over(Run_Plan &plan)
{
    write_back(plan);
    mark_stale(plan);
}

void note_counts_moved()
{
    set_run_value_keeper(kPlanKeeper);
}

} // namespace run_plan

using namespace run_plan;

void plan_write_back(Run_Plan *plan)
{
    if (usable(plan))
        write_back(*plan);
}

namespace {

// The running ranges of n positions widened to their values, four lanes at a time where the
// processor has them: below the low takes the low, else above the high takes the high (the masks
// choose as the comparisons do: a NaN takes neither, -0 and 0 are equal). With ordered ranges
// (no high below its low) a value below the low is never above the high, so the low takes
// "v < low ? v : low" and the high "v > high ? v : high" on their own, as the processor's
// minimum and maximum choose.
__attribute__((target_clones("avx2", "default"))) void widen_running_ranges(const double *__restrict value,
                                                                            double *__restrict low,
                                                                            double *__restrict high, size_t n,
                                                                            bool ordered)
{
    using Lanes = double __attribute__((vector_size(32)));
    using Mask = long long __attribute__((vector_size(32)));
    size_t p = 0;
    if (ordered)
        for (; p + 4 <= n; p += 4) {
            Lanes v, lo, hi;
            std::memcpy(&v, value + p, sizeof v);
            std::memcpy(&lo, low + p, sizeof lo);
            std::memcpy(&hi, high + p, sizeof hi);
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
            std::memcpy(low + p, &lo, sizeof lo);
            std::memcpy(high + p, &hi, sizeof hi);
        }
    for (; p + 4 <= n; p += 4) {
        Lanes v, lo, hi;
        std::memcpy(&v, value + p, sizeof v);
        std::memcpy(&lo, low + p, sizeof lo);
        std::memcpy(&hi, high + p, sizeof hi);
        const Mask below = v < lo;
        const Mask above = (v > hi) & ~below;
        lo = below ? v : lo;
        hi = above ? v : hi;
        std::memcpy(low + p, &lo, sizeof lo);
        std::memcpy(high + p, &hi, sizeof hi);
    }
    for (; p < n; ++p) {
        const double v = value[p], lo = low[p], hi = high[p];
        const bool below = v < lo;
        low[p] = below ? v : lo;
        high[p] = !below && v > hi ? v : hi;
    }
}

} // namespace

bool plan_track_ranges(Run_Plan *plan)
{
    const Run_Specs *specs = current_run_specs();
    if (!plan || !plan->flat || !specs || specs->entity_count != plan->entity_count || !enter(plan))
        return false; // an entity made since would be missed
    widen_running_ranges(plan->value.data(), plan->run_low.data(), plan->run_high.data(), size_t(plan->order_length),
                         plan->ranges_ordered);
    for (SInt16 e : plan->unordered) {
        entity_struct *x = rec(e);
        if (!x)
            continue;
        if (x->value < x->stat_values[kStatRunningLow])
            x->stat_values[kStatRunningLow] = x->value;
        else if (x->value > x->stat_values[kStatRunningHigh])
            x->stat_values[kStatRunningHigh] = x->value;
    }
    plan->dirty = true;
    return true;
}
