// The sensitivity set-up dialog on the epidemic example: recovery_rate chosen, evenly spaced from
// 0.1 to 0.3 over 3 runs, switched on; the three runs then play one after another with those
// values and the equation comes back after the set. Cancel leaves the set-up as it was; a run
// count outside 2 to 1000 and a pasted text that is not numbers are refused.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/tools/tools.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/sensitivity/sense_page_window.h"
#include "dialogs/sensitivity/sensitivity_dialog.h"
#include "engine/kernel/step.h"
#include "engine/sensitivity/sense_allow.h"
#include "engine/sensitivity/sense_pages.h"
#include "engine/sensitivity/sense_runs.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/event_loop.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "shell/windows/window_layer.h"
#include "store/model/entity.h"
#include "store/model/sense_setup.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/controls/controls.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"
#include "toolbox/testing/test_driver.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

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
        sense_page_window_hooks() = Sense_Page_Window_Hooks{};
        sense_pad_hooks() = Sense_Pad_Hooks{};
        leave_drawing_window();
        reset_dialog_entries();
        reset_definition_stack();
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
    }
    static std::string equation(SInt16 entity)
    {
        Entity_Handle e = entity_at(entity);
        return e && (*e)->equation ? std::string(*(*e)->equation) : std::string();
    }
    // Selects the allow row of the entity's equation (from inside the dialog), Choose enabled as
    // a click on the row leaves it.
    static void pick_allow_row(SInt16 entity)
    {
        script_dialog_check([entity](DialogPtr d) {
            enable_item_control(d, kSenseChoose, true);
            Sense_Setup_Handle setup = current_setup();
            ListHandle allow = sense_dialog_list(kSenseAllowList);
            ASSERT_NE(allow, nullptr);
            bool found = false;
            for (SInt16 row = 0; row < (*setup)->allow_count; ++row)
                if (sense_allow_entity(setup, row) == entity && sense_allow_code(setup, row) == kSenseEquation) {
                    LSetSelect(true, Cell{row, 0}, allow);
                    found = true;
                }
            EXPECT_TRUE(found) << "the constant is offered";
        });
    }
    static bool enabled(DialogPtr d, SInt16 item) { return item_control_enabled(d, item); }
    // A click on a row of one of the dialog's lists, the list first scrolled to show it.
    static void click_row(DialogPtr d, SInt16 list_item, SInt16 row)
    {
        ListHandle list = sense_dialog_list(list_item);
        ASSERT_NE(list, nullptr);
        LScroll(0, SInt16(row - (*list)->visible.top), list);
        Rect cell{};
        ASSERT_TRUE(LRect(&cell, Cell{row, 0}, list));
        post_click_in(d, Point{SInt16((cell.top + cell.bottom) / 2), SInt16(cell.left + 10)});
    }
    static SInt16 allow_row_of(SInt16 entity)
    {
        Sense_Setup_Handle setup = current_setup();
        for (SInt16 row = 0; row < (*setup)->allow_count; ++row)
            if (sense_allow_entity(setup, row) == entity && sense_allow_code(setup, row) == kSenseEquation)
                return row;
        return -1;
    }
    static void pick_selected_row(SInt16 row)
    {
        script_dialog_check([row](DialogPtr) { LSetSelect(true, Cell{row, 0}, sense_dialog_list(kSenseSelectedList)); });
    }
    // In the dialog: recovery_rate chosen, its values typed evenly from 0.1 to 0.3, not yet set.
    static void script_recovery_values()
    {
        pick_allow_row(entity_named("recovery_rate"));
        script_dialog_click(kSenseChoose);
        pick_selected_row(0);
        script_dialog_click(kSenseIncremental);
        script_dialog_text(kSenseFirst, "0.1");
        script_dialog_text(kSenseSecond, "0.3");
    }
    // In the dialog: recovery_rate evenly from 0.1 to 0.3 over 3 runs, switched on.
    static void script_recovery_runs()
    {
        script_recovery_values();
        script_dialog_click(kSenseSet);
        script_dialog_click(kSenseOn);
    }
    // The dialog with those runs, closed by `close`.
    static void confirm_recovery_runs(SInt16 close = kSenseOK)
    {
        script_recovery_runs();
        script_dialog_click(close);
        ASSERT_TRUE(sense_dialog());
        ASSERT_EQ(dialog_script_left(), 0u);
    }
    // The dialog again with only the run count changed.
    static void confirm_run_count(const char *count)
    {
        script_dialog_text(kSenseRunCount, count);
        script_dialog_click(kSenseOK);
        ASSERT_TRUE(sense_dialog());
        ASSERT_EQ(dialog_script_left(), 0u);
    }
    // The runs confirmed and their summary page shown in front through the event loop, with the
    // drawing window no longer current; null when no window shows the page.
    static WindowPtr summary_in_front()
    {
        confirm_recovery_runs();
        show_sense_page(0);
        WindowPtr pages = current_sense_page_window();
        if (pages) {
            leave_drawing_window();
            run_loop_until_idle();
        }
        return pages;
    }
    static PicHandle page_picture(SInt16 page)
    {
        return reinterpret_cast<PicHandle>(sense_page_picture(current_setup(), page));
    }
    static void fix_page_clock()
    {
        // 3 March 2026, 09:30 local, in seconds since 1904.
        sense_page_window_hooks().now = [] { return UInt32(3855375000u); };
    }
};

TEST_F(Sensitivity_Dialog, EvenlySpacedValuesPlayThreeRunsAndTheEquationComesBack)
{
    const SInt16 rate = entity_named("recovery_rate");
    ASSERT_GE(rate, 0);
    const std::string original = equation(rate);
    const SInt32 completed = current_run_specs()->completed_runs;

    script_recovery_runs();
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
    EXPECT_EQ(dialog_script_left(), 0u);
    Sense_Setup_Handle setup = current_setup();
    ASSERT_TRUE(sensitivity_on(setup));
    EXPECT_EQ(sense_run_count(setup), 3);
    EXPECT_EQ(equation(rate), original) << "the dialog leaves the equation alone";

    // The set: each run with its own value.
    std::vector<std::string> seen;
    leave_drawing_window();
    post_menu_choice(kRunMenu, kRunItem);
    for (int pass = 0; pass < 200000 && (run_state().state != kRunStopped || seen.empty()); ++pass) {
        advance_ticks(1);
        event_loop_pass();
        if (run_state().state == kRunRunning && (seen.empty() || seen.back() != equation(rate)))
            seen.push_back(equation(rate));
    }
    enter_drawing_window(window);
    EXPECT_EQ(seen, (std::vector<std::string>{"0.1", "0.2", "0.3"}));
    EXPECT_EQ(equation(rate), original) << "restored after the set";
    EXPECT_EQ(sense_next_run(setup), 0);
    EXPECT_EQ(current_run_specs()->completed_runs, completed + 1) << "a set counts as one run";
}

// Clicked through as a user would: the chosen row, then Even steps and the two values typed. The
// fields show as a full redraw of the dialog draws them, in their live state.
TEST_F(Sensitivity_Dialog, TheValueFieldsShowInTheirStateAsSoonAsTheyAppear)
{
    pick_allow_row(entity_named("recovery_rate"));
    script_dialog_click(kSenseChoose);
    script_dialog_check([](DialogPtr d) {
        Rect cell{};
        ASSERT_TRUE(LRect(&cell, Cell{0, 0}, sense_dialog_list(kSenseSelectedList)));
        post_click_in(d, Point{SInt16((cell.top + cell.bottom) / 2), SInt16(cell.left + 10)});
    });
    script_dialog_click(kSenseIncremental);
    script_dialog_text(kSenseFirst, "30");
    script_dialog_text(kSenseSecond, "90");
    // The two fields with their frames as shown, then the same after the whole content was redrawn.
    static std::vector<UInt32> shown;
    auto pixels = [](DialogPtr d) {
        std::vector<UInt32> out;
        for (SInt16 item : {kSenseFirst, kSenseSecond}) {
            Rect r = dialog_item_rect(d, item);
            InsetRect(&r, -3, -3);
            const Point top_left = window_point(d, Point{r.top, r.left});
            for (SInt16 v = 0; v < r.bottom - r.top; ++v)
                for (SInt16 h = 0; h < r.right - r.left; ++h)
                    out.push_back(frame_pixel(SInt16(top_left.h + h), SInt16(top_left.v + v)));
        }
        return out;
    };
    script_dialog_check([pixels](DialogPtr d) {
        shown = pixels(d);
        GrafPtr saved;
        GetPort(&saved);
        SetPort(d);
        InvalRect(&d->portRect);
        SetPort(saved);
    });
    script_dialog_check([pixels](DialogPtr d) {
        const std::vector<UInt32> redrawn = pixels(d);
        ASSERT_EQ(redrawn.size(), shown.size());
        size_t stale = 0;
        for (size_t i = 0; i < redrawn.size(); ++i)
            stale += shown[i] != redrawn[i] ? 1 : 0;
        EXPECT_EQ(stale, 0u) << "pixels of the Start and End fields that only a full redraw put right";
    });
    script_dialog_click(kSenseCancel);
    sense_dialog();
    EXPECT_EQ(dialog_script_left(), 0u);
}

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
    ASSERT_TRUE(sense_dialog());
    // The document had no set-up: the defaults the dialog showed go with it.
    EXPECT_EQ(current_setup(), nullptr);
}

// Refusals: a run count of 1, 1001 or "3a" (at a click in a list, and at OK); a clipboard of
// words; each with its message and the set-up unchanged.
TEST_F(Sensitivity_Dialog, BadRunCountsAndPastedTextAreRefused)
{
    const SInt16 rate = entity_named("recovery_rate");
    for (const char *count : {"1", "1001", "3a"}) {
        script_dialog_text(kSenseRunCount, count);
        script_dialog_click(kSenseAllowList);
        script_dialog_click(1); // the message
    }
    // Cancel ends the dialog: the messages it showed (list 2010); the document had no set-up and
    // has none.
    auto cancel_told = [](std::vector<SInt16> messages) {
        script_dialog_click(kSenseCancel);
        alerts.clear();
        ASSERT_TRUE(sense_dialog());
        std::vector<std::string> told, expected;
        for (const Shown_Alert &a : alerts)
            told.push_back(a.text);
        for (SInt16 m : messages)
            expected.push_back(dialog_string(2010, m));
        EXPECT_EQ(told, expected);
        EXPECT_EQ(current_setup(), nullptr);
    };
    cancel_told({32, 32, 31});

    script_recovery_runs();
    script_dialog_text(kSenseRunCount, "1001");
    script_dialog_click(kSenseOK);
    script_dialog_click(1); // the message
    cancel_told({32});

    ZeroScrap();
    const char words[] = "0.5\n0.7\nsoon\n";
    PutScrap(SInt32(std::strlen(words)), kScrapText, words);
    pick_allow_row(rate);
    script_dialog_click(kSenseChoose);
    pick_selected_row(0);
    script_dialog_click(kSensePasted);
    script_dialog_check([](DialogPtr d) {
        EXPECT_TRUE(item_shown(d, kSensePaste));
        EXPECT_FALSE(item_control_enabled(d, kSensePaste)) << "words on the clipboard: no Paste";
    });
    script_dialog_click(kSenseCancel);
    ASSERT_TRUE(sense_dialog());
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(sense_select_count(current_setup()), 0);
}

// Rows picked in both lists, the second in the selected list: Replace takes the chosen variable
// out and the picked row in. Nothing chosen: there is nothing for OK to confirm; a variable chosen
// while OK is live but given no values is named at OK.
TEST_F(Sensitivity_Dialog, ReplaceSwapsAChosenVariableAndOkWantsValuesForEveryOne)
{
    const SInt16 recovery = entity_named("recovery_rate");
    const SInt16 infection = entity_named("infection_rate");
    ASSERT_GE(infection, 0);
    script_dialog_check([](DialogPtr d) {
        for (SInt16 item : {kSenseOK, kSenseOKGraph, kSenseOKTable})
            EXPECT_FALSE(enabled(d, item)) << "nothing chosen yet: item " << item;
    });
    script_recovery_runs();
    script_dialog_check([infection](DialogPtr d) {
        EXPECT_TRUE(enabled(d, kSenseOK));
        click_row(d, kSenseAllowList, allow_row_of(infection));
    });
    script_dialog_check([](DialogPtr d) { click_row(d, kSenseSelectedList, 0); });
    script_dialog_check([](DialogPtr d) {
        EXPECT_TRUE(enabled(d, kSenseReplace));
        EXPECT_FALSE(enabled(d, kSenseChoose));
        EXPECT_FALSE(enabled(d, kSenseRemove));
    });
    script_dialog_click(kSenseReplace);
    script_dialog_check([recovery, infection](DialogPtr d) {
        Sense_Setup_Handle setup = current_setup();
        ASSERT_EQ(sense_select_count(setup), 1);
        EXPECT_EQ(sense_select_entity(setup, 0), infection);
        EXPECT_FALSE(sense_allow_unavailable(setup, allow_row_of(recovery))) << "free to choose again";
        EXPECT_TRUE(sense_allow_unavailable(setup, allow_row_of(infection)));
        EXPECT_FALSE(enabled(d, kSenseReplace));
        EXPECT_FALSE(enabled(d, kSenseOK)) << "emptied with no summary page: nothing for OK to switch off";
    });
    script_dialog_click(kSenseCancel);
    ASSERT_TRUE(sense_dialog());
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(sense_select_count(current_setup()), 0);

    confirm_recovery_runs();
    pick_allow_row(infection);
    script_dialog_click(kSenseChoose);
    script_dialog_click(kSenseOK); // infection_rate has no values
    script_dialog_click(1);        // the message
    script_dialog_click(kSenseCancel);
    alerts.clear();
    ASSERT_TRUE(sense_dialog());
    EXPECT_EQ(dialog_script_left(), 0u);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].id, 911);
    EXPECT_NE(alerts[0].text.find("infection rate"), std::string::npos) << alerts[0].text;
    EXPECT_EQ(sense_select_count(current_setup()), 1);
}

// Return with the command key means Set; Return alone is swallowed (it neither sets nor closes).
TEST_F(Sensitivity_Dialog, CommandReturnSetsTheValuesAndReturnAloneDoesNothing)
{
    script_recovery_values();
    script_dialog_key(13);
    script_dialog_check([](DialogPtr) {
        EXPECT_EQ(sense_entry(current_setup(), 0)->variation, kVariationNone) << "Return alone sets nothing";
    });
    script_dialog_key(13, cmdKey);
    script_dialog_check([](DialogPtr) {
        Sense_Setup_Handle setup = current_setup();
        EXPECT_EQ(sense_entry(setup, 0)->variation, kVariationIncremental);
        EXPECT_DOUBLE_EQ(sense_select_value(setup, 0, 2), 0.3);
    });
    script_dialog_click(kSenseCancel);
    ASSERT_TRUE(sense_dialog());
    EXPECT_EQ(dialog_script_left(), 0u);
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
    put_text("0.5, 0.7\n0.9\n0.11");
    pick_allow_row(rate);
    script_dialog_click(kSenseChoose);
    pick_selected_row(0);
    script_dialog_click(kSensePasted);
    script_dialog_click(kSensePaste);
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
    EXPECT_NE(alerts[0].text.find("line 3"), std::string::npos) << alerts[0].text;
    Sense_Setup_Handle setup = current_setup();
    ASSERT_EQ(sense_select_count(setup), 1);
    EXPECT_EQ(sense_entry(setup, 0)->variation, kVariationPasted);
    EXPECT_EQ(sense_run_count(setup), 4);
    EXPECT_DOUBLE_EQ(sense_select_value(setup, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(sense_select_value(setup, 0, 2), 0.9);
}

// Confirming a set-up records it as summary page 0 (the picture 500 wide from y 20), keeps the
// runs switched on, and the page shows in its window; the scroll bars move the view a line or a
// page at a time while the content rectangle stays where it is.
TEST_F(Sensitivity_Dialog, AConfirmedSetupBecomesASummaryPageInItsWindow)
{
    fix_page_clock();
    confirm_recovery_runs();
    Sense_Setup_Handle setup = current_setup();
    ASSERT_EQ(sense_last_page(setup), 0);
    EXPECT_TRUE(sensitivity_on(setup));
    PicHandle picture = page_picture(0);
    ASSERT_NE(picture, nullptr);
    const Rect frame = (*picture)->picFrame;
    EXPECT_EQ(frame.top, 20);
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.right, 500);
    EXPECT_GT(frame.bottom, 20 + 6 * (*setup)->page_line_unit) << "title, heading, names and three runs";

    show_sense_page(0);
    WindowPtr pages = current_sense_page_window();
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(window_peek(pages)->visible);
    EXPECT_EQ(GetWRefCon(pages), 0);
    hide_palettes_nested(); // the run palette floats over the window's corner
    run_loop_until_idle();
    expect_window_image(pages, "sense_page_window");
    show_palettes_nested();

    auto vbar = reinterpret_cast<ControlHandle>((*setup)->page_vbar);
    ASSERT_NE(vbar, nullptr);
    EXPECT_EQ(GetCtlMax(vbar), (*setup)->short_12);
    const Rect view = (*setup)->page_view_rect;
    const SInt16 line = (*setup)->page_line_unit;
    sense_scroll_click(vbar, inDownButton);
    EXPECT_EQ((*setup)->page_origin.v, line);
    EXPECT_EQ(GetCtlValue(vbar), 1);
    EXPECT_EQ((*setup)->page_view_rect.top, view.top) << "the content rectangle does not move";
    EXPECT_EQ((*setup)->page_view_rect.bottom, view.bottom);
    sense_scroll_click(vbar, inPageDown);
    EXPECT_EQ((*setup)->page_origin.v, std::min<SInt16>(SInt16(line + view.bottom - view.top), SInt16(GetCtlMax(vbar) * line)));
    sense_scroll_click(vbar, inPageUp);
    sense_scroll_click(vbar, inUpButton);
    EXPECT_EQ((*setup)->page_origin.v, 0);

    // A variable of the set deleted: the window goes out of sight and its view back to the top.
    sense_scroll_click(vbar, inDownButton);
    script_dialog_click(1); // the message
    drop_entity_from_sense_setup(entity_named("recovery_rate"));
    EXPECT_FALSE(window_peek(pages)->visible);
    EXPECT_EQ((*setup)->page_origin.v, 0);
    EXPECT_EQ(GetCtlValue(vbar), 0);
}

// A changed set-up confirmed again replaces its page while nothing keeps it; once a locked pad
// keeps the page, the next one is a new page, shown on its own; giving page 0 up then moves the
// current page down into its place.
TEST_F(Sensitivity_Dialog, ASecondSetupReplacesThePageUnlessAPadKeepsIt)
{
    confirm_recovery_runs();
    confirm_run_count("4");
    Sense_Setup_Handle setup = current_setup();
    EXPECT_EQ(sense_last_page(setup), 0) << "replaced";
    ASSERT_NE(page_picture(0), nullptr);

    static SInt16 kept_page;
    kept_page = -1;
    sense_page_window_hooks().page_kept_by_locked_pad = [](SInt16 page) {
        kept_page = page;
        return true;
    };
    confirm_run_count("5");
    EXPECT_EQ(kept_page, 0);
    ASSERT_EQ(sense_last_page(setup), 1);
    EXPECT_NE(page_picture(0), nullptr);
    EXPECT_NE(page_picture(1), nullptr);
    show_sense_page(1);
    EXPECT_EQ(GetWRefCon(current_sense_page_window()), 1);

    confirm_run_count("5"); // nothing changed: no page is made
    EXPECT_EQ(sense_last_page(setup), 1);

    static bool referred;
    referred = true;
    sense_page_window_hooks().page_referred_by_pad = [](SInt16, Handle, Handle) { return referred; };
    release_sense_page(0, nullptr, nullptr);
    EXPECT_EQ(sense_last_page(setup), 1) << "still referred to";
    referred = false;
    release_sense_page(0, nullptr, nullptr);
    EXPECT_EQ(sense_last_page(setup), 0) << "the current page moved down";
    EXPECT_NE(page_picture(0), nullptr);
    EXPECT_EQ(page_picture(1), nullptr);
    release_sense_page(0, nullptr, nullptr);
    EXPECT_EQ(sense_last_page(setup), 0) << "the only page stays";
    EXPECT_NE(page_picture(0), nullptr);
}

// OK with every entry removed: the runs go off, the count is 3 again, and the graphs and tables
// of the current page lose their sensitivity runs; multi-run pages holding curves are unbound.
TEST_F(Sensitivity_Dialog, OkWithoutEntriesSwitchesOffAndClearsThePagesPads)
{
    confirm_recovery_runs();
    static std::vector<std::string> calls;
    calls.clear();
    sense_page_hooks().clear_graph_sensitivity_runs = [](SInt16 page) { calls.push_back("clear " + std::to_string(page)); };
    sense_pad_hooks().any_multi_run_pad_in_use = [] { return true; };
    sense_pad_hooks().unbind_sense_page = [](SInt16 page) { calls.push_back("unbind " + std::to_string(page)); };
    pick_selected_row(0);
    script_dialog_check([](DialogPtr d) { enable_item_control(d, kSenseRemove, true); });
    script_dialog_click(kSenseRemove);
    script_dialog_click(kSenseOK);
    ASSERT_TRUE(sense_dialog());
    sense_page_hooks().clear_graph_sensitivity_runs = nullptr;
    Sense_Setup_Handle setup = current_setup();
    EXPECT_EQ(sense_select_count(setup), 0);
    EXPECT_FALSE(sensitivity_on(setup));
    EXPECT_EQ(sense_run_count(setup), 3);
    EXPECT_EQ(calls, (std::vector<std::string>{"unbind 0", "clear 0"}));
}

// OK, then a graph (or a table) in a document without such a pad: the pad's tool is current.
TEST_F(Sensitivity_Dialog, OkThenAGraphWithoutAGraphPadChoosesTheGraphTool)
{
    static SInt16 tool;
    tool = -1;
    editing_services().select_tool = [](SInt16 t) { tool = t; };
    confirm_recovery_runs(kSenseOKGraph);
    EXPECT_EQ(tool, kSenseGraphPadTool);
    confirm_run_count("4");
    tool = -1;
    script_dialog_click(kSenseOKTable);
    ASSERT_TRUE(sense_dialog());
    EXPECT_EQ(tool, kSenseTablePadTool);
    EXPECT_EQ(sense_last_page(current_setup()), 0);
}

// OK, then a graph (or a table) while the summary window is in front: the drawing window comes
// back in front before the pad's new page is opened, so the page belongs to the drawing.
TEST_F(Sensitivity_Dialog, OkThenANewPagePutsTheDrawingWindowBackInFront)
{
    WindowPtr pages = summary_in_front();
    ASSERT_NE(pages, nullptr);
    enter_drawing_window(window);
    ASSERT_EQ(front_document_window(), pages);

    static WindowPtr front_at_open;
    static int opened;
    front_at_open = nullptr;
    opened = 0;
    pad_services().any_graph_page = [] { return true; };
    pad_services().document_has_table_pad = [] { return true; };
    sense_pad_hooks().open_new_graph_page = [] {
        front_at_open = front_document_window();
        ++opened;
    };
    sense_pad_hooks().open_new_table_page = sense_pad_hooks().open_new_graph_page;
    script_dialog_text(kSenseRunCount, "4");
    script_dialog_click(kSenseOKGraph);
    ASSERT_TRUE(sense_dialog());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(front_at_open, window) << "ordered before the page is opened";
    EXPECT_TRUE(window_peek(pages)->visible) << "the summary window stays, behind";
    Str255 title{};
    GetMenuItemText(loaded_menu(kDiagramMenu), 5, title);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(title + 1), title[0]), "Select Pasted")
        << "the drawing's own title of Diagram item 5 is back";

    // The drawing already in front: nothing moves, the table page opens.
    select_window_in_layer(window);
    script_dialog_click(kSenseOKTable);
    ASSERT_TRUE(sense_dialog());
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(front_at_open, window);
    pad_services().any_graph_page = nullptr;
    pad_services().document_has_table_pad = nullptr;
}

// A click on the down arrow of the summary window's vertical bar, through the event loop, moves
// the view down one line.
TEST_F(Sensitivity_Dialog, AClickOnTheSummaryWindowsArrowScrollsALine)
{
    WindowPtr pages = summary_in_front();
    ASSERT_NE(pages, nullptr);
    Sense_Setup_Handle setup = current_setup();
    auto vbar = reinterpret_cast<ControlHandle>((*setup)->page_vbar);
    const Rect bar = (*vbar)->contrlRect;
    post_click_in(pages, Point{SInt16(bar.bottom - 8), SInt16((bar.left + bar.right) / 2)});
    run_loop_until_idle();
    enter_drawing_window(window);
    EXPECT_EQ((*setup)->page_origin.v, (*setup)->page_line_unit);
    EXPECT_EQ(GetCtlValue(vbar), 1);
}

// The summary window in front, through the event loop: Print prints the summary, Paste, Select
// All and the container items are off, the tools are dimmed. Activated twice and deactivated
// once, it gives back the one dimming level it took (one new level dims the tools again).
TEST_F(Sensitivity_Dialog, TheSummaryWindowInFrontSetsTheMenusAndDimsTheTools)
{
    auto on = [](SInt16 menu, SInt16 item) {
        MenuHandle m = loaded_menu(menu);
        return m && item_enabled(m, item);
    };
    WindowPtr pages = summary_in_front();
    ASSERT_NE(pages, nullptr);
    Str255 title{};
    GetMenuItemText(loaded_menu(kFileMenu), kPrintItem, title);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(title + 1), title[0]), "Print Sensitivity Summary\xC9");
    EXPECT_FALSE(on(kEditMenu, kPasteItem));
    EXPECT_FALSE(on(kEditMenu, kSelectAllItem));
    EXPECT_FALSE(on(kDiagramMenu, 8));
    EXPECT_FALSE(on(kDiagramMenu, 9));
    EXPECT_TRUE(on(kDiagramMenu, 5));
    GetMenuItemText(loaded_menu(kDiagramMenu), 5, title);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(title + 1), title[0]), "Sensitivity Summary Specs\xC9");
    EXPECT_FALSE(on(kFileMenu, kSavePictureItem)) << "the loop's passes keep what the window dimmed";
    EXPECT_FALSE(tool_enabled(kToolStock)) << "the tools are dimmed";

    activate_page_window(true); // a second activation takes no second level
    activate_page_window(false);
    EXPECT_FALSE(on(kDiagramMenu, 5));
    suspend_tools(true);
    EXPECT_FALSE(tool_enabled(kToolStock)) << "no level left behind";
    suspend_tools(false);
    EXPECT_TRUE(tool_enabled(kToolStock));
    enter_drawing_window(window);
}

// Typing a value over two chosen variables asks before replacing the evenly spaced values of
// one of them; declining changes nothing, going on types the value into both.
TEST_F(Sensitivity_Dialog, TypingOverAnotherWayOfMakingValuesAsksFirst)
{
    const SInt16 infection = entity_named("infection_rate");
    ASSERT_GE(infection, 0);
    script_recovery_runs();
    pick_allow_row(infection);
    script_dialog_click(kSenseChoose);
    script_dialog_check([](DialogPtr) {
        ListHandle chosen = sense_dialog_list(kSenseSelectedList);
        LSetSelect(false, Cell{0, 0}, chosen);
        LSetSelect(true, Cell{1, 0}, chosen);
    });
    script_dialog_click(kSenseTyped);
    script_dialog_text(kSenseTypedValue, "0.5");
    script_dialog_click(kSenseSet);
    // Both rows chosen now, still typing run 2. The one-row list never selects two rows itself,
    // so its flags are lifted while the second row is added.
    script_dialog_check([](DialogPtr) {
        ListHandle chosen = sense_dialog_list(kSenseSelectedList);
        const SInt8 flags = (*chosen)->selFlags;
        (*chosen)->selFlags = 0;
        LSetSelect(true, Cell{0, 0}, chosen);
        (*chosen)->selFlags = flags;
    });
    script_dialog_text(kSenseTypedValue, "0.7");
    script_dialog_click(kSenseSet);
    script_dialog_click(2); // the question: declined
    script_dialog_check([](DialogPtr) {
        Sense_Setup_Handle setup = current_setup();
        EXPECT_EQ(sense_entry(setup, 0)->variation, kVariationIncremental);
        EXPECT_DOUBLE_EQ(sense_select_value(setup, 0, 1), 0.2);
        EXPECT_TRUE(std::isinf(sense_select_value(setup, 1, 1))) << "nothing typed";
    });
    script_dialog_click(kSenseSet);
    script_dialog_click(1); // the question: go on
    script_dialog_check([](DialogPtr) {
        Sense_Setup_Handle setup = current_setup();
        EXPECT_EQ(sense_entry(setup, 0)->variation, kVariationTyped);
        EXPECT_DOUBLE_EQ(sense_select_value(setup, 1, 0), 0.5) << "the first run keeps its value";
        EXPECT_DOUBLE_EQ(sense_select_value(setup, 0, 1), 0.7);
        EXPECT_DOUBLE_EQ(sense_select_value(setup, 1, 1), 0.7);
    });
    script_dialog_click(kSenseCancel);
    alerts.clear();
    ASSERT_TRUE(sense_dialog());
    EXPECT_EQ(dialog_script_left(), 0u);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_NE(alerts[0].text.find("recovery"), std::string::npos) << alerts[0].text;
    EXPECT_EQ(sense_select_count(current_setup()), 0) << "Cancel puts the set-up back";
}

// The summary page goes into the file with the document and shows again once it is read back,
// in a window made for the set-up read.
TEST_F(Sensitivity_Dialog, TheSummaryPageIsSavedAndShowsAgainAfterReading)
{
    confirm_recovery_runs();
    show_sense_page(0);
    const Rect frame = (*page_picture(0))->picFrame;
    leave_drawing_window();
    ASSERT_TRUE(save_document());
    revert_document();
    run_loop_until_idle();
    window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    Sense_Setup_Handle setup = current_setup();
    ASSERT_EQ(sense_last_page(setup), 0);
    EXPECT_EQ(current_sense_page_window(), nullptr) << "the window read is not the old one";
    ASSERT_NE(page_picture(0), nullptr);
    EXPECT_EQ((*page_picture(0))->picFrame.bottom, frame.bottom);
    show_sense_page(0);
    WindowPtr pages = current_sense_page_window();
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(window_peek(pages)->visible);
    EXPECT_TRUE(sensitivity_on(setup));
}

// A click on the distribution icon, released on it, turns the normal distribution into the
// uniform one: the fields take the uniform labels and are emptied.
TEST_F(Sensitivity_Dialog, TheDistributionIconSwitchesToTheUniformDistribution)
{
    pick_allow_row(entity_named("recovery_rate"));
    script_dialog_click(kSenseChoose);
    pick_selected_row(0);
    script_dialog_click(kSenseDistribution);
    script_dialog_text(kSenseFirst, "1");
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(item_text(d, kSenseFirstLabel), dialog_string(2010, 23)) << "the mean";
    });
    script_dialog_click(kSenseIcon);
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(item_text(d, kSenseFirstLabel), dialog_string(2010, 22)) << "the lowest value";
        EXPECT_EQ(item_text(d, kSenseSecondLabel), dialog_string(2010, 24));
        EXPECT_EQ(item_text(d, kSenseFirst), "");
    });
    script_dialog_click(kSenseCancel);
    ASSERT_TRUE(sense_dialog());
    EXPECT_EQ(dialog_script_left(), 0u);
}

} // namespace
