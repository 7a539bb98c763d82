// The poster editor through the real start-up on the population example, opened from the
// converter definition's poster button: Cancel after edits gives back the poster as it was at
// opening, a refused threshold value keeps the field, and a location asked for in the tab editor
// brings the user back to the same tab with the place set.
#include "tests/story/play/play_session.h"

#include "dialogs/converter/converter_dialog.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/item_access.h"
#include "interface/buttons/location_pick.h"
#include "interface/posters/poster_editor.h"
#include "interface/posters/poster_records.h"
#include "interface/posters/poster_tab_editor.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "store/interface/record_disposal.h"
#include "store/model/entity.h"
#include "toolbox/controls/controls.h"
#include "toolbox/events/keys.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/bits.h"
#include "toolbox/testing/test_driver.h"

#include <limits>
#include <sstream>
#include <string>

namespace {

// The poster as text: its axis, then each threshold with its tabs.
std::string describe(Handle poster)
{
    if (!poster)
        return "none";
    std::ostringstream out;
    out << poster_low(poster) << ".." << poster_high(poster);
    for (SInt16 direction : {kRising, kFalling}) {
        const double inf = std::numeric_limits<double>::infinity();
        for (double v = next_threshold_value_in(poster, direction, -inf); v != inf;
             v = next_threshold_value_in(poster, direction, v)) {
            out << " [" << direction << "@" << v;
            List_Handle t = threshold_at(poster, direction, v);
            for (SInt32 k = 0; k < list_cursor_count(t); ++k) {
                auto tab = static_cast<Handle>(list_cursor_nth(t, k));
                out << " '" << tab_text(tab) << "' k" << tab_kind(tab) << " t" << tab_timing(tab)
                    << (tab_location(tab) ? " place" : "");
            }
            out << "]";
        }
    }
    return out.str();
}

std::string control_title(DialogPtr d, SInt16 item)
{
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(d, item, &type, &h, &box);
    Str255 title;
    GetCTitle(reinterpret_cast<ControlHandle>(h), title);
    return std::string(reinterpret_cast<const char *>(title + 1), title[0]);
}

class Poster_Editor : public Play_Session {
protected:
    WindowPtr window = nullptr;
    SInt16 rate = -1;
    bool entered = false;

    void SetUp() override
    {
        Play_Session::SetUp();
        start_example("population.qrm");
        window = document_window(book(), 2);
        ASSERT_NE(window, nullptr);
        run_loop_until_idle();
        enter_drawing_window(window);
        entered = true;
        rate = entity_named("birth_rate");
        ASSERT_GE(rate, 0);
    }
    void TearDown() override
    {
        end_location_pick();
        clear_poster_edit_request();
        if (entered)
            leave_drawing_window();
        Play_Session::TearDown();
    }
    // A poster on 0..100: rising thresholds at 0 ("start", "again") and 50 ("half").
    void give_poster()
    {
        Handle p = new_poster();
        set_tab_text(threshold_tab_at(p, kRising, 0), "start");
        List_Handle t = threshold_at(p, kRising, 0);
        Handle second = new_poster_tab(kTabText, 0);
        set_tab_text(second, "again");
        list_cursor_go_to(t, 1);
        list_cursor_insert(t, second);
        list_cursor_go_to(t, 0);
        add_threshold(p, kRising, 50);
        set_tab_text(threshold_tab_at(p, kRising, 50), "half");
        set_entity_poster(rate, &p);
    }
    Handle poster() { return (**entity_at(rate)).poster; }
    // A double click on the flag at the low end of the axis (not on its head).
    static void script_double_click_lowest_flag()
    {
        script_dialog_check([](DialogPtr d) {
            const Rect item = dialog_item_rect(d, kPosterRange);
            post_double_click(window_point(d, Point{SInt16(item.bottom - 5), SInt16(item.left + 10)}));
        });
    }
};

TEST_F(Poster_Editor, CancelAfterEditsGivesBackThePosterAsItWasAtOpening)
{
    give_poster();
    const std::string before = describe(poster());
    script_dialog_click(kConvPoster);
    // The low end moves, the selected threshold goes, then Cancel.
    script_dialog_text(kPosterLow, "20");
    script_dialog_click(kPosterHigh);
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(item_text(d, kPosterValue), "20"); });
    script_dialog_key_code(0x47); // Clear: the selected threshold is deleted
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(item_text(d, kPosterValue), "60"); });
    script_dialog_click(kPosterCancel);
    // The second time the editor shows the poster as before, and OK hands it to the variable.
    script_dialog_click(kConvPoster);
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(item_text(d, kPosterLow), "0");
        EXPECT_EQ(item_text(d, kPosterHigh), "100");
    });
    script_dialog_click(kPosterOK);
    script_dialog_click(kConvOk);
    edit_converter_definition(rate, 0);
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(describe(poster()), before);
}

TEST_F(Poster_Editor, ATabTextIsKeptWhole)
{
    give_poster();
    const std::string text = std::string(150, 'p') + std::string(150, 'q');
    script_dialog_click(kConvPoster);
    script_double_click_lowest_flag();
    script_dialog_text(kTabTextField, text);
    script_dialog_click(kTabOK);
    script_dialog_click(kPosterOK);
    script_dialog_click(kConvOk);
    edit_converter_definition(rate, 0);
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(tab_text(threshold_tab_at(poster(), kRising, 0)), text);
}

TEST_F(Poster_Editor, DeletePosterLeavesTheVariableWithoutOne)
{
    give_poster();
    script_dialog_click(kConvPoster);
    script_dialog_click(kPosterDelete);
    script_dialog_click(kConvOk);
    edit_converter_definition(rate, 0);
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(poster(), nullptr);
}

TEST_F(Poster_Editor, RefusedValuesKeepTheFieldAndTheLastThresholdStays)
{
    script_dialog_click(kConvPoster);
    // A new poster: one rising threshold at the low end of the display range.
    script_dialog_text(kPosterValue, "500");
    script_dialog_click(kPosterLow); // 500 lies outside the axis: the message, the field restored
    script_dialog_click(1);          // the alert's OK
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(item_text(d, kPosterValue), format_poster_value(poster_low(reinterpret_cast<Handle>(GetWRefCon(d)))));
    });
    script_dialog_key_code(0x47); // the only threshold: a beep, nothing deleted
    script_dialog_click(kPosterOK);
    script_dialog_click(kConvOk);
    const UInt32 beeps = beep_count();
    edit_converter_definition(rate, 0);
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_GT(beep_count(), beeps);
    ASSERT_NE(poster(), nullptr);
    EXPECT_EQ(poster_threshold_count(poster()), 1);
    EXPECT_GT(poster_high(poster()), poster_low(poster()));
}

TEST_F(Poster_Editor, ALocationRequestReturnsToTheSameTab)
{
    give_poster();
    script_dialog_click(kConvPoster);
    script_double_click_lowest_flag();
    // The tab editor: on to the second tab, then ask for a place.
    script_dialog_click(kTabNextIcon);
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(item_text(d, kTabNumber), "2");
        EXPECT_EQ(field_text(d, kTabTextField), "again");
    });
    script_dialog_click(kTabPlaceButton);
    edit_converter_definition(rate, 0);
    EXPECT_EQ(dialog_script_left(), 0u);
    ASSERT_TRUE(location_pick_active());
    ASSERT_TRUE(poster_edit_requested());

    // The pick: the converter dialog, the poster editor and the tab editor open again, on the
    // second tab with its place.
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(item_text(d, kTabNumber), "2");
        EXPECT_EQ(control_title(d, kTabPlaceButton), dialog_string(2001, 44));
    });
    script_dialog_click(kTabOK);
    script_dialog_click(kPosterOK);
    script_dialog_click(kConvOk);
    leave_drawing_window();
    entered = false;
    post_click_in(window, Point{200, 600});
    run_loop_until_idle();
    EXPECT_EQ(dialog_script_left(), 0u) << "the dialogs opened again after the pick";
    EXPECT_FALSE(location_pick_active());
    EXPECT_FALSE(poster_edit_requested());
    enter_drawing_window(window);
    entered = true;
    EXPECT_EQ(describe(poster()), "0..100 [1@0 'start' k0 t1 'again' k0 t1 place] [1@50 'half' k0 t1]");
}

// The colour at the middle of the direction toggle, as the dialog draws it.
RGBColor toggle_middle(DialogPtr d)
{
    SetPort(d);
    DrawDialog(d);
    const Rect r = dialog_item_rect(d, kPosterToggle);
    RGBColor c{};
    GetCPixel(SInt16((r.left + r.right) / 2), SInt16((r.top + r.bottom) / 2), &c);
    return c;
}

TEST_F(Poster_Editor, TheDirectionToggleShowsTheEditedThresholdsArrow)
{
    give_poster();
    script_dialog_click(kConvPoster);
    // Both directions at 0: the toggle shows the rising threshold's green arrow, and after a
    // click on it the falling one's red arrow.
    script_dialog_click(kPosterBoth);
    script_dialog_check([](DialogPtr d) {
        ASSERT_TRUE(item_shown(d, kPosterToggle));
        const RGBColor c = toggle_middle(d);
        EXPECT_GT(c.green, 0x8000);
        EXPECT_LT(c.red, 0x4000);
    });
    script_dialog_check([](DialogPtr d) {
        const Rect r = dialog_item_rect(d, kPosterToggle);
        post_click_in(d, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
    });
    script_dialog_check([](DialogPtr d) {
        const RGBColor c = toggle_middle(d);
        EXPECT_GT(c.red, 0x8000);
        EXPECT_LT(c.green, 0x4000);
    });
    script_dialog_click(kPosterCancel);
    script_dialog_click(kConvCancel);
    edit_converter_definition(rate, 0);
    EXPECT_EQ(dialog_script_left(), 0u);
}

} // namespace

// A variable's poster is saved with the document and read back with its thresholds and tabs.
TEST_F(Poster_Editor, APosterSurvivesSavingAndReopening)
{
    give_poster();
    ASSERT_TRUE(save_document());
    const std::string path = open_document().path;
    ASSERT_FALSE(path.empty());
    leave_drawing_window();
    entered = false;
    set_document_change_state(1);
    close_open_document();
    ASSERT_EQ(open_document_file(path), noErr);
    run_loop_until_idle();
    window = document_window(book(), 2);
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    entered = true;
    rate = entity_named("birth_rate");
    ASSERT_GE(rate, 0);
    Handle p = poster();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(poster_low(p), 0);
    EXPECT_EQ(poster_high(p), 100);
    EXPECT_EQ(poster_threshold_count(p), 2);
    List_Handle start = threshold_at(p, kRising, 0);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(tab_text(threshold_current_tab(start)), "start") << "each threshold stands on its first tab";
    list_cursor_go_to(start, 1);
    EXPECT_EQ(tab_text(threshold_current_tab(start)), "again");
    EXPECT_EQ(tab_text(threshold_tab_at(p, kRising, 50)), "half");
    EXPECT_EQ(threshold_at(p, kFalling, 50), nullptr);
}
