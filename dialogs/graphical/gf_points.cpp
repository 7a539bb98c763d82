// The point list of the graphical-function page.
//
// Sections: the list and its cells; selection and the cell editor; the point count; text
// exchange (copy, paste, link updates).
#include "dialogs/graphical/gf_points.h"

#include "dialogs/definition/field_numbers.h"
#include "dialogs/graphical/gf_fields.h"
#include "dialogs/graphical/gf_graph.h"
#include "dialogs/graphical/gf_page_state.h"
#include "dialogs/graphical/gf_table.h"
#include "dialogs/kit/field_utilities.h"
#include "shell/links/client_links.h"
#include "shell/links/link_target.h"
#include "store/model/array_elements.h"
#include "store/model/entity.h"
#include "store/services/shell_services.h"
#include "toolbox/events/events.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

Gf_Page &P() { return gf_page(); }

constexpr SInt16 kPastedTooManyItem = 104; // list 2001: the values do not match the rows

// Returns a row's raw text, both halves with the tab between them. A missing list or a row outside
// its bounds gives an empty text, so the callers need no range check of their own.
std::string cell_data(SInt16 row)
{
    const Gf_Page &p = P();
    if (!p.list || row < 0 || row >= (**p.list).dataBounds.bottom)
        return std::string();
    char buffer[512];
    // LGetCell takes the room in the buffer through `length` and puts the number of bytes copied
    // back into it, so a cell's text is read only up to 512 bytes.
    SInt16 length = sizeof buffer;
    LGetCell(buffer, &length, Cell{row, 0}, p.list);
    return std::string(buffer, size_t(std::max<SInt16>(length, 0)));
}

// Both columns live in one list cell: an input 10 and an output 2.5 are stored as "10", a tab and
// "2.5". Readers split at the first tab, so the input must not contain one. The caller must know
// that the list exists.
void set_row(SInt16 row, const std::string &input, const std::string &output)
{
    const std::string data = input + "\t" + output;
    LSetCell(data.data(), SInt16(data.size()), Cell{row, 0}, P().list);
}

// Needs a list, and at least p.count entries in both p.inputs and p.outputs, so it runs after the
// arrays and the row count have been brought in line.
void fill_rows()
{
    Gf_Page &p = P();
    for (SInt16 i = 0; i < p.count; ++i)
        set_row(i, gf_number_text(p.inputs[size_t(i)]), gf_number_text(p.outputs[size_t(i)]));
}

void deselect_all()
{
    Gf_Page &p = P();
    if (!p.list)
        return;
    // The rows are collected before the first one is cleared, so the search for selected cells
    // does not run over a selection that is changing.
    for (SInt16 row : gf_selected_rows())
        LSetSelect(false, Cell{row, 0}, p.list);
}

void inval_list()
{
    // The negative inset widens the box by 2 pixels on each side, so the outline itself is redrawn
    // along with the rows.
    Rect r = gf_item_box(kGfListOutline);
    InsetRect(&r, -2, -2);
    InvalRect(&r);
}

void deactivate_cell_editor()
{
    Gf_Page &p = P();
    if (TEHandle te = dialog_item_edit_record(p.dialog, kGfCell))
        TEDeactivate(te);
}

} // namespace

// --- The list and its cells ---

void build_gf_point_list()
{
    Gf_Page &p = P();
    // An earlier list goes first, so a second call replaces the list instead of leaking it.
    dispose_gf_point_list();
    const Rect view = gf_item_box(kGfList);
    const Rect bounds{0, 0, p.count, 1};
    // A cell takes the whole width of the item, as the list has a single column. The two visible
    // columns are drawn inside it by Graphical_List_Def.
    const Point cell_size{kGfRowHeight, SInt16(view.right - view.left)};
    // The list starts with drawing off, so filling the rows paints nothing until LDoDraw turns it
    // on. It gets no scroll bars of its own, because the page's bar moves it.
    p.list = LNew(&view, &bounds, cell_size, kGfListDefinition, p.dialog, false, false, false, false);
    if (!p.list)
        return;
    (**p.list).selFlags = SInt8(lExtendDrag | lNoRect | lUseSense);
    fill_rows();
    LDoDraw(true, p.list);
    gf_update_scroll_bar();
}

void dispose_gf_point_list()
{
    Gf_Page &p = P();
    if (p.list)
        LDispose(p.list);
    // The null pointer is what the other functions test before they touch the list, and it makes a
    // second disposal do nothing.
    p.list = nullptr;
}

void set_gf_cell_text(const std::string &text, Cell cell)
{
    Gf_Page &p = P();
    if (!p.list || cell.v < 0 || cell.v >= (**p.list).dataBounds.bottom)
        return;
    if (text.empty()) {
        LSetCell("", 0, Cell{cell.v, 0}, p.list);
        return;
    }
    // Only the half named by cell.h changes. With a row of "10", tab, "5", the text "7" for column
    // 1 leaves "10", tab, "7". A cell without a tab counts as an input alone, and that input is
    // kept when an output is written to it.
    const std::string data = cell_data(cell.v);
    const size_t tab = data.find('\t');
    std::string input = tab == std::string::npos ? std::string() : data.substr(0, tab);
    std::string output = tab == std::string::npos ? std::string() : data.substr(tab + 1);
    if (tab == std::string::npos && !data.empty())
        input = data;
    (cell.h == 1 ? output : input) = text;
    set_row(cell.v, input, output);
}

std::string get_gf_cell_text(Cell cell)
{
    // Follows the same rule as set_gf_cell_text: text without a tab belongs to the input, and the
    // output is then empty. A row outside the list also reads as empty.
    const std::string data = cell_data(cell.v);
    const size_t tab = data.find('\t');
    if (tab == std::string::npos)
        return cell.h == 1 ? std::string() : data;
    return cell.h == 1 ? data.substr(tab + 1) : data.substr(0, tab);
}

void Graphical_List_Def(SInt16 message, Boolean selected, Rect *cell_rect, Cell cell, SInt16, SInt16, ListHandle list)
{
    // The List Manager calls this for every message to the list, but only drawing and highlighting
    // need work here; the cells hold plain text with nothing to set up or release.
    if (message != lDrawMsg && message != lHiliteMsg)
        return;
    // The list's top row lies on the outline's top line, which neither erasing nor highlighting
    // a cell may take away.
    const SInt16 below_outline = SInt16(gf_item_box(kGfListOutline).top + 1);
    Rect hilite = *cell_rect;
    // The output column starts at half of the width less 16. In a cell from 0 to 200 it begins at
    // 92, and the divider is drawn at 91. Only this right part is inverted, so a selected row
    // shows as a selected output.
    hilite.left = SInt16(cell_rect->left + (cell_rect->right - cell_rect->left - 16) / 2);
    hilite.top = std::max(hilite.top, below_outline);
    // Inverting the same rectangle twice restores it, so one call serves both for selecting and
    // for deselecting.
    if (message == lHiliteMsg) {
        InvertRect(&hilite);
        return;
    }
    const Rect item = gf_item_box(kGfList);
    Rect erase = *cell_rect;
    erase.top = std::max(erase.top, below_outline);
    // The last row also clears the space below it down to the end of the item, which removes rows
    // left on the screen after the table has become shorter.
    if (cell.v == (**list).dataBounds.bottom - 1)
        erase.bottom = std::max(erase.bottom, item.bottom);
    EraseRect(&erase);
    const std::string input = get_gf_cell_text(Cell{cell.v, 0});
    const std::string output = get_gf_cell_text(Cell{cell.v, 1});
    TextFont(0);
    TextSize(12);
    // Each text stays in its own column: a wide input is cut at the divider rather than run
    // into the output beside it.
    RgnHandle saved = NewRgn();
    GetClip(saved);
    auto draw_in_column = [&](const std::string &text, SInt16 x, Rect column) {
        RgnHandle clip = NewRgn();
        RectRgn(clip, &column);
        // The column is cut with the clip that was already in force, so drawing a cell can't reach
        // outside the area the caller allowed.
        SectRgn(clip, saved, clip);
        SetClip(clip);
        MoveTo(x, SInt16(cell_rect->bottom - 3));
        DrawText(text.data(), 0, SInt16(text.size()));
        SetClip(saved);
        DisposeRgn(clip);
    };
    draw_in_column(input, SInt16(cell_rect->left + 3),
                   Rect{cell_rect->top, cell_rect->left, cell_rect->bottom, SInt16(hilite.left - 1)});
    MoveTo(SInt16(hilite.left - 1), cell_rect->top);
    // In the last row the line runs on through the extra erased space, as the erase has just
    // removed the divider there.
    LineTo(SInt16(hilite.left - 1), SInt16(std::max(cell_rect->bottom, erase.bottom) - 1));
    draw_in_column(output, SInt16(hilite.left + 4), Rect{cell_rect->top, hilite.left, cell_rect->bottom, cell_rect->right});
    DisposeRgn(saved);
    // The inversion comes last, since the erase and the text would otherwise be drawn over it.
    if (selected)
        InvertRect(&hilite);
}

void draw_gf_table_frame(DialogPtr, SInt16)
{
    Gf_Page &p = P();
    if (!p.dialog)
        return;
    Rect list = gf_item_box(kGfList);
    InsetRect(&list, -1, -1);
    // The box was widened by 1 on both sides, so 18 here matches the 16 in Graphical_List_Def. For
    // an item from 0 to 200 the box runs from -1 to 201, and both places put the divider at 91.
    // Change the two together.
    const SInt16 divider = SInt16(list.left + (list.right - list.left - 18) / 2);
    MoveTo(divider, list.top);
    LineTo(divider, SInt16(list.bottom - 3));
    if (p.list)
        LUpdate(nullptr, p.list);
    // The frame is drawn after the rows, so their drawing can't cover it.
    Rect outline = gf_item_box(kGfListOutline);
    FrameRect(&outline);
    Rect output = gf_item_box(kGfOutputTitle);
    InsetRect(&output, -1, -1);
    output.left = SInt16(output.left - 8);
    output.right = SInt16(output.right + 1);
    output.bottom = SInt16(output.bottom + 1);
    FrameRect(&output);
    Rect input = gf_item_box(kGfInputTitle);
    InsetRect(&input, -1, -1);
    input.right = SInt16(input.right - 8);
    input.bottom = SInt16(input.bottom + 1);
    FrameRect(&input);
}

SInt16 gf_list_top_row()
{
    const Gf_Page &p = P();
    return p.list ? (**p.list).visible.top : 0;
}

void gf_list_scroll_rows(SInt16 rows)
{
    Gf_Page &p = P();
    if (p.list && rows)
        LScroll(0, rows, p.list);
}

// LScroll moves by a distance, so the target is turned into one: with row 5 on top, a scroll to
// row 0 moves by -5. A distance of 0 does nothing.
void gf_list_scroll_to(SInt16 row) { gf_list_scroll_rows(SInt16(row - gf_list_top_row())); }

void gf_graph_follows_list()
{
    Gf_Page &p = P();
    const SInt16 top = gf_list_top_row();
    // The bar's value is the last position that was matched to the list. When it equals the top
    // row there is nothing to follow, and this can be called on each click at no cost.
    if (!p.scroll_bar || GetCtlValue(p.scroll_bar) == top || GetCtlValue(p.scroll_bar) < 0 || top < 0)
        return;
    scroll_gf_view(SInt16(p.first_visible - top));
    // The bar takes p.first_visible as it stands after scroll_gf_view, not the list's own top row.
    SetCtlValue(p.scroll_bar, p.first_visible);
}

void gf_rewrite_input_cells()
{
    Gf_Page &p = P();
    // The outputs are left as shown, including any text that a paste put in as it was written.
    for (SInt16 i = 0; i < p.count; ++i)
        set_gf_cell_text(gf_number_text(p.inputs[size_t(i)]), Cell{i, 0});
}

std::vector<SInt16> gf_selected_rows()
{
    const Gf_Page &p = P();
    std::vector<SInt16> rows;
    if (!p.list)
        return rows;
    Cell c{0, 0};
    // LGetSelect searches from `c` onward and puts the cell it finds back into `c`. Going on one
    // row below each hit gives every selected row once, in ascending order, which the pasting code
    // relies on.
    while (c.v < (**p.list).dataBounds.bottom && LGetSelect(true, &c, p.list)) {
        rows.push_back(c.v);
        c = Cell{SInt16(c.v + 1), 0};
    }
    return rows;
}

// --- Selection and the cell editor ---

void gf_list_click(const EventRecord &event)
{
    Gf_Page &p = P();
    if (!p.list)
        return;
    gf_graph_follows_list();
    // The values of a linked table are not edited by hand. A click selects the whole output
    // column, and a double click with the Option key shows a message about the link.
    if (gf_table_linked()) {
        if (!p.cell_editing)
            select_all_gf_outputs();
        const bool double_click = event.when - p.last_click_time <= GetDblTime();
        p.last_click_time = event.when;
        if (double_click && (event.modifiers & optionKey))
            show_message_alert(741, gf_list_string(kGfLinkMessages, 5).c_str());
        return;
    }
    p.last_click_time = event.when;
    // The field being left is settled before LClick changes the selection. commit_gf_cell_value
    // writes to the rows selected at that moment, so a later commit would put the typed value into
    // the rows just clicked. A refused value leaves the selection alone.
    if (!commit_gf_focus_field()) {
        gf_select_focus_text();
        return;
    }
    // Kept because a click on the last row of a step graph is undone below, and the focus then has
    // to go back where it was.
    const SInt16 previous_focus = p.focus;
    p.focus = 0;
    LClick(event.where, event.modifiers, p.list); // the page's event record holds local points
    const std::vector<SInt16> rows = gf_selected_rows();
    // With no row selected there is nothing for the cell editor to edit, so it is emptied and the
    // focus moves to the input minimum.
    if (rows.empty()) {
        gf_set_field(kGfCell, "");
        deactivate_cell_editor();
        p.cell_editing = false;
        p.focus = kGfInputMin;
        SelIText(p.dialog, kGfInputMin, 0, 32767);
        return;
    }
    set_link_target_code(10);
    p.cell_editing = true;
    // With several rows the editor starts empty, as they may hold different values. A number typed
    // now is written to all of them by commit_gf_cell_value.
    if (rows.size() > 1) {
        gf_set_field(kGfCell, "");
        p.focus = kGfCell;
        SelIText(p.dialog, kGfCell, 0, 32767);
        p.edited_cell = Cell{rows[0], 1};
        // The whole output column selected: a link pasted now feeds the table.
        if (SInt16(rows.size()) == p.count)
            set_link_target(p.dialog, kLinkToGraph, p.shown_entity);
        return;
    }
    const SInt16 r = rows[0];
    // In a step graph the last output repeats the one before it, so its row can't be edited. With
    // 11 points that is row 10; its selection is taken back, and the focus returns to the earlier
    // field, or to the input maximum if that was the cell editor or none.
    if (p.step && r == p.count - 1) {
        gf_message(38);
        LSetSelect(false, Cell{r, 0}, p.list);
        p.cell_editing = false;
        gf_set_field(kGfCell, "");
        p.focus = previous_focus == kGfCell || previous_focus == 0 ? SInt16(kGfInputMax) : previous_focus;
        gf_select_focus_text();
        return;
    }
    p.edited_cell = Cell{r, 1};
    p.previous_edited_cell = p.edited_cell;
    gf_set_field(kGfCell, get_gf_cell_text(Cell{r, 1}));
    p.focus = kGfCell;
}

void select_all_gf_outputs()
{
    Gf_Page &p = P();
    // Set before the test for a list, so a link can be aimed at this table even while no list
    // exists.
    set_link_target(p.dialog, kLinkToGraph, p.shown_entity);
    if (!p.list)
        return;
    // On a linked table a value still being typed must be accepted first; if it is refused, the
    // selection stays as it was.
    if (gf_table_linked()) {
        if (!commit_gf_focus_field())
            return;
        draw_gf_table_frame(p.dialog, kGfList);
        deactivate_cell_editor();
    }
    for (SInt16 i = 0; i < p.count; ++i)
        LSetSelect(true, Cell{i, 0}, p.list);
    LUpdate(nullptr, p.list);
    p.focus = 0;
    // This also tells gf_list_click that the column is already selected, so another click on a
    // linked table does not select it again.
    p.cell_editing = true;
    p.edited_cell = Cell{0, 1};
}

void close_gf_cell_editor(bool)
{
    Gf_Page &p = P();
    set_link_target_code(10);
    // Without an open editor the selection and the fields stay as they are, and only the list is
    // marked for redrawing.
    if (p.cell_editing) {
        gf_set_field(kGfCell, "");
        p.focus = kGfNoField;
        SelIText(p.dialog, kGfNoField, 0, 0);
        draw_gf_table_frame(p.dialog, kGfList);
        deselect_all();
        p.cell_editing = false;
    }
    inval_list();
}

void move_gf_cell_editor_down()
{
    Gf_Page &p = P();
    if (gf_table_linked() || !p.list)
        return;
    const SInt16 next = SInt16(p.edited_cell.v + 1);
    // The editor stops at the last row and does not wrap to the top.
    if (next >= p.count)
        return;
    LSetSelect(false, Cell{p.edited_cell.v, 0}, p.list);
    // Rows p.first_visible to p.first_visible + 12 count as in view. With row 0 on top, moving to
    // row 12 scrolls nothing and moving to row 13 scrolls by one.
    if (next > p.first_visible + 12)
        gf_scroll_points(-1);
    LSetSelect(true, Cell{next, 0}, p.list);
    p.previous_edited_cell = p.edited_cell;
    p.edited_cell = Cell{next, 1};
    gf_set_field(kGfCell, get_gf_cell_text(Cell{next, 1}));
    p.focus = kGfCell;
}

bool commit_gf_cell_value()
{
    Gf_Page &p = P();
    p.rows_changed = 0;
    const std::string text = gf_field(kGfCell);
    const SInt16 check = check_number_text(text.c_str());
    // A check of -1 means there is no number to store, so the rows keep their values and the
    // caller may go on. A check of 0 is a refusal, which keeps the user in the editor with the
    // text selected.
    if (check == -1)
        return true;
    if (check == 0) {
        gf_message(14);
        SelIText(p.dialog, kGfCell, 0, 32767);
        return false;
    }
    const double value = std::strtod(text.c_str(), nullptr);
    const std::string shown = gf_number_text(value);
    const SInt32 pixel = gf_y_pixel(value);
    bool moved = false;
    const std::vector<SInt16> rows = gf_selected_rows();
    // The list gets the rounded text while p.outputs keeps the full value. `moved` becomes true
    // only if a point lands on another pixel, so a change too small to see updates the table
    // without redrawing the graph.
    auto write = [&](SInt16 i) {
        set_gf_cell_text(shown, Cell{i, 1});
        p.outputs[size_t(i)] = value;
        moved = moved || p.y_pixels[size_t(i)] != pixel;
        p.y_pixels[size_t(i)] = pixel;
    };
    for (SInt16 i : rows) {
        write(i);
        ++p.rows_changed;
        // Keeps a step graph's last output equal to the one before it. With 5 points, writing row
        // 3 also writes row 4; p.rows_changed does not count that extra row.
        if (p.step && i == p.count - 2)
            write(SInt16(i + 1));
    }
    if (p.list)
        LUpdate(nullptr, p.list);
    if (moved)
        redraw_gf_graph();
    p.changed = true;
    if (!rows.empty())
        p.edited_cell = p.previous_edited_cell = Cell{rows[0], 1};
    return true;
}

// --- The point count ---

bool commit_gf_point_count()
{
    Gf_Page &p = P();
    const std::string text = gf_field(kGfCount);
    // Every refusal shows its message, selects the text in the field and returns false, so each
    // check below can end with a single return.
    auto refuse = [&](SInt16 message) {
        gf_message(message);
        SelIText(p.dialog, kGfCount, 0, 32767);
        return false;
    };
    const char *start = skip_blanks(text.c_str());
    if (!*start)
        return refuse(28);
    if (check_integer_text(text.c_str(), 0) != 1)
        return refuse(14); // blanks only around the digits: "1 2" is not a count
    const long wanted = std::strtol(start, nullptr, 10);
    // An unchanged count is accepted before the limits are tested, and it rebuilds nothing.
    if (wanted == p.count)
        return true;
    if (wanted < 2)
        return refuse(28);
    if (wanted > kGfMostPoints)
        return refuse(29);
    const SInt16 new_count = SInt16(wanted);
    const SInt16 old_count = p.count;
    // All growth happens in copies, and the page's arrays change only through the swaps, which
    // can't fail. When memory runs out, the old table is still whole.
    try {
        std::vector<double> inputs(p.inputs), outputs(p.outputs);
        std::vector<SInt32> xs(p.x_pixels), ys(p.y_pixels);
        inputs.resize(size_t(new_count));
        // Added points repeat the last output. In a step graph this also keeps the last two
        // outputs equal, so only shrinking needs the correction below.
        outputs.resize(size_t(new_count), p.outputs[size_t(old_count - 1)]);
        xs.resize(size_t(new_count));
        ys.resize(size_t(new_count), p.y_pixels[size_t(old_count - 1)]);
        // The added points go on from the old last pixel at even distances: the first lies one
        // kGfPointWidth to its right, the second two.
        for (SInt16 j = old_count; j < new_count; ++j)
            xs[size_t(j)] = p.x_pixels[size_t(old_count - 1)] + kGfPointWidth * (j - old_count + 1);
        // The point that has become the last may have had a value of its own, so it takes the one
        // before it. The lower limit of 2 points keeps new_count - 2 from going below 0.
        if (new_count < old_count && p.step) {
            outputs[size_t(new_count - 1)] = outputs[size_t(new_count - 2)];
            ys[size_t(new_count - 1)] = ys[size_t(new_count - 2)];
        }
        p.inputs.swap(inputs);
        p.outputs.swap(outputs);
        p.x_pixels.swap(xs);
        p.y_pixels.swap(ys);
    } catch (const std::bad_alloc &) {
        return refuse(96);
    }
    // The list goes back to its top while it still has its old rows, in line with the zero
    // positions set for the page next.
    gf_list_scroll_to(0);
    p.count = new_count;
    p.first_visible = 0;
    p.scroll_offset = 0;
    if (p.list) {
        LDoDraw(false, p.list);
        // Rows come and go at the end. From 11 points to 8, LDelRow removes 3 rows starting at row
        // 8; from 8 to 11, LAddRow puts 3 rows in at row 8.
        if (new_count > old_count)
            LAddRow(SInt16(new_count - old_count), old_count, p.list);
        else
            LDelRow(SInt16(old_count - new_count), new_count, p.list);
    }
    // Inputs added by the resize are still 0 here, so they must be spaced before fill_rows writes
    // them into the list.
    gf_respace_inputs();
    if (p.list) {
        fill_rows();
        LDoDraw(true, p.list);
    }
    gf_update_scroll_bar();
    p.changed = true;
    redraw_gf_graph();
    inval_list();
    return true;
}

// --- Text exchange ---

bool split_gf_number_text(const std::string &text, std::vector<std::string> *pieces)
{
    pieces->clear();
    size_t i = 0;
    const char *separators = "\n\r\t ,";
    while (i < text.size()) {
        // A zero byte ends the text. It has to be tested before strchr, which would find it as the
        // end of the separator string and take it for a separator.
        if (text[i] == '\0')
            break;
        if (std::strchr(separators, text[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && text[j] != '\0' && !std::strchr(separators, text[j]))
            ++j;
        // Runs of separators leave no empty pieces: "1, 2", two line feeds and "3" give "1", "2"
        // and "3". A text of separators alone gives no pieces and still counts as valid.
        pieces->push_back(text.substr(i, j - i));
        i = j;
    }
    for (const std::string &piece : *pieces)
        if (check_number_text(piece.c_str()) != 1)
            return false;
    return true;
}

bool check_gf_number_text(const std::string &text)
{
    std::vector<std::string> pieces;
    if (!split_gf_number_text(text, &pieces)) {
        show_alert_text(gf_list_string(2000, 33));
        return false;
    }
    if (pieces.size() > size_t(kGfMostPoints)) {
        show_alert_text(gf_list_string(2000, 34));
        return false;
    }
    return true;
}

void copy_gf_selection_as_text()
{
    const std::vector<SInt16> rows = gf_selected_rows();
    if (rows.empty())
        return;
    std::string text;
    // The outputs are copied as the list shows them, not from p.outputs, so digits lost to
    // rounding are not on the clipboard. Each one ends in a line feed, the last included.
    for (SInt16 row : rows)
        text += get_gf_cell_text(Cell{row, 1}) + "\n";
    ZeroScrap();
    // The text alone, without a closing zero: the desktop clipboard's text has no terminator, and
    // another program would paste the zero as a character.
    PutScrap(SInt32(text.size()), FOUR_CC('T', 'E', 'X', 'T'), text.data());
}

namespace {

std::vector<double> numbers_of(const std::vector<std::string> &pieces)
{
    std::vector<double> values;
    values.reserve(pieces.size());
    for (const std::string &piece : pieces)
        values.push_back(std::strtod(piece.c_str(), nullptr));
    return values;
}

// The rows of the list for the working table, with `texts` shown as written for rows[k].
void refill_list(const std::vector<SInt16> &rows, const std::vector<std::string> &texts)
{
    Gf_Page &p = P();
    if (!p.list)
        return;
    LDoDraw(false, p.list);
    // LDelRow with a count of 0 removes all rows. The list then gets exactly p.count new ones,
    // which are empty until fill_rows writes them.
    LDelRow(0, 0, p.list);
    LAddRow(p.count, 0, p.list);
    fill_rows();
    // Pasted texts replace the formatted ones, so "2.50000" stays as it was typed. The last row of
    // a step graph is left out, as its output is the value of the row above and not the pasted
    // one.
    for (size_t k = 0; k < rows.size() && k < texts.size(); ++k)
        if (rows[k] < p.count && !(p.step && rows[k] == p.count - 1))
            set_gf_cell_text(texts[k], Cell{rows[k], 1});
    LDoDraw(true, p.list);
}

// Makes the working table from `outputs` (at least two points) over the unchanged input range.
void apply_outputs(std::vector<double> outputs)
{
    Gf_Page &p = P();
    // The input spacing and the step rule both need two points, so no values become 0 and 0, and a
    // single 7 becomes 7 and 7.
    if (outputs.empty())
        outputs = {0, 0};
    else if (outputs.size() == 1)
        outputs.push_back(outputs[0]);
    p.count = SInt16(outputs.size());
    // A pasted 3, 5, 9 becomes 3, 5, 5 in a step graph.
    if (p.step)
        outputs[size_t(p.count - 1)] = outputs[size_t(p.count - 2)];
    p.outputs = std::move(outputs);
    gf_respace_inputs();
    p.first_visible = 0;
    p.scroll_offset = 0;
    if (p.step)
        layout_gf_pixels_step();
    else
        layout_gf_pixels_line();
}

} // namespace

void rebuild_gf_page_after_paste(SInt16)
{
    Gf_Page &p = P();
    // Expects the list and p.count to be up to date, as apply_outputs and refill_list leave them.
    gf_list_scroll_to(0);
    gf_update_scroll_bar();
    redraw_gf_graph();
    char count_text[16];
    // A count of 12 is shown with a blank before it, which commit_gf_point_count skips when it
    // reads the field again.
    std::snprintf(count_text, sizeof count_text, "%3d", p.count);
    gf_set_field(kGfCount, count_text);
    draw_gf_range_labels();
}

void paste_gf_text()
{
    Gf_Page &p = P();
    if (gf_table_linked() || !p.dialog)
        return;
    Handle h = NewHandle(0);
    SInt32 offset = 0;
    // GetScrap sizes the empty handle to fit the text and returns its length, or a negative number
    // when there is none.
    const SInt32 length = h ? GetScrap(h, FOUR_CC('T', 'E', 'X', 'T'), &offset) : -1;
    if (length < 0) {
        if (h)
            DisposeHandle(h);
        gf_message(h ? 90 : 33);
        return;
    }
    const std::string text(*h, size_t(length));
    DisposeHandle(h);
    const std::vector<SInt16> selected = gf_selected_rows();
    if (selected.empty()) {
        gf_message(41);
        return;
    }
    std::vector<std::string> pieces;
    if (!split_gf_number_text(text, &pieces)) {
        gf_message(33);
        return;
    }
    const SInt32 n = SInt32(pieces.size()), s = SInt32(selected.size());
    if (n > kGfMostPoints || p.count - s + n > kGfMostPoints) {
        gf_message(34);
        return;
    }
    // With the whole column selected the paste replaces the table and may change its size: 5
    // numbers over 11 rows leave 5 points. With only some rows selected, the numbers must match
    // them one for one.
    const bool all = s == p.count;
    if (!all && n != s) {
        show_alert_text(gf_list_string(kGfMessages2001, kPastedTooManyItem));
        return;
    }
    // The pieces go into the selected rows in order; the other rows keep their values.
    std::vector<double> outputs = p.outputs;
    std::vector<SInt16> rows = selected;
    if (all) {
        outputs.resize(size_t(n), outputs.empty() ? 0 : outputs.back());
        rows.clear();
        for (SInt16 i = 0; i < n; ++i)
            rows.push_back(i);
    }
    const std::vector<double> values = numbers_of(pieces);
    for (size_t k = 0; k < rows.size(); ++k)
        outputs[size_t(rows[k])] = values[k];
    // The order matters: apply_outputs sets p.count, refill_list makes that many rows, and the
    // rebuild then scrolls and redraws from them. All the refusals lie above, so a refused paste
    // leaves the table untouched.
    apply_outputs(std::move(outputs));
    refill_list(rows, pieces);
    rebuild_gf_page_after_paste(p.count);
    p.changed = true;
    inval_list();
    gf_set_field(kGfCell, "");
    p.cell_editing = false;
    p.focus = kGfCount;
    SelIText(p.dialog, kGfCount, 0, 32767);
}

void paste_gf_text_or_link()
{
    paste_gf_text();
    // Another program's link on the clipboard: the user may link the table to it. The link is
    // made at once, not on the loop's next pass: this page's modal loop would take the loop's
    // request, and the link's first data is to reach the page.
    if (P().dialog && paste_special_dialog() && paste_link_from_clipboard()) {
        // InvalRect works on the current port, so the page is made current for it and the caller's
        // port is put back afterwards.
        GrafPtr saved;
        GetPort(&saved);
        SetPort(P().dialog);
        Rect page{0, 0, 308, 488};
        InvalRect(&page);
        SetPort(saved);
    }
}

bool edit_menu_in_gf_dialog(SInt16 item)
{
    // Cut goes to the focused field even when rows are selected, as only Copy and Paste have a
    // meaning for rows.
    const bool rows = !gf_selected_rows().empty();
    if (item == 4 && rows) {
        copy_gf_selection_as_text();
        return true;
    }
    if (item == 5 && rows) {
        paste_gf_text_or_link();
        return true;
    }
    // Without selected rows the text of the field that has the focus is cut, copied or pasted.
    return dialog_field_edit_item(P().dialog, item, 0, 0);
}

bool gf_edit_item_enabled(SInt16 item)
{
    const Gf_Page &p = P();
    if (!p.dialog)
        return false;
    const bool rows = !gf_selected_rows().empty();
    if (item == 4 && rows)
        return true;
    if (item == 5 && rows) {
        SInt32 offset = 0;
        // With a null handle GetScrap only reports the length and copies nothing. Missing text
        // gives a negative number, so it disables the item just as an empty text does.
        return GetScrap(nullptr, FOUR_CC('T', 'E', 'X', 'T'), &offset) > 0;
    }
    return dialog_field_edit_item_enabled(p.dialog, item);
}

bool set_open_gf_table_from_text(const std::string &text)
{
    Gf_Page &p = P();
    if (!p.dialog || !check_gf_number_text(text))
        return false;
    std::vector<std::string> pieces;
    // The result needs no test, because check_gf_number_text has already split the same text and
    // found every piece to be a number.
    split_gf_number_text(text, &pieces);
    std::vector<SInt16> rows;
    for (SInt16 i = 0; i < SInt16(pieces.size()); ++i)
        rows.push_back(i);
    // Everything is made before the list loses a row.
    apply_outputs(numbers_of(pieces));
    refill_list(rows, pieces);
    rebuild_gf_page_after_paste(p.count);
    p.changed = true;
    gf_set_field(kGfCell, "");
    // The focus leaves the emptied cell editor before select_all_gf_outputs, which on a linked
    // table first commits the field that has the focus.
    p.focus = kGfOutputMax;
    SelIText(p.dialog, kGfOutputMax, 0, 32767);
    set_link_target_code(10);
    select_all_gf_outputs();
    return true;
}

bool set_gf_table_from_text(SInt16 entity, const std::string &text)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return false;
    const UInt8 kind = (**e).kind;
    // Entities of these kinds take no table from a link, so their links are removed and the text
    // is not used.
    if (kind == 'A' || kind == 'S' || kind == 'g') {
        if (shell_services().remove_entity_dde_links)
            shell_services().remove_entity_dde_links(entity);
        return false;
    }
    if (!check_gf_number_text(text))
        return false;
    std::vector<std::string> pieces;
    split_gf_number_text(text, &pieces);
    std::vector<double> outputs = numbers_of(pieces);
    if (outputs.empty())
        outputs = {0, 0};
    else if (outputs.size() == 1)
        outputs.push_back(outputs[0]);
    const SInt16 n = SInt16(outputs.size());
    e = entity_at(entity);
    const SInt16 old_count = (**e).gf_point_count;
    std::vector<double> inputs(static_cast<size_t>(n));
    const double *old_inputs = old_count > 0 && (**e).gf_x ? reinterpret_cast<const double *>(*(**e).gf_x) : nullptr;
    // With the same number of points the old inputs are kept exactly, even if they are unevenly
    // spaced. Otherwise the old range is divided anew: 5 points over 0 to 100 give 0, 25, 50, 75,
    // 100. There are at least two points here, so n - 1 is never 0.
    if (old_inputs && n == old_count) {
        inputs.assign(old_inputs, old_inputs + n);
    } else {
        // Without a table the inputs are spaced like the default table's: 0, 10, 20 ...
        const double first = old_inputs ? old_inputs[0] : 0;
        const double last = old_inputs ? old_inputs[old_count - 1] : 10.0 * (n - 1);
        for (SInt16 i = 0; i < n; ++i)
            inputs[size_t(i)] = first + i * (last - first) / (n - 1);
    }
    if ((**e).gf_mode)
        outputs[size_t(n - 1)] = outputs[size_t(n - 2)];
    Handle x = NewHandle(Size(n) * Size(sizeof(double)));
    Handle y = x ? NewHandle(Size(n) * Size(sizeof(double))) : nullptr;
    if (!x || !y) {
        if (x)
            DisposeHandle(x);
        show_alert_text(gf_list_string(kGfLinkMessages, 11));
        return false;
    }
    std::memcpy(*x, inputs.data(), size_t(n) * sizeof(double));
    std::memcpy(*y, outputs.data(), size_t(n) * sizeof(double));
    // Read from the count taken before set_gf_table stores the new one; it decides whether the
    // output range starts afresh.
    const bool had_table = old_count > 0;
    const bool stored = set_gf_table(entity, n, x, y);
    // set_gf_table stores copies, so these two handles are released whether it succeeded or not.
    DisposeHandle(x);
    DisposeHandle(y);
    if (!stored)
        return false;
    e = entity_at(entity);
    if (!had_table) {
        (**e).gf_y_min = std::min(0.0, *std::min_element(outputs.begin(), outputs.end()));
        (**e).gf_y_max = std::max(100.0, *std::max_element(outputs.begin(), outputs.end()));
    }
    // An existing range is only widened: 0 to 100 with an output of 130 becomes 0 to 130, and
    // smaller values never narrow it.
    for (double v : outputs) {
        (**e).gf_y_max = std::max((**e).gf_y_max, v);
        (**e).gf_y_min = std::min((**e).gf_y_min, v);
    }
    // Comes after the range is final, because sharing copies the range to the elements together
    // with the points.
    if (is_arrayed_single_equation(entity))
        share_gf_table_with_elements(entity);
    return true;
}
