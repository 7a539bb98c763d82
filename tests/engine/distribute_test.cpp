// Compiling an arrayed entity's one equation and handing it to every element.
#include "compiler_test_util.h"
#include "engine/builtins/builtin_table.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/compiler_model.h"
#include "engine/compiler/distribute.h"
#include "engine/compiler/string_lists.h"
#include "small_model.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/model/subscripts.h"
#include "store/services/shell_recorder.h"
#include "toolbox/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Fixture that gives each test a fresh current model and an empty list of index sets. A test works
// in a fixed order: set() makes the index sets, arrayed() builds a variable and its elements over
// them, compile() turns one text into token words on the variable, and
// distribute_compiled_equation() passes those words on to the elements. The static readers then
// copy the results out for comparison.
class Distribution : public ::testing::Test {
protected:
    Shell_Recorder shell;
    Compiler_Array_Hooks saved_hooks{};
    Simulation_Handle model = nullptr;
    Sset_List_Handle sets = nullptr;

    void SetUp() override
    {
        install_small_model();
        install_compiler_model(store_compiler_model());
        // Taken before the store's own hooks go in. One line later it would save those instead,
        // and TearDown could not put back what was there before the test.
        saved_hooks = compiler_array_hooks();
        install_store_array_hooks();
        install_array_store_services();
        set_string_lookup([](StringPtr out, SInt16 list, SInt16 item) { test_string_list_source(list, item, out); });
        model = new_simulation_model();
        // A failure here ends SetUp and skips the test body, but TearDown still runs, which is why
        // both handles start out as nullptr.
        ASSERT_NE(model, nullptr);
        set_simulation_model(model);
        sets = new_sset_list();
    }
    void TearDown() override
    {
        // The current-model setting is cleared first so that it never names a freed model. The
        // sets go after the model, because the arrays in it were built over them.
        set_simulation_model(nullptr);
        dispose_simulation_model(model);
        dispose_sset_list(sets);
        install_compiler_array_hooks(saved_hooks);
        reset_store_services();
        clear_small_model();
        set_string_list_source(nullptr);
        set_string_lookup(nullptr);
    }
    // Makes one dimension, either from labels in order or, with no labels, from a numbered range:
    // set("A", {}, 1, 10) has ten members. Inserting at the current label count appends, so a
    // label's place in the vector is its zero-based element index. The set joins the list that
    // TearDown disposes, so a test does not free it.
    Sset_Handle set(const char *name, std::vector<const char *> labels, SInt32 low = 0, SInt32 high = 0)
    {
        Sset_Handle s = new_sset();
        unprotect_sset(s);
        set_sset_name(s, new_text_handle(name));
        for (const char *l : labels)
            insert_sset_label(s, sset_label_count(s), new_text_handle(l));
        set_sset_low(s, low);
        set_sset_high(s, high);
        append_sset(sets, s);
        return s;
    }
    // The order of dims fixes the order of the indices in array_element_at(). Both are zero-based,
    // and a variable with one dimension passes 0 as the second.
    SInt16 arrayed(const char *name, std::vector<Sset_Handle> dims)
    {
        SInt16 e = create_entity('c', true);
        set_entity_name(entity_at(e), name, SInt16(std::strlen(name)));
        (*entity_at(e))->array_kind = kArrayedEntity;
        Subscript_List list = new_subscript_list(nullptr, 2);
        for (Sset_Handle s : dims)
            append_subscript_dimension(list, s);
        (*entity_at(e))->array_info = new_array_info(list);
        // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void and
        // this one returns the new index.
        EXPECT_TRUE(build_array_elements(e, list, false));
        return e;
    }
    // Returns 1 when the equation is accepted and 0 when it is refused. The allowed list holds the
    // entities the text may refer to, and an arrayed variable is listed by its own index, not by
    // those of its elements.
    short compile(SInt16 e, const char *text, std::vector<short> allowed)
    {
        // Two bytes for each allowed index and two spare, so an empty list still gets a real
        // block. The count passed to compile_equation leaves the spare bytes out.
        Handle h = NewHandle(Size(allowed.size() * 2 + 2));
        for (std::size_t i = 0; i < allowed.size(); ++i)
            std::memcpy(*h + i * 2, &allowed[i], 2);
        short result = compile_equation(text, e, h, long(allowed.size()));
        DisposeHandle(h);
        return result;
    }
    // Returns a copy, so the result stays valid after a later compile or distribution replaces the
    // entity's words.
    static Words words(SInt16 e)
    {
        entity_struct &x = **entity_at(e);
        Words w(static_cast<std::size_t>(x.token_count));
        if (x.tokens)
            std::memcpy(w.data(), *x.tokens, w.size() * sizeof(token_type));
        return w;
    }
    static std::vector<SInt16> inputs(SInt16 e)
    {
        entity_struct &x = **entity_at(e);
        std::vector<SInt16> out(static_cast<std::size_t>(x.input_count));
        if (x.inputs)
            std::memcpy(out.data(), *x.inputs, out.size() * 2);
        return out;
    }
    // Needs an entity that has an equation: the text is read up to its terminating zero with no
    // check for a null handle.
    static std::string text(SInt16 e) { return *(*entity_at(e))->equation; }
};

TEST_F(Distribution, ElementReadsTheMatchingElement)
{
    Sset_Handle region = set("region", {"north", "south", "east"});
    SInt16 pop = arrayed("pop", {region});
    SInt16 b = arrayed("b", {region});
    ASSERT_EQ(compile(b, "pop[region] * 2", {pop}), 1) << shell.alerts.size();
    (*entity_at(b))->defined = 1;
    // The defined mark is set by hand before this call because distribution hands it to the
    // elements along with the words.
    distribute_compiled_equation(make_ref(model, b));
    SInt16 b_north = array_element_at(b, 0, 0);
    SInt16 pop_north = array_element_at(pop, 0, 0);
    // Words stand in postfix order, operands before their operator. The subscripted reference has
    // become a plain reference to pop's north element.
    EXPECT_EQ(show(words(b_north)), show(cat({V(pop_north), C(2), OP(kOpMultiply)})));
    // The input list is resolved as well: it names the element that is read, not the arrayed pop.
    EXPECT_EQ(inputs(b_north), std::vector<SInt16>{pop_north});
    EXPECT_EQ((*entity_at(b_north))->defined, 1);
    EXPECT_EQ((*entity_at(b))->token_count, 0); // a general equation leaves no compiled form
    EXPECT_EQ(show(words(array_element_at(b, 2, 0))), show(cat({V(array_element_at(pop, 2, 0)), C(2), OP(kOpMultiply)})));
}

TEST_F(Distribution, ConstantListGivesEachElementItsValue)
{
    Sset_Handle s = set("s", {"a", "b", "c"});
    SInt16 v = arrayed("v", {s});
    ASSERT_EQ(compile(v, "[4, 0.5, -2]", {}), 1);
    distribute_compiled_equation(make_ref(model, v));
    const char *texts[] = {"4", "0.5", "-2"};
    // The list's values go out in element order, and each element receives its own equation text
    // as well as its own words.
    for (SInt32 i = 0; i < 3; ++i)
        EXPECT_EQ(text(array_element_at(v, i, 0)), texts[i]);
    EXPECT_EQ(show(words(array_element_at(v, 1, 0))), show(R(0.5)));
    EXPECT_EQ(show(words(v)), show(C(0))); // the arrayed entity keeps (0, 0)
}

TEST_F(Distribution, WithoutCompiledEquationOnlyTheDefinedStatePasses)
{
    Sset_Handle s = set("s", {"a", "b"});
    SInt16 v = arrayed("v", {s});
    (*entity_at(v))->defined = 1;
    distribute_compiled_equation(make_ref(model, v));
    EXPECT_EQ((*entity_at(array_element_at(v, 1, 0)))->defined, 1);
    EXPECT_EQ((*entity_at(array_element_at(v, 1, 0)))->token_count, 0);
}

TEST_F(Distribution, TwoDimensionalModelCompilesOnceAndResolvesEveryElement)
{
    Sset_Handle rows = set("A", {}, 1, 10);
    Sset_Handle columns = set("B", {}, 1, 20);
    SInt16 y = arrayed("y", {rows, columns});
    SInt16 x = arrayed("x", {rows, columns});
    EXPECT_EQ(array_element_count(x), 200);
    // The conditional's jump targets lie after subscripted references, which shrink to one word.
    ASSERT_EQ(compile(x, "IF y[A,B] > 0 THEN y[A,B] ELSE y[A,1]", {y}), 1);
    // Copied before distribution, which leaves the arrayed entity without a compiled form to
    // compare against.
    Words general = words(x);
    distribute_compiled_equation(make_ref(model, x));
    for (SInt32 i = 0; i < 10; ++i)
        for (SInt32 j = 0; j < 20; ++j) {
            SInt16 element = array_element_at(x, i, j);
            Words w = words(element);
            ASSERT_EQ(w.size() + 3, general.size()); // three references, one word shorter each
            std::vector<SInt16> refs;
            for (std::size_t k = 0; k < w.size(); ++k) {
                ASSERT_NE(w[k].kind, kTokenSubscriptedValue);
                if (w[k].kind == kTokenValueRef)
                    refs.push_back(w[k].operand);
                if (w[k].kind == kTokenJumpTarget) {
                    // A target may equal the word count: a jump to the end lands just past the
                    // last word.
                    ASSERT_LE(std::size_t(w[k].operand), w.size());
                }
            }
            // The references come in the order condition, THEN, ELSE. The label 1 in y[A,1] is the
            // first member of 1..20, hence index 0 whatever j is: element (3, 4) reads (3, 4), (3,
            // 4) and (3, 0).
            std::vector<SInt16> expected = {array_element_at(y, i, j), array_element_at(y, i, j),
                                            array_element_at(y, i, 0)};
            ASSERT_EQ(refs, expected) << i << "," << j;
        }
    // Each jump target names the word where the same token now stands.
    Words w = words(array_element_at(x, 3, 4));
    // Maps a word position in the general form to its position in an element's form. The extra
    // entry is for a jump to the very end.
    std::vector<long> moved(general.size() + 1, 0);
    long shift = 0;
    for (long at = 0; at <= long(general.size());) {
        // Recorded before the shift grows, because a reference shortens what follows it and not
        // its own start. With a two-word reference at 0, position 0 stays 0 and the next token
        // moves from 2 to 1.
        moved[std::size_t(at)] = at - shift;
        if (at == long(general.size()))
            break;
        // Steps by whole tokens, so that the second word of a longer token is not mistaken for a
        // token of its own.
        long length = token_length(general.data(), long(general.size()), at);
        if (general[std::size_t(at)].kind == kTokenSubscriptedValue)
            ++shift;
        at += length;
    }
    std::size_t targets = 0;
    // Walks both forms one token at a time. The two indices drift apart by one word at each
    // reference, so each advances by the token length in its own form; k adds one less because the
    // loop header supplies the rest.
    for (std::size_t k = 0, gk = 0; k < w.size() && gk < general.size(); ++k) {
        if (general[gk].kind == kTokenJumpTarget) {
            EXPECT_EQ(w[k].operand, moved[std::size_t(general[gk].operand)]);
            ++targets;
        }
        gk += std::size_t(token_length(general.data(), long(general.size()), long(gk)));
        k += std::size_t(token_length(w.data(), long(w.size()), long(k))) - 1;
    }
    // Without this the loop could pass having compared no jump at all.
    EXPECT_GT(targets, 0u);
}

TEST_F(Distribution, SubscriptErrorsAreRefused)
{
    Sset_Handle region = set("region", {"north", "south"});
    SInt16 pop = arrayed("pop", {region});
    SInt16 c = create_entity('c', true);
    set_entity_name(entity_at(c), "c", 1);
    // A fixed label is settled while compiling: south is index 1, so a plain variable gets a
    // direct reference and needs no distribution.
    EXPECT_EQ(compile(c, "pop[south] + 1", {pop}), 1);
    EXPECT_EQ(show(words(c)), show(cat({V(array_element_at(pop, 1, 0)), C(1), OP(kOpAdd)})));
    EXPECT_EQ(compile(c, "pop[west]", {pop}), 0);
    EXPECT_EQ(compile(c, "pop[region]", {pop}), 0); // a set name outside an arrayed entity
    // An arrayed variable named without a subscript does not say which element is meant, so a
    // plain variable cannot read it.
    EXPECT_EQ(compile(c, "pop", {pop}), 0);
}

// A reference fits the variable being defined when its set names appear, in order, among the
// variable's sets; a fixed label beside them stands for one element and uses up none of them.
// Over A[One,Two] (One = Entry_1..Entry_3, Two = Column_1..Column_2): what each equation
// compiles to, and the references of the second element of the defined variable.
TEST_F(Distribution, FixedLabelsBesideSetNamesFitTheDefinedVariable)
{
    Sset_Handle one = set("One", {"Entry_1", "Entry_2", "Entry_3"});
    Sset_Handle two = set("Two", {"Column_1", "Column_2"});
    SInt16 a = arrayed("A", {one, two});
    SInt16 colmin = arrayed("colmin", {two});
    SInt16 rowmax = arrayed("rowmax", {one});
    SInt16 both = arrayed("both", {one, two});
    auto A = [&](SInt32 i, SInt32 j) { return V(array_element_at(a, i, j)); };
    constexpr SInt16 kMax = 1, kMin = 2;
    struct Row {
        SInt16 defined;
        const char *text;
        bool fits;
        Words second; // the second element's words (element 1, or (0, 1) of `both`)
    };
    // The expected words are for the second element. For colmin that is Column_2, so
    // A[Entry_1,Two] becomes A(0, 1); for rowmax it is Entry_2, so A[One,Column_1] becomes A(1,
    // 0).
    const Row rows[] = {
        // A fixed label before a set name.
        {colmin, "MIN(A[Entry_1,Two], A[Entry_2,Two], A[Entry_3,Two])", true,
         cat({A(0, 1), A(1, 1), A(2, 1), CALL(kMin, 3, false)})},
        // After a set name.
        {rowmax, "MAX(A[One,Column_1], A[One,Column_2])", true, cat({A(1, 0), A(1, 1), CALL(kMax, 2, false)})},
        // Beside a set name of a two-dimensional variable, and two fixed labels.
        {both, "A[Entry_3,Two] + A[One,Column_1]", true, cat({A(2, 1), A(0, 0), OP(kOpAdd)})},
        {colmin, "A[Entry_2,Column_1] * A[Entry_3,Two]", true, cat({A(1, 0), A(2, 1), OP(kOpMultiply)})},
        // Set names the defined variable does not have.
        {colmin, "A[One,Column_1]", false, {}},
        {rowmax, "A[Entry_1,Two]", false, {}},
        {colmin, "A[One,Two]", false, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        ASSERT_EQ(compile(row.defined, row.text, {a}), row.fits ? 1 : 0);
        // A refused row is checked by its message alone and must not go on to distribution, since
        // the same variables serve several rows and could still hold an earlier row's words.
        if (!row.fits) {
            EXPECT_EQ(compiler_state().message_list, 1000);
            EXPECT_EQ(compiler_state().message_item, 57);
            continue;
        }
        (*entity_at(row.defined))->defined = 1;
        distribute_compiled_equation(make_ref(model, row.defined));
        // Element (0, 1) of both is Entry_1, Column_2, so its two set names resolve to different
        // indices: A[Entry_3,Two] reads (2, 1) and A[One,Column_1] reads (0, 0).
        SInt16 second = row.defined == both ? array_element_at(both, 0, 1) : array_element_at(row.defined, 1, 0);
        EXPECT_EQ(show(words(second)), show(row.second));
    }
}


// Each row of the expansion of an array built-in's wildcard argument, over P[age,sex] with age
// numbered 1..2 and sex labelled m, f, as share[age,sex] receives it: the references that the
// arrayed entity's one equation holds, and those that element (1, f) gets.
TEST_F(Distribution, ArrayArgumentExpandsByItsSubscriptPair)
{
    Sset_Handle age = set("age", {}, 1, 2);
    Sset_Handle sex = set("sex", {"m", "f"});
    SInt16 p = arrayed("P", {age, sex});
    SInt16 share = arrayed("share", {age, sex});
    SInt16 pop = arrayed("pop", {sex});
    auto P = [&](SInt32 i, SInt32 j) { return array_element_at(p, i, j); };
    // The second word of a subscripted reference: one index for each dimension, where -1 means the
    // index is taken from the element that receives the equation.
    auto S = [](SInt16 first, SInt16 second) { return W(first, second); };
    const SInt16 sub = kTokenSubscriptedValue;
    struct Row {
        const char *text;
        Words general;   // the arrayed entity's compiled words
        Words element;   // share[2,f]'s words after distribution
    };
    // A wildcard is unrolled while compiling, one reference per member, and the call's argument
    // count is the number of references. Where no set name remains, the references are already
    // direct and the elements get the same words. In P[*,sex] the age index is fixed at 0 and 1
    // while sex stays -1, so element (1, 1) reads P(0, 1) and P(1, 1).
    const Row rows[] = {
        {"ARRAYSUM(P[*,*])", cat({V(P(0, 0)), V(P(0, 1)), V(P(1, 0)), V(P(1, 1)), CALL(kBuiltinArraySum, 4, false)}),
         cat({V(P(0, 0)), V(P(0, 1)), V(P(1, 0)), V(P(1, 1)), CALL(kBuiltinArraySum, 4, false)})},
        {"ARRAYSUM(pop[*])", cat({V(array_element_at(pop, 0, 0)), V(array_element_at(pop, 1, 0)), CALL(kBuiltinArraySum, 2, false)}),
         cat({V(array_element_at(pop, 0, 0)), V(array_element_at(pop, 1, 0)), CALL(kBuiltinArraySum, 2, false)})},
        {"ARRAYSUM(P[*,sex])", cat({W(sub, p), S(0, -1), W(sub, p), S(1, -1), CALL(kBuiltinArraySum, 2, false)}),
         cat({V(P(0, 1)), V(P(1, 1)), CALL(kBuiltinArraySum, 2, false)})},
        {"ARRAYSUM(P[*,m])", cat({V(P(0, 0)), V(P(1, 0)), CALL(kBuiltinArraySum, 2, false)}),
         cat({V(P(0, 0)), V(P(1, 0)), CALL(kBuiltinArraySum, 2, false)})},
        {"ARRAYSUM(P[age,*])", cat({W(sub, p), S(-1, 0), W(sub, p), S(-1, 1), CALL(kBuiltinArraySum, 2, false)}),
         cat({V(P(1, 0)), V(P(1, 1)), CALL(kBuiltinArraySum, 2, false)})},
        {"ARRAYSUM(P[1,*])", cat({V(P(0, 0)), V(P(0, 1)), CALL(kBuiltinArraySum, 2, false)}),
         cat({V(P(0, 0)), V(P(0, 1)), CALL(kBuiltinArraySum, 2, false)})},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        // The search is case-sensitive, so the wildcard rows over P do not match and are given p
        // as their input.
        const SInt16 input = std::strstr(row.text, "pop") ? pop : p;
        ASSERT_EQ(compile(share, row.text, {input}), 1);
        // Must come before distribution, while share still holds the general words.
        EXPECT_EQ(show(words(share)), show(row.general));
        (*entity_at(share))->defined = 1;
        distribute_compiled_equation(make_ref(model, share));
        EXPECT_EQ(show(words(array_element_at(share, 1, 1))), show(row.element));
    }
    // Any other pair stands for no reference: the call has too few arguments.
    SInt16 by_sex = arrayed("by_sex", {sex});
    EXPECT_EQ(compile(by_sex, "ARRAYSUM(pop[sex])", {pop}), 0);
    EXPECT_EQ(compiler_state().message_list, 14000);
    // The message item is the built-in's number plus one, which ties the refusal to this function.
    EXPECT_EQ(compiler_state().message_item, kBuiltinArraySum + 1);
}

} // namespace
