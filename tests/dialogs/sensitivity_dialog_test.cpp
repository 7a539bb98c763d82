// The sensitivity set-up dialog on the epidemic example: recovery_rate chosen, evenly spaced from
// 0.1 to 0.3 over 3 runs, switched on; the three runs then play one after another with those
// values and the equation comes back after the set. Cancel leaves the set-up as it was; a run
// count outside 2 to 1000 and a pasted text that is not numbers are refused.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/editing_seams.h"
#include "dialogs/definition_stack.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/sensitivity_dialog.h"
#include "engine/kernel/step.h"
#include "engine/sensitivity/sense_allow.h"
#include "engine/sensitivity/sense_runs.h"
#include "shell/document_windows.h"
#include "shell/drawing_window.h"
#include "shell/event_loop.h"
#include "shell/menu_commands.h"
#include "shell/open_document.h"
#include "store/model/entity.h"
#include "store/model/sense_setup.h"
#include "store/model/simulation_model.h"
#include "toolbox/controls/controls.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"
#include "toolbox/testing/test_driver.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the modal sensitivity dialog from a script: a test queues clicks, typed text and checks,
// then calls sense_dialog(), whose loop takes the queued steps in order. The fixture opens the
// epidemic example in a full shell session and enters its drawing window, so current_setup() and
// the entity table belong to that document. The helpers queue list selections to be made while the
// dialog is up. After the dialog returns, the tests compare the set-up, the recorded alerts and
// the equation of the chosen variable. Anything meant for the dialog has to be queued before
// sense_dialog() is called.
class Sensitivity_Dialog : public Shell_Session {
protected:
    WindowPtr window = nullptr;

    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram();
        start_dialogs();
        ASSERT_TRUE(start_with({copy_example("epidemic.qrm")}));
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        ASSERT_NE(window, nullptr);
        enter_drawing_window(window);
    }
    void TearDown() override
    {
        // Undoes SetUp roughly from the inside out, with the shell session last. The drawing
        // window is left without a test of whether it is entered, so a test that leaves it to run
        // the event loop has to enter it again before it ends.
        leave_drawing_window();
        reset_dialog_entries();
        reset_definition_stack();
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
    }
    static SInt16 entity_named(const char *name)
    {
        Simulation_Handle sim = current_simulation_model();
        // The loop condition also tests sim, so with no model the search ends at once and returns
        // -1, the same answer as for an unknown name. Empty slots and entities without a name are
        // skipped before the comparison.
        for (SInt32 i = 0; sim && i < entity_slot_count(sim); ++i) {
            Entity_Handle e = entity_at(SInt16(i));
            if (e && (**e).name && std::strcmp(*(**e).name, name) == 0)
                return SInt16(i);
        }
        return -1;
    }
    static std::string equation(SInt16 entity)
    {
        // A missing entity and an entity without an equation both give an empty string, so callers
        // can compare texts without testing handles.
        Entity_Handle e = entity_at(entity);
        return e && (*e)->equation ? std::string(*(*e)->equation) : std::string();
    }
    // Selects the allow row of the entity's equation (from inside the dialog), Choose enabled as
    // a click on the row leaves it.
    static void pick_allow_row(SInt16 entity)
    {
        // The entity is captured by value because the lambda runs later, inside sense_dialog(),
        // when this helper has long returned. The row is searched for there too, since the allow
        // list does not exist before the dialog is up.
        script_dialog_check([entity](DialogPtr d) {
            enable_item_control(d, kSenseChoose, true);
            Sense_Setup_Handle setup = current_setup();
            ListHandle allow = sense_dialog_list(kSenseAllowList);
            ASSERT_NE(allow, nullptr);
            bool found = false;
            // One entity may stand in several rows under different codes, so the row must match
            // both the entity and kSenseEquation.
            for (SInt16 row = 0; row < (*setup)->allow_count; ++row)
                if (sense_allow_entity(setup, row) == entity && sense_allow_code(setup, row) == kSenseEquation) {
                    LSetSelect(true, Cell{row, 0}, allow);
                    found = true;
                }
            EXPECT_TRUE(found) << "the constant is offered";
        });
    }
    static void pick_selected_row(SInt16 row)
    {
        // Queued like the allow row: the selected list has this row only once the Choose click
        // queued before it has been handled.
        script_dialog_check([row](DialogPtr) { LSetSelect(true, Cell{row, 0}, sense_dialog_list(kSenseSelectedList)); });
    }
};

TEST_F(Sensitivity_Dialog, EvenlySpacedValuesPlayThreeRunsAndTheEquationComesBack)
{
    const SInt16 rate = entity_named("recovery_rate");
    ASSERT_GE(rate, 0);
    const std::string original = equation(rate);
    // Taken before the set plays, so that the end of the test can show three runs adding one to
    // the count and not three.
    const SInt32 completed = current_run_specs()->completed_runs;

    pick_allow_row(rate);
    script_dialog_click(kSenseChoose);
    pick_selected_row(0);
    script_dialog_click(kSenseIncremental);
    script_dialog_text(kSenseFirst, "0.1");
    script_dialog_text(kSenseSecond, "0.3");
    script_dialog_click(kSenseSet);
    script_dialog_click(kSenseOn);
    // The dialog is still open here, so this reads what Set stored before OK. With 3 runs from 0.1
    // to 0.3 the step is (0.3 - 0.1) / 2 = 0.1, which gives 0.1, 0.2 and 0.3.
    script_dialog_check([](DialogPtr d) {
        Sense_Setup_Handle setup = current_setup();
        ASSERT_EQ(sense_select_count(setup), 1);
        EXPECT_DOUBLE_EQ(sense_select_value(setup, 0, 0), 0.1);
        EXPECT_DOUBLE_EQ(sense_select_value(setup, 0, 1), 0.2);
        EXPECT_DOUBLE_EQ(sense_select_value(setup, 0, 2), 0.3);
        EXPECT_EQ(LGetSelect(false, nullptr, sense_dialog_list(kSenseAllowList)), false);
        expect_window_image(d, "sensitivity_dialog");
    });
    script_dialog_click(kSenseOK);
    ASSERT_TRUE(sense_dialog());
    // A step left in the script would mean that the dialog closed earlier than the test believes.
    EXPECT_EQ(dialog_script_left(), 0u);
    Sense_Setup_Handle setup = current_setup();
    ASSERT_TRUE(sensitivity_on(setup));
    EXPECT_EQ(sense_run_count(setup), 3);
    EXPECT_EQ(equation(rate), original) << "the dialog leaves the equation alone";

    // The set: each run with its own value.
    std::vector<std::string> seen;
    // The drawing window is left first, because the run below is started from the menu and played
    // by the program's own event loop.
    leave_drawing_window();
    post_menu_choice(kRunMenu, kRunItem);
    // The state is still kRunStopped until the posted menu choice is handled, so seen.empty()
    // keeps the loop alive until the first run has shown its value. The pass limit ends the test
    // if the set never stops.
    for (int pass = 0; pass < 200000 && (run_state().state != kRunStopped || seen.empty()); ++pass) {
        advance_ticks(1);
        event_loop_pass();
        // Adds the equation only when it differs from the last one noted, so many passes within
        // one run leave one entry. This tells the runs apart because their three values differ.
        if (run_state().state == kRunRunning && (seen.empty() || seen.back() != equation(rate)))
            seen.push_back(equation(rate));
    }
    // Entered again for TearDown, which leaves the drawing window in any case.
    enter_drawing_window(window);
    EXPECT_EQ(seen, (std::vector<std::string>{"0.1", "0.2", "0.3"}));
    EXPECT_EQ(equation(rate), original) << "restored after the set";
    EXPECT_EQ(sense_next_run(setup), 0);
    EXPECT_EQ(current_run_specs()->completed_runs, completed + 1) << "a set counts as one run";
}

// Makes changes of both kinds, a chosen variable with values from 1 to 2 and a run count of 7, and
// then cancels. Afterwards nothing is chosen, the count is the 3 it was before and the set-up is
// still off.
TEST_F(Sensitivity_Dialog, CancelLeavesTheSetupAsItWas)
{
    const SInt16 rate = entity_named("recovery_rate");
    pick_allow_row(rate);
    script_dialog_click(kSenseChoose);
    pick_selected_row(0);
    script_dialog_click(kSenseIncremental);
    script_dialog_text(kSenseFirst, "1");
    script_dialog_text(kSenseSecond, "2");
    script_dialog_click(kSenseSet);
    script_dialog_text(kSenseRunCount, "7");
    script_dialog_click(kSenseCancel);
    // The same true result as after OK, so the return value does not tell the two apart; the
    // checks on the set-up do.
    ASSERT_TRUE(sense_dialog());
    Sense_Setup_Handle setup = current_setup();
    EXPECT_EQ(sense_select_count(setup), 0);
    EXPECT_EQ(sense_run_count(setup), 3);
    EXPECT_FALSE(sensitivity_on(setup));
}

// Refusals: a run count of 1, 1001 or "3a"; a clipboard of words; each with its message and the
// set-up unchanged.
TEST_F(Sensitivity_Dialog, BadRunCountsAndPastedTextAreRefused)
{
    const SInt16 rate = entity_named("recovery_rate");
    // All three attempts are queued for one dialog: a refusal leaves it open, so the next count
    // can be typed into it. 1 and 1001 lie just outside the range and share one message, while
    // "3a" is no number and gets another.
    for (const char *count : {"1", "1001", "3a"}) {
        script_dialog_text(kSenseRunCount, count);
        script_dialog_click(kSenseOK);
        script_dialog_click(1); // the message
    }
    script_dialog_click(kSenseCancel);
    alerts.clear();
    ASSERT_TRUE(sense_dialog());
    ASSERT_EQ(alerts.size(), 3u);
    EXPECT_EQ(alerts[0].text, dialog_string(2010, 32));
    EXPECT_EQ(alerts[1].text, dialog_string(2010, 32));
    EXPECT_EQ(alerts[2].text, dialog_string(2010, 31));
    EXPECT_EQ(sense_select_count(current_setup()), 0);
    EXPECT_EQ(sense_run_count(current_setup()), 3);

    ZeroScrap();
    const char words[] = "0.5\n0.7\nsoon\n";
    // The length comes from strlen, so the terminating zero is not put on the clipboard.
    PutScrap(SInt32(std::strlen(words)), kScrapText, words);
    pick_allow_row(rate);
    script_dialog_click(kSenseChoose);
    pick_selected_row(0);
    script_dialog_click(kSensePasted);
    script_dialog_check([](DialogPtr d) {
        EXPECT_TRUE(item_shown(d, kSensePaste));
        SInt16 type = 0;
        Handle control = nullptr;
        Rect box{};
        GetDItem(d, kSensePaste, &type, &control, &box);
        ASSERT_NE(control, nullptr);
        // A contrlHilite of 255 is the Control Manager's mark for an inactive control. The button
        // is shown but cannot be pressed, since the third line of the clipboard is a word.
        EXPECT_EQ((*reinterpret_cast<ControlHandle>(control))->contrlHilite, 255) << "words on the clipboard: no Paste";
    });
    script_dialog_click(kSenseCancel);
    ASSERT_TRUE(sense_dialog());
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(sense_select_count(current_setup()), 0);
}

// Pasting: the numbers become the runs (one chosen variable: as many runs as numbers); a text
// with a word in it is refused naming its line, and nothing of the values changes.
TEST_F(Sensitivity_Dialog, PastedNumbersBecomeTheRunsAndABadLineChangesNothing)
{
    const SInt16 rate = entity_named("recovery_rate");
    auto put_text = [](const char *text) {
        ZeroScrap();
        PutScrap(SInt32(std::strlen(text)), kScrapText, text);
    };
    // Commas and line ends both separate numbers, so this text holds four: 0.5, 0.7, 0.9 and 0.11.
    // The run count goes from 3 to 4 and run index 3 gets 0.11.
    put_text("0.5, 0.7\n0.9\n0.11");
    pick_allow_row(rate);
    script_dialog_click(kSenseChoose);
    pick_selected_row(0);
    script_dialog_click(kSensePasted);
    script_dialog_click(kSensePaste);
    // Also swaps the clipboard between the two Paste clicks, which must happen while the dialog is
    // open. Capturing by reference is sound because the step runs inside sense_dialog(), before
    // the test body ends.
    script_dialog_check([&](DialogPtr) {
        Sense_Setup_Handle setup = current_setup();
        EXPECT_EQ(sense_run_count(setup), 4);
        EXPECT_DOUBLE_EQ(sense_select_value(setup, 0, 3), 0.11);
        put_text("1\n2\nsoon\n4");
    });
    script_dialog_click(kSensePaste);
    script_dialog_click(1); // the message
    script_dialog_click(kSenseOK);
    alerts.clear();
    ASSERT_TRUE(sense_dialog());
    ASSERT_EQ(alerts.size(), 1u);
    // "soon" stands on the third line of the pasted text. The 1 and 2 before it were readable but
    // are not kept either, as the values checked below are still those of the first paste.
    EXPECT_NE(alerts[0].text.find("line 3"), std::string::npos) << alerts[0].text;
    Sense_Setup_Handle setup = current_setup();
    ASSERT_EQ(sense_select_count(setup), 1);
    EXPECT_EQ(sense_entry(setup, 0)->variation, kVariationPasted);
    EXPECT_EQ(sense_run_count(setup), 4);
    EXPECT_DOUBLE_EQ(sense_select_value(setup, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(sense_select_value(setup, 0, 2), 0.9);
}

} // namespace
