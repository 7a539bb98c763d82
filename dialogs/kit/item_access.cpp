// Small item helpers of the array and units dialogs.
#include "dialogs/kit/item_access.h"

#include "shell/palettes/run_palette.h"
#include "toolbox/backend/backend.h"
#include "toolbox/controls/controls.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/events.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <cstring>

// The zero rectangle is the answer for a null dialog.
Rect dialog_item_rect(DialogPtr dialog, SInt16 item)
{
    SInt16 type = 0;
    Handle h = nullptr;
    Rect box{0, 0, 0, 0};
    if (dialog)
        GetDItem(dialog, item, &type, &h, &box);
    return box;
}

// Text past 255 bytes is cut, as the length byte can hold no more. An item without a handle is
// left alone.
void set_item_text(DialogPtr dialog, SInt16 item, const std::string &text)
{
    SInt16 type;
    Handle h = nullptr;
    Rect box;
    GetDItem(dialog, item, &type, &h, &box);
    if (!h)
        return;
    Str255 s;
    s[0] = UInt8(std::min<size_t>(text.size(), 255));
    std::memcpy(s + 1, text.data(), s[0]);
    SetIText(h, s);
}

void set_item_title(DialogPtr dialog, SInt16 item, const std::string &text)
{
    SInt16 type;
    Handle h = nullptr;
    Rect box;
    GetDItem(dialog, item, &type, &h, &box);
    if (!h)
        return;
    // The control bit is tested rather than the whole type, so every kind of control passes,
    // disabled or not: a check box is 5, or 133 when disabled, and both contain the 4.
    if (!(type & ctrlItem)) {
        set_item_text(dialog, item, text);
        return;
    }
    Str255 s;
    s[0] = UInt8(std::min<size_t>(text.size(), 255));
    std::memcpy(s + 1, text.data(), s[0]);
    SetCTitle(reinterpret_cast<ControlHandle>(h), s);
}

std::string item_text(DialogPtr dialog, SInt16 item)
{
    SInt16 type;
    Handle h = nullptr;
    Rect box;
    GetDItem(dialog, item, &type, &h, &box);
    if (!h)
        return {};
    Str255 s;
    GetIText(h, s);
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

void enable_item_control(DialogPtr dialog, SInt16 item, bool on)
{
    SInt16 type;
    Handle h = nullptr;
    Rect box;
    GetDItem(dialog, item, &type, &h, &box);
    if (!h || !(type & ctrlItem))
        return;
    auto control = reinterpret_cast<ControlHandle>(h);
    // Read before HiliteControl overwrites it. Any highlight other than 255 counts as enabled, a
    // pressed button's included.
    const bool was_on = (*control)->contrlHilite != 255;
    HiliteControl(control, on ? 0 : 255);
    // The default button's outline is dimmed with it, and comes back with it.
    if (was_on != on && reinterpret_cast<DialogPeek>(dialog)->aDefItem == item)
        invalidate_item(dialog, item, 4);
}

bool item_control_enabled(DialogPtr dialog, SInt16 item)
{
    SInt16 type;
    Handle h = nullptr;
    Rect box;
    GetDItem(dialog, item, &type, &h, &box);
    return h && (type & ctrlItem) && (*reinterpret_cast<ControlHandle>(h))->contrlHilite != 255;
}

void set_user_item_proc(DialogPtr dialog, SInt16 item, UserItemProcPtr draw)
{
    SInt16 type;
    Handle h = nullptr;
    Rect box;
    // SetDItem writes type, handle and rectangle together, so the present type and rectangle are
    // fetched to be passed back unchanged. A user item's handle slot holds its procedure pointer.
    GetDItem(dialog, item, &type, &h, &box);
    SetDItem(dialog, item, type, reinterpret_cast<Handle>(draw), &box);
}

// Both ends are included; a `last` below `first` does nothing.
void show_item_range(DialogPtr dialog, SInt16 first, SInt16 last, bool show)
{
    for (SInt16 item = first; item <= last; ++item)
        show ? ShowDItem(dialog, item) : HideDItem(dialog, item);
}

void invalidate_item(DialogPtr dialog, SInt16 item, SInt16 outset)
{
    GrafPtr saved;
    GetPort(&saved);
    // InvalRect works on the current port in its local coordinates, so the dialog's port is set
    // for the call. The negative inset grows the box: outset 4 makes a height of 20 into 28.
    SetPort(dialog);
    Rect r = dialog_item_rect(dialog, item);
    InsetRect(&r, SInt16(-outset), SInt16(-outset));
    InvalRect(&r);
    SetPort(saved);
}

// HideDItem moves an item 16384 pixels right, so an item at 100 goes to 16484, well past the 8192
// tested here.
bool item_shown(DialogPtr dialog, SInt16 item) { return dialog_item_rect(dialog, item).left < 8192; }

std::string dialog_string(SInt16 list, SInt16 item)
{
    Str255 s;
    GetIndString(s, list, item);
    return std::string(reinterpret_cast<const char *>(s + 1), s[0]);
}

void draw_popup_box(const Rect &box, bool gray)
{
    Rect r = box;
    // One pixel is given up at the right and bottom for the shadow. A box 100 wide and 20 high
    // from the origin has its frame in columns 0 to 98 and rows 0 to 18, and its shadow in column
    // 99 and row 19.
    r.right = SInt16(r.right - 1);
    r.bottom = SInt16(r.bottom - 1);
    EraseRect(&r);
    PenState pen;
    GetPenState(&pen);
    static const Pattern kGray = {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
    if (gray)
        PenPat(&kGray);
    FrameRect(&r);
    // Back to solid black, so the shadow is not gray even when the frame is.
    PenNormal();
    // The shadow, along the frame's bottom and right.
    MoveTo(SInt16(r.left + 3), r.bottom);
    LineTo(r.right, r.bottom);
    LineTo(r.right, SInt16(r.top + 3));
    draw_popup_arrow(box);
    SetPenState(&pen);
}


// With any backend other than the headless one a user may still act, so the answer is false.
// Headless, all three sources of input must be exhausted.
bool no_dialog_input_will_come()
{
    return backend_kind() == Backend_Kind::headless && !raw_input_pending() && !queued_events_pending() &&
           !modal_input_still_to_come();
}
