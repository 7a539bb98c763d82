// The records of the run plan (see run_plan.h): a position's operations, the groups and their
// column operations, the stocks and their flow links, the posters, the devices' kept answers and
// the history slots, all held by Run_Plan, and the few helpers the plan's modules share. Nothing
// outside engine/kernel/ includes this header.
#pragma once

#include "engine/builtins/builtin_table.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "store/model/entity.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace run_plan {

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
    kAddList,                               // acc = acc + each of `op` operands from `aux` on
    kCall,                                  // acc = the built-in routine of call `aux`
    kJump,                                  // continue at operation `aux`
    // The condition is acc; the value below it becomes acc when `op` is set (none left else).
    kJumpFalse,                             // continue at `aux` when it is 0 or NaN
    kJumpOne,                               // continue at `aux` when it is 1 or NaN
    kJumpNever,                             // only takes the condition
    kEnd,                                   // the last operation of every position: answers acc
};

struct Op {
    UInt8 code;
    SInt16 op;        // operator code of the generic forms; "pop" of the conditional jumps
    UInt32 aux;       // call number; jump target (an operation of the same position)
    double k;
    const double *p;
    const double *q;  // the first operand of the fused load forms
};

// A built-in call: the routine the interpreter calls, and the token word holding its state slot.
struct Call {
    short number;     // the built-in
    Builtin_Routine routine;
    Handle tokens;
    SInt32 slot_word; // -1: no state
    short count;
    bool push;        // acc goes onto the stack first (it holds an argument or a value below)
};

// Entities an operation reads, resolved to addresses once the plan knows where values live.
struct Op_Refs {
    SInt16 p = -1, q = -1;
};

// How a flow's value enters a stock.
enum : UInt8 { kFactorOne, kFactorConstant, kFactorEntity, kFactorZero, kFactorSlow };

struct Flow_Link {
    const double *value;
    const double *prev;
    SInt16 index;
    UInt8 factor_kind;
    double factor;              // kFactorConstant
    const double *factor_value; // kFactorEntity
};

// A non-negative plain stock as a source a flow draws on (value null: none).
struct Source_Info {
    const double *value = nullptr;
    double *change = nullptr;  // its step_change
    bool service_loop = false; // its outflows meet a loop through its inflows: only its value counts
    bool plain = false;        // every inflow enters at factor one
    UInt32 first_inflow = 0, inflow_count = 0; // non-biflow inflows, in links_
};

enum : UInt8 { kSlow, kConverter, kUniflow, kBiflow };

// What a group needs to finish a limited flow, kept beside its other members' so that the
// finishing loop reads a short record in order rather than each flow's whole position.
struct Member_Limit {
    UInt8 form = kUniflow;
    bool flow_option = false;
    Source_Info source, sink;
};

// A group member's graphical function, beside its limit: the position's table (or n 0, asking
// graphical_function_output of the entity each time). A plan that owns the values reads a copy
// of it in Run_Plan::member_tables (its n points of x, then of y), taken whenever it reads the
// records in: the copies lie in member order, so that a finishing group reads them one after
// another instead of from blocks all over the heap.
struct Member_Graph {
    const entity_struct *x = nullptr;
    const double *xs = nullptr, *ys = nullptr; // the record's table
    UInt32 first = 0;                          // its copy in member_tables
    SInt16 n = 0, mode = 0;
    SInt16 index = -1;
};

// The fields the passes read first lie together at the front.
// A position whose entity has a poster: where its value and previous value live and its value at
// the start of the step under Runge-Kutta. The open range of values its poster lets pass without
// firing lies beside, in Run_Plan::poster_low and poster_high (NaN: unknown, ask the poster).
struct Poster_Entry {
    const double *v, *pv;
    double start;
    SInt32 position;
};

// A value kept device answers follow (a group's stock, which its members share): where it lives
// and what it was when they answered. One watch serves every answer that follows the value.
struct Device_Watch {
    const double *source;
    double seen;
};

// What a device position's last answer was, kept while the devices' change count stands.
enum : UInt8 { kNotKept, kKeptEquation, kKeptDriven };

// Poster entries [first, first + count) at consecutive positions from `position`, within one of
// the step's ranges (stocks, the rest of the computing, the others): checked together, their
// values read straight from the plan's array when it owns them. `checked` is the step whose
// check of the whole run last ended, -1 none. When that was the step before, this step started
// from the values that check saw, each strictly inside its entry's range: the new value alone
// tells whether a poster must be asked.
struct Poster_Run {
    UInt32 first = 0, count = 0;
    SInt32 position = 0;
    SInt32 checked = -1;
};

struct Position {
    UInt8 form = kSlow;        // kSlow or the compact kind
    bool graphical = false;    // applies its graphical function after the equation
    bool flow_option = false;  // a uniflow with the flow option (entity flag 0x0004) gives 0
    bool stock_kind = false;   // keeps no rate of its own in the first Runge-Kutta stage
    bool constant = false;     // a converter of one finite constant: its value never changes in a step
    bool group_head = false;   // its group's first member: the group runs when it comes
    bool early = false;        // a converter whose group stores its value (only its report waits)
    bool device = false;       // a converter a device may drive: asked at its turn in every pass
    bool undriven_constant = false; // such a converter whose equation is one finite constant
    SInt16 index = -1;
    SInt32 group = -1;         // the group that computes its operations, -1 none
    UInt32 first_op = 0, op_count = 0;
    double *v = nullptr;       // value, previous value, Runge-Kutta rate: in the plan or the record
    double k = 0;              // a constant's value
    double *pv = nullptr, *rate = nullptr;
    entity_struct *x = nullptr;
    // Its graphical function's table while no graphical input can take it over (gf_n 0: ask
    // graphical_function_output each time).
    const double *gf_x = nullptr, *gf_y = nullptr;
    SInt16 gf_n = 0, gf_mode = 0;
    Source_Info source;        // flows: a source that limits them
    Source_Info sink;          // biflows: a sink that limits them backwards
};

// Positions of one range whose operations have the same shape and read nothing computed
// between the first of them and themselves run their operations side by side when the first
// comes, operation by operation over all members (column operations, below). A member that
// nothing before it in the order reads and that draws on no limited source is finished there
// (its value stored); a flow with a limited source is finished at its own position (limits and
// store, in order with the other flows). The undefined-value check is one flag per group: when
// it is set, every member reports at its own position, so the first reported of a step stays
// the same.
struct Group {
    UInt32 first_op;     // in col_ops
    UInt32 length;       // column operations
    UInt32 members;
    UInt32 first_member; // in group_members (the members' positions) and member_finish
    UInt8 finish;        // the finish every member shares, kFinishMixed when they differ
};

// Where a column operation takes member m's operand from.
enum : UInt8 {
    kFromAcc, kFromBelow,   // the accumulators; the stack level under them
    kFromStrided,           // base[m * stride]
    kFromPointers,          // *col_pointers[at + m]
    kFromConstant,          // k
    kFromConstants,         // col_consts[at + m]
};

struct Column {
    UInt8 from = kFromAcc;
    SInt32 stride = 0;
    UInt32 at = 0;
    double k = 0;
    const double *base = nullptr;
};

enum : UInt8 {
    kColLoad,   // acc = a (after pushing acc when push is set)
    kColBinary, // acc = a op b
    kColNeg, kColNot,
    kColSelect, // acc = select(the level under below, below, acc)
    kColSum,    // acc = acc + each of count columns of sum_columns from first on
    kColCall,   // acc = each member's call (col_calls from first on), count arguments
    kColMax2, kColMin2, // the two-argument MAX and MIN calls, the routines' compare order
    kColChoose, // acc = the level under below when it is 0 or NaN ? acc : below (a conditional)
    kColSmooth, kColSmooth3, // the calls of SMOOTH and SMOOTH3 on their states' cached addresses
    kColTime,   // acc = the run clock's time (TIME, after pushing acc when something lies below)
    kColMath,   // acc = the elementary function `op` of acc (SIN, COS, EXP, LN, SQRT: kMath...)
    kColLoad2,  // the level under acc = a, acc = b (a load and the push and load after it)
};

// The elementary functions a column runs inline, as their built-in routines compute them.
enum : SInt16 { kMathSin, kMathCos, kMathExp, kMathLn, kMathSqrt };

struct Col_Op {
    UInt8 code = kColLoad;
    bool push = false;
    SInt16 op = 0;   // kColBinary: the operator
    SInt16 depth = 0; // the stack depth before it (acc counts as one)
    Column a, b;
    UInt32 first = 0, count = 0;
    UInt32 members = 0; // the calls: their members (in col_calls and col_states from first on)
};

// How a group finishes a member: kFinishLate leaves its result for its own position; the others
// store its value (kFinishLimited: a flow with a limited source or sink, its limits applied).
// kFinishGraphical goes with any of them but kFinishLate.
enum : UInt8 {
    kFinishLate, kFinishValue, kFinishClamp, kFinishZero, kFinishLimited,
    kFinishGraphical = 0x80, kFinishMixed = 0xFF,
};

struct Stock_Info {
    entity_struct *x;
    double *v, *pv, *change;
    UInt32 first_in, in_count, first_out, out_count;
    bool non_negative;
};

inline double factor_of(const Flow_Link &l)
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

// One position's run history: where it stores.
struct Store_Slot {
    Run_Store_Target target; // its arrays (values null: it stores nothing)
};

// Positions of one pass that store into consecutive columns of the run's store with one
// stored-point count: a step's points of the span are one pass over a stretch of the row (and of
// the Runge-Kutta row, where the converters among them keep their copies in consecutive
// columns).
struct Store_Span {
    SInt32 first = 0, length = 0; // positions
    SInt16 capacity = 0;
    double *values = nullptr;     // the span's column in row 0
    double *rk = nullptr;         // its first Runge-Kutta column in row 0, null none
    size_t stride = 0, rk_stride = 0;
    SInt32 column = 0, next_rk = -1; // while building
    UInt8 kind = 0;                   // the kStore... bits its positions share, kStoreMixed else
    Run_Store *store = nullptr;
};

// How a stored position stores (by position, for the spans).
enum : UInt8 { kStoreRate = 1, kStoreCopy = 2, kStoreMixed = 0xFF };

} // namespace run_plan

// The plan of one run order (see run_plan.h).
struct Run_Plan {
    Handle order = nullptr; // the run order it was built for, its shape and its generation
    SInt32 order_length = 0, stock_end = 0, compute_end = 0;
    UInt32 order_generation = 0;
    Handle table = nullptr; // the entity table whose records it points into
    Ptr table_data = nullptr;
    std::vector<run_plan::Position> positions;
    std::vector<entity_struct *> records; // of every valid position, in order
    std::vector<SInt32> position_of;      // by entity index, -1 outside the order
    std::vector<run_plan::Op> ops;
    std::vector<run_plan::Op_Refs> refs;             // beside ops while building
    std::vector<const double *> operands;  // of the operand lists
    std::vector<SInt16> operand_refs;      // their entities while building
    std::vector<run_plan::Call> calls;
    std::vector<run_plan::Group> groups;
    std::vector<run_plan::Col_Op> col_ops;
    std::vector<run_plan::Column> sum_columns;
    std::vector<const double *> col_pointers;
    std::vector<double> col_consts;
    std::vector<UInt32> col_calls;
    // The states of the smoothing calls (beside col_calls), cached while the table of call states
    // keeps its generation: the column form reaches them without the table.
    std::vector<double *> col_states;
    UInt32 states_generation = 0;
    bool states_cached = false;
    std::vector<SInt32> group_members;
    std::vector<UInt8> member_finish;
    std::vector<run_plan::Member_Limit> member_limits; // beside member_finish: the limited members' limits
    std::vector<run_plan::Member_Graph> member_graphs; // beside member_finish too
    std::vector<double> member_tables;       // their tables' copies, taken again by read_in
    std::vector<char> group_undefined; // by group: its last run met an undefined value
    std::vector<SInt32> schedule;      // positions a pass visits: group heads and positions finished alone
    bool stocks_after = false;         // a stock kind after stock_end (the Runge-Kutta rates skip it)
    std::vector<double> results;       // by position: what its group computed in this pass
    std::vector<SInt32> final_at;      // while grouping: when each position's value is final
    std::vector<double> group_acc, group_stack; // a group's accumulators and stacks, by member
    bool groups_on = false; // this pass runs the groups
    std::vector<run_plan::Stock_Info> stocks;
    std::vector<run_plan::Flow_Link> links;
    // The stocks by the shape of their links, for a plan that owns the values and whose flows all
    // enter at factor one (shaped): one inflow (stock, flow), one outflow (stock, flow), one of
    // each (stock, inflow, outflow), and the rest through their links (stock).
    bool shaped = false;
    std::vector<UInt32> shape_in, shape_out, shape_through, shape_other;
    std::vector<char> non_negative; // by stock
    // Where each position stores its current run (by position); a plan that owns the values
    // keeps the stored-point counts too (by position), and stores by spans where it can.
    std::vector<run_plan::Store_Slot> slots;
    std::vector<SInt16> counts;
    std::vector<run_plan::Store_Span> spans;
    std::vector<UInt8> store_kinds; // kStore... bits by position
    bool spans_on = false;
    bool counts_even = false; // the members of every span share their count
    // The values of a plan that owns them, by position.
    bool flat = false;
    bool stocks_shown = false; // this pass wrote the stocks' values into their records (for devices)
    // The device positions' answers kept between passes while the devices' change count stays
    // device_seen (by position), the watches of those that follow another value, and the
    // schedule without the positions kept as driven, for a pass that need ask no device.
    SInt32 device_positions = 0, devices_kept = 0;
    std::vector<UInt8> device_kept;
    std::vector<SInt32> watch_of; // by position: the watch its kept answer follows, -1 none
    std::vector<run_plan::Device_Watch> device_watches;
    UInt32 device_seen = 0;
    bool device_seen_set = false;
    bool asks_no_device = false; // this pass: every device position keeps its answer
    std::vector<SInt32> quiet_schedule;
    bool quiet_schedule_made = false;
    bool dirty = false; // the values changed since they were last written back
    bool stale = false; // the records may have changed since: read them in before the next use
    std::vector<double> value, prev, rate, change;
    // The running range of the run (low, high) by position, and the valid entities outside the
    // order, whose ranges are kept on their records.
    std::vector<double> run_low, run_high;
    // No position's high lies below its low (as every run starts them, and widening keeps them):
    // a value below the low is then never above the high, and a range widens by min and max.
    bool ranges_ordered = false;
    std::vector<SInt16> unordered;
    SInt32 entity_count = 0; // of the model when unordered was made
    UInt32 generation = 0;
    SInt32 storing = 0; // slots that store
    double dt = 1;
    // 1 / dt when dt is a power of two: a value divided by dt is then exactly the value times it.
    double per_dt = 0;
    bool runge_kutta = false;
    // The positions whose entity has a poster, in order (see Poster_Entry), their quiet ranges,
    // good while the poster edit count stays poster_edits and the records were not read in since,
    // and the entries by runs of positions. [poster_first, poster_end): the positions they span.
    std::vector<run_plan::Poster_Entry> posters;
    std::vector<double> poster_low, poster_high;
    std::vector<run_plan::Poster_Run> poster_runs;
    SInt32 poster_first = 0, poster_end = 0;
    UInt32 poster_edits = 0;
    // Whether posters fire (posters_fire), asked once an update has a poster to ask: -1 not yet.
    SInt8 posters_firing = -1;
    SInt32 compact = 0;
    double stack[kEvaluatorStackCells];
};

namespace run_plan {

// Members of a group at most (its scratch grows with them).
inline constexpr size_t kMaxGroupMembers = 4096;
inline constexpr short kMaxGroupCallArgs = 16; // calls with more arguments keep their position alone
// How far ahead the passes over the records prefetch the value field of a later record (the
// records lie apart in memory; the prefetch overlaps their fetches).
inline constexpr size_t kRecordAhead = 8;

inline entity_struct *rec(SInt16 e)
{
    Entity_Handle h = entity_at(e);
    return h ? *h : nullptr;
}

inline SInt16 link_at(Handle links, SInt32 i)
{
    SInt16 v;
    std::memcpy(&v, *links + i * 2, 2);
    return v;
}

inline bool hidden_reading(const entity_struct *x)
{
    return (x->eval_state & kEvalHiddenMask) != 0;
}

// The limit of a non-negative source (see grant_from in step.cpp).
[[gnu::always_inline]] inline double grant(const Run_Plan &plan, const Source_Info &s, double d)
{
    double available = plan.per_dt != 0 ? *s.value * plan.per_dt : *s.value / plan.dt;
    const Flow_Link *in = plan.links.data() + s.first_inflow;
    const UInt32 count = s.service_loop ? 0 : s.inflow_count;
    if (s.plain) { // scaled by one: the value itself
        for (UInt32 i = 0; i < count; ++i)
            available += *in[i].value;
    } else {
        for (UInt32 i = 0; i < count; ++i)
            available += scaled(*in[i].value, factor_of(in[i]));
    }
    double room = available - *s.change;
    if (d > room)
        d = room;
    *s.change += d;
    return d;
}

// A flow's result within its limits: the flow option, a limited source (or a biflow's sink)
// and a uniflow's clamp.
// P is a Position or a Member_Limit.
template <class P>
[[gnu::always_inline]] inline double limited_flow(Run_Plan &plan, const P &pos, double result)
{
    if (pos.form == kUniflow) {
        if (pos.flow_option) {
            result = 0;
        } else if (pos.source.value && result > 0) {
            result = grant(plan, pos.source, result);
        }
        return result >= 0 ? result : 0;
    }
    const double d = result; // a biflow
    if (d > 0) {
        if (pos.source.value)
            result = grant(plan, pos.source, d);
    } else if (d < 0 && pos.sink.value) {
        result = -grant(plan, pos.sink, -d);
    }
    return result;
}

// The entity's graphical function applied to its equation's result.
inline double graphical_output(const Position &pos, double result)
{
    return pos.gf_n > 0 ? graphical_function_value(result, pos.gf_x, pos.gf_y, pos.gf_n, pos.gf_mode)
                        : graphical_function_output(pos.index, result);
}

inline double graphical_output(const Run_Plan &plan, const Member_Graph &g, double result)
{
    if (g.n <= 0)
        return graphical_function_output(g.index, result);
    if (!plan.flat)
        return graphical_function_value(result, g.xs, g.ys, g.n, g.mode);
    const double *xs = plan.member_tables.data() + g.first;
    return graphical_function_value(result, xs, xs + g.n, g.n, g.mode);
}

} // namespace run_plan
