/*
 * Turns one equation's stack-machine words into flat operations in a single forward pass, merging
 * operand loads into the operator that takes them. The loop follows the stack depth word by word
 * and emits into a Translator, so the plan's operations, references and operand lists change only
 * on success. Calls alone go straight into the plan and are cut back on failure. Jumps hold a
 * target word at first and get an operation number once all words are read. Entities are kept by
 * number beside the operations, whose pointers stay null here.
 */
#include "engine/kernel/plan_translate.h"

#include "engine/builtins/builtins.h"

namespace run_plan {

namespace {

// Emits the operations of token words, fusing as it goes, and keeps the entities they read.
struct Translator {
    std::vector<Op> out;
    // Parallel to out: p names the right or only operand, q the left one. Every append, fuse and
    // join must change both vectors together.
    std::vector<Op_Refs> refs;
    std::vector<SInt16> lists; // entities of the operand lists (aux counts from 0 here)
    std::vector<char> label; // by operation: a jump lands there (nothing fuses across it)
    // Values on the stack at run time, counting the one run_ops holds in its accumulator. append
    // leaves it alone, so whoever emits an operation adjusts it.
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
        // On an empty stack the value just fills the accumulator; otherwise the push forms first
        // spill the accumulator to memory.
        const UInt8 code = depth == 0 ? (value ? kLoadV : kLoadK) : (value ? kPushV : kPushK);
        append(Op{code, 0, 0, k, nullptr, nullptr}, Op_Refs{value ? e : SInt16(-1), -1});
        ++depth;
        return true;
    }
    void binary(SInt16 code)
    {
        // The operator's place in a family of five codes. The arithmetic below needs every family
        // in the order add, subtract, multiply, divide, other.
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
        // The right operand folds in only if it was emitted last and no jump lands after it: a
        // jump arriving here brings its own right operand, which a fused form would ignore.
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
        // A load is emitted only at depth 0, so nothing beneath it needs saving. For a - 2, kLoadV
        // and kPushK become kLoadV and kSubK, then one kSubQK with q = a and k = 2. A label on the
        // load itself does no harm, as the fused operation takes its index.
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
            // Two constants stay as a load and a fused operator; nothing is computed at
            // translation.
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
        // A jump landing on the later addition must skip the earlier one, so a label there
        // prevents the join.
        if (n < 2 || out[n - 1].code != kAddV || is_label(n - 1))
            return;
        Op &a = out[n - 2];
        if (a.code == kAddV) {
            // op becomes the list's length. For a+b+c+d+e, a and b form kAddVV, c stays a kAddV
            // until d turns it into a list of 2, and e makes it 3.
            a = Op{kAddList, 2, UInt32(lists.size()), 0, nullptr, nullptr};
            lists.push_back(refs[n - 2].p);
            lists.push_back(refs[n - 1].p);
            refs[n - 2] = Op_Refs{};
        } else if (a.code == kAddList && a.op < 32767) {
            // Only the newest list can grow, so its entries stay contiguous. At 32767, the most op
            // can hold, the next addition stays separate and may start another list.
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
        // The label belongs to the next operation to be emitted, which does not exist yet.
        label[out.size()] = 1;
    }
};

} // namespace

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
    // Goes one step past the last word so that a jump to the very end also gets its label.
    for (long at = 0; at <= count; ++at) {
        // Jumps only go forward, so every jump to this word has already recorded its depth. After
        // an unconditional jump that depth is taken over; when control also falls through, both
        // must agree, because load or push was chosen for one fixed depth.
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
            // The double fills the next two words, which are skipped so they are not read as
            // tokens.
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
            // The word after a builtin holds its argument count and tells whether a slot word
            // follows.
            const short n = w[at + 1].kind;
            const bool has_slot = w[at + 1].operand != 0;
            const short number = tok.operand;
            if (n < 0 || n > t.depth || (has_slot && at + 2 >= count) || builtin_reads_entities(number))
                return fail();
            Builtin_Routine routine = evaluator_builtin_routine(number);
            if (!routine || (n == 0 && t.depth >= kEvaluatorStackCells))
                return fail();
            // The routine reads its arguments from memory, so the last one is spilled from the
            // accumulator. Without arguments, a spill is needed only to save a live value.
            const bool push = n > 0 || t.depth > 0;
            plan.calls.push_back(Call{number, routine, tokens, has_slot ? SInt32(at + 2) : -1, n, push});
            t.append(Op{kCall, 0, UInt32(plan.calls.size() - 1), 0, nullptr, nullptr}, Op_Refs{});
            // Arguments are replaced by one result: depth 3 with two arguments becomes 2.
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
            // The depth test counts the pushed target as a cell, although the flat form never
            // stores it.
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
                // op tells run_ops to reload the accumulator from the stack once the condition is
                // consumed; with nothing beneath, that would read past the stack's start.
                t.append(Op{code, SInt16(t.depth > 0), UInt32(target), 0, nullptr, nullptr}, Op_Refs{});
                lands = t.depth;
            }
            // Other kinds never jump: they only drop the condition, and their aux remains an
            // unused word number.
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
        // Needed because the accumulator may still hold a consumed jump condition.
        t.append(Op{kLoadK, 0, 0, 0, nullptr, nullptr}, Op_Refs{}); // an empty stack answers 0
    }
    t.append(Op{kEnd, 0, 0, 0, nullptr, nullptr}, Op_Refs{});
    for (size_t j : jumps) {
        // Only words the loop stopped at have an operation number. It counts from this equation's
        // first operation, as run_ops expects.
        const SInt32 to = word_op[t.out[j].aux];
        if (to < 0)
            return fail(); // lands inside a word group
        t.out[j].aux = UInt32(to);
    }
    // List positions become plan-wide, so this must precede the insertion below: with 10
    // references already there, aux 3 becomes 13.
    for (Op &op : t.out)
        if (op.code == kAddList)
            op.aux += UInt32(plan.operand_refs.size());
    plan.operand_refs.insert(plan.operand_refs.end(), t.lists.begin(), t.lists.end());
    plan.ops.insert(plan.ops.end(), t.out.begin(), t.out.end());
    plan.refs.insert(plan.refs.end(), t.refs.begin(), t.refs.end());
    return true;
}

} // namespace run_plan
