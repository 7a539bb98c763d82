// Edit > Paste in the real drawing window: the population model drawn and defined by hand in one
// document, selected with Select All and copied with Ctrl+C, pasted with Ctrl+V at a click into a
// second, new document (one golden image there); saved under a typed name, the second document
// reopens and runs headless to the first one's final values.
#include "tests/shell/hand_drawing.h"

#include "diagram/containers/container_rules.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "dialogs/definition/definition_hooks.h"
#include "dialogs/flow/flow_dialog.h"
#include "diagram/tools/tools.h"
#include "engine/compiler/compiler_model.h"
#include "engine/compiler/lexer.h"
#include "shell/documents/batch_run.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "shell/menus/menu_commands.h"
#include "shell/documents/open_document.h"
#include "shell/palettes/run_palette.h"
#include "store/model/deletion.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/testing/test_driver.h"

#include <filesystem>
#include <string>

namespace {

class Diagram_Paste : public Hand_Drawing {
protected:
    Definition_Services definition = definition_services();
    Deletion_Services deletion = deletion_services();
    Compiler_Model compiler = compiler_model_table();
    Definition_Hooks definition_table = definition_hooks();
    Container_Rule_Hooks rules = container_rule_hooks();

    void TearDown() override
    {
        Hand_Drawing::TearDown();
        definition_services() = definition;
        deletion_services() = deletion;
        compiler_model_table() = compiler;
        definition_hooks() = definition_table;
        container_rule_hooks() = rules;
    }
    WindowPtr model_window() { return document_window(reinterpret_cast<Book_Handle>(open_document().book), 2); }
    // File Save As with the name typed in the file dialog; the saved file's path.
    std::string save_as(const char *name)
    {
        // The Save dialog is set to open in the scratch folder for the test.
        set_standard_file_folder(folder.string());
        script_dialog_text(sfItemNameField, name);
        script_dialog_click(sfItemOpenButton);
        post_menu_choice(kFileMenu, kSaveAsItem);
        run_loop_until_idle(50);
        EXPECT_EQ(open_document().change_state, 1) << name << " saved";
        return (folder / (std::string(name) + ".qrm")).string();
    }
    SInt16 live_objects(WindowPtr drawing)
    {
        enter_drawing_window(drawing);
        SInt16 n = 0;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            n += object_exists(i) ? 1 : 0;
        leave_drawing_window();
        return n;
    }
};

TEST_F(Diagram_Paste, PastedIntoASecondDocumentTheModelRunsToTheSameValues)
{
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    run_loop_until_idle();
    ASSERT_TRUE(new_untitled_document());
    set_quit_flag(false); // as File New inside the loop leaves it
    run_loop_until_idle();
    window = model_window();
    draw_population();
    ASSERT_FALSE(HasFatalFailure());
    use_population_run();
    // The first document saved, for its own final values.
    const std::string drawn = save_as("drawn");
    ASSERT_TRUE(std::filesystem::exists(drawn));

    const SInt16 copied = live_objects(window);
    ASSERT_GT(copied, 0);
    post_menu_choice(kEditMenu, kSelectAllItem);
    run_loop_until_idle();
    advance_ticks(100);
    post_key('c', cmdKey);
    run_loop_until_idle();
    SInt32 offset = 0;
    ASSERT_GE(GetScrap(nullptr, kScrapModel, &offset), SInt32(30)) << "the copy put its scrap record";

    // The second document: the first, saved, closes without asking (one document at a time),
    // then File New, a click on its empty drawing and Ctrl+V.
    post_menu_choice(kFileMenu, kCloseItem);
    run_loop_until_idle();
    ASSERT_FALSE(document_is_open());
    EXPECT_TRUE(alerts.empty()) << alerts.front().text;
    set_quit_flag(false); // closing the last document inside the loop leaves it
    post_menu_choice(kFileMenu, kNewItem);
    run_loop_until_idle();
    WindowPtr second = model_window();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(live_objects(second), 0);
    ShowHide(control_palette_window(), false); // the window's own image, without the palette
    post_click(window_point(second, Point{200, 300}));
    run_loop_until_idle();
    advance_ticks(100);
    post_key('v', cmdKey);
    run_loop_until_idle();
    EXPECT_EQ(live_objects(second), copied) << "every copied object arrives";
    EXPECT_EQ(open_document().change_state, 2) << "a paste is a change";
    expect_window_image(second, "diagram_paste_population");

    // Paste carries no run settings (they are the document's own) and no dialog sets them yet:
    // the second document takes the first one's in code.
    use_population_run();
    const std::string saved = save_as("pasted");
    ASSERT_TRUE(std::filesystem::exists(saved));
    shut_down();

    Batch_Report original, pasted;
    ASSERT_TRUE(run_document_headless(drawn, &original)) << original.error;
    ASSERT_TRUE(run_document_headless(saved, &pasted)) << pasted.error;
    EXPECT_EQ(pasted.method, original.method);
    EXPECT_EQ(pasted.end_time, original.end_time);
    ASSERT_EQ(pasted.stocks.size(), original.stocks.size());
    ASSERT_FALSE(original.stocks.empty());
    for (std::size_t i = 0; i < pasted.stocks.size(); ++i) {
        EXPECT_EQ(pasted.stocks[i].name, original.stocks[i].name);
        EXPECT_DOUBLE_EQ(pasted.stocks[i].value, original.stocks[i].value) << original.stocks[i].name;
    }
}

} // namespace

// A flow marked as a stop-watch in its dialog, copied and pasted into a new document: the paste
// counts it and applies the stop-watch setting to the new document's run (cycle-time mode, Euler).
TEST_F(Diagram_Paste, PastedStopWatchFlowsApplyTheStopWatchSettingAgain)
{
    ASSERT_TRUE(start_with({copy_example("population.qrm")}));
    run_loop_until_idle();
    window = model_window();
    ASSERT_NE(window, nullptr);
    script_dialog_click(kFlowStopWatch);
    script_dialog_click(kFlowOk);
    define("births");
    ASSERT_TRUE((*entity_at(find_entity_by_name("births")))->flags & kFlagRestamp);

    choose_tool(kToolPointer);
    post_click(where("births"));
    run_loop_until_idle();
    advance_ticks(100);
    post_key('c', cmdKey);
    run_loop_until_idle();
    post_key('s', cmdKey);
    run_loop_until_idle();
    post_menu_choice(kFileMenu, kCloseItem);
    run_loop_until_idle();
    ASSERT_FALSE(document_is_open());
    set_quit_flag(false); // closing the last document inside the loop leaves it
    post_menu_choice(kFileMenu, kNewItem);
    run_loop_until_idle();
    WindowPtr second = model_window();
    ASSERT_NE(second, nullptr);
    Run_Specs *run = current_run_specs();
    ASSERT_NE(run, nullptr);
    run->integration_method = kRungeKutta4;
    ASSERT_FALSE(run->run_flags & kRunCycleTime);
    ASSERT_EQ(run->flagged_entity_count, 0);

    post_click(window_point(second, Point{200, 300}));
    run_loop_until_idle();
    advance_ticks(100);
    post_key('v', cmdKey);
    run_loop_until_idle();
    const SInt16 pasted = find_entity_by_name("births");
    ASSERT_GE(pasted, 0);
    EXPECT_TRUE((*entity_at(pasted))->flags & kFlagRestamp);
    run = current_run_specs();
    EXPECT_EQ(run->flagged_entity_count, 1);
    EXPECT_TRUE(run->run_flags & kRunCycleTime) << "the stop-watch setting applied to the new document";
    EXPECT_EQ(run->integration_method, kEuler);
}
