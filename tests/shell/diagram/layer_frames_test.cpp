// Frames in the program's window: the layer switch shows the process layer's own drawing, the
// frame tool makes a sector in the model layer and a process frame in the process layer, each
// with its twin in the other layer and every variable's name length true in the saved document;
// a sector that carries its contents takes them along when it is dragged by its title bar.
#include "tests/shell/shell_session.h"

#include "diagram/clipboard/undo_delete.h"
#include "diagram/diagram_start.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/frames/frame_titles.h"
#include "diagram/frames/sectors.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "diagram/editing/selection.h"
#include "diagram/tools/layer_switch.h"
#include "diagram/tools/tool_tips.h"
#include "diagram/tools/tools.h"
#include "shell/documents/open_document.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/simulation_model.h"
#include "toolbox/testing/test_driver.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Each test starts the program on a document copy and drives it with posted events, running the
// loop until idle before it looks at the result. Object calls such as object_kind work on
// whichever drawing is current, so the helpers make one current with enter_drawing_window or
// push_drawing_model and put the old state back before they return. partner_in and kind_in_drawing
// take the drawing as an argument instead and need none to be current.
class Layer_Frames : public Shell_Session {
protected:
    void SetUp() override
    {
        // The diagram is started on top of a running shell session; TearDown goes the other way
        // and ends the shell session last.
        Shell_Session::SetUp();
        start_diagram();
    }
    void TearDown() override
    {
        stop_diagram();
        reset_editing_seams();
        reset_tool_seams();
        reset_tool_tips();
        reset_frame_seams();
        // The current tool is kept by the program, not by the fixture, so a tool chosen in one
        // test would otherwise still be current in the next.
        make_tool_current(kToolPointer);
        Shell_Session::TearDown();
    }
    WindowPtr model_window() { return document_window(reinterpret_cast<Book_Handle>(open_document().book), 2); }
    WindowPtr open_model(const std::string &path)
    {
        // A failed start gives nullptr, which the tests assert on. The window is looked up only
        // after the loop has gone idle, when the opening has been carried through.
        if (!start_with({path}))
            return nullptr;
        run_loop_until_idle();
        return model_window();
    }
    // The centre of a tool's button as the window lays it out now, global.
    Point button_centre(WindowPtr window, SInt16 tool)
    {
        enter_drawing_window(window);
        // The rectangle is copied while the window is entered, so it can still be used after
        // leaving.
        const Rect r = tool_button(tool).rect;
        leave_drawing_window();
        // The sums are worked out as int, and a braced Point does not accept a narrowing value,
        // hence the casts. An edge pair of 20 and 41 gives 30.
        return window_point(window, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
    }
    // A click on the part of the layer switch that acts in the view shown.
    void click_layer_switch(WindowPtr window, SInt16 part)
    {
        enter_drawing_window(window);
        // The switch is laid out just before its part is measured, so the rectangle fits the view
        // shown now and not the one before the last switch.
        layout_layer_switch();
        const Rect r = layer_switch_part_rect(part);
        leave_drawing_window();
        post_click(window_point(window, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)}));
        run_loop_until_idle();
    }
    void use_tool_at(WindowPtr window, SInt16 tool, Point local)
    {
        // Two separate clicks: the first picks the tool, and the loop must handle it before the
        // second applies the tool at the local point, given vertical first.
        post_click(button_centre(window, tool));
        run_loop_until_idle();
        // A failure here leaves only this helper: the second click is not posted, but the calling
        // test goes on to its own checks.
        ASSERT_EQ(current_tool(), tool);
        post_click(window_point(window, local));
        run_loop_until_idle();
    }
    // The objects of a kind in a drawing, in slot order.
    static std::vector<SInt16> objects_of(Drawing_Handle drawing, UInt8 kind)
    {
        std::vector<SInt16> out;
        // A drawing that cannot be made current gives an empty list, the same answer as one with
        // no object of the kind. The early return skips the pop because nothing was pushed.
        if (!push_drawing_model(drawing))
            return out;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == kind)
                out.push_back(i);
        pop_drawing_model();
        return out;
    }
    static SInt16 partner_in(Drawing_Handle drawing, SInt16 object)
    {
        Object_Handle h = object_handle(drawing, object);
        // -2 marks a missing object. Slots count from 0, so it can never equal a real slot in a
        // comparison.
        return h ? (*h)->partner : SInt16(-2);
    }
    static UInt8 kind_in_drawing(Drawing_Handle drawing, SInt16 object)
    {
        Object_Handle h = object_handle(drawing, object);
        // 0 is no kind letter, so a missing object fails a comparison with 'g' or 'P'.
        return h ? (*h)->kind : UInt8(0);
    }
    // The variables whose stored name length is not the length of their name.
    static std::vector<std::string> untrue_name_lengths()
    {
        std::vector<std::string> out;
        Simulation_Handle sim = model_simulation(current_parts().model);
        for (SInt16 i = 0; i < SInt16(entity_slot_count(sim)); ++i) {
            Entity_Handle e = model_entity_handle(sim, i);
            if (!e)
                continue;
            // The handle's size bounds the scan, so a name without a closing zero is not read past
            // its end. Eight bytes holding "Rate" and a zero give 4; a stored 5 would be reported
            // as "Rate stores 5". An entity without a name must store 0.
            const size_t held = (*e)->name ? size_t(GetHandleSize((*e)->name)) : 0;
            const size_t text = held ? strnlen(*(*e)->name, held) : 0;
            if (size_t((*e)->name_length) != text)
                out.push_back(std::string(held ? *(*e)->name : "", text) + " stores " + std::to_string((*e)->name_length));
        }
        return out;
    }
};

TEST_F(Layer_Frames, EachLayerGetsItsOwnFrameAndTheTwinGoesToTheOtherLayer)
{
    const std::string path = copy_example("population.qrm");
    WindowPtr window = open_model(path);
    ASSERT_NE(window, nullptr);
    Model_Handle model = current_parts().model;
    // Both drawings are fetched once and stay in use across the layer switches; only closing the
    // document ends their use.
    Drawing_Handle layer = model_layer_drawing(model), process = process_layer_drawing(model);
    // Starting from none of either kind lets the exact counts below be put down to the two tools.
    ASSERT_TRUE(objects_of(layer, 'g').empty());
    ASSERT_TRUE(objects_of(process, 'P').empty());

    use_tool_at(window, kToolSector, Point{330, 60});
    ASSERT_EQ(objects_of(layer, 'g').size(), 1u) << "a sector in the model layer";
    ASSERT_EQ(objects_of(process, 'P').size(), 1u) << "its twin in the process layer";

    click_layer_switch(window, 0);
    // Part 0 of the switch leads to view 1, the process layer, and part 1 leads back to view 0.
    EXPECT_EQ(view_mode(), 1);
    EXPECT_EQ(drawing_window_model(window), process) << "the window shows the process layer's drawing";
    enter_drawing_window(window);
    EXPECT_EQ(current_drawing_model(), process) << "events in the window work on the process layer";
    leave_drawing_window();

    use_tool_at(window, kToolProcessFrame, Point{330, 420});
    const std::vector<SInt16> frames = objects_of(process, 'P');
    const std::vector<SInt16> sectors = objects_of(layer, 'g');
    ASSERT_EQ(frames.size(), 2u) << "the new frame is in the process layer";
    ASSERT_EQ(sectors.size(), 2u) << "its twin sector is in the model layer";
    EXPECT_TRUE(objects_of(layer, 'P').empty()) << "no process frame in the model layer";
    EXPECT_TRUE(objects_of(process, 'g').empty()) << "no sector in the process layer";
    // Slot numbers belong to one drawing, so the same number can mean different objects in the two
    // layers. The link is therefore followed both ways: from the frame to a sector in the model
    // layer, and from that sector back to the same frame.
    for (SInt16 f : frames) {
        const SInt16 twin = partner_in(process, f);
        EXPECT_EQ(kind_in_drawing(layer, twin), UInt8('g')) << "frame " << f << "'s twin";
        EXPECT_EQ(partner_in(layer, twin), f);
    }

    click_layer_switch(window, 1);
    EXPECT_EQ(view_mode(), 0);
    EXPECT_EQ(drawing_window_model(window), layer) << "back to the model layer's drawing";
    // The message after << is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(untrue_name_lengths().empty()) << untrue_name_lengths().front();

    post_key('s', cmdKey);
    run_loop_until_idle();
    EXPECT_NE(document_change_state(), 2) << "saved";
    ASSERT_TRUE(close_model_document());
    run_loop_until_idle();
    ASSERT_EQ(open_document_file(path), 0);
    run_loop_until_idle();
    // Closing ended the earlier model, so the model and its drawings are fetched anew; the old
    // handles must not be used from here on.
    model = current_parts().model;
    EXPECT_EQ(objects_of(model_layer_drawing(model), 'g').size(), 2u);
    EXPECT_EQ(objects_of(process_layer_drawing(model), 'P').size(), 2u);
    EXPECT_TRUE(objects_of(model_layer_drawing(model), 'P').empty());
    EXPECT_TRUE(objects_of(process_layer_drawing(model), 'g').empty());
}

// A new title given to a sector names its variable and goes to its twin process frame.
TEST_F(Layer_Frames, ASectorsNewTitleGoesToItsTwin)
{
    WindowPtr window = open_model(copy_example("population.qrm"));
    ASSERT_NE(window, nullptr);
    Model_Handle model = current_parts().model;
    Drawing_Handle layer = model_layer_drawing(model), process = process_layer_drawing(model);
    use_tool_at(window, kToolSector, Point{330, 60});
    ASSERT_EQ(objects_of(layer, 'g').size(), 1u);
    const SInt16 sector = objects_of(layer, 'g').front();
    enter_drawing_window(window);
    EXPECT_TRUE(rename_frame_title(sector, "Harbour"));
    leave_drawing_window();

    auto title_in = [](Drawing_Handle drawing, SInt16 object) {
        std::string title;
        if (push_drawing_model(drawing)) {
            // The title is copied into a string before the pop, while its drawing is still the
            // current one.
            title = std::string(frame_title_text(object));
            pop_drawing_model();
        }
        return title;
    };
    EXPECT_EQ(title_in(layer, sector), "Harbour");
    // The partner number is a slot of the process drawing, so it is looked up there and not in the
    // sector's own layer.
    const SInt16 twin = partner_in(layer, sector);
    ASSERT_EQ(kind_in_drawing(process, twin), UInt8('P')) << "the sector's twin";
    EXPECT_EQ(title_in(process, twin), "Harbour") << "the twin takes the title";
    EXPECT_GE(entity_named("Harbour"), 0) << "the sector's variable is renamed";
}

// A process frame's title: an empty one or a variable's name is refused and changes nothing;
// with the layers linked the sector's numbered title is the frame's own default and keeps its
// number.
TEST_F(Layer_Frames, AProcessFrameRefusesAVariablesNameAndKeepsItsNumberedTitle)
{
    WindowPtr window = open_model(copy_example("population.qrm"));
    ASSERT_NE(window, nullptr);
    Model_Handle model = current_parts().model;
    Drawing_Handle layer = model_layer_drawing(model), process = process_layer_drawing(model);
    use_tool_at(window, kToolSector, Point{330, 60});
    ASSERT_EQ(objects_of(layer, 'g').size(), 1u);
    const SInt16 twin = partner_in(layer, objects_of(layer, 'g').front());
    ASSERT_EQ(kind_in_drawing(process, twin), UInt8('P'));
    ASSERT_TRUE(push_drawing_model(process));
    // Kept as a copy, so that the later comparison is with the title as it was before the refused
    // renames.
    const std::string numbered(frame_title_text(twin));
    const SInt16 number = object_record(twin)->serial;
    // The number must be a real one to begin with, or finding it unchanged at the end would show
    // nothing.
    ASSERT_GT(number, 0);
    EXPECT_FALSE(rename_frame_title(twin, ""));
    EXPECT_FALSE(rename_frame_title(twin, "Population")) << "a stock of the example";
    EXPECT_EQ(std::string(frame_title_text(twin)), numbered) << "refused titles change nothing";
    EXPECT_TRUE(rename_frame_title(twin, numbered.c_str()));
    EXPECT_EQ(object_record(twin)->serial, number) << "the numbered title keeps its number";
    pop_drawing_model();
}

TEST_F(Layer_Frames, ACarryingSectorDraggedByItsTitleBarTakesItsMembersAlong)
{
    const std::string path = copy_example("population.qrm");
    WindowPtr window = open_model(path);
    ASSERT_NE(window, nullptr);
    use_tool_at(window, kToolSector, Point{330, 60});
    post_key('\r');
    run_loop_until_idle();
    enter_drawing_window(window);
    SInt16 sector = -1;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'g')
            sector = i;
    leave_drawing_window();
    // The newest converter of the window's drawing.
    auto newest_converter = [&] {
        enter_drawing_window(window);
        SInt16 found = -1;
        // The highest entity index counts as the newest, whatever the slot order; found < 0 lets
        // the first converter in before there is anything to compare with.
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == 'c' && (found < 0 || entity_index_of_object(i) > entity_index_of_object(found)))
                found = i;
        leave_drawing_window();
        return found;
    };
    use_tool_at(window, kToolConverter, Point{420, 200}); // inside the new sector
    const SInt16 inside = newest_converter();
    use_tool_at(window, kToolConverter, Point{560, 200}); // below it
    const SInt16 outside = newest_converter();
    enter_drawing_window(window);
    ASSERT_GE(sector, 0);
    ASSERT_GE(inside, 0);
    ASSERT_GE(outside, 0);
    // Had the second click made nothing, newest_converter would have returned the first converter
    // again.
    ASSERT_NE(inside, outside);
    const SInt16 inside_entity = entity_index_of_object(inside);
    ASSERT_EQ((*entity_at(inside_entity))->sector, sector) << "the converter drawn in the sector joins it";
    const Rect holds = holds_button_hit_rect(sector);
    leave_drawing_window();

    post_click(window_point(window, Point{SInt16((holds.top + holds.bottom) / 2), SInt16((holds.left + holds.right) / 2)}));
    run_loop_until_idle();
    enter_drawing_window(window);
    ASSERT_TRUE(object_record(sector)->flag_word & kFrameHoldsContents) << "the sector carries its contents";
    // The starting places are taken after the click on the holds button and before the press, so
    // the differences below measure the drag alone.
    const Rect frame = object_frame_rect(sector);
    const Point member_at = object_location(inside), outside_at = object_location(outside);
    leave_drawing_window();

    // Pressed on the bar between its title and its holds button, held long enough to drag, moved
    // 40 down and 30 right.
    const Point press = window_point(window, Point{SInt16((holds.top + holds.bottom) / 2), SInt16(holds.left - 40)});
    advance_ticks(100);
    post_mouse_down(press);
    // Moves that stay on the press point keep the button held before the real movement starts.
    for (int i = 0; i < 20; ++i)
        post_mouse_move(press);
    // Multiplying before dividing makes the last step land exactly: the horizontal offsets run 3,
    // 7, 11, 15, 18, 22, 26, 30, the vertical ones go up by 5 to 40.
    for (int i = 1; i <= 8; ++i)
        post_mouse_move(Point{SInt16(press.v + 40 * i / 8), SInt16(press.h + 30 * i / 8)});
    post_mouse_up(Point{SInt16(press.v + 40), SInt16(press.h + 30)});
    run_loop_until_idle();

    enter_drawing_window(window);
    const Rect moved = object_frame_rect(sector);
    EXPECT_EQ(moved.top - frame.top, 40);
    EXPECT_EQ(moved.left - frame.left, 30);
    EXPECT_EQ(object_location(inside).v - member_at.v, 40) << "the member moved with its sector";
    EXPECT_EQ(object_location(inside).h - member_at.h, 30);
    EXPECT_EQ((*entity_at(inside_entity))->sector, sector) << "and is still its member";
    EXPECT_TRUE(object_location(outside).v == outside_at.v && object_location(outside).h == outside_at.h)
        << "an object outside stays where it was";
    // -1 is the sector value of an entity that belongs to none.
    EXPECT_EQ((*entity_at(entity_index_of_object(outside)))->sector, -1);
    EXPECT_TRUE(object_selected(sector));
    EXPECT_FALSE(object_selected(inside)) << "the contents were selected for the move only";
    leave_drawing_window();
}

// A deletion can be undone only in the layer it was made in: switching layers forgets it.
TEST_F(Layer_Frames, SwitchingLayersForgetsTheDeletionToUndo)
{
    const std::string path = copy_example("population.qrm");
    WindowPtr window = open_model(path);
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    SInt16 converter = -1;
    for (SInt16 i = 0; i < object_slot_end() && converter < 0; ++i)
        if (object_kind(i) == 'c')
            converter = i;
    ASSERT_GE(converter, 0);
    // Clear acts on the selection, so the converter is selected before the menu choice is posted.
    select_object(converter);
    leave_drawing_window();
    post_menu_choice(kEditMenu, kClearItem);
    run_loop_until_idle();
    ASSERT_TRUE(undo_delete_available()) << "Clear can be undone";

    click_layer_switch(window, 0);
    ASSERT_EQ(view_mode(), 1);
    // Going back to the layer of the deletion shows that the switch itself dropped it: being in
    // the other layer can no longer be the reason that undo is unavailable.
    click_layer_switch(window, 1);
    ASSERT_EQ(view_mode(), 0);
    EXPECT_FALSE(undo_delete_available()) << "the layer switch forgot the deletion";
}

} // namespace
