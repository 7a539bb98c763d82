// The range finder's grid on its 400-pixel axis: steps, snapping to whole numbers or tenths
// aligned to whole numbers, the free position beside an occupied pixel, pulling a value back into
// the axis, and thresholds keeping their pixels when the axis changes.
#include "interface/posters/poster_records.h"
#include "interface/posters/range_finder.h"
#include "store/interface/record_disposal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

const double kNone = std::numeric_limits<double>::quiet_NaN();

struct Grid_Case {
    double low, high;
    SInt16 steps;
    double step;
    SInt16 click;    // a pixel along the axis
    SInt16 snapped;  // where it snaps
    double value;    // the rounded value there
};

TEST(RangeFinder, GridSnapsToWholeNumbersOrTenths)
{
    const Grid_Case cases[] = {
        {0, 100, 100, 4, 41, 40, 10},      // a click 41 pixels along adds 10
        {0, 5, 50, 8, 13, 16, 0.2},        // tenths, 8 pixels apart
        {0, 1000, 400, 1, 123, 123, 308},  // one pixel a step, whole numbers
        {0.35, 10.35, 100, 4, 2, 2, 0.4},  // the grid lies on whole tenths, not on 0.35 + k/10
        {0.35, 10.35, 100, 4, 7, 6, 0.5},
        {-50, 50, 100, 4, 201, 200, 0},
        {0, 0.05, 400, 1, 10, 10, 0.00125}, // spans below 0.1 are not rounded
    };
    for (const Grid_Case &c : cases) {
        const Range_Axis axis{c.low, c.high};
        SCOPED_TRACE(testing::Message() << c.low << ".." << c.high << " click " << c.click);
        EXPECT_EQ(grid_steps(axis), c.steps);
        EXPECT_DOUBLE_EQ(grid_step(axis), c.step);
        EXPECT_EQ(snap_pixel(axis, c.click), c.snapped);
        EXPECT_TRUE(pixel_on_grid(axis, c.snapped));
        EXPECT_NEAR(pixel_value(axis, c.snapped, true), c.value, 1e-9);
        EXPECT_EQ(value_pixel(axis, c.value), c.snapped);
    }
    // Every grid line of 0..5 is a tenth.
    const Range_Axis tenths{0, 5};
    for (SInt16 p = 0; p <= 400; p = SInt16(p + 8)) {
        const double v = pixel_value(tenths, p, true);
        EXPECT_NEAR(v * 10, std::round(v * 10), 1e-9) << p;
    }
}

TEST(RangeFinder, FreePositionStepsAwayFromOccupiedPixels)
{
    const Range_Axis axis{0, 100};
    const std::vector<double> flags = {10, 11, 20};
    // A click on a flag's pixel (40) finds the next free grid pixel past 10 and 11.
    EXPECT_EQ(free_flag_position(axis, flags, kNone, 40, 40), 48);
    // A free pixel is taken as it is.
    EXPECT_EQ(free_flag_position(axis, flags, kNone, 60, 60), 60);
    // Dragging the flag at 20 onto 10's pixel from the right stops at the nearest free pixel
    // towards where the drag began.
    EXPECT_EQ(free_flag_position(axis, flags, 20, 40, 80), 48);
    // Dragging the flag at 10 leftwards onto 20 from the left stops before it.
    EXPECT_EQ(free_flag_position(axis, flags, 10, 80, 0), 76);
    // Its own pixel is free for the flag that is dragged.
    EXPECT_EQ(free_flag_position(axis, flags, 20, 80, 80), 80);
    // At the top of the axis the search turns back.
    EXPECT_EQ(free_flag_position(axis, {100}, kNone, 400, 400), 396);
    // No free pixel at all: the start.
    std::vector<double> full;
    for (int v = 0; v <= 100; ++v)
        full.push_back(v);
    EXPECT_EQ(free_flag_position(axis, full, kNone, 40, 12), 12);
}

TEST(RangeFinder, ValueBeyondTheAxisIsPulledOneStepIn)
{
    const Range_Axis axis{0.35, 10.35};
    double below = 0.3; // the grid's first line (pixel 0 snaps to -2, 0.3) lies under low
    const SInt16 p = pull_into_range(axis, {}, kNone, &below, -2, 100);
    EXPECT_EQ(p, 2);
    EXPECT_NEAR(below, 0.4, 1e-9);
    double above = 10.4;
    const SInt16 q = pull_into_range(axis, {}, kNone, &above, 402, 100);
    EXPECT_EQ(q, 398);
    EXPECT_NEAR(above, 10.3, 1e-9);
}

TEST(RangeFinder, ThresholdsKeepTheirPixelsWhenTheAxisChanges)
{
    Handle poster = new_poster(); // 0..100 with a rising threshold at 0
    ASSERT_NE(poster, nullptr);
    ASSERT_TRUE(add_threshold(poster, kRising, 50));
    ASSERT_TRUE(add_threshold(poster, kFalling, 50));
    ASSERT_TRUE(add_threshold(poster, kFalling, 75));
    rescale_thresholds(poster, 0, 200);
    EXPECT_EQ(poster_high(poster), 200);
    EXPECT_NE(threshold_at(poster, kRising, 100), nullptr);
    EXPECT_NE(threshold_at(poster, kFalling, 100), nullptr);
    EXPECT_NE(threshold_at(poster, kFalling, 150), nullptr);
    EXPECT_NE(threshold_at(poster, kRising, 0), nullptr);
    EXPECT_EQ(tab_value(threshold_tab_at(poster, kFalling, 150)), 150);
    // Narrowing again (the low end moves up) visits from the top and keeps the order.
    rescale_thresholds(poster, 100, 200);
    const std::vector<double> values = poster_flag_values(poster);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], 100);
    EXPECT_EQ(values[1], 150);
    EXPECT_EQ(values[2], 175);
    dispose_poster_records(poster);
}

} // namespace
