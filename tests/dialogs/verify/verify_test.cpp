// Verify and the open options on the population example: planted faults found, repaired where
// they can be and reported where they cannot, the summary of a sound model, the walk that does
// not stop, and the whole round from the running program: Shift held while opening offers the
// options, Run > Verify repairs and marks the document changed, and the saved repair holds.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/objects/object_table.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/verify/verify_dialog.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/drawing_model.h"
#include "toolbox/controls/controls.h"
#include "toolbox/events/events.h"
#include "toolbox/menus/menus.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/memory.h"
#include "toolbox/testing/test_driver.h"

#include <string>
#include <vector>

namespace {

// A walk in the model layer that records every problem as the dialog would show it.
struct Walk {
    std::vector<std::string> texts;
    UInt32 problems = 0;
    std::string summary;
};

Walk walk_model()
{
    Walk w;
    Model_Handle model = current_parts().model;
    const bool pushed = model && push_drawing_model(model_layer_drawing(model));
    Verify_State s;
    start_verify_walk(&s);
    s.state = 2;
    while (s.state != 3) {
        verify_walk_step(&s);
        if (s.state == 1) {
            w.texts.push_back(s.report);
            s.state = 2;
        }
    }
    w.problems = s.problem_count;
    w.summary = s.report;
    if (pushed)
        pop_drawing_model();
    return w;
}

std::string problem_text(SInt16 problem, bool repaired)
{
    return dialog_string(kVerifyTexts, problem) +
           dialog_string(kVerifyTexts, repaired ? SInt16(kVerifyRepaired) : SInt16(kVerifyNotRepaired));
}

std::vector<SInt16> dependents(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    const SInt16 *p = (**e).dependents ? reinterpret_cast<const SInt16 *>(*(**e).dependents) : nullptr;
    return p ? std::vector<SInt16>(p, p + (**e).dependent_count) : std::vector<SInt16>{};
}

// Population lists births as a dependent twice, births has an in-link from deaths that deaths
// does not list as an out-link, and the converter lifetime has an out-link.
void plant_faults(bool with_one_sided_link)
{
    const SInt16 population = entity_named("Population"), births = entity_named("births"),
                 deaths = entity_named("deaths"), lifetime = entity_named("lifetime");
    ASSERT_GE(population, 0);
    Entity_Handle p = entity_at(population);
    const SInt16 n = (**p).dependent_count;
    ASSERT_GT(n, 0);
    SetHandleSize((**p).dependents, Size(n + 1) * 2);
    reinterpret_cast<SInt16 *>(*(**p).dependents)[n] = reinterpret_cast<SInt16 *>(*(**p).dependents)[0];
    (**p).dependent_count = SInt16(n + 1);
    ASSERT_TRUE(add_out_link(lifetime, deaths));
    if (with_one_sided_link) {
        ASSERT_TRUE(add_in_link(births, deaths));
    }
}

class Verify_Model : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram();
        start_dialogs();
        path = copy_example("population.qrm");
        other = copy_example("epidemic.qrm");
        ASSERT_TRUE(start_with({path}));
        run_loop_until_idle();
        alerts.clear();
    }
    void TearDown() override
    {
        reset_dialog_entries();
        reset_definition_stack();
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
    }
    // Opens a document as the user does, with Shift held, choosing Verify in the options.
    static void open_with_verify(const std::string &file)
    {
        script_dialog_click(kOptionsVerify);
        script_dialog_click(kOptionsOK);
        post_modifiers(shiftKey);
        run_loop_until_idle();
        post_file_drop(file);
        run_loop_until_idle();
        post_modifiers(0);
        run_loop_until_idle();
    }
    static void open_plainly(const std::string &file)
    {
        post_file_drop(file);
        run_loop_until_idle();
    }
    std::string path, other;
};

TEST_F(Verify_Model, ASoundModelWalksToTheEndAndReportsNoProblems)
{
    const Walk w = walk_model();
    EXPECT_TRUE(w.texts.empty()) << w.texts.front();
    EXPECT_EQ(w.problems, 0u);
    EXPECT_EQ(w.summary, dialog_string(kVerifyTexts, kVerifyNoProblems));
    EXPECT_EQ(document_change_state(), 1) << "nothing repaired, nothing changed";
}

TEST_F(Verify_Model, PlantedFaultsAreRepairedOrReportedByName)
{
    plant_faults(true);
    const SInt16 births = entity_named("births"), population = entity_named("Population");
    const Walk w = walk_model();
    const std::string format = dialog_string(kVerifyTexts, kVerifyReportFormat);
    ASSERT_EQ(w.texts.size(), 3u);
    // In slot order: Population's dependents, births' in-link, lifetime's out-links.
    EXPECT_NE(w.texts[0].find("Population"), std::string::npos) << w.texts[0];
    EXPECT_NE(w.texts[0].find(problem_text(kVerifyDependents, true)), std::string::npos) << w.texts[0];
    EXPECT_NE(w.texts[1].find("births"), std::string::npos) << w.texts[1];
    EXPECT_NE(w.texts[1].find(problem_text(kVerifyInLinks, false)), std::string::npos) << w.texts[1];
    EXPECT_NE(w.texts[2].find("lifetime"), std::string::npos) << w.texts[2];
    EXPECT_NE(w.texts[2].find(problem_text(kVerifyConverterOutLinks, true)), std::string::npos) << w.texts[2];
    EXPECT_EQ(w.summary, dialog_string(kVerifyTexts, kVerifyProblemsFound));
    EXPECT_EQ(count_in_links(births), 1) << "a one-sided link stays";
    EXPECT_EQ(count_out_links(entity_named("lifetime")), 0);
    std::vector<SInt16> deps = dependents(population);
    for (size_t i = 0; i < deps.size(); ++i)
        for (size_t j = i + 1; j < deps.size(); ++j)
            EXPECT_NE(deps[i], deps[j]) << "the repeated dependent is gone";
    EXPECT_EQ(document_change_state(), 2) << "repairs mark the document changed";
    // The one-sided link is all that a second walk finds.
    const Walk again = walk_model();
    ASSERT_EQ(again.texts.size(), 1u);
    EXPECT_NE(again.texts[0].find(problem_text(kVerifyInLinks, false)), std::string::npos);
}

TEST_F(Verify_Model, DeadAndRepeatedEntriesAndWrongTextLengthsAreRepaired)
{
    const SInt16 births = entity_named("births");
    Entity_Handle b = entity_at(births);
    // births reads Population and birth_rate; a dead index and a repeat join its inputs.
    const SInt16 n = (**b).input_count;
    ASSERT_GT(n, 0);
    SetHandleSize((**b).inputs, Size(n + 2) * 2);
    SInt16 *in = reinterpret_cast<SInt16 *>(*(**b).inputs);
    in[n] = 30000;
    in[n + 1] = in[0];
    (**b).input_count = SInt16(n + 2);
    // A name length longer than the name, within its handle.
    Entity_Handle l = entity_at(entity_named("lifetime"));
    SetHandleSize((**l).name, 40);
    (**l).name_length = 20;
    // The stock's object lists a dead object and its first attachment again.
    ASSERT_TRUE(push_drawing_model(model_layer_drawing(current_parts().model)));
    const SInt16 object = entity_diagram_object(entity_named("Population"));
    diagram_struct *o = object_record(object);
    ASSERT_NE(o, nullptr);
    const SInt16 attached = o->attach_count;
    ASSERT_GT(attached, 0);
    SetHandleSize(o->attachments, Size(attached + 2) * 2);
    o = object_record(object);
    SInt16 *at = reinterpret_cast<SInt16 *>(*o->attachments);
    at[attached] = at[0];
    at[attached + 1] = 31000;
    o->attach_count = SInt16(attached + 2);
    pop_drawing_model();
    const Walk w = walk_model();
    ASSERT_EQ(w.texts.size(), 3u);
    EXPECT_NE(w.texts[0].find(problem_text(kVerifyInputs, true)), std::string::npos) << w.texts[0];
    EXPECT_NE(w.texts[1].find(problem_text(kVerifyNameLength, true)), std::string::npos) << w.texts[1];
    EXPECT_NE(w.texts[2].find(dialog_string(kVerifyTexts, 4)), std::string::npos) << "the stock's kind word";
    EXPECT_NE(w.texts[2].find(problem_text(kVerifyAttachments, true)), std::string::npos) << w.texts[2];
    ASSERT_TRUE(push_drawing_model(model_layer_drawing(current_parts().model)));
    EXPECT_EQ(object_record(object)->attach_count, attached);
    pop_drawing_model();
    EXPECT_EQ((**entity_at(births)).input_count, n);
    EXPECT_EQ((**entity_at(entity_named("lifetime"))).name_length, 8);
}

TEST_F(Verify_Model, ShiftOpenOffersVerifyWhichRepairsAndTheSavedRepairHolds)
{
    open_plainly(other);
    open_with_verify(path);
    ASSERT_EQ(dialog_script_left(), 0u) << "the options dialog came up";
    EXPECT_EQ(open_document().name, "population.qrm") << "the name stays";
    MenuHandle run = GetMenuHandle(kRunMenu);
    ASSERT_NE(run, nullptr);
    ASSERT_GE(CountMItems(run), kVerifyItem) << "Run > Verify was added";
    plant_faults(false);
    set_document_change_state(1);

    // Walk without stopping, then read the summary and close.
    std::string summary, button;
    bool dimmed = false;
    script_dialog_click(kVerifyNoStop);
    script_dialog_click(kVerifyGo);
    script_dialog_check([&](DialogPtr d) {
        summary = item_text(d, kVerifyReport);
        SInt16 type = 0;
        Handle h = nullptr;
        Rect box{};
        GetDItem(d, kVerifyGo, &type, &h, &box);
        Str255 title{};
        GetCTitle(reinterpret_cast<ControlHandle>(h), title);
        button.assign(reinterpret_cast<const char *>(title + 1), title[0]);
        dimmed = (**reinterpret_cast<ControlHandle>(h)).contrlHilite == 255;
    });
    script_dialog_click(kVerifyCancel);
    post_menu_choice(kRunMenu, kVerifyItem);
    run_loop_until_idle();
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(summary, dialog_string(kVerifyTexts, kVerifyProblemsFound));
    EXPECT_EQ(button, "Finished") << "the dimmed button tells the walk's state";
    EXPECT_TRUE(dimmed);
    EXPECT_EQ(document_change_state(), 2) << "repairs mark the document changed";
    EXPECT_EQ(count_out_links(entity_named("lifetime")), 0);
    // The options open the document without its file: it is saved under a new name. The file
    // dialog starts in the last folder a dialog showed, the scratch folder here (an earlier test
    // of the same process may have left the dialogs elsewhere).
    set_standard_file_folder(folder.string());
    std::string proposed;
    script_dialog_check([&](DialogPtr d) { proposed = item_text(d, sfItemNameField); });
    script_dialog_text(sfItemNameField, "repaired");
    script_dialog_click(sfItemOpenButton);
    post_menu_choice(kFileMenu, kSaveAsItem);
    run_loop_until_idle(50);
    ASSERT_EQ(dialog_script_left(), 0u) << "the file dialog came up";
    EXPECT_EQ(proposed, "population") << "the document kept its name";
    ASSERT_EQ(document_change_state(), 1);
    const std::string saved = (folder / "repaired.qrm").string();

    // Reopened, the model walks clean; stopping at each problem shows only the summary.
    open_plainly(other);
    EXPECT_LT(CountMItems(GetMenuHandle(kRunMenu)), kVerifyItem) << "closing took Verify away";
    open_with_verify(saved);
    ASSERT_EQ(dialog_script_left(), 0u);
    ASSERT_EQ(open_document().name, "repaired.qrm");
    ASSERT_GE(CountMItems(GetMenuHandle(kRunMenu)), kVerifyItem);
    summary.clear();
    script_dialog_click(kVerifyGo);
    script_dialog_check([&](DialogPtr d) { summary = item_text(d, kVerifyReport); });
    script_dialog_click(kVerifyCancel);
    post_menu_choice(kRunMenu, kVerifyItem);
    run_loop_until_idle();
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(summary, dialog_string(kVerifyTexts, kVerifyNoProblems));
}

} // namespace
