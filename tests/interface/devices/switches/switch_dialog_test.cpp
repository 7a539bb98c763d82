// The switch settings dialog through the real start-up on the population example: a variable
// switch bound with a pulse from a double click on the diagram and kept through saving and
// reopening, the kind changed to sector (the choice emptied, the pulse items hidden, the sectors
// by name), the group box of a box switch, a converter driven by a slider refused, a group laid
// out after OK, Cancel, and the dialog's look.
#include "tests/story/play/play_session.h"

#include "diagram/editing/selection.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/objects/object_table.h"
#include "dialogs/arrays_units/array_dimension_dialog.h"
#include "dialogs/converter/converter_arrays.h"
#include "dialogs/converter/converter_dialog.h"
#include "dialogs/kit/define_lists.h"
#include "dialogs/kit/item_access.h"
#include "interface/devices/common/device_links.h"
#include "interface/devices/common/device_records.h"
#include "interface/devices/switches/switch_dialog.h"
#include "interface/devices/switches/switch_faces.h"
#include "interface/devices/switches/switches.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "store/model/array_elements.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/lists/lists.h"
#include "toolbox/menus/menus.h"
#include "toolbox/testing/test_driver.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Tests the switch settings dialog on the population example by queueing steps and then opening
// the dialog, either directly with switch_dialog or by a double click handled in the event loop.
// The fixture's helpers put converters and switches on the diagram without any dialog, so a test
// starts from a known equation, style and binding. Results are read from the switch's record, its
// links and the object table. The drawing window must be left while the loop handles posted events
// and entered again before objects are examined; entered records which of the two holds for
// TearDown.
class Switch_Dialog : public Play_Session {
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
    }
    void TearDown() override
    {
        if (entered)
            leave_drawing_window();
        Play_Session::TearDown();
    }
    SInt16 converter(const char *equation, Point at)
    {
        const SInt16 object = create_diagram_entity('c', at, kNoIndex, false);
        const SInt16 entity = entity_index_of_object(object);
        // The equation is passed with its length, without the closing zero. Setting it does not
        // compile it, so the next line recompiles the entity and stores the outcome as its status.
        EXPECT_TRUE(set_entity_equation(entity_at(entity), equation, SInt16(std::strlen(equation))));
        svc_set_entity_status_flag(entity, svc_recompile_entity(entity));
        deselect_all();
        return entity;
    }
    SInt16 new_switch(SInt16 style, Point at = Point{560, 160})
    {
        const SInt16 w = create_diagram_entity('W', at, kNoIndex, false);
        EXPECT_NE(switch_fields(w), nullptr);
        switch_style_code(*switch_fields(w)) = style;
        // The style is written straight into the record, so the frame has to be set again
        // afterwards to match it. Both come before tests ask for rectangles to click on.
        set_switch_frame(w);
        deselect_all();
        return w;
    }
    static void script_choose(SInt16 entity)
    {
        // The row is found when the step runs, so sectors, variables or an empty list are handled
        // as the kind stands at that point. A missing entity gives a negative row and fails the
        // step.
        script_dialog_check([entity](DialogPtr d) {
            ListHandle allow = switch_dialog_allow_list();
            ASSERT_NE(allow, nullptr);
            const SInt16 row = list_row_of(allow, entity);
            ASSERT_GE(row, 0) << "entity " << entity << " is not in the allow list";
            // A row out of view has no usable rectangle. Scrolling by its distance from the first
            // visible row puts it on top, after which LRect must succeed.
            if (Rect cell; !LRect(&cell, Cell{row, 0}, allow))
                LScroll(0, SInt16(row - (*allow)->visible.top), allow);
            Rect cell;
            ASSERT_TRUE(LRect(&cell, Cell{row, 0}, allow));
            post_click(window_point(d, Point{SInt16((cell.top + cell.bottom) / 2), SInt16(cell.left + 40)}));
        });
        script_dialog_click(kSwitchAdd);
    }
    // Chooses from the pop-up menu by dragging: press on the box, move down by whole item heights,
    // release. The distance counts from the current kind, so calling it with 1 twice goes from
    // variable to sector and then to sensitivity runs.
    static void script_kind(SInt16 down)
    {
        script_dialog_check([down](DialogPtr d) {
            Rect r = dialog_item_rect(d, kSwitchKindBox);
            Point at = window_point(d, Point{SInt16((r.top + r.bottom) / 2), SInt16(r.left + 8)});
            post_mouse_down(at);
            Point to{SInt16(at.v + down * kMenuItemHeight), at.h};
            post_mouse_move(to);
            post_mouse_up(to);
        });
    }
    static void expect_shown(SInt16 item, bool on)
    {
        script_dialog_check([item, on](DialogPtr d) { EXPECT_EQ(item_shown(d, item), on) << "item " << item; });
    }
    WindowPtr window = nullptr;
    bool entered = false;
};

TEST_F(Switch_Dialog, ADoubleClickedSwitchIsBoundWithAPulseOfOneDt)
{
    const SInt16 constant = converter("1", Point{700, 100});
    const SInt16 w = new_switch(kLeverSwitch);
    const Rect bounds = switch_label_rect(w); // the lever itself would flip the switch
    const Point centre = window_point(window, Point{SInt16((bounds.top + bounds.bottom) / 2), SInt16((bounds.left + bounds.right) / 2)});
    // The items are checked before and after choosing: the text about what the switch sets appears
    // only once there is a variable for it to describe.
    expect_shown(kSwitchSetsText, false);
    expect_shown(kSwitchGroup, false); // a lever has no group
    script_choose(constant);
    expect_shown(kSwitchSetsText, true);
    // The steps are all queued before the events are posted, because the dialog opens and closes
    // inside run_loop_until_idle.
    script_dialog_click(kSwitchPulse);
    script_dialog_click(kSwitchPulseDt);
    script_dialog_click(kSwitchOK);
    leave_drawing_window();
    entered = false;
    post_click(centre);
    post_double_click(centre);
    run_loop_until_idle();
    EXPECT_EQ(dialog_script_left(), 0u) << "the double click opened the dialog";
    enter_drawing_window(window);
    entered = true;
    Slider_Type &r = *switch_fields(w);
    EXPECT_EQ(bound_variable(r).index, constant);
    EXPECT_EQ(switch_kind(r), kVariableSwitch);
    // 2.0 is how the record keeps a pulse of one Dt. It is checked again after reopening, so the
    // pulse must survive saving along with the binding.
    EXPECT_EQ(pulse_type(r), 2.0);
    EXPECT_TRUE(switch_on_in(current_drawing_model(), w)) << "a constant 1 starts on";

    leave_drawing_window();
    entered = false;
    ASSERT_TRUE(save_document());
    set_document_change_state(1);
    close_open_document();
    ASSERT_EQ(open_document_file((folder / "population.qrm").string()), noErr);
    run_loop_until_idle();
    window = document_window(book(), 2);
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    entered = true;
    // The object index may differ after reopening, so the switch is searched for by its kind; -1
    // left over means that none was loaded.
    SInt16 found = -1;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'W')
            found = i;
    ASSERT_GE(found, 0);
    EXPECT_EQ(bound_variable(*switch_fields(found)).index, constant) << "kept in the saved document";
    EXPECT_EQ(pulse_type(*switch_fields(found)), 2.0);
}

// Only a lever's handle flips it: a click on the rest of the switch selects it and a double click
// there opens its dialog.
TEST_F(Switch_Dialog, ADoubleClickOffTheHandleOpensTheDialogAndOnlyTheHandleFlips)
{
    const SInt16 zero = converter("0", Point{700, 100});
    const SInt16 w = new_switch(kLeverSwitch);
    ASSERT_TRUE(bind_switch(w, zero));
    // Reads the state from the drawing at each call, so the same lambda serves before and after a
    // click.
    auto on = [&] { return switch_on_in(current_drawing_model(), w); };
    auto global = [&](const Rect &r) { return window_point(window, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)}); };
    // Wraps posted events in the leave, run, enter sequence the loop needs. The events are passed
    // as a callable so that they are posted after the window is left and before the loop runs.
    auto through_loop = [&](auto post) {
        leave_drawing_window();
        entered = false;
        post();
        run_loop_until_idle();
        enter_drawing_window(window);
        entered = true;
        advance_ticks(120); // the next click begins no double click
    };
    ASSERT_FALSE(on());
    const Point body = global(switch_window_frame(w)); // the housing's middle, away from the handle

    through_loop([&] { post_click(body); });
    EXPECT_TRUE(object_selected(w)) << "a click on the body selects the switch";
    EXPECT_FALSE(on()) << "and does not flip it";

    // Cancel waits for a dialog that the double click has to open. If none opened, the step would
    // still be in the queue and the count below would not be 0.
    script_dialog_click(kSwitchCancel);
    through_loop([&] { post_double_click(body); });
    EXPECT_EQ(dialog_script_left(), 0u) << "a double click on the body opens the dialog";
    EXPECT_FALSE(on());

    // The switch has stayed off through the click and the double click on the housing, so this
    // change to on can come from the handle alone.
    through_loop([&] { post_click(global(switch_lever_rect(w))); });
    EXPECT_TRUE(on()) << "a click on the handle flips the switch";
}

TEST_F(Switch_Dialog, ChangingTheKindToSectorEmptiesTheChoiceAndListsTheSectorsByName)
{
    const SInt16 constant = converter("0", Point{700, 100});
    // Beta is created before Alpha, so the order of creation and the order by name differ. Finding
    // Alpha in row 0 therefore proves that the list is sorted.
    const SInt16 beta = entity_index_of_object(create_diagram_entity('g', Point{40, 1200}, kNoIndex, false));
    const SInt16 alpha = entity_index_of_object(create_diagram_entity('g', Point{300, 1200}, kNoIndex, false));
    ASSERT_TRUE(set_entity_name(entity_at(beta), "Beta", 4));
    ASSERT_TRUE(set_entity_name(entity_at(alpha), "Alpha", 5));
    const SInt16 w = new_switch(kBoxSwitch);
    ASSERT_TRUE(bind_switch(w, constant));
    // Copied after binding, so the comparison at the end also covers the link to the variable,
    // which the change of kind empties in the dialog.
    const Slider_Type before = *switch_fields(w);
    expect_shown(kSwitchGroup, true); // a box switch of a variable may lead a group
    expect_shown(kSwitchPulse, true);
    script_kind(1); // a sector
    script_dialog_check([alpha, beta](DialogPtr) {
        ListHandle allow = switch_dialog_allow_list();
        ASSERT_NE(allow, nullptr);
        ASSERT_EQ(list_row_count(allow), 2);
        EXPECT_EQ(list_row_value(allow, 0), alpha);
        EXPECT_EQ(list_row_value(allow, 1), beta);
        EXPECT_EQ(list_row_count(open_selected_list()), 0) << "the chosen variable went";
    });
    expect_shown(kSwitchPulse, false);
    expect_shown(kSwitchPulseDt, false);
    expect_shown(kSwitchGroup, false);
    // One item below sector, the current kind. Sensitivity runs have nothing to choose from, so
    // the allow list is empty, yet the text is shown without a choice.
    script_kind(1); // sensitivity runs
    expect_shown(kSwitchSetsText, true);
    script_dialog_check([](DialogPtr) { EXPECT_EQ(list_row_count(switch_dialog_allow_list()), 0); });
    script_dialog_click(kSwitchCancel);
    EXPECT_FALSE(switch_dialog(w));
    // Two changes of kind and an emptied choice took place in the dialog; equal bytes show that
    // none of it reached the record.
    EXPECT_EQ(std::memcmp(&before, switch_fields(w), sizeof before), 0) << "Cancel: every field as it was";
}

TEST_F(Switch_Dialog, AConverterDrivenByASliderIsRefused)
{
    // The second converter is the control: without it, a list in which nothing could be chosen
    // would pass as well.
    const SInt16 driven = converter("2", Point{700, 100}), free = converter("3", Point{700, 200});
    const SInt16 slider = svc_new_diagram_object('J', Point{320, 420}, kNoIndex, false);
    ASSERT_TRUE(bind_device(slider, driven));
    const SInt16 w = new_switch(kLeverSwitch);
    script_dialog_check([driven, free](DialogPtr) {
        ListHandle allow = switch_dialog_allow_list();
        ASSERT_GE(list_row_of(allow, driven), 0) << "shown";
        EXPECT_FALSE(define_row_choosable(driven)) << "but gray";
        EXPECT_TRUE(define_row_choosable(free));
    });
    script_dialog_click(kSwitchCancel);
    EXPECT_FALSE(switch_dialog(w));
}

// The switch's own variable, taken off the chosen list, can be chosen again.
TEST_F(Switch_Dialog, ItsOwnVariableRemovedCanBeChosenAgain)
{
    const SInt16 constant = converter("1", Point{700, 100});
    const SInt16 w = new_switch(kLeverSwitch);
    ASSERT_TRUE(bind_switch(w, constant));
    script_dialog_check([](DialogPtr d) {
        const Rect r = dialog_item_rect(d, kSwitchSelectOne);
        // A click 8 down and 20 across inside the item lands on the chosen variable and selects it
        // for the Remove button.
        post_click(window_point(d, Point{SInt16(r.top + 8), SInt16(r.left + 20)}));
    });
    script_dialog_click(kSwitchRemove);
    script_dialog_check([constant](DialogPtr) {
        // The record still binds the switch to this variable while the dialog is open. That hold
        // must not count against the switch itself, though another device's hold would make the
        // row gray.
        EXPECT_TRUE(define_row_choosable(constant)) << "its own variable is free for it";
    });
    script_dialog_click(kSwitchCancel);
    EXPECT_FALSE(switch_dialog(w));
}

// An arrayed converter is offered while one of its elements is free, and refused once a slider
// drives every element.
TEST_F(Switch_Dialog, AnArrayedConverterWhoseEveryElementIsDrivenIsRefused)
{
    const SInt16 arrayed = converter("2", Point{700, 100});
    // The steps serve two nested dialogs: the converter's opens the one for dimensions, which
    // names the set and moves on to a further element, and its OK returns to the converter's own
    // OK. They run when edit_converter_definition is called.
    script_dialog_click(kConvArrayed);
    script_dialog_click(kConvDimensionsNoSets);
    script_dialog_text(kDimSetName, "region");
    script_dialog_click(kDimNextElement);
    script_dialog_click(kDimOk);
    script_dialog_click(kConvOk);
    edit_converter_definition(arrayed, 0);
    ASSERT_EQ(dialog_script_left(), 0u);
    ASSERT_TRUE(is_arrayed_entity(arrayed));
    std::vector<SInt16> elements;
    // The lambda captures nothing and gets the vector through the untyped pointer. It returns true
    // after each element so that the walk goes on to the next.
    for_each_array_element(
        arrayed, [](SInt16 e, void *out) { return static_cast<std::vector<SInt16> *>(out)->push_back(e), true; },
        &elements);
    // At least two elements are needed for a state between none driven and all driven, the one in
    // which the converter must still be offered.
    ASSERT_GE(elements.size(), 2u);
    const SInt16 w = new_switch(kLeverSwitch);
    // Sliders stay from round to round, so each round has one more driven element. With two
    // elements the converter can be chosen at 0 and at 1 and is refused at 2, which is why the
    // loop includes elements.size() itself.
    for (size_t driven = 0; driven <= elements.size(); ++driven) {
        if (driven > 0) {
            const SInt16 slider = svc_new_diagram_object('J', Point{SInt16(300 + 60 * driven), 420}, kNoIndex, false);
            ASSERT_TRUE(bind_device(slider, elements[driven - 1]));
            deselect_all();
        }
        const bool all = driven == elements.size();
        script_dialog_check([arrayed, all, driven](DialogPtr) {
            ASSERT_GE(list_row_of(switch_dialog_allow_list(), arrayed), 0) << "shown";
            EXPECT_EQ(define_row_choosable(arrayed), !all) << driven << " elements driven";
        });
        script_dialog_click(kSwitchCancel);
        EXPECT_FALSE(switch_dialog(w));
    }
}

TEST_F(Switch_Dialog, AGroupMasterLaysOutItsMembersAfterOk)
{
    const SInt16 a = converter("1", Point{700, 100}), b = converter("0", Point{700, 200});
    const SInt16 w = new_switch(kBoxSwitch);
    // The group box is clicked before choosing, as it swaps the list for one variable for the list
    // that can hold both.
    script_dialog_click(kSwitchGroup);
    expect_shown(kSwitchSelectMany, true);
    expect_shown(kSwitchSelectOne, false);
    script_choose(a);
    script_choose(b);
    script_dialog_check([](DialogPtr d) { expect_window_image(reinterpret_cast<WindowPtr>(d), "switch_dialog"); });
    script_dialog_click(kSwitchOK);
    ASSERT_TRUE(switch_dialog(w));
    EXPECT_TRUE(is_switch_group(w));
    ASSERT_EQ(device_link_count_in(current_drawing_model(), w), 2);
    // Links keep the order of choosing: a was added first and is link 0.
    EXPECT_EQ(device_link_at(current_drawing_model(), w, 0).index, a);
    EXPECT_EQ(device_link_at(current_drawing_model(), w, 1).index, b);
    int members = 0;
    // Counts switches other than the master that belong to a group. There were no members before
    // OK, so two in the table were laid out by this dialog.
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        members += object_kind(i) == 'W' && i != w && switch_is_member(current_drawing_model(), i);
    EXPECT_EQ(members, 2) << "one member switch for each variable";
}

} // namespace
