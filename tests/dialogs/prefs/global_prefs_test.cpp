// The preferences dialog from File > Preferences on the population example: Cancel changes
// nothing, values entered on a page survive switching pages, OK applies the run times to the open
// model and writes every key that a fresh start reads back, the time page's refusals keep the
// model's times, a page number from an edited settings file that names no page opens the first
// page, and the page pop-up opens with a click and chooses with a second click.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/editing/editing_seams.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/prefs/global_prefs_dialog.h"
#include "shell/documents/open_document.h"
#include "shell/documents/settings_file.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "shell/windows/dialog_utilities.h"
#include "store/model/drawing_model.h"
#include "store/model/prefs.h"
#include "store/model/simulation_model.h"
#include "toolbox/menus/menus.h"
#include "toolbox/testing/test_driver.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr SInt16 kRefusals = 2000;

std::string file_text(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Field by field, so that a failure names the key.
void expect_same_prefs(const Global_Prefs &a, const Global_Prefs &b)
{
#define SAME(f) EXPECT_EQ(a.f, b.f) << #f
    SAME(cant_go_neg); SAME(biflow); SAME(retain_end_value); SAME(show_name); SAME(print_orientation);
    SAME(var_name_font); SAME(var_name_size); SAME(anim_stock); SAME(anim_flow); SAME(anim_conv);
    SAME(show_diagram_pages); SAME(link_map_model); SAME(starttime); SAME(stoptime); SAME(dt);
    SAME(intmethod); SAME(time_base); SAME(pause_interval); SAME(dt_as_fraction); SAME(tblock_font);
    SAME(tblock_size); SAME(border); SAME(style); SAME(vertical); SAME(report_options); SAME(every_dt);
    SAME(print_interval); SAME(selected_prefs_item);
#undef SAME
    EXPECT_STREQ(a.time_label, b.time_label);
}

class Global_Preferences : public Shell_Session {
protected:
    void SetUp() override
    {
        Shell_Session::SetUp();
        load_global_preference_defaults();
        run_defaults_before = run_defaults();
        draw_defaults_before = draw_defaults();
        start_diagram();
        start_dialogs();
        ASSERT_TRUE(start_with({copy_example("population.qrm")}));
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
        // The tests after these start from the defaults.
        load_global_preference_defaults();
        run_defaults() = run_defaults_before;
        draw_defaults() = draw_defaults_before;
    }
    // File > Preferences; the script answers the dialog.
    static void open_preferences()
    {
        post_menu_choice(kFileMenu, kPreferencesItem);
        run_loop_until_idle();
        EXPECT_EQ(global_prefs_dialog_open(), nullptr) << "the dialog closed";
        EXPECT_EQ(dialog_script_left(), 0u) << "every scripted step was taken";
    }
    static void page(SInt16 p)
    {
        script_dialog_check([p](DialogPtr) { EXPECT_TRUE(choose_prefs_page(p)) << "page " << p; });
    }
    static Run_Specs &specs() { return *current_run_specs(); }
    Run_Defaults run_defaults_before;
    Draw_Defaults draw_defaults_before;
};

TEST_F(Global_Preferences, CancelChangesNothing)
{
    const Global_Prefs before = global_prefs();
    const std::string file_before = file_text(settings_file());
    const double start = specs().start_time, dt = specs().dt;
    script_dialog_click(kModelPages);
    page(kTimeSpecsPage);
    script_dialog_text(kPrefsStart, "5");
    script_dialog_text(kPrefsDt, "0.5");
    page(kStocksFlowsPage);
    script_dialog_click(kFlowsBiflow);
    script_dialog_click(kPrefsCancel);
    open_preferences();
    expect_same_prefs(global_prefs(), before);
    EXPECT_EQ(file_text(settings_file()), file_before);
    EXPECT_EQ(specs().start_time, start);
    EXPECT_EQ(specs().dt, dt);
}

// The File menu's title is let go before the dialog it opened comes up.
TEST_F(Global_Preferences, TheFileMenuTitleIsUnhighlightedWhileTheDialogIsUp)
{
    const Rect title = menu_title_rect(kFileMenu);
    ASSERT_FALSE(EmptyRect(&title));
    UInt32 corner = 0;
    script_dialog_check([&](DialogPtr) { corner = frame_pixel(SInt16(title.left + 1), SInt16(title.top + 1)); });
    script_dialog_click(kPrefsCancel);
    open_preferences();
    EXPECT_EQ(corner & 0xFFFFFF, 0xFFFFFFu) << "the title's background, not inverted";
}

TEST_F(Global_Preferences, PagesKeepTheirValuesAndOkAppliesAndWritesEveryKey)
{
    bool pages_kept = false, biflow_kept = false;
    std::string interval_kept;
    script_dialog_click(kModelPages);
    script_dialog_click(kModelAnimFlow);
    page(kStocksFlowsPage);
    script_dialog_click(kFlowsBiflow);
    script_dialog_click(kFlowsDisplay2);
    page(kTablesGraphsPage);
    script_dialog_click(kTablesEveryDt);
    script_dialog_text(kTablesInterval, "2");
    script_dialog_click(29); // own scales: report option bit 12
    page(kObjectsPage);
    script_dialog_click(kObjectsRetain);
    page(kTextBlocksPage);
    script_dialog_click(kBlocksBold);
    script_dialog_click(kBlocksRight);
    script_dialog_click(kBlocksFirstSample + 2); // thick over thin
    page(kTimeSpecsPage);
    script_dialog_text(kPrefsStart, "1");
    script_dialog_text(kPrefsStop, "20");
    script_dialog_text(kPrefsDt, "0.5");
    script_dialog_text(kPrefsPause, "2");
    script_dialog_click(kPrefsRk4);
    script_dialog_click(28); // months
    // Back to the pages left: what was entered there is shown again.
    page(kModelPage);
    script_dialog_check([&](DialogPtr d) { pages_kept = get_item_control_value(d, kModelPages) != 0; });
    page(kStocksFlowsPage);
    script_dialog_check([&](DialogPtr d) { biflow_kept = get_item_control_value(d, kFlowsBiflow) != 0; });
    page(kTablesGraphsPage);
    script_dialog_check([&](DialogPtr d) { interval_kept = item_text(d, kTablesInterval); });
    script_dialog_click(kPrefsOK);
    open_preferences();
    EXPECT_TRUE(pages_kept);
    EXPECT_TRUE(biflow_kept);
    EXPECT_EQ(interval_kept, "2");

    const Global_Prefs &p = global_prefs();
    EXPECT_EQ(p.show_diagram_pages, 1);
    EXPECT_EQ(p.anim_flow, 1);
    EXPECT_EQ(p.biflow, 1);
    EXPECT_EQ(p.every_dt, 0);
    EXPECT_EQ(p.print_interval, 2);
    EXPECT_EQ(p.retain_end_value, 0);
    EXPECT_EQ(p.style, 1);
    EXPECT_EQ(p.border, 3);
    EXPECT_EQ(p.report_options & 0xE0, 0x80) << "right justification";
    EXPECT_EQ(p.report_options & 0xC000, 0x8000);
    EXPECT_NE(p.report_options & 0x1000, 0);
    EXPECT_EQ(p.starttime, 1);
    EXPECT_EQ(p.stoptime, 20);
    EXPECT_EQ(p.dt, 0.5);
    EXPECT_EQ(p.pause_interval, 2);
    EXPECT_EQ(p.intmethod, 2);
    EXPECT_EQ(p.time_base, 1);
    EXPECT_EQ(p.selected_prefs_item, kTablesGraphsPage) << "the page shown at OK opens next time";
    // The open model runs with the new times.
    EXPECT_EQ(specs().start_time, 1);
    EXPECT_EQ(specs().stop_time, 20);
    EXPECT_EQ(specs().dt, 0.5);
    EXPECT_EQ(specs().integration_method, 2);
    EXPECT_EQ(specs().pause_interval, 2);
    EXPECT_EQ(report_interval(current_parts().play), 2);
    EXPECT_FALSE(pref_opt_12_clear(current_parts().play)) << "the document's option bit follows the preference";
    EXPECT_TRUE(pref_flag_9(current_parts().play)) << "page breaks shown";
    // A fresh start reads every key back from the file.
    Global_Prefs fresh;
    set_global_preference_defaults(&fresh);
    ASSERT_TRUE(read_preferences(&fresh));
    expect_same_prefs(fresh, p);
}

// Only what changed in the dialog is given to the document: a border chosen leaves the text size
// and face the document's drawings keep for new text blocks, and a retained end value leaves
// their name setting.
TEST_F(Global_Preferences, OkGivesTheDocumentOnlyTheValuesThatChanged)
{
    Drawing_Handle drawings[] = {model_layer_drawing(current_parts().model),
                                 process_layer_drawing(current_parts().model)};
    for (Drawing_Handle d : drawings) {
        ASSERT_NE(d, nullptr);
        set_drawing_spec_68(d, 18); // text size of new blocks
        set_drawing_spec_72(d, 2);  // italic
        set_drawing_spec_64(d, 1);  // names shown
    }
    page(kTextBlocksPage);
    script_dialog_click(kBlocksFirstSample + 1); // thick
    page(kObjectsPage);
    script_dialog_click(kObjectsRetain);
    script_dialog_click(kPrefsOK);
    open_preferences();
    ASSERT_EQ(global_prefs().border, 2);
    for (Drawing_Handle d : drawings) {
        EXPECT_EQ(drawing_spec_70(d), 2) << "the border chosen";
        EXPECT_EQ(drawing_spec_68(d), 18) << "the document's size";
        EXPECT_EQ(drawing_spec_72(d), 2) << "the document's face";
        EXPECT_EQ(drawing_spec_62(d), global_prefs().retain_end_value);
        EXPECT_EQ(drawing_spec_64(d), 1) << "the document's name setting";
    }
}

TEST_F(Global_Preferences, RefusalsOfTheTimePageKeepTheModelsTimes)
{
    const double start = specs().start_time, stop = specs().stop_time, dt = specs().dt;
    const Global_Prefs before = global_prefs();
    struct Case {
        SInt16 field;
        const char *typed;
        SInt16 message;       // of list 2000
        const char *shown = nullptr; // the message as shown, when it names the field
    } cases[] = {
        {kPrefsDt, "0.3", 62},     // not a whole fraction of 1
        {kPrefsPause, "0.375", 88}, // 1.5 DT
        {kPrefsPause, "0.125", 72}, // half a DT
        {kPrefsPause, "", 75},
        {kPrefsStart, "abc", 14, "From: this is not a number."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        alerts.clear();
        global_prefs().selected_prefs_item = kTimeSpecsPage;
        script_dialog_text(kPrefsStop, "30");
        script_dialog_text(c.field, c.typed);
        script_dialog_click(kPrefsOK);
        script_dialog_click(1); // the refusal
        script_dialog_check([](DialogPtr) { EXPECT_EQ(global_prefs_page(), kTimeSpecsPage) << "the page stays"; });
        script_dialog_click(kPrefsCancel);
        open_preferences();
        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(alerts[0].text, c.shown ? std::string(c.shown) : dialog_string(kRefusals, c.message));
        EXPECT_EQ(specs().start_time, start);
        EXPECT_EQ(specs().stop_time, stop);
        EXPECT_EQ(specs().dt, dt);
        EXPECT_EQ(global_prefs().stoptime, before.stoptime);
    }
    // A whole multiple of DT is a pause interval.
    global_prefs().selected_prefs_item = kTimeSpecsPage;
    script_dialog_text(kPrefsPause, "0.75");
    script_dialog_click(kPrefsOK);
    open_preferences();
    EXPECT_EQ(global_prefs().pause_interval, 0.75);
}

TEST_F(Global_Preferences, TheReciprocalBoxShowsDtAsOneOverDt)
{
    global_prefs().selected_prefs_item = kTimeSpecsPage;
    const double dt = global_prefs().dt;
    set_report_interval(current_parts().play, 1); // not below DT: nothing to ask
    std::string shown;
    script_dialog_click(kPrefsReciprocal);
    script_dialog_check([&](DialogPtr d) { shown = item_text(d, kPrefsDt); });
    script_dialog_click(kPrefsOK);
    open_preferences();
    EXPECT_EQ(shown, "4");
    EXPECT_TRUE(alerts.empty()) << alerts.front().text;
    EXPECT_EQ(global_prefs().dt_as_fraction, 1);
    EXPECT_EQ(global_prefs().dt, dt);
}

TEST_F(Global_Preferences, APageNumberThatNamesNoPageOpensTheFirst)
{
    SInt16 shown = 0;
    global_prefs().selected_prefs_item = 9;
    script_dialog_check([&](DialogPtr) { shown = global_prefs_page(); });
    script_dialog_click(kPrefsCancel);
    open_preferences();
    EXPECT_EQ(shown, kModelPage);
}

TEST_F(Global_Preferences, AClickOpensThePagePopUpAndASecondClickChoosesThePage)
{
    global_prefs().selected_prefs_item = kModelPage;
    SInt16 shown = 0;
    script_dialog_check([](DialogPtr d) {
        const Rect box = dialog_item_rect(d, kPrefsPagePopup);
        // The menu opens with the current page (the model page) under the box: the tables page
        // lies three items lower.
        const Point click = window_point(d, Point{SInt16(box.top + 6), SInt16(box.left + 10)});
        post_click(click);
        post_click(Point{SInt16(click.v + 3 * kMenuItemHeight), click.h});
    });
    script_dialog_check([&](DialogPtr) { shown = global_prefs_page(); });
    script_dialog_click(kPrefsCancel);
    open_preferences();
    EXPECT_EQ(shown, kTablesGraphsPage);
}

} // namespace
