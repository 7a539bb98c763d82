// The compact execution form: an accumulator machine over flat operations. The top of the
// interpreter's stack lives in `acc`; a push that an operator consumes at once is fused with it
// (acc = acc op operand), which performs the same floating-point operation on the same operands.
#include "engine/kernel/run_plan.h"

#include "engine/discrete/discrete_stocks.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/operators.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

enum : UInt8 {
    kLoadK, kLoadV, kPushK, kPushV,
    kAdd, kSub, kMul, kDiv, kBin,           // acc = pop op acc
    kAddK, kSubK, kMulK, kDivK, kBinK,      // acc = acc op k
    kAddV, kSubV, kMulV, kDivV, kBinV,      // acc = acc op *p
    kNeg, kNot, kSelect,
    // A load fused with the operator after it: acc = *q op *p, *q op k, k op *p.
    kAddVV, kSubVV, kMulVV, kDivVV, kBinVV,
    kAddQK, kSubQK, kMulQK, kDivQK, kBinQK,
    kAddKV, kSubKV, kMulKV, kDivKV, kBinKV,
};

struct Op {
    UInt8 code;
    SInt16 op;        // operator code for the generic forms
    double k;
    const double *p;
    const double *q;  // the first operand of the fused load forms
};

// How a flow's value enters a stock.
enum : UInt8 { kFactorOne, kFactorConstant, kFactorEntity, kFactorZero, kFactorSlow };

struct Flow_Link {
    entity_struct *flow;
    SInt16 index;
    UInt8 factor_kind;
    double factor;             // kFactorConstant
    const double *factor_value; // kFactorEntity
};

// A non-negative plain stock as a source a flow draws on.
struct Source_Info {
    entity_struct *stock = nullptr;
    bool service_loop = false; // its outflows meet a loop through its inflows: only its value counts
    UInt32 first_inflow = 0, inflow_count = 0; // non-biflow inflows, in links_
};

enum : UInt8 { kSlow, kConverter, kUniflow, kBiflow };

struct Position {
    entity_struct *x;
    SInt16 index;
    UInt8 form;          // kSlow or the compact kind
    bool graphical;      // applies its graphical function after the equation
    bool flow_option;    // a uniflow with the flow option (entity flag 0x0004) gives 0
    bool stock_kind;     // keeps no rate of its own in the first Runge-Kutta stage
    bool constant;       // a converter of one finite constant: its value never changes in a step
    UInt32 first_op, op_count;
    Source_Info source;  // flows: a source that limits them
    Source_Info sink;    // biflows: a sink that limits them backwards
};

struct Stock_Info {
    entity_struct *x;
    UInt32 first_in, in_count, first_out, out_count;
    bool non_negative;
};

double factor_of(const Flow_Link &l)
{
    switch (l.factor_kind) {
    case kFactorOne: return 1;
    case kFactorConstant: return l.factor;
    case kFactorEntity: {
        double v = *l.factor_value;
        return v >= 0 ? v : 0;
    }
    case kFactorZero: return 0;
    default: return flow_conversion_factor(l.index);
    }
}

inline double scaled(double value, double factor)
{
    return (factor == 1 || std::isnan(factor)) ? value : value * factor;
}

} // namespace

struct Run_Plan {
    Handle order = nullptr; // the run order it was built for, its shape and its entries
    SInt32 order_length = 0, stock_end = 0, compute_end = 0;
    std::vector<SInt16> order_entries;
    Handle table = nullptr; // the entity table whose records it points into
    Ptr table_data = nullptr;
    std::vector<Position> positions;
    std::vector<entity_struct *> records; // of every valid position, in order
    std::vector<Op> ops;
    std::vector<Stock_Info> stocks;
    std::vector<Flow_Link> links;
    std::vector<Run_Store_Target> targets;
    // Batched storing: the points of target i not yet in its arrays, stage[i * kStageBlock ...]
    // (and stage_rk), written from index written[i] of its arrays on; pending[i] of them.
    std::vector<double> stage, stage_rk;
    std::vector<SInt32> written;
    std::vector<UInt8> pending;
    bool staged = false; // some target has pending points
    UInt32 generation = 0;
    SInt32 storing = 0; // targets that store
    double dt = 1;
    bool runge_kutta = false;
    bool stock_posters = false; // some stock has a poster
    SInt32 compact = 0;
    double stack[kEvaluatorStackCells];
};

namespace {

std::unique_ptr<Run_Plan> g_plan;
// Points a target keeps before they go to its arrays in one write.
constexpr SInt32 kStageBlock = 32;

void write_target(Run_Plan &plan, size_t i)
{
    const SInt32 n = plan.pending[i];
    if (n == 0)
        return;
    const Run_Store_Target &t = plan.targets[i];
    const size_t from = i * size_t(kStageBlock);
    std::memcpy(t.values + plan.written[i], plan.stage.data() + from, size_t(n) * 8);
    if (t.rk_values)
        std::memcpy(t.rk_values + plan.written[i], plan.stage_rk.data() + from, size_t(n) * 8);
    plan.written[i] += n;
    plan.pending[i] = 0;
}

void write_staged(Run_Plan &plan)
{
    if (!plan.staged)
        return;
    plan.staged = false;
    for (size_t i = 0; i < plan.pending.size(); ++i)
        write_target(plan, i);
}

void flush_current_plan()
{
    if (g_plan)
        write_staged(*g_plan);
}
// How far ahead the passes over the records prefetch the value field of a later record (the
// records lie apart in memory; the prefetch overlaps their fetches).
constexpr size_t kRecordAhead = 8;

entity_struct *rec(SInt16 e)
{
    Entity_Handle h = entity_at(e);
    return h ? *h : nullptr;
}

SInt16 link_at(Handle links, SInt32 i)
{
    SInt16 v;
    std::memcpy(&v, *links + i * 2, 2);
    return v;
}

Flow_Link make_link(SInt16 flow)
{
    Flow_Link l{rec(flow), flow, kFactorOne, 1, nullptr};
    entity_struct *x = l.flow;
    if (x->kind == 'r' && first_in_link(flow) < 0) {
        l.factor_kind = kFactorSlow;
        return l;
    }
    if (x->conversion_mode == kConversionConstant) {
        l.factor_kind = kFactorConstant;
        l.factor = x->conversion_value;
    } else if (x->conversion_mode == kConversionEntity) {
        double operand = x->conversion_value;
        entity_struct *named = (operand > -32769.0 && operand < 32768.0) ? rec(SInt16(std::trunc(operand))) : nullptr;
        if (named) {
            l.factor_kind = kFactorEntity;
            l.factor_value = &named->value;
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
        plan.links.push_back(make_link(f));
    }
    *count = UInt32(plan.links.size()) - *first;
    return true;
}

bool hidden_reading(const entity_struct *x)
{
    return (x->eval_state & kEvalHiddenMask) != 0;
}

// Translates the token words of one equation; false when they hold anything the compact form
// does not cover or would make the interpreter give up (the entity then goes the slow way).
bool translate(Run_Plan &plan, const token_type *w, long count)
{
    std::vector<Op> out;
    long depth = 0;
    auto push = [&](UInt8 load_code, UInt8 push_code, double k, const double *p) {
        if (depth >= kEvaluatorStackCells)
            return false;
        out.push_back(Op{depth == 0 ? load_code : push_code, 0, k, p, nullptr});
        ++depth;
        return true;
    };
    auto push_value = [&](double k) { return push(kLoadK, kPushK, k, nullptr); };
    for (long at = 0; at < count; ++at) {
        const token_type t = w[at];
        switch (t.kind) {
        case kTokenSmallConstant:
        case kTokenEntityRef:
        case kTokenJumpTarget:
            if (!push_value(t.operand))
                return false;
            break;
        case kTokenValueRef: {
            entity_struct *x = rec(t.operand);
            if (!x) {
                if (!push_value(kUndefinedValue))
                    return false;
            } else {
                if (hidden_reading(x))
                    return false;
                if (!push(kLoadV, kPushV, 0, &x->value))
                    return false;
            }
            break;
        }
        case kTokenRealConstant:
            if (at + 2 >= count || !push_value(load_token_double(w + at + 1)))
                return false;
            at += 2;
            break;
        case kTokenOperator: {
            const SInt16 code = t.operand;
            if (code == kOpNot || code == kOpNegate) {
                if (depth < 1)
                    return false;
                out.push_back(Op{code == kOpNot ? kNot : kNeg, 0, 0, nullptr, nullptr});
            } else if (code == kOpSelect) {
                if (depth < 3)
                    return false;
                out.push_back(Op{kSelect, 0, 0, nullptr, nullptr});
                depth -= 2;
            } else {
                if (depth < 2)
                    return false;
                Op &last = out.back();
                const bool fusable = last.code == kPushK || last.code == kPushV;
                UInt8 base;
                switch (code) {
                case kOpAdd: base = 0; break;
                case kOpSubtract: base = 1; break;
                case kOpMultiply: base = 2; break;
                case kOpDivide: base = 3; break;
                default: base = 4; break;
                }
                if (fusable) {
                    last.code = UInt8((last.code == kPushK ? kAddK : kAddV) + base);
                    last.op = code;
                } else {
                    out.push_back(Op{UInt8(kAdd + base), code, 0, nullptr, nullptr});
                }
                --depth;
            }
            break;
        }
        case kTokenSubscriptedValue:
        case kTokenSubscriptedEntity:
            at += 1;
            break;
        case kTokenBuiltin:
        case kTokenJump:
            return false;
        default:
            break; // constant lists and unknown words: nothing, as in the interpreter
        }
    }
    if (depth == 0)
        out.push_back(Op{kLoadK, 0, 0, nullptr, nullptr});
    // A load followed by an operator on a value or a constant becomes one operation.
    std::vector<Op> fused;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const Op &a = out[i];
        if (i + 1 < out.size()) {
            const Op &b = out[i + 1];
            const bool on_value = b.code >= kAddV && b.code <= kBinV;
            const bool on_constant = b.code >= kAddK && b.code <= kBinK;
            if (a.code == kLoadV && on_value) {
                fused.push_back(Op{UInt8(kAddVV + (b.code - kAddV)), b.op, 0, b.p, a.p});
                ++i;
                continue;
            }
            if (a.code == kLoadV && on_constant) {
                fused.push_back(Op{UInt8(kAddQK + (b.code - kAddK)), b.op, b.k, nullptr, a.p});
                ++i;
                continue;
            }
            if (a.code == kLoadK && on_value) {
                fused.push_back(Op{UInt8(kAddKV + (b.code - kAddV)), b.op, a.k, b.p, nullptr});
                ++i;
                continue;
            }
        }
        fused.push_back(a);
    }
    plan.ops.insert(plan.ops.end(), fused.begin(), fused.end());
    return true;
}

[[gnu::always_inline]] inline double run_ops(const Op *op, const Op *end, double *stack)
{
    double acc = 0;
    double *sp = stack;
    for (; op < end; ++op) {
        switch (op->code) {
        case kLoadK: acc = op->k; break;
        case kLoadV: acc = *op->p; break;
        case kPushK: *sp++ = acc; acc = op->k; break;
        case kPushV: *sp++ = acc; acc = *op->p; break;
        case kAdd: acc = *--sp + acc; break;
        case kSub: acc = *--sp - acc; break;
        case kMul: acc = *--sp * acc; break;
        case kDiv: acc = *--sp / acc; break;
        case kBin: --sp; acc = apply_binary_operator(op->op, *sp, acc); break;
        case kAddK: acc = acc + op->k; break;
        case kSubK: acc = acc - op->k; break;
        case kMulK: acc = acc * op->k; break;
        case kDivK: acc = acc / op->k; break;
        case kBinK: acc = apply_binary_operator(op->op, acc, op->k); break;
        case kAddV: acc = acc + *op->p; break;
        case kSubV: acc = acc - *op->p; break;
        case kMulV: acc = acc * *op->p; break;
        case kDivV: acc = acc / *op->p; break;
        case kBinV: acc = apply_binary_operator(op->op, acc, *op->p); break;
        case kNeg: acc = -acc; break;
        case kNot: acc = op_not(acc); break;
        case kSelect: sp -= 2; acc = op_select(sp[0], sp[1], acc); break;
        case kAddVV: acc = *op->q + *op->p; break;
        case kSubVV: acc = *op->q - *op->p; break;
        case kMulVV: acc = *op->q * *op->p; break;
        case kDivVV: acc = *op->q / *op->p; break;
        case kBinVV: acc = apply_binary_operator(op->op, *op->q, *op->p); break;
        case kAddQK: acc = *op->q + op->k; break;
        case kSubQK: acc = *op->q - op->k; break;
        case kMulQK: acc = *op->q * op->k; break;
        case kDivQK: acc = *op->q / op->k; break;
        case kBinQK: acc = apply_binary_operator(op->op, *op->q, op->k); break;
        case kAddKV: acc = op->k + *op->p; break;
        case kSubKV: acc = op->k - *op->p; break;
        case kMulKV: acc = op->k * *op->p; break;
        case kDivKV: acc = op->k / *op->p; break;
        case kBinKV: acc = apply_binary_operator(op->op, op->k, *op->p); break;
        }
    }
    return acc;
}

// The limit of a non-negative source (see grant_from in step.cpp).
inline double grant(const Run_Plan &plan, const Source_Info &s, double d)
{
    entity_struct *st = s.stock;
    double available = st->value / plan.dt;
    if (!s.service_loop)
        for (UInt32 i = 0; i < s.inflow_count; ++i) {
            const Flow_Link &l = plan.links[s.first_inflow + i];
            available += scaled(l.flow->value, factor_of(l));
        }
    double room = available - st->stock_params[kParamStepChange];
    if (d > room)
        d = room;
    st->stock_params[kParamStepChange] += d;
    return d;
}

bool limiting_source(Run_Plan &plan, SInt16 stock, Source_Info *info)
{
    entity_struct *s = rec(stock);
    if (!s || s->kind != 's' || !(s->flags & kFlagNonNegative))
        return true;
    info->stock = s;
    info->service_loop = (s->eval_state & kRunFlagServiceLoop) != 0;
    return add_links(plan, s, true, true, &info->first_inflow, &info->inflow_count);
}

void build_position(Run_Plan &plan, SInt32 p, SInt16 e, bool devices)
{
    Position pos{rec(e), e, kSlow, false, false, false, false, 0, 0, {}, {}};
    entity_struct *x = pos.x;
    pos.stock_kind = x && is_stock_kind(x->kind);
    plan.positions.push_back(pos);
    if (!x || x->array_kind == kArrayedEntity || x->poster || (x->eval_state & (kEvalFrozen | kEvalOutsidePartial)))
        return;
    if (devices && evaluator_services().device_drives(e))
        return;
    UInt8 form;
    switch (x->kind) {
    case 'c': case 'E': case 'h': form = kConverter; break;
    case 'f': form = kUniflow; break;
    case 'b': form = kBiflow; break;
    default: return;
    }
    Position &at = plan.positions.back();
    if (form != kConverter) {
        // A flow into a conveyor or an oven is limited by it: the slow way.
        for (SInt16 sink : {first_out_link(e), flow_effective_target(e)}) {
            UInt8 sink_kind = entity_kind(sink);
            if (sink_kind == 'l' || sink_kind == 'z')
                return;
        }
        if (!(x->eval_state & kRunFlagSourceOutside)) {
            if (!limiting_source(plan, first_in_link(e), &at.source))
                return;
            if (form == kBiflow && !limiting_source(plan, first_out_link(e), &at.sink))
                return;
        }
    }
    at.first_op = UInt32(plan.ops.size());
    if (x->defined && x->tokens && x->token_count > 0) {
        long room = long(GetHandleSize(x->tokens) / Size(sizeof(token_type)));
        long n = std::min<long>(x->token_count, room);
        if (!translate(plan, reinterpret_cast<const token_type *>(*x->tokens), n)) {
            plan.ops.resize(at.first_op);
            return;
        }
    } else {
        plan.ops.push_back(Op{kLoadK, 0, 0, nullptr, nullptr});
    }
    at.op_count = UInt32(plan.ops.size()) - at.first_op;
    at.graphical = x->gf_point_count > 0;
    {
        const Op &first = plan.ops[at.first_op];
        at.constant = form == kConverter && !at.graphical && at.op_count == 1 && first.code == kLoadK &&
                      std::isfinite(first.k);
    }
    at.flow_option = (x->flags & kFlagFlowOption) != 0;
    at.form = form;
    ++plan.compact;
    (void)p;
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
// so its shape is compared too).
bool usable(Run_Plan *plan)
{
    const Run_Order_State &o = run_order_state();
    Handle table = current_entity_table();
    return plan && o.run_order && plan->order == o.run_order && plan->order_length == o.order_length &&
           plan->stock_end == o.stock_end && plan->compute_end == o.compute_end && table && plan->table == table &&
           plan->table_data == *table;
}

// evaluate_equation and evaluate_entity of a compact position in the stepping phase.
[[gnu::always_inline]] inline void evaluate_compact(Run_Plan &plan, const Position &pos, bool report)
{
    const Op *op = plan.ops.data() + pos.first_op;
    double result = run_ops(op, op + pos.op_count, plan.stack);
    entity_struct *x = pos.x;
    if (report && !std::isfinite(result))
        evaluator_services().report_undefined(pos.index);
    x->value = result;
    if (pos.graphical)
        lookup_graphical_function(pos.index);
    if (pos.form == kConverter)
        return;
    if (pos.form == kUniflow) {
        if (pos.flow_option) {
            x->value = 0;
        } else if (pos.source.stock && x->value > 0) {
            x->value = grant(plan, pos.source, x->value);
        }
        if (!(x->value >= 0))
            x->value = 0;
        return;
    }
    const double d = x->value; // a biflow
    if (d > 0) {
        if (pos.source.stock)
            x->value = grant(plan, pos.source, d);
    } else if (d < 0 && pos.sink.stock) {
        x->value = -grant(plan, pos.sink, -d);
    }
}

} // namespace

void discard_run_plan()
{
    if (g_plan)
        write_staged(*g_plan);
    g_plan.reset();
}

void build_run_plan()
{
    discard_run_plan();
    Run_Order_State &o = run_order_state();
    Run_Specs *specs = current_run_specs();
    if (!o.run_order || !specs || (specs->run_flags & kRunCycleTime))
        return;
    auto plan = std::make_unique<Run_Plan>();
    plan->order = o.run_order;
    plan->order_length = o.order_length;
    plan->stock_end = o.stock_end;
    plan->compute_end = o.compute_end;
    plan->order_entries.resize(size_t(o.order_length));
    if (o.order_length > 0)
        std::memcpy(plan->order_entries.data(), *o.run_order, size_t(o.order_length) * 2);
    plan->table = current_entity_table();
    plan->table_data = plan->table ? *plan->table : nullptr;
    if (!plan->table)
        return;
    plan->dt = specs->dt;
    plan->runge_kutta = specs->integration_method == kRungeKutta2 || specs->integration_method == kRungeKutta4;
    const bool devices = evaluator_services().device_drives != nullptr;
    plan->positions.reserve(size_t(o.order_length));
    for (SInt32 p = 0; p < o.order_length; ++p)
        build_position(*plan, p, link_at(o.run_order, p), devices);
    for (const Position &pos : plan->positions)
        if (pos.x)
            plan->records.push_back(pos.x);
    for (SInt32 p = 0; p < o.stock_end; ++p) {
        Stock_Info s{plan->positions[size_t(p)].x, 0, 0, 0, 0, false};
        if (!s.x || !add_links(*plan, s.x, true, false, &s.first_in, &s.in_count) ||
            !add_links(*plan, s.x, false, false, &s.first_out, &s.out_count))
            return; // a stock with a bad link: no plan at all
        s.non_negative = (s.x->flags & kFlagNonNegative) != 0;
        if (s.x->poster)
            plan->stock_posters = true;
        plan->stocks.push_back(s);
    }
    g_plan = std::move(plan);
    set_run_history_flusher(flush_current_plan);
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

bool plan_evaluate_range(Run_Plan *plan, SInt32 from, SInt32 to, bool *stopped)
{
    *stopped = false;
    if (!usable(plan) || story_on())
        return false;
    Evaluator_Services &services = evaluator_services();
    const bool report = services.report_undefined && !keep_running();
    const bool devices = services.device_drives != nullptr;
    g_run_clock.preliminary_evaluation = false;
    for (SInt32 p = from; p < to; ++p) {
        const Position &pos = plan->positions[size_t(p)];
        if (size_t(p) + kRecordAhead < size_t(to) && plan->positions[size_t(p) + kRecordAhead].x)
            __builtin_prefetch(&plan->positions[size_t(p) + kRecordAhead].x->value, 1);
        if (pos.form != kSlow && !(devices && services.device_drives(pos.index))) {
            if (pos.constant)
                pos.x->value = plan->ops[pos.first_op].k;
            else
                evaluate_compact(*plan, pos, report);
            continue;
        }
        evaluate_entity(pos.index, false);
        if (!run_order_state().run_order) {
            *stopped = true;
            return true;
        }
    }
    return true;
}

bool plan_rk_stage(Run_Plan *plan, int rule, bool save_poster_start, bool *stopped)
{
    *stopped = false;
    if (!usable(plan) || story_on())
        return false;
    Evaluator_Services &services = evaluator_services();
    const bool report = services.report_undefined && !keep_running();
    const bool devices = services.device_drives != nullptr;
    Run_Order_State &o = run_order_state();
    g_run_clock.preliminary_evaluation = false;
    for (SInt32 p = o.stock_end; p < o.order_length; ++p) {
        const Position &pos = plan->positions[size_t(p)];
        if (size_t(p) + kRecordAhead < size_t(o.order_length))
            if (entity_struct *ahead = plan->positions[size_t(p) + kRecordAhead].x) {
                __builtin_prefetch(&ahead->value, 1);
                __builtin_prefetch(&ahead->stock_params[kParamRkRate], 1);
                if (save_poster_start)
                    __builtin_prefetch(&ahead->poster, 0);
            }
        entity_struct *x = pos.x;
        if (!x)
            continue;
        if (save_poster_start && x->poster)
            x->value_slots[kSlotPosterStart] = x->previous_value;
        if (pos.form != kSlow && !(devices && services.device_drives(pos.index))) {
            if (pos.constant)
                x->value = plan->ops[pos.first_op].k;
            else
                evaluate_compact(*plan, pos, report);
        } else {
            evaluate_entity(pos.index, false);
            if (!o.run_order) {
                *stopped = true;
                return true;
            }
        }
        double &rate = x->stock_params[kParamRkRate];
        switch (rule) {
        case 0:
            if (!pos.stock_kind)
                rate = (x->value + x->previous_value) * 0.5;
            break;
        case 1:
            if (!pos.stock_kind)
                rate = x->previous_value + 2 * x->value;
            break;
        case 2: rate = rate + 2 * x->value; break;
        default: rate = (rate + x->value) / 6; break;
        }
        x->previous_value = x->value;
    }
    return true;
}

namespace {

// store_run_value_at for mode 0, into the targets' blocks; a full block goes to its arrays.
void record_staged(Run_Plan &plan, SInt32 from, SInt32 to, bool initialising)
{
    const size_t count = plan.targets.size();
    if (plan.pending.size() != count) {
        plan.stage.assign(count * size_t(kStageBlock), 0.0);
        plan.stage_rk.assign(count * size_t(kStageBlock), 0.0);
        plan.written.assign(count, 0);
        plan.pending.assign(count, 0);
        for (size_t i = 0; i < count; ++i)
            if (plan.targets[i].entity)
                plan.written[i] = plan.targets[i].entity->stored_point_count;
    }
    const bool runge_kutta = plan.runge_kutta;
    const double undefined = undefined_value();
    constexpr SInt32 kStoreAhead = 16;
    Run_Store_Target *targets = plan.targets.data();
    for (SInt32 p = from; p < to; ++p) {
        if (p + kStoreAhead < to)
            if (entity_struct *ahead = targets[p + kStoreAhead].entity) {
                __builtin_prefetch(&ahead->value, 0);
                __builtin_prefetch(&ahead->stored_point_count, 1);
            }
        const Run_Store_Target &t = targets[p];
        entity_struct *x = t.entity;
        if (!x || !t.values)
            continue;
        const SInt16 n = x->stored_point_count;
        if (n >= x->history_capacity)
            continue;
        const size_t i = size_t(p);
        if (n != plan.written[i] + plan.pending[i]) { // stored elsewhere meanwhile
            write_target(plan, i);
            plan.written[i] = n;
        }
        const size_t at = i * size_t(kStageBlock) + plan.pending[i];
        const double rate = x->stock_params[kParamRkRate];
        plan.stage[at] = (runge_kutta && !initialising && t.flow) ? rate : x->value;
        if (t.rk_values)
            plan.stage_rk[at] = !runge_kutta ? undefined : !initialising ? rate : x->value;
        x->stored_point_count = SInt16(n + 1);
        plan.staged = true;
        if (++plan.pending[i] == kStageBlock)
            write_target(plan, i);
    }
}

} // namespace

bool plan_record(Run_Plan *plan, SInt32 from, SInt32 to, SInt16 mode)
{
    if (!usable(plan))
        return false;
    if (plan->targets.empty() || plan->generation != run_history_generation()) {
        write_staged(*plan);
        plan->targets.clear();
        plan->targets.reserve(plan->positions.size());
        plan->storing = 0;
        for (const Position &pos : plan->positions) {
            plan->targets.push_back(run_store_target(pos.index));
            if (plan->targets.back().values)
                ++plan->storing;
        }
        plan->generation = run_history_generation();
        plan->stage.clear();
        plan->stage_rk.clear();
        plan->written.clear();
        plan->pending.clear();
    }
    if (plan->storing == 0)
        return true;
    const SInt32 phase = g_run_clock.run_phase;
    const bool final_pass = phase == kPhaseFinalPass, initialising = phase == kPhaseInitialising;
    if (run_history_batching() && mode == 0) {
        if (final_pass && !plan->runge_kutta)
            return true;
        record_staged(*plan, from, to, initialising);
        return true;
    }
    write_staged(*plan);
    // Each entity's array lies in its own pages: the store of a later position is prefetched so
    // the address translations overlap (at the point after the one it stored last).
    constexpr SInt32 kAhead = 160;
    constexpr SInt32 kCountAhead = 16;
    Run_Store_Target *targets = plan->targets.data();
    for (SInt32 p = from; p < to; ++p) {
        if (p + kAhead < to) {
            const Run_Store_Target &next = targets[p + kAhead];
            if (next.values)
                __builtin_prefetch(next.values + next.next_point, 1);
        }
        if (p + kCountAhead < to && targets[p + kCountAhead].entity)
            __builtin_prefetch(&targets[p + kCountAhead].entity->stored_point_count, 1);
        Run_Store_Target &t = targets[p];
        if (!t.values)
            continue;
        store_run_value_at(t, mode, plan->runge_kutta, final_pass, initialising);
        if (t.entity)
            t.next_point = t.entity->stored_point_count;
    }
    return true;
}

bool plan_copy_previous(Run_Plan *plan, bool leave_stocks)
{
    if (!usable(plan))
        return false;
    // Once per step: the order still holds what the plan was made from (a later order may
    // reuse the handle's address).
    const Run_Order_State &o = run_order_state();
    if (o.order_length > 0 &&
        std::memcmp(plan->order_entries.data(), *o.run_order, size_t(o.order_length) * 2) != 0) {
        discard_run_plan();
        return false;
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

namespace {

inline double net_of(const Run_Plan &plan, const Stock_Info &s)
{
    double net = 0;
    const Flow_Link *in = plan.links.data() + s.first_in;
    for (UInt32 i = 0; i < s.in_count; ++i)
        net += scaled(in[i].flow->previous_value, factor_of(in[i]));
    const Flow_Link *out = plan.links.data() + s.first_out;
    for (UInt32 i = 0; i < s.out_count; ++i)
        net -= out[i].flow->previous_value;
    s.x->stock_params[kParamStepChange] = 0;
    return net;
}

// The record lines a stock pass reads and writes of stock i, ahead of its turn.
inline void prefetch_stock(const Run_Plan &plan, size_t i, bool poster)
{
    if (i >= plan.stocks.size())
        return;
    entity_struct *x = plan.stocks[i].x;
    __builtin_prefetch(&x->value, 1);
    __builtin_prefetch(&x->stock_params[kParamStepChange], 1);
    if (poster)
        __builtin_prefetch(&x->poster, 0);
}

} // namespace

bool plan_euler_stocks(Run_Plan *plan, bool copy_previous)
{
    if (!usable(plan))
        return false;
    const double dt = plan->dt;
    const size_t count = plan->stocks.size();
    for (size_t i = 0; i < count; ++i) {
        const Stock_Info &s = plan->stocks[i];
        if (i + kRecordAhead < count)
            __builtin_prefetch(&plan->stocks[i + kRecordAhead].x->value, 1);
        entity_struct *x = s.x;
        if (copy_previous)
            x->previous_value = x->value;
        double net = net_of(*plan, s);
        x->value = x->previous_value + net * dt;
        if (s.non_negative && !(x->value >= 0))
            x->value = 0;
    }
    return true;
}

bool plan_without_stock_posters(const Run_Plan *plan)
{
    return usable(const_cast<Run_Plan *>(plan)) && !plan->stock_posters;
}

bool plan_rk_stocks(Run_Plan *plan, double *stages, int k, double weight, bool save_poster_start)
{
    if (!usable(plan))
        return false;
    const double dt = plan->dt;
    for (size_t i = 0; i < plan->stocks.size(); ++i) {
        const Stock_Info &s = plan->stocks[i];
        prefetch_stock(*plan, i + kRecordAhead, save_poster_start);
        entity_struct *x = s.x;
        if (save_poster_start && x->poster)
            x->value_slots[kSlotPosterStart] = x->previous_value;
        double *kv = stages + i * 4;
        kv[k] = net_of(*plan, s) * dt;
        double h = x->previous_value + weight * kv[k];
        if (s.non_negative && x->previous_value + kv[k] == 0)
            continue;
        x->value = h;
    }
    return true;
}

bool plan_rk_combine(Run_Plan *plan, double *stages, bool rk4)
{
    if (!usable(plan))
        return false;
    for (size_t i = 0; i < plan->stocks.size(); ++i) {
        const Stock_Info &s = plan->stocks[i];
        prefetch_stock(*plan, i + kRecordAhead, false);
        double *kv = stages + i * 4;
        kv[rk4 ? 3 : 1] = net_of(*plan, s) * plan->dt;
        entity_struct *x = s.x;
        if (rk4)
            x->value = x->previous_value + (kv[0] + 2 * kv[1] + 2 * kv[2] + kv[3]) / 6;
        else
            x->value = x->previous_value + (kv[0] + kv[1]) * 0.5;
    }
    return true;
}
