/*
 * Reads the time fields of a dialog, refuses values a run cannot use, and keeps the current
 * model's discrete stocks and discrete mode in step with DT. A check goes from text to number to
 * range: read_number_field gives a code and a value, dt_from_typed undoes the 1/DT form, and a
 * failed test ends in reject_time_field. The static g_state carries the last DT and the error flag
 * between calls. The DT handed to check_time_span should have passed check_dt_field first, because
 * it is a divisor there. The stock functions walk the entity slots, skip empty ones and do nothing
 * without a model.
 */
#include "dialogs/run_settings/time_checks.h"

#include "diagram/drawing/diagram_update.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_table.h"
#include "dialogs/definition/equation_entry.h"
#include "dialogs/definition/field_numbers.h"
#include "dialogs/definition/stop_watch_marks.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/stock/stock_parameters.h"
#include "shell/windows/dialog_utilities.h"
#include "shell/windows/drawing_window.h"
#include "store/containers/list.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/numbers.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/quickdraw.h"
#include "toolbox/textedit/textedit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr SInt16 kRefusals = 2000, kDialogTexts = 2001, kModelMessages = 1000;
// Items of list 2000. The text of kTablesReportBelowDt serves as a format and must take one
// string, the report interval; the others are shown through reject_time_field.
constexpr SInt16 kDtEmpty = 57, kNotNumber = 14, kDtNotPositive = 58, kDtNotWhole = 59, kDtTooLarge = 114,
                 kDtNotFraction = 62, kTablesReportBelowDt = 134, kFromEmpty = 67, kToEmpty = 68, kFromAboveTo = 60,
                 kSpanBelowDt = 89;
constexpr SInt16 kRoundTo = 75;             // of list 2001
constexpr SInt16 kTooManyPoints = 41;       // of list 1000
constexpr SInt16 kLeaveRungeKutta = 5, kUseEuler = 13, kDependentsChanged = 12; // of list 2001

// Shared by the dialogs that use these checks. The code here sets error_flag to 1 but does not put
// it back to 0, so a caller that tests the flag has to clear it beforehand.
Time_Check_State g_state;

// Being at least DT is tested as well as being a multiple, so 0 fails. With DT 0.25, 0.75 passes
// and 0.1 fails.
bool near_multiple_or_exempt(double value, double dt)
{
    return value >= dt && is_near_multiple(value, dt);
}

// A time of 0 or plus infinity stands for no limit and is left out of the DT rules. A NaN counts
// as applying and then fails near_multiple_or_exempt, since it is not >= DT.
bool time_applies(double value) { return value != 0 && !(std::isinf(value) && value > 0); }

// A field's text read as a number: the code of check_number_text and the value of a number.
SInt16 read_number_field(DialogPtr dialog, SInt16 item, double *value)
{
    const std::string text = item_text(dialog, item);
    SInt16 code = check_number_text(text.c_str());
    // The value is written only for code 1; with an empty or unreadable text the caller's initial
    // value stays.
    if (code == 1) {
        *value = std::strtod(skip_blanks(text.c_str()), nullptr);
        if (!std::isfinite(*value)) // a number too large for a double is no usable time
            code = 0;
    }
    return code;
}

// 1/N read in the reciprocal form: a fraction N of 1 stands for the whole DT it rounds to.
double dt_from_typed(double number, bool reciprocal)
{
    if (!reciprocal)
        return number;
    // Typing 0.25 in the 1/DT form gives floor(4 + 0.5) = 4, which removes the rounding error of
    // the division. Typing 4 takes the last line and gives 0.25. Typing 0 gives infinity, which
    // check_dt_field refuses as too large.
    if (number < 1 && is_near_multiple(1, number))
        return std::floor(1 / number + 0.5);
    return 1 / number;
}

void select_field(DialogPtr dialog, SInt16 item) { SelIText(dialog, item, 0, 32767); }

// The report interval brought up to DT: at once when tables report every DT, else after asking.
// The time dialogs show no report interval: the question names the tables and their interval.
bool raise_report_interval(double dt)
{
    Handle play = current_parts().play;
    // When tables report every DT the interval follows DT in both directions, so it may also
    // become smaller here. Otherwise it is only raised, and false means that the user declined.
    if (report_every_dt(play)) {
        set_report_interval(play, dt);
        return true;
    }
    if (report_interval(play) >= dt)
        return true;
    char interval[40], question[300];
    std::snprintf(interval, sizeof interval, "%g", report_interval(play));
    std::snprintf(question, sizeof question, dialog_string(kRefusals, kTablesReportBelowDt).c_str(), interval);
    if (!show_message_alert(kGoOnAlert, question))
        return false;
    set_report_interval(play, dt);
    return true;
}

// Only asks, despite the name; the caller does the resetting once *go_on is true.
void ask_and_reset(SInt16 message, bool *go_on)
{
    *go_on = show_message_alert(kDeclineAlert, dialog_string(kDialogTexts, message).c_str());
}

} // namespace

Time_Check_State &time_check_state() { return g_state; }

std::string exact_number_text(double value, int min_digits)
{
    char text[64];
    format_double_exact(value, min_digits, text, sizeof text);
    return text;
}

// --- The DT field ---

void show_dt_field(DialogPtr dialog, bool reciprocal, SInt16 dt_item, SInt16 label_item, double dt)
{
    // The shift is relative to where the field stands now, so calls must alternate between the two
    // forms; the same form twice running would move the field twice. With a label 16 wide the
    // plain form moves the left edge 12 to the left and the reciprocal form moves it 12 back. The
    // right edge stays.
    const Rect label = dialog_item_rect(dialog, label_item);
    const SInt16 w = SInt16(label.right - label.left);
    SInt16 type = 0;
    Handle h = nullptr;
    Rect box{};
    GetDItem(dialog, dt_item, &type, &h, &box);
    GrafPtr saved;
    GetPort(&saved);
    SetPort(dialog);
    Rect erase = box;
    // The old box is erased before the move, with a margin of 4 that takes in the frame drawn
    // around the field.
    InsetRect(&erase, -4, -4);
    EraseRect(&erase);
    InvalRect(&erase);
    SetPort(saved);
    const SInt16 shift = reciprocal ? SInt16(w - 4) : SInt16(4 - w);
    box.left = SInt16(box.left + shift);
    SetDItem(dialog, dt_item, type, h, &box);
    // The edit record keeps its own rectangles, so they must follow the item's box and the lines
    // be broken again.
    if (TEHandle te = field_edit_record(dialog, dt_item)) {
        (**te).viewRect = box;
        (**te).destRect = box;
        TECalText(te);
    }
    // Hiding and showing the item again makes the field appear at its new box.
    HideDItem(dialog, dt_item);
    ShowDItem(dialog, dt_item);
    if (reciprocal)
        ShowDItem(dialog, label_item);
    else
        HideDItem(dialog, label_item);
    const double value = reciprocal ? 1 / dt : dt;
    std::string text;
    // Above 1 a valid DT or its reciprocal is a whole number, so the fraction dropped is rounding
    // error. A DT of 3 in the reciprocal form is shown as 0.333333333333, and dt_from_typed turns
    // that text back into exactly 3.
    if (value > 1) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
        text = buffer;
    } else if (reciprocal) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*g", 12, value);
        text = buffer;
    } else if (value == 1) {
        text = "1.00";
    } else {
        text = exact_number_text(value, 12);
    }
    set_item_text(dialog, dt_item, text);
}

bool check_dt_field(DialogPtr dialog, SInt16 dt_item, SInt16 box_item, bool adjust_report_interval)
{
    double number = 0;
    const SInt16 code = read_number_field(dialog, dt_item, &number);
    if (code < 0)
        return reject_time_field(dialog, dt_item, kDtEmpty), false;
    if (code == 0)
        return reject_time_field(dialog, dt_item, kNotNumber), false;
    const double dt = dt_from_typed(number, get_item_control_value(dialog, box_item) != 0);
    // Stored before the range tests, so last_dt can hold a DT that is then refused.
    g_state.last_dt = dt;
    // Written as a negation so that a NaN is refused too.
    if (!(dt > 0))
        return reject_time_field(dialog, dt_item, kDtNotPositive), false;
    if (dt > 1 && std::floor(dt) != dt)
        return reject_time_field(dialog, dt_item, kDtNotWhole), false;
    if (dt > 1e6)
        return reject_time_field(dialog, dt_item, kDtTooLarge), false;
    // 0.25 goes into 1 four times and passes; 0.3 does not and is refused.
    if (dt < 1 && !is_near_multiple(1, dt))
        return reject_time_field(dialog, dt_item, kDtNotFraction), false;
    // Only a DT that passed every check moves the report interval.
    if (adjust_report_interval && !raise_report_interval(dt)) {
        g_state.error_flag = 1;
        select_field(dialog, dt_item);
        return false;
    }
    return true;
}

double read_dt_field(DialogPtr dialog, SInt16 dt_item, SInt16 box_item, SInt16 *code)
{
    double number = 0;
    const SInt16 c = read_number_field(dialog, dt_item, &number);
    if (code)
        *code = c;
    // No range test is made here; only check_dt_field tells whether the DT can be used.
    if (c == 1)
        g_state.last_dt = dt_from_typed(number, get_item_control_value(dialog, box_item) != 0);
    return g_state.last_dt;
}

bool check_time_span(DialogPtr dialog, SInt16 from_item, SInt16 to_item, double dt, double *from, double *to,
                     bool adjust_report_interval)
{
    double start = 0, stop = 0;
    const SInt16 from_code = read_number_field(dialog, from_item, &start);
    *from = start;
    *to = stop;
    // *from and *to are already set at this point, so a caller gets values even after a refusal;
    // *to is still 0 when From is refused.
    if (from_code <= 0)
        return reject_time_field(dialog, from_item, from_code < 0 ? kFromEmpty : kNotNumber), false;
    const SInt16 to_code = read_number_field(dialog, to_item, &stop);
    *to = stop;
    if (to_code <= 0)
        return reject_time_field(dialog, to_item, to_code < 0 ? kToEmpty : kNotNumber), false;
    if (start > stop)
        return reject_time_field(dialog, from_item, kFromAboveTo), false;
    // Equal From and To end here too, as a span of 0 is below a DT above 0.
    if (stop - start < dt)
        return reject_time_field(dialog, from_item, kSpanBelowDt), false;
    if (!is_near_multiple(stop - start, dt)) {
        if (!show_message_alert(kDeclineAlert, dialog_string(kDialogTexts, kRoundTo).c_str())) {
            g_state.error_flag = 1;
            select_field(dialog, to_item);
            return false;
        }
        // The span is rounded, not To itself, so From keeps its value. With From 0.5, To 3.4 and
        // DT 1 the span 2.9 is rounded, and a span of 3 makes To 3.5.
        stop = start + round_to_multiple(stop - start, dt);
        *to = stop;
        set_item_text(dialog, to_item, exact_number_text(stop, 6));
    }
    // The rounded span too is checked against the report interval.
    if (adjust_report_interval && !raise_report_interval(dt)) {
        g_state.error_flag = 1;
        select_field(dialog, from_item);
        return false;
    }
    // A run has one point more than it has DTs, and the extra 0.5 makes the truncation round to
    // nearest. From 0 to 100 with DT 0.25 gives 401.5, so 401 points; 32766 DTs just pass and
    // 32767 are refused.
    const double points = (stop - start) / dt + 1.5;
    if (std::trunc(points) > kMaxRunPoints || points > 268435455.0) {
        show_message_alert(kNoteAlert, dialog_string(kModelMessages, kTooManyPoints).c_str());
        g_state.error_flag = 1;
        select_field(dialog, to_item);
        return false;
    }
    return true;
}

void reject_time_field(DialogPtr dialog, SInt16 item, SInt16 message)
{
    reject_dialog_field(dialog, item, message);
    g_state.error_flag = 1;
}

// --- Discrete stocks and DT ---

bool discrete_parameters_fit_dt(double dt)
{
    Simulation_Handle sim = current_simulation_model();
    for (SInt32 i = 0, n = sim ? entity_slot_count(sim) : 0; i < n; ++i) {
        Entity_Handle e = entity_at(SInt16(i));
        if (!e)
            continue;
        const double *p = (**e).stock_params;
        const double t1 = p[kParamTransitTime], t2 = p[kParamInflowLimit], t3 = p[kParamRoom],
                     t4 = p[kParamQueueFeed];
        if ((**e).kind == 'l') {
            if (time_applies(t4) && !near_multiple_or_exempt(t4, dt))
                return false;
            // The outflow time is tested without time_applies, so a transit time of 0 fails,
            // unless the outflow varies and has no fixed time to test.
            if (!primary_outflow_varies(SInt16(i)) && !near_multiple_or_exempt(t1, dt))
                return false;
        } else if ((**e).kind == 'z') {
            if (time_applies(t4) && !near_multiple_or_exempt(t4, dt))
                return false;
            if (time_applies(t3) && !near_multiple_or_exempt(t3, dt))
                return false;
            // For a 'z' stock the slot kParamInflowLimit takes the part the transit time has for
            // an 'l' stock: it goes with the outflow's equation.
            if (!first_outflow_varies(SInt16(i)) && !near_multiple_or_exempt(t2, dt))
                return false;
        }
    }
    return true;
}

namespace {

double fitted(double value, double dt)
{
    if (!is_near_multiple(value, dt))
        value = round_to_multiple(value, dt);
    return value < dt ? dt : value;
}

} // namespace

void fit_discrete_parameters_to_dt(double dt)
{
    Simulation_Handle sim = current_simulation_model();
    for (SInt32 i = 0, n = sim ? entity_slot_count(sim) : 0; i < n; ++i) {
        Entity_Handle e = entity_at(SInt16(i));
        if (!e || ((**e).kind != 'l' && (**e).kind != 'z'))
            continue;
        // A raw pointer into the entity's block; the setters that rewrite an outflow come last in
        // each branch, so it is not read after them.
        double *p = (**e).stock_params;
        if (time_applies(p[kParamQueueFeed]))
            p[kParamQueueFeed] = fitted(p[kParamQueueFeed], dt);
        if ((**e).kind == 'l') {
            if (!primary_outflow_varies(SInt16(i)) && !near_multiple_or_exempt(p[kParamTransitTime], dt))
                set_l_stock_outflow_value(SInt16(i), fitted(p[kParamTransitTime], dt));
        } else {
            if (time_applies(p[kParamRoom]))
                p[kParamRoom] = fitted(p[kParamRoom], dt);
            if (!first_outflow_varies(SInt16(i)) && !near_multiple_or_exempt(p[kParamInflowLimit], dt))
                set_z_stock_outflow_value(SInt16(i), fitted(p[kParamInflowLimit], dt));
        }
    }
}

// --- The discrete mode ---

namespace {

// Marks and the mode on, without the questions.
void turn_discrete_mode_on(Run_Specs *specs)
{
    // The method and the flag are set before the redraw and the recompiling, so both run with the
    // mode already on.
    if (specs->entity_count == 0) {
        specs->dt = 1;
        specs->steps_per_unit = 1;
    }
    specs->integration_method = kEuler;
    specs->run_flags |= kRunCycleTime;
    redraw_marked_objects();
    recheck_stock_dependents();
}

} // namespace

bool mark_entity_discrete(SInt16 entity)
{
    Run_Specs *specs = current_run_specs();
    Entity_Handle e = entity_at(entity);
    if (!specs || !e)
        return false;
    const bool already = ((**e).flags & kFlagRestamp) != 0;
    // The questions come before the first change, so declining leaves the specs and the mark as
    // they were, and the answer is the mark's old state.
    if (specs->integration_method != kEuler) {
        if (any_multi_run_page_in_use()) {
            bool go_on = false;
            ask_and_reset(kLeaveRungeKutta, &go_on);
            if (!go_on)
                return already;
            reset_multi_run_pages();
        } else {
            bool go_on = false;
            ask_and_reset(kUseEuler, &go_on);
            if (!go_on)
                return already;
        }
    }
    // The count goes up only for a new mark, so marking a variable twice does not count it twice.
    if (!already) {
        (**e).flags = SInt16((**e).flags | kFlagRestamp);
        specs->flagged_entity_count += 1;
    }
    if (!(specs->run_flags & kRunCycleTime))
        turn_discrete_mode_on(specs);
    return true;
}

bool unmark_entity_discrete(SInt16 entity)
{
    return default_unmark_stop_watch(entity);
}

// Asks nothing and leaves the multi-run pages alone, unlike mark_entity_discrete.
void switch_discrete_mode_on()
{
    Run_Specs *specs = current_run_specs();
    if (!specs || (specs->run_flags & kRunCycleTime))
        return;
    turn_discrete_mode_on(specs);
}

void recheck_stock_dependents()
{
    Simulation_Handle sim = current_simulation_model();
    bool changed = false;
    for (SInt32 i = 0, n = sim ? entity_slot_count(sim) : 0; i < n; ++i) {
        Entity_Handle e = entity_at(SInt16(i));
        // The stocks are all recompiled before the message, so the user sees one alert however
        // many definitions changed.
        if (e && (**e).kind == 's' && recompile_dependents(SInt16(i)))
            changed = true;
    }
    if (changed) {
        show_message_alert(kNoteAlert, dialog_string(kDialogTexts, kDependentsChanged).c_str());
        inval_undefined_entities();
    }
}

void redraw_marked_objects()
{
    WindowPtr window = current_drawing_window();
    if (!window)
        return;
    LIST *list = objects_in_rect(window->portRect);
    if (!list)
        return;
    SInt32 position = -1;
    for (SInt16 i; (i = next_object_in_rect_list(list, &position)) >= 0;) {
        const diagram_struct *o = object_record(i);
        if (!o)
            continue;
        Entity_Handle e = entity_at(o->entity_index);
        // Objects whose entity also has kFlagCycleTimeStats are passed over.
        if (e && ((**e).flags & kFlagRestamp) && !((**e).flags & kFlagCycleTimeStats))
            inval_object(i);
    }
    list_dispose(list);
}

// --- The pages that compare runs ---

bool any_multi_run_page_in_use()
{
    const Pad_Services &pads = pad_services();
    // Without the hook the answer is no, so mark_entity_discrete then asks the shorter question
    // about Euler.
    return pads.any_multi_run_graph_in_use && pads.any_multi_run_graph_in_use();
}

void reset_multi_run_pages()
{
    const Pad_Services &pads = pad_services();
    if (pads.reset_multi_run_graphs)
        pads.reset_multi_run_graphs();
    if (pads.reset_tables)
        pads.reset_tables();
}
