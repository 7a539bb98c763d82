// The other things a user does with sliders and knobs through the real start-up: typing into the
// value field, the '?' button and its dialog, the go-to-variable triangle, a knob placed with its
// tool and turned, and the change logs that send the document to a place at a resume.
#include "tests/story/play/play_session.h"
#include "tests/shell/shell_session.h"

#include "diagram/drawing/diagram_update.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "diagram/tools/tools.h"
#include "engine/kernel/step.h"
#include "interface/buttons/nav_history.h"
#include "interface/devices/sliders/change_logs.h"
#include "interface/devices/sliders/slider_groups.h"
#include "interface/devices/common/device_links.h"
#include "interface/devices/sliders/device_faces.h"
#include "interface/devices/common/device_info.h"
#include "interface/devices/common/device_refresh.h"
#include "interface/devices/sliders/device_tracking.h"
#include "interface/devices/common/device_values.h"
#include "diagram/clipboard/undo_delete.h"
#include "shell/menus/menu_commands.h"
#include "shell/documents/open_document.h"
#include "shell/program/event_loop.h"
#include "story/play/act_links.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/memory.h"
#include "toolbox/testing/test_driver.h"

#include <cstring>
#include <vector>

namespace {

// Drives sliders and knobs bound to birth_rate in the population example and checks their records,
// the shared text editor, navigation history and screen pixels. Calls that work on the current
// drawing or on window coordinates stand between enter_drawing_window and leave_drawing_window;
// posted clicks and keys are only queued, and take effect when run_loop_until_idle handles them
// outside that pair. Helpers return screen points for the posted events, so positions are worked
// out while the window is entered and used after it is left. Tests that need change logs or panels
// build their own drawing and push it while objects are made in it. The editor, the slider list
// and the current tool outlive a single call, which is why the fixture resets them after a test.
class Device_Controls : public Play_Session {
protected:
    void SetUp() override
    {
        // The base start-up comes first because the example, its window and its entities are
        // looked up through the session. The loop then runs until idle, so start-up events are
        // handled before a test posts its own.
        Play_Session::SetUp();
        start_example("population.qrm");
        window = document_window(book(), 2);
        ASSERT_NE(window, nullptr);
        run_loop_until_idle();
        birth_rate = entity_named("birth_rate");
        ASSERT_GE(birth_rate, 0);
    }
    void TearDown() override
    {
        // A test can stop at a failed assertion with a field still being edited, a slider list
        // collected or the knob tool chosen, so these are put back here, while the document is
        // still there, and not at the end of the tests.
        end_device_value_edit();
        dispose_slider_list();
        make_tool_current(kToolPointer);
        Play_Session::TearDown();
    }
    // Makes a device of the given kind at a model point and binds it to birth_rate. The result is
    // -1 when the object can't be made or the binding fails, so callers assert that it is at least
    // 0 before they use it as an index. It leaves nothing selected.
    SInt16 new_bound(UInt8 kind, Point model_point)
    {
        enter_drawing_window(window);
        const SInt16 object = svc_new_diagram_object(kind, model_point, kNoIndex, false);
        // The order of the two conditions matters: bind_device is not reached with a negative
        // index.
        const bool bound = object >= 0 && bind_device(object, birth_rate);
        set_object_lock(object, true);
        deselect_all();
        leave_drawing_window();
        return bound ? object : SInt16(-1);
    }
    // Takes a rectangle in window coordinates and returns its centre on the screen. A Point holds
    // v before h: a rectangle with top 10, left 40, bottom 30, right 80 gives v 20, h 60 before
    // window_point converts it.
    Point global_centre(Rect r)
    {
        return window_point(window, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
    }
    // Fetches the record with the window entered, so the index is looked up in this window's
    // drawing, and leaves again before returning. The reference is for a live device only: the
    // index must have passed the caller's check, and the reference must not be kept past the
    // object's deletion.
    Slider_Type &record(SInt16 object)
    {
        enter_drawing_window(window);
        Slider_Type *r = device_record(object);
        leave_drawing_window();
        return *r;
    }
    // Replaces the entity's document text with a new block that includes the ending zero, so "abc"
    // takes four bytes. The former block is freed first, and the entity holds the new one from
    // then on; the caller keeps no handle to dispose.
    void set_document(SInt16 entity, const char *text)
    {
        Entity_Handle e = model_entity_handle(current_simulation_model(), entity);
        Handle h = NewHandle(Size(std::strlen(text) + 1));
        std::memcpy(*h, text, std::strlen(text) + 1);
        if ((*e)->document)
            DisposeHandle((*e)->document);
        (*e)->document = h;
    }

    WindowPtr window = nullptr;
    SInt16 birth_rate = -1;
};

// Keys go straight to slider_key here, without the event queue, so the text and the stored number
// can be compared after each Return. A number outside the range is stored at its nearest end,
// while text that is no number leaves the stored value alone.
TEST_F(Device_Controls, TypingIntoTheValueFieldStoresTheNumberPulledIntoTheRange)
{
    const SInt16 slider = new_bound('J', Point{300, 400});
    ASSERT_GE(slider, 0);
    // This lowers or raises the top of the range to 3, so the typed 5 must be stored as 3 and
    // shown with four decimals as "3.0000".
    record(slider).value_8 = 3;
    enter_drawing_window(window);
    const Point field = global_centre(value_text_rect(slider));
    leave_drawing_window();
    post_click(field);
    run_loop_until_idle();
    enter_drawing_window(window);
    EXPECT_TRUE(device_value_editing(slider)) << "a click on the value field starts editing it";
    leave_drawing_window();
    // The second case relies on the first: its x replaces "3.0000" because Return leaves the whole
    // text selected. The value is then still 3, though the field reads "x".
    const std::pair<const char *, const char *> cases[] = {{"5", "3.0000"}, {"x", "x"}};
    for (auto [typed, shown] : cases) {
        enter_drawing_window(window);
        for (const char *c = typed; *c; ++c) {
            EventRecord key{};
            key.what = keyDown;
            // The character is placed in the low byte of the message, where a key-down event
            // carries it; going through UInt8 keeps a char above 127 from spreading its sign into
            // the higher bytes.
            key.message = UInt8(*c);
            slider_key(slider, &key);
        }
        EventRecord enter{};
        enter.what = keyDown;
        enter.message = '\r';
        slider_key(slider, &enter);
        leave_drawing_window();
        EXPECT_DOUBLE_EQ(device_value(record(slider)), 3) << "typed " << typed;
        EXPECT_EQ(*device_edit_text(), shown) << "typed " << typed << ": the field keeps its text, all selected";
    }
}

// A variable driven by a knob carries the knob's small icon inside its circle on the diagram.
TEST_F(Device_Controls, AVariableDrivenByAKnobShowsTheKnobsIcon)
{
    enter_drawing_window(window);
    const SInt16 converter = entity_diagram_object(birth_rate);
    ASSERT_GE(converter, 0);
    const Point c = window_point(window, model_to_window_point(object_location(converter)));
    leave_drawing_window();
    // Eleven pixels each way around the centre: from c.v - 5 up to, but not including, c.v + 6.
    // The box stays small so that the count is about the inside of the circle.
    const Rect inside{SInt16(c.v - 5), SInt16(c.h - 5), SInt16(c.v + 6), SInt16(c.h + 6)};
    // The count before the binding is the baseline, since the diagram may already have dark pixels
    // here; the test asks for more than ten additional ones.
    const int before = dark_pixels(inside);
    ASSERT_GE(new_bound('@', Point{300, 400}), 0);
    // InvalRect marks an area of the current port, so the window has to be made the port first.
    // The redraw itself happens in the loop below.
    SetPort(window);
    InvalRect(&window->portRect);
    run_loop_until_idle();
    EXPECT_GT(dark_pixels(inside), before + 10) << "the knob's icon in the circle";
}

// A click on a slider's or knob's value field makes it the active object with the shared editor
// standing over that field, where its value is typed, not over its name.
TEST_F(Device_Controls, TheActiveDevicesEditorStandsOverItsValueField)
{
    for (UInt8 kind : {'J', '@'}) {
        const SInt16 device = new_bound(kind, Point{300, 400});
        ASSERT_GE(device, 0);
        enter_drawing_window(window);
        // The field is measured before the click and kept, so that the editor is compared with
        // where the user saw the field.
        Rect field = value_text_rect(device);
        leave_drawing_window();
        post_click(global_centre(field));
        run_loop_until_idle();
        enter_drawing_window(window);
        ASSERT_TRUE(device_value_editing(device)) << kind;
        ASSERT_EQ(active_object(), device) << kind;
        // The editor's view lies one pixel inside the field on each side, so the field is shrunk
        // by that much before the two are compared.
        InsetRect(&field, 1, 1);
        const Rect view = (*shared_text_edit())->viewRect;
        EXPECT_TRUE(EqualRect(&view, &field)) << kind << ": the editor over the value field";
        // Editing ends before the object is deleted, so the shared editor isn't left on a device
        // that is gone. The deletion lets the next kind be made at the same place and bound to the
        // same variable.
        end_device_value_edit();
        deselect_all();
        svc_delete_diagram_object(device);
        leave_drawing_window();
    }
}

// The click and the text are queued together with no loop run between them, so the keys reach the
// field only if handling the click has already made it the one being typed into.
TEST_F(Device_Controls, KeysTypedAfterAClickOnTheFieldReachIt)
{
    const SInt16 slider = new_bound('J', Point{300, 400});
    ASSERT_GE(slider, 0);
    enter_drawing_window(window);
    const Point field = global_centre(value_text_rect(slider));
    leave_drawing_window();
    post_click(field);
    post_typed_text("0.25");
    run_loop_until_idle();
    enter_drawing_window(window);
    Rect inside = value_text_rect(slider);
    leave_drawing_window();
    // Two pixels are taken off each side to keep the field's border out of the count; what is dark
    // inside is then the text. The corners are turned into screen points one by one, since
    // dark_pixels is given a screen rectangle.
    InsetRect(&inside, 2, 2);
    const Point a = window_point(window, Point{inside.top, inside.left}),
                b = window_point(window, Point{inside.bottom, inside.right});
    inside = Rect{a.v, a.h, b.v, b.h};
    EXPECT_GT(dark_pixels(inside), 10) << "the typed text shows in the field";
    post_key('\r');
    run_loop_until_idle();
    EXPECT_DOUBLE_EQ(device_value(record(slider)), 0.25);
    // A typed value counts as a change by the user, just as a turn of a knob does in the test
    // further down.
    EXPECT_EQ(user_changed(record(slider)), 1);
}

// The arrows move the insertion point, Delete takes the character after it and Backspace the one
// before; with the whole text selected an arrow moves the slider in the diagram instead.
TEST_F(Device_Controls, TheFieldsKeysWorkAtTheInsertionPoint)
{
    const SInt16 slider = new_bound('J', Point{300, 400});
    ASSERT_GE(slider, 0);
    enter_drawing_window(window);
    const Point field = global_centre(value_text_rect(slider));
    const Point before = object_location(slider);
    leave_drawing_window();
    post_click(field);
    run_loop_until_idle();
    // Character 29 is the right arrow. It is sent while the click's selection of the whole text
    // still stands, so it moves the object by one and leaves the text as it was for the steps
    // below.
    post_key(29); // all selected: the diagram's arrow
    run_loop_until_idle();
    enter_drawing_window(window);
    EXPECT_EQ(object_location(slider).h, before.h + 1) << "the arrow nudged the slider";
    leave_drawing_window();
    // Each step starts from the text and insertion point the last one left. "0.75" replaces the
    // selected text; two left arrows stand between "0." and "75"; Delete takes the 7, giving
    // "0.5"; Backspace takes the point, giving "05". The up arrow goes to the start, where 1 makes
    // "105", and the down arrow goes to the end, where Backspace leaves "10". The literal "\x1E"
    // "1" is split because a hex escape would otherwise take the 1 as one more digit.
    const std::pair<const char *, const char *> steps[] = {
        {"0.75", "0.75"}, {"\x1C\x1C", "0.75"}, {"\x7F", "0.5"}, {"\x08", "05"}, {"\x1E" "1", "105"},
        {"\x1F\x08", "10"}};
    for (auto [keys, shown] : steps) {
        for (const char *k = keys; *k; ++k)
            post_key(UInt8(*k));
        run_loop_until_idle();
        ASSERT_NE(device_edit_text(), nullptr) << keys;
        EXPECT_EQ(*device_edit_text(), shown) << "after " << keys;
    }
    post_key('\r');
    run_loop_until_idle();
    EXPECT_DOUBLE_EQ(device_value(record(slider)), 1) << "10 is pulled into the range";
}

// The button depends on the variable's document text, not on anything in the slider: the same
// slider has none before set_document and has one after it. The long text, 608 characters, ends in
// words of its own.
TEST_F(Device_Controls, TheInformationButtonShowsTheWholeTextAndReturnClosesIt)
{
    const SInt16 slider = new_bound('J', Point{300, 400});
    ASSERT_GE(slider, 0);
    enter_drawing_window(window);
    EXPECT_FALSE(device_has_info_text(slider)) << "no text, no button";
    leave_drawing_window();
    std::string text(600, 'a');
    text += " the end";
    set_document(birth_rate, text.c_str());
    enter_drawing_window(window);
    EXPECT_TRUE(device_has_info_text(slider));
    const Point button = global_centre(info_button_rect(slider));
    leave_drawing_window();
    bool shown = false;
    // The dialog's steps are queued before the click that opens it, because the dialog is handled
    // inside run_loop_until_idle and nothing can be posted from here until it closes. They are
    // taken in order: a key that must leave it open, the check, then Return.
    script_dialog_key('q'); // typing changes nothing
    script_dialog_check([&shown](DialogPtr d) {
        shown = d != nullptr;
        SInt16 type = 0;
        Handle h = nullptr;
        Rect box;
        // The item's type can carry the itemDisable flag added to it, so the flag is masked off
        // before the comparison with userItem.
        GetDItem(d, 3, &type, &h, &box);
        EXPECT_EQ(type & ~itemDisable, userItem) << "item 3 shows the variable's icon";
    });
    script_dialog_key('\r');
    post_click(button);
    run_loop_until_idle();
    EXPECT_TRUE(shown);
    EXPECT_EQ(dialog_script_left(), 0u) << "Return closed the dialog";
}

// A slider of a group reads its range as its share of the group's total: "0" to "100%".
TEST_F(Device_Controls, AGroupMembersRangeLabelsAreItsShare)
{
    enter_drawing_window(window);
    const SInt16 group = svc_new_diagram_object('J', Point{100, 400}, kNoIndex, false);
    ASSERT_GE(group, 0);
    Slider_Type &m = *device_record(group);
    // These fields make the slider a group master: it holds links to member variables, its total
    // is Population, and its range goes up to 100. They are set before the layout, which makes the
    // member from them.
    lists_links(m) = 1;
    max_value(m) = 100;
    bound_variable(m) = make_ref(current_simulation_model(), entity_named("Population"));
    // The block holds an array of Model_Index, here a single one, and the count passed with it
    // must match its length.
    Handle links = NewHandleClear(sizeof(Model_Index));
    *reinterpret_cast<Model_Index *>(*links) = make_ref(current_simulation_model(), birth_rate);
    set_device_links_in(current_drawing_model(), group, links, 1);
    layout_group_members(group);
    // The layout makes the member slider itself, so its index isn't known here; it is found
    // through the variable it drives.
    const SInt16 member = device_of_variable(birth_rate).index;
    ASSERT_NE(device_record(member), nullptr);
    show_range(*device_record(member)) = 1;
    inval_window_rect(window->portRect);
    const Rect track = track_rect(member);
    Rect labels{SInt16(track.top - 4), SInt16(track.left - 40), SInt16(track.bottom + 8), SInt16(track.right + 40)};
    // A Rect is stored as top, left, bottom, right, so its halves can be read as two Points.
    // LocalToGlobal uses the current port, so both corners are converted before the window is
    // left.
    LocalToGlobal(reinterpret_cast<Point *>(&labels.top));
    LocalToGlobal(reinterpret_cast<Point *>(&labels.bottom));
    leave_drawing_window();
    run_loop_until_idle();
    expect_area_image(labels, "group_member_range");
    // A typed share keeps its own decimals.
    enter_drawing_window(window);
    // With two decimals 12.3456 is stored as 12.35, so the typed number is rounded itself and not
    // only its display.
    display_decimals(*device_record(member)) = 2;
    max_value(*device_record(member)) = 100;
    ASSERT_TRUE(commit_device_text(member, "12.3456"));
    EXPECT_DOUBLE_EQ(device_value(*device_record(member)), 12.35);
    leave_drawing_window();
}

// Nothing but the history count is watched: going to the variable adds the place left, so an
// unchanged count means that the view stayed. The press is the same in the three cases, at the
// centre of the box, and only the release point differs.
TEST_F(Device_Controls, TheTriangleGoesToTheVariableOnlyWhenReleasedInside)
{
    const SInt16 slider = new_bound('J', Point{300, 400});
    ASSERT_GE(slider, 0);
    enter_drawing_window(window);
    const Rect box = value_box_rect(slider);
    const Point inside = global_centre(box);
    leave_drawing_window();
    const SInt32 before = nav_history_count();
    post_mouse_down(inside);
    post_mouse_move(Point{SInt16(inside.v + 40), inside.h});
    post_mouse_up(Point{SInt16(inside.v + 40), inside.h});
    run_loop_until_idle();
    EXPECT_EQ(nav_history_count(), before) << "released outside: the view stays";
    // Two pixels in from the lower left corner is still within the value box but outside the
    // triangle drawn in it, which shows that the triangle's shape decides and not the box around
    // it.
    const Point corner = window_point(window, Point{SInt16(box.bottom - 2), SInt16(box.left + 2)});
    post_mouse_down(inside);
    post_mouse_move(corner);
    post_mouse_up(corner);
    run_loop_until_idle();
    EXPECT_EQ(nav_history_count(), before) << "released in the box beside the triangle: the view stays";
    post_click(inside);
    run_loop_until_idle();
    EXPECT_EQ(nav_history_count(), before + 1) << "the place left is remembered";
}

TEST_F(Device_Controls, AKnobPlacedWithItsToolTurnsToTheMaximumAndStaysThere)
{
    // Tool 12 places a knob at the next click. The pointer tool is chosen again before the drag,
    // which has to turn the knob and not place a second one.
    make_tool_current(12);
    post_click_in(window, Point{360, 460});
    run_loop_until_idle();
    make_tool_current(kToolPointer);
    enter_drawing_window(window);
    SInt16 knob = -1;
    // The object's index isn't returned by a click, so the slots are searched; with several knobs
    // in the drawing the one in the highest slot would be taken.
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == '@')
            knob = i;
    ASSERT_GE(knob, 0);
    const Rect frame = device_frame(knob);
    EXPECT_EQ(frame.right - frame.left, 86 + 1 + 4);
    ASSERT_TRUE(bind_device(knob, birth_rate));
    // Binding sets the pointer as well as the value: it must stand at the angle for birth_rate's
    // 0.03.
    EXPECT_EQ(position(*device_record(knob)), knob_angle_for(*device_record(knob), 0.03));
    begin_device_value_edit(knob); // the sole selection, its field being typed into
    const Rect dial = knob_dial_rect(knob);
    leave_drawing_window();
    const Point centre = global_centre(dial);
    // Measured clockwise from the top, the pointer runs from 225 degrees at the minimum over 360
    // to 135 at the maximum, since 225 + 270 - 360 = 135. The gap between 135 and 225 is the dead
    // zone. lower_right lies at about 146 degrees, below at 180 and lower_left at about 220, so
    // all three are in it.
    const Point lower_left{SInt16(centre.v + 12), SInt16(centre.h - 10)}, right{centre.v, SInt16(centre.h + 12)};
    const Point lower_right{SInt16(centre.v + 12), SInt16(centre.h + 8)}, below{SInt16(centre.v + 14), centre.h};
    post_mouse_down(lower_left);
    // The drag goes over the top to the right, about five sixths of the range, and then into the
    // dead zone. Passing its middle and ending close to the minimum's side must not make the value
    // jump from 1 to 0.
    for (Point p : {Point{SInt16(centre.v - 12), centre.h}, right, lower_right, below, lower_left})
        post_mouse_move(p);
    post_mouse_up(lower_left);
    run_loop_until_idle();
    EXPECT_DOUBLE_EQ(device_value(record(knob)), 1.0) << "through the dead zone it stays at the maximum";
    EXPECT_EQ(position(record(knob)), 135);
    EXPECT_EQ(user_changed(record(knob)), 1);
    enter_drawing_window(window);
    EXPECT_FALSE(device_value_editing(knob)) << "a turn ends the typing";
    // Values shown scaled by a power of ten say so right of the field.
    display_exponent(*device_record(knob)) = 2;
    deselect_all();
    inval_object(knob);
    Rect label = value_text_rect(knob);
    // The strip compared starts at the field's lower edge, 12 pixels high and 30 wide from the
    // field's left edge.
    label.top = label.bottom;
    label.bottom = SInt16(label.bottom + 12);
    label.right = SInt16(label.left + 30);
    LocalToGlobal(reinterpret_cast<Point *>(&label.top));
    LocalToGlobal(reinterpret_cast<Point *>(&label.bottom));
    leave_drawing_window();
    run_loop_until_idle();
    expect_area_image(label, "knob_exponent_label");
}

// A resume is played by hand: snapshot_slider_values stands for the pause, the writes for the
// user's moves, and next_fired_change_log for the resume, which compares the values with the
// snapshot. The list keeps its position between calls, so a later call goes on after the slider
// that fired last.
TEST_F(Device_Controls, AChangeLogSendsTheFirstReachedSliderToItsPlaceAtAResume)
{
    auto act = reinterpret_cast<Act_Handle>(current_parts().act);
    ASSERT_NE(act, nullptr);
    Drawing_Handle panel = new_drawing_model(kPanelPage, nullptr);
    Scene_Handle page = new_panel(act, panel);
    ASSERT_NE(page, nullptr);
    (*panel)->owner = page;
    Drawing_Handle model_layer = current_drawing_model();
    SInt16 sliders[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) {
        Drawing_Handle d = i < 2 ? panel : model_layer; // the third lies on the model layer
        // New objects go into the current drawing, so the drawing meant for the slider is pushed
        // first and popped once its record is filled in. The pop keeps the pushes balanced before
        // the list is collected.
        ASSERT_TRUE(push_drawing_model(d));
        sliders[i] = svc_new_diagram_object('J', Point{SInt16(100 + 60 * i), 100}, kNoIndex, false);
        Slider_Type *r = device_record(sliders[i]);
        ASSERT_NE(r, nullptr);
        change_log(*r) = new_change_log();
        jump_place(*r) = svc_play_where_of_object(model_layer, entity_to_object_index(current_parts().model, birth_rate), false);
        ASSERT_NE(jump_place(*r), nullptr);
        pop_drawing_model();
    }
    collect_sliders();
    EXPECT_EQ(slider_list_count(), 2) << "only sliders of the Act's Panels take part";
    reset_change_logs();
    // Looks the record up again at each use and names the drawing itself, so it works with neither
    // panel pushed. A slider's index means something only together with its drawing: the first two
    // are in the panel, the third is on the model layer.
    auto value = [&](int i) -> double & { return device_record_in(i < 2 ? panel : model_layer, sliders[i])->value_16; };

    snapshot_slider_values();
    value(0) = 0.5;
    value(0) = 0;
    // Only the value at the pause and the value at the resume are compared: 0 to 0.5 and back to 0
    // is no change. The search has then gone through the list, so it is rewound before the next
    // round.
    EXPECT_EQ(next_fired_change_log(), nullptr) << "moved and moved back counts nothing";
    rewind_slider_list();

    snapshot_slider_values();
    value(0) = 0.4;
    value(1) = 0.6;
    const SInt32 history = nav_history_count();
    Handle first = next_fired_change_log();
    // The handle returned is the slider's own jump place and not a copy, so it still belongs to
    // the record and must not be disposed here. The call also goes there, which adds one place to
    // the history.
    EXPECT_EQ(first, jump_place(*device_record_in(panel, sliders[0])));
    EXPECT_EQ(nav_history_count(), history + 1);
    Handle second = next_fired_change_log();
    EXPECT_EQ(second, jump_place(*device_record_in(panel, sliders[1])))
        << "the run stayed paused; the second fires at the next resume";
    snapshot_slider_values();
    EXPECT_EQ(next_fired_change_log(), nullptr) << "each log fires once a run";
    rewind_slider_list();
    EXPECT_EQ(change_log_changes(change_log(*device_record_in(model_layer, sliders[2]))), 0);
    dispose_slider_list();
    EXPECT_EQ(slider_list_count(), 0);
}

// A change log is saved as its bytes stand, which older files hold with the numbers low byte first.
TEST_F(Device_Controls, AChangeLogHoldsItsNumbersLowByteFirst)
{
    Handle log = new_change_log();
    ASSERT_NE(log, nullptr);
    // 0x0102 has two different bytes, so a swapped order would show: the low byte 2 comes first,
    // then 1, and reading it back gives 2 + 256 = 258.
    set_change_log_threshold(log, 0x0102);
    // This points straight into the handle's block and is read again at the end for the count, so
    // that read has to come before the log is disposed.
    const UInt8 *b = reinterpret_cast<const UInt8 *>(*log);
    EXPECT_EQ(b[0], 0x02);
    EXPECT_EQ(b[1], 0x01);
    EXPECT_EQ(change_log_threshold(log), 0x0102);
    // The snapshot taken at a pause, 1.5 low byte first: the same value counts no change.
    UInt64 bits = 0;
    const double snapshot = 1.5;
    std::memcpy(&bits, &snapshot, sizeof bits);
    // The snapshot takes bytes 8 to 15. Shifting the bits out by 8 * i puts the lowest byte first
    // whatever the byte order of the machine, which copying the double directly would not.
    for (int i = 0; i < 8; ++i)
        reinterpret_cast<UInt8 *>(*log)[8 + i] = UInt8(bits >> (8 * i));
    Slider_Type slider{};
    slider.value_16 = 1.5;
    count_device_change(log, slider);
    EXPECT_EQ(change_log_changes(log), 0);
    // The snapshot stays 1.5, so 2 differs from it and the count goes from 0 to 1.
    slider.value_16 = 2;
    count_device_change(log, slider);
    EXPECT_EQ(change_log_changes(log), 1);
    EXPECT_EQ(b[2], 0x01) << "the count low byte first";
    dispose_change_log(log);
}

// The second argument chooses the kinds by bits: 1 for sliders and 0x10 for knobs. With true as
// the third argument the call only reports whether there is something to restore, and a later
// probe of the same kind is false once the restore is done.
TEST_F(Device_Controls, TheRestoreCommandsFindAndRestoreChangedSlidersAndKnobsOfThePanels)
{
    auto act = reinterpret_cast<Act_Handle>(current_parts().act);
    Drawing_Handle panel = new_drawing_model(kPanelPage, nullptr);
    Scene_Handle page = new_panel(act, panel);
    ASSERT_NE(page, nullptr);
    (*panel)->owner = page;
    ASSERT_TRUE(push_drawing_model(panel));
    const SInt16 slider = svc_new_diagram_object('J', Point{100, 100}, kNoIndex, false);
    const SInt16 knob = svc_new_diagram_object('@', Point{200, 100}, kNoIndex, false);
    for (SInt16 o : {slider, knob}) {
        Slider_Type *r = device_record(o);
        ASSERT_NE(r, nullptr);
        // The variable is written directly into both records, without bind_device, so that a
        // slider and a knob name the same one. A value of 0.5 that is marked as changed by the
        // user then differs from the variable's 0.03.
        bound_variable(*r) = make_ref(current_simulation_model(), birth_rate);
        device_value(*r) = 0.5;
        user_changed(*r) = 1;
    }
    pop_drawing_model();
    EXPECT_TRUE(refresh_act_panels(act, 1, true));
    EXPECT_DOUBLE_EQ(device_record_in(panel, slider)->value_16, 0.5) << "probing changes nothing";
    EXPECT_TRUE(refresh_act_panels(act, 1));
    EXPECT_DOUBLE_EQ(device_record_in(panel, slider)->value_16, 0.03);
    EXPECT_DOUBLE_EQ(device_record_in(panel, knob)->value_16, 0.5) << "bit 1 restores sliders only";
    EXPECT_FALSE(refresh_act_panels(act, 1, true)) << "nothing left to restore";
    EXPECT_TRUE(refresh_act_panels(act, 0x10));
    EXPECT_DOUBLE_EQ(device_record_in(panel, knob)->value_16, 0.03);
    // 3 % of 270 is 8.1, cut to 8 and added to the minimum's 225, which gives 233. The pointer was
    // not set above, so the restore itself must have worked it out.
    EXPECT_EQ(device_record_in(panel, knob)->value_44, 225 + 8) << "the pointer follows: 3 % of 270 degrees";
}

// After a step a device is drawn again only when what it shows changed: its value and thumb, not
// the countdown of a pulse.
TEST_F(Device_Controls, ARefreshDrawsASliderOnlyWhenWhatItShowsChanged)
{
    const SInt16 slider = new_bound('J', Point{300, 400});
    ASSERT_GE(slider, 0);
    enter_drawing_window(window);
    // What was remembered from earlier drawing is dropped, so the first refresh has nothing to
    // compare with and has to draw.
    forget_refreshed_devices();
    EXPECT_TRUE(refresh_device_if_changed(slider)) << "the first refresh draws";
    EXPECT_FALSE(refresh_device_if_changed(slider));
    // The record does change here; the comparison covers only what is seen, so this must not cause
    // a redraw.
    pulse_left(*device_record(slider)) = 0.75;
    EXPECT_FALSE(refresh_device_if_changed(slider)) << "a pulse's countdown is not shown";
    set_slider_value(current_drawing_model(), slider, max_value(*device_record(slider)));
    EXPECT_TRUE(refresh_device_if_changed(slider));
    EXPECT_FALSE(refresh_device_if_changed(slider));
    active(*device_record(slider)) = 0;
    EXPECT_TRUE(refresh_device_if_changed(slider)) << "inactive, it shows so";
    EXPECT_FALSE(refresh_device_if_changed(-1)) << "no object";
    leave_drawing_window();
}

// Over a list the refresh returns at once while nothing it shows can have changed: it looks
// again after a noted change, after any input, and when a group master's stock moved.
TEST_F(Device_Controls, AListRefreshLooksAgainOnlyAfterAChangeAnInputOrAMovedStock)
{
    const SInt16 slider = new_bound('J', Point{300, 400});
    ASSERT_GE(slider, 0);
    const SInt16 population = entity_named("Population");
    enter_drawing_window(window);
    const SInt16 master = svc_new_diagram_object('J', Point{300, 600}, kNoIndex, false);
    ASSERT_GE(master, 0);
    // Links and Population as the total make this one a group master, so its look depends on the
    // stock as well as on its own record.
    lists_links(*device_record(master)) = 1;
    max_value(*device_record(master)) = 100;
    bound_variable(*device_record(master)) = make_ref(current_simulation_model(), population);
    const std::vector<SInt16> list{slider, master};
    forget_refreshed_devices();
    EXPECT_EQ(refresh_devices_if_changed(list), 2) << "the first refresh draws both";
    EXPECT_EQ(refresh_devices_if_changed(list), 0);
    // set_slider_value notes the change for the list refresh, unlike the direct write to the
    // record further down, which goes unseen until input arrives.
    set_slider_value(current_drawing_model(), slider, max_value(*device_record(slider)));
    EXPECT_EQ(refresh_devices_if_changed(list), 1) << "a noted change";
    // A record changed with no note (as a dialog does) is seen after the input that made it.
    active(*device_record(slider)) = 0;
    EXPECT_EQ(refresh_devices_if_changed(list), 0);
    leave_drawing_window();
    // The place of the mouse doesn't matter. The move is only there to be handled as input, after
    // which the list is compared again and the slider's changed state is found.
    post_mouse_move(Point{5, 5});
    run_loop_until_idle();
    enter_drawing_window(window);
    EXPECT_EQ(refresh_devices_if_changed(list), 1) << "after input";
    // While running, the master's totals show its stock.
    run_state().state = kRunRunning;
    (*model_entity_handle(current_simulation_model(), population))->value += 50;
    EXPECT_EQ(refresh_devices_if_changed(list), 1) << "the stock moved";
    EXPECT_EQ(refresh_devices_if_changed(list), 0);
    // The run state is shared and was set by hand without a run, so it is put back before the loop
    // or the tear-down can act on it.
    run_state().state = kRunStopped;
    leave_drawing_window();
}

// A knob's range labels keep clear of each other, of its value field, its dial and the buttons it
// shows, and stay on its face, whatever its range; each shows its value.
TEST_F(Device_Controls, AKnobsRangeLabelsDoNotOverlapWhatItShows)
{
    // The ranges vary the width of the texts, from "0" to "100000", and the flags vary which
    // buttons take up room. The middle text is the middle of the range: (0.25 + 0.75) / 2 = 0.5.
    const struct {
        double low, high;
        bool info, changed;
        const char *texts[3];
    } cases[] = {
        {0, 1, false, false, {"0", "0.5", "1"}},
        {0, 1, true, true, {"0", "0.5", "1"}},
        {0.25, 0.75, true, false, {"0.25", "0.5", "0.75"}},
        {0, 1000, false, true, {"0", "500", "1000"}},
        {0, 100000, false, false, {"0", "50000", "100000"}},
    };
    const SInt16 knob = new_bound('@', Point{300, 400});
    ASSERT_GE(knob, 0);
    set_document(birth_rate, "How many are born a year, for each one alive.");
    enter_drawing_window(window);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.low << " to " << c.high);
        Slider_Type &r = *device_record(knob);
        min_value(r) = c.low;
        max_value(r) = c.high;
        user_changed(r) = c.changed ? 1 : 0;
        set_document(birth_rate, c.info ? "How many are born a year, for each one alive." : "");
        const Knob_Labels labels = knob_range_labels(knob);
        // The value field and the dial are obstacles in each case, but a button is added only when
        // the case shows it: a label may use the room of a button that isn't there.
        std::vector<std::pair<const char *, Rect>> parts = {{"value field", value_text_rect(knob)},
                                                            {"dial", knob_dial_rect(knob)}};
        if (c.info)
            parts.push_back({"information button", info_button_rect(knob)});
        if (c.changed)
            parts.push_back({"restore button", restore_button_rect(knob)});
        const Knob_Label *all[] = {&labels.low, &labels.middle, &labels.high};
        const Rect frame = device_frame(knob);
        for (size_t i = 0; i < 3; ++i) {
            const Rect a = all[i]->bounds;
            EXPECT_FALSE(all[i]->text.empty());
            EXPECT_EQ(all[i]->text, c.texts[i]) << "label " << i;
            Rect meet;
            // SectRect gives the part shared with the face. Equal left and right edges mean that
            // the label isn't cut off at either side; for the height it is enough that the two
            // overlap.
            EXPECT_TRUE(SectRect(&a, &frame, &meet) && meet.left == a.left && meet.right == a.right) << "label " << i << " on the face";
            // Starting at i + 1 compares each pair once and never a label with itself. Rectangles
            // that only touch don't count as meeting, since their shared part is empty.
            for (size_t j = i + 1; j < 3; ++j)
                EXPECT_FALSE(SectRect(&a, &all[j]->bounds, &meet)) << "labels " << i << " and " << j;
            for (const auto &[name, part] : parts)
                EXPECT_FALSE(SectRect(&a, &part, &meet)) << "label " << i << " and the " << name;
        }
    }
    leave_drawing_window();
}

} // namespace

// The jump place of a slider's change log, kept as the location pick keeps it (known to the
// drawing, which tells its places when it goes), goes with the slider: closing the document after
// the slider was cleared and its deletion can no longer be undone writes into no freed place.
TEST_F(Device_Controls, AClearedSlidersJumpPlaceLeavesItsDrawing)
{
    enter_drawing_window(window);
    const SInt16 slider = svc_new_diagram_object('J', Point{300, 300}, kNoIndex, false);
    ASSERT_GE(slider, 0);
    ASSERT_TRUE(bind_device(slider, birth_rate));
    change_log(*device_record(slider)) = new_change_log();
    // The slider must have its log and its place before it is cleared, since they have to go along
    // with the record into the deletion that can be undone.
    Handle place = svc_play_where_capture(true);
    ASSERT_NE(place, nullptr);
    jump_place(*device_record(slider)) = place;
    // Clear acts on the selection, so the slider is made the only object in it.
    deselect_all();
    select_object(slider);
    leave_drawing_window();
    post_menu_choice(kEditMenu, kClearItem);
    run_loop_until_idle();
    enter_drawing_window(window);
    EXPECT_FALSE(object_slot_used(current_drawing_model(), slider)) << "Edit > Clear took the slider";
    leave_drawing_window();
    // Until this call the cleared slider is still held for undo, together with its log and jump
    // place. Closing has to come afterwards: the drawing then goes through the places it knows,
    // and this one must no longer be among them.
    clear_undo_delete(); // the record is freed
    close_open_document();
    EXPECT_FALSE(document_is_open());
}
