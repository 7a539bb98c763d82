// The real drawing window of an open document answering scripted clicks with the diagram
// started: a click on a stock selects it, a shift-click adds a converter (the image of the window
// then), and closing the document after selecting asks no question, since selecting is no edit.
// On the selection fixture (tests/fixtures/documents/selection.qrm): a rubber band from empty
// space selects the stock it crosses, a double-click opens the aggregate, and File > Save keeps
// the open frame for the next time the document is opened.
#include "tests/shell/shell_session.h"

#include "diagram/containers/container_access.h"
#include "diagram/containers/containers.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "diagram/editing/selection.h"
#include "diagram/tools/tools.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/generic_window.h"
#include "shell/windows/window_layer.h"
#include "shell/program/event_loop.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/menus/menu_commands.h"
#include "shell/documents/open_document.h"
#include "shell/palettes/run_palette.h"
#include "store/model/drawing_model.h"
#include "toolbox/menus/menus.h"
#include "toolbox/testing/test_driver.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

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
    WindowPtr front_document_window()
    {
        return document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    }
    // The global point of a model point of the window's drawing.
    Point global_of(WindowPtr window, Point model)
    {
        enter_drawing_window(window);
        const Point local = model_to_window_point(model);
        leave_drawing_window();
        return window_point(window, local);
    }
    // The expanded state and frame of the first aggregate of the window's drawing.
    bool aggregate_state(WindowPtr window, SInt16 *index, Rect *frame)
    {
        enter_drawing_window(window);
        *index = -1;
        for (SInt16 i = 0; i < object_slot_end() && *index < 0; ++i)
            if (object_kind(i) == 'A')
                *index = i;
        const bool open = *index >= 0 && is_expanded_container(*index);
        if (*index >= 0)
            container_frame_rect(*index, frame);
        leave_drawing_window();
        return open;
    }
    // The selection document copied and opened, its aggregate opened by a double-click: the window,
    // or null when the aggregate did not open.
    WindowPtr open_aggregate(SInt16 *box, Rect *frame)
    {
        namespace fs = std::filesystem;
        const fs::path doc = folder / "selection.qrm";
        fs::copy_file(std::string(QUOREL_FIXTURES) + "/documents/selection.qrm", doc, fs::copy_options::overwrite_existing);
        if (!start_with({doc.string()}))
            return nullptr;
        run_loop_until_idle();
        WindowPtr window = front_document_window();
        if (!window)
            return nullptr;
        post_double_click(global_of(window, Point{250, 400}));
        run_loop_until_idle();
        return aggregate_state(window, box, frame) ? window : nullptr;
    }
    diagram_struct object_record_in(WindowPtr window, SInt16 index)
    {
        enter_drawing_window(window);
        const diagram_struct o = *object_record(index);
        leave_drawing_window();
        return o;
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

// A click on the stock opens its name in place; a click on the converter then moves the editor
// there, and nothing of the stock's editor stays drawn over its label.
TEST_F(Diagram_Selection, TheNameEditorFollowsTheClickedObject)
{
    WindowPtr window = open_population();
    ASSERT_NE(window, nullptr);
    Point on_stock{}, on_conv{};
    const SInt16 stock = first_of(window, 's', &on_stock);
    const SInt16 conv = first_of(window, 'c', &on_conv);
    ASSERT_GE(stock, 0);
    ASSERT_GE(conv, 0);
    ShowHide(control_palette_window(), false);
    post_drag(on_stock, on_stock, 30); // a press held as a hand holds it
    run_loop_until_idle();
    advance_ticks(100);
    post_click(on_conv);
    run_loop_until_idle();
    enter_drawing_window(window);
    EXPECT_EQ(active_object(), conv);
    leave_drawing_window();
    EXPECT_FALSE(is_selected(window, stock));
    expect_window_image(window, "diagram_name_editor_moved");
}

TEST_F(Diagram_Selection, BandAndDoubleClickThenTheOpenFrameIsSaved)
{
    namespace fs = std::filesystem;
    const fs::path doc = folder / "selection.qrm";
    fs::copy_file(std::string(QUOREL_FIXTURES) + "/documents/selection.qrm", doc, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(start_with({doc.string()}));
    run_loop_until_idle();
    WindowPtr window = front_document_window();
    ASSERT_NE(window, nullptr);
    Point on_stock{};
    const SInt16 stock = first_of(window, 's', &on_stock);
    ASSERT_GE(stock, 0);

    // A long press in empty space bands what it crosses: the stock alone.
    post_drag(global_of(window, Point{60, 60}), global_of(window, Point{125, 140}), 40);
    run_loop_until_idle();
    EXPECT_EQ(selected_in(window), 1);
    EXPECT_TRUE(is_selected(window, stock));
    expect_window_image(window, "diagram_marquee_selection");

    // A double-click on the aggregate's box opens it into its frame.
    advance_ticks(100);
    post_double_click(global_of(window, Point{250, 400}));
    run_loop_until_idle();
    SInt16 box = -1;
    Rect frame{};
    EXPECT_TRUE(aggregate_state(window, &box, &frame));
    EXPECT_GE(frame.top, 8);
    enter_drawing_window(window);
    EXPECT_EQ(containers_expanded(), 1);
    leave_drawing_window();
    Str255 title{};
    GetMenuItemText(loaded_menu(kDiagramMenu), 8, title);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(title + 1), title[0]), "Compress All Containers");

    // Saved and closed without a question, then opened again: the frame is still open.
    alerts.clear();
    post_key('s', cmdKey);
    run_loop_until_idle();
    post_key('w', cmdKey);
    run_loop_until_idle();
    EXPECT_TRUE(alerts.empty()) << "saved: closing asks nothing";
    EXPECT_FALSE(document_is_open());
    ASSERT_EQ(open_document_file(doc.string()), 0);
    window = front_document_window();
    ASSERT_NE(window, nullptr);
    Rect reopened{};
    EXPECT_TRUE(aggregate_state(window, &box, &reopened));
    EXPECT_TRUE(EqualRect(&reopened, &frame));
}

// The open aggregate's frame selected by its border and dragged by its bottom-right nub past the
// window's right edge: the drawing scrolls along while the mouse stays outside, and the frame
// ends wider than the view it started in.
TEST_F(Diagram_Selection, ResizingAnOpenFrameScrollsTheDrawingPastTheWindowsEdge)
{
    SInt16 box = -1;
    Rect frame{};
    WindowPtr window = open_aggregate(&box, &frame);
    ASSERT_NE(window, nullptr);
    advance_ticks(100);
    post_click(global_of(window, Point{SInt16(frame.bottom - 1), SInt16((frame.left + frame.right) / 2)})); // its border
    run_loop_until_idle();
    ASSERT_TRUE(is_selected(window, box));
    ASSERT_EQ(object_record_in(window, box).selection_state & 0x1, 1) << "selected as an object";

    enter_drawing_window(window);
    const Point origin = current_draw_specs()->scroll_origin;
    Rect f = frame;
    model_to_window_rect(&f);
    const Point nub = window_point(window, Point{SInt16(f.bottom + 2), SInt16(f.right + 2)}); // nub and ring
    const Rect content = diagram_content_rect(window);
    const Point outside = window_point(window, Point{SInt16(f.bottom + 2), SInt16(content.right + 20)});
    leave_drawing_window();
    advance_ticks(100);
    post_mouse_down(nub);
    for (int i = 1; i <= 8; ++i)
        post_mouse_move(Point{nub.v, SInt16(nub.h + (outside.h - nub.h) * i / 8)});
    for (int i = 0; i < 30; ++i)
        post_mouse_move(outside); // held outside: each pass scrolls a line
    post_mouse_up(outside);
    run_loop_until_idle();

    enter_drawing_window(window);
    const Point scrolled = current_draw_specs()->scroll_origin;
    leave_drawing_window();
    EXPECT_GT(scrolled.h, origin.h) << "the drawing scrolled along the drag";
    Rect resized{};
    ASSERT_TRUE(aggregate_state(window, &box, &resized));
    EXPECT_GT(resized.right, frame.right + (content.right - f.right)) << "past the view it started in";
    EXPECT_EQ(resized.left, frame.left);
}

// While containers are open the command key swaps which layer is dimmed: held more than half a
// second the window is drawn again with the other layer dimmed, and released it goes back at once.
TEST_F(Diagram_Selection, TheCommandKeySwapsTheDimmedLayerOfAnOpenContainer)
{
    SInt16 box = -1;
    Rect frame{};
    WindowPtr window = open_aggregate(&box, &frame);
    ASSERT_NE(window, nullptr);
    post_mouse_move(global_of(window, Point{20, 20}));
    run_loop_until_idle();
    const Rect area = window_content_rect(window);
    auto picture = [&area] {
        std::vector<UInt32> out;
        for (SInt16 v = area.top; v < area.bottom; ++v)
            for (SInt16 h = area.left; h < area.right; ++h)
                out.push_back(frame_pixel(h, v));
        return out;
    };
    const std::vector<UInt32> plain = picture();
    post_modifiers(cmdKey);
    for (int tick = 0; tick < 10; ++tick) {
        advance_ticks(1);
        run_loop_until_idle();
    }
    EXPECT_EQ(picture(), plain) << "a short press changes nothing yet";
    for (int tick = 0; tick < 25; ++tick) {
        advance_ticks(1);
        run_loop_until_idle();
    }
    const std::vector<UInt32> swapped = picture();
    EXPECT_NE(swapped, plain) << "held, the other layer is dimmed";
    post_modifiers(0);
    run_loop_until_idle();
    advance_ticks(1);
    run_loop_until_idle();
    EXPECT_EQ(picture(), plain) << "released, the window is as before";
}

// With the open aggregate selected as an object, Select All takes its members alone; when none of
// them shows in the window, the drawing comes round to one of them.
TEST_F(Diagram_Selection, SelectAllInAnOpenContainerBringsItsMembersIntoView)
{
    SInt16 box = -1;
    Rect frame{};
    WindowPtr window = open_aggregate(&box, &frame);
    ASSERT_NE(window, nullptr);
    advance_ticks(100);
    post_click(global_of(window, Point{SInt16(frame.bottom - 1), SInt16((frame.left + frame.right) / 2)}));
    run_loop_until_idle();
    ASSERT_EQ(object_record_in(window, box).selection_state & 0x1, 1);

    // The members scrolled out of view, the box still selected.
    enter_drawing_window(window);
    for (int page = 0; page < 6; ++page)
        scroll_drawing_window(window, kVerticalBar, inPageDown);
    const Point away = current_draw_specs()->scroll_origin;
    leave_drawing_window();
    ASSERT_GT(away.v, frame.bottom) << "the frame lies above the view";

    // The centring belongs to the find dialogs, which this session leaves out: the point asked for
    // is caught here.
    static std::vector<Point> centred;
    centred.clear();
    settings_dialog_hooks().center_diagram_on_point = [](Point p) { centred.push_back(p); };
    post_menu_choice(kEditMenu, kSelectAllItem);
    run_loop_until_idle();
    enter_drawing_window(window);
    SInt16 members = 0, others = 0;
    std::vector<Point> member_places;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        if (!object_exists(i) || !object_selected(i))
            continue;
        if (container_of(i) == box) {
            ++members;
            member_places.push_back(object_location(i));
        } else if (object_kind(i) != 'J') { // a slider is taken whatever the container
            ++others;
        }
    }
    leave_drawing_window();
    EXPECT_GT(members, 0) << "its members are selected";
    EXPECT_EQ(others, 0) << "and nothing else, the box itself neither";
    ASSERT_EQ(centred.size(), 1u) << "the drawing comes round";
    const bool on_member = std::any_of(member_places.begin(), member_places.end(),
                                       [](Point p) { return p.v == centred[0].v && p.h == centred[0].h; });
    EXPECT_TRUE(on_member) << "to a member";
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
