// A slider placed, bound and dragged through the test driver on the population example: the
// run goes on during the drag and takes the new value from the next step; and the slider as it
// is drawn at 50 % and 100 %.
#include "tests/story/play/play_session.h"

#include "diagram/clipboard/undo_delete.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "diagram/tools/layer_switch.h"
#include "diagram/tools/tools.h"
#include "dialogs/definition/definition_hooks.h"
#include "dialogs/graphical/gf_page.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "engine/sensitivity/sense_allow.h"
#include "engine/sensitivity/sense_runs.h"
#include "interface/buttons/interface_support.h"
#include "interface/devices/sliders/device_faces.h"
#include "interface/devices/sliders/device_tracking.h"
#include "interface/devices/common/device_values.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/menu_states.h"
#include "shell/program/event_loop.h"
#include "shell/windows/document_windows.h"
#include "store/model/deletion.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/sense_setup.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"
#include "toolbox/testing/test_driver.h"

#include <vector>

namespace {

// The values the slider handed while stepping, with the step of each: the run asks again only
// after something changed, and keeps the answer in between.
struct Handed {
    SInt32 step;
    double value;
};
std::vector<Handed> g_stepping;

class Device_Driver : public Play_Session {
protected:
    void SetUp() override
    {
        Play_Session::SetUp();
        start_example("population.qrm");
        window = document_window(book(), 2);
        ASSERT_NE(window, nullptr);
        run_loop_until_idle();
        g_stepping.clear();
        device_services().slider_value_in = [](Drawing_Handle d, SInt16 o) {
            const double v = slider_value_in(d, o);
            if (g_run_clock.run_phase == kPhaseStepping)
                g_stepping.push_back(Handed{run_state().step_count, v});
            return v;
        };
    }
    void TearDown() override
    {
        if (run_state().state != kRunStopped)
            stop_run_command();
        make_tool_current(kToolPointer);
        Play_Session::TearDown();
    }

    // Places a slider with the slider tool and binds it to birth_rate.
    SInt16 place_bound_slider(Point local)
    {
        make_tool_current(29);
        post_click_in(window, local);
        run_loop_until_idle();
        make_tool_current(kToolPointer);
        enter_drawing_window(window);
        SInt16 found = -1;
        for (SInt16 i = 0; i < object_slot_end(); ++i)
            if (object_kind(i) == 'J')
                found = i;
        if (found >= 0 && !bind_device(found, entity_named("birth_rate")))
            found = -1;
        leave_drawing_window();
        return found;
    }
    Rect global(Rect r)
    {
        const Point a = window_point(window, Point{r.top, r.left});
        const Point b = window_point(window, Point{r.bottom, r.right});
        return Rect{a.v, a.h, b.v, b.h};
    }

    // The press on the slider's thumb and the point at `share` of its travel, found while the
    // drawing window is current, for a drag posted later.
    struct Drag {
        Point press, to;
    };
    Drag thumb_drag(SInt16 slider, int share)
    {
        enter_drawing_window(window);
        const Rect thumb = global(thumb_rect(slider)), track = global(track_rect(slider));
        leave_drawing_window();
        const Point press{SInt16((thumb.top + thumb.bottom) / 2), SInt16((thumb.left + thumb.right) / 2)};
        return Drag{press, Point{press.v, SInt16(track.left + share)}};
    }
    static void post_drag(const Drag &drag, int moves)
    {
        post_mouse_down(drag.press);
        for (int i = 0; i < moves; ++i)
            post_mouse_move(drag.to);
        post_mouse_up(drag.to);
    }

    // Runs for a few passes; with `drag_to` set, drags the slider's thumb to that share of its
    // travel on the way; then stops.
    void run_and_stop(SInt16 slider, int drag_to = -1)
    {
        const Drag drag = thumb_drag(slider, drag_to);
        current_run_specs()->run_flags |= kRunNoAutoPause;
        run_control().pacing_off = true;
        run_model();
        for (int i = 0; i < 12; ++i)
            event_loop_pass();
        ASSERT_EQ(run_state().state, kRunRunning);
        if (drag_to >= 0) {
            post_drag(drag, 5);
            for (int i = 0; i < 12; ++i)
                event_loop_pass();
        }
        stop_run_command();
        run_loop_until_idle();
        ASSERT_EQ(run_state().state, kRunStopped);
    }
    static bool restore_item_enabled(SInt16 item) { return item_enabled(loaded_menu(kRestoreMenu), item); }

    WindowPtr window = nullptr;
};

double euler(double rate, int steps, double p)
{
    for (int i = 0; i < steps; ++i)
        p += 0.25 * (p * rate - p / 60);
    return p;
}

TEST_F(Device_Driver, DraggingDuringARunChangesTheRateFromTheNextStep)
{
    const SInt16 slider = place_bound_slider(Point{380, 460});
    ASSERT_GE(slider, 0);
    const Drag drag = thumb_drag(slider, 6); // 6 % of the travel
    current_run_specs()->run_flags |= kRunNoAutoPause; // the run goes on while a device moves
    run_control().pacing_off = true;
    run_model();
    for (int i = 0; i < 20; ++i)
        event_loop_pass();
    ASSERT_EQ(run_state().state, kRunRunning);

    post_drag(drag, 5);
    for (int i = 0; i < 30; ++i)
        event_loop_pass();
    ASSERT_EQ(run_state().state, kRunRunning) << "the drag did not pause the run";
    stop_run_command();
    ASSERT_EQ(run_state().state, kRunStopped);

    enter_drawing_window(window);
    EXPECT_DOUBLE_EQ(device_value(*device_record(slider)), 0.06);
    EXPECT_EQ(user_changed(*device_record(slider)), 1);
    leave_drawing_window();
    ASSERT_FALSE(g_stepping.empty());
    size_t changed = 0;
    while (changed < g_stepping.size() && g_stepping[changed].value == 0.03)
        ++changed;
    ASSERT_GT(changed, 0u);
    ASSERT_LT(changed, g_stepping.size());
    for (size_t i = changed; i < g_stepping.size(); ++i)
        ASSERT_EQ(g_stepping[i].value, 0.06) << "ask " << i;
    EXPECT_LT(g_stepping.size(), 12u) << "asked again only after input";
    const SInt32 first = g_stepping.front().step;
    const int before = int(g_stepping[changed].step - first);
    const int steps = int(run_state().step_count - first) + 1; // from the first step asked to the last
    // The initial value and each step's value feed the next integration.
    const double expected = euler(0.06, steps - before - 1, euler(0.03, before + 1, 100));
    const double got = (*model_entity_handle(current_simulation_model(), entity_named("Population")))->value;
    EXPECT_NEAR(got, expected, 1e-12 * expected);
}

TEST_F(Device_Driver, ASliderAtHalfAndFullSize)
{
    const SInt16 slider = place_bound_slider(Point{380, 460});
    ASSERT_GE(slider, 0);
    enter_drawing_window(window);
    set_slider_value(current_drawing_model(), slider, 0.5);
    deselect_all();
    set_object_lock(slider, true); // new objects start locked; the triangle shows on an unlocked one
    leave_drawing_window();
    for (SInt16 zoom : {64, 128}) {
        enter_drawing_window(window);
        set_zoom(zoom);
        relayout_sliders();
        const Rect frame = device_frame(slider);
        if (zoom == 64) {
            EXPECT_EQ(frame.right - frame.left, 97 + 4);
            EXPECT_EQ(frame.bottom - frame.top, 19 + 4);
            EXPECT_EQ(track_rect(slider).right - track_rect(slider).left, 54);
        }
        const Rect area = global(frame);
        svc_inval_diagram_window();
        leave_drawing_window();
        run_loop_until_idle();
        expect_area_image(area, zoom == 64 ? "slider_zoom_64" : "slider_zoom_128");
    }
}

// Restore walks the Act's Panels and the process layer, where interface objects are placed.
TEST_F(Device_Driver, RestoreSlidersIsOfferedAfterADragAndPutsTheSliderBack)
{
    enter_drawing_window(window);
    layer_switch_action(kSwitchUp);
    const bool process_layer = current_drawing_model() == process_layer_drawing(current_parts().model);
    leave_drawing_window();
    run_loop_until_idle();
    ASSERT_TRUE(process_layer);
    const SInt16 slider = place_bound_slider(Point{380, 460});
    ASSERT_GE(slider, 0);
    run_and_stop(slider);
    EXPECT_FALSE(restore_item_enabled(kRestoreSliders)) << "nothing moved: Restore Sliders is dimmed";

    run_and_stop(slider, 6);
    enter_drawing_window(window);
    ASSERT_DOUBLE_EQ(device_value(*device_record(slider)), 0.06);
    leave_drawing_window();
    EXPECT_TRUE(restore_item_enabled(kRestoreSliders)) << "the run moved the slider";
    EXPECT_FALSE(restore_item_enabled(kRestoreKnobs)) << "no knob to put back";
    EXPECT_FALSE(restore_item_enabled(kRestoreSwitches));

    post_menu_choice(kRestoreMenu, kRestoreSliders);
    run_loop_until_idle();
    enter_drawing_window(window);
    EXPECT_DOUBLE_EQ(device_value(*device_record(slider)), 0.03) << "back to birth_rate's constant";
    EXPECT_EQ(user_changed(*device_record(slider)), 0);
    leave_drawing_window();
    EXPECT_FALSE(restore_item_enabled(kRestoreSliders)) << "dimmed again once restored";
}

// A drag while the model is stopped: the Restore menu offers the slider back at once (and the Run
// menu's items stay as they were).
TEST_F(Device_Driver, ADragWhileStoppedOffersRestoreSliders)
{
    enter_drawing_window(window);
    layer_switch_action(kSwitchUp);
    leave_drawing_window();
    run_loop_until_idle();
    const SInt16 slider = place_bound_slider(Point{380, 460});
    ASSERT_GE(slider, 0);
    ASSERT_FALSE(restore_item_enabled(kRestoreSliders));
    const bool separator_before = item_enabled(loaded_menu(kRunMenu), 7);
    post_drag(thumb_drag(slider, 6), 1);
    run_loop_until_idle();
    enter_drawing_window(window);
    EXPECT_DOUBLE_EQ(device_value(*device_record(slider)), 0.06);
    leave_drawing_window();
    EXPECT_TRUE(restore_item_enabled(kRestoreSliders)) << "the dragged slider can be put back";
    EXPECT_TRUE(restore_item_enabled(kRestoreAllItem));
    EXPECT_EQ(item_enabled(loaded_menu(kRunMenu), 7), separator_before) << "the Run menu is left alone";
}

std::vector<double> g_run_starts; // Population when each run of a set began

// A slider on birth_rate set to 0.05, and a set of two sensitivity runs of birth_rate 0.02 and
// 0.04: each run takes the set's value, so the runs end apart, at Population = 100 grown 400
// quarter steps by p += 0.25 (p rate - p / 60) with their own rates; the slider's 0.05 would make
// them end alike. A drag of the slider's thumb while the set runs is swallowed.
TEST_F(Device_Driver, SensitivityRunsTakeTheSetsValuesOverTheSlider)
{
    const SInt16 slider = place_bound_slider(Point{380, 460});
    ASSERT_GE(slider, 0);
    enter_drawing_window(window);
    set_slider_value(current_drawing_model(), slider, 0.05);
    leave_drawing_window();
    const Drag drag = thumb_drag(slider, 6);
    const SInt16 rate = entity_named("birth_rate");
    Sense_Setup_Handle setup = new_sense_setup();
    (*current_parts().script)->sense_setup = Handle(setup);
    (*setup)->run_count = 2;
    ASSERT_TRUE(add_sense_allow_row(setup, rate, kSenseEquation, false));
    ASSERT_TRUE(add_sense_entry(setup, rate, kSenseEquation, SInt16((*setup)->allow_count - 1)));
    sense_entry(setup, 0)->variation = kVariationTyped;
    Handle values = sense_entry_values(setup, 0);
    ASSERT_NE(values, nullptr);
    reinterpret_cast<double *>(*values)[0] = 0.02;
    reinterpret_cast<double *>(*values)[1] = 0.04;
    (*setup)->is_reset = 0;
    set_sensitivity_on(setup, true);
    g_run_starts.clear();
    set_sense_run_starter([] {
        g_run_starts.push_back((*model_entity_handle(current_simulation_model(), entity_named("Population")))->value);
        run_model();
    });
    current_run_specs()->run_flags |= kRunNoAutoPause; // a drag would let the run go on
    run_control().pacing_off = true;
    post_menu_choice(kRunMenu, kRunItem);
    bool dragged = false;
    for (int pass = 0; pass < 40000 && (run_state().state != kRunStopped || g_run_starts.size() < 2); ++pass) {
        event_loop_pass();
        if (!dragged && run_state().state == kRunRunning && g_run_starts.size() == 2) {
            dragged = true;
            post_drag(drag, 1);
        }
    }
    set_sense_run_starter(nullptr);
    ASSERT_EQ(run_state().state, kRunStopped);
    ASSERT_EQ(g_run_starts.size(), 2u);
    EXPECT_TRUE(dragged);
    const double first = euler(0.02, 400, 100), second = euler(0.04, 400, 100);
    const double got = (*model_entity_handle(current_simulation_model(), entity_named("Population")))->value;
    EXPECT_NEAR(g_run_starts[1], first, 1e-9 * first) << "the first run ends with its own rate";
    EXPECT_NEAR(got, second, 1e-9 * second) << "the second run ends with its own rate";
    enter_drawing_window(window);
    EXPECT_DOUBLE_EQ(device_value(*device_record(slider)), 0.05) << "the drag was swallowed";
    leave_drawing_window();
}

TEST_F(Device_Driver, PreferencesWaitForTheDocumentLock)
{
    auto prefs = reinterpret_cast<Play_Prefs_Handle>((*play())->prefs);
    auto book_prefs = reinterpret_cast<Book_Prefs_Handle>((*book())->prefs);
    ASSERT_TRUE(prefs && book_prefs);
    struct Case {
        bool locked;
        UInt32 mask;
        bool allowed;
    };
    for (const Case c : {Case{true, 0u, false}, Case{true, 1u, false}, Case{true, kAllLockBits, true},
                         Case{false, 0u, true}}) {
        (*prefs)->flag_word = c.locked ? UInt32(kPrefDocumentLock) : 0u;
        (*book_prefs)->permission_mask = c.mask;
        menus_for_open_document();
        EXPECT_EQ(item_enabled(loaded_menu(kFileMenu), kPreferencesItem), c.allowed)
            << "locked " << c.locked << ", mask " << c.mask;
        // A run that stops gives the File menu back as the lock allows it.
        current_run_specs()->run_flags |= kRunNoAutoPause;
        run_control().pacing_off = true;
        run_model();
        for (int i = 0; i < 6; ++i)
            event_loop_pass();
        ASSERT_EQ(run_state().state, kRunRunning);
        EXPECT_FALSE(item_enabled(loaded_menu(kFileMenu), kPreferencesItem)) << "never while running";
        stop_run_command();
        run_loop_until_idle();
        EXPECT_EQ(item_enabled(loaded_menu(kFileMenu), kPreferencesItem), c.allowed)
            << "after a run: locked " << c.locked << ", mask " << c.mask;
    }
    (*prefs)->flag_word = 0;
}

} // namespace

// What the definition dialogs and the graph page learn of a variable's device from the start-up's
// tables: the kind that drives it, whether it is a controlled constant, and the links a variable
// that turned varying loses (a knob's) or keeps (a slider's).
TEST_F(Device_Driver, TheDefinitionAndGraphPagesSeeTheDeviceThatDrivesAVariable)
{
    enter_drawing_window(window);
    layer_switch_action(kSwitchUp);
    leave_drawing_window();
    run_loop_until_idle();
    const SInt16 slider = place_bound_slider(Point{380, 460});
    ASSERT_GE(slider, 0);
    enter_drawing_window(window);
    const SInt16 knob = place_knob_at(Point{380, 300});
    const SInt16 rate = entity_named("birth_rate"), lifetime = entity_named("lifetime");
    const SInt16 population = entity_named("Population");
    ASSERT_GE(knob, 0);
    ASSERT_TRUE(bind_device(knob, lifetime));

    const Gf_Page_Seams &page = gf_page_seams();
    ASSERT_NE(page.linked_object_kind, nullptr);
    EXPECT_EQ(page.linked_object_kind(rate), 'J');
    EXPECT_EQ(page.linked_object_kind(lifetime), '@');
    EXPECT_EQ(page.linked_object_kind(population), 0);
    EXPECT_TRUE(hook_entity_controlled_and_constant(rate));
    EXPECT_FALSE(hook_entity_controlled_and_constant(population));

    hook_drop_varying_device_link(rate);
    EXPECT_EQ(page.linked_object_kind(rate), 'J') << "a slider keeps its variable";
    hook_drop_varying_device_link(lifetime);
    EXPECT_EQ(page.linked_object_kind(lifetime), 0) << "a knob lets a varying variable go";
    EXPECT_FALSE(hook_entity_controlled_and_constant(lifetime));

    page.remove_entity_object_link(rate);
    EXPECT_EQ(page.linked_object_kind(rate), 0);
    EXPECT_FALSE(hook_entity_controlled_and_constant(rate));
    EXPECT_EQ(object_kind(slider), 'J') << "the object itself stays";
    leave_drawing_window();
}

// A deleted slider brought back by Undo drives its variable again.
TEST_F(Device_Driver, AnUndoneDeletionGivesTheSliderItsVariableBack)
{
    enter_drawing_window(window);
    layer_switch_action(kSwitchUp);
    leave_drawing_window();
    run_loop_until_idle();
    const SInt16 slider = place_bound_slider(Point{380, 460});
    ASSERT_GE(slider, 0);
    enter_drawing_window(window);
    const SInt16 rate = entity_named("birth_rate");
    const Gf_Page_Seams &page = gf_page_seams();
    ASSERT_EQ(page.linked_object_kind(rate), 'J');
    ASSERT_TRUE(delete_diagram_object(slider));
    EXPECT_EQ(page.linked_object_kind(rate), 0) << "the deleted slider lets go";
    undo_delete();
    ASSERT_EQ(object_kind(slider), 'J');
    EXPECT_EQ(page.linked_object_kind(rate), 'J') << "the restored slider drives birth_rate again";
    EXPECT_TRUE(hook_entity_controlled_and_constant(rate));
    leave_drawing_window();
}
