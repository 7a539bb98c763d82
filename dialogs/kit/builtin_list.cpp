// The list of built-in functions.
#include "dialogs/kit/builtin_list.h"

#include "dialogs/kit/field_utilities.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"

#include <algorithm>
#include <initializer_list>

namespace {

constexpr SInt16 kBuiltinNames = 14100;
constexpr size_t kNameMax = 31;

Builtin_List_State g_state;

// Rows count from 0 and string lists from 1, so row 0 reads string 1. The first byte of the
// counted string is its length, which is why the text starts at s + 1.
std::string row_name(SInt16 row)
{
    Str255 s;
    GetIndString(s, kBuiltinListNames, SInt16(row + 1));
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

// Compares by text, because the positions belong to list 14100 while the rows come from list
// 14200. An empty name never matches, even if a position gives an empty string.
bool at_positions(const std::string &name, std::initializer_list<SInt16> positions)
{
    for (SInt16 p : positions)
        if (!name.empty() && name == builtin_table_name(p))
            return true;
    return false;
}

void draw_row(const Rect *cell, SInt16 row, bool selected)
{
    EraseRect(cell);
    if (g_state.rows_hidden)
        return;
    const std::string name = row_name(row);
    MoveTo(SInt16(cell->left + 1), SInt16(cell->bottom - 3));
    DrawText(name.data(), 0, SInt16(name.size()));
    if (is_stop_watch_builtin(name))
        fill_gray_rect(*cell);
    else if (selected)
        InvertRect(cell);
}

// Handles only the draw and hilite messages. A hilite redraws the whole row rather than inverting
// it, so the result does not depend on what was on screen before.
void builtin_list_def(SInt16 message, Boolean selected, Rect *cell, Cell c, SInt16, SInt16, ListHandle list)
{
    if (message == lDrawMsg) {
        draw_row(cell, c.v, selected);
        return;
    }
    if (message != lHiliteMsg)
        return;
    if (!is_stop_watch_builtin(row_name(c.v))) {
        g_state.refused = false;
        draw_row(cell, c.v, selected);
        return;
    }
    g_state.refused = true;
    // Second pass for a dimmed row: the hilite sent by the LSetSelect below ends here. Without
    // this flag the definition would call itself again and again.
    if (g_state.in_deselect) {
        g_state.in_deselect = false;
        return;
    }
    g_state.in_deselect = true;
    LSetSelect(false, c, list); // sends the hilite for the same cell again
    g_state.in_deselect = false;
    // Both passes leave refused true, which click_builtin_list reads after LClick; the row is
    // drawn as not selected.
    draw_row(cell, c.v, false);
}

} // namespace

Builtin_List_State &builtin_list_state() { return g_state; }

std::string builtin_table_name(SInt16 position)
{
    Str255 s;
    GetIndString(s, kBuiltinNames, position);
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

bool is_stop_watch_builtin(const std::string &name) { return at_positions(name, {57, 58, 59, 60, 61, 62, 63}); }
bool builtin_takes_no_arguments(const std::string &name) { return at_positions(name, {12, 21, 22, 23, 24, 54, 66}); }
bool is_array_builtin(const std::string &name) { return at_positions(name, {67, 68, 69}); }

std::string builtin_insertion(const std::string &name, SInt16 *caret_back)
{
    *caret_back = 0;
    if (builtin_takes_no_arguments(name))
        return name;
    *caret_back = 1;
    return name + "()";
}

ListHandle make_builtin_list(DialogPtr dialog, const Rect &area, bool dim_stop_watch)
{
    register_list_definition(kBuiltinListDefinition, builtin_list_def);
    Rect view = area;
    view.right = SInt16(view.right - 15);
    // One column and no rows yet; the rows are added below while drawing is still off, so nothing
    // appears until LDoDraw.
    const Rect bounds{0, 0, 0, 1};
    const Point cell_size{15, SInt16(view.right - view.left)};
    ListHandle list = LNew(&view, &bounds, cell_size, dim_stop_watch ? kBuiltinListDefinition : 0, dialog, false,
                           false, false, true);
    if (!list)
        return nullptr;
    (*list)->selFlags = kOneCellSelection;
    (*list)->indent = Point{11, 1};
    LAddRow(kBuiltinListRows, 0, list);
    for (SInt16 row = 0; row < kBuiltinListRows; ++row) {
        const std::string name = row_name(row);
        LSetCell(name.data(), SInt16(name.size()), Cell{row, 0}, list);
    }
    LDoDraw(true, list);
    // The state is shared by all lists made here, so making a list also clears a hidden-rows
    // setting left from an earlier one.
    g_state = Builtin_List_State{};
    return list;
}

std::string click_builtin_list(ListHandle list, Point local, UInt16 modifiers)
{
    if (!list)
        return std::string();
    // Cleared before LClick because the definition sets it during the click. The plain list does
    // not use that definition, so there it stays false.
    g_state.refused = false;
    LClick(local, modifiers, list);
    if (g_state.refused)
        return std::string();
    Cell c{0, 0};
    if (!LGetSelect(true, &c, list))
        return std::string();
    char text[kNameMax + 1];
    // Goes in as the room in the buffer and comes back as the number of bytes copied; the text has
    // no closing zero.
    SInt16 length = SInt16(kNameMax);
    LGetCell(text, &length, c, list);
    // Taking the selection back lets the same name be chosen again, and keeps it from being found
    // first by the search after the next click.
    LSetSelect(false, c, list);
    return std::string(text, size_t(std::max<SInt16>(length, 0)));
}
