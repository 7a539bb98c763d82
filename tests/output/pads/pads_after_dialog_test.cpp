// Pad windows around a define dialog, as the program starts them: the graph pad whose dialog was
// opened comes back in front of the table pad, drawn active, when the dialog closes (also after a
// tooltip was shown and hidden before, which the dialog's end leaves hidden); the Diagram
// menu's switch item follows the window that is active (Show Diagram over a pad, Show Pads over the
// diagram), also after a dialog and with every pad window closed.
#include "tests/output/output_session.h"

#include "diagram/drawing/diagram_frame.h"
#include "diagram/tools/tool_tips.h"
#include "diagram/tools/tools.h"
#include "dialogs/kit/define_lists.h"
#include "output/define/graph_define_dialog.h"
#include "output/define/graph_define_state.h"
#include "output/pads/pad_windows.h"
#include "shell/documents/open_document.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/window_layer.h"
#include "store/model/diagram_object.h"
#include "toolbox/menus/menus.h"
#include "toolbox/testing/test_driver.h"

#include <algorithm>
#include <string>

namespace {

class Pads_After_Dialog : public Output_Session {
protected:
    void SetUp() override
    {
        Output_Session::SetUp();
        open();
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        make_tool_current(kToolPointer);
        Output_Session::TearDown();
    }

    Point global(Point local) const { return window_point(window, local); }
    Point button_centre(SInt16 tool) const
    {
        const Rect r = tool_button(tool).rect;
        return global(Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
    }
    // The mouse rests on the tool's button until its tooltip shows.
    void rest_on_button(SInt16 tool)
    {
        post_mouse_move(button_centre(tool));
        run_loop_until_idle();
        for (int t = 0; t < 70; ++t) {
            advance_ticks(1);
            run_loop_until_idle();
        }
    }
    // Places a pad with the pad tool at the local point of the model window; its own window.
    WindowPtr place_pad(SInt16 tool, Point local)
    {
        select_window_in_layer(window);
        run_loop_until_idle();
        post_click(button_centre(tool));
        run_loop_until_idle();
        post_click(global(local));
        run_loop_until_idle();
        make_tool_current(kToolPointer);
        Handle pad = nullptr;
        for (SInt16 i = first_object_index(model_layer()); i != object_index_end(model_layer());
             i = next_object_index(model_layer(), i))
            if (Object_Handle o = object_handle(model_layer(), i); o && (*o)->kind == 'D')
                pad = (*o)->pad;
        return pad ? pad_own_window(pad) : nullptr;
    }
    static std::string switch_item()
    {
        Str255 item{};
        GetItem(loaded_menu(kDiagramMenu), kShowPadsItem, item);
        return std::string(reinterpret_cast<const char *>(item + 1), item[0]);
    }
    static bool switch_enabled() { return item_enabled(loaded_menu(kDiagramMenu), kShowPadsItem); }
    static bool active(WindowPtr w) { return window_peek(w)->hilited; }
    // The centre of the window's close box, global.
    static Point close_box(WindowPtr w)
    {
        const Rect frame = window_structure_rect(w);
        Rect box{32767, 32767, -32768, -32768};
        for (SInt16 v = frame.top; v < frame.top + 24; ++v)
            for (SInt16 h = frame.left; h < frame.left + 40; ++h) {
                WindowPtr found = nullptr;
                if (FindWindow(Point{v, h}, &found) == inGoAway && found == w) {
                    box.top = std::min(box.top, v), box.bottom = std::max(box.bottom, v);
                    box.left = std::min(box.left, h), box.right = std::max(box.right, h);
                }
            }
        EXPECT_LE(box.top, box.bottom) << "the window has a close box";
        return Point{SInt16((box.top + box.bottom) / 2), SInt16((box.left + box.right) / 2)};
    }

    WindowPtr window = nullptr;
};

TEST_F(Pads_After_Dialog, TheGraphPadComesBackInFrontAndActiveWhenItsDefineDialogCloses)
{
    // The user reads the pad tool's tooltip first; it goes when the mouse moves on.
    rest_on_button(kToolGraphPad);
    ASSERT_TRUE(tooltip_window() && window_peek(tooltip_window())->visible) << "the tooltip shows";
    post_mouse_move(global(Point{300, 500}));
    advance_ticks(1);
    run_loop_until_idle();
    ASSERT_FALSE(window_peek(tooltip_window())->visible);
    WindowPtr graph = place_pad(kToolGraphPad, Point{300, 500});
    WindowPtr table = place_pad(kToolTablePad, Point{360, 620});
    ASSERT_NE(graph, nullptr);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(front_document_window(), table);

    // The graph pad brought forward by a double-click on its icon; the dialog opened by a
    // double-click on the page, and by Diagram > Page Specs.
    for (const bool by_menu : {false, true}) {
        SCOPED_TRACE(by_menu ? "Page Specs" : "double-click");
        post_click(global(Point{600, 700})); // the diagram
        run_loop_until_idle();
        ASSERT_EQ(front_document_window(), window);
        advance_ticks(100);
        post_double_click(global(Point{300, 500}));
        run_loop_until_idle();
        ASSERT_EQ(front_document_window(), graph);
        advance_ticks(100);
        bool opened = false;
        script_dialog_check([&](DialogPtr) {
            opened = true;
            Define_Lists &lists = *open_define_lists_pair();
            deselect_list(lists.allow);
            select_list_row(lists.allow, 0, true);
            update_graph_dialog_controls();
        });
        script_dialog_click(kGdAdd);
        script_dialog_click(kGdOK);
        if (by_menu) {
            post_menu_choice(kDiagramMenu, kPageSpecsItem);
        } else {
            const Rect port = window_peek(graph)->port.portRect;
            post_double_click(window_point(graph, Point{SInt16((port.top + port.bottom) / 2),
                                                        SInt16((port.left + port.right) / 2)}));
        }
        run_loop_until_idle();
        ASSERT_TRUE(opened) << "the graph define dialog came up";
        EXPECT_FALSE(window_peek(tooltip_window())->visible) << "the tooltip hidden before stays hidden";
        EXPECT_EQ(dialog_script_left(), 0u);
        EXPECT_EQ(front_document_window(), graph) << "the pad the dialog came from is in front";
        EXPECT_TRUE(active(graph)) << "and drawn active";
        EXPECT_FALSE(active(table));
        EXPECT_FALSE(active(window));
        EXPECT_EQ(switch_item(), "Show Diagram");
        EXPECT_TRUE(switch_enabled());
    }
}

TEST_F(Pads_After_Dialog, TheSwitchItemFollowsTheActiveWindow)
{
    WindowPtr graph = place_pad(kToolGraphPad, Point{300, 500});
    ASSERT_NE(graph, nullptr);
    select_window_in_layer(graph);
    run_loop_until_idle();
    EXPECT_EQ(switch_item(), "Show Diagram") << "a pad is active";
    EXPECT_TRUE(switch_enabled());

    post_menu_choice(kDiagramMenu, kShowPadsItem);
    run_loop_until_idle();
    EXPECT_EQ(front_document_window(), window);
    EXPECT_TRUE(active(window));
    EXPECT_EQ(switch_item(), "Show Pads") << "the diagram is active";
    EXPECT_TRUE(switch_enabled()) << "a pad window lies behind it";

    // A dialog opened over the diagram leaves the item as the diagram gives it.
    script_dialog_click(2); // Cancel
    post_menu_choice(kRunMenu, kTimeSpecsItem);
    run_loop_until_idle();
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(front_document_window(), window);
    EXPECT_TRUE(active(window));
    EXPECT_EQ(switch_item(), "Show Pads");

    // Every pad window closed: the diagram is active and the item still reads Show Pads, dimmed
    // as no pad window is open behind it.
    select_window_in_layer(graph);
    run_loop_until_idle();
    post_click(close_box(graph));
    run_loop_until_idle();
    ASSERT_FALSE(window_peek(graph)->visible);
    EXPECT_EQ(front_document_window(), window);
    EXPECT_TRUE(active(window));
    EXPECT_EQ(switch_item(), "Show Pads");
    EXPECT_FALSE(switch_enabled());
}

} // namespace
