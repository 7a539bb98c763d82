// The real program's model window on examples/population.qrm, driven through the test driver
// with the diagram and the dialogs started as the program starts them: the window at zoom 128,
// a run from the Run menu paused after a scripted number of loop passes (its animation drawn at
// the engine's values), typing into the example's text block, and the text block tool.
#include "tests/shell/shell_session.h"

#include "diagram/drawing/animation.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/diagram_start.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/objects/object_table.h"
#include "diagram/editing/text_block_editing.h"
#include "diagram/drawing/text_blocks.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/definition/entity_inputs.h"
#include "diagram/geometry/object_hits.h"
#include "shell/links/link_hooks.h"
#include "engine/compiler/compiler_model.h"
#include "engine/kernel/step.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "shell/menus/menu_commands.h"
#include "shell/documents/open_document.h"
#include "store/document/document_tree.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "toolbox/events/keys.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/testing/test_driver.h"

#include <cstdlib>
#include <cstring>

namespace {

class Population_Window : public Shell_Session {
protected:
    void TearDown() override
    {
        stop_diagram();
        Shell_Session::TearDown();
        reset_diagram_window();
        reset_editing_seams();
        compiler_model_table().path_reaches_entity = store_compiler_model().path_reaches_entity;
    }
    // The program's start with population.qrm (a copy) open in its model window.
    WindowPtr open_population()
    {
        start_diagram();
        start_dialogs();
        path = copy_example("population.qrm");
        if (!start_with({path}))
            return nullptr;
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        return window;
    }
    WindowPtr open_population_again()
    {
        if (!start_with({path}))
            return nullptr;
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        return window;
    }
    SInt16 first_of_kind(UInt8 kind) const
    {
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == kind)
                return i;
        return -1;
    }
    SInt16 object_named(const char *name) const
    {
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (Entity_Handle e = entity_at(entity_index_of_object(i)); e && (*e)->name && std::string(*(*e)->name) == name)
                return i;
        return -1;
    }
    bool white(Point local) const { return (frame_pixel_at(local) & 0xFFFFFF) == 0xFFFFFF; }
    UInt32 frame_pixel_at(Point local) const
    {
        const Point g = window_point(window, local);
        return frame_pixel(g.h, g.v);
    }
    std::string path;
    WindowPtr window = nullptr;
};

TEST_F(Population_Window, TheModelWindowShowsTheDiagramAtZoom128)
{
    ASSERT_NE(open_population(), nullptr);
    EXPECT_EQ(current_zoom(), 128);
    expect_window_image(window, "population_window");
}

// The stock's box is filled from its bottom up to the level of its value in the display range.
TEST_F(Population_Window, ARunFromTheRunMenuAnimatesTheStockAtTheEngineValues)
{
    ASSERT_NE(open_population(), nullptr);
    post_menu_choice(kRunMenu, kRunItem);
    run_loop_until_idle(40);
    post_menu_choice(kRunMenu, kPauseItem);
    run_loop_until_idle();
    ASSERT_EQ(run_state().state, kRunPaused);
    run_loop_until_idle(); // the update after the pause
    expect_window_image(window, "population_run_paused");

    const SInt16 stock = object_named("Population");
    ASSERT_GE(stock, 0);
    const entity_struct *e = *entity_at(entity_index_of_object(stock));
    EXPECT_GT(e->value, 100);
    const Point c = model_to_window_point(object_location(stock));
    const SInt16 top = SInt16(c.v - 17 + 1), bottom = SInt16(c.v + 17); // inside the frame
    const SInt16 level = stock_level(top, bottom, e->value, 0, 400);
    ASSERT_GT(level, top + 2);
    ASSERT_LT(level, bottom - 2);
    for (SInt16 v = SInt16(top + 1); v < level - 1; ++v)
        for (SInt16 h = SInt16(c.h - 4); h <= c.h + 4; ++h)
            EXPECT_TRUE(white(Point{v, h})) << "above the level at (" << h << ", " << v << ")";
    int dark = 0;
    for (SInt16 v = SInt16(level + 1); v < bottom - 1; ++v)
        for (SInt16 h = SInt16(c.h - 4); h <= c.h + 4; ++h)
            dark += !white(Point{v, h});
    EXPECT_GT(dark, 0) << "below the level at " << level;
}

TEST_F(Population_Window, TextTypedIntoTheBlockStaysAfterSaveAndReopen)
{
    ASSERT_NE(open_population(), nullptr);
    const SInt16 t = first_of_kind('t');
    ASSERT_GE(t, 0);
    const std::string before = tblock_text(t);
    const Rect frame = tblock_frame_window_rect(t);
    ASSERT_EQ(document_change_state(), 1);
    // Opening the editor changes nothing yet.
    post_click_in(window, Point{SInt16(frame.top + 12), SInt16(frame.left + 12)});
    run_loop_until_idle();
    ASSERT_TRUE(tblock_editing(t));
    EXPECT_EQ(document_change_state(), 1);
    post_typed_text("Note: ");
    run_loop_until_idle();
    EXPECT_EQ(document_change_state(), 2);
    EXPECT_EQ(tblock_text(t).size(), before.size() + 6);
    EXPECT_NE(tblock_text(t).find("Note: "), std::string::npos);
    const std::string typed = tblock_text(t);
    // A click on empty space ends the editing; the text is saved with the document.
    post_click_in(window, Point{SInt16(frame.bottom + 60), SInt16(frame.left + 10)});
    run_loop_until_idle();
    EXPECT_FALSE(tblock_editing(t));
    post_key('s', cmdKey);
    run_loop_until_idle();
    EXPECT_EQ(document_change_state(), 1);
    shut_down();

    started = shut = false;
    ASSERT_NE(open_population_again(), nullptr);
    const SInt16 reread = first_of_kind('t');
    ASSERT_GE(reread, 0);
    EXPECT_EQ(tblock_text(reread), typed);
}

// Shift with the arrow keys extends the block's selection from where the caret stood; what is
// typed next takes the place of the selected characters.
TEST_F(Population_Window, ShiftAndTheArrowsExtendTheSelectionInTheBlock)
{
    ASSERT_NE(open_population(), nullptr);
    const SInt16 t = first_of_kind('t');
    ASSERT_GE(t, 0);
    const std::string before = tblock_text(t);
    const Rect frame = tblock_frame_window_rect(t);
    post_click_in(window, Point{SInt16(frame.top + 12), SInt16(frame.left + 12)});
    run_loop_until_idle();
    ASSERT_TRUE(tblock_editing(t));
    post_typed_text("abc");
    post_key_code(kLeftArrowKeyCode, shiftKey);
    post_key_code(kLeftArrowKeyCode, shiftKey);
    post_key_code(kRightArrowKeyCode, shiftKey); // back one: "c" stays selected
    post_typed_text("X");
    run_loop_until_idle();
    const std::string text = tblock_text(t);
    EXPECT_EQ(text.substr(0, 3), "abX") << text;
    EXPECT_EQ(text.substr(3), before) << "only the selected c was replaced";
}

TEST_F(Population_Window, TheTextBlockToolMakesABlockOpenForTyping)
{
    ASSERT_NE(open_population(), nullptr);
    const SInt16 blocks_before = SInt16(first_of_kind('t') >= 0);
    Tool_Click_Handler tool = editing_seams().tool_handler[kTextBlockTool];
    ASSERT_NE(tool, nullptr);
    GrafPtr saved;
    GetPort(&saved);
    SetPort(window);
    EventRecord event{};
    event.what = mouseDown;
    event.where = window_point(window, Point{400, 100});
    ASSERT_TRUE(tool(kTextBlockTool, Point{400, 100}, &event, true));
    SetPort(saved);
    SInt16 made = -1;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 't' && tblock_editing(i))
            made = i;
    ASSERT_GE(made, 0);
    EXPECT_GE(blocks_before, 1);
    EXPECT_EQ(document_change_state(), 2);
    post_typed_text("Hello");
    run_loop_until_idle();
    EXPECT_EQ(tblock_text(made), "Hello");
}

// Zoom-in centres on the point last clicked, as long as that point is still in the window.
TEST_F(Population_Window, ZoomInCentresOnThePointLastClicked)
{
    ASSERT_NE(open_population(), nullptr);
    enter_drawing_window(window);
    const Rect content = diagram_content_rect(reinterpret_cast<GrafPtr>(window));
    const Point centre{SInt16((content.top + content.bottom) / 2), SInt16((content.left + content.right) / 2)};
    // Empty space below and right of the centre.
    Point local{SInt16(centre.v + 90), SInt16(centre.h + 140)};
    while (hit_test_objects(local, true, true) >= 0)
        local.h = SInt16(local.h + 8);
    const Point clicked = window_to_model_point(local);
    leave_drawing_window();

    post_click_in(window, local);
    run_loop_until_idle();
    advance_ticks(60);
    ASSERT_NE(open_document().change_state, 2);
    post_key('=', cmdKey);
    run_loop_until_idle();
    EXPECT_EQ(open_document().change_state, 2) << "the zoom is kept with the document";
    enter_drawing_window(window);
    ASSERT_GT(current_zoom(), 128);
    const Point now = model_to_window_point(clicked);
    // The origin snaps to whole steps: the clicked point lands within a step of the centre.
    EXPECT_LE(std::abs(now.h - centre.h), 24) << "the clicked point is centred across";
    EXPECT_LE(std::abs(now.v - centre.v), 24) << "the clicked point is centred down";
    leave_drawing_window();
}

// A linked program's text becomes a variable's equation through the definition dialogs' rules:
// it is compiled and stored, and a text longer than a dialog takes is refused with a message.
TEST_F(Population_Window, ALinkedEquationIsTakenAsIfTypedAndAnOverlongOneIsRefused)
{
    ASSERT_NE(open_population(), nullptr);
    const SInt16 rate = entity_named("birth_rate");
    ASSERT_GE(rate, 0);
    EXPECT_TRUE(deliver_linked_equation(rate, "0.05"));
    EXPECT_EQ(entity_equation_text(rate), "0.05");
    EXPECT_TRUE((*entity_at(rate))->defined);

    alerts.clear();
    const std::string too_long(2001, '1');
    EXPECT_FALSE(deliver_linked_equation(rate, too_long.c_str()));
    EXPECT_EQ(entity_equation_text(rate), "0.05") << "the refused text leaves the equation";
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].text.find("birth_rate"), std::string::npos) << alerts[0].text;
}

} // namespace

namespace {

bool same_cursor(const Cursor &a, const Cursor &b) { return std::memcmp(&a, &b, sizeof(Cursor)) == 0; }

} // namespace

// The idle cursor over the text block's text is the text cursor, where a click would edit it;
// beside the block it is the pointer tool's own again.
TEST_F(Population_Window, TheIdleCursorOverTheTextBlocksTextIsTheTextCursor)
{
    ASSERT_NE(open_population(), nullptr);
    const SInt16 t = first_of_kind('t');
    ASSERT_GE(t, 0);
    const Rect frame = tblock_frame_window_rect(t);
    CursHandle beam = GetCursor(iBeamCursor);
    ASSERT_NE(beam, nullptr);
    post_mouse_move(window_point(window, Point{SInt16(frame.top + 12), SInt16(frame.left + 12)}));
    run_loop_until_idle();
    EXPECT_TRUE(same_cursor(current_cursor(), **beam));
    post_mouse_move(window_point(window, Point{SInt16(frame.bottom + 60), SInt16(frame.left + 10)}));
    run_loop_until_idle();
    EXPECT_FALSE(same_cursor(current_cursor(), **beam));
}
