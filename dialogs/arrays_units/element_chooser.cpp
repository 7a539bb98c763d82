// The array element chooser: the lists of one or two dimensions, their rows by mode, the rows a
// filter refuses, and the two answers built from the chosen rows.
#include "dialogs/arrays_units/element_chooser.h"

#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "shell/windows/dialog_utilities.h"
#include "shell/program/event_loop.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "store/model/subscripts.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows/windows.h"

#include <cstring>

namespace {

// Shows a list for each of an arrayed variable's first one or two dimensions and turns the
// selected rows into element variables or a subscripted name. An entry point fills `g` with the
// variable, the mode, the filter and a copy of its subscript list, then runs the modal loop, which
// leaves its answer as row values. Drawing, clicks and refusals all read `g`. A non-null `tuple`
// marks a run in progress: it must be set before the dialog opens, last until the answer is built,
// and be null again before another run can start.
struct Chooser_State {
    Kit_Dialog kit;
    SInt16 entity = -1;
    Subscript_List tuple = nullptr; // working copy of the variable's subscript list
    SInt16 mode = kChooseOneElement;
    Element_Refusal filter = nullptr;
    // Null for a dimension without a list, and again once the dialog has closed.
    ListHandle lists[2] = {nullptr, nullptr};
    bool star_chosen[2] = {false, false}; // "*" was the choice of that list
};
Chooser_State g;

SInt16 dimensions() { return SInt16(dimension_count(g.tuple)); }

// Rows before the first element row.
SInt32 leading_rows(SInt16 mode) { return mode == kChooseStarOrWhole ? 2 : (mode == kChooseOneElement ? 0 : 1); }

bool is_star_row(SInt32 row) { return row == 0 && (g.mode == kChooseSeveral || g.mode == kChooseStarOrWhole); }
bool is_set_row(SInt32 row)
{
    return (g.mode == kChooseStarOrWhole && row == 1) || (g.mode == kChooseWholeOrOne && row == 0);
}
// Valid only for element rows: with "*" and the set's name in front, row 5 is element 3; with no
// leading rows it is element 5.
SInt32 element_of_row(SInt32 row) { return row - leading_rows(g.mode); }

std::string sset_cell_text(SInt16 dimension, SInt32 row)
{
    Sset_Handle set = subscript_dimension_set(g.tuple, dimension);
    if (is_star_row(row))
        return "*";
    if (is_set_row(row))
        return sset_name(set) ? std::string(*sset_name(set)) : std::string();
    // One byte more than the longest element name, for the terminating zero.
    char out[kMaxElementName + 1];
    return sset_element_text(set, element_of_row(row), out, sizeof out) ? std::string(out) : std::string("*");
}

SInt32 selected_row(ListHandle list)
{
    // LGetSelect searches from `c` onwards and moves `c` to the hit, so starting at row 0 gives
    // the first selected row; -1 means no list or no selection.
    Cell c{0, 0};
    return list && LGetSelect(true, &c, list) ? c.v : -1;
}

bool element_refused(SInt32 row, SInt32 column)
{
    // The caller must have checked that a filter is set. A position that has no element variable
    // is not refused.
    const SInt16 element = array_element_at(g.entity, row, column);
    return element >= 0 && entity_at(element) && g.filter(element);
}

// Whether a row of list `which` is refused: never without a filter nor for "*" or the set's name.
bool element_row_refused(SInt16 which, SInt32 row)
{
    if (!g.filter || is_star_row(row) || is_set_row(row))
        return false;
    const SInt32 index = element_of_row(row);
    if (dimensions() < 2)
        return element_refused(index, 0);
    // With two dimensions the filter judges a pair, so the answer depends on what is selected in
    // the other list at this moment.
    const SInt32 other_row = selected_row(g.lists[1 - which]);
    const SInt16 other_dimension = SInt16(1 - which);
    // array_element_at takes the first dimension's index first, so the pair is swapped when the
    // row belongs to the second list.
    auto refused_at = [&](SInt32 other) {
        return which == 0 ? element_refused(index, other) : element_refused(other, index);
    };
    if (other_row >= 0 && !is_star_row(other_row) && !is_set_row(other_row))
        return refused_at(element_of_row(other_row));
    // Without a single element selected opposite, a row is refused only if each of its pairings
    // is. If columns 0 and 2 of three are refused and column 1 is not, the row stays available. An
    // empty opposite set refuses nothing.
    const SInt32 count = sset_element_count(subscript_dimension_set(g.tuple, other_dimension));
    for (SInt32 other = 0; other < count; ++other)
        if (!refused_at(other))
            return false;
    return count > 0;
}

void draw_cell(SInt16 which, Boolean selected, const Rect &cell, SInt32 row)
{
    Rect r = cell;
    EraseRect(&r);
    const std::string text = sset_cell_text(which, row);
    // Where the set's name heads the list, its elements are set in below it: their text starts at
    // 25 pixels instead of 10.
    const bool indented = (g.mode == kChooseStarOrWhole || g.mode == kChooseWholeOrOne) && !is_star_row(row) &&
                          !is_set_row(row);
    MoveTo(SInt16(r.left + 10 + (indented ? 15 : 0)), SInt16(r.bottom - 5));
    DrawText(text.data(), 0, SInt16(text.size()));
    // Gray takes the place of the inversion, so a refused row does not look selected even if the
    // List Manager passes it as such.
    const bool refused = element_row_refused(which, row);
    if (refused)
        fill_gray_rect(r);
    else if (selected)
        InvertRect(&r);
}

void list_def(SInt16 which, SInt16 message, Boolean selected, Rect *cell, Cell c)
{
    // Inverting twice restores the cell, so one call serves both selecting and deselecting.
    // Refused rows are left out, or their gray would be inverted.
    if (message == lDrawMsg)
        draw_cell(which, selected, *cell, c.v);
    else if (message == lHiliteMsg && !element_row_refused(which, c.v))
        InvertRect(cell);
}

void draw_list(DialogPtr d, SInt16 item)
{
    ListHandle list = g.lists[item == kChooserFirstList ? 0 : 1];
    if (!list)
        return;
    // The list's view was inset by one pixel in make_list, which leaves room for this frame round
    // the cells.
    LUpdate(d->visRgn, list);
    Rect r = dialog_item_rect(d, item);
    FrameRect(&r);
}

void frame_sub_title(DialogPtr d, SInt16 item)
{
    Rect r = dialog_item_rect(d, item);
    r.bottom = SInt16(r.bottom + 1);
    r.right = SInt16(r.right + 1);
    FrameRect(&r);
}

// Deselects the refused rows a click selected.
void drop_refused_rows(SInt16 which)
{
    // Each pass resumes one row below the last hit; without that step LGetSelect would find a row
    // that stays selected again and loop forever.
    ListHandle list = g.lists[which];
    Cell c{0, 0};
    while (list && LGetSelect(true, &c, list)) {
        if (element_row_refused(which, c.v))
            LSetSelect(false, c, list);
        c.v = SInt16(c.v + 1);
    }
}

// The chosen rows of one list as values: element indexes, -1 the set's name, every element "*".
std::vector<SInt32> row_values(SInt16 which)
{
    std::vector<SInt32> out;
    ListHandle list = g.lists[which];
    const SInt32 count = sset_element_count(subscript_dimension_set(g.tuple, which));
    Cell c{0, 0};
    // Cleared on each reading, so that a "*" from an earlier run does not reach
    // choose_element_reference.
    g.star_chosen[which] = false;
    while (list && LGetSelect(true, &c, list)) {
        // "*" is row 0 and so is met before the others; it replaces the whole selection. With four
        // elements the result is 0, 1, 2, 3.
        if (is_star_row(c.v)) {
            g.star_chosen[which] = true;
            out.clear();
            for (SInt32 i = 0; i < count; ++i)
                out.push_back(i);
            return out;
        }
        out.push_back(is_set_row(c.v) ? kSubscriptSetNameValue : element_of_row(c.v));
        c.v = SInt16(c.v + 1);
    }
    return out;
}

void initial_selection(SInt16 which, bool initial_row)
{
    ListHandle list = g.lists[which];
    // `list` must not be null here; the dialog checks it first.
    const SInt32 rows = (*list)->dataBounds.bottom;
    SInt32 row = 0;
    // Starts on the first row the filter accepts. The other modes start on row 0, except that "*"
    // gives way to the set's name in row 1 when `initial_row` is false.
    if (g.mode == kChooseOneElement) {
        while (row < rows && element_row_refused(which, row))
            ++row;
    } else if (g.mode == kChooseStarOrWhole && !initial_row) {
        row = 1;
    }
    // An empty list, or one whose rows are all refused, is left with no selection.
    if (row < rows && !element_row_refused(which, row))
        LSetSelect(true, Cell{SInt16(row), 0}, list);
}

ListHandle make_list(DialogPtr d, SInt16 item, SInt16 definition, SInt16 which)
{
    Rect view = dialog_item_rect(d, item);
    InsetRect(&view, 1, 1);
    // The List Manager draws the scroll bar to the right of the view, so its width is taken off to
    // keep it inside the item.
    view.right = SInt16(view.right - kListScrollBarWidth);
    const Rect bounds{0, 0, 0, 1};
    // Created with no rows and with drawing off; the rows are added in one step below and drawing
    // is turned on after that.
    ListHandle list = LNew(&view, &bounds, Point{18, SInt16(view.right - view.left)}, definition, d, false, false,
                           false, true);
    if (!list)
        return nullptr;
    (*list)->selFlags = selection_flags_of_word(g.mode == kChooseSeveral ? 0x204C : 0x208C);
    const SInt32 elements = sset_element_count(subscript_dimension_set(g.tuple, which));
    const SInt32 rows = elements + leading_rows(g.mode);
    if (rows > 0)
        LAddRow(SInt16(rows), 0, list);
    LDoDraw(true, list);
    return list;
}

Boolean sub_filter_proc(DialogPtr d, EventRecord *event, SInt16 *item)
{
    // What the dialog kit does not settle goes on to ModalDialog unchanged.
    if (Boolean answer = false; kit_filter_settled(&g.kit, d, *event, item, &answer))
        return answer;
    return false;
}

// A click in a list; true when it was a double click.
bool list_click(DialogPtr d, SInt16 which)
{
    ListHandle list = g.lists[which];
    if (!list)
        return false;
    const EventRecord &e = current_event();
    const bool twice = LClick(e.where, e.modifiers, list);
    // The new row is judged against the other list's selection, so when a pair is refused the row
    // just clicked loses its selection and the other list keeps its own.
    drop_refused_rows(which);
    // Which rows are gray in the other list may depend on the selection just made here, so its
    // cells are drawn again.
    if (ListHandle other = g.lists[1 - which]) {
        LUpdate(d->visRgn, other);
    }
    return twice;
}

} // namespace

void Sub_List_Def(SInt16 message, Boolean selected, Rect *cell, Cell c, SInt16, SInt16, ListHandle)
{
    // Each list has a definition of its own, which is how list_def learns the list's index.
    list_def(0, message, selected, cell, c);
}

void Sub_List_Def2(SInt16 message, Boolean selected, Rect *cell, Cell c, SInt16, SInt16, ListHandle)
{
    list_def(1, message, selected, cell, c);
}

ListHandle element_chooser_list(SInt16 which) { return which == 0 || which == 1 ? g.lists[which] : nullptr; }

bool array_element_dialog(Model_Index entity, std::vector<SInt32> *rows, std::vector<SInt32> *columns,
                          bool initial_row)
{
    // Emptied before the checks, so a caller never finds old values after a true result.
    rows->clear();
    columns->clear();
    // `g.tuple` must have been filled by the caller. An open chooser or a variable without
    // dimensions counts as cancelled.
    if (!g.tuple || g.kit.dialog || dimensions() < 1)
        return true;
    (void)entity;
    const bool two = dimensions() > 1;
    begin_modal();
    // The first two entries serve the one-list dialog and all four the two-list one, so the order
    // matters to the count passed below.
    static const Kit_User_Item items[] = {
        {3, frame_sub_title}, {kChooserFirstList, draw_list}, {8, frame_sub_title}, {kChooserSecondList, draw_list}};
    DialogPtr d = open_kit_dialog(&g.kit, two ? kElementDialog2D : kElementDialog1D, items, two ? 4 : 2);
    if (!d) {
        end_modal();
        return true;
    }
    HideDItem(d, 6);
    if (two)
        HideDItem(d, 11);
    // Registered before make_list, which creates the lists with these definition numbers.
    register_list_definition(kChooserFirstListDefinition, Sub_List_Def);
    register_list_definition(kChooserSecondListDefinition, Sub_List_Def2);
    for (SInt16 which = 0; which < (two ? 2 : 1); ++which) {
        Sset_Handle set = subscript_dimension_set(g.tuple, which);
        set_item_text(d, which == 0 ? 4 : 9, sset_name(set) ? std::string(*sset_name(set)) : std::string());
        g.lists[which] = make_list(d, which == 0 ? kChooserFirstList : kChooserSecondList,
                                   which == 0 ? kChooserFirstListDefinition : kChooserSecondListDefinition, which);
    }
    // A second loop, because the refusal of a row reads both lists. The first list is judged while
    // nothing is selected in the second; the second is then judged against the row chosen in the
    // first.
    for (SInt16 which = 0; which < (two ? 2 : 1); ++which)
        if (g.lists[which])
            initial_selection(which, initial_row);
    ShowWindow(d);
    SelectWindow(d);
    bool cancelled = true;
    for (;;) {
        SInt16 hit = 0;
        ModalDialog(sub_filter_proc, &hit);
        // When no more input can arrive the dialog cancels itself instead of waiting forever.
        if (hit == 0 && no_dialog_input_will_come())
            hit = 2;
        if (hit == 2)
            break;
        // list_click stands before `!two` so that clicks are tracked in both dialogs, while a
        // double click confirms only the one-list dialog. selected_row comes last because the
        // click may have landed on a refused row, which is then deselected.
        const bool double_ok = hit == kChooserFirstList && list_click(d, 0) && !two && selected_row(g.lists[0]) >= 0;
        if (hit == kChooserSecondList)
            list_click(d, 1);
        // The values are read while the lists still exist. OK with nothing selected gives empty
        // vectors but is not a cancel.
        if (hit == 1 || double_ok) {
            *rows = row_values(0);
            if (two)
                *columns = row_values(1);
            cancelled = false;
            break;
        }
    }
    // The lists go first, while their definitions and the window they were made in are still
    // there.
    for (ListHandle &list : g.lists) {
        if (list)
            LDispose(list);
        list = nullptr;
    }
    register_list_definition(kChooserFirstListDefinition, nullptr);
    register_list_definition(kChooserSecondListDefinition, nullptr);
    close_kit_dialog(&g.kit);
    end_modal();
    return cancelled;
}

namespace {

bool append_index(Handle *indexes, SInt16 *count, SInt16 entity)
{
    // A null handle is allowed and is created on the first append.
    if (!*indexes) {
        *indexes = NewHandle(0);
        if (!*indexes)
            return false;
    }
    // Grows by one 16-bit entry: with a count of 3 the block becomes 8 bytes. On failure the count
    // is unchanged.
    SetHandleSize(*indexes, Size(*count + 1) * Size(sizeof(SInt16)));
    if (MemError() != noErr)
        return false;
    // The master pointer is read only after the resize, which may have moved the block.
    reinterpret_cast<SInt16 *>(**indexes)[*count] = entity;
    ++*count;
    return true;
}

// Runs the dialog on a copy of the variable's subscript list; false when it was cancelled.
bool run_chooser(SInt16 entity, SInt16 mode, Element_Refusal filter, bool initial_row, std::vector<SInt32> *rows,
                 std::vector<SInt32> *columns)
{
    // The chooser's state is global, so a second run is refused while one is under way.
    if (!is_arrayed_entity(entity) || g.tuple)
        return false;
    g.entity = entity;
    g.mode = mode;
    g.filter = filter;
    g.tuple = copy_entity_subscript_list(entity);
    const bool cancelled = array_element_dialog(make_ref(current_simulation_model(), entity), rows, columns, initial_row);
    dispose_subscript_list(g.tuple);
    // Must return to null, or each later run would be refused.
    g.tuple = nullptr;
    return !cancelled;
}

} // namespace

void choose_array_elements(SInt16 entity, Handle *indexes, SInt16 *count, SInt16 mode, Element_Refusal filter)
{
    std::vector<SInt32> rows, columns;
    if (!run_chooser(entity, mode, filter, true, &rows, &columns) || rows.empty())
        return;
    const bool two = entity_dimension_count(entity) > 1;
    Subscript_List own = entity_subscript_list(entity);
    // The variable's own position in the second dimension stands in when no column was selected.
    const SInt32 current_column = two ? subscript_value(own, 1) : 0;
    const SInt32 row_length = two ? sset_element_count(subscript_dimension_set(own, 1)) : 0;
    for (SInt32 row : rows) {
        // The set's name stands for the whole variable, so it is appended once and the columns are
        // not looked at.
        if (row == kSubscriptSetNameValue) {
            append_index(indexes, count, entity);
            continue;
        }
        if (!two) {
            append_index(indexes, count, array_element_at(entity, row, 0));
            continue;
        }
        if (columns.empty()) {
            append_index(indexes, count, array_element_at(entity, row, current_column));
            continue;
        }
        // Columns run inside rows: rows 0 and 2 with columns 1 and 3 append (0,1), (0,3), (2,1),
        // (2,3).
        for (SInt32 column : columns) {
            if (column == kSubscriptSetNameValue) {
                // The whole second dimension: every element of the row.
                for (SInt32 c = 0; c < row_length; ++c)
                    append_index(indexes, count, array_element_at(entity, row, c));
            } else {
                append_index(indexes, count, array_element_at(entity, row, column));
            }
        }
    }
}

std::string choose_element_reference(SInt16 entity, SInt16 mode, bool initial_row)
{
    if (!is_arrayed_entity(entity) || g.tuple)
        return {};
    g.entity = entity;
    g.mode = mode;
    // No filter here, so no row is refused and initial_selection can take its first choice.
    g.filter = nullptr;
    g.tuple = copy_entity_subscript_list(entity);
    std::vector<SInt32> rows, columns;
    std::string text;
    if (!array_element_dialog(make_ref(current_simulation_model(), entity), &rows, &columns, initial_row)) {
        // The text of the chosen row of each list, as the list shows it.
        auto row_text = [](SInt16 which, const std::vector<SInt32> &values) {
            // Asked before the values, since "*" was expanded to all indexes and the first of them
            // would be taken for the choice.
            if (g.star_chosen[which])
                return std::string("*");
            if (values.empty())
                return std::string();
            const SInt32 v = values[0];
            if (v == kSubscriptSetNameValue) {
                Sset_Handle set = subscript_dimension_set(g.tuple, which);
                return sset_name(set) ? std::string(*sset_name(set)) : std::string();
            }
            char out[kMaxElementName + 1];
            return sset_element_text(subscript_dimension_set(g.tuple, which), v, out, sizeof out) ? std::string(out)
                                                                                                 : std::string("*");
        };
        Entity_Handle e = entity_at(entity);
        std::string name = e && (**e).name ? std::string(*(**e).name) : std::string();
        for (char &c : name)
            if (c == '_')
                c = ' ';
        // For `unit_cost` with North in the first list and "*" in the second this builds "unit
        // cost[North,*]".
        text = name + "[" + row_text(0, rows);
        if (dimensions() > 1)
            text += "," + row_text(1, columns);
        text += "]";
    }
    // Reached after Cancel too, and only after the text is built, because row_text looks its
    // labels up in the copy.
    dispose_subscript_list(g.tuple);
    g.tuple = nullptr;
    return text;
}
