// The variable range dialog of the Run menu: the variables, their ranges and the rescaled curves.
//
// Sections: the rows; drawing a row; the fields; the dialog.
#include "output/define/variable_ranges_dialog.h"

#include "output/define/define_scope.h"

#include "output/define/graph_define_state.h"

#include "dialogs/definition/field_numbers.h"
#include "dialogs/graphical/gf_fields.h"
#include "dialogs/graphical/gf_table.h"
#include "dialogs/kit/define_lists.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/kit/list_cells.h"
#include "dialogs/listing/entity_index.h"
#include "dialogs/listing/number_text.h"
#include "output/graphs/curve_scaling.h"
#include "shell/documents/open_document.h"
#include "shell/windows/dialog_utilities.h"
#include "store/model/array_elements.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/document/document_form.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/memory.h"
#include "toolbox/events/keys.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/bits.h"
#include "toolbox/textedit/textedit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

// --- The rows ---

namespace {

// Ranges are edited on working rows and reach the model only on OK. fill_rows copies the range of
// each listed variable out of its entity record, then drawing, the Min and Max fields, Set and
// Default work on those rows through the list's selection. apply_ranges writes the rows back and
// rescales the curves of the variables whose range changed. The event filter and the list
// callbacks are handed no state of their own, so they share g, which is reset on open and on
// close; a non-null g.dialog keeps a second dialog from opening.
constexpr SInt16 kRefusals = 2000;
constexpr SInt16 kSelectRowsFirst = 11, kRangeNotSet = 12;
constexpr SInt16 kAskAlert = 743;
constexpr SInt16 kDefaultMark = 138, kUserMark = 139;

// A listed variable and what the dialog makes of its range until OK.
struct Range_Row {
    // For an arrayed variable this is one element, so its elements can hold different ranges.
    SInt16 entity;
    bool user;         // its own range is in force
    double high, low;  // the working ends
};

struct Range_State {
    DialogPtr dialog = nullptr;
    Kit_Dialog kit;
    Define_Lists lists;
    std::vector<Range_Row> rows;
    bool pending = false;  // Min or Max typed since the last Set
    bool editable = false; // a row is selected
    // Lets the dialog loop tell a hit on Min or Max that follows a list click or Default from one
    // that follows typing.
    SInt16 previous_hit = 0;
    // Cancel puts this back, so a cancelled dialog leaves the document's change mark as it found
    // it.
    SInt16 change_state_at_open = 0;
    EventRecord click{}; // the list's mouse-down, point local
    // Index 0 is drawn for a default range, index 1 for the user's own; a mark stays blank if its
    // cursor can't be loaded.
    Bits16 marks[2]{};
};
Range_State g;

// Null when the index has no entity; callers test for that. Rows keep the index and look the
// record up again at each use instead of storing this pointer.
entity_struct *variable(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    return e ? *e : nullptr;
}

// Rows of kind 'S' are listed but can't be selected, which keeps them out of Set and Default.
// draw_range_row matches this by giving them a name without mark or numbers.
bool row_choosable(SInt16 row)
{
    if (row < 0 || size_t(row) >= g.rows.size())
        return false;
    const entity_struct *v = variable(g.rows[size_t(row)].entity);
    return v && v->kind != 'S';
}

bool add_element(SInt16 element, void *)
{
    g.rows.push_back({element, false, 0, 0});
    return true;
}

// Works in two passes: the first collects the entities with empty ranges, the second reads the
// ranges once the rows are complete. An array of three elements gives three rows, but
// dialog_list_append receives the array itself, once.
void fill_rows()
{
    g.rows.clear();
    dialog_list_reset();
    for (SInt16 e = entity_index_next_non_sector(); e >= 0; e = entity_index_next_non_sector()) {
        if (is_arrayed_entity(e))
            for_each_array_element(e, add_element, nullptr);
        else
            g.rows.push_back({e, false, 0, 0});
        dialog_list_append(e);
    }
    for (Range_Row &r : g.rows) {
        const entity_struct *v = variable(r.entity);
        if (!v)
            continue;
        r.user = (v->range_mode & 1) != 0; // bit 8 marks a graph dialog's pending range, not this one
        r.high = v->stat_values[r.user ? kUserHigh : kLastRunHigh];
        r.low = v->stat_values[r.user ? kUserLow : kLastRunLow];
    }
    // The list's values are positions in g.rows, not entities, so the row passed to the choosable
    // and drawing callbacks indexes g.rows directly. The vector must therefore keep its order
    // while the list is open.
    std::vector<SInt16> values(g.rows.size());
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = SInt16(i);
    set_list_values(g.lists.allow, values);
}

// --- Drawing a row ---

void draw_text_at(const std::string &text, SInt16 h, SInt16 v)
{
    MoveTo(h, v);
    DrawText(text.data(), 0, SInt16(text.size()));
}

void draw_range_row(SInt16 row, const Rect &cell)
{
    if (row < 0 || size_t(row) >= g.rows.size())
        return;
    const Range_Row &r = g.rows[size_t(row)];
    const entity_struct *v = variable(r.entity);
    if (!v)
        return;
    if (v->kind != 'S') {
        const Rect mark{SInt16(cell.top + 1), SInt16(cell.left + 2), SInt16(cell.top + 17), SInt16(cell.left + 18)};
        draw_small_icon(&g.marks[r.user ? 1 : 0], mark);
    }
    const Rect name{cell.top, SInt16(cell.left + 20), cell.bottom, SInt16(cell.left + 220)};
    draw_allow_list_cell(r.entity, name);
    if (v->kind == 'S')
        return;
    // The columns are placed from the right edge: in a cell 400 wide the low end starts at 220,
    // exactly where the name's rectangle ends, and the high end at 310.
    draw_text_at(range_text(r.low), SInt16(cell.right - 180), SInt16(cell.bottom - 5));
    draw_text_at(range_text(r.high), SInt16(cell.right - 90), SInt16(cell.bottom - 5));
}

void draw_list_item(DialogPtr d, SInt16 item) { draw_define_list_frame(d, item, kRsTitle, g.lists.allow, true); }

const Kit_User_Item kUserItems[] = {{kRsList, draw_list_item}, {kRsOutline, draw_default_button_outline}};

// --- The fields ---

std::vector<SInt16> chosen_rows() { return selected_list_rows(g.lists.allow); }

// Also sets g.editable, which the filter and the dialog loop check before they count a hit or key
// as typing.
void enable_buttons(bool on)
{
    enable_item_control(g.dialog, kRsSet, on);
    enable_item_control(g.dialog, kRsDefault, on);
    g.editable = on;
}

// Min and Max from the selected rows: the least low end and the greatest high end.
void fill_fields_from_selection()
{
    // With rows of 2 to 8 and 5 to 12 selected the fields show 2 and 12; pressing Set then gives
    // both rows 2 to 12.
    const std::vector<SInt16> rows = chosen_rows();
    enable_buttons(!rows.empty());
    if (rows.empty()) {
        deselect_list(g.lists.allow);
        set_field_text(g.dialog, kRsMin, "");
        set_field_text(g.dialog, kRsMax, "");
        return;
    }
    double low = g.rows[size_t(rows.front())].low, high = g.rows[size_t(rows.front())].high;
    for (const SInt16 row : rows) {
        low = std::min(low, g.rows[size_t(row)].low);
        high = std::max(high, g.rows[size_t(row)].high);
    }
    set_field_text(g.dialog, kRsMax, range_text(high));
    set_field_text(g.dialog, kRsMin, range_text(low));
    // Selects the whole text of Min, so the next key typed replaces the number.
    SelIText(g.dialog, kRsMin, 0, 32767);
}

// Stores a value only on success. A negative code is reported with the caller's own message for
// that field, zero with message 14, and the field is rejected in both cases.
bool read_field(SInt16 item, SInt16 empty, double *value)
{
    const std::string text = field_text(g.dialog, item);
    const SInt16 code = check_number_text(text.c_str());
    if (code <= 0) {
        reject_dialog_field(g.dialog, item, code < 0 ? empty : SInt16(14));
        return false;
    }
    *value = std::strtod(skip_blanks(text.c_str()), nullptr);
    return true;
}

// Set: the typed range goes to every selected row. A refusal changes nothing, the document's
// change mark included.
bool apply_typed_range()
{
    double low = 0, high = 0;
    // A bad Min stops the test before Max is read, so one attempt brings up one refusal.
    if (!read_field(kRsMin, 13, &low) || !read_field(kRsMax, 15, &high))
        return false;
    // Equal ends are accepted: 5 and 5 passes, 8 and 3 is refused.
    if (low > high) {
        show_alert_text(dialog_string(kRefusals, 17));
        SelIText(g.dialog, kRsMax, 0, 32767);
        return false;
    }
    for (const SInt16 row : chosen_rows())
        if (variable(g.rows[size_t(row)].entity)) {
            Range_Row &r = g.rows[size_t(row)];
            r.low = low;
            r.high = high;
            r.user = true;
        }
    // Reached only after both checks pass, so refused values stay pending and the question comes
    // up again on the next list click or OK.
    g.pending = false;
    redraw_list(g.lists.allow);
    return true;
}

// Typed values not yet set: asks; false when setting them failed.
bool settle_pending()
{
    if (!g.pending)
        return true;
    if (show_message_alert(kAskAlert, dialog_string(kRefusals, kRangeNotSet).c_str()))
        return apply_typed_range();
    // Declining drops the typed values: the rows keep the range they had and the caller carries
    // on.
    g.pending = false;
    return true;
}

// Changes the working rows only; the fields are then refilled, since the selected rows' ends are
// now those of the last run.
void use_default_range()
{
    for (const SInt16 row : chosen_rows()) {
        Range_Row &r = g.rows[size_t(row)];
        if (const entity_struct *v = variable(r.entity)) {
            r.user = false;
            r.high = v->stat_values[kLastRunHigh];
            r.low = v->stat_values[kLastRunLow];
        }
    }
    redraw_list(g.lists.allow);
    fill_fields_from_selection();
}

// OK: the rows become the variables' ranges; the curves of those that changed are rescaled.
void apply_ranges()
{
    if (g.rows.empty())
        return;
    std::vector<SInt16> rescale;
    for (const Range_Row &r : g.rows) {
        entity_struct *v = variable(r.entity);
        if (!v)
            continue;
        // Both comparisons need the stored range, so they come before the writes below. A user
        // range going from 0–10 to 0–20 is rescaled, as is one switched to or from the default; a
        // row left on the default is not.
        const bool was_user = (v->range_mode & 1) != 0;
        const bool moved = r.user && (r.high != v->stat_values[kUserHigh] || r.low != v->stat_values[kUserLow]);
        if (r.user != was_user || (r.user && moved))
            rescale.push_back(r.entity);
        // Carries the working-range mark over, so that storing bit 1 here doesn't wipe it out.
        const SInt16 kept = SInt16(v->range_mode & kWorkingRangeMark);
        if (r.user) {
            v->stat_values[kUserHigh] = r.high;
            v->stat_values[kUserLow] = r.low;
            v->range_mode = SInt16(kept | 1);
        } else {
            // The stored user ends are left in place; only the mode stops them from applying.
            v->range_mode = kept;
        }
    }
    // Runs after the whole list is stored, so no curve is rescaled while some ranges are still
    // old.
    for (const SInt16 e : rescale)
        rescale_entity_curves(e);
}

// The standard filter goes first and its answer is final. Returning false hands the event on to
// ModalDialog for its normal handling.
Boolean range_filter_proc(DialogPtr d, EventRecord *event, SInt16 *item)
{
    if (d != g.dialog)
        return false;
    const Boolean answer = standard_dialog_filter(d, event, item);
    if (answer)
        return answer;
    // Event points are global, and GlobalToLocal converts through the current port, so the
    // dialog's port is set for the call and the earlier one restored.
    Point local = event->where;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(d);
    GlobalToLocal(&local);
    SetPort(saved);
    if (event->what == mouseDown) {
        const Rect list = dialog_item_rect(d, kRsList);
        if (PtInRect(local, &list)) {
            *item = kRsList;
            // ModalDialog reports only an item number, so the event is kept here for
            // click_allow_list to use.
            g.click = *event;
            g.click.where = local;
            return true;
        }
    }
    // editField counts from zero, item numbers from one.
    const SInt16 field = SInt16(reinterpret_cast<DialogPeek>(d)->editField + 1);
    if (field == kRsMin || field == kRsMax) {
        if (chosen_rows().empty()) {
            // With no row selected there is nothing to edit, so the insertion point moves to the
            // hidden focus field and keys don't land in Min or Max.
            SelIText(d, kRsFocus, 0, 0);
        } else if (g.editable && (event->what == keyDown || event->what == autoKey)) {
            const UInt8 ch = UInt8(event->message & charCodeMask);
            // Tab moves between the fields without changing a value.
            if (ch != '\t')
                g.pending = true;
        }
    }
    return false;
}

} // namespace

// NaN gives "?", and positive infinity gets an explicit plus sign. Other values arrive as a Pascal
// string, with the length in byte 0 and the text from byte 1.
std::string range_text(double value)
{
    if (std::isnan(value))
        return "?";
    if (std::isinf(value))
        return (value > 0 ? "+" : "") + format_number_text(value);
    const StringPtr s = format_gf_number(value);
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

// --- The dialog ---

void variable_ranges_dialog()
{
    Model_Handle model = current_manuscript_model();
    Drawing_Handle layer = model ? model_layer_drawing(model) : nullptr;
    if (g.dialog || !layer)
        return;
    const Define_Dialog_Scope scope(layer);
    // Must come before the marks are loaded, because they live in g too.
    g = Range_State{};
    for (int i = 0; i < 2; ++i)
        if (CursHandle c = GetCursor(i == 0 ? kDefaultMark : kUserMark)) {
            g.marks[i] = (**c).data;
            DisposeHandle(reinterpret_cast<Handle>(c));
        }
    DialogPtr d = open_kit_dialog(&g.kit, kVariableRangesDialog, kUserItems, sizeof kUserItems / sizeof kUserItems[0]);
    if (!d) {
        return;
    }
    g.dialog = d;
    g.change_state_at_open = document_change_state();
    for (const SInt16 field : {kRsMin, kRsMax, kRsFocus})
        if (TEHandle te = field_edit_record(d, field))
            TESetWordBreak(gd_my_word_break, te); // a double click selects the whole number
    // Min and Max stay hidden until the first click in the list shows them.
    const SInt16 hidden[] = {14, 12, kRsFocus, kRsMin, kRsMax};
    for (const SInt16 item : hidden)
        HideDItem(d, item);
    Define_List_Rules rules;
    rules.choosable = row_choosable;
    rules.draw_allow_cell = draw_range_row;
    const bool lists = open_define_lists(&g.lists, d, kRsList, 0, false, rules);
    if (lists)
        fill_rows();
    ShowWindow(d);
    SelectWindow(d);
    SetPort(d);
    enable_buttons(false);
    SelIText(d, kRsFocus, 0, 0);
    SInt16 hit = 0;
    // If the lists could not be opened the loop is skipped and control goes straight to the
    // closing calls.
    while (lists) {
        hit = 0;
        ModalDialog(range_filter_proc, &hit);
        // Without further input the loop would never end, so this counts as Cancel.
        if (hit == 0 && no_dialog_input_will_come())
            hit = kRsCancel;
        if (hit == kRsOK) {
            // A refused range keeps the dialog open, with the fields ready to correct.
            if (!settle_pending())
                continue;
            // Created before apply_ranges so that it can tell whether the ranges altered the
            // document.
            const Form_Watch form;
            apply_ranges();
            form.mark_if_changed();
            break;
        }
        if (hit == kRsCancel) {
            g.pending = false;
            set_document_change_state(g.change_state_at_open);
            break;
        }
        switch (hit) {
        case kRsList:
            ShowDItem(d, kRsMin);
            ShowDItem(d, kRsMax);
            // Must precede click_allow_list: typed values belong to the rows selected now, and the
            // click may change that selection. When setting fails, the click is dropped and the
            // selection stays.
            if (!settle_pending())
                break;
            click_allow_list(&g.lists, g.click, g.click.where, false);
            fill_fields_from_selection();
            redraw_list(g.lists.allow);
            break;
        case kRsMin:
        case kRsMax:
            // After a list click or Default the fields have just been refilled by code, so a hit
            // directly after either is not taken as typing.
            if (g.editable && g.previous_hit != kRsList && g.previous_hit != kRsDefault)
                g.pending = true;
            break;
        case kRsSet:
            if (!g.rows.empty() && !chosen_rows().empty())
                apply_typed_range();
            else
                show_alert_text(dialog_string(kRefusals, kSelectRowsFirst));
            break;
        case kRsDefault:
            if (chosen_rows().empty())
                show_alert_text(dialog_string(kRefusals, kSelectRowsFirst));
            else
                use_default_range();
            break;
        default:
            break;
        }
        g.previous_hit = hit;
    }
    close_define_lists(&g.lists);
    HideWindow(d);
    close_kit_dialog(&g.kit);
    // Comes last, since the lists and the kit closed above are stored in g; clearing g.dialog lets
    // the dialog be opened again.
    g = Range_State{};
}
