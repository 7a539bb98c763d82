// The definition dialog of sliders and knobs through the real start-up on the population example:
// the range proposed from a constant, the group master and its limit, what a knob leaves out, the
// refusals that keep the dialog open, Cancel, the log place through a location pick, and a slider
// defined from the diagram kept through saving and reopening.
#include "tests/story/play/play_session.h"

#include "diagram/editing/selection.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/listing/entity_index.h"
#include "interface/buttons/location_pick.h"
#include "interface/devices/sliders/device_faces.h"
#include "interface/devices/common/device_links.h"
#include "interface/devices/common/device_records.h"
#include "interface/devices/sliders/slider_dialog.h"
#include "shell/documents/open_document.h"
#include "shell/documents/save_document.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_loop.h"
#include "shell/windows/dialog_utilities.h"
#include "shell/windows/document_windows.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "tests/engine/run_model_builder.h"
#include "toolbox/controls/controls.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/memory.h"
#include "toolbox/testing/test_driver.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the settings dialog of sliders and knobs from a queue of scripted steps and compares the
// records, links and diagram objects it leaves behind. The script_ and expect_ helpers queue
// clicks, text and checks first; the steps run in that order once slider_dialog, or a double click
// handled by the event loop, opens the dialog. The fixture opens the population example and enters
// its drawing window. Tests that post events leave that window before running the loop and enter
// it again afterwards, keeping entered in step so that TearDown knows whether to leave. Two plain
// tests check the range and rounding arithmetic without a dialog.
class Slider_Dialog : public Play_Session {
protected:
    void SetUp() override
    {
        Play_Session::SetUp();
        start_example("population.qrm");
        window = document_window(book(), 2);
        ASSERT_NE(window, nullptr);
        run_loop_until_idle();
        enter_drawing_window(window);
        // The flag is raised straight after entering, before the next assertion: a fatal failure
        // in SetUp skips the test body but still runs TearDown, which must then leave the window.
        entered = true;
        birth_rate = entity_named("birth_rate");
        ASSERT_GE(birth_rate, 0);
    }
    void TearDown() override
    {
        // Ends a pick that a test started and, because an assertion failed half way, did not
        // finish.
        end_location_pick();
        if (entered)
            leave_drawing_window();
        Play_Session::TearDown();
    }

    // A Point holds the vertical coordinate first, so the default lies 320 down and 420 across.
    // The new object is deselected so that a test starts with nothing selected.
    SInt16 new_device(UInt8 kind, Point at = Point{320, 420})
    {
        const SInt16 object = svc_new_diagram_object(kind, at, kNoIndex, false);
        EXPECT_GE(object, 0);
        deselect_all();
        return object;
    }
    // A converter of the model with a constant equation.
    SInt16 new_constant(const char *equation, Point at)
    {
        const SInt16 object = create_diagram_entity('c', at, kNoIndex, false);
        const SInt16 entity = object_entity_index(current_drawing_model(), object);
        EXPECT_GE(entity, 0);
        EXPECT_EQ(define_equation(entity, equation, {}), 1) << equation;
        deselect_all();
        return entity;
    }
    Slider_Type &record(SInt16 object) { return *device_record(object); }

    // A click on the allow list's row of the entity (twice: a double click).
    static void script_allow_click(SInt16 entity, bool twice = false)
    {
        // The step runs after this function has returned, so entity and twice are captured by
        // value. The row is looked up at that moment, in the list as the earlier steps have left
        // it.
        script_dialog_check([entity, twice](DialogPtr d) {
            SInt16 row = -1;
            for (SInt16 r = 0; r < dialog_list_count(); ++r)
                if (dialog_list_get(r) == entity)
                    row = r;
            ASSERT_GE(row, 0) << "entity " << entity << " is not in the allow list";
            ListHandle list = slider_dialog_list(kSliderAllowList);
            ASSERT_NE(list, nullptr);
            // LRect gives false for a row scrolled out of view. Scrolling by the distance from the
            // first visible row brings the wanted one to the top: with row 3 on top, row 12 needs
            // 9 rows.
            if (Rect cell; !LRect(&cell, Cell{row, 0}, list))
                LScroll(0, SInt16(row - (*list)->visible.top), list);
            Rect cell;
            ASSERT_TRUE(LRect(&cell, Cell{row, 0}, list));
            // The cell is in the dialog's own coordinates; window_point converts the middle of its
            // height, 40 in from the left, into the point to be posted.
            const Point at = window_point(d, Point{SInt16((cell.top + cell.bottom) / 2), SInt16(cell.left + 40)});
            if (twice)
                post_double_click(at);
            else
                post_click(at);
        });
    }
    static void script_choose(SInt16 entity)
    {
        // Selecting the row and pressing the Add button are two steps, so a check queued
        // afterwards sees the variable already added.
        script_allow_click(entity);
        script_dialog_click(kSliderAdd);
    }
    // Constants of the model, one under another.
    std::vector<SInt16> new_constants(SInt16 n)
    {
        std::vector<SInt16> out;
        // The vertical coordinate grows by 40 for each constant, so three of them stand at 40, 80
        // and 120, all at 600 across.
        for (SInt16 i = 0; i < n; ++i)
            out.push_back(new_constant("20", Point{SInt16(40 + 40 * i), 600}));
        return out;
    }
    // A master slider of Population, its chosen list begun with the variables (the dialog still open).
    SInt16 begin_master(const std::vector<SInt16> &variables)
    {
        const SInt16 master = new_device('J');
        // The master is bound to Population, a stock, before its dialog opens, since a group
        // master naming another kind of variable is refused. The steps below are still waiting on
        // return: the caller adds its own, ends with a button that closes the dialog, and then
        // calls slider_dialog.
        EXPECT_TRUE(bind_device(master, entity_named("Population")));
        script_dialog_click(kSliderMaster);
        for (SInt16 v : variables)
            script_choose(v);
        return master;
    }
    // A click on a row of the master's chosen list.
    static void script_chosen_click(SInt16 row)
    {
        script_dialog_check([row](DialogPtr d) {
            ListHandle list = slider_dialog_list(kSliderChosenMany);
            ASSERT_NE(list, nullptr);
            Rect cell;
            // There is no scrolling here, unlike in the allow list, so the row must already be in
            // view or the step fails. Rows count from 0.
            ASSERT_TRUE(LRect(&cell, Cell{row, 0}, list));
            post_click(window_point(d, Point{SInt16((cell.top + cell.bottom) / 2), SInt16(cell.left + 20)}));
        });
    }
    static void expect_shown(SInt16 item, bool on)
    {
        // The check is queued, not made at once: its place among the scripted steps decides which
        // state of the dialog it sees.
        script_dialog_check([item, on](DialogPtr d) { EXPECT_EQ(item_shown(d, item), on) << "item " << item; });
    }
    static bool control_enabled(DialogPtr d, SInt16 item)
    {
        SInt16 type;
        Handle h;
        Rect box;
        GetDItem(d, item, &type, &h, &box);
        // 255 is the Control Manager's highlight value for an inactive control. An item without a
        // handle counts as disabled too.
        return h && (*reinterpret_cast<ControlHandle>(h))->contrlHilite != 255;
    }
    // The text is taken and captured by value, because the check is run later, when the caller's
    // string may be gone.
    static void expect_text(SInt16 item, std::string text)
    {
        script_dialog_check([item, text](DialogPtr d) { EXPECT_EQ(item_text(d, item), text) << "item " << item; });
    }

    WindowPtr window = nullptr;
    bool entered = false;
    SInt16 birth_rate = -1;
};

// --- The arithmetic ---

TEST(Slider_Dialog_Numbers, PrecisionChoicesFollowTheSpreadAndMagnitude)
{
    struct Case {
        double spread, magnitude;
        std::vector<SInt16> allowed; // choices 2..11 that may be taken
    };
    // Neighbouring choices differ by a factor of ten: choice 4 is 0.01, 5 is 0.1, 6 is 1 and 7 is
    // 10. On 0..50, choice 6 gives 50 steps and 7 gives 5, both allowed, while 5 would give 500
    // and 8 half a step, both refused.
    const Case cases[] = {
        {50, 50, {6, 7}},          // 0..50: steps of 1 and 10
        {1, 1, {4, 5}},            // 0..1: 0.01 and 0.1
        {0.005, 0.0005, {2, 3}},   // the smallest steps for tiny values
        {0.005, 0.005, {3}},       // item 2 needs magnitudes below 0.001
        {100000, 1e6, {9, 10}},    // a magnitude of 1e6 rules out 100 and 1
        {2e7, 1e7, {}},            // wider than any step allows
    };
    for (const Case &c : cases) {
        std::vector<SInt16> got;
        // Going upwards fills got in the same order as the expected list, so the two vectors
        // compare directly. Choice 1 stays out of the loop because it does not depend on the
        // spread or the magnitude.
        for (SInt16 k = 2; k <= 11; ++k)
            if (precision_choice_allowed(k, c.spread, c.magnitude))
                got.push_back(k);
        EXPECT_EQ(got, c.allowed) << "spread " << c.spread << ", magnitude " << c.magnitude;
        EXPECT_TRUE(precision_choice_allowed(1, c.spread, c.magnitude)) << "no rounding is always there";
    }
    // Steps of 10 on a spread of 1 make a tenth of a step and steps of 0.1 on 100 make a thousand,
    // so both choices are dropped for choice 1. Steps of 0.1 on a spread of 1 make ten, and choice
    // 5 is kept.
    EXPECT_EQ(precision_after_range(7, 0, 1), 1) << "steps of 10 on 0..1 fall back to no rounding";
    EXPECT_EQ(precision_after_range(5, 0, 1), 5) << "steps of 0.1 on 0..1 stay";
    EXPECT_EQ(precision_after_range(5, 0, 100), 1) << "a thousand steps fall back too";
}

TEST(Slider_Dialog_Numbers, TheRangeProposedAboutAConstant)
{
    // Each row is a constant with its expected low and high end, always 2 apart. Usually the
    // constant sits in the middle, as 5 does in 4..6. For 0 and 0.5 one less would fall below
    // zero, so the range begins at the constant itself: 0.5 gives 0.5..2.5. A negative constant
    // has no such limit.
    const double cases[][3] = {{0, 0, 2}, {5, 4, 6}, {0.5, 0.5, 2.5}, {-3, -4, -2}, {-0.5, -1.5, 0.5}};
    for (const auto &c : cases) {
        double low = 0, high = 0;
        propose_device_range(c[0], &low, &high);
        EXPECT_DOUBLE_EQ(low, c[1]) << "constant " << c[0];
        EXPECT_DOUBLE_EQ(high, c[2]) << "constant " << c[0];
    }
}

// --- Sessions ---

TEST_F(Slider_Dialog, ChoosingAConstantProposesItsRangeAndOkBindsTheSlider)
{
    struct Case {
        const char *equation;
        const char *low, *high;
        double value;
    };
    // The strings are compared with the text in the fields and, turned into numbers, with the
    // stored range, so one row covers both the proposal and what OK writes.
    const Case cases[] = {{"0", "0", "2", 0}, {"5", "4", "6", 5}};
    for (const Case &c : cases) {
        ASSERT_EQ(define_equation(birth_rate, c.equation, {}), 1);
        const SInt16 slider = new_device('J');
        // With no variable chosen yet the range fields are hidden; choosing one in the next step
        // brings them up already filled.
        expect_shown(kSliderMinimum, false);
        script_choose(birth_rate);
        expect_text(kSliderMinimum, c.low);
        expect_text(kSliderMaximum, c.high);
        expect_shown(kSliderShowName, true);
        script_dialog_click(kSliderOK);
        ASSERT_TRUE(slider_dialog(slider)) << c.equation;
        // An empty queue proves that the scripted checks really ran. A check left waiting would
        // otherwise fail nobody.
        EXPECT_EQ(dialog_script_left(), 0u);
        Slider_Type &r = record(slider);
        EXPECT_EQ(bound_variable(r).index, birth_rate);
        EXPECT_EQ(bound_variable(r).container, current_simulation_model());
        EXPECT_DOUBLE_EQ(min_value(r), std::stod(c.low)) << c.equation;
        EXPECT_DOUBLE_EQ(max_value(r), std::stod(c.high)) << c.equation;
        EXPECT_DOUBLE_EQ(device_value(r), c.value);
        EXPECT_EQ(active(r), 1);
        EXPECT_TRUE(entity_has_controller(birth_rate)) << "the Act links the variable to the slider";
        unbind_devices_of(birth_rate); // the next slider may take the variable
    }
}

TEST_F(Slider_Dialog, RefusedRangesKeepTheDialogOpenWithTheirMessage)
{
    const SInt16 slider = new_device('J');
    struct Case {
        const char *low, *high;
        std::string message;
    };
    // The rows cover equal ends, ends the wrong way round, an empty field on either side, text
    // that is no number, and magnitudes too small and too large. The last two messages end with
    // the limit itself.
    const Case cases[] = {
        {"3", "3", dialog_string(2001, 2)},
        {"5", "3", dialog_string(2001, 1)},
        {"", "1", dialog_string(2000, 30)},
        {"0", "", dialog_string(2000, 32)},
        {"x", "1", dialog_string(2000, 14)},
        {"1e-101", "1", dialog_string(2001, 14) + "1e-99"},
        {"0", "1e100", dialog_string(2001, 15) + "9.999e+99"},
    };
    script_choose(birth_rate);
    // Each round types a range, presses OK and dismisses the message. The dialog stays open after
    // a refusal, so all seven rounds run in one opening and the Cancel after the loop closes it.
    for (const Case &c : cases) {
        script_dialog_text(kSliderMinimum, c.low);
        script_dialog_text(kSliderMaximum, c.high);
        script_dialog_click(kSliderOK);
        script_dialog_click(1); // the message
    }
    script_dialog_click(kSliderCancel);
    // Cleared after the steps are queued but before they run, so the list holds just the messages
    // of this opening.
    alerts.clear();
    EXPECT_FALSE(slider_dialog(slider));
    // The count is asserted first because the loop below indexes alerts by case number.
    ASSERT_EQ(alerts.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(alerts[i].text, cases[i].message) << cases[i].low << " .. " << cases[i].high;
    EXPECT_FALSE(device_variable_valid(record(slider))) << "Cancel leaves the slider unbound";
}

TEST_F(Slider_Dialog, CancelLeavesTheDeviceAsItWas)
{
    const SInt16 slider = new_device('J');
    ASSERT_TRUE(bind_device(slider, birth_rate));
    Slider_Type &r = record(slider);
    // Range and log are set by hand so that the steps have something to change: the minimum goes
    // from 0 to 0.01, and a log is switched on where there was none.
    min_value(r) = 0;
    max_value(r) = 0.2;
    change_log(r) = nullptr;
    const Slider_Type before = r;
    const diagram_struct object_before = *object_record(slider);
    script_dialog_text(kSliderMinimum, "0.01");
    script_dialog_click(kSliderPulse);
    script_dialog_click(kSliderShowName);
    script_dialog_click(kSliderValueField);
    script_dialog_click(kSliderHideRange);
    script_dialog_click(kSliderLogOn);
    // The master click comes after the others because a group master hides items such as the pulse
    // and the range check box, which could then no longer be clicked.
    script_dialog_click(kSliderMaster);
    script_dialog_click(kSliderCancel);
    EXPECT_FALSE(slider_dialog(slider));
    const Slider_Type &after = record(slider);
    // Comparing the raw bytes covers fields that have no check of their own. Pointers such as the
    // log are compared by address, so a replaced log would show up as well.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "every field of the record as it was";
    const diagram_struct &o = *object_record(slider);
    // The object keeps some settings outside the device record: face, for one, tells whether the
    // name is hidden, which the click on kSliderShowName would have changed.
    EXPECT_EQ(o.face, object_before.face);
    EXPECT_EQ(o.serial, object_before.serial);
    EXPECT_EQ(o.flag_word, object_before.flag_word);
    EXPECT_EQ(o.reference_count, object_before.reference_count);
}

TEST_F(Slider_Dialog, AMasterSharesUpToTenVariablesOverZeroToHundred)
{
    // Eleven constants, one more than a master can hold, so the last is free to test the limit.
    std::vector<SInt16> constants;
    for (SInt16 i = 0; i < 11; ++i)
        constants.push_back(new_constant("2", Point{SInt16(40 + 20 * i), 600}));
    const SInt16 slider = new_device('J');
    ASSERT_TRUE(bind_device(slider, birth_rate));
    script_dialog_click(kSliderMaster);
    // A group has no single variable to be rounded, pulsed or shown with its range, so these items
    // give way, and the list of many chosen variables replaces the one for a single variable.
    for (SInt16 item : {kSliderPrecisionTitle, kSliderPrecisionBox, kSliderHideRange, kSliderChosenOne, kSliderPulse})
        expect_shown(item, false);
    expect_shown(kSliderChosenMany, true);
    for (SInt16 i = 0; i < 10; ++i)
        script_choose(constants[size_t(i)]);
    // With ten variables on the list the eleventh can still be selected, but neither way of adding
    // it, the button or the double click, may work.
    script_allow_click(constants[10]);
    script_dialog_check([](DialogPtr d) { EXPECT_FALSE(control_enabled(d, kSliderAdd)) << "ten are the most"; });
    script_allow_click(constants[10], true); // a double click adds nothing either
    script_dialog_click(kSliderOK);
    ASSERT_TRUE(slider_dialog(slider));
    Slider_Type &r = record(slider);
    EXPECT_EQ(lists_links(r), 1);
    // The range of a master is fixed at 0..100 and not proposed from a variable's value, since the
    // variables of a group share it.
    EXPECT_DOUBLE_EQ(min_value(r), 0);
    EXPECT_DOUBLE_EQ(max_value(r), 100);
    EXPECT_EQ(step_digits(r), 6);
    EXPECT_FALSE(device_variable_valid(r)) << "the master no longer drives birth_rate";
    EXPECT_FALSE(entity_has_controller(birth_rate));
    const diagram_struct &o = *object_record(slider);
    ASSERT_EQ(o.reference_count, 10);
    // The object's references are a handle to an array of Model_Index in the order of choosing.
    // The count is asserted above so that the ten reads stay inside it.
    const auto *links = reinterpret_cast<const Model_Index *>(*o.references);
    for (SInt16 i = 0; i < 10; ++i)
        EXPECT_EQ(links[i].index, constants[size_t(i)]) << "link " << i;
    int members = 0;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        members += object_kind(i) == 'J' && i != slider && device_has_master(i);
    EXPECT_EQ(members, 10) << "the members are laid out after OK";
}

// A group master deleted with Edit > Clear takes its members with it; Edit > Undo brings the master
// back with its list, its members and the members' hold on their variables.
TEST_F(Slider_Dialog, UndoingAMastersDeletionBringsBackItsMembersAndTheirLinks)
{
    const std::vector<SInt16> constants = new_constants(3);
    const SInt16 master = begin_master(constants);
    script_dialog_click(kSliderOK);
    ASSERT_TRUE(slider_dialog(master));
    // Collects the member sliders in slot order. Comparing the vector from before the deletion
    // with the one after Undo therefore demands the same objects in the same slots, not just the
    // same number.
    auto members = [] {
        std::vector<SInt16> out;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == 'J' && device_has_master(i))
                out.push_back(i);
        return out;
    };
    const std::vector<SInt16> before = members();
    ASSERT_EQ(before.size(), 3u);
    for (SInt16 c : constants)
        ASSERT_EQ(device_of_variable(c).container, current_drawing_model());

    // Clear works on the selection, so the master is selected while its drawing is still entered.
    select_object(master);
    leave_drawing_window();
    entered = false;
    post_menu_choice(kEditMenu, kClearItem);
    run_loop_until_idle();
    enter_drawing_window(window);
    entered = true;
    ASSERT_FALSE(object_exists(master));
    ASSERT_TRUE(members().empty()) << "the members went with the master";

    leave_drawing_window();
    entered = false;
    post_menu_choice(kEditMenu, kUndoItem);
    run_loop_until_idle();
    enter_drawing_window(window);
    entered = true;
    ASSERT_EQ(object_kind(master), 'J');
    const diagram_struct &o = *object_record(master);
    ASSERT_EQ(o.reference_count, 3) << "the master lists its variables again";
    for (SInt16 i = 0; i < 3; ++i)
        EXPECT_EQ(reinterpret_cast<const Model_Index *>(*o.references)[i].index, constants[size_t(i)]);
    EXPECT_EQ(members(), before) << "its members are back";
    for (SInt16 c : constants) {
        const Model_Index d = device_of_variable(c);
        EXPECT_EQ(d.container, current_drawing_model()) << "entity " << c << " is driven again";
        // The container is tested before the index is used: a variable without a device gives a
        // null container, and its index would mean nothing.
        EXPECT_TRUE(d.container && device_has_master(d.index));
    }
}

// A variable taken off a master's list takes its member slider with it.
TEST_F(Slider_Dialog, AVariableRemovedFromAMastersListTakesItsMember)
{
    const std::vector<SInt16> constants = new_constants(3);
    const SInt16 master = begin_master(constants);
    script_dialog_click(kSliderOK);
    ASSERT_TRUE(slider_dialog(master));
    ASSERT_EQ(device_of_variable(constants[1]).container, current_drawing_model());
    // The member is looked up while its variable still leads to it. After the removal that link is
    // gone, and the object's own index is the one way left to see that it was deleted.
    const SInt16 member = device_of_variable(constants[1]).index;
    // Rows follow the order of choosing, so row 1 is constants[1].
    script_chosen_click(1);
    script_dialog_click(kSliderRemove);
    script_dialog_click(kSliderOK);
    ASSERT_TRUE(slider_dialog(master));
    EXPECT_EQ(object_record(master)->reference_count, 2);
    EXPECT_FALSE(object_exists(member)) << "the member went with its variable";
    EXPECT_EQ(device_of_variable(constants[1]).container, nullptr);
    EXPECT_EQ(device_of_variable(constants[0]).container, current_drawing_model()) << "the others stay";
}

// Replace puts the variable chosen on the left in the place of the one selected on the right.
TEST_F(Slider_Dialog, ReplaceTakesThePlaceOfTheRemovedVariable)
{
    const std::vector<SInt16> constants = new_constants(4);
    // Three of the four constants go on the list; the fourth stays in the allow list as the
    // replacement.
    const SInt16 master = begin_master({constants[0], constants[1], constants[2]});
    // Replace needs a selection on both sides, the row to give up and the variable to take in. The
    // list goes from 0, 1, 2 to 0, 3, 2, with its length and the other places unchanged.
    script_chosen_click(1);
    script_allow_click(constants[3]);
    script_dialog_click(kSliderReplace);
    script_dialog_click(kSliderOK);
    ASSERT_TRUE(slider_dialog(master));
    const diagram_struct &o = *object_record(master);
    ASSERT_EQ(o.reference_count, 3);
    const auto *links = reinterpret_cast<const Model_Index *>(*o.references);
    EXPECT_EQ(links[0].index, constants[0]);
    EXPECT_EQ(links[1].index, constants[3]) << "in the removed one's place";
    EXPECT_EQ(links[2].index, constants[2]);
}

TEST_F(Slider_Dialog, AMasterThatNamesAVariableOtherThanAStockIsRefused)
{
    const SInt16 slider = new_device('J');
    ASSERT_TRUE(bind_device(slider, birth_rate));
    // The master flag is set directly in the record, which leaves birth_rate bound. Clicking the
    // master item would not reach this state, because turning a bound slider into a master in the
    // dialog lets go of birth_rate.
    lists_links(record(slider)) = 1;
    script_dialog_click(kSliderOK);
    script_dialog_click(1);
    script_dialog_click(kSliderCancel);
    alerts.clear();
    EXPECT_FALSE(slider_dialog(slider));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, dialog_string(kDeviceDialogStrings, 1));
}

TEST_F(Slider_Dialog, AKnobShowsNoPulseRangeValueFieldOrGroupItems)
{
    const SInt16 knob = new_device('@');
    script_choose(birth_rate);
    // The items are checked after a variable is chosen, since before that even the minimum, which
    // a knob does have, is hidden and would prove nothing.
    for (SInt16 item : {kSliderPulse, kSliderPulseUnit, kSliderPulseDt, kSliderHome, kSliderMaster, kSliderValueField,
                        kSliderHideRange, kSliderLogOn, kSliderLogPlace})
        expect_shown(item, false);
    expect_shown(kSliderMinimum, true);
    script_dialog_click(kSliderOK);
    ASSERT_TRUE(slider_dialog(knob));
    EXPECT_EQ(bound_variable(record(knob)).index, birth_rate);
}

TEST_F(Slider_Dialog, ADeviceWhoseVariableWentListsNoneChosen)
{
    const SInt16 slider = new_device('J');
    // Index 3000 stands for a variable that no longer exists. The dialog must treat the link as no
    // choice, and OK then replaces it with kNoIndex instead of keeping the dead index.
    bound_variable(record(slider)) = make_ref(current_simulation_model(), 3000);
    expect_shown(kSliderMinimum, false);
    expect_shown(kSliderShowName, false);
    script_dialog_check([](DialogPtr d) { EXPECT_FALSE(control_enabled(d, kSliderRemove)); });
    script_dialog_click(kSliderOK);
    ASSERT_TRUE(slider_dialog(slider));
    EXPECT_EQ(bound_variable(record(slider)).index, kNoIndex);
}

TEST_F(Slider_Dialog, TheLogPlaceIsPickedOnTheDiagramAndTheDialogOpensAgain)
{
    const SInt16 slider = new_device('J');
    ASSERT_TRUE(bind_device(slider, birth_rate));
    // This click closes the dialog as accepted, without OK, and starts the pick. The record has
    // its log by then, before a place has been chosen.
    script_dialog_click(kSliderLogPlace);
    ASSERT_TRUE(slider_dialog(slider));
    EXPECT_TRUE(location_pick_active());
    ASSERT_NE(change_log(record(slider)), nullptr) << "a log place comes with a log";
    // These steps are for the second opening, which comes when the pick ends, so they are queued
    // before the click on the diagram is posted.
    script_dialog_check([](DialogPtr d) {
        SInt16 type;
        Handle h;
        Rect box;
        GetDItem(d, kSliderLogPlace, &type, &h, &box);
        Str255 title;
        GetCTitle(reinterpret_cast<ControlHandle>(h), title);
        // The title is a Pascal string: byte 0 holds the length and the text begins at byte 1.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(title + 1), title[0]), dialog_string(2001, 44))
            << "the place is set";
        EXPECT_TRUE(get_item_control_value(d, kSliderLogOn));
    });
    script_dialog_click(kSliderOK);
    leave_drawing_window();
    entered = false;
    post_click_in(window, Point{200, 200});
    run_loop_until_idle();
    EXPECT_EQ(dialog_script_left(), 0u) << "the dialog opened again after the pick";
    EXPECT_FALSE(location_pick_active());
    enter_drawing_window(window);
    entered = true;
    EXPECT_NE(jump_place(record(slider)), nullptr);
}

TEST_F(Slider_Dialog, ASliderDefinedFromTheDiagramIsKeptInTheSavedDocument)
{
    const SInt16 slider = new_device('J');
    const Rect face = object_rect_with_label(slider);
    // The point lies 4 down and 4 across from the top left corner of the slider's rectangle. It is
    // worked out before the drawing window is left.
    const Point centre = window_point(window, Point{SInt16(face.top + 4), SInt16(face.left + 4)});
    script_choose(birth_rate);
    script_dialog_text(kSliderMinimum, "0");
    script_dialog_text(kSliderMaximum, "0.5");
    script_dialog_click(kSliderShowName);
    script_dialog_click(kSliderOK);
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
    // The reopened document has a new window, so the old pointer must be replaced before the
    // drawing is entered. Object and entity are looked up afresh below for the same reason.
    window = document_window(book(), 2);
    ASSERT_NE(window, nullptr);
    enter_drawing_window(window);
    entered = true;
    SInt16 found = -1;
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'J')
            found = i;
    ASSERT_GE(found, 0);
    Slider_Type &r = record(found);
    EXPECT_EQ(bound_variable(r).index, entity_named("birth_rate"));
    EXPECT_DOUBLE_EQ(min_value(r), 0);
    EXPECT_DOUBLE_EQ(max_value(r), 0.5);
    // One click on kSliderShowName turned the name off, and a face other than 0 records that.
    EXPECT_NE(object_record(found)->face, 0) << "the name stays hidden";
}

TEST_F(Slider_Dialog, TheDialogLooksAsStored)
{
    ASSERT_EQ(define_equation(birth_rate, "5", {}), 1);
    const SInt16 slider = new_device('J');
    script_choose(birth_rate);
    // The picture is taken while the dialog is open, with the equation fixed at 5 so that the
    // range fields show 4 and 6 on each run.
    script_dialog_check([](DialogPtr d) { expect_window_image(reinterpret_cast<WindowPtr>(d), "slider_dialog"); });
    script_dialog_click(kSliderCancel);
    EXPECT_FALSE(slider_dialog(slider));
}

} // namespace
