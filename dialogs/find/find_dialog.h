// The Find dialog: every variable of the current Model in the entity index's order (only those
// shown in the diagram, or all but sectors in the equation view), chosen with the mouse, the
// arrow and page keys or by typing the start of a name, and then shown and selected in its view.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/events.h"
#include "toolbox/lists/lists.h"
#include "toolbox/types.h"

constexpr SInt16 kFindDialog = 15668;
constexpr SInt16 kFindListDefinition = 47;

void find_dialog();

// --- The dialog's parts, while it is open ---
Boolean find_filter(DialogPtr dialog, EventRecord *event, SInt16 *item);
void find_list_def(SInt16 message, Boolean selected, Rect *cell_rect, Cell cell, SInt16 data_offset, SInt16 data_length,
                   ListHandle list);
// Selects a row (scrolled into view) and enables OK; -1 clears the selection and disables OK.
void select_find_row(SInt16 row);
// Home, End, Page Up and Down by key code, the up and down arrows by character.
void find_navigation_key(SInt32 message);
SInt16 find_selected_row(); // -1 none
bool find_ok_enabled();
ListHandle find_list();     // null while the dialog is closed

// Fills the Find command, the go-to entries of run control and containers, and centring.
void install_find();
