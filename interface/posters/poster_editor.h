// The poster editor: the modal dialog in which the user lays out one variable's poster, its value
// axis (low and high), the thresholds on it with their directions (the range finder, item 7) and,
// through the tab editor, each threshold's tabs. It edits the poster it is given in place; Cancel
// gives back the poster as it was when the dialog opened. The editor also keeps the poster edit
// request, which lets the tab editor send the user into the document to pick a place for a tab
// and come back to the same tab.
#pragma once

#include "store/containers/list_cursor.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/types.h"

#include <string>

constexpr SInt16 kPosterDialog = 4040; // 'DLOG'

// Items of the dialog.
enum : SInt16 {
    kPosterOK = 1,
    kPosterCancel = 2,
    kPosterDelete = 3,
    kPosterOutline = 4,
    kPosterName = 6,
    kPosterRange = 7,
    kPosterValue = 8,
    kPosterLow = 9,
    kPosterTitle = 10,
    kPosterHigh = 12,
    kPosterFocus = 13, // holds the selected value while a flag has the keyboard
    kPosterRising = 15,
    kPosterFalling = 16,
    kPosterBoth = 17,
    kPosterToggle = 21, // which of the two thresholds at a value is edited
};

// Kinds of poster edit request.
enum : SInt16 { kRequestCleared = 1, kRequestLocation = 2 };

// --- The dialog ---
// Edits `poster` (a new one is made when null) for the entity; *accepted is true after OK or
// Delete, false after Cancel or when the dialog cannot open. Answers the poster: after Delete
// null, after Cancel the poster as it was at opening (null when it had none).
Handle poster_dialog(SInt16 entity, bool *accepted, Handle poster);
bool poster_dialog_open();

// --- The poster edit request ---
// A request of `kind` for the threshold's tab at `tab_index` in `direction`.
void request_poster_edit(SInt16 kind, List_Handle threshold, SInt32 tab_index, SInt16 direction);
void clear_poster_edit_request(); // the picked place is disposed
bool poster_edit_requested();
SInt16 requested_edit_kind();
SInt32 requested_tab_index(); // -1 when none is pending
// The place picked for the request (the old one disposed); the request keeps it until taken.
void set_requested_location(Handle place);
Handle requested_location();
Handle take_requested_location(); // the caller owns it

// --- Shared with the range finder and the tab editor ---
SInt16 direction_radio_item(SInt16 direction); // 16 for falling, 17 for both, else 15
SInt16 radio_direction(DialogPtr dialog);      // the direction the radios show
// The radios show the direction; item 21 is shown only for both directions.
void set_direction_radio(DialogPtr dialog, SInt16 direction);
std::string format_poster_value(double value); // "%.4g", or "%.2g" when that has an exponent
void set_value_item(DialogPtr dialog, SInt16 item, double value);
// The current edit field (8, 9, 12 or 13); the range finder moves it to 13.
SInt16 current_poster_field();
void set_current_poster_field(SInt16 item);
void redraw_poster_title(DialogPtr dialog);
// The tab editor on the threshold selected in the dialog's poster; true when accepted.
bool edit_selected_threshold_tabs(DialogPtr dialog, Handle poster);
