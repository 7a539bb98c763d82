// The scrolling list of built-in functions on the equation pages of the converter and flow
// dialogs: 74 names of string list 14200, of which the seven that need a stop-watch flow are
// dimmed and refused (unless the list is made for a converter that feeds one), and the rules by
// which a chosen name goes into the equation.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/lists/lists.h"

#include <string>

constexpr SInt16 kBuiltinListNames = 14200;
constexpr SInt16 kBuiltinListRows = 74;
constexpr SInt16 kBuiltinListDefinition = 48;

struct Builtin_List_State {
    bool refused = false;     // the last hilite asked for a dimmed row
    bool in_deselect = false; // the definition itself is taking a dimmed row's selection back
    bool rows_hidden = false; // the dialog shows its documentation page: rows draw nothing
};
Builtin_List_State &builtin_list_state();

// Makes the list in the dialog over `area` (its scroll bar inside the area's right 15 pixels),
// one column of 15-pixel rows. `dim_stop_watch` false gives the plain list, in which no name is
// dimmed. Null when memory fails.
ListHandle make_builtin_list(DialogPtr dialog, const Rect &area, bool dim_stop_watch);
// A click at `local` in the list: the chosen name (at most 31 characters), the cell deselected;
// empty when nothing was chosen or the row is dimmed.
std::string click_builtin_list(ListHandle list, Point local, UInt16 modifiers);

// --- Names ---
// Name `position` of the compiler's built-in table (list 14100, from 1).
std::string builtin_table_name(SInt16 position);
bool is_stop_watch_builtin(const std::string &name); // positions 57 to 63
bool builtin_takes_no_arguments(const std::string &name); // positions 12, 21 to 24, 54 and 66
bool is_array_builtin(const std::string &name);           // positions 67 to 69
// What goes into the equation for a chosen name: the name, and "()" after it unless it takes no
// arguments; *caret_back is how far the caret then moves back (1 between the parentheses).
std::string builtin_insertion(const std::string &name, SInt16 *caret_back);
