/*
 * Lays out a table page in pixels and uses the same places to mark its selection. Positions start
 * from table_pad_rect and go through table_row_span and table_column_span; table_column_rect and
 * table_line_rect turn 0-based indexes and the scroll position into grid positions for them. The
 * selection calls end in walk_selection, which asks for those rectangles and highlights them.
 * Drawing into another port rests on one shared target page and rectangle, which hold until
 * set_table_draw_target is called again. The scroll bar ranges and the removal of selected columns
 * work on the same page records.
 */
#include "output/tables/table_geometry.h"

#include "engine/kernel/step.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/page_blocks.h"
#include "output/pages/page_records.h"
#include "output/pages/table_pages.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/menu_states.h"
#include "shell/palettes/colour.h"
#include "store/containers/bitset.h"
#include "toolbox/controls/controls.h"
#include "toolbox/menus/menus.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/windows/windows.h"

#include <algorithm>

namespace {

constexpr SInt16 kEditMenu = 403, kRunMenu = 404;
constexpr SInt16 kLimit = 32767;

Handle g_target_page = nullptr;
Rect g_target_rect{};
SInt16 g_click_state[4] = {-2, -2, -2, -2};

// Sums are made in 32 bits and cut here to what a Rect field holds: line position 2000 lies 2000 *
// 18 = 36000 pixels down and becomes 32767 instead of wrapping to a negative coordinate.
SInt16 limited(SInt32 v) { return SInt16(std::clamp<SInt32>(v, -kLimit, kLimit)); }

Rect clipped_to_body(Handle page, Rect r, bool clip)
{
    if (!clip)
        return r;
    const Rect body = table_body_rect(page);
    Rect out;
    SectRect(&r, &body, &out);
    return out;
}

// How many lines (rows with time down, columns across) and columns the grid runs over.
SInt32 line_count(Table_Type &t)
{
    return table_time_down(t) ? table_row_count(t) : table_column_count(t);
}
SInt32 value_column_count(Table_Type &t)
{
    return table_time_down(t) ? table_column_count(t) : table_row_count(t);
}

// The selection walk: each selected row, each selected column, then the label column, either
// inverted on screen or deselected (which also inverts the mark of a page on screen).
void walk_selection(Handle page, bool deselect, bool down)
{
    Table_Type &t = table_of(page);
    const bool on_screen = pad_showing_page(page);
    // An empty rectangle, such as that of a column scrolled out of view, gets no mark. For a page
    // not on screen the walk still clears the selection.
    auto mark = [&](const Rect &r) {
        if (on_screen && r.bottom > r.top && r.right > r.left)
            highlight_table_rect(page, r);
    };
    if (SET *rows = table_selected_rows(t)) {
        // Bit b stands for row b - 1, so bit 0 is the heading place. Unless the rows report the
        // end of the interval, one bit past the last row is walked too: 10 rows give bits 0 to 11,
        // otherwise 0 to 10.
        const SInt32 last = table_row_count(t) + ((table_report_flags(t) & kReportEndOfInterval) ? 0 : 1);
        for (SInt32 b = 0; b <= last; ++b) {
            if (!bitset_test(b, table_selected_rows(table_of(page))))
                continue;
            // With time down a row is a line and a variable is a column; with time across the two
            // rectangle functions trade places, here and in the two marks below.
            mark(down ? table_line_rect(page, SInt16(b - 1), true) : table_column_rect(page, SInt16(b - 1), true));
            if (deselect)
                bitset_clear(b, rows);
        }
    }
    for (SInt16 c = 0; c < table_column_count(t) && table_columns(t); ++c) {
        if (!column_selected(table_column(t, c)))
            continue;
        mark(down ? table_column_rect(page, c, true) : table_line_rect(page, c, true));
        if (deselect)
            column_selected(table_column(t, c)) = 0;
    }
    if (table_time_selected(t)) {
        mark(down ? table_column_rect(page, -1, true) : table_line_rect(page, -1, true));
        if (deselect)
            table_time_selected(t) = 0;
    }
}

void selection_with_menus(Handle page, bool deselect)
{
    Handle pad = page_owner(page);
    WindowPtr w = pad ? pad_window(pad) : nullptr;
    {
        // Marks are inverted in the port of the pad's window, or in the current port when the pad
        // has none. The inner block ends this before the menus are touched.
        Port_Keeper keep(w ? reinterpret_cast<GrafPtr>(w) : current_port());
        if (table_time_down(table_of(page)))
            invert_selection_time_down(page, deselect);
        else
            invert_selection_time_across(page, deselect);
    }
    adjust_edit_menus(false);
    if (run_state().state == kRunStopped) {
        if (MenuHandle run = GetMenuHandle(kRunMenu))
            EnableItem(run, 5);
        if (MenuHandle edit = GetMenuHandle(kEditMenu))
            EnableItem(edit, 7);
    }
}

void set_bar(ControlHandle bar, SInt16 max, const SInt16 *value)
{
    if (!bar)
        return;
    // The maximum goes first because SetCtlValue limits the value to the range the control has at
    // that moment. A null value leaves the bar's position to that limit.
    SetCtlMax(bar, max);
    if (value)
        SetCtlValue(bar, *value);
}

} // namespace

// --- The grid ---

void set_table_draw_target(Handle page, const Rect *pad)
{
    // A null rectangle ends the drawing elsewhere. The old rectangle may stay behind, since
    // table_pad_rect reads it only for the page kept here.
    g_target_page = pad ? page : nullptr;
    if (pad)
        g_target_rect = *pad;
}

// The test for a null page matters: with no target set, g_target_page is null too and would match
// it.
bool table_drawing_elsewhere(Handle page) { return page && page == g_target_page; }

Rect table_pad_rect(Handle page)
{
    if (table_drawing_elsewhere(page))
        return g_target_rect;
    return pad_window_rect(page_owner(page));
}

Rect table_body_rect(Handle page)
{
    const Rect p = table_pad_rect(page);
    return Rect{SInt16(p.top + kTableTopStrip), p.left, SInt16(p.bottom - kTableScrollBar), SInt16(p.right - kTableScrollBar)};
}

void table_row_span(Handle page, SInt16 r, SInt16 *top, SInt16 *bottom)
{
    // With the pad's top at 100, position 0 runs from 118 to 136 and position 3 from 172 to 190.
    const Rect p = table_pad_rect(page);
    *top = limited(SInt32(p.top) + kTableTopStrip + SInt32(kTableLineHeight) * r);
    *bottom = limited(SInt32(*top) + kTableLineHeight);
}

void table_column_span(Handle page, SInt16 c, SInt16 *left, SInt16 *right)
{
    Table_Type &t = table_of(page);
    const Rect p = table_pad_rect(page);
    // Position 0 has the label column's own width, and the value columns follow it at one common
    // width. With left 10, label width 60 and column width 50, position 3 runs from 170 to 220.
    if (c <= 0) {
        *left = p.left;
        *right = limited(SInt32(p.left) + table_label_width(t));
        return;
    }
    *left = limited(SInt32(p.left) + table_label_width(t) + SInt32(c - 1) * table_column_width(t));
    *right = limited(SInt32(*left) + table_column_width(t));
}

// --- Columns, lines and buttons ---

Rect table_column_rect(Handle page, SInt16 column, bool clip)
{
    Table_Type &t = table_of(page);
    // Columns count from first_column and lines from first_row, whichever way time runs.
    const SInt16 first = table_first_column(t);
    const SInt16 first_line = table_first_row(t);
    Rect r;
    SInt16 unused;
    table_row_span(page, 0, &r.top, &unused);
    // The first shown line takes position 1, under the heading. Of 10 lines with first_row 3, the
    // last takes position 10 - 3 + 1 = 8, and the rectangle ends at its bottom.
    SInt32 last = line_count(t) - first_line + 1; // the position of the last line
    SInt16 bottom;
    table_row_span(page, limited(std::max<SInt32>(last, 0)), &unused, &bottom);
    r.bottom = bottom;
    if (column < 0)
        table_column_span(page, 0, &r.left, &r.right);
    else
        table_column_span(page, limited(std::max<SInt32>(SInt32(column) - first + 2, 1)), &r.left, &r.right);
    // The position was raised to 1 above, so without this a column left of the first shown one
    // would answer the first one's place. Column 1 with first_column 4 gives -1 and gets no width.
    if (column >= 0 && column - first + 2 < 1)
        r.right = r.left; // scrolled away
    return clipped_to_body(page, r, clip);
}

Rect table_line_rect(Handle page, SInt16 line, bool clip)
{
    Table_Type &t = table_of(page);
    const SInt16 first = table_first_row(t);
    const SInt16 first_column = table_first_column(t);
    Rect r;
    SInt16 unused;
    table_column_span(page, 0, &r.left, &unused);
    const SInt32 last = value_column_count(t) - first_column + 1;
    // With no value column left to show, the line ends at the right edge of the label column.
    if (last >= 1)
        table_column_span(page, limited(last), &unused, &r.right);
    else
        table_column_span(page, 0, &unused, &r.right);
    const SInt32 position = line < 0 ? 0 : SInt32(line) - first + 2;
    table_row_span(page, limited(position < 1 ? 0 : position), &r.top, &r.bottom);
    return clipped_to_body(page, r, clip);
}

Rect table_button_rect(Handle page, SInt16 button)
{
    const Rect p = table_pad_rect(page);
    SInt16 left;
    // Measured back from the pad's right edge, button 2 covers 85 to 69, button 5 68 to 52, button
    // 7 50 to 34, and buttons 1 and 6 share 32 to 16, so the places do not overlap.
    switch (button) {
    case 1:
    case 6:
        left = SInt16(p.right - 32);
        break;
    case 2:
        left = SInt16(p.right - 85);
        break;
    case 7:
        left = SInt16(p.right - 50);
        break;
    case 5:
        return Rect{SInt16(p.top + 6), SInt16(p.right - 68), SInt16(p.top + 16), SInt16(p.right - 52)};
    default:
        return Rect{0, 0, 0, 0};
    }
    return Rect{SInt16(p.top + 1), left, SInt16(p.top + 17), SInt16(left + 16)};
}

// --- Scroll bars ---

void set_table_scroll_ranges(Handle page)
{
    Handle pad = page ? page_owner(page) : nullptr;
    ControlHandle v = pad ? pad_v_scroll(pad) : nullptr, h = pad ? pad_h_scroll(pad) : nullptr;
    const bool showing = pad && pad_showing_page(page);
    UInt8 v_vis = 0, h_vis = 0;
    // Setting a control's range or value redraws a visible control. The visible byte is therefore
    // cleared around the changes and put back as it was at the end.
    if (!showing) {
        if (v) {
            v_vis = (*v)->contrlVis;
            (*v)->contrlVis = 0;
        }
        if (h) {
            h_vis = (*h)->contrlVis;
            (*h)->contrlVis = 0;
        }
    }
    Table_Type &t = table_of(page);
    const SInt16 rows = table_row_count(t), columns = table_column_count(t);
    SInt16 &first_row = table_first_row(t), &first_column = table_first_column(t);
    if (table_time_down(t)) {
        if (rows < 2)
            set_bar(v, 1, nullptr);
        else
            set_bar(v, rows, &first_row);
        // With 3 columns left and first_column 5, the first becomes 3, so that a column is still
        // in view. The time axis below gets no such pull.
        if (columns > 0 && columns < first_column)
            first_column = columns;
        set_bar(h, std::max<SInt16>(1, columns), &first_column);
    } else {
        if (columns > 0 && columns < first_row)
            first_row = columns;
        set_bar(v, std::max<SInt16>(1, columns), &first_row);
        if (rows < 2)
            set_bar(h, 1, nullptr);
        else
            set_bar(h, rows, &first_column);
    }
    if (!showing) {
        if (v)
            (*v)->contrlVis = v_vis;
        if (h)
            (*h)->contrlVis = h_vis;
    }
}

// --- Selection ---

SInt16 *table_click_state() { return g_click_state; }

SInt16 deselect_table_page(Handle page)
{
    if (!page)
        return -2;
    selection_with_menus(page, true);
    // The last click's words would still point at a selection that is gone, so they go back to -2
    // with it.
    std::fill(std::begin(g_click_state), std::end(g_click_state), SInt16(-2));
    return -2;
}

void show_table_selection(Handle page, bool deselect)
{
    if (!page)
        return;
    selection_with_menus(page, deselect);
    if (deselect)
        std::fill(std::begin(g_click_state), std::end(g_click_state), SInt16(-2));
}

void highlight_table_rect(Handle page, const Rect &r)
{
    highlight_page_rect(r, table_background_colour(table_of(page)));
}

void invert_selection_time_down(Handle page, bool deselect) { walk_selection(page, deselect, true); }

void invert_selection_time_across(Handle page, bool deselect) { walk_selection(page, deselect, false); }

// --- Columns ---

void clear_table_columns(Handle page)
{
    if (!page || table_multi_run(table_of(page)))
        return;
    bool deleted = false;
    // Going from the last column down keeps the indexes still to be visited valid: with 1 and 3
    // selected, deleting 3 first leaves 1 in its place. The page is marked for redrawing once,
    // after the loop.
    for (SInt16 c = SInt16(table_column_count(table_of(page)) - 1); c >= 0; --c) {
        Table_Type &t = table_of(page);
        if (!table_columns(t) || !column_selected(table_column(t, c)))
            continue;
        delete_table_column(page, c);
        deleted = true;
    }
    if (deleted && pad_showing_page(page))
        inval_pad(page_owner(page), false);
}

Handle table_section_lookup(Handle, SInt16) { return nullptr; }
