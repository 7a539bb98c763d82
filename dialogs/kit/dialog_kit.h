// What every definition dialog is built from: opening a dialog with its user items; the filter's
// first steps (events of other dialogs refused, one high-level event served, the event copied to
// the shell's shared record, which event came before); the key map of OK and Cancel; the error
// message that takes the place of the buttons until the next key or click; the cursor by item;
// the keypad with its option-key labels; and the text each number field was given, so that a
// field is read back only when the user edited it.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/events.h"
#include "toolbox/lists/lists.h"
#include "toolbox/types.h"

#include <initializer_list>
#include <string>
#include <vector>

struct Kit_User_Item {
    SInt16 item;
    UserItemProcPtr draw;
};

// The kit's state of one open dialog; the dialog owns it.
struct Kit_Dialog {
    DialogPtr dialog = nullptr;
    SInt16 previous_what = nullEvent; // the event the filter saw before the current one
    SInt16 last_what = nullEvent;
    // The error message in place of the buttons.
    bool error_shown = false;
    bool error_first_seen = false;  // the filter has seen the first event since it appeared
    SInt16 error_item = 0;
    std::vector<SInt16> error_hidden; // the items it hid, shown again when it ends
    // The keypad shows its option-key labels.
    bool option_labels = false;
    // The texts the number fields were given.
    std::vector<std::pair<SInt16, std::string>> given_texts;
};

// --- The locked drawing ---
// Whether the definition dialogs show only documentation: the drawing's lock byte is set and the
// document's lock forbids editing. The byte alone is set in every new drawing, so it cannot lock
// the dialogs by itself.
bool definition_drawing_locked();

// --- Opening ---
// The dialog of 'DLOG' id in front of every window, the port set to it, the user items' drawing
// procedures installed; null when the resource is missing. It stays hidden until shown.
DialogPtr open_kit_dialog(Kit_Dialog *kit, SInt16 id, const Kit_User_Item *items, size_t count);
void close_kit_dialog(Kit_Dialog *kit);

// --- The filter's first steps ---
enum class Filter_Start {
    not_ours, // another dialog's event: answer false
    served,   // a pending high-level event was taken and dispatched: answer true
    go_on,    // the dialog's own event, copied to the shared record with a local point
};
// A dialog that tracks the mouse after a mouse-down serves no high-level event on that one
// (serving it would take in the input the tracking is to sample).
Filter_Start begin_kit_filter(Kit_Dialog *kit, DialogPtr dialog, const EventRecord &event, bool serve_high_level = true);
// The opening the definition dialogs' filters share: begin_kit_filter and then, unless the dialog
// watches its own message, the first click after an error message swallowed. True when that
// answered the event, with *answer what the filter answers; false when the filter's own handling
// follows.
bool kit_filter_answered(Kit_Dialog *kit, DialogPtr dialog, const EventRecord &event, Boolean *answer,
                         bool swallow_error_click = true, bool serve_high_level = true);
// True when the event before the current one was a mouse-up.
bool previous_was_mouse_up(const Kit_Dialog &kit);

// --- Keys ---
// Enter and Command-Return give item 1, Escape and Command-period item 2, with the button flashed;
// 0 for every other event (plain Return goes to the field).
SInt16 kit_key_item(DialogPtr dialog, const EventRecord &event);
// The start of a filter that takes the kit's keys: begin_kit_filter, then kit_key_item. True when
// that settled the event, with *answer what the filter answers (and *item the key's item); false
// when the filter's own handling follows.
bool kit_filter_settled(Kit_Dialog *kit, DialogPtr dialog, const EventRecord &event, SInt16 *item, Boolean *answer);

// --- The lists ---
// A list user item's drawing: the list updated and framed one pixel out.
void draw_kit_list(DialogPtr dialog, SInt16 item, ListHandle list);
// Disposes each list that is there and clears its handle.
void dispose_kit_lists(std::initializer_list<ListHandle *> lists);

// --- The error message ---
// Shows `text` in `error_item` in place of the `hide` items, which are hidden.
void show_kit_error(Kit_Dialog *kit, SInt16 error_item, std::vector<SInt16> hide, const std::string &text);
// Hides the message and shows the hidden items again.
void end_kit_error(Kit_Dialog *kit);
// While the message shows, the first event other than a null or an update marks the message as
// seen; true when that event is a mouse-down, which is swallowed.
bool swallow_first_click_after_error(Kit_Dialog *kit, const EventRecord &event);
// A key that stands for a button (kit_key_item): the message, when shown, is ended first by
// `end_error` (the dialog's own ending) and *item is the button's. False for any other event.
bool kit_key_ends_error(Kit_Dialog *kit, DialogPtr dialog, const EventRecord &event, SInt16 *item, void (*end_error)());
// What a key-down or a mouse-down does to the message shown, which `end_error` (the dialog's own
// ending) ends: a key ends it; a mouse-down that follows a mouse-up (a quick double click's
// second click) and one on the message keep it; one in the menu bar ends it, then
// `after_menu_bar` runs (when given) and the answer is true: the filter answers the event. Any
// other mouse-down ends it. Other events, or no message shown: nothing. `local` is the event's
// point in the dialog.
bool kit_error_step(Kit_Dialog *kit, DialogPtr dialog, const EventRecord &event, Point local, void (*end_error)(),
                    void (*after_menu_bar)());

// --- The cursor ---
// The I-beam over the visible items listed, the arrow elsewhere.
void set_kit_cursor(DialogPtr dialog, Point local, const std::vector<SInt16> &text_items);

// --- The keypad ---
// Keys from `first` (20 keys and then the delete key): key n inserts character n of the keypad
// text, or with the option labels the option text, three keys of which insert "<=", ">=", "<>".
constexpr SInt16 kKeypadKeys = 20;
// The text key `index` (0 to 19) inserts.
std::string keypad_text(SInt16 index, bool option);
// Follows the option key: the labels change when it went down or up; true when they changed.
bool follow_option_key(Kit_Dialog *kit, SInt16 first, bool option_down);
// Inserts key `index`'s text into `field` in place of its selection.
void keypad_insert(DialogPtr dialog, SInt16 field, SInt16 index, bool option);
// The delete key: the selection, or the character before the caret.
void keypad_delete(DialogPtr dialog, SInt16 field);

// --- Text of a field ---
void insert_field_text(DialogPtr dialog, SInt16 field, const std::string &text); // replaces the selection
void set_field_text(DialogPtr dialog, SInt16 field, const std::string &text);    // the whole text, all selected
std::string field_text(DialogPtr dialog, SInt16 field);                          // the whole text, any length
TEHandle field_edit_record(DialogPtr dialog, SInt16 field);
// The number fields: the text shown is remembered, and a field counts as edited once it differs.
void give_field_text(Kit_Dialog *kit, SInt16 field, const std::string &text);
bool field_edited(const Kit_Dialog &kit, SInt16 field);
