// The array dimension dialog: a working copy of the model's sets, an edit log, and the pages of
// the current set and its current element.
//
// Sections: state and texts; the fields' checks; new sets and labels; showing the pages; the
// items; the filter and the arrows; opening and closing.
#include "dialogs/arrays_units/array_dimension_dialog.h"

#include "diagram/editing/entity_names.h"
#include "dialogs/kit/code_icons.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/item_access.h"
#include "engine/compiler/lexer.h"
#include "shell/windows/dialog_utilities.h"
#include "shell/program/neighbour_hooks.h"
#include "store/document/document_form.h"
#include "store/model/arrayed.h"
#include "store/model/model.h"
#include "store/model/simulation_model.h"
#include "store/model/subscripts.h"
#include "store/services/shell_services.h"
#include "toolbox/events/keys.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows/windows.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// --- State and texts ---

struct Dimension_State {
    Kit_Dialog kit;
    // Edits take effect on this copy at once, while the model's own list stays as it was until OK
    // replays the log on it. Cancelling therefore needs no undoing in the model.
    Sset_List_Handle copy = nullptr;
    // The same edits in the order they were made, each with the set's position at that moment, so
    // replaying them in another order would hit the wrong sets or elements.
    Sset_Edit_Log_Handle log = nullptr;
    std::vector<Sset_Handle> added; // the sets logged as added: the log's until it is applied
    SInt32 number = 1;              // 1-based number of the current set
    SInt32 element = 0;             // index of the current element
    // Set by a key typed in the field or a hit on its item, and cleared once the text is accepted
    // or shown again. A set mark forces a check even when the text equals what was shown.
    bool name_edited = false;
    bool label_edited = false;
    // May hold the placeholder for a missing name or label. An untouched placeholder then compares
    // equal and is not taken for a new name.
    std::string shown_name, shown_label; // what the fields were given
};
// Assigned a fresh state when the dialog opens and again when it ends. A kit with an open dialog
// makes a second opening fail at once.
Dimension_State g;

DialogPtr dialog() { return g.kit.dialog; }

Sset_List_Handle model_sets()
{
    Simulation_Handle sim = current_simulation_model();
    Model_Handle model = sim ? (**sim).model : nullptr;
    return reinterpret_cast<Sset_List_Handle>(model_sset_list(model));
}

Sset_Handle current_set() { return sset_at_position(g.copy, current_sset_position(g.copy)); }

std::string text_of(Handle h) { return h ? std::string(*h) : std::string(); }

std::string set_name_text(Sset_Handle set) { return text_of(sset_name(set)); }

// Answers an empty string when the element has no text, which show_element turns into a
// placeholder.
std::string label_text(Sset_Handle set, SInt32 index)
{
    char out[kMaxElementName + 1];
    return sset_element_text(set, index, out, sizeof out) ? std::string(out) : std::string();
}

// An empty text does not count as a number. The cast to UInt8 is needed because isdigit is
// undefined for negative char values.
bool all_digits(const std::string &text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!std::isdigit(UInt8(c)))
            return false;
    return true;
}

bool is_last_position(SInt32 position) { return sset_list_next(g.copy, position) == sset_list_end(g.copy); }

void refuse(SInt16 text_item)
{
    show_message_alert(kStopAlert, dialog_string(kDialogTexts, text_item).c_str());
}

bool field_changed(SInt16 item, const std::string &shown, bool mark)
{
    return mark || item_text(dialog(), item) != shown;
}

} // namespace

// Requires a letter first, so null, an empty text and "1a" are all refused before the entity name
// check runs. The buffer is writable and check_label reads the label back from it afterwards.
bool validate_label_name(char *text)
{
    if (!text || !std::isalpha(UInt8(text[0])))
        return false;
    return validate_new_entity_name(text, -1);
}

namespace {

// --- The fields' checks ---

// The set-name field; true when it is accepted (renamed, or unchanged).
bool check_set_name()
{
    if (!field_changed(kDimSetName, g.shown_name, g.name_edited))
        return true;
    Sset_Handle set = current_set();
    // Cut to the limit so that the text fits the buffer below with its closing zero.
    std::string text = item_text(dialog(), kDimSetName).substr(0, kCheckedNameLimit);
    if (text == set_name_text(set)) {
        g.name_edited = false;
        return true;
    }
    char buffer[kCheckedNameLimit + 1];
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    bool ok = validate_entity_name(buffer, -1) || text == set_name_text(set);
    // Read back from the buffer, since the validator works on it in place. The name is then
    // compared with the stored one again, and an equal result needs no log entry.
    const std::string name = buffer;
    if (ok && name == set_name_text(set)) {
        g.name_edited = false;
        return true;
    }
    if (ok) {
        // A set's name must differ from the other sets' names and from every element label found
        // in the copy. Finding the set itself under the name is no clash.
        Sset_Handle other = find_sset_by_name(g.copy, name.c_str());
        ok = (!other || other == set) && !find_sset_with_element(g.copy, name.c_str());
    }
    if (!ok) {
        refuse(kSetNameRefusedText);
        return false;
    }
    Handle h = new_text_handle(name.c_str());
    // Logged before the copy is touched, so a failure leaves the old name standing. The new handle
    // is then disposed here, and the false answer keeps the dialog on this field without an alert.
    if (!h || !log_sset_edit(g.log, kSsetRenamed, current_sset_position(g.copy), 0, h)) {
        if (h)
            DisposeHandle(h);
        return false;
    }
    if (sset_name(set))
        DisposeHandle(sset_name(set));
    set_sset_name(set, h);
    g.name_edited = false;
    g.shown_name = name;
    return true;
}

// The label field; true when it is accepted (relabelled, or unchanged).
bool check_label()
{
    if (!field_changed(kDimLabel, g.shown_label, g.label_edited))
        return true;
    Sset_Handle set = current_set();
    std::string text = item_text(dialog(), kDimLabel).substr(0, kCheckedNameLimit);
    const std::string current = label_text(set, g.element);
    char buffer[kCheckedNameLimit + 1];
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    // A text of digits such as "12" is a label as it stands and skips the name check. Anything
    // else must pass validate_label_name.
    bool ok = all_digits(text) || validate_label_name(buffer);
    const std::string label = all_digits(text) ? text : std::string(buffer);
    // Compared with the text now in the name field, not the stored name, because check_fields
    // checks the label first and the name may still hold an unaccepted edit.
    if (ok && label == item_text(dialog(), kDimSetName))
        ok = false;
    if (ok && find_sset_by_name(g.copy, label.c_str()))
        ok = false;
    // Three outcomes follow: the element's own index means no change, -1 means the label is free,
    // and another index means a duplicate. With "1" and "2" as labels, typing "1" for the second
    // element gives index 0 against element 1 and ends in the refusal below.
    const SInt32 at = sset_is_labelled(set) ? sset_element_index(set, label.c_str()) : -1;
    if (ok && at == g.element) {
        g.label_edited = false;
        return true;
    }
    if (ok && at < 0) {
        Handle h = new_text_handle(label.c_str());
        if (!h || !log_sset_edit(g.log, kLabelReplaced, current_sset_position(g.copy), g.element, h)) {
            if (h)
                DisposeHandle(h);
            return false;
        }
        set_sset_label(set, g.element, h);
        g.label_edited = false;
        g.shown_label = label;
        return true;
    }
    // Reached by invalid and duplicate texts alike. The alert comes up just when the text differs
    // from the present label, so an old label that would fail today's checks does not trap the
    // user.
    if (text != current) {
        refuse(kLabelRefusedText);
        return false;
    }
    // The element keeps its label as it stands.
    g.label_edited = false;
    return true;
}

// Stops at the first failing field, label before set name, and can select its whole text; 32767
// stands for the end of the text. Callers must run it before changing the current set, because
// both checks write to the set that is current.
bool check_fields(bool select_failed)
{
    if (!check_label()) {
        if (select_failed)
            SelIText(dialog(), kDimLabel, 0, 32767);
        return false;
    }
    if (!check_set_name()) {
        if (select_failed)
            SelIText(dialog(), kDimSetName, 0, 32767);
        return false;
    }
    return true;
}

// --- New sets and labels ---

// The smallest number from `from` up that the set has no label for.
SInt32 free_label_number(Sset_Handle set, SInt32 from)
{
    // With labels "1", "2" and "4", starting from 3 gives 3 and starting from 4 gives 5. A set
    // without labels takes the starting number at once.
    for (SInt32 n = from;; ++n) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", int(n));
        if (sset_element_index(set, text) < 0 || !sset_is_labelled(set))
            return n;
    }
}

// A new label "%d" inserted at `index`, logged.
bool insert_new_label(Sset_Handle set, SInt32 index, SInt32 from)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(free_label_number(set, from)));
    Handle h = new_text_handle(text);
    if (!h)
        return false;
    // A handle the set did not take is disposed here. The log entry uses the copy's current
    // position, so `set` has to be the current set.
    if (!insert_sset_label(set, index, h)) {
        DisposeHandle(h);
        return false;
    }
    log_sset_edit(g.log, kLabelInserted, current_sset_position(g.copy), index, h);
    return true;
}

// A set named from string 68 of list 1000 appended and made current, with one element.
bool new_set()
{
    const std::string format = dialog_string(1000, kNewSetNameText);
    std::string name;
    // Counts up from the number after the current set until neither a set nor an element has the
    // name. With a text "Set%d" and current set 2, "Set3" is tried first. The number is put in by
    // hand, so a text without "%d" gets it at the end.
    for (SInt32 n = g.number + 1;; ++n) {
        char text[64];
        const size_t at = format.find("%d");
        name = at == std::string::npos ? format + std::to_string(n)
                                       : format.substr(0, at) + std::to_string(n) + format.substr(at + 2);
        // Cut to 63 characters before the search, so that the name tested is the name stored.
        std::snprintf(text, sizeof text, "%s", name.c_str());
        name = text;
        if (!find_sset_by_name(g.copy, name.c_str()) && !find_sset_with_element(g.copy, name.c_str()))
            break;
    }
    Sset_Handle set = new_sset();
    if (!set)
        return false;
    unprotect_sset(set);
    set_sset_name(set, new_text_handle(name.c_str()));
    // The log gets a clone of its own, because the copy keeps `set` and goes on changing it. It is
    // made before the first label is inserted; that label has its own log entry and would
    // otherwise be in both.
    Sset_Handle logged = clone_sset(set);
    if (!logged || !append_sset(g.copy, set)) {
        dispose_sset(set);
        if (logged)
            dispose_sset(logged);
        return false;
    }
    const SInt32 position = sset_list_last(g.copy);
    // Without a log entry the set would be in the copy but not reach the model, so it is taken out
    // again.
    if (!log_sset_edit(g.log, kSsetAdded, position, 0, reinterpret_cast<Handle>(logged))) {
        dispose_sset(logged);
        remove_sset_at(g.copy, position);
        return false;
    }
    g.added.push_back(logged);
    // Must come before the first label is inserted, as insert_new_label logs against the current
    // position. The set's number in g is left to the caller.
    set_current_sset_at(g.copy, position);
    g.element = 0;
    insert_new_label(set, 0, 1);
    return true;
}

// --- Showing the pages ---

void give_field(SInt16 item, const std::string &text, std::string *shown)
{
    set_item_text(dialog(), item, text);
    *shown = text;
}

// Pulls the element index back into range, fills the label page and clears the edit mark. Element
// 2 of 3 by index is shown as number 3 with the last mark.
void show_element()
{
    Sset_Handle set = current_set();
    const SInt32 count = sset_element_count(set);
    if (g.element >= count)
        g.element = count > 0 ? count - 1 : 0;
    const std::string label = label_text(set, g.element);
    give_field(kDimLabel, label.empty() ? dialog_string(kDialogTexts, kNoLabelText) : label, &g.shown_label);
    set_item_text(dialog(), kDimElementNumber, std::to_string(g.element + 1));
    set_item_text(dialog(), kDimLastElementMark,
                  g.element + 1 >= count ? dialog_string(kDialogTexts, kLastMarkText) : std::string());
    // A set keeps at least one element; delete_element tests the same limit itself.
    enable_item_control(dialog(), kDimDeleteElement, count > 1);
    // The previous arrow's look depends on the element index, so the arrows have to be redrawn
    // after each move.
    invalidate_item(dialog(), kDimPreviousElement);
    invalidate_item(dialog(), kDimNextElement);
    SelIText(dialog(), kDimLabel, 0, 32767);
    g.label_edited = false;
}

// Goes back to the first element whatever was shown before. A caller that wants to stay on another
// element must save the index and show it again, as delete_element does.
void show_element_page()
{
    show_item_range(dialog(), 13, 16, false);
    show_item_range(dialog(), 17, 24, true);
    ShowDItem(dialog(), 26);
    ShowDItem(dialog(), 27);
    g.element = 0;
    set_sset_current_index(current_set(), 0);
    show_element();
}

// Fills the set's fields and then its first element, which leaves the label selected. Callers that
// want the name selected do so afterwards.
void show_set()
{
    Sset_Handle set = current_set();
    const std::string name = set_name_text(set);
    give_field(kDimSetName, name.empty() ? dialog_string(kDialogTexts, kNoSetNameText) : name, &g.shown_name);
    set_item_text(dialog(), kDimSetNumber, std::to_string(g.number));
    set_item_text(dialog(), kDimLastSetMark,
                  is_last_position(current_sset_position(g.copy)) ? dialog_string(kDialogTexts, kLastMarkText)
                                                                  : std::string());
    enable_item_control(dialog(), kDimDeleteSet, sset_list_count(g.copy) > 1);
    invalidate_item(dialog(), kDimPreviousSet);
    invalidate_item(dialog(), kDimNextSet);
    show_element_page();
    g.name_edited = false;
}

// --- The items ---

void next_set()
{
    // Both fields must be accepted before the move, or a pending edit would be checked against the
    // next set.
    if (!track_icon_button_a(dialog(), dialog_item_rect(dialog(), kDimNextSet)) || !check_fields(true))
        return;
    const SInt32 position = current_sset_position(g.copy);
    // On the last set the arrow makes a new one, which new_set also makes current. Either way the
    // current set moves on by one, and so does the number.
    if (is_last_position(position)) {
        if (!new_set())
            return;
    } else {
        set_current_sset_at(g.copy, sset_list_next(g.copy, position));
    }
    ++g.number;
    show_set();
    SelIText(dialog(), kDimSetName, 0, 32767);
}

void previous_set()
{
    const SInt32 position = current_sset_position(g.copy);
    if (position == sset_list_first(g.copy))
        return;
    if (!track_icon_button_b(dialog(), dialog_item_rect(dialog(), kDimPreviousSet)) || !check_fields(true))
        return;
    set_current_sset_at(g.copy, sset_list_prev(g.copy, position));
    --g.number;
    show_set();
    SelIText(dialog(), kDimSetName, 0, 32767);
}

// The fields are not checked, since pending edits go with the set.
void delete_set()
{
    if (sset_list_count(g.copy) <= 1)
        return;
    const SInt32 position = current_sset_position(g.copy);
    if (!log_sset_edit(g.log, kSsetRemoved, position, 0, nullptr))
        return;
    SInt32 next;
    // Deleting set 2 of 3 shows the former third set as number 2, so the number stays. Deleting
    // set 3 steps back to set 2 and the number falls by one.
    if (is_last_position(position)) {
        next = sset_list_prev(g.copy, position);
        --g.number;
    } else {
        next = sset_list_next(g.copy, position);
    }
    // The current place moves off the set before it is removed, so it is not left on a set that is
    // gone.
    set_current_sset_at(g.copy, next);
    remove_sset_at(g.copy, position);
    show_set();
}

// Checks the label alone, because the set stays current and its name can wait for a change of set
// or OK.
void next_element()
{
    if (!track_icon_button_a(dialog(), dialog_item_rect(dialog(), kDimNextElement)) || !check_label()) {
        SelIText(dialog(), kDimLabel, 0, 32767);
        return;
    }
    Sset_Handle set = current_set();
    // Beyond the last element a new one is made. From the third of three, the label goes in at
    // index 3 and the search starts at "4".
    if (g.element + 1 >= sset_element_count(set)) {
        if (!insert_new_label(set, g.element + 1, g.element + 2))
            return;
    }
    ++g.element;
    show_element();
}

void previous_element()
{
    if (g.element == 0)
        return;
    if (!track_icon_button_b(dialog(), dialog_item_rect(dialog(), kDimPreviousElement)) || !check_label()) {
        SelIText(dialog(), kDimLabel, 0, 32767);
        return;
    }
    --g.element;
    show_element();
}

void insert_element()
{
    if (!check_label()) {
        SelIText(dialog(), kDimLabel, 0, 32767);
        return;
    }
    // With "1", "2", "3" and the first element current, the new label goes in at index 1. The
    // search starts at 2, finds 2 and 3 taken and gives "1", "4", "2", "3".
    if (!insert_new_label(current_set(), g.element + 1, g.element + 2))
        return;
    ++g.element;
    show_element();
}

void delete_element()
{
    Sset_Handle set = current_set();
    const SInt32 count = sset_element_count(set);
    if (count <= 1 || !log_sset_edit(g.log, kLabelRemoved, current_sset_position(g.copy), g.element, nullptr))
        return;
    // Kept apart because the current index steps back when the last element goes: with three
    // elements and index 2, element 2 is removed and element 1 is shown.
    const SInt32 removed = g.element;
    if (g.element + 1 >= count)
        --g.element;
    remove_sset_label(set, removed);
    const SInt32 keep = g.element;
    show_element_page();
    g.element = keep;
    show_element();
}

} // namespace

// --- The filter and the arrows ---

Boolean sset_filter_proc(DialogPtr d, EventRecord *event, SInt16 *item)
{
    if (Boolean answer = false; kit_filter_settled(&g.kit, d, *event, item, &answer))
        return answer;
    if (event->what != keyDown && event->what != autoKey)
        return false;
    const UInt8 ch = UInt8(event->message & charCodeMask);
    // Up means the next element and down the previous one, matching numbers that count upwards.
    // Answering true ends the ModalDialog call with that item, and the dialog's loop does the
    // move.
    if (ch == kUpArrowCharCode || ch == kDownArrowCharCode) {
        *item = ch == kUpArrowCharCode ? kDimNextElement : kDimPreviousElement;
        return true;
    }
    // The dialog record holds the edit field's item number less one.
    const SInt16 field = SInt16(reinterpret_cast<DialogPeek>(d)->editField + 1);
    if (field == kDimSetName || field == kDimLabel) {
        (field == kDimSetName ? g.name_edited : g.label_edited) = true;
        // The text is measured before the present key goes in, because the false answer lets
        // ModalDialog handle that key afterwards. An overlong text is cut and the caret put at its
        // end.
        const std::string text = item_text(d, field);
        if (text.size() >= kTypedNameLimit) {
            set_item_text(d, field, text.substr(0, kTypedNameLimit));
            SelIText(d, field, SInt16(kTypedNameLimit), SInt16(kTypedNameLimit));
        }
    }
    return false;
}

// The previous arrows get state 0 on the first set or element, where their handlers do nothing.
// The next arrows keep state 1 even at the end, since there they add a set or an element.
void draw_arrow_icons(DialogPtr d, SInt16 item)
{
    Rect r = dialog_item_rect(d, item);
    EraseRect(&r);
    SInt16 state = 1;
    SInt16 code = kUpRowReleased;
    if (item == kDimPreviousSet || item == kDimPreviousElement) {
        code = kDownRowReleased;
        if (item == kDimPreviousSet && g.copy && current_sset_position(g.copy) == sset_list_first(g.copy))
            state = 0;
        if (item == kDimPreviousElement && g.element == 0)
            state = 0;
    }
    draw_icon_by_code(r, code, state);
}

// --- Opening and closing ---

bool array_dimension_dialog()
{
    Sset_List_Handle sets = model_sets();
    if (!sets || g.kit.dialog)
        return false;
    g = Dimension_State{};
    g.copy = clone_sset_list(sets);
    g.log = new_sset_edit_log();
    if (!g.copy || !g.log) {
        dispose_sset_list(g.copy);
        dispose_sset_edit_log(g.log);
        g = Dimension_State{};
        return false;
    }
    g.number = 1;
    // A list without a usable current set starts at its first one.
    if (!sset_list_has_current(g.copy) || !current_set())
        set_current_sset_at(g.copy, sset_list_first(g.copy));
    // Counts the steps from the first set to the current one, so a current third set gives number
    // 3.
    for (SInt32 p = sset_list_first(g.copy); p != sset_list_end(g.copy) && p != current_sset_position(g.copy);
         p = sset_list_next(g.copy, p))
        ++g.number;
    begin_modal();
    static const Kit_User_Item items[] = {
        {kDimNextSet, draw_arrow_icons},         {kDimPreviousSet, draw_arrow_icons},
        {kDimNextElement, draw_arrow_icons},     {kDimPreviousElement, draw_arrow_icons},
        {kDimDefaultOutline, draw_default_button_outline},
    };
    DialogPtr d = open_kit_dialog(&g.kit, kDimensionDialog, items, std::size(items));
    if (!d) {
        end_modal();
        dispose_sset_list(g.copy);
        dispose_sset_edit_log(g.log);
        g = Dimension_State{};
        return false;
    }
    if (sset_list_count(g.copy) == 0) {
        // new_set starts at the number after this one, so zero makes the first set of an empty
        // list try number 1.
        g.number = 0;
        new_set();
        g.number = 1;
    }
    ShowWindow(d);
    SelectWindow(d);
    show_set();
    show_item_range(d, 10, 12, false);
    SelIText(d, kDimSetName, 0, 32767);

    bool ok = false;
    for (;;) {
        SInt16 hit = 0;
        ModalDialog(sset_filter_proc, &hit);
        // Ends the loop as a cancel when no item was hit and no input can follow; it would
        // otherwise spin for ever.
        if (hit == 0 && no_dialog_input_will_come())
            hit = kDimCancel;
        if (hit == kDimOk) {
            hook_clear_undo_delete();
            // A refused field keeps the dialog open: the hit falls through to the switch, whose
            // default ignores it.
            if (check_fields(true)) {
                ok = true;
                break;
            }
        } else if (hit == kDimCancel) {
            break;
        }
        switch (hit) {
        case kDimNextSet: next_set(); break;
        case kDimPreviousSet: previous_set(); break;
        case kDimSetName: g.name_edited = true; break;
        case kDimLabel: g.label_edited = true; break;
        case kDimDeleteSet: delete_set(); break;
        case kDimNextElement: next_element(); break;
        case kDimPreviousElement: previous_element(); break;
        case kDimInsertElement: insert_element(); break;
        case kDimDeleteElement: delete_element(); break;
        default: break;
        }
    }
    close_kit_dialog(&g.kit);
    if (ok) {
        // Set up before the log is applied, so that it can tell whether the document's form
        // changed.
        const Form_Watch form;
        apply_sset_edit_log(g.log, sets);
        // Carries the copy's current set over to the model, so it has to run before the copy is
        // disposed.
        match_current_sset(sets, g.copy);
        unprotect_sset_list(sets);
        form.mark_if_changed();
    } else {
        // The log was not applied, so the clones made for added sets went to no model and are
        // disposed here. After OK they must be left alone.
        for (Sset_Handle set : g.added)
            dispose_sset(set);
    }
    dispose_sset_list(g.copy);
    g.copy = nullptr;
    end_modal();
    dispose_sset_edit_log(g.log);
    g = Dimension_State{};
    return ok;
}
