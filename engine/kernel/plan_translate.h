// Translating one equation's token words into the run plan's flat operations, and running them:
// the same floating-point work as the token interpreter, with pushes fused into the operators that
// consume them.
#pragma once

#include "engine/builtins/builtin_context.h"
#include "engine/kernel/operators.h"
#include "engine/kernel/plan_records.h"

namespace run_plan {

// Translates the token words of one equation into plan.ops; false when they hold anything the
// compact form does not cover or would make the interpreter give up (the entity then goes the
// slow way, which answers exactly as the interpreter does).
bool translate(Run_Plan &plan, Handle tokens, const token_type *w, long count);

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

} // namespace run_plan
