// The tool strip of a real drawing window with the diagram started: clicks on the buttons make
// their tools current and give the pointer their cursor, a held flow button pops up its palette,
// an inactive window disables the tools, a resting mouse shows the tooltip and, over a constant,
// the hover popup where a typed value becomes the constant kept in the saved file.
#include "tests/shell/shell_session.h"

#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/tools/hover.h"
#include "diagram/diagram_start.h"
#include "diagram/containers/container_access.h"
#include "diagram/tools/diagram_menus.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/selection.h"
#include "diagram/tools/layer_switch.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/tool_tips.h"
#include "diagram/tools/tools.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "shell/menus/menu_commands.h"
#include "shell/documents/open_document.h"
#include "shell/program/shell_utilities.h"
#include "shell/windows/window_layer.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/testing/test_driver.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class Diagram_Tools : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram();
    }
    void TearDown() override
    {
        stop_diagram();
        reset_editing_seams();
        reset_tool_seams();
        reset_tool_tips();
        make_tool_current(kToolPointer);
        Shell_Session::TearDown();
    }
    WindowPtr open_model(const std::string &path)
    {
        if (!start_with({path}))
            return nullptr;
        run_loop_until_idle();
        return document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    }
    // The centre of a tool's button, global.
    Point button_centre(WindowPtr window, SInt16 tool)
    {
        const Rect r = tool_button(tool).rect;
        return window_point(window, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
    }
    // The first object of the kind in the window's drawing and its window point (global); -1 none.
    SInt16 first_of(WindowPtr window, UInt8 kind, Point *global)
    {
        enter_drawing_window(window);
        SInt16 found = -1;
        for (SInt16 i = 0; i < object_slot_end() && found < 0; ++i)
            if (object_kind(i) == kind)
                found = i;
        if (found >= 0)
            *global = window_point(window, model_to_window_point(object_location(found)));
        leave_drawing_window();
        return found;
    }
    // Lets the mouse rest where it is for the ticks, the idle passes running on the way.
    void rest(UInt32 ticks)
    {
        for (UInt32 t = 0; t < ticks; ++t) {
            advance_ticks(1);
            run_loop_until_idle();
        }
    }
    bool tooltip_shown() { return tooltip_window() && window_peek(tooltip_window())->visible; }
    bool popup_shown() { return hover_window() && window_peek(hover_window())->visible; }
    // The pixels of the drawing's area that a redraw of the whole window changes. The area is the
    // content less the scroll bars and the line along them, which a redraw of the port draws
    // otherwise whatever was there.
    static size_t pixels_a_full_redraw_changes(WindowPtr window)
    {
        Rect content = window_content_rect(window);
        content.right = SInt16(content.right - 17);
        content.bottom = SInt16(content.bottom - 17);
        auto pixels = [&content]() {
            std::vector<UInt32> out;
            for (SInt16 v = content.top; v < content.bottom; ++v)
                for (SInt16 h = content.left; h < content.right; ++h)
                    out.push_back(frame_pixel(h, v));
            return out;
        };
        const std::vector<UInt32> shown = pixels();
        SetPort(window);
        InvalRect(&window->portRect);
        run_loop_until_idle();
        const std::vector<UInt32> redrawn = pixels();
        size_t stale = 0;
        for (size_t i = 0; i < redrawn.size(); ++i)
            stale += shown[i] != redrawn[i] ? 1 : 0;
        return stale;
    }
};

bool same_cursor(const Cursor &a, const Cursor &b) { return std::memcmp(&a, &b, sizeof(Cursor)) == 0; }

TEST_F(Diagram_Tools, AFloatingWindowOverTheDrawingKeepsItsOwnCursor)
{
    WindowPtr window = open_model(copy_example("population.qrm"));
    ASSERT_NE(window, nullptr);
    post_click(button_centre(window, 1));
    run_loop_until_idle();
    ASSERT_EQ(current_tool(), 1);
    WindowPtr palette = registered_palette(0);
    ASSERT_NE(palette, nullptr);
    const Point over = window_point(window, Point{200, 300});
    move_and_show_palette(palette, over);
    run_loop_until_idle();
    const Rect r = palette->portRect;
    const Point inside = window_point(palette, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
    post_mouse_move(inside);
    run_loop_until_idle();
    EXPECT_FALSE(same_cursor(current_cursor(), tool_button(1).cursor)) << "the palette's cursor, not the tool's";

    // With the delete tool, an object under the palette is not highlighted.
    Point on_stock{};
    const SInt16 stock = first_of(window, 's', &on_stock);
    ASSERT_GE(stock, 0);
    post_click(button_centre(window, 17));
    run_loop_until_idle();
    move_and_show_palette(palette, Point{SInt16(on_stock.v - 10), SInt16(on_stock.h - 10)});
    run_loop_until_idle();
    post_mouse_move(on_stock);
    run_loop_until_idle();
    event_loop_pass();
    enter_drawing_window(window);
    EXPECT_EQ(hover_object(), -1) << "the palette hides the stock";
    leave_drawing_window();
}

TEST_F(Diagram_Tools, EveryModelLayerButtonMakesItsToolCurrentAndGivesThePointerItsCursor)
{
    WindowPtr window = open_model(copy_example("population.qrm"));
    ASSERT_NE(window, nullptr);
    Point inside{};
    ASSERT_GE(first_of(window, 's', &inside), 0);
    inside.v = SInt16(inside.v + 120); // empty drawing below the stock
    for (SInt16 tool : {1, 3, 5, 7, 15, 18, 13, 21, 23, 24, 28, 19, 17, 11, 9}) {
        post_click(button_centre(window, tool));
        run_loop_until_idle();
        EXPECT_EQ(current_tool(), tool) << "the button of tool " << tool;
        post_mouse_move(inside);
        run_loop_until_idle();
        EXPECT_TRUE(same_cursor(current_cursor(), tool_button(tool).cursor)) << "the cursor of tool " << tool;
    }
    EXPECT_TRUE(EmptyRect(&tool_button(25).rect)) << "no process frame button in the model layer";
}

TEST_F(Diagram_Tools, AHeldFlowButtonPopsUpItsPaletteAndAQuickClickIsAPlainClick)
{
    WindowPtr window = open_model(copy_example("population.qrm"));
    ASSERT_NE(window, nullptr);
    const Point flow = button_centre(window, kToolFlow);
    post_click(flow);
    run_loop_until_idle();
    EXPECT_EQ(current_tool(), kToolFlow) << "a quick click is a plain button click";

    // Held for 9 ticks the palette pops up at the button; its second cell is the two-way flow.
    const Rect button = tool_button(kToolFlow).rect;
    const Point corner = window_point(window, Point{SInt16(button.top + 1), button.left});
    const Point second{SInt16(corner.v + 36), SInt16(corner.h + 12)};
    post_mouse_down(flow);
    for (int i = 0; i < 12; ++i)
        post_mouse_move(flow);
    post_mouse_move(Point{SInt16(corner.v + 30), SInt16(corner.h + 12)});
    post_mouse_move(second);
    post_mouse_up(second);
    run_loop_until_idle();
    EXPECT_EQ(current_tool(), kToolFlowB);
    const Point in_slot{SInt16((button.top + button.bottom) / 2), SInt16(button.left + 5)};
    EXPECT_EQ(tool_button_at(in_slot, false), kToolFlowB) << "the flow slot shows the variant";

    // The strip then: the two-way flow current, the hover frame on the stock button.
    post_mouse_move(button_centre(window, kToolStock));
    run_loop_until_idle();
    const Point strip = window_point(window, Point{0, 0});
    expect_area_image(Rect{strip.v, strip.h, SInt16(strip.v + 24), SInt16(strip.h + 490)}, "diagram_tool_strip");
}

TEST_F(Diagram_Tools, AnInactiveWindowDisablesEveryTool)
{
    WindowPtr window = open_model(copy_example("population.qrm"));
    ASSERT_NE(window, nullptr);
    update_tool_availability(window, true);
    EXPECT_TRUE(tool_enabled(kToolStock));
    update_tool_availability(window, false);
    for (SInt16 t = 0; t < kToolCount; ++t)
        EXPECT_FALSE(tool_enabled(t)) << "tool " << t;
}

TEST_F(Diagram_Tools, ARestingMouseNamesTheButtonAfter61Ticks)
{
    WindowPtr window = open_model(copy_example("population.qrm"));
    ASSERT_NE(window, nullptr);
    post_click(button_centre(window, 1));
    run_loop_until_idle();
    select_tool(33); // the queue stock shares the stock button
    post_mouse_move(window_point(window, Point{300, 300}));
    run_loop_until_idle();
    post_mouse_move(button_centre(window, kToolStock));
    run_loop_until_idle();
    rest(60);
    EXPECT_FALSE(tooltip_shown()) << "nothing after 60 ticks";
    rest(1);
    ASSERT_TRUE(tooltip_shown()) << "shown at 61";
    SInt16 tool = -1;
    std::string text;
    Point local{};
    const Rect r = tool_button(kToolStock).rect;
    local = Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
    ASSERT_TRUE(tooltip_text_at(local, &tool, &text));
    EXPECT_EQ(tool, 33) << "the stock button names the current queue";
    EXPECT_EQ(text, tool_tip_text(33));

    // Moving by a pixel starts the count again.
    post_mouse_move(Point{SInt16(button_centre(window, kToolStock).v + 1), button_centre(window, kToolStock).h});
    run_loop_until_idle();
    hide_tooltip_window();
    rest(60);
    EXPECT_FALSE(tooltip_shown());
    rest(1);
    EXPECT_TRUE(tooltip_shown());

    // Near the window's right edge the tip moves left to end inside the port.
    const Rect port = window_content_rect(window);
    show_tooltip(Point{SInt16(port.top + 40), SInt16(port.right - 5)}, tool_tip_text(kToolStock));
    const Rect tip = window_content_rect(tooltip_window());
    EXPECT_LE(tip.right, port.right) << "kept inside the port";
    EXPECT_GT(tip.right, SInt16(port.right - 10));

    run_loop_until_idle(); // the tip's update
    post_mouse_move(window_point(window, Point{300, 300}));
    rest(1);
    EXPECT_FALSE(tooltip_shown()) << "leaving the strip hides it";
}

TEST_F(Diagram_Tools, ATypedConstantIsKeptAfterSavingAndReopening)
{
    const std::string path = copy_example("population.qrm");
    WindowPtr window = open_model(path);
    ASSERT_NE(window, nullptr);
    Point on_conv{};
    const SInt16 conv = first_of(window, 'c', &on_conv);
    ASSERT_GE(conv, 0);
    enter_drawing_window(window);
    const SInt16 entity = entity_index_of_object(conv);
    leave_drawing_window();
    post_mouse_move(on_conv);
    run_loop_until_idle();
    rest(62);
    ASSERT_TRUE(popup_shown()) << "the popup over a resting converter";
    ASSERT_EQ(hover_entity(), entity);
    const std::string shown = hover_text();

    post_typed_text("abc");
    run_loop_until_idle();
    EXPECT_EQ(hover_text(), shown) << "letters other than exponents type nothing";

    post_typed_text("e");
    post_key('\r');
    run_loop_until_idle();
    EXPECT_TRUE(popup_shown()) << "\"e\" is no number: refused, the popup stays";
    EXPECT_NE(document_change_state(), 2);

    post_key(0x08);
    post_typed_text("1e3");
    post_key('\r');
    run_loop_until_idle();
    EXPECT_FALSE(popup_shown());
    Entity_Handle e = entity_at(entity);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(*(*e)->equation, "1000");
    EXPECT_EQ(document_change_state(), 2);

    post_key('s', cmdKey);
    run_loop_until_idle();
    EXPECT_NE(document_change_state(), 2) << "saved";
    ASSERT_TRUE(close_model_document());
    run_loop_until_idle();
    ASSERT_EQ(open_document_file(path), 0);
    run_loop_until_idle();
    e = entity_at(entity);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(*(*e)->equation, "1000") << "kept in the saved file";
}

// The popup's value is typed through a text record: the arrows move its caret, and a click in it
// places the caret instead of emptying the value.
TEST_F(Diagram_Tools, ThePopupsValueHasACaretThatTheArrowsAndAClickMove)
{
    WindowPtr window = open_model(copy_example("population.qrm"));
    ASSERT_NE(window, nullptr);
    Point on_conv{};
    ASSERT_GE(first_of(window, 'c', &on_conv), 0);
    post_mouse_move(on_conv);
    run_loop_until_idle();
    rest(62);
    ASSERT_TRUE(popup_shown());
    const std::string shown = hover_text();
    ASSERT_GE(shown.size(), 2u);

    post_key(0x1D); // right: the caret goes to the end, the value stays
    post_typed_text("5");
    run_loop_until_idle();
    const std::string typed = shown + "5";
    EXPECT_EQ(hover_text(), typed);
    post_key(0x1C);
    post_key(0x1C);
    post_typed_text("7");
    run_loop_until_idle();
    EXPECT_EQ(hover_text(), typed.substr(0, typed.size() - 2) + "7" + typed.substr(typed.size() - 2));

    // A click right of the text puts the caret at its end.
    const std::string before = hover_text();
    const Rect popup = window_content_rect(hover_window());
    post_click(Point{SInt16((popup.top + popup.bottom) / 2), SInt16(popup.right - 3)});
    post_typed_text("9");
    run_loop_until_idle();
    EXPECT_EQ(hover_text(), before + "9") << "a click keeps the value";
}

// Option-clicking a tool's button with the colour tool gives that tool the colour tool's colour;
// the objects it makes then take it, and the document keeps it.
TEST_F(Diagram_Tools, TheColourToolGivesAToolItsColour)
{
    const std::string path = copy_example("population.qrm");
    WindowPtr window = open_model(path);
    ASSERT_NE(window, nullptr);
    Handle prefs = current_parts().play;
    ASSERT_NE(prefs, nullptr);
    const SInt16 colour = 5;
    ASSERT_NE(tool_color_index(prefs, kToolStock), colour);
    const SInt16 pointer_colour = tool_color_index(prefs, kToolPointer);
    post_click(button_centre(window, kToolColour));
    run_loop_until_idle();
    ASSERT_EQ(current_tool(), kToolColour);
    set_tool_color_index(prefs, kToolColour, UInt8(colour)); // as the colour palette chooses it
    post_mouse_move(button_centre(window, kToolStock));
    run_loop_until_idle();
    post_modifiers(optionKey); // the key goes down before the click, as a keyboard sends it
    run_loop_until_idle();
    EXPECT_EQ(current_tool(), kToolColour) << "the colour tool stays while Option is held";
    post_click(button_centre(window, kToolStock), optionKey);
    run_loop_until_idle();
    post_modifiers(0);
    run_loop_until_idle();
    EXPECT_EQ(tool_color_index(prefs, kToolStock), colour) << "the stock tool takes the colour";
    EXPECT_EQ(tool_color_index(prefs, kToolPointer), pointer_colour) << "the pointer takes none";

    post_click(button_centre(window, kToolStock));
    run_loop_until_idle();
    ASSERT_EQ(current_tool(), kToolStock);
    post_click(window_point(window, Point{330, 420}));
    run_loop_until_idle();
    enter_drawing_window(window);
    SInt16 made = -1;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 's')
            made = i; // the last stock is the new one
    ASSERT_GE(made, 0);
    EXPECT_EQ(object_record(made)->colour_index, colour) << "a new stock comes in the tool's colour";
    leave_drawing_window();

    post_key('s', cmdKey);
    run_loop_until_idle();
    ASSERT_TRUE(close_model_document());
    run_loop_until_idle();
    ASSERT_EQ(open_document_file(path), 0);
    run_loop_until_idle();
    EXPECT_EQ(tool_color_index(current_parts().play, kToolStock), colour) << "kept in the saved file";
}

// With the presentation lock on, the switch still answers while the drawing is locked.
TEST_F(Diagram_Tools, UnderThePresentationLockALockedDrawingStillTakesTheSwitch)
{
    WindowPtr window = open_model(copy_example("population.qrm"));
    ASSERT_NE(window, nullptr);
    auto **prefs = reinterpret_cast<Play_Prefs **>(document_prefs(current_parts().play));
    enter_drawing_window(window);
    layout_layer_switch();
    const Rect r = layer_switch_part_rect(0);
    Drawing_Handle model_layer = current_drawing_model();
    leave_drawing_window();
    const Point upper = window_point(window, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
    (*prefs)->flag_word |= kPrefPadsLocked;
    post_click(upper);
    run_loop_until_idle();
    EXPECT_EQ(svc_view_mode(), 0) << "under the lock an unlocked drawing keeps its layer";
    set_drawing_flag_4(model_layer, true, 0);
    post_click(upper);
    run_loop_until_idle();
    EXPECT_EQ(svc_view_mode(), 1) << "a locked drawing takes the switch";
    set_drawing_flag_4(model_layer, false, 0);
    (*prefs)->flag_word &= ~kPrefPadsLocked;
}

// After a run the popup over a variable adds the small graph of the run, labelled with the range
// its curve is drawn in (the user range where one is in force); before it shows the value alone.
TEST_F(Diagram_Tools, AfterARunThePopupShowsTheRunGraphWithItsRange)
{
    WindowPtr window = open_model(copy_example("population.qrm"));
    ASSERT_NE(window, nullptr);
    Point on_conv{};
    const SInt16 conv = first_of(window, 'c', &on_conv);
    ASSERT_GE(conv, 0);
    enter_drawing_window(window);
    const SInt16 entity = entity_index_of_object(conv);
    leave_drawing_window();
    auto popup_width = [] { return SInt16(hover_window()->portRect.right - hover_window()->portRect.left); };
    constexpr SInt16 kGraphRoom = 29 + 38 - 8; // the graph's square and the margins around it

    post_mouse_move(on_conv);
    rest(62);
    ASSERT_TRUE(popup_shown());
    std::string low, high;
    EXPECT_FALSE(hover_range_texts(entity, &low, &high)) << "no run yet";
    EXPECT_LT(popup_width(), kGraphRoom) << "the value alone";
    post_mouse_move(Point{SInt16(on_conv.v + 150), on_conv.h});
    rest(2);

    set_run_flag_7(current_simulation_model(), true); // every variable's run is kept
    post_menu_choice(kRunMenu, kRunItem);
    run_loop_until_idle();
    EXPECT_NE(run_state().step_count, 0);
    for (int pass = 0; pass < 20000 && run_state().state != kRunStopped; ++pass) {
        advance_ticks(1);
        run_loop_until_idle();
    }
    ASSERT_EQ(run_state().state, kRunStopped);
    ASSERT_TRUE(hover_range_texts(entity, &low, &high)) << "the run is kept";
    const entity_struct *e = *entity_at(entity);
    const bool user = e->range_mode != 0;
    double bottom = e->stat_values[user ? kStatUserLow : kStatLastRunLow];
    double top = e->stat_values[user ? kStatUserHigh : kStatLastRunHigh];
    if (bottom == top) // one value all run: 1 each way
        bottom -= 1, top += 1;
    EXPECT_EQ(low, format_hover_value(bottom, false));
    EXPECT_EQ(high, format_hover_value(top, false));

    post_mouse_move(on_conv);
    rest(62);
    ASSERT_TRUE(popup_shown());
    EXPECT_EQ(hover_entity(), entity);
    EXPECT_GT(popup_width(), kGraphRoom) << "room for the graph and its labels";
}

TEST_F(Diagram_Tools, TheVariableWhoseNameIsOpenShowsNoPopupAndTakesTheTypedName)
{
    const std::string path = copy_example("population.qrm");
    WindowPtr window = open_model(path);
    ASSERT_NE(window, nullptr);
    Point on_conv{};
    const SInt16 conv = first_of(window, 'c', &on_conv);
    ASSERT_GE(conv, 0);
    enter_drawing_window(window);
    const SInt16 entity = entity_index_of_object(conv);
    leave_drawing_window();
    post_mouse_move(on_conv);
    run_loop_until_idle();
    rest(62);
    ASSERT_TRUE(popup_shown());

    // The click opens the name; the keys typed at once go to it, and the popup goes.
    post_click(on_conv);
    post_typed_text("span");
    post_key('\r', shiftKey);
    run_loop_until_idle();
    EXPECT_FALSE(popup_shown());
    Entity_Handle e = entity_at(entity);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(*(*e)->name, "span") << "the typed name reached the name, not the popup";
    rest(62);
    EXPECT_FALSE(popup_shown()) << "no popup over the object being renamed";

    // A popup left open over another variable ends with a click elsewhere in the drawing.
    enter_drawing_window(window);
    SInt16 other = -1;
    for (SInt16 i = 0; i < object_slot_end() && other < 0; ++i)
        if (object_kind(i) == 'c' && i != conv)
            other = i;
    ASSERT_GE(other, 0);
    const Point on_other = window_point(window, model_to_window_point(object_location(other)));
    const SInt16 other_entity = entity_index_of_object(other);
    leave_drawing_window();
    post_mouse_move(on_other);
    run_loop_until_idle();
    rest(62);
    ASSERT_TRUE(popup_shown());
    ASSERT_EQ(hover_entity(), other_entity);
    post_click(on_conv);
    post_typed_text("spun");
    post_key('\r', shiftKey);
    run_loop_until_idle();
    EXPECT_FALSE(popup_shown());
    EXPECT_STREQ(*(*e)->name, "spun");
}

// The item's own enabling (a pop-up menu stays disabled as a whole until it pops up).
bool item_on(SInt16 menu, SInt16 item)
{
    MenuHandle m = loaded_menu(menu);
    return m && ((*m)->enableFlags & (SInt32(1) << item)) != 0;
}

std::string item_title(SInt16 menu, SInt16 item)
{
    Str255 text{};
    if (MenuHandle m = loaded_menu(menu))
        GetItem(m, item, text);
    return std::string(reinterpret_cast<const char *>(text + 1), text[0]);
}

TEST_F(Diagram_Tools, TheDiagramMenusFollowTheLayerInFront)
{
    WindowPtr window = open_model(copy_example("population.qrm"));
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    adjust_diagram_menus(true);
    EXPECT_TRUE(item_on(kDiagramMenu, 17)) << "the model layer offers its interface";
    EXPECT_TRUE(item_on(kToolPopupMenu, 1)) << "a drawing with converters offers to hide them";
    EXPECT_FALSE(item_on(kToolPopupMenu, 3)) << "no pipes in the model layer";
    EXPECT_FALSE(item_on(kFileMenu, 9));
    EXPECT_EQ(item_title(kFileMenu, kPrintItem), string_list_text(600, 1));

    set_view_mode(1);
    adjust_diagram_menus(true);
    EXPECT_FALSE(item_on(kDiagramMenu, 17)) << "the process layer has no interface item";
    EXPECT_FALSE(item_on(kToolPopupMenu, 1)) << "the process layer shows no converters to hide";
    EXPECT_EQ(item_title(kFileMenu, kPrintItem), string_list_text(600, 6));

    set_view_mode(0);
    adjust_diagram_menus(true);
    EXPECT_EQ(item_title(kFileMenu, kPrintItem), string_list_text(600, 1)) << "back in the model layer";
    adjust_diagram_menus(false);
    for (SInt16 item : {1, 2, 3, 8, 9})
        EXPECT_FALSE(item_on(kDiagramMenu, item)) << "an inactive window leaves item " << item << " off";
    leave_drawing_window();
}

// The name being edited in place is highlighted only while its window is active.
TEST_F(Diagram_Tools, OverTheNameOpenForTheObjectGivenThePointerShowsTheTextCursor)
{
    WindowPtr window = open_model(copy_example("population.qrm"));
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    const SInt16 object = entity_to_object_index(current_parts().model, entity_named("birth_rate"));
    ASSERT_GE(object, 0);
    select_object(object);
    ASSERT_EQ(active_object(), object);
    const Rect view = (*shared_text_edit())->viewRect;
    leave_drawing_window();
    post_mouse_move(window_point(window, Point{SInt16((view.top + view.bottom) / 2), SInt16((view.left + view.right) / 2)}));
    run_loop_until_idle();
    CursHandle beam = GetCursor(iBeamCursor);
    ASSERT_NE(beam, nullptr);
    adjust_diagram_cursor(object, true);
    EXPECT_TRUE(same_cursor(current_cursor(), **beam));
    adjust_diagram_cursor(-1, true);
    EXPECT_FALSE(same_cursor(current_cursor(), **beam)) << "without the object the tool decides";
}

TEST_F(Diagram_Tools, TheNameEditorFollowsTheWindowsActivation)
{
    WindowPtr window = open_model(copy_example("population.qrm"));
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    const SInt16 object = entity_to_object_index(current_parts().model, entity_named("birth_rate"));
    ASSERT_GE(object, 0);
    select_object(object);
    ASSERT_EQ(active_object(), object);
    TEHandle te = shared_text_edit();
    ASSERT_NE(te, nullptr);
    ASSERT_NE((*te)->active, 0);
    adjust_diagram_menus(false);
    EXPECT_EQ((*te)->active, 0) << "an inactive window shows no caret";
    adjust_diagram_menus(true);
    EXPECT_NE((*te)->active, 0);
    set_active_object(-1);
    adjust_diagram_menus(true);
    EXPECT_EQ((*te)->active, 0) << "nothing is edited";
    leave_drawing_window();
}

// The containers fixture holds an expanded aggregate and an expanded sub-model box.
TEST_F(Diagram_Tools, TheProcessLayerCompressesTheOpenContainersAndTheEquationLayerKeepsThem)
{
    const std::filesystem::path path = folder / "containers.qrm";
    std::filesystem::copy_file(std::string(QUOREL_FIXTURES) + "/documents/containers.qrm", path);
    WindowPtr window = open_model(path.string());
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    // The open boxes of the model layer, whichever layer is current.
    auto open_boxes = [] {
        int n = 0;
        if (!push_drawing_model(model_layer_drawing(current_parts().model)))
            return -1;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            n += (object_kind(i) == 'A' || object_kind(i) == 'S') && !(object_record(i)->flag_word & 0x1);
        pop_drawing_model();
        return n;
    };
    auto mode_word = [] { return current_run_specs() ? current_run_specs()->expanded_flag : SInt16(-1); };
    ASSERT_GT(mode_word(), 0);
    ASSERT_EQ(open_boxes(), 2);

    set_view_mode(2);
    EXPECT_GT(mode_word(), 0) << "the equation layer keeps the containers open";
    EXPECT_EQ(open_boxes(), 2);
    set_view_mode(0);

    set_view_mode(1);
    EXPECT_EQ(mode_word(), 0);
    EXPECT_EQ(open_boxes(), 0) << "every container of the model layer is compressed";
    set_view_mode(0);
    leave_drawing_window();
    run_loop_until_idle();
    EXPECT_EQ(open_boxes(), 0) << "and stays so back in the model layer";
}

} // namespace

// Select All and Clear with the popup up over a variable: what the deleted objects drew is
// redrawn (the window's pixels are those of a full redraw, the cleared area blank), and the
// popup goes and stays gone when the window layer hides and shows its palettes again, as a
// modal dialog makes it do.
TEST_F(Diagram_Tools, SelectAllAndClearLeaveNoStalePixelsAndNoEmptyPopup)
{
    WindowPtr window = open_model(copy_example("population.qrm"));
    ASSERT_NE(window, nullptr);
    Point on_conv{};
    ASSERT_GE(first_of(window, 'c', &on_conv), 0);
    post_mouse_move(on_conv);
    run_loop_until_idle();
    rest(62);
    ASSERT_TRUE(popup_shown());

    post_key('a', cmdKey);
    run_loop_until_idle();
    do_menu_item(kEditMenu, kClearItem);
    run_loop_until_idle();
    rest(2);
    EXPECT_FALSE(popup_shown()) << "the popup of a deleted variable goes";
    save_or_restore_palettes(false);
    save_or_restore_palettes(true);
    run_loop_until_idle();
    EXPECT_FALSE(popup_shown()) << "and is not shown again, empty";

    const size_t stale = pixels_a_full_redraw_changes(window);
    EXPECT_EQ(stale, 0u) << "pixels that only a full redraw put right";
    expect_window_image(window, "window_after_select_all_and_clear");
}

// A stock made with the tool and named, the name closed by a click on empty space, by Shift+Return
// or by the pointer's button, also after the window was redrawn while the name was open: no caret
// stays on the window, whose pixels are those of a full redraw through the caret's blinks.
TEST_F(Diagram_Tools, NamingANewStockLeavesNoCaretBehind)
{
    struct Ending {
        const char *what;
        UInt8 key; // 0 a click on empty space, 1 the pointer's button
        UInt16 modifiers;
        bool update; // the window is redrawn while the name is open
    };
    const Ending endings[] = {
        {"a click", 0, 0, false},
        {"Shift+Return", '\r', shiftKey, false},
        {"the pointer button", 1, 0, false},
        {"a click after an update", 0, 0, true},
        {"Shift+Return after an update", '\r', shiftKey, true},
    };
    for (const Ending &end : endings) {
        SCOPED_TRACE(end.what);
        WindowPtr window = open_model(copy_example("population.qrm"));
        ASSERT_NE(window, nullptr);
        post_click(button_centre(window, kToolStock));
        run_loop_until_idle();
        post_click(window_point(window, Point{420, 300}));
        run_loop_until_idle();
        post_typed_text("Fish");
        rest(40);
        if (end.update) {
            SetPort(window);
            InvalRect(&window->portRect);
            run_loop_until_idle();
            rest(13);
        }
        if (end.key == 1)
            post_click(button_centre(window, kToolPointer));
        else if (end.key)
            post_key(end.key, end.modifiers);
        else
            post_click(window_point(window, Point{520, 120}));
        run_loop_until_idle();
        for (UInt32 blink : {17u, 31u, 47u}) {
            rest(blink);
            const size_t stale = pixels_a_full_redraw_changes(window);
            EXPECT_EQ(stale, 0u) << "pixels that only a full redraw put right, after " << blink << " ticks";
        }
        EXPECT_GE(entity_named("Fish"), 0);
        shut_down();
        started = false;
        shut = false;
    }
}
