/*
 * Draws a table page into the pad's window or into another target such as a printed page, and
 * keeps the pad's scroll bars in place. Drawing works in grid positions, with 0 for the labels or
 * headings; the first row and first column kept in the page turn a position into a variable or a
 * report row, and time across swaps the two. Text goes through one cell routine that clips it and
 * marks the selection, while font, colour and style are set beforehand by its callers. Scrolling
 * along time moves the pixels and draws just the uncovered positions.
 */
#include "output/tables/table_drawing.h"

#include "diagram/drawing/diagram_frame.h"
#include "output/graphs/graph_page.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/page_blocks.h"
#include "output/pages/page_records.h"
#include "output/pages/table_pages.h"
#include "output/tables/table_geometry.h"
#include "output/text/table_text.h"
#include "output/text/value_text.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/menu_states.h"
#include "shell/palettes/colour.h"
#include "shell/printing/print_jobs.h"
#include "store/containers/bitset.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/controls/controls.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/quickdraw/region.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr SInt16 kApplicationFont = 1;
constexpr SInt16 kStampLeft = 24, kStampBaseline = 12;
constexpr size_t kHeadingNameLength = 70;

// Places the pad's two bars; answers for each whether it is to be seen.
struct Bars_Placed {
    // False also covers a pad without that bar, so the page drawing shows a bar only after it has
    // been placed.
    bool v = false, h = false;
};
// Declared early because the page drawing needs it; the body stands further down with the scroll
// bar routines.
Bars_Placed place_bars(Handle page);

// True for a drawing target of its own and while printing. Scroll bars, erasing the page and
// selection marks belong to the screen and are left out then.
bool elsewhere(Handle page) { return table_drawing_elsewhere(page) || printing_mode() != kNotPrinting; }

void set_text_colour(Handle page, SInt16 colour)
{
    if (colour_screen())
        set_fore_colour_index(UInt32(clamp_colour_index(colour, 1, table_background_colour(table_of(page)))));
    else
        PmForeColor(1);
}

void set_frame_colour(Handle page)
{
    // Index 1 is black, so on a black page the lines change to white to stay visible.
    PmForeColor(colour_screen() && table_background_colour(table_of(page)) == 1 ? 0 : 1);
}

void set_background(Handle page)
{
    if (colour_screen())
        PmBackColor(table_background_colour(table_of(page)));
    else
        PmBackColor(0);
}

void line(SInt16 h1, SInt16 v1, SInt16 h2, SInt16 v2)
{
    MoveTo(h1, v1);
    LineTo(h2, v2);
}

// With time down: column position c shows column first_column + c - 2 and row position r report
// row first_row + r - 2; across the roles swap.
SInt16 column_at(Table_Type &t, SInt16 c, SInt16 r)
{
    // With first column 4, position 1 shows column 3 and position 2 column 4. Position 0 gives no
    // valid index and is sorted out by the callers.
    return table_time_down(t) ? SInt16(table_first_column(t) + c - 2) : SInt16(table_first_row(t) + r - 2);
}
SInt16 report_row_at(Table_Type &t, SInt16 c, SInt16 r)
{
    return table_time_down(t) ? SInt16(table_first_row(t) + r - 2) : SInt16(table_first_column(t) + c - 2);
}

bool cell_selected(Handle page, SInt16 c, SInt16 r)
{
    Table_Type &t = table_of(page);
    const bool down = table_time_down(t);
    const SInt16 variable_position = down ? c : r, time_position = down ? r : c;
    // A cell is marked when either its variable or its report row is selected, so a miss here
    // falls through to the row test. The time labels and their heading follow the time column's
    // flag first.
    if (variable_position >= 1) {
        const SInt16 i = column_at(t, c, r);
        if (i >= 0 && i < table_column_count(t) && table_columns(t) && column_selected(table_column(t, i)))
            return true;
    } else if (table_time_selected(t)) {
        return true;
    }
    if (time_position >= 1 && table_selected_rows(t))
        return bitset_test(report_row_at(t, c, r) + 1, table_selected_rows(t));
    return false;
}

// The time positions (rows with time down) and variable positions that fit.
SInt16 time_positions(Handle page)
{
    // Position 0 is part of the count, so loops run from 1 up to but not including it.
    return table_time_down(table_of(page)) ? visible_table_rows(page) : visible_table_columns(page);
}
SInt16 variable_positions(Handle page)
{
    return table_time_down(table_of(page)) ? visible_table_columns(page) : visible_table_rows(page);
}

void draw_time_label(Handle page, SInt16 position, bool erase)
{
    Table_Type &t = table_of(page);
    // The label stands in column 0 with time down and in row 0 with time across; the report row
    // comes from whichever of the two first values runs along time.
    const SInt16 row = SInt16((table_time_down(t) ? table_first_row(t) : table_first_column(t)) + position - 2);
    char text[kValueTextSize] = "";
    table_time_text(text, page, row);
    set_text_colour(page, table_time_colour(t));
    if (table_time_down(t))
        draw_table_cell_text(page, 0, position, text, kCellRight, erase);
    else
        draw_table_cell_text(page, position, 0, text, kCellRight, erase);
}

void draw_time_heading(Handle page)
{
    Table_Type &t = table_of(page);
    char text[kValueTextSize] = "";
    time_units_text(text, table_time_base(t));
    set_text_colour(page, table_time_colour(t));
    TextFace(Style(table_time_face(t)));
    draw_table_cell_text(page, 0, 0, text, table_time_justify(t));
    // The style goes back to plain because the labels and values drawn later do not set one
    // themselves.
    TextFace(normal);
}

// One time position: its label and each visible column's value (position 0: the headings).
void draw_time_position(Handle page, SInt16 position)
{
    if (position < 0 || position >= time_positions(page))
        return;
    Table_Type &t = table_of(page);
    if (position == 0) {
        draw_time_heading(page);
        // Every column is offered, and the heading routine passes over those scrolled out of view.
        for (SInt16 i = 0; i < table_column_count(table_of(page)); ++i)
            draw_table_variable_heading(page, i);
        return;
    }
    // One position is redrawn on top of its old contents, so its cells are erased first. When the
    // whole page is drawn the background is already clean and the cells are not erased.
    draw_time_label(page, position, true);
    const SInt16 first = table_time_down(t) ? table_first_column(t) : table_first_row(t);
    const SInt16 positions = variable_positions(page);
    for (SInt16 p = 1; p < positions; ++p) {
        const SInt16 i = SInt16(first + p - 2);
        if (i >= 0 && i < table_column_count(table_of(page)))
            draw_table_value_cell(page, i, position, true);
    }
}

void draw_icons(Handle page)
{
    Table_Type &t = table_of(page);
    GrafPtr port = current_port();
    const SInt16 background = table_background_colour(t);
    // The flag takes away the print and clear icons but not the first one. The clear icon also
    // goes when the page asks for it or the document is locked.
    const bool hide = table_report_flags(t) & kReportHideControls;
    draw_sense_icon(port, table_button_rect(page, 2), background);
    if (!hide)
        draw_print_icon(port, table_button_rect(page, 6), background);
    if (!hide && !table_no_clear_icon(t) &&
        !document_lock_forbids(current_parts().book, kAllLockBits))
        draw_clear_icon(port, table_button_rect(page, 7), background);
}

void draw_stamp(Handle page)
{
    Table_Type &t = table_of(page);
    if (table_report_flags(t) & kReportHideControls)
        return;
    char text[64];
    table_stamp_text(text, sizeof text, UInt32(table_run_stamp(t)));
    const Rect p = table_pad_rect(page);
    const SInt16 width = TextWidth(text, 0, SInt16(std::strlen(text)));
    // With label width 60 and a stamp 110 pixels wide the strip grows to 24 + 110 + 10 = 144
    // pixels. On a pad 200 wide it stops at 200 - 86 = 114, and the stamp is cut there instead of
    // running into the icons.
    Rect strip{p.top, p.left, SInt16(p.top + kTableTopStrip), SInt16(p.left + table_label_width(t))};
    // The strip widens to the whole stamp, short of the icons.
    strip.right = std::max<SInt16>(strip.right, SInt16(p.left + kStampLeft + width + 10));
    strip.right = std::min<SInt16>(strip.right, SInt16(p.right - 86));
    RgnHandle saved = NewRgn();
    GetClip(saved);
    RgnHandle clip = NewRgn();
    RectRgn(clip, &strip);
    // The strip is cut with the clip already in force, so the stamp cannot leave the area being
    // drawn. SetClip copies the region, so both regions can be disposed of at the end.
    SectRgn(clip, saved, clip);
    SetClip(clip);
    set_frame_colour(page);
    MoveTo(SInt16(p.left + kStampLeft), SInt16(p.top + kStampBaseline));
    DrawText(text, 0, SInt16(std::strlen(text)));
    SetClip(saved);
    DisposeRgn(clip);
    DisposeRgn(saved);
}

} // namespace

// --- The whole page ---

void draw_table_frame(Handle page)
{
    draw_table_grid(page);
    draw_icons(page);
    // Set again after the icons, so that the stamp does not depend on the colour they leave
    // behind.
    set_frame_colour(page);
    draw_stamp(page);
    draw_time_heading(page);
}

void draw_table_grid(Handle page)
{
    Table_Type &t = table_of(page);
    const Rect p = table_pad_rect(page);
    const SInt16 label = SInt16(p.left + table_label_width(t));
    set_frame_colour(page);
    PenNormal();
    // The heavy lines frame the headings and the label column. The pen hangs down and to the
    // right, so the line at 36 covers pixels 36 and 37; the scrolled area therefore starts at 38.
    PenSize(2, 2);
    line(p.left, SInt16(p.top + 18), SInt16(p.right - 16), SInt16(p.top + 18));
    line(p.left, SInt16(p.top + 36), SInt16(p.right - 16), SInt16(p.top + 36));
    line(label, SInt16(p.top + 18), label, SInt16(p.bottom - 16));
    PenSize(1, 1);
    line(SInt16(p.right - 15), p.top, SInt16(p.right - 15), SInt16(p.top + 36));
    // Carries the top edge of the horizontal scroll bar on under the label column, since the bar
    // itself starts at the label's right edge.
    line(p.left, SInt16(p.bottom - 15), label, SInt16(p.bottom - 15));
    const SInt16 rows = visible_table_rows(page), columns = visible_table_columns(page);
    // Starts at 2 because the heavy lines already close positions 0 and 1. Row 2 has its line at
    // 18 + 36 = 54 below the top, and column 2 one column width right of the label.
    for (SInt16 r = 2; r < rows; ++r) {
        const SInt16 y = SInt16(p.top + 18 + 18 * r);
        line(p.left, y, SInt16(p.right - 16), y);
    }
    for (SInt16 c = 2; c < columns; ++c) {
        const SInt16 x = SInt16(label + (c - 1) * table_column_width(t));
        line(x, SInt16(p.top + 18), x, SInt16(p.bottom - 16));
    }
}

void draw_table_page(Handle page)
{
    if (!page)
        return;
    Handle pad = page_owner(page);
    ControlHandle v = pad ? pad_v_scroll(pad) : nullptr, h = pad ? pad_h_scroll(pad) : nullptr;
    // A pad below the least size shows nothing, so bars left visible from a larger size are hidden
    // before returning.
    if (!table_page_big_enough(page)) {
        if (v && (*v)->contrlVis)
            HideControl(v);
        if (h && (*h)->contrlVis)
            HideControl(h);
        return;
    }
    const bool other_port = elsewhere(page);
    if (!other_port && pad_showing_page(page)) {
        // The bars are placed and given their ranges before they are shown, so that they do not
        // flash up at an old place. One that did not fit stays hidden.
        const Bars_Placed seen = place_bars(page);
        set_table_scroll_ranges(page);
        if (v && seen.v)
            ShowControl(v);
        if (h && seen.h)
            ShowControl(h);
    }
    PenState pen;
    GetPenState(&pen);
    RgnHandle saved = NewRgn();
    GetClip(saved);
    const Rect p = table_pad_rect(page);
    // Keeps all drawing out of the strips at the right and bottom where the scroll bars lie.
    Rect inner{p.top, p.left, SInt16(p.bottom - 14), SInt16(p.right - 14)};
    RgnHandle clip = NewRgn();
    RectRgn(clip, &inner);
    SectRgn(clip, saved, clip);
    SetClip(clip);
    set_background(page);
    // Another port keeps what is already there; only the pad's own area is wiped.
    if (!other_port)
        EraseRect(&inner);
    // The cell routine measures and draws with the font of the port, so it must be set before any
    // cell.
    TextFont(kApplicationFont);
    TextSize(kTableFontSize);
    TextFace(normal);
    draw_table_frame(page);

    Table_Type &t = table_of(page);
    const SInt16 times = time_positions(page);
    const SInt16 first_time = table_time_down(t) ? table_first_row(t) : table_first_column(t);
    for (SInt16 position = 1; position < times; ++position) {
        // With first row 1 and three report rows, positions 1 to 3 are drawn and position 4 stops
        // the loop, since 1 + 4 - 2 = 3.
        if (first_time + position - 2 >= table_row_count(table_of(page)))
            break;
        draw_time_label(page, position, false);
    }
    // Columns out of view are passed over by the two calls, which work out the position
    // themselves.
    for (SInt16 i = 0; i < table_column_count(table_of(page)); ++i) {
        draw_table_variable_heading(page, i);
        for (SInt16 position = 1; position < times; ++position)
            draw_table_value_cell(page, i, position);
    }
    Table_Type &u = table_of(page);
    // A page for several runs that has no run yet shows the name of its variable where the first
    // heading would be. The plain justification keeps the selection mark off it.
    if (table_multi_run(u) && table_column_count(u) == 0) {
        Model_Index ref = table_variable(u);
        if (entity_ref_valid(ref)) {
            Entity_Handle e = entity_handle(static_cast<Simulation_Handle>(ref.container), ref.index);
            char name[kHeadingNameLength + 1] = "";
            if (e && (*e)->name)
                std::snprintf(name, sizeof name, "%s", reinterpret_cast<const char *>(*(*e)->name));
            // Line breaks in the name become spaces so that it stays on one line; the buffer cuts
            // it at 70 characters.
            for (char &ch : name)
                if (ch == '\r' || ch == '\n')
                    ch = ' ';
            set_frame_colour(page);
            if (table_time_down(u))
                draw_table_cell_text(page, 1, 0, name, kCellPlain);
            else
                draw_table_cell_text(page, 0, 1, name, kCellPlain);
        }
    }
    SetClip(saved);
    DisposeRgn(clip);
    DisposeRgn(saved);
    SetPenState(&pen);
    // Leaves the port with black on white, whatever colours the page used.
    PmForeColor(1);
    PmBackColor(0);
    adjust_edit_menus(true);
}

void draw_table_page_at(Handle page, const Rect &pad)
{
    if (!page)
        return;
    // The rectangle holds for this one drawing: it is handed over by address and taken back before
    // the caller's rectangle can go away.
    set_table_draw_target(page, &pad);
    draw_table_page(page);
    set_table_draw_target(page, nullptr);
}

// --- Cells ---

bool table_cell_rect(Handle page, SInt16 c, SInt16 r, Rect *cell)
{
    SInt16 left, right, top, bottom;
    table_column_span(page, c, &left, &right);
    table_row_span(page, r, &top, &bottom);
    const Rect p = table_pad_rect(page);
    const Rect span{top, left, bottom, right};
    const Rect inner{p.top, p.left, SInt16(p.bottom - kTableScrollBar), SInt16(p.right - kTableScrollBar)};
    // The cell is cut to the pad without its scroll bars. A cell wholly outside answers false, and
    // the caller then draws nothing.
    if (!SectRect(&span, &inner, cell))
        return false;
    // On screen a cell counts only where the window shows it; drawn off screen or into another port, the whole pad.
    if (elsewhere(page) || !page_owner(page))
        return true;
    WindowPtr w = pad_window(page_owner(page));
    // The visible region says something about this drawing only when the window is the current
    // port; otherwise the cell counts as seen.
    if (!w || current_port() != reinterpret_cast<GrafPtr>(w) || !w->visRgn)
        return true;
    return RectInRgn(cell, w->visRgn);
}

// Needs the font, style and text colour set in the port. The clip is narrowed to the cell and put
// back at the end, so long text is cut at the cell's edge.
void draw_table_cell_text(Handle page, SInt16 c, SInt16 r, const char *text, SInt16 justification, bool erase)
{
    Rect cell;
    if (!table_cell_rect(page, c, r, &cell))
        return;
    RgnHandle saved = NewRgn();
    GetClip(saved);
    RgnHandle clip = NewRgn();
    RectRgn(clip, &cell);
    SectRgn(clip, saved, clip);
    SetClip(clip);
    if (erase) {
        Rect inside = cell;
        // The inset keeps the grid lines around the cell from being wiped with the old text.
        InsetRect(&inside, 2, 1);
        set_background(page);
        EraseRect(&inside);
    }
    const SInt16 n = SInt16(std::strlen(text));
    const SInt16 width = TextWidth(text, 0, n);
    SInt16 x;
    // In a cell from 100 to 160, text 20 wide starts at 137 on the right, 120 in the centre and
    // 103 on the left. Text too wide for a right-aligned cell loses its beginning.
    if (justification == kCellRight)
        x = SInt16(cell.right - width - 3);
    else if (justification == kCellCentre)
        x = SInt16((cell.left + cell.right - width) / 2);
    else
        x = SInt16(cell.left + 3);
    if (c == 1 && r == 0)
        --x;
    MoveTo(x, SInt16(cell.bottom - 6));
    DrawText(text, 0, n);
    // Marking comes last, over the finished text, and only on screen. The mark starts 2 pixels in
    // from the top and left to stay clear of the lines.
    if (!elsewhere(page) && justification != kCellPlain && cell_selected(page, c, r)) {
        Rect mark = cell;
        mark.top = SInt16(mark.top + 2);
        mark.left = SInt16(mark.left + 2);
        highlight_table_rect(page, mark);
    }
    SetClip(saved);
    DisposeRgn(clip);
    DisposeRgn(saved);
}

SInt16 visible_table_rows(Handle page)
{
    const Rect p = table_pad_rect(page);
    // The heading row is included in the result. If a line is 18 pixels high, a pad 142 high gives
    // 108 / 18 + 1 = 7, the headings and six report rows.
    return SInt16((p.bottom - p.top - 34) / kTableLineHeight + 1);
}

SInt16 visible_table_columns(Handle page)
{
    Table_Type &t = table_of(page);
    const Rect p = table_pad_rect(page);
    const SInt32 width = p.right - p.left;
    // Too narrow a pad leaves just the label column, and a column width of zero or less would
    // otherwise reach the division below.
    if (width - 16 < table_label_width(t) || table_column_width(t) <= 0)
        return 1;
    // Counts the label column and a last column that is cut off. A pad 316 wide with label 60 and
    // columns of 70 gives 240 / 70 + 2 = 5: the label, three whole columns and a part of the
    // fourth.
    return SInt16((width - 16 - table_label_width(t)) / table_column_width(t) + 2);
}

void draw_table_variable_heading(Handle page, SInt16 column)
{
    Table_Type &t = table_of(page);
    if (column < 0 || column >= table_column_count(t) || !table_columns(t))
        return;
    const bool down = table_time_down(t);
    // With first column 3, column 2 stands at position 1, while column 1 gives 0, is scrolled out
    // to the left and is not drawn.
    const SInt16 position = SInt16(column - (down ? table_first_column(t) : table_first_row(t)) + 2);
    if (position < 1 || position >= variable_positions(page))
        return;
    char text[kValueTextSize] = "";
    // A column without a title still gets its cell drawn with empty text, so its heading can show
    // the selection mark.
    if (!table_column_title(text, page, column))
        text[0] = 0;
    Table_Var_Type &c = table_column(table_of(page), column);
    set_text_colour(page, column_colour(c));
    TextFace(Style(column_face(c)));
    if (down)
        draw_table_cell_text(page, position, 0, text, column_justify(c));
    else
        draw_table_cell_text(page, 0, position, text, column_justify(c));
    TextFace(normal);
}

void draw_table_value_cell(Handle page, SInt16 column, SInt16 time_position, bool erase)
{
    Table_Type &t = table_of(page);
    if (column < 0 || column >= table_column_count(t) || !table_columns(t))
        return;
    const bool down = table_time_down(t);
    const SInt16 position = SInt16(column - (down ? table_first_column(t) : table_first_row(t)) + 2);
    // Both directions are checked here, so callers may pass any column and time position without
    // testing what is in view.
    if (position < 1 || position >= variable_positions(page) || time_position < 1 ||
        time_position >= time_positions(page))
        return;
    const SInt16 row = SInt16((down ? table_first_row(t) : table_first_column(t)) + time_position - 2);
    if (row < 0)
        return;
    char text[kValueTextSize] = "";
    // Without a text the cell is left as it is, with neither erasing nor a selection mark.
    if (!table_cell_text(text, page, column, row))
        return;
    set_text_colour(page, column_colour(table_column(table_of(page), column)));
    if (down)
        draw_table_cell_text(page, position, time_position, text, kCellRight, erase);
    else
        draw_table_cell_text(page, time_position, position, text, kCellRight, erase);
}

// Both entries share one routine, which finds out from the page whether a time position is a row
// or a column.
void draw_table_time_row(Handle page, SInt16 position) { draw_time_position(page, position); }

void draw_table_time_column(Handle page, SInt16 position) { draw_time_position(page, position); }

void table_stamp_text(char *text, Size size, UInt32 seconds)
{
    // The stamp counts seconds from 1904, the system clock's epoch.
    const std::time_t t = std::time_t(static_cast<long long>(seconds) - 2082844800LL);
    std::tm when{};
    gmtime_r(&t, &when);
    char date[32], time[32];
    std::strftime(date, sizeof date, "%m/%d/%Y", &when);
    std::strftime(time, sizeof time, "%H:%M", &when);
    std::snprintf(text, size_t(size), "%s   %s", date, time);
}

// --- Scroll bars, size and colours ---

namespace {

// A pad embedded in a drawing window keeps its bars within the window's content: a bar cut shorter than 25 pixels
// there, or out of the window's visible region, is hidden and only its frame drawn.
Bars_Placed place_bars(Handle page)
{
    // Both answers start as false, so a page without an owner, or a pad lacking a bar, never has
    // one shown.
    Bars_Placed seen;
    if (!page)
        return seen;
    Table_Type &t = table_of(page);
    // A negative label width is replaced in the page record itself, since the horizontal bar and
    // the grid are both measured from it.
    if (table_label_width(t) < 0)
        table_label_width(t) = 60;
    Handle pad = page_owner(page);
    if (!pad)
        return seen;
    const Rect p = pad_window_rect(pad);
    const SInt16 lw = table_label_width(table_of(page));
    // Stays null for a pad with a window of its own, and the cutting to the window's content below
    // is then skipped.
    WindowPtr window = pad_is_embedded(pad) ? pad_window(pad) : nullptr;
    // A bar moved or sized is erased and invalidated: only one out of place is touched, or each
    // drawing of the page would ask for the next.
    auto place = [window](ControlHandle bar, Rect r, bool vertical) {
        if (window) {
            const Rect content = diagram_content_rect(reinterpret_cast<GrafPtr>(window));
            SectRect(&r, &content, &r);
            const SInt32 length = vertical ? r.bottom - r.top : r.right - r.left;
            // The length is measured after cutting the bar to the content. A bar 100 long with 20
            // left inside is hidden, and a frame is drawn around those 20 pixels.
            if (length < 25 || !window->visRgn || !RectInRgn(&r, window->visRgn)) {
                if ((*bar)->contrlVis)
                    HideControl(bar);
                if (r.bottom > r.top && r.right > r.left) {
                    Port_Keeper keep(reinterpret_cast<GrafPtr>(window));
                    PenNormal();
                    FrameRect(&r);
                }
                return false;
            }
        }
        const Rect was = (*bar)->contrlRect;
        if (was.left != r.left || was.top != r.top)
            MoveControl(bar, r.left, r.top);
        if (was.right - was.left != r.right - r.left || was.bottom - was.top != r.bottom - r.top)
            SizeControl(bar, SInt16(r.right - r.left), SInt16(r.bottom - r.top));
        return true;
    };
    // The larger of the two bottoms keeps the height from going negative on a very low pad; the
    // width of the other bar is guarded the same way.
    if (ControlHandle v = pad_v_scroll(pad))
        seen.v = place(v, Rect{SInt16(p.top + 18), SInt16(p.right - 15), SInt16(std::max(p.top + 18, p.bottom - 14)), SInt16(p.right + 1)}, true);
    if (ControlHandle h = pad_h_scroll(pad))
        seen.h = place(h, Rect{SInt16(p.bottom - 15), SInt16(p.left + lw), SInt16(p.bottom + 1), SInt16(std::max(p.left + lw, p.right - 14))}, false);
    return seen;
}

} // namespace

void place_table_scroll_bars(Handle page) { place_bars(page); }

void inval_table_page(Handle page)
{
    if (!page || !page_owner(page))
        return;
    place_table_scroll_bars(page);
    WindowPtr w = pad_window(page_owner(page));
    if (!w)
        return;
    // Only the strip at the top is asked to be redrawn, not the values below it.
    const Rect p = pad_window_rect(page_owner(page));
    const Rect strip{p.top, p.left, SInt16(p.top + kTableTopStrip), p.right};
    Port_Keeper keep(reinterpret_cast<GrafPtr>(w));
    InvalRect(&strip);
}

bool table_page_big_enough(Handle page)
{
    const Rect p = table_pad_rect(page);
    return p.right - p.left >= table_min_width(page) && p.bottom - p.top >= kTableMinHeight;
}

void grow_table_window(Handle page, WindowPtr window, Point where)
{
    if (!page || !window)
        return;
    // GrowWindow reads this rectangle as limits, not as a place: top and left are the least height
    // and width, bottom and right the greatest.
    const Rect limits{kTableMinHeight, table_min_width(page), kTableMaxSize, kTableMaxSize};
    const long size = GrowWindow(window, where, &limits);
    if (size == 0)
        return;
    Port_Keeper keep(reinterpret_cast<GrafPtr>(window));
    // Copied before the window changes size, because the strips invalidated below are where the
    // bars lay at the old size.
    const Rect before = window->portRect;
    // The low word of the answer is the new width and the high word the new height. Zero, caught
    // above, means the size did not change.
    SizeWindow(window, SInt16(size & 0xFFFF), SInt16((size >> 16) & 0xFFFF), true);
    const Rect right{before.top, SInt16(before.right - 15), before.bottom, before.right};
    const Rect bottom{SInt16(before.bottom - 16), before.left, before.bottom, before.right};
    InvalRect(&right);
    InvalRect(&bottom);
    place_table_scroll_bars(page);
}

void set_table_column_colour(Handle page, SInt16 column, SInt16 colour)
{
    if (!page)
        return;
    Table_Type &t = table_of(page);
    // Any negative index means the time column, so callers have to sort out -2 for nothing first,
    // as the paint tool does. An index past the end changes nothing.
    SInt16 *slot = column < 0 ? &table_time_colour(t)
                   : column < table_column_count(t) && table_columns(t) ? &column_colour(table_column(t, column))
                                                                        : nullptr;
    if (!slot || *slot == colour)
        return;
    *slot = colour;
    if (page_owner(page))
        inval_pad(page_owner(page), false);
    svc_mark_changed();
}

// --- Scrolling along time ---

void scroll_table_time_axis(Handle page, SInt16 first)
{
    if (!page)
        return;
    Table_Type &t = table_of(page);
    const bool down = table_time_down(t);
    SInt16 &slot = down ? table_first_row(t) : table_first_column(t);
    // Rows and columns along time count from 1 here, so a smaller value is raised before the
    // distance is worked out.
    first = std::max<SInt16>(first, 1);
    const SInt16 delta = SInt16(first - slot);
    if (delta == 0)
        return;
    Handle pad = page_owner(page);
    if (ControlHandle bar = pad ? (down ? pad_v_scroll(pad) : pad_h_scroll(pad)) : nullptr)
        SetCtlValue(bar, first);
    // When the page is not on screen the new start is stored and the next drawing picks it up.
    if (!pad_showing_page(page) || !table_page_big_enough(page)) {
        slot = first;
        return;
    }
    Port_Keeper keep(reinterpret_cast<GrafPtr>(pad_window(pad)));
    // The shift stores the new start itself, also when it answers false, so the full redraw asked
    // for here already uses it.
    if (!shift_table_time_axis(page, delta))
        inval_pad(pad, false);
}

bool shift_table_time_axis(Handle page, SInt16 delta)
{
    Table_Type &t = table_of(page);
    const bool down = table_time_down(t);
    SInt16 &slot = down ? table_first_row(t) : table_first_column(t);
    // The distance is added here, so the caller must not have stored the new start already. It
    // should also not lead below 1, since the pixels are moved by the full distance;
    // scroll_table_time_axis sees to that.
    slot = std::max<SInt16>(SInt16(slot + delta), 1);
    const SInt16 first = slot;
    const Rect p = table_pad_rect(page);
    Rect area;
    SInt16 positions;
    SInt32 step;
    if (down) {
        // Starts below the headings with time down and right of the label column with time across,
        // so these stand still. The time labels lie inside and move along with the values.
        area = Rect{SInt16(p.top + 38), p.left, SInt16(p.bottom - 16), SInt16(p.right - 16)};
        positions = visible_table_rows(page);
        step = kTableLineHeight;
    } else {
        area = Rect{SInt16(p.top + 18), SInt16(p.left + table_label_width(t) + 2), SInt16(p.bottom - 16),
                    SInt16(p.right - 16)};
        positions = visible_table_columns(page);
        step = table_column_width(t);
    }
    const SInt32 shown = positions - 1;
    // With 7 positions, 6 of them along time, a move by 6 or more leaves no pixels to keep, and
    // the caller has to redraw everything.
    if (delta >= shown || -delta >= shown || area.bottom <= area.top || area.right <= area.left)
        return false;
    RgnHandle exposed = NewRgn();
    // The pixels go against the scroll direction, and ScrollRect returns the uncovered part as a
    // region.
    if (down)
        ScrollRect(&area, 0, SInt16(-delta * step), exposed);
    else
        ScrollRect(&area, SInt16(-delta * step), 0, exposed);
    RgnHandle saved = NewRgn();
    GetClip(saved);
    RgnHandle clip = NewRgn();
    // Clipping to the uncovered part lets the grid be drawn whole below without going over pixels
    // that were moved.
    SectRgn(exposed, saved, clip);
    SetClip(clip);
    PenState pen;
    GetPenState(&pen);
    TextFont(kApplicationFont);
    TextSize(kTableFontSize);
    TextFace(normal);
    set_background(page);
    EraseRgn(clip);
    draw_table_grid(page);
    // With 7 positions, a move by 2 draws 4 to 6 and one by -2 draws 1 to 3. That is one more than
    // was uncovered, for a cell that is only partly in view, and the clip hides the rest of it.
    const SInt16 from = delta > 0 ? SInt16(positions - delta - 1) : SInt16(1);
    const SInt16 to = delta > 0 ? SInt16(positions - 1) : SInt16(1 - delta);
    const SInt16 first_variable = down ? table_first_column(t) : table_first_row(t);
    for (SInt16 position = std::max<SInt16>(from, 1); position <= to && position < positions; ++position) {
        if (SInt32(first) + position - 2 >= table_row_count(table_of(page)))
            break;
        // The uncovered part was erased in one go above, so labels and values need no erasing of
        // their own.
        draw_time_label(page, position, false);
        for (SInt16 v = 1; v < variable_positions(page); ++v) {
            const SInt16 i = SInt16(first_variable + v - 2);
            if (i >= 0 && i < table_column_count(table_of(page)))
                draw_table_value_cell(page, i, position);
        }
    }
    SetPenState(&pen);
    PmForeColor(1);
    PmBackColor(0);
    // The old clip goes back before its copy and the other regions are disposed of.
    SetClip(saved);
    DisposeRgn(clip);
    DisposeRgn(saved);
    DisposeRgn(exposed);
    return true;
}
