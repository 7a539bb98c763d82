// The slider and knob definition dialog.
//
// Sections: state and small helpers; what may be chosen; the lists; the pulse and range items;
// choosing and removing variables; validation; the precision pop-up; the filter and user items;
// writing back; opening and the loop.
#include "interface/devices/sliders/slider_dialog.h"

#include "diagram/clipboard/undo_delete.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "dialogs/arrays_units/element_chooser.h"
#include "engine/kernel/step.h"
#include "dialogs/definition/field_numbers.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/kit/list_cells.h"
#include "dialogs/listing/entity_index.h"
#include "interface/buttons/location_pick.h"
#include "interface/devices/sliders/change_logs.h"
#include "interface/devices/common/device_links.h"
#include "interface/devices/common/device_records.h"
#include "interface/devices/common/device_values.h"
#include "interface/devices/sliders/slider_groups.h"
#include "output/text/value_text.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/program/event_loop.h"
#include "shell/windows/dialog_utilities.h"
#include "store/document/document_form.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/events/events.h"
#include "toolbox/windows/windows.h"
#include "toolbox/events/keys.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The numbers the two list drawing procs are registered under. make_list passes them to LNew, so
// slider_dialog registers both before it makes a list and clears them again after the lists are
// disposed.
constexpr SInt16 kAllowDefinition = 43, kChosenDefinition = 44;
constexpr SInt16 kRefusals = 2000, kDialogTexts = 2001;
constexpr SInt16 kCellHeight = 18;
constexpr SInt16 kMasterStep = 6; // a master's shares are rounded to whole percents

// The state of the one dialog that can be open. slider_dialog sets it back to defaults on entry
// and on each way out once it has begun, and a non-null kit.dialog makes a second call refuse to
// start.
struct Slider_Dialog_State {
    Kit_Dialog kit;
    SInt16 object = kNoIndex;
    bool knob = false;
    Handle copy = nullptr;          // the working record: Slider_Type
    Handle record_place = nullptr;  // the device's own change-log place, left to it until OK
    SInt16 variable_on_opening = kNoIndex;
    // May hold references to deleted variables or to another model. They are kept here and skipped
    // by valid_chosen, so a row number on screen is not an index into this vector.
    std::vector<Model_Index> chosen; // a master's variables (the copied link list)
    // An item number of the precision menu, 1 to 11. Choice 1 is open for any range; the others
    // are tied to a spread and magnitude by precision_choice_allowed.
    SInt16 precision = 1;
    ListHandle allow = nullptr, chosen_list = nullptr;
    // Which of the two chosen-list items is in use: the one-row item for a single device or the
    // scrolling one for a master. The other stays hidden, and toggle_master swaps them.
    SInt16 chosen_item = kSliderChosenOne;
    bool show_name = true;
    bool was_master = false;
    bool pick_place = false; // the log-place button asked for a location pick after the dialog
};
Slider_Dialog_State g;

DialogPtr dialog() { return g.kit.dialog; }
// Dereferences the handle without a test, so g.copy must exist. The list procs and
// drop_working_copy check it first because they can be reached without one.
Slider_Type &work() { return *reinterpret_cast<Slider_Type *>(*g.copy); }
// This flag of the working record decides where the choice lives: in g.chosen when it is set, in
// the record's bound variable when it is not. Most helpers below branch on it.
bool master_copy() { return lists_links(work()) != 0; }

// A reference into another model counts as no variable, so callers need to test only for a
// negative index.
SInt16 variable()
{
    const Model_Index v = bound_variable(work());
    return v.container == current_simulation_model() ? v.index : kNoIndex;
}
void set_variable(SInt16 entity)
{
    bound_variable(work()) = entity >= 0 ? make_ref(current_simulation_model(), entity) : ref_none();
}

// %g keeps six significant digits, so 1234567 is shown as 1.23457e+06, and reading the field back
// gives the shortened number.
std::string g_text(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}
std::string limit_text(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

bool shown(SInt16 item) { return item_shown(dialog(), item); }
void show(SInt16 item, bool on) { show_item_range(dialog(), item, item, on); }
bool checked(SInt16 item) { return get_item_control_value(dialog(), item) != 0; }
void check(SInt16 item, bool on) { set_item_control_value(dialog(), item, on ? 1 : 0); }
void enable(SInt16 item, bool on) { enable_item_control(dialog(), item, on); }
// Parks the keyboard focus in an edit item that set_up_items hides, so no visible field keeps the
// insertion point while the user works in the lists.
void focus_hidden_field() { SelIText(dialog(), kSliderFocus, 0, 0); }
void select_field(SInt16 item) { SelIText(dialog(), item, 0, 32767); }

Entity_Handle entity_of(SInt16 entity) { return entity >= 0 ? entity_at(entity) : nullptr; }
UInt8 kind_of(SInt16 entity)
{
    Entity_Handle e = entity_of(entity);
    return e ? (*e)->kind : 0;
}
// An arrayed variable also passes when all of its elements are constant, even if its own equation
// is not.
bool constant_entity(SInt16 entity)
{
    Entity_Handle e = entity_of(entity);
    return e && (svc_is_constant_equation((*e)->tokens, (*e)->token_count) ||
                 (is_arrayed_entity(entity) && svc_array_all_constant(entity)));
}
double entity_value(SInt16 entity) { return entity_current_value(current_simulation_model(), entity); }

bool chosen_contains(SInt16 entity)
{
    return std::any_of(g.chosen.begin(), g.chosen.end(), [&](const Model_Index &m) {
        return m.container == current_simulation_model() && m.index == entity;
    });
}
// The variables that still exist in the current model, in list order. The rows of a master's
// chosen list are positions in this result.
std::vector<SInt16> valid_chosen()
{
    std::vector<SInt16> out;
    for (const Model_Index &m : g.chosen)
        if (m.container == current_simulation_model() && entity_of(m.index))
            out.push_back(m.index);
    return out;
}

// The device's link list as the object holds it.
// Where the chosen list's row stands in the master's list, which also keeps variables gone.
size_t chosen_position(SInt16 row)
{
    // Maps a row to its index in g.chosen by way of the valid entries. With g.chosen holding A, a
    // deleted variable and B, row 1 is B, and the answer is 2.
    const std::vector<SInt16> valid = valid_chosen();
    // No row, or one past the end, answers the size of g.chosen, which as an insertion point means
    // the end.
    if (row < 0 || size_t(row) >= valid.size())
        return g.chosen.size();
    for (size_t i = 0; i < g.chosen.size(); ++i)
        if (g.chosen[i].container == current_simulation_model() && g.chosen[i].index == valid[size_t(row)])
            return i;
    return g.chosen.size();
}

std::vector<Model_Index> object_links(SInt16 object)
{
    std::vector<Model_Index> out;
    const diagram_struct *o = object_record(object);
    if (!o || !o->references)
        return out;
    // Takes the smaller of the stored count and what the handle has room for, so a count that is
    // too large cannot read past the block.
    const SInt16 n = SInt16(std::min<Size>(o->reference_count, GetHandleSize(o->references) / Size(sizeof(Model_Index))));
    const auto *links = reinterpret_cast<const Model_Index *>(*o->references);
    out.assign(links, links + std::max<SInt16>(n, 0));
    return out;
}

bool in_object_links(SInt16 entity)
{
    for (const Model_Index &m : object_links(g.object))
        if (m.container == current_simulation_model() && m.index == entity)
            return true;
    return false;
}

// --- What may be chosen ---

bool variable_not_allowed(SInt16 entity, int depth = 0)
{
    // Answers true for a variable the device may not take. The answer depends on the working copy,
    // so the allow list has to be redrawn after each change of the choice. At depth 1 the test is
    // for an element of an array and does not go down again.
    Entity_Handle e = entity_of(entity);
    if (!e)
        return true;
    const UInt8 kind = (*e)->kind;
    // strchr also finds the terminating zero of its string, so the second test keeps kind 0 from
    // matching.
    if (std::strchr("ASrmkouy", kind) && kind)
        return true;
    if ((*e)->flags & kFlagGraphHelper)
        return true;
    const bool arrayed = is_arrayed_entity(entity);
    if (!g.knob && (kind == 'q' || kind == 'l') && !constant_entity(entity))
        return true;
    // A knob needs a constant. An array that is not constant as a whole still passes if at least
    // one element is, since the user then picks among its elements.
    if (g.knob && !constant_entity(entity)) {
        bool some_constant = false;
        for (SInt16 k = 0; arrayed && k < array_element_count(entity) && !some_constant; ++k)
            some_constant = constant_entity(array_element_at(entity, k, 0));
        if (!some_constant)
            return true;
    }
    // A variable that already has a controller is refused, except when that controller can be this
    // device: the variable it had on opening, or one in its stored links. Without the exceptions a
    // variable removed in this dialog could not be chosen again.
    if (entity != g.variable_on_opening && !in_object_links(entity) && entity_has_controller(entity))
        return true;
    // An array is refused when none of its elements can be taken. In a master this also happens
    // once each element is already chosen or refused for another reason.
    if (arrayed && depth == 0) {
        bool any = false;
        for (SInt16 k = 0; k < array_element_count(entity) && !any; ++k)
            any = !variable_not_allowed(array_element_at(entity, k, 0), depth + 1);
        if (!any)
            return true;
    }
    // What is already chosen is refused as well, which keeps duplicates out of a master and grays
    // the row in the allow list.
    if (master_copy())
        return chosen_contains(entity);
    return entity == variable();
}

// The one-argument form handed to choose_array_elements. It starts at depth 1 so that an element
// is judged by itself and not as an array.
bool element_refused(SInt16 element) { return variable_not_allowed(element, 1); }

// --- The lists ---

SInt16 rows_of(ListHandle list) { return list ? (*list)->dataBounds.bottom : 0; }

// LGetSelect with true searches onward from the cell it is given, so starting at row 0 finds the
// first selected row. The answer is -1 for no list or no selection.
SInt16 first_selected_cell(ListHandle list)
{
    Cell c{0, 0};
    return list && LGetSelect(true, &c, list) ? c.v : SInt16(-1);
}

// Collects the row numbers before the caller changes anything, since deselecting or deleting rows
// during the walk would disturb it.
std::vector<SInt16> selected_rows(ListHandle list)
{
    std::vector<SInt16> rows;
    for (SInt16 r = 0; r < rows_of(list); ++r)
        if (Cell c{r, 0}; LGetSelect(false, &c, list))
            rows.push_back(r);
    return rows;
}

// A list user item's rectangle inset 1 on top, left and bottom; narrowed for the scroll bar.
ListHandle make_list(SInt16 item, SInt16 definition, SInt8 flags, bool scroll)
{
    Rect view = dialog_item_rect(dialog(), item);
    view.top = SInt16(view.top + 1);
    view.left = SInt16(view.left + 1);
    view.bottom = SInt16(view.bottom - 1);
    // The scroll bar stands to the right of the view rectangle, so its width has to come off for
    // it to fall inside the item.
    if (scroll)
        view.right = SInt16(view.right - kListScrollBarWidth);
    // The list starts with one column and no rows, and with drawing off. build_allow_list and
    // fill_chosen_list add the rows and turn drawing on with LDoDraw.
    const Rect bounds{0, 0, 0, 1};
    ListHandle list = LNew(&view, &bounds, Point{kCellHeight, SInt16(view.right - view.left)}, definition, dialog(),
                           false, false, false, scroll);
    if (list)
        (*list)->selFlags = flags;
    return list;
}

// Works inside the item's frame, so the border is not erased. InvalRect only queues the redraw;
// the user item's proc does the drawing at the next update.
void redraw_dialog_item(bool erase, SInt16 item)
{
    Rect r = dialog_item_rect(dialog(), item);
    InsetRect(&r, 1, 1);
    r.top = SInt16(r.top + 1);
    if (erase)
        EraseRect(&r);
    InvalRect(&r);
}

// Leaves out the strip of the scroll bar, so that it does not flicker when only the cells change.
void redraw_dialog_list_item(bool erase, SInt16 item)
{
    Rect r = dialog_item_rect(dialog(), item);
    r.right = SInt16(r.right - kListScrollBarWidth);
    InsetRect(&r, 0, 1);
    r.left = SInt16(r.left + 1);
    if (erase)
        EraseRect(&r);
    InvalRect(&r);
}

// Fills the dialog list and the visible list together. Row n of g.allow is entry n of the dialog
// list, and the clicks and the drawing proc rely on that match, so neither may be changed without
// the other.
void build_allow_list()
{
    dialog_list_reset();
    for (SInt16 e = entity_index_next_non_sector(); e >= 0; e = entity_index_next_non_sector()) {
        // A slider's list leaves stocks out altogether, while a knob's list keeps them.
        if (!g.knob && is_stock_kind(kind_of(e)))
            continue;
        dialog_list_append(e);
    }
    LDoDraw(false, g.allow);
    // A count of 0 tells the List Manager to delete all rows.
    LDelRow(0, 0, g.allow);
    if (dialog_list_count() > 0)
        LAddRow(dialog_list_count(), 0, g.allow);
    LDoDraw(true, g.allow);
}

// The chosen variable of a row: the single device's variable, or the master's valid entry.
SInt16 chosen_at(SInt16 row)
{
    // A single device has one row at most, so a row other than 0 has no variable.
    if (!master_copy())
        return row == 0 ? variable() : kNoIndex;
    const std::vector<SInt16> valid = valid_chosen();
    return row >= 0 && size_t(row) < valid.size() ? valid[size_t(row)] : kNoIndex;
}

void fill_chosen_list()
{
    if (!g.chosen_list)
        return;
    // Drawing is off while the rows are replaced, so the user does not see the list empty and
    // fill. The redraw that follows erases cells left over from a longer list.
    LDoDraw(false, g.chosen_list);
    LDelRow(0, 0, g.chosen_list);
    const SInt16 rows = master_copy() ? SInt16(valid_chosen().size()) : SInt16(variable() >= 0 ? 1 : 0);
    if (rows > 0)
        LAddRow(rows, 0, g.chosen_list);
    LDoDraw(true, g.chosen_list);
    redraw_dialog_item(true, g.chosen_item);
}

void build_chosen_list()
{
    // The list is made anew instead of refilled because a master's list allows several selected
    // cells and has a scroll bar, and a single device's has neither. g.chosen_item must be set
    // before the call.
    if (g.chosen_list)
        LDispose(g.chosen_list);
    const bool many = master_copy();
    g.chosen_list = make_list(g.chosen_item, kChosenDefinition, many ? kSeveralCellsSelection : kOneCellSelection, many);
    fill_chosen_list();
}

void update_list_buttons()
{
    const bool allow = first_selected_cell(g.allow) >= 0, picked = first_selected_cell(g.chosen_list) >= 0;
    // A master has room up to kMaxMasterVariables valid entries, deleted ones not counted. A
    // single device has room only while it has no variable.
    const bool room = master_copy() ? valid_chosen().size() < size_t(kMaxMasterVariables) : variable() < 0;
    enable(kSliderAdd, allow && room);
    // Add and Remove are never on together. A single slider that has its variable has no room, so
    // Add is off and a selected chosen row turns Remove on. In a master with room and a selection
    // in both lists, Add and Replace are on and Remove is off.
    enable(kSliderRemove, !(allow && room) && picked);
    enable(kSliderReplace, allow && picked);
}

// --- The pulse and range items ---

bool any_stock_chosen()
{
    if (master_copy()) {
        const std::vector<SInt16> valid = valid_chosen();
        return std::any_of(valid.begin(), valid.end(), [](SInt16 e) { return is_stock_kind(kind_of(e)); });
    }
    return is_stock_kind(kind_of(variable()));
}

// A master whose list holds nothing but deleted variables counts as having none.
bool has_variables() { return master_copy() ? !valid_chosen().empty() : variable() >= 0; }

void hide_pulse_items()
{
    check(kSliderPulse, false);
    check(kSliderPulseUnit, false);
    check(kSliderPulseDt, false);
    for (SInt16 item : {kSliderPulse, kSliderPulseUnit, kSliderPulseDt})
        enable(item, false);
    // Runs over item numbers, not a list, so each item numbered from the pulse box to the maximum
    // label is hidden, the range fields included. Renumbering items in the dialog changes what
    // this hides.
    for (SInt16 item = kSliderPulse; item <= kSliderMaxLabel; ++item)
        show(item, false);
}

void update_pulse_items()
{
    // A knob has no pulse, so its items are hidden and the mode is cleared even if the record
    // carried one.
    if (g.knob) {
        for (SInt16 item : {kSliderPulse, kSliderPulseUnit, kSliderPulseDt, kSliderHome})
            show(item, false);
        pulse_mode(work()) = 0;
        return;
    }
    char unit[256] = "";
    time_units_text(unit, 0);
    set_item_title(dialog(), kSliderPulseUnit, std::string("1 ") + unit);
    const bool stock = any_stock_chosen();
    if (stock)
        for (SInt16 item : {kSliderPulse, kSliderPulseUnit, kSliderPulseDt, kSliderHome})
            show(item, false);
    // The mode is cleared before the boxes are set from it, so a pulse left over from an earlier
    // variable cannot stay checked for a stock, a master or an empty device.
    if (!has_variables() || stock || master_copy())
        pulse_mode(work()) = 0;
    // Mode 0 is no pulse, 1 is one time unit and 2 is one DT. The two length boxes show which, and
    // can be used only while the mode is not 0.
    const SInt16 pulse = pulse_mode(work());
    check(kSliderPulse, pulse != 0);
    check(kSliderPulseUnit, pulse == 1);
    check(kSliderPulseDt, pulse == 2);
    enable(kSliderPulseUnit, pulse != 0);
    enable(kSliderPulseDt, pulse != 0);
    // The home value can be edited only while there is a pulse. In the other case the item is made
    // static as well as hidden, so the keyboard cannot reach it.
    if (pulse != 0 && !stock) {
        set_item_text(dialog(), kSliderHome, g_text(home_value(work())));
        make_item_editable(dialog(), kSliderHome);
        show(kSliderHome, true);
    } else {
        make_item_static(dialog(), kSliderHome);
        show(kSliderHome, false);
    }
    enable(kSliderPulse, has_variables() && !stock);
}

void show_range_items(bool on)
{
    for (SInt16 item : {kSliderMinimum, kSliderMaximum, kSliderMinLabel, kSliderMaxLabel})
        show(item, on);
}

void show_range_texts()
{
    set_item_text(dialog(), kSliderMinimum, g_text(min_value(work())));
    set_item_text(dialog(), kSliderMaximum, g_text(max_value(work())));
}

// The single device's settings from its new variable: the proposed range about its constant.
void load_variable_values()
{
    Slider_Type &w = work();
    const SInt16 v = variable();
    Entity_Handle e = entity_of(v);
    // Only a defined constant supplies a value and a proposed range. For another variable the
    // working copy keeps the value and limits it had.
    if (e && (*e)->defined && constant_entity(v)) {
        device_value(w) = entity_value(v);
        propose_device_range(device_value(w), &min_value(w), &max_value(w));
    }
    // The precision goes back to choice 1, because the old choice may not suit the new range.
    g.precision = 1;
    step_digits(w) = 1;
    const SInt16 exponent = compute_display_exponent(min_value(w), max_value(w), 6);
    // The exponent is stored in a signed byte, so it is held to -128..127 before the cast.
    display_exponent(w) = SInt8(std::clamp<SInt16>(exponent, -128, 127));
    display_decimals(w) = SInt8(choose_display_decimals(min_value(w), max_value(w), 1, exponent, false));
    home_value(w) = device_value(w);
    show_range_texts();
    set_item_text(dialog(), kSliderHome, g_text(home_value(w)));
    show_range_items(true);
    show(kSliderPrecisionTitle, true);
    show(kSliderPrecisionBox, true);
    if (!g.knob) {
        for (SInt16 item : {kSliderPulse, kSliderPulseUnit, kSliderPulseDt})
            show(item, true);
    }
    enable(kSliderLogOn, !g.knob);
    select_field(kSliderMinimum);
    // Comes last because it hides again what the lines above showed when the variable is a stock
    // or the device is a knob.
    update_pulse_items();
}

void recompute_master_copy()
{
    // Joins the ranges proposed for each constant variable. Values 5 and 20 propose 4..6 and
    // 19..21, which gives 4..21. The result sets the display exponent and decimals only; the
    // limits of a master are fixed in write_back.
    Slider_Type &w = work();
    bool any = false;
    double low = 0, high = 0;
    for (SInt16 v : valid_chosen()) {
        if (!constant_entity(v))
            continue;
        double a, b;
        propose_device_range(entity_value(v), &a, &b);
        low = any ? std::min(low, a) : a;
        high = any ? std::max(high, b) : b;
        any = true;
    }
    if (any) {
        const SInt16 exponent = compute_display_exponent(low, high, 6);
        display_exponent(w) = SInt8(std::clamp<SInt16>(exponent, -128, 127));
        display_decimals(w) = SInt8(choose_display_decimals(low, high, step_digits(w), exponent, false));
    }
    // The log belongs to the working copy, so it is disposed here and the field cleared; otherwise
    // drop_working_copy would dispose it a second time.
    if (change_log(w))
        dispose_change_log(change_log(w));
    change_log(w) = nullptr;
    jump_place(w) = nullptr; // the device's own place is disposed at OK
    select_field(kSliderMinimum);
}

// --- Choosing and removing variables ---

void after_list_action()
{
    update_list_buttons();
    // Which rows are gray depends on what is chosen, so the allow list is redrawn after each
    // change of the choice.
    redraw_dialog_list_item(false, kSliderAllowList);
    focus_hidden_field();
}

// A master inserts after the chosen list's selected cell (at the end with none), or at `at`.
void add_chosen_variable(size_t at = SIZE_MAX)
{
    // First gathers the allowed picks and clears their selection, then changes the choice. Testing
    // the picks after the first insertion would judge them against a list that has already
    // changed.
    std::vector<SInt16> picks;
    for (SInt16 row : selected_rows(g.allow)) {
        LSetSelect(false, Cell{row, 0}, g.allow);
        const SInt16 e = dialog_list_get(row);
        if (e >= 0 && !variable_not_allowed(e))
            picks.push_back(e);
    }
    if (picks.empty())
        return;
    // A single device takes the first allowed pick and ignores the rest. Its settings are then
    // loaded from that variable.
    if (!master_copy()) {
        set_variable(picks.front());
        show(kSliderShowName, true);
        check(kSliderShowName, g.show_name);
        load_variable_values();
    } else {
        const SInt16 row = first_selected_cell(g.chosen_list);
        // chosen_position turns the screen row into an index that counts deleted entries too; the
        // one added puts the new variable after the selected one.
        size_t insert = at != SIZE_MAX ? at : row >= 0 ? chosen_position(row) + 1 : g.chosen.size();
        for (SInt16 e : picks) {
            std::vector<SInt16> elements;
            if (is_arrayed_entity(e)) {
                Handle indexes = nullptr;
                SInt16 count = 0;
                // The user picks the elements of an array in a dialog of its own. The handle it
                // returns is ours to dispose, and it may be null when nothing was picked.
                choose_array_elements(e, &indexes, &count, kChooseSeveral, element_refused);
                for (SInt16 k = 0; indexes && k < count; ++k)
                    elements.push_back(reinterpret_cast<const SInt16 *>(*indexes)[k]);
                if (indexes)
                    DisposeHandle(indexes);
            } else {
                elements.push_back(e);
            }
            for (SInt16 one : elements) {
                // Checked before each insertion, so a large pick fills the list up to the limit
                // and the rest is dropped.
                if (valid_chosen().size() >= size_t(kMaxMasterVariables))
                    break;
                // Asked again because an insertion just made may have turned this one into a
                // duplicate. Elements are tested with element_refused, a whole variable with the
                // full rule.
                if (one == e ? variable_not_allowed(one) : element_refused(one))
                    continue;
                // Advancing the index after each insertion keeps the order of the picks: A and B
                // inserted at 1 end up at 1 and 2. The clamp keeps the index inside the vector.
                insert = std::min(insert, g.chosen.size());
                g.chosen.insert(g.chosen.begin() + std::ptrdiff_t(insert++), make_ref(current_simulation_model(), one));
            }
        }
        show(kSliderShowName, !g.chosen.empty());
        check(kSliderShowName, g.show_name);
        recompute_master_copy();
    }
    fill_chosen_list();
}

// With nothing chosen any more the range and pulse go back to the defaults of a new device.
void reset_after_removal(bool keep_pulse_items)
{
    Slider_Type &w = work();
    pulse_mode(w) = 0;
    min_value(w) = 0;
    max_value(w) = 1.0;
    home_value(w) = 0;
    check(kSliderPulse, false);
    check(kSliderPulseUnit, false);
    check(kSliderPulseDt, false);
    for (SInt16 item : {kSliderPulse, kSliderPulseUnit, kSliderPulseDt})
        enable(item, false);
    // Replace keeps these items on screen, since a new variable normally follows at once and
    // hiding them first would only make them blink.
    if (!keep_pulse_items)
        for (SInt16 item : {kSliderPulse, kSliderPulseUnit, kSliderPulseDt, kSliderHome})
            show(item, false);
    enable(kSliderLogOn, false);
}

void remove_chosen_cells(bool keep_pulse_items)
{
    std::vector<SInt16> rows = selected_rows(g.chosen_list);
    if (rows.empty())
        return;
    if (master_copy()) {
        // The valid list is taken once, before anything is erased. The selected rows refer to it,
        // and computing it again inside the loop would shift them.
        const std::vector<SInt16> valid = valid_chosen();
        for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
            if (size_t(*r) >= valid.size())
                continue;
            const SInt16 e = valid[size_t(*r)];
            // Erases by identity and not by position, so the deleted variables in between stay
            // where they are and a doubled entry goes completely.
            g.chosen.erase(std::remove_if(g.chosen.begin(), g.chosen.end(),
                                          [&](const Model_Index &m) {
                                              return m.container == current_simulation_model() && m.index == e;
                                          }),
                           g.chosen.end());
        }
    } else {
        set_variable(kNoIndex);
    }
    if (!has_variables()) {
        reset_after_removal(keep_pulse_items);
        show(kSliderShowName, false);
        // A master has its range items hidden by other means, so only the single device hides them
        // here.
        if (!master_copy())
            show_range_items(false);
    }
    fill_chosen_list();
}

// --- Validation ---

void refuse(const std::string &message, SInt16 item)
{
    // After the alert the whole text of the field is selected, so the next typing replaces the
    // wrong entry.
    show_alert_text(message);
    select_field(item);
}

// Reads a limit field: false after telling the user what is wrong with it.
bool read_field(SInt16 item, SInt16 empty_message, double *out)
{
    // check_number_text answers -1 for an empty field and 0 for text that is not a number. The
    // caller names the message for the empty case, as it differs from field to field. `out` is
    // written only on success.
    const std::string text = field_text(dialog(), item);
    switch (check_number_text(text.c_str())) {
    case -1: refuse(dialog_string(kRefusals, empty_message), item); return false;
    case 0: refuse(dialog_string(kRefusals, 14), item); return false;
    default: break;
    }
    const double v = std::strtod(skip_blanks(text.c_str()), nullptr);
    // Zero passes, but any other number must be larger in size than 1e-100. Typing 1e-120 is
    // refused, with 1e-99 named as the limit.
    if (v != 0 && !(std::fabs(v) > 1e-100)) {
        refuse(dialog_string(kDialogTexts, 14) + limit_text(1e-99), item);
        return false;
    }
    // Also catches a number too large for a double, which strtod returns as infinity.
    if (!std::isfinite(v) || std::fabs(v) >= 1e100) {
        refuse(dialog_string(kDialogTexts, 15) + limit_text(9.999e99), item);
        return false;
    }
    *out = v;
    return true;
}

// A master shares out the value of a stock: one that names another kind of variable is refused
// (the model would be asked to change that variable while it is evaluated).
bool master_refused()
{
    // A master without a variable of its own passes. Only one bound to something that is not a
    // stock gets the alert.
    const SInt16 v = variable();
    if (!master_copy() || v < 0 || is_stock_kind(kind_of(v)))
        return false;
    show_alert_text(dialog_string(kDeviceDialogStrings, 1));
    return true;
}

// The checks of a single device with a variable.
bool validate_slider_dialog()
{
    Slider_Type &w = work();
    // A master's limits are not read from the fields, since write_back gives it 0 to 100. Its only
    // check is the kind of its bound variable.
    if (master_copy())
        return !master_refused();
    if (variable() < 0)
        return true;
    double low = 0, high = 0;
    if (!read_field(kSliderMinimum, 30, &low))
        return false;
    // Each limit goes into the working copy as soon as it is read. A later refusal leaves it
    // there, but the device itself changes only in write_back. The precision pop-up counts on
    // these stored limits being the ones just typed.
    min_value(w) = low;
    if (!read_field(kSliderMaximum, 32, &high))
        return false;
    max_value(w) = high;
    if (low > high) {
        refuse(dialog_string(kDialogTexts, 1), kSliderMinimum);
        return false;
    }
    if (low == high) {
        refuse(dialog_string(kDialogTexts, 2), kSliderMinimum);
        return false;
    }
    // Falls back to choice 1 without a message when the typed range gives too few or too many
    // steps for the choice made before.
    g.precision = precision_after_range(g.precision, low, high);
    const SInt16 exponent = compute_display_exponent(low, high, 6);
    if (exponent < -99 || exponent > 99) {
        refuse(dialog_string(kDialogTexts, 63), kSliderMinimum);
        return false;
    }
    // The home value counts only for a pulse whose field is on screen; a hidden field may hold
    // stale text.
    if (pulse_mode(w) != 0 && shown(kSliderHome)) {
        const std::string text = field_text(dialog(), kSliderHome);
        const SInt16 kind = check_number_text(text.c_str());
        if (kind == -1) {
            refuse(dialog_string(kRefusals, 112), kSliderHome);
            return false;
        }
        if (kind == 0) {
            refuse(dialog_string(kRefusals, 14), kSliderHome);
            return false;
        }
        const double home = std::strtod(skip_blanks(text.c_str()), nullptr);
        // Both ends of the range are allowed: with 0 to 10, a home value of 0 or 10 passes and
        // 10.5 is refused.
        if (home < low || home > high) {
            refuse(dialog_string(kRefusals, 111), kSliderHome);
            return false;
        }
        double checked_home = 0;
        // Reads the field a second time for the size limits, which the range test does not cover:
        // in a range from 0 to 1 a home value of 1e-120 is refused here.
        if (!read_field(kSliderHome, 112, &checked_home))
            return false;
        home_value(w) = checked_home;
    }
    return true;
}

// --- The precision pop-up ---

// The spread and magnitude the precision choices are judged by.
void precision_measures(double *spread, double *magnitude)
{
    // A master is measured by the sum of its variables' values against a magnitude of 100. A
    // single device is measured by the limits in the working copy, so validate_slider_dialog has
    // to run first.
    if (master_copy()) {
        double sum = 0;
        for (SInt16 v : valid_chosen())
            sum += entity_value(v);
        *spread = sum;
        *magnitude = 100;
        return;
    }
    *spread = max_value(work()) - min_value(work());
    *magnitude = std::max(std::fabs(min_value(work())), std::fabs(max_value(work())));
}

void precision_popup()
{
    MenuHandle menu = GetMenu(kPrecisionMenu);
    if (!menu)
        return;
    double spread = 0, magnitude = 0;
    precision_measures(&spread, &magnitude);
    for (SInt16 k = 1; k <= CountMItems(menu); ++k) {
        // Choices that would give too coarse or too fine a step for the present range stay visible
        // but cannot be picked.
        if (precision_choice_allowed(k, spread, magnitude))
            EnableItem(menu, k);
        else
            DisableItem(menu, k);
    }
    CheckItem(menu, g.precision, true);
    // PopUpMenuSelect works only on a menu that is in the menu list; hierMenu puts it there
    // without showing it in the menu bar. It has to be taken out again before it is disposed.
    InsertMenu(menu, hierMenu);
    const Rect box = dialog_item_rect(dialog(), kSliderPrecisionBox);
    Point at{SInt16(box.top + 2), box.left};
    {
        // LocalToGlobal converts from the current port, so the dialog's port is set for this call
        // and the previous one comes back at the end of the block.
        Port_Keeper keep(dialog());
        LocalToGlobal(&at);
    }
    const long choice = PopUpMenuSelect(menu, at.v, at.h, g.precision);
    // The low word of the answer is the item and the high word the menu. The high word is 0 when
    // the user lets go outside the menu, which the test below turns into no change.
    const SInt16 chosen = SInt16(choice & 0xFFFF);
    CheckItem(menu, g.precision, false);
    DeleteMenu(kPrecisionMenu);
    DisposeMenu(menu);
    if ((choice >> 16) == kPrecisionMenu && chosen > 0 && chosen != g.precision) {
        g.precision = chosen;
        invalidate_item(dialog(), kSliderPrecisionBox);
    }
}

std::string precision_text(SInt16 choice)
{
    MenuHandle menu = GetMenu(kPrecisionMenu);
    if (!menu)
        return std::string();
    Str255 text;
    GetItem(menu, choice, text);
    DisposeMenu(menu);
    // GetItem fills a Pascal string: the length is in byte 0 and the characters start at byte 1.
    return std::string(reinterpret_cast<const char *>(text + 1), text[0]);
}

// --- The filter and user items ---

Boolean slider_word_break(Ptr, SInt16) { return false; }

Boolean slider_filter_proc(DialogPtr d, EventRecord *event, SInt16 *item)
{
    Boolean answer = false;
    // Handlers run in a fixed order: the kit, the standard filter, then this dialog's own keys and
    // clicks. Returning true ends the event here, with the item in `*item`.
    if (kit_filter_answered(&g.kit, d, *event, &answer, false))
        return answer;
    if (standard_dialog_filter(d, event, item))
        return true;
    // Return that no earlier handler took acts as a click on OK, with the button flashed so the
    // user sees it.
    if (event->what == keyDown && UInt8(event->message & charCodeMask) == '\r') {
        *item = kSliderOK;
        flash_button(d, kSliderOK);
        return true;
    }
    // Repeats from a held key are swallowed, so holding a key down does not fill a field.
    if (event->what == autoKey)
        return true;
    if (event->what == mouseDown) {
        const Point local = current_event().where;
        for (SInt16 hit : {kSliderPrecisionTitle, kSliderPrecisionBox}) {
            const Rect r = dialog_item_rect(d, hit);
            if (shown(hit) && PtInRect(local, &r)) {
                // The pop-up judges its choices by the limits in the working copy, so the typed
                // limits are checked and stored first. If they are refused the menu does not open.
                // The item is set to 0, for which the dialog loop has no case.
                if (validate_slider_dialog())
                    precision_popup();
                *item = 0;
                return true;
            }
        }
    }
    return false;
}

void sl_allow_list_def(SInt16 message, Boolean selected, Rect *cell, Cell c, SInt16, SInt16, ListHandle list)
{
    // variable_not_allowed reads the working copy, so nothing can be drawn without one.
    if (!g.copy)
        return;
    const SInt16 e = dialog_list_get(c.v);
    const bool refused = variable_not_allowed(e);
    if (message == lHiliteMsg) {
        // A refused row is gray and can't stay selected, so it does not react to highlighting
        // either.
        if (!refused)
            InvertRect(cell);
        return;
    }
    if (message != lDrawMsg)
        return;
    Rect r = *cell;
    // The erased part reaches the right edge of the view, so that nothing old remains beside a
    // cell narrower than the list.
    r.right = std::max(r.right, (*list)->rView.right);
    EraseRect(&r);
    draw_entity_list_cell(e, *cell);
    if (refused)
        fill_gray_rect(*cell);
    else if (selected)
        InvertRect(cell);
}

void sl_select_list_def(SInt16 message, Boolean selected, Rect *cell, Cell c, SInt16, SInt16, ListHandle list)
{
    if (!g.copy)
        return;
    const SInt16 e = chosen_at(c.v);
    if (message == lHiliteMsg) {
        // A row without a variable is left alone, so no empty bar is inverted.
        if (e >= 0)
            InvertRect(cell);
        return;
    }
    if (message != lDrawMsg)
        return;
    Rect r = *cell;
    r.right = SInt16(r.right + kListScrollBarWidth);
    EraseRect(&r);
    if (e < 0)
        return;
    draw_entity_list_cell(e, *cell);
    if (selected)
        InvertRect(cell);
    else
        LSetSelect(false, c, list);
}

void draw_slider_allow_list(DialogPtr d, SInt16) { LUpdate(d->visRgn, g.allow); }

void sl_draw_allow_title_frame(DialogPtr d, SInt16 item)
{
    Rect r = dialog_item_rect(d, item);
    r.bottom = SInt16(r.bottom + 1);
    FrameRect(&r);
}

void sl_select_list_draw_proc(DialogPtr d, SInt16 item)
{
    // Both chosen-list items share this proc. Only the one in use draws, as g.chosen_list was made
    // for that item's rectangle.
    if (item != g.chosen_item)
        return;
    if (g.chosen_list)
        LUpdate(d->visRgn, g.chosen_list);
    Rect r = dialog_item_rect(d, item);
    FrameRect(&r);
}

void sl_select_title_draw_proc(DialogPtr d, SInt16 item)
{
    Rect r = dialog_item_rect(d, item);
    FrameRect(&r);
}

void draw_precision_title(DialogPtr d, SInt16 item)
{
    const Rect r = dialog_item_rect(d, item);
    const std::string title = dialog_string(kDialogTexts, 61);
    MoveTo(r.left, SInt16(r.bottom - 4));
    DrawText(title.data(), 0, SInt16(title.size()));
}

void draw_precision_popbox_sl(DialogPtr d, SInt16 item)
{
    Rect r = dialog_item_rect(d, item);
    draw_popup_box(r, false);
    const std::string text = precision_text(g.precision);
    MoveTo(SInt16(r.left + 12), SInt16(r.bottom - 6));
    DrawText(text.data(), 0, SInt16(text.size()));
}

void draw_outline(DialogPtr d, SInt16) { draw_default_button_outline(d, kSliderOK); }

// --- Writing back ---

void follow_range_display(diagram_struct *o, bool now_shown)
{
    // The label moves by the same amount in opposite directions when the range appears and
    // disappears. At place -4 an offset of 5 becomes -16 when the range is hidden and 5 again when
    // it is shown. The caller must therefore call this only on a real change.
    if (o->label_place == -4)
        o->label_dv = SInt16(o->label_dv + (now_shown ? 21 : -21));
    else if (o->label_place == -2)
        o->label_dv = SInt16(o->label_dv + (now_shown ? -21 : 21));
    else if (!now_shown) {
        o->label_dh = 0;
        o->label_dv = 0;
    }
}

void store_link_list(SInt16 object)
{
    diagram_struct *o = object_record(object);
    if (!o)
        return;
    Handle old = o->references;
    const SInt16 old_count = o->reference_count;
    // The old list is taken off the object before the new one is built, and disposed only after
    // remove_dropped_links has compared the two.
    o->references = nullptr;
    o->reference_count = 0;
    Handle h = g.chosen.empty() ? nullptr : NewHandle(Size(g.chosen.size() * sizeof(Model_Index)));
    if (h)
        std::copy(g.chosen.begin(), g.chosen.end(), reinterpret_cast<Model_Index *>(*h));
    // An empty choice and a failed allocation both end as a null handle with count 0, so count and
    // handle always agree.
    const SInt16 count = h ? SInt16(g.chosen.size()) : SInt16(0);
    // The members of variables no longer listed go.
    if (g.was_master && old)
        remove_dropped_links(object, old, old_count, h, count);
    if (old)
        DisposeHandle(old);
    // The record is looked up again because removing members may have changed the object table. If
    // the object is gone, the new list has no owner and is disposed here; otherwise the object
    // owns it.
    o = object_record(object);
    if (!o) {
        if (h)
            DisposeHandle(h);
        return;
    }
    o->references = h;
    o->reference_count = count;
}

// Moves the link between variable and device from the old variable to the new one. Either index
// may be negative, which skips its half.
void relink_variable(SInt16 object, SInt16 old_entity, SInt16 new_entity)
{
    Presentation_Support_Hooks &links = presentation_support_hooks();
    if (old_entity >= 0) {
        if (links.remove_entity_object_link)
            links.remove_entity_object_link(old_entity, object);
        if (Entity_Handle e = entity_of(old_entity)) {
            (*e)->device_ref = ref_none();
            (*e)->device_value = 0;
        }
    }
    if (new_entity < 0)
        return;
    if (links.add_entity_object_link) {
        // Any link to this object is removed before one is added, so the variable cannot end up
        // linked twice.
        if (links.remove_entity_object_link)
            links.remove_entity_object_link(new_entity, object);
        links.add_entity_object_link(new_entity, object);
    } else {
        set_entity_interface_link(current_simulation_model(), new_entity, current_drawing_model(), object);
    }
}

void write_back()
{
    // Copies the accepted settings from the working copy into the device. Handles are moved, not
    // copied, and the fields they came from are cleared, so drop_working_copy does not dispose
    // what the device now owns.
    Slider_Type *r = device_record(g.object);
    diagram_struct *o = object_record(g.object);
    if (!r || !o)
        return;
    Slider_Type &w = work();
    const bool master = master_copy();
    if (!lists_links(*r) && master)
        aux_code(*r) = 0;
    // Compares truth values, since the label must move only when the visibility really changes and
    // not when two non-zero values differ.
    if ((show_range(*r) != 0) != (show_range(w) != 0))
        follow_range_display(o, show_range(w) != 0);
    show_range(*r) = show_range(w);
    lists_links(*r) = lists_links(w);
    o->face = g.show_name ? 0 : 1;

    // The change log and its place: the working copy's, when the log stays on.
    const bool log_on = !g.knob && shown(kSliderLogOn) && checked(kSliderLogOn) && change_log(w);
    // The device's old log always goes. The working copy's log replaces it when logging stays on,
    // and is disposed when it does not.
    if (change_log(*r))
        dispose_change_log(change_log(*r));
    change_log(*r) = log_on ? change_log(w) : nullptr;
    if (!log_on && change_log(w))
        dispose_change_log(change_log(w));
    change_log(w) = nullptr;
    // The old place is disposed unless the device keeps that same handle. It is kept only if
    // logging is on and the log-place button or a master's new choice has not cleared it in the
    // working copy.
    Handle place = log_on ? jump_place(w) : nullptr;
    if (g.record_place && g.record_place != place)
        svc_play_where_dispose(g.record_place);
    jump_place(*r) = place;
    g.record_place = nullptr;
    jump_place(w) = nullptr;

    store_link_list(g.object);
    // store_link_list may remove member objects, so both pointers are fetched again before they
    // are used.
    r = device_record(g.object);
    o = object_record(g.object);

    const SInt16 now = variable();
    // Links are touched only when the variable really changed, so accepting the dialog with the
    // same variable keeps the user_changed mark.
    if (now != g.variable_on_opening) {
        relink_variable(g.object, g.variable_on_opening, now);
        if (!master)
            active(*r) = 1;
        if (now >= 0)
            user_changed(*r) = 0;
    }
    bound_variable(*r) = now >= 0 ? make_ref(current_simulation_model(), now) : ref_none();
    // A master shares out percentages, so its limits are 0 to 100 whatever the working copy says,
    // and kMasterStep takes the place of the precision choice.
    if (master) {
        max_value(*r) = 100;
        min_value(*r) = 0;
        step_digits(*r) = kMasterStep;
    } else {
        step_digits(*r) = g.precision;
    }
    const bool bound = master ? !g.chosen.empty() : device_variable_valid(*r);
    if (bound && master) {
        pulse_left(*r) = 100;
        home_value(*r) = 100;
        base_value(*r) = 100;
        device_value(*r) = 100;
        display_exponent(*r) = 0;
        display_decimals(*r) = 0;
    } else if (bound) {
        // The limits go into the record before round_device_value is called, as that function is
        // given the record. The limits themselves are rounded only with a precision other than 1,
        // and the display scale comes last, when all of these are final.
        const double low = min_value(w), high = max_value(w);
        min_value(*r) = low;
        max_value(*r) = high;
        home_value(*r) = round_device_value(*r, home_value(w), nullptr, 0);
        step_digits(*r) = precision_after_range(step_digits(*r), low, high);
        if (step_digits(*r) != 1) {
            min_value(*r) = round_device_value(*r, low, nullptr, 0);
            max_value(*r) = round_device_value(*r, high, nullptr, 0);
        }
        device_value(*r) = round_device_value(*r, device_value(w), nullptr, 0);
        update_display_scale(r);
    } else {
        // A device without a variable gets face -1, distinct from 0 for a shown name and 1 for a
        // hidden one.
        o->face = SInt16(-1);
        display_exponent(*r) = 0;
        display_decimals(*r) = 0;
    }
    // std::clamp needs a lower bound no greater than the upper one, so the upper bound is raised
    // to the minimum should the two be reversed.
    if (bound) {
        // A value outside the range takes the nearer end.
        device_value(*r) = std::clamp(device_value(*r), min_value(*r), std::max(min_value(*r), max_value(*r)));
        // The position is worked out from the value after it was brought into range: an angle for
        // a knob, a thumb place for a slider.
        position(*r) = g.knob ? knob_angle_for(*r, device_value(*r)) : thumb_position_for(*r, device_value(*r));
        pulse_mode(*r) = pulse_mode(w);
    }
    if (presentation_services().adjust_restore_menu)
        presentation_services().adjust_restore_menu();
    if (!g.knob)
        set_value_field_shown(g.object, checked(kSliderValueField));
    set_object_lock(g.object, checked(kSliderUnlocked));
    inval_object(g.object);
    svc_inval_diagram_window();
    // The run plan may depend on the links and values just changed, so it is built again before
    // the next step.
    rebuild_run_plan_before_next_step();
}

// --- Opening and the loop ---

void drop_working_copy()
{
    if (!g.copy)
        return;
    // Disposes the log only if it is still here; after write_back the field is null, because the
    // log went to the device or was already disposed.
    if (change_log(work()))
        dispose_change_log(change_log(work()));
    DisposeHandle(g.copy);
    g.copy = nullptr;
}

// Brings the items in line with the working copy. It runs before the lists are made, because it
// sets g.chosen_item, the item whose rectangle the chosen list is built in.
void set_up_items()
{
    DialogPtr d = dialog();
    const bool master = master_copy();
    update_pulse_items();
    if ((variable() >= 0 && !master) || (master && has_variables()))
        show_range_texts();
    if (g.knob)
        for (SInt16 item : {kSliderMaster, kSliderValueField, kSliderHideRange, kSliderLogOn, kSliderLogThreshold,
                            kSliderLogPlace, kSliderLogLabel})
            show(item, false);
    // The title tells what the button will do, so it depends on whether both a log and a place
    // exist. log_place_button puts text 43 back when it clears the place.
    const bool place = change_log(work()) && jump_place(work());
    set_item_title(d, kSliderLogPlace, dialog_string(kDialogTexts, !g.knob && variable() >= 0 && !master && place ? 44 : 43));
    if (master || variable() < 0) {
        hide_pulse_items();
        show(kSliderShowName, master && has_variables());
        if (variable() < 0 && !master) {
            show(kSliderShowName, false);
            show_range_items(false);
        }
    } else {
        select_field(kSliderMinimum);
    }
    check(kSliderMaster, master);
    check(kSliderHideRange, !master && !show_range(work()));
    check(kSliderShowName, g.show_name);
    check(kSliderUnlocked, !object_is_locked(g.object));
    if (!g.knob)
        check(kSliderValueField, value_field_shown(g.object));
    check(kSliderLogOn, change_log(work()) != nullptr);
    if (change_log(work()))
        set_item_text(d, kSliderLogThreshold, std::to_string(change_log_threshold(change_log(work()))));
    show(kSliderLogThreshold, change_log(work()) != nullptr);
    show(kSliderLogLabel, change_log(work()) != nullptr);
    enable(kSliderLogOn, !g.knob && variable() >= 0 && !master);
    // Set from the flag on opening; from then on only toggle_master changes it.
    g.chosen_item = master ? kSliderChosenMany : kSliderChosenOne;
    show(master ? kSliderChosenOne : kSliderChosenMany, false);
    Rect home = dialog_item_rect(d, kSliderHome);
    OffsetRect(&home, -10, -3);
    SInt16 type;
    Handle h;
    Rect box;
    // SetDItem replaces type, handle and rectangle together, so the first two are read here and
    // passed back unchanged while the rectangle moves.
    GetDItem(d, kSliderHome, &type, &h, &box);
    SetDItem(d, kSliderHome, type, h, &home);
    if (pulse_mode(work()) == 0 || master)
        show(kSliderHome, false);
    // The break proc answers false for each character, so TextEdit finds no word boundary in these
    // fields and treats a number such as -1.5 as one piece.
    for (SInt16 item : {kSliderMinimum, kSliderMaximum, kSliderHome, kSliderLogThreshold, kSliderFocus})
        if (TEHandle te = field_edit_record(d, item))
            TESetWordBreak(slider_word_break, te);
    if (!g.knob && master)
        for (SInt16 item : {kSliderPrecisionTitle, kSliderPrecisionBox, kSliderHideRange})
            show(item, false);
    if (g.knob)
        show(kSliderHideRange, false);
    show(kSliderFocus, false);
}

void toggle_pulse()
{
    Slider_Type &w = work();
    const bool on = !checked(kSliderPulse);
    check(kSliderPulse, on);
    if (!on) {
        check(kSliderPulseUnit, false);
        check(kSliderPulseDt, false);
        enable(kSliderPulseUnit, false);
        enable(kSliderPulseDt, false);
        show(kSliderHome, false);
        pulse_mode(w) = 0;
        // Without a pulse the home value has no field, so it goes back to the minimum and no
        // leftover number remains.
        if (!master_copy())
            home_value(w) = min_value(w);
        return;
    }
    pulse_mode(w) = 1;
    check(kSliderPulseUnit, true);
    check(kSliderPulseDt, false);
    enable(kSliderPulseUnit, true);
    enable(kSliderPulseDt, true);
    if (!master_copy()) {
        // The home value starts at the minimum as typed, even before it has been validated. With 0
        // stored and 5 in the field it becomes 5; if the field holds no number, the stored minimum
        // is used.
        double low = min_value(w);
        const std::string text = field_text(dialog(), kSliderMinimum);
        if (check_number_text(text.c_str()) == 1)
            low = std::strtod(skip_blanks(text.c_str()), nullptr);
        home_value(w) = low;
        make_item_editable(dialog(), kSliderHome);
        set_item_text(dialog(), kSliderHome, g_text(low));
    }
    show(kSliderHome, true);
}

void toggle_master()
{
    Slider_Type &w = work();
    const bool on = !master_copy();
    // The flag is switched first because master_copy reads it, and the calls below,
    // build_chosen_list above all, already have to see the new mode.
    lists_links(w) = on ? 1 : 0;
    check(kSliderMaster, on);
    // The choice is dropped in both directions: the bound variable here and the list further down.
    // Nothing is carried over between a single device and a master.
    set_variable(kNoIndex);
    if (on) {
        hide_pulse_items();
        for (SInt16 item : {kSliderPrecisionTitle, kSliderPrecisionBox, kSliderHideRange})
            show(item, false);
        g.precision = kMasterStep;
        display_decimals(w) = 0;
        display_exponent(w) = 0;
    } else {
        for (SInt16 item : {kSliderPrecisionTitle, kSliderPrecisionBox, kSliderHideRange})
            show(item, true);
        // Back in single mode there is no variable yet, so the range fields wait until
        // load_variable_values shows them.
        show_range_items(false);
    }
    show(kSliderShowName, false);
    // The old item is erased while it is still the current one, then hidden; after that
    // g.chosen_item names the new one, and the list is built into its rectangle.
    redraw_dialog_item(true, g.chosen_item);
    show(g.chosen_item, false);
    g.chosen_item = on ? kSliderChosenMany : kSliderChosenOne;
    show(g.chosen_item, true);
    g.chosen.clear();
    build_chosen_list();
    redraw_dialog_list_item(false, kSliderAllowList);
    update_list_buttons();
}

void click_allow_list()
{
    const EventRecord &e = current_event();
    // LClick tracks the mouse until it is released and answers true for a double click.
    const bool twice = LClick(e.where, e.modifiers, g.allow);
    const Cell last = LLastClick(g.allow);
    const SInt16 entity = dialog_list_get(last.v);
    // LClick selects any row, refused ones too, so a refused row is deselected again at once and
    // cannot turn on the Add button.
    if (variable_not_allowed(entity)) {
        LSetSelect(false, last, g.allow);
    } else if (twice) {
        const bool room = master_copy() ? valid_chosen().size() < size_t(kMaxMasterVariables) : variable() < 0;
        if (room)
            add_chosen_variable();
        focus_hidden_field();
    }
    update_list_buttons();
}

void click_chosen_list()
{
    focus_hidden_field();
    const EventRecord &e = current_event();
    // A double click on a chosen variable removes it, as the Remove button would.
    if (LClick(e.where, e.modifiers, g.chosen_list))
        remove_chosen_cells(false);
    update_list_buttons();
}

void threshold_typed()
{
    Handle log = change_log(work());
    if (!log)
        return;
    const std::string text = field_text(dialog(), kSliderLogThreshold);
    // One digit from 1 to 9 is accepted. Text that is not an integer becomes 0, so an empty field,
    // 0 and 12 all lead to the beep and the stored threshold is put back.
    const long n = check_integer_text(text.c_str(), 0) == 1 ? std::strtol(text.c_str(), nullptr, 10) : 0;
    if (n < 1 || n > 9) {
        SysBeep(1);
        set_field_text(dialog(), kSliderLogThreshold, std::to_string(change_log_threshold(log)));
        return;
    }
    set_change_log_threshold(log, SInt16(n));
}

void toggle_log()
{
    const bool on = !checked(kSliderLogOn);
    check(kSliderLogOn, on);
    // Turning the log off leaves it in the working copy, so turning it on again finds the same log
    // and threshold. It is write_back that drops it when the box is not checked.
    if (on && !change_log(work())) {
        change_log(work()) = new_change_log();
        if (change_log(work()))
            set_change_log_threshold(change_log(work()), 1);
    }
    if (change_log(work()))
        set_item_text(dialog(), kSliderLogThreshold, std::to_string(change_log_threshold(change_log(work()))));
    show(kSliderLogThreshold, on);
    show(kSliderLogLabel, on);
}

// True when the dialog is to close (accepted, with a location pick to follow).
bool log_place_button()
{
    Slider_Type &w = work();
    // With a place already set the button clears it and the dialog stays open. The handle is not
    // disposed here: the device still owns it through g.record_place until OK.
    if (jump_place(w)) {
        jump_place(w) = nullptr;
        set_item_title(dialog(), kSliderLogPlace, dialog_string(kDialogTexts, 43));
        return false;
    }
    if (variable() < 0 || master_copy() || !validate_slider_dialog())
        return false;
    if (!change_log(w)) {
        change_log(w) = new_change_log();
        if (change_log(w))
            set_change_log_threshold(change_log(w), 1);
    }
    // write_back keeps a log only when this box is checked, and without a log the place to be
    // picked would have nothing to belong to.
    check(kSliderLogOn, true);
    g.pick_place = true;
    return true;
}

Handle copied_log(Handle log)
{
    if (!log)
        return nullptr;
    Handle copy = log;
    // HandToHand replaces the handle it is given with a new one, so it works on a local variable
    // and the device's own log is not touched. When memory runs out the dialog goes on without a
    // log.
    return HandToHand(&copy) == noErr ? copy : nullptr;
}

} // namespace

// --- The arithmetic ---

bool precision_choice_allowed(SInt16 choice, double d, double e)
{
    struct Row {
        double low, high, magnitude;
    };
    static const Row rows[] = {
        {0.00019999, 0.01, 0.001}, {0.0019999, 0.1, 1000},  {0.019999, 1, 10000}, {0.19999, 10, 100000},
        {2, 100, 1000000},         {20, 1000, 1e7},          {200, 10000, 1e8},    {2000, 100000, 1e9},
        {20000, 1000000, 1e10},    {200000, 1e7, 1e11},
    };
    if (choice == 1)
        return true;
    if (choice < 2 || choice > 11)
        return false;
    // Choice 2 uses row 0 and choice 11 row 9. For a range of 0 to 50, spread and magnitude are
    // 50: choice 6 allows 2 to 100 and passes, while choice 5 stops at 10 and is refused.
    const Row &r = rows[choice - 2];
    return !(d < r.low || d > r.high || e >= r.magnitude);
}

void propose_device_range(double value, double *minimum, double *maximum)
{
    *minimum = value - 1;
    *maximum = value + 1;
    // A range about a value that is not negative must not begin below zero. 5 gives 4..6 and -3
    // gives -4..-2, but 0.5 would give -0.5..1.5 and so becomes 0.5..2.5.
    if (*minimum < 0 && value >= 0) {
        *minimum = value;
        *maximum = value + 2;
    }
}

SInt16 precision_after_range(SInt16 choice, double minimum, double maximum)
{
    if (choice == 1)
        return 1;
    // Choice 6 is a step of 1, choice 5 a step of 0.1, and so on by powers of ten. With choice 6 a
    // range of 0 to 50 has 50 steps and is kept; 0 to 1 and 0 to 500 have 1 and 500 steps and fall
    // back to choice 1.
    const double steps = (maximum - minimum) / std::pow(10.0, choice - 6);
    // The lower bound is just under 2, so a range of exactly two steps is not lost to rounding.
    return steps < 1.9999 || steps > 100 ? SInt16(1) : choice;
}

// --- The dialog ---

bool slider_dialog(SInt16 object)
{
    const UInt8 kind = object_kind(object);
    Slider_Type *r = device_record(object);
    // Refuses to start while the dialog is open, and for an object that is neither a slider nor a
    // knob. Nothing has been changed at this point, so there is nothing to undo.
    if (g.kit.dialog || !r || (kind != 'J' && kind != '@'))
        return false;
    g = Slider_Dialog_State{};
    g.object = object;
    g.knob = kind == '@';
    // Each way out from here on needs a matching end_modal and a reset of g.
    begin_modal();
    set_defined_object(object);
    end_location_pick();
    static const Kit_User_Item items[] = {
        {kSliderAllowList, draw_slider_allow_list},    {kSliderChosenOne, sl_select_list_draw_proc},
        {kSliderChosenTitle, sl_select_title_draw_proc}, {kSliderAllowTitle, sl_draw_allow_title_frame},
    };
    DialogPtr d = open_kit_dialog(&g.kit, kSliderDialog, items, std::size(items));
    if (!d) {
        end_modal();
        g = Slider_Dialog_State{};
        return false;
    }
    SetWRefCon(d, object);
    append_ditl_items(d, kSliderSettingsItems, SInt16(-kSliderAnchor));
    set_user_item_proc(d, kSliderOutline, draw_outline);
    set_user_item_proc(d, kSliderChosenMany, sl_select_list_draw_proc);
    set_user_item_proc(d, kSliderPrecisionTitle, draw_precision_title);
    set_user_item_proc(d, kSliderPrecisionBox, draw_precision_popbox_sl);

    // The working copy, with its own copy of the change log; the place stays the device's until OK.
    Handle record = interface_object_record(current_drawing_model(), object);
    g.copy = copy_device_record_for_dialog(record, object);
    if (!g.copy) {
        close_kit_dialog(&g.kit);
        end_modal();
        g = Slider_Dialog_State{};
        return false;
    }
    // Remembered so that write_back can tell whether the place was kept or has to be disposed.
    g.record_place = jump_place(work());
    // The record copy still points at the device's own log. With a log of its own, changing the
    // threshold and then cancelling leaves the device as it was.
    change_log(work()) = copied_log(change_log(work()));
    g.variable_on_opening = device_variable_valid(work()) ? variable() : kNoIndex;
    if (g.variable_on_opening < 0)
        bound_variable(work()) = ref_none(); // a deleted variable: nothing chosen
    // Taken as stored, deleted variables included, so that write_back does not reorder or drop
    // entries the user never saw.
    g.chosen = object_links(object);
    // Held to the choices the menu and precision_choice_allowed know, in case the record carries
    // another number.
    g.precision = std::clamp<SInt16>(step_digits(work()), 1, 11);
    g.was_master = master_copy();
    g.show_name = object_record(object)->face == 0;

    register_list_definition(kAllowDefinition, sl_allow_list_def);
    register_list_definition(kChosenDefinition, sl_select_list_def);
    set_up_items();
    g.allow = make_list(kSliderAllowList, kAllowDefinition, kSeveralCellsSelection, true);
    if (g.allow)
        build_allow_list();
    build_chosen_list();
    update_list_buttons();
    ShowWindow(d);
    SelectWindow(d);

    // Created before anything in the device changes, so that mark_if_changed has the earlier state
    // to compare with.
    const Form_Watch form;
    SInt16 hit = 0;
    bool accepted = false;
    for (;;) {
        invalidate_item(d, kSliderOK);
        invalidate_item(d, kSliderPrecisionBox);
        hit = 0;
        ModalDialog(slider_filter_proc, &hit);
        // When no further input can arrive the loop would never end, so this counts as Cancel.
        if (hit == 0 && no_dialog_input_will_come())
            hit = kSliderCancel;
        if (hit == kSliderCancel)
            break;
        if (hit == kSliderOK) {
            // Tested before has_variables, since a master with an empty list would otherwise skip
            // this check.
            if (master_refused())
                continue;
            // A device without variables has no limits to check and can be accepted as it is,
            // unbound.
            if (!has_variables() || validate_slider_dialog()) {
                clear_undo_delete();
                accepted = true;
                break;
            }
            continue;
        }
        switch (hit) {
        case kSliderAdd:
            if (!master_copy() || valid_chosen().size() < size_t(kMaxMasterVariables))
                add_chosen_variable();
            after_list_action();
            break;
        case kSliderRemove:
            remove_chosen_cells(false);
            after_list_action();
            break;
        case kSliderReplace: {
            // The new variables take the place of the first one removed.
            const SInt16 row = first_selected_cell(g.chosen_list);
            // The place is found before the removal shifts the list. With A, B, C and B selected
            // it is 1; removal leaves A, C and the new X goes in at 1, giving A, X, C. SIZE_MAX
            // means no place, and add_chosen_variable then chooses one.
            const size_t at = master_copy() && row >= 0 ? chosen_position(row) : SIZE_MAX;
            remove_chosen_cells(true);
            add_chosen_variable(at);
            after_list_action();
            break;
        }
        case kSliderAllowList: click_allow_list(); break;
        case kSliderChosenOne:
        case kSliderChosenMany: click_chosen_list(); break;
        case kSliderPulse: toggle_pulse(); break;
        case kSliderPulseUnit:
        case kSliderPulseDt:
            check(kSliderPulseUnit, hit == kSliderPulseUnit);
            check(kSliderPulseDt, hit == kSliderPulseDt);
            pulse_mode(work()) = hit == kSliderPulseUnit ? 1 : 2;
            break;
        case kSliderShowName:
            check(hit, !checked(hit));
            g.show_name = checked(hit);
            break;
        case kSliderUnlocked:
        case kSliderValueField: check(hit, !checked(hit)); break;
        case kSliderMaster: toggle_master(); break;
        case kSliderHideRange: {
            const bool was = checked(hit);
            check(hit, !was);
            // The box says hide and the record says show, so a box that was checked means the
            // range is shown again.
            show_range(work()) = was ? 1 : 0;
            break;
        }
        case kSliderLogPlace:
            if (log_place_button()) {
                clear_undo_delete();
                accepted = true;
            }
            break;
        case kSliderLogOn:
            if (!g.knob && variable() >= 0 && !master_copy())
                toggle_log();
            break;
        case kSliderLogThreshold: threshold_typed(); break;
        default: break;
        }
        if (accepted)
            break;
    }
    // write_back comes first because the member sliders are laid out from the stored link list.
    // The working copy is still needed here and is dropped further down.
    if (accepted) {
        write_back();
        if (master_copy() && !g.chosen.empty())
            layout_group_members(object); // one member slider for each listed variable
        update_device_disabled(current_drawing_model(), object);
    } else if (g.copy)
        jump_place(work()) = nullptr; // the device keeps its own place
    form.mark_if_changed();
    // Saved in a local because g is reset before the pick starts, and the pick must wait until the
    // dialog has closed.
    const bool pick = accepted && g.pick_place;
    // The lists go first, while their drawing procs are registered and the window they belong to
    // still exists.
    dispose_kit_lists({&g.allow, &g.chosen_list});
    register_list_definition(kAllowDefinition, nullptr);
    register_list_definition(kChosenDefinition, nullptr);
    drop_working_copy();
    close_kit_dialog(&g.kit);
    end_modal();
    g = Slider_Dialog_State{};
    if (pick)
        begin_location_pick();
    return accepted;
}

ListHandle slider_dialog_list(SInt16 item)
{
    // Answers null while the dialog is closed, and for the chosen-list item that is not in use.
    if (item == kSliderAllowList)
        return g.allow;
    return item == g.chosen_item ? g.chosen_list : nullptr;
}

// True means the dialog was cancelled or could not open. False covers both an accepted dialog and
// an object of another kind.
bool open_device_settings(SInt16 object)
{
    switch (object_kind(object)) {
    case 'J':
    case '@': return !slider_dialog(object);
    default: return false;
    }
}
