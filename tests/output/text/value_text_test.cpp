/*
 * Checks how numbers and time units become text and how a range of values is rounded for a scale,
 * mostly by tables that pair an input with its expected result. Two helpers run the formatters on
 * a local buffer and return a std::string, so the tables compare characters and not addresses. The
 * time unit test first needs the resources and the startup run specs, and it clears the label it
 * set at its end.
 */
#include "output/pages/graph_pages.h"
#include "output/text/value_text.h"

#include "store/model/simulation_model.h"
#include "toolbox/resources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The buffer starts as "old", so a formatter that wrote nothing would fail the comparison with a
// readable text. The decimals matter with code -1, where 1.5 with one decimal gives "1.5"; code 2
// with the same argument still writes "2.00".
std::string precision_text(double v, SInt16 code, SInt16 decimals = 1)
{
    char text[kValueTextSize] = "old";
    format_precision_text(text, v, code, decimals);
    return text;
}

std::string graph_text(double v, SInt16 code)
{
    char text[kValueTextSize] = "old";
    graph_value_text(text, v, code);
    return text;
}

TEST(ValueText, NumbersByPrecisionCode)
{
    struct Case {
        double value;
        SInt16 code, decimals;
        const char *expected;
    } cases[] = {
        {0.0, 3, 1, "0.000000"},
        {0.005, 3, 1, "5.000000e-03"},
        {12.5, 3, 1, "12.500000"},
        {9999999999.99, 3, 1, "9999999999.990000"},
        {9999999999.996, 3, 1, "1.000000e+10"},
        {-0.25, 3, 1, "-0.250000"},
        {0.25, -1, 2, ".25"},
        {-0.25, -1, 2, "-0.25"},
        {1.5, -1, 1, "1.5"},
        {7.0, -1, 0, "7"},
        {7.4, 0, 1, "7"},
        {3.14159, 1, 1, "3.1"},
        {2.0, 2, 1, "2.00"},
        {2.0, 7, 1, "2.00"}, // an unknown code writes two decimals
        {1.0, 10, 1, "1.000000000000000000e+00"},
        {kNaN, 2, 1, "?"},
        {kInf, 3, 1, "?"},
        {-kInf, -1, 2, "?"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(precision_text(c.value, c.code, c.decimals), c.expected)
            << c.value << " code " << c.code << " decimals " << c.decimals;
}

TEST(ValueText, ExponentFormAboveThreshold)
{
    // 1.25e77 itself keeps its code; anything larger is written in exponent form.
    EXPECT_EQ(precision_text(kExponentThreshold, 2).find('e'), std::string::npos);
    EXPECT_EQ(precision_text(1.3e77, 2), "1.300000000000000093e+77");
    // Code 0 would write no decimals, so the start "-1.30" shows that the threshold is held
    // against the magnitude and not the signed value.
    EXPECT_EQ(precision_text(-1.3e77, 0).substr(0, 5), "-1.30");
}

TEST(ValueText, GraphLabels)
{
    // With code 3 a whole number ends in a point, 5.0 as "5.", but zero is plain "0".
    struct Case {
        double value;
        SInt16 code;
        const char *expected;
    } cases[] = {
        {5.0, 3, "5."},
        {0.0, 3, "0"},
        {0.125, 3, "0.125"},
        {2.5, 1, "2.5"},
        {4.0, 1, "4.0"},
        {4.0, 2, "4.00"},
        {4.6, 0, "5"},
        {1e12, 2, "1e+12."}, // beyond 999999999.995 the free form
        {999999999.99, 2, "999999999.99"},
        {kNaN, 2, "?"},
        {-kInf, 0, "?"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(graph_text(c.value, c.code), c.expected) << c.value << " code " << c.code;
}

TEST(ValueText, NonfiniteLeavesFiniteTextAlone)
{
    char text[kValueTextSize] = "12";
    EXPECT_FALSE(nonfinite_to_text(text, 3.0));
    EXPECT_STREQ(text, "12");
    EXPECT_TRUE(nonfinite_to_text(text, kNaN));
    EXPECT_STREQ(text, "?");
}

TEST(ValueText, TimeUnitNames)
{
    ASSERT_GT(InitResources(), 0) << "the resource file beside the tests";
    ASSERT_TRUE(make_startup_run_specs());
    set_run_time_label("Fortnights");
    const char *expected[] = {"Fortnights", "Hours", "Minutes", "Days", "Weeks", "Months", "Years"};
    for (SInt16 code = 0; code <= 6; ++code) {
        char text[kValueTextSize] = "";
        time_units_text(text, code);
        EXPECT_STREQ(text, expected[code]) << "code " << code;
    }
    // Code 7 lies past the last name, so the buffer must keep what the caller put there.
    char text[kValueTextSize] = "kept";
    time_units_text(text, 7);
    EXPECT_STREQ(text, "kept");
    set_run_time_label("");
}

TEST(NiceScale, RangesOfValues)
{
    struct Case {
        double minimum, maximum, nice_minimum, nice_range;
    } cases[] = {
        {3.7, 47.2, 0, 50},
        {5, 5, 5, 0},
        {3.7, 8.2, 3.5, 5},
        {3.4, 8.3, 3, 6},   // the rounded range would end below the maximum: one more unit
        {-3.7, 2.0, -4, 6},
        {0, 100, 0, 100},
        {0.12, 0.57, 0.1, 0.5},
    };
    for (const Case &c : cases) {
        // No row expects -1, so a result that was not written cannot pass. For 3.7 to 8.2, the
        // start 3.5 plus the range 5 ends at 8.5 and covers the maximum.
        double minimum = -1, range = -1;
        scale_range_to_exponent(c.minimum, c.maximum, &minimum, &range);
        EXPECT_NEAR(minimum, c.nice_minimum, 1e-12) << c.minimum << " .. " << c.maximum;
        EXPECT_NEAR(range, c.nice_range, 1e-12) << c.minimum << " .. " << c.maximum;
    }
}

} // namespace
