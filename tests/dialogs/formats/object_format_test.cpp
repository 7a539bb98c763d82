// The object format dialog on the population example's note: the size field's refusals and the
// sizes it takes, Cancel, and OK storing face, justification and border (with an image of the
// formatted block); the size menu's check for a size it lacks.
#include "tests/shell/shell_session.h"

#include "diagram/diagram_start.h"
#include "diagram/drawing/text_blocks.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/objects/object_table.h"
#include "dialogs/definition/definition_stack.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/formats/format_controls.h"
#include "dialogs/formats/object_format_dialog.h"
#include "dialogs/kit/dialog_entries.h"
#include "dialogs/kit/item_access.h"
#include "shell/documents/open_document.h"
#include "shell/palettes/run_palette.h"
#include "shell/program/event_loop.h"
#include "store/interface/media_records.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "toolbox/memory.h"
#include "store/model/model.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/windows/windows.h"

#include <string>

namespace {

// Drives the object format dialog by script: a test queues typed text, clicks and checks, then
// calls object_format_dialog, which plays the queue in order and returns true for OK and false for
// Cancel. The fixture opens a document, pushes its drawing model and finds a text block to work
// on. Queued checks run while the dialog is up and copy its working state into locals. The stored
// object record, the alerts list and the document change state are compared after the call
// returns.
constexpr SInt16 kRefusals = 2000;

class Object_Format : public Shell_Session {
protected:
    // A failed ASSERT leaves SetUp early and skips the test body, but TearDown still runs. That is
    // why pushed is set only after the drawing model is really on the stack.
    void SetUp() override
    {
        Shell_Session::SetUp();
        start_diagram();
        start_dialogs();
        ASSERT_TRUE(start_with({copy_example("population.qrm")}));
        run_loop_until_idle();
        // Drops alerts raised while the document opened, because the tests expect an exact number
        // of their own.
        alerts.clear();
        ASSERT_TRUE(push_drawing_model(model_layer_drawing(current_parts().model)));
        pushed = true;
        // There is no break, so the last 't' object wins if there are several. With none, block
        // stays -1 and the assertion below stops the setup.
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == 't')
                block = i;
        ASSERT_GE(block, 0) << "the example has a note";
        // A known starting value: Cancel must leave it at 1, and OK must move it to 2.
        set_document_change_state(1);
    }
    void TearDown() override
    {
        // Pops only what SetUp pushed, so a setup that failed earlier does not unbalance the
        // stack.
        if (pushed)
            pop_drawing_model();
        reset_dialog_entries();
        reset_definition_stack();
        stop_diagram();
        reset_editing_seams();
        Shell_Session::TearDown();
    }
    // Looks the record up afresh on each call, so a read after the dialog sees what OK stored. A
    // test that needs the earlier values has to copy them first.
    const diagram_struct &block_record() const { return *object_record(block); }
    SInt16 block = -1;
    bool pushed = false;
};

TEST_F(Object_Format, TheSizeFieldTakesWholeSizesUpTo12000AndRefusesTheRest)
{
    const SInt16 stored = block_record().size;
    struct Case {
        const char *typed;
        short alert;          // 0: none
        SInt16 message;       // of list 2000
        SInt16 size_after;    // what OK stores
    } cases[] = {
        {"12001", 743, 100, stored},
        {"11", 0, 0, 11},
        {"12000", 0, 0, 12000},
        {"1a", 741, 101, 1}, // the digit typed first stands
    };
    // "12001" falls back to the stored size rather than to 1200, its first four digits, while "1a"
    // leaves 1 in the field and OK stores that.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        alerts.clear();
        // Filled through reference captures while object_format_dialog runs, so both must be
        // declared before the script and outlive the call.
        std::string box, field;
        script_dialog_text(kFormatSizeField, c.typed);
        // The refusal's alert takes the next scripted click, so this step has to stand between the
        // typing and the check.
        if (c.alert)
            script_dialog_click(1);
        script_dialog_check([&](DialogPtr d) {
            field = item_text(d, kFormatSizeField);
            box = size_box_text(format_state().size);
        });
        script_dialog_click(kFormatOK);
        EXPECT_TRUE(object_format_dialog(block));
        // A step left over would be played into the next case's dialog.
        EXPECT_EQ(dialog_script_left(), 0u);
        if (c.alert) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].id, c.alert);
            EXPECT_EQ(alerts[0].text, dialog_string(kRefusals, c.message));
        } else {
            EXPECT_TRUE(alerts.empty());
        }
        EXPECT_EQ(field, std::to_string(c.size_after));
        EXPECT_EQ(box, std::to_string(c.size_after) + " " + dialog_string(kRefusals, 107));
        EXPECT_EQ(block_record().size, c.size_after);
        // Puts the original size back, because the refused "12001" case expects that value and
        // each case should start from the same record.
        object_record(block)->size = stored;
    }
    // A size the menu lacks checks the 9-point item; a listed one checks its own.
    EXPECT_EQ(size_menu_item(11), 4);
    EXPECT_EQ(size_menu_item(9), 4);
    EXPECT_EQ(size_menu_item(96), 13);
}

TEST_F(Object_Format, CancelStoresNothing)
{
    // A copy, not a reference: a reference would follow the record and make the comparisons below
    // compare it with itself.
    const diagram_struct before = block_record();
    script_dialog_click(kFormatBold);
    script_dialog_click(kFormatRight);
    script_dialog_click(kFormatThick);
    script_dialog_click(kFormatCancel);
    EXPECT_FALSE(object_format_dialog(block));
    EXPECT_EQ(block_record().face, before.face);
    EXPECT_EQ(block_record().justification, before.justification);
    EXPECT_EQ(block_record().text_option, before.text_option);
    EXPECT_EQ(document_change_state(), 1);
}

TEST_F(Object_Format, OkStoresFaceJustificationAndBorderAndTheBlockShowsThem)
{
    // Both flags start at the opposite of the expected result, so a check that never ran fails the
    // test.
    bool borderless_shown_for_none = false, borderless_shown_for_thick = true;
    script_dialog_click(kFormatBold);
    script_dialog_click(kFormatItalic);
    script_dialog_click(kFormatCentre);
    script_dialog_click(kFormatNoBorder);
    // Runs between the two border clicks, while no border is the current choice; the second check
    // sees the state after the thick sample is chosen.
    script_dialog_check([&](DialogPtr d) { borderless_shown_for_none = item_shown(d, kFormatBorderless); });
    script_dialog_click(kFormatFirstSample + 1); // the thick line's sample chooses the thick border
    script_dialog_check([&](DialogPtr d) { borderless_shown_for_thick = item_shown(d, kFormatBorderless); });
    script_dialog_text(kFormatSizeField, "14");
    script_dialog_click(kFormatOK);
    ASSERT_TRUE(object_format_dialog(block));
    EXPECT_TRUE(borderless_shown_for_none);
    EXPECT_FALSE(borderless_shown_for_thick);
    // The two style clicks add up instead of replacing each other, whereas of the two border
    // choices the later one is stored.
    EXPECT_EQ(block_record().face, bold | italic);
    EXPECT_EQ(block_record().justification, 1);
    EXPECT_EQ(block_record().text_option, 2);
    EXPECT_EQ(block_record().size, 14);
    EXPECT_EQ(document_change_state(), 2);

    // The block as the drawing window shows it, with the run palette that floats over it hidden.
    WindowPtr drawing = nullptr;
    // Takes the first visible window whose kind lies in 9 to 13, and hides each control palette
    // met on the way so that none covers the block in the image.
    for (const Window_Info &info : list_windows()) {
        if (is_control_palette(info.window))
            HideWindow(info.window);
        else if (!drawing && info.visible && info.kind >= 9 && info.kind <= 13)
            drawing = info.window;
    }
    ASSERT_NE(drawing, nullptr);
    // Lets the pending redraws finish after the palettes are hidden, before the image is compared.
    run_loop_until_idle();
    const Rect local = tblock_frame_window_rect(block);
    // Point holds the vertical coordinate first, hence top before left. The frame is in window
    // coordinates and is converted corner by corner.
    const Point top_left = window_point(drawing, Point{local.top, local.left});
    const Point bottom_right = window_point(drawing, Point{local.bottom, local.right});
    // Widens the area by 4 pixels on each side so the thick border is inside the image.
    const Rect global{SInt16(top_left.v - 4), SInt16(top_left.h - 4), SInt16(bottom_right.v + 4),
                      SInt16(bottom_right.h + 4)};
    expect_area_image(global, "formatted_note");
}

TEST_F(Object_Format, FormattingASectorsTitleRemovesItsPictureAndGivesTheTitleItsOwnFormat)
{
    const SInt16 sector = create_diagram_entity('g', Point{400, 300}, kNoIndex, false);
    ASSERT_GE(sector, 0);
    Handle tab = new_media_tab();
    Handle data = new_picture_data();
    ASSERT_TRUE(tab && data);
    // Builds the chain the object holds: the tab points to the data, and the data to a picture
    // handle.
    reinterpret_cast<Picture_Data *>(*data)->picture = NewHandleClear(16);
    reinterpret_cast<Media_Tab *>(*tab)->data = data;
    object_record(sector)->picture = tab;
    object_record(sector)->flag_word &= ~kOwnTitleFormatBit;
    // A title without a format of its own opens in the plain title format.
    SInt16 font = 0, size = 0;
    SInt32 justification = 0;
    bool line_borders_shown = true;
    script_dialog_check([&](DialogPtr d) {
        font = format_state().font;
        size = format_state().size;
        justification = format_state().justification;
        line_borders_shown = item_shown(d, kFormatThin);
    });
    script_dialog_click(kFormatBold);
    script_dialog_click(kFormatOK);
    ASSERT_TRUE(object_format_dialog(sector));
    // The locals started at 0, so these values show that the check ran and that the dialog opened
    // with font 3, size 18 and justification 1.
    EXPECT_EQ(font, 3);
    EXPECT_EQ(size, 18);
    EXPECT_EQ(justification, 1);
    EXPECT_FALSE(line_borders_shown) << "borders are a text block's";
    EXPECT_EQ(object_record(sector)->picture, nullptr);
    // The bit was cleared before the dialog, so OK must have set it.
    EXPECT_NE(object_record(sector)->flag_word & kOwnTitleFormatBit, 0);
    EXPECT_EQ(object_record(sector)->face, bold);
    // Only bold was clicked; the size the dialog opened with is stored along with it.
    EXPECT_EQ(object_record(sector)->size, 18);
}

} // namespace
