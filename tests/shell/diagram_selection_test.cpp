// The real drawing window of an open document answering scripted clicks with the diagram
// started: a click on a stock selects it, a shift-click adds a converter (the image of the window
// then), and closing the document after selecting asks no question, since selecting is no edit.
#include "tests/shell/shell_session.h"

#include "diagram/coordinates.h"
#include "diagram/diagram_start.h"
#include "diagram/editing_seams.h"
#include "diagram/object_kinds.h"
#include "diagram/object_table.h"
#include "diagram/selection.h"
#include "diagram/tools.h"
#include "shell/document_windows.h"
#include "shell/drawing_window.h"
#include "shell/event_loop.h"
#include "shell/open_document.h"
#include "shell/run_palette.h"
#include "store/model/drawing_model.h"
#include "toolbox/testing/test_driver.h"

namespace {

class Diagram_Selection : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram(); // the real diagram in place of the recorder's entries
    }
    void TearDown() override
    {
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
    }
    WindowPtr open_population()
    {
        if (!start_with({copy_example("population.qrm")}))
            return nullptr;
        run_loop_until_idle();
        return document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    }
    // The first object of the kind in the window's drawing, and its window point (global).
    SInt16 first_of(WindowPtr window, UInt8 kind, Point *global)
    {
        enter_drawing_window(window);
        SInt16 found = -1;
        for (SInt16 i = 0; i < object_slot_end() && found < 0; ++i)
            if (object_kind(i) == kind)
                found = i;
        if (found >= 0) {
            Point local = model_to_window_point(object_location(found));
            local.h = SInt16(local.h + (kind == 's' ? 12 : 0)); // clear of connectors to its centre
            *global = window_point(window, local);
        }
        leave_drawing_window();
        return found;
    }
    SInt16 selected_in(WindowPtr window)
    {
        enter_drawing_window(window);
        const SInt16 n = selected_count();
        leave_drawing_window();
        return n;
    }
    bool is_selected(WindowPtr window, SInt16 index)
    {
        enter_drawing_window(window);
        const bool on = object_selected(index);
        leave_drawing_window();
        return on;
    }
};

TEST_F(Diagram_Selection, ClicksSelectAndClosingAsksNothing)
{
    WindowPtr window = open_population();
    ASSERT_NE(window, nullptr);
    Point on_stock{}, on_conv{};
    const SInt16 stock = first_of(window, 's', &on_stock);
    const SInt16 conv = first_of(window, 'c', &on_conv);
    ASSERT_GE(stock, 0);
    ASSERT_GE(conv, 0);

    post_click(on_stock);
    run_loop_until_idle();
    EXPECT_EQ(selected_in(window), 1);
    EXPECT_TRUE(is_selected(window, stock));

    advance_ticks(100);
    post_click(on_conv, shiftKey);
    run_loop_until_idle();
    EXPECT_EQ(selected_in(window), 2);

    ShowHide(control_palette_window(), false); // the image is the window's own, without the palette over it
    run_loop_until_idle();
    expect_window_image(window, "diagram_click_selection");

    alerts.clear();
    post_close_request();
    run_loop_until_idle();
    EXPECT_TRUE(alerts.empty()) << "no question after only selecting";
}

} // namespace

namespace {

// A connector drawn with the connector tool from births to deaths runs straight across the
// stock between them; with the stock selected, a click on that connector inside the stock
// selects the connector, since connectors over a selected object are hit first.
TEST_F(Diagram_Selection, ClickOnAConnectorAcrossTheSelectedStockSelectsTheConnector)
{
    WindowPtr window = open_population();
    ASSERT_NE(window, nullptr);
    Point on_stock{};
    const SInt16 stock = first_of(window, 's', &on_stock);
    ASSERT_GE(stock, 0);
    enter_drawing_window(window);
    SInt16 births = -1, deaths = -1;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind_in(i, kFlowKinds))
            (object_location(i).h < object_location(stock).h ? births : deaths) = i;
    ASSERT_GE(births, 0);
    ASSERT_GE(deaths, 0);
    const Point from = window_point(window, model_to_window_point(object_location(births)));
    const Point to = window_point(window, model_to_window_point(object_location(deaths)));
    const Point centre = window_point(window, model_to_window_point(object_location(stock)));
    const SInt16 before = object_slot_end();
    select_tool(7);
    leave_drawing_window();
    post_drag(from, to, 6);
    run_loop_until_idle();

    enter_drawing_window(window);
    SInt16 connector = -1;
    for (SInt16 i = before; i < object_slot_end(); ++i)
        if (object_kind_in(i, kConnectorKinds))
            connector = i;
    select_tool(9);
    leave_drawing_window();
    ASSERT_GE(connector, 0) << "the drag made a connector";

    advance_ticks(100);
    post_click(Point{SInt16(centre.v + 12), centre.h}); // on the stock, clear of the connector
    run_loop_until_idle();
    ASSERT_TRUE(is_selected(window, stock));

    advance_ticks(100);
    post_click(Point{from.v, centre.h}); // on the connector's line, inside the stock
    run_loop_until_idle();
    EXPECT_EQ(selected_in(window), 1);
    EXPECT_TRUE(is_selected(window, connector));
    EXPECT_FALSE(is_selected(window, stock));
    ShowHide(control_palette_window(), false); // the image is the window's own, without the palette over it
    run_loop_until_idle();
    expect_window_image(window, "diagram_connector_over_stock");
}

} // namespace
