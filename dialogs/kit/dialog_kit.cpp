// What every definition dialog is built from.
#include "dialogs/kit/dialog_kit.h"

#include "dialogs/kit/item_access.h"
#include "dialogs/kit/menu_bracket.h"

#include "diagram/editing/editing_seams.h"
#include "shell/windows/dialog_utilities.h"
#include "shell/program/event_loop.h"
#include "store/model/drawing_model.h"
#include "store/services/shell_services.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/events/keys.h"
#include "toolbox/quickdraw.h"

#include <algorithm>
#include <cstring>

namespace {

// The keypad: "E()^789*456/123-0.+ " and, with the option key, the texts of the keys that change.
const char kKeypad[] = "E()^789*456/123-0.+ ";
// `index` is a position in kKeypad, `label` goes on the button and `text` into the field. The two
// differ where the button shows a single Mac Roman sign for a two-character operator: \xB2 inserts
// "<=".
struct Option_Key {
    SInt16 index;
    const char *label; // Mac Roman
    const char *text;
};
// Counting kKeypad from 0, E is 0, * is 7 and - is 15, so option turns * into < and - into <>.
// Digits and the space have no entry and keep their text.
const Option_Key kOptionKeys[] = {
    {0, "{", "{"},      {1, "}", "}"},      {2, "\xB2", "<="}, {3, "\xB3", ">="}, {7, "<", "<"},
    {11, ">", ">"},     {15, "\xAD", "<>"}, {17, ",", ","},    {18, "=", "="},
};

const Option_Key *option_key(SInt16 index)
{
    for (const Option_Key &k : kOptionKeys)
        if (k.index == index)
            return &k;
    return nullptr;
}

void set_control_title(DialogPtr dialog, SInt16 item, const char *title)
{
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(dialog, item, &type, &h, &box);
    // The type is tested by bit, not for equality, because it also carries the control's kind and
    // the disabled flag.
    if (!(type & ctrlItem) || !h)
        return;
    Str255 t;
    t[0] = UInt8(std::strlen(title));
    std::memcpy(t + 1, title, t[0]);
    SetCTitle(reinterpret_cast<ControlHandle>(h), t);
}

} // namespace

// --- The locked drawing ---

bool definition_drawing_locked()
{
    const Draw_Specs *specs = current_draw_specs();
    // The document's lock counts only while there are current draw specs with check_state set;
    // without specs the drawing is not locked.
    return specs && specs->check_state && seam_document_locked();
}

// --- Opening ---

DialogPtr open_kit_dialog(Kit_Dialog *kit, SInt16 id, const Kit_User_Item *items, size_t count)
{
    *kit = Kit_Dialog{};
    DialogPtr dialog = GetNewDialog(id, nullptr, in_front_of_all());
    // The kit was reset first, so after a failure its dialog is null and begin_kit_filter answers
    // not_ours.
    if (!dialog)
        return nullptr;
    kit->dialog = dialog;
    SetPort(dialog);
    for (size_t i = 0; i < count; ++i) {
        SInt16 type;
        Handle h;
        Rect box;
        GetDItem(dialog, items[i].item, &type, &h, &box);
        // For a user item the handle slot holds the drawing procedure. The type and rectangle just
        // read go back unchanged, so only the procedure is replaced.
        SetDItem(dialog, items[i].item, type, reinterpret_cast<Handle>(items[i].draw), &box);
    }
    return dialog;
}

void close_kit_dialog(Kit_Dialog *kit)
{
    if (kit->dialog)
        DisposeDialog(kit->dialog);
    *kit = Kit_Dialog{};
}

// --- The filter's first steps ---

Filter_Start begin_kit_filter(Kit_Dialog *kit, DialogPtr dialog, const EventRecord &event, bool serve_high_level)
{
    if (!kit->dialog || dialog != kit->dialog)
        return Filter_Start::not_ours;
    // The history moves one step per call, so run this once for each event: a second call would
    // overwrite previous_what and previous_was_mouse_up would miss a quick double click.
    kit->previous_what = kit->last_what;
    kit->last_what = event.what;
    // A press is followed first (a menu, a button): serving other input now would read its
    // release before the tracking could see it.
    if (serve_high_level && event.what != mouseDown && pump_event(highLevelEventMask))
        return Filter_Start::served;
    EventRecord &shared = current_event();
    // The shared copy gets its point made local to the dialog, while the caller's event keeps the
    // global point that FindWindow needs later. GlobalToLocal works in the current port, hence the
    // brief switch.
    shared = event;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(dialog);
    GlobalToLocal(&shared.where);
    SetPort(saved);
    return Filter_Start::go_on;
}

bool previous_was_mouse_up(const Kit_Dialog &kit) { return kit.previous_what == mouseUp; }

// --- Keys ---

SInt16 kit_key_item(DialogPtr dialog, const EventRecord &event)
{
    if (event.what != keyDown && event.what != autoKey)
        return 0;
    const UInt8 ch = UInt8(event.message & charCodeMask);
    const UInt8 code = UInt8((event.message & keyCodeMask) >> 8);
    // Other modifier bits, such as caps lock, are masked off so that they cannot spoil the exact
    // comparison with cmdKey. Return without Command, or with Shift added, answers 0.
    const UInt16 mods = UInt16(event.modifiers & (cmdKey | shiftKey | optionKey | controlKey));
    SInt16 item = 0;
    if (ch == kEnterCharCode || (code == kReturnKeyCode && mods == cmdKey))
        item = 1;
    else if (code == kEscapeKeyCode || ((event.modifiers & cmdKey) && ch == '.'))
        item = 2;
    // The flash happens on every call that finds a key, so ask once per event.
    if (item)
        flash_button(dialog, item);
    return item;
}

// True means the filter is to return *answer at once; *item is set only for a key. On false
// neither output has been written.
bool kit_filter_settled(Kit_Dialog *kit, DialogPtr dialog, const EventRecord &event, SInt16 *item, Boolean *answer)
{
    if (kit_filter_answered(kit, dialog, event, answer, false))
        return true;
    if (SInt16 hit = kit_key_item(dialog, event)) {
        *item = hit;
        *answer = true;
        return true;
    }
    return false;
}

// --- The error message ---

void show_kit_error(Kit_Dialog *kit, SInt16 error_item, std::vector<SInt16> hide, const std::string &text)
{
    for (SInt16 item : hide)
        HideDItem(kit->dialog, item);
    // The text is set while the item is still hidden, so it never appears with the old message.
    set_dialog_item_text(kit->dialog, error_item, text);
    ShowDItem(kit->dialog, error_item);
    kit->error_item = error_item;
    kit->error_hidden = std::move(hide);
    kit->error_shown = true;
    // Arms swallow_first_click_after_error for this message.
    kit->error_first_seen = false;
}

void end_kit_error(Kit_Dialog *kit)
{
    if (!kit->error_shown)
        return;
    HideDItem(kit->dialog, kit->error_item);
    for (SInt16 item : kit->error_hidden)
        ShowDItem(kit->dialog, item);
    kit->error_hidden.clear();
    kit->error_shown = false;
    kit->error_first_seen = false;
}

bool kit_filter_answered(Kit_Dialog *kit, DialogPtr dialog, const EventRecord &event, Boolean *answer,
                         bool swallow_error_click, bool serve_high_level)
{
    switch (begin_kit_filter(kit, dialog, event, serve_high_level)) {
    case Filter_Start::not_ours:
        *answer = false;
        // True here means settled, not accepted: the filter returns the false answer and leaves
        // the event alone.
        return true;
    case Filter_Start::served:
        *answer = true;
        return true;
    case Filter_Start::go_on:
        break;
    }
    if (swallow_error_click && swallow_first_click_after_error(kit, event)) {
        *answer = true;
        return true;
    }
    return false;
}

bool swallow_first_click_after_error(Kit_Dialog *kit, const EventRecord &event)
{
    if (!kit->error_shown || kit->error_first_seen)
        return false;
    // These events come without the user acting, so they do not use up the one chance to swallow a
    // click.
    if (event.what == nullEvent || event.what == updateEvt || event.what == activateEvt)
        return false;
    // Any other event uses up the chance, even one that is let through: after a key, the next
    // click is an ordinary one.
    kit->error_first_seen = true;
    return event.what == mouseDown;
}

bool kit_key_ends_error(Kit_Dialog *kit, DialogPtr dialog, const EventRecord &event, SInt16 *item, void (*end_error)())
{
    const SInt16 hit = kit_key_item(dialog, event);
    if (!hit)
        return false;
    // The message ends before the item is reported, so the button's handler starts with the hidden
    // items back. `end_error` may be null here, but not in kit_error_step.
    if (kit->error_shown && end_error)
        end_error();
    *item = hit;
    return true;
}

// True only for a press in the menu bar, which needs no further handling. A key or a press
// elsewhere may end the message and still answers false, so it goes on to do its normal work.
bool kit_error_step(Kit_Dialog *kit, DialogPtr dialog, const EventRecord &event, Point local, void (*end_error)(),
                    void (*after_menu_bar)())
{
    const bool key = event.what == keyDown || event.what == autoKey;
    if (!kit->error_shown || !(key || event.what == mouseDown))
        return false;
    WindowPtr w;
    const Rect r = dialog_item_rect(dialog, kit->error_item);
    if (key) {
        end_error();
    } else if (previous_was_mouse_up(*kit)) {
        // the second click of a quick double click: an ordinary click
    } else if (dialog_menu_bar_click(event) || FindWindow(event.where, &w) == inMenuBar) {
        end_error();
        if (after_menu_bar)
            after_menu_bar();
        return true;
    } else if (!PtInRect(local, &r)) {
        // A press inside the message leaves it up. `local` is compared with the item's rectangle,
        // while the menu bar test above takes the global point.
        end_error();
    }
    return false;
}

// --- The cursor ---

void set_kit_cursor(DialogPtr dialog, Point local, const std::vector<SInt16> &text_items)
{
    for (SInt16 item : text_items) {
        SInt16 type;
        Handle h;
        Rect box;
        GetDItem(dialog, item, &type, &h, &box); // hidden items lie far to the right
        if (PtInRect(local, &box)) {
            // If the beam cannot be loaded, the cursor stays as it was.
            if (CursHandle beam = GetCursor(iBeamCursor))
                SetCursor(*beam);
            return;
        }
    }
    SetCursor(&arrow_cursor());
}

// --- The keypad ---

std::string keypad_text(SInt16 index, bool option)
{
    if (index < 0 || index >= kKeypadKeys)
        return std::string();
    if (option)
        if (const Option_Key *k = option_key(index))
            return k->text;
    return std::string(1, kKeypad[index]);
}

bool follow_option_key(Kit_Dialog *kit, SInt16 first, bool option_down)
{
    // The titles are set only when the option state changes, so repeated calls with the key held
    // down do not redraw the buttons.
    if (option_down == kit->option_labels)
        return false;
    kit->option_labels = option_down;
    for (const Option_Key &k : kOptionKeys) {
        const char normal[2] = {kKeypad[k.index], 0};
        // The keypad buttons must have consecutive item numbers in kKeypad order: with `first` 30,
        // the minus key is item 45.
        set_control_title(kit->dialog, SInt16(first + k.index), option_down ? k.label : normal);
    }
    return true;
}

void keypad_insert(DialogPtr dialog, SInt16 field, SInt16 index, bool option)
{
    insert_field_text(dialog, field, keypad_text(index, option));
}

void keypad_delete(DialogPtr dialog, SInt16 field)
{
    TEHandle te = field_edit_record(dialog, field);
    if (!te)
        return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(dialog);
    // With no selection the character before the caret is selected, so 5..5 becomes 4..5 and the
    // delete acts as a backspace. At position 0 nothing is selected and nothing is removed.
    if ((**te).selStart == (**te).selEnd && (**te).selStart > 0)
        TESetSelect((**te).selStart - 1, (**te).selEnd, te);
    TEDelete(te);
    SetPort(saved);
}

// --- Text of a field ---

TEHandle field_edit_record(DialogPtr dialog, SInt16 field)
{
    TEHandle te = dialog_item_edit_record(dialog, field);
    // Passing the record's own selection makes the field current without moving its caret.
    // field_text skips this step, so reading a field does not change which one is current.
    if (te && reinterpret_cast<DialogPeek>(dialog)->textH != te)
        SelIText(dialog, field, (**te).selStart, (**te).selEnd); // the field becomes the current one
    return te;
}

void insert_field_text(DialogPtr dialog, SInt16 field, const std::string &text)
{
    TEHandle te = field_edit_record(dialog, field);
    if (!te)
        return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(dialog);
    // TEInsert does not replace a selection, so it is deleted first. An empty text therefore just
    // removes the selection.
    TEDelete(te);
    TEInsert(text.data(), long(text.size()), te);
    SetPort(saved);
}

void set_field_text(DialogPtr dialog, SInt16 field, const std::string &text)
{
    TEHandle te = field_edit_record(dialog, field);
    if (!te)
        return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(dialog);
    TESetText(text.data(), long(text.size()), te);
    // The end is cut to the text's length, so this selects everything.
    TESetSelect(0, kTEMaxLength, te);
    Rect r = (**te).viewRect;
    // TESetText does not redraw, so the area is invalidated, widened by 3 pixels to take in the
    // field's frame.
    InsetRect(&r, -3, -3);
    InvalRect(&r);
    SetPort(saved);
}

std::string field_text(DialogPtr dialog, SInt16 field)
{
    TEHandle te = dialog_item_edit_record(dialog, field);
    if (!te)
        return dialog_item_text(dialog, field);
    Handle h = (**te).hText;
    // The length is held to the handle's size so that the copy cannot run past the block; a null
    // text handle counts as empty.
    const Size n = h ? std::min<Size>(Size((**te).teLength), GetHandleSize(h)) : 0;
    return n > 0 ? std::string(*h, size_t(n)) : std::string();
}

void give_field_text(Kit_Dialog *kit, SInt16 field, const std::string &text)
{
    set_field_text(kit->dialog, field, text);
    // One entry is kept for each field, so giving a text again moves the baseline field_edited
    // compares with.
    for (auto &given : kit->given_texts)
        if (given.first == field) {
            given.second = text;
            return;
        }
    kit->given_texts.emplace_back(field, text);
}

// Compares contents, not keystrokes: a field given "12", changed to "13" and back to "12", is not
// edited. A field that was never given a text counts as edited.
bool field_edited(const Kit_Dialog &kit, SInt16 field)
{
    for (const auto &given : kit.given_texts)
        if (given.first == field)
            return field_text(kit.dialog, field) != given.second;
    return true;
}

// --- The lists ---

void draw_kit_list(DialogPtr dialog, SInt16 item, ListHandle list)
{
    LUpdate(dialog->visRgn, list);
    Rect r = dialog_item_rect(dialog, item);
    // The negative inset puts the frame one pixel outside the item, clear of the rows.
    InsetRect(&r, -1, -1);
    FrameRect(&r);
}

// Takes the addresses of the handles so each can be set to null once disposed; lists never made,
// or already disposed, are passed over.
void dispose_kit_lists(std::initializer_list<ListHandle *> lists)
{
    for (ListHandle *list : lists)
        if (*list) {
            LDispose(*list);
            *list = nullptr;
        }
}
