// The equation view on the listing fixture, without a window: where lines sit and which one a
// point hits, the conversion refused outside 16 bits, clicks of the pointer with and without Shift
// and while a run is paused, Select All with and without Option, Copy of a long graph, the scroll
// steps, and a selection dropped when another tool draws.
#include "tests/dialogs/listing/listing_fixture.h"

#include "diagram/editing/selection.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/tools/tools.h"
#include "dialogs/equation_view/equation_view.h"
#include "engine/kernel/step.h"
#include "shell/windows/generic_window.h"
#include "store/model/prefs.h"
#include "store/services/shell_services.h"
#include "toolbox/scrap/scrap.h"

namespace {

// Drives the equation view through its own calls and checks two selections side by side: the
// selected flag of each listing line and the selection of the matching object in the diagram.
// build makes five variables and the listing; line_of turns an entity into a line index, inside
// turns that index into a window point, and click sends a mouse-down there. Line indexes hold only
// until the listing is built again. Tests change the run state and the current tool freely,
// because TearDown puts both back.
class Equation_View_Test : public ListingTest {
protected:
    void SetUp() override
    {
        ListingTest::SetUp();
        view_mode = 2;
    }
    void TearDown() override
    {
        // Run state and tool are shared by the whole process, so they are reset here even when a
        // test stopped at a failed assertion.
        run_state().state = kRunStopped;
        make_tool_current(kToolPointer);
        ListingTest::TearDown();
    }
    // alpha and beta, a stock fed by a flow, and a graph of 60 points, listed alphabetically.
    void build()
    {
        alpha = var('c', "alpha");
        beta = var('c', "beta");
        tank = var('s', "tank");
        fill = var('f', "fill");
        // Source -1 is a cloud, so the flow has the tank as its only end. The inflow gives the
        // listing a heading line as well.
        pipe(-1, fill, tank);
        effect = var('c', "effect");
        set_points(effect, 60);
        for (SInt16 e : {alpha, beta, tank, fill, effect})
            set_entity_equation(entity_at(e), "1", 1);
        (*(*layer())->specs)->equation_order = kOrderAlphabetical;
        // Must follow the variables, equations and order set above, since the listing is made from
        // them.
        rebuild_equation_view();
        // Five variables take at least five lines, so more than five means that a heading is there
        // too.
        ASSERT_GT(equation_view_line_count(), 5);
    }
    // The first line of the entity, or -1 when it has none. Headings carry a negative entity, so
    // ask only for a real one.
    SInt32 line_of(SInt16 entity)
    {
        for (SInt32 i = 0; i < equation_view_line_count(); ++i) {
            Equation_Line line{};
            equation_view_line(i, &line);
            if (line.entity == entity)
                return i;
        }
        return -1;
    }
    // Answers a copy: changing it selects nothing. Writing to a line goes through
    // equation_view_lines().
    Equation_Line line(SInt32 index)
    {
        Equation_Line l{};
        equation_view_line(index, &l);
        return l;
    }
    // A point in the middle of a line's height, right of the strip.
    Point inside(SInt32 index)
    {
        // Assumes an unscrolled listing, as no scroll origin is subtracted. A line with top 32 and
        // height 16 gives the margin plus 40.
        return Point{SInt16(line(index).top + line(index).height / 2 + drawing_top_margin()), 100};
    }
    std::vector<SInt32> selected_lines()
    {
        // Filled in ascending line order, so comparing with {a, b} relies on alpha being listed
        // before beta, as the alphabetical order ensures.
        std::vector<SInt32> out;
        for (SInt32 i = 0; i < equation_view_line_count(); ++i)
            if (line(i).selected)
                out.push_back(i);
        return out;
    }
    static void click(Point where, UInt16 modifiers = 0, UInt32 when = 1000)
    {
        EventRecord event{};
        event.what = mouseDown;
        event.where = where;
        event.when = when;
        event.modifiers = modifiers;
        equation_view_click(&event);
    }
    bool object_is_selected(SInt16 entity) { return object_selected(object_of(entity)); }
    SInt16 alpha = -1, beta = -1, tank = -1, fill = -1, effect = -1;
};

TEST_F(Equation_View_Test, APointHitsTheLineWhoseRowsHoldItAndNeverTheStrip)
{
    EXPECT_EQ(equation_line_at_point(Point{10, 100}), -1) << "an empty listing";
    build();
    const SInt32 b = line_of(beta);
    ASSERT_GE(b, 0);
    const SInt16 m = drawing_top_margin(); // the top strip above the listing
    // Both edges miss, so a line with top 20 and height 16 is hit from 21 to 35 below the margin.
    // Across, the strip ends at 25: 24 misses and 25 hits.
    const SInt16 top = SInt16(line(b).top + m), bottom = SInt16(line(b).top + line(b).height + m);
    const struct {
        Point where;
        SInt32 expected;
    } cases[] = {
        {Point{SInt16(top + 1), 25}, b},          {Point{SInt16(top + 1), 24}, -1},
        {Point{SInt16(bottom - 1), 300}, b},      {Point{SInt16(top - 1), 300}, b - 1},
        {Point{SInt16(bottom + 1), 300}, b + 1},  {Point{30000, 300}, -1},
        {Point{top, 300}, -1},                    {Point{bottom, 300}, -1}, // the edge between two lines
    };
    for (const auto &c : cases)
        EXPECT_EQ(equation_line_at_point(c.where), c.expected) << c.where.v << ", " << c.where.h;
    // Scrolled by the line's top (2-pixel steps): the line is at the window's top.
    (*(*layer())->specs)->scroll_origin = Point{SInt16(line(b).top / 2), 0};
    // The remainder makes up for the halved origin. A top of 33 gives origin 16, which scrolls 32
    // pixels and leaves the line's top 1 below the margin; the point at 2 is then just inside. An
    // even top leaves 0, and the point is at 1.
    EXPECT_EQ(equation_line_at_point(Point{SInt16(line(b).top % 2 + 1 + m), 100}), b);
}

TEST_F(Equation_View_Test, ListingRectanglesBeyondSixteenBitsAreRefused)
{
    (*(*layer())->specs)->scroll_origin = Point{3, 4};
    Rect r{};
    // Vertical scroll counts in steps of two pixels, horizontal in single pixels: origin 3 takes 6
    // from the top, origin 4 takes 4 from the sides. Left 0 becomes 21 and right 50 becomes 71,
    // with the strip's 25 added.
    ASSERT_TRUE(listing_rect_to_window(&r, 0, 10, 50, 20));
    EXPECT_EQ(r.top, 10 + drawing_top_margin() - 6);
    EXPECT_EQ(r.left, 25 - 4);
    EXPECT_EQ(r.right, 50 + 25 - 4);
    ASSERT_TRUE(listing_rows_to_window(&r, 30, 10, 80, 20));
    EXPECT_EQ(r.left, 30) << "the rows form keeps left and right";
    EXPECT_EQ(r.right, 80);
    // One value too large and one too small for 16 bits. The rectangle still holds the good result
    // from above, so the checks show that a refusal overwrites all four sides.
    for (SInt32 top : {40000, -40000}) {
        EXPECT_FALSE(listing_rect_to_window(&r, 0, top, 10, top + 10));
        EXPECT_EQ(r.top, -32767);
        EXPECT_EQ(r.left, -32767);
        EXPECT_EQ(r.bottom, -32767);
        EXPECT_EQ(r.right, -32767);
    }
}

TEST_F(Equation_View_Test, ClicksSelectLinesWithTheirObjectsAndShiftToggles)
{
    build();
    const SInt32 a = line_of(alpha), b = line_of(beta);
    click(inside(a));
    EXPECT_EQ(selected_lines(), std::vector<SInt32>{a});
    EXPECT_TRUE(object_is_selected(alpha));

    // With Shift the earlier line stays selected, and its object too.
    click(inside(b), shiftKey, 2000);
    EXPECT_EQ(selected_lines(), (std::vector<SInt32>{a, b}));
    EXPECT_TRUE(object_is_selected(beta));

    click(inside(a), shiftKey, 3000);
    EXPECT_EQ(selected_lines(), std::vector<SInt32>{b}) << "Shift on a selected line unselects it";
    EXPECT_FALSE(object_is_selected(alpha));
    EXPECT_TRUE(object_is_selected(beta));

    // A plain click elsewhere keeps only that line; a click below the lines clears all.
    click(inside(a), 0, 4000);
    EXPECT_EQ(selected_lines(), std::vector<SInt32>{a});
    EXPECT_FALSE(object_is_selected(beta));
    // This point lies below the last line, so it hits none.
    click(Point{30000, 100}, 0, 5000);
    EXPECT_TRUE(selected_lines().empty());
    EXPECT_FALSE(object_is_selected(alpha));
}

TEST_F(Equation_View_Test, AClickWhileARunIsPausedChangesNothing)
{
    build();
    for (SInt16 state : {kRunPaused, kRunRunning}) {
        // The pointer is the current tool throughout, so only the run state can hold the click
        // back.
        run_state().state = state;
        click(inside(line_of(alpha)));
        EXPECT_TRUE(selected_lines().empty()) << "run state " << state;
        EXPECT_FALSE(object_is_selected(alpha));
    }
}

TEST_F(Equation_View_Test, SelectAllWithOptionTakesOnlyLinkedVariablesAndNoHeadings)
{
    build();
    // Static because the hook's lambda captures nothing and can still reach it. It is assigned
    // separately, since a static's initialiser runs just once and a repeated test would keep an
    // old index.
    static SInt16 linked = -1;
    linked = tank;
    shell_services().entity_has_dde_link = [](short entity, short key) { return key == -1 && entity == linked; };
    select_all_equation_lines(true);
    // The tank's Inflows heading stays out, although it belongs to the linked variable.
    EXPECT_EQ(selected_lines(), std::vector<SInt32>{line_of(tank)});
    EXPECT_TRUE(object_is_selected(tank));
    EXPECT_FALSE(object_is_selected(alpha));

    select_all_equation_lines(false);
    EXPECT_EQ(selected_lines().size(), size_t(equation_view_line_count())) << "headings too";
    bool heading = false;
    for (SInt32 i : selected_lines())
        heading = heading || line(i).entity < 0;
    // A negative entity marks a heading.
    EXPECT_TRUE(heading) << "the tank's Inflows heading is selected";
    for (SInt16 e : {alpha, beta, tank, fill, effect})
        EXPECT_TRUE(object_is_selected(e)) << entity_name(e);
}

TEST_F(Equation_View_Test, CopyPutsEverySelectedLineWithAllItsGraphPoints)
{
    build();
    const SInt32 graph = line_of(effect), a = line_of(alpha);
    // The flags are set directly, without a click, so the diagram's selection is not touched and
    // the copy has to go by the lines alone.
    equation_view_lines()[graph].selected = 1;
    equation_view_lines()[a].selected = 1;
    copy_equation_lines();
    Handle h = NewHandle(0);
    SInt32 offset = 0;
    const SInt32 size = GetScrap(h, FOUR_CC('T', 'E', 'X', 'T'), &offset);
    ASSERT_GT(size, 0);
    // The length comes from GetScrap, because the scrap's text has no terminating zero to stop at.
    const std::string got(*h, size_t(size));
    DisposeHandle(h);
    // The lines are expected in listing order, whichever was selected first.
    const std::string first = a < graph ? equation_line_text(a, kTextCopy, 0, 0) : equation_line_text(graph, kTextCopy, 0, 0);
    const std::string second = a < graph ? equation_line_text(graph, kTextCopy, 0, 0) : equation_line_text(a, kTextCopy, 0, 0);
    EXPECT_EQ(got, first + "\r\n" + second + "\r\n") << "no terminating zero";
    // The graph's 60 points run from 0 to 59, each with half its x as y, so the last is (59.0,
    // 29.5). A text cut short would lack these or show dots.
    EXPECT_NE(got.find("(53.0, 26.5)"), std::string::npos) << "points past 53 are copied";
    EXPECT_NE(got.find("(59.0, 29.5)"), std::string::npos);
    EXPECT_EQ(got.find("..."), std::string::npos);
}

TEST_F(Equation_View_Test, ScrollStepsCountTwoPixelStepsOverTheListing)
{
    build();
    Scroll_State state{};
    // The requested origin is -5 down and 7 across; the first is raised to 0 and the second kept.
    equation_view_scroll_steps(Rect{0, 0, 400, 600}, Point{-5, 7}, &state);
    EXPECT_EQ(state.v_value, 0) << "never negative";
    EXPECT_EQ(state.h_value, 7);
    EXPECT_EQ(state.content.left, 25);
    EXPECT_EQ(state.content.top, drawing_top_margin() + 1);
    // 15 pixels stay free at the right and bottom: 600 becomes 585 and 400 becomes 385.
    EXPECT_EQ(state.content.right, 585);
    EXPECT_EQ(state.content.bottom, 385);
    EXPECT_GE(state.v_line, 8) << "a line of at least 16 pixels, halved";
    // A page is a whole number of line steps, so paging never stops part of the way through one.
    EXPECT_EQ(state.v_page % state.v_line, 0);
    // Integer division rounds the height down to a multiple of 128 before halving it into steps:
    // 300 gives 256, then 128.
    EXPECT_EQ(state.v_max, equation_listing_height() / 128 * 128 / 2);
    EXPECT_EQ(state.h_max, 552 - 100);
}

TEST_F(Equation_View_Test, TheColourAndDeleteToolsWorkOnTheLinesVariableThenThePointerReturns)
{
    build();
    // A colour other than the default 1, chosen for the tool as the colour palette does.
    const SInt16 colour = 5;
    set_tool_color_index(current_parts().play, kToolColour, UInt8(colour));
    // Starts from a colour that differs from the tool's, so the change can be seen.
    rec(object_of(alpha)).colour_index = 3;
    make_tool_current(kToolColour);
    click(inside(line_of(alpha)));
    EXPECT_EQ(rec(object_of(alpha)).colour_index, colour);
    EXPECT_EQ(current_tool(), kToolPointer) << "the pointer again after the click";

    const SInt32 before = equation_view_line_count();
    // Chosen anew, because the click before gave the pointer back.
    make_tool_current(kToolDelete);
    click(inside(line_of(beta)), 0, 2000);
    EXPECT_FALSE(entity_index_valid(beta)) << "the variable went with its object";
    // Beta has no flows and so no headings, which is why exactly one line goes.
    EXPECT_EQ(equation_view_line_count(), before - 1) << "the listing was built again";
    EXPECT_EQ(line_of(beta), -1);
    // A click below the lines deletes nothing.
    make_tool_current(kToolDelete);
    click(Point{30000, 100}, 0, 3000);
    EXPECT_EQ(equation_view_line_count(), before - 1);
}

TEST_F(Equation_View_Test, DrawingWithAnotherToolDropsTheSelection)
{
    build();
    click(inside(line_of(alpha)));
    ASSERT_TRUE(object_is_selected(alpha));
    // Drawing with the pointer comes first, to show that drawing alone does not clear the
    // selection.
    draw_equation_view();
    EXPECT_EQ(selected_lines().size(), 1u) << "the pointer keeps it";
    make_tool_current(kToolColour);
    // The selection is checked after this draw, with the pointer current again, so going back to
    // the pointer must not restore it.
    draw_equation_view();
    make_tool_current(kToolPointer);
    EXPECT_TRUE(selected_lines().empty());
    EXPECT_FALSE(object_is_selected(alpha));
}

} // namespace
