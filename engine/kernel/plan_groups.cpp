#include "engine/kernel/plan_groups.h"

#include "engine/builtins/builtins.h"

#include <algorithm>
#include <map>
#include <vector>

namespace run_plan {

namespace {

// A conditional of the form condition, jump-when-false to the second arm, first arm, jump to the
// end, second arm: both arms are computed and the result selected, so that alike conditionals
// group. Only when neither arm holds a jump; calls with state in the arms are refused by shape_of.
struct Arms {
    UInt32 jump = 0, else_first = 0; // the jump-when-false; the second arm's first operation
};

bool if_arms(const Run_Plan &plan, const Position &pos, Arms *arms)
{
    const Op *ops = plan.ops.data() + pos.first_op;
    const UInt32 end = pos.op_count - 1;
    UInt32 jump = 0;
    while (jump < end && ops[jump].code != kJumpFalse) {
        if (ops[jump].code == kJump || ops[jump].code == kJumpOne || ops[jump].code == kJumpNever)
            return false;
        ++jump;
    }
    if (jump == 0 || jump >= end || ops[jump].op != 0)
        return false;
    const UInt32 else_first = ops[jump].aux;
    if (else_first <= jump + 2 || else_first >= end || ops[else_first - 1].code != kJump ||
        ops[else_first - 1].aux != end)
        return false;
    for (UInt32 j = jump + 1; j < end; ++j) {
        const UInt8 code = ops[j].code;
        if (j + 1 != else_first && (code == kJump || code == kJumpFalse || code == kJumpOne || code == kJumpNever))
            return false;
    }
    arms->jump = jump;
    arms->else_first = else_first;
    return true;
}

// The shape of a position's operations (what members of one group share) and the deepest stack
// they use; false when they cannot run side by side (jumps, calls whose order across entities
// matters or with many arguments).
bool shape_of(const Run_Plan &plan, const Position &pos, std::vector<std::uint64_t> *key, long *deepest)
{
    key->clear();
    key->push_back(pos.op_count);
    long d = 0, top = 0;
    Arms arms;
    const bool conditional = if_arms(plan, pos, &arms);
    for (UInt32 j = 0; j + 1 < pos.op_count; ++j) { // the end is left out
        const Op &op = plan.ops[pos.first_op + j];
        std::uint64_t word = std::uint64_t(op.code) | std::uint64_t(UInt16(op.op)) << 8;
        switch (op.code) {
        case kJump: case kJumpFalse:
            if (!conditional || (j != arms.jump && j + 1 != arms.else_first))
                return false;
            word |= std::uint64_t(op.aux) << 24;
            break;
        case kJumpOne: case kJumpNever: case kEnd:
            return false;
        case kCall: {
            const Call &c = plan.calls[op.aux];
            if (builtin_shares_state(c.number) || c.count > kMaxGroupCallArgs ||
                (conditional && j > arms.jump && c.slot_word >= 0))
                return false;
            word |= std::uint64_t(UInt16(c.count)) << 24 | std::uint64_t(c.push) << 40;
            key->push_back(std::uint64_t(reinterpret_cast<std::uintptr_t>(c.routine)));
            d += c.count == 0 ? 1 : 1 - c.count;
            break;
        }
        case kLoadK: case kLoadV: d = 1; break;
        case kAddVV: case kSubVV: case kMulVV: case kDivVV: case kBinVV:
        case kAddQK: case kSubQK: case kMulQK: case kDivQK: case kBinQK:
        case kAddKV: case kSubKV: case kMulKV: case kDivKV: case kBinKV:
            d = 1; // a load fused with its operator
            break;
        case kPushK: case kPushV: ++d; break;
        case kAdd: case kSub: case kMul: case kDiv: case kBin: --d; break;
        case kSelect: d -= 2; break;
        default: break;
        }
        if (d > top)
            top = d;
        key->push_back(word);
    }
    *deepest = conditional ? top + 2 : top; // the condition and the first arm's value stay below
    return true;
}

// True when a value the position's operations read is computed at a position in [from, to).
bool reads_between(const Run_Plan &plan, const Position &pos, SInt32 from, SInt32 to)
{
    const double *values = plan.value.data();
    auto computed_between = [&](const double *v) {
        if (!v || v < values || v >= values + plan.order_length)
            return false;
        const SInt32 at = plan.final_at[size_t(v - values)];
        return at >= from && at < to;
    };
    for (UInt32 j = 0; j < pos.op_count; ++j) {
        const Op &op = plan.ops[pos.first_op + j];
        if (computed_between(op.p) || computed_between(op.q))
            return true;
        if (op.code == kAddList)
            for (SInt16 i = 0; i < op.op; ++i)
                if (computed_between(plan.operands[op.aux + UInt32(i)]))
                    return true;
    }
    return false;
}

// How a group would finish the position when nothing before it reads it.
UInt8 finish_of(const Position &pos)
{
    UInt8 kind;
    if (pos.form == kConverter)
        kind = kFinishValue;
    else if (pos.form == kUniflow && !pos.source.value)
        kind = pos.flow_option ? kFinishZero : kFinishClamp;
    else if (pos.form == kBiflow && !pos.source.value && !pos.sink.value)
        kind = kFinishValue;
    else if (pos.form == kUniflow || pos.form == kBiflow)
        kind = kFinishLimited;
    else
        return kFinishLate;
    return pos.graphical ? UInt8(kind | kFinishGraphical) : kind;
}

// A column of the members' value operands: strided where their addresses are evenly apart.
Column value_column(Run_Plan &plan, const std::vector<const double *> &at)
{
    Column c;
    const std::intptr_t base = reinterpret_cast<std::intptr_t>(at[0]);
    std::intptr_t step = 0;
    bool even = true;
    if (at.size() > 1) {
        step = reinterpret_cast<std::intptr_t>(at[1]) - base;
        even = step % std::intptr_t(sizeof(double)) == 0 && step / std::intptr_t(sizeof(double)) > -32768 &&
               step / std::intptr_t(sizeof(double)) < 32768;
        for (size_t m = 2; even && m < at.size(); ++m)
            even = reinterpret_cast<std::intptr_t>(at[m]) - reinterpret_cast<std::intptr_t>(at[m - 1]) == step;
    }
    if (even) {
        c.from = kFromStrided;
        c.base = at[0];
        c.stride = SInt32(step / std::intptr_t(sizeof(double)));
        return c;
    }
    c.from = kFromPointers;
    c.at = UInt32(plan.col_pointers.size());
    plan.col_pointers.insert(plan.col_pointers.end(), at.begin(), at.end());
    return c;
}

// A column of the members' constants: one constant where they are all the same bits.
Column constant_column(Run_Plan &plan, const std::vector<double> &k)
{
    Column c;
    bool same = true;
    for (size_t m = 1; same && m < k.size(); ++m)
        same = std::memcmp(&k[m], &k[0], sizeof(double)) == 0;
    if (same) {
        c.from = kFromConstant;
        c.k = k[0];
        return c;
    }
    c.from = kFromConstants;
    c.at = UInt32(plan.col_consts.size());
    plan.col_consts.insert(plan.col_consts.end(), k.begin(), k.end());
    return c;
}

// The column operations of a group: operation j of every member as one.
bool from_column(const Column &c)
{
    return c.from != kFromAcc && c.from != kFromBelow;
}

// Joins column operations from `start` on that pass over the accumulators twice where once does:
// a load and an operation of the loaded value with a column (acc = a op b), and a load followed
// by a push and a second load (both written where they end up). Each member still does the same
// arithmetic on the same operands.
void join_column_ops(Run_Plan &plan, size_t start)
{
    std::vector<Col_Op> &ops = plan.col_ops;
    size_t to = start;
    for (size_t i = start; i < ops.size(); ++i) {
        Col_Op c = ops[i];
        if (c.code == kColLoad && i + 1 < ops.size()) {
            const Col_Op &next = ops[i + 1];
            if (next.code == kColBinary && !next.push && next.a.from == kFromAcc && from_column(next.b)) {
                c.code = kColBinary;
                c.op = next.op;
                c.b = next.b;
                ++i;
            } else if (!c.push && next.code == kColLoad && next.push && next.depth >= 1) {
                c.code = kColLoad2;
                c.depth = next.depth;
                c.b = next.a;
                ++i;
            }
        }
        ops[to++] = c;
    }
    ops.resize(to);
}

void make_column_ops(Run_Plan &plan, const std::vector<SInt32> &members)
{
    const size_t start = plan.col_ops.size();
    const Position &head = plan.positions[size_t(members.front())];
    const size_t n = members.size();
    std::vector<const double *> ptrs(n);
    std::vector<double> ks(n);
    auto op_of = [&](size_t m, UInt32 j) -> const Op & {
        return plan.ops[plan.positions[size_t(members[m])].first_op + j];
    };
    auto values = [&](UInt32 j, bool q) {
        for (size_t m = 0; m < n; ++m)
            ptrs[m] = q ? op_of(m, j).q : op_of(m, j).p;
        return value_column(plan, ptrs);
    };
    auto constants = [&](UInt32 j) {
        for (size_t m = 0; m < n; ++m)
            ks[m] = op_of(m, j).k;
        return constant_column(plan, ks);
    };
    Column acc, below;
    below.from = kFromBelow;
    SInt16 d = 0;
    // A conditional: the condition stays at level 0 under its first arm, whose value stays at
    // level 1 under the second; each arm's first operation pushes what is below it.
    Arms arms;
    const bool conditional = if_arms(plan, head, &arms);
    SInt16 offset = 0;
    for (UInt32 j = 0; j + 1 < head.op_count; ++j) {
        const Op &op = op_of(0, j);
        if (conditional && (j == arms.jump || j + 1 == arms.else_first)) {
            d = 0;
            offset = j == arms.jump ? 1 : 2;
            continue;
        }
        Col_Op c;
        c.depth = SInt16(d + offset);
        c.op = op.op;
        c.push = conditional && (j == arms.jump + 1 || j == arms.else_first);
        switch (op.code) {
        case kLoadK: c.a = constants(j); d = 1; break;
        case kLoadV: c.a = values(j, false); d = 1; break;
        case kPushK: c.push = true; c.a = constants(j); ++d; break;
        case kPushV: c.push = true; c.a = values(j, false); ++d; break;
        case kAdd: case kSub: case kMul: case kDiv: case kBin:
            c.code = kColBinary; c.a = below; c.b = acc; --d; break;
        case kAddK: case kSubK: case kMulK: case kDivK: case kBinK:
            c.code = kColBinary; c.a = acc; c.b = constants(j); break;
        case kAddV: case kSubV: case kMulV: case kDivV: case kBinV:
            c.code = kColBinary; c.a = acc; c.b = values(j, false); break;
        case kAddVV: case kSubVV: case kMulVV: case kDivVV: case kBinVV:
            c.code = kColBinary; c.a = values(j, true); c.b = values(j, false); d = 1; break;
        case kAddQK: case kSubQK: case kMulQK: case kDivQK: case kBinQK:
            c.code = kColBinary; c.a = values(j, true); c.b = constants(j); d = 1; break;
        case kAddKV: case kSubKV: case kMulKV: case kDivKV: case kBinKV:
            c.code = kColBinary; c.a = constants(j); c.b = values(j, false); d = 1; break;
        case kNeg: c.code = kColNeg; break;
        case kNot: c.code = kColNot; break;
        case kSelect: c.code = kColSelect; d -= 2; break;
        case kAddList: {
            c.code = kColSum;
            c.first = UInt32(plan.sum_columns.size());
            c.count = UInt32(op.op);
            std::vector<Column> list;
            for (SInt16 i = 0; i < op.op; ++i) {
                for (size_t m = 0; m < n; ++m)
                    ptrs[m] = plan.operands[op_of(m, j).aux + UInt32(i)];
                list.push_back(value_column(plan, ptrs));
            }
            plan.sum_columns.insert(plan.sum_columns.end(), list.begin(), list.end());
            break;
        }
        case kCall: {
            const Call &call = plan.calls[op.aux];
            c.count = UInt32(call.count);
            const Builtin_Routine math[] = {builtin_sin, builtin_cos, builtin_exp, builtin_ln, builtin_sqrt};
            const auto known = std::find(std::begin(math), std::end(math), call.routine);
            if (call.count == 2 && call.slot_word < 0 && call.routine == builtin_max) {
                c.code = kColMax2;
            } else if (call.count == 2 && call.slot_word < 0 && call.routine == builtin_min) {
                c.code = kColMin2;
            } else if (call.count == 0 && call.slot_word < 0 && call.routine == builtin_time) {
                c.code = kColTime;
                c.push = c.push || c.depth > 0;
            } else if (call.count == 1 && call.slot_word < 0 && known != std::end(math)) {
                c.code = kColMath;
                c.op = SInt16(known - std::begin(math));
            } else {
                const bool smoothing = call.slot_word >= 0 && (call.count == 2 || call.count == 3) &&
                                       (call.routine == builtin_smooth || call.routine == builtin_smooth3);
                c.code = !smoothing ? kColCall : call.routine == builtin_smooth ? kColSmooth : kColSmooth3;
                c.first = UInt32(plan.col_calls.size());
                c.members = UInt32(n);
                for (size_t m = 0; m < n; ++m)
                    plan.col_calls.push_back(op_of(m, j).aux);
                plan.col_states.resize(plan.col_calls.size(), nullptr);
            }
            d = SInt16(d + (call.count == 0 ? 1 : 1 - call.count));
            break;
        }
        default: break;
        }
        plan.col_ops.push_back(c);
    }
    if (conditional) {
        Col_Op c;
        c.code = kColChoose;
        c.depth = SInt16(d + offset);
        plan.col_ops.push_back(c);
    }
    join_column_ops(plan, start);
}

} // namespace

// Gathers the positions of each range into groups (only while the plan owns the values, so that
// nothing but the plan writes them during a pass).
void form_groups(Run_Plan &plan)
{
    if (!plan.flat)
        return;
    struct Forming {
        std::vector<SInt32> members;
        long deepest;
    };
    std::vector<Forming> forming;
    std::map<std::vector<std::uint64_t>, size_t> open; // by shape: the group still taking members
    std::vector<std::uint64_t> key;
    // When each position's value is final in a pass: a converter stored by its group when the
    // group runs, anything else at its own position; constants never change in a pass.
    std::vector<SInt32> &final_at = plan.final_at;
    final_at.resize(size_t(plan.order_length));
    for (SInt32 p = 0; p < plan.order_length; ++p)
        final_at[size_t(p)] = plan.positions[size_t(p)].constant ? -1 : p;
    // Entities whose value is read other than after them in the order keep their own time:
    // conversion factors (read by the limits of flows) and anything read before it comes.
    std::vector<char> own_time(size_t(plan.order_length), 0);
    const double *values = plan.value.data();
    auto position_of_value = [&](const double *v) {
        return (v >= values && v < values + plan.order_length) ? SInt32(v - values) : SInt32(-1);
    };
    for (const Flow_Link &l : plan.links)
        if (SInt32 at = position_of_value(l.factor_value); at >= 0)
            own_time[size_t(at)] = 1;
    for (SInt32 q = 0; q < plan.order_length; ++q) {
        const Position &pos = plan.positions[size_t(q)];
        // The limit of a flow reads its source's inflows.
        for (const Source_Info *s : {&pos.source, &pos.sink})
            for (UInt32 i = 0; s->value && i < s->inflow_count; ++i)
                if (SInt32 at = position_of_value(plan.links[s->first_inflow + i].value); at >= q)
                    own_time[size_t(at)] = 1;
        for (UInt32 j = 0; pos.form != kSlow && j < pos.op_count; ++j) {
            const Op &op = plan.ops[pos.first_op + j];
            for (const double *v : {op.p, op.q})
                if (SInt32 at = position_of_value(v); at >= q)
                    own_time[size_t(at)] = 1;
            for (SInt16 i = 0; op.code == kAddList && i < op.op; ++i)
                if (SInt32 at = position_of_value(plan.operands[op.aux + UInt32(i)]); at >= q)
                    own_time[size_t(at)] = 1;
        }
    }
    // The flows that draw on each limited stock (its step change), in order: a flow's limits
    // depend on the grants made before it, so a flow finished by its group must keep its place
    // among them.
    std::map<const double *, std::vector<SInt32>> granters;
    for (SInt32 q = 0; q < plan.order_length; ++q) {
        const Position &pos = plan.positions[size_t(q)];
        if (pos.form != kUniflow && pos.form != kBiflow)
            continue;
        for (const Source_Info *s : {&pos.source, &pos.sink})
            if (s->value)
                granters[s->change].push_back(q);
    }
    std::vector<char> early_at(size_t(plan.order_length), 0); // finished by its group
    auto computed_in = [&](const double *v, SInt32 from, SInt32 to) {
        const SInt32 at = position_of_value(v);
        return at >= 0 && final_at[size_t(at)] >= from && final_at[size_t(at)] < to;
    };
    // Whether the group headed at h can finish the limited flow at p: what its limits read
    // (the inflows of its source, their factors) is not computed in [h, p), and no other flow on
    // the same stock is finished in [h, p) other than by the same group.
    auto limits_hold = [&](const Position &pos, SInt32 h, SInt32 p) {
        for (const Source_Info *s : {&pos.source, &pos.sink}) {
            if (!s->value)
                continue;
            if (computed_in(s->value, h, p))
                return false;
            for (UInt32 i = 0; !s->service_loop && i < s->inflow_count; ++i) {
                const Flow_Link &l = plan.links[s->first_inflow + i];
                if (l.factor_kind == kFactorSlow || computed_in(l.value, h, p) ||
                    (l.factor_kind == kFactorEntity && computed_in(l.factor_value, h, p)))
                    return false;
            }
            for (SInt32 r : granters[s->change]) {
                const SInt32 at = final_at[size_t(r)];
                if (r != p && at >= h && at < p && !(early_at[size_t(r)] && at == h))
                    return false;
            }
        }
        return true;
    };
    const SInt32 bounds[3] = {plan.stock_end, plan.compute_end, plan.order_length};
    for (int r = 0; r < 2; ++r) {
        open.clear();
        for (SInt32 p = bounds[r]; p < bounds[r + 1]; ++p) {
            const Position &pos = plan.positions[size_t(p)];
            long deepest = 0;
            if (!pos.x || pos.form == kSlow || pos.constant || pos.device || !shape_of(plan, pos, &key, &deepest))
                continue;
            size_t g;
            auto it = open.find(key);
            if (it != open.end() && forming[it->second].members.size() < kMaxGroupMembers &&
                !reads_between(plan, pos, forming[it->second].members.front(), p)) {
                g = it->second;
                forming[g].members.push_back(p);
            } else {
                g = forming.size();
                forming.push_back(Forming{{p}, deepest});
                open[key] = g;
            }
            const SInt32 head = forming[g].members.front();
            const UInt8 finish = UInt8(finish_of(pos) & ~kFinishGraphical);
            if (finish_of(pos) != kFinishLate && !own_time[size_t(p)] &&
                (finish != kFinishLimited || limits_hold(pos, head, p))) {
                final_at[size_t(p)] = head;
                early_at[size_t(p)] = 1;
            }
        }
    }
    size_t acc_room = 0, stack_room = 0;
    for (const Forming &f : forming) {
        if (f.members.size() < 2)
            continue; // alone it runs its own operations at its position
        const UInt32 first_member = UInt32(plan.group_members.size());
        plan.group_members.insert(plan.group_members.end(), f.members.begin(), f.members.end());
        UInt8 shared = 0;
        for (size_t m = 0; m < f.members.size(); ++m) {
            const SInt32 member = f.members[m];
            Position &pos = plan.positions[size_t(member)];
            pos.group = SInt32(plan.groups.size());
            pos.early = early_at[size_t(member)] != 0;
            const UInt8 finish = pos.early ? finish_of(pos) : UInt8(kFinishLate);
            plan.member_finish.push_back(finish);
            plan.member_limits.push_back(Member_Limit{pos.form, pos.flow_option, pos.source, pos.sink});
            plan.member_graphs.push_back(Member_Graph{pos.x, pos.gf_x, pos.gf_y, UInt32(plan.member_tables.size()),
                                                      pos.gf_n, pos.gf_mode, pos.index});
            plan.member_tables.resize(plan.member_tables.size() + 2 * size_t(std::max<SInt16>(pos.gf_n, 0)));
            shared = m == 0 ? finish : shared == finish ? shared : UInt8(kFinishMixed);
        }
        Group g{UInt32(plan.col_ops.size()), 0, UInt32(f.members.size()), first_member, shared};
        make_column_ops(plan, f.members);
        g.length = UInt32(plan.col_ops.size()) - g.first_op;
        plan.positions[size_t(f.members.front())].group_head = true;
        plan.groups.push_back(g);
        acc_room = std::max(acc_room, f.members.size());
        stack_room = std::max(stack_room, f.members.size() * size_t(f.deepest));
    }
    plan.group_acc.assign(acc_room, 0.0);
    plan.group_stack.assign(stack_room, 0.0);
    plan.results.assign(plan.groups.empty() ? 0 : size_t(plan.order_length), 0.0);
    plan.group_undefined.assign(plan.groups.size(), 0);
    // The positions a pass visits: group heads, and what is not finished in a group or constant.
    plan.schedule.clear();
    for (SInt32 p = plan.stock_end; p < plan.order_length; ++p) {
        const Position &pos = plan.positions[size_t(p)];
        if (!pos.x)
            continue;
        if (pos.group_head || pos.form == kSlow || (!pos.constant && !pos.early))
            plan.schedule.push_back(p);
        if (pos.stock_kind)
            plan.stocks_after = true;
    }
}

} // namespace run_plan
