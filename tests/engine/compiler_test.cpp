/*
 * Compiles equation texts against a small in-memory model and checks both outcomes. An accepted
 * text leaves its characters, its words in postfix order and its input links in the entity; a
 * refused one leaves a message list and item in the shared compiler state, and the entity keeps
 * what it had. Tests shape the outcome beforehand through entity fields, array hooks, string
 * sources and shell services. All of these outlast a single test, so the fixture builds the model
 * anew and resets them afterwards. The last tests call the depth count and the expression compiler
 * directly.
 */
#include "compiler_test_util.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/parser.h"
#include "engine/compiler/string_lists.h"
#include "small_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Used as entity numbers, so the order must match the order in which SetUp adds the entities;
// kArray is the one named pop. A new entity belongs at the end of both.
enum : short { kConv, kA, kB, kQueue, kBelt, kOven, kArray, kFlow, kFactor };

class EquationCompiler : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_small_model();
        add_small_entity("conv", 'c');
        add_small_entity("a", 'c');
        add_small_entity("b", 'c');
        add_small_entity("queue", 'q');
        add_small_entity("belt", 'l');
        add_small_entity("oven", 'z');
        add_small_entity("pop", 'c');
        add_small_entity("flow", 'f');
        add_small_entity("factor", 'c');
    }
    void TearDown() override
    {
        clear_small_model();
        install_compiler_array_hooks(Compiler_Array_Hooks{});
        set_string_list_source(nullptr);
        reset_shell_services();
    }
    // A live view, not a copy: the next compile overwrites it, so the message has to be checked
    // before anything else is compiled.
    const Compiler_State &state() { return compiler_state(); }
    // The label names the case in the failure output, which matters inside the loops over many
    // texts.
    void expect_refused(short list, short item, const char *label)
    {
        EXPECT_EQ(state().message_list, list) << label;
        EXPECT_EQ(state().message_item, item) << label;
    }
};

TEST_F(EquationCompiler, ConstantExpressionsFoldToOneConstant)
{
    // An empty word list means that acceptance alone is checked. Whole results from -32767 to
    // 32767 fold to a one-word constant and others to a real one: 65534/2 gives 32767 and stays
    // short, 70000/2 gives 35000 and does not, and -32768 is already outside the range.
    struct Case {
        const char *text;
        Words words;
    } cases[] = {
        {"2*3+1", C(7)},          {"1/3", R(1.0 / 3)},       {"70000/2", R(35000)}, {"65534/2", C(32767)},
        {"-32767", C(-32767)},    {"-32768", R(-32768)},     {"32767", C(32767)},   {"32768", R(32768)},
        {"0.5", R(0.5)},          {"1e6", R(1e6)},           {"IF 1 THEN 2 ELSE 3", {}},
        {"(-8) ^ 2", C(64)},      {"-7 % 2", C(-1)},         {"2 > 1", C(1)},
        {"0.5 ^ (1/0)", C(0)},    {"2 ^ (1/0)", R(HUGE_VAL)}, // as the run computes them
    };
    for (const Case &c : cases) {
        ASSERT_EQ(compile_small(kConv, c.text, {}), 1) << c.text;
        if (!c.words.empty()) {
            EXPECT_EQ(show(small_words(kConv)), show(c.words)) << c.text;
        }
    }
    // A conditional is not folded: its jumps are not operators.
    ASSERT_EQ(compile_small(kConv, "IF 1 THEN 2 ELSE 3", {}), 1);
    // Three constants plus two pairs of jump target and jump make 7 words.
    EXPECT_EQ(small_words(kConv).size(), 7u);

    // Undefined folded results stay real constants.
    ASSERT_EQ(compile_small(kConv, "7 % 0", {}), 1);
    Words w = small_words(kConv);
    // A real constant takes three words: one that marks it, then the double, which is read from
    // the second word on.
    ASSERT_EQ(w.size(), 3u);
    EXPECT_TRUE(std::isnan(load_token_double(&w[1])));
    ASSERT_EQ(compile_small(kConv, "1/0", {}), 1);
    w = small_words(kConv);
    EXPECT_TRUE(std::isinf(load_token_double(&w[1])));
}

// The stored length of an equation is 16-bit: a longer text is refused with a message of its own
// that names the variable, however flat the text is; the longest text that fits compiles.
TEST_F(EquationCompiler, OverLongEquationIsRefusedAsTooLong)
{
    // 1 + 32763 + 2 = 32766 characters, the longest length accepted; the text below has one space
    // more. Spaces make it long without making it deep, so no other limit interferes.
    const std::string fits = "a" + std::string(32763, ' ') + "+1";
    ASSERT_EQ(fits.size(), 32766u);
    EXPECT_EQ(compile_small(kConv, fits.c_str(), {kA}), 1);
    const std::string over = "a" + std::string(32764, ' ') + "+1";
    EXPECT_EQ(compile_small(kConv, over.c_str(), {kA}), 0);
    expect_refused(1000, 69, "over-long");
    EXPECT_STREQ(state().compile_message, "The equation of conv is longer than 32766 characters.");
    EXPECT_EQ(state().error_start, 0);
    // The range from 0 to 32767 marks the whole text, as no single place in it is at fault.
    EXPECT_EQ(state().error_end, 32767);
    EXPECT_EQ(small_equation(kConv), fits); // the accepted equation is kept
}

TEST_F(EquationCompiler, EveryConnectedEntityMustBeUsed)
{
    ASSERT_EQ(compile_small(kConv, "a*b", {kA, kB}), 1);
    EXPECT_EQ(small_inputs(kConv), (std::vector<short>{kA, kB}));
    EXPECT_EQ(small_dependents(kA), (std::vector<short>{kConv}));

    EXPECT_EQ(compile_small(kConv, "a*2", {kA, kB}), 0);
    expect_refused(1000, 1, "a*2");
    EXPECT_STREQ(state().compile_message, "The equation does not use b.");
    // Names the entity that was connected but not used, so that a caller can act on it without
    // reading the message text.
    EXPECT_EQ(state().ignored_input, kB);
    EXPECT_EQ(state().error_start, 0);
    EXPECT_EQ(state().error_end, 32767);
    // The previous equation, words and links are kept.
    EXPECT_EQ(small_equation(kConv), "a*b");
    EXPECT_EQ(show(small_words(kConv)), show(cat({V(kA), V(kB), OP(kOpMultiply)})));
    // The refused text does not mention b, yet b keeps conv as a dependent: links change only when
    // a compile succeeds.
    EXPECT_EQ(small_dependents(kB), (std::vector<short>{kConv}));

    // A flow also uses its conversion entity.
    small_model().entities[kFlow].conversion_mode = 2;
    // The text names only a, but the conversion entity counts as used and is put first among the
    // inputs.
    small_model().entities[kFlow].conversion_value = kFactor;
    ASSERT_EQ(compile_small(kFlow, "a", {kA, kFactor}), 1);
    EXPECT_EQ(small_inputs(kFlow), (std::vector<short>{kFactor, kA}));
}

// Replaces one message by a text of 120 dots, the name and 100 exclamation marks, and passes the
// others on. Before the name is filled in it has 222 characters, so it still fits a Str255.
bool long_message(short list, short item, Str255 out)
{
    if (list == 1000 && item == 1) {
        std::string text(120, '.');
        text.append("%s").append(100, '!');
        CopyCToPStr(text.c_str(), out);
        return true;
    }
    return test_string_list_source(list, item, out);
}

TEST_F(EquationCompiler, TheNamedMessageIsCutToItsBuffer)
{
    set_string_list_source(long_message);
    short longname = add_small_entity(std::string(70, 'L').c_str(), 'c');
    EXPECT_EQ(compile_small(kConv, "a", {kA, longname}), 0);
    ASSERT_NE(state().compile_message, nullptr);
    std::string message = state().compile_message;
    // Filled in, the message would have 120 + 70 + 100 = 290 characters. The cut leaves 139, the
    // dots and 19 letters of the name, with one place kept for the terminating zero.
    EXPECT_EQ(message.size(), std::size_t(kMessageBufferSize - 1));
    EXPECT_EQ(message, std::string(120, '.') + std::string(19, 'L'));
}

TEST_F(EquationCompiler, RelinkingKeepsInputsAndDependentsSymmetric)
{
    ASSERT_EQ(compile_small(kConv, "a+b", {kA, kB}), 1);
    // Using a twice gives one input entry, and dropping b from the text removes conv from b's
    // dependents too.
    ASSERT_EQ(compile_small(kConv, "a+a", {kA}), 1);
    EXPECT_EQ(small_inputs(kConv), (std::vector<short>{kA}));
    EXPECT_EQ(small_dependents(kA), (std::vector<short>{kConv}));
    EXPECT_TRUE(small_dependents(kB).empty());
    // A list that becomes empty is stored as a null handle, not as a handle of size 0.
    EXPECT_EQ(small_model().entities[kB].dependents, nullptr);

    // Links directly, without compiling; the new input goes to the end of the list.
    link_entity_input(kConv, kB, true);
    link_entity_input(kConv, kB, true); // already an input: nothing changes
    EXPECT_EQ(small_inputs(kConv), (std::vector<short>{kA, kB}));
    EXPECT_TRUE(is_input_of(kB, kConv));
    link_entity_input(kConv, kB, false);
    EXPECT_FALSE(is_input_of(kB, kConv));
    EXPECT_TRUE(small_dependents(kB).empty());
    remove_input(99, kConv); // not an entity or not in the list: nothing happens
    remove_input(kB, 99);
    EXPECT_EQ(small_inputs(kConv), (std::vector<short>{kA}));
}

TEST_F(EquationCompiler, ConstantListsOfArrayedEntities)
{
    // Hooks not set here stay null because of the braces; constant lists need just the element
    // count, 3 for each array.
    Compiler_Array_Hooks hooks{};
    hooks.element_count = [](short) -> short { return 3; };
    install_compiler_array_hooks(hooks);
    small_model().entities[kArray].array_kind = 1;

    ASSERT_EQ(compile_small(kArray, "[1, 2.5, -3]", {}), 1);
    // The leading word carries the number of elements, and the constants follow in order, each
    // short or real by its own value.
    EXPECT_EQ(show(small_words(kArray)), show(cat({W(kTokenConstantList, 3), C(1), R(2.5), C(-3)})));
    // Five different refusals: too few values, too many, a missing comma, something that is not a
    // constant, and text after the closing bracket.
    struct Case {
        const char *text;
        short item;
    } cases[] = {{"[1, 2]", 55}, {"[1, 2, 3, 4]", 53}, {"[1 2 3]", 52}, {"[1, *, 3]", 4}, {"[1, 2, 3] + 1", 5}};
    for (const Case &c : cases) {
        EXPECT_EQ(compile_small(kArray, c.text, {}), 0) << c.text;
        expect_refused(1000, c.item, c.text);
    }
    // The right number of values does not help on conv, which is not an array.
    EXPECT_EQ(compile_small(kConv, "[1, 2, 3]", {}), 0);
    expect_refused(1000, 54, "plain");
}

// A stand-in for the arrays module: pop (the entity kArray) has the elements a and b, and
// its only subscript form is "[*]".
void test_read_subscripts(short, const UInt8 *, const UInt8 **cursor, SInt16 subscripts[2])
{
    // The cursor moves three characters on in each branch, the refusal included, because the
    // caller goes on reading from there. The second subscript is not set, since the hooks report
    // one dimension.
    const char *p = reinterpret_cast<const char *>(*cursor);
    if (std::strncmp(p, "[*]", 3) == 0)
        subscripts[0] = kSubscriptWildcard;
    else if (std::strncmp(p, "[0]", 3) == 0)
        subscripts[0] = 0;
    else
        compile_fail(1000, 59, 0, 1);
    *cursor += 3;
}

// Emits the elements in place of the wildcard and returns how many there are; that number becomes
// the argument count of the call, as in CALL(66, 2, false).
short test_expand(short, const SInt16 *)
{
    emit_token(kTokenValueRef, kA);
    emit_token(kTokenValueRef, kB);
    return 2;
}

TEST_F(EquationCompiler, ArrayBuiltinsExpandWildcardsThroughTheArrayHooks)
{
    Compiler_Array_Hooks hooks{};
    hooks.read_subscripts = test_read_subscripts;
    hooks.dimensions = [](short) -> short { return 1; };
    // Subscript 0 finds the element a; any other answers -1, no such element.
    hooks.element_for_tuple = [](short, const SInt16 *subs) -> short { return subs[0] == 0 ? short(kA) : short(-1); };
    hooks.expand_array_argument = test_expand;
    // Leads from an element back to its array. The compiles below allow pop alone, while the words
    // name its elements a and b.
    hooks.array_owner_of_member = [](short e) -> short { return e == kA || e == kB ? short(kArray) : short(-1); };
    install_compiler_array_hooks(hooks);
    small_model().entities[kArray].array_kind = 1;

    ASSERT_EQ(compile_small(kConv, "ARRAYSUM(pop[*]) + 1", {kArray}), 1);
    EXPECT_EQ(show(small_words(kConv)), show(cat({V(kA), V(kB), CALL(66, 2, false), C(1), OP(kOpAdd)})));
    // The array itself is linked after its elements, although no word refers to it.
    EXPECT_EQ(small_inputs(kConv), (std::vector<short>{kA, kB, kArray}));
    EXPECT_EQ(compile_small(kConv, "pop[*]", {kArray}), 0);
    expect_refused(1000, 63, "pop[*]");
    // Marks the six characters of pop[*]; a wildcard has no meaning outside an array function.
    EXPECT_EQ(state().error_start, 0);
    EXPECT_EQ(state().error_end, 6);
    EXPECT_EQ(compile_small(kConv, "pop[0] * 2", {kArray}), 1);
    EXPECT_EQ(show(small_words(kConv)), show(cat({V(kA), C(2), OP(kOpMultiply)})));
    // The opposite case: pop[0] is a single value, and the array function wants a wildcard. A
    // variable that is no array, as in ARRAYSUM(a), gets a message from another list.
    EXPECT_EQ(compile_small(kConv, "ARRAYSUM(pop[0])", {kArray}), 0);
    expect_refused(1000, 62, "ARRAYSUM(pop[0])");
    EXPECT_EQ(compile_small(kConv, "pop[1]", {kArray}), 0);
    expect_refused(1000, 59, "pop[1]"); // the hook's own refusals pass through
    EXPECT_EQ(compile_small(kConv, "ARRAYSUM(a)", {kA}), 0);
    expect_refused(14000, 67, "ARRAYSUM(a)");
}

TEST_F(EquationCompiler, QueueValueLists)
{
    // A lone 0 stands for an empty queue and is accepted, but nothing may follow it. Values in a
    // list must be above 0, and a plus sign is allowed.
    struct Case {
        const char *text;
        short item; // 0 accepted
        Words words;
    } cases[] = {
        {"0", 0, C(0)},          {"5, 3", 0, cat({C(5), C(3)})}, {"+5, 2.5", 0, cat({C(5), R(2.5)})},
        {"0, 5", 5, {}},         {"5, 0", 2, {}},                {"-5", 2, {}},
        {"", 4, {}},             {"a", 4, {}},                   {"5 5", 5, {}},
    };
    for (const Case &c : cases) {
        short result = compile_small(kQueue, c.text, {});
        EXPECT_EQ(result, c.item == 0 ? 1 : 0) << c.text;
        if (c.item)
            expect_refused(1000, c.item, c.text);
        else
            EXPECT_EQ(show(small_words(kQueue)), show(c.words)) << c.text;
    }
    EXPECT_EQ(compile_small(kQueue, "0, 5", {}), 0);
    // The marked range begins right after the 0, at the text that should not be there.
    EXPECT_EQ(state().error_start, 1);
    EXPECT_EQ(state().error_end, 32767);
}

TEST_F(EquationCompiler, ConveyorValueLists)
{
    Small_Entity &belt = small_model().entities[kBelt];
    // With the dt of 1 set below, a transit time of 3 makes three slots, so three values fit and a
    // fourth is refused.
    belt.stock_params[0] = 3;        // transit time: slots
    belt.stock_params[1] = HUGE_VAL; // capacity
    belt.stock_params[2] = HUGE_VAL; // value limit
    small_model().dt = 1;
    // An item of 0 means accepted. A single entity name may stand for the content, but not an
    // expression such as a + 1.
    struct Case {
        const char *text;
        short list;
        short item;
    } cases[] = {
        {"1, 2, 3", 0, 0}, {"1, 2, 3, 4", 1000, 34}, {"-1", 1000, 3}, {"1, -2", 1000, 3},
        {"a", 0, 0},       {"a + 1", 1000, 4},       {"", 1000, 4},
    };
    for (const Case &c : cases) {
        small_model().paths.clear();
        short result = compile_small(kBelt, c.text, {});
        EXPECT_EQ(result, c.item == 0 ? 1 : 0) << c.text;
        if (c.item)
            expect_refused(c.list, c.item, c.text);
    }
    ASSERT_EQ(compile_small(kBelt, "a", {}), 1);
    EXPECT_EQ(show(small_words(kBelt)), show(V(kA)));
    // The same text was accepted just before; this pair in paths is the one difference, and it
    // turns the text into a loop.
    small_model().paths.push_back({kA, kBelt});
    EXPECT_EQ(compile_small(kBelt, "a", {}), 0);
    expect_refused(2000, 39, "loop");

    // Capacity 10: a lone value is the whole content, the last value of a list fills the rest.
    belt.stock_params[1] = 10;
    // Exactly at the capacity is still accepted; 11 is the first whole number refused.
    EXPECT_EQ(compile_small(kBelt, "10", {}), 1);
    EXPECT_EQ(compile_small(kBelt, "11", {}), 0);
    expect_refused(1000, 32, "11");
    EXPECT_EQ(compile_small(kBelt, "4, 3", {}), 1);  // 4 + 3 x 2 = 10
    EXPECT_EQ(compile_small(kBelt, "4, 4", {}), 0);  // 4 + 4 x 2 = 12
    expect_refused(1000, 32, "4, 4");
    // Value limit 2 per slot.
    belt.stock_params[1] = HUGE_VAL;
    belt.stock_params[2] = 2;
    // A lone value is spread over the slots, so 6 gives 2 in each and 7 gives more than 2.
    EXPECT_EQ(compile_small(kBelt, "6", {}), 1);     // 3 slots of 2
    EXPECT_EQ(compile_small(kBelt, "7", {}), 0);
    expect_refused(1000, 31, "7");
    // Refused for the first slot alone: 3 is over the limit of 2, though the whole content, 3 + 1
    // x 2 = 5, is less than the 6 accepted above.
    EXPECT_EQ(compile_small(kBelt, "3, 1", {}), 0);
    expect_refused(1000, 31, "3, 1");
    // A varying primary outflow lifts the slot count.
    belt.stock_params[2] = HUGE_VAL;
    small_model().primary_outflow_varies = true;
    // Five values for three slots, where four were refused before the outflow was set to vary.
    EXPECT_EQ(compile_small(kBelt, "1, 2, 3, 4, 5", {}), 1);
}

TEST_F(EquationCompiler, PausedRunKeepsConstantsConstant)
{
    // Compiled before the pause, since the rule compares the new equation with the one in place: a
    // constant may become another constant but not an expression that uses a variable.
    ASSERT_EQ(compile_small(kConv, "10", {}), 1);
    small_model().paused = true;
    EXPECT_EQ(compile_small(kConv, "a+1", {kA}), 0);
    expect_refused(2000, 84, "a+1");
    EXPECT_EQ(small_equation(kConv), "10");
    EXPECT_EQ(show(small_words(kConv)), show(C(10)));
    EXPECT_TRUE(small_inputs(kConv).empty());
    EXPECT_EQ(compile_small(kConv, "20", {}), 1);
    EXPECT_EQ(small_equation(kConv), "20");
}

// Answers true for conv with key 0 alone, so a query with any other entity or key finds no link.
bool has_dde_link(short e, short key)
{
    return e == kConv && key == 0;
}

TEST_F(EquationCompiler, DdeLinkedVariablesKeepConstantEquations)
{
    ASSERT_EQ(compile_small(kConv, "5", {}), 1);
    // Starts from the default services and replaces one, so that the other entries remain usable.
    Shell_Services services = default_shell_services();
    services.entity_has_dde_link = has_dde_link;
    install_shell_services(services);
    EXPECT_EQ(compile_small(kConv, "a", {kA}), 0);
    expect_refused(4000, 15, "a");
    EXPECT_EQ(small_equation(kConv), "5");
    EXPECT_EQ(show(small_words(kConv)), show(C(5)));
    // Accepted because the folded result counts, not the written form: 2+4 is stored as the
    // constant 6.
    EXPECT_EQ(compile_small(kConv, "2+4", {}), 1);
    EXPECT_EQ(show(small_words(kConv)), show(C(6)));
}

TEST_F(EquationCompiler, OvensTakeOneConstantWithinTheirCapacity)
{
    Small_Entity &oven = small_model().entities[kOven];
    oven.stock_params[1] = 3;
    ASSERT_EQ(compile_small(kOven, "2", {}), 1);
    // With a capacity of 3 these are refused in turn as not a constant, negative, over the
    // capacity, and more than one value.
    struct Case {
        const char *text;
        short item;
    } cases[] = {{"a", 4}, {"-1", 33}, {"5", 32}, {"1, 2", 5}};
    for (const Case &c : cases) {
        EXPECT_EQ(compile_small(kOven, c.text, {}), 0) << c.text;
        expect_refused(1000, c.item, c.text);
        // Each refusal must leave the 2 in place, in the text as well as in the words.
        EXPECT_EQ(small_equation(kOven), "2") << c.text;
        EXPECT_EQ(show(small_words(kOven)), show(C(2))) << c.text;
    }
    // An unlimited capacity accepts the 5 that was too much for 3.
    oven.stock_params[1] = HUGE_VAL;
    EXPECT_EQ(compile_small(kOven, "5", {}), 1);
}

short collect_a(short, Handle *list)
{
    *list = NewHandle(2);
    // Goes through a 16-bit variable because the list holds packed 16-bit numbers, while kA is an
    // enum value.
    SInt16 a = kA;
    std::memcpy(**list, &a, 2);
    return 1;
}

TEST_F(EquationCompiler, ACountOfMinusOneCollectsTheConnectedEntities)
{
    // A count of -1 with no list makes the compiler ask this hook, which reports a as the one
    // connected entity. So b is refused as not connected, and 3 because it leaves a unused.
    compiler_model_table().collect_inputs = collect_a;
    EXPECT_EQ(compile_equation("a * 2", kConv, nullptr, -1), 1);
    EXPECT_EQ(compile_equation("b", kConv, nullptr, -1), 0);
    expect_refused(1000, 11, "b");
    EXPECT_EQ(compile_equation("3", kConv, nullptr, -1), 0);
    expect_refused(1000, 1, "3");
    // Stocks name any entity and have no connected entities to use.
    short level = add_small_entity("level", 's');
    // Accepted although the hook would report a alone: for a stock neither rule applies, so b may
    // be named.
    EXPECT_EQ(compile_equation("a + b", level, nullptr, -1), 1);
}

TEST_F(EquationCompiler, CompilingItsOwnTextKeepsTheText)
{
    ASSERT_EQ(compile_small(kConv, "2 + 3", {}), 1);
    // The text passed below points into the entity's own handle. The compiler must not free or
    // resize that block before it has finished reading, and the handle is expected to be the same
    // one afterwards.
    Handle text = small_model().entities[kConv].equation;
    EXPECT_EQ(compile_equation(*text, kConv, nullptr, 0), 1);
    EXPECT_EQ(small_model().entities[kConv].equation, text);
    EXPECT_EQ(small_equation(kConv), "2 + 3");
}

TEST_F(EquationCompiler, EvaluationDepthCountsEveryBranch)
{
    // Target 6 is the index of V(3), the second branch, and 7 is the end of the words. The depth
    // of 5 equals the three values plus the two jump targets: both branches are counted, though a
    // run takes one.
    Words w = cat({V(1), W(kTokenJumpTarget, 6), W(kTokenJump, -1), V(2), W(kTokenJumpTarget, 7), W(kTokenJump, -2), V(3)});
    EXPECT_EQ(evaluation_depth(w.data(), long(w.size())), 5);
    // Three constants reach 3, the call replaces them by one result, and the next constant brings
    // it to 2, so the greatest depth is 3.
    Words sum = cat({C(1), C(2), C(3), CALL(0, 3, false), C(1), OP(kOpAdd)});
    EXPECT_EQ(evaluation_depth(sum.data(), long(sum.size())), 3);
    // A call without arguments still leaves a result, hence a depth of 1.
    Words none = CALL(11, 0, false);
    EXPECT_EQ(evaluation_depth(none.data(), long(none.size())), 1);
}

TEST_F(EquationCompiler, CompileExpressionAnswersWordsWithoutTouchingTheEntity)
{
    // There is no entity argument, so the entity and its kind must be set in the shared state
    // first; with check_allowed off, a may be used without a list.
    compiler_state().current_entity = kConv;
    compiler_state().current_kind = 'E';
    compiler_state().check_allowed = false;
    Handle tokens = nullptr;
    long count = 0;
    ASSERT_EQ(compile_expression("1 + a", &tokens, &count), 1);
    EXPECT_EQ(count, 3);
    // The words belong to the caller, who disposes the handle.
    DisposeHandle(tokens);
    EXPECT_EQ(compile_expression("1 +", &tokens, &count), 0);
    // The variable still held the disposed handle, so this shows that a refusal clears both
    // results and leaves nothing to dispose a second time.
    EXPECT_EQ(tokens, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(small_model().entities[kConv].tokens, nullptr);
}

} // namespace
