// The checks of the run times on the fields of the Time Specs dialog (DT, its reciprocal form,
// the span, the rounding of To with the report interval, the point limit), and the Time Specs
// dialog on examples/population.qrm opened from the Run menu of the running program: the INF
// pause, the DT texts, discrete mode forcing Euler, Cancel after a refused OK, the memory
// estimate, OK without edits, and a new stop time that the next run ends at; on a new model a new
// stop time asks nothing, and the questions and refusals name what the dialog shows.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/run_settings/time_checks.h"
#include "dialogs/run_settings/run_times_dialog.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "shell/documents/open_document.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "shell/windows/dialog_utilities.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/controls/controls.h"
#include "toolbox/testing/test_driver.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// Stands for INF in the pause interval and for a discrete parameter that does not apply. Infinity
// compares equal to itself, so the tests can match it with EXPECT_EQ.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Reads the title of a dialog item that is a control. The handle from GetDItem is cast without
// looking at the item type, so pass control items only. GetCTitle fills a Pascal string, so the
// length is in title[0] and the text starts at title + 1; without a handle the zeroed buffer gives
// an empty string.
std::string control_title(DialogPtr d, SInt16 item)
{
    SInt16 type = 0;
    Handle h = nullptr;
    Rect box{};
    GetDItem(d, item, &type, &h, &box);
    Str255 title{};
    if (h)
        GetCTitle(reinterpret_cast<ControlHandle>(h), title);
    return std::string(reinterpret_cast<const char *>(title + 1), title[0]);
}

// Runs the program on population.qrm for each test. Most tests change specs() directly, queue the
// script steps that will answer the dialog, call open_time_specs() and then read the document
// back. Two tests call the check functions without the menu, and one marks entities without
// opening the dialog.
class Time_Specs : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram();
        start_dialogs();
        // A failed assertion here makes GoogleTest skip the test body, so a test never runs
        // without its document; TearDown still runs.
        ASSERT_TRUE(start_with({copy_example("population.qrm")}));
        run_loop_until_idle();
        // Alerts from opening the document are dropped, so that alerts.front() and alerts.size()
        // speak of the test's own steps.
        alerts.clear();
    }
    void TearDown() override
    {
        // The dialog entries and the definition stack are reset while the diagram is still
        // running; the session itself goes last, in the reverse order of SetUp.
        reset_dialog_entries();
        reset_definition_stack();
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
    }
    // Looks the specs up again on each call, so after File > New it gives those of the new model.
    // A test that needs the earlier values copies the struct first.
    static Run_Specs &specs() { return *current_run_specs(); }
    // Run > Time Specs through the menu bar; the script answers the dialog.
    static void open_time_specs()
    {
        post_menu_choice(kRunMenu, kTimeSpecsItem);
        // The whole dialog is played inside this call, so every step must be queued before
        // open_time_specs(). The two checks that follow catch a script that is too short to close
        // the dialog and one with steps left over.
        run_loop_until_idle();
        EXPECT_EQ(time_specs_dialog_open(), nullptr) << "the dialog closed";
        EXPECT_EQ(dialog_script_left(), 0u) << "every scripted step was taken";
    }
    static std::string shown(DialogPtr d, SInt16 item) { return item_text(d, item); }
    static std::string refusal(SInt16 list, SInt16 item) { return dialog_string(list, item); }
};

// --- The checks on the dialog's fields ---

struct Check_Case {
    const char *from, *to, *dt;
    bool reciprocal;
    // A value of 2 also makes the loop start with a report interval of 0.1, below the row's DT, so
    // that the second question comes up.
    int confirmations;   // alerts answered with item 1
    bool passes;
    // dt_read is compared for refused rows as well. to_read is compared only where the row passes,
    // so its value in a refused row has no effect.
    double dt_read, to_read;
    SInt16 list, message; // the refusal shown in alert 741 (0: none)
    const char *field = nullptr; // a number refused: the field the message names
};

// Calls the two checks on a dialog that the test makes itself, without the menu. The DT check
// comes first and leaves the DT it read in time_check_state(); the span check takes it from there
// and runs only when the DT was accepted.
TEST_F(Time_Specs, DtAndSpanChecksRefuseInTheirOrderAndRepairWhatCanBe)
{
    DialogPtr d = GetNewDialog(kTimeSpecsDialog, nullptr, in_front_of_all());
    ASSERT_NE(d, nullptr);
    Handle play = current_parts().play;
    // In reciprocal form the field holds the divisor: 4 is read as 1/4 = 0.25 and 0.5 as 2. In the
    // rounding row, 10.1 is 40.4 steps of 0.25, so To becomes 40 steps, which is 10. The last two
    // rows sit on both sides of the point limit: 32766 steps pass and 32767 are refused.
    const Check_Case cases[] = {
        {"0", "10", "2.5", false, 0, false, 2.5, 0, 2000, 59},
        {"0", "10", "0.3", false, 0, false, 0.3, 0, 2000, 62},
        {"0", "10", "0", false, 0, false, 0, 0, 2000, 58},
        {"0", "10", "", false, 0, false, 0, 0, 2000, 57},   // nothing read: the last DT stays
        {"0", "10", "abc", false, 0, false, 0, 0, 2000, 14, "DT"},
        {"0", "2000000", "1000001", false, 0, false, 1000001, 0, 2000, 114},
        {"0", "10", "0.25", false, 0, true, 0.25, 10, 0, 0},
        {"0", "10", "4", true, 0, true, 0.25, 10, 0, 0},
        {"0", "10", "0.5", true, 0, true, 2, 10, 0, 0},
        {"5", "1", "1", false, 0, false, 1, 1, 2000, 60},
        {"0", "0.5", "1", false, 0, false, 1, 0.5, 2000, 89},
        {"", "10", "1", false, 0, false, 1, 0, 2000, 67},
        {"0", "", "1", false, 0, false, 1, 0, 2000, 68},
        {"1e999", "10", "1", false, 0, false, 1, 0, 2000, 14, "From"}, // beyond a double
        // Rounded To, then the report interval (below DT) raised after asking.
        {"0", "10.1", "0.25", false, 2, true, 0.25, 10, 0, 0},
        {"0", "32766", "1", false, 0, true, 1, 32766, 0, 0},
        {"0", "32767", "1", false, 0, false, 1, 32767, 1000, 41},
    };
    for (const Check_Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " .. " + c.to + " by " + (c.reciprocal ? "1/" : "") + c.dt);
        set_report_every_dt(play, false);
        // 1000 is above the DT of every other row that reaches the span check, so those rows raise
        // no question about the report interval; 0.1 is below 0.25 and does.
        set_report_interval(play, c.confirmations == 2 ? 0.1 : 1000.0);
        alerts.clear();
        clear_dialog_script();
        for (int i = 0; i < c.confirmations; ++i)
            script_dialog_click(1);
        set_item_text(d, kTimeFrom, c.from);
        set_item_text(d, kTimeTo, c.to);
        set_item_text(d, kTimeDt, c.dt);
        set_item_control_value(d, kTimeReciprocal, c.reciprocal ? 1 : 0);
        // Clears what the row before left behind. Without this, last_dt would carry over, and the
        // rows with an empty or unreadable DT could not expect 0.
        time_check_state() = Time_Check_State{};
        double from = -1, to = -1;
        bool ok = check_dt_field(d, kTimeDt, kTimeReciprocal, false);
        EXPECT_DOUBLE_EQ(time_check_state().last_dt, c.dt_read);
        // The span check gets the DT as a number already turned out of its reciprocal form, not
        // the text of the field.
        if (ok)
            ok = check_time_span(d, kTimeFrom, kTimeTo, time_check_state().last_dt, &from, &to);
        EXPECT_EQ(ok, c.passes);
        EXPECT_EQ(time_check_state().error_flag, c.passes ? 0 : 1);
        // No click may be left over, which shows that the row asked at least as many questions as
        // it scripted.
        EXPECT_EQ(dialog_script_left(), 0u);
        if (c.passes) {
            EXPECT_DOUBLE_EQ(to, c.to_read);
        }
        const bool refused = c.message != 0;
        // Only a refusal uses alert 741. Rows that ask and then pass also leave alerts behind, so
        // the id has to be compared and not just whether the list is empty.
        ASSERT_EQ(!alerts.empty() && alerts.back().id == 741, refused);
        if (refused) {
            // A text that is not a number is refused with a message built from the field's name;
            // for those rows list and message only say that a refusal is due.
            EXPECT_EQ(alerts.back().text, c.field ? std::string(c.field) + ": this is not a number." : refusal(c.list, c.message));
        }
        // The interval of 0.1 is raised to the DT of 0.25, and the field itself is rewritten from
        // 10.1 to 10.
        if (c.confirmations == 2) {
            EXPECT_EQ(shown(d, kTimeTo), "10") << "the To field shows the rounded time";
            EXPECT_DOUBLE_EQ(report_interval(play), 0.25) << "the report interval rechecked after rounding";
        }
    }
    DisposeDialog(d);
}

// A discrete time fits when it is a whole number of DTs and not shorter than one. At DT 0.25 a
// transit time of 1.0 is 4 steps and fits; 1.1 is 4.4 steps and does not, and fitting brings it
// back to 4 steps, 1.0. An infinite parameter passes the check and is left as it is.
TEST_F(Time_Specs, DiscreteTimesFitDtUnlessTheyDoNotApply)
{
    const SInt16 conveyor = create_entity('l', false);
    ASSERT_GE(conveyor, 0);
    // p points into the block behind the entity's handle. The reads after the fitting look the
    // entity up again instead of relying on p.
    double *p = (*entity_at(conveyor))->stock_params;
    p[kParamTransitTime] = 1.0;
    p[kParamQueueFeed] = kInf; // does not apply
    EXPECT_TRUE(discrete_parameters_fit_dt(0.25));
    EXPECT_FALSE(discrete_parameters_fit_dt(2)) << "a transit time below DT";
    p[kParamTransitTime] = 1.1;
    EXPECT_FALSE(discrete_parameters_fit_dt(0.25));
    fit_discrete_parameters_to_dt(0.25);
    EXPECT_DOUBLE_EQ((*entity_at(conveyor))->stock_params[kParamTransitTime], 1.0);
    EXPECT_TRUE(discrete_parameters_fit_dt(0.25));
    EXPECT_EQ((*entity_at(conveyor))->stock_params[kParamQueueFeed], kInf);
}

// Marking an entity needs Euler, so under Runge-Kutta 4 it asks first. Marking twice raises the
// count by one, and unmarking twice lowers it by one, so the count stands for entities and not for
// calls.
TEST_F(Time_Specs, TheDiscreteMarkCountsOnceAndSwitchesTheModeOn)
{
    const SInt16 stock = entity_named("Population");
    ASSERT_GE(stock, 0);
    specs().integration_method = kRungeKutta4;
    specs().run_flags &= ~kRunCycleTime;
    const SInt32 marked = specs().flagged_entity_count;
    script_dialog_click(2); // declines Euler: nothing changes
    EXPECT_FALSE(mark_entity_discrete(stock));
    EXPECT_EQ(specs().flagged_entity_count, marked);
    // One click is queued for two marking calls: the first uses it to accept Euler, and the second
    // must ask nothing.
    script_dialog_click(1);
    EXPECT_TRUE(mark_entity_discrete(stock));
    EXPECT_TRUE(mark_entity_discrete(stock)) << "Euler now: no question";
    EXPECT_EQ(specs().flagged_entity_count, marked + 1);
    EXPECT_EQ(specs().integration_method, kEuler);
    EXPECT_TRUE(specs().run_flags & kRunCycleTime);
    unmark_entity_discrete(stock);
    unmark_entity_discrete(stock);
    EXPECT_EQ(specs().flagged_entity_count, marked);
    EXPECT_TRUE(specs().run_flags & kRunCycleTime) << "the mode stays";
}

// --- The dialog ---

TEST_F(Time_Specs, AnInfPauseIsStoredAsInfinityAndShownAsInf)
{
    // A finite value to begin with, so that finding infinity afterwards proves that OK stored it.
    specs().pause_interval = 2;
    script_dialog_click(kTimePauseEvery);
    script_dialog_text(kTimePauseField, "inf");
    script_dialog_click(kTimeOK);
    open_time_specs();
    EXPECT_EQ(specs().pause_interval, kInf);
    // Choosing "pause every" must leave automatic pauses on, even though the interval is infinite.
    EXPECT_FALSE(specs().run_flags & kRunNoAutoPause);
    // A second opening reads the stored value back: the field shows capitals although the text was
    // typed in small letters.
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(item_text(d, kTimePauseField), "INF"); });
    script_dialog_click(kTimeCancel);
    open_time_specs();
}

// The same DT of 0.25 shows as 4 in reciprocal form and as 0.25 otherwise. A DT of 1 is written
// 1.00, while 2 has no decimals.
TEST_F(Time_Specs, DtTextsFollowTheirForm)
{
    struct Row {
        double dt;
        bool reciprocal;
        const char *text;
    } rows[] = {{1, false, "1.00"}, {2, false, "2"}, {0.25, true, "4"}, {0.25, false, "0.25"}, {0.1, false, "0.1"}};
    for (const Row &r : rows) {
        specs().dt = r.dt;
        if (r.reciprocal)
            specs().run_flags |= kRunDtAsFraction;
        else
            specs().run_flags &= ~kRunDtAsFraction;
        // Copied into a string that the lambda holds by value, because the check does not run
        // until open_time_specs() plays the script.
        const std::string want = r.text;
        script_dialog_check([want](DialogPtr d) {
            EXPECT_EQ(item_text(d, kTimeDt), want);
            // The label of the reciprocal form is visible exactly when its box is checked.
            EXPECT_EQ(item_shown(d, kTimeReciprocalLabel), get_item_control_value(d, kTimeReciprocal) != 0);
        });
        script_dialog_click(kTimeCancel);
        open_time_specs();
    }
}

// Clicking the discrete box moves the method buttons to Euler at once, which is checked before OK;
// the specs are checked after it.
TEST_F(Time_Specs, DiscreteModeLeavesTheMethodAtEuler)
{
    specs().integration_method = kRungeKutta4;
    specs().run_flags &= ~kRunCycleTime;
    script_dialog_click(kTimeDiscrete);
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(get_item_control_value(d, kTimeEuler), 1);
        EXPECT_EQ(get_item_control_value(d, kTimeRk4), 0);
    });
    script_dialog_click(kTimeOK);
    open_time_specs();
    EXPECT_EQ(specs().integration_method, kEuler);
    EXPECT_TRUE(specs().run_flags & kRunCycleTime);
}

// Discrete mode chosen under Runge-Kutta 4 while pages hold runs to compare: "no" to clearing
// them leaves the dialog open as the user left it and changes nothing; "yes" clears them and
// turns discrete mode on with Euler.
TEST_F(Time_Specs, TheDiscreteModeQuestionGoesOnOnlyWithYes)
{
    // Static, so that the lambda below can count without a capture. It keeps its value between
    // runs of the test in one process and is therefore set to 0 here.
    static int resets;
    resets = 0;
    // Puts the replaced services back when the test leaves by any return, including a failed
    // ASSERT; otherwise later tests would still see multi-run graphs in use.
    struct Kept {
        Pad_Services pads = pad_services();
        ~Kept() { pad_services() = pads; }
    } kept;
    pad_services().any_multi_run_graph_in_use = [] { return true; };
    pad_services().reset_multi_run_graphs = [] { ++resets; };
    specs().integration_method = kRungeKutta4;
    specs().run_flags &= ~kRunCycleTime;
    // The question comes at OK and not when the box is clicked, so the click on item 2 answers the
    // question and the dialog is still there for the check after it.
    script_dialog_click(kTimeDiscrete);
    script_dialog_click(kTimeOK);
    script_dialog_click(2); // no
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(get_item_control_value(d, kTimeDiscrete), 1) << "back in the dialog as the user left it";
    });
    script_dialog_click(kTimeCancel);
    open_time_specs();
    EXPECT_EQ(specs().integration_method, kRungeKutta4);
    EXPECT_FALSE(specs().run_flags & kRunCycleTime);
    EXPECT_EQ(resets, 0);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, dialog_string(2001, 4));

    // The document is unchanged after the "no" and the services still report runs to compare, so
    // the same steps bring up the same question.
    script_dialog_click(kTimeDiscrete);
    script_dialog_click(kTimeOK);
    script_dialog_click(1); // yes
    open_time_specs();
    EXPECT_EQ(specs().integration_method, kEuler);
    EXPECT_TRUE(specs().run_flags & kRunCycleTime);
    EXPECT_EQ(resets, 1);
}

// The first OK is refused over DT. The second gets past DT and the span, where two questions are
// accepted, and is then refused over the pause field. By then the report interval has already been
// raised, so the refusal has to give it back before Cancel can leave everything as it was.
TEST_F(Time_Specs, CancelAfterARefusedOkLeavesTheDocumentAsItWas)
{
    const Run_Specs before = specs();
    Handle play = current_parts().play;
    set_report_every_dt(play, false);
    // An interval equal to the old DT lies below the new DT of 1, which brings up the question
    // about raising it.
    set_report_interval(play, before.dt);
    set_document_change_state(0);
    // To is rounded and the report interval raised, then the pause field refuses.
    script_dialog_text(kTimeTo, std::to_string(before.stop_time + before.dt / 3));
    script_dialog_text(kTimeDt, "2.5");
    script_dialog_click(kTimeOK);
    script_dialog_click(1); // the DT refusal
    script_dialog_text(kTimeDt, "1");
    script_dialog_click(kTimePauseEvery);
    script_dialog_text(kTimePauseField, "abc");
    script_dialog_text(kTimeSecondsPerUnit, "3");
    script_dialog_click(kTimeOK);
    // The answers stand in the order of the checks: rounding To, the report interval, then the
    // pause field. If that order changes, this script has to change with it.
    script_dialog_click(1); // round To
    script_dialog_click(1); // raise the report interval
    script_dialog_click(1); // the pause refusal
    script_dialog_click(kTimeCancel);
    open_time_specs();
    EXPECT_EQ(specs().start_time, before.start_time);
    EXPECT_EQ(specs().stop_time, before.stop_time);
    EXPECT_EQ(specs().dt, before.dt);
    EXPECT_EQ(specs().run_flags, before.run_flags);
    EXPECT_EQ(specs().integration_method, before.integration_method);
    EXPECT_EQ(report_interval(play), before.dt) << "a refused OK gives the report interval back";
    EXPECT_EQ(document_change_state(), 0);
    ASSERT_GE(alerts.size(), 2u);
    // The first and the last alert are the two refusals; the questions that were accepted lie
    // between them.
    EXPECT_EQ(alerts.front().text, refusal(2000, 59));
    EXPECT_EQ(alerts.back().text, "Pause every: this is not a number.");
}

// The estimate sits in the title of the box for keeping values and is worked out again as the
// fields change, without OK.
TEST_F(Time_Specs, TheMemoryEstimateFollowsTheFields)
{
    // Taken as a double so that the division by 1024 below keeps its fraction.
    const double entities = specs().entity_count;
    script_dialog_text(kTimeFrom, "0");
    script_dialog_text(kTimeTo, "100");
    script_dialog_click(kTimeReciprocal);
    script_dialog_text(kTimeDt, "4");
    script_dialog_click(kTimeEuler);
    script_dialog_check([entities](DialogPtr d) {
        char want[128];
        // From 0 to 100 at a DT of 1/4 is 400 steps, and 3210 is 401 * 8 + 2. The dialog string
        // serves as the printf format, so it must take exactly one floating-point value.
        std::snprintf(want, sizeof want, dialog_string(2000, 122).c_str(), (entities / 1024) * (3210.0 / 1024));
        EXPECT_EQ(control_title(d, kTimeKeepValues), want);
    });
    script_dialog_click(kTimeRk4);
    script_dialog_check([entities](DialogPtr d) {
        char want[128];
        // For the same 400 steps 6410 is 801 * 8 + 2, which is 3200 or 400 * 8 more than under
        // Euler.
        std::snprintf(want, sizeof want, dialog_string(2000, 122).c_str(), (entities / 1024) * (6410.0 / 1024));
        EXPECT_EQ(control_title(d, kTimeKeepValues), want) << "Runge-Kutta doubles the bytes";
    });
    script_dialog_click(kTimeCancel);
    open_time_specs();
}

// The values have many digits, so a field that showed a rounded text and was read back at OK would
// change the document. They are compared for exact equality, and the change state must stay 0.
TEST_F(Time_Specs, OkWithoutEditsChangesNothing)
{
    specs().start_time = 1234567;
    specs().stop_time = 1234567 + 100;
    specs().dt = 0.25;
    specs().pause_interval = 1.25;
    set_seconds_per_time(current_parts().play, 0.123456);
    // The interval is above the DT of 0.25, so OK has nothing to ask.
    set_report_interval(current_parts().play, 1);
    const Run_Specs before = specs();
    set_document_change_state(0);
    // The picture shows the values set above, so changing one of them changes the expected image
    // too.
    script_dialog_check([](DialogPtr d) { expect_window_image(d, "run_times_dialog"); });
    script_dialog_click(kTimeOK);
    open_time_specs();
    // GoogleTest evaluates the streamed message only when the check fails, so front() is not
    // called on an empty list.
    EXPECT_TRUE(alerts.empty()) << alerts.front().text;
    EXPECT_EQ(specs().start_time, before.start_time);
    EXPECT_EQ(specs().stop_time, before.stop_time);
    EXPECT_EQ(specs().dt, before.dt);
    EXPECT_EQ(specs().pause_interval, before.pause_interval);
    EXPECT_EQ(specs().run_flags, before.run_flags);
    EXPECT_EQ(seconds_per_time(current_parts().play), 0.123456);
    EXPECT_EQ(document_change_state(), 0);
}

// Follows a new stop time from the field through the stored specs to the clock at the end of a
// real run.
TEST_F(Time_Specs, ANewStopTimeIsWhereTheNextRunEnds)
{
    script_dialog_text(kTimeTo, "50");
    script_dialog_click(kTimeOK);
    script_dialog_click(1); // the report interval (none set) becomes DT
    open_time_specs();
    EXPECT_EQ(report_interval(current_parts().play), specs().dt);
    EXPECT_EQ(specs().stop_time, 50);
    EXPECT_EQ(document_change_state(), 2);
    ASSERT_TRUE(run_to_end(nullptr, nullptr));
    EXPECT_NEAR(run_clock().sim_time, 50, 1e-9);
}

TEST_F(Time_Specs, OnANewModelANewStopTimeAsksNothing)
{
    post_menu_choice(kFileMenu, kNewItem);
    run_loop_until_idle();
    // Stops the test if the example is still the open document, since the checks below would then
    // be about the wrong model.
    ASSERT_NE(open_document().name, "population.qrm") << "File > New made a model";
    alerts.clear();
    // This is why no question is due: OK asks about the report interval only when it is below DT.
    EXPECT_GE(report_interval(current_parts().play), specs().dt) << "a new model's tables report no finer than DT";
    script_dialog_text(kTimeTo, "10");
    script_dialog_click(kTimeOK);
    open_time_specs();
    EXPECT_TRUE(alerts.empty()) << alerts.front().text;
    EXPECT_EQ(specs().stop_time, 10);
}

TEST_F(Time_Specs, MessagesNameTheFieldAndTheTablesTheyAreAbout)
{
    // A report interval below a new DT: the question is about the tables, which the user sees.
    Handle play = current_parts().play;
    set_report_every_dt(play, false);
    set_report_interval(play, 0.5);
    script_dialog_text(kTimeDt, "1");
    // The first alert has to be the one about the tables, so To is a time that needs no rounding
    // at the new DT.
    script_dialog_text(kTimeTo, "20");
    script_dialog_click(kTimeOK);
    script_dialog_click(1);
    open_time_specs();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.front().text, "Tables report every 0.5, less than DT, so they will report every DT. Go on?");
    // Accepting the question raises the interval from 0.5 to the new DT of 1.
    EXPECT_EQ(report_interval(play), 1);

    // A field that holds no number is named by its label.
    const struct {
        SInt16 item;
        const char *label;
    } fields[] = {{kTimeFrom, "From"}, {kTimeTo, "To"}, {kTimeDt, "DT"}, {kTimeSecondsPerUnit, "Seconds per time unit"}};
    for (const auto &f : fields) {
        alerts.clear();
        script_dialog_text(f.item, "ten");
        script_dialog_click(kTimeOK);
        // Cancel keeps the bad text out of the document, so each field is tried from the same
        // stored values.
        script_dialog_click(kTimeCancel);
        open_time_specs();
        ASSERT_FALSE(alerts.empty()) << f.label;
        EXPECT_EQ(alerts.front().text, std::string(f.label) + ": this is not a number.");
    }
}

} // namespace
