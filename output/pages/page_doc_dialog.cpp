/*
 * Edits the documentation text of a pad's current page in a modal dialog and writes it back on OK.
 * page_doc_text supplies pointers to the page's text handle and length, which are asked for once
 * to fill the dialog and again just before store_text replaces the text. One static kit record
 * serves the dialog, so a second call while it is open returns at once.
 */
#include "output/pages/page_doc_dialog.h"

#include "diagram/drawing/number_text.h"
#include "dialogs/kit/dialog_kit.h"
#include "dialogs/kit/field_utilities.h"
#include "dialogs/kit/item_access.h"
#include "output/pads/pad_clicks.h"
#include "shell/windows/dialog_utilities.h"
#include "store/document/document_form.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/port.h"

#include <cstring>
#include <string>

namespace {

constexpr SInt16 kRefusals = 2000, kTooLong = 9;

Kit_Dialog g_kit;

// Stores the text in the page's fields: the old text goes, an empty text leaves none.
void store_text(Handle *text, SInt16 *length, const std::string &s)
{
    // Handle and length are cleared together before the new block is made, so they agree even when
    // memory fails.
    if (*text)
        DisposeHandle(*text);
    *text = nullptr;
    *length = 0;
    if (s.empty())
        return;
    Handle h = NewHandle(Size(s.size()));
    if (!h)
        return;
    // No closing zero is stored; the length field alone says where the text ends. The dialog's
    // limit of 5000 keeps it within 16 bits.
    std::memcpy(*h, s.data(), s.size());
    *text = h;
    *length = SInt16(s.size());
}

} // namespace

Boolean page_doc_dlog_filter_proc(DialogPtr dialog, EventRecord *event, SInt16 *item)
{
    if (Boolean answer = false; kit_filter_settled(&g_kit, dialog, *event, item, &answer))
        return answer;
    // Item 0 with a true answer tells ModalDialog the key is used up; the loop below takes 0 as
    // neither OK nor Cancel.
    if ((event->what == keyDown || event->what == autoKey) && dialog_clipboard_keys(dialog, *event, 0, kPdText)) {
        *item = 0;
        return true;
    }
    return false;
}

void page_doc_dialog(Handle pad)
{
    Handle *text = nullptr;
    SInt16 *length = nullptr;
    std::string caption;
    if (!pad || g_kit.dialog || !page_doc_text(pad, &text, &length, &caption) || !text || !length)
        return;
    // Both ways out restore this port and pair begin_modal with end_modal.
    GrafPtr saved = nullptr;
    GetPort(&saved);
    begin_modal();
    static const Kit_User_Item items[] = {{kPdOutline, draw_default_button_outline}};
    DialogPtr d = open_kit_dialog(&g_kit, kPageDocDialog, items, 1);
    if (!d) {
        SetPort(saved);
        end_modal();
        return;
    }
    // Return types a line break into the text; Enter and Command-Return are OK (the filter).
    SetDialogDefaultItem(d, 0);
    const Rect title = dialog_item_rect(d, kPdTitle);
    fit_string_to_width(&caption, SInt16(title.right - title.left));
    set_item_text(d, kPdTitle, caption);
    std::string shown;
    if (*text && *length > 0)
        shown.assign(reinterpret_cast<const char *>(**text), size_t(*length));
    set_field_text(d, kPdText, shown);
    SelIText(d, kPdText, 0, 0);
    ShowWindow(d);
    SelectWindow(d);
    for (;;) {
        SInt16 hit = 0;
        ModalDialog(page_doc_dlog_filter_proc, &hit);
        // Without this, a dialog that can get no more input would go round the loop for ever.
        if (hit == 0 && no_dialog_input_will_come())
            hit = kPdCancel;
        if (hit == kPdCancel)
            break;
        if (hit != kPdOK)
            continue;
        const std::string typed = field_text(d, kPdText);
        // A text of 5000 bytes is accepted and one of 5001 is refused; the typed text stays in the
        // field for shortening.
        if (typed.size() > kPageDocLimit) {
            show_alert_text(dialog_string(kRefusals, kTooLong));
            continue;
        }
        // The page may have moved while the dialog ran: ask for its fields again.
        const Form_Watch form;
        // If the page can no longer be found, nothing is stored and the dialog still closes.
        if (page_doc_text(pad, &text, &length, nullptr) && text && length)
            store_text(text, length, typed);
        form.mark_if_changed();
        break;
    }
    close_kit_dialog(&g_kit);
    SetPort(saved);
    end_modal();
}
