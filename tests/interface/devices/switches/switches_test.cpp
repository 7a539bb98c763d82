// Switches, device groups and the disabled state on the population example through the real
// start-up: default states, pulses of one time unit and one DT in a run, Restore, radio groups and
// unlinking their members, slider-group shares and rebalancing, the disabled flag of each device
// kind under sector runs, and a sector switch placed with its tool and flipped during a run.
#include "tests/story/play/play_session.h"

#include "diagram/drawing/diagram_frame.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/tools/hover.h"
#include "diagram/tools/tools.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "interface/devices/common/device_links.h"
#include "interface/devices/common/device_values.h"
#include "interface/devices/sliders/slider_groups.h"
#include "interface/devices/switches/switch_faces.h"
#include "interface/devices/switches/switches.h"
#include "shell/documents/save_document.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/sense_setup.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/testing/test_driver.h"

#include <cstring>
#include <map>
#include <vector>

namespace {

// One answer given to the running model by the hook set in SetUp, with the simulated time and run
// phase read from the clock at that moment.
struct Handed {
    double time;
    SInt32 phase;
    double value;
};
// Kept at namespace scope because the recording lambda captures nothing. It outlives each fixture
// object, so SetUp empties it. Entries are appended in call order, so the first match in a list is
// also the earliest answer.
std::map<SInt16, std::vector<Handed>> g_handed; // by switch object

// Fixture over a session with the population example open. Its helpers work with two kinds of
// index: converter() returns an entity index of the simulation model, while bound_switch(),
// switch_group() and member_of() return object indexes of the drawing. The two must not be mixed.
class Switches : public Play_Session {
protected:
    void SetUp() override
    {
        Play_Session::SetUp();
        start_example("population.qrm");
        g_handed.clear();
        // Answers with switch_value itself, so recording does not alter what the run receives. The
        // pulse test reads the list to learn when a switch first handed 1.
        device_services().switch_value_in = [](Drawing_Handle d, SInt16 o) {
            const double v = switch_value(d, o);
            g_handed[o].push_back(Handed{g_run_clock.sim_time, g_run_clock.run_phase, v});
            return v;
        };
    }
    void TearDown() override
    {
        // A test can end with a run still going, either because a failed ASSERT returned early or
        // because, like the sector-flip test, it checks a live run last. The run is stopped before
        // the session is taken down.
        if (run_state().state != kRunStopped)
            stop_run_command();
        // Tests here turn sector runs on and do not turn them off themselves. This needs the
        // current specs, so it comes ahead of the base TearDown.
        set_sector_run(current_sector_specs(), false);
        Play_Session::TearDown();
    }

    // A converter with the equation, at a place of the model layer.
    SInt16 converter(const char *equation, Point at = Point{600, 900})
    {
        // The result is an object index. The entity behind it has to be looked up before an
        // equation can be set or a device bound.
        const SInt16 object = create_diagram_entity('c', at, kNoIndex, false);
        EXPECT_GE(object, 0);
        const SInt16 entity = entity_index_of_object(object);
        EXPECT_TRUE(set_entity_equation(entity_at(entity), equation, SInt16(std::strlen(equation))));
        // Setting the text does not finish the job: the entity is compiled here, and the outcome
        // becomes its status flag. The pulse and default-state tests rely on the constant being
        // known afterwards.
        svc_set_entity_status_flag(entity, svc_recompile_entity(entity));
        return entity;
    }
    // Makes a switch of the given style and ties it to an entity. The default position is shared
    // by successive calls, so tests that click or draw pass their own place.
    SInt16 bound_switch(SInt16 entity, SInt16 style = kLeverSwitch, Point at = Point{100, 100})
    {
        const SInt16 object = create_diagram_entity('W', at, kNoIndex, false);
        EXPECT_NE(switch_fields(object), nullptr);
        // The style goes in before the frame is set, because the size depends on it: a new lever
        // measures 32 by 60, while the box in the paste test comes out 38 by 20.
        switch_style_code(*switch_fields(object)) = style;
        set_switch_frame(object);
        EXPECT_TRUE(bind_switch(object, entity));
        return object;
    }
    // A box master listing the entities, laid out.
    SInt16 switch_group(const std::vector<SInt16> &entities)
    {
        // What comes back is the master. The members are not created here by hand; after the
        // layout they are found from their variables with member_of().
        const SInt16 m = create_diagram_entity('W', Point{260, 560}, kNoIndex, false);
        Slider_Type &r = *switch_fields(m);
        switch_style_code(r) = kBoxSwitch;
        group_flag(r) = 1;
        set_switch_frame(m);
        // The links have to be in place before the layout, which works from the master's list to
        // give each listed variable its member.
        set_links(m, entities);
        layout_switch_group(m);
        return m;
    }
    // Gives a master its list of variables as a handle of Model_Index entries, in the order of the
    // vector. That order is the member order the tests count by. The handle is passed on with its
    // count and is not disposed here.
    void set_links(SInt16 object, const std::vector<SInt16> &entities)
    {
        Handle list = NewHandleClear(Size(entities.size() * sizeof(Model_Index)));
        // The handle is dereferenced afresh on each pass instead of keeping a pointer, since a
        // handle's block may move in memory.
        for (size_t i = 0; i < entities.size(); ++i)
            reinterpret_cast<Model_Index *>(*list)[i] = make_ref(current_simulation_model(), entities[i]);
        set_device_links_in(current_drawing_model(), object, list, SInt16(entities.size()));
    }
    // Goes from a variable to the device that drives it through the map kept for devices, dropping
    // the container and keeping the object index. It gives a group member only once the layout has
    // run.
    SInt16 member_of(SInt16 entity) { return device_of_variable(entity).index; }
    bool on(SInt16 object) { return switch_on_in(current_drawing_model(), object); }
    double value_of(SInt16 e) { return (*model_entity_handle(current_simulation_model(), e))->value; }
    // Runs the model to its end by passing through the event loop, as the program does. The final
    // ASSERT leaves only this helper, not the calling test, so a run that never stopped shows up
    // as a failure here while the test goes on.
    void run()
    {
        // Without pacing the run is not held to a display speed, so it can finish within the 20000
        // passes the guard allows. The guard turns a hanging run into a failed check.
        run_control().pacing_off = true;
        run_model();
        for (int guard = 0; guard < 20000 && run_state().state != kRunStopped; ++guard)
            event_loop_pass();
        ASSERT_EQ(run_state().state, kRunStopped);
    }
};

TEST_F(Switches, ANewSwitchIsAnUnboundLeverThatShowsOff)
{
    const SInt16 w = create_diagram_entity('W', Point{100, 100}, kNoIndex, false);
    Slider_Type *r = switch_fields(w);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(switch_style_code(*r), kLeverSwitch);
    EXPECT_EQ(switch_kind(*r), kVariableSwitch);
    EXPECT_EQ(pulse_left(*r), kNoPulse);
    const Rect f = object_record(w)->frame;
    EXPECT_EQ(f.right - f.left, 32);
    EXPECT_EQ(f.bottom - f.top, 60);
    // Only the parity of the appearance number is tested: an even number is an off face, whichever
    // style or state the rest of the number selects.
    EXPECT_EQ(switch_appearance(w, false) % 2, 0) << "off";
    EXPECT_EQ(switch_label_text(w), "Off");
    // Toggling is still allowed on an unbound switch; it simply has no effect.
    toggle_switch(w);
    EXPECT_FALSE(on(w)) << "nothing to flip without a variable";
}

// With the pointer, the arrow shows over a switch's frame outside its control and the pointer's
// cursor over the control.
TEST_F(Switches, TheArrowShowsOverASwitchsBorder)
{
    select_tool(kToolPointer);
    // If the pointer's cursor had the same bytes as the arrow, the comparisons below could not
    // tell border from control, so the test stops here in that case.
    ASSERT_NE(std::memcmp(&current_tool_cursor(), &arrow_cursor(), sizeof(Cursor)), 0);
    const SInt16 lever = bound_switch(converter("1"), kLeverSwitch, Point{100, 100});
    const SInt16 box = bound_switch(converter("1", Point{600, 1000}), kBoxSwitch, Point{300, 300});
    // Asks for the cursor at a window point and reports whether it is the arrow. The tool variable
    // starts at -2, so the check on it rests on what cursor_for_point wrote.
    auto arrow_at = [](Point p) {
        Cursor c{};
        SInt16 tool = -2;
        cursor_for_point(p, 0, &c, &tool);
        EXPECT_EQ(tool, kToolPointer);
        return std::memcmp(&c, &arrow_cursor(), sizeof c) == 0;
    };
    for (SInt16 w : {lever, box}) {
        Rect frame = object_record(w)->frame;
        // The stored frame is in model coordinates and must be converted before it is used as a
        // mouse position. One unit in from the top left corner lies on the border of both styles.
        model_to_window_rect(&frame);
        EXPECT_TRUE(arrow_at(Point{SInt16(frame.top + 1), SInt16(frame.left + 1)})) << "the border of switch " << w;
    }
    // The lever's rectangle is used without conversion, unlike the frames, as it already is in
    // window coordinates. Its middle is inside the control.
    const Rect handle = switch_lever_rect(lever);
    EXPECT_FALSE(arrow_at(Point{SInt16((handle.top + handle.bottom) / 2), SInt16((handle.left + handle.right) / 2)}));
    // A box switch has its control in the middle of the frame, so the frame's centre serves as the
    // point to test.
    Rect frame = object_record(box)->frame;
    model_to_window_rect(&frame);
    EXPECT_FALSE(arrow_at(Point{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)}));
}

TEST_F(Switches, AVariableSwitchsBoundsLeaveRoomForItsHandles)
{
    const SInt16 w = bound_switch(converter("1"), kBoxSwitch, Point{300, 300});
    Rect with_label = object_rect_with_label(w), bounds = object_bounds(w);
    // The extra margin is 8 on the sides compared here. It is measured from the rectangle
    // including the label, not from the bare frame.
    EXPECT_EQ(bounds.left, with_label.left - 8);
    EXPECT_EQ(bounds.bottom, with_label.bottom + 8);
    // Changing the kind in place is enough, because object_bounds works the rectangle out from the
    // record at the time of the call.
    switch_kind(*switch_fields(w)) = kSectorSwitch;
    bounds = object_bounds(w);
    EXPECT_TRUE(EqualRect(&bounds, &with_label)) << "other kinds keep their rectangle";
}

TEST_F(Switches, DefaultStatesFollowTheConstants)
{
    // A lone switch starts on for the constant 1 and off for the other equations tried. A fraction
    // such as 0.5 does not count as on, and neither does an equation that is not a constant.
    const struct {
        const char *equation;
        bool on;
    } single[] = {{"1", true}, {"0", false}, {"0.5", false}, {"TIME", false}};
    for (const auto &c : single) {
        const SInt16 w = bound_switch(converter(c.equation));
        EXPECT_EQ(on(w), c.on) << c.equation;
    }
    // The second field is the position of the member expected on. The first member whose constant
    // is exactly 1 wins, so 1, 1, 0 gives position 0. With no such member the first is taken, so
    // 0, 2, 0 also gives 0, as 2 is not 1.
    const struct {
        std::vector<const char *> equations;
        size_t on;
    } groups[] = {{{"0", "1", "0"}, 1}, {{"1", "1", "0"}, 0}, {{"0", "0", "0"}, 0}, {{"0", "2", "0"}, 0}};
    for (const auto &g : groups) {
        std::vector<SInt16> entities;
        for (const char *eq : g.equations)
            entities.push_back(converter(eq));
        const SInt16 m = switch_group(entities);
        for (size_t i = 0; i < entities.size(); ++i)
            EXPECT_EQ(on(member_of(entities[i])), i == g.on) << "member " << i;
        // The master names the member that is on through its holder reference, which has to agree
        // with the members' own states.
        EXPECT_TRUE(ref_equal(holder(*switch_fields(m)), make_ref(current_drawing_model(), member_of(entities[g.on]))));
    }
}

TEST_F(Switches, FlippedOnAHalfGivesOneAndRestoreTurnsItOff)
{
    // With 0.5 the switch starts off, and neither of the values it can hand equals the equation. A
    // result of 1 or 0 therefore proves that the switch, not the equation, drove the variable.
    const SInt16 e = converter("0.5");
    const SInt16 w = bound_switch(e);
    toggle_switch(w);
    ASSERT_TRUE(on(w));
    EXPECT_EQ(user_changed(*switch_fields(w)), 1);
    run();
    EXPECT_EQ(value_of(e), 1.0) << "an on switch drives through the Act's map";
    // With true the call only reports whether there is something to restore. The switch was
    // changed by the user, so the answer is true, and its state and flag stay until the call with
    // false.
    EXPECT_TRUE(restore_switches(current_drawing_model(), true)) << "probe";
    EXPECT_TRUE(on(w)) << "the probe changes nothing";
    restore_switches(current_drawing_model(), false);
    EXPECT_FALSE(on(w));
    EXPECT_EQ(user_changed(*switch_fields(w)), 0);
    run();
    // The result is 0 and not 0.5: a bound switch that is off replaces the equation with 0 instead
    // of letting it through.
    EXPECT_EQ(value_of(e), 0.0) << "an off switch drives through its link";
}

TEST_F(Switches, PulsesReturnAfterOneTimeUnitAndAfterOneDt)
{
    // All three constants are 1, so the switches start on and one toggle turns them off. The pulse
    // is then the time spent off before returning to on.
    const SInt16 a = converter("1"), b = converter("1"), c = converter("1");
    const SInt16 unit = bound_switch(a), step = bound_switch(b), hold = bound_switch(c);
    // Type 1 is a pulse of one time unit and type 2 a pulse of one DT. The third switch keeps the
    // type it was made with and stays where it was put.
    pulse_type(*switch_fields(unit)) = 1.0;
    pulse_type(*switch_fields(step)) = 2.0;
    for (SInt16 w : {unit, step, hold}) {
        toggle_switch(w);
        ASSERT_FALSE(on(w));
    }
    run();
    // Finds the earliest time at which a switch handed 1, or -1 if it never did. No run time is
    // negative here, so -1 cannot be mistaken for a real answer.
    auto first_on = [](SInt16 w) {
        for (const Handed &h : g_handed[w])
            if (h.value == 1.0)
                return h.time;
        return -1.0;
    };
    const double dt = current_run_specs()->dt;
    EXPECT_DOUBLE_EQ(first_on(unit), 1.0) << "off through one time unit";
    EXPECT_DOUBLE_EQ(first_on(step), dt) << "off for one DT";
    EXPECT_EQ(first_on(hold), -1.0) << "a held switch stays off";
    // The pulse changes the switch's own state and not just the value handed to the run, so both
    // pulsed switches show on afterwards.
    EXPECT_TRUE(on(unit));
    EXPECT_TRUE(on(step));
    EXPECT_FALSE(on(hold));
    EXPECT_EQ(value_of(a), 1.0);
    EXPECT_EQ(value_of(c), 0.0);

    // Restore starts the pulse by the pulse type, whatever the group flag says.
    toggle_switch(unit);
    toggle_switch(step);
    user_changed(*switch_fields(unit)) = user_changed(*switch_fields(step)) = 1;
    restore_switches(current_drawing_model(), false);
    // The time left is counted in simulated time and not in steps: type 1 gives 1.0, and type 2
    // gives the run's dt, not 2.
    EXPECT_EQ(pulse_left(*switch_fields(unit)), 1.0);
    EXPECT_EQ(pulse_left(*switch_fields(step)), dt);
}

TEST_F(Switches, ARadioGroupKeepsOneMemberOnAndUnlinkingTheHolderTurnsTheDefaultOn)
{
    const std::vector<SInt16> entities = {converter("0"), converter("1"), converter("0")};
    const SInt16 m = switch_group(entities);
    const SInt16 first = member_of(entities[0]), second = member_of(entities[1]), third = member_of(entities[2]);
    // The second member is on by default because its constant is 1. In a group a click can turn a
    // member on but cannot turn the current one off, which would leave the group with none.
    toggle_switch(second);
    EXPECT_TRUE(on(second)) << "the member already on ignores the click";
    toggle_switch(third);
    EXPECT_TRUE(on(third));
    EXPECT_FALSE(on(second));
    EXPECT_FALSE(on(first));
    EXPECT_EQ(user_changed(*switch_fields(third)), 1);

    // The third member is the holder, so the group has to choose again. Of the remaining constants
    // 0 and 1, the second member's 1 makes it the default.
    unlink_device(current_drawing_model(), third);
    EXPECT_EQ(device_link_count_in(current_drawing_model(), m), 2);
    EXPECT_TRUE(on(second)) << "the default member takes over";
    // The unlinked switch must also lose its reference back to the master, or it would still count
    // itself as a member.
    EXPECT_FALSE(object_ref_valid(master(*switch_fields(third))));
    unlink_device(current_drawing_model(), first);
    EXPECT_TRUE(on(second)) << "unlinking another member leaves the holder";
    unlink_device(current_drawing_model(), second);
    // When the last entry goes, both the list handle becomes null and the count falls to 0. A
    // reader of the links has to accept a null list.
    EXPECT_EQ(device_links(m), nullptr) << "the last entry disposes the list";
    EXPECT_EQ(device_link_count_in(current_drawing_model(), m), 0);
}

TEST_F(Switches, RemoveLinkEntryShrinksAndEmpties)
{
    Handle list = NewHandleClear(Size(3 * sizeof(Model_Index)));
    // The indexes 10, 11 and 12 tell the entries apart after they shift down. The containers are
    // null, as removal goes by position and does not follow the references.
    for (SInt16 i = 0; i < 3; ++i)
        reinterpret_cast<Model_Index *>(*list)[i] = Model_Index{nullptr, SInt16(10 + i)};
    SInt16 count = 3;
    // A position of -1, meaning that nothing was found, returns the same handle and leaves the
    // count alone.
    EXPECT_EQ(remove_link_entry(-1, &count, list), list);
    EXPECT_EQ(count, 3);
    // The returned handle must replace the caller's, because removing the last entry gives back
    // null. From 10, 11, 12, taking position 0 closes the gap and leaves 11, 12.
    list = remove_link_entry(0, &count, list);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(reinterpret_cast<Model_Index *>(*list)[0].index, 11);
    EXPECT_EQ(reinterpret_cast<Model_Index *>(*list)[1].index, 12);
    list = remove_link_entry(1, &count, list);
    list = remove_link_entry(0, &count, list);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
}

// A member hands its share of the master's stock at every step while the stock moves: the run
// keeps no answer of the member past a change of the stock.
TEST_F(Switches, AGroupMemberFollowsItsMastersStockThroughARun)
{
    const SInt16 stock = entity_named("Population"), birth_rate = entity_named("birth_rate");
    const SInt16 master_index = create_diagram_entity('J', Point{200, 300}, kNoIndex, false);
    Slider_Type &mr = *device_record(master_index);
    // This flag is what turns the slider into a group master. The variable bound to it is the
    // stock whose amount the members share out.
    lists_links(mr) = 1;
    max_value(mr) = 100;
    bound_variable(mr) = make_ref(current_simulation_model(), stock);
    set_links(master_index, {birth_rate});
    layout_group_members(master_index);
    const SInt16 member = member_of(birth_rate);
    ASSERT_NE(device_record(member), nullptr);
    device_value(*device_record(member)) = 0.01; // 0.01 % of the stock
    run();
    // Repeats the run by hand: 400 Euler steps of 0.25, with a birth rate of 0.0001 times the
    // current stock. From 100 the rate is 0.01, so births are 1 and deaths 100/60, and the first
    // step gives about 99.833. A rate held from the first step would leave this path as the stock
    // falls.
    double p = 100;
    for (int i = 0; i < 400; ++i)
        p += 0.25 * (p * (1e-4 * p) - p / 60);
    EXPECT_NEAR(value_of(stock), p, 1e-9 * p);
}

TEST_F(Switches, SliderGroupSharesAndRebalancing)
{
    const SInt16 stock = entity_named("Population");
    const SInt16 master_index = create_diagram_entity('J', Point{200, 300}, kNoIndex, false);
    Slider_Type &mr = *device_record(master_index);
    lists_links(mr) = 1;
    min_value(mr) = 0;
    max_value(mr) = 100;
    bound_variable(mr) = make_ref(current_simulation_model(), stock);
    base_value(mr) = 400;
    // The fields are the starting shares, the position of the member moved, its new value and the
    // expected shares. Moving 50 to 60 makes the sum 110, and the excess 10 is taken evenly, 5
    // from each of the other two. With 98 moved to 99 the excess is a single point, which comes
    // whole from the first of the others. In the last case the sum is 200, so 90 and 10 both end
    // at 0.
    const struct {
        std::vector<const char *> values;
        SInt16 moved;
        double to;
        std::vector<double> after;
    } cases[] = {
        {{"50", "30", "20"}, 0, 60, {60, 25, 15}},
        {{"98", "1", "1"}, 0, 99, {99, 0, 1}},
        {{"2", "3", "5"}, 1, 3, {2, 3, 5}},   // below 100 the values are the shares
        {{"90", "10", "0"}, 2, 100, {0, 0, 100}}, // lowered to 0 and not below
    };
    for (const auto &c : cases) {
        std::vector<SInt16> entities;
        for (const char *v : c.values)
            entities.push_back(converter(v));
        // The one master is used for every case and gets a new list each time. The layout must
        // follow before member_of() can find the new members.
        set_links(master_index, entities);
        layout_group_members(master_index);
        const SInt16 moved = member_of(entities[size_t(c.moved)]);
        ASSERT_NE(device_record(moved), nullptr);
        // Writes the new value without rebalancing, so the group's sum may be over 100 at this
        // point. The next call then corrects the other members and leaves the moved one at its
        // value.
        device_value(*device_record(moved)) = c.to;
        rebalance_group(current_drawing_model(), moved);
        for (size_t i = 0; i < entities.size(); ++i)
            EXPECT_EQ(device_value(*device_record(member_of(entities[i]))), c.after[i]) << c.values[0] << " member " << i;
    }
    // A member at 25 % of a stock holding 400 hands 100.
    const SInt16 m = member_of(device_link_at(current_drawing_model(), master_index, 0).index);
    device_value(*device_record(m)) = 25;
    (*entity_at(stock))->value = 400;
    // The phase is set by hand because no run is going on: the share is to be worked out from the
    // stock's current value, 25 % of 400. It is put back at the end, as the clock is shared by the
    // whole program.
    g_run_clock.run_phase = kPhaseStepping;
    EXPECT_DOUBLE_EQ(group_member_value(current_drawing_model(), m), 100);
    // A master bound to a variable that is not a stock keeps it; the stored base holds.
    bound_variable(*device_record(master_index)) = make_ref(current_simulation_model(), entity_named("birth_rate"));
    // With no stock to follow, the share is taken from the base stored in the member's own record:
    // 25 % of 8 is 2.
    base_value(*device_record(m)) = 8;
    EXPECT_DOUBLE_EQ(group_member_value(current_drawing_model(), m), 2);
    EXPECT_EQ(bound_variable(*device_record(master_index)).index, entity_named("birth_rate"));
    g_run_clock.run_phase = kPhaseInitialising;
}

TEST_F(Switches, TheDisabledStateOfEachKindUnderSectorRuns)
{
    Drawing_Handle layer = current_drawing_model();
    const SInt16 sector = create_diagram_entity('g', Point{500, 700}, kNoIndex, false);
    ASSERT_GE(sector, 0);
    // The place is chosen to fall inside the sector just made, and the ASSERT below confirms that
    // the entity was assigned to it.
    const SInt16 inside = converter("1", Point{580, 850});
    ASSERT_EQ((*entity_at(inside))->sector, sector);
    const SInt16 outside = converter("1", Point{100, 1500});
    const SInt16 knob = create_diagram_entity('@', Point{300, 1500}, kNoIndex, false);
    ASSERT_TRUE(bind_device(knob, outside));
    const SInt16 slider = create_diagram_entity('J', Point{400, 1500}, kNoIndex, false);
    ASSERT_TRUE(bind_device(slider, converter("2", Point{150, 1500})));
    const SInt16 variable_switch = bound_switch(inside);
    const SInt16 sector_switch = create_diagram_entity('W', Point{100, 1300}, kNoIndex, false);
    switch_kind(*switch_fields(sector_switch)) = kSectorSwitch;
    ASSERT_TRUE(bind_switch(sector_switch, entity_index_of_object(sector)));
    // The first member's variable is in the sector and the second's is not. One outside member is
    // enough to disable the whole group when sectors are run.
    const SInt16 group = switch_group({converter("1", Point{590, 860}), converter("0", Point{120, 1500})});

    Sector_Specs_Handle specs = current_sector_specs();
    // The first two fields set the situation; the other five are the expected disabled flags, so
    // true means dimmed. In the third case the sector is in the run, so the switch on its variable
    // stays enabled, while the knob and slider in no sector are disabled.
    const struct {
        bool sector_runs, sector_in_set;
        bool knob, slider, variable_switch, sector_switch, group;
    } cases[] = {
        {false, false, false, false, false, true, false}, // an off sector switch waits for sector runs
        {false, true, false, false, false, false, false},
        {true, true, true, true, false, false, true},
        {true, false, true, true, true, false, true}, // its sector passes the sector check

    };
    for (const auto &c : cases) {
        set_sector_run(specs, c.sector_runs);
        if (c.sector_in_set)
            add_sector_to_run(specs, layer, sector);
        else
            remove_sector_from_run(specs, layer, sector);
        // The sector switch's state is written to match the run set, as a flip would leave it. Its
        // own flag depends on this: off during whole runs it is disabled, on it is not.
        off_flag(*switch_fields(sector_switch)) = c.sector_in_set ? 0 : 1;
        // The flags are stored in the records, so changes to the specs do not show until they are
        // worked out again.
        update_all_device_states(false);
        const auto flag = [](SInt16 o) { return disabled(*device_record_in(current_drawing_model(), o)) != 0; };
        const std::string at = std::string(c.sector_runs ? "sector runs, " : "whole runs, ") + (c.sector_in_set ? "in" : "out");
        EXPECT_EQ(flag(knob), c.knob) << "knob in no sector, " << at;
        EXPECT_EQ(flag(slider), c.slider) << "slider in no sector, " << at;
        EXPECT_EQ(flag(variable_switch), c.variable_switch) << "switch in the sector, " << at;
        EXPECT_EQ(flag(sector_switch), c.sector_switch) << "sector switch, " << at;
        EXPECT_EQ(flag(group), c.group) << "group with one member outside, " << at;
        // Members must carry the same flag as their master, even the member whose own variable
        // lies in the sector that runs.
        for (SInt16 i = 0; i < device_link_count_in(layer, group); ++i)
            EXPECT_EQ(flag(member_of(device_link_at(layer, group, i).index)), c.group) << "member " << i << ", " << at;
    }
}

// The switch tool places a switch; made a sector switch and flipped off during a sector run, it
// takes its sector out of the run, and the sector's variables stop changing.
TEST_F(Switches, ASectorSwitchFlippedDuringASectorRunDropsTheSector)
{
    // The window is entered around direct work on the drawing and left again before events are
    // posted or the loop is run. The test keeps to this pairing throughout.
    WindowPtr window = document_window(book(), 2);
    ASSERT_NE(window, nullptr);
    run_loop_until_idle();
    enter_drawing_window(window);
    Drawing_Handle layer = current_drawing_model();
    const SInt16 sector = create_diagram_entity('g', Point{500, 700}, kNoIndex, false);
    // A converter equal to TIME changes at every step in which its sector is computed, so a
    // constant value is a plain sign that the sector is left out.
    const SInt16 clock = converter("TIME", Point{580, 850});
    ASSERT_EQ((*entity_at(clock))->sector, sector);
    // A stock in the sector: under Runge-Kutta its stage record comes and goes with the sector.
    const SInt16 stock_object = create_diagram_entity('s', Point{560, 760}, kNoIndex, false);
    ASSERT_GE(stock_object, 0);
    const SInt16 stock = entity_index_of_object(stock_object);
    ASSERT_TRUE(set_entity_equation(entity_at(stock), "10", 2));
    svc_set_entity_status_flag(stock, svc_recompile_entity(stock));
    ASSERT_EQ((*entity_at(stock))->sector, sector);
    leave_drawing_window();

    make_tool_current(22);
    post_click_in(window, Point{200, 200});
    run_loop_until_idle();
    make_tool_current(kToolPointer);
    enter_drawing_window(window);
    SInt16 w = -1;
    // The tool leaves no index behind, so the slots are searched. The highest slot holding a
    // switch is kept.
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'W')
            w = i;
    ASSERT_GE(w, 0) << "the switch tool made a switch";
    switch_kind(*switch_fields(w)) = kSectorSwitch;
    ASSERT_TRUE(bind_switch(w, entity_index_of_object(sector)));
    Sector_Specs_Handle specs = current_sector_specs();
    set_sector_run(specs, true);
    // Turning the sector switch on adds its sector to the run set, which the next line confirms.
    // Sector runs are enabled first, so the run started below is limited to that set.
    set_switch_state(layer, w, true);
    ASSERT_TRUE(sector_in_run(specs, layer, sector));
    // The lever's rectangle is read while the switch is on. It lies elsewhere when off, so a
    // second rectangle is taken later for the click that turns it on again.
    const Rect handle = switch_lever_rect(w);
    leave_drawing_window();

    current_run_specs()->run_flags |= kRunNoAutoPause;
    current_run_specs()->integration_method = kRungeKutta4; // stocks keep stage records that follow the order
    run_control().pacing_off = true;
    run_model();
    // A few passes get the run under way without finishing it. The ASSERT on the state guards the
    // rest of the test, which would prove nothing on a stopped run.
    for (int i = 0; i < 12; ++i)
        event_loop_pass();
    ASSERT_EQ(run_state().state, kRunRunning);
    const double before = value_of(clock);
    EXPECT_GT(before, 0) << "the sector runs";
    post_click_in(window, Point{SInt16((handle.top + handle.bottom) / 2), SInt16((handle.left + handle.right) / 2)});
    // The click is only posted above; these passes let the loop handle it between steps of the
    // run.
    for (int i = 0; i < 5; ++i)
        event_loop_pass();
    enter_drawing_window(window);
    EXPECT_FALSE(on(w)) << "flipped off during the run";
    EXPECT_FALSE(sector_in_run(specs, layer, sector));
    const Rect off_handle = switch_lever_rect(w);
    leave_drawing_window();
    ASSERT_EQ(run_state().state, kRunRunning);
    // Read after the flip has taken effect, not before the click, because the clock may still have
    // advanced while the click was waiting.
    const double dropped = value_of(clock);
    for (int i = 0; i < 12; ++i)
        event_loop_pass();
    ASSERT_EQ(run_state().state, kRunRunning);
    EXPECT_EQ(value_of(clock), dropped) << "the sector stops changing within the same run";

    // Flipped on again, the sector runs on from the next step of the same run.
    post_click_in(window, Point{SInt16((off_handle.top + off_handle.bottom) / 2),
                                SInt16((off_handle.left + off_handle.right) / 2)});
    for (int i = 0; i < 12; ++i)
        event_loop_pass();
    ASSERT_EQ(run_state().state, kRunRunning);
    enter_drawing_window(window);
    EXPECT_TRUE(sector_in_run(specs, layer, sector));
    leave_drawing_window();
    EXPECT_GT(value_of(clock), dropped) << "the sector runs again";
    // The switch is on again, so the rectangle from the start is valid once more. This third flip
    // leaves the sector out when the run is stopped.
    post_click_in(window, Point{SInt16((handle.top + handle.bottom) / 2), SInt16((handle.left + handle.right) / 2)});
    for (int i = 0; i < 5; ++i)
        event_loop_pass();
    stop_run_command();
    enter_drawing_window(window);
    ASSERT_FALSE(sector_in_run(specs, layer, sector)) << "off again for the next run";
    leave_drawing_window();

    run_model();
    for (int i = 0; i < 12; ++i)
        event_loop_pass();
    ASSERT_EQ(run_state().state, kRunRunning);
    // The value is read after the new run has started, so setting up the run cannot disturb the
    // comparison. Twelve more passes must then leave it unchanged.
    const double held = value_of(clock);
    for (int i = 0; i < 12; ++i)
        event_loop_pass();
    EXPECT_EQ(value_of(clock), held) << "the sector no longer runs";
}

} // namespace

namespace {

// Box and lever switches on, off and dimmed, and a three-member group, as drawn at 100 %.
TEST_F(Switches, SwitchFacesAsDrawn)
{
    WindowPtr window = document_window(book(), 2);
    ASSERT_NE(window, nullptr);
    run_loop_until_idle();
    enter_drawing_window(window);
    const SInt16 sector = create_diagram_entity('g', Point{600, 1200}, kNoIndex, false);
    const SInt16 sector_entity = entity_index_of_object(sector);
    std::vector<SInt16> shown;
    const SInt16 styles[2] = {kBoxSwitch, kLeverSwitch};
    // A Point lists the vertical place first, so each style forms a row, boxes at 40 and levers at
    // 130. Within a row the off, on and dimmed switches stand at 540, 620 and 700.
    for (int s = 0; s < 2; ++s) {
        const SInt16 style = styles[s];
        const SInt16 off = bound_switch(converter("0", Point{700, 100}), style, Point{SInt16(40 + 90 * s), 540});
        const SInt16 lit = bound_switch(converter("1", Point{700, 200}), style, Point{SInt16(40 + 90 * s), 620});
        // Bound to a sector and left off while the whole model is run, a sector switch is
        // disabled, which gives the dimmed face.
        const SInt16 dim = create_diagram_entity('W', Point{SInt16(40 + 90 * s), 700}, kNoIndex, false);
        switch_style_code(*switch_fields(dim)) = style;
        switch_kind(*switch_fields(dim)) = kSectorSwitch;
        set_switch_frame(dim);
        ASSERT_TRUE(bind_switch(dim, sector_entity));
        shown.insert(shown.end(), {off, lit, dim});
    }
    const SInt16 group = switch_group({converter("0", Point{700, 300}), converter("1", Point{700, 400}), converter("0", Point{700, 500})});
    // A selection would draw its marks into the images.
    deselect_all();
    // The first rectangle covers both rows of single switches and the second starts as the group's
    // frame. Both are in model coordinates until converted.
    Rect faces{20, 520, 200, 780}, block = object_record(group)->frame;
    model_to_window_rect(&faces);
    model_to_window_rect(&block);
    InsetRect(&block, -4, -4);
    block.right = SInt16(block.right + 60); // the members' labels
    // The whole diagram is marked for drawing, and the loop must then run until idle so that the
    // screen holds the final faces before it is compared.
    svc_inval_diagram_window();
    leave_drawing_window();
    run_loop_until_idle();
    // Converts a window rectangle to screen coordinates by its top left and bottom right corners.
    auto global = [&](Rect r) {
        const Point a = window_point(window, Point{r.top, r.left}), b = window_point(window, Point{r.bottom, r.right});
        return Rect{a.v, a.h, b.v, b.h};
    };
    expect_area_image(global(faces), "switch_faces");
    expect_area_image(global(block), "switch_group");
}

TEST_F(Switches, ASensitivitySwitchFlipsOnlyWhileStopped)
{
    // Static so that the lambda can use it without a capture. It keeps its contents between
    // repeated runs of the test, hence the clear.
    static std::vector<SInt16> titles;
    titles.clear();
    shell_extras().retitle_run_menu = [](SInt16 n) { titles.push_back(n); };
    Script_Handle script = current_script();
    ASSERT_NE(script, nullptr);
    // The script may have no sensitivity setup yet, so one is made before the switch is flipped.
    if (!(*script)->sense_setup)
        (*script)->sense_setup = Handle(new_sense_setup());
    const SInt16 w = create_diagram_entity('W', Point{100, 100}, kNoIndex, false);
    switch_kind(*switch_fields(w)) = kSensitivitySwitch;
    // The starting state is read and not assumed, and later checks are relative to it. The menu
    // number follows: 2 after turning sensitivity on, 1 after turning it off.
    const bool was = svc_sensitivity_run_on();
    EXPECT_EQ(switch_label_text(w), "Sensitivity");
    EXPECT_EQ(switch_shows_on(current_drawing_model(), w), was);
    toggle_switch(w);
    EXPECT_EQ(svc_sensitivity_run_on(), !was);
    EXPECT_EQ(switch_shows_on(current_drawing_model(), w), !was);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), was ? 1 : 2);
    // The state is set by hand to look like a paused run; no run exists. It has to return to
    // stopped before the last flip can work.
    run_state().state = kRunPaused;
    toggle_switch(w);
    EXPECT_EQ(svc_sensitivity_run_on(), !was) << "no flip while paused";
    run_state().state = kRunStopped;
    toggle_switch(w);
    EXPECT_EQ(svc_sensitivity_run_on(), was);
}

TEST_F(Switches, APastedGroupMasterBecomesAPlainSwitch)
{
    const SInt16 m = switch_group({converter("0"), converter("1")});
    // Despite its name this is the handle of the master itself, not a second object. That is why
    // is_switch_group(m) can show the effect of the call.
    Object_Handle copy = drawing_object_handle(current_drawing_model(), m);
    ASSERT_TRUE(is_switch_group(m));
    // The old list is replaced by a zeroed one of the same size, so the object has a list of its
    // own with no usable entries for the call to discard.
    Handle kept = (*copy)->references;
    (*copy)->references = nullptr; // the loose copy gets its own list
    (*copy)->references = NewHandleClear(GetHandleSize(kept));
    DisposeHandle(kept);
    (*copy)->bounds = Rect{80, 370, 120, 430}; // the cached bounds it is centred on
    // The bounds set above have their centre at 400 across and 100 down. The plain box of 38 by 20
    // is placed around that point, from 381 to 419 and from 90 to 110.
    ungroup_pasted_switch(copy);
    EXPECT_FALSE(is_switch_group(m));
    EXPECT_EQ((*copy)->references, nullptr);
    EXPECT_EQ((*copy)->reference_count, 0);
    const Rect f = (*copy)->frame;
    EXPECT_EQ(f.left, 400 - 19);
    EXPECT_EQ(f.right, 400 + 19);
    EXPECT_EQ(f.top, 100 - 10);
    EXPECT_EQ(f.bottom, 100 + 10);
}

} // namespace

namespace {

TEST_F(Switches, DeletingAMasterDeletesItsMembers)
{
    const std::vector<SInt16> entities = {converter("0"), converter("1")};
    const SInt16 m = switch_group(entities);
    // The members' indexes are taken before the deletion, as the map can no longer supply them
    // afterwards.
    const SInt16 a = member_of(entities[0]), b = member_of(entities[1]);
    ASSERT_TRUE(object_exists(a));
    svc_delete_diagram_object(m);
    EXPECT_FALSE(object_exists(m));
    EXPECT_FALSE(object_exists(a));
    EXPECT_FALSE(object_exists(b));
    EXPECT_EQ(device_of_variable(entities[0]).container, nullptr) << "the map entries went with them";
}

// With the delete tool the mouse over a switch master highlights the members deleting it takes
// away; moving off clears them all. The colour tool's colour reaches the members too.
TEST_F(Switches, TheDeleteToolHighlightsAMasterWithItsMembersAndTheColourFollowsIt)
{
    WindowPtr window = document_window(book(), 2);
    ASSERT_NE(window, nullptr);
    run_loop_until_idle();
    enter_drawing_window(window);
    const std::vector<SInt16> entities = {converter("0"), converter("1")};
    const SInt16 m = switch_group(entities);
    const SInt16 a = member_of(entities[0]), b = member_of(entities[1]);
    ASSERT_TRUE(object_exists(a) && object_exists(b));
    // These frames are in window coordinates, taken while the window is entered. The ASSERT makes
    // sure the chosen point hits the master and not a member lying on top of it.
    const Rect frame = switch_window_frame(m), fa = switch_window_frame(a), fb = switch_window_frame(b);
    // A point of the master's frame outside its members, and one far from everything.
    Point on_master{SInt16(frame.top + 2), SInt16(frame.left + 2)};
    ASSERT_FALSE(PtInRect(on_master, &fa) || PtInRect(on_master, &fb));
    const Point away{SInt16(frame.bottom + 60), SInt16(frame.right + 60)};
    // Mouse events are posted in screen coordinates, so both points are converted once here.
    const Point on_master_global = window_point(window, on_master), away_global = window_point(window, away);
    leave_drawing_window();
    // Enters and leaves the window by itself, so it is called with the window already left.
    auto lit = [&](SInt16 object) {
        enter_drawing_window(window);
        const bool on = (object_record(object)->selection_state & kHoverHighlight) != 0;
        leave_drawing_window();
        return on;
    };

    make_tool_current(kToolDelete);
    post_mouse_move(on_master_global);
    run_loop_until_idle();
    event_loop_pass(); // the idle that follows the mouse
    enter_drawing_window(window);
    EXPECT_EQ(hover_object(), m);
    leave_drawing_window();
    EXPECT_TRUE(lit(m));
    EXPECT_TRUE(lit(a)) << "the members deleting the master takes away";
    EXPECT_TRUE(lit(b));

    post_mouse_move(away_global);
    run_loop_until_idle();
    event_loop_pass();
    for (SInt16 object : {m, a, b})
        EXPECT_FALSE(lit(object)) << object;

    // Gives the colour tool, number 19, the colour index 6 before it is made current. One click on
    // the master must then set that index on the members as well.
    set_tool_color_index(current_parts().play, 19, 6);
    make_tool_current(19);
    post_click(on_master_global);
    run_loop_until_idle();
    make_tool_current(kToolPointer);
    enter_drawing_window(window);
    for (SInt16 object : {m, a, b})
        EXPECT_EQ(object_record(object)->colour_index, 6) << object;
    leave_drawing_window();
}

} // namespace

namespace {

// Adds nothing to the fixture; it gives the saving test a suite name of its own.
class Saved_Switches : public Switches {};

// A switch group and its members come back from the saved document as they were.
TEST_F(Saved_Switches, AGroupSurvivesSavingAndReopening)
{
    const std::vector<SInt16> entities = {converter("0"), converter("1"), converter("0")};
    const SInt16 m = switch_group(entities);
    // By default the second member, with constant 1, would be on. Turning the third on makes the
    // saved state differ from the default, so a state worked out again on opening would be
    // noticed.
    toggle_switch(member_of(entities[2]));
    pulse_type(*switch_fields(member_of(entities[2]))) = 2.0;
    // The path is copied while the document is open, since it is needed after closing to open the
    // same file again.
    const std::string path = open_document().path;
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(save_document());
    set_document_change_state(1);
    close_open_document();
    ASSERT_EQ(open_document_file(path), noErr);
    run_loop_until_idle();
    ASSERT_TRUE(switch_fields(m)) << "the master is where it was";
    EXPECT_TRUE(is_switch_group(m));
    ASSERT_EQ(device_link_count_in(current_drawing_model(), m), 3);
    // The member is found again by way of the master's third link and the variable's map entry, so
    // both must have been restored, not just the switch object.
    const SInt16 third = device_of_variable(device_link_at(current_drawing_model(), m, 2).index).index;
    ASSERT_NE(switch_fields(third), nullptr) << "the Act's map still names the member";
    EXPECT_TRUE(on(third));
    EXPECT_EQ(pulse_type(*switch_fields(third)), 2.0);
    // The reference is compared with one built from the drawing model that is current now, so the
    // restored member has to point into the reopened document.
    EXPECT_TRUE(ref_equal(master(*switch_fields(third)), make_ref(current_drawing_model(), m)));
}

} // namespace
