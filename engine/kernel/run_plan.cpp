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
// Index: operations; translation of one equation; positions, sources and stocks; groups; the
// value arrays and writing back; running a group and finishing a position; building; the passes
// of a step; storing histories.
#include "engine/kernel/run_plan.h"

#include "engine/builtins/builtin_table.h"
#include "engine/builtins/builtin_context.h"
#include "engine/builtins/builtins.h"
#include "engine/builtins/call_state.h"
#include "engine/builtins/smoothing.h"
#include "engine/discrete/discrete_stocks.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/operators.h"
#include "engine/kernel/range_check.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/numbers.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

// --- Operations ---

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

} // namespace

struct Run_Plan {
    Handle order = nullptr; // the run order it was built for, its shape and its generation
    SInt32 order_length = 0, stock_end = 0, compute_end = 0;
    UInt32 order_generation = 0;
    Handle table = nullptr; // the entity table whose records it points into
    Ptr table_data = nullptr;
    std::vector<Position> positions;
    std::vector<entity_struct *> records; // of every valid position, in order
    std::vector<SInt32> position_of;      // by entity index, -1 outside the order
    std::vector<Op> ops;
    std::vector<Op_Refs> refs;             // beside ops while building
    std::vector<const double *> operands;  // of the operand lists
    std::vector<SInt16> operand_refs;      // their entities while building
    std::vector<Call> calls;
    std::vector<Group> groups;
    std::vector<Col_Op> col_ops;
    std::vector<Column> sum_columns;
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
    std::vector<Member_Limit> member_limits; // beside member_finish: the limited members' limits
    std::vector<char> group_undefined; // by group: its last run met an undefined value
    std::vector<SInt32> schedule;      // positions a pass visits: group heads and positions finished alone
    bool stocks_after = false;         // a stock kind after stock_end (the Runge-Kutta rates skip it)
    std::vector<double> results;       // by position: what its group computed in this pass
    std::vector<SInt32> final_at;      // while grouping: when each position's value is final
    std::vector<double> group_acc, group_stack; // a group's accumulators and stacks, by member
    bool groups_on = false; // this pass runs the groups
    std::vector<Stock_Info> stocks;
    std::vector<Flow_Link> links;
    // The stocks by the shape of their links, for a plan that owns the values and whose flows all
    // enter at factor one (shaped): one inflow (stock, flow), one outflow (stock, flow), one of
    // each (stock, inflow, outflow), and the rest through their links (stock).
    bool shaped = false;
    std::vector<UInt32> shape_in, shape_out, shape_through, shape_other;
    std::vector<char> non_negative; // by stock
    // Where each position stores its current run (by position); a plan that owns the values
    // keeps the stored-point counts too (by position), and stores by spans where it can.
    std::vector<Store_Slot> slots;
    std::vector<SInt16> counts;
    std::vector<Store_Span> spans;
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
    std::vector<Device_Watch> device_watches;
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
    std::vector<Poster_Entry> posters;
    std::vector<double> poster_low, poster_high;
    std::vector<Poster_Run> poster_runs;
    SInt32 poster_first = 0, poster_end = 0;
    UInt32 poster_edits = 0;
    // Whether posters fire (posters_fire), asked once an update has a poster to ask: -1 not yet.
    SInt8 posters_firing = -1;
    SInt32 compact = 0;
    double stack[kEvaluatorStackCells];
};

namespace {

std::unique_ptr<Run_Plan> g_plan;
// Members of a group at most (its scratch grows with them).
constexpr size_t kMaxGroupMembers = 4096;
constexpr short kMaxGroupCallArgs = 16; // calls with more arguments keep their position alone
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

bool hidden_reading(const entity_struct *x)
{
    return (x->eval_state & kEvalHiddenMask) != 0;
}

// --- Translation of one equation ---

// Emits the operations of token words, fusing as it goes, and keeps the entities they read.
struct Translator {
    std::vector<Op> out;
    std::vector<Op_Refs> refs;
    std::vector<SInt16> lists; // entities of the operand lists (aux counts from 0 here)
    std::vector<char> label; // by operation: a jump lands there (nothing fuses across it)
    long depth = 0;

    bool is_label(size_t i) const { return i < label.size() && label[i]; }
    void append(const Op &op, Op_Refs r)
    {
        out.push_back(op);
        refs.push_back(r);
    }
    // A constant (e < 0) or an entity's value onto the stack.
    bool push(double k, SInt16 e)
    {
        if (depth >= kEvaluatorStackCells)
            return false;
        const bool value = e >= 0;
        const UInt8 code = depth == 0 ? (value ? kLoadV : kLoadK) : (value ? kPushV : kPushK);
        append(Op{code, 0, 0, k, nullptr, nullptr}, Op_Refs{value ? e : SInt16(-1), -1});
        ++depth;
        return true;
    }
    void binary(SInt16 code)
    {
        UInt8 base;
        switch (code) {
        case kOpAdd: base = 0; break;
        case kOpSubtract: base = 1; break;
        case kOpMultiply: base = 2; break;
        case kOpDivide: base = 3; break;
        default: base = 4; break;
        }
        --depth;
        const size_t n = out.size();
        if (n == 0 || is_label(n) || (out.back().code != kPushK && out.back().code != kPushV)) {
            append(Op{UInt8(kAdd + base), code, 0, 0, nullptr, nullptr}, Op_Refs{});
            return;
        }
        Op &last = out.back();
        last.code = UInt8((last.code == kPushK ? kAddK : kAddV) + base);
        last.op = code;
        // A load before it fuses too.
        if (n < 2 || is_label(n - 1))
            return;
        Op &a = out[n - 2];
        const bool on_value = last.code >= kAddV && last.code <= kBinV;
        Op fused;
        Op_Refs r;
        if (a.code == kLoadV && on_value) {
            fused = Op{UInt8(kAddVV + (last.code - kAddV)), code, 0, 0, nullptr, nullptr};
            r = Op_Refs{refs[n - 1].p, refs[n - 2].p};
        } else if (a.code == kLoadV) {
            fused = Op{UInt8(kAddQK + (last.code - kAddK)), code, 0, last.k, nullptr, nullptr};
            r = Op_Refs{-1, refs[n - 2].p};
        } else if (a.code == kLoadK && on_value) {
            fused = Op{UInt8(kAddKV + (last.code - kAddV)), code, 0, a.k, nullptr, nullptr};
            r = Op_Refs{refs[n - 1].p, -1};
        } else {
            return;
        }
        out.pop_back();
        refs.pop_back();
        out.back() = fused;
        refs.back() = r;
    }
    // Consecutive additions of values (a sum) become one operation over a list; the same
    // additions in the same order.
    void join_additions()
    {
        const size_t n = out.size();
        if (n < 2 || out[n - 1].code != kAddV || is_label(n - 1))
            return;
        Op &a = out[n - 2];
        if (a.code == kAddV) {
            a = Op{kAddList, 2, UInt32(lists.size()), 0, nullptr, nullptr};
            lists.push_back(refs[n - 2].p);
            lists.push_back(refs[n - 1].p);
            refs[n - 2] = Op_Refs{};
        } else if (a.code == kAddList && a.op < 32767) {
            lists.push_back(refs[n - 1].p);
            ++a.op;
        } else {
            return;
        }
        out.pop_back();
        refs.pop_back();
    }
    void mark_label()
    {
        if (label.size() <= out.size())
            label.resize(out.size() + 1, 0);
        label[out.size()] = 1;
    }
};

// Translates the token words of one equation into plan.ops; false when they hold anything the
// compact form does not cover or would make the interpreter give up (the entity then goes the
// slow way, which answers exactly as the interpreter does).
bool translate(Run_Plan &plan, Handle tokens, const token_type *w, long count)
{
    Translator t;
    std::vector<long> label_depth(size_t(count) + 1, -1); // by word: the depth a jump lands with
    std::vector<SInt32> word_op(size_t(count) + 1, -1);   // by word: its first operation
    std::vector<size_t> jumps;                            // operations whose aux is a word
    const SInt32 first_call = SInt32(plan.calls.size());
    bool reachable = true;
    auto fail = [&] {
        plan.calls.resize(size_t(first_call));
        return false;
    };
    for (long at = 0; at <= count; ++at) {
        if (label_depth[size_t(at)] >= 0) {
            if (!reachable)
                t.depth = label_depth[size_t(at)];
            else if (t.depth != label_depth[size_t(at)])
                return fail();
            word_op[size_t(at)] = SInt32(t.out.size());
            t.mark_label();
            reachable = true;
        }
        if (at == count)
            break;
        const token_type tok = w[at];
        switch (tok.kind) {
        case kTokenSmallConstant:
        case kTokenEntityRef:
            if (!t.push(tok.operand, -1))
                return fail();
            break;
        case kTokenValueRef: {
            entity_struct *x = rec(tok.operand);
            if (!x) {
                if (!t.push(kUndefinedValue, -1))
                    return fail();
            } else if (hidden_reading(x) || !t.push(0, tok.operand)) {
                return fail();
            }
            break;
        }
        case kTokenRealConstant:
            if (at + 2 >= count || !t.push(load_token_double(w + at + 1), -1))
                return fail();
            at += 2;
            break;
        case kTokenOperator: {
            const SInt16 code = tok.operand;
            if (code == kOpNot || code == kOpNegate) {
                if (t.depth < 1)
                    return fail();
                t.append(Op{code == kOpNot ? kNot : kNeg, 0, 0, 0, nullptr, nullptr}, Op_Refs{});
            } else if (code == kOpSelect) {
                if (t.depth < 3)
                    return fail();
                t.append(Op{kSelect, 0, 0, 0, nullptr, nullptr}, Op_Refs{});
                t.depth -= 2;
            } else {
                if (t.depth < 2)
                    return fail();
                t.binary(code);
                t.join_additions();
            }
            break;
        }
        case kTokenBuiltin: {
            if (at + 1 >= count)
                return fail();
            const short n = w[at + 1].kind;
            const bool has_slot = w[at + 1].operand != 0;
            const short number = tok.operand;
            if (n < 0 || n > t.depth || (has_slot && at + 2 >= count) || builtin_reads_entities(number))
                return fail();
            Builtin_Routine routine = evaluator_builtin_routine(number);
            if (!routine || (n == 0 && t.depth >= kEvaluatorStackCells))
                return fail();
            const bool push = n > 0 || t.depth > 0;
            plan.calls.push_back(Call{number, routine, tokens, has_slot ? SInt32(at + 2) : -1, n, push});
            t.append(Op{kCall, 0, UInt32(plan.calls.size() - 1), 0, nullptr, nullptr}, Op_Refs{});
            t.depth += n == 0 ? 1 : 1 - n;
            at += has_slot ? 2 : 1;
            break;
        }
        case kTokenJumpTarget: {
            // Always followed by its jump, which takes the target pushed here.
            if (at + 1 >= count || w[at + 1].kind != kTokenJump)
                return fail();
            const long jump = at + 1;
            const long target = tok.operand;
            if (!(target > jump && target <= count) || t.depth >= kEvaluatorStackCells)
                return fail();
            long lands;
            const SInt16 kind = w[jump].operand;
            if (kind == kJumpAlways) {
                t.append(Op{kJump, 0, UInt32(target), 0, nullptr, nullptr}, Op_Refs{});
                lands = t.depth;
                reachable = false;
            } else {
                if (t.depth < 1)
                    return fail();
                --t.depth;
                const UInt8 code = kind == kJumpWhenFalse ? kJumpFalse : kind == kJumpWhenOne ? kJumpOne : kJumpNever;
                t.append(Op{code, SInt16(t.depth > 0), UInt32(target), 0, nullptr, nullptr}, Op_Refs{});
                lands = t.depth;
            }
            if (kind == kJumpAlways || kind == kJumpWhenFalse || kind == kJumpWhenOne) {
                long &d = label_depth[size_t(target)];
                if (d >= 0 && d != lands)
                    return fail();
                d = lands;
                jumps.push_back(t.out.size() - 1);
            }
            at = jump;
            break;
        }
        case kTokenJump:
            return fail(); // without its target
        case kTokenSubscriptedValue:
        case kTokenSubscriptedEntity:
            at += 1;
            break;
        default:
            break; // constant lists and unknown words: nothing, as in the interpreter
        }
    }
    if (t.depth == 0) {
        t.append(Op{kLoadK, 0, 0, 0, nullptr, nullptr}, Op_Refs{}); // an empty stack answers 0
    }
    t.append(Op{kEnd, 0, 0, 0, nullptr, nullptr}, Op_Refs{});
    for (size_t j : jumps) {
        const SInt32 to = word_op[t.out[j].aux];
        if (to < 0)
            return fail(); // lands inside a word group
        t.out[j].aux = UInt32(to);
    }
    for (Op &op : t.out)
        if (op.code == kAddList)
            op.aux += UInt32(plan.operand_refs.size());
    plan.operand_refs.insert(plan.operand_refs.end(), t.lists.begin(), t.lists.end());
    plan.ops.insert(plan.ops.end(), t.out.begin(), t.out.end());
    plan.refs.insert(plan.refs.end(), t.refs.begin(), t.refs.end());
    return true;
}

// Runs one position's operations; the same floating-point work as evaluate_words.
[[gnu::always_inline]] inline double run_ops(const Run_Plan &plan, const Op *first, double *top)
{
    double acc = 0;
    double *sp = top;
    const Op *op = first;
    for (;;) {
        switch (op->code) {
        case kLoadK: acc = op->k; break;
        case kLoadV: acc = *op->p; break;
        case kPushK: *--sp = acc; acc = op->k; break;
        case kPushV: *--sp = acc; acc = *op->p; break;
        case kAdd: acc = *sp++ + acc; break;
        case kSub: acc = *sp++ - acc; break;
        case kMul: acc = *sp++ * acc; break;
        case kDiv: acc = *sp++ / acc; break;
        case kBin: acc = apply_binary_operator(op->op, *sp++, acc); break;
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
        case kSelect: {
            const double a = *sp++;
            const double c = *sp++;
            acc = op_select(c, a, acc);
            break;
        }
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
        case kAddList: {
            const double *const *list = plan.operands.data() + op->aux;
            for (SInt16 i = 0; i < op->op; ++i)
                acc = acc + *list[i];
            break;
        }
        case kCall: {
            const Call &c = plan.calls[op->aux];
            if (c.push)
                *--sp = acc;
            if (c.slot_word >= 0) {
                UInt32 slot = load_token_slot(reinterpret_cast<token_type *>(*c.tokens)[c.slot_word]);
                const UInt32 before = slot;
                acc = c.routine(c.count, sp, &slot);
                if (slot != before)
                    store_token_slot(reinterpret_cast<token_type *>(*c.tokens)[c.slot_word], slot);
            } else {
                acc = c.routine(c.count, sp, nullptr);
            }
            sp += c.count;
            break;
        }
        case kJump: op = first + op->aux; continue;
        case kJumpFalse: {
            const double c = acc;
            if (op->op)
                acc = *sp++;
            if (c == 0 || std::isnan(c)) {
                op = first + op->aux;
                continue;
            }
            break;
        }
        case kJumpOne: {
            const double c = acc;
            if (op->op)
                acc = *sp++;
            if (c == 1 || std::isnan(c)) {
                op = first + op->aux;
                continue;
            }
            break;
        }
        case kJumpNever:
            if (op->op)
                acc = *sp++;
            break;
        case kEnd: return acc;
        default: __builtin_unreachable();
        }
        ++op;
    }
    return acc;
}

// --- Positions, sources and stocks ---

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

// --- Groups ---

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

// --- The value arrays and writing back ---

// Whether the members of every span share their count (they part when a pause leaves the flows
// and the rest at different points, or when a point was stored elsewhere).
void check_spans(Run_Plan &plan)
{
    plan.counts_even = true;
    for (const Store_Span &sp : plan.spans)
        for (SInt32 i = 1; i < sp.length && plan.counts_even; ++i)
            plan.counts_even = plan.counts[size_t(sp.first + i)] == plan.counts[size_t(sp.first)];
}

// Every poster to be asked at its next check (its range unknown).
[[gnu::noinline]] void forget_poster_ranges(Run_Plan &plan)
{
    std::fill(plan.poster_low.begin(), plan.poster_low.end(), NAN);
    std::fill(plan.poster_high.begin(), plan.poster_high.end(), NAN);
}

void note_counts_moved();

// Records -> plan arrays.
void read_in(Run_Plan &plan)
{
    if (plan.stale)
        note_counts_moved(); // the stored-point counts live in the plan again
    plan.stale = false;
    // What changed the records may have asked posters too (a range handed to the interpreter),
    // or changed the values the next check starts from: every poster is asked again.
    forget_poster_ranges(plan);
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

void note_counts_moved()
{
    set_run_value_keeper(kPlanKeeper);
}

// --- Running a group and finishing a position ---

// The entity's graphical function applied to its equation's result.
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

inline double graphical_output(const Position &pos, double result)
{
    return pos.gf_n > 0 ? graphical_function_value(result, pos.gf_x, pos.gf_y, pos.gf_n, pos.gf_mode)
                        : graphical_function_output(pos.index, result);
}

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
            for (size_t m = 0; m < n; ++m) {
                double *st = states[m];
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
            r = graphical_output(plan.positions[size_t(members[m])], r);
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

// Keeps the range entry i's poster lets pass quietly around its entity's value; NaN (asked at
// its next check) when it tells none. The list stays: nothing is added to it after building.
void keep_quiet_range(Run_Plan &plan, const Step_Services &services, size_t i)
{
    const Position &pos = plan.positions[size_t(plan.posters[i].position)];
    double low = NAN, high = NAN;
    if (!services.entity_poster_quiet_range || !services.entity_poster_quiet_range(pos.index, &low, &high))
        low = high = NAN;
    plan.poster_low[i] = low;
    plan.poster_high[i] = high;
}

// The range each poster lets pass around the value its entity stands at, asked as the plan is
// built, so that the first step asks only the posters whose values leave theirs (a range holds
// whenever it is asked while no edit comes between).
void learn_poster_ranges(Run_Plan &plan)
{
    const Step_Services &services = step_services();
    if (plan.posters.empty() || !services.update_entity_poster || !services.entity_poster_quiet_range)
        return;
    plan.poster_edits = poster_edit_count();
    for (size_t i = 0; i < plan.posters.size(); ++i)
        keep_quiet_range(plan, services, i);
}

// The positions whose entity has a poster (their ranges unknown), and their runs: a run ends
// where the positions part or one of the step's ranges ends.
void list_posters(Run_Plan &plan)
{
    for (SInt32 p = 0; p < plan.order_length; ++p) {
        const Position &pos = plan.positions[size_t(p)];
        if (!pos.x || !pos.x->poster)
            continue;
        const UInt32 i = UInt32(plan.posters.size());
        plan.posters.push_back(Poster_Entry{pos.v, pos.pv, 0, p});
        Poster_Run *last = plan.poster_runs.empty() ? nullptr : &plan.poster_runs.back();
        if (last && last->position + SInt32(last->count) == p && p != plan.stock_end && p != plan.compute_end)
            ++last->count;
        else
            plan.poster_runs.push_back(Poster_Run{i, 1, p, -1});
    }
    plan.poster_low.assign(plan.posters.size(), NAN);
    plan.poster_high.assign(plan.posters.size(), NAN);
    if (!plan.posters.empty()) {
        plan.poster_first = plan.posters.front().position;
        plan.poster_end = plan.posters.back().position + 1;
    }
}

} // namespace

// --- Building ---

void discard_run_plan()
{
    if (g_plan) {
        if (usable(g_plan.get()))
            write_back(*g_plan);
        g_plan.reset();
        set_run_value_keeper(kPlanKeeper); // the counts it kept are the records' again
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
    set_run_value_keeper(kPlanKeeper);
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

void plan_write_back(Run_Plan *plan)
{
    if (usable(plan))
        write_back(*plan);
}

namespace {

// The running ranges of n positions widened to their values, four lanes at a time where the
// processor has them: below the low takes the low, else above the high takes the high (the masks
// choose as the comparisons do: a NaN takes neither, -0 and 0 are equal).
__attribute__((target_clones("avx2", "default"))) void widen_running_ranges(const double *__restrict value,
                                                                            double *__restrict low,
                                                                            double *__restrict high, size_t n)
{
    using Lanes = double __attribute__((vector_size(32)));
    using Mask = long long __attribute__((vector_size(32)));
    size_t p = 0;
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
    widen_running_ranges(plan->value.data(), plan->run_low.data(), plan->run_high.data(), size_t(plan->order_length));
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

// --- The passes of a step ---

namespace {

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

// The poster entries of positions [from, to) in the plan's list.
std::pair<size_t, size_t> poster_span(const Run_Plan &plan, SInt32 from, SInt32 to)
{
    const std::vector<Poster_Entry> &list = plan.posters;
    auto before = [](const Poster_Entry &e, SInt32 p) { return e.position < p; };
    const auto first = std::lower_bound(list.begin(), list.end(), from, before);
    const auto end = std::lower_bound(first, list.end(), to, before);
    return {size_t(first - list.begin()), size_t(end - list.begin())};
}

// Under Runge-Kutta the posters compare the value at the end of a step with the one it started
// with: kept before the first stage, in the record where the posters read it and in the plan.
void save_poster_starts(Run_Plan &plan, SInt32 from, SInt32 to)
{
    const auto [first, end] = poster_span(plan, from, to);
    for (size_t i = first; i < end; ++i) {
        Poster_Entry &e = plan.posters[i];
        e.start = plan.positions[size_t(e.position)].x->value_slots[kSlotPosterStart] = *e.pv;
    }
}

// --- Devices' answers kept between passes ---

void forget_device_answers(Run_Plan &plan)
{
    if (plan.devices_kept == 0 && plan.device_watches.empty())
        return;
    std::fill(plan.device_kept.begin(), plan.device_kept.end(), kNotKept);
    std::fill(plan.watch_of.begin(), plan.watch_of.end(), -1);
    plan.device_watches.clear();
    plan.devices_kept = 0;
    plan.quiet_schedule_made = false;
}

void drop_device_answer(Run_Plan &plan, SInt32 p)
{
    if (plan.device_kept[size_t(p)] == kNotKept)
        return;
    plan.device_kept[size_t(p)] = kNotKept;
    --plan.devices_kept;
    plan.quiet_schedule_made = false;
}

// The start of a pass: drops the kept answers when the devices' change count moved (or the run
// is not stepping: initial values and pulses are set up then) and those whose watched value
// changed. True when every device position keeps its answer, so that the pass asks none.
bool devices_quiet(Run_Plan &plan)
{
    if (plan.device_positions == 0)
        return false;
    if (g_run_clock.run_phase != kPhaseStepping || !evaluator_services().device_steady) {
        forget_device_answers(plan);
        plan.device_seen_set = false;
        return false;
    }
    const UInt32 count = device_change_count();
    if (!plan.device_seen_set || count != plan.device_seen) {
        forget_device_answers(plan);
        plan.device_seen = count;
        plan.device_seen_set = true;
        return false;
    }
    for (size_t i = 0; i < plan.device_watches.size(); ++i) {
        Device_Watch &w = plan.device_watches[i];
        if (same_bits(*w.source, w.seen))
            continue;
        w.seen = *w.source; // the answers that followed it are asked again, and follow it from here
        for (size_t p = 0; p < plan.watch_of.size(); ++p)
            if (plan.watch_of[p] == SInt32(i)) {
                plan.watch_of[p] = -1;
                drop_device_answer(plan, SInt32(p));
            }
    }
    return plan.devices_kept == plan.device_positions;
}

// Whether position p's device says its next answer will hold (asked before the answer, so that
// a pulse that ends in it is not kept); *watch as device_steady gives it. The pass's start set
// device_seen only while stepping with the entry installed.
bool device_answer_holds(Run_Plan &plan, const Position &pos, SInt16 *watch)
{
    *watch = -1;
    return plan.device_seen_set && evaluator_services().device_steady(pos.index, watch);
}

// Keeps what position p's device answered; a watched entity outside the order leaves it unkept.
void keep_device_answer(Run_Plan &plan, SInt32 p, UInt8 answer, SInt16 watch)
{
    if (!run_order_state().run_order || plan.device_kept[size_t(p)] != kNotKept)
        return;
    if (watch >= 0) {
        const SInt32 at = size_t(watch) < plan.position_of.size() ? plan.position_of[size_t(watch)] : -1;
        const double *source = at >= 0 ? plan.positions[size_t(at)].v : nullptr;
        if (!source)
            return;
        size_t i = 0;
        while (i < plan.device_watches.size() && plan.device_watches[i].source != source)
            ++i;
        if (i == plan.device_watches.size())
            plan.device_watches.push_back(Device_Watch{source, *source});
        else if (!same_bits(plan.device_watches[i].seen, *source))
            return; // it moved since the pass began: asked again at the next
        plan.watch_of[size_t(p)] = SInt32(i);
    }
    plan.device_kept[size_t(p)] = answer;
    ++plan.devices_kept;
    plan.quiet_schedule_made = false;
}

// The schedule a quiet pass visits: without the positions whose device drives them, nor those
// left to an equation of one constant (the asking pass that kept the answer stored it).
const std::vector<SInt32> &quiet_schedule(Run_Plan &plan)
{
    if (!plan.quiet_schedule_made) {
        plan.quiet_schedule.clear();
        for (SInt32 p : plan.schedule) {
            const UInt8 kept = plan.device_kept.empty() ? UInt8(kNotKept) : plan.device_kept[size_t(p)];
            if (kept != kKeptDriven && !(kept == kKeptEquation && plan.positions[size_t(p)].undriven_constant))
                plan.quiet_schedule.push_back(p);
        }
        plan.quiet_schedule_made = true;
    }
    return plan.quiet_schedule;
}

// The turn of a position a device may drive: kDriven when a device drives it now (at the
// recording substep its value becomes the device's, at the others it keeps its value, as
// evaluate_equation does), kEquation when its equation runs, kStopped when the run was stopped
// from inside the device. A kept answer is not asked again: a kept driven position still holds
// the value its device handed.
enum Device_Turn { kEquation, kDriven, kStopped };

Device_Turn device_turn(Run_Plan &plan, const Position &pos, SInt32 p)
{
    if (const UInt8 kept = plan.device_kept[size_t(p)]; kept != kNotKept)
        return kept == kKeptDriven ? kDriven : kEquation;
    SInt16 watch = -1;
    const bool holds = device_answer_holds(plan, pos, &watch);
    Evaluator_Services &services = evaluator_services();
    if (!services.device_drives || !services.device_drives(pos.index)) {
        if (holds)
            keep_device_answer(plan, p, kKeptEquation, watch);
        return kEquation;
    }
    if (!device_value_taken_now() || !services.device_value)
        return kDriven;
    // A group member's share is of its master's stock, read in the stock's record.
    if (plan.flat && !plan.stocks_shown) {
        for (SInt32 q = 0; q < plan.stock_end; ++q)
            if (entity_struct *x = plan.positions[size_t(q)].x)
                x->value = plan.value[size_t(q)];
        plan.stocks_shown = true;
    }
    const double v = services.device_value(pos.index);
    if (!run_order_state().run_order)
        return kStopped;
    if (plan.stale) // the device flushed the run histories, and their caller may edit entities
        read_in(plan);
    plan.dirty = true;
    *pos.v = v;
    if (holds)
        keep_device_answer(plan, p, kKeptDriven, watch);
    return kDriven;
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

} // namespace

bool plan_evaluate_range(Run_Plan *plan, SInt32 from, SInt32 to, bool *stopped)
{
    *stopped = false;
    if (!enter(plan))
        return false;
    if (story_on() || g_run_clock.run_phase == kPhaseFinalPass) {
        hand_over(*plan);
        return false;
    }
    plan->dirty = true;
    plan->groups_on = !plan->groups.empty();
    plan->stocks_shown = false;
    g_run_clock.preliminary_evaluation = false;
    plan->asks_no_device = devices_quiet(*plan);
    const bool ok = plan->flat ? scheduled_pass(*plan, from, to, -1) : careful_pass(*plan, from, to, -1, -1);
    if (!ok)
        keep_values_of_stopped_run(*plan);
    *stopped = !ok;
    return true;
}

bool plan_rk_stage(Run_Plan *plan, int rule, bool save_poster_start, bool *stopped)
{
    *stopped = false;
    if (!enter(plan))
        return false;
    if (story_on() || g_run_clock.run_phase == kPhaseFinalPass) {
        hand_over(*plan);
        return false;
    }
    plan->dirty = true;
    plan->groups_on = !plan->groups.empty();
    plan->stocks_shown = false;
    Run_Order_State &o = run_order_state();
    if (save_poster_start)
        save_poster_starts(*plan, o.stock_end, o.order_length);
    g_run_clock.preliminary_evaluation = false;
    plan->asks_no_device = devices_quiet(*plan);
    const bool ok = plan->flat ? scheduled_pass(*plan, o.stock_end, o.order_length, rule)
                               : careful_pass(*plan, o.stock_end, o.order_length, -1, rule);
    if (!ok)
        keep_values_of_stopped_run(*plan);
    *stopped = !ok;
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

namespace {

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

namespace {

// Asks entry i's poster (its value may have crossed a threshold) and keeps the range it lets
// pass next; false when posters do not fire now or the plan is no longer usable (the update
// ends; its run is not marked checked).
bool ask_poster(Run_Plan &plan, const Step_Services &services, size_t i)
{
    if (plan.posters_firing < 0)
        plan.posters_firing = posters_fire() ? 1 : 0;
    if (!plan.posters_firing)
        return false;
    const Position &pos = plan.positions[size_t(plan.posters[i].position)];
    entity_struct *x = pos.x;
    if (plan.flat) { // where the poster reads them
        x->value = *pos.v;
        x->previous_value = *pos.pv;
    }
    if (x->poster)
        services.update_entity_poster(pos.index);
    if (!usable(&plan))
        return false;
    keep_quiet_range(plan, services, i);
    return true;
}

// Entries [first, first + n), whose values lie in order from `value`, when one has left its
// range: each outside it is asked, in order, each found by a search from the one after the last.
// False when the plan went away. Out of line: the usual step finds every value inside and needs
// none of this.
[[gnu::noinline]] bool ask_outside(Run_Plan &plan, const Step_Services &services, size_t first, size_t n,
                                   const double *value)
{
    const double *low = plan.poster_low.data() + first, *high = plan.poster_high.data() + first;
    for (size_t k = first_outside(value, low, high, n); k < n;
         k += 1 + first_outside(value + k + 1, low + k + 1, high + k + 1, n - k - 1))
        if (!ask_poster(plan, services, first + k))
            return false;
    return true;
}

// Entries [first, first + n), whose values lie in order from `value`: each whose new value left
// its range is asked, in order. False when the plan went away.
inline bool check_new_values(Run_Plan &plan, const Step_Services &services, size_t first, size_t n,
                             const double *value)
{
    return all_inside(value, plan.poster_low.data() + first, plan.poster_high.data() + first, n) ||
           ask_outside(plan, services, first, n, value);
}

// The same where the value the step started from must be looked at too, through the entries'
// addresses: each whose value or starting value is outside its range is asked.
[[gnu::noinline]] bool check_both_values(Run_Plan &plan, const Step_Services &services, size_t first, size_t n)
{
    const bool runge_kutta = plan.runge_kutta;
    for (size_t i = first; i < first + n; ++i) {
        const Poster_Entry &e = plan.posters[i];
        const double cur = *e.v, prev = runge_kutta ? e.start : *e.pv;
        // Both within the range the poster lets pass: nothing can fire.
        if (plan.poster_low[i] < std::min(prev, cur) && std::max(prev, cur) < plan.poster_high[i])
            continue;
        if (!ask_poster(plan, services, i))
            return false;
    }
    return true;
}

bool has_posters(const Run_Plan &plan, SInt32 from, SInt32 to)
{
    return from < plan.poster_end && plan.poster_first < to && from < to;
}

// The posters of positions [from, to) of a usable plan that has some there, when posters fire.
bool update_plan_posters(Run_Plan &plan, SInt32 from, SInt32 to)
{
    // Whether posters fire is asked only when a value calls for a poster: a value that stays
    // inside its range asks nothing either way.
    plan.posters_firing = -1;
    if (plan.stale)
        read_in(plan);
    const Step_Services &services = step_services();
    if (const UInt32 edits = poster_edit_count(); edits != plan.poster_edits) {
        forget_poster_ranges(plan);
        plan.poster_edits = edits;
    }
    const SInt32 step = run_state().step_count;
    Poster_Run *run = plan.poster_runs.data(), *const end = run + plan.poster_runs.size();
    if (from > plan.poster_first)
        run = std::lower_bound(run, end, from,
                               [](const Poster_Run &r, SInt32 p) { return r.position + SInt32(r.count) <= p; });
    for (; run != end && run->position < to; ++run) {
        const SInt32 run_end = run->position + SInt32(run->count);
        const bool whole = from <= run->position && run_end <= to;
        const SInt32 checked = run->checked;
        run->checked = -1;
        if (whole && checked == step - 1 && plan.flat) {
            if (!check_new_values(plan, services, run->first, run->count, plan.value.data() + run->position))
                return true;
        } else {
            const SInt32 lo = std::max(from, run->position), hi = std::min(to, run_end);
            if (!check_both_values(plan, services, run->first + size_t(lo - run->position), size_t(hi - lo)))
                return true;
        }
        if (whole)
            run->checked = step;
    }
    return true;
}

} // namespace

bool plan_update_posters(Run_Plan *plan, SInt32 from, SInt32 to)
{
    if (!plan)
        return false;
    if (!has_posters(*plan, from, to))
        return true;
    return usable(plan) && update_plan_posters(*plan, from, to);
}

bool update_current_posters(SInt32 from, SInt32 to)
{
    Run_Plan *plan = g_plan.get();
    if (!compact_execution() || !usable(plan))
        return false;
    return !has_posters(*plan, from, to) || update_plan_posters(*plan, from, to);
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

// --- Storing histories ---

namespace {

// Mode 0 of store_run_value_at for the spans of positions [from, to).
void record_spans(Run_Plan &plan, SInt32 from, SInt32 to, bool initialising)
{
    const bool runge_kutta = plan.runge_kutta;
    const bool rates = runge_kutta && !initialising; // flows store their averaged rate
    const double undefined = undefined_value();
    const double *value = plan.value.data(), *rate = plan.rate.data();
    const UInt8 *kinds = plan.store_kinds.data();
    SInt16 *counts = plan.counts.data();
    for (const Store_Span &sp : plan.spans) {
        if (sp.first < from)
            continue;
        if (sp.first >= to)
            break;
        const SInt16 n = counts[sp.first];
        if (n >= sp.capacity)
            continue;
        const SInt32 first = sp.first, end = sp.first + sp.length;
        double *row = sp.values + size_t(n) * sp.stride - first;
        if (!sp.rk && !rates) {
            std::memcpy(row + first, value + first, size_t(sp.length) * 8);
        } else if (sp.kind != kStoreMixed) { // one kind: the row and the copies are stretches
            const double *from_row = (rates && (sp.kind & kStoreRate)) ? rate : value;
            std::memcpy(row + first, from_row + first, size_t(sp.length) * 8);
            if (sp.kind & kStoreCopy) {
                double *rk = sp.rk + size_t(n) * sp.rk_stride;
                if (!runge_kutta)
                    std::fill(rk, rk + sp.length, undefined);
                else
                    std::memcpy(rk, (!initialising ? rate : value) + first, size_t(sp.length) * 8);
            }
        } else {
            double *rk = sp.rk ? sp.rk + size_t(n) * sp.rk_stride : nullptr;
            for (SInt32 p = first; p < end; ++p) {
                const UInt8 kind = kinds[p];
                const double v = value[p], r = rate[p];
                row[p] = (rates && (kind & kStoreRate)) ? r : v;
                if (kind & kStoreCopy)
                    *rk++ = !runge_kutta ? undefined : !initialising ? r : v;
            }
        }
        std::fill(counts + first, counts + end, SInt16(n + 1));
    }
}

// The spans of the slots (for a plan that owns the values and whose every storing slot lies in
// the run's store); spans_on false else.
void make_spans(Run_Plan &plan)
{
    plan.spans.clear();
    plan.spans_on = false;
    if (!plan.flat)
        return;
    plan.store_kinds.assign(size_t(plan.order_length), 0);
    for (SInt32 p = 0; p < plan.order_length; ++p) {
        const Run_Store_Target &t = plan.slots[size_t(p)].target;
        if (!t.values)
            continue;
        if (!t.store)
            return; // arrays of its own: the plan stores slot by slot
        const bool copy = t.rk_column >= 0;
        plan.store_kinds[size_t(p)] = UInt8((t.flow ? kStoreRate : 0) | (copy ? kStoreCopy : 0));
        if (!plan.spans.empty()) {
            Store_Span &last = plan.spans.back();
            if (p == last.first + last.length && p != plan.compute_end && t.store == last.store &&
                t.column == last.column + last.length && t.entity->history_capacity == last.capacity &&
                (!copy || last.next_rk < 0 || t.rk_column == last.next_rk)) {
                ++last.length;
                if (last.kind != plan.store_kinds[size_t(p)])
                    last.kind = kStoreMixed;
                if (copy) {
                    if (!last.rk) {
                        last.rk = run_store_values_row(t.store, 0, true) + t.rk_column;
                        last.rk_stride = size_t(t.rk_stride);
                    }
                    last.next_rk = t.rk_column + 1;
                }
                continue;
            }
        }
        Store_Span sp;
        sp.first = p;
        sp.length = 1;
        sp.column = t.column;
        sp.capacity = t.entity->history_capacity;
        sp.store = t.store;
        sp.values = run_store_values_row(t.store, 0, false) + t.column;
        sp.stride = size_t(t.stride);
        sp.rk_stride = size_t(t.rk_stride);
        sp.kind = plan.store_kinds[size_t(p)];
        if (copy) {
            sp.rk = run_store_values_row(t.store, 0, true) + t.rk_column;
            sp.next_rk = t.rk_column + 1;
        }
        plan.spans.push_back(sp);
    }
    plan.spans_on = true;
}

// The slots for the current run histories (after any change of slots); false without memory.
bool make_slots(Run_Plan &plan)
{
    write_back(plan); // the counts go to the records, which the new slots start from
    try {
        std::vector<Store_Slot> slots(plan.positions.size());
        plan.slots.swap(slots);
        plan.counts.assign(plan.positions.size(), 0);
        plan.storing = 0;
        for (size_t p = 0; p < plan.positions.size(); ++p) {
            Store_Slot &slot = plan.slots[p];
            slot.target = run_store_target(plan.positions[p].index);
            if (!slot.target.values)
                continue;
            ++plan.storing;
            plan.counts[p] = slot.target.entity->stored_point_count;
        }
        make_spans(plan);
        check_spans(plan);
    } catch (const std::bad_alloc &) {
        return false;
    }
    plan.generation = run_history_generation();
    return true;
}

} // namespace

bool plan_record(Run_Plan *plan, SInt32 from, SInt32 to, SInt16 mode)
{
    if (!enter(plan))
        return false;
    if (plan->slots.empty() || plan->generation != run_history_generation())
        if (!make_slots(*plan)) {
            plan->slots.clear();
            hand_over(*plan);
            return false;
        }
    if (plan->storing == 0)
        return true;
    const SInt32 phase = g_run_clock.run_phase;
    const bool final_pass = phase == kPhaseFinalPass, initialising = phase == kPhaseInitialising;
    if (mode == 0 && plan->spans_on && plan->counts_even) {
        if (final_pass && !plan->runge_kutta)
            return true;
        plan->dirty = true;
        record_spans(*plan, from, to, initialising);
        return true;
    }
    write_back(*plan); // store_run_value_at reads the records
    Store_Slot *slots = plan->slots.data();
    for (SInt32 p = from; p < to; ++p) {
        const Run_Store_Target &t = slots[p].target;
        if (!t.values)
            continue;
        store_run_value_at(t, mode, plan->runge_kutta, final_pass, initialising);
        plan->counts[size_t(p)] = t.entity->stored_point_count;
    }
    if (plan->spans_on)
        check_spans(*plan);
    return true;
}
