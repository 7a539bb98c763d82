// Presses on a graph page in its pad's window, through the program's own tables: the pointer on a
// legend item selects that curve alone, the colour tool recolours it, the delete tool released on
// the item deletes it (released elsewhere nothing), and Edit Select All and Clear on the page.
#include "tests/output/output_session.h"

#include "diagram/tools/tools.h"
#include "output/graphs/graph_clicks.h"
#include "output/graphs/graph_page.h"
#include "output/pads/pad_clicks.h"
#include "output/pads/pad_windows.h"
#include "output/pages/graph_pages.h"
#include "output/pages/page_records.h"
#include "shell/program/event_loop.h"
#include "store/document/document_tree.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "toolbox/testing/test_driver.h"

namespace {

class Graph_Clicks : public Output_Session {
protected:
    void SetUp() override
    {
        Output_Session::SetUp();
        open();
        run_loop_until_idle();
        pad = new_pad(kGraphPad);
        ASSERT_NE(pad, nullptr);
        page = pad_current_page(pad);
        Graph_Type &g = graph_of(page);
        graph_curves(g) = NewHandleClear(2 * sizeof(Curve_Type));
        graph_curve_count(g) = 2;
        SInt16 made = 0;
        Simulation_Handle model = current_simulation_model();
        for (SInt16 e = first_entity_index(model); e != entity_index_end(model) && made < 2; e = next_entity_index(model, e)) {
            Entity_Handle h = entity_handle(model, e);
            if (!h || (*h)->kind != 's')
                continue;
            Curve_Type &c = graph_curve(graph_of(page), made);
            init_curve(c);
            curve_variable(c) = Model_Index{model, e};
            curve_colour(c) = SInt16(made + 1);
            ++made;
        }
        ASSERT_EQ(made, 2) << "the example has two stocks";
        w = pad_own_window(pad);
        MoveWindow(w, 40, 80, true);
        SizeWindow(w, 492, 282, true);
        pad_of(pad).rect = Rect{0, 0, 282, 492};
        show_pad(pad, false);
        run_loop_until_idle();
    }
    void TearDown() override
    {
        make_tool_current(kToolPointer);
        Output_Session::TearDown();
    }
    Point item_centre(SInt16 i)
    {
        Port_Keeper keep(w);
        const Rect r = legend_item_rect(page, i);
        return window_point(w, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
    }
    void click_with(SInt16 tool, Point where)
    {
        make_tool_current(tool);
        post_click(where);
        run_loop_until_idle();
    }

    Handle pad = nullptr, page = nullptr;
    WindowPtr w = nullptr;
};

TEST_F(Graph_Clicks, ThePointerOnALegendItemSelectsThatCurveAlone)
{
    click_with(kToolPointer, item_centre(1));
    EXPECT_EQ(curve_selected(graph_curve(graph_of(page), 0)), 0);
    EXPECT_EQ(curve_selected(graph_curve(graph_of(page), 1)), 1);
    EXPECT_EQ(pad_page_selection(pad), 1);
    advance_ticks(100); // not a double click
    click_with(kToolPointer, item_centre(0));
    EXPECT_EQ(curve_selected(graph_curve(graph_of(page), 0)), 1);
    EXPECT_EQ(curve_selected(graph_curve(graph_of(page), 1)), 0);
}

TEST_F(Graph_Clicks, TheColourToolRecoloursTheCurveOfItsLegendItem)
{
    set_tool_color_index(current_parts().play, kToolColour, 6);
    ASSERT_EQ(tool_color_index(current_parts().play, kToolColour), 6);
    click_with(kToolColour, item_centre(0));
    EXPECT_EQ(curve_colour(graph_curve(graph_of(page), 0)), 6);
    EXPECT_EQ(curve_colour(graph_curve(graph_of(page), 1)), 2);
}

TEST_F(Graph_Clicks, TheDeleteToolReleasedOnALegendItemDeletesItsCurve)
{
    const Point on = item_centre(0);
    make_tool_current(kToolDelete);
    post_drag(on, Point{SInt16(on.v + 60), on.h}, 3); // let go elsewhere: nothing goes
    run_loop_until_idle();
    EXPECT_EQ(graph_curve_count(graph_of(page)), 2);
    click_with(kToolDelete, on);
    ASSERT_EQ(graph_curve_count(graph_of(page)), 1);
    EXPECT_EQ(curve_colour(graph_curve(graph_of(page), 0)), 2) << "the other curve stays";
}

TEST_F(Graph_Clicks, EditSelectAllAndClearRemoveEveryCurve)
{
    select_all_pad_page(pad);
    EXPECT_EQ(pad_page_selection(pad), 1);
    clear_pad_page(pad);
    EXPECT_EQ(graph_curve_count(graph_of(page)), 0);
}

} // namespace
