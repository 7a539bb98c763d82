/*
 * Checks how a compiled equation is read back from its flat array of four-byte words. The tests
 * build such words, copy them into a handle where a reader needs one, and compare the reported
 * positions, values or lengths. Tokens may span several words, so readers must step by token, not
 * by word.
 */
#include "compiler_test_util.h"
#include "engine/compiler/tokens.h"
#include "toolbox/memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The handle holds its own copy of the words; the caller disposes of it.
Handle handle_of(const Words &words)
{
    Handle h = NewHandle(Size(words.size() * sizeof(token_type)));
    std::memcpy(*h, words.data(), words.size() * sizeof(token_type));
    return h;
}

TEST(CompiledEquation, TokenWordIsKindThenOperand)
{
    token_type w{kTokenValueRef, -5};
    unsigned char bytes[4];
    std::memcpy(bytes, &w, 4);
    SInt16 kind, operand;
    std::memcpy(&kind, bytes, 2);
    std::memcpy(&operand, bytes + 2, 2);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(operand, -5);
}

TEST(CompiledEquation, NextListConstantWalksSmallAndRealConstants)
{
    struct Case {
        Words words;
        std::vector<long> positions;
        std::vector<double> values;
    } cases[] = {
        {cat({C(1), C(2), C(3)}), {1, 2, 3, -1}, {1, 2, 3, 3}},
        {cat({C(1), R(2.5), C(3)}), {1, 4, 5, -1}, {1, 2.5, 3, 3}},
        {cat({V(4), C(7)}), {1, 2, -1}, {9, 7, 7}},
    };
    for (const Case &c : cases) {
        Handle h = handle_of(c.words);
        long position = 0;
        double value = 9;
        // position goes in as the last answer and comes out just past the word or constant read:
        // R(2.5) takes three words, so 1 becomes 4. V(4) is no constant and leaves value at 9; at
        // the end position turns to -1 and value stays.
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
            next_list_constant(h, long(c.words.size()), &position, &value);
            EXPECT_EQ(position, c.positions[i]) << show(c.words) << " step " << i;
            EXPECT_EQ(value, c.values[i]) << show(c.words) << " step " << i;
        }
        DisposeHandle(h);
    }
}

TEST(CompiledEquation, ConstantEquationIsOneSmallOrOneRealConstant)
{
    EXPECT_FALSE(is_constant_equation(nullptr, 0));
    EXPECT_EQ(constant_equation_value(nullptr, 0), 0);

    struct Case {
        Words words;
        bool constant;
        double value;
    } cases[] = {
        {C(32767), true, 32767}, {R(0.5), true, 0.5},       {cat({C(1), C(2)}), false, 0},
        {V(3), false, 0},        {cat({R(2), C(1)}), false, 0},
    };
    for (const Case &c : cases) {
        Handle h = handle_of(c.words);
        EXPECT_EQ(is_constant_equation(h, long(c.words.size())), c.constant) << show(c.words);
        EXPECT_EQ(constant_equation_value(h, long(c.words.size())), c.value) << show(c.words);
        DisposeHandle(h);
    }
}

TEST(CompiledEquation, TokenLengthStepsOverTrailingWords)
{
    // Lengths are 3, 2, 3, 2 and 1. W(-2, -2) belongs to the subscripted value at 8 and is no
    // token itself.
    Words w = cat({CALL(24, 2, true), CALL(11, 0, false), R(1.5), W(kTokenSubscriptedValue, 3), W(-2, -2), C(1)});
    long count = long(w.size());
    std::vector<long> starts;
    for (long at = 0; at < count; at += token_length(w.data(), count, at))
        starts.push_back(at);
    EXPECT_EQ(starts, (std::vector<long>{0, 3, 5, 8, 10}));
    // A token cut short by the end of the array never runs past it.
    EXPECT_EQ(token_length(w.data(), 1, 0), 1);
}

} // namespace
