// The compact execution form: an accumulator machine over flat operations. The top of the
// interpreter's stack lives in `acc` and the rest in a stack that grows downward as the
// interpreter's does, so that a built-in routine finds its arguments where the interpreter puts
// them. A push that an operator consumes at once is fused with it (acc = acc op operand), which
// performs the same floating-point operation on the same operands.
//
// Alike equations of a pass (the same operations on other operands, as the elements of an array
// or the copies of a structure have) run side by side as a group, one operation over all members
// at a time (see Group).
//
// This module decides each position's form, resolves where values live and builds the plan. The
// rest of the plan lives beside it: its records (plan_records.h), translating and running one
// equation (plan_translate), forming groups (plan_groups) and running them (plan_columns), the
// value arrays and writing back (plan_values), the passes of a step and the stocks (plan_passes),
// the devices' answers kept between passes (plan_devices), the posters (plan_posters) and storing
// histories (plan_histories).
#include "engine/kernel/run_plan.h"

#include "engine/kernel/evaluate.h"
#include "engine/kernel/plan_groups.h"
#include "engine/kernel/plan_posters.h"
#include "engine/kernel/plan_records.h"
#include "engine/kernel/plan_translate.h"
#include "engine/kernel/plan_values.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/step.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

using namespace run_plan;

// --- Positions, sources and stocks ---

namespace {

// The address where entity e's value (or previous value) lives for the plan.
double *value_address(Run_Plan &plan, SInt16 e, bool previous)
{
    const SInt32 p = (e >= 0 && size_t(e) < plan.position_of.size()) ? plan.position_of[size_t(e)] : -1;
    if (plan.flat && p >= 0)
        return previous ? &plan.prev[size_t(p)] : &plan.value[size_t(p)];
    entity_struct *x = rec(e);
    return previous ? &x->previous_value : &x->value;
}

Flow_Link make_link(Run_Plan &plan, SInt16 flow)
{
    Flow_Link l{value_address(plan, flow, false), value_address(plan, flow, true), flow, kFactorOne, 1, nullptr};
    entity_struct *x = rec(flow);
    if (x->kind == 'r' && first_in_link(flow) < 0) {
        l.factor_kind = kFactorSlow;
        return l;
    }
    if (x->conversion_mode == kConversionConstant) {
        l.factor_kind = kFactorConstant;
        l.factor = x->conversion_value;
    } else if (x->conversion_mode == kConversionEntity) {
        double operand = x->conversion_value;
        SInt16 named = (operand > -32769.0 && operand < 32768.0) ? SInt16(std::trunc(operand)) : SInt16(-1);
        if (named >= 0 && rec(named)) {
            l.factor_kind = kFactorEntity;
            l.factor_value = value_address(plan, named, false);
        } else {
            l.factor_kind = kFactorZero;
        }
    }
    return l;
}

// The entity's in-links or out-links as flow links; false when one is not a valid entity.
bool add_links(Run_Plan &plan, entity_struct *x, bool in, bool skip_biflows, UInt32 *first, UInt32 *count)
{
    *first = UInt32(plan.links.size());
    Handle links = in ? x->in_links : x->out_links;
    SInt16 n = in ? x->in_link_count : x->out_link_count;
    for (SInt16 i = 0; links && i < n; ++i) {
        SInt16 f = link_at(links, i);
        entity_struct *fx = rec(f);
        if (!fx)
            return false;
        if (skip_biflows && fx->kind == 'b')
            continue;
        plan.links.push_back(make_link(plan, f));
    }
    *count = UInt32(plan.links.size()) - *first;
    return true;
}

double *change_address(Run_Plan &plan, SInt16 stock)
{
    const SInt32 p = (stock >= 0 && size_t(stock) < plan.position_of.size()) ? plan.position_of[size_t(stock)] : -1;
    if (plan.flat && p >= 0 && p < plan.stock_end)
        return &plan.change[size_t(p)];
    return &rec(stock)->stock_params[kParamStepChange];
}

// The source (or sink) of a flow as a limit; false when its links cannot be followed.
bool limiting_source(Run_Plan &plan, SInt16 stock, Source_Info *info)
{
    entity_struct *s = rec(stock);
    if (!s || s->kind != 's' || !(s->flags & kFlagNonNegative))
        return true;
    info->value = value_address(plan, stock, false);
    info->change = change_address(plan, stock);
    info->service_loop = (s->eval_state & kRunFlagServiceLoop) != 0;
    if (!add_links(plan, s, true, true, &info->first_inflow, &info->inflow_count))
        return false;
    info->plain = std::all_of(plan.links.begin() + info->first_inflow, plan.links.end(),
                              [](const Flow_Link &l) { return l.factor_kind == kFactorOne; });
    return true;
}

// Decides the form of the entity at position p and translates its equation.
void build_position(Run_Plan &plan, SInt16 e, bool devices)
{
    Position pos;
    pos.x = rec(e);
    pos.index = e;
    entity_struct *x = pos.x;
    pos.stock_kind = x && is_stock_kind(x->kind);
    plan.positions.push_back(pos);
    if (!x || (x->eval_state & (kEvalFrozen | kEvalOutsidePartial)))
        return;
    // A variable with a device bound, one an Act links to a device, or one a device drives now.
    const bool drivable = devices && (x->device_ref.container != nullptr || (x->flags & kFlagControllerLink) ||
                                      evaluator_services().device_drives(e));
    Position &at = plan.positions.back();
    at.first_op = UInt32(plan.ops.size());
    if (x->array_kind == kArrayedEntity) {
        // evaluate_entity gives an arrayed entity 0 and nothing else.
        plan.ops.push_back(Op{kLoadK, 0, 0, 0, nullptr, nullptr});
        plan.ops.push_back(Op{kEnd, 0, 0, 0, nullptr, nullptr});
        plan.refs.resize(plan.ops.size());
        at.op_count = 2;
        at.constant = true;
        at.form = kConverter;
        return;
    }
    UInt8 form;
    switch (x->kind) {
    case 'c': case 'E': case 'h': form = kConverter; break;
    case 'f': form = kUniflow; break;
    case 'b': form = kBiflow; break;
    default: return;
    }
    if (drivable && form != kConverter)
        return; // a driven flow keeps its limits: the slow way
    if (form != kConverter) {
        // A flow into a conveyor or an oven is limited by it: the slow way.
        for (SInt16 sink : {first_out_link(e), flow_effective_target(e)}) {
            UInt8 sink_kind = entity_kind(sink);
            if (sink_kind == 'l' || sink_kind == 'z')
                return;
        }
        // A biflow next to a queue moves the queue's batches: the slow way.
        if (form == kBiflow && (entity_kind(first_in_link(e)) == 'q' || entity_kind(first_out_link(e)) == 'q'))
            return;
    }
    if (x->defined && x->tokens && x->token_count > 0) {
        long room = long(GetHandleSize(x->tokens) / Size(sizeof(token_type)));
        long n = std::min<long>(x->token_count, room);
        if (!translate(plan, x->tokens, reinterpret_cast<const token_type *>(*x->tokens), n)) {
            plan.ops.resize(at.first_op);
            plan.refs.resize(at.first_op);
            return;
        }
    } else {
        plan.ops.push_back(Op{kLoadK, 0, 0, 0, nullptr, nullptr});
        plan.ops.push_back(Op{kEnd, 0, 0, 0, nullptr, nullptr});
        plan.refs.resize(plan.ops.size());
    }
    at.op_count = UInt32(plan.ops.size()) - at.first_op;
    at.graphical = x->gf_point_count > 0;
    if (at.graphical && !evaluator_services().device_graphical_function && x->gf_x && x->gf_y) {
        const Size room = std::min(GetHandleSize(x->gf_x), GetHandleSize(x->gf_y)) / Size(sizeof(double));
        at.gf_n = SInt16(std::min<Size>(x->gf_point_count, room));
        at.gf_x = reinterpret_cast<const double *>(*x->gf_x);
        at.gf_y = reinterpret_cast<const double *>(*x->gf_y);
        at.gf_mode = x->gf_mode;
    }
    {
        const Op &first = plan.ops[at.first_op];
        const bool one_constant = form == kConverter && !at.graphical && at.op_count == 2 &&
                                  first.code == kLoadK && std::isfinite(first.k);
        at.constant = one_constant && !drivable;
        at.undriven_constant = one_constant && drivable;
        at.k = first.k;
    }
    at.flow_option = (x->flags & kFlagFlowOption) != 0;
    at.form = form;
    at.device = drivable;
}

// Whether the plan can own the values: nothing of the step reads or writes them in the records.
bool can_own_values(const Run_Plan &plan)
{
    if (sector_run_on(current_sector_specs()))
        return false; // border stocks are refreshed through the records
    for (SInt32 p = 0; p < plan.order_length; ++p) {
        const Position &pos = plan.positions[size_t(p)];
        if (!pos.x)
            continue;
        if (p >= plan.stock_end && pos.form == kSlow)
            return false;
    }
    return true;
}

// The stocks by link shape (see Run_Plan::shaped). A conversion factor read from a stock would
// tie the stocks' order, and one worked out by the records is left to net_of: none is shaped then.
void shape_stocks(Run_Plan &plan)
{
    plan.shaped = false;
    plan.shape_in.clear();
    plan.shape_out.clear();
    plan.shape_through.clear();
    plan.shape_other.clear();
    if (!plan.flat)
        return;
    const double *prev = plan.prev.data(), *values = plan.value.data();
    auto at = [&](const double *pv) { return UInt32(pv - prev); };
    auto in_plan = [&](const double *pv) { return pv >= prev && pv < prev + plan.order_length; };
    for (const Flow_Link &l : plan.links) {
        if (l.factor_kind == kFactorSlow)
            return;
        if (l.factor_kind == kFactorEntity && l.factor_value >= values && l.factor_value < values + plan.stock_end)
            return;
    }
    plan.non_negative.assign(plan.stocks.size(), 0);
    for (size_t i = 0; i < plan.stocks.size(); ++i) {
        const Stock_Info &st = plan.stocks[i];
        plan.non_negative[i] = st.non_negative;
        const Flow_Link *in = plan.links.data() + st.first_in, *out = plan.links.data() + st.first_out;
        auto plain = [&](const Flow_Link &l) { return l.factor_kind == kFactorOne && in_plan(l.prev); };
        const UInt32 p = UInt32(i);
        if (st.in_count == 1 && st.out_count == 0 && plain(in[0]))
            plan.shape_in.insert(plan.shape_in.end(), {p, at(in[0].prev)});
        else if (st.in_count == 0 && st.out_count == 1 && in_plan(out[0].prev))
            plan.shape_out.insert(plan.shape_out.end(), {p, at(out[0].prev)});
        else if (st.in_count == 1 && st.out_count == 1 && plain(in[0]) && in_plan(out[0].prev))
            plan.shape_through.insert(plan.shape_through.end(), {p, at(in[0].prev), at(out[0].prev)});
        else
            plan.shape_other.push_back(p);
    }
    plan.shaped = true;
}

// Where each position's values live, the operands' addresses, the flows' limits and the stocks.
bool resolve(Run_Plan &plan)
{
    for (SInt32 p = 0; p < plan.order_length; ++p) {
        Position &pos = plan.positions[size_t(p)];
        if (!pos.x)
            continue;
        if (plan.flat) {
            pos.v = &plan.value[size_t(p)];
            pos.pv = &plan.prev[size_t(p)];
            pos.rate = &plan.rate[size_t(p)];
        } else {
            pos.v = &pos.x->value;
            pos.pv = &pos.x->previous_value;
            pos.rate = &pos.x->stock_params[kParamRkRate];
        }
    }
    for (size_t i = 0; i < plan.ops.size(); ++i) {
        if (plan.refs[i].p >= 0)
            plan.ops[i].p = value_address(plan, plan.refs[i].p, false);
        if (plan.refs[i].q >= 0)
            plan.ops[i].q = value_address(plan, plan.refs[i].q, false);
    }
    plan.operands.resize(plan.operand_refs.size());
    for (size_t i = 0; i < plan.operand_refs.size(); ++i)
        plan.operands[i] = value_address(plan, plan.operand_refs[i], false);
    for (Position &pos : plan.positions) {
        if (pos.form == kUniflow || pos.form == kBiflow) {
            if (pos.x->eval_state & kRunFlagSourceOutside)
                continue;
            if (!limiting_source(plan, first_in_link(pos.index), &pos.source) ||
                (pos.form == kBiflow && !limiting_source(plan, first_out_link(pos.index), &pos.sink))) {
                if (plan.flat)
                    return false;
                pos.form = kSlow;
            }
        }
    }
    for (SInt32 p = 0; p < plan.stock_end; ++p) {
        const Position &pos = plan.positions[size_t(p)];
        Stock_Info s{pos.x, pos.v, pos.pv, nullptr, 0, 0, 0, 0, false};
        if (!s.x || !add_links(plan, s.x, true, false, &s.first_in, &s.in_count) ||
            !add_links(plan, s.x, false, false, &s.first_out, &s.out_count))
            return false; // a stock with a bad link: no plan at all
        s.change = plan.flat ? &plan.change[size_t(p)] : &s.x->stock_params[kParamStepChange];
        s.non_negative = (s.x->flags & kFlagNonNegative) != 0;
        plan.stocks.push_back(s);
    }
    for (const Position &pos : plan.positions)
        if (pos.x)
            plan.records.push_back(pos.x);
    shape_stocks(plan);
    plan.compact = SInt32(plan.stocks.size());
    for (SInt32 p = plan.stock_end; p < plan.order_length; ++p)
        if (plan.positions[size_t(p)].form != kSlow)
            ++plan.compact;
    return true;
}

} // namespace

// --- Building ---

void discard_run_plan()
{
    if (g_plan) {
        if (usable(g_plan.get()))
            write_back(*g_plan);
        g_plan.reset();
        note_counts_moved(); // the counts it kept are the records' again
    }
}

void build_run_plan()
{
    discard_run_plan();
    Run_Order_State &o = run_order_state();
    Run_Specs *specs = current_run_specs();
    if (!o.run_order || !specs || (specs->run_flags & kRunCycleTime))
        return;
    std::unique_ptr<Run_Plan> plan(new (std::nothrow) Run_Plan);
    if (!plan)
        return;
    try {
        plan->order = o.run_order;
        plan->order_length = o.order_length;
        plan->stock_end = o.stock_end;
        plan->compute_end = o.compute_end;
        plan->order_generation = o.generation;
        plan->table = current_entity_table();
        plan->table_data = plan->table ? *plan->table : nullptr;
        if (!plan->table)
            return;
        plan->dt = specs->dt;
        if (int exponent = 0; std::isfinite(specs->dt) && std::frexp(specs->dt, &exponent) == 0.5) {
            const double inverse = std::ldexp(1.0, 1 - exponent);
            plan->per_dt = std::isfinite(inverse) ? inverse : 0;
        }
        plan->runge_kutta = specs->integration_method == kRungeKutta2 || specs->integration_method == kRungeKutta4;
        plan->position_of.assign(size_t(GetHandleSize(plan->table) / Size(sizeof(Entity_Handle))), -1);
        for (SInt32 p = 0; p < o.order_length; ++p) {
            SInt16 e = link_at(o.run_order, p);
            if (e >= 0 && size_t(e) < plan->position_of.size() && plan->position_of[size_t(e)] < 0)
                plan->position_of[size_t(e)] = p;
        }
        // Only a variable with a device bound (or one a device drives now) can be driven; without
        // one no position asks the devices.
        bool devices = false;
        if (Evaluator_Services &ev = evaluator_services(); ev.device_drives)
            for (SInt32 p = 0; p < o.order_length && !devices; ++p) {
                const SInt16 index = link_at(o.run_order, p);
                Entity_Handle e = entity_at(index);
                devices = e && ((*e)->device_ref.container != nullptr || ev.device_drives(index));
            }
        plan->positions.reserve(size_t(o.order_length));
        for (SInt32 p = 0; p < o.order_length; ++p)
            build_position(*plan, link_at(o.run_order, p), devices);
        for (const Position &pos : plan->positions)
            plan->device_positions += pos.device ? 1 : 0;
        if (plan->device_positions > 0) {
            plan->device_kept.assign(size_t(o.order_length), kNotKept);
            plan->watch_of.assign(size_t(o.order_length), -1);
        }
        plan->flat = can_own_values(*plan);
        if (plan->flat) {
            const size_t n = size_t(o.order_length);
            plan->value.assign(n, 0.0);
            plan->prev.assign(n, 0.0);
            plan->rate.assign(n, 0.0);
            plan->change.assign(n, 0.0);
            plan->run_low.assign(n, 0.0);
            plan->run_high.assign(n, 0.0);
            Simulation_Handle model = current_simulation_model();
            for (SInt16 e = first_entity_index(model); e >= 0 && e < entity_index_end(model);
                 e = next_entity_index(model, e))
                if (rec(e) && (size_t(e) >= plan->position_of.size() || plan->position_of[size_t(e)] < 0))
                    plan->unordered.push_back(e);
            plan->entity_count = specs->entity_count;
        }
        if (!resolve(*plan)) {
            if (!plan->flat)
                return;
            // A flow's limit could not be followed: the records then, with that flow slow.
            plan->flat = false;
            plan->links.clear();
            plan->stocks.clear();
            plan->records.clear();
            for (Position &pos : plan->positions)
                pos.source = pos.sink = Source_Info{};
            if (!resolve(*plan))
                return;
        }
        plan->refs.clear();
        plan->refs.shrink_to_fit();
        plan->operand_refs.clear();
        plan->operand_refs.shrink_to_fit();
        list_posters(*plan);
        form_groups(*plan);
        read_in(*plan);
        learn_poster_ranges(*plan);
    } catch (const std::bad_alloc &) {
        return; // the run goes on through the interpreter
    }
    g_plan = std::move(plan);
    note_counts_moved();
}

Run_Plan *current_run_plan()
{
    if (!compact_execution() || !usable(g_plan.get()))
        return nullptr;
    return g_plan.get();
}

SInt32 plan_compact_count(const Run_Plan *plan)
{
    return plan ? plan->compact : 0;
}

bool plan_owns_values(const Run_Plan *plan)
{
    return plan && plan->flat;
}
