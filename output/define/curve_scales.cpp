// The scale modes, marks, fields and commit of the graph define dialog, and the label precision
// dialog.
//
// Sections: the marks; modes of listed and added curves; the fields; the question; the commit;
// the precision dialog.
#include "output/define/curve_scales.h"

#include "output/define/graph_define_dialog.h"
#include "output/define/graph_define_state.h"

#include "dialogs/definition/field_numbers.h"
#include "dialogs/graphical/gf_table.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/kit/list_cells.h"
#include "dialogs/listing/number_text.h"
#include "output/pages/graph_pages.h"
#include "shell/windows/dialog_utilities.h"
#include "store/document/document_form.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

// Holds the scale mode and range of each curve while the graph define dialog is open and turns
// them into the variables' own scales at the end. set_listed_curve_scale and set_added_curve_scale
// fill the pending modes and working ranges, cycle_scale_mark changes pending modes alone, and
// apply_scale_fields writes modes and bounds through to curves and variables.
// commit_variable_scales then turns working ranges into user ranges, so it must come last.
// edits_pending and mode_change in the shared dialog state tell confirm_scale_edits whether
// something still waits to be set.
constexpr SInt16 kRunLabels = 1006;
constexpr SInt16 kSetScaleTitle = 2, kSetTitle = 3;
constexpr SInt16 kAskSetScale = 9, kAskAutomatic = 24, kAskUserCurveScale = 52;
constexpr SInt16 kScaleQuestion = 914;
// Indexed by scale mode through g_marks, so the order must follow the values of the modes.
constexpr SInt16 kMarkCursors[4] = {138, 139, 140, 141};
constexpr double kInfinity = std::numeric_limits<double>::infinity();

Bits16 g_marks[4];
bool g_marks_loaded = false;

Graph_Define_State &st() { return graph_define_state(); }

bool multi_run() { return graph_multi_run(working_page()) != 0; }
bool bar_graph() { return graph_bar_graph(working_page()) != 0; }
bool user_row(SInt16 row) { return user_curve_page() && row == 1; }

// The rows Set and a new mode reach: every row of a bar graph, else the selected ones.
std::vector<SInt16> reached_rows()
{
    if (!bar_graph())
        return chosen_curve_rows();
    std::vector<SInt16> rows;
    for (SInt16 row = 0; row < listed_rows(); ++row)
        rows.push_back(row);
    return rows;
}

void set_working(entity_struct *v, double high, double low)
{
    v->stat_values[kWorkHigh] = high;
    v->stat_values[kWorkLow] = low;
}

// The range a curve shows automatically: over all runs on a multi-run page, else the last run.
void automatic_range(const entity_struct *v, double *high, double *low)
{
    *high = v->stat_values[multi_run() ? kAllRunsHigh : kLastRunHigh];
    *low = v->stat_values[multi_run() ? kAllRunsLow : kLastRunLow];
}

std::string bound_text(double value)
{
    if (std::isnan(value))
        return "?";
    if (std::isinf(value))
        return format_number_text(value);
    const StringPtr s = format_gf_number(value);
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

void redraw_marks()
{
    for (SInt16 item = kGdFirstScaleIcon; item <= kGdLastScaleIcon; ++item)
        draw_scale_mark(st().dialog, item);
}

// A field read as a number: refused with `empty` or 14 (list 2000), the field selected.
bool read_scale_field(SInt16 item, SInt16 empty, double *value)
{
    const std::string text = field_text(st().dialog, item);
    // The sign of the result decides: a negative one is told with the message passed in empty, 0
    // with message 14, and a positive one is parsed. The value is written on success alone.
    const SInt16 code = check_number_text(text.c_str());
    if (code < 0) {
        reject_dialog_field(st().dialog, item, empty);
        return false;
    }
    if (code == 0) {
        reject_dialog_field(st().dialog, item, 14);
        return false;
    }
    *value = std::strtod(skip_blanks(text.c_str()), nullptr);
    return true;
}

} // namespace

// --- The marks ---

void load_scale_marks()
{
    for (int i = 0; i < 4; ++i)
        if (CursHandle c = GetCursor(kMarkCursors[i])) {
            g_marks[i] = (**c).data;
            DisposeHandle(reinterpret_cast<Handle>(c));
        }
    g_marks_loaded = true;
}

void draw_scale_mark(DialogPtr dialog, SInt16 item)
{
    const Rect r = dialog_item_rect(dialog, item);
    EraseRect(&r);
    const SInt16 row = SInt16(item - kGdFirstScaleIcon);
    if (!g_marks_loaded || row < 0 || row >= listed_rows() || user_row(row))
        return;
    SInt16 mode = st().pending[row];
    // The variable's word stands in for the mode: 0 draws the automatic mark, an odd word such as
    // 1 the user mark, and an even one other than 0 none. A missing variable counts as -1, which
    // is odd.
    if (mode == kScaleFromVariable) {
        const entity_struct *v = curve_entity(row);
        const SInt16 word = v ? v->range_mode : SInt16(-1);
        mode = word == 0 ? SInt16(kScaleAuto) : (word & 1) ? SInt16(kScaleUser) : SInt16(-1);
    }
    if (mode >= 0 && mode < 4)
        draw_small_icon(&g_marks[mode], r);
}

// --- Modes of listed and added curves ---

void set_listed_curve_scale(SInt16 row)
{
    if (row < 0 || row >= graph_curve_count(working_page()) || row >= 5)
        return;
    Curve_Type &c = graph_curve(working_page(), row);
    if (user_row(row)) {
        curve_scale_mode(c) = kScaleFixed;
        st().pending[row] = kScaleFixed;
        return;
    }
    // Without a variable, or with a word other than 0 and 1, the curve's stored mode passes
    // through unchanged.
    SInt16 mode = curve_scale_mode(c);
    if (entity_struct *v = curve_entity(row)) {
        double high = 0, low = 0;
        if (mode == kScaleAutoOverUser) {
            automatic_range(v, &high, &low);
            set_working(v, high, low);
        } else if (v->range_mode == 1) {
            set_working(v, v->stat_values[kUserHigh], v->stat_values[kUserLow]);
            if (mode != kScaleFixed)
                mode = kScaleUser;
        } else if (v->range_mode == 0) {
            automatic_range(v, &high, &low);
            set_working(v, high, low);
            // On a user-curve page a variable with word 0 makes the curve fixed instead of
            // automatic.
            if (mode != kScaleFixed)
                mode = user_curve_page() ? kScaleFixed : kScaleAuto;
        }
    }
    curve_scale_mode(c) = mode;
    st().pending[row] = mode;
}

void set_added_curve_scale(SInt16 row)
{
    if (row < 0 || row >= graph_curve_count(working_page()) || row >= 5)
        return;
    Curve_Type &c = graph_curve(working_page(), row);
    entity_struct *v = curve_entity(row);
    if (!v)
        return;
    SInt16 mode = kScaleAuto;
    if (v->range_mode == 1) {
        set_working(v, v->stat_values[kUserHigh], v->stat_values[kUserLow]);
        mode = kScaleUser;
    } else if (multi_run()) {
        v->stat_values[kAllRunsHigh] = v->stat_values[kLastRunHigh];
        v->stat_values[kAllRunsLow] = v->stat_values[kLastRunLow];
        set_working(v, v->stat_values[kAllRunsHigh], v->stat_values[kAllRunsLow]);
        mode = SInt16(v->range_mode & ~kWorkingRangeMark); // the word less its mark for OK: a mode, not 0x101
    } else {
        set_working(v, v->stat_values[kLastRunHigh], v->stat_values[kLastRunLow]);
        if (user_curve_page()) {
            mode = kScaleFixed;
            // Raised so that confirm_scale_edits asks before the dialog moves on, since this fixed
            // mode was given without writing any bounds to the curve.
            st().edits_pending = true;
        }
    }
    curve_scale_mode(c) = mode;
    st().pending[row] = mode;
}

// --- The fields ---

void show_selection_scale()
{
    const std::vector<SInt16> rows = chosen_curve_rows();
    if (rows.empty())
        return;
    // Starting from reversed infinities lets the first real bound replace them, and a curve that
    // yields no range changes nothing. Two curves of 0 to 10 and -5 to 4 show as -5 to 10.
    double minimum = kInfinity, maximum = -kInfinity;
    // The first selected row's pending mode is applied to every selected curve, whatever their own
    // pending modes are.
    const SInt16 s = st().pending[rows.front()];
    const entity_struct *last = nullptr;
    for (const SInt16 row : rows) {
        if (row >= graph_curve_count(working_page()))
            continue;
        Curve_Type &c = graph_curve(working_page(), row);
        const entity_struct *v = curve_entity(row);
        last = v ? v : last;
        double low = kInfinity, high = -kInfinity;
        bool automatic = s == kScaleAuto || s == kScaleAutoOverUser;
        // A curve with values of its own is read from its fixed bounds in any mode. Both bounds at
        // plus infinity count as not set, and the automatic range is used instead.
        if (s == kScaleFixed || curve_own_value_count(c) != 0) {
            if (std::isinf(curve_fixed_min(c)) && curve_fixed_min(c) > 0 && std::isinf(curve_fixed_max(c)) &&
                curve_fixed_max(c) > 0)
                automatic = true;
            else {
                low = curve_fixed_min(c);
                high = curve_fixed_max(c);
                automatic = false;
            }
        } else if (v && (s == kScaleUser || s == kScaleFromVariable)) {
            // The saved user range is shown while the variable's word is exactly 1 and differs
            // from the curve's mode. Once Set has added kWorkingRangeMark the word is no longer 1,
            // so the working range that Set wrote is shown.
            const bool user = s == kScaleUser && v->range_mode == 1 && v->range_mode != curve_scale_mode(c);
            low = v->stat_values[user ? kUserLow : kWorkLow];
            high = v->stat_values[user ? kUserHigh : kWorkHigh];
        }
        if (automatic && v)
            automatic_range(v, &high, &low);
        minimum = std::min(minimum, low);
        maximum = std::max(maximum, high);
    }
    // Bounds still infinite fall back to the working range of the last selected curve that has a
    // variable.
    if (last && std::isinf(minimum))
        minimum = last->stat_values[kWorkLow];
    if (last && std::isinf(maximum))
        maximum = last->stat_values[kWorkHigh];
    set_field_text(st().dialog, kGdScaleMin, bound_text(minimum));
    set_field_text(st().dialog, kGdScaleMax, bound_text(maximum));
}

bool apply_scale_fields()
{
    // Both fields are read and compared before anything is stored, so a refusal leaves curves and
    // variables as they were. Equal bounds pass.
    double minimum = 0, maximum = 0;
    if (!read_scale_field(kGdScaleMin, 13, &minimum) || !read_scale_field(kGdScaleMax, 15, &maximum))
        return false;
    if (minimum > maximum) {
        show_alert_text(dialog_string(2000, 17));
        return false;
    }
    Graph_Type &g = working_page();
    for (const SInt16 row : reached_rows()) {
        if (row >= graph_curve_count(g) || row >= 5)
            continue;
        const SInt16 m = st().pending[row];
        const SInt16 entity = curve_entity_index(row);
        // The mode goes to each curve of the same variable, selected or not: with one variable in
        // rows 0 and 2, Set on row 0 changes both curves. A negative index matches the row itself
        // alone. Row 1 of a user-curve page changes only when it is the row being set.
        for (SInt16 i = 0; i < graph_curve_count(g); ++i) {
            const bool same = i == row || (entity >= 0 && curve_entity_index(i) == entity);
            if (!same || (user_row(i) && i != row))
                continue;
            Curve_Type &c = graph_curve(g, i);
            curve_scale_mode(c) = m;
            if (m == kScaleFixed) {
                curve_fixed_min(c) = minimum;
                curve_fixed_max(c) = maximum;
            }
        }
        // Fixed bounds went into the curves above; automatic and user modes store them in the
        // variable instead. kScaleAutoOverUser takes the mode but no bounds.
        if (entity_struct *v = curve_entity(row); v && (m == kScaleAuto || m == kScaleUser)) {
            set_working(v, maximum, minimum);
            // The mark tells commit_variable_scales that the working range is to become the user
            // range.
            if (m == kScaleUser)
                v->range_mode = SInt16(v->range_mode | kWorkingRangeMark);
        }
        st().mode_at_selection = m;
    }
    if (user_curve_page() && graph_curve_count(g) > 1) {
        curve_fixed_min(graph_curve(g, 1)) = minimum;
        curve_fixed_max(graph_curve(g, 1)) = maximum;
    }
    // With both cleared, confirm_scale_edits lets the next action pass without asking.
    st().edits_pending = false;
    st().mode_change = 0;
    st().scales_set = true;
    redraw_marks();
    enable_item_control(st().dialog, kGdSet, false);
    return true;
}

void title_set_button()
{
    const std::vector<SInt16> rows = chosen_curve_rows();
    const SInt16 m = rows.empty() ? SInt16(kScaleAuto) : st().pending[std::min<SInt16>(rows.front(), 4)];
    const bool automatic = m == kScaleAuto || m == kScaleAutoOverUser;
    set_item_title(st().dialog, kGdSet, dialog_string(kRunLabels, automatic ? kSetTitle : kSetScaleTitle));
}

// The cycle runs automatic, fixed, user and back. kScaleAutoOverUser comes between fixed and user
// when the mode at selection was user, or was not automatic and range_mode is odd. With fixed at
// selection, range_mode 1 leads from fixed to kScaleAutoOverUser, range_mode 0 straight to user.
SInt16 next_scale_mode(SInt16 mode, SInt16 at_selection, SInt16 range_mode, bool user_row)
{
    if (user_row)
        return mode == kScaleFixed ? SInt16(kScaleUser) : mode == kScaleUser ? SInt16(kScaleFixed) : mode;
    switch (mode) {
    case kScaleAuto: return kScaleFixed;
    case kScaleFixed:
        return at_selection != kScaleAuto && (at_selection == kScaleUser || (range_mode & 1)) ? kScaleAutoOverUser
                                                                                               : kScaleUser;
    case kScaleAutoOverUser: return kScaleUser;
    case kScaleUser: return kScaleAuto;
    default: return mode;
    }
}

void cycle_scale_mark(SInt16 item)
{
    const SInt16 row = SInt16(item - kGdFirstScaleIcon);
    const std::vector<SInt16> rows = chosen_curve_rows();
    if (rows.empty() || rows.front() != row || page_locked() || (user_curve_page() && row != 0) || row >= 5)
        return;
    const entity_struct *v = curve_entity(row);
    const SInt16 s = st().mode_at_selection;
    const SInt16 m = st().pending[row];
    // On a user-curve page the row is 0 by now, and the last argument confines it to switching
    // between fixed and user.
    const SInt16 next = next_scale_mode(m, s, v ? v->range_mode : SInt16(0), user_curve_page());
    if (next == m)
        return;
    // Only pending modes change here; the curves wait for Set, which lets confirm_scale_edits take
    // the old modes back from them.
    for (const SInt16 r : reached_rows())
        if (r < 5 && !user_row(r))
            st().pending[r] = next;
    // 0 means the mode is back to the one at selection; 2 for the automatic modes and 1 for the
    // others pick the wording in confirm_scale_edits.
    st().mode_change = next == s ? 0 : (next == kScaleAuto || next == kScaleAutoOverUser) ? 2 : 1;
    redraw_marks();
    update_graph_dialog_controls();
}

// --- The question ---

bool confirm_scale_edits()
{
    if (!st().edits_pending && st().mode_change == 0)
        return true;
    const SInt16 text = user_curve_page() ? kAskUserCurveScale : st().mode_change == 2 ? kAskAutomatic : kAskSetScale;
    if (show_message_alert(kScaleQuestion, dialog_string(kRunLabels, text).c_str())) {
        if (!apply_scale_fields())
            return false;
        st().scales_set = true;
        return true;
    }
    // On a user-curve page a no does not drop the edits: the action is refused and they stay
    // pending.
    if (user_curve_page())
        return false;
    for (const SInt16 row : chosen_curve_rows())
        if (row < graph_curve_count(working_page()) && row < 5)
            st().pending[row] = curve_scale_mode(graph_curve(working_page(), row));
    st().edits_pending = false;
    st().mode_change = 0;
    redraw_marks();
    return true;
}

// --- The commit ---

void commit_variable_scales()
{
    Graph_Type &g = working_page();
    // A multi-run page commits its first curve, or the first two of a scatter graph; the loop
    // limit covers a page with fewer curves than that.
    const SInt16 n = graph_multi_run(g) ? SInt16(graph_scatter(g) ? 2 : 1) : graph_curve_count(g);
    for (SInt16 i = 0; i < std::min(n, graph_curve_count(g)); ++i) {
        if (user_row(i))
            continue;
        Curve_Type &c = graph_curve(g, i);
        entity_struct *v = curve_entity(i);
        if (!v)
            continue;
        // The mode is taken without the mark: a word of 0x101 gives 1.
        if (curve_scale_mode(c) == kScaleFromVariable)
            curve_scale_mode(c) = SInt16(v->range_mode & ~kWorkingRangeMark);
        // Setting the word to 1 also removes the mark. A fixed or kScaleAutoOverUser curve whose
        // variable is unmarked leaves that variable's scale as it was.
        if (curve_scale_mode(c) == kScaleUser || (v->range_mode & kWorkingRangeMark)) {
            v->stat_values[kUserHigh] = v->stat_values[kWorkHigh];
            v->stat_values[kUserLow] = v->stat_values[kWorkLow];
            v->range_mode = 1;
        } else if (curve_scale_mode(c) == kScaleAuto) {
            v->range_mode = 0;
        }
    }
}

// --- The precision dialog ---

bool scale_precision_dialog(SInt16 curve, Handle page)
{
    if (!page)
        return false;
    Graph_Type &g = graph_of(page);
    if (curve >= graph_curve_count(g))
        return false;
    const SInt16 before = curve < 0 ? SInt16(graph_time_precision(g)) : curve_precision(graph_curve(g, curve));
    begin_modal();
    GrafPtr saved = nullptr;
    GetPort(&saved);
    DialogPtr d = GetNewDialog(kScalePrecisionDialog, nullptr, in_front_of_all());
    if (!d) {
        end_modal();
        return false;
    }
    SetPort(d);
    set_user_item_proc(d, kPrecisionOutline, draw_default_button_outline);
    // A stored value outside 0 to 3 is shown as the nearest button, while before keeps the
    // original: with 7 stored, OK writes 3 and reports a change.
    SInt16 code = std::clamp<SInt16>(before, 0, 3);
    for (SInt16 k = 0; k < 4; ++k)
        set_item_control_value(d, SInt16(kPrecisionFirstRadio + k), k == code ? 1 : 0);
    ShowWindow(d);
    SelectWindow(d);
    SInt16 hit = 0;
    for (;;) {
        hit = 0;
        ModalDialog(standard_dialog_filter, &hit);
        // When no input can come the dialog counts as cancelled, so the loop does not wait
        // forever.
        if (hit == 0 && no_dialog_input_will_come())
            hit = 2;
        if (hit == 1 || hit == 2)
            break;
        // Items 5 to 8 stand for codes 0 to 3, so a hit on 6 gives 1.
        if (hit >= kPrecisionFirstRadio && hit < kPrecisionFirstRadio + 4) {
            code = SInt16(hit - kPrecisionFirstRadio);
            for (SInt16 k = 0; k < 4; ++k)
                set_item_control_value(d, SInt16(kPrecisionFirstRadio + k), k == code ? 1 : 0);
        }
    }
    DisposeDialog(d);
    SetPort(saved);
    end_modal();
    if (hit != 1 || code == before)
        return false;
    const Form_Watch form;
    // Looked up again from the Handle, since a reference taken before the dialog would not follow
    // the graph if its block moved meanwhile.
    Graph_Type &h = graph_of(page);
    if (curve < 0)
        graph_time_precision(h) = UInt8(code);
    else
        curve_precision(graph_curve(h, curve)) = code;
    form.mark_if_changed();
    return true;
}
