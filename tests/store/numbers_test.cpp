// The number helpers.
#include "store/model/numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Checks the double helpers against tables of inputs and exact results, with no tolerance. bits
// gives the 64-bit pattern of a double, which lets the tests compare values that == cannot tell
// apart: a NaN is unequal even to itself, and 0.0 equals -0.0. The tests share no state and can
// run in any order.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

} // namespace

TEST(Numbers, RandomSeedStepsByTheMinimalStandardGenerator)
{
    // The step is seed * 16807 mod 2147483647. 16807 squared is 282475249, still below the
    // modulus. 2147483646 is the modulus minus 1, so it steps to the modulus minus 16807, which is
    // 2147466840.
    struct {
        double seed, next;
    } const cases[] = {{1, 16807}, {16807, 282475249}, {2147483646, 2147466840}};
    for (const auto &c : cases) {
        double seed = c.seed;
        next_random_seed(&seed);
        EXPECT_EQ(seed, c.next) << "from " << c.seed;
    }
}

TEST(Numbers, NanCodesAndClassification)
{
    // The code sits from bit 37 up: 20 is 0x14, and 0x14 shifted left by 37 is 0x28000000000,
    // added to the quiet NaN 0x7FF8000000000000.
    EXPECT_EQ(bits(make_nan(20)), 0x7FF8028000000000ull);
    EXPECT_EQ(bits(make_nan(276)), bits(make_nan(20))) << "only the low 8 bits count";
    EXPECT_EQ(bits(undefined_value()), kUndefinedBits);
    EXPECT_TRUE(is_undefined(make_nan(kUndefinedNanCode)));
    EXPECT_FALSE(is_undefined(make_nan(21)));
    EXPECT_FALSE(is_undefined(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(bits(plus_infinity()), 0x7FF0000000000000ull);
    EXPECT_EQ(bits(pi_value()), 0x400921FB54442D18ull);

    // 0.5 is expected beside 1.0 in kDoubleOther, while 1.5 and -0.1 are kDoubleFraction, so
    // kDoubleOther does not mean a whole number.
    struct {
        double x;
        int expected;
    } const cases[] = {
        {make_nan(20), kDoubleNan},
        {plus_infinity(), kDoubleInfinite},
        {-plus_infinity(), kDoubleInfinite},
        {1.0, kDoubleOther},
        {0.5, kDoubleOther},
        {0.0, kDoubleOther},
        {std::numeric_limits<double>::denorm_min(), kDoubleOther},
        {1.5, kDoubleFraction},
        {-0.1, kDoubleFraction},
    };
    for (const auto &c : cases)
        EXPECT_EQ(classify_double(c.x), c.expected) << c.x;
}

TEST(Numbers, SubtractionDropsCancellationNoise)
{
    const double p52 = std::ldexp(1.0, 52), p50 = std::ldexp(1.0, 50);
    // The first two differences are both exactly 1. From 2^52 the exponent falls by 52 and 0 is
    // expected; from 2^50 it falls by 50 and the 1 stays.
    struct {
        double a, b, expected;
    } const cases[] = {
        {p52, p52 - 1, 0},  // 52 powers of two lost
        {p50, p50 - 1, 1},  // 50 lost: kept
        {0, 3.5, -3.5},     // a zero operand: plain subtraction
        {3.5, 0, 3.5},
        {5, 3, 2},
        {1.0, 1.0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(subtract_cancel_to_zero(c.a, c.b), c.expected) << c.a << " - " << c.b;
}

TEST(Numbers, RoundingToAMultiple)
{
    EXPECT_EQ(round_to_multiple(7, 2), 8);
    // -7 / 2 is -3.5 and goes to -3, as 3.5 goes to 4 above: halves round towards plus infinity.
    EXPECT_EQ(round_to_multiple(-7, 2), -6);
    EXPECT_EQ(round_to_multiple(0.26, 0.25), 0.25);
    EXPECT_TRUE(std::isnan(round_to_multiple(7, 0))) << "infinity times 0";
    EXPECT_EQ(round_to_multiple(0, 3), 0);
    EXPECT_EQ(bits(round_to_multiple(plus_infinity(), 3)), bits(plus_infinity()));
    EXPECT_EQ(bits(round_to_multiple(make_nan(20), 3)), bits(make_nan(20)));
}

TEST(Numbers, NearMultipleJudgesTheRemaindersMagnitude)
{
    // A remainder just under a whole step is near as well: 0.25 - 1e-9 leaves almost 0.25, not
    // almost 0. A step of 0 gives false.
    struct {
        double a, b;
        bool expected;
    } const cases[] = {
        {10, 0.25, true},
        {10.1, 0.25, false},
        {-0.1, 0.25, false}, // a negative remainder is judged by its size
        {-0.5, 0.25, true},
        {-10.25, 0.25, true},
        {0.25 - 1e-9, 0.25, true},
        {1e-9, 0.25, true},
        {-1e-9, 0.25, true},
        {0.3, -0.25, false},
        {0.5, -0.25, true},
        {1, 0, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(is_near_multiple(c.a, c.b), c.expected) << c.a << " of " << c.b;
}

TEST(Numbers, NextAfterStepsOneDouble)
{
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double max = std::numeric_limits<double>::max();
    struct {
        double x, y;
    } const cases[] = {
        {1, 2}, {1, 0}, {-1, -2}, {-1, 0}, {0, 1}, {0, -1}, {-0.0, 1}, {tiny, 0}, {max, plus_infinity()},
        {plus_infinity(), 0}, {1e300, -1e300},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bits(next_after(c.x, c.y)), bits(std::nextafter(c.x, c.y))) << c.x << " towards " << c.y;
    EXPECT_EQ(next_after(1, 2), 1 + std::numeric_limits<double>::epsilon());
    EXPECT_EQ(next_after(0, 1), tiny) << "from 0: the smallest subnormal";
    EXPECT_EQ(next_after(0, -1), -tiny);
    EXPECT_EQ(next_after(3, 3), 3);
    EXPECT_TRUE(std::isnan(next_after(make_nan(20), 1)));
    // std::nextafter returns NaN if either argument is NaN. Here a NaN target leaves x as it is,
    // so this case cannot go in the table above.
    EXPECT_EQ(next_after(3, make_nan(20)), 3);
}

TEST(Numbers, ExactTextHasTheFewestDigitsThatReadBack)
{
    // min_digits is where the search starts, not a limit: 2020.0078125 needs 11 digits though it
    // starts from 6. One digit is enough for 100000 to read back, so starting at 1 gives 1e+05.
    struct {
        double value;
        int min_digits;
        const char *text;
    } const cases[] = {
        {100000, 6, "100000"},           {100000, 1, "1e+05"},        {0.1, 6, "0.1"},
        {2020.0078125, 6, "2020.0078125"}, {1000.0001, 6, "1000.0001"}, {1.0 / 3, 6, "0.3333333333333333"},
        {1e-4, 6, "0.0001"},             {plus_infinity(), 6, "inf"}, {-2.5, 1, "-2.5"},
    };
    for (const auto &c : cases) {
        char out[32];
        format_double_exact(c.value, c.min_digits, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.value << " from " << c.min_digits << " digits";
    }
}
