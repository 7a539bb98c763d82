// The population example made by hand in a new document of the real program: the stock and the
// two converters placed with their tools and named by typing, the two flows drawn with the pipe
// tool, the connectors drawn with the connector tool, every variable defined in its definition
// dialog opened by a double-click, then saved and run headless to the example's final values.
#include "tests/shell/shell_session.h"

#include "diagram/coordinates.h"
#include "diagram/diagram_frame.h"
#include "diagram/diagram_start.h"
#include "diagram/editing_seams.h"
#include "diagram/object_table.h"
#include "diagram/tools.h"
#include "dialogs/converter_dialog.h"
#include "dialogs/definition_stack.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/flow_dialog.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/stock_dialog.h"
#include "engine/compiler/lexer.h"
#include "engine/kernel/step.h"
#include "shell/batch_run.h"
#include "shell/document_windows.h"
#include "shell/drawing_window.h"
#include "shell/event_loop.h"
#include "shell/open_document.h"
#include "store/document/document_file.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/simulation_model.h"
#include "toolbox/files/files.h"
#include "toolbox/testing/test_driver.h"

#include <string>

namespace {

class Population_Drawn : public Shell_Session {
protected:
    WindowPtr window = nullptr;

    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram();
        start_dialogs();
    }
    void TearDown() override
    {
        reset_dialog_entries();
        reset_definition_stack();
        stop_diagram();
        reset_editing_seams();
        make_tool_current(kToolPointer);
        Shell_Session::TearDown();
    }

    // A point of the drawing window's content, global.
    Point at(SInt16 v, SInt16 h) const { return window_point(window, Point{v, h}); }
    Point button(SInt16 tool) const
    {
        const Rect r = tool_button(tool).rect;
        return at(SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2));
    }
    // The first tool is chosen with its button; later ones as a click on their button leaves
    // them (the press on the strip is the tool strip's own, tested with it).
    // A click on the tool's button in the window's strip.
    void choose_tool(SInt16 tool)
    {
        post_mouse_move(button(tool)); // away from the drawing, where a resting pointer opens a popup
        run_loop_until_idle();
        advance_ticks(GetDblTime() + 1);
        post_click(button(tool));
        run_loop_until_idle();
        EXPECT_EQ(current_tool(), tool);
    }
    // Places with the tool at the window point and types the new object's name.
    void place(SInt16 tool, SInt16 v, SInt16 h, const char *name)
    {
        choose_tool(tool);
        post_click(at(v, h));
        run_loop_until_idle();
        name_it(name);
    }
    static void name_it(const char *name)
    {
        post_typed_text(name);
        post_key(13, shiftKey);
        run_loop_until_idle();
    }
    static std::string variables()
    {
        std::string out;
        Simulation_Handle sim = current_simulation_model();
        for (SInt32 i = 0; sim && i < entity_slot_count(sim); ++i)
            if (Entity_Handle e = entity_at(SInt16(i)))
                out += std::string(1, char((**e).kind)) + " " + ((**e).name ? *(**e).name : "") + "\n";
        return out;
    }
    // Where the variable's object stands in the window, global.
    Point where(const char *name)
    {
        const SInt16 entity = find_entity_by_name(name);
        EXPECT_GE(entity, 0) << name;
        if (entity < 0)
            return Point{0, 0};
        enter_drawing_window(window);
        const Point p = model_to_window_point(object_location((*entity_at(entity))->object_index));
        leave_drawing_window();
        return window_point(window, p);
    }
    // Opens the variable's dialog with a double-click `below` its centre (clear of the connector
    // leaving it upwards); its script was posted before.
    void define(const char *name, SInt16 below = 0)
    {
        choose_tool(kToolPointer);
        const Point p = where(name);
        post_double_click(Point{SInt16(p.v + below), p.h});
        run_loop_until_idle();
        EXPECT_EQ(dialog_script_left(), 0u) << name << ": every scripted step was taken";
        EXPECT_NE((*entity_at(find_entity_by_name(name)))->defined, 0) << name << (alerts.empty() ? std::string() : " " + alerts.back().text);
        clear_dialog_script();
    }
};

TEST_F(Population_Drawn, DrawnAndDefinedByHandItRunsLikeTheExample)
{
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    run_loop_until_idle();
    ASSERT_TRUE(new_untitled_document());
    set_quit_flag(false); // as File New inside the loop leaves it
    run_loop_until_idle();
    window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    ASSERT_NE(window, nullptr);
    ASSERT_LT(find_entity_by_name("Population"), 0) << "a new document";

    place(kToolStock, 200, 300, "Population");
    ASSERT_GE(find_entity_by_name("Population"), 0);
    // Into the stock's left side, where the pipe snaps onto it.
    choose_tool(kToolFlow);
    post_mouse_down(at(200, 100));
    for (SInt16 h : {160, 220, 289, 290})
        post_mouse_move(at(200, h));
    post_mouse_up(at(200, 290));
    run_loop_until_idle();
    name_it("births");
    choose_tool(kToolFlow);
    post_drag(at(200, 300), at(200, 500), 8); // out of the stock into a new cloud
    run_loop_until_idle();
    name_it("deaths");
    place(kToolConverter, 320, 200, "birth rate"); // a blank of a typed name stands as '_'

    place(kToolConverter, 320, 400, "lifetime");
    for (const char *name : {"births", "deaths", "birth_rate", "lifetime"})
        ASSERT_GE(find_entity_by_name(name), 0) << name << "\n" << variables();
    const SInt16 population = find_entity_by_name("Population"), births = find_entity_by_name("births"),
                 deaths = find_entity_by_name("deaths");
    EXPECT_EQ((*entity_at(births))->out_link_count, 1);
    EXPECT_EQ(first_in_link(population), births);
    EXPECT_EQ(first_in_link(deaths), population);

    const struct {
        const char *from, *to;
    } wires[] = {{"birth_rate", "births"}, {"Population", "births"}, {"Population", "deaths"}, {"lifetime", "deaths"}};
    for (const auto &w : wires) {
        choose_tool(kToolConnector);
        post_drag(where(w.from), where(w.to), 8);
        run_loop_until_idle();
    }

    script_dialog_text(kStockEquation, "100");
    script_dialog_click(kStockOk);
    define("Population");
    script_dialog_text(kConvEquation, "0.03");
    script_dialog_click(kConvOk);
    define("birth_rate", 6);
    script_dialog_text(kConvEquation, "60");
    script_dialog_click(kConvOk);
    define("lifetime", 6);
    script_dialog_text(kFlowEquation, "Population * birth_rate");
    script_dialog_click(kFlowOk);
    define("births");
    script_dialog_text(kFlowEquation, "Population / lifetime");
    script_dialog_click(kFlowOk);
    define("deaths");
    for (const char *name : {"Population", "births", "deaths", "birth_rate", "lifetime"})
        EXPECT_NE((*entity_at(find_entity_by_name(name)))->defined, 0) << name;
    EXPECT_TRUE(current_run_specs()->all_defined);
    EXPECT_TRUE(alerts.empty()) << alerts.front().text;

    // The example's run, saved and run headless.
    ASSERT_TRUE(set_run_times(0, 100, 0.25));
    set_run_integration_method(kEuler);
    Book_Handle book = reinterpret_cast<Book_Handle>(open_document().book);
    const std::string path = (folder / "drawn_population.qrm").string();
    FSSpec spec{};
    const OSErr e = path_to_fsspec(path, &spec);
    ASSERT_TRUE(e == noErr || e == fnfErr);
    ASSERT_TRUE(save_document_safely(book, &spec, kModelDocumentType));
    shut_down();

    Batch_Report original, drawn;
    ASSERT_TRUE(run_document_headless(example("population.qrm"), &original)) << original.error;
    ASSERT_TRUE(run_document_headless(path, &drawn)) << drawn.error;
    EXPECT_EQ(drawn.method, original.method);
    EXPECT_EQ(drawn.end_time, original.end_time);
    ASSERT_EQ(drawn.stocks.size(), original.stocks.size());
    for (std::size_t i = 0; i < drawn.stocks.size(); ++i) {
        EXPECT_EQ(drawn.stocks[i].name, original.stocks[i].name);
        EXPECT_DOUBLE_EQ(drawn.stocks[i].value, original.stocks[i].value) << original.stocks[i].name;
    }
}

} // namespace
