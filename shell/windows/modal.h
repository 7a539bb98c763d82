// The modal bracket and the alert routine. Every modal dialog and alert of the program opens
// between begin_modal and end_modal (store/services/shell_services.h): the first level shows the
// arrow, hides the floating windows and deactivates the front document window, and the bracket's
// end flushes the mouse events the dialog left. show_message_alert puts one message into an alert
// inside the bracket. This module's routines are what those store shorthands reach.
#pragma once

#include "toolbox/types.h"

#include <string>

// The bracket's nesting depth (0 outside modal work).
int modal_depth();

// The implementations installed into the shell table.
void shell_begin_modal();
void shell_end_modal();
// Shows alert `alert_id` with the message (a counted string, at most 255 characters) as its ^0;
// true when item 1 ended it.
bool shell_message_alert(short alert_id, ConstStringPtr message);
// The same for alerts of several buttons: answers the item that ended it (0 when none did).
SInt16 alert_with_message(short alert_id, const std::string &message);

// Called as each alert of show_message_alert comes up, with its id and message (tests record what
// the user was told); null: none.
using Alert_Watch = void (*)(short alert_id, ConstStringPtr message);
void set_alert_watch(Alert_Watch watch);

// Set while the grow-zone procedure gives memory back: the bracket leaves the windows alone.
void set_grow_zone_emergency(bool on);
bool grow_zone_emergency();
