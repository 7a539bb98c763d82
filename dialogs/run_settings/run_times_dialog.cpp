// The time specs dialog.
//
// Sections: state and small helpers; texts of the fields; leaving a field; the OK sequence and
// the write-back; the filter; the item handlers; opening and closing.
#include "dialogs/run_settings/run_times_dialog.h"

#include "diagram/clipboard/paste_command.h"
#include "dialogs/definition/field_numbers.h"
#include "dialogs/definition/stop_watch_marks.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/run_settings/time_checks.h"
#include "dialogs/stock/stock_parameters.h"
#include "engine/sensitivity/sense_runs.h"
#include "shell/documents/open_document.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/dialog_utilities.h"
#include "store/document/document_form.h"
#include "store/model/numbers.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/events/events.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows/windows.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// --- State and small helpers ---

constexpr SInt16 kRefusals = 2000, kDialogTexts = 2001, kTimeUnitNames = 1006;
constexpr SInt16 kNotNumber = 14, kFromEmpty = 67, kToEmpty = 68, kPauseBelowDt = 72, kPauseEmpty = 75,
                 kPauseNotMultiple = 88, kRunTimesChanged = 65, kDiscreteTimesOff = 55, kMemoryTitle = 122;
constexpr SInt16 kDiscreteClearsRuns = 4, kLeaveDiscrete = 6, kDurationFormat = 106; // of list 2001
// check_left_time_field has no check for this item, so leaving it passes at once and "no field"
// needs no test of its own.
constexpr SInt16 kNoField = 1;
constexpr SInt16 kSwallowed = 27; // a hidden item: what a swallowed key answers
// One byte of the stored label is kept for the terminator.
constexpr size_t kLabelLimit = kTimeLabelSize - 1;

// Unit radios by time unit code 0..6, and the string of list 1006 naming codes 1..6.
constexpr SInt16 kUnitRadios[] = {23, 24, 25, 11, 10, 9, 12};
// Code 0 has no string here: it is the user's own label, and the loop that sets the titles starts
// at 1.
constexpr SInt16 kUnitNames[] = {0, 32, 33, 18, 19, 20, 21};
constexpr SInt16 kOptionRadios[] = {9, 10, 11, 12, 19, 20, 21, 23, 24, 25, 34, 35, 37, 38};

// The dialog's state while it is open. fill_dialog takes the values from the run specs, and
// leaving a field updates from, to, dt and seconds for the previews. OK reads those fields afresh
// into an Ok_Plan, but the pause goes by way of `pause`, which check_pause_field sets and
// store_time_specs writes. The record is reset on opening and on closing, and a null dialog means
// that none is open.
struct Time_Specs_State {
    DialogPtr dialog = nullptr;
    double from = 0, to = 0, dt = 1, pause = 0, seconds = 0;
    double from_at_open = 0, to_at_open = 0;
    SInt16 remembered = kNoField;
    SInt16 change_state_at_open = 0;
    EventRecord last_event{};
    bool locked = false;      // the document's lock forbids changing the options
    bool sensitivity = false; // a sensitivity run is set up
};
Time_Specs_State g;

DialogPtr dialog() { return g.dialog; }
bool on(SInt16 item) { return get_item_control_value(dialog(), item) != 0; }
void set(SInt16 item, bool value) { set_item_control_value(dialog(), item, value ? 1 : 0); }
void enable(SInt16 item, bool value) { enable_item_control(dialog(), item, value); }
std::string text(SInt16 item) { return item_text(dialog(), item); }
void select_text(SInt16 item) { SelIText(dialog(), item, 0, 32767); }
// editField holds the item number less one.
SInt16 focus_item() { return SInt16(reinterpret_cast<DialogPeek>(dialog())->editField + 1); }

// The format comes from the program's strings and must hold one conversion for a double. A result
// longer than 255 characters is cut.
std::string format_with(const std::string &format, double value)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format.c_str(), value);
    return buffer;
}

// A text read as a number the way the fields are: 0 for what is no number.
double number_of(const std::string &s)
{
    return check_number_text(s.c_str()) == 1 ? std::strtod(skip_blanks(s.c_str()), nullptr) : 0.0;
}

// Whether the text is a number that a double holds (overflowing exponents are refused).
bool finite_number(const std::string &s)
{
    return check_number_text(s.c_str()) == 1 && std::isfinite(number_of(s));
}

// True for an empty text, for blanks and for a lone point such as " . ". The pacing field reads
// these as 0 instead of refusing them.
bool empty_or_point(const std::string &s)
{
    const char *p = skip_blanks(s.c_str());
    std::string t = p;
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    return t.empty() || t == ".";
}

// --- Texts of the fields ---

// Times, the pause and the pacing are shown with as many digits as they need to read back as stored, so that
// an OK without edits changes nothing.
std::string time_text(double value) { return exact_number_text(value, value >= 1 ? 6 : 12); }

// Shows infinity when there is no pause to edit. It reads the "no pause" radio, so the radios must
// be set before the call.
std::string pause_text(double pause)
{
    if ((std::isinf(pause) && pause > 0) || g.sensitivity || on(kTimeNoPause))
        return infinity_text();
    if (pause == 1)
        return "1";
    return exact_number_text(pause, 6);
}

// Works from g, so a new value has to be stored there first. From 0 to 12 at 0.5 seconds a unit
// shows a duration of 6.
void show_pacing_texts()
{
    set_item_text(dialog(), kTimeSecondsPerUnit, exact_number_text(g.seconds, 4));
    set_item_text(dialog(), kTimeRealDuration,
                  format_with(dialog_string(kDialogTexts, kDurationFormat), (g.to - g.from) * g.seconds));
}

// The pause field static (focus to the hidden item when it had it) or editable.
void set_pause_field_static(bool make_static)
{
    if (make_static) {
        if (focus_item() == kTimePauseField)
            SelIText(dialog(), kTimeFocusHolder, 0, 0);
        make_item_static(dialog(), kTimePauseField);
    } else {
        make_item_editable(dialog(), kTimePauseField);
    }
}

// Both Runge-Kutta radios are turned off but can be chosen again unless the document is locked.
// Euler is left as it is, and fill_dialog sets the stored method after this call.
void show_continuous_mode()
{
    set(kTimeDiscrete, false);
    set(kTimeContinuous, true);
    set(kTimeRk2, false);
    set(kTimeRk4, false);
    enable(kTimeRk2, !g.locked);
    enable(kTimeRk4, !g.locked);
}

// Leaves Euler as the one method that is on. store_time_specs reads the method from these radios,
// so an OK in this mode stores Euler.
void show_discrete_mode()
{
    set(kTimeDiscrete, true);
    set(kTimeContinuous, false);
    set(kTimeEuler, true);
    set(kTimeRk2, false);
    set(kTimeRk4, false);
    enable(kTimeRk2, false);
    enable(kTimeRk4, false);
}

// The position in kUnitRadios is the code; 0, the user's own unit, also stands for no radio on.
SInt16 chosen_unit_code()
{
    for (SInt16 code = 0; code < 7; ++code)
        if (on(kUnitRadios[code]))
            return code;
    return 0;
}

void choose_unit_radio(SInt16 item)
{
    for (SInt16 radio : kUnitRadios)
        set(radio, radio == item);
}

// --- Leaving a field ---

bool check_left_time_field(SInt16 item)
{
    switch (item) {
    case kTimeFrom:
    case kTimeTo: {
        // The answer is 1 for a number, 0 for what is none and negative for an empty field, each
        // with its own message. A number too large for a double, such as 1e999, is turned into 0
        // and refused as not a number.
        SInt16 code = check_number_text(text(item).c_str());
        if (code == 1 && !finite_number(text(item)))
            code = 0;
        if (code <= 0) {
            reject_time_field(dialog(), item, code < 0 ? (item == kTimeFrom ? kFromEmpty : kToEmpty) : kNotNumber);
            return false;
        }
        (item == kTimeFrom ? g.from : g.to) = number_of(text(item));
        show_pacing_texts();
        return true;
    }
    case kTimeDt:
        // The report interval follows DT only at OK.
        if (!check_dt_field(dialog(), kTimeDt, kTimeReciprocal, false))
            return false;
        // The check leaves the DT it accepted in last_dt. That is the step itself even when the
        // field shows its reciprocal.
        g.dt = time_check_state().last_dt;
        show_pacing_texts();
        return true;
    case kTimeSecondsPerUnit: {
        const std::string s = text(item);
        if (empty_or_point(s)) {
            g.seconds = 0;
        } else if (!finite_number(s)) {
            show_message_alert(kNoteAlert, not_a_number_text(dialog(), kTimeSecondsPerUnit).c_str());
            select_text(item);
            // While this flag is set store_time_specs stops after the three times; ok_sequence
            // clears it before it checks again.
            time_check_state().error_flag = 1;
            return false;
        } else {
            g.seconds = number_of(s);
        }
        show_pacing_texts();
        return true;
    }
    default:
        return true;
    }
}

// The remembered field checked as the user moves on; it becomes `next` when it passes.
void leave_remembered_field(SInt16 next)
{
    // After a refusal the old field stays remembered, so the next move checks it again.
    if (check_left_time_field(g.remembered))
        g.remembered = next;
}

// A hit in an edit field: typing (the last event a key) makes it the remembered field, a click
// ends the remembered one.
void track_field(SInt16 item)
{
    if (g.remembered == item)
        return;
    // The filter notes each event before the dialog handles it, so last_event is the one that
    // caused this hit.
    if (g.last_event.what == keyDown || g.last_event.what == autoKey)
        leave_remembered_field(item);
    else
        leave_remembered_field(kNoField);
}

// --- The OK sequence and the write-back ---

bool check_pause_field(double dt)
{
    const Run_Specs *specs = current_run_specs();
    // The field shows infinity here and is not read. Keeping the stored interval makes
    // store_time_specs find no difference, so the user gets the old number back on choosing to
    // pause again.
    if (g.sensitivity || on(kTimeNoPause)) {
        g.pause = specs ? specs->pause_interval : plus_infinity();
        return true;
    }
    std::string s = skip_blanks(text(kTimePauseField).c_str());
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    if (is_infinity_text(s.c_str())) {
        g.pause = plus_infinity();
        return true;
    }
    const SInt16 code = check_number_text(s.c_str());
    if (code < 0)
        return reject_time_field(dialog(), kTimePauseField, kPauseEmpty), false;
    if (code == 0)
        return reject_time_field(dialog(), kTimePauseField, kNotNumber), false;
    const double value = number_of(s);
    // With a DT of 0.25, a pause of 0.1 is refused here, 0.6 is refused below as no multiple, and
    // 0.75 passes.
    if (value < dt)
        return reject_time_field(dialog(), kTimePauseField, kPauseBelowDt), false;
    // Pauses come on whole steps only; a small error of the division is allowed for.
    if (!is_near_multiple(value, dt))
        return reject_time_field(dialog(), kTimePauseField, kPauseNotMultiple), false;
    g.pause = value;
    return true;
}

// True means the user agreed; on false the callers give up the OK.
bool ask(SInt16 list, SInt16 message)
{
    return show_message_alert(kDeclineAlert, dialog_string(list, message).c_str());
}

// What the OK sequence settled before anything is written: every check and question comes first,
// so that an OK refused at a later step, and Cancel after it, leave the model, its multi-run
// pages and the report interval as they were.
struct Ok_Plan {
    // On and off exclude each other, and both false means that the mode stays as it is.
    bool discrete_on = false, discrete_off = false, reset_for_discrete = false;
    bool specs_changed = false, reset_for_times = false, fit_discrete_times = false;
    double from = 0, to = 0, dt = 0, seconds = 0;
};

// Every check and question of OK; false (the dialog stays) at the first that fails.
bool plan_ok(Ok_Plan *plan)
{
    Run_Specs *specs = current_run_specs();
    if (!specs)
        return false;
    const bool discrete_now = (specs->run_flags & kRunCycleTime) != 0;
    // Only a difference between the radio and the stored flag counts as a switch.
    if (on(kTimeDiscrete) && !discrete_now) {
        plan->discrete_on = true;
        // Turning the mode on puts the method to Euler. With Euler stored already, or no multi-run
        // page in use, there is nothing to ask.
        if (specs->integration_method != kEuler && any_multi_run_page_in_use()) {
            if (!ask(kDialogTexts, kDiscreteClearsRuns))
                return false; // back to the dialog, nothing changed
            plan->reset_for_discrete = true;
        }
    } else if (!on(kTimeDiscrete) && discrete_now) {
        // The question is put only when entities are flagged; otherwise the mode is left without
        // one.
        if (specs->flagged_entity_count > 0 && !ask(kDialogTexts, kLeaveDiscrete))
            return false;
        plan->discrete_off = true;
    }
    if (!check_dt_field(dialog(), kTimeDt, kTimeReciprocal, false))
        return false;
    // DT is settled first because the checks of the span and of the pause both need it.
    plan->dt = time_check_state().last_dt;
    // Fields that still show the stored times keep them: the span stored passed these checks
    // before, and nothing is asked about it again.
    const std::string from_text = text(kTimeFrom), to_text = text(kTimeTo);
    // Exact comparison works because time_text shows enough digits for a text to read back as the
    // very number stored.
    const bool span_kept = plan->dt == specs->dt && check_number_text(from_text.c_str()) == 1 &&
                           check_number_text(to_text.c_str()) == 1 && number_of(from_text) == specs->start_time &&
                           number_of(to_text) == specs->stop_time;
    if (span_kept) {
        plan->from = specs->start_time;
        plan->to = specs->stop_time;
    } else if (!check_time_span(dialog(), kTimeFrom, kTimeTo, plan->dt, &plan->from, &plan->to)) {
        return false;
    }
    if (!check_pause_field(plan->dt))
        return false;
    // Nothing has been written yet, so the DT in the specs is still the one the dialog opened
    // with.
    plan->specs_changed = plan->from != g.from_at_open || plan->to != g.to_at_open || plan->dt != specs->dt;
    if (plan->specs_changed && any_multi_run_page_in_use()) {
        if (!ask(kRefusals, kRunTimesChanged)) {
            select_text(kTimeFrom);
            return false;
        }
        plan->reset_for_times = true;
    }
    const std::string seconds = text(kTimeSecondsPerUnit);
    if (empty_or_point(seconds)) {
        plan->seconds = 0;
    } else if (!finite_number(seconds)) {
        show_message_alert(kNoteAlert, not_a_number_text(dialog(), kTimeSecondsPerUnit).c_str());
        select_text(kTimeSecondsPerUnit);
        return false;
    } else {
        plan->seconds = number_of(seconds);
    }
    // Agreeing lets apply_ok change the discrete stocks' times; declining keeps the dialog open
    // with the model untouched.
    if (!discrete_parameters_fit_dt(plan->dt)) {
        if (!ask(kRefusals, kDiscreteTimesOff))
            return false;
        plan->fit_discrete_times = true;
    }
    return true;
}

// Carries out a plan that passed and can no longer refuse. The times, the radios and the label are
// written by store_time_specs, which reads the dialog's items, so the dialog must still be open.
void apply_ok(const Ok_Plan &plan)
{
    Run_Specs *specs = current_run_specs();
    // Copied before the switch, so that the test below can tell whether the mode really changed.
    const SInt32 flags_before = specs->run_flags;
    if (plan.reset_for_discrete || plan.reset_for_times)
        reset_multi_run_pages();
    if (plan.discrete_on) {
        switch_discrete_mode_on();
    } else if (plan.discrete_off) {
        // The flag goes first, so that the redrawing and the rechecking of the stocks already find
        // the continuous mode.
        specs->run_flags &= ~kRunCycleTime;
        redraw_marked_objects();
        recheck_stock_dependents();
    }
    if (current_run_specs()->run_flags != flags_before)
        mark_document_changed();
    Handle play = current_parts().play;
    if (seconds_per_time(play) != plan.seconds) {
        set_seconds_per_time(play, plan.seconds);
        mark_document_changed();
    }
    if (plan.fit_discrete_times) {
        fit_discrete_parameters_to_dt(plan.dt);
        mark_document_changed();
    }
    // Comes after the discrete mode is settled. The choice to pause or not is stored by the next
    // call, under conditions of its own.
    store_time_specs(plan.from, plan.to, plan.dt);
    store_pause_mode_choice();
    const Pad_Services &pads = pad_services();
    // Runs last, when the graphs can be prepared from the times just written.
    if (plan.specs_changed && pads.any_user_curve_page && pads.any_user_curve_page() && pads.prepare_graphs_for_run)
        pads.prepare_graphs_for_run(1);
}

// OK: true when the dialog closes.
bool ok_sequence()
{
    // A flag left by an earlier field check would make store_time_specs stop after the times and
    // drop the method, the pause and the units.
    time_check_state().error_flag = 0;
    Handle play = current_parts().play;
    const double report_before = report_interval(play);
    Ok_Plan plan;
    if (!plan_ok(&plan)) {
        // A refused OK leaves the report interval as it found it.
        if (report_interval(play) != report_before)
            set_report_interval(play, report_before);
        time_check_state().error_flag = 1;
        return false;
    }
    apply_ok(plan);
    return true;
}

// --- The filter ---

// --- The item handlers ---

void choose_pause_every()
{
    if (on(kTimePauseEvery))
        return;
    set(kTimePauseEvery, true);
    set(kTimeNoPause, false);
    const Run_Specs *specs = current_run_specs();
    // The radios are already switched, as pause_text needs. The field gets the stored interval
    // back, not a number typed before "no pause" was chosen.
    set_item_text(dialog(), kTimePauseField, pause_text(specs ? specs->pause_interval : plus_infinity()));
    set_pause_field_static(g.sensitivity);
    show_pacing_texts();
}

void choose_no_pause()
{
    // A click on the radio that is already on only moves the selection to the pacing field.
    if (!on(kTimeNoPause)) {
        set(kTimeNoPause, true);
        set(kTimePauseEvery, false);
        set_item_text(dialog(), kTimePauseField, infinity_text());
        set_pause_field_static(true);
        show_item_range(dialog(), 39, 43, true);
    }
    select_text(kTimeSecondsPerUnit);
}

// Shows the duration for the text as typed without touching g.seconds, which follows when the
// field is left. A span of 10 at 2 seconds a unit shows 20. The marks set here are provisional,
// since both Cancel and OK first put back the change state from the opening.
void live_pacing_preview()
{
    const std::string s = text(kTimeSecondsPerUnit);
    double seconds = 0;
    if (!empty_or_point(s)) {
        if (!finite_number(s)) {
            show_message_alert(kNoteAlert, not_a_number_text(dialog(), kTimeSecondsPerUnit).c_str());
            select_text(kTimeSecondsPerUnit);
            mark_document_changed();
            return;
        }
        seconds = number_of(s);
    }
    set_item_text(dialog(), kTimeRealDuration,
                  format_with(dialog_string(kDialogTexts, kDurationFormat), (g.to - g.from) * seconds));
    mark_document_changed();
}

// Answers a hit on an item other than OK and Cancel. The mode, pause and keep-values items do not
// check the remembered field; plan_ok checks the fields again before anything is written.
void handle_item(SInt16 hit)
{
    switch (hit) {
    case kTimeFrom:
    case kTimeTo:
    case kTimeDt:
        track_field(hit);
        show_memory_estimate();
        break;
    case kTimeSecondsPerUnit:
        track_field(hit);
        live_pacing_preview();
        break;
    case kTimePauseField:
        // The pause is not checked on leaving its field, since it must be a multiple of a DT that
        // may still change; plan_ok checks it.
        leave_remembered_field(kNoField);
        break;
    case kTimeUnitOwnLabel:
        leave_remembered_field(kNoField);
        mark_document_changed();
        break;
    case kTimeUnitOwn:
        leave_remembered_field(kNoField);
        choose_unit_radio(kTimeUnitOwn);
        // The label field is visible for the user's own unit and hidden again by the other six
        // radios.
        ShowDItem(dialog(), kTimeUnitOwnLabel);
        select_text(kTimeUnitOwnLabel);
        break;
    case 24:
    case 25:
    case 11:
    case 10:
    case 9:
    case 12:
        leave_remembered_field(kNoField);
        // The label field is about to be hidden, so the typing focus moves to another field first.
        if (focus_item() == kTimeUnitOwnLabel)
            select_text(kTimeFrom);
        choose_unit_radio(hit);
        HideDItem(dialog(), kTimeUnitOwnLabel);
        break;
    case kTimeEuler:
    case kTimeRk2:
    case kTimeRk4:
        leave_remembered_field(kNoField);
        for (SInt16 radio : {kTimeEuler, kTimeRk2, kTimeRk4})
            set(radio, radio == hit);
        show_memory_estimate();
        break;
    case kTimeDiscrete:
        if (!on(kTimeDiscrete))
            show_discrete_mode();
        break;
    case kTimeContinuous:
        if (!on(kTimeContinuous))
            show_continuous_mode();
        break;
    case kTimePauseEvery:
        choose_pause_every();
        break;
    case kTimeNoPause:
        choose_no_pause();
        break;
    case kTimeReciprocal:
        // Passing this check brings g.dt up to date with what was typed, and the same step is then
        // shown in the other form: 0.25 becomes 4. After a refusal the box does not change.
        if (check_left_time_field(g.remembered)) {
            g.remembered = kTimeDt;
            const bool reciprocal = !on(kTimeReciprocal);
            set(kTimeReciprocal, reciprocal);
            show_dt_field(dialog(), reciprocal, kTimeDt, kTimeReciprocalLabel, g.dt);
            select_text(kTimeDt);
        }
        break;
    case kTimeKeepValues:
        set(kTimeKeepValues, !on(kTimeKeepValues));
        show_memory_estimate();
        break;
    default:
        break;
    }
}

// --- Opening and closing ---

void fill_dialog()
{
    // Not null here, as time_specs_dialog does not open without run specs.
    const Run_Specs *specs = current_run_specs();
    HideDItem(dialog(), kTimeFocusHolder);
    set_item_text(dialog(), kTimeFrom, time_text(specs->start_time));
    set_item_text(dialog(), kTimeTo, time_text(specs->stop_time));
    // Taken from the specs rather than from the texts, so that plan_ok later compares with the
    // stored numbers.
    g.from = g.from_at_open = specs->start_time;
    g.to = g.to_at_open = specs->stop_time;
    g.dt = specs->dt;
    show_dt_field(dialog(), false, kTimeDt, kTimeReciprocalLabel, specs->dt);
    if (specs->run_flags & kRunDtAsFraction) {
        show_dt_field(dialog(), true, kTimeDt, kTimeReciprocalLabel, specs->dt);
        set(kTimeReciprocal, true);
    }
    // One byte longer than the stored label and zeroed, so a label that fills its field still ends
    // properly.
    char label[kTimeLabelSize + 1] = {};
    std::memcpy(label, specs->time_label, kTimeLabelSize);
    set_item_text(dialog(), kTimeUnitOwnLabel, label);
    if (specs->time_base != 0)
        HideDItem(dialog(), kTimeUnitOwnLabel);
    set_user_item_proc(dialog(), kTimeOutline, draw_default_button_outline);
    show_item_range(dialog(), 27, 31, false);
    g.seconds = seconds_per_time(current_parts().play);
    show_pacing_texts();
    show_item_range(dialog(), 39, 43, true);
    for (SInt16 code = 1; code < 7; ++code)
        set_item_title(dialog(), kUnitRadios[code], dialog_string(kTimeUnitNames, kUnitNames[code]));
    // A code outside 0 to 6 is shown as 0, which keeps the index within kUnitRadios.
    const SInt16 base = specs->time_base >= 0 && specs->time_base < 7 ? specs->time_base : 0;
    choose_unit_radio(kUnitRadios[base]);
    if (specs->run_flags & kRunCycleTime)
        show_discrete_mode();
    else
        show_continuous_mode();
    set(kTimePauseEvery, false);
    set(kTimeNoPause, false);
    // A sensitivity run fixes the pause radios, and store_pause_mode_choice then leaves the stored
    // flag alone.
    if (g.sensitivity) {
        enable(kTimeNoPause, false);
        set(kTimePauseEvery, true);
    } else {
        set((specs->run_flags & kRunNoAutoPause) ? kTimeNoPause : kTimePauseEvery, true);
    }
    g.pause = specs->pause_interval;
    // Needs the pause radios set above, since pause_text and the next line read "no pause".
    set_item_text(dialog(), kTimePauseField, pause_text(specs->pause_interval));
    set_pause_field_static(g.sensitivity || on(kTimeNoPause));
    // In the discrete mode Euler stays chosen whatever method is stored: the mode runs by Euler.
    if (!(specs->run_flags & kRunCycleTime)) {
        set(kTimeEuler, specs->integration_method == kEuler);
        set(kTimeRk2, specs->integration_method == kRungeKutta2);
        set(kTimeRk4, specs->integration_method == kRungeKutta4);
    }
    set(kTimeKeepValues, run_flag_7(current_simulation_model()));
    // Reads the method and reciprocal boxes, so it has to follow them.
    show_memory_estimate();
    // Done once the radios show the stored settings: those that are on stay enabled and readable,
    // and the others cannot be chosen.
    if (g.locked) {
        for (SInt16 radio : kOptionRadios)
            if (!on(radio))
                enable(radio, false);
        make_item_static(dialog(), kTimeUnitOwnLabel);
    }
    select_text(kTimeFrom);
}

} // namespace

Boolean time_specs_filter_proc(DialogPtr d, EventRecord *event, SInt16 *item)
{
    // Kept before the standard filter gets the event, because that filter may consume it;
    // track_field needs it to tell typing from a click.
    g.last_event = *event;
    if (standard_dialog_filter(d, event, item))
        return true;
    if (event->what != keyDown && event->what != autoKey)
        return false;
    const SInt16 focus = focus_item();
    if (focus == kTimeFrom || focus == kTimeTo || focus == kTimeDt)
        show_memory_estimate();
    // Once the label is full, keys other than backspace (8) are swallowed. The hidden item
    // answered in their place has no handler, so the field stays as it is.
    if (focus == kTimeUnitOwnLabel && text(kTimeUnitOwnLabel).size() >= kLabelLimit &&
        (event->message & 0xFF) != 8) {
        *item = kSwallowed;
        return true;
    }
    return false;
}

// Estimates the memory for keeping the values: steps times 8 bytes, doubled for Runge-Kutta, plus
// 10, for each entity. From 0 to 100 at a DT of 0.25 is 400 steps or 3200 bytes; with 1024
// entities that shows 3210 / 1024, about 3.13 megabytes.
void show_memory_estimate()
{
    if (!dialog())
        return;
    const double from = number_of(text(kTimeFrom)), to = number_of(text(kTimeTo));
    const double dt_number = number_of(text(kTimeDt));
    // An empty or unreadable DT counts as 0. The title then keeps its last estimate, and the
    // division below is avoided.
    if (dt_number == 0)
        return;
    const double d = on(kTimeReciprocal) ? 1 / dt_number : dt_number;
    double steps = (to - from) / d;
    // Holds the step count within 32 bits when the DT is tiny for the span.
    if (steps > 4294967295.0)
        steps = 4294967294.0;
    double bytes = std::round(steps) * 8;
    if (on(kTimeRk2) || on(kTimeRk4))
        bytes *= 2;
    const Run_Specs *specs = current_run_specs();
    const double entities = specs ? specs->entity_count : 0;
    const double megabytes = (entities / 1024) * ((bytes + 10) / 1024);
    set_item_title(dialog(), kTimeKeepValues, format_with(dialog_string(kRefusals, kMemoryTitle), megabytes));
}

// Writes the checked times and the rest of the dialog's choices into the run specs. Each value is
// compared first, so the document is marked only for a real difference.
void store_time_specs(double from, double to, double dt)
{
    Run_Specs *specs = current_run_specs();
    if (!specs)
        return;
    if (specs->start_time != from) {
        specs->start_time = from;
        mark_document_changed();
    }
    if (specs->stop_time != to) {
        specs->stop_time = to;
        mark_document_changed();
    }
    if (specs->dt != dt) {
        specs->dt = dt;
        // steps_per_unit is derived from DT, so the two must change together.
        specs->steps_per_unit = steps_for_dt(dt);
        mark_document_changed();
    }
    // With an error pending only the three times are stored.
    if (time_check_state().error_flag)
        return;
    const bool reciprocal = on(kTimeReciprocal);
    if (((specs->run_flags & kRunDtAsFraction) != 0) != reciprocal) {
        set_run_dt_as_fraction(reciprocal ? 1 : 0);
        mark_document_changed();
    }
    // Euler is what remains when neither Runge-Kutta radio is on, as in the discrete mode.
    const UInt8 method = on(kTimeRk4) ? kRungeKutta4 : on(kTimeRk2) ? kRungeKutta2 : kEuler;
    if (specs->integration_method != method) {
        specs->integration_method = method;
        mark_document_changed();
    }
    // NaN is unequal even to itself; without the second test a stored NaN would count as a change
    // at each OK.
    const bool pause_same = specs->pause_interval == g.pause ||
                            (std::isnan(specs->pause_interval) && std::isnan(g.pause));
    if (!pause_same) {
        specs->pause_interval = g.pause;
        mark_document_changed();
    }
    const SInt16 code = chosen_unit_code();
    std::string label = text(kTimeUnitOwnLabel);
    // The filter stops single keys only, so a longer text that got in another way is cut here.
    if (label.size() > kLabelLimit)
        label.resize(kLabelLimit);
    char stored[kTimeLabelSize + 1] = {};
    std::memcpy(stored, specs->time_label, kTimeLabelSize);
    // Compared before set_run_time_label overwrites the stored label.
    const bool label_changed = label != stored;
    const bool code_changed = specs->time_base != code;
    if (label_changed)
        set_run_time_label(label.c_str());
    if (code_changed)
        specs->time_base = code;
    // The units of stocks and flows follow the unit in use. The user's label matters to them only
    // under code 0; under another code it is stored and the units stay.
    if (code_changed || (code == 0 && label_changed)) {
        update_stock_flow_units();
        mark_document_changed();
    } else if (label_changed) {
        mark_document_changed();
    }
    Simulation_Handle sim = current_simulation_model();
    const bool keep = on(kTimeKeepValues);
    if (keep != run_flag_7(sim)) {
        set_run_flag_7(sim, keep);
        // A change of this choice, in either direction, also clears the document's option bit 13.
        set_pref_opt_13_clear(current_parts().play, true);
        mark_document_changed();
    }
}

// Stores whether runs pause. In a sensitivity run or a locked document the radios do not express
// the user's choice, so the flag is left as it is.
void store_pause_mode_choice()
{
    Run_Specs *specs = current_run_specs();
    if (!specs || !dialog() || sensitivity_on() || document_lock_forbids(current_parts().book, kAllLockBits))
        return;
    const SInt32 before = specs->run_flags;
    if (on(kTimeNoPause))
        specs->run_flags |= kRunNoAutoPause;
    else
        specs->run_flags &= ~kRunNoAutoPause;
    if (specs->run_flags != before)
        mark_document_changed();
}

DialogPtr time_specs_dialog_open() { return g.dialog; }

void time_specs_dialog()
{
    // A second call while the dialog is open does nothing, which protects the single state record.
    if (g.dialog || !current_run_specs())
        return;
    g = Time_Specs_State{};
    begin_modal();
    GrafPtr saved;
    GetPort(&saved);
    DialogPtr d = GetNewDialog(kTimeSpecsDialog, nullptr, in_front_of_all());
    // When the dialog cannot be made, begin_modal must still be matched by end_modal.
    if (!d) {
        end_modal();
        return;
    }
    g.dialog = d;
    SetPort(d);
    g.change_state_at_open = document_change_state();
    g.sensitivity = sensitivity_on();
    g.locked = document_lock_forbids(current_parts().book, kAllLockBits);
    time_check_state().error_flag = 0;
    // Made before the first edit and asked after the values are written, so it spans the whole
    // session.
    const Form_Watch form;
    fill_dialog();
    ShowWindow(d);
    SelectWindow(d);
    for (;;) {
        SInt16 hit = 0;
        ModalDialog(time_specs_filter_proc, &hit);
        // With no more input to come the loop would not end, so this counts as Cancel.
        if (hit == 0 && no_dialog_input_will_come())
            hit = kTimeCancel;
        if (hit == kTimeCancel) {
            // Typing may have marked the document; Cancel stores nothing, so the state from the
            // opening comes back.
            set_document_change_state(g.change_state_at_open);
            break;
        }
        if (hit == kTimeOK) {
            // A refused OK leaves the dialog open with the texts as typed.
            if (!ok_sequence())
                continue;
            // Typing marked the document as it went: what stands is whether the times changed.
            set_document_change_state(g.change_state_at_open);
            form.mark_if_changed();
            break;
        }
        handle_item(hit);
    }
    DisposeDialog(d);
    // From here on time_specs_dialog_open answers null and the dialog can be opened again.
    g = Time_Specs_State{};
    SetPort(saved);
    end_modal();
}

// Must run before the hooks are used: the dialog, the marking of discrete entities and the paste
// command's stop watch setting are reached through them.
void install_time_specs_dialog()
{
    settings_dialog_hooks().time_specs_dialog = time_specs_dialog;
    stop_watch_entries().mark = mark_entity_discrete;
    stop_watch_entries().unmark = unmark_entity_discrete;
    paste_hooks().apply_stop_watch_setting = switch_discrete_mode_on;
}
