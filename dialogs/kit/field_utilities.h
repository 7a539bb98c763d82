// Routines the definition dialogs and the other dialogs share for their fields: telling the user
// a message, refusing a field, the checked radio button of a group, the clipboard keys typed into
// fields with each field's length limit, a field's text stored as a variable's documentation, the
// frame that marks an equation fed by a link to another program, double clicks on such a field,
// and the gray that dims list rows. The flags below are set here and read by the dialogs.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/events.h"
#include "toolbox/types.h"

#include <string>

struct Field_Flags {
    bool field_rejected = false;  // reject_dialog_field refused a field; the dialog clears it
    bool text_too_long = false;   // the last documentation text stored was refused
    bool equation_edited = false; // a Cut or Paste went into a dialog's equation field
    UInt32 previous_linked_click = 0; // ticks of the last mouse-down on a linked field
};
Field_Flags &field_flags();

// Limits of typed and pasted texts.
constexpr long kEquationTextLimit = 2000;
constexpr long kDocumentationLimit = 5000;

// --- Messages ---
// Alert 741 with the message, the front document window deactivated and the arrow shown.
void show_alert_text(const std::string &message);
// String `item` of list 2000 as the message, the whole field selected, the field-rejected flag set.
// The message that a text is not a number (string 14) names the field by its label.
void reject_dialog_field(DialogPtr dialog, SInt16 field, SInt16 item);
// The label of a field: the words of the nearest static text, check box or radio button on its
// line to its left, else just above it, without a closing colon; empty when none has a letter.
std::string dialog_field_label(DialogPtr dialog, SInt16 field);
// "<label> is not a number." for the field, or string 14 of list 2000 when it has no label.
std::string not_a_number_text(DialogPtr dialog, SInt16 field);
// The first of `count` radio items from `first` that is on; 0 when none is.
SInt16 find_checked_radio(DialogPtr dialog, SInt16 first, SInt16 count);

// --- Clipboard keys in fields ---
// Command-C, -X and -V in the dialog's current field; true when the key was one of them. Paste is
// limited to 2000 characters in `first_field` (65 when that item is number 13), 5000 in
// `second_field` (255 when it is number 8) and 256 in any other field; a paste over the limit or
// an empty clipboard is refused with a message and leaves the field as it was. A paste into the
// first field of another program's link asks whether to paste the link instead.
bool dialog_clipboard_keys(DialogPtr dialog, const EventRecord &event, SInt16 first_field, SInt16 second_field);
// The Edit menu's Cut, Copy and Paste (items 3 to 5) in the dialog's current field, done as the
// Command keys do them; false for any other item.
bool dialog_field_edit_item(DialogPtr dialog, SInt16 item, SInt16 first_field, SInt16 second_field);
// Whether the item can act there: Cut and Copy with a selection in an editable current field,
// Paste with an editable current field and text on the clipboard.
bool dialog_field_edit_item_enabled(DialogPtr dialog, SInt16 item);

// --- Documentation ---
// Stores the item's text as the entity's documentation (none when empty); a text over 5000
// characters is refused with a message, sets the too-long flag and stores nothing.
void store_dialog_text_in_entity(DialogPtr dialog, SInt16 item, SInt16 entity);
// The same for a text held by the dialog rather than an item.
void store_documentation_text(const std::string &text, SInt16 entity);
std::string entity_documentation(SInt16 entity);

// --- Linked equation fields ---
// Keeps the frame item around the equation field in step with the entity's link: an entity with
// inputs takes no link; a link that went drops the frame and selects the equation; a new one
// gets the frame. *framed says whether the frame is drawn.
void update_link_frame(DialogPtr dialog, SInt16 frame_item, SInt16 entity, bool *framed, SInt16 equation_item);
// A mouse-down on a linked entity's field within the double-click time of the previous one.
bool linked_field_double_click(DialogPtr dialog, SInt16 item, SInt16 entity, const EventRecord &event);
// A text the linked program sent for the entity the dialog shows: the equation field takes it
// whole, all selected, and stays static text (a linked equation changes only in the other program).
void show_linked_field_text(DialogPtr dialog, SInt16 item, const char *text);
// Whether the dialog is the front dialog (floating palettes may stand over it).
bool dialog_in_front(DialogPtr dialog);

// --- Drawing ---
// Dims the rectangle: the gray pattern whitens every other pixel (mode notPatBic), the pen as it was.
void fill_gray_rect(const Rect &r);
// Whether the current Act links the entity to an interface object.
bool entity_has_controller(SInt16 entity);
