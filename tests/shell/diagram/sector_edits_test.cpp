// Sectors edited in the program's window: a sector cleared from the model layer takes its twin
// process frame with it, and a selection dragged upwards keeps a sector's title bar inside the
// drawing, where it can be reached.
#include "tests/shell/hand_drawing.h"

#include "diagram/editing/selection.h"
#include "diagram/frames/frame_titles.h"
#include "diagram/frames/frame_tool.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "shell/documents/open_document.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "toolbox/testing/test_driver.h"

#include <string>
#include <vector>

namespace {

// Sectors are drawn, selected, cleared and dragged here through posted clicks, keys and menu
// choices, and the outcome is read back from the object tables of the model and process layers.
// Each test first opens a document, which sets `window` and `path` for the helpers that follow. An
// object index means something only in the drawing it came from, so the layer lists push a
// drawing, read it and pop it again. Geometry and records are read between entering and leaving
// the drawing window, and events are posted after leaving it.
class Sector_Edits : public Hand_Drawing {
protected:
    std::string path;
    void open_population()
    {
        path = open_copy_of("population.qrm");
        ASSERT_NE(window, nullptr);
    }
    // File New's empty model window, once the example has started the program.
    void open_new()
    {
        open_population();
        ASSERT_TRUE(new_untitled_document());
        set_quit_flag(false); // as File New inside the loop leaves it
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
        // From here `path` no longer names the example's copy, so a test that saves to it writes
        // the new document to a file of its own.
        path = (folder / "sectors.qrm").string();
    }
    // Lists the slots of one kind in rising slot order. A null drawing or a failed push gives an
    // empty list, and that early return comes before the pop because nothing was pushed.
    std::vector<SInt16> objects_of(Drawing_Handle drawing, UInt8 kind)
    {
        std::vector<SInt16> found;
        if (!drawing || !push_drawing_model(drawing))
            return found;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == kind)
                found.push_back(i);
        pop_drawing_model();
        return found;
    }
    std::vector<SInt16> sectors() { return objects_of(model_layer_drawing(current_model()), 'g'); }
    std::vector<SInt16> process_frames() { return objects_of(process_layer_drawing(current_model()), 'P'); }
    // The model is looked up at each call, so the lists follow the document after File New or a
    // reopen.
    static Model_Handle current_model() { return reinterpret_cast<Model_Handle>(current_parts().model); }
    // A sector drawn with the frame tool at a window point, its title committed.
    SInt16 draw_sector(SInt16 v, SInt16 h)
    {
        const size_t before = sectors().size();
        choose_tool(kSectorFrameTool);
        post_click(at(v, h));
        run_loop_until_idle();
        post_key('\r');
        run_loop_until_idle();
        const std::vector<SInt16> now = sectors();
        EXPECT_EQ(now.size(), before + 1) << "the frame tool made a sector";
        // The last entry is the highest slot, which is the new sector when no other exists. With
        // no sector at all the result is -1, which callers can test before using it as an index.
        return now.empty() ? SInt16(-1) : now.back();
    }
    // A click on the middle of the sector's title bar: it selects the sector.
    void click_title(SInt16 sector)
    {
        enter_drawing_window(window);
        Rect bar = frame_title_rect(sector);
        // The title's rectangle comes in model units and must become window units before a click
        // can be aimed at it.
        model_to_window_rect(&bar);
        leave_drawing_window();
        choose_tool(kToolPointer);
        // The clock moves on so that this click is not paired with an earlier one as a double
        // click.
        advance_ticks(100);
        post_click(at(SInt16((bar.top + bar.bottom) / 2), SInt16((bar.left + bar.right) / 2)));
        run_loop_until_idle();
    }
};

TEST_F(Sector_Edits, AClearedSectorTakesItsProcessFrame)
{
    open_population();
    const size_t frames_before = process_frames().size();
    // The second round draws at the same place after a clear, so a twin left behind by the first
    // would show in the counts.
    for (int round = 1; round <= 2; ++round) {
        const SInt16 sector = draw_sector(330, 60);
        ASSERT_GE(sector, 0);
        ASSERT_EQ(process_frames().size(), frames_before + 1) << "the sector's twin in the process layer";
        click_title(sector);
        enter_drawing_window(window);
        ASSERT_TRUE(object_selected(sector)) << "round " << round;
        leave_drawing_window();
        post_menu_choice(kEditMenu, kClearItem);
        run_loop_until_idle();
        EXPECT_TRUE(sectors().empty()) << "round " << round;
        EXPECT_EQ(process_frames().size(), frames_before) << "round " << round << ": the twin frame goes too";
    }
    ASSERT_TRUE(save_and_reopen(path));
    EXPECT_EQ(process_frames().size(), frames_before) << "and stays gone in the saved document";

    // Undo brings the sector back; whatever its twin word names must be its own frame.
    const SInt16 sector = draw_sector(330, 60);
    click_title(sector);
    post_menu_choice(kEditMenu, kClearItem);
    run_loop_until_idle();
    post_menu_choice(kEditMenu, kUndoItem);
    run_loop_until_idle();
    ASSERT_EQ(sectors().size(), 1u) << "Undo brings the sector back";
    const SInt16 back = sectors().front();
    enter_drawing_window(window);
    const SInt16 twin = object_record(back)->partner;
    leave_drawing_window();
    const std::vector<SInt16> frames = process_frames();
    // A negative partner means the sector names no twin, and the pair is then not compared.
    if (twin >= 0) {
        ASSERT_EQ(frames.size(), frames_before + 1) << "the frame came back with it";
        EXPECT_EQ(frames.back(), twin);
        // The twin's index belongs to the process layer; without this push the same number would
        // be looked up among the model layer's objects.
        ASSERT_TRUE(push_drawing_model(process_layer_drawing(current_model())));
        EXPECT_EQ(object_record(twin)->partner, back) << "the pair names each other again";
        pop_drawing_model();
    }
}

// The sector leads the selection upwards: a converter below it moves with it.
TEST_F(Sector_Edits, ASelectionDraggedUpKeepsTheSectorTitleBarInTheDrawing)
{
    open_new();
    const SInt16 sector = draw_sector(200, 80);
    ASSERT_GE(sector, 0);
    place(kToolConverter, 420, 500, "below");
    enter_drawing_window(window);
    Rect bar = frame_title_rect(sector);
    model_to_window_rect(&bar);
    leave_drawing_window();
    choose_tool(kToolPointer);
    post_menu_choice(kEditMenu, kSelectAllItem);
    run_loop_until_idle();
    const Point press = at(SInt16((bar.top + bar.bottom) / 2), SInt16((bar.left + bar.right) / 2));
    advance_ticks(100);
    post_mouse_down(press);
    // Repeated moves on the spot hold the press until it becomes a drag.
    for (int i = 0; i < 20; ++i)
        post_mouse_move(press);
    // Each step goes 60 higher: a press at 300 passes 240 and 180 and ends at -180, where the
    // button is released.
    for (int i = 1; i <= 8; ++i)
        post_mouse_move(Point{SInt16(press.v - 60 * i), press.h});
    post_mouse_up(Point{SInt16(press.v - 480), press.h});
    run_loop_until_idle();

    enter_drawing_window(window);
    const Rect title = frame_title_rect(sector);
    const Rect frame = object_frame_rect(sector);
    leave_drawing_window();
    EXPECT_GE(title.top, 0) << "the bar stays in the drawing (its frame's top is " << frame.top << ")";
    EXPECT_LT(frame.top, 330) << "the sector moved up";
    ASSERT_TRUE(save_and_reopen(path));
    const std::vector<SInt16> again = sectors();
    // The sector is looked up afresh after the reopen, so its earlier index is not relied on.
    ASSERT_EQ(again.size(), 1u);
    enter_drawing_window(window);
    EXPECT_GE(frame_title_rect(again.front()).top, 0) << "saved so";
    leave_drawing_window();
}

} // namespace
