// Dialog items, their drawing and event handling, and alerts.
#include "toolbox/dialogs/dialogs.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "toolbox/backend/backend.h"
#include "toolbox/events/keys.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/windows/held_updates.h"

// Builds dialogs on top of windows. Each open dialog owns a list of items made from 'DITL' bytes,
// and calls reach an item by its number, counted from 1, after checking the dialog against a
// registry of open ones. Events come in through DialogSelect, for a program with its own event
// loop, or ModalDialog, which keeps control until an item is hit; both end in handle_event. Alerts
// build a dialog from a resource, run it through ModalDialog and dispose of it. Drawing needs the
// dialog's port, so the entry points switch to it and put the caller's back.
struct Dialog_Item {
    SInt16 type = 0;  // with itemDisable
    Rect box{};
    Handle h = nullptr;    // control, text, procedure or resource
    TEHandle te = nullptr; // edit items
    SInt16 res_id = 0;
    bool hidden = false;
    PicHandle own_picture = nullptr; // a picture item's detached picture, freed with the item
};

// Allocated by NewDialog and deleted by CloseDialog. Appending or removing items can move the
// vector's storage, so a pointer from item_at must not be kept across either.
struct Dialog_Items {
    std::vector<Dialog_Item> items;
};

namespace {

// The registry behind live(): NewDialog adds a record and CloseDialog removes it. Being a local
// static, the list is constructed on first use.
std::vector<DialogPeek> &open_dialogs()
{
    static std::vector<DialogPeek> list;
    return list;
}

// Shared by all dialogs and alerts. They start as empty strings, so a placeholder that was never
// set is replaced by nothing.
Str255 param_texts[4];

const RGBColor kBlack{0, 0, 0};
const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kFrame{0x7777, 0x7777, 0x7777};
const RGBColor kDim{0x9999, 0x9999, 0x9999};

DialogPeek peek(DialogPtr d) { return reinterpret_cast<DialogPeek>(d); }

// Looks the pointer up without reading through it, so null, an ordinary window or a dialog already
// closed simply answers false.
bool live(DialogPtr d)
{
    return d && std::find(open_dialogs().begin(), open_dialogs().end(), peek(d)) != open_dialogs().end();
}

// Null for a dialog that is not open or a number out of range. Loops from 1 to CountDITL stay
// inside that range and use the result unchecked.
Dialog_Item *item_at(DialogPtr d, SInt16 n)
{
    if (!live(d) || n < 1 || n > SInt16(peek(d)->list->items.size()))
        return nullptr;
    return &peek(d)->list->items[size_t(n - 1)];
}

SInt16 base_type(const Dialog_Item &it) { return SInt16(it.type & ~itemDisable); }

Handle text_handle(const unsigned char *s, size_t n)
{
    Handle h = NewHandle(Size(n));
    if (h && n)
        std::memcpy(*h, s, n);
    return h;
}

// Replaces ^0 .. ^3 by the ParamText strings.
std::string substituted(Handle text)
{
    std::string out;
    Size n = GetHandleSize(text);
    for (Size i = 0; i < n; i++) {
        char ch = (*text)[i];
        // A caret not followed by 0 to 3 stays as text. With "Notes" as the first string, "Delete
        // ^0?" becomes "Delete Notes?"; inserted text is not scanned again, so a caret inside it
        // stays.
        if (ch == '^' && i + 1 < n && (*text)[i + 1] >= '0' && (*text)[i + 1] <= '3') {
            const unsigned char *p = param_texts[(*text)[i + 1] - '0'];
            out.append(reinterpret_cast<const char *>(p + 1), p[0]);
            i++;
        } else {
            out += ch;
        }
    }
    return out;
}

// Gives an item its working parts from its data bytes. A user item gets nothing here: its handle
// stays null until SetDItem stores a procedure.
void make_item_live(DialogPtr d, Dialog_Item &it, const unsigned char *data, size_t len)
{
    SInt16 t = base_type(it);
    if (t & ctrlItem) {
        Str255 title;
        title[0] = UInt8(std::min<size_t>(len, 255));
        if (title[0]) // an item without a title may have no data at all
            std::memcpy(title + 1, data, title[0]);
        // The low two bits of a control item's type tell its kind; for anything but a resource
        // control that kind is also the procedure number given to NewControl.
        SInt16 kind = SInt16(t & 3);
        ControlHandle c = nullptr;
        if (kind == resCtrl) {
            // The data of a resource control is a big-endian resource id. The control is then
            // moved and sized, so the item's box wins over the resource's rectangle.
            c = len >= 2 ? GetNewControl(SInt16(data[0] << 8 | data[1]), d) : nullptr;
            if (c) {
                MoveControl(c, it.box.left, it.box.top);
                SizeControl(c, SInt16(it.box.right - it.box.left), SInt16(it.box.bottom - it.box.top));
            }
        } else {
            c = NewControl(d, &it.box, title, true, 0, 0, 1, kind, 0);
        }
        it.h = reinterpret_cast<Handle>(c);
    } else if (t == statText) {
        it.h = text_handle(data, len);
    } else if (t == editText) {
        Rect view = it.box;
        GrafPtr saved;
        GetPort(&saved);
        // A new edit record draws in the port that is current when it is made, so this must be the
        // dialog's.
        SetPort(d);
        it.te = TENew(&view, &view);
        SetPort(saved);
        if (it.te) {
            TESetText(data, long(len), it.te);
            // This handle belongs to the edit record and goes with TEDispose; freeing it
            // separately would free it twice.
            it.h = (*it.te)->hText;
        }
    } else if (t == iconItem || t == picItem) {
        it.res_id = len >= 2 ? SInt16(data[0] << 8 | data[1]) : 0;
        if (t == iconItem) {
            it.h = GetIcon(it.res_id);
        } else {
            it.own_picture = GetPicture(it.res_id);
            it.h = reinterpret_cast<Handle>(it.own_picture);
        }
    }
}

// An item parsed but not yet live. AppendDITL uses this stage to shift the boxes before any
// control or edit record takes its place from them.
struct Raw_Item {
    Dialog_Item item;
    std::vector<UInt8> data;
};

// Reads 'DITL' data without making the items live; false when it is damaged.
bool read_items(Handle ditl, std::vector<Raw_Item> *out)
{
    if (!ditl || GetHandleSize(ditl) < 2)
        return false;
    const UInt8 *p = reinterpret_cast<const UInt8 *>(*ditl);
    Size n = GetHandleSize(ditl);
    // The count word holds the number of items less one, so 0xFFFF reads as -1 and gives a valid
    // empty list.
    int count = SInt16(p[0] << 8 | p[1]) + 1;
    if (count < 0)
        return false;
    Size at = 2;
    std::vector<Raw_Item> read;
    for (int i = 0; i < count; i++) {
        // 14 bytes lead each item: 4 of placeholder, 8 of box, 1 of type and 1 of data length. The
        // data that follows is checked against the end separately.
        if (at + 14 > n)
            return false;
        Dialog_Item it;
        auto i16 = [&](Size o) { return SInt16(p[o] << 8 | p[o + 1]); };
        it.box = Rect{i16(at + 4), i16(at + 6), i16(at + 8), i16(at + 10)};
        it.type = p[at + 12];
        size_t len = p[at + 13];
        if (at + 14 + Size(len) > n)
            return false;
        read.push_back({it, std::vector<UInt8>(p + at + 14, p + at + 14 + len)});
        at += 14 + Size(len);
        // Items start at even offsets: one at 2 with 3 data bytes ends at 19, so the next begins
        // at 20.
        at += at & 1;
    }
    *out = std::move(read);
    return true;
}

// Makes read items live in the dialog (controls, text, edit records) and appends them.
void add_live_items(DialogPtr d, std::vector<Raw_Item> &read, std::vector<Dialog_Item> *out)
{
    for (Raw_Item &r : read) {
        make_item_live(d, r.item, r.data.data(), r.data.size());
        out->push_back(r.item);
    }
}

// Reads 'DITL' data into items; false when it is damaged.
bool parse_items(DialogPtr d, Handle ditl, std::vector<Dialog_Item> *out)
{
    std::vector<Raw_Item> read;
    if (!read_items(ditl, &read))
        return false;
    add_live_items(d, read, out);
    return true;
}

void use_system_font()
{
    TextFont(systemFont);
    TextSize(12);
    TextFace(normal);
}

void draw_default_outline(DialogPtr d)
{
    Dialog_Item *it = item_at(d, peek(d)->aDefItem);
    // Only a visible push button gets the ring. Check boxes, radio buttons and a default number
    // without an item get none.
    if (!it || it->hidden || !(base_type(*it) & ctrlItem) || (base_type(*it) & 3) != btnCtrl)
        return;
    Rect r = it->box;
    // Growing the box by 3 and drawing with a pen of 2 leaves one pixel clear between button and
    // ring.
    InsetRect(&r, -3, -3);
    ControlHandle c = reinterpret_cast<ControlHandle>(it->h);
    // The port keeps its colour: text typed into a field later draws in it.
    RGBColor fore;
    GetForeColor(&fore);
    // A highlight of 255 marks an inactive control, whose ring is dimmed to match.
    RGBForeColor(c && (*c)->contrlHilite == 255 ? &kDim : &kBlack);
    PenSize(2, 2);
    FrameRoundRect(&r, 12, 12);
    PenNormal();
    RGBForeColor(&fore);
}

// Expects the caller to have set the dialog's port. Font and colours are set afresh for each item,
// so what an earlier item or a user procedure left behind does not matter.
void draw_item(DialogPtr d, SInt16 n)
{
    Dialog_Item *it = item_at(d, n);
    if (!it || it->hidden)
        return;
    use_system_font();
    RGBForeColor(&kBlack);
    RGBBackColor(&kWhite);
    Rect r = it->box;
    switch (base_type(*it)) {
    case statText: {
        std::string s = substituted(it->h);
        EraseRect(&r);
        TETextBox(s.data(), long(s.size()), &r, teJustLeft);
        break;
    }
    case editText: {
        Rect f = r;
        // The frame lies 3 pixels outside the item's box, which is why code that erases or
        // invalidates an item grows the box by 4.
        InsetRect(&f, -3, -3);
        RGBForeColor(&kFrame);
        FrameRect(&f);
        RGBForeColor(&kBlack);
        if (it->te) {
            EraseRect(&r);
            TEUpdate(&r, it->te);
        }
        break;
    }
    case iconItem:
        if (it->h)
            PlotIcon(&r, it->h);
        else
            draw_alert_icon(kNoteIcon, &r);
        break;
    case picItem:
        if (it->h)
            DrawPicture(reinterpret_cast<PicHandle>(it->h), &r);
        else
            FrameRect(&r);
        break;
    case userItem:
        // A user item's handle is really a procedure pointer; it is called with the dialog and the
        // item's number.
        if (it->h)
            reinterpret_cast<UserItemProcPtr>(it->h)(d, n);
        break;
    default:
        if (it->h)
            Draw1Control(reinterpret_cast<ControlHandle>(it->h));
        break;
    }
}

// Makes item n the field being typed in, keeping editField (from 0) and textH in step. Any n that
// is not an edit item, 0 by custom here, leaves no active field: editField -1 and textH null.
void set_edit_field(DialogPtr d, SInt16 n)
{
    DialogPeek p = peek(d);
    // Returning early for the field already active keeps its selection and caret undisturbed.
    if (p->editField + 1 == n)
        return;
    if (p->textH)
        TEDeactivate(p->textH);
    Dialog_Item *it = item_at(d, n);
    if (!it || base_type(*it) != editText || !it->te) {
        p->editField = -1;
        p->textH = nullptr;
        return;
    }
    p->editField = SInt16(n - 1);
    p->textH = it->te;
    // In an inactive window the field waits; the activate event turns it on through textH.
    if (p->window.hilited)
        TEActivate(it->te);
}

void first_edit_field(DialogPtr d)
{
    for (SInt16 n = 1; n <= CountDITL(d); n++) {
        Dialog_Item *it = item_at(d, n);
        if (base_type(*it) == editText && !it->hidden) {
            set_edit_field(d, n);
            TESetSelect(0, kTEMaxLength, it->te);
            return;
        }
    }
}

bool item_enabled(DialogPtr d, SInt16 n)
{
    Dialog_Item *it = item_at(d, n);
    if (!it || (it->type & itemDisable) || it->hidden)
        return false;
    if (base_type(*it) & ctrlItem) {
        ControlHandle c = reinterpret_cast<ControlHandle>(it->h);
        // A control can be switched off by its highlight as well as by the item's own disable bit,
        // and either makes the item disabled.
        return c && (*c)->contrlHilite != 255;
    }
    return true;
}

// Shows a button pressed for a moment, as when a key answers it.
void flash_button(DialogPtr d, SInt16 n)
{
    Dialog_Item *it = item_at(d, n);
    if (it && (base_type(*it) & ctrlItem) && it->h) {
        // Two calls in a row, with no delay between them: how long the press shows is up to the
        // drawing.
        HiliteControl(reinterpret_cast<ControlHandle>(it->h), inButton);
        HiliteControl(reinterpret_cast<ControlHandle>(it->h), 0);
    }
}

// Handles an event already known to be the dialog's; answers the item hit (enabled only).
bool handle_event(DialogPtr d, const EventRecord &e, SInt16 *item, bool modal)
{
    DialogPeek p = peek(d);
    *item = 0;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(d);
    bool hit = false;
    switch (e.what) {
    case updateEvt:
        // BeginUpdate clears the window's update region; without it the same update event would
        // keep coming back.
        BeginUpdate(d);
        DrawDialog(d);
        EndUpdate(d);
        break;
    case activateEvt:
        if (p->textH) {
            if (e.modifiers & activeFlag)
                TEActivate(p->textH);
            else
                TEDeactivate(p->textH);
        }
        break;
    case mouseDown: {
        Point pt = e.where;
        GlobalToLocal(&pt);
        // FindDItem counts from 0 and answers -1 for a miss, so a miss becomes 0 here and item_at
        // gives null.
        SInt16 n = SInt16(FindDItem(d, pt) + 1);
        Dialog_Item *it = item_at(d, n);
        if (!it)
            break;
        if (base_type(*it) & ctrlItem) {
            ControlHandle c = reinterpret_cast<ControlHandle>(it->h);
            // TrackControl follows the mouse until release and answers 0 if it was let go outside
            // the control, which then counts as no hit.
            if (c && TrackControl(c, pt, use_control_action()) && item_enabled(d, n))
                hit = true;
        } else if (base_type(*it) == editText) {
            // A click activates the field and places the caret even when the item is disabled;
            // disabling only keeps the hit from being reported.
            set_edit_field(d, n);
            if (p->textH)
                TEClick(pt, (e.modifiers & shiftKey) != 0, p->textH);
            hit = item_enabled(d, n);
        } else {
            hit = item_enabled(d, n);
        }
        if (hit)
            *item = n;
        break;
    }
    case keyDown:
    case autoKey: {
        UInt8 ch = UInt8(e.message & charCodeMask);
        // Return and Enter answer the default button in the modal loop only. Through DialogSelect,
        // or with the default item disabled, they go on to the active field.
        if (modal && (ch == kReturnCharCode || ch == kEnterCharCode) && item_enabled(d, p->aDefItem)) {
            flash_button(d, p->aDefItem);
            *item = p->aDefItem;
            hit = true;
            break;
        }
        // With cancelItem at 0, item_enabled finds no item and answers false, so Escape is then
        // treated like any other key.
        if (modal && (ch == kEscapeCharCode || ((e.modifiers & cmdKey) && ch == '.')) &&
            item_enabled(d, p->cancelItem)) {
            flash_button(d, p->cancelItem);
            *item = p->cancelItem;
            hit = true;
            break;
        }
        if (!p->textH)
            break;
        if (e.modifiers & cmdKey) {
            switch (ch) {
            case 'x': case 'X': DialogCut(d); break;
            case 'c': case 'C': DialogCopy(d); break;
            case 'v': case 'V': DialogPaste(d); break;
            default: break;
            }
        } else if (ch == kTabCharCode) {
            // Tab moves to the next edit field, Shift+Tab to the one before, all selected.
            SInt16 count = CountDITL(d);
            const bool back = (e.modifiers & shiftKey) != 0;
            for (SInt16 k = 1; k <= count; k++) {
                // Going back is count - k steps forward, which keeps the remainder from going
                // negative. With 5 items and editField 1 (item 2), k = 1 tries item 3 forward, or
                // (1 + 4) % 5 + 1 = 1 backward. The last k returns to the current field, so a lone
                // field is selected again.
                const SInt16 step = back ? SInt16(count - k) : k;
                SInt16 n = SInt16((p->editField + step) % count + 1);
                Dialog_Item *it = item_at(d, n);
                if (base_type(*it) == editText && !it->hidden) {
                    set_edit_field(d, n);
                    TESetSelect(0, kTEMaxLength, it->te);
                    break;
                }
            }
        } else {
            te_key(SInt16(ch), e.modifiers, p->textH);
        }
        SInt16 n = SInt16(p->editField + 1);
        // A key that reaches this point reports the field as hit, so the caller can read the text
        // after each change. After Tab the number is that of the field moved to.
        if (item_enabled(d, n)) {
            *item = n;
            hit = true;
        }
        break;
    }
    default:
        break;
    }
    SetPort(saved);
    return hit;
}

} // namespace

bool is_dialog(WindowPtr w) { return live(w); }

DialogPtr NewDialog(void *storage, const Rect *bounds, ConstStringPtr title, Boolean visible, SInt16 procID,
                    WindowPtr behind, Boolean goAwayFlag, long refCon, Handle items)
{
    auto *p = static_cast<DialogPeek>(storage);
    // Storage is allocated only when the caller passes none, and only such storage is freed, here
    // on failure or later in DisposeDialog.
    bool own = !p;
    if (own)
        p = static_cast<DialogPeek>(static_cast<void *>(NewPtrClear(sizeof(DialogRecord))));
    if (!p)
        return nullptr;
    // Created hidden whatever the caller asked, so that nothing appears before the items exist;
    // visible is honoured at the end.
    WindowPtr w = NewWindow(p, bounds, title, false, procID, behind, goAwayFlag, refCon);
    if (!w) {
        if (own)
            DisposePtr(reinterpret_cast<Ptr>(p));
        return nullptr;
    }
    p->window.ownsStorage = own;
    p->window.windowKind = dialogKind;
    // From here the dialog owns the item list and CloseDialog disposes of it. On the failures
    // above it is still the caller's.
    p->items = items;
    p->textH = nullptr;
    p->editField = -1;
    p->editOpen = 0;
    p->aDefItem = 1;
    p->cancelItem = 0;
    p->list = new Dialog_Items;
    // Must come before first_edit_field, which reaches the items through calls that answer only
    // for registered dialogs.
    open_dialogs().push_back(p);
    // The dialog's port stays current after the return, so a caller that needs its old port must
    // save it first.
    SetPort(w);
    use_system_font();
    RGBBackColor(&kWhite);
    // The result is not checked: damaged item data leaves an open dialog without items.
    parse_items(w, items, &p->list->items);
    first_edit_field(w);
    if (visible) {
        ShowWindow(w);
        SelectWindow(w);
    }
    return w;
}

DialogPtr GetNewDialog(SInt16 id, void *storage, WindowPtr behind)
{
    Handle r = GetResource(FOUR_CC('D', 'L', 'O', 'G'), id);
    // 20 bytes of fixed fields and the title's length byte must be there before any of them is
    // read.
    if (!r || GetHandleSize(r) < 21)
        return nullptr;
    const UInt8 *p = reinterpret_cast<const UInt8 *>(*r);
    auto i16 = [&](int at) { return SInt16(p[at] << 8 | p[at + 1]); };
    Rect bounds{i16(0), i16(2), i16(4), i16(6)};
    SInt16 proc = i16(8);
    bool visible = p[10] != 0;
    bool go_away = p[12] != 0;
    long ref = long(SInt32(UInt32(p[14]) << 24 | UInt32(p[15]) << 16 | UInt32(p[16]) << 8 | p[17]));
    SInt16 items_id = i16(18);
    Str255 title;
    // The title's stated length is cut to the bytes that follow it: a length of 40 in a 31-byte
    // resource gives 10.
    size_t n = std::min<size_t>(p[20], size_t(GetHandleSize(r) - 21));
    title[0] = UInt8(n);
    std::memcpy(title + 1, p + 21, n);
    Handle ditl = GetResource(FOUR_CC('D', 'I', 'T', 'L'), items_id);
    if (!ditl)
        return nullptr;
    // The dialog disposes of its item list when it closes, so it gets a copy and the resource
    // stays usable for the next one.
    Handle copy = ditl;
    if (HandToHand(&copy) != noErr)
        return nullptr;
    DialogPtr d = NewDialog(storage, &bounds, title, visible, proc, behind, go_away, ref, copy);
    if (!d)
        DisposeHandle(copy);
    return d;
}

void CloseDialog(DialogPtr d)
{
    if (!live(d))
        return;
    DialogPeek p = peek(d);
    for (Dialog_Item &it : p->list->items) {
        // Only text and edit records are freed item by item. Controls go together in KillControls
        // below, and a user item's handle is a procedure, not memory to free.
        if (base_type(it) == statText)
            DisposeHandle(it.h);
        else if (base_type(it) == editText && it.te)
            TEDispose(it.te);
        if (it.own_picture)
            KillPicture(it.own_picture);
    }
    KillControls(d);
    delete p->list;
    p->list = nullptr;
    if (p->items)
        DisposeHandle(p->items);
    p->items = nullptr;
    // Taken off the registry before the window closes, so from here on live() rejects the pointer.
    open_dialogs().erase(std::find(open_dialogs().begin(), open_dialogs().end(), p));
    CloseWindow(d);
}

void DisposeDialog(DialogPtr d)
{
    if (!live(d))
        return;
    // Read before CloseDialog tears the record down. CloseDialog alone leaves the storage in
    // place, for callers who supplied their own.
    bool own = peek(d)->window.ownsStorage;
    CloseDialog(d);
    if (own)
        DisposePtr(reinterpret_cast<Ptr>(d));
}

void DrawDialog(DialogPtr d) { UpdateDialog(d, nullptr); }

// A null region draws every visible item; otherwise only those touching it are drawn.
void UpdateDialog(DialogPtr d, RgnHandle update)
{
    if (!live(d))
        return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(d);
    RGBBackColor(&kWhite);
    for (SInt16 n = 1; n <= CountDITL(d); n++) {
        Dialog_Item *it = item_at(d, n);
        Rect r = it->box;
        // The margin takes in edit frames and the default ring, so an update touching only those
        // still redraws the item.
        InsetRect(&r, -4, -4);
        if (!update || RectInRgn(&r, update))
            draw_item(d, n);
    }
    draw_default_outline(d);
    SetPort(saved);
}

Boolean IsDialogEvent(const EventRecord *event)
{
    if (!event)
        return false;
    WindowPtr w = nullptr;
    switch (event->what) {
    case updateEvt:
    case activateEvt:
        w = event_window(*event);
        break;
    case mouseDown:
        // Clicks in the title bar and other parts of the frame are left to the program; only the
        // content is the dialog's.
        if (FindWindow(event->where, &w) != inContent)
            w = nullptr;
        break;
    case keyDown:
    case autoKey:
        w = FrontWindow();
        break;
    default:
        // Other events, null ones included, count as the front dialog's, which lets DialogSelect
        // keep its caret blinking.
        w = FrontWindow();
        break;
    }
    return live(w);
}

Boolean DialogSelect(const EventRecord *event, DialogPtr *dialog, SInt16 *item)
{
    SInt16 dummy;
    if (!item)
        item = &dummy;
    *item = 0;
    if (!IsDialogEvent(event))
        return false;
    WindowPtr w = nullptr;
    if (event->what == updateEvt || event->what == activateEvt)
        w = event_window(*event);
    else if (event->what == mouseDown)
        FindWindow(event->where, &w);
    else
        w = FrontWindow();
    // Filled in for any event that belongs to a dialog, even when the function then answers false
    // because no item was hit.
    if (dialog)
        *dialog = w;
    if (event->what == nullEvent) {
        if (peek(w)->textH)
            TEIdle(peek(w)->textH);
        return false;
    }
    // Passing false for modal means that Return and Escape do not answer buttons here; the program
    // decides what they do.
    return handle_event(w, *event, item, false);
}

namespace {
Modal_Idle_Hook modal_idle_hook = nullptr;
Modal_Pending_Hook modal_pending_hook = nullptr;
Modal_Update_Hook modal_update_hook = nullptr;
Modal_Application_Hook modal_application_hook = nullptr;
constexpr UInt32 kModalSleepTicks = 60; // without a caret nothing is due before the next event
}

void set_modal_idle_hook(Modal_Idle_Hook hook) { modal_idle_hook = hook; }
void set_modal_pending_hook(Modal_Pending_Hook hook) { modal_pending_hook = hook; }
// Both hooks are needed: pending input is of use only if an idle hook is there to deliver it.
bool modal_input_still_to_come() { return modal_idle_hook && modal_pending_hook && modal_pending_hook(); }
void set_modal_update_hook(Modal_Update_Hook hook) { modal_update_hook = hook; }
void set_modal_application_hook(Modal_Application_Hook hook) { modal_application_hook = hook; }

bool run_modal_idle_hook(DialogPtr dialog)
{
    // Input already waiting goes first; the hook runs only when both queues are empty.
    return modal_idle_hook && !raw_input_pending() && !queued_events_pending() && modal_idle_hook(dialog);
}

namespace {

// A request to end the program (the frame closed, SIGTERM) ends a modal dialog as its Cancel
// (its only button when it has none); the request stays for the program's quit to take, which
// then asks its own questions.
bool end_for_close_request(DialogPtr d, SInt16 *item)
{
    if (!close_request_pending())
        return false;
    *item = peek(d)->cancelItem > 0 ? peek(d)->cancelItem : peek(d)->aDefItem;
    return true;
}

// An update of a window behind the dialog: the program draws it where it can, inactive as the
// window stands, and it is drawn again once the dialog returns and the window is active again;
// another dialog waits for its own loop, and whatever stays undrawn is held until the return.
void update_window_behind(WindowPtr w)
{
    if (!w)
        return;
    // A dialog behind is skipped, as the hook draws the program's own windows. The port is saved
    // around the call because the hook may change it.
    if (modal_update_hook && !live(w)) {
        redo_window_update_on_release(w);
        GrafPtr saved;
        GetPort(&saved);
        modal_update_hook(w);
        SetPort(saved);
    }
    hold_window_update(w);
}

} // namespace

void ModalDialog(ModalFilterProcPtr filter, SInt16 *item)
{
    SInt16 dummy;
    if (!item)
        item = &dummy;
    *item = 0;
    // Floating windows may stand in front of the dialog: the frontmost visible dialog is the one.
    DialogPtr d = FrontWindow();
    // If the front window is no dialog, the list is walked for the first visible one; with none at
    // all the call returns at once with item 0.
    for (WindowPtr w = GetWindowList(); !live(d) && w; w = next_window(w))
        if (window_peek(w)->visible && live(w))
            d = w;
    if (!live(d))
        return;
    // The windows behind get the updates held back while the dialog ran, once it returns.
    struct Release_Held {
        // A destructor, because the loop below returns from many places and each must release the
        // held updates.
        ~Release_Held() { release_held_updates(); }
    } release_on_return;
    for (;;) {
        EventRecord e;
        // The dialog waits in the back end for the user (a caret blinks on time); a script's idle
        // hook, or a back end that never waits, gets its look at once.
        const UInt32 sleep = modal_idle_hook ? UInt32(0) : peek(d)->textH ? GetCaretTime() : kModalSleepTicks;
        bool got = WaitNextEvent(everyEvent, &e, sleep, nullptr);
        // Tested right after the wait and before the filter, so a request to close wins over the
        // event just fetched.
        if (end_for_close_request(d, item))
            return;
        if (!got && modal_idle_hook && !raw_input_pending() && !queued_events_pending()) {
            // The filter sees the null event that a real wait would give before the script's
            // input comes, so that it judges which event came before which as it does on screen.
            if (filter && filter(d, &e, item))
                return;
            // True means the hook did something, so the loop goes back to fetch what it supplied.
            if (modal_idle_hook(d))
                continue;
        }
        if (!got && !backend_waits() && !raw_input_pending() && !queued_events_pending()) {
            // Nothing will ever come; let the filter have a last look.
            if (filter && filter(d, &e, item))
                return;
            *item = 0;
            return;
        }
        // A true answer ends the dialog with whatever the filter put in *item. After false the
        // event goes on, with any change the filter made to it.
        if (filter && filter(d, &e, item))
            return;
        if (!got) {
            // The timeout of the wait brings the loop here, which is what makes the caret blink.
            if (peek(d)->textH)
                TEIdle(peek(d)->textH);
            continue;
        }
        if (e.what >= app1Evt && e.what <= app3Evt) {
            // The program's own work, posted before or during the dialog: done now, the dialog
            // staying up.
            if (modal_application_hook) {
                // The hook may draw elsewhere, so the port is put back before the loop goes on.
                GrafPtr saved;
                GetPort(&saved);
                modal_application_hook(e);
                SetPort(saved);
            }
            continue;
        }
        WindowPtr target = nullptr;
        if (e.what == updateEvt || e.what == activateEvt)
            target = event_window(e);
        else if (e.what == mouseDown) {
            SInt16 part = FindWindow(e.where, &target);
            // Clicks outside the dialog's content beep and go no further, which is what makes it
            // modal; dragging it by its title bar is the one exception.
            if (part != inContent || target != d) {
                if (part == inDrag && target == d)
                    DragWindow(d, e.where, nullptr);
                else
                    SysBeep(1);
                continue;
            }
        } else
            target = d;
        // Updates of other windows are drawn or held, since they would otherwise come again at
        // once. Activate events of other windows are dropped.
        if (target != d) {
            if (e.what == updateEvt)
                update_window_behind(target);
            continue;
        }
        if (handle_event(d, e, item, true))
            return;
    }
}

void GetDItem(DialogPtr d, SInt16 n, SInt16 *type, Handle *h, Rect *box)
{
    Dialog_Item *it = item_at(d, n);
    if (type)
        *type = it ? it->type : 0;
    if (h)
        *h = it ? it->h : nullptr;
    if (box) {
        *box = it ? it->box : Rect{0, 0, 0, 0};
        // A hidden item is reported 16384 to the right, so a left edge of 20 reads as 16404. The
        // stored box does not move.
        if (it && it->hidden)
            OffsetRect(box, 16384, 0);
    }
}

void SetDItem(DialogPtr d, SInt16 n, SInt16 type, Handle h, const Rect *box)
{
    Dialog_Item *it = item_at(d, n);
    if (!it)
        return;
    it->type = type;
    // An edit item's handle must stay the text of its edit record, so h is ignored for it. The
    // test uses the type just stored, not the former one.
    if (base_type(*it) != editText)
        it->h = h;
    if (box)
        it->box = *box;
}

// Turns an edit field into static text or back while keeping its text. Other changes only store
// the type, and nothing is redrawn here.
void set_dialog_item_type(DialogPtr d, SInt16 n, SInt16 type)
{
    Dialog_Item *it = item_at(d, n);
    if (!it)
        return;
    const SInt16 from = base_type(*it), to = SInt16(type & ~itemDisable);
    if (from == editText && to == statText && it->te) {
        // The field must stop being the active one first, or textH would point at a disposed edit
        // record.
        if (peek(d)->editField + 1 == n)
            set_edit_field(d, 0);
        const TERec &te = **it->te;
        // Copied before TEDispose, which frees the record's own text. If the copy fails, the item
        // stays an edit field.
        Handle text = text_handle(reinterpret_cast<const unsigned char *>(*te.hText), size_t(te.teLength));
        if (!text)
            return;
        TEDispose(it->te);
        it->te = nullptr;
        it->h = text;
    } else if (from == statText && to == editText) {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(d);
        Rect view = it->box;
        TEHandle te = TENew(&view, &view);
        SetPort(saved);
        if (!te)
            return;
        if (it->h)
            TESetText(*it->h, GetHandleSize(it->h), te);
        // The edit record has its own copy of the text by now, so the static handle can go and the
        // item points at the record's.
        DisposeHandle(it->h);
        it->te = te;
        it->h = (*te)->hText;
    }
    it->type = type;
}

TEHandle dialog_item_edit_record(DialogPtr d, SInt16 n)
{
    Dialog_Item *it = item_at(d, n);
    return it && base_type(*it) == editText ? it->te : nullptr;
}

void GetIText(Handle item, Str255 text)
{
    if (!text)
        return;
    text[0] = 0;
    if (!item)
        return;
    // A Pascal string holds 255 characters at most, so longer text is cut; the handle itself keeps
    // it all.
    Size n = std::min<Size>(GetHandleSize(item), 255);
    text[0] = UInt8(n);
    std::memcpy(text + 1, *item, size_t(n));
}

void SetIText(Handle item, ConstStringPtr text)
{
    if (!item || !text)
        return;
    // Only a handle is given, so the open dialogs are searched for the item that owns it. That
    // lets edit text pass through its edit record, and a visible dialog show the change at once.
    for (DialogPeek p : open_dialogs()) {
        SInt16 n = 0;
        for (Dialog_Item &it : p->list->items) {
            n++;
            if (it.h != item)
                continue;
            DialogPtr d = window_ptr(&p->window);
            GrafPtr saved;
            GetPort(&saved);
            SetPort(d);
            if (base_type(it) == editText && it.te) {
                TESetText(text + 1, text[0], it.te);
                it.h = (*it.te)->hText;
            } else {
                SetHandleSize(item, text[0]);
                std::memcpy(*item, text + 1, text[0]);
            }
            if (p->window.visible)
                draw_item(d, n);
            SetPort(saved);
            return;
        }
    }
    // No open dialog uses this handle, so it is treated as plain text: resized and filled.
    SetHandleSize(item, text[0]);
    std::memcpy(*item, text + 1, text[0]);
}

std::string dialog_item_text(DialogPtr d, SInt16 n)
{
    Dialog_Item *it = item_at(d, n);
    if (!it || (base_type(*it) != statText && base_type(*it) != editText))
        return std::string();
    Str255 t;
    GetIText(it->h, t);
    return std::string(reinterpret_cast<const char *>(t + 1), t[0]);
}

// Gives static text with its ^0 to ^3 replaced, as on screen, where dialog_item_text returns the
// placeholders themselves.
std::string dialog_item_shown_text(DialogPtr d, SInt16 n)
{
    Dialog_Item *it = item_at(d, n);
    if (!it || base_type(*it) != statText || !it->h)
        return dialog_item_text(d, n);
    return substituted(it->h);
}

void set_dialog_item_text(DialogPtr d, SInt16 n, const std::string &mac_roman)
{
    Dialog_Item *it = item_at(d, n);
    if (!it || (base_type(*it) != statText && base_type(*it) != editText))
        return;
    Str255 t;
    // Text beyond 255 characters is cut here, before the length byte could wrap.
    t[0] = UInt8(std::min<size_t>(mac_roman.size(), 255));
    std::memcpy(t + 1, mac_roman.data(), t[0]);
    SetIText(it->h, t);
}

void SelIText(DialogPtr d, SInt16 n, SInt16 selStart, SInt16 selEnd)
{
    Dialog_Item *it = item_at(d, n);
    if (!it || base_type(*it) != editText || !it->te)
        return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(d);
    // The item becomes the active field before the selection is set, so an earlier field loses its
    // caret.
    set_edit_field(d, n);
    TESetSelect(selStart, selEnd, it->te);
    SetPort(saved);
}

void HideDItem(DialogPtr d, SInt16 n)
{
    Dialog_Item *it = item_at(d, n);
    if (!it || it->hidden)
        return;
    it->hidden = true;
    if ((base_type(*it) & ctrlItem) && it->h)
        HideControl(reinterpret_cast<ControlHandle>(it->h));
    // A hidden field must not go on taking keys. No other field is chosen in its place, and
    // ShowDItem does not make it active again.
    if (peek(d)->editField + 1 == n) {
        set_edit_field(d, 0);
    }
    GrafPtr saved;
    GetPort(&saved);
    SetPort(d);
    Rect r = it->box;
    InsetRect(&r, -4, -4);
    // Erased at once so the item vanishes now, and invalidated so that neighbours sharing the area
    // are redrawn at the next update.
    EraseRect(&r);
    InvalRect(&r);
    SetPort(saved);
}

void ShowDItem(DialogPtr d, SInt16 n)
{
    Dialog_Item *it = item_at(d, n);
    if (!it || !it->hidden)
        return;
    it->hidden = false;
    if ((base_type(*it) & ctrlItem) && it->h)
        ShowControl(reinterpret_cast<ControlHandle>(it->h));
    GrafPtr saved;
    GetPort(&saved);
    SetPort(d);
    Rect r = it->box;
    InsetRect(&r, -4, -4);
    InvalRect(&r);
    SetPort(saved);
}

SInt16 FindDItem(DialogPtr d, Point pt)
{
    for (SInt16 n = 1; n <= CountDITL(d); n++) {
        Dialog_Item *it = item_at(d, n);
        // Where items overlap the lowest number wins. Disabled items are found too; callers check
        // that separately.
        if (!it->hidden && PtInRect(pt, &it->box))
            return SInt16(n - 1);
    }
    return -1;
}

SInt16 CountDITL(DialogPtr d) { return live(d) ? SInt16(peek(d)->list->items.size()) : 0; }

void AppendDITL(DialogPtr d, Handle ditl, SInt16 method)
{
    if (!live(d))
        return;
    std::vector<Raw_Item> read;
    // The whole list is read before anything changes, so damaged data leaves the dialog as it was.
    // The caller keeps the handle.
    if (!read_items(ditl, &read))
        return;
    const Rect port = d->portRect;
    Point offset{0, 0};
    // Right and bottom placement start at the old edge of the port. A negative method counts from
    // an item's corner, so -3 means the top left of item 3; other values, or a number without an
    // item, leave the boxes unshifted.
    if (method == appendDITLRight)
        offset = Point{port.top, port.right};
    else if (method == appendDITLBottom)
        offset = Point{port.bottom, port.left};
    else if (method < 0) {
        // The anchor's own place, also while it is hidden.
        if (Dialog_Item *anchor = item_at(d, SInt16(-method)))
            offset = Point{anchor->box.top, anchor->box.left};
    }
    SInt16 right = port.right, bottom = port.bottom;
    for (Raw_Item &r : read) {
        OffsetRect(&r.item.box, offset.h, offset.v);
        right = std::max(right, r.item.box.right);
        bottom = std::max(bottom, r.item.box.bottom);
    }
    // The window only grows, and only as far as the furthest new item needs.
    if (right > port.right || bottom > port.bottom)
        SizeWindow(d, SInt16(right - port.left), SInt16(bottom - port.top), true);
    GrafPtr saved;
    GetPort(&saved);
    SetPort(d);
    // Made live after the shift, since controls and edit records take their place from the box at
    // that moment.
    add_live_items(d, read, &peek(d)->list->items);
    InvalRect(&d->portRect);
    SetPort(saved);
}

// Removes up to count items from the end, so the numbers of those that remain do not change.
void ShortenDITL(DialogPtr d, SInt16 count)
{
    if (!live(d))
        return;
    auto &items = peek(d)->list->items;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(d);
    while (count-- > 0 && !items.empty()) {
        SInt16 n = SInt16(items.size());
        Dialog_Item &it = items.back();
        if (peek(d)->editField + 1 == n)
            set_edit_field(d, 0);
        // The dialog stays open, so each control is disposed of on its own here, where CloseDialog
        // removes them all together.
        if (base_type(it) & ctrlItem)
            DisposeControl(reinterpret_cast<ControlHandle>(it.h));
        else if (base_type(it) == statText)
            DisposeHandle(it.h);
        else if (base_type(it) == editText && it.te)
            TEDispose(it.te);
        if (it.own_picture)
            KillPicture(it.own_picture);
        // The box is copied because the item it belongs to is gone after pop_back.
        Rect r = it.box;
        InsetRect(&r, -4, -4);
        EraseRect(&r);
        InvalRect(&r);
        items.pop_back();
    }
    SetPort(saved);
}

// Writes one item in the layout that read_items expects. Data beyond 255 bytes is cut, as its
// length has a single byte.
void add_item_data(Item_List_Data *list, const Rect &box, SInt16 type, const std::string &data)
{
    auto put16 = [&](int v) {
        list->bytes.push_back(UInt8(v >> 8));
        list->bytes.push_back(UInt8(v));
    };
    put16(0); // the handle or procedure placeholder
    put16(0);
    put16(box.top);
    put16(box.left);
    put16(box.bottom);
    put16(box.right);
    list->bytes.push_back(UInt8(type));
    size_t n = std::min<size_t>(data.size(), 255);
    list->bytes.push_back(UInt8(n));
    list->bytes.insert(list->bytes.end(), data.begin(), data.begin() + long(n));
    // Keeps each item at an even offset. The two count bytes put in front later do not alter that.
    if (list->bytes.size() & 1)
        list->bytes.push_back(0);
    list->count++;
}

Handle item_list_handle(const Item_List_Data &list)
{
    Handle h = NewHandle(Size(list.bytes.size() + 2));
    if (!h)
        return nullptr;
    // An empty list gives 0xFFFF, which read_items takes back as no items.
    UInt16 last = UInt16(list.count - 1); // the count word holds the number of items less one
    (*h)[0] = char(last >> 8);
    (*h)[1] = char(last);
    if (!list.bytes.empty())
        std::memcpy(*h + 2, list.bytes.data(), list.bytes.size());
    return h;
}

void ParamText(ConstStringPtr p0, ConstStringPtr p1, ConstStringPtr p2, ConstStringPtr p3)
{
    ConstStringPtr ps[4] = {p0, p1, p2, p3};
    // A null argument leaves the former string in place, so a caller can change one of the four
    // alone.
    for (int i = 0; i < 4; i++)
        if (ps[i])
            std::memcpy(param_texts[i], ps[i], size_t(ps[i][0]) + 1);
}

namespace {
// Runs f on the active edit record in the dialog's port, and does nothing if the dialog is closed
// or has no active field.
template <typename F> void with_edit(DialogPtr d, F f)
{
    if (!live(d) || !peek(d)->textH)
        return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(d);
    f(peek(d)->textH);
    SetPort(saved);
}
} // namespace

void DialogCut(DialogPtr d) { with_edit(d, [](TEHandle te) { TECut(te); }); }
void DialogCopy(DialogPtr d) { with_edit(d, [](TEHandle te) { TECopy(te); }); }
void DialogPaste(DialogPtr d) { with_edit(d, [](TEHandle te) { TEPaste(te); }); }
void DialogDelete(DialogPtr d) { with_edit(d, [](TEHandle te) { TEDelete(te); }); }

void SetDialogDefaultItem(DialogPtr d, SInt16 item)
{
    if (!live(d))
        return;
    peek(d)->aDefItem = item;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(d);
    // The whole port is invalidated because the ring must vanish from the old default item as well
    // as appear round the new one.
    InvalRect(&d->portRect);
    SetPort(saved);
}

void SetDialogCancelItem(DialogPtr d, SInt16 item)
{
    if (live(d))
        peek(d)->cancelItem = item;
}

// --- Alerts ---

void draw_alert_icon(SInt16 which, const Rect *box)
{
    Rect r = *box;
    RGBColor fill = which == kStopIcon ? RGBColor{0xCCCC, 0x2222, 0x2222}
                    : which == kCautionIcon ? RGBColor{0xEEEE, 0xBBBB, 0x1111}
                                            : RGBColor{0x2222, 0x6666, 0xCCCC};
    RGBForeColor(&fill);
    if (which == kCautionIcon) {
        PolyHandle tri = OpenPoly();
        MoveTo(SInt16((r.left + r.right) / 2), r.top);
        LineTo(SInt16(r.right - 1), SInt16(r.bottom - 2));
        LineTo(r.left, SInt16(r.bottom - 2));
        LineTo(SInt16((r.left + r.right) / 2), r.top);
        ClosePoly();
        PaintPoly(tri);
        KillPoly(tri);
    } else {
        PaintOval(&r);
    }
    RGBColor mark = which == kCautionIcon ? kBlack : kWhite;
    RGBForeColor(&mark);
    int cx = (r.left + r.right) / 2;
    int h = r.bottom - r.top;
    if (which == kNoteIcon) {
        // The marks scale with the box. For one from 10 to 42, h is 32: the dot runs from 16 to 20
        // and the bar from 22 to 36.
        Rect dot{SInt16(r.top + h / 5), SInt16(cx - 2), SInt16(r.top + h / 5 + 4), SInt16(cx + 2)};
        PaintRect(&dot);
        Rect bar{SInt16(r.top + h * 2 / 5), SInt16(cx - 2), SInt16(r.bottom - h / 5), SInt16(cx + 2)};
        PaintRect(&bar);
    } else {
        int top = which == kStopIcon ? r.top + h / 5 : r.top + h * 3 / 10;
        Rect bar{SInt16(top), SInt16(cx - 2), SInt16(r.bottom - h * 2 / 5 + 1), SInt16(cx + 2)};
        PaintRect(&bar);
        Rect dot{SInt16(r.bottom - h * 3 / 10), SInt16(cx - 2), SInt16(r.bottom - h * 3 / 10 + 4), SInt16(cx + 2)};
        PaintRect(&dot);
    }
    // Leaves the port drawing in black for whatever comes next.
    RGBForeColor(&kBlack);
}

namespace {

// The item procedure receives only a dialog and a number, so run_alert passes the kind of icon
// through here, just before the dialog runs.
SInt16 icon_for_alert = -1;

void alert_icon_item(DialogPtr, SInt16)
{
    Rect r{10, 20, 42, 52};
    draw_alert_icon(icon_for_alert, &r);
}

// Answers the item that ended the alert, or -1 if a resource is missing or too short or the dialog
// cannot be made.
SInt16 run_alert(SInt16 id, ModalFilterProcPtr filter, SInt16 icon)
{
    Handle a = GetResource(FOUR_CC('A', 'L', 'R', 'T'), id);
    if (!a || GetHandleSize(a) < 12)
        return -1;
    const UInt8 *p = reinterpret_cast<const UInt8 *>(*a);
    auto i16 = [&](int at) { return SInt16(p[at] << 8 | p[at + 1]); };
    Rect bounds{i16(0), i16(2), i16(4), i16(6)};
    SInt16 items_id = i16(8);
    UInt16 stages = UInt16(i16(10));
    Handle ditl = GetResource(FOUR_CC('D', 'I', 'T', 'L'), items_id);
    if (!ditl)
        return -1;
    Handle copy = ditl;
    if (HandToHand(&copy) != noErr)
        return -1;
    // Centred across the work area, a third of the way down.
    Rect work = work_area_rect();
    // Only the size of the resource's rectangle is used; its position is replaced by the one
    // computed here.
    SInt16 w = SInt16(bounds.right - bounds.left), h = SInt16(bounds.bottom - bounds.top);
    SInt16 left = SInt16(work.left + (work.right - work.left - w) / 2);
    SInt16 top = SInt16(work.top + (work.bottom - work.top - h) / 3);
    Rect placed{top, left, SInt16(top + h), SInt16(left + w)};
    DialogPtr d = NewDialog(nullptr, &placed, reinterpret_cast<ConstStringPtr>("\0"), true, dBoxProc,
                            in_front_of_all(), false, 0, copy);
    if (!d) {
        DisposeHandle(copy);
        return -1;
    }
    // The first stage's bold bit makes item 2 the default.
    SInt16 def = (stages & 8) ? 2 : 1;
    // Set directly, since the DrawDialog below paints the ring without waiting for an update.
    peek(d)->aDefItem = def;
    // A two-button alert takes Escape for its other button.
    Dialog_Item *other = item_at(d, SInt16(3 - def));
    // 3 - def swaps 1 and 2. If that item is missing or not a control, there is no cancel item and
    // Escape does nothing.
    if (other && (base_type(*other) & ctrlItem))
        peek(d)->cancelItem = SInt16(3 - def);
    if (icon >= 0) {
        icon_for_alert = icon;
        Dialog_Item it;
        it.type = SInt16(userItem | itemDisable);
        it.box = Rect{10, 20, 42, 52};
        it.h = reinterpret_cast<Handle>(alert_icon_item);
        // Added at the end so that the numbers from the resource keep their meaning. This may move
        // the items, so other must not be used afterwards.
        peek(d)->list->items.push_back(it);
    }
    SetPort(d);
    // The window was shown before the default item and the icon were settled, so everything is
    // drawn again now.
    DrawDialog(d);
    SInt16 item = 0;
    ModalDialog(filter, &item);
    DisposeDialog(d);
    return item;
}

} // namespace

SInt16 Alert(SInt16 id, ModalFilterProcPtr filter) { return run_alert(id, filter, -1); }
SInt16 StopAlert(SInt16 id, ModalFilterProcPtr filter) { return run_alert(id, filter, kStopIcon); }
SInt16 NoteAlert(SInt16 id, ModalFilterProcPtr filter) { return run_alert(id, filter, kNoteIcon); }
SInt16 CautionAlert(SInt16 id, ModalFilterProcPtr filter) { return run_alert(id, filter, kCautionIcon); }
