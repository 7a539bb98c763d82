/*
 * Checks how a graph page is laid out and drawn: label sizes, legend slots, time label, footer
 * icons, bar and scatter plots, and the comments recorded in a picture. Tests that draw build the
 * page through the fixture, open the off-screen world and then call draw_graph_page, after which
 * they probe single pixels or compare the whole world with a stored image. Tests of rectangles and
 * label text alone skip the world. Expected coordinates are worked out from the pad's rectangle,
 * so changing a pad's size changes the numbers that follow.
 */
#include "tests/output/graphs/graph_fixture.h"

#include "output/graphs/curve_scaling.h"
#include "output/graphs/graph_axes.h"
#include "output/graphs/graph_page.h"
#include "output/text/value_text.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/pictures/pict.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

using Graph_Page = Graph_Fixture;

// At 492 wide the label size is 9, between the steps at 450 and 650; the literal coordinates in
// the tests using this pad depend on it.
constexpr Rect kReferencePad{0, 0, 282, 492};

// Calls f with 0 to n - 1. A plain function pointer is enough because the lambdas passed in
// capture nothing.
std::vector<double> series(int n, double (*f)(double))
{
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        v.push_back(f(i));
    return v;
}

// Three curves over two stored runs: a growing stock in both runs and its flow in the second.
void make_time_graph(Graph_Fixture &f, Graph_Page *self)
{
    (void)f;
    self->make_page(kReferencePad);
    const SInt16 stock = self->add_variable("Population", 's',
                                            {series(41, [](double i) { return 100 * std::exp(i / 40); }),
                                             series(41, [](double i) { return 100 + 3 * i; })});
    const SInt16 flow = self->add_variable("births_per_year", 'f', {series(41, [](double i) { return 10 + 5 * std::sin(i / 6); })});
    self->add_curve(stock, 0, 1);
    self->add_curve(stock, 1, 1);
    self->add_curve(flow, 0, 1);
    // The axis runs from 0 to 40 to match the 41 points of each series, one per time unit.
    graph_axis_from(self->graph()) = 0;
    graph_axis_to(self->graph()) = 40;
    graph_time_base(self->graph()) = 6; // years
    self->prepare(41);
}

TEST_F(Graph_Page, LabelSizeGrowsWithThePadWidth)
{
    // The widths come in pairs on either side of each step, so a limit shifted by one pixel fails.
    struct Case {
        SInt16 width, size;
    } cases[] = {{449, 6}, {450, 9}, {649, 9}, {650, 12}, {849, 12}, {850, 16}};
    for (const Case &c : cases) {
        make_page(Rect{0, 0, 282, c.width});
        EXPECT_EQ(graph_label_size(page), c.size) << "width " << c.width;
        // make_page would overwrite these handles on the next pass. They are set to null so
        // TearDown does not dispose them again.
        DisposeHandle(page);
        DisposeHandle(pad);
        page = pad = nullptr;
    }
}

TEST_F(Graph_Page, TimeGraphOfThreeCurvesOverTwoRuns)
{
    make_time_graph(*this, this);
    open_world();
    draw_graph_page(page);
    expect_golden("time_graph");

    // Geometry: label size 9, the axes on the plot area, the time labels under it.
    EXPECT_EQ(graph_label_size(page), 9);
    EXPECT_TRUE(graph_labels_fit(page));
    EXPECT_TRUE(ink(85, 100)) << "vertical axis at the plot's left";
    EXPECT_TRUE(ink(300, 232)) << "horizontal axis at the plot's bottom";
    char unit[kValueTextSize] = "";
    time_units_text(unit, 6);
    // TextWidth measures in the port's current font, so size and face must be set before the width
    // is taken; open_world has already chosen the typeface.
    TextSize(9);
    TextFace(bold);
    const SInt16 w = TextWidth(unit, 0, SInt16(std::strlen(unit)));
    // The label is centred between the plot's left edge at 85 and the pad's right edge at 492,
    // then moved 2 left: a text 40 wide gives 537 / 2 = 268, so 266.
    EXPECT_EQ(time_label_x(page), (492 + 85 - w) / 2 - 2);
    const Rect unit_rect = time_label_rect(page);
    EXPECT_EQ(unit_rect.bottom, 282 - 23 + 2);
    EXPECT_EQ(unit_rect.top, unit_rect.bottom - 9 - 2);
    // Legend slots of (W - 35) / 3 = 152 pixels from L + 28.
    for (SInt16 i = 0; i < 3; ++i) {
        const Rect r = legend_item_rect(page, i);
        // The left edges come to 27, 179 and 331.
        EXPECT_EQ(r.left, 28 + i * 152 - 1) << "legend item " << i;
        EXPECT_EQ(r.bottom, 9 + 7);
    }
    EXPECT_EQ(legend_text_size(), 9);
    // The first two curves share one scale: a bracket joins their numbers at x = L + 9 + 6.
    int bracket = 0;
    for (int v = 25; v < 232; ++v)
        bracket += ink(15, v);
    EXPECT_GT(bracket, 10);
}

TEST_F(Graph_Page, BarGraph)
{
    make_page(kReferencePad);
    graph_bar_graph(graph()) = 1;
    const SInt16 a = add_variable("Stock_A", 's', {series(11, [](double i) { return 2 + i; })});
    const SInt16 b = add_variable("Stock_B", 's', {series(11, [](double i) { return 8 - 0.5 * i; })});
    add_curve(a, 0, 1);
    add_curve(b, 0, 1);
    graph_curve_numbers(graph()) = 0;
    prepare(11);
    open_world();
    draw_graph_page(page);
    expect_golden("bar_graph");
    const Rect plot = plot_rect(page);
    // The bars are looked for at one and two thirds of the plot's width. The series end at 2 + 10
    // = 12 and 8 - 5 = 3, so the second bar fills about a quarter of the height and leaves the
    // plot blank near its top.
    const SInt16 step = SInt16((plot.right - plot.left) / 3);
    EXPECT_TRUE(ink(plot.left + step, plot.bottom - 5)) << "bar 1 stands on the zero line";
    EXPECT_TRUE(ink(plot.left + 2 * step, plot.bottom - 5));
    EXPECT_FALSE(ink(plot.left + 2 * step, plot.top + 10)) << "bar 2 ends at 3 of 12";
}

TEST_F(Graph_Page, ScatterGraphWithMarkersAndLines)
{
    make_page(kReferencePad);
    graph_scatter(graph()) = 1;
    // The document's graph options: markers and lines.
    static Handle play, play_prefs;
    // The handles are static so that the lambda below can reach them without capturing anything.
    play = NewHandleClear(64);
    play_prefs = Handle(new_play_prefs());
    const auto saved_services = story_services();
    story_services().document_prefs = [](Handle record) -> Handle { return record == play ? play_prefs : nullptr; };
    current_parts().play = play;
    set_graph_option_flags(play, 3);
    // Cosine against sine traces an ellipse around (50, 20). The last angle is 29 / 5 = 5.8, just
    // short of a full turn of about 6.28, so the loop stays slightly open.
    const SInt16 prey = add_variable("Prey", 'c', {series(30, [](double i) { return 50 + 30 * std::cos(i / 5); })});
    const SInt16 hunters = add_variable("Hunters", 'c', {series(30, [](double i) { return 20 + 10 * std::sin(i / 5); })});
    add_curve(prey, 0, 1);
    add_curve(hunters, 0, 1);
    prepare(30);
    open_world();
    draw_graph_page(page);
    // The play handle and the services are put back before the handles are disposed, so nothing
    // still refers to them, and before the checks.
    current_parts().play = nullptr;
    story_services() = saved_services;
    dispose_document_prefs(play_prefs);
    DisposeHandle(play);
    expect_golden("scatter_graph");
    const Rect square = plot_rect(page);
    EXPECT_NEAR(square.right - square.left, square.bottom - square.top, 1);
}

TEST_F(Graph_Page, ShortPadDrawsNoLabels)
{
    make_page(Rect{0, 0, 60, 492});
    const SInt16 e = add_variable("Level", 'c', {series(5, [](double i) { return i; })});
    add_curve(e, 0, 1);
    prepare(5);
    EXPECT_FALSE(graph_labels_fit(page));
    open_world();
    draw_graph_page(page);
    // Labels that do not fit must leave no mark where the legend item would be.
    const Rect r = legend_item_rect(page, 0);
    int legend_ink = 0;
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h)
            legend_ink += ink(h, v);
    EXPECT_EQ(legend_ink, 0);
}

TEST_F(Graph_Page, GoneVariableKeepsItsLegendPlaceEmpty)
{
    make_page(kReferencePad);
    const SInt16 e = add_variable("Level", 'c', {series(5, [](double i) { return i; })});
    add_curve(e, 0, 1);
    add_curve(e, 0, 1);
    prepare(5);
    // Points the first curve at an index for which this test created no entity, as if its variable
    // had been deleted.
    curve_variable(graph_curve(graph(), 0)).index = 77;
    const Rect gone = legend_item_rect(page, 0);
    EXPECT_TRUE(gone.left == 0 && gone.right == 0);
    const Rect kept = legend_item_rect(page, 1);
    // The width is still shared between two curves: 457 / 2 = 228, so the left edge is 255. Had
    // the gone curve been dropped from the count, it would be 27.
    EXPECT_EQ(kept.left, 28 + (492 - 35) / 2 - 1) << "the second curve keeps its slot";
    // The old text shows that legend_text leaves the string untouched for a gone variable.
    std::string text = "old";
    legend_text(page, 0, &text);
    EXPECT_EQ(text, "old");
    legend_text(page, 1, &text);
    EXPECT_EQ(text, "2: Level");
}

TEST_F(Graph_Page, FooterIconRectanglesFromTheBottomLeft)
{
    // The pad lies away from the origin so that offsets from its left and bottom edges show: icon
    // 1 starts at 20 + 20 = 40, and the icons end at 292 - 2 = 290.
    make_page(Rect{10, 20, 292, 512});
    struct Case {
        SInt16 n, left, right, top;
    } cases[] = {{1, 40, 56, 274}, {2, 93, 109, 274}, {5, 75, 92, 280}, {6, 39, 55, 274},
                 {7, 57, 73, 274}, {8, 129, 145, 274}, {9, 111, 127, 274}};
    for (const Case &c : cases) {
        const Rect r = footer_icon_rect(page, c.n);
        EXPECT_EQ(r.left, c.left) << c.n;
        EXPECT_EQ(r.right, c.right) << c.n;
        EXPECT_EQ(r.top, c.top) << c.n;
        EXPECT_EQ(r.bottom, 290) << c.n;
    }
    // A number without an icon here gives an empty rectangle.
    const Rect other = footer_icon_rect(page, 3);
    EXPECT_TRUE(other.left == 0 && other.right == 0);
    EXPECT_TRUE(sense_icon_fits(page));
}

TEST_F(Graph_Page, RecordedPictureBracketsEachCurveAsAPolygon)
{
    make_time_graph(*this, this);
    open_world();
    const Rect frame{0, 0, 282, 492};
    PicHandle picture = OpenPicture(&frame);
    ASSERT_NE(picture, nullptr);
    draw_graph_page(page);
    ClosePicture();
    // Short comments (opcode 0x00A0) of kinds 160 and 161, one pair per curve.
    const UInt8 *data = reinterpret_cast<const UInt8 *>(*reinterpret_cast<Handle>(picture));
    const Size size = GetHandleSize(reinterpret_cast<Handle>(picture));
    int begins = 0, ends = 0;
    // Opcodes in a version 2 picture start on even offsets, hence the step of 2. The bytes 00 A0
    // 00 A0 are a short comment of kind 160, a beginning, and 00 A0 00 A1 one of kind 161, an end.
    // The bound keeps data[i + 3] inside the block.
    for (Size i = 0; i + 4 <= size; i += 2) {
        if (data[i] == 0x00 && data[i + 1] == 0xA0 && data[i + 2] == 0x00) {
            begins += data[i + 3] == 0xA0;
            ends += data[i + 3] == 0xA1;
        }
    }
    EXPECT_EQ(begins, 3);
    EXPECT_EQ(ends, 3);
    KillPicture(picture);
}

} // namespace
