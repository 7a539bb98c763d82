// The table define dialog.
//
// Sections: the state; rows and rules; the user items; loading a page; columns; the buttons; OK;
// turning pages; the filter; the dialog; transposing.
#include "output/define/table_define_dialog.h"
#include "output/define/define_scope.h"

#include "diagram/tools/tool_palettes.h"
#include "diagram/tools/tools.h"
#include "dialogs/arrays_units/element_chooser.h"
#include "dialogs/kit/define_lists.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/kit/list_cells.h"
#include "dialogs/kit/number_fields.h"
#include "dialogs/listing/entity_index.h"
#include "engine/kernel/run_order.h"
#include "engine/run/history.h"
#include "output/graphs/graph_page.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/page_blocks.h"
#include "output/pages/table_pages.h"
#include "output/tables/table_geometry.h"
#include "shell/program/shell_utilities.h"
#include "shell/windows/dialog_utilities.h"
#include "store/model/array_elements.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/reference.h"
#include "store/document/document_form.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/bits.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// --- The state ---

namespace {

// String list that holds this dialog's texts; the indices below pick single strings from it.
constexpr SInt16 kRunLabels = 1006;
constexpr SInt16 kTimeColumnText = 38, kTooManyColumns = 43, kRunOptionOff = 47, kRunOptionOn = 48;
constexpr SInt16 kPastLastPage = 5, kNewPageTitle = 51;
// Bits of an entity's flags. The first is where a variable keeps its run option between pages:
// loading a page reads it into the columns, and OK writes the columns back to it.
constexpr SInt16 kFlagRunOption = 0x200, kFlagNoRunCaption = 0x80;
constexpr SInt16 kTimeRow = -1; // the allowable list's row 0 and a time column's row

// The one open dialog's state, used together with the working table, a scratch copy of the page.
// Loading fills the working table and the controls, the column commands change the working table
// and the selected list side by side, and apply_table_dialog writes the result to the page.
// Without an apply, the page keeps its old columns. Row i of the selected list stands for column
// i, so each change must be made to both.
struct Table_Define_State {
    DialogPtr dialog = nullptr;
    Kit_Dialog kit;
    Define_Lists lists;
    Handle pad = nullptr;
    Handle page = nullptr; // null: a new page that OK inserts after the last
    // The page's link value as loaded. Any change to the columns zeroes it, and applying stores it
    // back, so the link survives only while the columns stay as they were.
    SInt16 kept_link = 0;
    // The box and its value at load. They are compared when the page is applied, so two clicks
    // cancel out and the table is not transposed.
    bool time_down = false, loaded_time_down = false;
    // Set once a command has added a variable and cleared by the dialog loop after each hit.
    // Meanwhile row_choosable no longer turns a variable down for being shown already.
    bool adding = false;
    bool limit_told = false; // the 500-column message was shown for this command
    bool redraw_pad = false;
    bool changed = false;    // columns or options changed since the page was loaded
    EventRecord event{};     // the filter's copy, point local
};
Table_Define_State g;

DialogPtr dialog() { return g.dialog; }
Table_Type &working() { return table_of(working_table()); }
bool on(SInt16 item) { return get_item_control_value(dialog(), item) != 0; }
void set(SInt16 item, bool value) { set_item_control_value(dialog(), item, value ? 1 : 0); }
void enable(SInt16 item, bool value) { enable_item_control(dialog(), item, value); }
bool multi_run() { return table_multi_run(working()) != 0; }
// A page whose clear icon is missing counts as locked too, so both settings block edits in the
// same way.
bool locked() { return table_locked(working()) != 0 || table_no_clear_icon(working()) != 0; }
Handle play() { return current_parts().play; }

// Answers null for a negative index or an empty slot, so callers can pass the -1 of a time column
// straight in.
entity_struct *variable(SInt16 entity)
{
    Entity_Handle e = entity >= 0 ? entity_at(entity) : nullptr;
    return e ? *e : nullptr;
}

// The variable of a multi-run table, which is kept in the table itself and not in a column; -1
// when there is none.
SInt16 table_variable_index()
{
    const Model_Index ref = table_variable(working());
    return entity_ref_valid(ref) ? ref.index : SInt16(-1);
}

// The entity of column i. A row out of range, missing columns and a time column all give -1, so a
// caller that must tell them apart has to check the count itself.
SInt16 column_entity(SInt16 i)
{
    Table_Type &t = working();
    if (i < 0 || i >= table_column_count(t) || !table_columns(t))
        return -1;
    const Model_Index ref = column_variable(table_column(t, i));
    return entity_ref_valid(ref) ? ref.index : SInt16(-1);
}

std::string time_text() { return dialog_string(kRunLabels, kTimeColumnText); }

void show_watch()
{
    if (CursHandle c = GetCursor(watchCursor)) // the layer's own, kept
        SetCursor(*c);
}

bool converter_with_option(SInt16 entity)
{
    const entity_struct *v = variable(entity);
    return v && std::strchr("Ech", v->kind) && !(v->flags & kFlagNoRunCaption);
}

// --- Rows and rules ---

bool row_choosable(SInt16 value)
{
    if (locked())
        return false;
    // Time can be a column only in an ordinary table; a multi-run table shows one variable.
    if (value == kTimeRow)
        return !multi_run();
    const entity_struct *v = variable(value);
    if (!v || v->kind == 'S')
        return false;
    // In multi-run the current variable is the one row refused here, because choosing it again
    // would change nothing.
    if (multi_run())
        return value != table_variable_index() || g.adding;
    if (table_dialog_has_variable(value) && !g.adding)
        return false;
    // An arrayed variable stays choosable while at least one of its elements is not yet in the
    // table.
    return !(is_arrayed_entity(value) && all_elements_satisfy(value, table_dialog_has_variable));
}

void draw_allow_row(SInt16 value, const Rect &cell)
{
    if (value == kTimeRow)
        draw_list_cell_text(time_text(), cell, std::string(), false);
    else
        draw_entity_list_cell(value, cell);
}

// A column's row: the icon, "*" for a converter whose run option is on, the name.
void draw_selected_row(SInt16 row, SInt16 value, const std::string &text, const Rect &cell)
{
    // A time column has no entity, so it gets neither icon nor mark, just its text.
    if (value < 0) {
        draw_list_cell_text(text, cell, std::string(), false);
        return;
    }
    const Rect icon{cell.top, cell.left, SInt16(cell.top + 16), SInt16(cell.left + 16)};
    draw_small_icon(entity_small_icon(value), icon);
    // In multi-run the option belongs to the whole table. Otherwise it is the column's, and the
    // row is checked against the count because a removal deletes the column before its list row,
    // which leaves the list one row longer for a moment.
    const SInt16 option = multi_run() ? table_multi_run_option(working())
                                      : (row < table_column_count(working()) ? column_run_option(table_column(working(), row))
                                                                           : SInt16(0));
    const SInt16 base = SInt16(cell.bottom - 5);
    if (converter_with_option(value) && option) {
        MoveTo(SInt16(cell.left + 22), base);
        DrawChar('*');
    }
    std::string name = entity_display_name(value);
    // The name starts 30 pixels in, after the icon and the place of the mark, so that much is
    // taken off the width it may fill.
    fit_string_to_width(&name, SInt16(cell.right - cell.left - 30));
    MoveTo(SInt16(cell.left + 30), base);
    DrawText(name.data(), 0, SInt16(name.size()));
}

bool selected_row_dimmed(SInt16, SInt16) { return locked(); }

// Repaints the entity's row in the allowable list after it enters or leaves the table, as that
// changes whether the row can be chosen. An entity without a row there is passed over.
void redraw_allow_row_of(SInt16 entity)
{
    const SInt16 row = list_row_of(g.lists.allow, entity);
    if (row >= 0)
        redraw_list_row(g.lists.allow, row);
}

// --- The user items ---

void draw_allow_item(DialogPtr d, SInt16 item) { draw_define_list_frame(d, item, kTdAllowTitle, g.lists.allow, true); }
void draw_select_item(DialogPtr d, SInt16 item) { draw_define_list_frame(d, item, kTdSelectTitle, g.lists.selected, true); }

// False while a new page is being defined; that page is inserted into the pad only when the dialog
// is applied.
bool has_record() { return g.page != nullptr; }

void draw_page_icons_item(DialogPtr d, SInt16 item)
{
    const SInt16 p = pad_page_number(g.pad);
    // The third argument tells whether the selected list is empty, so the icon's state depends on
    // the columns and has to be redrawn when they change.
    if (item == kTdNextIcon)
        draw_page_icon(d, item, true, next_page_icon_dimmed(p, pad_page_count(g.pad), list_row_count(g.lists.selected) == 0));
    else
        draw_page_icon(d, item, false, previous_page_icon_dimmed(p, has_record()));
}

void draw_lock_item(DialogPtr d, SInt16 item) { draw_define_lock(d, item, table_locked(working()) != 0, draw_lock_icon); }

const Kit_User_Item kUserItems[] = {
    {kTdAllowList, draw_allow_item},        {kTdSelectList, draw_select_item},
    {kTdNextIcon, draw_page_icons_item},    {kTdPreviousIcon, draw_page_icons_item},
    {kTdOutline, draw_default_button_outline}, {kTdLock, draw_lock_item},
};

// --- Loading a page ---

std::string interval_text(double interval)
{
    char text[40];
    // The general format keeps six significant digits, so an interval of 1/3 shows as 0.333333.
    // Reading that text back would change the stored value, which is why applying reads the field
    // only after an edit.
    if (interval == 1)
        std::snprintf(text, sizeof text, "%ld", 1L);
    else
        std::snprintf(text, sizeof text, "%g", interval);
    return text;
}

// With reporting at every DT the interval has no meaning and its field is hidden; otherwise the
// field is shown and refilled from the stored interval, which drops anything typed before.
void show_interval()
{
    if (on(kTdEveryDt)) {
        HideDItem(dialog(), kTdInterval);
        return;
    }
    ShowDItem(dialog(), kTdInterval);
    give_field_text(&g.kit, kTdInterval, interval_text(report_interval(play())));
}

void set_page_number_texts()
{
    const Page_Number_Texts t = page_number_texts(pad_page_number(g.pad), pad_page_count(g.pad), !has_record(),
                                                  dialog_string(kRunLabels, kPastLastPage));
    set_item_text(dialog(), kTdCurrentNumber, t.current);
    set_item_text(dialog(), kTdNextNumber, t.next);
    set_item_text(dialog(), kTdPreviousNumber, t.previous);
    invalidate_item(dialog(), kTdNextIcon);
    invalidate_item(dialog(), kTdPreviousIcon);
}

// The controls that a locked page switches off. Loading enables them all first, because the page
// shown before may have been locked.
const SInt16 kLockedItems[] = {kTdMultiRun, kTdTimeDown, kTdStartOfInterval, kTdEndOfInterval, kTdFlowsAsTheyAre,
                               kTdFlowsSummed, kTdEveryDt, kTdRunOption, kTdHideControls, kTdDialogOption, kTdCalendar};

// The selected list shows the working table's columns; loading a page also takes each column's
// run option from its variable's flag (`options_from_flags`), which adding every variable does
// not, as it has just set the options.
void refill_selected_rows(bool options_from_flags)
{
    std::vector<SInt16> none;
    set_list_values(g.lists.selected, none);
    Table_Type &t = working();
    // A multi-run table has at most one row, its variable, and its run option is the table's own,
    // so no column option is read here.
    if (multi_run()) {
        if (const SInt16 v = table_variable_index(); v >= 0)
            insert_list_row(g.lists.selected, 0, v);
        return;
    }
    for (SInt16 i = 0; i < table_column_count(t); ++i) {
        // Any column without a valid entity is listed as a time column.
        const SInt16 e = column_entity(i);
        if (e < 0) {
            insert_list_row(g.lists.selected, i, kTimeRow, time_text());
            continue;
        }
        insert_list_row(g.lists.selected, i, e);
        if (options_from_flags)
            column_run_option(table_column(working(), i)) = (variable(e)->flags & kFlagRunOption) ? 1 : 0;
    }
}

// Brings the working table, the fields, the buttons and both lists to g.page, or to an empty new
// page when that is null. It discards whatever the working table held, so edits must be applied
// before it is called. The lists must already be open.
void load_table_page_controls()
{
    reset_working_table();
    if (g.page) {
        load_working_table(g.page);
        Table_Type &t = working();
        std::string title;
        if (table_title(t) && table_title_length(t) > 0)
            title.assign(*table_title(t), size_t(table_title_length(t)));
        set_field_text(dialog(), kTdTitle, title);
    } else {
        set_field_text(dialog(), kTdTitle, dialog_string(kRunLabels, kNewPageTitle));
    }
    make_item_editable(dialog(), kTdTitle);
    make_item_editable(dialog(), kTdInterval);
    // Enabled before the special cases below, so that the calendar box and a locked page can
    // switch items off again.
    for (const SInt16 item : kLockedItems)
        enable(item, true);
    show_interval();
    refill_selected_rows(true);
    set_page_number_texts();
    invalidate_item(dialog(), kTdLock);
    // Nothing in the refilled list is selected yet, so the commands that act on a selection start
    // disabled.
    for (const SInt16 item : {kTdRemove, kTdReplace, kTdAdd, kTdRunOption})
        enable(item, false);
    Table_Type &t = working();
    g.time_down = g.loaded_time_down = table_time_down(t) == 1;
    set(kTdTimeDown, g.time_down);
    set(kTdMultiRun, table_multi_run(t) != 0);
    set(kTdHideControls, (table_report_flags(t) & kReportHideControls) != 0);
    SelIText(dialog(), kTdTitle, 0, 32767);
    // The calendar box can be used only with this one time base; with any other, or without run
    // specs, it shows off and is disabled.
    const Run_Specs *specs = current_run_specs();
    if (specs && specs->time_base == 4) {
        set(kTdCalendar, (table_report_flags(t) & kReportCalendarTime) != 0);
    } else {
        set(kTdCalendar, false);
        enable(kTdCalendar, false);
    }
    set(kTdDialogOption, (table_dialog_option(t) & 1) != 0);
    g.kept_link = table_sense_linked(t);
    // Cleared last, so that filling the controls does not count as an edit; applying an untouched
    // page then leaves it alone.
    g.changed = false;
    if (locked()) {
        // The text selection moves to the focus item before the title and interval become static,
        // as a locked page must not keep an insertion point in them.
        SelIText(dialog(), kTdFocus, 0, 0);
        make_item_static(dialog(), kTdTitle);
        make_item_static(dialog(), kTdInterval);
        for (const SInt16 item : kLockedItems)
            enable(item, false);
    }
    redraw_list(g.lists.allow);
    invalidate_item(dialog(), kTdSelectList);
}

// --- Columns ---

void tell_column_limit()
{
    // One command can run into the limit several times, so the message is shown once; each command
    // that adds columns clears the mark at its start.
    if (g.limit_told)
        return;
    g.limit_told = true;
    char text[300];
    std::snprintf(text, sizeof text, dialog_string(kRunLabels, kTooManyColumns).c_str(), int(kMaxTableColumns));
    show_message_alert(741, text);
}

bool room_for_column()
{
    if (table_column_count(working()) < kMaxTableColumns)
        return true;
    tell_column_limit();
    return false;
}

// Shared ending of every change to the columns, removals included: the kept link no longer applies
// and the page has to be written.
void column_added()
{
    g.kept_link = 0;
    g.changed = true;
}

bool append_time_column()
{
    if (!room_for_column())
        return false;
    const SInt16 count = table_column_count(working());
    working_table_append_column();
    // The append call gives no answer, so success is judged by the count having grown by exactly
    // one. On failure the list is left alone and still matches the columns.
    if (table_column_count(working()) != count + 1)
        return false;
    // The index -1 is what makes this a time column: column_entity then answers -1 for it.
    column_variable(table_column(working(), count)) = make_ref(current_simulation_model(), -1);
    insert_list_row(g.lists.selected, list_row_count(g.lists.selected), kTimeRow, time_text());
    column_added();
    return true;
}

bool append_variable_column(SInt16 entity, bool add_all = false)
{
    if (entity < 0 || !room_for_column())
        return false;
    const SInt16 count = table_column_count(working());
    working_table_append_column();
    if (table_column_count(working()) != count + 1)
        return false;
    Table_Var_Type &c = table_column(working(), count);
    column_variable(c) = make_ref(current_simulation_model(), entity);
    // A variable that takes in all flows starts with its run option on; others start with it off.
    column_run_option(c) = inputs_all_flows(entity) ? 1 : 0;
    if (add_all) {
        column_decimals(c) = 3;
        column_number_style(c) = 0;
    }
    // When every variable is added, the list is refilled in one go afterwards, so inserting rows
    // here would list the columns twice.
    if (!add_all)
        insert_list_row(g.lists.selected, list_row_count(g.lists.selected), entity);
    column_added();
    return true;
}

// Inserts before column `at` in both the working table and the list; a negative entity makes a
// time column.
bool insert_column_at(SInt16 at, SInt16 entity)
{
    if (!room_for_column())
        return false;
    const SInt16 count = table_column_count(working());
    working_table_insert_column(at);
    if (table_column_count(working()) != count + 1)
        return false;
    column_variable(table_column(working(), at)) = make_ref(current_simulation_model(), entity);
    if (entity < 0)
        insert_list_row(g.lists.selected, at, kTimeRow, time_text());
    else
        insert_list_row(g.lists.selected, at, entity);
    column_added();
    return true;
}

// The variables an allowable row stands for: an arrayed variable's chosen elements not yet shown.
std::vector<SInt16> row_variables(SInt16 entity, bool one)
{
    // A plain variable stands for itself. Only an arrayed one opens the element chooser, and an
    // empty answer means that no new element was picked.
    if (!ref_is_arrayed_entity(make_ref(current_simulation_model(), entity)))
        return {entity};
    std::vector<SInt16> out;
    Handle elements = NewHandle(0);
    SInt16 count = 0;
    // The handle belongs to this function, which disposes it below after copying the indices. The
    // fourth argument is 0 for a single choice and 1 for several.
    choose_array_elements(entity, &elements, &count, one ? 0 : 1, table_dialog_has_variable);
    for (SInt16 k = 0; elements && k < count; ++k) {
        const SInt16 element = reinterpret_cast<SInt16 *>(*elements)[k];
        if (element != entity && !table_dialog_has_variable(element))
            out.push_back(element);
    }
    if (elements)
        DisposeHandle(elements);
    return out;
}

// An element chosen from an arrayed variable brings its run option along; a plain variable leaves
// the page's option as it is.
void set_table_variable(SInt16 entity, bool element)
{
    table_variable(working()) = make_ref(current_simulation_model(), entity);
    // The option is only ever switched on here, so an element without the flag does not clear an
    // option that is already set.
    if (element && (variable(entity)->flags & kFlagRunOption))
        table_multi_run_option(working()) = 1;
    set_list_values(g.lists.selected, {});
    insert_list_row(g.lists.selected, 0, entity);
    redraw_allow_row_of(entity);
    column_added();
}

void clear_table_variable()
{
    const SInt16 old = table_variable_index();
    set_list_values(g.lists.selected, {});
    // Deletes from the end, so no remaining column has to move; any columns left over go together
    // with the variable.
    while (table_column_count(working()) > 0)
        working_table_delete_column(SInt16(table_column_count(working()) - 1));
    table_variable(working()) = make_ref(nullptr, -1);
    if (old >= 0)
        redraw_allow_row_of(old);
    column_added();
}

void choose_multi_run_variable()
{
    for (const SInt16 row : selected_list_rows(g.lists.allow)) {
        const SInt16 value = list_row_value(g.lists.allow, row);
        select_list_row(g.lists.allow, row, false);
        // The first variable taken fills the table's single place. The remaining selected rows are
        // just deselected, as are the time row and the rows after it.
        if (value < 0 || table_variable_index() >= 0 || value == table_variable_index())
            continue;
        const std::vector<SInt16> chosen = row_variables(value, true);
        if (!chosen.empty()) {
            set_table_variable(chosen.front(), chosen.front() != value);
            g.adding = true;
        }
    }
}

void append_chosen_columns()
{
    bool ok = true;
    for (const SInt16 row : selected_list_rows(g.lists.allow)) {
        if (!ok)
            break;
        // A variable already in the table is skipped and its row stays selected. The time row is
        // never skipped, so a table can have several time columns.
        const SInt16 value = list_row_value(g.lists.allow, row);
        if (value >= 0 && table_dialog_has_variable(value))
            continue;
        select_list_row(g.lists.allow, row, false);
        if (value == kTimeRow) {
            ok = append_time_column();
        } else {
            // Reaching the column limit partway through an array keeps the elements already added
            // and ends the whole command.
            for (const SInt16 e : row_variables(value, false))
                if (!(ok = append_variable_column(e)))
                    break;
            g.adding = true;
        }
        redraw_list_row(g.lists.allow, row);
    }
}

void insert_chosen_columns(SInt16 at)
{
    bool ok = true;
    for (const SInt16 row : selected_list_rows(g.lists.allow)) {
        if (!ok)
            break;
        const SInt16 value = list_row_value(g.lists.allow, row);
        if (value >= 0 && table_dialog_has_variable(value))
            continue;
        select_list_row(g.lists.allow, row, false);
        const std::vector<SInt16> entities = value == kTimeRow ? std::vector<SInt16>{kTimeRow} : row_variables(value, false);
        for (const SInt16 e : entities) {
            if (!(ok = insert_column_at(at, e)))
                break;
            // Moves past the column just inserted so that several choices keep their list order:
            // chosen a, b and c inserted at 2 become columns 2, 3 and 4.
            ++at;
        }
        redraw_list_row(g.lists.allow, row);
    }
    deselect_list(g.lists.selected);
}

// Removes the selected columns; answers the row of the last one removed (-1 none).
SInt16 remove_selected_columns()
{
    // In multi-run the variable is cleared whatever is selected, and row 0 is answered as the
    // place for the next one.
    if (multi_run()) {
        clear_table_variable();
        return 0;
    }
    const std::vector<SInt16> rows = selected_list_rows(g.lists.selected);
    SInt16 at = -1;
    // Goes from the last row to the first, so a deletion does not shift the rows still to come.
    // With rows 1, 3 and 4 selected, 4, 3 and 1 are deleted and 1 is answered, which is where
    // Replace then inserts.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const SInt16 e = column_entity(*it);
        working_table_delete_column(*it);
        delete_list_row(g.lists.selected, *it);
        if (e >= 0)
            redraw_allow_row_of(e);
        at = *it;
    }
    column_added();
    return at;
}

void add_chosen()
{
    g.limit_told = false;
    if (selected_list_rows(g.lists.allow).empty())
        return;
    g.kept_link = 0;
    const std::vector<SInt16> columns = selected_list_rows(g.lists.selected);
    // With the variable selected, Add replaces it in multi-run; without that selection a variable
    // already set stays, since choose_multi_run_variable fills only an empty place.
    if (multi_run()) {
        if (!columns.empty())
            clear_table_variable();
        choose_multi_run_variable();
    } else if (!columns.empty()) {
        // New columns go in front of the first selected one; with nothing selected they go to the
        // end.
        insert_chosen_columns(columns.front());
    } else {
        append_chosen_columns();
    }
    invalidate_item(dialog(), kTdSelectList);
}

void replace_chosen()
{
    g.limit_told = false;
    const SInt16 at = remove_selected_columns();
    if (multi_run())
        choose_multi_run_variable();
    else
        insert_chosen_columns(std::max<SInt16>(0, std::min(at, table_column_count(working()))));
    invalidate_item(dialog(), kTdSelectList);
}

void toggle_run_option()
{
    SInt16 value = 0;
    SInt16 entity = -1;
    if (multi_run()) {
        // The option is 0 or 1, so subtracting it from 1 flips it.
        table_multi_run_option(working()) = SInt16(1 - table_multi_run_option(working()));
        value = table_multi_run_option(working());
        entity = table_variable_index();
    } else {
        // Each selected column flips its own value and the button's title follows the last one.
        // The button is enabled only while the selected values agree, so they still agree
        // afterwards.
        for (const SInt16 row : selected_list_rows(g.lists.selected)) {
            Table_Var_Type &c = table_column(working(), row);
            column_run_option(c) = SInt16(1 - column_run_option(c));
            value = column_run_option(c);
            entity = column_entity(row);
        }
    }
    if (converter_with_option(entity))
        set_item_title(dialog(), kTdRunOption, dialog_string(kRunLabels, value ? kRunOptionOn : kRunOptionOff));
    g.changed = true;
    redraw_list(g.lists.selected);
}

} // namespace

// --- The buttons ---

void update_table_dialog_controls()
{
    const std::vector<SInt16> columns = selected_list_rows(g.lists.selected);
    const bool allow = !selected_list_rows(g.lists.allow).empty();
    const bool unlocked = !locked();
    // Add is refused when a multi-run table already has its variable and that variable is not
    // selected, because there would be no place for another.
    enable(kTdAdd, unlocked && allow && !(multi_run() && table_variable_index() >= 0 && columns.empty()));
    // Remove and Replace exclude each other: a selection in the allowable list next to one in the
    // table means Replace.
    enable(kTdRemove, unlocked && !columns.empty() && !allow);
    enable(kTdReplace, unlocked && !columns.empty() && allow);
    // The run option: every selected converter with one and the same value.
    bool option_ok = unlocked && !columns.empty() && !allow;
    // -1 means no value has been seen yet. Two columns with options 1 and 1 keep the button
    // enabled, while 1 and 0 disable it because its title could not fit both.
    SInt16 value = -1;
    for (const SInt16 row : columns) {
        const SInt16 e = multi_run() ? table_variable_index() : column_entity(row);
        const SInt16 v = multi_run() ? table_multi_run_option(working())
                                     : (row < table_column_count(working()) ? column_run_option(table_column(working(), row))
                                                                          : SInt16(-1));
        if (!converter_with_option(e) || (value >= 0 && v != value))
            option_ok = false;
        value = v;
    }
    enable(kTdRunOption, option_ok);
    if (option_ok)
        set_item_title(dialog(), kTdRunOption, dialog_string(kRunLabels, value ? kRunOptionOn : kRunOptionOff));
    // Whether this icon is dimmed depends on the table having rows, which the last command may
    // have changed.
    invalidate_item(dialog(), kTdNextIcon);
}

namespace {

// --- OK ---

bool apply_table_dialog()
{
    // Checks the fields and writes the working table into the page, inserting the page first when
    // it is new. On success the working table is emptied, so the caller must either load another
    // page or close. A false answer keeps the dialog open, and each way out puts the arrow cursor
    // back.
    show_watch();
    Table_Type &t = working();
    table_sense_linked(t) = g.kept_link;
    const bool unlocked = !locked();
    if (unlocked) {
        // The interval is checked before any report setting is stored.
        double interval = 1;
        if (!on(kTdEveryDt) && !field_edited(g.kit, kTdInterval)) {
            interval = report_interval(play()); // shown rounded: read back only when edited
        } else if (!on(kTdEveryDt)) {
            // The run's DT is the smallest interval accepted, or 0 without run specs. A refused
            // number returns before anything below has been stored.
            const Run_Specs *specs = current_run_specs();
            if (!read_min_number_field(dialog(), kTdInterval, specs ? specs->dt : 0, &interval)) {
                SetCursor(&arrow_cursor());
                return false;
            }
        }
        // These settings belong to the play record and not to the page. The old values are taken
        // before the setters run, since afterwards there would be nothing to compare with.
        Handle p = play();
        const double before_interval = report_interval(p);
        const bool before = report_every_dt(p), before_0 = pref_opt_0(p), before_1 = pref_opt_1_clear(p);
        set_report_every_dt(p, on(kTdEveryDt));
        set_pref_opt_1_clear(p, on(kTdFlowsSummed));
        set_pref_opt_0(p, on(kTdEndOfInterval));
        set_report_interval(p, interval);
        g.changed = g.changed || before != on(kTdEveryDt) || before_0 != on(kTdEndOfInterval) ||
                    before_1 != on(kTdFlowsSummed) || before_interval != interval;
        Table_Type &w = working();
        // Only the two bits with a box here are replaced and the other report flags are carried
        // over. The option byte below works alike: 4 becomes 5 with the box on, and 5 becomes 4
        // with it off.
        const SInt16 flags = SInt16((table_report_flags(w) & ~(kReportCalendarTime | kReportHideControls)) |
                                    (on(kTdCalendar) ? kReportCalendarTime : 0) |
                                    (on(kTdHideControls) ? kReportHideControls : 0));
        const UInt8 option = UInt8(on(kTdDialogOption) ? (table_dialog_option(w) | 1) : (table_dialog_option(w) & ~1));
        g.changed = g.changed || flags != table_report_flags(w) || option != table_dialog_option(w);
        table_report_flags(w) = flags;
        table_dialog_option(w) = option;
    }
    // The title and the variables' run options.
    std::string title = field_text(dialog(), kTdTitle);
    // The title is cut to 255 bytes, which also keeps its length within the 16-bit field.
    if (title.size() > 255)
        title.resize(255);
    Table_Type &w = working();
    const std::string old_title =
        table_title(w) && table_title_length(w) > 0 ? std::string(*table_title(w), size_t(table_title_length(w))) : "";
    // A new page always counts as changed, so it is written even when nothing in it was touched.
    if (title != old_title || !has_record()) {
        g.changed = true;
        // The old title is freed only once the new block exists; if none can be made, the old
        // title and its length stay.
        if (Handle text = new_text_block(title)) {
            free_block(table_title(working()));
            table_title(working()) = text;
            table_title_length(working()) = SInt16(title.size());
        }
    }
    for (SInt16 i = 0; i < table_column_count(working()); ++i)
        if (entity_struct *v = variable(column_entity(i))) {
            // The option goes into the variable's own flags, so another table page showing the
            // same variable loads the same value.
            const SInt16 flags =
                SInt16(column_run_option(table_column(working(), i)) == 1 ? (v->flags | kFlagRunOption) : (v->flags & ~kFlagRunOption));
            g.changed = g.changed || flags != v->flags;
            v->flags = flags;
        }
    const bool turned = g.time_down != g.loaded_time_down;
    g.changed = g.changed || turned;
    if (!has_record()) {
        // When the page cannot be inserted, the dialog returns to the pad's current page, and
        // loading it drops the working table.
        if (!insert_pad_page(g.pad)) {
            g.page = pad_current_page(g.pad);
            load_table_page_controls();
            SetCursor(&arrow_cursor());
            return false;
        }
        g.page = pad_current_page(g.pad);
    }
    if (unlocked && g.page && g.changed) {
        commit_working_table(g.page);
        // Must follow the commit, because it works on the page's own table. The working table
        // still has the old direction, and transposing flips it.
        if (turned)
            transpose_table(g.page);
        g.redraw_pad = true;
        set_pad_window_title(g.pad);
    }
    // The edits are now in the page or not wanted, so the scratch copy is emptied before the next
    // page or the close.
    reset_working_table();
    SetCursor(&arrow_cursor());
    return true;
}

// --- Turning pages ---

void turn_page(bool next)
{
    const SInt16 item = next ? kTdNextIcon : kTdPreviousIcon;
    const SInt16 p = pad_page_number(g.pad);
    const bool dimmed = next ? next_page_icon_dimmed(p, pad_page_count(g.pad), list_row_count(g.lists.selected) == 0)
                             : previous_page_icon_dimmed(p, has_record());
    // The mouse is followed from the filter's local point, and releasing it outside the icon
    // leaves the page as it is.
    if (dimmed || !track_page_icon(dialog(), item, next, g.event.where))
        return;
    // The page is applied before the turn, so a refused interval keeps the user on it with the
    // edits intact.
    if (!apply_table_dialog())
        return;
    if (next) {
        // Page numbers count from 0: with three pages, number 2 gives 3 >= 3, so Next starts a new
        // page and does not move the pad.
        if (pad_page_number(g.pad) + 1 >= pad_page_count(g.pad)) {
            g.page = nullptr;
        } else {
            pad_next_page(g.pad);
            g.page = pad_current_page(g.pad);
        }
    } else {
        pad_prev_page(g.pad);
        g.page = pad_current_page(g.pad);
    }
    deselect_list(g.lists.allow);
    load_table_page_controls();
}

// --- Adding every variable ---

void fill_with_every_variable()
{
    // Rebuilds the table as one or more pages with every variable in run order. The page being
    // edited takes the first group and each further group gets a new page. With a limit of 500,
    // 1200 variables give pages of 500, 500 and 200. The last group stays in the dialog until OK.
    g.limit_told = false;
    while (table_column_count(working()) > 0)
        working_table_delete_column(SInt16(table_column_count(working()) - 1));
    set_list_values(g.lists.selected, {});
    table_multi_run(working()) = 0;
    set(kTdMultiRun, false);
    Handle order = sorted_run_order(nullptr);
    if (!order)
        return;
    const Run_Specs *specs = current_run_specs();
    // The order is read no further than the entity slots or the size of its block, whichever ends
    // first.
    const SInt32 slots = std::min<SInt32>(specs ? specs->entity_slot_count : 0,
                                          SInt32(GetHandleSize(order) / Size(sizeof(SInt16))));
    std::vector<SInt16> entries;
    for (SInt32 k = 0; k < slots; ++k) {
        const SInt16 e = reinterpret_cast<SInt16 *>(*order)[k];
        const entity_struct *v = variable(e);
        // The first entry without an entity ends the list.
        if (!v)
            break;
        // An arrayed variable's own entry is left out, along with two kinds that get no column
        // here.
        if (v->kind != 'S' && v->kind != 'g' && !is_arrayed_entity(e))
            entries.push_back(e);
    }
    DisposeHandle(order);
    size_t next = 0;
    for (;;) {
        while (next < entries.size() && table_column_count(working()) < kMaxTableColumns)
            append_variable_column(entries[next++], true);
        // The columns have just been given their options, so they are not read again from the
        // variables' flags.
        refill_selected_rows(false);
        set(kTdStartOfInterval, true);
        set(kTdEndOfInterval, false);
        set(kTdFlowsAsTheyAre, true);
        set(kTdFlowsSummed, false);
        set(kTdEveryDt, true);
        HideDItem(dialog(), kTdInterval);
        set(kTdTimeDown, true);
        // Set along with the box because applying compares this field, not the control, with the
        // loaded direction.
        g.time_down = true;
        set(kTdCalendar, false);
        // Stops with the last group still unapplied, or when a page could not be written.
        if (next >= entries.size() || !apply_table_dialog())
            break;
        g.page = nullptr; // past the last page
        load_table_page_controls();
    }
    invalidate_item(dialog(), kTdSelectList);
}

void multi_run_box()
{
    if (shift_key_down()) {
        fill_with_every_variable();
        return;
    }
    // Read before the columns are deleted: a table with exactly one column keeps its variable when
    // it becomes multi-run. With several columns, or a time column, it starts empty.
    const SInt16 only = !multi_run() && table_column_count(working()) == 1 ? column_entity(0) : SInt16(-1);
    while (table_column_count(working()) > 0)
        working_table_delete_column(SInt16(table_column_count(working()) - 1));
    set_list_values(g.lists.selected, {});
    if (multi_run()) {
        reset_working_table();
        table_multi_run(working()) = 0;
        table_variable(working()) = make_ref(nullptr, -1);
        set(kTdMultiRun, false);
    } else {
        table_multi_run(working()) = 1;
        set(kTdMultiRun, true);
        if (variable(only)) {
            table_variable(working()) = make_ref(current_simulation_model(), only);
            // The option starts on if the variable takes in all flows or already has the flag;
            // otherwise the table's value is not touched.
            if (inputs_all_flows(only) || (variable(only)->flags & kFlagRunOption))
                table_multi_run_option(working()) = 1;
            insert_list_row(g.lists.selected, 0, only);
            redraw_allow_row_of(only);
        }
    }
    column_added();
    redraw_list(g.lists.allow);
    invalidate_item(dialog(), kTdSelectList);
}

// --- The filter ---

Boolean table_filter_proc(DialogPtr d, EventRecord *event, SInt16 *item)
{
    // Events for another dialog are left to the default handling, since g describes only this one.
    if (d != g.dialog)
        return false;
    const Boolean answer = standard_dialog_filter(d, event, item);
    // The dialog loop gets only an item number from ModalDialog, so the event is kept here for
    // list clicks and icon tracking. The point is converted in the copy, with this dialog's port
    // set for the conversion, and the event itself stays global.
    g.event = *event;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(d);
    GlobalToLocal(&g.event.where);
    SetPort(saved);
    if (answer)
        return answer;
    // Clicks on the lists and page icons are reported as item hits here, which hands them to the
    // dialog loop with the point already stored.
    if (event->what == mouseDown)
        for (const SInt16 area : {kTdAllowList, kTdSelectList, kTdNextIcon, kTdPreviousIcon}) {
            const Rect r = dialog_item_rect(d, area);
            if (PtInRect(g.event.where, &r)) {
                *item = area;
                return true;
            }
        }
    return false;
}

} // namespace

bool table_dialog_has_variable(SInt16 entity)
{
    // Time columns have the index -1 and so never count as shown. Without a working table nothing
    // does.
    if (entity < 0 || !working_table())
        return false;
    Table_Type &t = working();
    if (table_multi_run(t))
        return table_variable_index() == entity;
    for (SInt16 i = 0; i < table_column_count(t); ++i)
        if (column_entity(i) == entity)
            return true;
    return false;
}

// --- The dialog ---

bool table_define_dialog(Handle pad)
{
    // The state is a single global, so a second dialog is refused while one is open, as is a pad
    // that is not a table pad.
    if (g.dialog || !pad || pad_kind(pad) != kTablePad)
        return false;
    Model_Handle model = current_manuscript_model();
    Drawing_Handle layer = model ? model_layer_drawing(model) : nullptr;
    if (!layer)
        return false;
    const Form_Watch form;
    const Define_Dialog_Scope scope(layer);
    g = Table_Define_State{};
    g.pad = pad;
    g.page = pad_current_page(pad);
    show_watch();
    DialogPtr d = open_kit_dialog(&g.kit, kTableDefineDialog, kUserItems, sizeof kUserItems / sizeof kUserItems[0]);
    if (!d) {
        g = Table_Define_State{};
        return false;
    }
    g.dialog = d;
    Handle p = play();
    set(kTdEveryDt, report_every_dt(p));
    set(kTdEndOfInterval, pref_opt_0(p));
    set(kTdStartOfInterval, !pref_opt_0(p));
    set(kTdFlowsSummed, pref_opt_1_clear(p));
    set(kTdFlowsAsTheyAre, !pref_opt_1_clear(p));
    HideDItem(d, kTdFocus);
    Define_List_Rules rules;
    rules.choosable = row_choosable;
    rules.draw_allow_cell = draw_allow_row;
    rules.draw_selected_cell = draw_selected_row;
    rules.selected_dimmed = selected_row_dimmed;
    // The lists must be open before the page is loaded, because loading fills the selected list.
    // If they cannot be opened, the loop is skipped and the dialog closes as if cancelled.
    const bool lists = open_define_lists(&g.lists, d, kTdAllowList, kTdSelectList, true, rules);
    if (lists)
        fill_allow_list_from_index(&g.lists, {kTimeRow});
    load_table_page_controls();
    ShowWindow(d);
    SelectWindow(d);
    SetPort(d);
    SetCursor(&arrow_cursor());
    // Throws away clicks and keys queued before the dialog appeared, so they cannot act on it.
    FlushEvents(everyEvent, 0);
    bool ok = false;
    SInt16 hit = 0;
    while (lists) {
        hit = 0;
        ModalDialog(table_filter_proc, &hit);
        // Without this the loop would spin for ever once no more input can arrive; it ends as
        // Cancel instead.
        if (hit == 0 && no_dialog_input_will_come())
            hit = kTdCancel;
        if (hit == kTdOK) {
            if (apply_table_dialog()) {
                ok = true;
                break;
            }
            continue;
        }
        if (hit == kTdCancel)
            break;
        switch (hit) {
        case kTdAllowList:
            // Moves the text selection to the hidden focus item, so the title or interval field is
            // no longer active while a list is used.
            SelIText(d, kTdFocus, 0, 0);
            // A click always goes to the list, so rows can still respond on a locked page; only
            // the adding is held back.
            if (click_allow_list(&g.lists, g.event, g.event.where, false) && !locked())
                add_chosen();
            break;
        case kTdSelectList:
            SelIText(d, kTdFocus, 0, 0);
            if (click_selected_list(&g.lists, g.event, g.event.where) && !locked()) {
                remove_selected_columns();
                g.kept_link = 0;
            }
            break;
        case kTdAdd: add_chosen(); break;
        case kTdReplace: replace_chosen(); break;
        case kTdRemove:
            remove_selected_columns();
            g.kept_link = 0;
            break;
        case kTdRunOption: toggle_run_option(); break;
        case kTdMultiRun: multi_run_box(); break;
        case kTdTimeDown:
            // Only noted here; the table itself is transposed when the page is applied.
            g.time_down = !g.time_down;
            set(kTdTimeDown, g.time_down);
            break;
        case kTdEveryDt:
            set(kTdEveryDt, !on(kTdEveryDt));
            show_interval();
            if (!on(kTdEveryDt))
                SelIText(d, kTdInterval, 0, 32767);
            break;
        case kTdStartOfInterval:
        // Two radio buttons: the one that was hit goes on and the other off.
        case kTdEndOfInterval:
            set(kTdStartOfInterval, hit == kTdStartOfInterval);
            set(kTdEndOfInterval, hit == kTdEndOfInterval);
            break;
        case kTdFlowsAsTheyAre:
        case kTdFlowsSummed:
            set(kTdFlowsAsTheyAre, hit == kTdFlowsAsTheyAre);
            set(kTdFlowsSummed, hit == kTdFlowsSummed);
            break;
        case kTdCalendar:
        case kTdHideControls:
        case kTdDialogOption: set(hit, !on(hit)); break;
        case kTdNextIcon:
        case kTdPreviousIcon:
            table_sense_linked(working()) = g.kept_link;
            turn_page(hit == kTdNextIcon);
            break;
        default: break;
        }
        // Ends the command's leniency, so the variables just added are no longer choosable from
        // the next hit on.
        g.adding = false;
        update_table_dialog_controls();
    }
    // A successful apply has already emptied the working table; Cancel has to drop it here.
    if (!ok)
        reset_working_table();
    close_define_lists(&g.lists);
    dialog_list_reset();
    HideWindow(d);
    close_kit_dialog(&g.kit);
    // Allows the next dialog to open. The rest of the state stays, as edit_table_page still reads
    // redraw_pad from it.
    g.dialog = nullptr;
    form.mark_if_changed();
    return ok;
}

void edit_table_page(Handle pad)
{
    const bool ok = table_define_dialog(pad);
    // An OK that changed nothing leaves redraw_pad false, and the pad is not redrawn.
    if (ok && g.redraw_pad)
        inval_pad(pad, false);
    g.redraw_pad = false;
}

// --- Transposing ---

void transpose_table(Handle page)
{
    if (!page)
        return;
    Table_Type &t = table_of(page);
    // The direction is 0 or 1, and each call flips it. The scroll position changes axis with it,
    // so the first visible column becomes the first visible row and the other way round.
    table_time_down(t) = SInt16(1 - table_time_down(t));
    std::swap(table_first_column(t), table_first_row(t));
    if (table_row_count(t) > 0) {
        // The two widths change places, but labels never get less than 100. A label width of 120
        // and a column width of 60 become 100 and 120, so transposing twice need not restore the
        // old widths.
        std::swap(table_label_width(t), table_column_width(t));
        table_label_width(t) = std::max<SInt16>(table_label_width(t), 100);
    } else {
        // Without rows there are no widths worth exchanging, so both are set to fixed starting
        // values.
        table_column_width(t) = 60;
        table_label_width(t) = 100;
    }
    // The ranges depend on the direction and widths set above, so they are renewed before the page
    // is refreshed.
    set_table_scroll_ranges(page);
    refresh_table_page(page, false);
}
