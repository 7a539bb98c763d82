// Run-time animation: the needle end of a dial and the level of a stock, and the kinds that take
// part in the stock-and-flow diagram.
#include "diagram/drawing/animation.h"
#include "diagram/tools/hover.h"
#include "tests/diagram/diagram_fixture.h"

#include <cmath>
#include <limits>

namespace {

// Checks the numbers behind the running displays: where a dial needle ends, how high a stock's
// level stands, and where the hover graph puts a value. The first test runs tables of inputs
// through the two functions, with values outside the range, equal bounds and not-a-number among
// them. The second builds objects through the fixture and asks which of them belong to the model
// diagram. The last passes a bare rectangle to the graph function and reads the point back after a
// call has reported success.
class Animation : public DiagramTest {};

TEST_F(Animation, NeedleAndLevelTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Needle {
        const char *what;
        double value, minimum, maximum;
        SInt16 dh, dv;
    };
    // Radius 12: length 11 up to 45 degrees, 10 beyond.
    const Needle needles[] = {
        {"minimum points left", 0, 0, 10, -10, 0},
        {"middle points up", 5, 0, 10, 0, -11},
        {"maximum points right", 10, 0, 10, 10, 0},
        {"below the range stays left", -5, 0, 10, -10, 0},
        {"equal bounds, value above", 3, 2, 2, 10, 0},
        {"equal bounds, value equal", 2, 2, 2, 0, -11},
        {"equal bounds, value below", 1, 2, 2, -10, 0},
        {"not a number points up", nan, 0, 10, 0, -11},
    };
    for (const Needle &n : needles) {
        const Point p = dial_needle_point(12, n.value, n.minimum, n.maximum);
        EXPECT_EQ(p.h, n.dh) << n.what;
        EXPECT_EQ(p.v, n.dv) << n.what;
    }
    // 60 degrees right of up (value 0.8333 of the range) is one pixel shorter than 30 degrees.
    auto length = [](Point p) { return std::hypot(double(p.h), double(p.v)); };
    // The needle sweeps a half circle from left to right, so 120/180 of the range is 120 degrees
    // from the left end, which is 30 right of up; 150/180 is 60 right of up.
    const Point p30 = dial_needle_point(40, 120.0 / 180 * 10, 0, 10), p60 = dial_needle_point(40, 150.0 / 180 * 10, 0, 10);
    // Needle ends are whole pixels, so the measured difference can miss the nominal 1.0 by a
    // fraction; 0.75 leaves room for that.
    EXPECT_NEAR(length(p30) - length(p60), 1.0, 0.75);
    const Point m30 = dial_needle_point(40, 60.0 / 180 * 10, 0, 10), m60 = dial_needle_point(40, 30.0 / 180 * 10, 0, 10);
    EXPECT_NEAR(length(m30) - length(m60), 1.0, 0.75) << "on the left side too";

    struct Level {
        const char *what;
        double value, minimum, maximum;
        SInt16 level;
    };
    // Levels count downwards from top 50 to bottom 100: the middle of the range gives 100 - 50 / 2
    // = 75.
    const Level levels[] = {
        {"below the minimum: empty", -1, 0, 10, 100},
        {"above the maximum: full", 11, 0, 10, 50},
        {"half way", 5, 0, 10, 75},
        {"equal bounds, value equal: half full", 4, 4, 4, 75},
        {"equal bounds, value above: full", 5, 4, 4, 50},
        {"equal bounds, value below: empty", 3, 4, 4, 100},
        {"not a number: half full", nan, 0, 10, 75},
    };
    for (const Level &l : levels)
        EXPECT_EQ(stock_level(50, 100, l.value, l.minimum, l.maximum), l.level) << l.what;
}

TEST_F(Animation, ModelDiagramKinds)
{
    const SInt16 stock = add_entity('s', 50, 50), button = add('N', 80, 80), note = add('t', 100, 100);
    const SInt16 label = add('t', 120, 120);
    // Apart from its place, the serial is what sets this 't' apart from the note, and it takes the
    // object out of the model diagram.
    rec(label).serial = 3;
    EXPECT_TRUE(is_model_diagram_kind(stock));
    EXPECT_FALSE(is_model_diagram_kind(button));
    EXPECT_TRUE(is_model_diagram_kind(note));
    EXPECT_FALSE(is_model_diagram_kind(label));
    EXPECT_FALSE(is_model_diagram_kind(-1));
}

TEST_F(Animation, HoverGraphSkipsWhatCannotBeDrawn)
{
    const Rect r{0, 0, 40, 100};
    Point p{};
    EXPECT_FALSE(hover_graph_point(r, 1, 1.0, 0, 2, 0, &p)) << "no width per point";
    EXPECT_FALSE(hover_graph_point(r, 1, std::numeric_limits<double>::quiet_NaN(), 0, 2, 10, &p));
    EXPECT_FALSE(hover_graph_point(r, 1, std::numeric_limits<double>::infinity(), 0, 2, 10, &p));
    // Five points of 10 pixels give h 50, and 1.0, halfway from 0 to 2, lands halfway down the 40
    // pixels.
    ASSERT_TRUE(hover_graph_point(r, 5, 1.0, 0, 2, 10, &p));
    EXPECT_EQ(p.h, 50);
    EXPECT_EQ(p.v, 20);
    // Row 40 is the rectangle's bottom edge, which lies outside it, so 39 is the lowest row a
    // point may take.
    ASSERT_TRUE(hover_graph_point(r, 0, 0.0, 0, 2, 10, &p));
    EXPECT_EQ(p.v, 39) << "the minimum one pixel higher";
}

} // namespace
