// The Diagram menu's switch between the model window and the pads: with a graph pad's window
// behind the model window, item 17 brings the pad forward and item 7 ("Show Diagram" while the
// pad is in front) takes the model window back in front; item 7's text follows the front window.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "dialogs/dialogs_start.h"
#include "output/output_start.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "shell/documents/open_document.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/window_layer.h"
#include "store/interface/pad_records.h"
#include "store/model/model.h"
#include "toolbox/menus/menus.h"
#include "toolbox/testing/test_driver.h"

#include <string>

namespace {

class Window_Switch : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        hooks.reset(); // the program's own tables only
        start_diagram();
        start_dialogs();
        start_output();
    }
    void TearDown() override
    {
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
    }
    WindowPtr model_window() { return document_window(reinterpret_cast<Book_Handle>(open_document().book), 2); }
    // The front window that is no palette.
    static WindowPtr front()
    {
        WindowPtr w = FrontWindow();
        while (w && is_palette_window(w))
            w = reinterpret_cast<WindowPtr>(window_peek(w)->nextWindow);
        return w;
    }
    static std::string item_text(SInt16 item)
    {
        Str255 text{};
        GetItem(loaded_menu(kDiagramMenu), item, text);
        return std::string(reinterpret_cast<const char *>(text + 1), text[0]);
    }
    static bool item_on(SInt16 item) { return item_enabled(loaded_menu(kDiagramMenu), item); }
    static void choose(SInt16 item)
    {
        post_menu_choice(kDiagramMenu, item);
        run_loop_until_idle();
    }
};

TEST_F(Window_Switch, ItemSeventeenBringsTheGraphPadForwardAndItemSevenTakesTheModelWindowBack)
{
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    Model_Handle model = current_manuscript_model();
    ASSERT_NE(model, nullptr);
    if (!(*model)->pads)
        (*model)->pads = new_pad_list();
    Handle pad = create_pad((*model)->pads, kGraphPad, model_layer_drawing(model), -1);
    ASSERT_NE(pad, nullptr);
    WindowPtr pad_window = pad_own_window(pad);
    WindowPtr drawing = model_window();
    ASSERT_NE(drawing, nullptr);
    ShowWindow(pad_window);
    run_loop_until_idle();
    // The user clicks the model window's title bar: it comes in front of the pad.
    const Rect title = (*window_peek(drawing)->strucRgn)->rgnBBox;
    post_click(Point{SInt16(title.top + 8), SInt16((title.left + title.right) / 2)});
    run_loop_until_idle();
    ASSERT_EQ(front(), drawing);
    EXPECT_EQ(item_text(kShowPadsItem), "Show Pads");
    EXPECT_TRUE(item_on(kShowPadsItem));
    EXPECT_TRUE(item_on(kSwitchWindowsItem));

    choose(kSwitchWindowsItem);
    EXPECT_EQ(front(), pad_window);
    EXPECT_EQ(item_text(kShowPadsItem), "Show Diagram");
    EXPECT_TRUE(item_on(kShowPadsItem));
    EXPECT_FALSE(item_on(kSwitchWindowsItem));

    choose(kShowPadsItem);
    EXPECT_EQ(front(), drawing);
    EXPECT_EQ(item_text(kShowPadsItem), "Show Pads");

    // Without a pad behind, the model window stays in front.
    HideWindow(pad_window);
    run_loop_until_idle();
    EXPECT_FALSE(item_on(kShowPadsItem));
    choose(kSwitchWindowsItem);
    EXPECT_EQ(front(), drawing);
}

} // namespace
