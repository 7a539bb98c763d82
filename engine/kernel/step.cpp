/*
 * Runs a simulation model one DT at a time: starting values are computed in dependency order, then
 * each step integrates the stocks and re-evaluates the other entities in run order. The run order
 * puts integrated stocks before stock_end, entities needed by the integration up to compute_end,
 * and the rest up to order_length, which a paused step leaves for a later completing call. Passes
 * are first offered to the current run plan, and when it declines the same work is done on the
 * entity records. Between passes previous_value carries the rates that the stocks integrate, so
 * copying value into it at the right moment is what keeps stages apart. An evaluation may end the
 * run, which shows as a null run order and is tested after calls that can cause it.
 */
#include "engine/kernel/step.h"

#include "engine/discrete/discrete_stocks.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/run_plan.h"
#include "engine/run/history.h"
#include "engine/run/run_control.h"
#include "engine/run/run_export.h"
#include "engine/sensitivity/sense_runs.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

Run_State g_run_state;
Step_Services g_step_services{};
// Decides whether later builds of a plan happen; clearing it does not discard a plan that already
// exists.
bool g_compact = true;
bool g_values_deferred = true;
std::vector<double> g_stages; // k1..k4 of each stock, 4 per stock position
Handle g_plan_tried = nullptr;  // the order the compact form was last built for
bool g_posters_held = false;    // evaluate_entity leaves the poster to its caller
UInt32 g_poster_edits = 1;
bool g_stocks_copy_deferred = false; // the Euler stock pass copies the stocks' previous values

// Entries are two bytes wide and are copied out, so alignment does not matter. The handle is
// dereferenced anew on each call, so no pointer into its block is kept. The caller must ensure
// that the handle is not null and that i is in range.
SInt16 at(Handle order, SInt32 i)
{
    SInt16 v;
    std::memcpy(&v, *order + i * 2, 2);
    return v;
}

// The result is a raw pointer into a handle's block, which is why callers fetch it again after
// calling out to evaluators or services instead of keeping the old one.
entity_struct *rec(SInt16 e)
{
    Entity_Handle h = entity_at(e);
    return h ? *h : nullptr;
}

// Loops test this after each call that can run model logic, because the next read of the order
// would otherwise go through a null handle.
bool gone()
{
    return run_order_state().run_order == nullptr;
}

bool cycle_time_mode()
{
    Run_Specs *specs = current_run_specs();
    return specs && (specs->run_flags & kRunCycleTime);
}

// Without specs the step counts as 1, so grant_from still has a nonzero divisor.
double run_dt()
{
    Run_Specs *specs = current_run_specs();
    return specs ? specs->dt : 1;
}

bool is_discrete_stock(UInt8 kind)
{
    return kind == 'l' || kind == 'q' || kind == 'z';
}

bool non_negative_plain_stock(const entity_struct *x)
{
    return x && x->kind == 's' && (x->flags & kFlagNonNegative);
}

// A poster is skipped while g_posters_held is set, since the caller of
// evaluate_entity_without_poster then takes over that duty.
void update_poster(SInt16 e)
{
    entity_struct *x = rec(e);
    if (x && x->poster && !g_posters_held && g_step_services.update_entity_poster && posters_fire())
        g_step_services.update_entity_poster(e);
}

// The posters of positions [from, to) through the records, each position's.
void update_posters_slowly(SInt32 from, SInt32 to)
{
    // Testing once here spares a walk over the whole range when posters are off.
    if (!posters_fire())
        return;
    Run_Order_State &o = run_order_state();
    for (SInt32 p = from; p < to && o.run_order; ++p)
        update_poster(at(o.run_order, p));
}

// The posters of positions [from, to) once computed: the plan's list, else each position's.
// `plan`: the current plan (null: none), which tells at once of a range without posters, as most
// of a step's ranges are.
void update_posters(Run_Plan *plan, SInt32 from, SInt32 to)
{
    if (g_step_services.update_entity_poster && !(plan && plan_update_posters(plan, from, to)))
        update_posters_slowly(from, to);
}

// A flow's value as it enters a stock.
double scaled(double value, double factor)
{
    // A NaN factor means no conversion, so a flow of 5 enters as 5; with factor 60 it enters as
    // 300, and with factor 0 as nothing.
    return (factor == 1 || std::isnan(factor)) ? value : value * factor;
}

// Net change of a plain stock for one stage, from the flows' previous values; clears the stock's
// step_change.
double stock_net(SInt16 stock)
{
    // Flows are read through previous_value, not value, so the result does not depend on which
    // stocks were already moved in this pass.
    entity_struct *s = rec(stock);
    if (!s)
        return 0;
    double net = sum_inflows(stock);
    s = rec(stock);
    for (SInt16 i = 0; s->out_links && i < s->out_link_count; ++i) {
        entity_struct *f = rec(at(s->out_links, i));
        if (f)
            net -= f->previous_value;
    }
    // Clears the tally of granted outflow so that the flows evaluated after this stage share the
    // stock's room from zero again.
    s->stock_params[kParamStepChange] = 0;
    return net;
}

// What a non-negative stock can still give in this step: demand d cut to its room; the room
// taken grows step_change.
double grant_from(SInt16 stock, double d)
{
    // Room is counted as a rate: the content spread over one DT, plus the current inflows, less
    // what earlier outflows were granted. With value 10, DT 0.5, an inflow of 4 and 18 already
    // granted, room is 20 + 4 - 18 = 6, so a demand of 9 gets 6 and step_change becomes 24.
    entity_struct *s = rec(stock);
    double available = s->value / run_dt();
    // With the service-loop flag the inflows are not counted, so outflows can draw on the content
    // alone. Biflows are left out of the inflows in either case.
    if (!(s->eval_state & kRunFlagServiceLoop)) {
        for (SInt16 i = 0; s->in_links && i < s->in_link_count; ++i) {
            SInt16 in = at(s->in_links, i);
            entity_struct *f = rec(in);
            if (f && f->kind != 'b')
                available += scaled(f->value, flow_conversion_factor(in));
            // The conversion factor lookup can call a service, so the stock's record is fetched
            // again before its links are read.
            s = rec(stock);
        }
    }
    double room = available - s->stock_params[kParamStepChange];
    if (d > room)
        d = room;
    s->stock_params[kParamStepChange] += d;
    return d;
}

// Cycle-time mode: a flow into a conveyor in the preliminary pass, else the batches it takes.
void cycle_time_flow(SInt16 e, bool preliminary)
{
    // A flow without a source keeps the value of its equation, as there is nothing to take batches
    // from.
    if (first_in_link(e) < 0)
        return;
    // The preliminary pass estimates the rate without moving batches; the batches move in the
    // later evaluation.
    if (preliminary) {
        limit_into_conveyor(e);
        entity_struct *x = rec(e);
        if (x && x->value < 0)
            x->value = 0;
    } else {
        take_batches(e);
    }
}

void evaluate_uniflow(SInt16 e, bool preliminary)
{
    // The equation sets the demand, and the steps below can reduce it. Outside cycle-time mode the
    // source is asked first and the receiving conveyor second, so a cut by the conveyor has to be
    // handed back to the source.
    evaluate_equation(e);
    entity_struct *x = rec(e);
    if (!x)
        return;
    if (cycle_time_mode()) {
        // A flow with this flag stays at 0 except in the final pass of initialisation, where it
        // takes the limiting branch below.
        cycle_time_flow(e, preliminary);
    } else if (g_run_clock.run_phase != kPhaseFinalPass && (x->flags & kFlagFlowOption)) {
        x->value = 0;
    } else {
        limit_by_source(e, preliminary);
        double cut = limit_into_conveyor(e);
        x = rec(e);
        SInt16 source = first_in_link(e);
        entity_struct *s = rec(source);
        // The source was charged for the full grant before the conveyor cut it. If 6 was granted
        // and the cut is 2, step_change drops back to 4 and a later outflow of the same stock can
        // use the 2. The conditions mirror those of limit_by_source: where it charged nothing,
        // nothing is returned.
        if (cut != 0 && !preliminary && !(x->eval_state & kRunFlagSourceOutside) && non_negative_plain_stock(s)) {
            s->stock_params[kParamStepChange] -= cut;
            if (!(s->stock_params[kParamStepChange] >= 0))
                s->stock_params[kParamStepChange] = 0;
        }
    }
    x = rec(e);
    // Written as a negated comparison so that NaN also becomes 0, not just negative values.
    if (x && !(x->value >= 0))
        x->value = 0;
}

// A biflow with a queue at an end moves batches: a queue gives only what its batches hold.
bool biflow_next_to_queue(SInt16 e)
{
    return entity_kind(first_in_link(e)) == 'q' || entity_kind(first_out_link(e)) == 'q';
}

// A biflow takes batches from the end that gives (its source, or its sink when it runs
// backwards) when that end holds batches: every stock in cycle-time mode, a queue always. The
// stock at the other end takes them in at its intake (a queue, a stock in cycle-time mode) or
// integrates the flow's value. Next to a queue under Runge-Kutta the flow acts at the last stage
// only, as the queue does, and keeps through the stages the value it moved at the last one: what
// the queue gives or takes in at its intake.
void evaluate_biflow(SInt16 e, bool preliminary)
{
    const bool ct = cycle_time_mode();
    const bool queue = !ct && biflow_next_to_queue(e);
    if (queue && g_run_clock.run_phase == kPhaseStepping && !is_recording_substep(g_run_clock.substep))
        return;
    evaluate_equation(e);
    entity_struct *x = rec(e);
    if (!x)
        return;
    const bool backwards = x->value < 0;
    // The sign of the equation's result chooses the giver: at 3 it is the source, at -3 the sink.
    const SInt16 giver = backwards ? first_out_link(e) : first_in_link(e);
    // A giver without batches, or no giver, falls back to the room check, which handles both
    // directions by itself.
    if (giver < 0 || !(ct || entity_kind(giver) == 'q')) {
        limit_by_source(e, preliminary);
        return;
    }
    if (!backwards) {
        take_batches(e);
        return;
    }
    // Flowing backwards: the sink gives, so the links are exchanged while the batches move.
    auto exchange = [](entity_struct *f) {
        std::swap(f->in_links, f->out_links);
        std::swap(f->in_link_count, f->out_link_count);
    };
    // With the links swapped and the sign flipped, the sink stands in the source's place and -3 is
    // presented as a demand of 3. If 2 is moved, the value ends as -2. The second exchange must
    // follow on every path, or the model's links would stay reversed.
    exchange(x);
    x->value = -x->value;
    take_batches(e);
    x = rec(e);
    exchange(x);
    x->value = -x->value;
}

void evaluate_oven_inflow(SInt16 e, bool preliminary)
{
    evaluate_equation(e);
    entity_struct *x = rec(e);
    if (!x)
        return;
    if (cycle_time_mode() && first_in_link(e) >= 0) {
        cycle_time_flow(e, preliminary);
        x = rec(e);
        if (x && !(x->value >= 0))
            x->value = 0;
    } else if (g_run_clock.run_phase == kPhaseFinalPass) {
        // The oven's limit comes before the source's, so the source is charged for the already
        // reduced value and no hand-back is needed as in evaluate_uniflow.
        limit_into_oven(e);
        limit_by_source(e, preliminary);
    } else if (x->flags & kFlagFlowOption) {
        x->value = 0;
    } else {
        limit_into_oven(e);
        limit_by_source(e, preliminary);
    }
}

// Evaluates positions [from, to) of the run order; false when the run was stopped meanwhile.
bool evaluate_positions(SInt32 from, SInt32 to)
{
    Run_Order_State &o = run_order_state();
    bool stopped = false;
    // The plan either evaluates the whole range or declines it by returning false. After a stop
    // the plan pointer must not be used again, so posters are skipped.
    if (Run_Plan *plan = current_run_plan(); plan && plan_evaluate_range(plan, from, to, &stopped)) {
        if (!stopped) // the plan stays current through a pass that did not stop the run
            update_posters(plan, from, to);
        return !stopped;
    }
    for (SInt32 p = from; p < to; ++p) {
        evaluate_entity(at(o.run_order, p), false);
        if (gone())
            return false;
    }
    return true;
}

// The mode goes through to the store: 0 for an ordinary record, 1 for the not yet computed tail
// when a Runge-Kutta step pauses, and 2 when that tail is completed later.
void record_positions(SInt32 from, SInt32 to, SInt16 mode)
{
    Run_Order_State &o = run_order_state();
    Run_Plan *plan = current_run_plan();
    if (plan && plan_record(plan, from, to, mode))
        return;
    for (SInt32 p = from; p < to && o.run_order; ++p)
        store_run_value(at(o.run_order, p), mode);
}

// The end of a step's computing: the records get the plan's values, unless they are deferred
// and nothing of this step reads them (an export line, a pause).
void write_back_at_step_end()
{
    Run_Plan *plan = current_run_plan();
    if (!plan || !plan_owns_values(plan))
        return;
    if (!g_values_deferred || g_run_clock.pause_pending || g_run_state.state != kRunRunning ||
        run_flag_6(current_simulation_model()))
        plan_write_back(plan);
}

void write_export_line()
{
    // The same flag makes write_back_at_step_end fill the records, so that call has to come before
    // this one.
    if (run_flag_6(current_simulation_model()))
        write_run_data_line(g_run_clock.sim_time);
}

// Value into previous_value and current_value.
void settle(SInt16 e)
{
    // Leaves the previous and current slots equal to the value, so nothing reads a leftover from
    // an earlier run as the start of the first step.
    if (entity_struct *x = rec(e)) {
        x->previous_value = x->value;
        x->value_slots[kSlotCurrent] = x->value;
    }
}

// Looks through the whole model for stocks whose outflows can depend on more than one sweep:
// conveyors with a varying or second outflow, non-negative stocks, plain stocks in cycle-time mode
// and ovens with a varying outflow. The answer also becomes the preliminary argument of the first
// pass, so that pass holds back its limits just when a second one follows.
bool second_pass_needed()
{
    Simulation_Handle model = current_simulation_model();
    const bool ct = cycle_time_mode();
    for (SInt16 e = first_entity_index(model); e >= 0 && e < entity_index_end(model); e = next_entity_index(model, e)) {
        entity_struct *x = rec(e);
        if (!x)
            continue;
        if (x->kind == 'l' && (primary_outflow_varies(e) || secondary_out_link(e) >= 0))
            return true;
        if (x->kind == 's' && ((x->flags & kFlagNonNegative) || ct))
            return true;
        if (x->kind == 'z' && first_outflow_varies(e))
            return true;
    }
    return false;
}

// A stock of a partial run that borders the run: queue-like stocks start afresh, others forget
// what their outflows took.
void refresh_border_stock(SInt16 e, bool ct)
{
    entity_struct *x = rec(e);
    if (!x || !(x->eval_state & kRunFlagBorder))
        return;
    if (x->kind == 'l' || x->kind == 'q' || (x->kind == 's' && ct)) {
        // Repeats for one stock the phase sequence of initialise_run, final pass and then
        // initialising, and restores the phase afterwards because the surrounding step depends on
        // it.
        const SInt32 phase = g_run_clock.run_phase;
        g_run_clock.run_phase = kPhaseFinalPass;
        evaluate_entity(e, true);
        g_run_clock.run_phase = kPhaseInitialising;
        evaluate_entity(e, false);
        settle(e);
        g_run_clock.run_phase = phase;
    } else if (is_stock_kind(x->kind)) {
        x->stock_params[kParamStepChange] = 0;
    }
}

void refresh_border_stocks_of(Handle list, bool ct)
{
    if (!list)
        return;
    // The list holds two-byte entity indexes, so its byte size gives twice the number of entries.
    const Size n = GetHandleSize(list) / 2;
    for (Size i = 0; i < n; ++i)
        refresh_border_stock(at(list, SInt32(i)), ct);
}

// Acts just in a partial run with a stock list service. Stocks listed directly are refreshed
// first, then those of each listed container of kind 'A'.
void refresh_partial_run_borders()
{
    if (!sector_run_on(current_sector_specs()) || !g_step_services.sector_stock_list)
        return;
    const bool ct = cycle_time_mode();
    refresh_border_stocks_of(g_step_services.sector_stock_list(-1), ct);
    Handle containers = g_step_services.sector_container_list ? g_step_services.sector_container_list(-1) : nullptr;
    if (!containers)
        return;
    const Size n = GetHandleSize(containers) / 2;
    for (Size i = 0; i < n; ++i) {
        SInt16 c = at(containers, SInt32(i));
        if (entity_kind(c) == 'A')
            refresh_border_stocks_of(g_step_services.sector_stock_list(c), ct);
    }
}

// Position 3 owns elements 12 to 15. make_stage_room must have run for the current order first.
double *stages_of(SInt32 position)
{
    return g_stages.data() + size_t(position) * 4;
}

// Grows the buffer when the order has more stocks than before and does not shrink it. Old contents
// are dropped on growth, which is harmless at the start of a step because the stages are written
// before they are read.
void make_stage_room()
{
    size_t need = size_t(run_order_state().stock_end) * 4;
    if (g_stages.size() < need)
        g_stages.assign(need, 0.0);
}

// The stock part of an Euler step.
void euler_stocks()
{
    Run_Order_State &o = run_order_state();
    Run_Plan *plan = current_run_plan();
    // The flag is taken and cleared at once, so a deferral set by step_model applies to this one
    // stock pass.
    const bool copy = g_stocks_copy_deferred;
    g_stocks_copy_deferred = false;
    if (plan && plan_euler_stocks(plan, copy))
        return;
    if (copy) // the plan went away since the copy was left to it
        for (SInt32 p = 0; p < o.stock_end; ++p)
            if (entity_struct *x = rec(at(o.run_order, p)))
                x->previous_value = x->value;
    const double dt = run_dt();
    for (SInt32 p = 0; p < o.stock_end; ++p) {
        SInt16 e = at(o.run_order, p);
        double net = stock_net(e);
        entity_struct *s = rec(e);
        if (!s)
            continue;
        // A stock at 10 with a net of -4 and DT 0.25 ends at 9. The base is previous_value, which
        // must therefore already hold the start of the step.
        s->value = s->previous_value + net * dt;
        // Clips NaN to 0 as well as negative results.
        if ((s->flags & kFlagNonNegative) && !(s->value >= 0))
            s->value = 0;
    }
}

// One Runge-Kutta stage of the stocks: k = net x DT into slot `k` of the stage record, then
// value = previous + `weight` x k, skipped for a non-negative stock whose previous + k is
// exactly 0 when `zero_rule` holds.
void rk_stocks(int k, double weight, bool zero_rule, bool save_poster_start)
{
    Run_Order_State &o = run_order_state();
    Run_Plan *plan = current_run_plan();
    // The plan's version is used just for calls with the zero rule; without it the records are
    // worked directly.
    if (zero_rule && plan && plan_rk_stocks(plan, g_stages.data(), k, weight, save_poster_start))
        return;
    const double dt = run_dt();
    for (SInt32 p = 0; p < o.stock_end; ++p) {
        SInt16 e = at(o.run_order, p);
        entity_struct *s = rec(e);
        if (!s)
            continue;
        // The poster needs the value from the start of the step, so it is saved in the first
        // stage.
        if (save_poster_start && s->poster)
            s->value_slots[kSlotPosterStart] = s->previous_value;
        double *kv = stages_of(p);
        // The slot holds the change over a full DT, not a rate; the weight is applied afterwards.
        kv[k] = stock_net(e) * dt;
        s = rec(e);
        double h = s->previous_value + weight * kv[k];
        // With previous 5 and k = -5 the stock would land exactly on 0, so value stays as the
        // earlier stage left it. The k is stored all the same and counts in rk_combine.
        if (zero_rule && (s->flags & kFlagNonNegative) && s->previous_value + kv[k] == 0)
            continue;
        s->value = h;
    }
}

// The final combination of the stages (no clipping).
void rk_combine(bool rk4)
{
    Run_Order_State &o = run_order_state();
    Run_Plan *plan = current_run_plan();
    if (plan && plan_rk_combine(plan, g_stages.data(), rk4))
        return;
    for (SInt32 p = 0; p < o.stock_end; ++p) {
        SInt16 e = at(o.run_order, p);
        entity_struct *s = rec(e);
        if (!s)
            continue;
        double *kv = stages_of(p);
        // The last k is computed here from the rates that the final rk_stage left in
        // previous_value: slot 1 for RK2, slot 3 for RK4.
        kv[rk4 ? 3 : 1] = stock_net(e) * run_dt();
        s = rec(e);
        // Stages of 2, 4, 4 and 6 give (2 + 8 + 8 + 6) / 6 = 4, which is added to the value from
        // the start of the step.
        if (rk4)
            s->value = s->previous_value + (kv[0] + 2 * kv[1] + 2 * kv[2] + kv[3]) / 6;
        else
            s->value = s->previous_value + (kv[0] + kv[1]) * 0.5;
    }
}

// plan_rk_stage receives the rule as an integer, so reordering these entries changes what it is
// told.
enum class Rate_Rule { Heun, Rk4First, Rk4Middle, Rk4Last };

// Evaluates positions stock_end .. order_length - 1 for a Runge-Kutta stage and keeps the
// stage-averaged rates; false when the run was stopped.
bool rk_stage(Rate_Rule rule, bool save_poster_start)
{
    Run_Order_State &o = run_order_state();
    bool stopped = false;
    if (Run_Plan *plan = current_run_plan(); plan && plan_rk_stage(plan, int(rule), save_poster_start, &stopped))
        return !stopped;
    for (SInt32 p = o.stock_end; p < o.order_length; ++p) {
        SInt16 e = at(o.run_order, p);
        entity_struct *x = rec(e);
        // Must happen before the evaluation loop overwrites previous_value with the stage's value.
        if (x && save_poster_start && x->poster)
            x->value_slots[kSlotPosterStart] = x->previous_value;
        // Goes one position at a time because the averaged rate and previous_value are updated
        // right after each evaluation.
        if (!evaluate_positions(p, p + 1))
            return false;
        x = rec(e);
        if (!x)
            continue;
        double &rate = x->stock_params[kParamRkRate];
        switch (rule) {
        case Rate_Rule::Heun:
            if (!is_stock_kind(x->kind))
                rate = (x->value + x->previous_value) * 0.5;
            break;
        case Rate_Rule::Rk4First:
            if (!is_stock_kind(x->kind))
                rate = x->previous_value + 2 * x->value;
            break;
        case Rate_Rule::Rk4Middle: // the discrete stocks keep their own state in the field (an oven its cook timer)
            if (!is_stock_kind(x->kind))
                rate = rate + 2 * x->value;
            break;
        case Rate_Rule::Rk4Last:
            if (!is_stock_kind(x->kind))
                rate = (rate + x->value) / 6;
            break;
        }
        // Hands this stage's rate to the next stock_net. Stocks before stock_end lie outside this
        // loop, so their previous_value keeps the start of the step through all stages.
        x->previous_value = x->value;
    }
    return true;
}

// The time after the current step count plus a fraction of a step.
double step_time(double fraction)
{
    Run_Specs *specs = current_run_specs();
    if (!specs)
        return g_run_clock.sim_time;
    // step_count has already been advanced, so a fraction of -0.5 is the middle of the current
    // step: start 0, DT 0.25 and count 3 give 0.625.
    return time_at_step(specs->start_time, specs->dt, g_run_state.step_count, fraction);
}

} // namespace

Run_State &run_state()
{
    return g_run_state;
}

Step_Services &step_services()
{
    return g_step_services;
}

void reset_step_services()
{
    g_step_services = Step_Services{};
}

void note_poster_edit()
{
    // Wraps to 1 and skips 0, so a count of 0 cannot occur and a reader can use it for "not seen
    // yet".
    if (++g_poster_edits == 0)
        g_poster_edits = 1;
}

UInt32 poster_edit_count()
{
    return g_poster_edits;
}

bool posters_fire()
{
    return !pref_flag_5(current_parts().play) && !sensitivity_on();
}

void set_compact_execution(bool on)
{
    g_compact = on;
}

void rebuild_run_plan_before_next_step()
{
    if (!current_run_plan())
        return;
    // The histories are flushed while the plan still exists. Clearing g_plan_tried then makes the
    // next step_model see an untried order and build again.
    flush_run_histories();
    discard_run_plan();
    g_plan_tried = nullptr;
}

bool compact_execution()
{
    return g_compact;
}

void set_run_values_deferred(bool on)
{
    // Deferred values are brought into the records before deferral ends, so readers find them
    // current from then on.
    if (!on)
        if (Run_Plan *plan = current_run_plan())
            plan_write_back(plan);
    g_values_deferred = on;
}

bool run_values_deferred()
{
    return g_values_deferred;
}

void write_run_values_to_records()
{
    if (Run_Plan *plan = current_run_plan())
        plan_write_back(plan);
}

// Time is computed from the step count instead of by adding DT repeatedly, so rounding errors do
// not pile up over a long run.
double time_at_step(double start, double dt, SInt32 steps, double fraction)
{
    return start + (double(steps) + fraction) * dt;
}

// The half-DT margin absorbs rounding near the stop time. From 0 to 1 with DT 0.25, three steps
// give 0.75 < 0.875 and a fourth is taken; four steps give 1 and the run ends.
bool step_before_stop(double start, double stop, double dt, SInt32 steps)
{
    return time_at_step(start, dt, steps, 0) < stop - dt * 0.5;
}

double flow_conversion_factor(SInt16 flow)
{
    entity_struct *x = rec(flow);
    if (!x || !is_flow_kind(x->kind))
        return 1;
    // An 'r' flow without a source of its own uses the conversion settings of the entity the
    // service names, and keeps its own if there is none.
    if (x->kind == 'r' && first_in_link(flow) < 0) {
        entity_struct *stand_in = rec(svc_r_flow_first_input(flow));
        if (stand_in)
            x = stand_in;
    }
    if (x->conversion_mode == kConversionConstant)
        return x->conversion_value;
    if (x->conversion_mode == kConversionEntity) {
        double operand = x->conversion_value;
        // The bounds admit exactly what truncates into a 16-bit index: 32767.9 becomes 32767,
        // while 32768 is refused. NaN fails the comparison too. The resulting factor 0 lets
        // nothing into the stock.
        if (!(operand > -32769.0 && operand < 32768.0))
            return 0;
        entity_struct *named = rec(SInt16(std::trunc(operand)));
        // A missing entity, or one whose value is negative or NaN, blocks the inflow rather than
        // reversing it.
        if (!named || !(named->value >= 0))
            return 0;
        return named->value;
    }
    return 1;
}

double sum_inflows(SInt16 stock)
{
    double sum = 0;
    for (SInt16 i = 0;; ++i) {
        // The record is fetched again on each turn because the conversion lookup below can call a
        // service.
        entity_struct *s = rec(stock);
        if (!s || !s->in_links || i >= s->in_link_count)
            break;
        SInt16 in = at(s->in_links, i);
        entity_struct *f = rec(in);
        if (f)
            sum += scaled(f->previous_value, flow_conversion_factor(in));
    }
    return sum;
}

// Grants are made in order of evaluation: each one uses up room in the stock, so an outflow
// evaluated earlier is served before a later one. Does nothing in a preliminary evaluation, in
// cycle-time mode or when the source lies outside the run.
void limit_by_source(SInt16 flow, bool preliminary)
{
    entity_struct *x = rec(flow);
    if (!x || preliminary || cycle_time_mode() || (x->eval_state & kRunFlagSourceOutside))
        return;
    const double d = x->value;
    SInt16 source = first_in_link(flow);
    if (source >= 0 && d > 0) {
        if (non_negative_plain_stock(rec(source))) {
            double granted = grant_from(source, d);
            rec(flow)->value = granted;
        }
        return;
    }
    SInt16 sink = first_out_link(flow);
    // A biflow running backwards drains its sink, so the sink's room applies. A value of -5
    // against a room of 3 becomes -3.
    if (x->kind == 'b' && sink >= 0 && d < 0 && non_negative_plain_stock(rec(sink))) {
        double granted = grant_from(sink, -d);
        rec(flow)->value = -granted;
    }
}

void evaluate_entity_without_poster(SInt16 e, bool preliminary)
{
    // The former setting is restored rather than cleared, so nested calls keep the posters held
    // until the outermost one returns.
    const bool held = g_posters_held;
    g_posters_held = true;
    evaluate_entity(e, preliminary);
    g_posters_held = held;
}

// The single way to compute one entity, dispatching on its kind. It can end the run, so callers
// must check the order and fetch records again afterwards.
void evaluate_entity(SInt16 e, bool preliminary)
{
    entity_struct *x = rec(e);
    if (!x)
        return;
    // An arrayed entity has no value of its own here and returns before its poster is touched.
    if (x->array_kind == kArrayedEntity) {
        x->value = 0;
        return;
    }
    Run_Clock &clock = g_run_clock;
    // Evaluators see the preliminary mark just while initialising, even when the argument is true
    // in another phase.
    clock.preliminary_evaluation = preliminary && clock.run_phase == kPhaseInitialising;
    const bool ct = cycle_time_mode();
    const UInt8 kind = x->kind;
    const bool flow = is_flow_kind(kind);
    // Initialisation may evaluate a flow more than once, so its batches from an earlier pass are
    // dropped first.
    if (clock.run_phase == kPhaseInitialising && ct && flow)
        empty_batch_chain(e);
    x = rec(e);
    // A frozen flow of these kinds repeats its held value and its evaluator does not run, so no
    // material is moved.
    if (x && std::strchr("mkouy", kind) && (x->eval_state & kRunFlagFrozen)) {
        x->value = x->value_slots[kSlotHeld];
    } else {
        switch (kind) {
        case 'A': case 'E': case 'c': case 'h': evaluate_equation(e); break;
        case 's':
            if (ct) {
                run_queue(e);
            } else {
                // Resets the granted outflow before the initial value is computed.
                x->stock_params[kParamStepChange] = 0;
                evaluate_equation(e);
            }
            break;
        case 'q': run_queue(e); break;
        case 'l': run_conveyor(e); break;
        case 'z': run_oven(e); break;
        case 'o': queue_outflow(e); break;
        case 'u': take_batches(e); break;
        case 'm': conveyor_outflow(e); break;
        case 'k': conveyor_leak(e); break;
        case 'y': oven_outflow(e); break;
        case 'r':
            evaluate_equation(e);
            if (ct)
                gather_container_batches(e);
            break;
        case 'f': evaluate_uniflow(e, preliminary); break;
        case 'b': evaluate_biflow(e, preliminary); break;
        case 'x': evaluate_oven_inflow(e, preliminary); break;
        default: x->value = 0; break;
        }
    }
    update_poster(e);
    if (ct && flow && rec(e)) {
        // Batches moved in the final pass serve to find the rates and are thrown away, so they do
        // not enter the cycle statistics.
        if (clock.run_phase == kPhaseFinalPass)
            discard_batches(e);
        else
            update_flow_cycle_statistics(e);
    }
}

bool initialise_run()
{
    Run_Order_State &o = run_order_state();
    Run_Specs *specs = current_run_specs();
    if (!o.order_built || !o.run_order || !specs)
        return false;
    set_entity_evaluator(evaluate_entity);
    // A plan from an earlier run would hold values and links that no longer apply, so it goes
    // before the records are recomputed.
    discard_run_plan();
    g_run_state.step_count = 0;
    g_run_clock.run_phase = kPhaseInitialising;
    g_run_clock.substep = 0;
    g_run_clock.sim_time = specs->start_time;
    // Passing -1 clears a pending stop mark.
    request_stop(-1);
    make_stage_room();
    const bool second = second_pass_needed();
    const bool ct = cycle_time_mode();
    // Runs a body over the valid entities in dependency order and returns false once the run order
    // is gone. The body must not assume that a later entity has been evaluated.
    auto each_dependency = [&](auto body) {
        for (SInt32 p = 0; o.dependency_order && p < o.placed_count; ++p) {
            SInt16 e = at(o.dependency_order, p);
            if (entity_index_valid(e))
                body(e, entity_kind(e));
            if (gone())
                return false;
        }
        return true;
    };
    // Pass 1: the first marked error is kept.
    bool kept = false;
    bool ok = each_dependency([&](SInt16 e, UInt8 kind) {
        if (is_discrete_stock(kind)) {
            rec(e)->value = 0;
            discrete_step_start(e);
        }
        // The mark is cleared before each evaluation until one of them sets it, and is left alone
        // from then on.
        if (!kept)
            request_stop(-1);
        evaluate_entity(e, second);
        if (stop_requested())
            kept = true;
        settle(e);
    });
    if (!ok)
        return false;
    if (second) {
        // The second pass restarts the discrete stocks, evaluates in the final phase to find
        // unlimited rates, and then evaluates again with limits applied. Plain stocks outside
        // cycle-time mode keep their value from pass 1.
        ok = each_dependency([&](SInt16 e, UInt8 kind) {
            if (is_discrete_stock(kind))
                discrete_step_start(e);
        });
        g_run_clock.run_phase = kPhaseFinalPass;
        ok = ok && each_dependency([&](SInt16 e, UInt8 kind) {
            if (!is_stock_kind(kind) || kind == 'l' || kind == 'q' || (kind == 's' && ct))
                evaluate_entity(e, true);
        });
        g_run_clock.run_phase = kPhaseInitialising;
        // Stop marks set during the final phase are dropped unless pass 1 had kept one; marks from
        // the evaluations below remain.
        if (!kept)
            request_stop(-1);
        // In cycle-time mode the plain stocks are redone ahead of the flows, which take batches
        // from them.
        if (ok && ct)
            ok = each_dependency([&](SInt16 e, UInt8 kind) {
                if (kind == 's')
                    evaluate_entity(e, false);
            });
        ok = ok && each_dependency([&](SInt16 e, UInt8 kind) {
            if (!is_stock_kind(kind) || kind == 'l' || kind == 'q') {
                evaluate_entity(e, false);
                settle(e);
            }
        });
        if (!ok)
            return false;
    }
    // Walks the whole model, because arrayed entities need their zeros whether or not they have a
    // place in the order.
    Simulation_Handle model = current_simulation_model();
    for (SInt16 e = first_entity_index(model); e >= 0 && e < entity_index_end(model); e = next_entity_index(model, e)) {
        entity_struct *x = rec(e);
        if (x && x->array_kind == kArrayedEntity) {
            x->value = 0;
            x->previous_value = 0;
            x->value_slots[kSlotCurrent] = 0;
        }
    }
    for (SInt32 p = 0; p < o.placed_count; ++p) {
        SInt16 e = at(o.dependency_order, p);
        if (entity_index_valid(e))
            store_run_value(e, 0);
    }
    release_passed_batches();
    write_export_line();
    // Built last, when the records hold the finished starting values.
    if (g_compact)
        build_run_plan();
    // Set even when no plan resulted, so step_model does not try again at each step for the same
    // order.
    g_plan_tried = o.run_order;
    return true;
}

// These numbers must agree with the last substep set by step_rk2 and step_rk4; Euler and
// cycle-time steps run at substep 0.
SInt32 final_substep()
{
    Run_Specs *specs = current_run_specs();
    if (!specs || cycle_time_mode())
        return 0;
    if (specs->integration_method == kRungeKutta2)
        return 2;
    return specs->integration_method == kRungeKutta4 ? 6 : 0;
}

void step_rk2()
{
    Run_Order_State &o = run_order_state();
    make_stage_room();
    g_run_clock.sim_time = step_time(0);
    g_run_clock.substep = 1;
    // Moves the stocks a full step along the starting rates. The flows found there give the second
    // k, which rk_combine averages with the first.
    rk_stocks(0, 1, true, true);
    if (!rk_stage(Rate_Rule::Heun, true))
        return;
    g_run_clock.substep = 2;
    rk_combine(false);
    evaluate_positions(o.stock_end, o.compute_end);
}

void step_rk4()
{
    Run_Order_State &o = run_order_state();
    make_stage_room();
    // RK4 uses substeps 3 to 6, so they cannot be confused with the 1 and 2 of RK2.
    g_run_clock.substep = 3;
    // The first two stages move the stocks half a step and are evaluated at the midpoint time; the
    // third moves them a full step and is evaluated at its end.
    rk_stocks(0, 0.5, true, true);
    g_run_clock.sim_time = step_time(-0.5); // the midpoint of the step
    if (!rk_stage(Rate_Rule::Rk4First, true))
        return;
    g_run_clock.substep = 4;
    rk_stocks(1, 0.5, true, false);
    if (!rk_stage(Rate_Rule::Rk4Middle, false))
        return;
    g_run_clock.substep = 5;
    rk_stocks(2, 1, true, false);
    g_run_clock.sim_time = step_time(0);
    if (!rk_stage(Rate_Rule::Rk4Last, false))
        return;
    g_run_clock.substep = 6;
    rk_combine(true);
    // The combined stocks differ from those of the last stage, so the flows are computed once more
    // for recording, as far as compute_end.
    evaluate_positions(o.stock_end, o.compute_end);
}

// Returns false when the run is over or its order is gone. With complete_only the time does not
// advance: the call just computes the tail that a paused step left out.
bool step_model(bool complete_only)
{
    Run_Order_State &o = run_order_state();
    Run_Specs *specs = current_run_specs();
    if (!o.run_order || !specs)
        return false;
    const UInt8 m = specs->integration_method;
    const bool runge_kutta = m == kRungeKutta2 || m == kRungeKutta4;
    if (complete_only && g_compact) {
        build_run_plan(); // equations, links or flags may have changed while the run was paused
        g_plan_tried = o.run_order;
    }
    if (!complete_only) {
        if (!step_before_stop(specs->start_time, specs->stop_time, specs->dt, g_run_state.step_count)) {
            flush_run_histories();
            return false;
        }
        // Counted before the time is set, since step_time derives the end of the step from the new
        // count.
        ++g_run_state.step_count;
        g_run_clock.sim_time = step_time(0);
        if (g_compact && g_plan_tried != o.run_order && !current_run_plan()) {
            build_run_plan(); // a run resumed without initialise_run
            g_plan_tried = o.run_order;
        }
        Run_Plan *plan = current_run_plan();
        // Under Euler without a partial run the plan copies each stock's previous value in its
        // stock pass (nothing reads them before), sparing a pass over the records.
        g_stocks_copy_deferred = plan && specs->integration_method == kEuler && !cycle_time_mode() &&
                                 !sector_run_on(current_sector_specs());
        // If the plan declines, value is copied for the whole order here, before a stage or a
        // limit changes anything.
        if (!(plan && plan_copy_previous(plan, g_stocks_copy_deferred)))
            for (SInt32 p = 0; p < o.order_length; ++p)
                if (entity_struct *x = rec(at(o.run_order, p)))
                    x->previous_value = x->value;
        g_run_clock.run_phase = kPhaseStepping;
        refresh_partial_run_borders();
        if (gone())
            return false;
        // The discrete stocks start their step before any entity is evaluated, because flows may
        // take from or give to them ahead of their own turn.
        for (SInt32 p = o.stock_end; p < o.discrete_end && o.run_order; ++p) {
            SInt16 e = at(o.run_order, p);
            if (is_discrete_stock(entity_kind(e)))
                discrete_step_start(e);
        }
        if (cycle_time_mode()) {
            g_run_clock.substep = 0;
            // Cycle-time mode has no separate integration: stocks are evaluated in their place in
            // the order like the rest, and recorded at once.
            for (SInt32 p = 0; p < o.compute_end; ++p) {
                SInt16 e = at(o.run_order, p);
                evaluate_entity(e, false);
                if (gone())
                    return false;
                store_run_value(e, 0);
            }
        } else {
            if (m == kRungeKutta2) {
                step_rk2();
            } else if (m == kRungeKutta4) {
                step_rk4();
            } else {
                g_run_clock.substep = 0;
                euler_stocks();
                evaluate_positions(o.stock_end, o.compute_end);
            }
            if (gone())
                return false;
            record_positions(0, o.compute_end, 0);
            const SInt32 stocks_end = std::min(o.stock_end, o.compute_end);
            // Integrated stocks do not pass through evaluate_entity, so their posters are updated
            // here; the other positions had theirs during evaluation.
            if (g_step_services.update_entity_poster && !update_current_posters(0, stocks_end))
                update_posters_slowly(0, stocks_end);
            if (gone())
                return false;
            // The tail still holds values from before this step, so mode 1 marks the record until
            // the completing call stores it with mode 2.
            if (g_run_clock.pause_pending && runge_kutta)
                record_positions(o.compute_end, o.order_length, 1);
        }
    }
    // A pause or a state other than running skips the tail, which a later complete_only call then
    // computes.
    if ((g_run_state.state == kRunRunning && !g_run_clock.pause_pending) || complete_only) {
        if (!evaluate_positions(o.compute_end, o.order_length))
            return false;
        record_positions(o.compute_end, o.order_length, complete_only && runge_kutta ? 2 : 0);
        // Must come before the export line, which is written from the finished step.
        write_back_at_step_end();
        release_passed_batches();
        write_export_line();
    } else {
        write_back_at_step_end();
    }
    if (gone())
        return false;
    // Checked last, when the step is recorded. It can end the run, hence the further test of the
    // order.
    check_stop_request();
    return !gone();
}
