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

} // namespace
