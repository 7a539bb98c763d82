// The menu bar around the large definition dialogs (stock, flow, converter, graphical function,
// poster), which do not run inside the shell's modal bracket: the command menus are switched off
// as wholes while the Edit menu stays for the fields, and a click in the menu bar reaches only the
// Edit menu, whose choice a dialog may take.
#pragma once

#include "toolbox/events/events.h"

// Before the dialog shows: menus File, Diagram, Run, the Apple menu and the lock's menu off; the
// Edit menu on, without Cut, Copy and Paste of diagram pieces (items 3 to 5) and without items 8
// and 9 of the Diagram menu. The floating palettes are hidden one level while the dialog is up.
void disable_menus_for_dialog();
// After it closed: the menus back (File only while no run is going or paused) and the Edit menu
// adjusted in full; the palettes shown again.
void enable_menus_after_dialog();
// A mouse-down in the menu bar while a dialog is up: the menu is tracked; an Edit choice goes to
// the dialog's Edit handler (numbered as in the full Edit menu) and its answer is returned, any
// other choice does nothing. False for a click outside the menu bar.
bool dialog_menu_bar_click(const EventRecord &event);

// The handler of Edit choices while a definition dialog is up (the dialog that takes them fills
// it); true when it took the item. Null: no dialog takes Edit choices.
using Dialog_Edit_Handler = bool (*)(SInt16 item);
void set_dialog_edit_handler(Dialog_Edit_Handler handler);
// Whether Cut, Copy and Paste (items 3 to 5) can act now in the dialog up, asked for each as the
// menu bar is clicked so that the Edit menu shows them live or dimmed. Null leaves the items as
// the dialog set them.
using Dialog_Edit_Query = bool (*)(SInt16 item);
void set_dialog_edit_query(Dialog_Edit_Query query);
