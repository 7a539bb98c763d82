/*
 * Compiles small equation texts against a fixed model and checks the outcome: the compiled words
 * when a text is accepted, the message and the selected character range when it is refused. Each
 * text goes through `compile_small` with `kSubject` as the owner of the equation; results are then
 * read from the model's words and flags and from the shared `compiler_state()`. That state and the
 * small model outlive a single compilation, so tests build the model before compiling and clear it
 * at the end. Where a test compiles twice without rebuilding, the carry-over between the
 * compilations is what it checks.
 */
#include "compiler_test_util.h"
#include "engine/builtins/builtin_table.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/string_lists.h"
#include "small_model.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// These serve as entity numbers, so their order must match the order of the adds in `build_model`:
// subject is 0, a is 1, and so on to rflow at 10. Inserting an entity in one place only would
// shift the later numbers.
enum : short { kSubject, kA, kB, kC, kD, kFlow, kStock, kQueue, kOven, kBelt, kRFlow };

void build_model()
{
    install_small_model();
    add_small_entity("subject", 'E');
    add_small_entity("a", 'c');
    add_small_entity("b", 'c');
    add_small_entity("c", 'c');
    add_small_entity("d", 'c');
    add_small_entity("flow", 'f');
    add_small_entity("stock", 's');
    add_small_entity("queue", 'q');
    add_small_entity("oven", 'z');
    add_small_entity("belt", 'l');
    add_small_entity("rflow", 'r');
}

// One row of the table. An `item` of 0 means the text must compile to `words`; otherwise `words`
// is ignored and list, item, start and end must match the refusal.
struct Parse_Case {
    std::string text;
    Words words;
    short list = 0;
    short item = 0;
    SInt32 start = 0;
    // Compared as it stands, not clipped to the text: several rows expect 32767 for texts of a few
    // characters.
    SInt32 end = 0;
    char kind = 'E';
};

Parse_Case ok(std::string text, Words words)
{
    return Parse_Case{std::move(text), std::move(words)};
}

// `item` must not be 0, or the row would be taken for an expected success. Offsets count from 0
// and `end` is exclusive: in "DELAY(a)" the range 6..7 is the "a". Equal offsets mark a spot, as
// 4..4 after "(1+2" where the parenthesis is missing.
Parse_Case fails(std::string text, short list, short item, SInt32 start, SInt32 end, char kind = 'E')
{
    Parse_Case c{std::move(text), {}};
    c.list = list;
    c.item = item;
    c.start = start;
    c.end = end;
    c.kind = kind;
    return c;
}

// Separators go between pieces only: "1" three times with "," gives "1,1,1", with no trailing
// comma that would ask for another argument.
std::string repeat(const char *piece, int times, const char *separator)
{
    std::string s;
    for (int i = 0; i < times; ++i) {
        if (i)
            s += separator;
        s += piece;
    }
    return s;
}

Words repeat_words(const Words &piece, int times)
{
    Words out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

TEST(EquationParser, CasesGiveTheirWordsOrTheirMessage)
{
    // Targets are word positions counted from 0 at the start of the whole equation. In "IF c THEN
    // a ELSE b" c is word 0, the target and jump are 1 and 2, a is 3, the next pair is 4 and 5,
    // and b is 6. So the first target, 6, is the ELSE value and the second, 7, lies just past it.
    auto target = [](SInt16 t) { return W(kTokenJumpTarget, t); };
    // -1 follows the condition and goes with the target of the ELSE part; -2 closes the THEN part
    // and goes with the target behind the conditional.
    auto jump = [](SInt16 how) { return W(kTokenJump, how); };
    // Negation binds tighter than power (-2^2 is 4) and power groups from the right (2^3^2 is
    // 512). For builtins that appear both accepted and refused here, the item in list 14000 is one
    // above the number in `CALL`: DELAY is 24 and reports 25.
    std::vector<Parse_Case> cases = {
        // Constants fold; precedence and grouping show in the folded values.
        ok("-2^2", C(4)),
        ok("2^3^2", C(512)),
        ok("2^-1", R(0.5)),
        ok("10-4-3", C(3)),
        ok("1+2*3", C(7)),
        ok("(1+2)*3", C(9)),
        ok("7 % 2", C(1)),
        ok("+5", C(5)),
        // The postfix layout with names
        ok("-a^b", cat({V(kA), OP(kOpNegate), V(kB), OP(kOpPower)})),
        ok("a^b^c", cat({V(kA), V(kB), V(kC), OP(kOpPower), OP(kOpPower)})),
        ok("a-b-c", cat({V(kA), V(kB), OP(kOpSubtract), V(kC), OP(kOpSubtract)})),
        ok("a<b<c", cat({V(kA), V(kB), OP(kOpLess), V(kC), OP(kOpLess)})),
        ok("a < b = c < d", cat({V(kA), V(kB), OP(kOpLess), V(kC), V(kD), OP(kOpLess), OP(kOpEqual)})),
        ok("!a & b", cat({V(kA), OP(kOpNot), V(kB), OP(kOpAnd)})),
        ok("!a > b", cat({V(kA), OP(kOpNot), V(kB), OP(kOpGreater)})),
        ok("a | b & c", cat({V(kA), V(kB), V(kC), OP(kOpAnd), OP(kOpOr)})),
        ok("a*b/c % d", cat({V(kA), V(kB), OP(kOpMultiply), V(kC), OP(kOpDivide), V(kD), OP(kOpModulo)})),
        // Conditionals
        ok("? c : a # b", cat({V(kC), target(6), jump(-1), V(kA), target(7), jump(-2), V(kB)})),
        ok("IF c THEN a ELSE b", cat({V(kC), target(6), jump(-1), V(kA), target(7), jump(-2), V(kB)})),
        ok("IF c THEN a ELSE b + 1",
           cat({V(kC), target(6), jump(-1), V(kA), target(9), jump(-2), V(kB), C(1), OP(kOpAdd)})),
        ok("IF a THEN (IF b THEN c ELSE d) ELSE 2",
           cat({V(kA), target(12), jump(-1), V(kB), target(9), jump(-1), V(kC), target(10), jump(-2), V(kD),
                target(13), jump(-2), C(2)})),
        ok("1 + (IF c THEN a ELSE b)",
           cat({C(1), V(kC), target(7), jump(-1), V(kA), target(8), jump(-2), V(kB), OP(kOpAdd)})),
        fails("? c : a", 1000, 14, 7, 7),
        fails("? c a # b", 1000, 15, 4, 5),
        fails("1 + ? c : a # b", 1000, 18, 4, 5),
        // Missing operands and parentheses
        fails("(1+2", 1000, 29, 4, 4),
        fails("1 +", 1000, 18, 3, 3),
        fails("1 + )", 1000, 18, 4, 5),
        fails("--a", 1000, 6, 0, 32767),
        fails("", 1000, 6, 0, 32767, 'c'),
        fails("", 1000, 4, 0, 32767, 'z'),
        fails("", 1000, 45, 0, 32767, 'A'),
        fails("", 1000, 46, 0, 32767, 'r'),
        fails("* 2", 1000, 6, 0, 32767),
        fails("1 2", 1000, 5, 2, 32767),
        // Built-in calls
        ok("PI", CALL(11, 0, false)),
        ok("PI()", CALL(11, 0, false)),
        ok("TIME + 1", cat({CALL(23, 0, false), C(1), OP(kOpAdd)})),
        ok("DELAY(a, 2)", cat({V(kA), C(2), CALL(24, 2, true)})),
        ok("DELAY(a, 2) + DELAY(a, 3)", cat({V(kA), C(2), CALL(24, 2, true), V(kA), C(3), CALL(24, 2, true), OP(kOpAdd)})),
        ok("MAX(a, b, 3)", cat({V(kA), V(kB), C(3), CALL(1, 3, false)})),
        ok("ABS(-a)", cat({V(kA), OP(kOpNegate), CALL(4, 1, false)})),
        ok("INIT(a)", cat({E(kA), CALL(33, 1, false)})),
        ok("INIT(a) + a", cat({E(kA), CALL(33, 1, false), V(kA), OP(kOpAdd)})),
        ok("PREVIOUS(a, b)", cat({E(kA), V(kB), CALL(69, 2, false)})),
        ok("BATCHCOUNT(queue)", cat({E(kQueue), CALL(40, 1, false)})),
        ok("BATCHAMOUNT(belt, 2)", cat({E(kBelt), C(2), CALL(41, 2, false)})),
        ok("OVENSTATE(oven)", cat({E(kOven), CALL(45, 1, false)})),
        ok("TRANSITTIME(belt)", cat({E(kBelt), CALL(51, 1, false)})),
        ok("CAPACITY(oven)", cat({E(kOven), CALL(52, 1, false)})),
        ok("BATCHAGE(flow, 1)", cat({E(kFlow), C(1), CALL(56, 2, false)})),
        ok("STOCKFLOWRATIO(a, flow, stock)", cat({V(kA), E(kFlow), E(kStock), CALL(49, 3, true)})),
        ok("STOCKFLOWRATIO(1, flow, rflow, stock, queue)",
           cat({C(1), E(kFlow), E(kRFlow), E(kStock), E(kQueue), CALL(49, 5, true)})),
        ok("SMOOTHPCT(a, b, 3)", cat({V(kA), V(kB), C(3), CALL(50, 3, true)})),
        fails("SUM", 14000, 1, 3, 3),
        fails("SUM + 1", 14000, 1, 3, 5),
        fails("DELAY(a)", 14000, 25, 6, 7),
        fails("INIT(a, b)", 14000, 34, 5, 9),
        fails("INIT(3)", 14000, 34, 5, 6),
        fails("INIT(a+1)", 1000, 29, 6, 7),
        fails("BATCHCOUNT(stock)", 14000, 41, 11, 16),
        fails("OVENSTATE(belt)", 14000, 46, 10, 14),
        fails("TRANSITTIME(oven)", 14000, 52, 12, 16),
        fails("BATCHAGE(stock)", 14000, 57, 9, 14),
        fails("STOCKFLOWRATIO(a, stock, flow)", 14000, 50, 18, 23),
        fails("STOCKFLOWRATIO(a, flow)", 14000, 50, 18, 23),
        fails("STOCKFLOWRATIO(a, flow, stock, 2)", 14000, 50, 18, 32),
        fails("ARRAYSUM(a)", 14000, 67, 9, 10),
        fails("ABS(a", 1000, 29, 5, 5),
        fails("ABS(a b)", 1000, 29, 6, 7),
        fails("c%d", 1000, 12, 0, 3), // "%" continues a name: there is no entity "c%d"
        // The equation of an 'r' flow is a sum of values
        fails("a * b", 1000, 46, 5, 5, 'r'),
    };
    // More than 500 arguments, and the evaluation stack: 500 cells are enough, 501 are not.
    cases.push_back(ok("SUM(" + repeat("1", 500, ",") + ")", cat({repeat_words(C(1), 500), CALL(0, 500, false)})));
    // Kept in a variable because the expected end comes from its length: 4 characters of "SUM(",
    // 501 digits, 500 commas and ")" make 1006, so the range 4..1005 covers the arguments without
    // the parentheses.
    std::string sum501 = "SUM(" + repeat("1", 501, ",") + ")";
    cases.push_back(fails(sum501, 1000, 16, 4, SInt32(sum501.size() - 1)));
    // The 500 arguments alone would fit, but the leading 1 still waits on the stack, which makes
    // 501. The message differs from that of a call with 501 arguments.
    cases.push_back(fails("1 + SUM(" + repeat("1", 500, ",") + ")", 1000, 9, 0, 32767));
    // Parentheses add no words, so only the value of a remains.
    cases.push_back(ok(std::string(150, '(') + "a" + std::string(150, ')'), V(kA)));
    cases.push_back(fails(std::string(300, '(') + "a" + std::string(300, ')'), 1000, 9, 0, 32767));
    // Because power groups from the right, no operation can be applied until the last operand is
    // read. It is refused although 300 operands are fewer than the 500 that SUM may hold.
    cases.push_back(fails(repeat("2", 300, "^"), 1000, 9, 0, 32767));

    for (const Parse_Case &c : cases) {
        // Rebuilt for every row, so that a kind or flag left on the subject by one row can't
        // affect the next.
        build_model();
        // Must come after `build_model`, which makes the subject an 'E', and before compiling,
        // since the kind selects the message for an empty text: item 6 for 'E' and 'c', 4 for 'z',
        // 45 for 'A', 46 for 'r'.
        small_model().entities[kSubject].kind = c.kind;
        std::vector<short> allowed;
        // Only the 'r' rows pass a list of allowed entities; the others pass an empty one and can
        // still name entities.
        if (c.kind == 'r')
            allowed = {kA, kB};
        short result = compile_small(kSubject, c.text.c_str(), allowed);
        const Compiler_State &s = compiler_state();
        // Some generated texts run to a thousand characters, too long for a failure message.
        std::string label = c.text.substr(0, 60);
        if (c.item == 0) {
            EXPECT_EQ(result, 1) << label << ": refused with " << s.message_list << "/" << s.message_item << " at "
                                 << s.error_start << ".." << s.error_end;
            EXPECT_EQ(show(small_words(kSubject)), show(c.words)) << label;
        } else {
            EXPECT_EQ(result, 0) << label;
            EXPECT_EQ(s.message_list, c.list) << label;
            EXPECT_EQ(s.message_item, c.item) << label;
            EXPECT_EQ(s.error_start, c.start) << label;
            EXPECT_EQ(s.error_end, c.end) << label;
        }
        clear_small_model();
    }
    set_string_list_source(nullptr);
}

// The condition of an IF doesn't count as a branch, so DELAY is accepted there. The rows with a
// nested IF check that leaving the inner one returns to the outer branch and not to the outside.
TEST(EquationParser, BranchWarningBuiltinsAreBarredInsideBranchesOnly)
{
    struct Case {
        const char *text;
        bool hit;
    } cases[] = {
        {"IF DELAY(a, 1) > 0 THEN a ELSE b", false},
        {"IF c THEN DELAY(a, 1) ELSE b", true},
        {"IF c THEN a ELSE DELAY(a, 1)", true},
        {"IF c THEN (IF a THEN 1 ELSE 2) + SMOOTH(a, 1) ELSE b", true},
        {"IF c THEN (IF a THEN 1 ELSE 2) ELSE SMOOTH(a, 1)", true},
        {"IF c THEN ABS(a) ELSE STEP(1, 2)", false},
    };
    for (const Case &c : cases) {
        build_model();
        compiler_state().conditional_builtin_hit = false; // its reader clears it, as the equation dialogs do
        short result = compile_small(kSubject, c.text, {});
        const Compiler_State &s = compiler_state();
        EXPECT_EQ(result, c.hit ? 0 : 1) << c.text;
        EXPECT_EQ(s.conditional_builtin_hit, c.hit) << c.text;
        if (c.hit) {
            // This refusal carries no message; the flag and the builtin's number are the only
            // report.
            EXPECT_EQ(s.compile_message, nullptr) << c.text;
            EXPECT_TRUE(s.conditional_builtin == 24 || s.conditional_builtin == 30) << c.text;
        }
        compiler_state().conditional_builtin_hit = false; // the caller clears it
        clear_small_model();
    }
    // The next compilation starts outside any branch.
    build_model();
    // Parsing is given up inside the THEN part here. The model is deliberately not rebuilt before
    // the next line, which would be refused if the branch state survived.
    EXPECT_EQ(compile_small(kSubject, "IF c THEN DELAY(a, 1) ELSE b", {}), 0);
    EXPECT_EQ(compile_small(kSubject, "DELAY(a, 1)", {}), 1);
    clear_small_model();
    set_string_list_source(nullptr);
}

TEST(EquationParser, CallsSetTheFlowAndPauseFlags)
{
    build_model();
    EXPECT_EQ(compile_small(kSubject, "BATCHAGE(flow) + PAUSE", {}), 1);
    // The mask covers bits 12 (0x1000) and 7 (0x80), and both must be set after this equation.
    EXPECT_EQ(small_model().entities[kSubject].flags & 0x1080, 0x1080);
    EXPECT_EQ(compile_small(kSubject, "a", {}), 1);
    // Bit 7 follows the latest equation and is gone after a plain "a". Rebuilding the model
    // between the two compilations would defeat this check.
    EXPECT_EQ(small_model().entities[kSubject].flags & 0x1080, 0x1000); // bit 12 is never cleared
    clear_small_model();
    set_string_list_source(nullptr);
}

TEST(EquationParser, CycleTimeModeLetsBatchCountsReadStocks)
{
    build_model();
    EXPECT_EQ(compile_small(kSubject, "BATCHCOUNT(stock)", {}), 0);
    // Changed between two compilations of the same text on the same model, so the mode alone
    // accounts for the different result.
    small_model().cycle_time = true;
    EXPECT_EQ(compile_small(kSubject, "BATCHCOUNT(stock)", {}), 1);
    clear_small_model();
    set_string_list_source(nullptr);
}

} // namespace
