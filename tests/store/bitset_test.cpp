// The bit set: layout, membership, walking, copying.
#include "store/containers/bitset.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolbox/memory.h"

namespace {

// Lists the members in rising order. The end of the walk is high, which is itself outside the
// set's range and so cannot be mistaken for a member.
std::vector<SInt32> members(const SET *set)
{
    std::vector<SInt32> out;
    for (SInt32 b = bitset_first(set); b != bitset_end(set); b = bitset_next(b, set))
        out.push_back(b);
    return out;
}

} // namespace

// High is low plus the smaller of span and capacity: 3 with span 100 and capacity 40 gives 43. The
// base word is low divided by 32 rounded down, so -1 gives -1 and -40 gives -2. Where span and
// capacity agree, the words are those the range touches: -1 to 8 touches two.
TEST(BitSet, CreateComputesBoundsAndWords)
{
    struct {
        SInt32 low, span, capacity;
        SInt32 high, base_word, word_count;
    } const cases[] = {
        {-1, 10, 10, 9, -1, 2},
        {0, 64, 64, 64, 0, 2},
        {0, 65, 65, 65, 0, 3},
        {5, 10, 10, 15, 0, 1},
        {-40, 8, 8, -32, -2, 1},
        {0, 0, 0, 0, 0, 0},
        {3, 100, 40, 43, 0, 3}, // span above capacity: (40 + 31) / 32 + 1 words
        {3, 10, 40, 13, 0, 3},
    };
    for (const auto &c : cases) {
        SET *set = bitset_create(nullptr, c.low, c.span, c.capacity);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->low, c.low);
        EXPECT_EQ(set->high, c.high) << "low " << c.low;
        EXPECT_EQ(set->base_word, c.base_word) << "low " << c.low;
        EXPECT_EQ(set->word_count, c.word_count) << "low " << c.low << " span " << c.span;
        bitset_dispose(set);
    }
    // A negative span or capacity gives no set.
    EXPECT_EQ(bitset_create(nullptr, 0, -1, -1), nullptr);
}

TEST(BitSet, BitsLandInTheirWords)
{
    // Word 0 of the storage stands for the base word, here -1, so bit b is in word floor(b / 32) +
    // 1.
    SET *set = bitset_create(nullptr, -1, 10, 10);
    bitset_set(-1, set);
    bitset_set(0, set);
    bitset_set(8, set);
    const UInt32 *words = bitset_words(set);
    EXPECT_EQ(words[0], 0x80000000u) << "bit -1 is bit 31 of word 0";
    EXPECT_EQ(words[1], 0x00000101u) << "bits 0 and 8 are in word 1";
    // Low belongs to the range and high does not, so 9 is already outside. Setting such a bit is
    // ignored and testing it gives false.
    bitset_set(9, set); // outside [low, high)
    bitset_set(-2, set);
    EXPECT_FALSE(bitset_test(9, set));
    EXPECT_FALSE(bitset_test(-2, set));
    EXPECT_EQ(members(set), (std::vector<SInt32>{-1, 0, 8}));
    bitset_clear(0, set);
    EXPECT_FALSE(bitset_test(0, set));
    EXPECT_TRUE(bitset_test(8, set));
    bitset_dispose(set);
}

TEST(BitSet, WalkingCrossesWordsAndStopsAtHigh)
{
    SET *set = bitset_create(nullptr, 0, 64, 64);
    EXPECT_TRUE(bitset_is_empty(set));
    EXPECT_EQ(bitset_first(set), 64);
    EXPECT_EQ(bitset_end(set), 64);
    // 31 and 32 are neighbours in different words, and 63 is the last bit of the last word.
    for (SInt32 b : {3, 7, 31, 32, 40, 63})
        bitset_set(b, set);
    EXPECT_EQ(bitset_next(31, set), 32);
    EXPECT_EQ(bitset_next(63, set), 64) << "the next of the last member is high";
    // A start below the range goes to the first member.
    EXPECT_EQ(bitset_next(-100, set), 3);
    EXPECT_EQ(members(set), (std::vector<SInt32>{3, 7, 31, 32, 40, 63}));
    bitset_clear_all(set);
    EXPECT_TRUE(bitset_is_empty(set));
    bitset_dispose(set);

    EXPECT_EQ(bitset_first(nullptr), 0);
    EXPECT_EQ(bitset_next(3, nullptr), 0);
    EXPECT_EQ(bitset_end(nullptr), 0);
    EXPECT_TRUE(bitset_is_empty(nullptr));
    EXPECT_FALSE(bitset_test(0, nullptr));
}

TEST(BitSet, CopyMakesAnEqualSet)
{
    SET *source = bitset_create(nullptr, -1, 70, 70);
    for (SInt32 b : {-1, 3, 40, 68})
        bitset_set(b, source);
    SET *copy = bitset_copy(nullptr, source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->low, -1);
    EXPECT_EQ(copy->high, 69);
    EXPECT_EQ(members(copy), members(source));
    // A null source gives null and leaves the destination to its owner, which still disposes of
    // it.
    EXPECT_EQ(bitset_copy(copy, nullptr), nullptr);
    bitset_dispose(copy);
    bitset_dispose(source);
}

TEST(BitSet, CopyIntoASmallerSetNeverReachesPastItsWords)
{
    // The source starts in the middle of a word; the destination has one word.
    SET *source = bitset_create(nullptr, 20, 60, 60);
    for (SInt32 b : {20, 31, 32, 45, 79})
        bitset_set(b, source);
    SET *dest = bitset_create(nullptr, 0, 32, 32);
    ASSERT_EQ(dest->word_count, 1);
    ASSERT_EQ(bitset_copy(dest, source), dest);
    EXPECT_EQ(dest->low, 20);
    EXPECT_EQ(dest->base_word, 0);
    EXPECT_EQ(dest->high, 32) << "high cut to the bits one word covers";
    EXPECT_EQ(members(dest), (std::vector<SInt32>{20, 31}));
    for (SInt32 b = 32; b < 80; ++b) {
        bitset_set(b, dest); // beyond the words: ignored
        EXPECT_FALSE(bitset_test(b, dest)) << b;
    }
    // A larger destination clears its remaining words.
    SET *wide = bitset_create(nullptr, 0, 200, 200);
    // Bit 150 is in word 4, past the three words that hold the source's range 20 to 79. It would
    // survive a copy that wrote just those three.
    bitset_set(150, wide);
    bitset_copy(wide, source);
    EXPECT_EQ(wide->high, 80);
    EXPECT_EQ(members(wide), (std::vector<SInt32>{20, 31, 32, 45, 79}));
    bitset_dispose(wide);
    bitset_dispose(dest);
    bitset_dispose(source);
}

TEST(BitSet, ReinitialisesAGivenBlockAndFailsCleanly)
{
    SET *set = bitset_create(nullptr, 0, 64, 64);
    bitset_set(5, set);
    // One word fits in a block made for two. The block is reused and cleared, so bit 5 is gone.
    EXPECT_EQ(bitset_create(set, 0, 32, 32), set);
    EXPECT_TRUE(bitset_is_empty(set));
    EXPECT_EQ(bitset_create(set, 0, 1000, 1000), nullptr) << "the block is too small";
    // Creating and copying both need a new block here, and both answer null when it cannot be had.
    memory_fail_after(0);
    EXPECT_EQ(bitset_create(nullptr, 0, 8, 8), nullptr);
    EXPECT_EQ(bitset_copy(nullptr, set), nullptr);
    memory_fail_after(-1);
    bitset_dispose(set);
}
