// Drawing by hand in the real program's window.
#include "tests/shell/hand_drawing.h"

#include "diagram/containers/container_access.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/diagram_start.h"
#include "diagram/editing/diagram_clicks.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/tools.h"
#include "dialogs/converter/converter_dialog.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/flow/flow_dialog.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/stock/stock_dialog.h"
#include "engine/compiler/lexer.h"
#include "engine/kernel/step.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/simulation_model.h"
#include "shell/documents/open_document.h"
#include "shell/windows/document_windows.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/testing/test_driver.h"

// Builds a model the way a user's hand would: the drawing helpers queue mouse, key or text events
// and then run the event loop until it is idle, so the program handles them by its usual route.
// The helpers share window, which must be set before points are asked for, since at turns window
// coordinates into the global ones that events carry. Answers to a dialog are scripted before the
// double-click that opens it, because the dialog runs within the loop. SetUp starts the session
// first, then the diagram, then the dialogs.
void Hand_Drawing::SetUp()
{
    Shell_Session::SetUp();
    start_diagram();
    start_dialogs();
}

// Puts back state that lives outside the fixture and would otherwise reach the next test, such as
// the click record and the current tool. The session underneath goes last, as SetUp began it
// first.
void Hand_Drawing::TearDown()
{
    reset_dialog_entries();
    reset_definition_stack();
    stop_diagram();
    reset_editing_seams();
    click_state() = Click_State{}; // the next session's clock starts again: no double-click across
    make_tool_current(kToolPointer);
    Shell_Session::TearDown();
}

Point Hand_Drawing::at(SInt16 v, SInt16 h) const { return window_point(window, Point{v, h}); }

Point Hand_Drawing::button(SInt16 tool) const
{
    const Rect r = tool_button(tool).rect;
    return at(SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2));
}

void Hand_Drawing::choose_tool(SInt16 tool)
{
    post_mouse_move(button(tool)); // away from the drawing, where a resting pointer opens a popup
    run_loop_until_idle();
    // One tick more than the double-click time passes, so this click is not taken together with an
    // earlier one.
    advance_ticks(GetDblTime() + 1);
    post_click(button(tool));
    run_loop_until_idle();
    EXPECT_EQ(current_tool(), tool);
}

void Hand_Drawing::choose_stock_variant(SInt16 cell)
{
    post_mouse_move(button(kToolStock));
    run_loop_until_idle();
    advance_ticks(GetDblTime() + 1);
    enter_drawing_window(window);
    const Rect r = tool_button(kToolStock).rect;
    leave_drawing_window();
    const Point corner = at(SInt16(r.top + 1), r.left);
    // Cells are 24 pixels high and the aim is a cell's middle: cell 3 lies 24 * 3 - 12 = 60 below
    // the corner and 12 to its right.
    const Point over{SInt16(corner.v + 24 * cell - 12), SInt16(corner.h + 12)};
    // The whole gesture is queued before the loop runs, so code that tracks the held button finds
    // the moves and the release waiting.
    post_mouse_down(button(kToolStock));
    for (int i = 0; i < 12; ++i)
        post_mouse_move(button(kToolStock));
    post_mouse_move(Point{SInt16(over.v - 6), over.h});
    post_mouse_move(over);
    post_mouse_up(over);
    run_loop_until_idle();
}

void Hand_Drawing::place(SInt16 tool, SInt16 v, SInt16 h, const char *name)
{
    choose_tool(tool);
    post_click(at(v, h));
    run_loop_until_idle();
    name_it(name);
}

void Hand_Drawing::name_it(const char *name)
{
    post_typed_text(name);
    post_key(13, shiftKey);
    run_loop_until_idle();
}

std::string Hand_Drawing::variables()
{
    std::string out;
    Simulation_Handle sim = current_simulation_model();
    for (SInt32 i = 0; sim && i < entity_slot_count(sim); ++i)
        if (Entity_Handle e = entity_at(SInt16(i)))
            out += std::string(1, char((**e).kind)) + " " + ((**e).name ? *(**e).name : "") + "\n";
    return out;
}

Point Hand_Drawing::where(const char *name)
{
    // A negative index means that no variable has the name. EXPECT only records the failure and
    // goes on, so the early return below keeps the index from being used.
    const SInt16 entity = find_entity_by_name(name);
    EXPECT_GE(entity, 0) << name;
    if (entity < 0)
        return Point{0, 0};
    enter_drawing_window(window);
    const Point p = model_to_window_point(object_location((*entity_at(entity))->object_index));
    leave_drawing_window();
    return window_point(window, p);
}

// The name must belong to an existing variable, and the caller has scripted the dialog's answers
// already. Steps left over count as a failure, since they mean that the dialog did not open or
// ended early.
void Hand_Drawing::define(const char *name, SInt16 below)
{
    choose_tool(kToolPointer);
    const Point p = where(name);
    post_double_click(Point{SInt16(p.v + below), p.h});
    run_loop_until_idle();
    EXPECT_EQ(dialog_script_left(), 0u) << name << ": every scripted step was taken";
    EXPECT_NE((*entity_at(find_entity_by_name(name)))->defined, 0)
        << name << (alerts.empty() ? std::string() : " " + alerts.back().text);
    // Steps left by a failed dialog would otherwise answer the next one.
    clear_dialog_script();
}

std::string Hand_Drawing::open_copy_of(const char *example)
{
    const std::string path = copy_example(example);
    window = nullptr;
    EXPECT_TRUE(start_with({path})) << example;
    run_loop_until_idle();
    if (open_document().book)
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    return path;
}

SInt16 Hand_Drawing::only(UInt8 kind)
{
    enter_drawing_window(window);
    SInt16 found = -1, count = 0;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == kind && !object_record(i)->alias_flag) {
            found = i;
            ++count;
        }
    leave_drawing_window();
    // Two matches give -1 just as none does, so a caller never gets an arbitrary one of several.
    return count == 1 ? found : SInt16(-1);
}

Point Hand_Drawing::centre_of(SInt16 object)
{
    enter_drawing_window(window);
    const Point p = window_point(window, model_to_window_point(object_location(object)));
    leave_drawing_window();
    return p;
}

Rect Hand_Drawing::frame_of(SInt16 box)
{
    enter_drawing_window(window);
    // A copy is converted, so the record's own frame stays in model units.
    Rect r = object_record(box)->frame;
    model_to_window_rect(&r);
    leave_drawing_window();
    return r;
}

void Hand_Drawing::open_container(SInt16 box)
{
    choose_tool(kToolPointer);
    advance_ticks(100);
    post_double_click(centre_of(box));
    run_loop_until_idle();
    enter_drawing_window(window);
    EXPECT_TRUE(is_expanded_container(box)) << "a double-click opens the container";
    leave_drawing_window();
}

bool Hand_Drawing::save_and_reopen(const std::string &path)
{
    script_dialog_text(sfItemNameField, path);
    script_dialog_click(sfItemOpenButton);
    post_key('s', cmdKey);
    run_loop_until_idle();
    clear_dialog_script(); // a titled document saves without the dialog
    if (!close_model_document() || open_document_file(path) != 0)
        return false;
    set_quit_flag(false);
    run_loop_until_idle();
    // The old window belonged to the closed document, so the pointer is fetched anew.
    window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    return window != nullptr;
}

// The order matters: the stock stands before the pipes that attach to it, the variables have names
// before connectors are drawn between them by name, and the connectors come before the equations
// that use their inputs.
void Hand_Drawing::draw_population()
{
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

    // Each wire runs from an input to the variable whose equation names it: births has both
    // Population and birth_rate before "Population * birth_rate" is typed.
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
    // With the stock at 100, births starts at 100 * 0.03 = 3 and deaths at 100 / 60, about 1.67,
    // so the population grows at first.
    script_dialog_text(kFlowEquation, "Population * birth_rate");
    script_dialog_click(kFlowOk);
    define("births");
    script_dialog_text(kFlowEquation, "Population / lifetime");
    script_dialog_click(kFlowOk);
    define("deaths");
    for (const char *name : {"Population", "births", "deaths", "birth_rate", "lifetime"})
        EXPECT_NE((*entity_at(find_entity_by_name(name)))->defined, 0) << name;
    EXPECT_TRUE(current_run_specs()->all_defined);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(alerts.empty()) << alerts.front().text;
}

void Hand_Drawing::use_population_run()
{
    // From 0 to 100 by 0.25 makes 400 steps. If the times are refused, ASSERT returns before the
    // method is set.
    ASSERT_TRUE(set_run_times(0, 100, 0.25));
    set_run_integration_method(kEuler);
}
