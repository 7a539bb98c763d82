/*
 * Builds token programs by hand and runs them through the engine's evaluator, either alone or as
 * equations of a small model. Words appends tokens in the layout used here, and Eval_Run installs
 * a fresh model and clock, then evaluates its equations in the order they were added. A run goes
 * through initialise, any number of step calls, then final_pass, with time carried between them in
 * the global g_run_clock. Because the current model and that clock are global, only one Eval_Run
 * should be alive at a time.
 */
#include "eval_harness.h"

#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "toolbox/memory.h"

#include <cmath>
#include <cstring>

Words &Words::num(double v)
{
    // Whole numbers within ±32767 fit in one word; anything else takes three, a marker and two
    // words of double. So 5 adds one word, while 0.5, 40000 and NaN add three, which matters when
    // counting word positions.
    if (v == std::floor(v) && v >= -32767 && v <= 32767) {
        w.push_back(token_type{kTokenSmallConstant, SInt16(v)});
    } else {
        token_type data[2];
        store_token_double(data, v);
        w.push_back(token_type{kTokenRealConstant, 0});
        w.push_back(data[0]);
        w.push_back(data[1]);
    }
    return *this;
}

Words &Words::val(SInt16 e) { return raw(kTokenValueRef, e); }
Words &Words::ent(SInt16 e) { return raw(kTokenEntityRef, e); }
Words &Words::op(SInt16 code) { return raw(kTokenOperator, code); }

Words &Words::call(short builtin, short args, bool stateful)
{
    raw(kTokenBuiltin, builtin);
    raw(args, stateful ? 1 : 0);
    // A stateful call carries a third, zeroed word, so its length is three words instead of two.
    if (stateful)
        raw(0, 0);
    return *this;
}

Words &Words::raw(SInt16 kind, SInt16 operand)
{
    w.push_back(token_type{kind, operand});
    return *this;
}

Words &Words::append(const Words &more)
{
    w.insert(w.end(), more.w.begin(), more.w.end());
    return *this;
}

Words Words::conditional(const Words &c, const Words &a, const Words &b)
{
    Words out = c;
    // Targets count from the first word of c, and each jump takes two words. With sizes 3, 1 and
    // 1, else_at is 3+2+1+2 = 8, where b starts, and end_at is 9, just past it. append does not
    // shift targets, so the result has to begin at word 0.
    long else_at = out.size() + 2 + a.size() + 2;
    out.raw(kTokenJumpTarget, SInt16(else_at)).raw(kTokenJump, kJumpWhenFalse).append(a);
    long end_at = else_at + b.size();
    out.raw(kTokenJumpTarget, SInt16(end_at)).raw(kTokenJump, kJumpAlways).append(b);
    return out;
}

Eval_Run::Eval_Run(double dt, double start, double stop, UInt8 method)
{
    model = new_simulation_model();
    set_simulation_model(model);
    Run_Specs *specs = current_run_specs();
    specs->dt = dt;
    specs->start_time = start;
    specs->stop_time = stop;
    specs->integration_method = method;
    specs->completed_runs = 0;
    g_run_clock = Run_Clock{};
}

Eval_Run::~Eval_Run()
{
    dispose_simulation_model(model);
    set_simulation_model(nullptr);
    g_run_clock = Run_Clock{};
}

// Entities evaluate in the order added, so one that reads another's value from the same pass must
// be added after it. With evaluated false, the passes leave the entity alone.
SInt16 Eval_Run::add(UInt8 kind, const Words &words, bool evaluated)
{
    auto h = reinterpret_cast<Entity_Handle>(NewHandleClear(sizeof(entity_struct)));
    SInt16 e = add_entity(model, h);
    (*h)->kind = kind;
    (*h)->defined = 1;
    (*h)->option_entity_a = -1;
    (*h)->option_entity_b = -1;
    (*h)->end_value = std::nan("");
    // Without words no token block is allocated, so words() and slot_at() must not be used on such
    // an entity.
    if (!words.w.empty()) {
        Handle t = NewHandle(Size(words.w.size() * sizeof(token_type)));
        std::memcpy(*t, words.w.data(), words.w.size() * sizeof(token_type));
        (*h)->tokens = t;
        (*h)->token_count = SInt16(words.w.size());
    }
    if (evaluated)
        order.push_back(e);
    return e;
}

SInt16 Eval_Run::add_value(UInt8 kind, double value)
{
    SInt16 e = add(kind, Words{}, false);
    at(e).value = value;
    return e;
}

entity_struct &Eval_Run::at(SInt16 e) { return **entity_at(e); }
double Eval_Run::value(SInt16 e) { return at(e).value; }
token_type *Eval_Run::words(SInt16 e) { return reinterpret_cast<token_type *>(*at(e).tokens); }
UInt32 Eval_Run::slot_at(SInt16 e, long word) { return load_token_slot(words(e)[word]); }

void Eval_Run::evaluate_all()
{
    for (SInt16 e : order)
        evaluate_equation(e);
}

void Eval_Run::initialise()
{
    g_run_clock.run_phase = kPhaseInitialising;
    g_run_clock.substep = 0;
    g_run_clock.sim_time = current_run_specs()->start_time;
    evaluate_all();
    // Copied only after the whole pass, once every evaluated entity has its initial value.
    for (SInt16 e : order)
        at(e).value_slots[kSlotCurrent] = at(e).value;
}

void Eval_Run::step()
{
    double dt = current_run_specs()->dt;
    double start = g_run_clock.sim_time;
    g_run_clock.run_phase = kPhaseStepping;
    switch (current_run_specs()->integration_method) {
    case kRungeKutta2:
        g_run_clock.sim_time = start + dt;
        for (SInt32 s : {1, 2}) {
            g_run_clock.substep = s;
            evaluate_all();
        }
        break;
    case kRungeKutta4:
        // Substeps 3 and 4 run at the midpoint, 5 and 6 at the end: from 0 with dt 0.25, that is
        // 0.125, then 0.25. The clock is left at start + dt, where the next step begins.
        g_run_clock.sim_time = start + dt - 0.5 * dt;
        for (SInt32 s : {3, 4, 5, 6}) {
            if (s == 5)
                g_run_clock.sim_time = start + dt;
            g_run_clock.substep = s;
            evaluate_all();
        }
        break;
    default:
        g_run_clock.sim_time = start + dt;
        g_run_clock.substep = 0;
        evaluate_all();
        break;
    }
}

// Evaluates once more without advancing time. Entities outside the order keep the NaN end_value
// set by add.
void Eval_Run::final_pass()
{
    g_run_clock.run_phase = kPhaseFinalPass;
    g_run_clock.substep = 0;
    evaluate_all();
    for (SInt16 e : order)
        at(e).end_value = at(e).value;
    current_run_specs()->completed_runs += 1;
}

double eval_words(Words words)
{
    return evaluate_words(words.w.data(), words.size());
}

double call_builtin(Builtin_Routine routine, std::initializer_list<double> args, UInt32 *slot)
{
    std::vector<double> cells(args.begin(), args.end());
    // Arguments are stored last first: {1, 2, 3} becomes 3, 2, 1, so the routine's pointer starts
    // at the final argument. The extra 0 is not included in the count passed.
    std::vector<double> stack(cells.rbegin(), cells.rend());
    stack.push_back(0); // room for a pointer past a call without arguments
    return routine(short(cells.size()), stack.data(), slot);
}
