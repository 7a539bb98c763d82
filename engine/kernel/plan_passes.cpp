// The passes of a step over the plan: the evaluations of a range of the order (group by group
// where the plan owns the values, else position by position), the Runge-Kutta stages' averaged
// rates, the previous values and the stocks' updates.
#include "engine/kernel/run_plan.h"

#include "engine/kernel/plan_columns.h"
#include "engine/kernel/plan_devices.h"
#include "engine/kernel/plan_posters.h"
#include "engine/kernel/plan_records.h"
#include "engine/kernel/plan_translate.h"
#include "engine/kernel/plan_values.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"

#include <algorithm>

using namespace run_plan;

namespace {

// evaluate_equation and evaluate_entity of a compact position in the stepping phase.
[[gnu::always_inline]] inline void evaluate_compact(Run_Plan &plan, const Position &pos, bool report)
{
    double result;
    if (pos.group >= 0 && plan.groups_on) {
        result = plan.results[size_t(&pos - plan.positions.data())];
        if (pos.early) { // its value is in place
            if (report && plan.group_undefined[size_t(pos.group)] && !std::isfinite(result))
                evaluator_services().report_undefined(pos.index);
            return;
        }
    } else {
        const Op *op = plan.ops.data() + pos.first_op;
        result = run_ops(plan, op, plan.stack + kEvaluatorStackCells);
    }
    if (report && !std::isfinite(result))
        evaluator_services().report_undefined(pos.index);
    if (pos.graphical)
        result = graphical_output(pos, result);
    *pos.v = pos.form == kConverter ? result : limited_flow(plan, pos, result);
}

// An entity the interpreter computes in the middle of a pass; false when that stopped the run.
bool evaluate_slow(Run_Plan &plan, const Position &pos)
{
    if (plan.flat)
        write_back(plan);
    evaluate_entity_without_poster(pos.index, false); // the pass's caller updates the posters
    if (!run_order_state().run_order)
        return false;
    if (plan.flat)
        read_in(plan);
    return true;
}

// The stage-averaged rates of positions [from, to) of a Runge-Kutta stage (see plan_rk_stage),
// after their evaluation.
inline void rk_rate(const Position &pos, int rule)
{
    double &rate = *pos.rate;
    const double value = *pos.v;
    switch (rule) {
    case 0:
        if (!pos.stock_kind)
            rate = (value + *pos.pv) * 0.5;
        break;
    case 1:
        if (!pos.stock_kind)
            rate = *pos.pv + 2 * value;
        break;
    case 2:
        if (!pos.stock_kind)
            rate = rate + 2 * value;
        break;
    default:
        if (!pos.stock_kind)
            rate = (rate + value) / 6;
        break;
    }
    *pos.pv = value;
}

// The same over the plan's own arrays, for positions [from, to).
void rk_rates(Run_Plan &plan, SInt32 from, SInt32 to, int rule)
{
    if (plan.stocks_after) {
        for (SInt32 p = from; p < to; ++p)
            if (plan.positions[size_t(p)].x)
                rk_rate(plan.positions[size_t(p)], rule);
        return;
    }
    double *rate = plan.rate.data(), *pv = plan.prev.data();
    const double *value = plan.value.data();
    switch (rule) {
    case 0: for (SInt32 p = from; p < to; ++p) rate[p] = (value[p] + pv[p]) * 0.5; break;
    case 1: for (SInt32 p = from; p < to; ++p) rate[p] = pv[p] + 2 * value[p]; break;
    case 2: for (SInt32 p = from; p < to; ++p) rate[p] = rate[p] + 2 * value[p]; break;
    default: for (SInt32 p = from; p < to; ++p) rate[p] = (rate[p] + value[p]) / 6; break;
    }
    std::memcpy(pv + from, value + from, size_t(to - from) * sizeof(double));
}

// A pass over positions [from, to) one by one (a group reported an undefined value, or the plan
// works on the records); the group at position `ran` has run already. rule >= 0: a Runge-Kutta
// stage. False when the run was stopped.
bool careful_pass(Run_Plan &plan, SInt32 from, SInt32 to, SInt32 ran, int rule)
{
    Evaluator_Services &services = evaluator_services();
    const bool report = services.report_undefined && !keep_running();
    const bool records = !plan.flat;
    const bool fixed = plan.flat; // the constants hold their values (read_in)
    for (SInt32 p = from; p < to; ++p) {
        const Position &pos = plan.positions[size_t(p)];
        if (records && size_t(p) + kRecordAhead < size_t(to))
            if (entity_struct *ahead = plan.positions[size_t(p) + kRecordAhead].x) {
                __builtin_prefetch(&ahead->value, 1);
                if (rule >= 0)
                    __builtin_prefetch(&ahead->stock_params[kParamRkRate], 1);
            }
        entity_struct *x = pos.x;
        if (rule >= 0 && !x)
            continue;
        if (pos.group_head && plan.groups_on && p != ran) {
            const SInt32 g = pos.group;
            plan.group_undefined[size_t(g)] = run_group(plan, plan.groups[size_t(g)], report);
        }
        const Device_Turn turn = pos.device ? device_turn(plan, pos, p) : kEquation;
        if (turn == kStopped)
            return false;
        if (turn == kDriven) { // its value is the device's
        } else if (pos.form != kSlow) {
            if (!pos.constant)
                evaluate_compact(plan, pos, report);
            else if (!fixed)
                *pos.v = pos.k;
        } else if (!evaluate_slow(plan, pos)) {
            return false;
        }
        if (rule >= 0)
            rk_rate(pos, rule);
    }
    return true;
}

// A pass over positions [from, to) of a plan that owns the values: it visits only the schedule.
// False when the run was stopped.
bool scheduled_pass(Run_Plan &plan, SInt32 from, SInt32 to, int rule)
{
    const bool report = evaluator_services().report_undefined && !keep_running();
    const bool ask = !plan.asks_no_device;
    const std::vector<SInt32> &schedule = ask ? plan.schedule : quiet_schedule(plan);
    const SInt32 *first = schedule.data(), *end = first + schedule.size();
    const SInt32 *at = std::lower_bound(first, end, from);
    for (; at < end && *at < to; ++at) {
        const SInt32 p = *at;
        const Position &pos = plan.positions[size_t(p)];
        if (pos.group_head && (plan.group_undefined[size_t(pos.group)] =
                                   run_group(plan, plan.groups[size_t(pos.group)], report))) {
            // Undefined: every member reports at its own position, the rest one by one.
            if (rule >= 0)
                rk_rates(plan, from, p, rule);
            return careful_pass(plan, p, to, p, rule);
        }
        if (pos.early)
            continue;
        if (pos.device && ask)
            if (const Device_Turn turn = device_turn(plan, pos, p); turn != kEquation) {
                if (turn == kStopped)
                    return false;
                continue;
            }
        if (pos.form == kSlow) {
            if (!evaluate_slow(plan, pos))
                return false;
        } else if (!pos.constant) {
            evaluate_compact(plan, pos, report);
        }
    }
    if (rule >= 0)
        rk_rates(plan, from, to, rule);
    return true;
}

inline double net_of(const Run_Plan &plan, const Stock_Info &s)
{
    double net = 0;
    const Flow_Link *in = plan.links.data() + s.first_in;
    for (UInt32 i = 0; i < s.in_count; ++i)
        net += scaled(*in[i].prev, factor_of(in[i]));
    const Flow_Link *out = plan.links.data() + s.first_out;
    for (UInt32 i = 0; i < s.out_count; ++i)
        net -= *out[i].prev;
    *s.change = 0;
    return net;
}

// The record lines a stock pass reads and writes of stock i, ahead of its turn.
inline void prefetch_stock(const Run_Plan &plan, size_t i)
{
    if (plan.flat || i >= plan.stocks.size())
        return;
    entity_struct *x = plan.stocks[i].x;
    __builtin_prefetch(&x->value, 1);
    __builtin_prefetch(&x->stock_params[kParamStepChange], 1);
}

// Calls finish(stock, net) for every stock of a shaped plan, by shape: each stock's net is the
// same sum as net_of's (inflows in order, then outflows). Every stock's step change is cleared
// first (nothing of the stock pass reads them).
template <class F>
inline void shaped_stocks(Run_Plan &plan, F &&finish)
{
    const double *prev = plan.prev.data();
    std::fill(plan.change.begin(), plan.change.begin() + std::ptrdiff_t(plan.stocks.size()), 0.0);
    const UInt32 *s = plan.shape_in.data();
    for (size_t i = 0, n = plan.shape_in.size(); i < n; i += 2) {
        double net = 0;
        net += prev[s[i + 1]];
        finish(s[i], net);
    }
    s = plan.shape_out.data();
    for (size_t i = 0, n = plan.shape_out.size(); i < n; i += 2) {
        double net = 0;
        net -= prev[s[i + 1]];
        finish(s[i], net);
    }
    s = plan.shape_through.data();
    for (size_t i = 0, n = plan.shape_through.size(); i < n; i += 3) {
        double net = 0;
        net += prev[s[i + 1]];
        net -= prev[s[i + 2]];
        finish(s[i], net);
    }
    for (UInt32 p : plan.shape_other)
        finish(p, net_of(plan, plan.stocks[p]));
}

} // namespace

namespace {

// Takes the plan into a pass; false when it cannot run it here (a story, or the final pass, hands
// the run over).
bool begin_pass(Run_Plan *plan)
{
    if (!enter(plan))
        return false;
    if (story_on() || g_run_clock.run_phase == kPhaseFinalPass) {
        hand_over(*plan);
        return false;
    }
    plan->dirty = true;
    plan->groups_on = !plan->groups.empty();
    plan->stocks_shown = false;
    return true;
}

// One pass over the order from `from` to `to` under the integration rule given (-1 for none);
// a run that stops keeps its values.
void run_pass(Run_Plan &plan, SInt32 from, SInt32 to, int rule, bool *stopped)
{
    g_run_clock.preliminary_evaluation = false;
    plan.asks_no_device = devices_quiet(plan);
    const bool ok = plan.flat ? scheduled_pass(plan, from, to, rule) : careful_pass(plan, from, to, -1, rule);
    if (!ok)
        keep_values_of_stopped_run(plan);
    *stopped = !ok;
}

} // namespace

bool plan_evaluate_range(Run_Plan *plan, SInt32 from, SInt32 to, bool *stopped)
{
    *stopped = false;
    if (!begin_pass(plan))
        return false;
    run_pass(*plan, from, to, -1, stopped);
    return true;
}

bool plan_rk_stage(Run_Plan *plan, int rule, bool save_poster_start, bool *stopped)
{
    *stopped = false;
    if (!begin_pass(plan))
        return false;
    Run_Order_State &o = run_order_state();
    if (save_poster_start)
        save_poster_starts(*plan, o.stock_end, o.order_length);
    run_pass(*plan, o.stock_end, o.order_length, rule, stopped);
    return true;
}

bool plan_copy_previous(Run_Plan *plan, bool leave_stocks)
{
    if (!enter(plan))
        return false;
    plan->dirty = true;
    if (plan->flat) {
        const size_t from = leave_stocks ? size_t(plan->stock_end) : 0;
        const size_t n = size_t(plan->order_length);
        if (n > from)
            std::memcpy(plan->prev.data() + from, plan->value.data() + from, (n - from) * sizeof(double));
        return true;
    }
    entity_struct *const *records = plan->records.data();
    const size_t n = plan->records.size();
    for (size_t i = leave_stocks ? plan->stocks.size() : 0; i < n; ++i) {
        if (i + kRecordAhead < n)
            __builtin_prefetch(&records[i + kRecordAhead]->value, 1);
        records[i]->previous_value = records[i]->value;
    }
    return true;
}

bool plan_euler_stocks(Run_Plan *plan, bool copy_previous)
{
    if (!enter(plan))
        return false;
    plan->dirty = true;
    if (plan->shaped) {
        const double dt = plan->dt;
        double *value = plan->value.data(), *prev = plan->prev.data();
        const char *non_negative = plan->non_negative.data();
        // The stocks' previous values are read by nothing else of the pass (the nets read flows).
        if (copy_previous)
            std::memcpy(prev, value, plan->stocks.size() * sizeof(double));
        shaped_stocks(*plan, [&](UInt32 p, double net) {
            double v = prev[p] + net * dt;
            if (non_negative[p] && !(v >= 0))
                v = 0;
            value[p] = v;
        });
        return true;
    }
    const double dt = plan->dt;
    const size_t count = plan->stocks.size();
    for (size_t i = 0; i < count; ++i) {
        const Stock_Info &s = plan->stocks[i];
        prefetch_stock(*plan, i + kRecordAhead);
        if (copy_previous)
            *s.pv = *s.v;
        double net = net_of(*plan, s);
        double v = *s.pv + net * dt;
        if (s.non_negative && !(v >= 0))
            v = 0;
        *s.v = v;
    }
    return true;
}

bool plan_rk_stocks(Run_Plan *plan, double *stages, int k, double weight, bool save_poster_start)
{
    if (!enter(plan))
        return false;
    plan->dirty = true;
    if (save_poster_start)
        save_poster_starts(*plan, 0, plan->stock_end);
    const double dt = plan->dt;
    if (plan->shaped) {
        double *value = plan->value.data(), *prev = plan->prev.data();
        const char *non_negative = plan->non_negative.data();
        shaped_stocks(*plan, [&](UInt32 p, double net) {
            const double step = net * dt, before = prev[p];
            stages[size_t(p) * 4 + size_t(k)] = step;
            if (before + step == 0 && non_negative[p])
                return;
            value[p] = before + weight * step;
        });
        return true;
    }
    for (size_t i = 0; i < plan->stocks.size(); ++i) {
        const Stock_Info &s = plan->stocks[i];
        prefetch_stock(*plan, i + kRecordAhead);
        double *kv = stages + i * 4;
        kv[k] = net_of(*plan, s) * dt;
        double h = *s.pv + weight * kv[k];
        if (s.non_negative && *s.pv + kv[k] == 0)
            continue;
        *s.v = h;
    }
    return true;
}

bool plan_rk_combine(Run_Plan *plan, double *stages, bool rk4)
{
    if (!enter(plan))
        return false;
    plan->dirty = true;
    if (plan->shaped) {
        const double dt = plan->dt;
        double *value = plan->value.data(), *prev = plan->prev.data();
        const size_t last = rk4 ? 3 : 1;
        shaped_stocks(*plan, [&](UInt32 p, double net) { stages[size_t(p) * 4 + last] = net * dt; });
        // Then the combination over the stocks in order, which the compiler can vectorise (the
        // divisions by 6 no longer wait on the nets' scattered reads).
        const size_t count = plan->stocks.size();
        if (rk4) {
            for (size_t p = 0; p < count; ++p) {
                const double *kv = stages + p * 4;
                value[p] = prev[p] + (kv[0] + 2 * kv[1] + 2 * kv[2] + kv[3]) / 6;
            }
        } else {
            for (size_t p = 0; p < count; ++p) {
                const double *kv = stages + p * 4;
                value[p] = prev[p] + (kv[0] + kv[1]) * 0.5;
            }
        }
        return true;
    }
    for (size_t i = 0; i < plan->stocks.size(); ++i) {
        const Stock_Info &s = plan->stocks[i];
        prefetch_stock(*plan, i + kRecordAhead);
        double *kv = stages + i * 4;
        kv[rk4 ? 3 : 1] = net_of(*plan, s) * plan->dt;
        if (rk4)
            *s.v = *s.pv + (kv[0] + 2 * kv[1] + 2 * kv[2] + kv[3]) / 6;
        else
            *s.v = *s.pv + (kv[0] + kv[1]) * 0.5;
    }
    return true;
}
