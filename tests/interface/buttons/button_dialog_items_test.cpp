// The button action dialog's face items and the navigation dialog's sector and information
// choices, in the running program on the population example: a clipboard picture fitted to the
// frame as the face, kept across a save and reopen and given back to the title by Remove Face;
// Cancel and a hidden button leaving no picture; a navigation button that removes a sector from
// the sector run and shows a text after it goes, kept across a save and reopen.
#include "tests/interface/buttons/button_session.h"

#include "diagram/frames/frame_seams.h"
#include "diagram/objects/object_lifecycle.h"
#include "dialogs/frame_pictures.h"
#include "store/interface/media_records.h"
#include "diagram/frames/sectors.h"
#include "dialogs/kit/item_access.h"
#include "interface/buttons/button_dialog.h"
#include "shell/documents/save_document.h"
#include "shell/windows/dialog_utilities.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "toolbox/controls/controls.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The low three bits of the options hold the number of the chosen face: 1 is the title, 4 the
// clipboard, and 0 is left when the arrow icon is used. 0x80 is a separate bit saying that the
// face is a picture.
constexpr UInt16 kFaceBits = 0x7, kFacePicture = 0x80;

class Button_Dialog_Items : public Button_Session {
protected:
    // A control highlighted with 255 is drawn dimmed and does not take clicks. An item without a
    // handle also counts as not active.
    static bool item_active(DialogPtr d, SInt16 item)
    {
        SInt16 type = 0;
        Handle h = nullptr;
        Rect r{};
        GetDItem(d, item, &type, &h, &r);
        return h && (*reinterpret_cast<ControlHandle>(h))->contrlHilite != 255;
    }
    static std::string item_title(DialogPtr d, SInt16 item)
    {
        SInt16 type = 0;
        Handle h = nullptr;
        Rect r{};
        GetDItem(d, item, &type, &h, &r);
        Str255 title{};
        if (h)
            GetCTitle(reinterpret_cast<ControlHandle>(h), title);
        return std::string(reinterpret_cast<const char *>(title + 1), title[0]);
    }
    // A picture of a framed square on the clipboard.
    static void put_picture()
    {
        // The frame is 30 high and 40 wide. Between `OpenPicture` and `ClosePicture` drawing is
        // recorded instead of shown.
        Rect frame{0, 0, 30, 40};
        PicHandle pic = OpenPicture(&frame);
        ASSERT_NE(pic, nullptr);
        FrameRect(&frame);
        ClosePicture();
        // The clipboard is emptied before the picture is put there, so no format from an earlier
        // test stays beside it. `PutScrap` copies the bytes, which is why the picture can be
        // killed afterwards.
        ZeroScrap();
        PutScrap(SInt32(GetHandleSize(reinterpret_cast<Handle>(pic))), kScrapPicture, *pic);
        KillPicture(pic);
    }
    // A choice in the pop-up of `item`: pressed on the current item, moved `down` items, let go.
    static void script_popup_choice(SInt16 item, SInt16 down)
    {
        // Press, move and release are posted together from within the scripted check, so they are
        // waiting when the pop-up starts tracking. The move is measured from the current item in
        // menu rows: 1 takes the next item, -1 the one above.
        script_dialog_check([item, down](DialogPtr d) {
            const Rect r = dialog_item_rect(d, item);
            const Point at = window_point(d, Point{SInt16((r.top + r.bottom) / 2), SInt16(r.left + 8)});
            post_mouse_down(at);
            const Point to{SInt16(at.v + down * kMenuItemHeight), at.h};
            post_mouse_move(to);
            post_mouse_up(to);
        });
    }
    // Queues the check instead of making it: the item is examined when the script reaches this
    // point with the dialog open. The values are captured by copy because the call has returned by
    // then.
    static void expect_shown(SInt16 item, bool shown)
    {
        script_dialog_check([item, shown](DialogPtr d) { EXPECT_EQ(item_shown(d, item), shown) << "item " << item; });
    }
    // Saved, closed and opened again; the last button of the drawing (pushed when given).
    SInt16 save_and_reopen(Drawing_Handle *process = nullptr)
    {
        EXPECT_TRUE(save_document());
        set_document_change_state(1);
        leave_drawing_window();
        entered = false;
        close_open_document();
        EXPECT_EQ(open_document_file(path), noErr);
        run_loop_until_idle();
        window = document_window(reinterpret_cast<Book_Handle>(open_document().book), 2);
        EXPECT_NE(window, nullptr);
        enter_drawing_window(window);
        entered = true;
        // With `process` given, the process layer's drawing is made current and the search below
        // runs there. The caller then has to pop it again.
        if (process) {
            *process = process_layer_drawing(current_parts().model);
            EXPECT_TRUE(push_drawing_model(*process));
        }
        // Returns -1 when the drawing has no button. Callers use this index from then on, not the
        // one from before the save.
        SInt16 found = -1;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == 'N')
                found = i;
        return found;
    }
    // Read as unsigned, so the masks in the tests work on plain bits without a sign being
    // extended.
    static UInt16 options(SInt16 object) { return UInt16(current_button(object)->value_10); }
};

// The queued checks follow the face button's label through its three states: string 56 for the
// title face, 17 when the clipboard is chosen but no picture is taken yet, and 16 once the picture
// is in.
TEST_F(Button_Dialog_Items, AClipboardPictureFaceOutlivesASaveAndRemoveFaceGivesTheTitleBack)
{
    const SInt16 b = add_button(300, 300);
    put_picture();
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(item_title(d, kBtnFace), dialog_string(1002, 56)); });
    script_dialog_click(kBtnFaceClipboard);
    // Choosing the clipboard as the source brings in nothing by itself. Fit and Remove stay dimmed
    // until the face button is clicked in the next step.
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(item_title(d, kBtnFace), dialog_string(1002, 17));
        EXPECT_FALSE(item_active(d, kBtnFaceFit));
        EXPECT_FALSE(item_active(d, kBtnRemoveFace));
    });
    script_dialog_click(kBtnFace);
    script_dialog_check([](DialogPtr d) {
        EXPECT_EQ(item_title(d, kBtnFace), dialog_string(1002, 16));
        EXPECT_TRUE(item_active(d, kBtnFaceFit));
        EXPECT_TRUE(item_active(d, kBtnRemoveFace));
    });
    script_dialog_click(kBtnFaceFit);
    script_dialog_click(kBtnOK);
    // Opens the dialog and plays the whole queue above; the check after it makes sure that no step
    // was left over.
    double_click(b);
    EXPECT_EQ(dialog_script_left(), 0u);
    // Shared by the button as edited and the one read back, so both are held to the same
    // conditions.
    auto expect_picture_face = [](SInt16 object) {
        const diagram_struct *o = object_record(object);
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(o->picture && picture_tab_has_content(o->picture));
        EXPECT_TRUE(o->flag_word & kFramePictureScaled) << "fitted to the frame";
        EXPECT_FALSE(o->flag_word & kFrameShowsText) << "the picture shows, not the title";
        EXPECT_EQ(options(object) & kFaceBits, 4u) << "the clipboard face";
        EXPECT_TRUE(options(object) & kFacePicture);
    };
    expect_picture_face(b);

    const SInt16 found = save_and_reopen();
    ASSERT_GE(found, 0);
    expect_picture_face(found);

    script_dialog_check([](DialogPtr d) { EXPECT_TRUE(get_item_control_value(d, kBtnFaceClipboard)); });
    script_dialog_click(kBtnRemoveFace);
    // Removing the face must change the choices in the open dialog at once: the title is selected
    // again and the fit is off, before OK stores anything.
    script_dialog_check([](DialogPtr d) {
        EXPECT_TRUE(get_item_control_value(d, kBtnFaceTitle));
        EXPECT_FALSE(get_item_control_value(d, kBtnFaceFit));
    });
    script_dialog_click(kBtnOK);
    // After the reopen the dialog is opened by its routine: a driver double click on a reopened
    // document's button does not reach it yet.
    select_object(found);
    EXPECT_TRUE(button_action_dialog(found));
    EXPECT_EQ(dialog_script_left(), 0u);
    const diagram_struct *o = object_record(found);
    EXPECT_EQ(o->picture, nullptr);
    EXPECT_FALSE(o->flag_word & kFramePictureScaled);
    EXPECT_FALSE(o->flag_word & kFrameShowsText) << "the title in its plain look";
    // Back to face 1, the title. The picture bit, checked next, has to go with it, or the options
    // would describe a picture that the object no longer has.
    EXPECT_EQ(options(found) & kFaceBits, 1u);
    EXPECT_FALSE(options(found) & kFacePicture);
}

// Two ways of ending without a picture: Cancel after the picture was already taken into the
// dialog, and OK with the button hidden.
TEST_F(Button_Dialog_Items, CancelKeepsThePictureOutAndAHiddenButtonHasNone)
{
    const SInt16 b = add_button(300, 300);
    // Kept so that after Cancel the options can be compared as a whole, not just the face bits.
    const UInt16 before = options(b);
    put_picture();
    script_dialog_click(kBtnFaceClipboard);
    script_dialog_click(kBtnFace);
    script_dialog_click(kBtnCancel);
    double_click(b);
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(object_record(b)->picture, nullptr);
    EXPECT_EQ(options(b), before);

    // With a picture face, hiding the button hides the title and face items and drops it.
    script_dialog_click(kBtnFaceClipboard);
    script_dialog_click(kBtnFace);
    script_dialog_click(kBtnOK);
    double_click(b);
    ASSERT_NE(object_record(b)->picture, nullptr);
    script_dialog_click(kBtnHidden);
    for (SInt16 item : {kBtnTitle, kBtnFace, kBtnFaceClipboard, kBtnFaceFile, kBtnFaceTitle, kBtnFaceFit, kBtnRemoveFace})
        expect_shown(item, false);
    // Shown and then hidden again, to prove that the items return with the button and that its
    // state at OK is what counts.
    script_dialog_click(kBtnShown);
    expect_shown(kBtnFace, true);
    script_dialog_click(kBtnHidden);
    script_dialog_click(kBtnOK);
    double_click(b);
    EXPECT_EQ(dialog_script_left(), 0u);
    // `value_50` is 1 on a new button and 0 on a hidden one.
    EXPECT_EQ(current_button(b)->value_50, 0);
    EXPECT_EQ(object_record(b)->picture, nullptr);
    // The mask takes in 0x8 beside the face bits, so a result of 1 means the title face with the
    // icon bit clear.
    EXPECT_EQ(options(b) & (kFaceBits | 0x8), 1u) << "a hidden button's face is its title";
}

// A button has one face at a time. The picture is set and confirmed in a first dialog, so what the
// second one removes is a stored picture and not a pending choice.
TEST_F(Button_Dialog_Items, TheArrowIconFaceTakesThePlaceOfAPictureFace)
{
    const SInt16 b = add_button(300, 300);
    put_picture();
    script_dialog_click(kBtnFaceClipboard);
    script_dialog_click(kBtnFace);
    script_dialog_click(kBtnOK);
    double_click(b);
    ASSERT_NE(object_record(b)->picture, nullptr);
    script_dialog_click(kBtnNavigate);
    script_dialog_click(kBtnNavigation);
    script_dialog_click(kNavBackRadio);
    script_dialog_click(kNavArrowFace);
    script_dialog_click(kNavOK);
    script_dialog_click(kBtnOK);
    double_click(b);
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(object_record(b)->picture, nullptr);
    EXPECT_FALSE(object_record(b)->flag_word & (kFrameShowsText | kFramePictureScaled));
    // The icon bit 0x8 and the arrow option must both be set. The next line checks the other half:
    // no face number and no picture bit remain.
    EXPECT_EQ(options(b) & (0x8 | kOptionArrowFace), 0x8u | kOptionArrowFace);
    EXPECT_EQ(options(b) & (kFaceBits | kFacePicture), 0u);
}

// The sector lies in the model layer and the button in the process layer, so the reference has to
// name the other drawing, before the save and after the reopen.
TEST_F(Button_Dialog_Items, ANavigationButtonRemovesASectorAndShowsATextAfterwards)
{
    const SInt16 sector = svc_new_diagram_object('g', Point{60, 500}, kNoIndex, false);
    ASSERT_GE(sector, 0);
    deselect_all();
    // Taken before the layer is switched, since afterwards the current drawing is the process
    // layer's and not the one that holds the sector.
    Drawing_Handle model_layer = current_drawing_model();
    switch_layer(0);
    ASSERT_EQ(svc_view_mode(), 1) << "the process layer";
    const SInt16 b = add_button(300, 300);
    const std::string text = "The sector is left out of the run.";

    script_dialog_click(kBtnNavigate);
    script_dialog_click(kBtnNavigation);
    for (SInt16 item : {kNavControlsKind, kNavSectorBox, kNavInfoKindBox, kNavInfoContents})
        expect_shown(item, false);
    // The steps run from general to particular. Each choice reveals the items that belong to it,
    // so the hidden items are checked before the click that shows them.
    script_dialog_click(kNavControls);
    expect_shown(kNavControlsKind, true);
    expect_shown(kNavChooseVariable, true);
    expect_shown(kNavSectorBox, false);
    script_popup_choice(kNavControlsKind, 1); // a sector
    expect_shown(kNavSectorBox, true);
    expect_shown(kNavChooseVariable, false);
    // The label of this item follows the kind being controlled, so it is read after the pop-up has
    // been set to a sector.
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(item_title(d, kNavSetZero), dialog_string(2138, 4)); });
    script_popup_choice(kNavSectorBox, 1); // the first sector
    // For a sector, "zero" means taking it out of the run; it shows later as `kOptionValueOne`
    // being clear.
    script_dialog_click(kNavSetZero);
    script_dialog_click(kNavInfoAfter);
    expect_shown(kNavInfoContents, true);
    script_dialog_click(kNavInfoContents);
    script_dialog_text(kInfoText, text);
    // Three dialogs are open inside one another here, so they are confirmed from the inside out:
    // information, navigation, button.
    script_dialog_click(kInfoOK);
    script_dialog_click(kNavOK);
    script_dialog_click(kBtnOK);
    double_click(b);
    EXPECT_EQ(dialog_script_left(), 0u);
    auto expect_navigation = [&text](const Button_Type *button, Drawing_Handle layer, SInt16 object) {
        ASSERT_NE(button, nullptr);
        const UInt16 opts = UInt16(button->value_10);
        EXPECT_EQ(button->value_0, kActNavigate);
        EXPECT_TRUE(opts & kOptionSectorRun);
        EXPECT_FALSE(opts & kOptionSetsVariable);
        EXPECT_FALSE(opts & kOptionValueOne) << "the sector is removed";
        EXPECT_TRUE(opts & kOptionInfoAfter);
        // The container is compared by identity with the drawing that is live at that moment, so
        // after the reopen the reference has to point into the new document.
        EXPECT_EQ(button->place.container, static_cast<void *>(layer));
        EXPECT_EQ(button->place.index, object);
        ASSERT_NE(button->text_56, nullptr);
        EXPECT_EQ(std::string(*button->text_56, size_t(button->text_56_length)), text);
    };
    expect_navigation(current_button(b), model_layer, sector);

    Drawing_Handle process = nullptr;
    const SInt16 found = save_and_reopen(&process);
    ASSERT_GE(found, 0);
    expect_navigation(button_record(process, found), model_layer_drawing(current_parts().model), sector);
    // Pairs with the push made in `save_and_reopen` when a drawing is asked for.
    pop_drawing_model();
}

// Opens and confirms the navigation dialog without touching its radio buttons, which must leave
// the stored kind alone.
TEST_F(Button_Dialog_Items, PageAndFirstSceneButtonsOfADocumentKeepTheirKindThroughTheNavigationDialog)
{
    // A document written with a next-page, a previous-page and a first-Scene button.
    struct Case {
        SInt16 kind, radio;
    };
    const Case cases[] = {{kNavNextPage, kNavNextPageRadio}, {kNavPreviousPage, kNavPreviousPageRadio},
                          {kNavFirstScene, kNavFirstSceneRadio}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The buttons are placed at 200, 260 and 320 down, so no two start at the same spot.
        Button_Type &r = button(add_button(SInt16(200 + 60 * i), 300));
        r.value_0 = kActNavigate;
        r.value_16 = cases[i].kind;
    }
    ASSERT_GE(save_and_reopen(), 0);
    for (SInt16 object = 0; object < object_slot_end(); ++object) {
        if (object_kind(object) != 'N')
            continue;
        const SInt16 kind = current_button(object)->value_16;
        // Each button read back is matched by its own kind, so the test does not depend on the
        // order in which the document restores them.
        const Case *c = std::find_if(std::begin(cases), std::end(cases), [kind](const Case &k) { return k.kind == kind; });
        ASSERT_NE(c, std::end(cases)) << "kind " << kind << " read back";
        script_dialog_click(kBtnNavigation);
        script_dialog_check([c](DialogPtr d) {
            EXPECT_TRUE(get_item_control_value(d, c->radio)) << "kind " << c->kind;
            // The other radios must be off too. One left on beside the right one could overwrite
            // the kind at OK.
            EXPECT_FALSE(get_item_control_value(d, kNavBackRadio));
            EXPECT_FALSE(get_item_control_value(d, kNavPlaceRadio));
        });
        script_dialog_click(kNavOK);
        script_dialog_click(kBtnOK);
        EXPECT_TRUE(button_action_dialog(object));
        EXPECT_EQ(dialog_script_left(), 0u);
        EXPECT_EQ(current_button(object)->value_0, kActNavigate);
        EXPECT_EQ(current_button(object)->value_16, c->kind) << "the kind is kept";
    }
}

// The media handle belongs to the button once it is stored there. Changing the kind has to dispose
// of it, so the test does not free it itself.
TEST_F(Button_Dialog_Items, AnotherInformationKindFreesTheMediaOfTheKindLeft)
{
    // An information button with a picture, and one with a movie, each turned to the other kind.
    struct Case {
        SInt16 from, to, popup_steps;
    };
    // Kind 1 is the picture and kind 2 the movie; 0 has no media. The pop-up moves by the
    // difference of the two kinds: from 1 to 2 is one step down, from 2 to 1 and from 1 to 0 one
    // step up.
    const Case cases[] = {{1, 2, 1}, {2, 1, -1}, {1, 0, -1}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        const SInt16 b = add_button(SInt16(200 + 60 * i), 300);
        Handle tab = nullptr;
        if (c.from == 1) {
            put_picture();
            ASSERT_TRUE(new_picture_tab_from_scrap(&tab));
        } else {
            tab = NewHandleClear(Size(sizeof(Media_Tab)));
            ASSERT_NE(tab, nullptr);
            Media_Tab *m = reinterpret_cast<Media_Tab *>(*tab);
            // A Pascal name: the length byte 8 and eight characters, 9 bytes in all. The literal
            // is split because the "c" after the escape is a hexadecimal digit and would be read
            // as part of it.
            std::memcpy(m->location.name, "\x08" "clip.mov", 9);
        }
        button(b).value_0 = kActInformation;
        button(b).value_82 = c.from;
        button(b).media = tab;
        script_popup_choice(kBtnInfoKindBox, c.popup_steps);
        script_dialog_click(kBtnOK);
        double_click(b);
        EXPECT_EQ(dialog_script_left(), 0u);
        EXPECT_EQ(button(b).value_82, c.to);
        EXPECT_EQ(button(b).media, nullptr) << "from kind " << c.from << " to " << c.to
                                            << ": the old media is closed and freed";
    }
}

// The movie kind's button offers to remove a movie only when that kind has one: an information
// picture is not offered as the button's movie.
TEST_F(Button_Dialog_Items, TheMovieButtonOffersOnlyAMovieOfItsOwnKind)
{
    const SInt16 b = add_button(200, 300);
    put_picture();
    Handle tab = nullptr;
    ASSERT_TRUE(new_picture_tab_from_scrap(&tab));
    // Gives the picture a file name of twelve characters behind its length byte, so the tab looks
    // like media chosen from a file and only its kind tells it from a movie.
    std::memcpy(reinterpret_cast<Media_Tab *>(*tab)->location.name, "\x0C" "gradient.pct", 13);
    button(b).value_0 = kActInformation;
    button(b).value_82 = 1;
    button(b).media = tab;
    script_dialog_check([](DialogPtr d) { EXPECT_EQ(item_title(d, kBtnMovieFile), dialog_string(1003, 17)); });
    script_dialog_click(kBtnCancel);
    double_click(b);
    EXPECT_EQ(dialog_script_left(), 0u);
}

TEST_F(Button_Dialog_Items, TheArrowFaceGivesTheButtonTheIconsSizeOnlyWhenItIsNew)
{
    // The frame a new button gets by default, used as the icon's size: `v` is the height and `h`
    // the width.
    const Point icon = default_frame_size('N');
    struct Case {
        const char *what;
        SInt16 actions;
        UInt16 options;
        bool choose_arrow; // in the navigation dialog
        bool resized;
    };
    // The frame changes when the arrow appears on a button that did not show it. Row two already
    // has it and keeps its frame; row three has only the icon bit, which takes effect on becoming
    // a navigation button; row four gets no arrow at all.
    const Case cases[] = {
        {"an information button takes the arrow face", kActInformation, kOptionTitleFace | kOptionNewButton, true, true},
        {"a navigation button with the arrow face keeps its frame", kActNavigate,
         kOptionTitleFace | kOptionNewButton | 0x8 | kOptionArrowFace, true, false},
        {"a button with the icon bit becomes a navigation button", kActInformation, kOptionTitleFace | 0x8, false, true},
        {"a title button becomes a navigation button without the arrow", kActInformation, kOptionTitleFace, false, false},
    };
    for (const Case &c : cases) {
        const SInt16 b = add_button(300, 300);
        button(b).value_0 = c.actions;
        button(b).value_10 = SInt16(c.options);
        button(b).value_16 = kNavBack;
        // 60 high and 120 wide, the frame that has to survive in the rows that are not resized.
        const Rect wide{300, 300, 360, 420};
        set_object_frame_rect(b, wide);
        // Clicked only where the button does not navigate yet; the arrow item below is handled the
        // same way. Row two therefore goes through both dialogs without changing a choice.
        if (c.actions != kActNavigate)
            script_dialog_click(kBtnNavigate);
        if (c.choose_arrow) {
            script_dialog_click(kBtnNavigation);
            if (!(c.options & kOptionArrowFace))
                script_dialog_click(kNavArrowFace);
            script_dialog_click(kNavOK);
        }
        script_dialog_click(kBtnOK);
        double_click(b);
        EXPECT_EQ(dialog_script_left(), 0u) << c.what;
        const Rect frame = object_frame_rect(b);
        // The top left corner is checked in every row: taking the icon's size moves the bottom and
        // right edges alone.
        EXPECT_EQ(frame.top, wide.top) << c.what;
        EXPECT_EQ(frame.left, wide.left) << c.what;
        if (c.resized) {
            EXPECT_EQ(frame.bottom - frame.top, icon.v) << c.what;
            EXPECT_EQ(frame.right - frame.left, icon.h) << c.what;
            EXPECT_FALSE(object_record(b)->flag_word & kFrameShowsText) << c.what;
        } else {
            EXPECT_EQ(frame.bottom, wide.bottom) << c.what;
            EXPECT_EQ(frame.right, wide.right) << c.what;
        }
        // Each case puts its button at the same place, so the old one is deleted to make sure that
        // the next double click meets the new one.
        svc_delete_diagram_object(b);
    }
}

} // namespace
