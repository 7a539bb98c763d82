// Making the values of sensitivity runs and changing the run count.
#include "engine/sensitivity/sense_values.h"
#include "store/model/sense_setup.h"
#include "toolbox/memory.h"
#include "toolbox/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// Each test starts from a new setup with one equation entry at index 0. Tests change that entry
// through use(), which also recomputes its values, and read the results run by run through
// values(). The run count belongs to the setup and not to the entry, so changing it affects each
// entry.
class SenseValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        setup = new_sense_setup();
        ASSERT_NE(setup, nullptr);
        ASSERT_TRUE(add_sense_entry(setup, 0, kSenseEquation, 0));
    }
    void TearDown() override
    {
        dispose_sense_setup(reinterpret_cast<Handle>(setup));
        // A test may have fixed the tick count with set_test_ticks; that must not carry over into
        // later tests.
        use_real_clock();
    }
    // The length follows the run count at the time of the call, so comparing whole vectors checks
    // the number of runs too.
    std::vector<double> values(SInt16 entry = 0)
    {
        std::vector<double> out;
        for (SInt16 r = 0; r < (*setup)->run_count; ++r)
            out.push_back(sense_select_value(setup, entry, r));
        return out;
    }
    // Writing the fields alone leaves the old values in place; the refill computes new ones. A
    // failed assertion here ends only this helper, and the calling test goes on.
    void use(SInt16 variation, double first, double second, SInt16 seed = 0)
    {
        select_struct *e = sense_entry(setup, 0);
        e->variation = variation;
        e->first = first;
        e->second = second;
        e->seed = seed;
        ASSERT_TRUE(refill_sense_entry(setup, 0));
    }
    Sense_Setup_Handle setup = nullptr;
};

TEST_F(SenseValues, NewSetupHasTheDefaults)
{
    EXPECT_EQ((*setup)->current_page, -1);
    EXPECT_EQ((*setup)->run_count, 3);
    EXPECT_EQ((*setup)->is_reset, 1);
    EXPECT_EQ(sense_select_value(setup, 0, 0), 0.0); // no values yet
    EXPECT_EQ(sense_select_value(nullptr, 0, 0), 0.0);
    EXPECT_EQ(sense_select_value(setup, 5, 0), 0.0);
    EXPECT_EQ(sense_run_count(nullptr), 0);
}

// The step is (second - first) / (runs - 1): 5 for three runs from 10 to 20, and 2.5 for five.
// Changing the run count recomputes the values without a separate refill.
TEST_F(SenseValues, IncrementalSpansStartToEnd)
{
    use(kVariationIncremental, 10, 20);
    EXPECT_EQ(values(), (std::vector<double>{10, 15, 20}));
    ASSERT_TRUE(set_sense_run_count(setup, 2));
    EXPECT_EQ(values(), (std::vector<double>{10, 20}));
    ASSERT_TRUE(set_sense_run_count(setup, 5));
    EXPECT_EQ(values(), (std::vector<double>{10, 12.5, 15, 17.5, 20}));
}

TEST_F(SenseValues, OneRunReadFromADocumentDoesNotDivideByZero)
{
    (*setup)->run_count = 1;
    // The count is written directly because set_sense_run_count refuses 1. With one run the
    // divisor runs - 1 would be 0, so the start value 4 is expected alone.
    ASSERT_TRUE(fill_incremental_values(setup, 0, 4, 9));
    EXPECT_EQ(values(), (std::vector<double>{4}));
}

TEST_F(SenseValues, NormalWithNoDeviationGivesTheMean)
{
    use(kVariationNormal, 7.5, 0, 3);
    EXPECT_EQ(values(), (std::vector<double>{7.5, 7.5, 7.5}));
}

TEST_F(SenseValues, UniformFollowsTheLehmerSteps)
{
    use(kVariationUniform, 0, 1, 1);
    // The first value uses the second state after the seed.
    double s1 = 16807.0;
    // The products stay below 2^53, so fmod on doubles is exact. From seed 1 the states are 16807,
    // 282475249 and 1622650073, which makes v[0] about 0.1315.
    double s2 = std::fmod(16807.0 * s1, 2147483647.0);
    double s3 = std::fmod(16807.0 * s2, 2147483647.0);
    std::vector<double> v = values();
    EXPECT_DOUBLE_EQ(v[0], s2 / 2147483647.0);
    EXPECT_DOUBLE_EQ(v[1], s3 / 2147483647.0);
    use(kVariationUniform, 10, 20, 99);
    for (double x : values()) {
        EXPECT_GE(x, 10);
        EXPECT_LE(x, 20);
    }
}

// A nonzero seed gives the same values at each refill; seed 0 takes its seed from the tick count.
TEST_F(SenseValues, SeedsRepeatAndTickSeedsDiffer)
{
    for (SInt16 kind : {kVariationNormal, kVariationUniform}) {
        use(kind, 5, 2, 1234);
        std::vector<double> once = values();
        use(kind, 5, 2, 1234);
        EXPECT_EQ(values(), once) << kind;
        // Fixed, different ticks are needed here: with the real clock, two quick refills could
        // fall on the same tick and give equal values.
        set_test_ticks(1000);
        use(kind, 5, 2, 0);
        std::vector<double> first = values();
        set_test_ticks(2000);
        use(kind, 5, 2, 0);
        EXPECT_NE(values(), first) << kind;
    }
}

TEST_F(SenseValues, GrowingASeededDistributionKeepsItsFirstValues)
{
    for (SInt16 kind : {kVariationNormal, kVariationUniform}) {
        // The previous kind left the count at 6.
        ASSERT_TRUE(set_sense_run_count(setup, 3));
        use(kind, 5, 2, 77);
        std::vector<double> three = values();
        ASSERT_TRUE(set_sense_run_count(setup, 6));
        std::vector<double> six = values();
        ASSERT_EQ(six.size(), 6u);
        EXPECT_EQ(std::vector<double>(six.begin(), six.begin() + 3), three) << kind;
    }
}

TEST_F(SenseValues, TypedAndPastedRepeatTheLastValueAndShrinkKeepsTheFirst)
{
    ASSERT_TRUE(add_sense_entry(setup, 1, kSenseEquation, 1));
    sense_entry(setup, 0)->variation = kVariationTyped;
    // Asking for the values of a typed entry creates them, with negative infinity marking a run
    // that has no value.
    Handle h = sense_entry_values(setup, 0);
    ASSERT_NE(h, nullptr);
    double *v = reinterpret_cast<double *>(*h);
    EXPECT_EQ(v[1], -std::numeric_limits<double>::infinity()); // unset
    // The pointer goes straight into the handle's block, so it must not be used after the run
    // count changes, which resizes the block.
    v[0] = 1, v[1] = 2, v[2] = 3;
    sense_entry(setup, 1)->variation = kVariationPasted; // no values yet
    ASSERT_TRUE(set_sense_run_count(setup, 5));
    EXPECT_EQ(values(0), (std::vector<double>{1, 2, 3, 3, 3}));
    EXPECT_NE(sense_entry(setup, 1)->values, nullptr);
    EXPECT_EQ(GetHandleSize(sense_entry(setup, 1)->values), 5 * 8);
    ASSERT_TRUE(set_sense_run_count(setup, 2));
    EXPECT_EQ(values(0), (std::vector<double>{1, 2}));
    // Shrinking cuts the block as well: two doubles, 16 bytes.
    EXPECT_EQ(GetHandleSize(sense_entry(setup, 0)->values), 2 * 8);
}

// Counts from 2 to 1000 are accepted, both ends included; a refused count leaves the old one in
// force.
TEST_F(SenseValues, RunCountsOutsideTheRangeAreRefused)
{
    for (SInt16 bad : {SInt16(-1), SInt16(0), SInt16(1), SInt16(1001)}) {
        EXPECT_FALSE(set_sense_run_count(setup, bad)) << bad;
        EXPECT_FALSE(sense_run_count_valid(bad));
    }
    EXPECT_EQ((*setup)->run_count, 3);
    EXPECT_TRUE(set_sense_run_count(setup, 1000));
    EXPECT_TRUE(set_sense_run_count(setup, 2));
}

// The text has just enough digits to read back exactly: 0.1 stays short, a third needs 16 digits,
// and 0.30000000000000004 needs 17 to differ from 0.3.
TEST(SenseValueText, ReadsBackToTheSameDouble)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {{0.1, "0.1"}, {2.5, "2.5"}, {1.0 / 3.0, "0.3333333333333333"}, {-4, "-4"},
                 {1234567.125, "1234567.125"}, {1e-300, "1e-300"}, {0.30000000000000004, "0.30000000000000004"}};
    for (const auto &c : cases) {
        char text[40];
        format_sense_value(c.value, text, sizeof text);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(std::strtod(text, nullptr), c.value);
    }
}

} // namespace

namespace {

// The function answers the index of the first entry that lacks a variation or a value for some
// run, or -1 when none does.
TEST_F(SenseValues, DialogEntriesAndCompleteness)
{
    ASSERT_TRUE(add_sense_entry(setup, 1, kSenseEquation, 1));
    EXPECT_EQ(first_incomplete_sense_entry(setup), 0); // no variation yet
    use(kVariationIncremental, 1, 3);
    EXPECT_EQ(first_incomplete_sense_entry(setup), 1);
    // Runs 0 and 2 are set out of order; the gap at run 1 keeps the entry incomplete until it is
    // filled.
    ASSERT_TRUE(set_typed_sense_value(setup, 1, 0, 8));
    ASSERT_TRUE(set_typed_sense_value(setup, 1, 2, 9));
    EXPECT_FALSE(set_typed_sense_value(setup, 1, 3, 1)); // past the last run
    EXPECT_EQ(first_incomplete_sense_entry(setup), 1);
    ASSERT_TRUE(set_typed_sense_value(setup, 1, 1, 7));
    EXPECT_EQ(first_incomplete_sense_entry(setup), -1);
    EXPECT_EQ(values(1), (std::vector<double>{8, 7, 9}));

    const double pasted[] = {4, 5, 6, 7, 8};
    ASSERT_TRUE(set_pasted_sense_values(setup, 1, pasted, 5)); // beyond run_count: ignored
    EXPECT_EQ(values(1), (std::vector<double>{4, 5, 6}));
    // A shorter paste does not keep the earlier 6 for the third run, so the entry is incomplete
    // again.
    ASSERT_TRUE(set_pasted_sense_values(setup, 1, pasted, 2));
    EXPECT_EQ(first_incomplete_sense_entry(setup), 1);
    EXPECT_EQ(sense_entry(setup, 1)->variation, kVariationPasted);

    ASSERT_TRUE(clear_sense_values(setup, 0));
    EXPECT_EQ(sense_entry(setup, 0)->variation, kVariationNone);
    EXPECT_EQ(sense_entry(setup, 0)->first, 0);
    EXPECT_EQ(first_incomplete_sense_entry(setup), 0);
}

} // namespace
