// The Restore menu follows what can be restored; picture and movie frames are made, drawn,
// resized by their handles and selected by their border; a drawing scrolls to an object; a button
// listed as a dependent of an object forgets the object when it goes; a closed document takes
// its menu items with it; the sensitivity set-up opened from a page or the equation view works on
// the model layer, in the window that shows it.
#include "tests/interface/buttons/button_session.h"

#include "diagram/drawing/diagram_update.h"
#include "diagram/drawing/value_display.h"
#include "diagram/editing/selection.h"
#include "diagram/frames/sectors.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/tools/layer_switch.h"
#include "diagram/tools/tools.h"
#include "dialogs/converter/converter_dialog.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/sensitivity/sensitivity_dialog.h"
#include "engine/kernel/step.h"
#include "engine/sensitivity/sense_allow.h"
#include "interface/devices/common/device_records.h"
#include "interface/devices/inputs/list_inputs.h"
#include "interface/buttons/interface_support.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/menu_states.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/generic_window.h"
#include "shell/windows/window_layer.h"
#include "store/interface/interface_records.h"
#include "store/model/deletion.h"
#include "store/model/reference.h"
#include "store/model/services.h"
#include "store/model/model.h"
#include "store/model/sense_setup.h"
#include "store/model/simulation_model.h"
#include "toolbox/lists/lists.h"
#include "toolbox/menus/menus.h"
#include "toolbox/quickdraw/color.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Helpers shared by the tests below, on top of the started program and its open model window. A
// test either calls the program directly with the drawing window entered, or leaves the window,
// posts events and runs the loop until idle before looking at the outcome. The flag entered has to
// follow each leave and enter, because the base TearDown leaves the window only while it is set.
// Menus, hooks, run state and the scripted dialog steps are program-wide, so what a test sets
// there outlasts the call that set it.
class Interface_Support : public Button_Session {
protected:
    // The run state and the restore hook are put back first, while the program is still up; the
    // base class then takes the session down.
    void TearDown() override
    {
        run_state().state = kRunStopped;
        device_hooks().can_restore = nullptr;
        Button_Session::TearDown();
    }
    // The enabled items of the Restore menu, as their numbers.
    // A movie frame of the model layer, not selected.
    SInt16 add_frame()
    {
        const SInt16 frame = create_diagram_entity('M', Point{120, 160}, kNoIndex, false);
        EXPECT_GE(frame, 0);
        // Nothing stays selected, so a selection seen later can only come from what the test
        // itself does.
        deselect_all();
        return frame;
    }
    // Takes model points and turns them into the points that posted events carry. The press, the
    // move and the release are handled by the loop, so on return the drag is over and the window
    // is entered again.
    void drag(Point from, Point to)
    {
        leave_drawing_window();
        entered = false;
        post_drag(window_point(window, from), window_point(window, to));
        run_loop_until_idle();
        enter_drawing_window(window);
        entered = true;
    }
    // Hides the base class's helper of the same name and gives the same result. Halves are cut
    // off: top 10 and bottom 15 give 12.
    static Point centre(const Rect &r) { return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)}; }
    // Item numbers joined by blanks in menu order, such as "1 5 7"; a menu that is not loaded
    // gives an empty string. One string compare thus checks the enabled items and the disabled
    // ones together.
    static std::string enabled_items()
    {
        std::string out;
        MenuHandle m = loaded_menu(kRestoreMenu);
        for (SInt16 item = 1; item <= 10; ++item)
            if (m && item_enabled(m, item))
                out += (out.empty() ? "" : " ") + std::to_string(item);
        return out;
    }
};

TEST_F(Interface_Support, TheRestoreMenuEnablesExactlyTheKindsThatChanged)
{
    MenuHandle m = loaded_menu(kRestoreMenu);
    ASSERT_NE(m, nullptr);
    (*m)->enableFlags = 1; // the menu, no item
    // Stands in for the devices' own answer: only knobs and sliders report something to restore.
    // The hook stays installed until it is replaced or TearDown clears it.
    device_hooks().can_restore = [](SInt16 item) { return item == kRestoreKnobs || item == kRestoreSliders; };
    adjust_restore_menu();
    // Values and graphs follow their own tests: the document's value displays are linked.
    const std::string changed = has_linked_value_displays() ? "1 5 6 7" : "1 5 7";
    EXPECT_EQ(enabled_items(), changed) << "a slider and a knob changed, nothing else";

    // Now the hook says yes to everything, so an unchanged menu in the next check is due to the
    // running state and not to the answers.
    device_hooks().can_restore = [](SInt16) { return true; };
    run_state().state = kRunRunning;
    adjust_restore_menu();
    EXPECT_EQ(enabled_items(), changed) << "nothing changes while the model runs";
    // With the same hook, pausing lets 8, 9 and 10 in. Item 6 is off even where the document has
    // linked value displays, and 2, 3 and 4 stay off although the hook says yes to them.
    run_state().state = kRunPaused;
    adjust_restore_menu();
    EXPECT_EQ(enabled_items(), "1 5 7 8 9 10") << "paused: graphical inputs, values and graphs wait";
}

TEST_F(Interface_Support, AMovieFrameClickedNearTheLeftEdgeIsPlacedAtFifteen)
{
    EventRecord event{};
    event.what = mouseDown;
    // The call takes a window point, so the model point is converted first. The click lies 3 from
    // the left edge, too close for a frame, and the location is expected to be moved in to 15.
    ASSERT_TRUE(create_movie_frame_at_click(28, model_to_window_point(Point{300, 3}), &event, true));
    // The new frame is found by its kind; if several slots held one, the last would be taken.
    SInt16 frame = -1;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'M')
            frame = i;
    ASSERT_GE(frame, 0);
    EXPECT_EQ(object_location(frame).h, 15);
    EXPECT_TRUE(object_selected(frame));
    // Marks the window for redrawing, so that the loop below has an update to handle and the
    // frame's drawing code really runs.
    inval_diagram_window();
    leave_drawing_window();
    entered = false;
    run_loop_until_idle(); // drawn through the program's own drawing of frames
    enter_drawing_window(window);
    entered = true;
}

TEST_F(Interface_Support, AFrameResizesByItsHandleUnlessItKeepsItsSize)
{
    // A new frame is made for both passes: the first has text_mode 0 and must resize, the second
    // has text_mode 1 and must not.
    for (bool keeps : {false, true}) {
        const SInt16 frame = add_frame();
        object_record(frame)->text_mode = keeps ? 1 : 0;
        select_object(frame);
        // Copies of the rectangle are compared, since the record itself changes during the drag.
        const Rect before = object_record(frame)->frame;
        const Point handle = centre(compute_object_nubs(frame).nub[1]); // bottom right
        // The handle is pulled 30 down and 40 to the right. The checks ask only that the bottom
        // and right edges grew and the top stayed, not for an exact size.
        drag(handle, Point{SInt16(handle.v + 30), SInt16(handle.h + 40)});
        const Rect after = object_record(frame)->frame;
        if (keeps) {
            EXPECT_TRUE(EqualRect(&after, &before)) << "a frame that keeps its size ignores its handles";
        } else {
            EXPECT_GT(after.bottom, before.bottom);
            EXPECT_GT(after.right, before.right);
            EXPECT_EQ(after.top, before.top);
            EXPECT_EQ(object_location(frame).v, after.top) << "the location follows the frame";
            EXPECT_EQ(object_location(frame).h, after.left);
        }
    }
}

TEST_F(Interface_Support, APressOnTheBorderOfAFrameSelectsIt)
{
    const SInt16 frame = add_frame();
    const Object_Nubs nubs = compute_object_nubs(frame);
    // Corner nub 3 is the top left and nub 1 the bottom right, so this rectangle spans the whole
    // frame with its nubs, and its centre is well away from the border.
    const Point inside = centre(Rect{nubs.nub[3].top, nubs.nub[3].left, nubs.nub[1].bottom, nubs.nub[1].right});
    EXPECT_FALSE(media_frame_click(frame, inside));
    EXPECT_FALSE(object_selected(frame)) << "the middle of the frame is not its border";
    // Two below the top of the corner nub but halfway across, so the point is on the upper border
    // and not on a corner. The call returns false here as it did for the middle; only the
    // selection tells the two cases apart.
    EXPECT_FALSE(media_frame_click(frame, Point{SInt16(nubs.nub[3].top + 2), inside.h}));
    EXPECT_TRUE(object_selected(frame)) << "the border selects, and a drag may follow";
}

TEST_F(Interface_Support, ScrollingToAnObjectStopsShortOfTheDrawingsFarEdges)
{
    Draw_Specs_Handle specs = (*current_drawing_model())->specs;
    const SInt16 frame = add_frame();
    // Rectangles are given as top, left, bottom, right: the scroll origin must land on the frame's
    // top left corner, v 40 and h 60.
    set_object_frame_rect(frame, Rect{40, 60, 120, 160});
    scroll_to_object(frame);
    EXPECT_EQ((*specs)->scroll_origin.v, 40);
    EXPECT_EQ((*specs)->scroll_origin.h, 60);

    // At the far corner: the drawing's extent takes the frame in, the origin stops 25 short of it.
    const SInt16 width = (*specs)->content_width, height = (*specs)->content_height;
    set_object_frame_rect(frame, Rect{SInt16(height - 10), SInt16(width - 5), height, width});
    // The extent is read again because placing the frame at the corner may have enlarged it. If
    // the height stays H, the smaller of H - 10 and H - 25 wins and the origin stops at H - 25; if
    // it grows by 15 or more, the frame's top at H - 10 is reached. Across, the same turn comes at
    // a growth of 20.
    const SInt16 far_width = (*specs)->content_width, far_height = (*specs)->content_height;
    scroll_to_object(frame);
    EXPECT_EQ((*specs)->scroll_origin.v, std::min<SInt16>(SInt16(height - 10), SInt16(far_height - 25)));
    EXPECT_EQ((*specs)->scroll_origin.h, std::min<SInt16>(SInt16(width - 5), SInt16(far_width - 25)));
    EXPECT_LE((*specs)->scroll_origin.h, far_width - 25);
    (*specs)->scroll_origin = Point{0, 0};
}

TEST_F(Interface_Support, AButtonListedAsDependentForgetsTheObjectsVariableWhenItGoes)
{
    Drawing_Handle drawing = current_drawing_model();
    SInt16 gone = -1, other = -1; // two variables of the example
    // The first match goes into gone and the second into other, which ends the loop. Aliases are
    // passed over, so both are the variables' own objects.
    for (SInt16 i = 0; i < object_slot_end() && other < 0; ++i)
        if (object_exists(i) && (kind_in(object_kind(i), kConverterKinds) || kind_in(object_kind(i), kStockLikeKinds)) &&
            object_record(i)->alias_flag == 0)
            (gone < 0 ? gone : other) = i;
    ASSERT_GE(other, 0);
    const SInt16 object = add_button(300, 300);
    // The condition names both variables, one on each side, so losing either makes it unusable.
    // The handle is given to the button's record, and the test does not release it.
    Handle condition = NewHandleClear(sizeof(Condition));
    auto *c = reinterpret_cast<Condition *>(*condition);
    c->left = make_ref(drawing, gone);
    c->right = make_ref(drawing, other);
    button(object).condition = condition;
    Object_Handle button_object = drawing_object_handle(drawing, object);
    // The button is entered with both variables by hand, so that deleting one of them can find the
    // button and, through it, the link left at the other.
    for (SInt16 named : {gone, other}) {
        Dependents_Handle d = object_dependents(drawing_object_handle(drawing, named));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d, object_dependents(drawing_object_handle(drawing, named))) << "made once, kept in the object";
        ASSERT_TRUE(add_dependent(d, reinterpret_cast<Handle>(button_object), "butn"));
    }
    // A null object is accepted and simply has no dependents.
    EXPECT_EQ(object_dependents(nullptr), nullptr);

    // Deleting one variable must undo both links: the condition goes as a whole, and with it the
    // button's entry at the variable that still exists.
    delete_diagram_object(gone);
    EXPECT_EQ(button(object).condition, nullptr) << "a condition that names a variable that went is dropped";
    EXPECT_FALSE(has_dependents(reinterpret_cast<Dependents_Handle>(object_record(other)->dependents)))
        << "and the other object lets go of the button";
}

TEST_F(Interface_Support, ASliderOfAVariableMadeConstantAgainTakesItsValue)
{
    const SInt16 rate = entity_named("birth_rate");
    ASSERT_GE(rate, 0);
    const SInt16 slider = create_diagram_entity('J', Point{260, 300}, kNoIndex, false);
    // The binding ties the slider to the variable, so that a later edit of the variable can reach
    // the device.
    ASSERT_TRUE(bind_device(slider, rate));
    device_value(*device_record(slider)) = 0.5; // moved by the user
    user_changed(*device_record(slider)) = 1;

    // The text and the click are queued before the dialog opens, since the call below returns only
    // once the dialog has closed.
    script_dialog_text(kConvEquation, "0.07");
    script_dialog_click(kConvOk);
    EXPECT_EQ(edit_converter_definition(rate, 0), 1);
    // The expected value is read from the model and not written out, so the slider is compared
    // with what the variable really holds. The mark of a user's change must go too, as the value
    // is no longer the user's.
    EXPECT_DOUBLE_EQ(device_value(*device_record(slider)), entity_current_value(current_simulation_model(), rate));
    EXPECT_NE(device_value(*device_record(slider)), 0.5) << "the slider follows the new constant";
    EXPECT_EQ(user_changed(*device_record(slider)), 0);
}

TEST_F(Interface_Support, AListInputsRowsOfAVariableMadeConstantAgainTakeItsValueOnEveryPage)
{
    const SInt16 rate = entity_named("birth_rate"), population = entity_named("Population");
    ASSERT_GE(rate, 0);
    ASSERT_GE(population, 0);
    // Two pages: the rate on both, after the population on the second.
    const std::vector<std::vector<SInt16>> pages = {{rate}, {population, rate}};
    const SInt16 lid = create_diagram_entity('L', Point{260, 300}, kNoIndex, false);
    ASSERT_GE(lid, 0);
    // The device's record is an array with one Lid_Info for each page, and link_field holds the
    // page count; the two have to be changed together.
    SetHandleSize(object_record(lid)->kind_record, Size(pages.size() * sizeof(Lid_Info)));
    object_record(lid)->link_field = SInt32(pages.size());
    for (size_t p = 0; p < pages.size(); ++p) {
        // Pages do not share rows: each gets its own block, handed over to the page further down.
        Handle rows_h = NewHandleClear(Size(pages[p].size() * sizeof(Slider_Type)));
        for (size_t r = 0; r < pages[p].size(); ++r) {
            Slider_Type &row = reinterpret_cast<Slider_Type *>(*rows_h)[r];
            slider_defaults(&row);
            max_value(row) = 3;
            row.variable = make_ref(current_simulation_model(), pages[p][r]);
            active(row) = 1;
            device_value(row) = 2; // typed by the user
            user_changed(row) = 1;
        }
        // The page is looked up only after its rows have been allocated, because allocating can
        // move the block that holds the pages.
        Lid_Info &page = lid_pages_of(object_record(lid))[p];
        if (p > 0) { // the first page is the new device's own
            // Growing a handle does not clear the added part, so a page after the first is zeroed
            // before its fields are set.
            std::memset(&page, 0, sizeof page);
            divider(page) = kLidDefaultDivider;
            focus_row(page) = -1;
            set_default_page_title(page);
        }
        rows(page) = rows_h;
        page.row_count = SInt16(pages[p].size());
    }
    // One link from the rate to the device is made, although the rate has a row on both pages; the
    // update has to search the pages for itself.
    presentation_support_hooks().add_entity_object_link(rate, lid);
    // Looks the row up anew at each use, so no pointer is held across the edit, which may move the
    // records.
    auto row = [lid](SInt32 page, SInt16 r) -> Slider_Type & {
        return lid_rows_of(lid_pages_of(object_record(lid)) + page)[r];
    };

    script_dialog_text(kConvEquation, "0.07");
    script_dialog_click(kConvOk);
    EXPECT_EQ(edit_converter_definition(rate, 0), 1);
    // The rate's rows are row 0 of page 0 and row 1 of page 1. The second shows that the search
    // goes past the first page and past a row of another variable.
    for (const auto &[page, r] : {std::pair{0, 0}, std::pair{1, 1}}) {
        EXPECT_DOUBLE_EQ(device_value(row(page, SInt16(r))), 0.07) << "page " << page;
        EXPECT_EQ(user_changed(row(page, SInt16(r))), 0) << "page " << page;
    }
    EXPECT_DOUBLE_EQ(device_value(row(1, 0)), 2) << "the population's row is left as typed";
    EXPECT_EQ(user_changed(row(1, 0)), 1);
}

TEST_F(Interface_Support, AViewSwitchLeavesThePointerAsTheTool)
{
    // Starts from a tool other than the pointer, so that finding the pointer afterwards proves the
    // switch reset it.
    make_tool_current(kToolStock);
    layout_layer_switch();
    const Point up = centre(layer_switch_part_rect(0));
    leave_drawing_window();
    entered = false;
    post_click_in(window, up);
    run_loop_until_idle();
    enter_drawing_window(window);
    entered = true;
    EXPECT_EQ(svc_view_mode(), 1) << "up to the process layer";
    EXPECT_EQ(current_tool(), kToolPointer);
    EXPECT_TRUE(item_enabled(loaded_menu(kDiagramMenu), 13)) << "stopped: item 13 follows the run state";
}

TEST_F(Interface_Support, AViewSwitchSetsTheDrawingsBackgroundAndOffersThePadAndButtonItemsItHolds)
{
    // Both must hold for the checks to mean anything: without colour the background could not be
    // compared, and a graph page elsewhere would enable the Restore item on both layers.
    ASSERT_TRUE(colour_drawing_on());
    ASSERT_FALSE(pad_services().any_graph_page()) << "no page of its own enables Restore's item 4";
    Drawing_Handle model_layer = current_drawing_model();
    (*(*model_layer)->specs)->background_colour = 5;
    (*(*model_layer)->specs)->display_filter |= 0x4; // the pads hidden
    ASSERT_GE(add_drawing_object(model_layer, new_object_record('D')), 0);
    button(add_button(300, 300)).value_50 = 0; // a hidden button: Button Commands offers it
    SetPort(reinterpret_cast<GrafPtr>(window));
    // The window starts with another colour than the drawing's 5, so the colour found at the end
    // can only have been set by the switches.
    PmBackColor(0);
    // Reads the item's own bit in the menu's flags: item 4 is bit 4, the value 16. Bit 0 belongs
    // to the menu as a whole and is not looked at.
    auto item_bit = [](SInt16 menu, SInt16 item) { return ((*loaded_menu(menu))->enableFlags & (1u << item)) != 0; };

    // Up to the process layer, which holds neither, and down again, by the layer switch.
    struct Step {
        SInt16 part, mode;
        bool pad_items; // and the hidden button's item
    };
    // Going up must turn the pad and button items off, and coming back must turn them on again, so
    // neither result can be left over from the start. Item 6 of the tool popup is the exception
    // and stays off on both layers.
    for (const Step &s : {Step{0, 1, false}, Step{1, 0, true}}) {
        layout_layer_switch();
        const Point at = centre(layer_switch_part_rect(s.part));
        leave_drawing_window();
        post_click_in(window, at);
        run_loop_until_idle();
        enter_drawing_window(window);
        ASSERT_EQ(svc_view_mode(), s.mode);
        EXPECT_EQ(item_enabled(loaded_menu(kRestoreMenu), kRestoreGraphsAndTables), s.pad_items) << "mode " << s.mode;
        EXPECT_EQ(item_bit(kToolPopupMenu, 4), s.pad_items) << "mode " << s.mode;
        EXPECT_EQ(item_bit(kWindowPopupMenu, 4), s.pad_items) << "mode " << s.mode;
        EXPECT_FALSE(item_bit(kToolPopupMenu, 6)) << "mode " << s.mode;
        EXPECT_EQ(item_bit(kWindowPopupMenu, 6), s.pad_items) << "the hidden button, mode " << s.mode;
    }
    // The window's present colour is read first; then colour 5 is set in the same port and read
    // back as the expected value. In the other order the test would compare colour 5 with itself.
    RGBColor seen{}, expected{};
    SetPort(reinterpret_cast<GrafPtr>(window));
    GetBackColor(&seen);
    PmBackColor(5);
    GetBackColor(&expected);
    EXPECT_TRUE(seen.red == expected.red && seen.green == expected.green && seen.blue == expected.blue)
        << "the window's background is the drawing's colour";
}

TEST_F(Interface_Support, ClosingADocumentTakesItsMenuItemsWithIt)
{
    // The lock menu is made by hand and put at the end of the bar, so there is one to be taken
    // away.
    MenuHandle lock = NewMenu(kLockMenu, reinterpret_cast<ConstStringPtr>("\x04Lock"));
    InsertMenu(lock, 0);
    leave_drawing_window();
    // Stays false for the rest of the test: the window closes with the document, and TearDown must
    // not leave it a second time.
    entered = false;
    post_menu_choice(kFileMenu, kCloseItem);
    run_loop_until_idle();
    EXPECT_EQ(GetMenuHandle(kLockMenu), nullptr) << "the lock menu leaves the bar";
    EXPECT_FALSE(item_enabled(loaded_menu(kFileMenu), kPreferencesItem));
    EXPECT_FALSE(item_enabled(loaded_menu(kDiagramMenu), 19));
    // Closing only took the menu off the bar; its handle still belongs to the test.
    DisposeMenu(lock);
}

// A Scene of the current Act shown in a Scene window in front: the page view of view mode 4.
WindowPtr show_scene_window()
{
    auto act = reinterpret_cast<Act_Handle>(current_parts().act);
    auto book = reinterpret_cast<Book_Handle>(open_document().book);
    if (!act || !book)
        return nullptr;
    // Drawing and scene refer to each other, so the drawing is made without an owner and gets the
    // scene once that exists.
    Drawing_Handle drawing = new_drawing_model(kScenePage, nullptr);
    (*drawing)->owner = new_scene(act, drawing);
    WindowPtr w = create_drawing_window(kSceneWindowKind, reinterpret_cast<ConstStringPtr>("\x05Scene"), drawing, true);
    (*book)->windows[0] = w;
    show_and_select_window(w);
    run_loop_until_idle();
    return w;
}

TEST_F(Interface_Support, TheSensitivitySetUpFromAPageViewWorksOnTheModelLayerInItsWindow)
{
    leave_drawing_window();
    entered = false;
    ASSERT_NE(show_scene_window(), nullptr);
    ASSERT_EQ(svc_view_mode(), 4) << "the Scene window is in front";

    Model_Handle model = current_parts().model;
    WindowPtr model_window = window;
    bool checked = false;
    // Runs while the set-up is open, which is the only time the switch to the model layer can be
    // seen from inside. The flag checked shows that it ran at all; otherwise its expectations
    // would be skipped silently.
    script_dialog_check([&](DialogPtr d) {
        checked = true;
        EXPECT_EQ(svc_view_mode(), 0);
        EXPECT_EQ(current_drawing_window(), model_window) << "the window that shows the Model is current";
        // The front window is the dialog itself, so the model window has to be the next one behind
        // it.
        EXPECT_EQ(next_window(FrontWindow()), model_window) << "and in front, behind the set-up";
        EXPECT_EQ(drawing_window_model(model_window), model_layer_drawing(model));
        EXPECT_EQ(current_drawing_model(), model_layer_drawing(model));
        Sense_Setup_Handle setup = current_setup();
        const SInt16 rate = entity_named("birth_rate");
        // Rows of the list stand in the order of the set-up's allowed entries, so the index of the
        // birth rate's equation is also its list row.
        for (SInt16 row = 0; row < (*setup)->allow_count; ++row)
            if (sense_allow_entity(setup, row) == rate && sense_allow_code(setup, row) == kSenseEquation)
                LSetSelect(true, Cell{row, 0}, sense_dialog_list(kSenseAllowList));
        // Selecting through the list does not pass through the dialog's click handling, so the
        // button has to be enabled here or the scripted click on it would do nothing.
        enable_item_control(d, kSenseChoose, true); // as a click on the row leaves it
    });
    script_dialog_click(kSenseChoose);
    // The chosen entry is now the first row of the other list; it is selected so that the values
    // that follow, 0.01 to 0.03, are set for it.
    script_dialog_check([](DialogPtr) { LSetSelect(true, Cell{0, 0}, sense_dialog_list(kSenseSelectedList)); });
    script_dialog_click(kSenseIncremental);
    script_dialog_text(kSenseFirst, "0.01");
    script_dialog_text(kSenseSecond, "0.03");
    script_dialog_click(kSenseSet);
    script_dialog_click(kSenseOK);
    // Posted last, because the dialog opens and runs its whole script inside the loop.
    post_menu_choice(kRunMenu, kSensitivityItem);
    run_loop_until_idle();
    EXPECT_TRUE(checked) << "the set-up opened";
    EXPECT_EQ(dialog_script_left(), 0u);
    EXPECT_EQ(sense_select_count(current_setup()), 1) << "the row chosen in the set-up is kept";
    // Closing the set-up does not lead back to the page view it was opened from.
    EXPECT_EQ(svc_view_mode(), 0);
}

TEST_F(Interface_Support, TheSensitivitySetUpLeavesTheLayersAndTakesTheEquationViewBack)
{
    struct Case {
        SInt16 from, in_dialog;
    };
    // Mode 1, the process layer, is kept while the dialog is open; mode 2, the equation view, is
    // exchanged for the model layer, mode 0.
    for (const Case c : {Case{1, 1}, Case{2, 0}}) {
        set_view_mode(c.from);
        // -1 is no view mode, so a dialog that never opened fails the comparison in both cases.
        SInt16 seen = -1;
        script_dialog_check([&seen](DialogPtr) { seen = svc_view_mode(); });
        script_dialog_click(kSenseCancel);
        do_menu_item(kRunMenu, kSensitivityItem);
        EXPECT_EQ(seen, c.in_dialog) << "from view mode " << c.from;
        EXPECT_EQ(dialog_script_left(), 0u);
        // The next case, and TearDown after the last one, start from the model layer whatever the
        // dialog left.
        set_view_mode(0);
    }
}

} // namespace
