// The allowable and selected lists, the page icons and the lock item of the define dialogs.
#include "dialogs/kit/define_lists.h"

#include "dialogs/kit/code_icons.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/field_utilities.h"
#include "toolbox/quickdraw/port.h"
#include "dialogs/kit/item_access.h"
#include "dialogs/kit/list_cells.h"
#include "dialogs/listing/entity_index.h"
#include "shell/program/app_main.h"
#include "toolbox/quickdraw.h"

#include <algorithm>
#include <cstdio>

namespace {

// The pair whose rules the list definitions follow, since a definition is handed only the list and
// not the Define_Lists. It is not owned: the caller's structure must stay in place until
// close_define_lists. While it is null the definitions draw nothing.
Define_Lists *g_open = nullptr;

// A cell is the value big-endian in two bytes, then the optional text.
constexpr SInt16 kCellMax = 2 + 255;

// The value 300 (0x012C) is stored as bytes 1 and 44, and -1 as 255 and 255. Text past 255 bytes
// is cut, so a cell never outgrows kCellMax. The row must exist already.
void put_cell(ListHandle list, SInt16 row, SInt16 value, const std::string &text)
{
    char data[kCellMax];
    data[0] = char(UInt16(value) >> 8);
    data[1] = char(UInt16(value) & 0xFF);
    const size_t length = std::min<size_t>(text.size(), 255);
    text.copy(data + 2, length);
    LSetCell(data, SInt16(2 + length), Cell{row, 0}, list);
}

// False for a null list, a row outside the list or a cell shorter than two bytes; value and text
// are then left as they were, so callers set their defaults first.
bool read_cell(ListHandle list, SInt16 row, SInt16 *value, std::string *text)
{
    if (!list || row < 0 || row >= (*list)->dataBounds.bottom)
        return false;
    char data[kCellMax];
    SInt16 length = kCellMax;
    LGetCell(data, &length, Cell{row, 0}, list);
    if (length < 2)
        return false;
    *value = SInt16(UInt16((UInt8(data[0]) << 8) | UInt8(data[1])));
    if (text)
        text->assign(data + 2, size_t(length - 2));
    return true;
}

// Runs with the port set to the list's window, the previous port restored.
struct Port_Of_List {
    GrafPtr saved = nullptr;
    explicit Port_Of_List(ListHandle list)
    {
        GetPort(&saved);
        SetPort((*list)->port);
    }
    ~Port_Of_List() { SetPort(saved); }
    // A copy would restore the port a second time, possibly after someone else had changed it.
    Port_Of_List(const Port_Of_List &) = delete;
    Port_Of_List &operator=(const Port_Of_List &) = delete;
};

// A selected row in the hilite mode: on a colour screen the list's white and the highlight colour
// trade places, on a black-and-white one the cell is inverted.
void invert_cell(const Rect &cell)
{
    Rect r = cell;
    if (screen_colour_count() <= 2) {
        InvertRect(&r);
        return;
    }
    // The hilite mode must not stay in the pen, or later drawing in this port would use it too.
    PenState pen;
    GetPenState(&pen);
    PenNormal();
    PenMode(hilite);
    PaintRect(&r);
    SetPenState(&pen);
}

void allow_list_def(SInt16 message, Boolean selected, Rect *cell, Cell c, SInt16, SInt16, ListHandle list)
{
    if (!g_open || (message != lDrawMsg && message != lHiliteMsg))
        return;
    // The list can be drawn while another port is current; the destructor puts that port back on
    // each return below.
    Port_Of_List port(list);
    SInt16 value = -1;
    if (!read_cell(list, c.v, &value, nullptr))
        return;
    const bool choosable = define_row_choosable(value);
    // Inverting twice restores the row, so one hilite message serves for selecting and
    // deselecting. A row that cannot be chosen ignores both, and click_allow_list then takes its
    // selection back without a visible trace.
    if (message == lHiliteMsg) {
        if (choosable)
            invert_cell(*cell);
        return;
    }
    // The row is erased out to the list's right edge.
    Rect r = *cell;
    r.right = std::max(r.right, (*list)->rView.right);
    EraseRect(&r);
    (g_open->rules.draw_allow_cell ? g_open->rules.draw_allow_cell : draw_entity_list_cell)(value, *cell);
    // Gray goes over the finished text, and takes precedence over a selection.
    if (!choosable)
        fill_gray_rect(*cell);
    else if (selected)
        invert_cell(*cell);
}

void select_list_def(SInt16 message, Boolean selected, Rect *cell, Cell c, SInt16, SInt16, ListHandle list)
{
    if (!g_open || (message != lDrawMsg && message != lHiliteMsg))
        return;
    Port_Of_List port(list);
    SInt16 value = -1;
    std::string text;
    if (!read_cell(list, c.v, &value, &text))
        return;
    Rect r = *cell;
    // Without a scroll bar the room kept for it would stay blank, so rows are drawn that much
    // wider than their cells; with one, select_widen is 0.
    r.right = SInt16(r.right + g_open->select_widen);
    const bool dimmed = g_open->rules.selected_dimmed && g_open->rules.selected_dimmed(c.v, value);
    if (message == lHiliteMsg) {
        // The rule can take over the hiliting: when it returns true the row is not inverted here.
        if (g_open->rules.selected_hilite && g_open->rules.selected_hilite(list, c))
            return;
        if (!dimmed)
            invert_cell(r);
        return;
    }
    // A draw rule comes first if there is one. Otherwise a value of 0 or more is drawn as an
    // entity, and a negative one marks a row that shows its own stored text.
    EraseRect(&r);
    if (g_open->rules.draw_selected_cell)
        g_open->rules.draw_selected_cell(c.v, value, text, r);
    else if (value >= 0)
        draw_entity_list_cell(value, r);
    else
        draw_list_cell_text(text, r, std::string(), false);
    if (dimmed)
        fill_gray_rect(r);
    else if (selected)
        invert_cell(r);
}

// Takes the scroll bar's room off the item's width even when there is no scroll bar; select_widen
// makes up for it in drawing. The list starts with one column and no rows. Null when LNew fails.
ListHandle make_list(DialogPtr dialog, SInt16 item, SInt16 definition, UInt16 selection, bool scroll)
{
    Rect view = dialog_item_rect(dialog, item);
    view.right = SInt16(view.right - kDefineScrollRoom);
    const Rect bounds{0, 0, 0, 1};
    ListHandle list = LNew(&view, &bounds, Point{kDefineRowHeight, SInt16(view.right - view.left)}, definition,
                           dialog, false, false, false, scroll);
    if (list) {
        (*list)->selFlags = selection_flags_of_word(selection);
        LDoDraw(true, list);
    }
    return list;
}

// The look that track_page_icon hands to track_press; data points to its `next` flag, which picks
// the arrow.
void tracked_look(const Rect &r, bool pressed, const void *data)
{
    GrafPtr port = nullptr;
    GetPort(&port);
    if (*static_cast<const bool *>(data))
        draw_up_arrow_button(port, &r, pressed);
    else
        draw_down_arrow_button(port, &r, pressed);
}

} // namespace

// --- Opening and closing ---

bool open_define_lists(Define_Lists *lists, DialogPtr dialog, SInt16 allow_item, SInt16 select_item,
                       bool select_scroll, const Define_List_Rules &rules)
{
    *lists = Define_Lists{};
    lists->dialog = dialog;
    lists->rules = rules;
    lists->select_widen = select_scroll ? 0 : kDefineScrollRoom;
    // Registered before the lists are made, since LNew is given the definitions by number.
    register_list_definition(kDefineAllowListDefinition, allow_list_def);
    register_list_definition(kDefineSelectListDefinition, select_list_def);
    if (allow_item > 0)
        lists->allow = make_list(dialog, allow_item, kDefineAllowListDefinition, kAllowSelectionWord, true);
    if (select_item > 0)
        lists->selected =
            make_list(dialog, select_item, kDefineSelectListDefinition, kSelectedSelectionWord, select_scroll);
    // Only a list that was asked for counts as a failure; an item of 0 or less leaves its list
    // null on purpose. Closing disposes the one that was made and withdraws both definitions.
    if ((allow_item > 0 && !lists->allow) || (select_item > 0 && !lists->selected)) {
        close_define_lists(lists);
        return false;
    }
    // Set last, so the definitions ignore drawing requests until both lists are in place.
    g_open = lists;
    return true;
}

void close_define_lists(Define_Lists *lists)
{
    // The lists go first, while their definitions are still registered.
    dispose_kit_lists({&lists->allow, &lists->selected});
    // Closing a pair that is not the open one, as after a failed opening, leaves the open one's
    // pointer alone.
    if (g_open == lists)
        g_open = nullptr;
    register_list_definition(kDefineAllowListDefinition, nullptr);
    register_list_definition(kDefineSelectListDefinition, nullptr);
}

Define_Lists *open_define_lists_pair() { return g_open; }

ListHandle open_selected_list() { return g_open ? g_open->selected : nullptr; }

// --- Rows ---

void fill_allow_list_from_index(Define_Lists *lists, const std::vector<SInt16> &leading)
{
    // The leading values get rows but are not appended to the dialog list. With two of them, the
    // first entity stands in row 2.
    std::vector<SInt16> values = leading;
    dialog_list_reset();
    // A negative result ends the walk.
    for (SInt16 e = entity_index_next_non_sector(); e >= 0; e = entity_index_next_non_sector()) {
        dialog_list_append(e);
        values.push_back(e);
    }
    set_list_values(lists->allow, values);
}

void set_list_values(ListHandle list, const std::vector<SInt16> &values)
{
    if (!list)
        return;
    // Drawing is off while the rows change, so the list is drawn once at the end rather than row
    // by row. A list whose drawing was already off stays off and is not redrawn.
    const bool drawing = (*list)->drawIt;
    LDoDraw(false, list);
    // A count of 0 deletes all rows.
    LDelRow(0, 0, list);
    if (!values.empty())
        LAddRow(SInt16(values.size()), 0, list);
    for (size_t row = 0; row < values.size(); ++row)
        put_cell(list, SInt16(row), values[row], std::string());
    LDoDraw(drawing, list);
    if (drawing)
        redraw_list(list);
}

void insert_list_row(ListHandle list, SInt16 row, SInt16 value, const std::string &text)
{
    if (!list)
        return;
    // In a list of 5 rows, -1 inserts at the top and 99 becomes 5, which appends.
    row = std::clamp<SInt16>(row, 0, list_row_count(list));
    LAddRow(1, row, list);
    put_cell(list, row, value, text);
}

void delete_list_row(ListHandle list, SInt16 row)
{
    if (list && row >= 0 && row < list_row_count(list))
        LDelRow(1, row, list);
}

void set_list_row(ListHandle list, SInt16 row, SInt16 value, const std::string &text)
{
    if (list && row >= 0 && row < list_row_count(list))
        put_cell(list, row, value, text);
}

// The -1 for a row that cannot be read looks the same as a stored -1; a caller that must tell them
// apart compares the row with list_row_count.
SInt16 list_row_value(ListHandle list, SInt16 row)
{
    SInt16 value = -1;
    return read_cell(list, row, &value, nullptr) ? value : SInt16(-1);
}

std::string list_row_text(ListHandle list, SInt16 row)
{
    SInt16 value = -1;
    std::string text;
    read_cell(list, row, &value, &text);
    return text;
}

SInt16 list_row_count(ListHandle list) { return list ? (*list)->dataBounds.bottom : SInt16(0); }

// A negative count searches the whole list, otherwise only the first `count` rows, never past the
// end. Gives the first match, or -1.
SInt16 list_row_of(ListHandle list, SInt16 value, SInt16 count)
{
    const SInt16 rows = count < 0 ? list_row_count(list) : std::min(count, list_row_count(list));
    for (SInt16 row = 0; row < rows; ++row)
        if (list_row_value(list, row) == value)
            return row;
    return -1;
}

std::vector<SInt16> selected_list_rows(ListHandle list)
{
    std::vector<SInt16> rows;
    if (!list)
        return rows;
    Cell c{0, 0};
    // LGetSelect starts its search at c itself, so c must move down one row after each find or the
    // same row would be found forever. LNextCell returns false after the last row, which ends the
    // loop.
    while (LGetSelect(true, &c, list)) {
        rows.push_back(c.v);
        if (!LNextCell(false, true, &c, list))
            break;
    }
    return rows;
}

std::vector<SInt16> selected_list_values(ListHandle list, bool (*keep)(SInt16))
{
    std::vector<SInt16> values;
    for (const SInt16 row : selected_list_rows(list)) {
        const SInt16 value = list_row_value(list, row);
        // Negative values are not entities and are dropped, so the result can be shorter than the
        // list of selected rows. A null keep lets the rest through.
        if (value >= 0 && (!keep || keep(value)))
            values.push_back(value);
    }
    return values;
}

void deselect_list(ListHandle list)
{
    // The rows are gathered before the first one is deselected, so the changes cannot disturb the
    // search.
    for (const SInt16 row : selected_list_rows(list))
        LSetSelect(false, Cell{row, 0}, list);
}

void select_list_row(ListHandle list, SInt16 row, bool on)
{
    if (list && row >= 0 && row < list_row_count(list))
        LSetSelect(on, Cell{row, 0}, list);
}

void redraw_list_row(ListHandle list, SInt16 row)
{
    if (list && row >= 0 && row < list_row_count(list))
        LDraw(Cell{row, 0}, list);
}

void redraw_list(ListHandle list)
{
    if (!list)
        return;
    // Only rows in view are drawn, and none past the last row when the list is shorter than its
    // view.
    for (SInt16 row = (*list)->visible.top; row < std::min((*list)->visible.bottom, list_row_count(list)); ++row)
        LDraw(Cell{row, 0}, list);
}

// With no open pair, or a pair without this rule, every row can be chosen.
bool define_row_choosable(SInt16 entity)
{
    return !g_open || !g_open->rules.choosable || g_open->rules.choosable(entity);
}

// --- Clicks ---

bool click_allow_list(Define_Lists *lists, const EventRecord &event, Point local, bool own_double_click)
{
    if (!lists->allow)
        return false;
    const bool reported = LClick(local, event.modifiers, lists->allow);
    const SInt16 row = LLastClick(lists->allow).v;
    bool refused = false;
    // A drag or a modifier key can select several rows, so each selected one is checked. Only a
    // refusal of the clicked row itself cancels the double click.
    for (const SInt16 r : selected_list_rows(lists->allow))
        if (!define_row_choosable(list_row_value(lists->allow, r))) {
            LSetSelect(false, Cell{r, 0}, lists->allow);
            refused = refused || r == row;
        }
    bool twice = reported;
    if (own_double_click) {
        Rect cell{};
        // The point must lie in the clicked row's cell, so that quick presses in the scroll bar or
        // below the last row do not count.
        const bool inside = row >= 0 && LRect(&cell, Cell{row, 0}, lists->allow) && PtInRect(local, &cell);
        // Two clicks on one row at ticks 100 and 120 are 20 apart, a double click if GetDblTime is
        // 30. The unsigned difference stays right when the tick count wraps round.
        twice = inside && row == lists->last_click_row && UInt32(event.when - lists->last_click_time) <= GetDblTime();
        // Stored after every click, a double one included, so a quick third click on the same row
        // counts as double again.
        lists->last_click_row = row;
        lists->last_click_time = event.when;
    }
    return twice && !refused && row >= 0 && row < list_row_count(lists->allow);
}

bool click_selected_list(Define_Lists *lists, const EventRecord &event, Point local)
{
    return lists->selected && LClick(local, event.modifiers, lists->selected);
}

// --- Frames ---

void draw_define_list_frame(DialogPtr dialog, SInt16 list_item, SInt16 title_item, ListHandle list, bool scroll_room)
{
    Rect r = dialog_item_rect(dialog, list_item);
    if (scroll_room)
        r.right = SInt16(r.right - kDefineScrollRoom);
    // The frame lies one pixel outside the list, where drawing the rows does not overwrite it.
    InsetRect(&r, -1, -1);
    FrameRect(&r);
    if (title_item > 0) {
        Rect t = dialog_item_rect(dialog, title_item);
        InsetRect(&t, -1, -1);
        t.bottom = SInt16(t.bottom + 1);
        FrameRect(&t);
    }
    if (list)
        LUpdate(dialog->visRgn, list);
}

// --- Page icons and numbers ---

Page_Number_Texts page_number_texts(SInt16 page, SInt32 count, bool new_page, const std::string &past_last)
{
    // Pads to at least three characters on the right, so 7 becomes "7" and two spaces.
    auto number = [](SInt32 n) {
        char text[16];
        std::snprintf(text, sizeof text, "%-3d", int(n));
        return std::string(text);
    };
    const SInt32 p = page;
    // True for a new page still standing behind the last counted one. Page 4 of 5 normally shows
    // 5, with 4 as previous; with new_page it shows 6, with 5 as previous. Both take past_last as
    // next.
    const bool past = new_page && p + 1 == count;
    Page_Number_Texts texts;
    texts.current = number(past ? p + 2 : p + 1);
    texts.next = p + 1 < count ? number(p + 2) : past_last;
    const SInt32 previous = past ? p + 1 : p;
    // Page 0 has nothing before it and gets an empty text, unless it is the past case with a count
    // of 1, which gives 1.
    texts.previous = previous >= 1 ? number(previous) : std::string();
    return texts;
}

bool next_page_icon_dimmed(SInt16 page, SInt32 count, bool selected_empty)
{
    // Page 4 of 5 is the last: its icon is dimmed only while nothing is selected, since otherwise
    // a further page can follow.
    return SInt32(page) + 1 >= count && selected_empty;
}

bool previous_page_icon_dimmed(SInt16 page, bool has_record) { return page == 0 && has_record; }

void draw_page_icon(DialogPtr dialog, SInt16 item, bool next, bool dimmed)
{
    const Rect r = dialog_item_rect(dialog, item);
    EraseRect(&r);
    const SInt16 code = next ? kDownRowReleased : kUpRowReleased;
    // For a dimmed icon the live look is drawn first, grayed over, and then the dimmed lines go on
    // top so that they stay sharp.
    draw_icon_by_code(r, code, 1);
    if (dimmed) {
        fill_gray_rect(r);
        draw_icon_by_code(r, code, 0);
    }
}

void draw_up_arrow_button(WindowPtr port, const Rect *r, bool pressed)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(port);
    EraseRect(r);
    // The kDownRow codes draw a triangle with its point at the top, rising from the rectangle's
    // bottom, so they serve as the up arrow here; the kUpRow codes likewise serve as the down
    // arrow below.
    draw_icon_by_code(*r, pressed ? kDownRowPressed : kDownRowReleased, 1);
    SetPort(saved);
}

void draw_down_arrow_button(WindowPtr port, const Rect *r, bool pressed)
{
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(port);
    EraseRect(r);
    draw_icon_by_code(*r, pressed ? kUpRowPressed : kUpRowReleased, 1);
    SetPort(saved);
}

bool track_page_icon(DialogPtr dialog, SInt16 item, bool next, Point start)
{
    const Rect r = dialog_item_rect(dialog, item);
    // A press that starts elsewhere is turned down before anything is drawn. start must be in the
    // dialog's own coordinates, as the item's rectangle is.
    if (!PtInRect(start, &r))
        return false;
    return track_press(dialog, r, tracked_look, &next);
}

// --- The lock item ---

void draw_define_lock(DialogPtr dialog, SInt16 item, bool locked, void (*draw_lock)(GrafPtr, const Rect &))
{
    const Rect r = dialog_item_rect(dialog, item);
    // Erasing removes a lock drawn earlier. When locked, the background is left to draw_lock, and
    // a null draw_lock leaves the item untouched.
    if (!locked) {
        EraseRect(&r);
        return;
    }
    if (draw_lock)
        draw_lock(dialog, r);
}

SInt16 define_list_pressed(DialogPtr dialog, const EventRecord &event, SInt16 allow_item, SInt16 chosen_item,
                           EventRecord *kept)
{
    if (event.what != mouseDown)
        return 0;
    // event.where is in screen coordinates, while the item rectangles are in the dialog's, so the
    // point is converted with the dialog as current port.
    Point local = event.where;
    {
        Port_Keeper keep;
        SetPort(dialog);
        GlobalToLocal(&local);
    }
    for (SInt16 list : {allow_item, chosen_item}) {
        const Rect r = dialog_item_rect(dialog, list);
        if (PtInRect(local, &r)) {
            *kept = event;
            // The copy carries the local point, so it must not be converted again. When 0 is
            // returned, *kept has not been written.
            kept->where = local;
            return list;
        }
    }
    return 0;
}
