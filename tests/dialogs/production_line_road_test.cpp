// The production line example made in the program as a user makes it: a new document, the queue,
// conveyor, queue, oven and stock placed with their tools, the pipes drawn with the flow tool, the
// arrival rate placed and wired with the connector tool, each variable named in the drawing and
// defined through its own dialog (stock, flow and converter dialogs, driven by the test driver),
// saved, and run headless to the final values of examples/production_line.qrm.
#include "tests/shell/shell_session.h"

#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/tools.h"
#include "dialogs/converter/converter_dialog.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/flow/flow_dialog.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/stock/stock_dialog.h"
#include "shell/documents/batch_run.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "shell/menus/menu_commands.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "store/document/document_file.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/simulation_model.h"
#include "toolbox/events/keys.h"
#include "toolbox/files/files.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/testing/test_driver.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace {

class Production_Line_Road : public Shell_Session {
protected:
    WindowPtr window = nullptr;

    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram();
        start_dialogs();
        ASSERT_TRUE(start_with({copy_example("population.qrm")}));
        run_loop_until_idle();
        ASSERT_TRUE(new_untitled_document());
        run_loop_until_idle();
        ASSERT_TRUE(open_document().path.empty()) << "a new untitled document";
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
        for (const Window_Info &w : list_windows())
            if (w.window != window)
                HideWindow(w.window);
    }
    void TearDown() override
    {
        make_tool_current(kToolPointer);
        reset_dialog_entries();
        reset_definition_stack();
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
    }

    // A model point of the drawing as a global point of the window.
    Point at(SInt16 v, SInt16 h)
    {
        enter_drawing_window(window);
        const Point p = window_point(window, model_to_window_point(Point{v, h}));
        leave_drawing_window();
        return p;
    }
    // The entity of the object under a model point (-1 none), found in the object table.
    SInt16 newest_entity()
    {
        enter_drawing_window(window);
        SInt16 found = kNoIndex;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_exists(i) && entity_index_of_object(i) >= 0)
                found = std::max(found, entity_index_of_object(i));
        leave_drawing_window();
        return found;
    }
    // Where the entity's object stands, global.
    Point where(SInt16 entity)
    {
        enter_drawing_window(window);
        const Point p = window_point(window, model_to_window_point(object_location((**entity_at(entity)).object_index)));
        leave_drawing_window();
        return p;
    }
    // The tool taken from the strip: a click on its button, or for the conveyor the button held
    // until its palette pops up and the palette's second cell chosen.
    void take_tool(SInt16 tool)
    {
        const SInt16 button = tool == kToolStockL ? SInt16(kToolStock) : tool;
        const Rect r = tool_button(button).rect;
        const Point centre = window_point(window, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
        if (tool == button) {
            post_click(centre);
        } else {
            const Point corner = window_point(window, Point{SInt16(r.top + 1), r.left});
            const Point second{SInt16(corner.v + 36), SInt16(corner.h + 12)};
            post_mouse_down(centre);
            for (int i = 0; i < 12; ++i)
                post_mouse_move(centre);
            post_mouse_move(Point{SInt16(corner.v + 30), SInt16(corner.h + 12)});
            post_mouse_move(second);
            post_mouse_up(second);
        }
        run_loop_until_idle();
        ASSERT_EQ(current_tool(), tool);
        advance_ticks(60); // no double click with the click before
    }
    // The new variable is selected: the name typed at once is its own, Shift-Return ends it.
    void type_name(const char *text)
    {
        post_typed_text(text);
        post_key('\r', shiftKey);
        run_loop_until_idle();
    }
    // A click of the tool at a model point, the new variable named; answers its entity.
    SInt16 place(SInt16 tool, SInt16 v, SInt16 h, const char *text)
    {
        take_tool(tool);
        post_click(at(v, h));
        run_loop_until_idle();
        type_name(text);
        return newest_entity();
    }
    // The flow tool pressed at one model point and let go at another, the flow named; its entity.
    SInt16 draw_pipe(SInt16 v, SInt16 from, SInt16 to, const char *text)
    {
        take_tool(kToolFlow);
        post_drag(at(v, from), at(v, to), 8);
        run_loop_until_idle();
        type_name(text);
        return newest_entity();
    }

    // The variable's dialog opened by a double-click, the script queued beforehand played.
    void open_dialog(SInt16 entity)
    {
        take_tool(kToolPointer);
        post_double_click(where(entity));
        run_loop_until_idle();
        EXPECT_EQ(dialog_script_left(), 0u) << "the dialog of " << *(**entity_at(entity)).name << " took its script";
        clear_dialog_script();
    }
    static std::string name_of(SInt16 entity) { return *(**entity_at(entity)).name; }
};

TEST_F(Production_Line_Road, DrawnWithTheToolsAndDefinedInTheDialogsItRunsLikeTheExample)
{
    constexpr SInt16 kLine = 200;
    const SInt16 waiting = place(kToolStock, kLine, 180, "Waiting");
    const SInt16 belt = place(kToolStockL, kLine, 300, "Belt");
    const SInt16 staging = place(kToolStock, kLine, 420, "Staging");
    const SInt16 oven = place(kToolStock, kLine, 540, "Oven");
    const SInt16 shipped = place(kToolStock, kLine, 660, "Shipped");
    ASSERT_GE(waiting, 0);
    EXPECT_EQ((**entity_at(belt)).kind, 'l');
    // The queues and the oven take their kind in their dialogs, before the pipes meet them.
    for (auto [stock, radio] : {std::pair{waiting, kQueueRadio}, {staging, kQueueRadio}, {oven, kOvenRadio}}) {
        script_dialog_click(radio);
        script_dialog_text(kStockEquation, "0");
        script_dialog_click(kStockOk);
        open_dialog(stock);
    }
    EXPECT_EQ((**entity_at(waiting)).kind, 'q');
    EXPECT_EQ((**entity_at(staging)).kind, 'q');
    EXPECT_EQ((**entity_at(oven)).kind, 'z');
    EXPECT_EQ((**entity_at(shipped)).kind, 's');

    const SInt16 arrivals = draw_pipe(kLine, 70, 180, "arrivals");
    const SInt16 load = draw_pipe(kLine, 180, 300, "load");
    const SInt16 unload = draw_pipe(kLine, 300, 420, "unload");
    const SInt16 fill = draw_pipe(kLine, 420, 540, "fill");
    const SInt16 release = draw_pipe(kLine, 540, 660, "release");
    const struct {
        SInt16 flow, source, sink;
        UInt8 kind;
    } pipes[] = {{arrivals, kNoIndex, waiting, 'f'}, {load, waiting, belt, 'o'}, {unload, belt, staging, 'm'},
                 {fill, staging, oven, 'u'}, {release, oven, shipped, 'y'}};
    for (const auto &p : pipes) {
        ASSERT_GE(p.flow, 0);
        EXPECT_EQ((**entity_at(p.flow)).kind, p.kind) << "flow " << p.flow;
        EXPECT_EQ(count_in_links(p.flow) ? first_in_link(p.flow) : kNoIndex, p.source) << "flow " << p.flow;
        EXPECT_EQ(count_out_links(p.flow) ? first_out_link(p.flow) : kNoIndex, p.sink) << "flow " << p.flow;
    }

    const SInt16 rate = place(kToolConverter, kLine - 80, 90, "arrival rate");
    take_tool(kToolConnector);
    post_drag(where(rate), where(arrivals), 8);
    run_loop_until_idle();

    const std::pair<SInt16, const char *> names[] = {
        {waiting, "Waiting"}, {belt, "Belt"}, {staging, "Staging"}, {oven, "Oven"}, {shipped, "Shipped"},
        {arrivals, "arrivals"}, {load, "load"}, {unload, "unload"}, {fill, "fill"}, {release, "release"},
        {rate, "arrival_rate"}};
    for (const auto &[entity, text] : names)
        EXPECT_EQ(name_of(entity), text);

    script_dialog_text(kConvEquation, "2");
    script_dialog_click(kConvOk);
    open_dialog(rate);
    script_dialog_text(kFlowEquation, "arrival_rate");
    script_dialog_click(kFlowOk);
    open_dialog(arrivals);
    script_dialog_text(kStockEquation, "0");
    script_dialog_click(kStockOk);
    open_dialog(shipped);
    script_dialog_text(kStockEquation, "0");
    script_dialog_text(kTransitField, "4");
    script_dialog_text(kInflowLimitField, "3");
    script_dialog_click(kQueueUnlimited); // all the waiting queue holds may ride
    script_dialog_click(kStockOk);
    open_dialog(belt);
    script_dialog_text(kOvenCapacityField, "6");
    script_dialog_text(kCookTimeField, "2");
    script_dialog_click(kQueueUnlimited);
    script_dialog_click(kStockOk);
    open_dialog(oven);

    EXPECT_EQ(*(**entity_at(unload)).equation, std::string("4")) << "the belt's transit time";
    EXPECT_EQ(*(**entity_at(release)).equation, std::string("2")) << "the oven's cook time";
    ASSERT_TRUE(set_run_times(0, 40, 0.25));
    set_run_integration_method(kEuler);
    EXPECT_TRUE(current_run_specs()->all_defined);

    set_standard_file_folder(folder.string());
    script_dialog_text(sfItemNameField, "production_line_road");
    script_dialog_click(sfItemOpenButton);
    post_menu_choice(kFileMenu, kSaveAsItem);
    run_loop_until_idle(50);
    const std::string path = open_document().path;
    ASSERT_EQ(path, (folder / "production_line_road.qrm").string());
    EXPECT_EQ(document_change_state(), 1) << "saved";
    shut_down();

    Batch_Report built, example;
    ASSERT_TRUE(run_document_headless(path, &built)) << built.error;
    ASSERT_TRUE(run_document_headless(Shell_Session::example("production_line.qrm"), &example)) << example.error;
    EXPECT_EQ(built.method, example.method);
    EXPECT_EQ(built.end_time, example.end_time);
    std::map<std::string, double> expected;
    for (const Stock_Result &s : example.stocks)
        expected[s.name] = s.value;
    ASSERT_EQ(built.stocks.size(), expected.size());
    for (const Stock_Result &s : built.stocks) {
        ASSERT_TRUE(expected.count(s.name)) << s.name;
        EXPECT_EQ(s.value, expected[s.name]) << s.name;
    }
}

} // namespace
