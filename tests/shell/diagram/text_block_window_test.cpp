// Text blocks in the program's window as a modeller meets them: a block made with the text tool
// is typed in, Home and End move the caret within the line (the drawing stays where it is), a
// click on its border selects it with its four handles drawn, a corner dragged resizes it (the
// opposite corner holds) and the saved document keeps the new frame. Inside an open container the
// corner stops at the container's frame.
#include "tests/shell/hand_drawing.h"

#include "diagram/containers/container_access.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/text_blocks.h"
#include "diagram/editing/selection.h"
#include "diagram/editing/text_block_editing.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/tools.h"
#include "shell/documents/open_document.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "store/model/drawing_model.h"
#include "toolbox/events/keys.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/textedit/textedit.h"

#include <string>

namespace {

class Text_Block_Window : public Hand_Drawing {
protected:
    WindowPtr model_window() { return document_window(reinterpret_cast<Book_Handle>(open_document().book), 2); }
    // The only text block of the window's drawing, -1 unless there is exactly one.
    SInt16 only_block()
    {
        enter_drawing_window(window);
        SInt16 found = -1, count = 0;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == 't') {
                found = i;
                ++count;
            }
        leave_drawing_window();
        return count == 1 ? found : SInt16(-1);
    }
    std::string block_text(SInt16 block)
    {
        enter_drawing_window(window);
        const std::string text = tblock_text(block);
        leave_drawing_window();
        return text;
    }
    Rect frame_of(SInt16 block)
    {
        enter_drawing_window(window);
        const Rect r = object_frame_rect(block);
        leave_drawing_window();
        return r;
    }
    Point origin()
    {
        enter_drawing_window(window);
        const Point p = window_to_model_point(Point{100, 100});
        leave_drawing_window();
        return p;
    }
    bool dark_at(Point global)
    {
        const UInt32 p = frame_pixel(global.h, global.v);
        return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 0x60;
    }
    // A block made with the text tool at the window point, `text` typed in it; -1 none.
    SInt16 typed_block(SInt16 v, SInt16 h, const char *text)
    {
        choose_tool(kTextBlockTool);
        post_click(at(v, h));
        run_loop_until_idle();
        const SInt16 block = only_block();
        post_typed_text(text);
        run_loop_until_idle();
        return block;
    }
    void open_document_window()
    {
        ASSERT_TRUE(start_with({copy_example("population.qrm")}));
        run_loop_until_idle();
        ASSERT_TRUE(new_untitled_document());
        run_loop_until_idle();
        window = model_window();
        ASSERT_NE(window, nullptr);
    }
};

TEST_F(Text_Block_Window, HomeAndEndMoveTheCaretWhileTyping)
{
    open_document_window();
    const SInt16 block = typed_block(150, 200, "middle");
    ASSERT_GE(block, 0);
    const Point before = origin();
    post_key_code(kHomeKeyCode);
    post_typed_text("<");
    post_key_code(kEndKeyCode);
    post_typed_text(">");
    run_loop_until_idle();
    EXPECT_EQ(block_text(block), "<middle>");
    const Point after = origin();
    EXPECT_EQ(after.v, before.v) << "the drawing did not scroll";
    EXPECT_EQ(after.h, before.h);
}

TEST_F(Text_Block_Window, ASelectedBlockShowsItsHandlesAndResizesByItsCorner)
{
    const std::string document = (folder / "note.qrm").string();
    open_document_window();
    const SInt16 block = typed_block(150, 200, "A note on the model");
    ASSERT_GE(block, 0);
    post_click(at(400, 500)); // away: the typing ends
    run_loop_until_idle();
    advance_ticks(100);

    // A click just inside the border, clear of the text, selects the block.
    const Rect before = frame_of(block);
    enter_drawing_window(window);
    Rect shown = before;
    model_to_window_rect(&shown);
    leave_drawing_window();
    post_click(at(SInt16((shown.top + shown.bottom) / 2), SInt16(shown.left + 1)));
    run_loop_until_idle();
    enter_drawing_window(window);
    ASSERT_EQ(object_record(block)->selection_state & kSelected, kSelected) << "the block is selected";
    const Object_Nubs nubs = compute_object_nubs(block);
    leave_drawing_window();
    for (const Rect &nub : nubs.nub)
        EXPECT_TRUE(dark_at(window_point(window, Point{SInt16((nub.top + nub.bottom) / 2), SInt16((nub.left + nub.right) / 2)})))
            << "a handle is drawn at " << nub.top << "," << nub.left;
    expect_window_image(window, "text_block_selected");

    // The bottom-right handle dragged 40 down and 90 right: the top-left corner holds.
    const Rect &corner = nubs.nub[1];
    const Point press = window_point(window, Point{SInt16((corner.top + corner.bottom) / 2), SInt16((corner.left + corner.right) / 2)});
    advance_ticks(100);
    post_mouse_down(press);
    for (int i = 1; i <= 8; ++i)
        post_mouse_move(Point{SInt16(press.v + 40 * i / 8), SInt16(press.h + 90 * i / 8)});
    post_mouse_up(Point{SInt16(press.v + 40), SInt16(press.h + 90)});
    run_loop_until_idle();
    const Rect after = frame_of(block);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.left, before.left);
    EXPECT_GE(after.right - after.left, before.right - before.left + 85) << "wider";
    EXPECT_GT(after.bottom - after.top, before.bottom - before.top) << "taller";
    EXPECT_EQ(document_change_state(), 2);

    ASSERT_TRUE(save_and_reopen(document));
    const SInt16 reopened = only_block();
    ASSERT_GE(reopened, 0);
    const Rect kept = frame_of(reopened);
    EXPECT_EQ(kept.left, after.left);
    EXPECT_EQ(kept.right, after.right);
    EXPECT_EQ(block_text(reopened), "A note on the model");
}

// Beyond the window's edge the drawing scrolls toward the mouse and the block grows on; inside an
// open container the corner stops 8 units inside the container's frame.
TEST_F(Text_Block_Window, ACornerScrollsTheWindowAndStopsAtItsContainersFrame)
{
    open_document_window();
    // A new block typed in, then selected by its border; its lower right handle dragged to `to`
    // and held there for `held` more moves.
    auto new_block = [&](Point where) {
        choose_tool(kTextBlockTool);
        post_click(where);
        run_loop_until_idle();
        post_typed_text("text");
        post_click(at(20, 700)); // away, clear of everything
        run_loop_until_idle();
        enter_drawing_window(window);
        SInt16 made = -1;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == 't')
                made = i;
        leave_drawing_window();
        return made;
    };
    auto drag_corner = [&](SInt16 block, Point to, int held) {
        enter_drawing_window(window);
        Rect shown = object_frame_rect(block);
        model_to_window_rect(&shown);
        leave_drawing_window();
        advance_ticks(100);
        post_click(at(SInt16((shown.top + shown.bottom) / 2), SInt16(shown.left + 1)));
        run_loop_until_idle();
        enter_drawing_window(window);
        const Rect corner = compute_object_nubs(block).nub[1];
        leave_drawing_window();
        const Point press = window_point(window, Point{SInt16((corner.top + corner.bottom) / 2), SInt16((corner.left + corner.right) / 2)});
        advance_ticks(100);
        post_mouse_down(press);
        for (int i = 1; i <= 4; ++i)
            post_mouse_move(Point{SInt16(press.v + (to.v - press.v) * i / 4), SInt16(press.h + (to.h - press.h) * i / 4)});
        for (int i = 0; i < held; ++i)
            post_mouse_move(to);
        post_mouse_up(to);
        run_loop_until_idle();
    };

    // A block dragged past the window's lower edge: the window scrolls down.
    const SInt16 alone = new_block(at(400, 200));
    ASSERT_GE(alone, 0);
    Rect content{};
    for (const Window_Info &w : list_windows())
        if (w.window == window)
            content = w.content;
    const Point scrolled_from = origin();
    const SInt16 bottom_before = frame_of(alone).bottom;
    drag_corner(alone, Point{SInt16(content.bottom + 30), SInt16((content.left + content.right) / 2)}, 6);
    EXPECT_GT(origin().v, scrolled_from.v) << "the window scrolled toward the mouse";
    EXPECT_GT(frame_of(alone).bottom, bottom_before + 30) << "the block grew past the window's old edge";

    // A container from the stock button's pop-up, opened by a double-click.
    choose_stock_variant(4);
    ASSERT_EQ(current_tool(), kToolContainer);
    post_click(at(120, 100));
    run_loop_until_idle();
    SInt16 box = -1;
    enter_drawing_window(window);
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'S')
            box = i;
    leave_drawing_window();
    ASSERT_GE(box, 0);
    advance_ticks(100);
    enter_drawing_window(window);
    const Point centre = window_point(window, model_to_window_point(object_location(box)));
    leave_drawing_window();
    post_double_click(centre);
    run_loop_until_idle();
    enter_drawing_window(window);
    ASSERT_TRUE(is_expanded_container(box));
    const Rect frame = object_record(box)->frame;
    Rect shown_frame = frame;
    model_to_window_rect(&shown_frame);
    leave_drawing_window();

    // A block the text tool makes inside the frame is a member.
    const SInt16 inside = new_block(at(SInt16(shown_frame.top + 10), SInt16(shown_frame.left + 10)));
    ASSERT_GE(inside, 0);
    ASSERT_NE(inside, alone);
    enter_drawing_window(window);
    ASSERT_EQ(container_of(inside), box) << "the block is a member of the open container";
    leave_drawing_window();
    drag_corner(inside, at(SInt16(shown_frame.bottom + 60), SInt16(shown_frame.right + 60)), 0);
    const Rect r = frame_of(inside);
    EXPECT_EQ(r.right, frame.right - 8) << "stopped inside the container's frame";
    EXPECT_EQ(r.bottom, frame.bottom - 8);
}

} // namespace
