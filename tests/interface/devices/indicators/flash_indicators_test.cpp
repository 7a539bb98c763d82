// Flash indicators: the zones and codes of the default thresholds, the change text of the digital
// strip, the alarm sound of a run that enters and leaves the alarm zone (capture sink, test
// ticks), the tool through the real start-up, the '?' and go-to buttons clicked through the test
// driver, unbinding, Restore, and the faces as drawn.
#include "tests/story/play/play_session.h"

#include "diagram/drawing/diagram_frame.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "diagram/tools/layer_switch.h"
#include "diagram/tools/tools.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "interface/buttons/nav_history.h"
#include "interface/devices/indicators/flash_indicators.h"
#include "interface/devices/switches/switches.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "store/interface/media_records.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/sound/sound.h"
#include "toolbox/sound/wave.h"
#include "toolbox/testing/test_driver.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <vector>

namespace {

// The zone and text tests call plain functions on a record built here, while the others put
// indicators on the population example and check what they do. The fixture makes converters and
// indicators by direct calls, writes the binding and flags straight into the indicator's record,
// and hands back object or entity indices. Work on a window's drawing is bracketed by
// enter_drawing_window and leave_drawing_window, and posted clicks are handled when the event loop
// runs, so each click is followed by run_loop_until_idle before its effect is checked. Sounds go
// to a capture list that the fixture switches on before a test and off after it.
Slider_Type default_record()
{
    // Value initialisation leaves each field that is not set below at zero.
    Slider_Type r{};
    min_value(r) = 0;
    max_value(r) = 1;
    lower_threshold(r) = 0.33;
    upper_threshold(r) = 0.66;
    // Zones count upwards from 2 while their codes count down: zone 2 carries 3, zone 3 carries 2
    // and zone 4 carries 1. Keep the two numberings apart when changing a case.
    zone_code(r, 2) = 3;
    zone_code(r, 3) = 2;
    zone_code(r, 4) = 1;
    return r;
}

TEST(Flash_Zones, TheDefaultThresholdsGiveTheirCodesAndColours)
{
    const Slider_Type r = default_record();
    // Zone, code and colour are checked one after the other, so a failure tells which step broke.
    // For example 0.2 is below 0.33, which gives zone 2, code 3 and colour 2.
    struct Case {
        double value;
        SInt16 zone, code, colour;
    } cases[] = {
        {0.2, 2, 3, 2},   {0.5, 3, 2, 13}, {0.9, 4, 1, 6},
        {0.33, 3, 2, 13}, {0.66, 3, 2, 13}, // on a threshold: the middle zone
        {std::numeric_limits<double>::quiet_NaN(), 2, 3, 2},
        {-std::numeric_limits<double>::infinity(), 2, 3, 2}, {std::numeric_limits<double>::infinity(), 4, 1, 6},
    };
    // A NaN compares false with both thresholds, yet it must land in zone 2 like a value below the
    // lower one. The infinities fall in the outer zones on their own side.
    for (const Case &c : cases) {
        EXPECT_EQ(flash_zone(c.value, r), c.zone) << c.value;
        EXPECT_EQ(flash_zone_code(c.value, r), c.code) << c.value;
        EXPECT_EQ(flash_code_colour(flash_zone_code(c.value, r)), c.colour) << c.value;
    }
    // The second argument replaces the zone's own colour: code 2 gives 13 when on and 8 when off.
    EXPECT_EQ(flash_code_colour(2, true), 8) << "switched off";
    // Codes run from 1 to 3, and the neighbours on both sides, 0 and 4, answer -1 for "no colour".
    EXPECT_EQ(flash_code_colour(0), -1);
    EXPECT_EQ(flash_code_colour(4), -1);
}

// With the lower threshold at 0.66 and the upper at 0.33, a value such as 0.5 is below the one and
// above the other at once. The lower threshold decides, so 0.5 is in zone 2.
TEST(Flash_Zones, InvertedThresholdsHaveNoMiddleZone)
{
    Slider_Type r = default_record();
    lower_threshold(r) = 0.66;
    upper_threshold(r) = 0.33;
    for (double v : {0.0, 0.2, 0.33, 0.5, 0.65})
        EXPECT_EQ(flash_zone(v, r), 2) << v;
    // 0.66 itself is no longer below the lower threshold and is above the upper one, so it goes to
    // zone 4 and not to the middle zone it has with the default order.
    for (double v : {0.66, 0.7, 1.0})
        EXPECT_EQ(flash_zone(v, r), 4) << v;
}

TEST(Flash_Zones, TheChangeTextFollowsPrecisionUnitAndMagnitude)
{
    // The text of value also depends on other: 1 reads "1.00e+00" as soon as its partner is 1e80,
    // although 1 alone would fit the short form. Precision 1, 2 and 3 give none, one and two
    // decimals, and 4 gives the exponent form. Unit 4 adds a percent sign without scaling, so 0.5
    // stays "0.5%".
    struct Case {
        double value, other;
        SInt16 precision, unit;
        const char *text;
    } cases[] = {
        {0.456, 0.1, 1, 1, "0"},       {0.456, 0.1, 2, 1, "0.5"},      {0.456, 0.1, 3, 1, "0.46"},
        {0.456, 0.1, 4, 1, "4.56e-01"}, {1e80, 1, 2, 1, "1.00e+80"},    {1, 1e80, 1, 1, "1.00e+00"},
        {0.5, 0.1, 2, 4, "0.5%"},      {std::nan(""), 0, 2, 1, "?"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(flash_change_text(c.value, c.other, c.precision, c.unit), c.text) << c.value;
    // The arguments are swapped between the two calls, so each number is formatted with the other
    // as its partner. Both 1e80 and 1.001e80 round to "1.00e+80".
    EXPECT_EQ(flash_change_text(1e80, 1e80 * 1.001, 2, 1), flash_change_text(1e80 * 1.001, 1e80, 2, 1))
        << "1e80 and its neighbour read the same in \"%.2e\": the strip is not redrawn";
}

std::vector<UInt8> one_second_wave()
{
    Wave_Sound s;
    s.rate = 6000;
    s.channels = 1;
    s.bits = 8;
    // 6000 one-byte samples on one channel at 6000 a second last exactly one second. The level is
    // constant, since the tests look at play and stop events and not at the signal.
    s.samples.assign(6000, 100);
    return wave_bytes(s);
}

// Fixture with the population example open and sounds captured. Its helpers return entity indices
// for variables and object indices for indicators, and the two are not interchangeable.
class Flash_Indicators : public Play_Session {
protected:
    void SetUp() override
    {
        Play_Session::SetUp();
        // Capture is on and empty before the example opens, so the events a test reads are its
        // own.
        use_sound_capture(true);
        clear_sound_capture();
        start_example("population.qrm");
    }
    void TearDown() override
    {
        // A test may end with its run still going, as the Restore test does, or stop early on a
        // failed assertion. The run is ended before the capture and the session are taken down.
        if (run_state().state != kRunStopped)
            stop_run_command();
        clear_sound_capture();
        use_sound_capture(false);
        Play_Session::TearDown();
    }
    // Makes a converter in the current drawing, gives it an equation and compiles it. The result
    // is the entity index, which bindings and value_of need, not the index of the drawn object.
    SInt16 converter(const char *equation, Point at)
    {
        const SInt16 object = create_diagram_entity('c', at, kNoIndex, false);
        EXPECT_GE(object, 0);
        const SInt16 entity = entity_index_of_object(object);
        // The length passed leaves out the terminating zero.
        EXPECT_TRUE(set_entity_equation(entity_at(entity), equation, SInt16(std::strlen(equation))));
        // The outcome of compiling is stored as the entity's status, which setting the equation
        // text is not relied on to do.
        svc_set_entity_status_flag(entity, svc_recompile_entity(entity));
        return entity;
    }
    // Makes an indicator bound to the entity and returns its object index. Binding and flags go
    // straight into the record without a dialog, and the flags given replace the ones creation
    // chose.
    SInt16 indicator(SInt16 entity, SInt16 flags, Point at)
    {
        const SInt16 z = create_diagram_entity('Z', at, kNoIndex, false);
        Slider_Type *r = flash_info(z);
        EXPECT_NE(r, nullptr);
        // A helper that returns a value cannot use ASSERT_NE, whose bare return needs a void
        // function. The expectation above reports the failure and this test avoids the null
        // record.
        if (!r)
            return z;
        bound_variable(*r) = make_ref(current_simulation_model(), entity);
        flash_flags(*r) = flags;
        return z;
    }
    // Writes a playable wave file and hangs a media record naming it on the indicator, which is
    // what flash_sound_tab finds later.
    void attach_sound(SInt16 z, const std::string &file)
    {
        const std::vector<UInt8> bytes = one_second_wave();
        // Binary mode keeps sample or header bytes that equal a newline from being translated.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        Handle tab = NewHandleClear(Size(sizeof(Media_Tab)));
        ASSERT_NE(tab, nullptr);
        Media_Tab *m = reinterpret_cast<Media_Tab *>(*tab);
        // The name is a counted string: byte 0 holds the length and the characters start at byte
        // 1, with no terminator needed.
        m->location.name[0] = UInt8(file.size());
        std::memcpy(m->location.name + 1, file.data(), file.size());
        // The object record takes over the handle, so it is not disposed here.
        object_record(z)->references = tab;
    }
    double value_of(SInt16 e) { return (*model_entity_handle(current_simulation_model(), e))->value; }
    // Replaces the entity's text with a fresh block that the entity then owns. The previous block,
    // if there is one, is released first.
    void set_document(SInt16 entity, const char *text)
    {
        Entity_Handle e = model_entity_handle(current_simulation_model(), entity);
        // One byte more than the length makes room for the terminating zero that is copied along.
        Handle h = NewHandle(Size(std::strlen(text) + 1));
        std::memcpy(*h, text, std::strlen(text) + 1);
        if ((*e)->document)
            DisposeHandle((*e)->document);
        (*e)->document = h;
    }
    // An unlocked indicator of birth_rate on the process layer of the document's window.
    SInt16 process_layer_indicator(SInt16 flags, Point at = Point{200, 300})
    {
        // This sets the fixture's own window, which global_centre and shown_drawing use. They are
        // of use only after this helper has run.
        window = document_window(book(), 2);
        EXPECT_NE(window, nullptr);
        run_loop_until_idle();
        enter_drawing_window(window);
        // New objects go into the current drawing, so the window has to show the process layer
        // before the indicator is made. The expectation that follows proves the switch took place.
        layer_switch_action(kSwitchUp);
        EXPECT_EQ(current_drawing_model(), process_layer_drawing(current_parts().model));
        const SInt16 z = indicator(entity_named("birth_rate"), flags, at);
        set_object_lock(z, true);
        // Creation may leave the object selected. Clearing that makes a later selection the work
        // of the test's click.
        deselect_all();
        leave_drawing_window();
        run_loop_until_idle();
        return z;
    }
    // Turns the middle of a rectangle in the drawing into the point a posted click needs.
    Point global_centre(Rect r)
    {
        return window_point(window, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
    }
    // Entering the window makes the drawing it shows current, so comparing two results tells
    // whether the window changed layer.
    Drawing_Handle shown_drawing()
    {
        enter_drawing_window(window);
        Drawing_Handle d = current_drawing_model();
        leave_drawing_window();
        return d;
    }
    WindowPtr window = nullptr;
};

TEST_F(Flash_Indicators, ANewIndicatorHasTheDefaultsAndTheToolKeepsItOffTheLeftEdge)
{
    // This local variable hides the fixture's window, which stays null in this test.
    WindowPtr window = document_window(book(), 2);
    ASSERT_NE(window, nullptr);
    run_loop_until_idle();
    enter_drawing_window(window);
    // The point is converted while the window is entered. Its h of 4 lies closer to the left edge
    // than the tool allows, so the indicator has to be moved right to 15.
    const Point click = model_to_window_point(Point{200, 4});
    leave_drawing_window();
    make_tool_current(kFlashTool);
    post_click_in(window, click);
    run_loop_until_idle();
    make_tool_current(kToolPointer);
    enter_drawing_window(window);
    SInt16 z = -1;
    // The posted click returns no index, so the new indicator is looked up as the last slot of
    // kind 'Z'.
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'Z')
            z = i;
    ASSERT_GE(z, 0);
    EXPECT_EQ(object_location(z).h, 15) << "placed at 15";
    EXPECT_TRUE(object_selected(z));
    Slider_Type &r = *flash_info(z);
    EXPECT_EQ(lower_threshold(r), 0.33);
    EXPECT_EQ(upper_threshold(r), 0.66);
    EXPECT_EQ(flash_flags(r), kFlashLamp | kFlashLargeLamp | kFlashShowStopped) << "a drawing keeps end values by default";
    EXPECT_EQ(shown_code(r), kNoCodeShown);
    EXPECT_EQ(zone_code(r, 2), 3);
    EXPECT_EQ(zone_code(r, 4), 1);
    EXPECT_FALSE(object_ref_valid(holder(r)));
    // The lamp sizes: the large flag wins; no size flag gives no lamp.
    const Rect large = flash_lamp_rect(z);
    // With both size flags set the rectangle must equal the one of the large flag alone, 22 units
    // wide at the current scale.
    flash_flags(r) = SInt16(kFlashLamp | kFlashSmallLamp | kFlashLargeLamp);
    const Rect both = flash_lamp_rect(z);
    EXPECT_TRUE(EqualRect(&large, &both));
    EXPECT_EQ(both.right - both.left, scale_length(22));
    flash_flags(r) = kFlashLamp;
    const Rect none = flash_lamp_rect(z);
    EXPECT_TRUE(EmptyRect(&none));
    leave_drawing_window();
}

// The drawing's "retain end value" setting decides whether a new indicator shows its zone while
// no run goes.
TEST_F(Flash_Indicators, ANewIndicatorShowsItsZoneWhenStoppedByTheDrawingsSetting)
{
    WindowPtr window = document_window(book(), 2);
    ASSERT_NE(window, nullptr);
    run_loop_until_idle();
    std::vector<SInt16> made;
    // Setting 2 stands beside 0 to show that the test is for exactly 1: another value that is not
    // zero does not add the flag.
    for (const SInt16 setting : {1, 0, 2}) {
        enter_drawing_window(window);
        set_drawing_spec_62(current_drawing_model(), setting);
        // The clicks are 170 units apart, at 10, 180 and 350, so no new indicator is placed on top
        // of an earlier one.
        const Point click = model_to_window_point(Point{SInt16(10 + 170 * made.size()), 20});
        leave_drawing_window();
        // A click on the tool strip ends what the last placement began.
        const Rect pointer = tool_button(kToolPointer).rect;
        post_click_in(window, Point{SInt16((pointer.top + pointer.bottom) / 2), SInt16((pointer.left + pointer.right) / 2)});
        run_loop_until_idle();
        make_tool_current(kFlashTool);
        post_click_in(window, click);
        run_loop_until_idle();
        enter_drawing_window(window);
        SInt16 z = -1;
        // Indicators found in earlier rounds are skipped, which leaves the one this round placed.
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == 'Z' && std::find(made.begin(), made.end(), i) == made.end())
                z = i;
        ASSERT_GE(z, 0) << "setting " << setting;
        made.push_back(z);
        EXPECT_EQ(flash_flags(*flash_info(z)), kFlashLamp | kFlashLargeLamp | (setting == 1 ? kFlashShowStopped : 0))
            << "setting " << setting;
        leave_drawing_window();
    }
}

TEST_F(Flash_Indicators, EnteringTheAlarmZoneStartsTheSoundAndLeavingItStopsIt)
{
    // The ramp passes the lower threshold at TIME 3.96 and the upper at 7.92, so one run goes
    // through the alarm, middle and high zones in that order.
    const SInt16 ramp = converter("TIME/12", Point{600, 900});
    // Without kFlashShowStopped the indicator has no zone to show once the run is over, which the
    // last check depends on.
    const SInt16 z = indicator(ramp, SInt16(kFlashLamp | kFlashLargeLamp), Point{120, 120});
    const std::string file = (folder / "alarm.wav").string();
    attach_sound(z, file);
    run_control().pacing_off = true;
    run_model();
    struct Seen {
        double value;
        size_t events;
    };
    std::vector<Seen> seen;
    // The guard ends the loop if the run never stops, and the assertion after it then reports
    // that.
    for (int guard = 0; guard < 20000 && run_state().state != kRunStopped; ++guard) {
        advance_test_ticks(7); // past the run's refresh interval
        event_loop_pass();
        // Each pass notes the value together with the number of sound events so far, so the two
        // can be compared after the run.
        seen.push_back(Seen{value_of(ramp), sound_capture_events().size()});
    }
    ASSERT_EQ(run_state().state, kRunStopped);
    const auto &events = sound_capture_events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front().kind, Sound_Capture_Event::voice_play);
    EXPECT_EQ(events.front().label, file);
    // After the value passed the lower threshold nothing more was played, and the last thing the
    // indicator asked was a stop.
    size_t plays_after = 0, stop_at = 0;
    // Finds the last stop. With the events play, stop this gives 1, and the count that follows
    // starts there, so a play after it would be seen.
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].kind == Sound_Capture_Event::voice_stop)
            stop_at = i;
    for (size_t i = stop_at; i < events.size(); ++i)
        plays_after += events[i].kind == Sound_Capture_Event::voice_play;
    EXPECT_EQ(plays_after, 0u);
    EXPECT_GT(stop_at, 0u);
    size_t events_in_alarm = 0;
    // The largest event count seen below 0.33 must be above zero. A sound that began only after
    // the alarm zone was left would give zero here.
    for (const Seen &s : seen)
        if (s.value < 0.33)
            events_in_alarm = std::max(events_in_alarm, s.events);
    EXPECT_GT(events_in_alarm, 0u) << "the sound started while the value was in the alarm zone";
    EXPECT_EQ(shown_code(*flash_info(z)), 1) << "the run ended in the high zone";
    EXPECT_FALSE(sound_voice_playing()) << "a refresh with no run going stops it";
}

TEST_F(Flash_Indicators, TheQuestionButtonOpensTheVariablesTextOnlyWhenItHasOne)
{
    const SInt16 z = process_layer_indicator(SInt16(kFlashMeter | kFlashLabel));
    enter_drawing_window(window);
    // The button's place is worked out even while the button is not drawn, so both clicks hit the
    // same point and only the variable's text differs between them.
    const Point button = global_centre(flash_info_button_rect(z));
    leave_drawing_window();
    bool shown = false;
    // The check runs only if a dialog comes up, so shown stays false when the click opens nothing.
    script_dialog_check([&shown](DialogPtr d) { shown = d != nullptr; });
    script_dialog_key('\r');
    post_click(button);
    run_loop_until_idle();
    EXPECT_FALSE(shown) << "no text: no button, the click selects";
    enter_drawing_window(window);
    EXPECT_TRUE(object_selected(z));
    leave_drawing_window();
    clear_dialog_script(); // the steps no dialog used

    set_document(entity_named("birth_rate"), "Births per person and year.");
    enter_drawing_window(window);
    // The first click selected the indicator. Without clearing that, the last expectation could
    // not tell whether the second click selected it again.
    deselect_all();
    leave_drawing_window();
    script_dialog_check([&shown](DialogPtr d) { shown = d != nullptr; });
    script_dialog_key('\r');
    post_click(button);
    run_loop_until_idle();
    EXPECT_TRUE(shown) << "the information dialog opened";
    EXPECT_EQ(dialog_script_left(), 0u) << "Return closed it";
    enter_drawing_window(window);
    EXPECT_FALSE(object_selected(z)) << "the button took the click";
    leave_drawing_window();
}

TEST_F(Flash_Indicators, TheTriangleGoesToTheVariableButALampIsOnlySelected)
{
    const SInt16 meter = process_layer_indicator(SInt16(kFlashMeter));
    Drawing_Handle process = shown_drawing();
    enter_drawing_window(window);
    const Rect box = flash_value_box_rect(meter);
    leave_drawing_window();
    // Two units below the top edge, halfway across the value box, is a point on the triangle.
    const Point inside = window_point(window, Point{SInt16(box.top + 2), SInt16((box.left + box.right) / 2)});
    const SInt32 before = nav_history_count();
    // The press starts on the triangle but the release is 40 pixels lower, so the button must not
    // act.
    post_mouse_down(inside);
    post_mouse_move(Point{SInt16(inside.v + 40), inside.h});
    post_mouse_up(Point{SInt16(inside.v + 40), inside.h});
    run_loop_until_idle();
    EXPECT_EQ(nav_history_count(), before) << "released outside: the view stays";
    EXPECT_EQ(shown_drawing(), process);

    post_click(inside);
    run_loop_until_idle();
    EXPECT_EQ(nav_history_count(), before + 1) << "the place left is remembered";
    EXPECT_EQ(shown_drawing(), model_layer_drawing(current_parts().model)) << "the window shows birth_rate's layer";

    // A lamp has no triangle: the same corner of its bounds only selects it.
    const SInt16 lamp = process_layer_indicator(SInt16(kFlashLamp | kFlashLargeLamp), Point{200, 500});
    // Making the lamp took the window up to the process layer again. The unchanged count below
    // shows that neither this switch nor the click on the lamp was added to the history.
    enter_drawing_window(window);
    const Rect lamp_box = flash_value_box_rect(lamp);
    const Point on_lamp = window_point(window, Point{SInt16(lamp_box.top + 2), SInt16((lamp_box.left + lamp_box.right) / 2)});
    leave_drawing_window();
    post_click(on_lamp);
    run_loop_until_idle();
    EXPECT_EQ(nav_history_count(), before + 1);
    enter_drawing_window(window);
    EXPECT_TRUE(object_selected(lamp));
    leave_drawing_window();
}

TEST_F(Flash_Indicators, UnbindingAVariableOrASwitchResetsTheIndicator)
{
    const SInt16 v = converter("0.5", Point{600, 900});
    const SInt16 z = indicator(v, SInt16(kFlashMeter | kFlashFollowsSwitch), Point{120, 200});
    const SInt16 w = create_diagram_entity('W', Point{200, 300}, kNoIndex, false);
    // The switch is named by its drawing and object index, unlike the variable, which is named by
    // its simulation model and entity index.
    holder(*flash_info(z)) = make_ref(current_drawing_model(), w);
    EXPECT_TRUE(flash_switched_off(current_drawing_model(), z)) << "an unbound switch shows off";
    attach_sound(z, (folder / "gone.wav").string());
    // This clears the link to the switch and leaves the variable bound, so the indicator no longer
    // counts as switched off.
    unbind_flash_switch(current_drawing_model(), w);
    EXPECT_FALSE(object_ref_valid(holder(*flash_info(z))));
    EXPECT_FALSE(flash_switched_off(current_drawing_model(), z));
    // Losing the variable resets the whole record: the meter flags set above give way to the
    // default lamp.
    unbind_flash_indicators(v);
    EXPECT_FALSE(device_variable_valid(*flash_info(z)));
    EXPECT_EQ(flash_flags(*flash_info(z)), kFlashLamp | kFlashLargeLamp | kFlashShowStopped) << "the defaults again";
    EXPECT_EQ(flash_sound_tab(z), nullptr) << "the alarm sound went with the variable";
}

TEST_F(Flash_Indicators, RestoreMarksTheIndicatorsOnlyWhileStopped)
{
    const SInt16 v = converter("0.5", Point{600, 900});
    indicator(v, SInt16(kFlashDigital | kFlashLabel), Point{120, 200});
    EXPECT_TRUE(any_flash_to_restore());
    // Besides answering true, the call leaves two traces, checked next: a flag in the run
    // specifications and a NaN as the variable's display value.
    EXPECT_TRUE(restore_flash_indicators(current_drawing_model(), false));
    EXPECT_TRUE(current_run_specs()->run_flags & kRunFlag1);
    EXPECT_TRUE(std::isnan((*model_entity_handle(current_simulation_model(), v))->display_value));
    run_control().pacing_off = true;
    // The run is only started and no event loop pass follows, so it is still going when the next
    // two checks are made.
    run_model();
    EXPECT_FALSE(current_run_specs()->run_flags & kRunFlag1) << "a run start clears the mark";
    EXPECT_FALSE(restore_flash_indicators(current_drawing_model(), true)) << "nothing while a run goes";
}

// A lamp in the alarm zone, a meter in the middle zone and a digital strip in the high zone,
// stopped, showing their zones.
TEST_F(Flash_Indicators, FacesAsDrawn)
{
    WindowPtr window = document_window(book(), 2);
    ASSERT_NE(window, nullptr);
    run_loop_until_idle();
    enter_drawing_window(window);
    const SInt16 low = converter("0.2", Point{700, 100}), middle = converter("0.5", Point{700, 200}),
                 high = converter("0.9", Point{700, 300});
    // No run has computed these converters, so their values are written by hand, the present and
    // the previous one alike.
    for (SInt16 e : {low, middle, high}) {
        entity_struct *p = *model_entity_handle(current_simulation_model(), e);
        p->value = p->previous_value = e == low ? 0.2 : e == middle ? 0.5 : 0.9;
    }
    // The flag kFlashShowStopped is needed on all three, because no run is going when the picture
    // is taken.
    const SInt16 lamp = indicator(low, SInt16(kFlashLamp | kFlashLargeLamp | kFlashShowStopped), Point{560, 60});
    const SInt16 meter = indicator(middle, SInt16(kFlashMeter | kFlashLabel | kFlashShowStopped), Point{580, 160});
    const SInt16 digital = indicator(high, SInt16(kFlashDigital | kFlashLabel | kFlashShowStopped), Point{580, 280});
    // Selection marks would otherwise appear in the compared image.
    deselect_all();
    svc_inval_diagram_window();
    // The compared area is the union of the three bounds, widened by 4 units on each side to take
    // in their edges.
    Rect area = flash_bounds(lamp);
    for (SInt16 z : {meter, digital}) {
        const Rect b = flash_bounds(z);
        UnionRect(&area, &b, &area);
    }
    InsetRect(&area, -4, -4);
    leave_drawing_window();
    run_loop_until_idle();
    const Point a = window_point(window, Point{area.top, area.left}), b = window_point(window, Point{area.bottom, area.right});
    expect_area_image(Rect{a.v, a.h, b.v, b.h}, "flash_faces");
}

} // namespace
