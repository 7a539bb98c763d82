// Edit > Paste in the real drawing window: the stocks, flows and converters of one document,
// selected with Select All and copied with Ctrl+C, pasted with Ctrl+V at a click into a second,
// new document (one golden image there); saved under a typed name, the second document reopens
// and runs headless to the first one's final values.
#include "tests/shell/shell_session.h"

#include "diagram/container_rules.h"
#include "diagram/coordinates.h"
#include "diagram/diagram_start.h"
#include "diagram/editing_seams.h"
#include "diagram/object_table.h"
#include "dialogs/definition_hooks.h"
#include "dialogs/dialogs_start.h"
#include "engine/compiler/compiler_model.h"
#include "engine/compiler/lexer.h"
#include "shell/batch_run.h"
#include "shell/document_windows.h"
#include "shell/drawing_window.h"
#include "shell/event_loop.h"
#include "shell/menu_commands.h"
#include "shell/open_document.h"
#include "shell/run_palette.h"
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

class Diagram_Paste : public Shell_Session {
protected:
    Definition_Services definition = definition_services();
    Deletion_Services deletion = deletion_services();
    Compiler_Model compiler = compiler_model_table();
    Definition_Hooks definition_table = definition_hooks();
    Container_Rule_Hooks rules = container_rule_hooks();

    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram();
        start_dialogs();
    }
    void TearDown() override
    {
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
        definition_services() = definition;
        deletion_services() = deletion;
        compiler_model_table() = compiler;
        definition_hooks() = definition_table;
        container_rule_hooks() = rules;
    }
    WindowPtr model_window() { return document_window(reinterpret_cast<Book_Handle>(open_document().book), 2); }
    SInt16 live_objects(WindowPtr window)
    {
        enter_drawing_window(window);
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
    WindowPtr first = model_window();
    ASSERT_NE(first, nullptr);
    const SInt16 copied = live_objects(first);
    ASSERT_GT(copied, 0);
    const Run_Specs times = *current_run_specs();
    post_menu_choice(kEditMenu, kSelectAllItem);
    run_loop_until_idle();
    advance_ticks(100);

    post_key('c', cmdKey);
    run_loop_until_idle();
    SInt32 offset = 0;

    ASSERT_GE(GetScrap(nullptr, kScrapModel, &offset), SInt32(30)) << "the copy put its scrap record";

    // The second document: new, a click on its empty drawing, then Ctrl+V.
    ASSERT_TRUE(close_model_document());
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

    // The run settings are the document's own, not the clipboard's: the first one's are taken.
    set_run_times(times.start_time, times.stop_time, times.dt);
    set_run_integration_method(times.integration_method);
    // An untitled document is saved in the working folder: the scratch folder for the test.
    const std::filesystem::path working = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    script_dialog_text(sfItemNameField, "pasted");
    script_dialog_click(sfItemOpenButton);
    post_menu_choice(kFileMenu, kSaveAsItem);
    run_loop_until_idle(50);
    std::filesystem::current_path(working);
    EXPECT_EQ(open_document().change_state, 1) << "saved";
    const std::string saved = (folder / "pasted.qrm").string();
    ASSERT_TRUE(std::filesystem::exists(saved));
    shut_down();

    Batch_Report original, pasted;
    ASSERT_TRUE(run_document_headless(example("population.qrm"), &original)) << original.error;
    ASSERT_TRUE(run_document_headless(saved, &pasted)) << pasted.error;
    ASSERT_EQ(pasted.stocks.size(), original.stocks.size());
    ASSERT_FALSE(original.stocks.empty());
    for (std::size_t i = 0; i < pasted.stocks.size(); ++i) {
        EXPECT_EQ(pasted.stocks[i].name, original.stocks[i].name);
        EXPECT_DOUBLE_EQ(pasted.stocks[i].value, original.stocks[i].value) << original.stocks[i].name;
    }
}

} // namespace
