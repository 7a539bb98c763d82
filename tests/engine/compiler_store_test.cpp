// The compiler over the model store's own entity table.
#include "compiler_test_util.h"
#include "engine/compiler/compiler.h"
#include "engine/compiler/string_lists.h"
#include "small_model.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Each test gets a new, empty model of the real store, made current so that entities are created
// in it and the compiler finds them there. The small model supplies the message texts and the
// table of built-in functions.
class CompilerOverStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        install_small_model(); // texts and built-in table
        // Comes after install_small_model so that the store's table is the one the compiler works
        // on.
        install_compiler_model(store_compiler_model());
        // The store's lookup takes the output first and the test source takes it last, so the
        // lambda reorders the arguments.
        set_string_lookup([](StringPtr out, SInt16 list, SInt16 item) { test_string_list_source(list, item, out); });
        model = new_simulation_model();
        ASSERT_NE(model, nullptr);
        set_simulation_model(model);
    }
    void TearDown() override
    {
        // The model is detached before it is disposed, so that the current model is never one
        // already freed.
        set_simulation_model(nullptr);
        dispose_simulation_model(model);
        clear_small_model();
        set_string_list_source(nullptr);
        set_string_lookup(nullptr);
    }
    // Uses EXPECT because ASSERT returns without a value and cannot stand in a function that
    // returns the index.
    SInt16 make(UInt8 kind, const char *name)
    {
        SInt16 e = create_entity(kind, true);
        EXPECT_GE(e, 0);
        EXPECT_TRUE(set_entity_name(entity_at(e), name, SInt16(std::strlen(name))));
        return e;
    }
    // Copies a handle of packed 16-bit entity numbers into a vector; a null handle gives an empty
    // list whatever the count.
    static std::vector<short> list(Handle h, SInt16 count)
    {
        std::vector<short> out;
        for (SInt16 i = 0; h && i < count; ++i) {
            SInt16 v;
            std::memcpy(&v, *h + i * 2, 2);
            out.push_back(v);
        }
        return out;
    }
    short compile(SInt16 e, const char *text, std::vector<short> allowed)
    {
        // Two spare bytes keep the block from having size 0 when nothing is allowed. The handle
        // belongs to this helper, which disposes it after the call.
        Handle h = NewHandle(Size(allowed.size() * 2 + 2));
        for (std::size_t i = 0; i < allowed.size(); ++i) {
            SInt16 v = allowed[i];
            std::memcpy(*h + i * 2, &v, 2);
        }
        short result = compile_equation(text, e, h, long(allowed.size()));
        DisposeHandle(h);
        return result;
    }
    Simulation_Handle model = nullptr;
};

TEST_F(CompilerOverStore, StoresTextWordsAndLinksInTheEntityRecords)
{
    SInt16 conv = make('c', "conv");
    // The name holds a return character, yet BIRTH_RATE in the equation finds it: case is ignored
    // and an underscore matches the return. Messages show it as Birth_Rate.
    SInt16 a = make('c', "Birth\rRate");
    SInt16 b = make('c', "b");
    ASSERT_EQ(compile(conv, "BIRTH_RATE * DELAY(b, 2)", {a, b}), 1);
    entity_struct &x = **entity_at(conv);
    EXPECT_STREQ(*x.equation, "BIRTH_RATE * DELAY(b, 2)");
    // The 24 characters of the text, without the terminating zero.
    EXPECT_EQ(x.equation_length, 24);
    Words words(static_cast<std::size_t>(x.token_count));
    std::memcpy(words.data(), *x.tokens, words.size() * sizeof(token_type));
    // Words are in postfix order: a, then both arguments of DELAY, its call with an argument count
    // of 2, and the multiplication last.
    EXPECT_EQ(show(words), show(cat({V(a), V(b), C(2), CALL(24, 2, true), OP(kOpMultiply)})));
    EXPECT_EQ(list(x.inputs, x.input_count), (std::vector<short>{a, b}));
    // Links are kept on both sides: b is an input of conv, and conv is a dependent of b.
    EXPECT_EQ(list((**entity_at(b)).dependents, (**entity_at(b)).dependent_count), (std::vector<short>{conv}));
    EXPECT_TRUE(entity_is_constant_equation(b) == false);

    // A refusal leaves the record as it was.
    EXPECT_EQ(compile(conv, "b", {a, b}), 0);
    EXPECT_EQ(compiler_state().message_item, 1);
    EXPECT_STREQ(compiler_state().compile_message, "The equation does not use Birth_Rate.");
    EXPECT_STREQ(*(**entity_at(conv)).equation, "BIRTH_RATE * DELAY(b, 2)");

    ASSERT_EQ(compile(b, "1/4", {}), 1);
    EXPECT_TRUE(entity_is_constant_equation(b));
    // The division is carried out while compiling, so the stored equation already counts as the
    // constant 0.25.
    EXPECT_EQ(entity_constant_equation_value(b), 0.25);
}

TEST_F(CompilerOverStore, NameSearchFollowsRenamedAndNewEntities)
{
    SInt16 conv = make('c', "conv");
    SInt16 a = make('c', "alpha");
    ASSERT_EQ(compile(conv, "alpha", {a}), 1);
    ASSERT_TRUE(set_entity_name(entity_at(a), "beta", 4));
    // The allowed list still holds the entity, so the refusal comes from the name: after the
    // rename, alpha no longer finds anything.
    EXPECT_EQ(compile(conv, "alpha", {a}), 0);
    EXPECT_EQ(compiler_state().message_item, 12);
    EXPECT_EQ(compile(conv, "BETA", {a}), 1);
    SInt16 g = make('c', "gamma");
    EXPECT_EQ(compile(conv, "gamma", {g}), 1);
    delete_entity(g);
    EXPECT_EQ(compile(conv, "gamma", {}), 0);
    EXPECT_EQ(compiler_state().message_item, 12);
    // Of two entities of one name the first is found, and the second once the first is renamed.
    SInt16 d1 = make('c', "delta"), d2 = make('c', "delta");
    EXPECT_EQ(compile(conv, "delta", {d1}), 1);
    // Allowing d2 does not help while d1 answers to delta: the name is resolved first and the
    // entity found is then checked against the list.
    EXPECT_EQ(compile(conv, "delta", {d2}), 0);
    ASSERT_TRUE(set_entity_name(entity_at(d1), "epsilon", 7));
    EXPECT_EQ(compile(conv, "delta", {d2}), 1);
    EXPECT_EQ(compile(conv, "epsilon", {d1}), 1);
    // Another model's table is looked up afresh.
    Simulation_Handle other = new_simulation_model();
    // The new model must be current before make is called, since entities are created in the
    // current model.
    set_simulation_model(other);
    SInt16 c2 = make('c', "conv"), z = make('c', "zeta");
    EXPECT_EQ(compile(c2, "zeta", {z}), 1);
    EXPECT_EQ(compile(c2, "delta", {}), 0);
    // Switches back before the other model is disposed; the compile after it shows that names of
    // the first model are found again.
    set_simulation_model(model);
    dispose_simulation_model(other);
    EXPECT_EQ(compile(conv, "delta", {d2}), 1);
}

TEST_F(CompilerOverStore, CycleTimeModeComesFromTheRunSpecs)
{
    SInt16 conv = make('c', "conv");
    SInt16 stock = make('s', "stock");
    EXPECT_EQ(compile(conv, "BATCHCOUNT(stock)", {stock}), 0);
    // The same text and stock are refused before this flag is set and accepted after it, so the
    // mode is read anew for each compile.
    current_run_specs()->run_flags |= kRunCycleTime;
    EXPECT_EQ(compile(conv, "BATCHCOUNT(stock)", {stock}), 1);
}

} // namespace
