// Small item helpers of the array and units dialogs: an item's rectangle, its static text, a
// button's enabled state, the user items' drawing procedures and a whole range shown or hidden.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/types.h"

#include <string>

Rect dialog_item_rect(DialogPtr dialog, SInt16 item);
// A static or edit text item's whole text (Mac Roman, at most 255 characters).
void set_item_text(DialogPtr dialog, SInt16 item, const std::string &text);
std::string item_text(DialogPtr dialog, SInt16 item);
// A control's title, or the text of any other item.
void set_item_title(DialogPtr dialog, SInt16 item, const std::string &text);
// Control items only: highlight 0 enabled, 255 dimmed.
void enable_item_control(DialogPtr dialog, SInt16 item, bool on);
// False for a dimmed control, and for an item that is no control.
bool item_control_enabled(DialogPtr dialog, SInt16 item);
void set_user_item_proc(DialogPtr dialog, SInt16 item, UserItemProcPtr draw);
void show_item_range(DialogPtr dialog, SInt16 first, SInt16 last, bool show);
// The item's rectangle, grown by `outset` pixels, to be drawn again.
void invalidate_item(DialogPtr dialog, SInt16 item, SInt16 outset = 0);
// Whether the item is shown (hidden items lie far to the right).
bool item_shown(DialogPtr dialog, SInt16 item);
// Headless, a dialog that no script answers would wait for ever: true when nothing will come.
bool no_dialog_input_will_come();
// String `item` of list `list`; empty when there is none.
std::string dialog_string(SInt16 list, SInt16 item);

// --- Pop-up boxes ---
// The box of a pop-up item: erased, framed (gray when `gray`), its drop shadow and its arrow at
// the right; the text is left to the caller.
void draw_popup_box(const Rect &box, bool gray);
