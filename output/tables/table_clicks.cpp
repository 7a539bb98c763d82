// Sections: helpers; hit tests; selection; presses; activation and menus; questions.
#include "output/tables/table_clicks.h"

#include "diagram/tools/tool_tips.h"
#include "diagram/tools/tools.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/page_records.h"
#include "output/pages/table_pages.h"
#include "output/tables/table_drawing.h"
#include "output/tables/table_format_dialog.h"
#include "output/tables/table_geometry.h"
#include "output/tables/table_rows.h"
#include "output/tables/table_scrolling.h"
#include "shell/menus/menu_states.h"
#include "shell/windows/window_layer.h"
#include "store/containers/bitset.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/menus/menus.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"

namespace {

constexpr SInt16 kPointer = 9, kDelete = 17, kPaint = 19;
constexpr SInt16 kFileMenu = 402, kEditMenu = 403, kDiagramMenu = 404;
constexpr SInt16 kHeadingCell = 18; // a double click this near a column's top is on its heading

// The click state kept with the selection marks: anchor, range start, range end, last selected.
enum { kAnchor = 0, kRangeStart = 1, kRangeEnd = 2, kLastSelected = 3 };

// A press on another page zeroes the time below, so two quick presses on different pages do not
// count as a double click.
Handle g_last_page = nullptr;
UInt32 g_last_click = 0;
// The page whose anchors were last read back from its selection. Activation and the menus skip
// that work for the same page, so anchors set by clicks since then are not overwritten.
Handle g_remembered_page = nullptr;
// Which kind of hit the previous click had: 0 none, 1 a column, 2 a row.
int g_last_kind = 0;
// Cleared at the start of a selection call and set by the setters below, so the caller can tell
// afterwards whether a redraw is due.
bool g_changed = false; // a selection routine changed something

// Gives a reference, so the click state can be assigned and chained in place. The value -2 stands
// for none, because -1 is already the time column.
SInt16 &state(int word) { return table_click_state()[word]; }

bool document_locked() { return document_lock_forbids(current_parts().book, kAllLockBits); }

bool stopped() { return run_state().state == kRunStopped; }

void redraw(Handle page)
{
    if (pad_showing_page(page))
        inval_pad(page_owner(page), false);
}

// Index -1 stands for the time column, whose flag lies in the page record and not among the
// columns. An index past the end counts as not selected.
bool column_is_selected(Table_Type &t, SInt16 i)
{
    if (i < 0)
        return table_time_selected(t) != 0;
    return i < table_column_count(t) && table_columns(t) && column_selected(table_column(t, i)) != 0;
}

// Report row r is kept as bit r + 1, so row 0 is bit 1. The setter takes the bit, not the row, and
// its callers add the 1 themselves.
bool row_is_selected(Table_Type &t, SInt16 r)
{
    return table_selected_rows(t) && bitset_test(r + 1, table_selected_rows(t));
}

// Follows adjust_edit_menus(false) where it is used, and turns two items on again that a page
// without a selection still offers while the run is stopped.
void enable_after_deselect()
{
    if (!stopped())
        return;
    enable_menu_item(kDiagramMenu, 5, true);
    enable_menu_item(kEditMenu, 7, true);
}

// Everything deselected, the Edit menu brought up to date and the anchors gone.
void deselect_all(Handle page)
{
    Table_Type &t = table_of(page);
    bool any = table_time_selected(t) != 0 || (table_selected_rows(t) && !bitset_is_empty(table_selected_rows(t)));
    for (SInt16 i = 0; !any && i < table_column_count(t) && table_columns(t); ++i)
        any = column_selected(table_column(t, i)) != 0;
    // With nothing selected there is no change to record and no redraw, only the menus are brought
    // up to date. A click on an empty part of an unselected page therefore does not flicker.
    if (any) {
        show_table_selection(page, true);
        g_changed = true;
        redraw(page);
    } else {
        adjust_edit_menus(false);
        enable_after_deselect();
    }
    // The last selected index goes too. Whoever selects something after this call has to write the
    // state afterwards, as the select routines do.
    for (int w = 0; w < 4; ++w)
        state(w) = -2;
}

SInt16 body_label_right(Handle page)
{
    return SInt16(table_pad_rect(page).left + table_label_width(table_of(page)));
}

// Looks at variable columns alone and answers -2 for none. A selected time column has to be asked
// for separately.
SInt16 first_selected_variable(Handle page)
{
    Table_Type &t = table_of(page);
    for (SInt16 i = 0; i < table_column_count(t) && table_columns(t); ++i)
        if (column_selected(table_column(t, i)))
            return i;
    return -2;
}

// The rectangle a hit test looks at, shrunk 4 pixels left and right and 3 top and bottom.
bool hit(Rect r, Point local)
{
    // A cell from 100 to 160 is hit from 104 to 155, since PtInRect leaves out the right and
    // bottom edges. The gap between neighbours lets a press near a column line miss both cells and
    // reach the width drag.
    r.left = SInt16(r.left + 4);
    r.right = SInt16(r.right - 4);
    r.top = SInt16(r.top + 3);
    r.bottom = SInt16(r.bottom - 3);
    return PtInRect(local, &r);
}

// Tracks a press on a rectangle shown inverted while the mouse is in it.
void invert_rect(WindowPtr, const Rect *r, bool) { InvertRect(r); }
bool track_in(Handle page, const Rect &r, Point local)
{
    return PtInRect(local, &r) && track_rect_button(pad_window(page_owner(page)), &r, local, invert_rect);
}

// The variable's heading cell: the top of its column with time down, its label cell across.
Rect heading_cell(Handle page, SInt16 index)
{
    // Grid position 0 is the label column or heading row, and the first variable in view stands at
    // position 1. With first column 3, index 2 gives 2 - 3 + 2 = 1. Of the row's height the top 16
    // pixels are taken.
    Table_Type &t = table_of(page);
    SInt16 top, bottom, left, right;
    if (table_time_down(t)) {
        table_row_span(page, 0, &top, &bottom);
        table_column_span(page, SInt16(index - table_first_column(t) + 2), &left, &right);
    } else {
        table_row_span(page, SInt16(index - table_first_row(t) + 2), &top, &bottom);
        table_column_span(page, 0, &left, &right);
    }
    return Rect{top, left, SInt16(top + 16), right};
}

// The data area: below the heading row and right of the label column, extended to the label
// column with time down or to the heading row with time across.
Rect data_area(Handle page)
{
    const Rect body = table_body_rect(page);
    Rect r = body;
    if (!table_time_down(table_of(page)))
        r.left = SInt16(body.left + table_label_width(table_of(page)));
    else
        r.top = SInt16(body.top + kTableLineHeight);
    return r;
}

// --- The tools ---

bool pointer_click(Handle page, Point local, SInt16 column, SInt16 row, bool command, bool shift)
{
    // At most one of column and row is a hit, since the caller looks for a row only after the
    // column test missed. Time down makes a column hit a variable and a row hit a report row; time
    // across swaps the two, so the select calls are crossed over.
    const bool down = table_time_down(table_of(page)) != 0;
    g_changed = false;
    bool took = false;
    SInt16 index = -2;
    if (column != -2) {
        index = column;
        took = down ? select_table_column(page, column, command, shift) : select_table_row(page, column, command, shift);
    } else if (row != -2) {
        index = row;
        took = down ? select_table_row(page, row, command, shift) : select_table_column(page, row, command, shift);
    } else {
        const Rect pad = table_pad_rect(page);
        if (PtInRect(local, &pad))
            deselect_all(page);
    }
    // The last selected index is what a double click is compared with. A second press on a column
    // already selected answers false here and so leaves the index of the first press standing.
    if (took) {
        state(kLastSelected) = index;
        svc_mark_changed();
    }
    if (g_changed)
        redraw(page);
    return took;
}

// Deletes one variable column when its cell was hit, else offers to clear the page. The time
// column (-1), report rows and pages with several runs all take the second way, and a locked table
// or document takes neither.
void delete_click(Handle page, Point local, SInt16 column, SInt16 row)
{
    Table_Type &t = table_of(page);
    if (table_locked(t) || document_locked())
        return;
    const bool down = table_time_down(t) != 0;
    const SInt16 variable = down ? column : row;
    if (variable >= 0 && !table_multi_run(t)) {
        // Deselecting comes first because the anchors hold column indexes, which shift once a
        // column goes. A press given up in the tracking keeps the column, but the selection is
        // already gone.
        deselect_all(page);
        if (!track_in(page, heading_cell(page, variable), local))
            return;
        delete_table_column(page, variable);
        // The order matters: the scroll ranges depend on the new number of columns, and the run
        // histories are pruned after the column has gone.
        set_table_scroll_ranges(page);
        redraw(page);
        prune_run_histories();
        svc_mark_changed();
        return;
    }
    if (track_in(page, data_area(page), local)) {
        clear_table(page);
        redraw(page);
    }
}

void colour_click(Handle page, SInt16 column, SInt16 row)
{
    Table_Type &t = table_of(page);
    if (table_locked(t))
        return;
    deselect_all(page);
    const SInt16 colour = tool_color_index(current_parts().play, kPaint);
    // Only variables and the time entry (-1) have a text colour of their own here. A hit on a
    // report row leaves this at -2, so it colours the page background just as a press on an empty
    // place does.
    const SInt16 variable = table_time_down(t) ? column : row;
    set_working_tool(kPaint);
    if (variable != -2)
        set_table_column_colour(page, variable, colour);
    else if (table_background_colour(table_of(page)) != colour) {
        set_table_colour(page, colour, true);
        redraw(page);
    }
}

// The item under the point again for the double click: columns first, then rows.
SInt16 item_at(Handle page, Point local, bool *in_heading)
{
    // Repeats the hit tests because a double click is judged after the tools have run. A heading
    // is the top of a column with time down, or the part left of the label edge with time across;
    // a time label beside a report row does not count as one.
    Table_Type &t = table_of(page);
    SInt16 index = table_column_at_point(page, local);
    bool column = index != -2;
    if (!column)
        index = table_row_at_point(page, local);
    *in_heading = false;
    if (index == -2)
        return index;
    if (table_time_down(t) && column) {
        const Rect body = table_body_rect(page);
        *in_heading = local.v < body.top + kHeadingCell;
    } else if (!table_time_down(t) && !column) {
        *in_heading = local.h < body_label_right(page);
    }
    return index;
}

} // namespace

// --- Hit tests ---

SInt16 table_column_at_point(Handle page, Point local)
{
    if (!page)
        return -2;
    Table_Type &t = table_of(page);
    const bool down = table_time_down(t) != 0;
    // Positions across the pad stand for variables with time down and for report rows with time
    // across, so the end of the list changes with the direction.
    const SInt16 end = down ? table_column_count(t) : table_row_count(t);
    const SInt16 positions = visible_table_columns(page);
    const Rect body = table_body_rect(page);
    for (SInt16 c = 0; c < positions; ++c) {
        // With first column 1, position 1 gives index 0 and position 2 gives index 1. For position
        // 0 the result means nothing, which is why the end test below skips it.
        const SInt16 index = SInt16(table_first_column(t) + c - 2);
        if (c > 0 && index >= end)
            break;
        SInt16 left, right, top, bottom;
        table_column_span(page, c, &left, &right);
        // The label column can be hit only in its heading cell, so presses further down fall
        // through to the row test. Without report rows the value columns are cut to their headings
        // in the same way.
        if (table_row_count(t) == 0 || c == 0)
            table_row_span(page, 0, &top, &bottom);
        else {
            top = body.top;
            bottom = body.bottom;
        }
        if (!hit(Rect{top, left, bottom, right}, local))
            continue;
        // Position 0 is the time column with time down. Across it is the label column, whose cells
        // belong to rows, so nothing is answered and the row test takes over.
        if (c == 0)
            return down ? SInt16(-1) : SInt16(-2);
        return index;
    }
    return -2;
}

SInt16 table_row_at_point(Handle page, Point local)
{
    if (!page)
        return -2;
    Table_Type &t = table_of(page);
    const bool down = table_time_down(t) != 0;
    const Rect p = table_pad_rect(page);
    // Right of the last value column nothing is hit: the columns are variables with time down and
    // report rows across.
    const SInt32 across = down ? table_column_count(t) : table_row_count(t);
    // With label width 80, column width 60, first column 1 and three columns the limit is 80 + (3
    // - 1 + 1) * 60 = 260 pixels from the left, the right edge of the third column.
    if (local.h > p.left + table_label_width(t) + (across - table_first_column(t) + 1) * SInt32(table_column_width(t)))
        return -2;
    const SInt16 end = down ? table_row_count(t) : table_column_count(t);
    const SInt16 positions = visible_table_rows(page);
    const Rect body = table_body_rect(page);
    for (SInt16 r = 0; r < positions; ++r) {
        const SInt16 index = SInt16(table_first_row(t) + r - 2);
        if (r > 0 && index >= end)
            break;
        SInt16 top, bottom;
        table_row_span(page, r, &top, &bottom);
        // With time down a row is picked by its label alone, as the values belong to the column
        // test. Across, the whole width of the body picks the variable's row.
        const SInt16 right = down ? SInt16(p.left + table_label_width(t)) : body.right;
        if (!hit(Rect{top, p.left, bottom, right}, local))
            continue;
        // The top row holds the headings with time down, which are no report row, and the time row
        // with time across, which is selected as -1.
        if (r == 0)
            return down ? SInt16(-2) : SInt16(-1);
        return index;
    }
    return -2;
}

// --- Selection ---

bool select_table_column(Handle page, SInt16 i, bool command, bool shift)
{
    if (!page)
        return false;
    Table_Type &t = table_of(page);
    if (i < -1 || i >= table_column_count(t))
        return false;
    g_changed = false;
    // Command toggles one column and leaves the others alone. Switching it on makes it the new
    // anchor and range; switching it off drops the anchor but keeps the old range.
    if (command) {
        const bool on = !column_is_selected(t, i);
        set_table_column_selected(page, i, on);
        state(kAnchor) = on ? i : SInt16(-2);
        if (on)
            state(kRangeStart) = state(kRangeEnd) = i;
        return true;
    }
    if (shift) {
        // Shift moves one end of the range and keeps the other, and the anchor itself stays. After
        // a plain click on 2, Shift on 5 selects 2 to 5, Shift on 0 then gives 0 to 5, and Shift
        // on 3 gives 0 to 3. Without an anchor just the clicked column is taken.
        SInt16 &anchor = state(kAnchor), &start = state(kRangeStart), &end = state(kRangeEnd);
        if (anchor == -2 || i == anchor) {
            start = end = i;
        } else if (i < anchor) {
            end = end != -2 ? end : anchor;
            start = i;
        } else {
            start = start != -2 ? start : anchor;
            end = i;
        }
        // The whole list is rewritten from the time column on, so columns outside the range lose
        // their selection, also those added with Command.
        for (SInt16 k = -1; k < table_column_count(table_of(page)); ++k)
            set_table_column_selected(page, k, k >= start && k <= end);
        return g_changed;
    }
    // A plain click on a selected column keeps a selection of several columns as it is. The answer
    // false tells pointer_click that there is nothing to record.
    if (column_is_selected(t, i))
        return false;
    deselect_all(page);
    set_table_column_selected(page, i, true);
    state(kAnchor) = state(kRangeStart) = state(kRangeEnd) = i;
    return true;
}

bool select_table_row(Handle page, SInt16 r, bool command, bool shift)
{
    if (!page)
        return false;
    Table_Type &t = table_of(page);
    // Row numbers up to and including the row count are accepted, one more than the count, and the
    // loop over the range below covers the same span.
    if (r < 0 || r > table_row_count(t) || !table_selected_rows(t))
        return false;
    g_changed = false;
    if (command) {
        const bool on = !row_is_selected(t, r);
        set_table_row_selected(page, SInt16(r + 1), on);
        state(kAnchor) = on ? r : SInt16(-2);
        if (on)
            state(kRangeStart) = state(kRangeEnd) = r;
        return true;
    }
    if (shift) {
        SInt16 &anchor = state(kAnchor), &start = state(kRangeStart), &end = state(kRangeEnd);
        if (anchor == -2 || r == anchor) {
            start = end = r;
        } else if (r < anchor) {
            end = end != -2 ? end : anchor;
            start = r;
        } else {
            start = start != -2 ? start : anchor;
            end = r;
        }
        for (SInt16 k = 0; k <= table_row_count(table_of(page)); ++k)
            set_table_row_selected(page, SInt16(k + 1), k >= start && k <= end);
        return g_changed;
    }
    // Unlike a column, a row that is already selected is selected afresh, so a plain click reduces
    // several rows to one.
    deselect_all(page);
    set_table_row_selected(page, SInt16(r + 1), true);
    state(kAnchor) = state(kRangeStart) = state(kRangeEnd) = r;
    return true;
}

void set_table_column_selected(Handle page, SInt16 index, bool on)
{
    if (!page)
        return;
    Table_Type &t = table_of(page);
    SInt16 *slot = index < 0 ? &table_time_selected(t)
                   : index < table_column_count(t) && table_columns(t) ? &column_selected(table_column(t, index))
                                                                       : nullptr;
    if (!slot)
        return;
    // The menus are set before the flag is compared, so they come right even when the column
    // already had the wanted state. The change is only noted in g_changed; redrawing is left to
    // the caller.
    adjust_edit_menus(on);
    enable_menu_item(kEditMenu, 3, false);
    if ((*slot != 0) == on)
        return;
    *slot = on ? 1 : 0;
    g_changed = true;
}

void set_table_row_selected(Handle page, SInt16 bit, bool on)
{
    if (!page)
        return;
    // Here an unchanged bit returns before the menus are touched. They follow what is left in the
    // set, so clearing one of several rows keeps the Edit items for a selection.
    SET *rows = table_selected_rows(table_of(page));
    if (!rows || bitset_test(bit, rows) == on)
        return;
    if (on)
        bitset_set(bit, rows);
    else
        bitset_clear(bit, rows);
    g_changed = true;
    if (pad_showing_page(page)) {
        adjust_edit_menus(!bitset_is_empty(rows));
        enable_menu_item(kEditMenu, 6, false);
        enable_menu_item(kEditMenu, 3, false);
    }
}

void select_all_table_columns(Handle page)
{
    if (!page)
        return;
    g_changed = false;
    for (SInt16 i = -1; i < table_column_count(table_of(page)); ++i)
        set_table_column_selected(page, i, true);
    if (g_changed)
        redraw(page);
    adjust_edit_menus(true);
}

// Takes the first unbroken run of selected columns, the time column included. With 1, 2 and 4
// selected the range becomes 1 to 2 and the anchor 1. Rows are looked at only when no column is
// selected, and the last selected index is not touched.
void remember_table_selection_range(Handle page)
{
    if (!page)
        return;
    g_remembered_page = page;
    Table_Type &t = table_of(page);
    SInt16 start = -2, end = -2;
    for (SInt16 i = -1; i < table_column_count(t); ++i) {
        if (column_is_selected(t, i)) {
            if (start == -2)
                start = i;
            end = i;
        } else if (start != -2) {
            break;
        }
    }
    if (start == -2) {
        for (SInt16 r = 0; r <= table_row_count(t); ++r) {
            if (row_is_selected(t, r)) {
                if (start == -2)
                    start = r;
                end = r;
            } else if (start != -2) {
                break;
            }
        }
    }
    state(kAnchor) = start;
    state(kRangeStart) = start;
    state(kRangeEnd) = end;
}

Table_Anchors table_anchors() { return Table_Anchors{state(kAnchor), state(kRangeStart), state(kRangeEnd), state(kLastSelected)}; }

// --- Presses ---

void click_table_page(Handle page, const EventRecord *event)
{
    // The press goes through the tool, then the controls and the width drag, and last the double
    // click. A page too small for its pad shows nothing, so it takes no press either.
    if (!page || !event || !page_owner(page))
        return;
    if (!table_drawing_elsewhere(page) && !table_page_big_enough(page))
        return;
    if (page != g_last_page)
        g_last_click = 0;
    // Times are in ticks, and zero means there is no press to pair with. Page and time are stored
    // before any of the returns below, so a press that ends in a drag counts as the first of a
    // pair too.
    const bool double_click = page == g_last_page && g_last_click != 0 && event->when - g_last_click <= GetDblTime();
    g_last_page = page;
    g_last_click = event->when;
    // The conversion uses the current port, which has to be that of the pad's window.
    Point local = event->where;
    GlobalToLocal(&local);
    const bool command = (event->modifiers & cmdKey) != 0, shift = (event->modifiers & shiftKey) != 0;
    bool dragged = false;
    if (stopped()) {
        SInt16 column = table_column_at_point(page, local), row = -2;
        if (column == -2) {
            // With time across a row reaches over the whole body and would swallow a press on a
            // column line, so the width drag is tried before the row test. With time down it can
            // wait until after the controls.
            if (!table_time_down(table_of(page)))
                dragged = drag_table_column_width(page, local);
            if (!dragged)
                row = table_row_at_point(page, local);
        }
        const int kind = column != -2 ? 1 : row != -2 ? 2 : 0;
        // Columns and rows are not mixed by Shift or Command: a press on the other kind starts
        // from an empty selection. A miss keeps the remembered kind.
        if ((shift || command) && kind != 0 && g_last_kind != 0 && kind != g_last_kind) {
            deselect_all(page);
            adjust_edit_menus(false);
            enable_after_deselect();
        }
        if (kind != 0)
            g_last_kind = kind;
        if (!dragged) {
            switch (svc_current_tool()) {
            case kPointer: pointer_click(page, local, column, row, command, shift); break;
            case kDelete: delete_click(page, local, column, row); break;
            case kPaint: colour_click(page, column, row); break;
            default: break;
            }
            adjust_edit_menus(true);
        }
    }
    if (dragged || table_control_click(page, event))
        return;
    if (stopped() && drag_table_column_width(page, local))
        return;
    if (shift || !double_click)
        return;
    // In a locked document a double click opens nothing unless preference flag 13 is set.
    if (document_locked() && !pref_flag_13(current_parts().play))
        return;
    bool in_heading = false;
    const SInt16 found = item_at(page, local, &in_heading);
    // Both presses must have met the same item. The format dialog opens from a heading even during
    // a run, the define dialog only when the run is stopped and the hook for it is set.
    if (found != -2 && found == state(kLastSelected)) {
        if (in_heading) {
            open_table_format_dialog(page);
        } else if (stopped()) {
            deselect_all(page);
            if (page_seams().edit_table_page)
                page_seams().edit_table_page(page_owner(page));
        }
    }
    // Written after deselect_all, which would have wiped it. Single presses return earlier and
    // leave this to pointer_click.
    state(kLastSelected) = found;
}

// --- Activation and menus ---

void activate_table_page(Handle page, bool active)
{
    if (!page || !active || !page_owner(page))
        return;
    // A page drawn into another rectangle leaves the pad's scroll bars alone. Deactivation has
    // nothing to do here.
    if (!table_drawing_elsewhere(page)) {
        place_table_scroll_bars(page);
        set_table_scroll_ranges(page);
    }
    if (page != g_remembered_page)
        remember_table_selection_range(page);
}

void adjust_table_menus(Handle page, bool active)
{
    if (active) {
        if (page && page != g_remembered_page)
            remember_table_selection_range(page);
        // The general call comes first, so that the single items set after it keep their state.
        adjust_edit_menus(false);
        set_menu_item_title(kFileMenu, 13, 600, 5);
        set_menu_item_title(kFileMenu, 9, 500, 5);
        set_menu_item_title(kDiagramMenu, 5, 800, 5);
        enable_menu_item(kEditMenu, 3, false);
        enable_menu_item(kEditMenu, 5, false);
        enable_menu_item(kEditMenu, 6, false);
        enable_menu_item(kDiagramMenu, 8, false);
        enable_menu_item(kDiagramMenu, 9, false);
        if (stopped()) {
            enable_menu_item(kDiagramMenu, 5, true);
            enable_menu_item(kEditMenu, 7, true);
        }
        enable_menu_item(kFileMenu, 9, true);
        DrawMenuBar();
        set_menu_item_title(kDiagramMenu, 7, 1500, 2);
        return;
    }
    set_menu_item_title(kDiagramMenu, 5, 800, 1);
    enable_menu_item(kEditMenu, 7, false);
    enable_menu_item(kDiagramMenu, 5, false);
    enable_menu_item(kFileMenu, 9, false);
    DrawMenuBar();
}

// --- Questions ---

SInt16 table_selection_state(Handle page)
{
    if (!page)
        return 0;
    // A selection counts for the menus only if the page is its pad's current one and the window is
    // in front or active in its layer.
    Handle pad = page_owner(page);
    if (!pad || pad_current_page(pad) != page)
        return 0;
    WindowPtr shown = pad_window(pad);
    if (!shown || (shown != front_document_window() && !window_is_active_in_layer(shown)))
        return 0;
    Table_Type &t = table_of(page);
    // The time column cannot be removed, so selecting it along with variables gives -1. The answer
    // 1 also needs a page that is neither locked nor showing several runs of one variable.
    if (table_time_selected(t))
        return -1;
    if (first_selected_variable(page) >= 0)
        return !table_multi_run(t) && !table_locked(t) ? SInt16(1) : SInt16(-1);
    return table_selected_rows(t) && !bitset_is_empty(table_selected_rows(t)) ? SInt16(-1) : SInt16(0);
}

Model_Index single_selected_table_variable(Handle page)
{
    if (!page)
        return ref_none();
    Table_Type &t = table_of(page);
    if (table_time_selected(t))
        return ref_none();
    Model_Index found = ref_none();
    int count = 0;
    // The loop goes on after the first find so that a second selected column is noticed and the
    // answer becomes the null reference.
    for (SInt16 i = 0; i < table_column_count(t) && table_columns(t); ++i)
        if (column_selected(table_column(t, i)) && ++count == 1)
            found = column_variable(table_column(t, i));
    return count == 1 ? found : ref_none();
}

Model_Index selected_table_variable(Handle page)
{
    if (!page)
        return ref_none();
    Table_Type &t = table_of(page);
    const SInt16 first = first_selected_variable(page);
    if (first < 0)
        return ref_none();
    // On a page of several runs the columns share the page's one variable, so it is read from the
    // page and not from the column.
    return table_multi_run(t) ? table_variable(t) : column_variable(table_column(t, first));
}

bool only_time_column_selected(Handle page)
{
    // Selected report rows are not looked at, so they do not make this false.
    return page && table_time_selected(table_of(page)) && first_selected_variable(page) == -2;
}

SInt16 first_selected_table_column(Handle page)
{
    if (!page)
        return -2;
    if (table_time_selected(table_of(page)))
        return -1;
    return first_selected_variable(page);
}


void open_table_format_dialog(Handle page) { show_table_format_dialog(page); }
