/*
 * Drives a simulation run through stopped, running and paused, for the interactive program and for
 * headless runs. A start passes the prerun checks, builds the run order, prepares pads and
 * histories, and evaluates the initial values. After that each idle call makes at most one step,
 * pauses, or stops at the end time. An evaluation never ends the run itself: it leaves a request
 * or a flag that check_stop_request acts on. The controls here share g_control, the run state and
 * the run clock, and a paused run may owe a time point that resuming or stopping must record
 * first.
 */
#include "engine/run/run_control.h"

#include "engine/discrete/discrete_stocks.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/run_plan.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "engine/run/prerun_checks.h"
#include "engine/run/run_export.h"
#include "engine/sensitivity/sense_runs.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr SInt16 kRunTool = 9;
constexpr UInt32 kWatchDelayTicks = 40;
constexpr UInt32 kDeviceRefreshTicks = 6;
constexpr UInt32 kQuietTicks = 90;

Run_Control g_control;
// The entity the last refused start blamed, -1 when none; start_or_resume clears it before the
// checks.
SInt16 g_problem_entity = -1;
std::string g_folder;
std::string g_document;
bool g_completing_stop = false; // stop_run is recording the pending point of a paused run
bool g_stop_deferred = false;   // an evaluation asked to stop (after its own alert)

Model_Handle current_model()
{
    Simulation_Handle sim = current_simulation_model();
    return sim ? (*sim)->model : nullptr;
}

Drawing_Handle model_layer()
{
    return model_layer_drawing(current_model());
}

Draw_Specs *layer_specs()
{
    Draw_Specs_Handle specs = drawing_specs(model_layer());
    return specs ? *specs : nullptr;
}

SInt32 layer_draw_flags()
{
    Draw_Specs *d = layer_specs();
    return d ? d->draw_flags : 0;
}

bool check_state_set()
{
    Draw_Specs *d = layer_specs();
    return d && d->check_state;
}

// Only the exact value 1 turns an animation kind on; one kind is enough.
bool animation_on()
{
    Draw_Specs *d = layer_specs();
    return d && (d->anim_stock == 1 || d->anim_flow == 1 || d->anim_conv == 1);
}

// The exact opposite of stop_requested: a request counts only while the model layer's
// kDrawKeepRunning flag is off.
bool no_stop_pending()
{
    return g_control.stop_request_entity == -1 || (layer_draw_flags() & kDrawKeepRunning);
}

// Makes the model layer current for the scope when there is one.
struct Model_Layer_Scope {
    // Remembers whether the push succeeded, so the destructor never pops a layer that this scope
    // did not push.
    bool pushed = false;
    Model_Layer_Scope()
    {
        if (Drawing_Handle layer = model_layer())
            pushed = push_drawing_model(layer);
    }
    ~Model_Layer_Scope()
    {
        if (pushed)
            pop_drawing_model();
    }
    // A copy would pop the same layer a second time, so copying is ruled out.
    Model_Layer_Scope(const Model_Layer_Scope &) = delete;
    Model_Layer_Scope &operator=(const Model_Layer_Scope &) = delete;
};

// The watch cursor of long operations: shown once more than 40 ticks have passed.
struct Watch {
    UInt32 start = TickCount();
    void check() const
    {
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to
        // 0x00000020 is 48 ticks, which is over 40.
        if (UInt32(TickCount() - start) > kWatchDelayTicks)
            shell_services().set_watch_cursor(true);
    }
};

void arrow_cursor()
{
    shell_services().set_watch_cursor(false);
}

void mask_float_exceptions()
{
    // Faults give infinities and NaNs, never traps; the rounding mode stays as it is.
    std::fenv_t env;
    // The saved environment is dropped on purpose: restoring it would bring the traps back, and
    // the non-stop mode has to last for the steps that follow.
    std::feholdexcept(&env);
}

// Service hooks may be null when nobody installed them; such a call is skipped, and any result of
// the hook is dropped.
template <typename F, typename... A> void call(F f, A... args)
{
    if (f)
        f(args...);
}

// Like call, but for hooks with an answer: the fallback stands in for a null hook and its type
// fixes the return type, so callers cast it, as in SInt32(0).
template <typename R, typename F, typename... A> R ask(F f, R otherwise, A... args)
{
    return f ? f(args...) : otherwise;
}

void menus(SInt16 stage)
{
    call(shell_extras().run_state_menus, stage);
}

bool poster_window_open()
{
    return ask(presentation_services().poster_window_open, false);
}

void refresh_poster_if_open()
{
    if (poster_window_open())
        call(presentation_services().refresh_poster_window);
}

void refresh_interface_objects()
{
    // Stamped here for every refresh, whoever asks for it, so the throttle in post_step_updates
    // counts from the latest one.
    g_control.last_device_refresh_tick = TickCount();
    call(story_services().refresh_interface_objects, current_parts().act);
}

template <typename F> void each_entity(F body)
{
    Simulation_Handle model = current_simulation_model();
    // The walk ends on a negative index as well as at the end, and an index without a record is
    // passed over.
    for (SInt16 e = first_entity_index(model); e >= 0 && e < entity_index_end(model); e = next_entity_index(model, e))
        if (Entity_Handle h = entity_at(e))
            body(**h);
}

// Every valid entity's running range follows its value: through the plan's arrays when the plan
// keeps the values, else on the records.
void track_ranges()
{
    // A true result means the plan has already updated its own arrays, so the records are left
    // alone.
    if (plan_track_ranges(current_run_plan()))
        return;
    each_entity([](entity_struct &x) {
        // One branch is enough because start_run sets low and high to the same value, so low never
        // exceeds high. A NaN fails both comparisons and leaves the range as it was.
        if (x.value < x.stat_values[kStatRunningLow])
            x.stat_values[kStatRunningLow] = x.value;
        else if (x.value > x.stat_values[kStatRunningHigh])
            x.stat_values[kStatRunningHigh] = x.value;
    });
}

// The nearest whole number of steps in the pause interval.
SInt32 pause_steps(const Run_Specs &specs)
{
    // A pause interval of 1 with dt 0.4 gives 2.5 + 0.5 = 3 steps; 0.1 with dt 0.25 gives 0.9, cut
    // to 0 and raised to 1 below. The negated test also turns a NaN into 1, so the countdown
    // always starts at 1 or more.
    double q = std::trunc(specs.pause_interval / specs.dt + 0.5);
    if (!(q >= 1))
        return 1;
    return q > 2147483647.0 ? 2147483647 : SInt32(q);
}

void set_pacing(const Run_Specs &specs)
{
    // A countdown of -1 means no automatic pause. Sensitivity runs never pause by themselves,
    // since each must go on to the next.
    if (specs.pause_interval == plus_infinity_core() || sensitivity_on() || (specs.run_flags & kRunNoAutoPause))
        g_control.pause_countdown = -1;
    else
        g_control.pause_countdown = pause_steps(specs);
    // One tick counts as 17 ms.
    double ticks = std::trunc(seconds_per_time(current_parts().play) * specs.dt * 1000 * 0.058823529411764705 + 0.5);
    // With one second per time unit and dt 0.25, 250 ms * 0.0588 + 0.5 is about 15.2, so 15 ticks
    // lie between steps. An interval of 0 lets every idle call step; a NaN ends up there too.
    if (g_control.pacing_off || !(ticks > 0))
        g_control.step_interval_ticks = 0;
    else
        g_control.step_interval_ticks = ticks > 2147483647.0 ? 2147483647 : SInt32(ticks);
}

void post_step_updates(bool first)
{
    Run_Specs *specs = current_run_specs();
    if (!specs)
        return;
    if (g_control.animate_diagram == 1) {
        Model_Layer_Scope layer;
        if (animation_on())
            call(drawing_services().run_redraw_model_diagram, first, g_control.has_unsectored_containers);
    }
    if (g_control.graphs_active)
        call(pad_services().update_graphs_for_step);
    if (g_control.tables_active)
        call(pad_services().update_tables_for_step);
    // The specs are fetched again because the drawing and pad hooks have run since the first look.
    specs = current_run_specs();
    if (!specs)
        return;
    const double dt = specs->dt, t = g_run_clock.sim_time;
    // Outside a free run the objects are refreshed on each call. In a free run more than 6 ticks
    // must have passed, and with kRunUnitRefresh the time must also be in the first step of a
    // unit: with dt 0.25, t = 3.0 passes and t = 3.25 does not.
    bool refresh = run_state().state != kRunRunning || g_control.step_interval_ticks > 0 ||
                   (UInt32(TickCount() - g_control.last_device_refresh_tick) > kDeviceRefreshTicks &&
                    (!(specs->run_flags & kRunUnitRefresh) || std::fmod(t, 1.0) < dt));
    if (refresh)
        refresh_interface_objects();
    if (specs->stop_time + dt / 2 > t)
        noop_hook();
}

// Alert 911: the entity's display name directly followed by string list 1000 item 64.
void alert_invalid_value(SInt16 entity)
{
    char name[70];
    svc_entity_display_name(entity, name, sizeof name);
    Str255 tail;
    store_string(tail, 1000, 64);
    Str255 text;
    // The result is a length-prefixed string of at most 255 characters: the name goes in first,
    // the tail gets the room left, and byte 0 takes the total. A 5-character name with a
    // 20-character tail stores 25.
    std::size_t n = std::min<std::size_t>(std::strlen(name), 255);
    std::memcpy(text + 1, name, n);
    std::size_t m = std::min<std::size_t>(tail[0], 255 - n);
    std::memcpy(text + 1 + n, tail + 1, m);
    text[0] = UInt8(n + m);
    show_message_alert(kStopAlert, text);
}

void set_run_ended()
{
    if (Run_Specs *specs = current_run_specs())
        specs->run_flags |= kRunEnded;
}

// The end of a run asked for by a command or an invalid value: a set of sensitivity runs ends
// with it (its saved definitions are restored by stop_run).
void stop_whole_run()
{
    // stop_run does not set the ended flag, so it is set after it on both paths.
    if (!sensitivity_on()) {
        stop_run();
        set_run_ended();
        return;
    }
    // Moving the counter to the last run makes stop_run finish the set instead of starting the
    // next run. In run 2 of 5 the counter becomes 5, so the "more runs left" test fails and the
    // definitions are restored. The counter goes to 0 only after that.
    set_sense_next_run(sense_run_count());
    stop_run();
    set_run_ended();
    set_sense_next_run(0);
}

// With copy the graph range is replaced by the last run's range; otherwise it only grows to
// include it. A graph range of 0 to 10 and a run of 5 to 20 give 5 to 20 with copy and 0 to 20
// without.
void widen(entity_struct &x, bool copy)
{
    if (copy) {
        x.stat_values[kStatGraphHigh] = x.stat_values[kStatLastRunHigh];
        x.stat_values[kStatGraphLow] = x.stat_values[kStatLastRunLow];
        return;
    }
    x.stat_values[kStatGraphHigh] = std::max(x.stat_values[kStatGraphHigh], x.stat_values[kStatLastRunHigh]);
    x.stat_values[kStatGraphLow] = std::min(x.stat_values[kStatGraphLow], x.stat_values[kStatLastRunLow]);
}

// Passed by stop_run to each_multi_run_graph. The first curve of a graph starts its scale afresh
// and later curves widen it; the paired entity is always widened. It reads the last-run range,
// which must be stored before.
void widen_graph_scales(SInt16 first, SInt16 curve_count, SInt16 paired)
{
    if (Entity_Handle h = entity_at(first))
        widen(**h, curve_count == 1);
    if (Entity_Handle h = entity_at(paired))
        widen(**h, false);
}

// Stops the run at once (after an invalid value or a stop asked during the step).
void end_run_now()
{
    if (g_completing_stop) // the stop of a paused run is already under way
        return;
    // stop_run evaluates the pending point of a paused run. Here the stop comes out of an
    // evaluation, so the state is put back to running to keep stop_run from stepping again.
    if (run_state().state == kRunPaused)
        run_state().state = kRunRunning;
    stop_whole_run();
    run_state().state = kRunStopped;
}

// A stop asked from inside an evaluation waits for the end of the step (or of the initial
// values): the final pass evaluates again, and the evaluator is not re-entrant.
bool take_deferred_stop()
{
    if (!g_stop_deferred)
        return false;
    // The flag goes down before the stop, so a check reached from within the stop does not take
    // the same request twice.
    g_stop_deferred = false;
    end_run_now();
    return true;
}

// The start of a run (state stopped); false when the run order could not be built.
bool start_run()
{
    Watch watch;
    Editing_Services &edit = editing_services();
    if (ask(edit.current_tool, kRunTool) != kRunTool)
        call(edit.select_tool, kRunTool);
    watch.check();
    call(edit.deselect_all);
    watch.check();
    {
        Model_Layer_Scope layer;
        set_pref_flag_7(current_parts().play, false);
        call(story_services().reset_button_conditions, SInt16(2));
        // Nothing has been switched to running yet, so a failure only has to close the pass and
        // locate the problem.
        if (!build_run_order(true)) {
            Str255 text;
            store_string(text, 1001, check_state_set() ? 34 : 1);
            show_message_alert(kStopAlert, text);
            finish_run_pass();
            g_problem_entity = run_order_state().loop_entity;
            Model_Handle model = current_model();
            // The entity that closes the loop is turned into an object of the model layer; without
            // a model, an entity or a used slot the index stays -1.
            SInt16 object = model && g_problem_entity >= 0 ? entity_to_object_index(model, g_problem_entity) : -1;
            g_control.problem_index = object_slot_used(model_layer_drawing(model), object) ? object : -1;
            if (!check_state_set())
                call(settings_services().goto_entity_in_view, SInt16(3), SInt16(g_control.problem_index));
            return false;
        }
        Sector_Specs_Handle sectors = current_sector_specs();
        if (sector_run_on(sectors) && sector_run_set_empty(sectors)) {
            Str255 text;
            store_string(text, 1000, 67);
            show_message_alert(kStopAlert, text);
        }
        // In a sensitivity set the names are sorted only for run 1; later runs reuse that order.
        if (((layer_draw_flags() & kDrawStoryOn) || sector_run_on(sectors)) && (!sensitivity_on() || sense_next_run() == 1))
            call(settings_services().ensure_sorted_entity_names, false);
        run_state().state = kRunRunning;
        menus(kRunMenusRunning);
        call(shell_extras().hide_colour_palette);
        watch.check();
        call(shell_extras().mark_document_changed);
    }
    g_control.tables_active = ask(pad_services().prepare_tables_for_run, false);
    watch.check();
    if (!prepare_run_histories()) {
        // No room for the run's stored values: the run does not start.
        run_state().state = kRunStopped;
        menus(kRunMenusStopped1);
        menus(kRunMenusStopped2);
        shell_services().reset_menu_bar();
        menus(kRunMenusStopped3);
        call(shell_extras().redraw_menu_bar);
        Str255 text;
        store_string(text, 3000, 7);
        show_message_alert(kStopAlert, text);
        return false;
    }
    watch.check();
    g_control.graphs_active = ask(pad_services().prepare_graphs_for_run, false, SInt16(2));
    watch.check();

    // A second scope, because the first one closed before the pads and histories were prepared. It
    // lasts to the end of the start.
    Model_Layer_Scope layer;
    export_run_data(g_folder.c_str(), g_document.c_str());
    Run_Specs *specs = current_run_specs();
    g_run_clock.sim_time = specs->start_time;
    // Needs the pacing_off switch to be set already, which is why start_headless_run sets it
    // before starting.
    set_pacing(*specs);
    shell_services().reset_menu_bar();
    g_control.animate_diagram = 0;
    if (animation_on()) {
        g_control.animate_diagram = 1;
        // The animation scale comes from the user's range when range_mode is not 0, else from the
        // last run's range.
        each_entity([](entity_struct &x) {
            bool user = x.range_mode != 0;
            x.stat_values[kStatAnimHigh] = x.stat_values[user ? kStatUserHigh : kStatLastRunHigh];
            x.stat_values[kStatAnimLow] = x.stat_values[user ? kStatUserLow : kStatLastRunLow];
        });
    }
    // Requests left from an earlier run must be cleared before initialise_run, which evaluates the
    // model and may raise new ones. Cleared after it, a stop asked by the initial values would be
    // lost.
    request_stop(-1);
    g_stop_deferred = false;
    clear_discrete_failure();
    reset_evaluator_alerts();
    g_run_clock.pause_pending = 0;
    g_control.rows_between_steps_done = false;
    initialise_run();
    call(device_services().collect_sliders);
    call(device_services().reset_slider_change_counts);
    watch.check();
    flush_run_histories(); // the ranges start on the records, which the plan then reads
    // Low and high both start at the initial value, which track_ranges relies on.
    each_entity([](entity_struct &x) { x.stat_values[kStatRunningHigh] = x.stat_values[kStatRunningLow] = x.value; });
    // An invalid initial value ends the run here, yet start_run still returns true: false is kept
    // for a run that could not be set up.
    if (stop_requested()) {
        alert_invalid_value(g_control.stop_request_entity);
        if (run_state().state == kRunPaused)
            run_state().state = kRunRunning;
        stop_whole_run();
        run_state().state = kRunStopped;
    } else {
        take_deferred_stop();
    }
    g_control.has_unsectored_containers = ask(settings_services().unsectored_container_count, SInt32(0)) > 0;
    if (no_stop_pending())
        post_step_updates(true);
    call(edit.track_mouse_hover);
    arrow_cursor();
    return true;
}

// A paused run goes on: the paused time point is recorded with the inputs as they are now.
void resume_run()
{
    call(shell_extras().mark_document_changed);
    // A slider changed beyond its limit keeps the run paused: the view goes to its place and
    // nothing is stepped. run_headless_to_end recognises this by the state still being paused.
    if (Handle place = ask(presentation_services().slider_change_limit_place, Handle(nullptr))) {
        call(presentation_services().goto_place, place);
        return;
    }
    call(device_services().rewind_limited_sliders);
    Model_Layer_Scope layer;
    if (animation_on())
        g_control.animate_diagram = 1;
    menus(kRunMenusResumeBefore);
    step_model(true);
    // With a stop request pending, the function leaves before the state is set back to running.
    if (!no_stop_pending())
        return;
    call(pad_services().refresh_pending_table_rows);
    call(pad_services().update_graphs_for_step);
    refresh_interface_objects();
    track_ranges();
    g_run_clock.pause_pending = 0;
    if (g_control.animate_diagram == 1 && animation_on())
        call(drawing_services().run_redraw_model_diagram, true, g_control.has_unsectored_containers);
    run_state().state = kRunRunning;
    menus(kRunMenusResumeAfter);
}

// run_model; false when a check refused the run.
bool start_or_resume()
{
    mask_float_exceptions();
    refresh_poster_if_open();
    g_problem_entity = -1;
    SInt16 entity = -1;
    SInt32 object = -1;
    // Refusing a resume leaves the run paused, with the entity and object at fault kept for the
    // caller to show.
    if (!prerun_checks(&entity, run_state().state == kRunPaused, &object)) {
        g_problem_entity = entity;
        g_control.problem_index = object;
        return false;
    }
    Run_Specs *specs = current_run_specs();
    if (!specs)
        return false;
    specs->run_flags &= ~kRunFlag1;
    switch (run_state().state) {
    // A run command during a run changes nothing but the palette buttons and counts as success.
    case kRunRunning:
        shell_services().set_palette_button(2, false);
        shell_services().set_palette_button(3, false);
        return true;
    case kRunPaused:
        resume_run();
        return true;
    default:
        return start_run();
    }
}

} // namespace

Run_Control &run_control()
{
    return g_control;
}

void set_run_document(const char *folder, const char *document_name)
{
    // Both names are copied, so the caller's buffers need not outlive the call; null becomes an
    // empty name. They are used when the run's data is next exported.
    g_folder = folder ? folder : "";
    g_document = document_name ? document_name : "";
}

void noop_hook() {}

// Called repeatedly while the program idles. While running it makes one step when the pacing
// interval has passed, otherwise uses the wait to fill table rows. Outside a run it serves the
// name editor and the mouse.
void run_idle_step()
{
    Shell_Services &shell = shell_services();
    Shell_Window front = shell.front_document_window();
    if (front && run_state().state != kRunRunning) {
        // The caret of the in-place name editor blinks while nothing runs.
        auto drawing = static_cast<Drawing_Handle>(shell.drawing_window_model(front));
        Draw_Specs_Handle specs = drawing_specs(drawing);
        if (specs && (*specs)->active_object != -1)
            call(editing_services().blink_name_editor, drawing, (*specs)->active_object);
    }
    if (run_state().state != kRunRunning) {
        call(editing_services().track_mouse_hover);
    } else if (Run_Specs *specs = current_run_specs()) {
        const double dt = specs->dt, stop = specs->stop_time;
        const double t = g_run_clock.sim_time;
        const UInt32 now = TickCount();
        if (UInt32(now - g_control.last_step_tick) >= UInt32(g_control.step_interval_ticks)) {
            g_control.rows_between_steps_done = false;
            // The half step absorbs rounding in the accumulated time. With stop 10 and dt 0.25, t
            // = 9.75 still steps because 10 < 10.125, while t = 10 gives 10.25 and the run stops.
            if (t + dt < stop + dt / 2) {
                g_control.last_step_tick = now;
                bool step_here = true;
                if (g_control.pause_countdown != -1) {
                    --g_control.pause_countdown;
                    // No automatic pause falls on the last step: with stop 10 and dt 0.25, t = 9.5
                    // may pause (9.75 < 9.875) but t = 9.75 may not, and takes its step normally.
                    if (g_control.pause_countdown == 0 && t + dt < stop - dt / 2) {
                        g_control.pause_countdown = pause_steps(*specs);
                        g_run_clock.pause_pending = 1; // the pause performs the step
                        step_here = false;
                    }
                }
                if (step_here) {
                    Model_Layer_Scope layer;
                    step_model(false);
                    // The step itself can end the run, so the state is looked at again before the
                    // display is updated.
                    if (no_stop_pending() && run_state().state != kRunStopped)
                        post_step_updates(false);
                }
                // The flag may also be raised during the step. Only the value 1 asks pause_run for
                // a step; another nonzero value pauses at the point already reached.
                if (g_run_clock.pause_pending != 0)
                    pause_run(g_run_clock.pause_pending == 1, false);
                // The step or the pause may have changed the model's state, so the specs are read
                // anew. The range test allows the same half step past the stop time.
                specs = current_run_specs();
                if (specs && specs->stop_time + dt / 2 > g_run_clock.sim_time && specs->entity_slot_count > 0)
                    track_ranges();
            } else {
                stop_run();
                set_run_ended();
            }
        } else if (!g_control.rows_between_steps_done && t + dt < stop - dt / 2) {
            // Done once per waiting interval; the next step lowers the flag again.
            g_control.rows_between_steps_done = true;
            call(pad_services().add_pending_table_rows);
            call(pad_services().refresh_pending_table_rows);
        }
    }
    call(presentation_services().close_finished_button_movie);
    if (poster_window_open())
        call(presentation_services().poster_window_idle);
    // After 90 ticks without activity the program is marked quiet. A playing movie or a help
    // window in front counts as activity and restarts the wait.
    if (run_state().state != kRunRunning && !g_control.quiet &&
        UInt32(TickCount() - g_control.activity_tick) >= kQuietTicks) {
        if (ask(story_services().movie_playing, false) || ask(shell_extras().help_window_in_front, false)) {
            UInt32 now = TickCount();
            if (SInt32(now - g_control.activity_tick) > 0)
                g_control.activity_tick = now;
        } else {
            g_control.quiet = true;
        }
    }
}

void run_model()
{
    start_or_resume();
}

// complete_step makes the pause carry out the step that was due; count_pause charges that step to
// the automatic pause countdown. The idle loop passes false for the second, having counted
// already. On a paused run only the palette buttons change.
void pause_run(bool complete_step, bool count_pause)
{
    Run_State &rs = run_state();
    if (rs.state == kRunRunning) {
        call(story_services().sync_movies_to_values);
        // Set before the step, so post_step_updates sees a run that is not running and refreshes
        // the interface objects without throttling.
        rs.state = kRunPaused;
        if (complete_step) {
            // The step's new time point is recorded when the run resumes or stops.
            g_run_clock.pause_pending = 1;
            Model_Layer_Scope layer;
            step_model(false);
            if (rs.state == kRunStopped) { // the step ended the run
                shell_services().setup_page_grid(false);
                return;
            }
            if (no_stop_pending())
                post_step_updates(false);
        } else {
            refresh_interface_objects();
        }
        Run_Specs *specs = current_run_specs();
        // A countdown of 4 drops to 3 here; one that reaches 0 starts again at the full interval
        // instead of pausing twice in a row.
        if (count_pause && g_control.pause_countdown != -1 && specs) {
            --g_control.pause_countdown;
            if (g_control.pause_countdown == 0)
                g_control.pause_countdown = pause_steps(*specs);
        }
        call(pad_services().add_pending_table_rows);
        call(device_services().record_limited_slider_values);
        call(shell_extras().post_dde_advise);
        noop_hook();
        menus(kRunMenusPaused);
        if (!pref_flag_5(current_parts().play) && !sensitivity_on())
            call(presentation_services().pause_poster_window);
    } else if (rs.state == kRunPaused) {
        shell_services().set_palette_button(1, false);
        shell_services().set_palette_button(2, true);
    }
    shell_services().setup_page_grid(false);
}

// Records the pending point if paused, closes the pass, stores the run's ranges, then either
// starts the next sensitivity run or winds up. The return value of nothing else tells the caller a
// new run has begun: the state does.
void stop_run()
{
    Watch watch;
    Run_State &rs = run_state();
    if (rs.state == kRunStopped) {
        g_run_clock.pause_pending = 0;
        shell_services().setup_page_grid(false);
        return;
    }
    if (rs.state == kRunRunning) {
        call(story_services().sync_movies_to_values);
        refresh_poster_if_open();
        shell_services().select_window_in_layer(shell_services().front_document_window());
    }
    call(story_services().stop_all_movies);
    watch.check();
    menus(kRunMenusStopped1);
    refresh_poster_if_open();
    if (rs.state == kRunPaused) {
        // A request raised while completing the step only alerts: the run is ending already.
        g_completing_stop = true;
        step_model(true);
        g_completing_stop = false;
        watch.check();
        call(pad_services().refresh_pending_table_rows);
        call(pad_services().update_graphs_for_step);
    }
    watch.check();
    // Stopped before the final pass, so a nested stop_run returns early instead of ending the run
    // twice.
    rs.state = kRunStopped;
    finish_run_pass();
    watch.check();
    // The ranges of this run become the last-run ranges only after the final pass, and before the
    // graph scales below are built from them.
    each_entity([](entity_struct &x) {
        x.stat_values[kStatLastRunHigh] = x.stat_values[kStatRunningHigh];
        x.stat_values[kStatLastRunLow] = x.stat_values[kStatRunningLow];
    });
    call(pad_services().each_multi_run_graph, widen_graph_scales);
    watch.check();
    refresh_interface_objects();
    call(story_services().check_button_conditions);
    watch.check();
    call(device_services().drop_limited_sliders);
    call(story_services().clear_act_transient_state);
    call(pad_services().finish_pads_after_run);
    watch.check();
    call(shell_extras().post_dde_advise);
    menus(kRunMenusStopped2);
    const bool set_on = sensitivity_on();
    const bool writing = run_flag_6(current_simulation_model());
    // The menus are reset and the run counted only without a set or at its last run, so a
    // completed set of 5 adds 1 to completed_runs.
    if (!set_on || sense_next_run() == sense_run_count()) {
        noop_hook();
        shell_services().reset_menu_bar();
        menus(kRunMenusStopped3);
        call(shell_extras().redraw_menu_bar);
        if (Run_Specs *specs = current_run_specs())
            ++specs->completed_runs;
    }
    if (set_on && sense_next_run() <= sense_run_count()) {
        if (writing)
            close_run_data();
        // The data was closed just above, once per run of the set. The next run starts from inside
        // this call, so the final clean-up is left to the stop of the last run.
        if (sense_next_run() < sense_run_count()) {
            arrow_cursor();
            start_next_sensitivity_run();
            return;
        }
        restore_sense_definitions();
    } else if (!set_on && writing) {
        close_run_data();
    }
    g_run_clock.pause_pending = 0;
    shell_services().setup_page_grid(false);
    arrow_cursor();
}

void stop_run_command()
{
    stop_whole_run();
}

// Puts a saved run back as paused at the given time without evaluating the initial values. When
// the order cannot be built, the run state is left unchanged.
void resume_saved_run(double time, SInt32 plot_position)
{
    mask_float_exceptions();
    Watch watch;
    Editing_Services &edit = editing_services();
    if (ask(edit.current_tool, kRunTool) != kRunTool)
        call(edit.select_tool, kRunTool);
    Model_Layer_Scope layer;
    // The per-run scratch (Runge-Kutta stages, cycle-time statistics) is made here too: the
    // steps after the resume need it as much as those of a fresh run.
    if (!build_run_order(true)) {
        finish_run_pass();
        return;
    }
    menus(kRunMenusRunning);
    watch.check();
    g_control.tables_active = ask(pad_services().document_has_table_pad, false);
    g_control.graphs_active = ask(pad_services().any_graph_page, false);
    Run_Specs *specs = current_run_specs();
    g_run_clock.sim_time = time;
    if (specs && specs->dt > 0) {
        // A time of 2.5 with start 0 and dt 0.25 is step 10. Negative, NaN or oversized results
        // give 0.
        double steps = std::round((time - specs->start_time) / specs->dt);
        run_state().step_count = steps > 0 && steps < 2147483647.0 ? SInt32(steps) : 0;
    }
    call(pad_services().set_graph_plot_position, plot_position);
    run_state().state = kRunPaused;
    // This phase holds only while the displays are drawn from the restored values; afterwards the
    // clock goes to the stepping phase, ready for run_model.
    g_run_clock.run_phase = kPhaseResumed;
    // The step saved paused stands at its last substep: completing it when the run goes on
    // evaluates the rest of the order there, as it would have before the save.
    g_run_clock.substep = final_substep();
    set_step_period();
    if (specs)
        set_pacing(*specs);
    g_control.animate_diagram = animation_on() ? 1 : 0;
    menus(kRunMenusPaused);
    shell_services().reset_menu_bar();
    g_control.has_unsectored_containers = ask(settings_services().unsectored_container_count, SInt32(0)) > 0;
    if (no_stop_pending())
        post_step_updates(true);
    g_run_clock.run_phase = kPhaseStepping;
    export_run_data(g_folder.c_str(), g_document.c_str());
    arrow_cursor();
}

bool run_button_click(Point where)
{
    Rect port;
    if (!ask(shell_extras().run_palette_rect, false, &port))
        return false;
    const SInt16 top = SInt16(port.top + 25), left = SInt16(port.left + 10);
    // The edges are half open: a palette at top 100, left 50 takes clicks at v 125 to 144 and h 60
    // to 169. True means the click was used; in a stopped state it never is.
    bool inside = where.v >= top && where.v < top + 20 && where.h >= left && where.h < left + 110;
    if (!inside || run_state().state == kRunStopped)
        return false;
    if (run_state().state == kRunRunning)
        pause_run(true, true);
    else
        run_model();
    return true;
}

bool model_can_run()
{
    const Run_Specs *specs = current_run_specs();
    return specs && specs->entity_count > 0;
}

// The first request wins until -1 clears it: after 7, a request for 9 keeps 7, so the alert names
// the entity that failed first. The result is the argument, not the stored entity.
SInt16 request_stop(SInt16 entity)
{
    if (g_control.stop_request_entity == -1 || entity == -1)
        g_control.stop_request_entity = entity;
    return entity;
}

bool stop_requested()
{
    return g_control.stop_request_entity != -1 && !(layer_draw_flags() & kDrawKeepRunning);
}

bool run_display_suppressed()
{
    const Draw_Specs *specs = current_draw_specs();
    // Looks at the current drawing's flags, not the model layer's as stop_requested does; without
    // specs nothing is suppressed.
    return g_control.stop_request_entity != -1 && specs && !(specs->draw_flags & kDrawKeepRunning);
}

// To be called where no evaluation is under way. An invalid value comes before a deferred stop and
// clears it, as one stop serves both. True means a stop was taken up.
bool check_stop_request()
{
    if (!stop_requested())
        return take_deferred_stop();
    g_stop_deferred = false;
    alert_invalid_value(g_control.stop_request_entity);
    end_run_now();
    return true;
}

void install_run_control_services()
{
    Evaluator_Services &s = evaluator_services();
    s.report_undefined = [](SInt16 entity) { request_stop(entity); };
    s.model_layer_draw_flags = [] { return layer_draw_flags(); };
    // Only marks the stop, since the evaluator is still running when it calls this; with neither a
    // run nor a built order the mark is cleared.
    s.stop_run = [] { g_stop_deferred = run_state().state != kRunStopped || run_order_state().order_built; };

    // The store asks where a run is: no phase between runs, else the run clock's phase and substep.
    Engine_Services &engine = engine_services();
    engine.run_phase = []() -> SInt16 {
        // The stopped state alone is not enough: stop_run sets it before finish_run_pass, and a
        // built order still has a phase.
        if (run_state().state == kRunStopped && !run_order_state().order_built)
            return -1;
        return SInt16(g_run_clock.run_phase);
    };
    engine.run_substep = [] { return SInt16(g_run_clock.substep); };
    // A run's work record of an entity is flat (integration scratch or cycle statistics).
    store_services().dispose_run_work = [](Handle work) { DisposeHandle(work); };
}

SInt16 run_problem_entity()
{
    return g_problem_entity;
}

bool run_to_end(const char *folder, const char *document_name)
{
    if (!start_headless_run(folder, document_name))
        return false;
    run_headless_to_end();
    return true;
}

bool start_headless_run(const char *folder, const char *document_name)
{
    set_run_document(folder, document_name);
    // Stays on after a successful start until run_headless_to_end clears it; a refused start
    // clears it at once.
    g_control.pacing_off = true;
    const bool ok = start_or_resume();
    if (!ok)
        g_control.pacing_off = false;
    return ok;
}

void run_headless_to_end()
{
    while (run_state().state != kRunStopped) {
        if (run_state().state == kRunPaused) {
            // Automatic pauses are passed by resuming at once. A resume refused by the prerun
            // checks also leaves the state paused, and the stop below then ends the loop.
            run_model();
            if (run_state().state == kRunPaused) // a limited slider keeps it paused
                stop_run_command();
        } else {
            // With pacing off every idle step steps or stops; one that does neither (a run
            // state left over without a run order) would never end.
            SInt32 steps = run_state().step_count;
            run_idle_step();
            if (run_state().state == kRunRunning && run_state().step_count == steps)
                stop_run_command();
        }
    }
    g_control.pacing_off = false;
}
