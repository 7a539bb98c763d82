// Routines the dialogs share for their fields.
#include "dialogs/kit/field_utilities.h"

#include "dialogs/definition/definition_strings.h"
#include "shell/links/client_links.h"
#include "shell/windows/dialog_utilities.h"
#include "shell/links/link_target.h"
#include "shell/program/neighbour_hooks.h"
#include "store/model/entity.h"
#include "store/services/shell_services.h"
#include "toolbox/controls/controls.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/events/keys.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/time.h"
#include "toolbox/windows/windows.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// One instance serves every dialog, so a flag raised in one is still up when the next opens. In
// this file field_rejected and equation_edited are only ever set; text_too_long alone is also
// lowered, by the next text that fits.
Field_Flags g_flags;

constexpr SInt16 kNotANumber = 14, kFieldNotANumber = 133; // list 2000

std::string list_string(SInt16 list, SInt16 item)
{
    Str255 s;
    GetIndString(s, list, item);
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

SInt16 current_field(DialogPtr dialog)
{
    // editField counts from zero and is -1 when no field is being edited, so the result is an item
    // number, or 0 for none.
    return SInt16(reinterpret_cast<DialogPeek>(dialog)->editField + 1);
}

long current_field_length(DialogPtr dialog)
{
    TEHandle te = reinterpret_cast<DialogPeek>(dialog)->textH;
    // A paste replaces the selection, so selected characters do not count: 100 characters with 30
    // selected give 70.
    return te ? (**te).teLength - ((**te).selEnd - (**te).selStart) : 0;
}

// The drawing procedure update_link_frame installs in the frame item. The port must be the
// dialog's, and the pen is left normal, not as it was found.
void frame_linked_field(DialogPtr dialog, SInt16 item)
{
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(dialog, item, &type, &h, &box);
    PenSize(2, 2);
    FrameRect(&box);
    PenNormal();
}

} // namespace

Field_Flags &field_flags() { return g_flags; }

void show_alert_text(const std::string &message)
{
    Str255 text;
    // The length byte holds at most 255, so a longer message is cut there; the same byte is then
    // the count for the copy.
    text[0] = UInt8(std::min<size_t>(message.size(), 255));
    std::memcpy(text + 1, message.data(), text[0]);
    shell_services().deactivate_front_window();
    InitCursor();
    show_message_alert(kNoteAlert, text);
}

namespace {

// The words of an item that may label a field: a static text's text or a button's title, with
// the closing colon and blanks taken off; empty for other items and for texts without a letter.
std::string label_words(DialogPtr dialog, SInt16 item, SInt16 type, Handle h)
{
    std::string text;
    // The disable bit is masked off first, so a disabled static text still counts as a label.
    if ((type & ~itemDisable) == statText) {
        text = dialog_item_text(dialog, item);
    } else if ((type & ~itemDisable) == ctrlItem + chkCtrl || (type & ~itemDisable) == ctrlItem + radCtrl) {
        auto c = reinterpret_cast<ControlHandle>(h);
        // A hidden check box or radio button must not lend its title to a field the user sees.
        if (!c || !(**c).contrlVis)
            return std::string();
        Str255 title;
        GetCTitle(c, title);
        text.assign(reinterpret_cast<const char *>(title + 1), title[0]);
    }
    // One character goes per turn, so mixed endings such as " : " come off in whatever order they
    // stand.
    while (!text.empty() && (text.back() == ':' || text.back() == ' ' || UInt8(text.back()) == 0xC9))
        text.pop_back();
    bool letter = false;
    // The cast matters: isalpha is undefined for the negative values a plain char can take above
    // 127.
    for (char c : text)
        letter = letter || std::isalpha(UInt8(c));
    return letter ? text : std::string();
}

} // namespace

// One pass over the items keeps two candidates, the nearest to the left and the nearest above. A
// left one wins however close the other is.
std::string dialog_field_label(DialogPtr dialog, SInt16 field)
{
    if (!dialog)
        return std::string();
    SInt16 type = 0;
    Handle h = nullptr;
    Rect box{};
    GetDItem(dialog, field, &type, &h, &box);
    const Rect port = dialog->portRect;
    // The nearest label on the field's line to its left, else the nearest one just above it.
    std::string left, above;
    // Both gaps start larger than any real distance, so the first acceptable item is always taken.
    int left_gap = 1 << 30, above_gap = 1 << 30;
    for (SInt16 item = 1; item <= CountDITL(dialog); ++item) {
        if (item == field)
            continue;
        SInt16 t = 0;
        Handle ih = nullptr;
        Rect r{};
        GetDItem(dialog, item, &t, &ih, &r);
        Rect seen{};
        if (!SectRect(&r, &port, &seen))
            continue; // kept out of sight
        const bool same_line = r.top < box.bottom && r.bottom > box.top;
        const bool over = r.left < box.right && r.right > box.left;
        const int gap_left = box.left - r.right, gap_above = box.top - r.bottom;
        // Up to 4 pixels of overlap are tolerated. With the field's left edge at 100, a label
        // ending at 103 has gap -3 and qualifies, while one ending at 105 has gap -5 and does not.
        const bool to_left = same_line && gap_left >= -4 && r.left < box.left;
        const bool just_above = over && gap_above >= -2 && gap_above <= 24;
        // An item that cannot beat either candidate is dropped before its text is fetched. On
        // equal gaps the lower item number stays.
        if ((!to_left || gap_left >= left_gap) && (!just_above || gap_above >= above_gap))
            continue;
        const std::string words = label_words(dialog, item, t, ih);
        // This comes before the gaps are updated, so a nearer item without words cannot shut out a
        // real label farther away.
        if (words.empty())
            continue;
        if (to_left && gap_left < left_gap) {
            left = words;
            left_gap = gap_left;
        } else if (just_above && gap_above < above_gap) {
            above = words;
            above_gap = gap_above;
        }
    }
    return left.empty() ? above : left;
}

std::string not_a_number_text(DialogPtr dialog, SInt16 field)
{
    const std::string label = dialog_field_label(dialog, field);
    if (label.empty())
        return list_string(kDefinitionMessages, kNotANumber);
    char text[300];
    // The format is the resource string itself, so string 133 must hold exactly one %s, for the
    // label. A result too long for the buffer is cut.
    std::snprintf(text, sizeof text, list_string(kDefinitionMessages, kFieldNotANumber).c_str(), label.c_str());
    return text;
}

// `field` is a dialog item but `item` is a string number. The alert runs first; the field is then
// selected whole, so that typing replaces the refused text.
void reject_dialog_field(DialogPtr dialog, SInt16 field, SInt16 item)
{
    show_alert_text(item == kNotANumber ? not_a_number_text(dialog, field) : list_string(kDefinitionMessages, item));
    SelIText(dialog, field, 0, 32767);
    g_flags.field_rejected = true;
}

// With first 5 and count 3 the items tried are 5, 6 and 7.
SInt16 find_checked_radio(DialogPtr dialog, SInt16 first, SInt16 count)
{
    for (SInt16 item = first; item < first + count; ++item)
        if (get_item_control_value(dialog, item))
            return item;
    return 0;
}

// True means the key was used up, which includes a paste refused with a message; the caller must
// not pass such a key on to the field. Auto-repeated keys act like first presses.
bool dialog_clipboard_keys(DialogPtr dialog, const EventRecord &event, SInt16 first_field, SInt16 second_field)
{
    if ((event.what != keyDown && event.what != autoKey) || !(event.modifiers & cmdKey))
        return false;
    const char ch = char(event.message & charCodeMask);
    const SInt16 field = current_field(dialog);
    switch (ch) {
    case 'C':
    case 'c':
        DialogCopy(dialog);
        // DialogCopy fills only TextEdit's private scrap. The desk scrap is emptied before
        // TEToScrap adds the text to it, so that nothing from an earlier copy stays beside the new
        // text.
        ZeroScrap();
        TEToScrap();
        return true;
    case 'X':
    case 'x':
        DialogCut(dialog);
        ZeroScrap();
        TEToScrap();
        if (field == first_field)
            g_flags.equation_edited = true;
        return true;
    case 'V':
    case 'v': {
        // The limit follows from the current field, and the item numbers 13 and 8 pick out dialogs
        // with shorter fields. Renumbering those items in a resource would change the limits here.
        long limit = 256;
        if (field == first_field) {
            limit = first_field == 13 ? 65 : kEquationTextLimit;
            g_flags.equation_edited = true;
        } else if (field == second_field) {
            limit = second_field == 8 ? 255 : kDocumentationLimit;
        }
        SInt32 offset = 0;
        const SInt32 length = GetScrap(nullptr, FOUR_CC('T', 'E', 'X', 'T'), &offset); // the count only
        // Zero means empty text and a negative count means no text could be had. Both give string
        // 90, except that a negative count in first field 13 falls through to the next test and
        // gives string 1.
        if (length <= 0 && !(length < 0 && field == first_field && first_field == 13)) {
            show_alert_text(list_string(kDefinitionMessages, 90));
            return true;
        }
        // With a limit of 2000, a field of 1990 characters with 20 selected counts 1970, so a
        // paste of 30 is accepted and one of 31 is refused.
        if (length < 0 || current_field_length(dialog) + length > limit) {
            show_alert_text(list_string(kDefinitionMessages, 1));
            return true;
        }
        // The question is put only once the paste is known to fit, and the answer is kept until
        // the text is in. TEFromScrap must come before DialogPaste, which pastes from TextEdit's
        // private scrap.
        const bool link = field == first_field && paste_special_dialog();
        TEFromScrap();
        DialogPaste(dialog);
        if (link) {
            // The pasted cells show at once; the field turns static after the paste, not before,
            // so that the text cannot land in another field.
            request_paste_link();
            make_item_static(dialog, field);
        }
        return true;
    }
    default:
        return false;
    }
}

// The menu item is turned into a made-up Command-key event, so menu and keyboard share the same
// limits, messages and flags. The port is the dialog's during the call and is put back afterwards.
bool dialog_field_edit_item(DialogPtr dialog, SInt16 item, SInt16 first_field, SInt16 second_field)
{
    const char key = item == 3 ? 'x' : item == 4 ? 'c' : item == 5 ? 'v' : 0;
    if (!key || !dialog)
        return false;
    EventRecord event{};
    event.what = keyDown;
    event.message = UInt32(UInt8(key));
    event.modifiers = cmdKey;
    event.when = TickCount();
    GrafPtr saved;
    GetPort(&saved);
    SetPort(dialog);
    const bool done = dialog_clipboard_keys(dialog, event, first_field, second_field);
    SetPort(saved);
    return done;
}

bool dialog_field_edit_item_enabled(DialogPtr dialog, SInt16 item)
{
    const SInt16 field = dialog ? current_field(dialog) : 0;
    TEHandle te = field > 0 ? dialog_item_edit_record(dialog, field) : nullptr;
    if (!te)
        return false;
    if (item == 3 || item == 4)
        return (**te).selEnd > (**te).selStart;
    if (item == 5) {
        SInt32 offset = 0;
        // A negative result is an error code, so only a count above zero enables Paste.
        return GetScrap(nullptr, FOUR_CC('T', 'E', 'X', 'T'), &offset) > 0;
    }
    return false;
}

std::string entity_documentation(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e || !(**e).document || (**e).document_length <= 0)
        return std::string();
    // The recorded length leaves out the closing zero byte. Taking the smaller of it and the
    // handle's size keeps the read inside the block.
    const Size n = std::min<Size>(Size((**e).document_length), GetHandleSize((**e).document));
    return std::string(*(**e).document, size_t(n));
}

// The new block is complete before the old one is disposed of, so a refused text or a failed
// allocation leaves the earlier documentation in place. Empty text stores a null handle and length
// 0.
void store_documentation_text(const std::string &text, SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    if (long(text.size()) > kDocumentationLimit) {
        show_alert_text(list_string(kDefinitionMessages, 9));
        g_flags.text_too_long = true;
        return;
    }
    g_flags.text_too_long = false;
    Handle copy = nullptr;
    if (!text.empty()) {
        copy = NewHandle(Size(text.size() + 1));
        if (!copy)
            return;
        std::memcpy(*copy, text.data(), text.size());
        (*copy)[text.size()] = '\0';
    }
    // The entity is looked up again after the allocation, which can move memory. The length fits
    // SInt16 because the limit of 5000 was checked above.
    e = entity_at(entity);
    if ((**e).document)
        DisposeHandle((**e).document);
    (**e).document = copy;
    (**e).document_length = SInt16(text.size());
}

void store_dialog_text_in_entity(DialogPtr dialog, SInt16 item, SInt16 entity)
{
    SelIText(dialog, item, 0, 0);
    store_documentation_text(dialog_item_text(dialog, item), entity);
}

// Compares the frame as last recorded in *framed with the link as it is now, and redraws only when
// they differ. The current port must already be the dialog's, since erasing and invalidating act
// on it.
void update_link_frame(DialogPtr dialog, SInt16 frame_item, SInt16 entity, bool *framed, SInt16 equation_item)
{
    Entity_Handle e = entity_at(entity);
    if (!e || (**e).input_count > 0) {
        set_link_target_code(10);
        return;
    }
    const bool linked = shell_services().entity_has_dde_link(entity, 0);
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(dialog, frame_item, &type, &h, &box);
    InsetRect(&box, -3, -3);
    if (*framed && !linked) {
        *framed = false;
        // The drawing procedure is removed before the area is invalidated, or the next update
        // would draw the frame again.
        SetDItem(dialog, frame_item, type, nullptr, nullptr);
        EraseRect(&box);
        InvalRect(&box);
        SelIText(dialog, equation_item, 0, 32767);
        set_link_target(dialog, kLinkToEquation, entity);
        return;
    }
    set_link_target(dialog, kLinkToEquation, entity);
    if (!*framed && linked) {
        *framed = true;
        SetDItem(dialog, frame_item, type, reinterpret_cast<Handle>(frame_linked_field), nullptr);
        // Nothing is drawn here; the next update calls the newly installed procedure.
        InvalRect(&box);
    }
}

void show_linked_field_text(DialogPtr dialog, SInt16 item, const char *text)
{
    GrafPtr saved;
    GetPort(&saved);
    SetPort(dialog);
    // The static item is made editable for the moment of the change, since the text goes in
    // through its edit record. It returns to static even when no record is found, in which case
    // the text stays as it was.
    make_item_editable(dialog, item);
    SelIText(dialog, item, 0, 32767);
    if (TEHandle te = dialog_item_edit_record(dialog, item)) {
        TEDelete(te);
        TEInsert(text, long(std::strlen(text)), te);
    }
    SelIText(dialog, item, 0, 32767);
    make_item_static(dialog, item);
    SetPort(saved);
}

bool dialog_in_front(DialogPtr dialog)
{
    // The walk runs from front to back, and the first visible dialog decides. Visible windows that
    // are not dialogs are passed over.
    for (WindowPtr w = GetWindowList(); w; w = next_window(w))
        if (window_peek(w)->visible && is_dialog(w))
            return w == dialog;
    return false;
}

bool linked_field_double_click(DialogPtr dialog, SInt16 item, SInt16 entity, const EventRecord &event)
{
    if (event.what != mouseDown || !shell_services().entity_has_dde_link(entity, 0))
        return false;
    Point local = event.where;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(dialog);
    GlobalToLocal(&local);
    SetPort(saved);
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(dialog, item, &type, &h, &box);
    if (!PtInRect(local, &box))
        return false;
    // The time is renewed by each click in the field, double or not. With a double-click time of
    // 30 ticks, clicks at 1000, 1020 and 1045 answer false, true, true if none came shortly
    // before.
    const bool twice = event.when - g_flags.previous_linked_click <= GetDblTime();
    g_flags.previous_linked_click = event.when;
    return twice;
}

// This only takes pixels away from what is already there, so the row must be drawn first.
void fill_gray_rect(const Rect &r)
{
    PenState saved;
    GetPenState(&saved);
    PenPat(&kPatGray);
    PenMode(notPatBic);
    PaintRect(&r);
    SetPenState(&saved);
}

bool entity_has_controller(SInt16 entity) { return hook_entity_has_object_link(entity); }
