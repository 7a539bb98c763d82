// The run state in the menus of the running program: Run, Pause, Resume and Stop on
// examples/epidemic.qrm each leave the Run menu, Edit's Paste and the run-control palette as the
// state allows; and a model whose undefined variable sits in a closed container refuses to run
// and shows that variable, its container opened.
#include "tests/shell/shell_session.h"

#include "diagram/containers/container_access.h"
#include "diagram/containers/container_expansion.h"
#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/tools/layer_switch.h"
#include "diagram/objects/object_table.h"
#include "diagram/frames/sectors.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/tools/tool_tips.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/menu_states.h"
#include "shell/documents/open_document.h"
#include "shell/palettes/run_palette.h"
#include "shell/program/shell_utilities.h"
#include "shell/windows/window_layer.h"
#include "store/model/deletion.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/reference.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/testing/test_driver.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace {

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

class Run_State_Menus : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        reset_tool_tips();
        start_diagram();
    }
    void TearDown() override
    {
        stop_diagram();
        reset_editing_seams();
        reset_tool_tips();
        Shell_Session::TearDown();
    }
    WindowPtr open_copy(const std::string &path)
    {
        if (!start_with({path}))
            return nullptr;
        run_loop_until_idle();
        return document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    }
    // The object of the current drawing that shows the named variable (pad icons aside); -1 none.
    static SInt16 object_named(const char *wanted)
    {
        for (SInt16 i = 0; i < object_slot_end(); ++i) {
            if (!object_record(i) || object_record(i)->kind == 'd')
                continue;
            Entity_Handle e = entity_at(entity_index_of_object(i));
            if (e && (*e)->name && std::strcmp(reinterpret_cast<const char *>(*(*e)->name), wanted) == 0)
                return i;
        }
        return -1;
    }
    // A closed sector of the current drawing with its top-left at the point.
    static SInt16 closed_sector_at(Point top_left)
    {
        const SInt16 g = create_diagram_entity('g', top_left, kNoIndex, false);
        if (g >= 0)
            object_record(g)->flag_word = SInt16(object_record(g)->flag_word & ~kFrameOpen);
        return g;
    }
    static bool sector_open(SInt16 g) { return object_record(g) && (object_record(g)->flag_word & kFrameOpen); }
    static void choose(SInt16 item)
    {
        post_menu_choice(kRunMenu, item);
        for (int pass = 0; pass < 3; ++pass)
            event_loop_pass();
    }
    // Run is chosen and refused with a message that names the variable.
    void expect_run_refused_naming(const char *name)
    {
        alerts.clear();
        choose(kRunItem);
        EXPECT_EQ(run_state().state, kRunStopped) << "the run does not start";
        ASSERT_FALSE(alerts.empty());
        EXPECT_NE(alerts.back().text.find(name), std::string::npos) << alerts.back().text;
    }
};

TEST_F(Run_State_Menus, RunPauseResumeAndStopSetTheRunMenuPasteAndPalette)
{
    ASSERT_NE(open_copy(copy_example("epidemic.qrm")), nullptr);
    // A diagram on the scrap: Paste has something to offer whenever the model layer may take it.
    ZeroScrap();
    const char bytes[] = "diagram";
    PutScrap(SInt32(sizeof bytes), kScrapStream, bytes);

    struct Row {
        const char *when;
        SInt16 command; // Run menu item chosen, 0 none
        SInt16 state;
        bool run, pause, stop, check_units, paste;
        UInt8 run_button, pause_button, stop_button; // 1 dimmed
        SInt16 title;                                // item of list 901
    };
    const Row rows[] = {
        {"stopped", 0, kRunStopped, true, false, false, true, true, 0, 1, 1, 1},
        {"running", kRunItem, kRunRunning, false, true, true, false, false, 1, 0, 0, 1},
        {"paused", kPauseItem, kRunPaused, true, false, true, false, false, 0, 1, 0, 5},
        {"resumed", kRunItem, kRunRunning, false, true, true, false, false, 1, 0, 0, 1},
        {"stopped again", kStopItem, kRunStopped, true, false, false, true, true, 0, 1, 1, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.when);
        if (row.command)
            choose(row.command);
        ASSERT_EQ(run_state().state, row.state);
        adjust_paste_menu(); // as the menu opens
        EXPECT_EQ(item_on(kRunMenu, kRunItem), row.run);
        EXPECT_EQ(item_on(kRunMenu, kPauseItem), row.pause);
        EXPECT_EQ(item_on(kRunMenu, kStopItem), row.stop);
        EXPECT_EQ(item_on(kRunMenu, kCheckUnitsItem), row.check_units);
        EXPECT_EQ(item_on(kEditMenu, kPasteItem), row.paste);
        EXPECT_EQ(palette_button_state(kPaletteRunItem), row.run_button);
        EXPECT_EQ(palette_button_state(kPalettePauseItem), row.pause_button);
        EXPECT_EQ(palette_button_state(kPaletteStopItem), row.stop_button);
        EXPECT_EQ(item_title(kRunMenu, kRunItem), string_list_text(901, row.title));
    }
    // Text alone does not paste into the diagram.
    ZeroScrap();
    PutScrap(4, kScrapText, "text");
    adjust_paste_menu();
    EXPECT_FALSE(item_on(kEditMenu, kPasteItem));
}

// The containers fixture without its aggregate (which has no inflow and so could never run),
// the sub-model boxes closed and the variable inside one made undefined: Run refuses and names
// the variable; in the equation layer, where a failed check shows its place (the model layer's
// check state byte is clear there), its box is opened and the variable selected.
TEST_F(Run_State_Menus, AnUndefinedVariableInAClosedContainerIsShown)
{
    const std::filesystem::path path = folder / "containers.qrm";
    std::filesystem::copy_file(std::string(QUOREL_FIXTURES) + "/documents/containers.qrm", path);
    WindowPtr window = open_copy(path.string());
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    const SInt16 workforce = object_named("Workforce");
    ASSERT_GE(workforce, 0);
    delete_diagram_object(workforce);
    ASSERT_LT(object_named("Workforce"), 0) << "the aggregate is cleared";
    SInt16 price = -1, pricing = -1;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        if (!object_record(i) || object_record(i)->kind == 'd')
            continue;
        Entity_Handle e = entity_at(entity_index_of_object(i));
        if (!e || !(*e)->name)
            continue;
        const std::string name(reinterpret_cast<const char *>(*(*e)->name));
        if (name == "price")
            price = i;
        if (name == "Pricing")
            pricing = i;
    }
    ASSERT_GE(price, 0);
    ASSERT_GE(pricing, 0);
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (is_expanded_container(i))
            compress_container(i);
    ASSERT_FALSE(is_expanded_container(pricing));
    // A closed sector inside the box's frame, away from the variable, opens with the box.
    const Rect area = object_record(pricing)->frame;
    const SInt16 inside = closed_sector_at(Point{SInt16(area.bottom - 20), SInt16(area.right - 20)});
    ASSERT_GE(inside, 0);
    Rect meet;
    const Rect price_area = model_bounds_at_full_size(price);
    ASSERT_FALSE(SectRect(&price_area, &object_record(inside)->frame, &meet)) << "clear of the variable";
    (*entity_at(entity_index_of_object(price)))->defined = 0;
    set_view_mode(2);
    deselect_all();
    current_draw_specs()->draw_flags |= kDrawNew;
    leave_drawing_window();

    expect_run_refused_naming("price");
    enter_drawing_window(window);
    EXPECT_TRUE(is_expanded_container(pricing)) << "the box holding the variable is opened";
    EXPECT_TRUE(object_selected(price)) << "and the variable selected";
    EXPECT_EQ(selected_count(), 1);
    EXPECT_EQ(current_draw_specs()->draw_flags & kDrawNew, 0) << "shown inside the open box's frame";
    EXPECT_TRUE(sector_open(inside)) << "the sector in the box's frame is opened";
    leave_drawing_window();
}

// A closed sector over an undefined variable is opened when Run refuses, so the variable shows;
// a closed sector elsewhere stays closed, and the document has no unsaved change for it.
TEST_F(Run_State_Menus, AClosedSectorOverAnUndefinedVariableIsOpened)
{
    WindowPtr window = open_copy(copy_example("epidemic.qrm"));
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    const SInt16 rate = object_named("recovery_rate");
    ASSERT_GE(rate, 0);
    const Rect bounds = model_bounds_at_full_size(rate);
    const SInt16 over = closed_sector_at(Point{SInt16(bounds.top - 20), SInt16(bounds.left - 20)});
    const SInt16 away = closed_sector_at(Point{SInt16(bounds.bottom + 400), SInt16(bounds.right + 400)});
    ASSERT_GE(over, 0);
    ASSERT_GE(away, 0);
    Rect meet;
    ASSERT_TRUE(SectRect(&bounds, &object_record(over)->frame, &meet));
    ASSERT_FALSE(SectRect(&bounds, &object_record(away)->frame, &meet));
    (*entity_at(entity_index_of_object(rate)))->defined = 0;
    set_view_mode(2);
    deselect_all();
    leave_drawing_window();
    const SInt16 changes = document_change_state();

    expect_run_refused_naming("recovery_rate");
    enter_drawing_window(window);
    EXPECT_TRUE(sector_open(over));
    EXPECT_FALSE(sector_open(away));
    EXPECT_TRUE(object_selected(rate));
    EXPECT_EQ(document_change_state(), changes);
    leave_drawing_window();
}

// The shell's Run menu entry readies the menu it is given: item 1 titled for the runs the
// document makes, Run and Sensitivity enabled.
TEST_F(Run_State_Menus, TheRunMenuEntryTitlesAndEnablesRunAndSensitivity)
{
    ASSERT_NE(open_copy(copy_example("epidemic.qrm")), nullptr);
    MenuHandle run = loaded_menu(kRunMenu);
    ASSERT_NE(run, nullptr);
    for (Handle given : {Handle(nullptr), reinterpret_cast<Handle>(run)}) {
        retitle_run_item(5); // "Resume"
        DisableItem(run, kRunItem);
        DisableItem(run, kSensitivityItem);
        ASSERT_NE(shell_services().run_menu, default_shell_services().run_menu) << "installed at start-up";
        shell_services().run_menu(given);
        EXPECT_EQ(item_title(kRunMenu, kRunItem), string_list_text(901, 1)) << "no sector or sensitivity runs";
        EXPECT_TRUE(item_on(kRunMenu, kRunItem));
        EXPECT_TRUE(item_on(kRunMenu, kSensitivityItem));
    }
}

} // namespace
