// The sensitivity set-up dialog.
//
// Sections: state and small helpers; row texts; the lists; modes and buttons; Choose, Remove and
// Set; pasting; the run count and the checks at OK; the filter and drawing; opening and closing.
#include "dialogs/sensitivity/sensitivity_dialog.h"

#include "diagram/containers/containers.h"
#include "diagram/drawing/number_text.h"
#include "dialogs/definition/field_numbers.h"
#include "dialogs/kit/code_icons.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/kit/list_cells.h"
#include "dialogs/sensitivity/sense_page_window.h"
#include "engine/sensitivity/sense_pages.h"
#include "engine/kernel/step.h"
#include "engine/sensitivity/sense_allow.h"
#include "engine/sensitivity/sense_runs.h"
#include "engine/sensitivity/sense_values.h"
#include "shell/windows/dialog_utilities.h"
#include "shell/program/event_loop.h"
#include "shell/program/neighbour_hooks.h"
#include "store/document/document_form.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/prefs.h"
#include "store/model/sense_setup.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/controls/controls.h"
#include "toolbox/events/events.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/bits.h"
#include "toolbox/quickdraw/resource_loaders.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/windows/windows.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The dialog's own labels and messages are read from this list through sense_text; the range and
// clipboard messages come from kModelStrings, and the percent message from list 2001.
constexpr SInt16 kSenseStrings = 2010;
constexpr SInt16 kModelStrings = 2000;

// The way in which the selected entry gets its values. It is none while value entry is off; with
// none and pasted the Set button stays off, as pasted values come in through the Paste button.
enum class Mode { none, incremental, distribution, typed, pasted };

// The state of one opening of the dialog. sense_dialog assigns a fresh record at opening and again
// after closing, so the lists and the kit dialog must be disposed of before the second assignment,
// which forgets their handles.
struct Sense_Dialog_State {
    Kit_Dialog kit;
    Sense_Setup_Handle setup = nullptr;
    ListHandle allow = nullptr, selected = nullptr, values = nullptr;
    Sense_Setup_Copy copy;  // the arrays and counts as the dialog found them, for Cancel
    Sense_Setup at_open{};  // the set-up's own fields as the dialog found them
    bool setup_made = false; // the script had no set-up: the dialog gave it the default one
    bool uniform = false; // the distribution chosen: normal (false) or uniform
    bool changed = false;
    // Follows LActivate on the value list; list_click reads it to decide whether a Tab is passed
    // on or swallowed.
    bool values_active = false;
    Mode mode = Mode::none;
};
Sense_Dialog_State g;
// Kept outside g because g is replaced at each opening and closing, while the entries put in here
// have to last.
Sense_Pad_Hooks g_pad_hooks;

DialogPtr dialog() { return g.kit.dialog; }

std::string sense_text(SInt16 item) { return dialog_string(kSenseStrings, item); }

void note(const std::string &text) { show_message_alert(kNoteAlert, text.c_str()); }

// Replaces the first %s by search and not by printf, so a percent sign inside the name stays plain
// text. A format without %s comes back unchanged.
std::string fill_name(const std::string &format, const std::string &name)
{
    std::string out = format;
    if (size_t at = out.find("%s"); at != std::string::npos)
        out.replace(at, 2, name);
    return out;
}

std::string display_name(SInt16 entity)
{
    char name[256];
    svc_entity_display_name(entity, name, sizeof name);
    return name;
}

std::string value_text(double value)
{
    // Negative infinity gives an empty text, so a row with that value shows no number.
    if (std::isinf(value) && value < 0)
        return "";
    // The formatter answers a Pascal string: the length is in byte 0 and the characters start at
    // byte 1.
    StringPtr text = format_number_for_field(value);
    return std::string(reinterpret_cast<const char *>(text + 1), text[0]);
}

// A number typed into a field: the dialogs' number syntax, the whole text one number.
bool read_number(const std::string &text, double *out)
{
    if (check_number_text(text.c_str()) != 1)
        return false;
    *out = std::strtod(text.c_str(), nullptr);
    // A text with good syntax can still overflow: 1e999 becomes infinity in strtod and is refused
    // here. In that case *out has already been written, so callers must not use it after false.
    return std::isfinite(*out);
}

// The lists are made with row bounds starting at 0, so the bottom bound is the number of rows. A
// null list counts as empty.
SInt16 rows_of(ListHandle list) { return list ? (*list)->dataBounds.bottom : 0; }

SInt16 first_selected_row(ListHandle list)
{
    Cell c{0, 0};
    // With its first argument true, LGetSelect moves the cell on to the next selected one at or
    // after it, so the search from row 0 ends on the topmost selected row. The answer is -1 when
    // nothing is selected or there is no list.
    return list && LGetSelect(true, &c, list) ? c.v : SInt16(-1);
}

// The answer is a snapshot in rising order, which lets callers deselect or delete rows while they
// walk through it.
std::vector<SInt16> selected_rows(ListHandle list)
{
    std::vector<SInt16> rows;
    Cell c{0, 0};
    while (list && LGetSelect(true, &c, list)) {
        rows.push_back(c.v);
        // Steps past the row just found; without this LGetSelect would answer the same row for
        // ever.
        c.v = SInt16(c.v + 1);
    }
    return rows;
}

void deselect_list(ListHandle list)
{
    for (SInt16 row : selected_rows(list))
        LSetSelect(false, Cell{row, 0}, list);
}

void enable(SInt16 item, bool on) { enable_item_control(dialog(), item, on); }

bool button_enabled(SInt16 item)
{
    SInt16 type = 0;
    Handle control = nullptr;
    Rect box{};
    GetDItem(dialog(), item, &type, &control, &box);
    // 255 is the Control Manager's mark for an inactive control. An item without a control counts
    // as disabled.
    return control && (*reinterpret_cast<ControlHandle>(control))->contrlHilite != 255;
}

void show(SInt16 item, bool on) { show_item_range(dialog(), item, item, on); }

SInt16 select_count() { return sense_select_count(g.setup); }

// --- Row texts ---

std::string parameter_label(SInt16 code)
{
    // A code without a label string answers 0, which gives an empty text here instead of a string
    // lookup.
    const SInt16 item = sense_parameter_string(code);
    return item ? sense_text(item) : std::string();
}

// For an equation the number is worked out from the entity's tokens, and a missing entity gives 0.
// Other codes are read as a parameter of the entity.
double current_value(SInt16 entity, SInt16 code)
{
    if (code != kSenseEquation)
        return sensitivity_parameter(entity, code);
    Entity_Handle e = entity_at(entity);
    return e ? svc_constant_equation_value((*e)->tokens, (*e)->token_count) : 0.0;
}

std::string selected_row_text(SInt16 entry)
{
    const SInt16 entity = sense_select_entity(g.setup, entry);
    const SInt16 code = sense_select_code(g.setup, entry);
    std::string label = code == kSenseEquation ? display_name(entity) : parameter_label(code);
    const std::string value = value_text(current_value(entity, code));
    if (dialog()) {
        // The label gives way so that the value always shows whole.
        Port_Keeper keep(dialog());
        const Rect list = dialog_item_rect(dialog(), kSenseSelectedList);
        // The label gets the list's width less the value, the blank, both parentheses and 15
        // pixels. With a list of 200 pixels, a value of 30 and 4 for each of the three characters,
        // that is 200 - 30 - 12 - 15 = 143. TextWidth and CharWidth measure in the current port's
        // font, so the dialog's port has to be set first.
        const SInt16 room = SInt16(list.right - list.left - TextWidth(value.data(), 0, SInt16(value.size())) -
                                   CharWidth(' ') - CharWidth('(') - CharWidth(')') - 15);
        fit_string_to_width(&label, room);
    }
    return label + " (" + value + ")";
}

// The text of one row in the value list. Runs count from 0 in the set-up and from 1 on screen: run
// 0 becomes "1", 14 blanks and the value. With entry -1, or for an entry without values, the
// number and its blanks stand alone.
std::string value_row_text(SInt16 run, SInt16 entry)
{
    char number[16];
    std::snprintf(number, sizeof number, "%d", run + 1);
    std::string text = number;
    text.resize(15, ' ');
    const select_struct *s = entry >= 0 ? sense_entry(g.setup, entry) : nullptr;
    if (s && s->variation != kVariationNone && s->values)
        text += value_text(sense_select_value(g.setup, entry, run));
    return text;
}

void set_text_cell(ListHandle list, SInt16 row, const std::string &text)
{
    LSetCell(text.data(), SInt16(text.size()), Cell{row, 0}, list);
}

// --- The lists ---

ListHandle make_list(SInt16 item, SInt16 definition, SInt8 flags)
{
    Rect view = dialog_item_rect(dialog(), item);
    // The List Manager draws the scroll bar outside the view rectangle, so the view is narrowed to
    // keep the bar inside the dialog item.
    view.right = SInt16(view.right - kListScrollBarWidth);
    // One column and no rows to begin with. The list is made with drawing off and gets its rows
    // before LDoDraw turns drawing on, so the half-built list does not show.
    const Rect bounds{0, 0, 0, 1};
    ListHandle list =
        LNew(&view, &bounds, Point{16, SInt16(view.right - view.left)}, definition, dialog(), false, false, false, true);
    if (list)
        (*list)->selFlags = flags;
    return list;
}

// Brings the value list to one row per run and writes each row anew for the entry. Entry -1 leaves
// the run numbers without values, which is the look when no entry is selected.
void fill_sense_value_list(SInt16 entry)
{
    ListHandle list = g.values;
    if (!list)
        return;
    // Drawing is off while the rows change, and the item is invalidated once at the end, so the
    // list is redrawn in one go and not cell by cell.
    LDoDraw(false, list);
    const SInt16 runs = sense_run_count(g.setup) > 0 ? sense_run_count(g.setup) : kSenseDefaultRuns;
    // Rows come and go at the end of the list. With 10 rows and 3 runs, 7 rows are deleted from
    // row 3 on; with 3 rows and 10 runs, 7 are added at row 3.
    if (rows_of(list) > runs)
        LDelRow(SInt16(rows_of(list) - runs), runs, list);
    else if (rows_of(list) < runs)
        LAddRow(SInt16(runs - rows_of(list)), rows_of(list), list);
    for (SInt16 run = 0; run < runs; ++run)
        set_text_cell(list, run, value_row_text(run, entry));
    LDoDraw(true, list);
    invalidate_item(dialog(), kSenseValueList);
}

void build_sense_selected_list()
{
    // A count of 0 tells LDelRow to delete every row. The list is then filled so that row i stands
    // for entry i, a match that the selection code relies on throughout.
    LDelRow(0, 0, g.selected);
    if (select_count() > 0)
        LAddRow(select_count(), 0, g.selected);
    for (SInt16 i = 0; i < select_count(); ++i)
        set_text_cell(g.selected, i, selected_row_text(i));
}

// The cells are given no text: Allow_List_Def_sense draws each one from the set-up's allow row of
// the same number. The list must therefore have exactly as many rows as the set-up has allow rows.
void build_sense_allow_list()
{
    LDelRow(0, 0, g.allow);
    const SInt16 rows = (*g.setup)->allow_count;
    if (rows > 0)
        LAddRow(rows, 0, g.allow);
}

// --- Modes and buttons ---

void update_set_button()
{
    // Tests only whether the fields hold something. Number syntax and ranges are checked when Set
    // is pressed, so a bad number still leaves the button on.
    bool on = false;
    switch (g.mode) {
    case Mode::incremental: on = !item_text(dialog(), kSenseFirst).empty() && !item_text(dialog(), kSenseSecond).empty(); break;
    case Mode::distribution:
        on = !item_text(dialog(), kSenseFirst).empty() && !item_text(dialog(), kSenseSecond).empty() &&
             !item_text(dialog(), kSenseSeed).empty();
        break;
    case Mode::typed: on = true; break;
    default: break;
    }
    enable(kSenseSet, on);
}

void set_labels()
{
    // Strings 20 and 21 serve each mode but distribution, which takes 22 and 24 for uniform and 23
    // and 25 for normal. g.mode and g.uniform must be set before the call.
    SInt16 first = 20, second = 21;
    if (g.mode == Mode::distribution) {
        first = g.uniform ? 22 : 23;
        second = g.uniform ? 24 : 25;
    }
    set_item_text(dialog(), kSenseFirstLabel, sense_text(first));
    set_item_text(dialog(), kSenseSecondLabel, sense_text(second));
}

void hide_entry_items()
{
    for (SInt16 item : {kSenseFirstLabel, kSenseFirst, kSenseSecondLabel, kSenseSecond, kSenseSeedLabel, kSenseSeed,
                        kSenseIcon, kSenseTypedLabel, kSenseTypedValue, kSensePaste})
        show(item, false);
}

// Turns one radio on and the other three off. Dialog items are numbered from 1, so a call with 0
// matches none of them and clears all four.
void switch_radios(SInt16 on)
{
    for (SInt16 item : {kSenseIncremental, kSenseDistribution, kSenseTyped, kSensePasted})
        set_item_control_value(dialog(), item, item == on ? 1 : 0);
}

void show_mode(Mode mode)
{
    // Set before anything else, because set_labels and update_set_button at the end read it. The
    // texts in the fields are left alone, so a caller that fills them afterwards has to update the
    // Set button again.
    g.mode = mode;
    hide_entry_items();
    switch (mode) {
    case Mode::incremental:
        for (SInt16 item : {kSenseFirstLabel, kSenseFirst, kSenseSecondLabel, kSenseSecond})
            show(item, true);
        switch_radios(kSenseIncremental);
        break;
    case Mode::distribution:
        for (SInt16 item : {kSenseFirstLabel, kSenseFirst, kSenseSecondLabel, kSenseSecond, kSenseSeedLabel,
                            kSenseSeed, kSenseIcon})
            show(item, true);
        switch_radios(kSenseDistribution);
        break;
    case Mode::typed:
        show(kSenseTypedLabel, true);
        show(kSenseTypedValue, true);
        switch_radios(kSenseTyped);
        break;
    case Mode::pasted:
        show(kSensePaste, true);
        switch_radios(kSensePasted);
        break;
    case Mode::none: switch_radios(0); break;
    }
    set_labels();
    update_set_button();
}

// The fields never break a text into words (a number is one word whatever it holds).
void install_word_break(SInt16 item)
{
    if (TEHandle te = dialog_item_edit_record(dialog(), item))
        TESetWordBreak(sense_word_break, te);
}

// The run count and the value entry take turns: while values can be entered the count is static
// text, and it becomes editable again when value entry goes off. The number of runs thus cannot be
// typed over while an entry is being given its values.
void set_value_entry_enabled(bool on)
{
    for (SInt16 item : {kSenseIncremental, kSenseDistribution, kSenseTyped, kSensePasted})
        enable(item, on);
    if (!on) {
        switch_radios(0);
        hide_entry_items();
        g.mode = Mode::none;
        enable(kSenseSet, false);
        enable(kSensePaste, false);
        LActivate(false, g.values);
        g.values_active = false;
        make_item_editable(dialog(), kSenseRunCount);
        // The word break belongs to the field's edit record, so it is installed again once the
        // item has been made editable.
        install_word_break(kSenseRunCount);
    } else {
        make_item_static(dialog(), kSenseRunCount);
        LActivate(true, g.values);
        g.values_active = true;
    }
}

void enable_sense_ok_buttons(bool on)
{
    for (SInt16 item : {kSenseOK, kSenseOKGraph, kSenseOKTable, kSenseOn})
        enable(item, on);
}

// Puts the value of the entry in the selected run into the typed field. The field is emptied when
// no run is selected, when entry is negative, or when the entry has no values yet.
void show_sense_cell_value(SInt16 entry)
{
    const SInt16 row = first_selected_row(g.values);
    if (row < 0 || entry < 0) {
        set_item_text(dialog(), kSenseTypedValue, "");
        return;
    }
    const select_struct *s = sense_entry(g.setup, entry);
    const bool set = s && s->values && s->variation != kVariationNone;
    set_item_text(dialog(), kSenseTypedValue, set ? value_text(sense_select_value(g.setup, entry, row)) : "");
}

// Rows selected only in the selected list: its first entry is shown.
void show_first_selected_entry()
{
    const SInt16 entry = first_selected_row(g.selected);
    if (entry < 0)
        return;
    fill_sense_value_list(entry);
    const select_struct *s = sense_entry(g.setup, entry);
    const SInt16 variation = s ? s->variation : SInt16(kVariationNone);
    const double first = s ? s->first : 0, second = s ? s->second : 0;
    const SInt16 seed = s ? s->seed : 0;
    // Value entry is opened before the mode is shown. show_mode then picks the radio, shows the
    // fields of that mode and settles the Set button.
    set_value_entry_enabled(true);
    switch (variation) {
    case kVariationIncremental:
        show_mode(Mode::incremental);
        set_item_text(dialog(), kSenseFirst, value_text(first));
        set_item_text(dialog(), kSenseSecond, value_text(second));
        break;
    case kVariationNormal:
    case kVariationUniform: {
        // Chosen before show_mode, since the labels set there depend on it.
        g.uniform = variation == kVariationUniform;
        show_mode(Mode::distribution);
        set_item_text(dialog(), kSenseFirst, value_text(first));
        set_item_text(dialog(), kSenseSecond, value_text(second));
        char text[16];
        std::snprintf(text, sizeof text, "%d", seed);
        set_item_text(dialog(), kSenseSeed, text);
        break;
    }
    case kVariationTyped:
        show_mode(Mode::typed);
        // The run is selected first because show_sense_cell_value takes its run from the list's
        // selection. A negative current cell is read as the first run.
        LSetSelect(true, Cell{SInt16(std::max<SInt16>((*g.setup)->current_cell.row, 0)), 0}, g.values);
        show_sense_cell_value(entry);
        break;
    case kVariationPasted: show_mode(Mode::pasted); break;
    // An entry without a variation is offered the incremental fields, both empty, so Set stays off
    // until they are filled.
    default:
        show_mode(Mode::incremental);
        set_item_text(dialog(), kSenseFirst, "");
        set_item_text(dialog(), kSenseSecond, "");
        break;
    }
    // show_mode tested the fields before they were filled here, so the Set button is worked out
    // once more.
    update_set_button();
}

// The buttons after a click in one of the upper lists. Rows picked in both lists (the second
// picked in the selected list) offer Replace.
void follow_selection(bool in_allow)
{
    const bool allow_rows = first_selected_row(g.allow) >= 0;
    // A click in the allow list drops the selection of the other list. Rows selected in both lists
    // at once thus come about only when the selected list is clicked second.
    if (in_allow && allow_rows && first_selected_row(g.selected) >= 0)
        deselect_list(g.selected);
    const bool chosen_rows = first_selected_row(g.selected) >= 0;
    // With allow rows picked, Choose and Replace exclude each other: Choose is on when the
    // selected list has no selection, Replace when it has one. Value entry is off in both cases,
    // since the next step is to choose and not to set.
    if (allow_rows) {
        enable(kSenseChoose, !chosen_rows);
        if (in_allow || chosen_rows)
            enable(kSenseRemove, false);
        enable(kSenseReplace, chosen_rows);
        set_value_entry_enabled(false);
        return;
    }
    if (in_allow)
        enable(kSenseChoose, false);
    if (chosen_rows) {
        enable(kSenseRemove, true);
        if (in_allow)
            enable(kSenseReplace, false);
        show_first_selected_entry();
    } else {
        if (!in_allow)
            enable(kSenseRemove, false);
        set_value_entry_enabled(false);
        // With nothing picked in either list, the run count is the field to type in, and its whole
        // text is selected. This comes after value entry is switched off, which makes the field
        // editable.
        SelIText(dialog(), kSenseRunCount, 0, 32767);
    }
}

// --- Choose, Remove and Set ---

// The list shows `row`: scrolled by the rows it lies outside the view.
void scroll_list_to_fit(ListHandle list, SInt16 row)
{
    if (!list || row < 0 || row >= rows_of(list))
        return;
    // The visible rectangle counts in cells, and its bottom is one past the last row. With rows 4
    // to 9 in view, row 12 scrolls by 12 - 10 + 1 = 3 and row 2 by -2, so the row ends at the
    // nearer edge.
    const Rect shown = (*list)->visible;
    if (row < shown.top)
        LScroll(0, SInt16(row - shown.top), list);
    else if (row >= shown.bottom)
        LScroll(0, SInt16(row - shown.bottom + 1), list);
}

void choose_allow_rows()
{
    for (SInt16 row : selected_rows(g.allow)) {
        // Rows already chosen are marked unavailable and passed over, so the same row cannot be
        // added twice.
        allow_struct *a = sense_allow(g.setup, row);
        if (!a || a->unavailable)
            continue;
        // Copied out before add_sense_entry changes the set-up's arrays; afterwards the allow row
        // is looked up again and not reached through a.
        const SInt16 entity = a->entity, code = a->code;
        Entity_Handle e = entity_at(entity);
        // An equation longer than 1000 ends the whole command with a message. Rows handled earlier
        // in this loop stay chosen.
        if (e && (*e)->equation_length > 1000) {
            note(sense_text(28));
            break;
        }
        if (!add_sense_entry(g.setup, entity, code, row))
            break;
        sense_allow(g.setup, row)->unavailable = 1;
        LSetSelect(false, Cell{row, 0}, g.allow);
        // The new row goes to the end of the list, as the new entry is the last one in the set-up,
        // which keeps row numbers and entry numbers equal.
        const SInt16 at = LAddRow(1, rows_of(g.selected), g.selected);
        set_text_cell(g.selected, at, selected_row_text(SInt16(select_count() - 1)));
        g.changed = true;
        // Marks that the set needs a new summary page; close_dialog makes it when the dialog is
        // accepted with a changed choice.
        set_sense_page_due(g.setup, true);
    }
    (*g.setup)->is_reset = 0;
    (*g.setup)->current_cell.row = 0;
    enable(kSenseChoose, false);
    enable(kSenseReplace, false);
    scroll_list_to_fit(g.selected, SInt16(rows_of(g.selected) - 1));
    // The allow cells themselves have not changed, only the marks they are drawn from, so the list
    // must be told to draw again for the gray of the rows now taken.
    invalidate_item(dialog(), kSenseAllowList);
}

// Takes the selected entries out of the set-up and frees their allow rows for choosing again.
// Replace calls this first and choose_allow_rows second.
void remove_selected_rows()
{
    std::vector<SInt16> rows = selected_rows(g.selected);
    // Goes from the last row to the first, because a removal moves the later entries down. With
    // rows 1 and 3 selected, 3 goes first and 1 still means the same entry.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const SInt16 entry = *it;
        const SInt16 row = sense_select_allow_row(g.setup, entry);
        if (allow_struct *a = sense_allow(g.setup, row))
            a->unavailable = 0;
        remove_sense_entry(g.setup, entry);
        LDelRow(1, entry, g.selected);
    }
    if (select_count() == 0) {
        enable(kSenseOKGraph, false);
        enable(kSenseOKTable, false);
        enable(kSenseOn, false);
        set_item_control_value(dialog(), kSenseOn, 0);
        if (sense_last_page(g.setup) < 0)
            enable(kSenseOK, false); // with no summary page there is nothing for OK to switch off
    }
    set_item_text(dialog(), kSenseFirst, "");
    set_item_text(dialog(), kSenseSecond, "");
    enable(kSenseRemove, false);
    enable(kSenseReplace, false);
    // Switching value entry off makes the run count editable, so this comes before its text is
    // selected.
    set_value_entry_enabled(false);
    SelIText(dialog(), kSenseRunCount, 0, 32767);
    fill_sense_value_list(-1);
    invalidate_item(dialog(), kSenseAllowList);
    g.changed = true;
}

// Run after each change of the selected entries' values: it rewrites the entry texts, shows the
// values of the first selected entry and brings the OK buttons back if no entry is incomplete.
void after_values_set()
{
    for (SInt16 i = 0; i < select_count(); ++i)
        set_text_cell(g.selected, i, selected_row_text(i));
    fill_sense_value_list(first_selected_row(g.selected));
    // The buttons are only switched on here. When a change of mode empties an entry, choose_mode
    // sets the OK button itself afterwards.
    if (first_incomplete_sense_entry(g.setup) < 0)
        enable_sense_ok_buttons(true);
    g.changed = true;
}

// The range of the first selected entry's code; false after a message.
bool check_sense_value(double value)
{
    const SInt16 entry = first_selected_row(g.selected);
    const SInt16 code = sense_select_code(g.setup, entry);
    const SInt16 entity = sense_select_entity(g.setup, entry);
    // Without run specs dt counts as 0, and the three codes measured against dt then just have to
    // be zero or more.
    const Run_Specs *specs = current_run_specs();
    const double dt = specs ? specs->dt : 0;
    // Shows the message and answers false, so that each case reads as "the value fits, or refuse".
    // with_dt adds the limit to the text: for a dt of 0.25 the message ends in " 0.25".
    auto refuse = [&](SInt16 list, SInt16 item, bool with_dt) {
        std::string text = dialog_string(list, item);
        if (with_dt) {
            char number[32];
            std::snprintf(number, sizeof number, " %g", dt);
            text += number;
        }
        note(text);
        return false;
    };
    // D, F and R must be at least dt, E and H above zero. With a dt of 0.25, a value of 0.25
    // passes for D and 0.2 is refused. A code without a case has no limit in this switch.
    switch (code) {
    case 'D': return value >= dt || refuse(kModelStrings, 47, true);
    case 'F': return value >= dt || refuse(kModelStrings, 50, true);
    case 'R': return value >= dt || refuse(kModelStrings, 56, true);
    case 'E': return value > 0 || refuse(kModelStrings, 52, false);
    case 'H': return value > 0 || refuse(kModelStrings, 54, false);
    // The lower limit is 0. The upper one is 100 when the fraction is in percent, otherwise the
    // amount that sense_fraction_in_percent gave back.
    case 'I': {
        if (value < 0)
            return refuse(kModelStrings, 76, false);
        double amount = 0;
        if (sense_fraction_in_percent(entity, &amount))
            return value <= 100 || refuse(2001, 25, false);
        return value <= amount || refuse(kModelStrings, 77, false);
    }
    default: break;
    }
    // An equation of an entity of kind k has to lie between 0 and 1, both ends included.
    if (entity_kind(entity) == 'k' && code == kSenseEquation) {
        if (value < 0)
            return refuse(kModelStrings, 73, false);
        if (value > 1)
            return refuse(kModelStrings, 74, false);
    }
    return true;
}

// A field read as a number that passes the entry's range; false after a message that selects it.
bool field_number(SInt16 item, SInt16 message, bool ranged, double *out)
{
    if (!read_number(item_text(dialog(), item), out)) {
        note(sense_text(message));
        SelIText(dialog(), item, 0, 32767);
        return false;
    }
    // check_sense_value has shown its own message by now, so only the field's text is left to
    // select.
    if (ranged && !check_sense_value(*out)) {
        SelIText(dialog(), item, 0, 32767);
        return false;
    }
    return true;
}

void scroll_value_list_to_fit(SInt16 row) { scroll_list_to_fit(g.values, row); }

void set_typed()
{
    const SInt16 entry = first_selected_row(g.selected);
    if (entry < 0) {
        note(sense_text(35));
        return;
    }
    // The run is the one selected in the value list, or the current cell when none is.
    const SInt16 row = first_selected_row(g.values) >= 0 ? first_selected_row(g.values) : (*g.setup)->current_cell.row;
    // After the last run has been typed, the current cell stands one past the end: with 3 runs it
    // holds 3. Nothing is selected then, so one more Set is refused here until a run is clicked.
    if (row < 0 || row >= sense_run_count(g.setup)) {
        note(sense_text(38));
        return;
    }
    std::string text = item_text(dialog(), kSenseTypedValue);
    if (text.empty())
        return;
    // Only the first 30 characters are read as the number.
    if (text.size() > 30)
        text.resize(30);
    double value = 0;
    if (!read_number(text, &value)) {
        note(sense_text(37));
        SelIText(dialog(), kSenseTypedValue, 0, 32767);
        return;
    }
    if (!check_sense_value(value))
        return;
    const std::vector<SInt16> entries = selected_rows(g.selected);
    if (entries.size() > 1)
        for (SInt16 e : entries) {
            // Typing over several entries replaces the values another way made; each is asked.
            const select_struct *s = sense_entry(g.setup, e);
            // All questions are asked before the first value is written, so declining one leaves
            // every entry as it was.
            if (s && s->variation != kVariationNone && s->variation != kVariationTyped &&
                !show_message_alert(kDeclineAlert, fill_name(sense_text(36), display_name(s->entity)).c_str()))
                return;
        }
    for (SInt16 e : entries)
        set_typed_sense_value(g.setup, e, row, value);
    after_values_set();
    const SInt16 next = SInt16(row + 1);
    (*g.setup)->current_cell.row = next;
    deselect_list(g.values); // the run typed gives its place to the next one
    // Moves on to the next run and shows its value, which allows a column to be typed with Enter
    // after each number. After the last run no row is selected and the field is emptied.
    if (next < rows_of(g.values)) {
        LSetSelect(true, Cell{next, 0}, g.values);
        scroll_value_list_to_fit(next);
        show_sense_cell_value(entry);
    } else {
        set_item_text(dialog(), kSenseTypedValue, "");
    }
}

void set_incremental()
{
    double start = 0, end = 0;
    // The second field is not read when the first is refused, so one message appears at a time.
    // Entries are touched only after both have passed.
    if (!field_number(kSenseFirst, 53, true, &start) || !field_number(kSenseSecond, 54, true, &end))
        return;
    for (SInt16 e : selected_rows(g.selected)) {
        select_struct *s = sense_entry(g.setup, e);
        // The way and both numbers are kept with the entry beside the filled values;
        // show_first_selected_entry puts them back into the fields when the entry is selected
        // again.
        s->variation = kVariationIncremental;
        s->first = start;
        s->second = end;
        fill_incremental_values(g.setup, e, start, end);
    }
    after_values_set();
}

void set_distribution()
{
    double first = 0, second = 0, seed = 0;
    // For uniform both numbers are range-checked as values and must be in order; equal ones pass.
    // For normal the first number is taken without a range check and the second has only to be
    // zero or more.
    if (g.uniform) {
        if (!field_number(kSenseFirst, 55, true, &first) || !field_number(kSenseSecond, 57, true, &second))
            return;
        if (first > second) {
            note(sense_text(39));
            SelIText(dialog(), kSenseFirst, 0, 32767);
            return;
        }
    } else {
        if (!field_number(kSenseFirst, 56, false, &first))
            return;
        if (!read_number(item_text(dialog(), kSenseSecond), &second) || second < 0) {
            note(sense_text(58));
            SelIText(dialog(), kSenseSecond, 0, 32767);
            return;
        }
    }
    if (!read_number(item_text(dialog(), kSenseSeed), &seed)) {
        note(sense_text(40));
        SelIText(dialog(), kSenseSeed, 0, 32767);
        return;
    }
    // The seed was read as a floating number, so it must be shown to be whole and to fit SInt16
    // before it is converted: 12.5, -1 and 32768 are refused, 0 and 32767 pass.
    if (seed != std::floor(seed) || seed < 0 || seed > 32767) {
        note("Seed must be an integer value between 0 and 32767.");
        SelIText(dialog(), kSenseSeed, 0, 32767);
        return;
    }
    const SInt16 kind = g.uniform ? kVariationUniform : kVariationNormal;
    for (SInt16 e : selected_rows(g.selected)) {
        select_struct *s = sense_entry(g.setup, e);
        s->first = first;
        s->second = second;
        s->seed = SInt16(seed);
        s->variation = kind;
        fill_random_values(g.setup, e, kind, first, second, SInt16(seed));
    }
    after_values_set();
    SelIText(dialog(), kSenseFirst, 0, 32767);
}

void set_command()
{
    // Typing goes its own way before the scroll below: it works on one run and reports a missing
    // selection itself.
    if (g.mode == Mode::typed) {
        set_typed();
        return;
    }
    if (first_selected_row(g.selected) < 0) {
        note(sense_text(35));
        return;
    }
    // The distance is the whole row count, more than is needed to reach the top; the List Manager
    // stops at the first row.
    LScroll(0, SInt16(-rows_of(g.values)), g.values); // back to the first run
    if (g.mode == Mode::incremental)
        set_incremental();
    else if (g.mode == Mode::distribution)
        set_distribution();
}

bool clipboard_numbers(std::vector<double> *out, bool quiet);

// A mode's radio: the selected entries must be made again.
void choose_mode(Mode mode)
{
    // A mode needs an entry to work on. With allow rows picked as well, the click is ignored,
    // since the buttons then offer Replace.
    if (first_selected_row(g.selected) < 0 || first_selected_row(g.allow) >= 0)
        return;
    // The other three modes clear the selected entries at once. Choosing pasted keeps the old
    // values until a paste really brings new ones.
    if (mode != Mode::pasted) {
        for (SInt16 e : selected_rows(g.selected))
            clear_sense_values(g.setup, e);
        if (mode == Mode::distribution)
            g.uniform = false;
        if (mode == Mode::typed)
            (*g.setup)->current_cell.row = 0;
        for (SInt16 item : {kSenseFirst, kSenseSecond, kSenseSeed, kSenseTypedValue})
            set_item_text(dialog(), item, "");
        deselect_list(g.values);
        // Typing starts at the first run. The row is selected after the old selection is gone, as
        // set_typed takes the topmost selected run.
        if (mode == Mode::typed)
            LSetSelect(true, Cell{0, 0}, g.values);
        after_values_set();
        // Set both ways here, because after_values_set can only switch the button on.
        enable(kSenseOK, first_incomplete_sense_entry(g.setup) < 0);
    }
    // Comes after the fields were emptied, so that the Set button is worked out from the empty
    // fields.
    show_mode(mode);
    if (mode == Mode::pasted) {
        enable(kSenseSet, false);
        std::vector<double> numbers;
        // Paste is offered only when the clipboard reads as numbers at this moment. The quiet call
        // shows no message, and its numbers are dropped; the paste reads the clipboard again.
        enable(kSensePaste, clipboard_numbers(&numbers, true));
    }
    g.changed = true;
}

// --- Pasting ---

// The clipboard's text as numbers; false after a message (none when `quiet`).
bool clipboard_numbers(std::vector<double> *out, bool quiet)
{
    out->clear();
    Handle h = NewHandle(0);
    SInt32 offset = 0;
    // GetScrap resizes the handle to the text and answers its length, or a negative error. A
    // handle that could not be made is treated like a lack of memory.
    const SInt32 size = h ? GetScrap(h, kScrapText, &offset) : memFullErr;
    if (size == memFullErr || !h) {
        if (h)
            DisposeHandle(h);
        if (!quiet)
            note(dialog_string(kModelStrings, 33));
        return false;
    }
    // The text is copied and the handle disposed of before reading starts, so the early returns
    // below have nothing to release.
    std::string text = size > 0 ? std::string(*h, size_t(size)) : std::string();
    DisposeHandle(h);
    size_t at = 0;
    SInt32 line = 1;
    bool ok = size > 0;
    while (ok && at < text.size()) {
        // Line breaks, tabs, blanks and commas separate numbers, and several in a row count as one
        // gap: "1,,2" gives two numbers and no empty one between them.
        const size_t start = text.find_first_not_of("\n\r\t ,", at);
        if (start == std::string::npos)
            break;
        for (size_t i = at; i < start; ++i)
            line += text[i] == '\n' || text[i] == '\r';
        size_t end = text.find_first_of("\n\r\t ,", start);
        if (end == std::string::npos)
            end = text.size();
        double value = 0;
        if (!read_number(text.substr(start, end - start), &value)) {
            if (!quiet) {
                char where[64];
                std::snprintf(where, sizeof where, " (line %d)", int(line));
                note(dialog_string(kModelStrings, 118) + where);
            }
            return false;
        }
        out->push_back(value);
        // The check follows the push, so 1500 numbers pass and the next one refuses the whole
        // clipboard.
        if (out->size() > 1500) {
            if (!quiet)
                note(dialog_string(kModelStrings, 34));
            return false;
        }
        at = end;
    }
    // Reached with no numbers when the clipboard has no text, or nothing but separators.
    if (out->empty()) {
        if (!quiet)
            note(dialog_string(kModelStrings, 118));
        return false;
    }
    return true;
}

// Gives the clipboard's numbers to the first selected entry and, where needed, fits the number of
// runs to them. The run count belongs to the whole set, so with more than one entry in the list a
// mismatch is put to the user.
void paste_sense_values()
{
    const SInt16 entry = first_selected_row(g.selected);
    if (entry < 0)
        return;
    std::vector<double> numbers;
    if (!clipboard_numbers(&numbers, false))
        return;
    const SInt32 count = SInt32(numbers.size());
    SInt16 runs = sense_run_count(g.setup);
    // A set has 2 to 1000 runs whatever the clipboard holds: one number still makes two runs (the
    // second unset), and numbers past the thousandth are left out.
    if (rows_of(g.selected) == 1) {
        // The only entry in the list sets the run count without a question: 5 numbers make 5 runs,
        // 1 makes 2 and 1200 make 1000.
        runs = SInt16(std::clamp<SInt32>(count, kSenseMinRuns, kSenseMaxRuns));
    } else if (count > runs) {
        // With other entries in the list, a surplus of numbers leaves the run count as it is once
        // the user agrees.
        if (!show_message_alert(kGoOnAlert, dialog_string(kModelStrings, 119).c_str()))
            return;
    } else if (count < runs) {
        if (!show_message_alert(kGoOnAlert, dialog_string(kModelStrings, 120).c_str()))
            return;
        // Too few numbers shorten the set for all its entries, which is why the user is asked
        // first.
        runs = SInt16(std::clamp<SInt32>(count, kSenseMinRuns, kSenseMaxRuns));
    }
    if (runs != sense_run_count(g.setup) && !set_sense_run_count(g.setup, runs))
        return;
    set_pasted_sense_values(g.setup, entry, numbers.data(), count);
    char text[16];
    // The field shows the count that the set-up now holds, so that check_run_count_item finds no
    // difference at the next command.
    std::snprintf(text, sizeof text, "%d", sense_run_count(g.setup));
    set_item_text(dialog(), kSenseRunCount, text);
    after_values_set();
}

// --- The run count and the checks at OK ---

bool check_run_count_item()
{
    const std::string text = item_text(dialog(), kSenseRunCount);
    // Stays 0 for a good count. An empty text or one with a character that is no digit, such as -3
    // or 2.5, gives message 31. A number out of range gives 32, and so do more than five digits,
    // which are refused before being converted.
    SInt16 message = 0;
    long count = 0;
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        message = 31;
    else if (text.size() > 5 || (count = std::strtol(text.c_str(), nullptr, 10)) < kSenseMinRuns || count > kSenseMaxRuns)
        message = 32;
    if (message) {
        note(sense_text(message));
        SelIText(dialog(), kSenseRunCount, 0, 32767);
        // Brings the dialog back to the state in which the run count can be typed: value entry
        // off, the field editable and nothing selected in the upper lists.
        set_value_entry_enabled(false);
        deselect_list(g.allow);
        deselect_list(g.selected);
        return false;
    }
    // An accepted count takes effect at once: the value list is fitted to it and the set needs a
    // new summary page. An unchanged count leaves everything alone, so the check may be made
    // before any command.
    if (count != sense_run_count(g.setup)) {
        set_sense_run_count(g.setup, SInt16(count));
        fill_sense_value_list(first_selected_row(g.selected));
        g.changed = true;
        set_sense_page_due(g.setup, true);
    }
    return true;
}

bool check_sense_setup()
{
    if ((*g.setup)->allow_count > 0) {
        // No entries left while multi-run pages hold curves: the pages of the current summary
        // page no longer document anything.
        if (select_count() == 0 && g_pad_hooks.any_multi_run_pad_in_use && g_pad_hooks.any_multi_run_pad_in_use() &&
            g_pad_hooks.unbind_sense_page)
            g_pad_hooks.unbind_sense_page((*g.setup)->current_page);
        for (SInt16 i = 0; i < select_count(); ++i) {
            const select_struct *s = sense_entry(g.setup, i);
            // Entries that were never given a way of varying are looked for first and get the stop
            // alert. The name is cleaned for it, with underscores and line breaks turned into
            // blanks.
            if (s->variation == kVariationNone) {
                std::string name = display_name(s->entity);
                for (char &c : name)
                    if (c == '_' || c == '\r' || c == '\n')
                        c = ' ';
                show_message_alert(kStopAlert, fill_name(sense_text(49), name).c_str());
                return false;
            }
        }
        // What remains are entries that have a variation but are still incomplete; the first one
        // is named.
        const SInt16 incomplete = first_incomplete_sense_entry(g.setup);
        if (incomplete >= 0) {
            note(fill_name(sense_text(29), display_name(sense_select_entity(g.setup, incomplete))));
            return false;
        }
    }
    // Only the bit of value 2 belongs to this check box: an option byte of 5 becomes 7 when it is
    // on and stays 5 when it is off. The document is marked as changed only if the byte differs.
    // Coming last, this step is not reached when the checks above refuse OK.
    if (Draw_Specs *d = current_draw_specs()) {
        const UInt8 before = d->option_byte;
        d->option_byte = UInt8(get_item_control_value(dialog(), kSensePrintPage) ? (before | 2) : (before & ~2));
        if (d->option_byte != before)
            svc_mark_changed();
    }
    return true;
}

// --- The filter and drawing ---

} // namespace

Boolean sense_word_break(Ptr, SInt16) { return false; }

ListHandle sense_dialog_list(SInt16 item)
{
    switch (item) {
    case kSenseValueList: return g.values;
    case kSenseAllowList: return g.allow;
    case kSenseSelectedList: return g.selected;
    default: return nullptr;
    }
}

void Allow_List_Def_sense(SInt16 message, Boolean selected, Rect *cell, Cell c, SInt16, SInt16, ListHandle)
{
    if (!g.setup)
        return;
    const allow_struct *a = sense_allow(g.setup, c.v);
    if (!a)
        return;
    const bool unavailable = a->unavailable != 0;
    // Rows already chosen are gray and do not invert, so they never look selected, not even while
    // the mouse is down and before click_in_list deselects them.
    if (message == lHiliteMsg) {
        if (!unavailable)
            InvertRect(cell);
        return;
    }
    if (message != lDrawMsg)
        return;
    EraseRect(cell);
    // An equation row shows the entity itself; the other codes show the parameter's label.
    if (a->code == kSenseEquation) {
        draw_entity_list_cell(a->entity, *cell);
    } else {
        const SInt16 object = model_object_of(a->entity);
        draw_list_cell_text(parameter_label(a->code), *cell, std::string(), object >= 0 && !not_in_container(object));
    }
    if (unavailable)
        fill_gray_rect(*cell);
    else if (selected)
        InvertRect(cell);
}

void list_draw_proc(DialogPtr d, SInt16 item)
{
    ListHandle list = sense_dialog_list(item);
    if (list) {
        LUpdate(d->visRgn, list);
        return;
    }
    if (item == 38)
        return;
    Rect r = dialog_item_rect(d, item);
    FrameRect(&r);
}

void icon_draw_proc(DialogPtr d, SInt16 item)
{
    Rect r = dialog_item_rect(d, item);
    // GetCIcon makes a new icon at each call, so it is disposed of after drawing. If the icon
    // cannot be had, a plain frame marks the place.
    if (CIconHandle icon = GetCIcon(g.uniform ? kSenseUniformIcon : kSenseNormalIcon)) {
        PlotCIcon(&r, icon);
        DisposeCIcon(icon);
    } else {
        FrameRect(&r);
    }
}

// The filter given to ModalDialog. True ends the call with *item as the hit; false leaves the
// event to the standard handling. Enter is used for Set or Paste here, not for OK.
Boolean list_click(DialogPtr d, EventRecord *event, SInt16 *item)
{
    if (event->what == keyDown) {
        const UInt8 ch = UInt8(event->message & 0xFF);
        // Only these four modifiers count, so Caps Lock does not keep Command-Return from being
        // recognised.
        const UInt16 held = event->modifiers & (cmdKey | shiftKey | optionKey | controlKey);
        // 3 is the Enter key and 13 is Return. They press Set if it is enabled, else Paste if it
        // is both enabled and shown.
        if (ch == 3 || (ch == 13 && held == cmdKey)) {
            if (button_enabled(kSenseSet))
                *item = kSenseSet;
            else if (button_enabled(kSensePaste) && item_shown(d, kSensePaste))
                *item = kSensePaste;
            else
                event->what = nullEvent; // dropped
            // A dropped key has become a null event and false is answered, so no field receives
            // the character.
            return event->what != nullEvent;
        }
        // Return, and Tab while the value list is inactive, are swallowed: true is answered with
        // the item still 0, which the dialog's loop takes as no command.
        if ((event->modifiers & cmdKey) == 0 && (ch == 13 || (ch == 9 && !g.values_active)))
            return true;
    }
    // Repeats of a held key are swallowed too, so holding a key down enters one character.
    if (event->what == autoKey)
        return true;
    if (Boolean answer = false; kit_filter_settled(&g.kit, d, *event, item, &answer))
        return answer;
    return false;
}

namespace {

void click_in_list(SInt16 which)
{
    const EventRecord &e = current_event();
    // A click in the value list only moves the current run. The current cell follows the
    // selection, with 0 when there is none, and the typed field shows that run's value.
    if (which == kSenseValueList) {
        LClick(e.where, e.modifiers, g.values);
        (*g.setup)->current_cell.row = std::max<SInt16>(first_selected_row(g.values), 0);
        show_sense_cell_value(first_selected_row(g.selected));
        return;
    }
    // The typed run count is checked before either upper list reacts. A bad count keeps the click
    // from selecting anything, and a good new one is taken over first.
    if (!check_run_count_item())
        return;
    if (which == kSenseAllowList) {
        const bool twice = LClick(e.where, e.modifiers, g.allow);
        bool unavailable_hit = false;
        // LClick has already selected whatever was hit, so unavailable rows are taken out of the
        // selection afterwards.
        for (SInt16 row : selected_rows(g.allow)) {
            if (sense_allow_unavailable(g.setup, row)) {
                LSetSelect(false, Cell{row, 0}, g.allow);
                unavailable_hit = true;
            }
        }
        follow_selection(true);
        // LClick answers true for a double click. One that touched an unavailable row chooses
        // nothing.
        if (twice && !unavailable_hit && first_selected_row(g.allow) >= 0)
            choose_allow_rows();
        return;
    }
    if ((e.modifiers & cmdKey) && first_selected_row(g.selected) >= 0)
        LSetSelect(false, Cell{first_selected_row(g.selected), 0}, g.selected);
    const bool twice = LClick(e.where, e.modifiers, g.selected);
    // The run selected so far belonged to the entry shown before. It is cleared ahead of
    // follow_selection, which selects a run again if the new entry has typed values.
    deselect_list(g.values);
    follow_selection(false);
    // A double click on a chosen entry takes it back, the counterpart of a double click in the
    // allow list.
    if (twice)
        remove_selected_rows();
}

// The distribution icon pressed: inverted while the mouse is inside.
void invert_look(const Rect &r, bool, const void *) { InvertRect(&r); }

void toggle_distribution()
{
    // Switches between normal and uniform. The fields are emptied because their numbers mean
    // something else under the new labels, and so the Set button goes off at the end. The entry's
    // stored values stay until Set is pressed.
    g.uniform = !g.uniform;
    invalidate_item(dialog(), kSenseIcon);
    set_labels();
    for (SInt16 item : {kSenseFirst, kSenseSecond, kSenseSeed})
        set_item_text(dialog(), item, "");
    SelIText(dialog(), kSenseFirst, 0, 32767);
    g.changed = true;
    update_set_button();
}

void init_sense_dialog_items(bool reset, bool page)
{
    for (SInt16 item : {SInt16(kSenseTypedLabel), SInt16(kSenseTypedValue), SInt16(kSenseSeedLabel),
                        SInt16(kSenseSeed), SInt16(kSenseIcon), SInt16(kSenseCaretHolder), SInt16(3), SInt16(32),
                        SInt16(33), SInt16(kSensePaste)})
        show(item, false);
    const bool entries = select_count() > 0;
    // Nothing chosen: nothing to confirm (Cancel closes), and no runs to make a new page for.
    for (SInt16 item : {kSenseOK, kSenseOKGraph, kSenseOKTable})
        enable(item, entries);
    for (SInt16 item : {kSenseRemove, kSenseReplace, kSenseSet, kSenseChoose})
        enable(item, false);
    g.mode = Mode::incremental;
    set_labels();
    (*g.setup)->is_reset = reset ? 1 : 0;
    // A set-up marked as reset starts again at the first run with the default number of runs.
    if (reset) {
        (*g.setup)->current_cell.row = 0;
        set_sense_run_count(g.setup, kSenseDefaultRuns);
        (*g.setup)->run_count = kSenseDefaultRuns;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d", sense_run_count(g.setup));
    set_item_text(dialog(), kSenseRunCount, text);
    SelIText(dialog(), kSenseRunCount, 0, 32767);
    enable(kSenseOn, entries);
    // Without entries the box shows off whatever the set-up's own switch says.
    set_item_control_value(dialog(), kSenseOn, entries && sensitivity_on(g.setup) ? 1 : 0);
    g.uniform = false;
    switch_radios(0);
    hide_entry_items();
    g.mode = Mode::none;
    deselect_list(g.values);
    LActivate(false, g.values);
    g.values_active = false;
    for (SInt16 item : {kSenseIncremental, kSenseDistribution, kSenseTyped, kSensePasted})
        enable(item, !page);
}

SInt16 plain_title(bool sensitivity)
{
    // Gives 1 for a plain run, 2 with sensitivity, 3 with a sector run and 4 with both.
    return SInt16(1 + (sector_run_on(current_sector_specs()) ? 2 : 0) + (sensitivity ? 1 : 0));
}

// What the user chooses in the dialog: the number of runs, whether the runs are on, and each
// entry's variable, variation and values (their bits, so that unset values compare equal). The
// allow rows are built anew from the model at every opening and the current cell follows clicks:
// neither is a choice.
struct Sense_Choices {
    SInt16 runs = 0, on = 0;
    std::vector<std::vector<UInt64>> entries;
    bool operator==(const Sense_Choices &) const = default;
};

// Flattens the choices into plain numbers, so that comparing two snapshots tells whether the user
// chose anything new. A null set-up gives the empty snapshot.
Sense_Choices sense_choices(Sense_Setup_Handle setup)
{
    Sense_Choices c;
    if (!setup)
        return c;
    c.runs = (*setup)->run_count;
    c.on = (*setup)->sense_on;
    for (SInt16 i = 0; i < sense_select_count(setup); ++i) {
        const select_struct *e = sense_entry(setup, i);
        // Six fixed numbers come first and then one per stored value, so an entry with 3 runs
        // gives 9. A different number of values shows up as a different length.
        std::vector<UInt64> entry = {UInt64(UInt16(e->entity)), UInt64(UInt16(e->code)), UInt64(UInt16(e->variation)),
                                     UInt64(UInt16(e->seed)), std::bit_cast<UInt64>(e->first),
                                     std::bit_cast<UInt64>(e->second)};
        if (e->values) {
            // The handle's size tells how many values there are: 24 bytes are 3 doubles.
            const Size n = GetHandleSize(e->values) / Size(sizeof(double));
            for (Size r = 0; r < n; ++r)
                entry.push_back(std::bit_cast<UInt64>(reinterpret_cast<const double *>(*e->values)[r]));
        }
        c.entries.push_back(std::move(entry));
    }
    return c;
}

// Cancel, or an OK that chose nothing new, leaves the set-up as the dialog found it: the arrays
// and counts from the copy, the flags the dialog sets from the fields at opening, and no set-up
// where the script had none.
void restore_setup_at_open()
{
    restore_sense_setup_copy(g.setup, &g.copy);
    (*g.setup)->is_reset = g.at_open.is_reset;
    (*g.setup)->next_run = g.at_open.next_run;
    (*g.setup)->page_due = g.at_open.page_due;
    // The script lets go of the set-up before it is disposed of, so that it does not keep a dead
    // handle. g.setup is null afterwards, and callers have to test it.
    if (g.setup_made) {
        if (Script_Handle script = current_script())
            (*script)->sense_setup = nullptr;
        dispose_sense_setup(reinterpret_cast<Handle>(g.setup));
        g.setup = nullptr;
    }
}

// Ends the dialog in one of two ways: the set-up goes back to what it was, or the new choices are
// kept and followed by what depends on them, namely the summary page, the on switch and the Run
// menu's title. It reads the dialog's controls, so it must run before the dialog closes.
void close_dialog(SInt16 hit, const Sense_Choices &at_open)
{
    const bool accepted = hit == kSenseOK || hit == kSenseOKGraph || hit == kSenseOKTable;
    deselect_list(g.allow);
    deselect_list(g.selected);
    bool chosen = false; // the set-up now holds what the user chose anew
    if (accepted) {
        const SInt16 on_before = (*g.setup)->sense_on;
        // The switch is one of the compared choices, so it has to be applied before the
        // comparison. If nothing was chosen anew, its old value is put back.
        set_sensitivity_on(g.setup, get_item_control_value(dialog(), kSenseOn) != 0);
        chosen = sense_choices(g.setup) != at_open;
        if (!chosen)
            (*g.setup)->sense_on = on_before;
    }
    // Cancel always comes this way; OK does so only when the snapshots are equal.
    if (!chosen) {
        restore_setup_at_open();
        g.changed = false;
        // The set-up may be gone after the restore, hence the test of g.setup first.
        const bool on = g.setup && sense_select_count(g.setup) > 0 && sensitivity_on(g.setup) &&
                        sense_last_page(g.setup) >= 0;
        svc_retitle_run_menu(plain_title(on));
        if (accepted)
            hook_refresh_sensitivity_switches();
        return;
    }
    dispose_sense_setup_copy(&g.copy);
    // The choices have changed, so the set starts again with its first run.
    set_sense_next_run(g.setup, 0);
    (*g.setup)->is_reset = 0;
    const bool entries = select_count() > 0;
    // A set without a summary page needs one even if no command in this dialog asked for it.
    if (sense_last_page(g.setup) < 0)
        set_sense_page_due(g.setup, true);
    if (entries && (*g.setup)->page_due) {
        set_sense_page_due(g.setup, false);
        make_summary_page();
    } else if (!entries) {
        // With no entries left there is nothing to record: the run count returns to the default,
        // the switch goes off and the page stays due for the next set that has entries.
        set_sense_page_due(g.setup, true);
        (*g.setup)->run_count = kSenseDefaultRuns;
        set_sensitivity_on(g.setup, false);
        clear_sense_graphs_and_tables((*g.setup)->current_page);
    }
    // Without a summary page nothing documents a set of runs, so none is switched on.
    if (!entries || sense_last_page(g.setup) < 0)
        set_sensitivity_on(g.setup, false);
    svc_retitle_run_menu(plain_title(entries && sensitivity_on(g.setup)));
    if (accepted)
        hook_refresh_sensitivity_switches();
}

// OK, then a new graph (or table) page: on the first pad of that kind when the document has
// one, else the pad tool is made current so that the user places one. Either page is made for
// the runs of the set: it keeps one curve (column) per run.
void open_new_pad_page(bool graph)
{
    const bool has = graph ? (pad_services().any_graph_page && pad_services().any_graph_page())
                           : (pad_services().document_has_table_pad && pad_services().document_has_table_pad());
    // Set before the two cases part, because the page is made either right now or later, when the
    // user places a pad. Each hook may be empty and is tested before use.
    if (g_pad_hooks.set_pending_multi_run)
        g_pad_hooks.set_pending_multi_run(true);
    if (has) {
        if (void (*open)() = graph ? g_pad_hooks.open_new_graph_page : g_pad_hooks.open_new_table_page)
            open();
        return;
    }
    if (g_pad_hooks.end_editing_state)
        g_pad_hooks.end_editing_state();
    svc_select_tool(graph ? kSenseGraphPadTool : kSenseTablePadTool);
}

} // namespace

SInt16 sense_parameter_string(SInt16 code)
{
    // Each string number equals the character code of its letter, such as 68 for D and 82 for R.
    // Codes without a case, which include those of equations, give 0.
    switch (code) {
    case 'D': return 68;
    case 'E': return 69;
    case 'F': return 70;
    case 'H': return 72;
    case 'I': return 73;
    case 'J': return 74;
    case 'R': return 82;
    default: return 0;
    }
}

bool sense_dialog()
{
    // Refuses while the dialog is already open, since the state below is replaced outright, and
    // while a run has not stopped.
    if (g.kit.dialog || run_state().state != kRunStopped)
        return false;
    g = Sense_Dialog_State{};
    // Taken before a missing set-up is created, so that the comparison at the end covers the whole
    // dialog.
    const Form_Watch form;
    g.setup = current_setup();
    Script_Handle script = current_script();
    if (!g.setup && script) {
        // A document read without a set-up gets the defaults (3 runs, nothing chosen).
        (*script)->sense_setup = reinterpret_cast<Handle>(new_sense_setup());
        g.setup = current_setup();
        g.setup_made = g.setup != nullptr;
    }
    if (!g.setup)
        return false;
    // Paired with end_modal on each way out from here on.
    begin_modal();
    static const Kit_User_Item items[] = {{kSenseValueList, list_draw_proc}, {kSenseAllowList, list_draw_proc},
                                          {kSenseSelectedList, list_draw_proc}, {35, list_draw_proc},
                                          {36, list_draw_proc}, {37, list_draw_proc},
                                          {38, list_draw_proc}, {kSenseIcon, icon_draw_proc}};
    DialogPtr d = open_kit_dialog(&g.kit, kSenseDialog, items, std::size(items));
    if (!d) {
        end_modal();
        return false;
    }
    // Registered before make_list uses it and withdrawn only after the lists are disposed of.
    register_list_definition(kSenseAllowListDefinition, Allow_List_Def_sense);
    for (SInt16 item : {kSenseRunCount, kSenseFirst, kSenseSecond, kSenseSeed, kSenseTypedValue, kSenseCaretHolder})
        install_word_break(item);
    // Cancel puts back the set-up as it was before the lists were built from the model.
    save_sense_setup_copy(g.setup, &g.copy);
    // A plain copy of the fields, of which restore_setup_at_open uses the three flags. Both copies
    // must be taken before the allow rows are built anew below.
    g.at_open = **g.setup;
    build_sense_allow_rows(g.setup);
    // Brought to the default before the snapshot is taken, so that this step does not count as
    // something the user chose.
    if ((*g.setup)->is_reset)
        (*g.setup)->run_count = kSenseDefaultRuns;
    const Sense_Choices choices_at_open = sense_choices(g.setup);
    g.allow = make_list(kSenseAllowList, kSenseAllowListDefinition, kSeveralCellsSelection);
    g.selected = make_list(kSenseSelectedList, 0, kOneCellSelection);
    g.values = make_list(kSenseValueList, 0, kOneCellSelection);
    // If one list is missing, those that were made are disposed of, and then everything is undone
    // in the same order as at a normal close, including a set-up made for this opening.
    if (!g.allow || !g.selected || !g.values) {
        for (ListHandle list : {g.allow, g.selected, g.values})
            if (list)
                LDispose(list);
        register_list_definition(kSenseAllowListDefinition, nullptr);
        close_kit_dialog(&g.kit);
        end_modal();
        restore_setup_at_open();
        g = Sense_Dialog_State{};
        return false;
    }
    build_sense_allow_list();
    // After a reset the selected list starts without rows.
    if (!(*g.setup)->is_reset)
        build_sense_selected_list();
    fill_sense_value_list(-1);
    if (const Draw_Specs *specs = current_draw_specs())
        set_item_control_value(d, kSensePrintPage, (specs->option_byte & 2) ? 1 : 0);
    init_sense_dialog_items((*g.setup)->is_reset != 0, false);
    if ((*g.setup)->allow_count == 0 && select_count() == 0)
        enable_sense_ok_buttons(false);
    LDoDraw(true, g.allow);
    LDoDraw(true, g.selected);
    ShowWindow(d);
    SelectWindow(d);
    SInt16 hit = 0;
    for (;;) {
        hit = 0;
        ModalDialog(list_click, &hit);
        // When no more input can arrive, the dialog ends as if cancelled; otherwise this loop
        // would go round for ever.
        if (hit == 0 && no_dialog_input_will_come())
            hit = kSenseCancel;
        if (hit == kSenseCancel)
            break;
        if (hit == kSenseOK || hit == kSenseOKGraph || hit == kSenseOKTable) {
            // A refused OK keeps the dialog open, with the message shown by the check that failed.
            if (check_run_count_item() && check_sense_setup())
                break;
            continue;
        }
        switch (hit) {
        case kSenseAllowList:
        case kSenseSelectedList:
        case kSenseValueList: click_in_list(hit); break;
        case kSenseChoose:
            if (check_run_count_item())
                choose_allow_rows();
            break;
        case kSenseRemove: remove_selected_rows(); break;
        // Removal comes first and leaves the selection in the allow list alone, so the rows picked
        // there are then chosen. The replacements go to the end of the list, not to the place of
        // the entries removed.
        case kSenseReplace:
            remove_selected_rows();
            choose_allow_rows();
            break;
        case kSenseSet:
            if (check_run_count_item())
                set_command();
            break;
        case kSensePaste: paste_sense_values(); break;
        case kSenseIncremental: choose_mode(Mode::incremental); break;
        case kSenseDistribution: choose_mode(Mode::distribution); break;
        case kSenseTyped: choose_mode(Mode::typed); break;
        case kSensePasted: choose_mode(Mode::pasted); break;
        case kSenseIcon:
            if (track_press(d, dialog_item_rect(d, kSenseIcon), invert_look, nullptr))
                toggle_distribution();
            break;
        // The Dialog Manager only reports a click in a check box, so the box is switched by hand.
        case kSenseOn:
        case kSensePrintPage:
            set_item_control_value(d, hit, get_item_control_value(d, hit) ? 0 : 1);
            g.changed = true;
            break;
        case kSenseFirst:
        case kSenseSecond:
        case kSenseSeed:
        case kSenseTypedValue: update_set_button(); break;
        // Work on the run count ends work on the entries: the upper lists lose their selection,
        // and value entry goes off if Set was enabled. In pasted mode the selection is kept.
        case kSenseRunCount:
            if (g.mode != Mode::pasted) {
                if (button_enabled(kSenseSet))
                    set_value_entry_enabled(false);
                deselect_list(g.allow);
                deselect_list(g.selected);
            }
            break;
        default: break;
        }
        // Checked after every hit, even one without an item, because commands other than typing
        // also change the fields.
        if (g.mode == Mode::incremental || g.mode == Mode::distribution)
            update_set_button();
    }
    // Runs while the lists and controls still exist, as it deselects rows and reads the
    // Sensitivity On box.
    close_dialog(hit, choices_at_open);
    for (ListHandle list : {g.allow, g.selected, g.values})
        LDispose(list);
    register_list_definition(kSenseAllowListDefinition, nullptr);
    close_kit_dialog(&g.kit);
    end_modal();
    g = Sense_Dialog_State{};
    // The new page is opened after the dialog is gone and its state cleared; hit is a local
    // variable and still tells which button was pressed.
    if (hit == kSenseOKGraph || hit == kSenseOKTable) {
        // The summary page or a pad may have come in front meanwhile; the new page belongs to
        // the drawing the user worked in.
        shell_services().order_document_windows();
        open_new_pad_page(hit == kSenseOKGraph);
    }
    // The new graph or table page is the document's as much as the set-up is.
    form.mark_if_changed();
    return true;
}

Sense_Pad_Hooks &sense_pad_hooks() { return g_pad_hooks; }

void install_sensitivity_dialog()
{
    install_sense_page_window();
    // Callers of this entry are not told whether the dialog opened, as the answer of sense_dialog
    // is dropped.
    settings_dialog_hooks().sensitivity_setup_dialog = [] { sense_dialog(); };
}
