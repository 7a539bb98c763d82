// The arithmetic of slider and knob values: rounding to the step, the range texts, the display
// exponent, knob angles both ways and the turning of a knob through its dead zone.
#include "interface/devices/sliders/device_tracking.h"
#include "interface/devices/common/device_values.h"

#include <gtest/gtest.h>

namespace {

// Checks the value arithmetic on plain records, with no window or event loop. Most tests build a
// record here from the defaults plus a range and a step, then compare tables of inputs with the
// expected number, text or angle. A knob sweeps 270 degrees clockwise from 225 at the minimum
// through 0 to 135 at the maximum, and the angles between 135 and 225 are its dead zone. The
// turning tests feed successive pointer angles to one Knob_Turn, which carries state from step to
// step.
Slider_Type device(double min, double max, SInt16 step = 1)
{
    // The record must be zeroed before the defaults go in, because slider_defaults reads
    // lists_links to choose the home value.
    Slider_Type r{};
    slider_defaults(&r);
    min_value(r) = min;
    max_value(r) = max;
    step_digits(r) = step;
    return r;
}

TEST(Device_Values, RoundingFollowsTheStepAndTheMode)
{
    struct Case {
        SInt16 step;
        double value;
        SInt16 mode;
        double expected;
    };
    // Step digits 5 round to tenths, 4 to hundredths, and 1 leaves the value alone. Mode 1 rounds
    // up, -1 down and 0 to the nearest, with a half going away from zero: -0.25 becomes -0.3.
    const Case cases[] = {
        {5, 0.25, 1, 0.3},  {5, 0.25, -1, 0.2}, {5, 0.25, 0, 0.3}, {5, -0.25, 0, -0.3},
        {5, 0.21, 1, 0.3},  {5, 0.29, -1, 0.2}, {4, 0.123, 0, 0.12}, {1, 0.123456789, 0, 0.123456789},
        {1, -7.5, 1, -7.5},
    };
    for (const Case &c : cases) {
        const Slider_Type r = device(-10, 10, c.step);
        EXPECT_DOUBLE_EQ(round_device_value(r, c.value, nullptr, c.mode), c.expected)
            << "step digits " << c.step << ", " << c.value << " mode " << c.mode;
    }
}

TEST(Device_Values, TheShownTextUsesTheDecimalsAndTheExponent)
{
    Slider_Type r = device(0, 5000, 1);
    display_decimals(r) = 2;
    display_exponent(r) = 3;
    std::string text;
    // The exponent 3 divides by 1000 before the two decimals apply, so 2500 reads 2.50.
    round_device_value(r, 2500, &text, 0);
    EXPECT_EQ(text, "2.50");
    round_device_value(r, -0.0, &text, 0);
    EXPECT_EQ(text, "0.00") << "zero is shown unsigned";
    EXPECT_EQ(format_value_plain(-0.0, 1), "0.0");
}

TEST(Device_Values, RangeTextsDependOnTheSpan)
{
    struct Case {
        double max, value;
        const char *text;
    };
    const Case cases[] = {
        {5, 2.46, "2.5"}, {50, 24.6, "25"}, {0.5, 0.246, "0.25"}, {2000000, 1234567, "1.23e+06"},
        {0.05, 0.0246, "0.025"}, {0.00005, 0.0000246, "2.46e-05"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(format_device_value(device(0, c.max), c.value), c.text) << "range 0.." << c.max;
    EXPECT_EQ(format_device_value(device(0, 5), std::numeric_limits<double>::infinity()), "?");
}

TEST(Device_Values, DisplayExponentAndDecimals)
{
    EXPECT_EQ(compute_display_exponent(0.000001, 0.000002, 6), -6);
    EXPECT_EQ(compute_display_exponent(0, 100, 6), 0);
    EXPECT_EQ(compute_display_exponent(0, 5e8, 6), 8);
    // With both ends nonzero the smaller one decides, so 2e7 gives 7; with a minimum of 0 the
    // maximum decides.
    EXPECT_EQ(compute_display_exponent(2e7, 5e8, 6), 7);
    EXPECT_EQ(choose_display_decimals(0, 100, 1, 0, false), 3);
    EXPECT_EQ(choose_display_decimals(0, 1, 1, 0, false), 4);
    EXPECT_EQ(choose_display_decimals(0, 0.5, 1, 0, false), 5);
    EXPECT_EQ(choose_display_decimals(0, 10, 5, 0, false), 1) << "a step of 0.1 shows one decimal";
    EXPECT_EQ(choose_display_decimals(0, 50, 0, 0, true), 1) << "group members follow the maximum";
}

TEST(Knob_Angles, ValuesAndAnglesMapAcrossTheSweep)
{
    const Slider_Type r = device(0, 100);
    // A quarter of the range is 67.5 degrees, and 225 + 67.5 = 292.5 rounds to 293. Values outside
    // the range are held at its ends.
    const std::pair<double, SInt16> to_angle[] = {{0, 225}, {25, 293}, {50, 0}, {100, 135}, {-5, 225}, {150, 135}};
    for (auto [value, angle] : to_angle)
        EXPECT_EQ(knob_angle_for(r, value), angle) << "value " << value;
    const std::pair<SInt16, double> to_value[] = {{200, 0}, {150, 100}, {0, 50}, {225, 0}, {135, 100}};
    for (auto [angle, value] : to_value) {
        Slider_Type k = r;
        device_value_from_position(&k, true, angle);
        EXPECT_NEAR(device_value(k), value, 1e-12) << "angle " << angle;
    }
}

TEST(Knob_Angles, APressInTheDeadZoneStartsAtTheNearerEnd)
{
    EXPECT_EQ(knob_turn_start(200).previous, 225);
    EXPECT_EQ(knob_turn_start(160).previous, 135);
    EXPECT_EQ(knob_turn_start(10).previous, 10);
}

TEST(Knob_Angles, TurningIntoTheDeadZoneStopsAtTheEndUntilThePointerComesBack)
{
    Knob_Turn turn = knob_turn_start(130);
    SInt16 shown = 130;
    // 300 and 80 lie on the sweep again, yet the knob stays at 135 and follows only from 120 on.
    const std::pair<SInt16, SInt16> steps[] = {{170, 135}, {200, 135}, {300, 135}, {80, 135}, {120, 120}, {100, 100}};
    for (auto [mouse, expected] : steps) {
        knob_turn_step(&turn, mouse, &shown);
        EXPECT_EQ(shown, expected) << "mouse at " << mouse;
    }
    Knob_Turn top = knob_turn_start(350);
    EXPECT_TRUE(knob_turn_step(&top, 10, &shown));
    EXPECT_EQ(shown, 10) << "the top of the dial has no dead zone";
    Knob_Turn low = knob_turn_start(230);
    knob_turn_step(&low, 100, &shown);
    EXPECT_EQ(shown, 225) << "past the minimum it stops at the minimum";
}

TEST(Device_Values, AnEmptyRangeNeverDivides)
{
    // Minimum and maximum are equal, so the span to divide by is zero; each conversion must fall
    // back to the minimum's position or value.
    Slider_Type r = device(2, 2);
    EXPECT_EQ(thumb_position_for(r, 2), 0);
    EXPECT_EQ(knob_angle_for(r, 2), 225);
    device_value_from_position(&r, true, 90);
    EXPECT_EQ(device_value(r), 2);
}

TEST(Device_Values, ANewRecordHasTheDefaults)
{
    Slider_Type r{};
    slider_defaults(&r);
    EXPECT_EQ(min_value(r), 0);
    EXPECT_EQ(max_value(r), 1.0);
    EXPECT_EQ(device_value(r), 0);
    EXPECT_EQ(home_value(r), 0);
    EXPECT_EQ(step_digits(r), 1);
    EXPECT_EQ(active(r), 1);
    EXPECT_EQ(aux_code(r), -1);
    EXPECT_EQ(show_range(r), 1);
    EXPECT_EQ(bound_variable(r).container, nullptr);
    lists_links(r) = 1;
    slider_defaults(&r);
    EXPECT_EQ(home_value(r), 1.0) << "a record that lists links starts at home 1";
}

} // namespace
