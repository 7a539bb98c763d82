// Built-in functions that report on another entity: its initial value and its value at the end
// of the previous run, the batches of a queue or conveyor, conveyor and oven parameters, and the
// cycle-time statistics of the batches passing a flow. The entity arrives as its index; batches
// and statistics records come from the discrete stocks through the built-in services.
#include "engine/builtins/builtins.h"

#include "engine/builtins/builtin_context.h"
#include "engine/builtins/builtin_services.h"
#include "engine/builtins/call_state.h"
#include "store/model/entity.h"

#include <cmath>

namespace {

// The entity named by an index argument, null when the index names none.
entity_struct *named_entity(double index)
{
    // Truncation towards zero means 3.9 names entity 3 and -0.5 names entity 0.
    double i = std::trunc(index);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // range must be checked before the conversion, because a double that does not fit an SInt16
    // has no defined result there.
    if (!(i >= 0 && i <= 32767))
        return nullptr;
    Entity_Handle e = entity_at(SInt16(i));
    return e ? *e : nullptr;
}

SInt16 entity_index_of(double index)
{
    return SInt16(std::trunc(index));
}

// Kinds 'q' and 'l' hold batches in every run; kind 's' does so only while run specs exist with
// kRunCycleTime set. The batch functions below ask this first and answer 0 when it is false, so a
// null entity may be passed in.
bool holds_batches(const entity_struct *e)
{
    if (!e)
        return false;
    if (e->kind == 'q' || e->kind == 'l')
        return true;
    const Run_Specs *specs = current_run_specs();
    return e->kind == 's' && specs && (specs->run_flags & kRunCycleTime);
}

// Calls the function for each batch amount of the stock's chain, front first, until it answers
// false or the chain ends.
template <typename Visit> void walk_batches(SInt16 stock, Visit visit)
{
    const Builtin_Services &services = builtin_services();
    // Without the service no batch is visited, so callers keep the result they started with.
    if (!services.batch_amount_at)
        return;
    double amount;
    // The service's false answer is the end mark; amount is passed on only after a true one.
    for (SInt32 position = 0; services.batch_amount_at(stock, position, &amount); ++position)
        if (!visit(amount))
            return;
}

// Null stands both for a missing service and for a null answer from it. Callers then fall back to
// front_value or to 0.
const Flow_Cycle_Stats *stats_of(double flow)
{
    const Builtin_Services &services = builtin_services();
    return services.flow_cycle_stats ? services.flow_cycle_stats(entity_index_of(flow)) : nullptr;
}

double front_value(double flow, int which)
{
    const Builtin_Services &services = builtin_services();
    return services.front_batch_value ? services.front_batch_value(entity_index_of(flow), which) : 0;
}

// The fallback applies only when the call was written with too few arguments; an argument that is
// present counts even when it is 0.
inline double optional_arg(const double *args, short count, short i, double fallback)
{
    return count > i ? builtin_arg(args, count, i) : fallback;
}

// The number is truncated before the test, so 0.7 leaves the option off while 1 and -1 turn it on.
inline bool option_arg(const double *args, short count, short i)
{
    return count > i && std::trunc(builtin_arg(args, count, i)) != 0;
}

} // namespace

// --- Values of the run ---

double builtin_initial_value(short count, double *args, UInt32 *)
{
    entity_struct *e = named_entity(builtin_arg(args, count, 0));
    if (!e)
        return 0;
    // The three bits are tested in this order and the first one set decides the answer: 0, 1 or
    // 0.1. With none of them set the answer is what the current slot holds at the moment of the
    // call.
    if (e->eval_state & 0x0020)
        return 0;
    if (e->eval_state & 0x0040)
        return 1;
    if (e->eval_state & 0x0080)
        return 0.1;
    return e->value_slots[kSlotCurrent];
}

// The end value of the previous run once a run has completed (or from the second run of a set of
// sensitivity runs); the default before that and when the end value is not a number.
double builtin_previous_run_value(short count, double *args, UInt32 *)
{
    entity_struct *e = named_entity(builtin_arg(args, count, 0));
    if (!e)
        return count >= 2 ? builtin_arg(args, count, 1) : 0;
    // An entity that exists but has no second argument falls back to its current value, whereas an
    // index that names nothing falls back to 0.
    double fallback = count >= 2 ? builtin_arg(args, count, 1) : e->value_slots[kSlotCurrent];
    const Builtin_Services &services = builtin_services();
    SInt32 next_run = services.sensitivity_next_run ? services.sensitivity_next_run() : 0;
    if (run_completed_runs() > 0 || next_run > 1)
        return std::isnan(e->end_value) ? fallback : e->end_value;
    return fallback;
}

// --- Batches of queues and conveyors ---

double builtin_batch_count(short count, double *args, UInt32 *)
{
    entity_struct *e = named_entity(builtin_arg(args, count, 0));
    if (!holds_batches(e))
        return 0;
    // For a queue the stored count includes batches of amount 0, which are taken off here. A
    // stored count of 4 with amounts 5, 0, 2, 0 gives 2. Other kinds answer the stored count
    // without a walk.
    double batches = e->status_bits;
    if (e->kind == 'q')
        walk_batches(e->index, [&](double amount) {
            if (amount == 0)
                batches -= 1;
            return true;
        });
    return batches;
}

double builtin_batch_amount(short count, double *args, UInt32 *)
{
    entity_struct *e = named_entity(builtin_arg(args, count, 0));
    if (!holds_batches(e))
        return 0;
    double n = std::trunc(builtin_arg(args, count, 1));
    // Batches are numbered from 1 at the front, and the negated range also refuses NaN.
    if (!(n >= 1 && n <= e->status_bits))
        return 0;
    // Empty batches are passed over for queues only, to agree with builtin_batch_count. With queue
    // amounts 5, 0, 2, batch 2 is the amount 2, and batch 3 passes the range check but is never
    // reached, so the answer stays 0. In other kinds an empty batch takes a number like the rest.
    bool skip_empty = e->kind == 'q';
    double seen = 0, result = 0;
    walk_batches(e->index, [&](double amount) {
        if (skip_empty && amount == 0)
            return true;
        seen += 1;
        if (seen == n) {
            result = amount;
            return false;
        }
        return true;
    });
    return result;
}

// --- Conveyors and ovens ---

double builtin_oven_state(short count, double *args, UInt32 *)
{
    entity_struct *e = named_entity(builtin_arg(args, count, 0));
    // gf_mode is reported only for kind 'z'; other kinds answer 0 whatever the field holds.
    return e && e->kind == 'z' ? double(e->gf_mode) : 0;
}

double builtin_transit_time(short count, double *args, UInt32 *)
{
    entity_struct *e = named_entity(builtin_arg(args, count, 0));
    return e ? e->stock_params[kParamTransitTime] : 0;
}

double builtin_capacity(short count, double *args, UInt32 *)
{
    entity_struct *e = named_entity(builtin_arg(args, count, 0));
    return e ? e->stock_params[kParamCapacity] : 0;
}

double builtin_cook_time(short count, double *args, UInt32 *)
{
    entity_struct *e = named_entity(builtin_arg(args, count, 0));
    // The parameter kParamInflowLimit is answered as the cook time only while gf_mode is 1.
    return e && e->gf_mode == 1 ? e->stock_params[kParamInflowLimit] : 0;
}

// --- Cycle-time statistics of a flow ---

double builtin_batch_age(short count, double *args, UInt32 *)
{
    double flow = builtin_arg(args, count, 0);
    // The option is argument 1 and the default argument 2 here and in builtin_batch_age_deviation;
    // in the mean, least and greatest functions the two are the other way round.
    bool stage = option_arg(args, count, 1);
    const Flow_Cycle_Stats *stats = stats_of(flow);
    // Without a statistics record the age comes from the front batch, and the default argument is
    // not consulted.
    if (!stats)
        return front_value(flow, stage ? kFrontStageElapsed : kFrontElapsed);
    if (stats->samples == 0)
        return optional_arg(args, count, 2, 0);
    return stage ? stats->stage_elapsed : stats->elapsed;
}

double builtin_mean_batch_age(short count, double *args, UInt32 *)
{
    const Flow_Cycle_Stats *stats = stats_of(builtin_arg(args, count, 0));
    if (!stats)
        return 0;
    // The stage sum is divided by the summed weights and the elapsed sum by the number of samples,
    // so the two divisors must not be exchanged. Samples whose weights sum to 0 give 0, not the
    // default, which is kept for a flow with no samples.
    if (stats->sum_weights != 0)
        return option_arg(args, count, 2) ? stats->sum_stage / stats->sum_weights
                                          : stats->sum_elapsed / stats->samples;
    return stats->samples == 0 ? optional_arg(args, count, 1, 0) : 0;
}

double builtin_batch_age_deviation(short count, double *args, UInt32 *)
{
    const Flow_Cycle_Stats *stats = stats_of(builtin_arg(args, count, 0));
    if (!stats)
        return 0;
    if (stats->samples == 0)
        return optional_arg(args, count, 2, 0);
    if (stats->sum_weights == 0)
        return 0;
    double v;
    if (option_arg(args, count, 1)) {
        double mean = stats->sum_stage / stats->sum_weights;
        // The variance is the mean of the squares less the square of the mean. Elapsed times 2 and
        // 4 give 20 / 2 - 3 * 3 = 1, hence a deviation of 1.
        v = stats->sum_sq_stage / stats->sum_weights - mean * mean;
    } else {
        double n = stats->samples;
        double mean = stats->sum_elapsed / n;
        v = stats->sum_sq_elapsed / n - mean * mean;
    }
    // Rounding can leave a tiny negative variance when the ages are nearly equal, and its square
    // root would be NaN.
    return v < 0 ? 0 : std::sqrt(v);
}

double builtin_least_batch_age(short count, double *args, UInt32 *)
{
    double flow = builtin_arg(args, count, 0);
    const Flow_Cycle_Stats *stats = stats_of(flow);
    if (!stats)
        return front_value(flow, kFrontFirstAge);
    // The option is tested before the sample count, so with it set the default is never used, even
    // when there are no samples.
    if (option_arg(args, count, 2))
        return stats->first_age;
    return stats->samples == 0 ? optional_arg(args, count, 1, 0) : stats->min_first_age;
}

double builtin_greatest_batch_age(short count, double *args, UInt32 *)
{
    double flow = builtin_arg(args, count, 0);
    const Flow_Cycle_Stats *stats = stats_of(flow);
    if (!stats)
        return front_value(flow, kFrontSecondAge);
    // As in builtin_least_batch_age, the option takes precedence over the default for a flow
    // without samples.
    if (option_arg(args, count, 2))
        return stats->second_age;
    return stats->samples == 0 ? optional_arg(args, count, 1, 0) : stats->max_second_age;
}

double builtin_batch_rate(short count, double *args, UInt32 *)
{
    double flow = builtin_arg(args, count, 0);
    double dt = run_dt();
    const Flow_Cycle_Stats *stats = stats_of(flow);
    if (!stats)
        return front_value(flow, kFrontWeight) / dt;
    // The weight is an amount for one step, so dividing by DT makes it a rate: weight 3 with DT
    // 0.25 gives 12.
    if (stats->samples != 0)
        return stats->weight / dt;
    return optional_arg(args, count, 1, 0) * dt / dt;
}

// State: accumulated weight, accumulated time.
double builtin_mean_batch_rate(short count, double *args, UInt32 *slot)
{
    // The final pass only frees the record, so the value answered there carries no meaning. This
    // must come before the state is looked up, or a new record would be made and outlive the run.
    if (g_run_clock.run_phase == kPhaseFinalPass) {
        dispose_call_state(slot);
        return 0;
    }
    double *st = call_state(slot);
    // The new record is filled with zeros, which is what marks the averaging as not yet started.
    if (!st)
        st = create_call_state(slot, 2);
    if (!st)
        return 0;
    double flow = builtin_arg(args, count, 0);
    const Flow_Cycle_Stats *stats = stats_of(flow);
    double w = stats ? stats->weight : front_value(flow, kFrontWeight);
    // Time starts to count at the first non-zero weight, and from then on idle steps count as
    // well. With DT 0.5 the weights 0, 3, 1, 0 give the default, then 3 / 0.5 = 6, 4 / 1 = 4 and 4
    // / 1.5 = 2.67.
    if (w != 0 || st[1] != 0) {
        st[0] += w;
        st[1] += run_dt();
        return st[0] / st[1];
    }
    return optional_arg(args, count, 1, 0);
}
