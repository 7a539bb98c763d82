// The stack machine: operators with their NaN rows and power rules, conditionals, the run flags
// and devices that decide where a value comes from, graphical functions, and malformed words.
#include "eval_harness.h"

#include "engine/builtins/call_state.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "store/model/drawing_model.h"
#include "store/model/numbers.h"
#include "store/services/shell_recorder.h"
#include "toolbox/memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
constexpr double kUndef = -12345; // marks "the undefined value" in the tables below

struct Operator_Case {
    SInt16 code;
    double a, b;
    double expected; // kNan: any NaN; kUndef: exactly the undefined value
};

// The undefined value is tested for first, so a row can ask for that one value and not just any
// NaN. NaN never equals itself and needs isnan; other results, infinities included, must match
// exactly.
void expect_result(double got, double expected, const char *what)
{
    if (expected == kUndef)
        EXPECT_TRUE(is_undefined(got)) << what << ": got " << got;
    else if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(got)) << what << ": got " << got;
    else
        EXPECT_EQ(got, expected) << what;
}

// Each row becomes the postfix words a, b, operator and is evaluated as a whole equation. For the
// logical operators a value is true only above 0: both "-1 or 0" and "NaN or 0" give 0.
TEST(Evaluator, BinaryOperatorsFollowTheirTable)
{
    Eval_Run run;
    const Operator_Case cases[] = {
        {kOpOr, 1, 0, 1}, {kOpOr, 0, 0, 0}, {kOpOr, -1, 0, 0}, {kOpOr, kNan, 1, 1}, {kOpOr, kNan, 0, 0},
        {kOpAnd, 1, 2, 1}, {kOpAnd, 1, 0, 0}, {kOpAnd, kNan, 1, 0},
        // Comparisons with a NaN operand: "=", "<" and "<=" answer 1, the others 0.
        {kOpEqual, 2, 2, 1}, {kOpEqual, 2, 3, 0}, {kOpEqual, kNan, 1, 1}, {kOpEqual, 1, kNan, 1},
        {kOpNotEqual, 2, 3, 1}, {kOpNotEqual, 2, 2, 0}, {kOpNotEqual, kNan, 1, 0},
        {kOpLess, 1, 2, 1}, {kOpLess, 2, 1, 0}, {kOpLess, kNan, 1, 1}, {kOpLess, 1, kNan, 1},
        {kOpLessEqual, 2, 2, 1}, {kOpLessEqual, 3, 2, 0}, {kOpLessEqual, kNan, 1, 1},
        {kOpGreater, 2, 1, 1}, {kOpGreater, 1, 2, 0}, {kOpGreater, kNan, 1, 0}, {kOpGreater, 1, kNan, 0},
        {kOpGreaterEqual, 2, 2, 1}, {kOpGreaterEqual, 1, 2, 0}, {kOpGreaterEqual, 1, kNan, 0},
        // The operand written first lies deeper on the stack.
        {kOpAdd, 2, 3, 5}, {kOpSubtract, 2, 3, -1}, {kOpMultiply, 2.5, 4, 10}, {kOpDivide, 3, 4, 0.75},
        {kOpDivide, 1, 0, kInf}, {kOpDivide, -1, 0, -kInf}, {kOpDivide, 0, 0, kNan},
        {kOpModulo, 7, 0, kUndef}, {kOpModulo, 7, kNan, kUndef}, {kOpModulo, -7, 2, -1},
        {kOpModulo, 7.5, 2, 1.5}, {kOpModulo, 7, -2, 1},
        // Power: first rule that applies.
        {kOpPower, -8, 1.0 / 3, kUndef},  // negative base, fractional exponent
        {kOpPower, -8, 2, 64}, {kOpPower, -2, 3, -8}, {kOpPower, 2, 10, 1024},
        {kOpPower, 0, -1, kUndef}, {kOpPower, 0, 0, 1},
        {kOpPower, 2, kNan, kUndef},
        // An infinite exponent: the library's limits (0 and +infinity by the size of the base).
        {kOpPower, 0.5, kInf, 0}, {kOpPower, 0.5, -kInf, kInf}, {kOpPower, 2, kInf, kInf},
        {kOpPower, 2, -kInf, 0}, {kOpPower, -3, kInf, kInf}, {kOpPower, -0.5, kInf, 0},
        {kOpPower, 1, kInf, 1}, {kOpPower, -1, -kInf, 1}, {kOpPower, kInf, -kInf, 0},
        {kOpPower, 0, kInf, 0}, {kOpPower, 0, -kInf, kUndef}, // a zero base below 0 is undefined first
        {kOpPower, kNan, 0.5, kUndef},    // a NaN base counts as negative
        {kOpPower, kNan, -1, kUndef},     // and as zero
        {kOpPower, kNan, 0, 1}, {kOpPower, kNan, 2, kNan}, // integral exponents follow pow
        {kOpPower, 10, 400, kUndef},      // range error
    };
    for (const Operator_Case &c : cases) {
        Words w;
        w.num(c.a).num(c.b).op(c.code);
        char what[64];
        std::snprintf(what, sizeof what, "op %d of %g, %g", c.code, c.a, c.b);
        expect_result(eval_words(w), c.expected, what);
    }
}

TEST(Evaluator, OneAndThreeOperandOperators)
{
    Eval_Run run;
    struct Case { double a; SInt16 code; double expected; };
    const Case unary[] = {{0, kOpNot, 1}, {-1, kOpNot, 1}, {kNan, kOpNot, 1}, {2, kOpNot, 0},
                          {3, kOpNegate, -3}, {-0.5, kOpNegate, 0.5}};
    for (const Case &c : unary) {
        Words w;
        w.num(c.a).op(c.code);
        EXPECT_EQ(eval_words(w), c.expected) << "op " << c.code << " of " << c.a;
    }
    struct Select { double c; double expected; };
    // Select keeps the second value when the first is above 0 and the third otherwise: 0.5 gives
    // 5, while -1 and NaN give 6.
    for (Select s : {Select{1, 5}, Select{0.5, 5}, Select{0, 6}, Select{-1, 6}, Select{kNan, 6}}) {
        Words w;
        w.num(s.c).num(5).num(6).op(kOpSelect);
        EXPECT_EQ(eval_words(w), s.expected) << "select with " << s.c;
    }
}

TEST(Evaluator, EmptyWordsGiveZeroAndRealConstantsLoad)
{
    Eval_Run run;
    EXPECT_EQ(evaluate_words(nullptr, 0), 0);
    // Starts at 7 so that a call which left the result unwritten could not pass for one that
    // stored 0.
    double out = 7;
    evaluate_tokens(nullptr, 0, &out);
    EXPECT_EQ(out, 0);
    Words w;
    w.num(1e6).num(0.5).op(kOpMultiply);
    // Neither constant fits the short form, so each takes three words and the operator takes one:
    // 3 + 3 + 1 = 7.
    ASSERT_EQ(w.size(), 7);
    EXPECT_EQ(eval_words(w), 5e5);
}

TEST(Evaluator, ConditionalTakesItsBranchAndNaNTakesTheElse)
{
    Eval_Run run;
    struct Case { double c; double expected; };
    for (Case k : {Case{1, 10}, Case{2, 10}, Case{0, 20}, Case{kNan, 20}}) {
        Words w = Words::conditional(Words().num(k.c), Words().num(10), Words().num(20));
        // A NaN condition is stored as a real constant of several words, which shifts the later
        // indexes, so the layout is checked only for the one-word conditions.
        if (!std::isnan(k.c)) {
            ASSERT_EQ(w.size(), 7); // c, (6, 6), (5, -1), a, (6, 7), (5, -2), b
            // Targets are zero-based word indexes. The jump on a false condition goes to 6, where
            // b lies; the one after a goes to 7, one past the last word, which ends the
            // conditional.
            EXPECT_EQ(w.w[1].operand, 6);
            EXPECT_EQ(w.w[4].operand, 7);
        }
        EXPECT_EQ(eval_words(w), k.expected) << "condition " << k.c;
    }
    // Nested in an operation: (if c then 1 else 2) + 100.
    Words nested = Words::conditional(Words().num(0), Words().num(1), Words().num(2));
    nested.num(100).op(kOpAdd);
    EXPECT_EQ(eval_words(nested), 102);
    // Jump when the condition equals 1 (or is NaN).
    for (Case k : {Case{1, 0}, Case{kNan, 0}, Case{2, 5}}) {
        Words w;
        w.num(k.c);
        // The target is counted from the words already present: target, jump and constant add
        // three more, so the jump lands just past the 5. A one-word condition gives 1 + 3 = 4; a
        // NaN takes three words and gives 3 + 3 = 6.
        w.raw(kTokenJumpTarget, SInt16(w.size() + 3)).raw(kTokenJump, kJumpWhenOne).num(5);
        // After the jump nothing is left to evaluate: the stack is empty and the answer 0.
        EXPECT_EQ(eval_words(w), k.expected) << "condition " << k.c;
    }
}

// In the other phases condition 1 leaves 10. In the final pass the jumps are not taken, so both 10
// and 20 are pushed, and the entity must still keep the 10 stored at initialisation.
TEST(Evaluator, FinalPassRunsBothBranchesAndStoresNothing)
{
    Eval_Run run;
    Words w = Words::conditional(Words().num(1), Words().num(10), Words().num(20));
    SInt16 e = run.add('c', w);
    run.initialise();
    EXPECT_EQ(run.value(e), 10);
    g_run_clock.run_phase = kPhaseFinalPass;
    EXPECT_EQ(eval_words(w), 20); // the else branch ran last and lies on top
    evaluate_equation(e);
    EXPECT_EQ(run.value(e), 10);
}

TEST(Evaluator, ValueReferencesReadPlaceholdersOfHiddenInputs)
{
    Eval_Run run;
    SInt16 x = run.add_value('c', 7);
    struct Case { SInt16 flags; double expected; };
    // Each flag bit replaces the value 7 by a placeholder: 0x20 by 0, 0x40 by 1 and 0x80 by 0.1.
    // With two bits set the lower one wins, so 0x60 reads 0 and 0xC0 reads 1.
    for (Case c : {Case{0, 7}, Case{0x20, 0}, Case{0x40, 1}, Case{0x80, 0.1}, Case{0x60, 0}, Case{0xC0, 1}}) {
        run.at(x).eval_state = c.flags;
        EXPECT_EQ(eval_words(Words().val(x)), c.expected) << "flags " << c.flags;
    }
    run.at(x).eval_state = 0;
    EXPECT_EQ(eval_words(Words().ent(x)), double(x));
    EXPECT_TRUE(is_undefined(eval_words(Words().val(999)))); // no such entity
}

TEST(Evaluator, RunFlagsAndDefinitionDecideTheSource)
{
    Eval_Run run;
    SInt16 e = run.add('c', Words().num(5));
    // The equation gives 5, the held slot 11 and the current slot 22, so the number that comes out
    // tells which source was used.
    run.at(e).value_slots[kSlotHeld] = 11;
    run.at(e).value_slots[kSlotCurrent] = 22;

    run.at(e).eval_state = kEvalFrozen;
    run.initialise();
    EXPECT_EQ(run.value(e), 11);

    run.at(e).eval_state = kEvalOutsidePartial;
    // Written again so that the check does not depend on what the frozen evaluation left in this
    // slot.
    run.at(e).value_slots[kSlotCurrent] = 22;
    g_run_clock.run_phase = kPhaseStepping;
    evaluate_equation(e);
    EXPECT_EQ(run.value(e), 22);
    g_run_clock.run_phase = kPhaseInitialising; // only while stepping
    evaluate_equation(e);
    EXPECT_EQ(run.value(e), 5);

    run.at(e).eval_state = 0;
    run.at(e).defined = 0; // not defined: 0, then its graphical function
    evaluate_equation(e);
    EXPECT_EQ(run.value(e), 0);
}

// The service lambdas capture nothing, so what they record and what they answer lies in static
// members. These outlive a test, hence the reset in install_spies().
struct Evaluator_Spies {
    static inline int reported = 0;
    static inline SInt16 last = -1;
    static inline int stops = 0;
    static inline SInt32 draw_flags = 0;
    static inline double device = 0;
    static inline SInt16 driven = -1;
    static inline SInt16 hidden = -1;
};

// Replaces the evaluator's shared service functions, so a test that calls this ends with
// reset_evaluator_services(). With -1 no entity is driven or hidden. The device value is not
// reset; a test sets it before evaluating a driven entity.
void install_spies()
{
    Evaluator_Spies::reported = 0;
    Evaluator_Spies::last = -1;
    Evaluator_Spies::stops = 0;
    Evaluator_Spies::draw_flags = 0;
    Evaluator_Spies::driven = -1;
    Evaluator_Spies::hidden = -1;
    Evaluator_Services &s = evaluator_services();
    s.report_undefined = [](SInt16 e) { ++Evaluator_Spies::reported; Evaluator_Spies::last = e; };
    s.stop_run = [] { ++Evaluator_Spies::stops; };
    s.model_layer_draw_flags = [] { return Evaluator_Spies::draw_flags; };
    s.device_drives = [](SInt16 e) { return e == Evaluator_Spies::driven; };
    s.device_value = [](SInt16) { return Evaluator_Spies::device; };
    s.input_hidden = [](SInt16, SInt16 input) { return input == Evaluator_Spies::hidden; };
}

TEST(Evaluator, UndefinedResultsAreReportedUnlessTheModelKeepsRunning)
{
    Eval_Run run;
    install_spies();
    SInt16 ok = run.add('c', Words().num(1));
    SInt16 bad = run.add('c', Words().num(1).num(0).op(kOpDivide));
    run.initialise();
    // 1 / 0 gives infinity, which counts as undefined for the report even though it is stored as
    // the entity's value. The entity with a finite result reports nothing.
    EXPECT_EQ(Evaluator_Spies::reported, 1);
    EXPECT_EQ(Evaluator_Spies::last, bad);
    EXPECT_EQ(run.value(bad), kInf);
    EXPECT_EQ(run.value(ok), 1);

    Evaluator_Spies::draw_flags = kDrawKeepRunning;
    run.step();
    EXPECT_EQ(Evaluator_Spies::reported, 1);
    Evaluator_Spies::draw_flags = 0;
    run.final_pass(); // the final pass reports nothing
    EXPECT_EQ(Evaluator_Spies::reported, 1);
    reset_evaluator_services();
}

// The device value moves from 40 to 41 to 42, so the stored number shows when it was read. Under
// Runge-Kutta 4 the driven converter takes it at initialisation and at substep 6, but not at
// substeps 3 to 5 nor in the resumed phase.
TEST(Evaluator, DeviceValuesApplyAtRecordedEvaluationsOnly)
{
    Eval_Run run(1, 0, 10, kRungeKutta4);
    install_spies();
    SInt16 c = run.add('c', Words().num(5));
    SInt16 s = run.add('s', Words().num(5));
    Evaluator_Spies::driven = c;
    Evaluator_Spies::device = 40;
    run.initialise();
    EXPECT_EQ(run.value(c), 40);
    Evaluator_Spies::device = 41;
    g_run_clock.run_phase = kPhaseStepping;
    for (SInt32 sub : {3, 4, 5}) {
        g_run_clock.substep = sub;
        evaluate_equation(c);
        EXPECT_EQ(run.value(c), 40) << "substep " << sub; // keeps its content
    }
    g_run_clock.substep = 6;
    evaluate_equation(c);
    EXPECT_EQ(run.value(c), 41);
    g_run_clock.run_phase = kPhaseResumed;
    Evaluator_Spies::device = 42;
    evaluate_equation(c);
    EXPECT_EQ(run.value(c), 41);

    // A stock is driven only while initial values are computed.
    Evaluator_Spies::driven = s;
    Evaluator_Spies::device = 70;
    g_run_clock.run_phase = kPhaseInitialising;
    evaluate_equation(s);
    EXPECT_EQ(run.value(s), 70);
    g_run_clock.run_phase = kPhaseStepping;
    // The substep is still 6, at which the converter took the device's value, yet the stock
    // evaluates its equation and gets 5.
    evaluate_equation(s);
    EXPECT_EQ(run.value(s), 5);
    reset_evaluator_services();
}

// Hidden inputs are marked for the length of one evaluation, and value references then read a
// placeholder instead of the input's value. Which one depends on the reader: 1 for a plain
// converter, 0 when it has kOptionStoryHidden, and 0.1 for the flow below.
TEST(Evaluator, HiddenInputsDuringAStoryReadAsPlaceholders)
{
    Eval_Run run;
    install_spies();
    SInt16 a = run.add_value('c', 7);
    SInt16 b = run.add_value('c', 3);
    SInt16 sum = run.add('c', Words().val(a).val(b).op(kOpAdd));
    Handle in = NewHandle(sizeof(SInt16) * 2);
    reinterpret_cast<SInt16 *>(*in)[0] = a;
    reinterpret_cast<SInt16 *>(*in)[1] = b;
    run.at(sum).inputs = in;
    run.at(sum).input_count = 2;
    Evaluator_Spies::draw_flags = kDrawStoryOn;
    Evaluator_Spies::hidden = a;
    evaluate_equation(sum);
    EXPECT_EQ(run.value(sum), 1 + 3); // hidden a reads as 1
    // The mark must be gone afterwards, or other entities that refer to a would read a placeholder
    // too.
    EXPECT_EQ(run.at(a).eval_state & kEvalHiddenMask, 0);
    run.at(sum).entity_options = kOptionStoryHidden;
    evaluate_equation(sum);
    EXPECT_EQ(run.value(sum), 0 + 3);

    // A flow of two inputs: a hidden converter whose other input is the flow's source reads 0.1.
    SInt16 stock = run.add_value('s', 3);
    SInt16 conv = run.add_value('c', 9);
    SInt16 flow = run.add('f', Words().val(stock).val(conv).op(kOpMultiply));
    in = NewHandle(sizeof(SInt16) * 2);
    reinterpret_cast<SInt16 *>(*in)[0] = stock;
    reinterpret_cast<SInt16 *>(*in)[1] = conv;
    run.at(flow).inputs = in;
    run.at(flow).input_count = 2;
    Handle src = NewHandle(sizeof(SInt16));
    *reinterpret_cast<SInt16 *>(*src) = stock;
    run.at(flow).in_links = src;
    run.at(flow).in_link_count = 1;
    Evaluator_Spies::hidden = conv;
    evaluate_equation(flow);
    // Stock 3 times the placeholder 0.1. An unhidden conv would give 27, and the placeholder 1
    // would give 3.
    EXPECT_DOUBLE_EQ(run.value(flow), 3 * 0.1);
    EXPECT_EQ(run.at(conv).eval_state, 0);
    reset_evaluator_services();
}

TEST(Evaluator, GraphicalFunctionsInterpolateOrStepWithoutExtrapolating)
{
    const double xs[] = {0, 10};
    const double ys[] = {0, 100};
    struct Case { double x; SInt16 mode; double expected; };
    // Mode 0 interpolates, so x = 5 gives 50. Mode 1 holds the y of the point to the left, so it
    // gives 0 there and 100 at x = 10. Beyond the points the end values are kept. Mode 7, which is
    // neither, hands x back.
    const Case cases[] = {{5, 0, 50}, {5, 1, 0}, {20, 0, 100}, {20, 1, 100}, {-3, 0, 0}, {-3, 1, 0},
                          {0, 0, 0}, {10, 1, 100}, {kNan, 0, 0}, {5, 7, 5}};
    for (const Case &c : cases)
        EXPECT_EQ(graphical_function_value(c.x, xs, ys, 2, c.mode), c.expected) << c.x << " mode " << c.mode;
    const double x3[] = {0, 1, 2};
    const double y3[] = {5, 7, 3};
    EXPECT_EQ(graphical_function_value(1, x3, y3, 3, 0), 7);
    // Halfway between (1, 7) and (2, 3): 7 + 0.5 * (3 - 7) = 5, while stepping keeps the 7 of the
    // left point.
    EXPECT_EQ(graphical_function_value(1.5, x3, y3, 3, 0), 5);
    EXPECT_EQ(graphical_function_value(1.5, x3, y3, 3, 1), 7);

    Eval_Run run;
    SInt16 e = run.add('c', Words().num(5));
    Handle hx = NewHandle(sizeof xs), hy = NewHandle(sizeof ys);
    std::memcpy(*hx, xs, sizeof xs);
    std::memcpy(*hy, ys, sizeof ys);
    run.at(e).gf_x = hx;
    run.at(e).gf_y = hy;
    run.at(e).gf_point_count = 40; // more than the handles hold: only the two points are read
    run.initialise();
    EXPECT_EQ(run.value(e), 50);
    run.at(e).defined = 0;
    evaluate_equation(e);
    EXPECT_EQ(run.value(e), 0); // value 0, then the function of 0
}

TEST(Evaluator, IllegalBuiltinNumberStopsTheRunOnceAndKeepsTheStackBalanced)
{
    Eval_Run run;
    install_spies();
    Shell_Recorder shell;
    reset_evaluator_alerts();
    Words w;
    w.num(3).num(2).call(75, 1, false).op(kOpAdd); // 3 + illegal(2)
    SInt16 e = run.add('c', w);
    run.initialise();
    // The illegal call must take its argument off and leave one NaN, so that the add finds 3 and
    // NaN. Were the 2 left in place, the sum would be an ordinary 5.
    EXPECT_TRUE(std::isnan(run.value(e)));
    run.step();
    run.step();
    // The equation has been evaluated at initialisation and in two steps, yet there is one alert
    // and one request to stop.
    ASSERT_EQ(shell.alerts.size(), 1u);
    EXPECT_EQ(shell.alerts[0].alert_id, 741);
    EXPECT_EQ(shell.last_text(), "Illegal function token.");
    EXPECT_EQ(Evaluator_Spies::stops, 1);
    reset_evaluator_alerts();
    run.step();
    EXPECT_EQ(shell.alerts.size(), 2u);
    reset_evaluator_services();
}

TEST(Evaluator, MalformedWordsEndWithTheUndefinedValue)
{
    Eval_Run run;
    EXPECT_TRUE(is_undefined(eval_words(Words().op(kOpAdd))));
    EXPECT_TRUE(is_undefined(eval_words(Words().num(1).op(kOpSelect))));
    EXPECT_TRUE(is_undefined(eval_words(Words().num(1).call(0, 3, false)))); // 3 args, 1 value
    EXPECT_TRUE(is_undefined(eval_words(Words().raw(kTokenBuiltin, 0))));   // no argument word
    EXPECT_TRUE(is_undefined(eval_words(Words().raw(kTokenRealConstant, 0)))); // cut short
    // A jump backwards would loop.
    EXPECT_TRUE(is_undefined(eval_words(Words().num(0).raw(kTokenJumpTarget, 0).raw(kTokenJump, kJumpWhenFalse))));
    // Deeper than the stack.
    Words deep;
    for (int i = 0; i < 600; ++i)
        deep.num(1);
    EXPECT_TRUE(is_undefined(eval_words(deep)));
    Words full;
    for (int i = 0; i < 500; ++i)
        full.num(1);
    // Each add turns two values into one, so 499 of them bring 500 ones down to the single sum
    // 500.
    for (int i = 0; i < 499; ++i)
        full.op(kOpAdd);
    EXPECT_EQ(eval_words(full), 500);
    // A word count beyond the handle reads only the words it holds.
    Handle h = NewHandle(sizeof(token_type) * 3);
    std::memcpy(*h, Words().num(2).num(3).op(kOpMultiply).w.data(), sizeof(token_type) * 3);
    double out = 0;
    evaluate_tokens(h, 1000, &out);
    EXPECT_EQ(out, 6);
    DisposeHandle(h);
}

TEST(Evaluator, StateSlotChangesAreVisibleInTheWordsAtOnce)
{
    Eval_Run run;
    SInt16 e = run.add('c', Words().num(4).num(2).call(24, 2, true)); // delay
    // The words are 4, 2, the builtin, its argument word and the slot, which puts the slot at
    // index 4. It stays 0 until the call has state.
    EXPECT_EQ(run.slot_at(e, 4), 0u);
    run.initialise();
    UInt32 slot = run.slot_at(e, 4);
    EXPECT_NE(slot, 0u);
    EXPECT_EQ(call_state_size(&slot), 2 + 3);
    run.final_pass();
    // The final pass frees the state and writes 0 back into the words, so no stale slot is left
    // for a later run to follow.
    EXPECT_EQ(run.slot_at(e, 4), 0u);
    EXPECT_EQ(live_call_state_count(), 0);
}

} // namespace
