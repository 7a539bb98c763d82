// Editing the diagram end to end through the program's start-up and event loop: a converter's
// name is clicked, typed anew and committed with Shift+Return, the converter is nudged with
// Shift-arrow, the document is saved and opened again, and a headless run of the saved file
// gives the original's final values.
#include "tests/shell/shell_session.h"

#include "diagram/coordinates.h"
#include "diagram/diagram_start.h"
#include "diagram/editing_seams.h"
#include "diagram/object_table.h"
#include "diagram/selection.h"
#include "diagram/selection_geometry.h"
#include "engine/compiler/lexer.h"
#include "shell/batch_run.h"
#include "shell/document_windows.h"
#include "shell/drawing_window.h"
#include "shell/event_loop.h"
#include "shell/menu_commands.h"
#include "shell/open_document.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "toolbox/testing/test_driver.h"

#include <string>

namespace {

// Each test gets the diagram started on top of the base session and torn down in reverse, so the
// diagram stops while that session still stands.
class Diagram_Editing : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram();
    }
    void TearDown() override
    {
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
    }
    // Looked up afresh on each call, because closing and reopening the document makes an earlier
    // pointer stale.
    WindowPtr model_window() { return document_window(reinterpret_cast<Book_Handle>(open_document().book), 2); }
    std::string equation_of(SInt16 entity)
    {
        // A missing entity or equation gives an empty string, so a failed lookup shows up as a
        // failed expectation rather than a null dereference.
        Entity_Handle e = entity_at(entity);
        return e && (*e)->equation ? std::string(*(*e)->equation) : std::string();
    }
};

TEST_F(Diagram_Editing, RenameAndNudgeSurviveSavingAndRunAsBefore)
{
    // The save below writes to this copy; the example itself stays unedited for the comparison of
    // the two runs at the end.
    const std::string document = copy_example("population.qrm");
    ASSERT_TRUE(start_with({document}));
    run_loop_until_idle();
    WindowPtr window = model_window();
    ASSERT_NE(window, nullptr);

    const SInt16 entity = find_entity_by_name("birth_rate");
    ASSERT_GE(entity, 0);
    // The indices are copied out because the document is closed before they are used; using them
    // afterwards relies on saving and reopening keeping the entity order.
    std::vector<SInt16> dependents;
    for (SInt16 i = 0; i < (*entity_at(entity))->dependent_count; ++i)
        dependents.push_back(reinterpret_cast<SInt16 *>(*(*entity_at(entity))->dependents)[i]);
    // With no dependents the equation checks after reopening would loop over nothing and pass.
    ASSERT_FALSE(dependents.empty());
    enter_drawing_window(window);
    const SInt16 object = (*entity_at(entity))->object_index;
    const Point before = object_location(object);
    const Rect name = object_name_rect(object);
    // The middle of the name: a top of 40 and a bottom of 52 give 46. The sum is computed as int,
    // so only the halved result is narrowed to SInt16.
    const Point on_name = window_point(window, Point{SInt16((name.top + name.bottom) / 2), SInt16((name.left + name.right) / 2)});
    leave_drawing_window();

    post_click(on_name);
    run_loop_until_idle();
    enter_drawing_window(window);
    EXPECT_EQ(active_object(), object);
    leave_drawing_window();
    post_typed_text("fertility");
    post_key(13, shiftKey);
    run_loop_until_idle();
    // The same index must answer to the new name: the entity is renamed in place, not replaced.
    EXPECT_EQ(find_entity_by_name("fertility"), entity);
    EXPECT_EQ(open_document().change_state, 2) << "a rename is a change";
    post_key(29, shiftKey); // the whole name is selected: the converter moves right by 10
    run_loop_until_idle();
    post_key('s', cmdKey); // File > Save
    run_loop_until_idle();
    EXPECT_EQ(open_document().change_state, 1) << "saved";

    // Closing first makes the checks that follow read what the file holds, not what was left in
    // memory.
    ASSERT_TRUE(close_model_document());
    ASSERT_EQ(open_document_file(document), 0);
    set_quit_flag(false); // as an Open inside the loop leaves it
    run_loop_until_idle();
    const SInt16 again = find_entity_by_name("fertility");
    ASSERT_GE(again, 0);
    EXPECT_LT(find_entity_by_name("birth_rate"), 0);
    for (SInt16 d : dependents) {
        EXPECT_NE(equation_of(d).find("fertility"), std::string::npos) << equation_of(d);
        EXPECT_EQ(equation_of(d).find("birth_rate"), std::string::npos) << equation_of(d);
    }
    window = model_window();
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    // The object index is taken again from the reopened entity instead of reusing the one from
    // before the save.
    const Point after = object_location((*entity_at(again))->object_index);
    leave_drawing_window();
    EXPECT_EQ(after.h, before.h + 10);
    EXPECT_EQ(after.v, before.v);
    shut_down();

    Batch_Report original, saved;
    ASSERT_TRUE(run_document_headless(example("population.qrm"), &original)) << original.error;
    ASSERT_TRUE(run_document_headless(document, &saved)) << saved.error;
    // Stocks are paired by position, so unequal counts must stop the test before the loop indexes
    // both lists.
    ASSERT_EQ(saved.stocks.size(), original.stocks.size());
    for (std::size_t i = 0; i < saved.stocks.size(); ++i)
        EXPECT_DOUBLE_EQ(saved.stocks[i].value, original.stocks[i].value) << original.stocks[i].name;
}

} // namespace
