// Buttons edited by their author in the process layer: made with the button tool, deleted with
// Delete or Backspace and brought back by Undo, resized by a corner handle, their titles drawn
// in the frame.
#include "tests/interface/buttons/button_session.h"

#include "diagram/drawing/diagram_update.h"
#include "diagram/tools/tools.h"
#include "interface/buttons/button_dialog.h"
#include "interface/buttons/button_faces.h"
#include "shell/menus/menu_commands.h"
#include "store/model/services.h"
#include "toolbox/events/keys.h"
#include "toolbox/testing/test_driver.h"

#include <algorithm>
#include <vector>

namespace {

class Button_Editing : public Button_Session {
protected:
    void to_process_layer()
    {
        switch_layer(0);
        ASSERT_EQ(svc_view_mode(), 1) << "the process layer";
    }
    std::vector<SInt16> buttons()
    {
        std::vector<SInt16> found;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == 'N')
                found.push_back(i);
        return found;
    }
    // A button made with the button tool at a window point; it is left selected.
    SInt16 make_button(Point local)
    {
        const size_t before = buttons().size();
        select_tool(kButtonTool);
        through_loop([&] { post_click_in(window, local); });
        const std::vector<SInt16> now = buttons();
        EXPECT_EQ(now.size(), before + 1) << "the button tool made a button";
        return now.size() == before + 1 ? now.back() : SInt16(-1);
    }
};

TEST_F(Button_Editing, DeleteAndBackspaceDeleteASelectedButtonAndUndoBringsItBack)
{
    to_process_layer();
    const SInt16 b = make_button(Point{200, 400});
    ASSERT_GE(b, 0);
    ASSERT_TRUE(object_selected(b));
    const size_t others = buttons().size() - 1;
    const struct {
        const char *name;
        void (*press)();
    } keys[] = {{"Delete", [] { post_key_code(kForwardDeleteKeyCode); }}, {"Backspace", [] { post_key(8); }}};
    for (const auto &k : keys) {
        ASSERT_EQ(buttons().size(), others + 1);
        select_object(buttons().back());
        through_loop(k.press);
        EXPECT_EQ(buttons().size(), others) << k.name << " deletes the selected button";
        through_loop([] { post_menu_choice(kEditMenu, kUndoItem); });
        EXPECT_EQ(buttons().size(), others + 1) << "Undo brings it back after " << k.name;
    }
    select_object(buttons().back());
    through_loop([] { post_key(8); });
    ASSERT_EQ(buttons().size(), others);
    save_and_reopen();
    to_process_layer();
    EXPECT_EQ(buttons().size(), others) << "saved without it";
}

// A selected button's corner handle resizes it (it does not move it), until its title fits: the
// title breaks between its words, and the size is saved.
TEST_F(Button_Editing, ACornerHandleResizesTheButtonUntilItsTitleFits)
{
    to_process_layer();
    const SInt16 b = make_button(Point{200, 400});
    ASSERT_GE(b, 0);
    script_dialog_text(kBtnTitle, "Run model");
    script_dialog_click(kBtnOK);
    double_click(b);
    ASSERT_EQ(dialog_script_left(), 0u);
    const Rect before = object_record(b)->frame;
    ASSERT_EQ(before.right - before.left, 34) << "the default size";

    // How wide the title's ink runs across the face (or its upper half): the black pixels inside
    // its bevel.
    auto title_width = [&](const Rect &frame, bool upper_half = false) {
        Rect face = frame;
        model_to_window_rect(&face);
        InsetRect(&face, 4, 4);
        if (upper_half)
            face.bottom = SInt16((face.top + face.bottom) / 2);
        const Point a = window_point(window, Point{face.top, face.left});
        const Point z = window_point(window, Point{face.bottom, face.right});
        SInt16 left = 32767, right = -1;
        for (SInt16 v = a.v; v < z.v; ++v)
            for (SInt16 h = a.h; h < z.h; ++h) {
                const UInt32 p = frame_pixel(h, v);
                if (((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60) {
                    left = std::min(left, h);
                    right = std::max(right, h);
                }
            }
        return right < left ? 0 : right - left + 1;
    };
    deselect_all();
    through_loop([] {});
    const int cut = title_width(before);
    EXPECT_LE(cut, 24) << "the default face shows a part of the title";
    // Its lines break between the words: the first line is "Run", not the end of a split word.
    EXPECT_GE(title_width(before, true), 16) << "the first line of the title reads \"Run\"";

    select_object(b);
    through_loop([] {});
    const Rect corner = compute_object_nubs(b).nub[1]; // bottom-right
    const Point press = window_point(window, centre(corner));
    through_loop([&] {
        advance_ticks(100);
        post_mouse_down(press);
        for (int i = 1; i <= 8; ++i)
            post_mouse_move(Point{SInt16(press.v + 3 * i), SInt16(press.h + 5 * i)});
        post_mouse_up(Point{SInt16(press.v + 24), SInt16(press.h + 40)});
    });
    const Rect after = object_record(b)->frame;
    EXPECT_EQ(after.top, before.top) << "the opposite corner stays: a resize, not a move";
    EXPECT_EQ(after.left, before.left);
    EXPECT_NEAR(after.right - after.left, 74, 1) << "grown with the mouse";
    EXPECT_NEAR(after.bottom - after.top, 58, 1);

    deselect_all();
    through_loop([] {});
    EXPECT_GT(title_width(after), 30) << "the whole word \"model\" shows in the larger button";
    save_and_reopen();
    to_process_layer();
    const std::vector<SInt16> again = buttons();
    ASSERT_FALSE(again.empty());
    EXPECT_TRUE(EqualRect(&object_record(again.back())->frame, &after)) << "the size is saved";
}

} // namespace
