/*
 * Turns compiled equation words into numbers and settles which number an entity holds.
 * evaluate_equation looks for a substitute first, and otherwise sends the entity's words through
 * evaluate_tokens to evaluate_words, then passes the stored result through the graphical function.
 * The modules around it are reached through one shared set of callbacks, so entities are looked up
 * again by index after calls that could move or remove them. The evaluations share one static
 * stack, the routine table is copied in on first use, and the illegal-number alert stays silent
 * once shown until it is reset.
 */
#include "engine/kernel/evaluate.h"

#include "engine/builtins/builtins.h"
#include "engine/kernel/operators.h"
#include "engine/kernel/run_clock.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/numbers.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

double g_stack[kEvaluatorStackCells]; // grows downward from its end
Builtin_Routine g_routines[kBuiltinCount];
bool g_ready = false;
bool g_illegal_reported = false;
Evaluator_Services g_services{};

// A built-in number outside the table: one alert, then the run stops; the call leaves the
// undefined value in place of its arguments.
void illegal_builtin()
{
    if (g_illegal_reported)
        return;
    g_illegal_reported = true;
    show_message_alert(kNoteAlert, "Illegal function token.");
    if (g_services.stop_run)
        g_services.stop_run();
}

inline double entity_reading(const entity_struct *e)
{
    SInt16 flags = e->eval_state;
    if ((flags & kEvalHiddenMask) == 0)
        return e->value;
    // Zero wins over one, and one over a tenth, should more than one bit be set.
    if (flags & kEvalHiddenZero)
        return 0;
    return (flags & kEvalHiddenOne) ? 1 : 0.1;
}

inline SInt16 first_link(Handle links, SInt16 count)
{
    if (!links || count < 1 || GetHandleSize(links) < Size(sizeof(SInt16)))
        return -1;
    return reinterpret_cast<SInt16 *>(*links)[0];
}

inline SInt16 input_count_of(const entity_struct *e)
{
    if (!e->inputs)
        return 0;
    Size room = GetHandleSize(e->inputs) / Size(sizeof(SInt16));
    return SInt16(std::min<Size>(e->input_count, room));
}

bool marks_hidden_inputs(UInt8 kind)
{
    // strchr also finds the closing null of the list, so a kind of 0 counts as listed and is not
    // marked.
    return !is_stock_kind(kind) && std::strchr("mkouy", kind) == nullptr;
}

// Marks the inputs hidden in the story with the reading they get.
void mark_hidden_inputs(Entity_Handle h, SInt16 index)
{
    SInt16 n = input_count_of(*h);
    for (SInt16 i = 0; i < n; ++i) {
        SInt16 input = reinterpret_cast<SInt16 *>(*(*h)->inputs)[i];
        if (!g_services.input_hidden(index, input))
            continue;
        Entity_Handle ih = entity_at(input);
        if (!ih)
            continue;
        const entity_struct *e = *h;
        SInt16 bit;
        if (e->entity_options & kOptionStoryHidden) {
            bit = kEvalHiddenZero;
        } else {
            bit = kEvalHiddenOne;
            bool two_input_flow = std::strchr("fxbr", e->kind) != nullptr && n == 2;
            // In a flow with two inputs, a linked stock and a hidden converter, the converter is
            // taken for a fraction: for stock * fraction a stock of 200 then gives 20, where a
            // reading of 1 would give 200.
            if (two_input_flow && is_converter_kind((*ih)->kind)) {
                SInt16 other = reinterpret_cast<SInt16 *>(*e->inputs)[1 - i];
                if (other == first_link(e->out_links, e->out_link_count) ||
                    other == first_link(e->in_links, e->in_link_count))
                    bit = kEvalHiddenTenth;
            }
        }
        (*ih)->eval_state = SInt16((*ih)->eval_state | bit);
    }
}

// The marks sit in the input records, which other entities read too, so they must go before the
// next entity is evaluated. All inputs are cleared, marked or not.
void clear_hidden_inputs(Entity_Handle h)
{
    SInt16 n = input_count_of(*h);
    for (SInt16 i = 0; i < n; ++i) {
        Entity_Handle ih = entity_at(reinterpret_cast<SInt16 *>(*(*h)->inputs)[i]);
        if (ih)
            (*ih)->eval_state = SInt16((*ih)->eval_state & ~kEvalHiddenMask);
    }
}

} // namespace

Evaluator_Services &evaluator_services()
{
    return g_services;
}

void reset_evaluator_services()
{
    g_services = Evaluator_Services{};
}

void init_evaluator()
{
    install_builtin_routines();
    for (short n = 0; n < kBuiltinCount; ++n)
        g_routines[n] = builtin_routine(n);
    g_ready = true;
}

void reset_evaluator_alerts()
{
    g_illegal_reported = false;
}

// Runs the words on a stack that grows downward, so sp[0] is the newest value and sp[1] the one
// before it. For 2, 3 and subtract, 3 lies at sp[0], is popped as b, and 2 - 3 leaves -1. A nested
// call would start at the same top and overwrite the outer call's values.
double evaluate_words(token_type *words, long count)
{
    if (!g_ready)
        init_evaluator();
    double *const top = g_stack + kEvaluatorStackCells;
    double *const bottom = g_stack;
    double *sp = top; // the top value; empty when sp == top
    Handle table = current_entity_table();
    // Followed once for the whole run of words, which relies on no built-in routine moving or
    // resizing the entity table meanwhile.
    Entity_Handle *slots = table ? reinterpret_cast<Entity_Handle *>(*table) : nullptr;
    const long slot_count = table ? long(GetHandleSize(table) / Size(sizeof(Entity_Handle))) : 0;
    const bool final_pass = g_run_clock.run_phase == kPhaseFinalPass;

    for (long at = 0; at < count; ++at) {
        const token_type w = words[at];
        switch (w.kind) {
        case kTokenSmallConstant:
        case kTokenEntityRef:
        case kTokenJumpTarget:
            if (sp == bottom)
                return kUndefinedValue;
            *--sp = w.operand;
            break;
        case kTokenValueRef: {
            if (sp == bottom)
                return kUndefinedValue;
            double v = kUndefinedValue;
            if (w.operand >= 0 && w.operand < slot_count && slots[w.operand])
                v = entity_reading(*slots[w.operand]);
            *--sp = v;
            break;
        }
        case kTokenOperator: {
            const long depth = top - sp;
            switch (w.operand) {
            case kOpNot:
                if (depth < 1)
                    return kUndefinedValue;
                *sp = op_not(*sp);
                break;
            case kOpNegate:
                if (depth < 1)
                    return kUndefinedValue;
                *sp = -*sp;
                break;
            case kOpSelect:
                if (depth < 3)
                    return kUndefinedValue;
                // The condition lies deepest, then the value for true, then the one for false: 1,
                // 7, 9 gives 7. The answer replaces the condition and two cells are freed.
                sp[2] = op_select(sp[2], sp[1], sp[0]);
                sp += 2;
                break;
            default: {
                if (depth < 2)
                    return kUndefinedValue;
                double b = *sp++;
                *sp = apply_binary_operator(w.operand, *sp, b);
                break;
            }
            }
            break;
        }
        case kTokenBuiltin: {
            if (at + 1 >= count)
                return kUndefinedValue;
            // The next word is data: its kind is the argument count, and a non-zero operand says
            // that a slot word follows it. Both are checked first, so a routine is not handed more
            // arguments than the stack holds.
            const token_type arg_word = words[at + 1];
            const short n = arg_word.kind;
            const bool has_slot = arg_word.operand != 0;
            if (n < 0 || n > top - sp || (has_slot && at + 2 >= count))
                return kUndefinedValue;
            double result;
            Builtin_Routine routine = (w.operand >= 0 && w.operand < kBuiltinCount) ? g_routines[w.operand] : nullptr;
            if (w.operand < 0 || w.operand >= kBuiltinCount) {
                illegal_builtin();
                result = kUndefinedValue;
            } else if (!routine) {
                result = 0;
            } else if (has_slot) {
                UInt32 slot = load_token_slot(words[at + 2]);
                const UInt32 before = slot;
                result = routine(n, sp, &slot);
                // The state number lives in the equation's own words, so the next evaluation of
                // them carries on from the value stored here.
                if (slot != before)
                    store_token_slot(words[at + 2], slot);
            } else {
                result = routine(n, sp, nullptr);
            }
            at += has_slot ? 2 : 1;
            if (n == 0) {
                if (sp == bottom)
                    return kUndefinedValue;
                *--sp = result;
            } else {
                sp += n - 1;
                *sp = result;
            }
            break;
        }
        case kTokenJump: {
            // The values left behind may change the answer, but evaluate_equation stores no
            // equation result in the final pass.
            if (final_pass)
                break; // both branches run; target and condition stay on the stack
            if (top - sp < 1)
                return kUndefinedValue;
            const double target = *sp++;
            bool go;
            if (w.operand == kJumpAlways) {
                go = true;
            } else {
                if (top - sp < 1)
                    return kUndefinedValue;
                const double c = *sp++;
                // A NaN condition takes the jump in both conditional forms.
                if (w.operand == kJumpWhenFalse)
                    go = c == 0 || std::isnan(c);
                else if (w.operand == kJumpWhenOne)
                    go = c == 1 || std::isnan(c);
                else
                    go = false;
            }
            if (go) {
                if (!(target > double(at) && target <= double(count)))
                    return kUndefinedValue; // only forward jumps: no loops
                // One less than the target, as the loop adds one: target 9 sets 8 and goes on at
                // 9. A target equal to count ends the run.
                at = long(target) - 1;
            }
            break;
        }
        case kTokenRealConstant:
            if (at + 2 >= count || sp == bottom)
                return kUndefinedValue;
            *--sp = load_token_double(words + at + 1);
            at += 2;
            break;
        case kTokenSubscriptedValue:
        case kTokenSubscriptedEntity:
            at += 1;
            break;
        default: // constant lists and anything unknown: nothing
            break;
        }
    }
    return sp < top ? *sp : 0;
}

void evaluate_tokens(Handle tokens, long count, double *out)
{
    if (!tokens || count <= 0) {
        *out = 0;
        return;
    }
    // The count is cut to the words the block can hold. The block must stay where it is during the
    // run, as a raw pointer to it is used and slot words are written back through it.
    long room = long(GetHandleSize(tokens) / Size(sizeof(token_type)));
    *out = evaluate_words(reinterpret_cast<token_type *>(*tokens), std::min(count, room));
}

bool device_value_taken_now()
{
    const Run_Clock &clock = g_run_clock;
    return clock.run_phase == kPhaseInitialising || clock.run_phase == kPhaseFinalPass ||
           (clock.run_phase == kPhaseStepping && is_recording_substep(clock.substep));
}

// The sources are tried in a fixed order and the first that applies wins: frozen value, current
// slot outside a partial run while stepping, driving device, equation. The graphical function
// follows only the equation; the other paths return before it.
void evaluate_equation(SInt16 index)
{
    Entity_Handle h = entity_at(index);
    if (!h)
        return;
    const Run_Clock &clock = g_run_clock;
    const SInt16 flags = (*h)->eval_state;
    if (flags & kEvalFrozen) {
        (*h)->value = (*h)->value_slots[kSlotHeld];
        return;
    }
    if (clock.run_phase == kPhaseStepping && (flags & kEvalOutsidePartial)) {
        (*h)->value = (*h)->value_slots[kSlotCurrent];
        return;
    }
    const UInt8 kind = (*h)->kind;
    if (g_services.device_drives && (clock.run_phase == kPhaseInitialising || !is_stock_kind(kind)) &&
        g_services.device_drives(index)) {
        if (device_value_taken_now() && g_services.device_value) {
            double v = g_services.device_value(index);
            if ((h = entity_at(index)) != nullptr)
                (*h)->value = v;
        }
        return;
    }

    const SInt32 draw_flags = g_services.model_layer_draw_flags ? g_services.model_layer_draw_flags() : 0;
    double result = 0;
    if ((*h)->defined) {
        if (!(draw_flags & kDrawStoryOn) || !g_services.input_hidden) {
            evaluate_tokens((*h)->tokens, (*h)->token_count, &result);
        } else {
            if (marks_hidden_inputs(kind))
                mark_hidden_inputs(h, index);
            evaluate_tokens((*h)->tokens, (*h)->token_count, &result);
            if (!is_stock_kind(kind))
                clear_hidden_inputs(h);
        }
    }
    // The final pass runs the equation for the effects of its built-in calls; the result is
    // neither reported nor stored.
    if (clock.run_phase == kPhaseFinalPass)
        return;
    // Checked before the graphical function, which would hide the undefined result: NaN yields the
    // first y and plus infinity the last.
    if (!(draw_flags & kDrawKeepRunning) && !std::isfinite(result) && g_services.report_undefined)
        g_services.report_undefined(index);
    if ((h = entity_at(index)) == nullptr)
        return;
    (*h)->value = result;
    if ((*h)->gf_point_count > 0)
        lookup_graphical_function(index);
}

// --- Graphical functions ---

double graphical_function_value(double x, const double *xs, const double *ys, long n, SInt16 mode)
{
    if (n <= 0)
        return x;
    if (!(x > xs[0]))
        return ys[0]; // at or below the first point, or not a number
    if (x >= xs[n - 1])
        return ys[n - 1];
    // With repeated x values the last one is picked, so xs[i] is greater than xs[i - 1] and the
    // division below is not by zero: for 0, 5, 5, 10 an input of 5 takes the y of the second 5.
    long i = long(std::upper_bound(xs, xs + n, x) - xs); // xs[i - 1] <= x < xs[i]
    if (i < 1 || i >= n)
        return x;
    if (mode == 0) {
        if (x == xs[i - 1])
            return ys[i - 1];
        // Between (0, 0) and (10, 50) an input of 4 gives 0 + 50 * 4 / 10 = 20; mode 1 would give
        // 0.
        return ys[i - 1] + (ys[i] - ys[i - 1]) * (x - xs[i - 1]) / (xs[i] - xs[i - 1]);
    }
    if (mode == 1)
        return ys[i - 1];
    return x;
}

double graphical_function_output(SInt16 index, double input)
{
    const double *xs = nullptr, *ys = nullptr;
    SInt16 n = 0, mode = 0;
    if (!g_services.device_graphical_function ||
        !g_services.device_graphical_function(index, &xs, &ys, &n, &mode)) {
        Entity_Handle h = entity_at(index);
        if (!h)
            return input;
        const entity_struct *e = *h;
        if (!e->gf_x || !e->gf_y)
            return input;
        // The shorter of the two arrays bounds the point count, so a lookup stays inside both.
        Size room = std::min(GetHandleSize(e->gf_x), GetHandleSize(e->gf_y)) / Size(sizeof(double));
        n = SInt16(std::min<Size>(e->gf_point_count, room));
        xs = reinterpret_cast<const double *>(*e->gf_x);
        ys = reinterpret_cast<const double *>(*e->gf_y);
        mode = e->gf_mode;
    }
    if (n <= 0 || !xs || !ys)
        return input;
    return graphical_function_value(input, xs, ys, n, mode);
}

void lookup_graphical_function(SInt16 index)
{
    Entity_Handle h = entity_at(index);
    if (!h)
        return;
    const double output = graphical_function_output(index, (*h)->value);
    if ((h = entity_at(index)) != nullptr)
        (*h)->value = output;
}

Builtin_Routine evaluator_builtin_routine(short n)
{
    if (!g_ready)
        init_evaluator();
    return (n >= 0 && n < kBuiltinCount) ? g_routines[n] : nullptr;
}
