// The flash indicator settings dialog through the real start-up on the population example: the
// range bar's arithmetic, a variable chosen and the range widened with the thresholds keeping
// their pixels, refused numbers that keep the dialog open, currency forcing two decimals, the
// switch pop-up without switches, Cancel, a double click on the diagram opening it, and the
// change kept through saving and reopening.
#include "tests/story/play/play_session.h"

#include "diagram/editing/selection.h"
#include "diagram/objects/object_table.h"
#include "dialogs/kit/define_lists.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/listing/entity_index.h"
#include "interface/devices/indicators/flash_dialog.h"
#include "interface/devices/indicators/flash_indicators.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/lists/lists.h"
#include "toolbox/menus/menus.h"
#include "toolbox/testing/test_driver.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Exercises the flash indicator settings first as bare range arithmetic and then through the
// running dialog. The dialog tests queue their clicks, typing and checks beforehand, since
// flash_dialog returns only when the dialog closes; the queued steps are then played in order
// while it is open. The fixture opens the example, enters its diagram window and finds the
// birth_rate entity that the tests bind to a new indicator. Results are read from the indicator's
// record after the dialog closes, and in the last test after the document was saved and opened
// again.
TEST(Flash_Dialog_Numbers, TheBarKeepsThresholdPixelsAcrossARangeChange)
{
    Slider_Type r{};
    flash_record_defaults(&r, kNoIndex);
    // The bar is 440 pixels wide and the thresholds stand at pixels 145 and 290, since 0.33 * 440
    // = 145.2 is cut to 145. A new range keeps the pixels and recomputes the values, here 145 * 2
    // / 440 = 0.6591.
    set_flash_range(0, 2, &r);
    EXPECT_NEAR(lower_threshold(r), 145 * 2.0 / 440, 1e-12) << "about 0.6591";
    EXPECT_NEAR(upper_threshold(r), 290 * 2.0 / 440, 1e-12) << "about 1.3182";
    EXPECT_EQ(range_pixel(0.33, 0, 1), 145);
    EXPECT_EQ(range_pixel(-1, 0, 1), 0);
    EXPECT_EQ(flash_number_text(0.659090909), "0.6591");
    EXPECT_EQ(flash_number_text(1e-7), "1e-07");
    EXPECT_EQ(flash_number_text(123456), "1.2e+05");
    // Zone 3 lies between the two thresholds and zone 4 runs from the upper one to the maximum.
    edited_zone(r) = 3;
    EXPECT_EQ(zone_low_bound(r), lower_threshold(r));
    EXPECT_EQ(zone_high_bound(r), upper_threshold(r));
    edited_zone(r) = 4;
    EXPECT_EQ(zone_high_bound(r), 2);
}

class Flash_Dialog : public Play_Session {
protected:
    void SetUp() override
    {
        Play_Session::SetUp();
        start_example("population.qrm");
        window = document_window(book(), 2);
        ASSERT_NE(window, nullptr);
        run_loop_until_idle();
        enter_drawing_window(window);
        entered = true;
        birth_rate = entity_named("birth_rate");
        ASSERT_GE(birth_rate, 0);
    }
    // TearDown runs even when an assertion stops SetUp early, so the window is left only if it was
    // really entered, and before the base class takes the session down.
    void TearDown() override
    {
        if (entered)
            leave_drawing_window();
        Play_Session::TearDown();
    }
    SInt16 new_indicator(Point at = Point{320, 420})
    {
        const SInt16 z = svc_new_diagram_object('Z', at, kNoIndex, false);
        EXPECT_NE(flash_info(z), nullptr);
        deselect_all();
        return z;
    }
    // Queues the choice of an entity in the allow list followed by a click on Add. The row is
    // looked up when the step runs, because the list exists only while the dialog is open.
    static void script_choose(SInt16 entity)
    {
        script_dialog_check([entity](DialogPtr d) {
            Define_Lists *lists = open_define_lists_pair();
            ASSERT_NE(lists, nullptr);
            const SInt16 row = list_row_of(lists->allow, entity);
            ASSERT_GE(row, 0) << "entity " << entity << " is not in the allow list";
            // A row out of view has no rectangle to click. Scrolling by the distance from the
            // first visible row brings it to the top: row 12 with row 3 on top scrolls by 9.
            if (Rect cell; !LRect(&cell, Cell{row, 0}, lists->allow))
                LScroll(0, SInt16(row - (*lists->allow)->visible.top), lists->allow);
            Rect cell;
            ASSERT_TRUE(LRect(&cell, Cell{row, 0}, lists->allow));
            post_click(window_point(d, Point{SInt16((cell.top + cell.bottom) / 2), SInt16(cell.left + 40)}));
        });
        script_dialog_click(kFlashAdd);
    }
    // A choice in the pop-up of `item`: pressed there, moved `down` items, let go.
    static void script_popup_choice(SInt16 item, SInt16 down)
    {
        // The press, the move and the release are all posted at once, because the pop-up follows
        // the mouse until the button is let go. The distance counts from the entry under the
        // press, so `down` is relative to the current choice.
        script_dialog_check([item, down](DialogPtr d) {
            Rect r = dialog_item_rect(d, item);
            Point at = window_point(d, Point{SInt16((r.top + r.bottom) / 2), SInt16(r.left + 8)});
            post_mouse_down(at);
            Point to{SInt16(at.v + down * kMenuItemHeight), at.h};
            post_mouse_move(to);
            post_mouse_up(to);
        });
    }
    WindowPtr window = nullptr;
    bool entered = false;
    SInt16 birth_rate = -1;
};

TEST_F(Flash_Dialog, ChoosingAVariableAndWideningTheRangeMovesTheThresholds)
{
    const SInt16 z = new_indicator();
    script_choose(birth_rate);
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(field_text(d, kFlashMinimum), "0");
        EXPECT_EQ(field_text(d, kFlashMaximum), "1");
        EXPECT_EQ(field_text(d, kFlashZoneLow), "0") << "the low zone is edited first";
        EXPECT_EQ(field_text(d, kFlashZoneHigh), "0.33");
        EXPECT_TRUE(item_shown(d, kFlashChooseSound)) << "the low zone has the alarm code";
    });
    script_dialog_text(kFlashMaximum, "2");
    // Tab leaves the field, which makes the dialog take the new maximum and recompute the
    // threshold shown in the zone field.
    script_dialog_key('\t');
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(field_text(d, kFlashZoneHigh), "0.6591"); });
    script_dialog_click(kFlashMiddleZone);
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(field_text(d, kFlashZoneLow), "0.6591");
        EXPECT_EQ(field_text(d, kFlashZoneHigh), "1.318");
        EXPECT_FALSE(item_shown(d, kFlashChooseSound)) << "the middle zone has no alarm";
    });
    script_popup_choice(kFlashUnitBox, 1); // currency, below the thousands
    script_dialog_click(kFlashShowMeter);
    script_dialog_click(kFlashOK);
    ASSERT_TRUE(flash_dialog(z));
    // Nothing left in the queue shows that each step was played, so no check was skipped by the
    // dialog closing early.
    EXPECT_EQ(dialog_script_left(), 0u);
    Slider_Type &r = *flash_info(z);
    EXPECT_EQ(bound_variable(r).index, birth_rate);
    EXPECT_DOUBLE_EQ(max_value(r), 2);
    // The tolerance is tighter than the shown text: 0.6591 is about 9e-6 away from 290 / 440, so
    // the record must hold the computed value and not the rounded field.
    EXPECT_NEAR(lower_threshold(r), 0.659090909, 1e-8);
    EXPECT_NEAR(upper_threshold(r), 1.318181818, 1e-8);
    EXPECT_EQ(flash_unit(r), 3);
    EXPECT_EQ(flash_precision(r), 3) << "currency forces two decimals";
    EXPECT_EQ(edited_zone(r), 3);
    EXPECT_TRUE(flash_flags(r) & kFlashMeter);
}

TEST_F(Flash_Dialog, RefusedNumbersPutTheFieldBackAndKeepTheDialogOpen)
{
    const SInt16 z = new_indicator();
    struct Case {
        SInt16 item;
        const char *text;
        std::string message;
    };
    // The range is 0 to 1 with the low zone edited. A maximum of -1 is below the minimum, 0.7
    // falls at pixel 308, beyond the upper threshold at 290, and -0.5 is under the minimum.
    const Case cases[] = {
        {kFlashMinimum, "1e-101", dialog_string(2001, 63)},
        {kFlashMaximum, "1e100", dialog_string(2001, 63)},
        {kFlashMinimum, "x", dialog_string(2000, 14)},
        {kFlashMaximum, "-1", dialog_string(1003, 9)},
        {kFlashZoneHigh, "0.7", dialog_string(2001, 58)},
        {kFlashZoneHigh, "-0.5", dialog_string(2001, 56)},
    };
    script_choose(birth_rate);
    // Each case takes four steps: type, OK, dismiss the message, check the field. As a refused
    // entry is put back, the next case starts from valid numbers in the same dialog.
    for (const Case &c : cases) {
        script_dialog_text(c.item, c.text);
        script_dialog_click(kFlashOK);
        script_dialog_click(1); // the message
        script_dialog_check([c](DialogPtr d) {
            EXPECT_NE(field_text(d, c.item), c.text) << "put back: " << c.text;
        });
    }
    script_dialog_click(kFlashCancel);
    alerts.clear();
    EXPECT_FALSE(flash_dialog(z));
    // The count must match before the loop below indexes alerts by case number.
    ASSERT_EQ(alerts.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(alerts[i].text, cases[i].message) << cases[i].text;
}

TEST_F(Flash_Dialog, CancelLeavesTheIndicatorAsItWas)
{
    const SInt16 z = new_indicator();
    // The variable is bound directly so that the Remove step has something to take away, and the
    // copy is made after that.
    bound_variable(*flash_info(z)) = make_ref(current_simulation_model(), birth_rate);
    const Slider_Type before = *flash_info(z);
    script_dialog_text(kFlashMaximum, "5");
    script_dialog_key('\t');
    script_dialog_click(kFlashHighZone);
    script_dialog_click(kFlashShowName);
    script_dialog_click(kFlashRemove);
    script_dialog_click(kFlashCancel);
    EXPECT_FALSE(flash_dialog(z));
    EXPECT_EQ(std::memcmp(&before, flash_info(z), sizeof before), 0) << "every field of the record as it was";
}

TEST_F(Flash_Dialog, WithoutSwitchesThePopUpOffersOnlyNone)
{
    const SInt16 z = new_indicator();
    script_choose(birth_rate);
    script_dialog_check([](DialogPtr d) {
        expect_window_image(reinterpret_cast<WindowPtr>(d), "flash_dialog");
    });
    // The entry below None is disabled, so letting go there must leave the indicator without a
    // switch.
    script_popup_choice(kFlashSwitchBox, 1); // the disabled entry
    script_dialog_click(kFlashOK);
    ASSERT_TRUE(flash_dialog(z));
    EXPECT_FALSE(object_ref_valid(holder(*flash_info(z))));
}

TEST_F(Flash_Dialog, AnIndicatorDefinedFromTheDiagramIsKeptInTheSavedDocument)
{
    const SInt16 z = new_indicator(Point{560, 160});
    const Rect bounds = flash_bounds(z);
    const Point centre = window_point(window, Point{SInt16((bounds.top + bounds.bottom) / 2), SInt16((bounds.left + bounds.right) / 2)});
    script_choose(birth_rate);
    script_dialog_text(kFlashMaximum, "0.5");
    script_dialog_click(kFlashShowDigital);
    script_dialog_click(kFlashOK);
    // The loop has to handle the clicks on its own, so the test leaves the window first and clears
    // `entered`, or TearDown would leave it a second time. The dialog steps are already queued,
    // because the double click opens the dialog inside the loop.
    leave_drawing_window();
    entered = false;
    post_click(centre);
    post_double_click(centre);
    run_loop_until_idle();
    EXPECT_EQ(dialog_script_left(), 0u) << "the double click opened the dialog";

    ASSERT_TRUE(save_document());
    set_document_change_state(1);
    close_open_document();
    ASSERT_EQ(open_document_file((folder / "population.qrm").string()), noErr);
    run_loop_until_idle();
    // Closing the document ended the old window, so the pointer is fetched again before anything
    // is entered.
    window = document_window(book(), 2);
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    entered = true;
    // The indicator is searched for by kind instead of trusting the old index z; -1 means that
    // none came back from the file.
    SInt16 found = -1;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'Z')
            found = i;
    ASSERT_GE(found, 0);
    Slider_Type &r = *flash_info(found);
    EXPECT_EQ(bound_variable(r).index, entity_named("birth_rate"));
    EXPECT_DOUBLE_EQ(max_value(r), 0.5);
    EXPECT_TRUE(flash_flags(r) & kFlashDigital);
}

} // namespace
