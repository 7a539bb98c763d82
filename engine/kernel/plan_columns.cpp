#include "engine/kernel/plan_columns.h"

#include "engine/builtins/builtin_context.h"
#include "engine/builtins/call_state.h"
#include "engine/builtins/smoothing.h"
#include "engine/kernel/operators.h"
#include "engine/kernel/run_clock.h"

namespace run_plan {

namespace {

// Member m's call of a column call: its arguments in the interpreter's layout (the last at
// args[0]), its routine with its state slot.
inline void call_member(Run_Plan &plan, const Col_Op &c, size_t m, size_t n, double *acc, const double *stack,
                        double *next)
{
    const short count = short(c.count);
    const long d = c.depth;
    const Call &call = plan.calls[plan.col_calls[c.first + m]];
    double args[kMaxGroupCallArgs];
    if (count > 0) {
        args[0] = acc[m];
        for (short i = 1; i < count; ++i)
            args[i] = stack[size_t(d - 1 - i) * n + m];
    } else if (d > 0) {
        next[m] = acc[m];
    }
    if (call.slot_word >= 0) {
        UInt32 slot = load_token_slot(reinterpret_cast<token_type *>(*call.tokens)[call.slot_word]);
        const UInt32 before = slot;
        acc[m] = call.routine(count, args, &slot);
        if (slot != before)
            store_token_slot(reinterpret_cast<token_type *>(*call.tokens)[call.slot_word], slot);
    } else {
        acc[m] = call.routine(count, args, nullptr);
    }
}

// The addresses of the smoothing calls' states (null for a call without one of its size yet).
void cache_call_states(Run_Plan &plan)
{
    for (const Col_Op &c : plan.col_ops) {
        if (c.code != kColSmooth && c.code != kColSmooth3)
            continue;
        const long size = c.code == kColSmooth ? kStageSize : 3 * kStageSize;
        for (UInt32 i = c.first; i < c.first + c.members; ++i) {
            const Call &call = plan.calls[plan.col_calls[i]];
            const UInt32 slot = load_token_slot(reinterpret_cast<token_type *>(*call.tokens)[call.slot_word]);
            plan.col_states[i] = call_state_size(&slot) >= size ? call_state(&slot) : nullptr;
        }
    }
    plan.states_generation = call_states_generation();
    plan.states_cached = true;
}

// Member m's operand of a column operation.
struct From_Array {
    const double *p;
    double operator()(size_t m) const { return p[m]; }
};
struct From_Strided {
    const double *p;
    std::ptrdiff_t stride;
    double operator()(size_t m) const { return p[std::ptrdiff_t(m) * stride]; }
};
struct From_Pointers {
    const double *const *p;
    double operator()(size_t m) const { return *p[m]; }
};
struct From_Constant {
    double k;
    double operator()(size_t) const { return k; }
};

// Calls f with the accessor of column c.
template <class F>
inline void with_column(const Run_Plan &plan, const Column &c, const double *acc, const double *below, F &&f)
{
    switch (c.from) {
    case kFromAcc: f(From_Array{acc}); break;
    case kFromBelow: f(From_Array{below}); break;
    case kFromStrided:
        if (c.stride == 1)
            f(From_Array{c.base});
        else if (c.stride == 0) // one value for every member: nothing writes it during the column
            f(From_Constant{*c.base});
        else
            f(From_Strided{c.base, c.stride});
        break;
    case kFromPointers: f(From_Pointers{plan.col_pointers.data() + c.at}); break;
    case kFromConstant: f(From_Constant{c.k}); break;
    default: f(From_Array{plan.col_consts.data() + c.at}); break;
    }
}

// Lanes members of a sum from member m0 on, each sum kept in a register through all its columns:
// the same additions in the same order as the column by column loop, with the members' chains
// side by side and no pass over the accumulators per column.
template <int Lanes>
inline void sum_lanes(const Run_Plan &plan, const Column *cols, UInt32 count, double *acc, size_t m0)
{
    double s[Lanes];
    for (int j = 0; j < Lanes; ++j)
        s[j] = acc[m0 + size_t(j)];
    const double *const *pointers = plan.col_pointers.data();
    for (UInt32 i = 0; i < count; ++i) {
        const Column &col = cols[i];
        if (col.from == kFromStrided) {
            const std::ptrdiff_t stride = col.stride;
            const double *b = col.base + std::ptrdiff_t(m0) * stride;
            for (int j = 0; j < Lanes; ++j)
                s[j] = s[j] + b[j * stride];
        } else { // kFromPointers
            const double *const *q = pointers + col.at + m0;
            for (int j = 0; j < Lanes; ++j)
                s[j] = s[j] + *q[j];
        }
    }
    for (int j = 0; j < Lanes; ++j)
        acc[m0 + size_t(j)] = s[j];
}

// Groups of at most this many members run their sums member-wise (sum_few).
constexpr size_t kFewSumMembers = 8;

// The sums of a group of few members (long sums of a handful of totals).
inline void sum_few(const Run_Plan &plan, const Column *cols, UInt32 count, double *acc, size_t n)
{
    size_t m0 = 0;
    for (; m0 + 4 <= n; m0 += 4)
        sum_lanes<4>(plan, cols, count, acc, m0);
    switch (n - m0) {
    case 3: sum_lanes<3>(plan, cols, count, acc, m0); break;
    case 2: sum_lanes<2>(plan, cols, count, acc, m0); break;
    case 1: sum_lanes<1>(plan, cols, count, acc, m0); break;
    default: break;
    }
}

template <class A, class B>
inline void binary_column(double *acc, size_t n, SInt16 code, A a, B b)
{
    switch (code) {
    case kOpAdd: for (size_t m = 0; m < n; ++m) acc[m] = a(m) + b(m); break;
    case kOpSubtract: for (size_t m = 0; m < n; ++m) acc[m] = a(m) - b(m); break;
    case kOpMultiply: for (size_t m = 0; m < n; ++m) acc[m] = a(m) * b(m); break;
    case kOpDivide: for (size_t m = 0; m < n; ++m) acc[m] = a(m) / b(m); break;
    case kOpGreater: for (size_t m = 0; m < n; ++m) acc[m] = op_greater(a(m), b(m)); break;
    case kOpGreaterEqual: for (size_t m = 0; m < n; ++m) acc[m] = op_greater_equal(a(m), b(m)); break;
    case kOpLess: for (size_t m = 0; m < n; ++m) acc[m] = op_less(a(m), b(m)); break;
    case kOpLessEqual: for (size_t m = 0; m < n; ++m) acc[m] = op_less_equal(a(m), b(m)); break;
    default: for (size_t m = 0; m < n; ++m) acc[m] = apply_binary_operator(code, a(m), b(m)); break;
    }
}

} // namespace

// The operations of every member of group g, column operation by column operation: the same work
// as run_ops on each member. Finishes the members it may (see Group) and leaves the others'
// results in plan.results. True when some member is undefined and report is set: every member's
// result is then in plan.results for the report at its own position.
bool run_group(Run_Plan &plan, const Group &g, bool report)
{
    const size_t n = g.members;
    double *acc = plan.group_acc.data();
    double *stack = plan.group_stack.data(); // depth level d - 1 at stack + (d - 1) * members
    const Col_Op *ops = plan.col_ops.data() + g.first_op;
    for (UInt32 j = 0; j < g.length; ++j) {
        const Col_Op &c = ops[j];
        const long d = c.depth;
        double *below = d >= 2 ? stack + size_t(d - 2) * n : nullptr; // the value under acc
        double *next = d >= 1 ? stack + size_t(d - 1) * n : nullptr;  // where a push goes
        if (c.push)
            std::memcpy(next, acc, n * sizeof(double));
        switch (c.code) {
        case kColLoad:
            with_column(plan, c.a, acc, below, [&](auto a) {
                for (size_t m = 0; m < n; ++m)
                    acc[m] = a(m);
            });
            break;
        case kColBinary:
            with_column(plan, c.a, acc, below, [&](auto a) {
                with_column(plan, c.b, acc, below, [&](auto b) { binary_column(acc, n, c.op, a, b); });
            });
            break;
        case kColLoad2:
            with_column(plan, c.a, acc, below, [&](auto a) {
                for (size_t m = 0; m < n; ++m)
                    next[m] = a(m);
            });
            with_column(plan, c.b, acc, below, [&](auto b) {
                for (size_t m = 0; m < n; ++m)
                    acc[m] = b(m);
            });
            break;
        case kColNeg: for (size_t m = 0; m < n; ++m) acc[m] = -acc[m]; break;
        case kColNot: for (size_t m = 0; m < n; ++m) acc[m] = op_not(acc[m]); break;
        case kColSelect: {
            const double *cond = stack + size_t(d - 3) * n;
            for (size_t m = 0; m < n; ++m)
                acc[m] = op_select(cond[m], below[m], acc[m]);
            break;
        }
        case kColSum:
            if (n <= kFewSumMembers) {
                sum_few(plan, plan.sum_columns.data() + c.first, c.count, acc, n);
                break;
            }
            for (UInt32 i = 0; i < c.count; ++i)
                with_column(plan, plan.sum_columns[c.first + i], acc, below, [&](auto a) {
                    for (size_t m = 0; m < n; ++m)
                        acc[m] = acc[m] + a(m);
                });
            break;
        case kColChoose: {
            const double *cond = stack + size_t(d - 3) * n;
            for (size_t m = 0; m < n; ++m)
                acc[m] = (cond[m] == 0 || std::isnan(cond[m])) ? acc[m] : below[m];
            break;
        }
        case kColMax2: // builtin_max over (acc, below)
            for (size_t m = 0; m < n; ++m)
                acc[m] = acc[m] < below[m] ? below[m] : acc[m];
            break;
        case kColMin2: // builtin_min over (acc, below)
            for (size_t m = 0; m < n; ++m)
                acc[m] = acc[m] > below[m] ? below[m] : acc[m];
            break;
        case kColCall:
            for (size_t m = 0; m < n; ++m)
                call_member(plan, c, m, n, acc, stack, next);
            break;
        case kColTime: {
            const double t = g_run_clock.sim_time;
            for (size_t m = 0; m < n; ++m)
                acc[m] = t;
            break;
        }
        case kColMath:
            switch (c.op) {
            case kMathSin: for (size_t m = 0; m < n; ++m) acc[m] = std::sin(acc[m]); break;
            case kMathCos: for (size_t m = 0; m < n; ++m) acc[m] = std::cos(acc[m]); break;
            case kMathExp: for (size_t m = 0; m < n; ++m) acc[m] = std::exp(acc[m]); break;
            case kMathLn: for (size_t m = 0; m < n; ++m) acc[m] = std::log(acc[m]); break;
            default: for (size_t m = 0; m < n; ++m) acc[m] = std::sqrt(acc[m]); break;
            }
            break;
        case kColSmooth: case kColSmooth3: {
            // The stages over the states' cached addresses, the clock read once; a member without
            // a state yet (or in the final pass) calls its routine.
            if (!plan.states_cached || plan.states_generation != call_states_generation())
                cache_call_states(plan);
            const bool final_pass = g_run_clock.run_phase == kPhaseFinalPass;
            const Stage_Clock clock{g_run_clock.run_phase == kPhaseStepping, int(g_run_clock.substep), run_dt()};
            double *const *states = plan.col_states.data() + c.first;
            const short count = short(c.count);
            const bool has_initial = count >= 3;
            // The states lie in blocks of their own all over the heap: each is fetched ahead of
            // its turn, so that a large model waits for memory once per column, not per call.
            const int lines = c.code == kColSmooth ? 1 : 3;
            for (size_t m = 0; m < n; ++m) {
                double *st = states[m];
                if (m + kRecordAhead < n)
                    if (const double *ahead = states[m + kRecordAhead])
                        for (int i = 0; i < lines; ++i)
                            __builtin_prefetch(ahead + i * kStageSize, 1);
                if (!st || final_pass) {
                    call_member(plan, c, m, n, acc, stack, next);
                    continue;
                }
                // builtin_arg over the interpreter's layout: the last argument is acc.
                const double input = count == 2 ? below[m] : stack[size_t(d - 3) * n + m];
                const double averaging = count == 2 ? acc[m] : below[m];
                const double initial = has_initial ? acc[m] : 0;
                if (c.code == kColSmooth) {
                    acc[m] = smooth_stage(st, input, averaging, has_initial, initial, clock);
                } else {
                    const double stage_time = averaging / 3;
                    double v = input;
                    for (int i = 0; i < 3; ++i)
                        v = smooth_stage(st + i * kStageSize, v, stage_time, has_initial, initial, clock);
                    acc[m] = v;
                }
            }
            break;
        }
        default: break;
        }
    }
    const SInt32 *members = plan.group_members.data() + g.first_member;
    double *results = plan.results.data();
    double *value = plan.value.data();
    bool undefined = false;
    if (report) {
        for (size_t m = 0; m < n; ++m)
            undefined |= !std::isfinite(acc[m]);
        if (undefined)
            for (size_t m = 0; m < n; ++m)
                results[members[m]] = acc[m];
    }
    switch (g.finish) {
    case kFinishValue:
        for (size_t m = 0; m < n; ++m)
            value[members[m]] = acc[m];
        return undefined;
    case kFinishClamp:
        for (size_t m = 0; m < n; ++m)
            value[members[m]] = acc[m] >= 0 ? acc[m] : 0;
        return undefined;
    case kFinishLate:
        for (size_t m = 0; m < n; ++m)
            results[members[m]] = acc[m];
        return undefined;
    default: break;
    }
    const UInt8 *finish = plan.member_finish.data() + g.first_member;
    const Member_Limit *limits = plan.member_limits.data() + g.first_member;
    const Member_Graph *graphs = plan.member_graphs.data() + g.first_member;
    if (g.finish == kFinishLimited) {
        for (size_t m = 0; m < n; ++m)
            value[members[m]] = limited_flow(plan, limits[m], acc[m]);
        return undefined;
    }
    for (size_t m = 0; m < n; ++m) {
        double r = acc[m];
        const UInt8 how = finish[m];
        if (how == kFinishLate) {
            results[members[m]] = r;
            continue;
        }
        if (how & kFinishGraphical)
            r = graphical_output(plan, graphs[m], r);
        switch (how & UInt8(~kFinishGraphical)) {
        case kFinishClamp: r = r >= 0 ? r : 0; break;
        case kFinishZero: r = 0; break;
        case kFinishLimited: r = limited_flow(plan, limits[m], r); break;
        default: break;
        }
        value[members[m]] = r;
    }
    return undefined;
}

} // namespace run_plan
