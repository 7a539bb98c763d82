// The Diagram menu in the menu bar of the program as main starts it: between Edit and Run; its
// Equation View item (and Ctrl+E) and the layer switch take a new model of two variables to its
// equation listing and back (the switch's lower half and Ctrl+Down lead nowhere from the model
// layer); its items are offered by the window in front (a drawing, a graph pad); the
// graph pad's Graph Specs item opens the page's define dialog, and Expand All Containers opens a
// sub-model box and closes it again.
#include "tests/shell/hand_drawing.h"

#include "diagram/containers/container_access.h"
#include "diagram/diagram_start.h"
#include "diagram/editing/selection.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/layer_switch.h"
#include "diagram/tools/tools.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/listing/equation_listing.h"
#include "output/output_start.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "shell/documents/open_document.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/window_layer.h"
#include "store/interface/pad_records.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "toolbox/events/keys.h"
#include "toolbox/menus/menus.h"
#include "toolbox/testing/test_driver.h"

#include <set>
#include <string>

namespace {

class Diagram_Menu : public Hand_Drawing {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        hooks.reset(); // the program's own tables only
        start_diagram();
        start_dialogs();
        start_output();
    }
    WindowPtr model_window() { return document_window(reinterpret_cast<Book_Handle>(open_document().book), 2); }
    static bool on(SInt16 item) { return diagram_item_offered(item); } // as the open menu shows it
    static bool checked(SInt16 item)
    {
        SInt16 mark = 0;
        GetItemMark(loaded_menu(kDiagramMenu), item, &mark);
        return mark != 0;
    }
    static std::string title(SInt16 item)
    {
        Str255 text{};
        GetItem(loaded_menu(kDiagramMenu), item, text);
        return std::string(reinterpret_cast<const char *>(text + 1), text[0]);
    }
    static void choose(SInt16 item)
    {
        post_menu_choice(kDiagramMenu, item);
        run_loop_until_idle();
    }
    // The population example open, a box drawn in it with the container tool: its object, -1
    // when none was made.
    void box_drawn_on_population(SInt16 *box)
    {
        *box = -1;
        ASSERT_TRUE(start_with({copy_example("population.qrm")}));
        run_loop_until_idle();
        window = model_window();
        ASSERT_NE(window, nullptr);
        enter_drawing_window(window);
        select_tool(kToolContainer);
        leave_drawing_window();
        post_click(at(340, 300));
        run_loop_until_idle();
        enter_drawing_window(window);
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == 'S')
                *box = i;
        leave_drawing_window();
    }
    // The variables the equation listing has a line for.
    static std::set<SInt16> listed_entities()
    {
        std::set<SInt16> out;
        for (SInt32 i = 0; i < equation_view_line_count(); ++i) {
            Equation_Line line{};
            if (equation_view_line(i, &line) && line.entity >= 0)
                out.insert(line.entity);
        }
        return out;
    }
    void click_switch_part(SInt16 part)
    {
        enter_drawing_window(window);
        layout_layer_switch();
        const Rect r = layer_switch_part_rect(part);
        leave_drawing_window();
        post_click(at(SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)));
        run_loop_until_idle();
    }
    // A graph pad of the model in its own window, in front of the model window.
    WindowPtr graph_pad_in_front()
    {
        Model_Handle model = current_manuscript_model();
        if (!model)
            return nullptr;
        if (!(*model)->pads)
            (*model)->pads = new_pad_list();
        Handle pad = create_pad((*model)->pads, kGraphPad, model_layer_drawing(model), -1);
        WindowPtr w = pad ? pad_own_window(pad) : nullptr;
        if (w) {
            ShowWindow(w);
            SelectWindow(w);
            run_loop_until_idle();
        }
        return w;
    }
};

TEST_F(Diagram_Menu, StandsInTheBarBetweenEditAndRun)
{
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    run_loop_until_idle();
    const Rect edit = menu_title_rect(kEditMenu), diagram = menu_title_rect(kDiagramMenu),
               run = menu_title_rect(kRunMenu);
    ASSERT_LT(diagram.left, diagram.right) << "the Diagram menu is in the bar";
    EXPECT_LE(edit.right, diagram.left);
    EXPECT_LE(diagram.right, run.left);
}

TEST_F(Diagram_Menu, EquationViewShowsBothEquationsAndTheSwitchGoesDownAndUp)
{
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    run_loop_until_idle();
    post_menu_choice(kFileMenu, kNewItem);
    run_loop_until_idle();
    set_quit_flag(false); // as File New inside the loop leaves it
    window = model_window();
    ASSERT_NE(window, nullptr);
    place(kToolConverter, 150, 150, "alpha");
    place(kToolConverter, 150, 320, "beta");
    const SInt16 alpha = entity_named("alpha"), beta = entity_named("beta");
    ASSERT_GE(alpha, 0);
    ASSERT_GE(beta, 0);
    ASSERT_EQ(view_kind_of_window(window), 3);
    EXPECT_TRUE(on(kEquationViewItem));
    EXPECT_FALSE(checked(kEquationViewItem));

    choose(kEquationViewItem);
    EXPECT_EQ(svc_view_mode(), 2);
    EXPECT_EQ(view_kind_of_window(window), 4) << "the model window shows the equation listing";
    EXPECT_EQ(listed_entities(), (std::set<SInt16>{alpha, beta}));
    EXPECT_TRUE(checked(kEquationViewItem));
    EXPECT_TRUE(on(kEquationViewItem)) << "the item takes the user back";

    choose(kEquationViewItem);
    EXPECT_EQ(svc_view_mode(), 0);
    EXPECT_EQ(view_kind_of_window(window), 3);
    EXPECT_FALSE(checked(kEquationViewItem));

    // Below the model layer the switch and Ctrl+Down lead nowhere: the listing is the item's.
    click_switch_part(1);
    EXPECT_EQ(svc_view_mode(), 0) << "the switch's lower part in the model layer";
    post_key(kDownArrowCharCode, cmdKey);
    run_loop_until_idle();
    EXPECT_EQ(svc_view_mode(), 0) << "Ctrl+Down in the model layer";
    EXPECT_EQ(view_kind_of_window(window), 3);
    // From the listing the switch's upper part goes back up.
    choose(kEquationViewItem);
    ASSERT_EQ(svc_view_mode(), 2);
    click_switch_part(0);
    EXPECT_EQ(svc_view_mode(), 0);
    EXPECT_EQ(view_kind_of_window(window), 3);

    // The item's command key does the same.
    post_key('e', cmdKey);
    run_loop_until_idle();
    EXPECT_EQ(svc_view_mode(), 2);
    post_key('e', cmdKey);
    run_loop_until_idle();
    EXPECT_EQ(svc_view_mode(), 0);
}

TEST_F(Diagram_Menu, ItemsFollowTheWindowInFront)
{
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    run_loop_until_idle();
    window = model_window();
    ASSERT_NE(window, nullptr);
    struct Case {
        SInt16 item;
        bool drawing, pad;
        const char *what;
    };
    const Case cases[] = {
        {kFindItem, true, false, "Find: the drawing's variables"},
        {kFindAliasItem, false, false, "Find Alias: no command"},
        {kFindInterfaceItem, false, false, "Find Interface Object: no command"},
        {kMakePlainItem, false, false, "Make Plain: no command"},
        {kPageSpecsItem, false, true, "item 5: the page's define dialog, on a pad only"},
        {kShowPadsItem, true, true, "Show Pads / Show Diagram"},
        {kAllContainersItem, false, false, "no container in the model"},
        {kContainerListItem, false, false, "Container Contents: no command"},
        {11, false, false, "no command"},
        {12, false, false, "no command"},
        {13, false, false, "no command"},
        {kObjectInfoItem, false, false, "no button selected"},
        {kEquationViewItem, true, false, "the equation view, from the model window only"},
    };
    WindowPtr pad = graph_pad_in_front();
    ASSERT_NE(pad, nullptr);
    const Rect bar = (*window_peek(window)->strucRgn)->rgnBBox;
    post_click(Point{SInt16(bar.top + 8), SInt16((bar.left + bar.right) / 2)}); // the model window's title bar
    run_loop_until_idle();
    ASSERT_EQ(front_document_window(), window);
    for (const Case &c : cases)
        EXPECT_EQ(on(c.item), c.drawing) << "drawing in front, item " << c.item << ": " << c.what;

    choose(kShowPadsItem);
    ASSERT_EQ(front_document_window(), pad);
    for (const Case &c : cases)
        EXPECT_EQ(on(c.item), c.pad) << "graph pad in front, item " << c.item << ": " << c.what;
    EXPECT_EQ(title(kPageSpecsItem), "Graph Specs\xC9");

    // Graph Specs opens the page's define dialog; Escape cancels it.
    static bool opened = false;
    opened = false;
    script_dialog_check([](DialogPtr) { opened = true; });
    script_dialog_key_code(0x35);
    choose(kPageSpecsItem);
    clear_dialog_script();
    EXPECT_TRUE(opened) << "the graph define dialog waited for the user";
    EXPECT_EQ(svc_view_mode(), 0);
}

TEST_F(Diagram_Menu, ExpandAllContainersOpensTheBoxAndCompressClosesIt)
{
    SInt16 box = -1;
    ASSERT_NO_FATAL_FAILURE(box_drawn_on_population(&box));
    ASSERT_GE(box, 0) << "the container tool made a box";
    ASSERT_TRUE(on(kAllContainersItem)) << "offered as soon as the first box is drawn";
    EXPECT_EQ(title(kAllContainersItem), "Expand All Containers");

    choose(kAllContainersItem);
    enter_drawing_window(window);
    EXPECT_TRUE(is_expanded_container(box));
    leave_drawing_window();
    EXPECT_EQ(title(kAllContainersItem), "Compress All Containers");

    choose(kAllContainersItem);
    enter_drawing_window(window);
    EXPECT_FALSE(is_expanded_container(box));
    leave_drawing_window();
    EXPECT_EQ(title(kAllContainersItem), "Expand All Containers");
}

// Clearing the drawing's only box while it is open compresses it, dims the container items and
// leaves item 8 naming what it does for the next box drawn.
TEST_F(Diagram_Menu, ClearingTheLastContainerDimsTheContainerItems)
{
    SInt16 box = -1;
    ASSERT_NO_FATAL_FAILURE(box_drawn_on_population(&box));
    ASSERT_GE(box, 0);
    choose(kAllContainersItem);
    ASSERT_EQ(title(kAllContainersItem), "Compress All Containers");
    enter_drawing_window(window);
    deselect_all();
    select_object(box);
    leave_drawing_window();
    post_menu_choice(kEditMenu, kClearItem);
    run_loop_until_idle();
    enter_drawing_window(window);
    EXPECT_EQ(object_kind(box), 0) << "the box is gone";
    leave_drawing_window();
    EXPECT_FALSE(item_enabled(loaded_menu(kDiagramMenu), kAllContainersItem));
    EXPECT_FALSE(item_enabled(loaded_menu(kDiagramMenu), kContainerListItem));
    EXPECT_EQ(title(kAllContainersItem), "Expand All Containers");
}

} // namespace
