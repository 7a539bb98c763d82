// The preferences dialog's lock page.
#include "dialogs/prefs/lock_page.h"

#include "dialogs/kit/item_access.h"
#include "shell/menus/menu_states.h"
#include "shell/windows/dialog_utilities.h"
#include "shell/windows/window_layer.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"

#include <string>

namespace {

constexpr SInt16 kSizeCodes = 10;
// The page matches the stored mask against these three as whole values, not bit by bit.
constexpr UInt32 kMaskLookOnly = 0, kMaskLeavePages = 1, kMaskEverything = kAllLockBits;

// Ties a check box to its bit in the Book's flag word. Showing, clicking and storing run over this
// one table, so a box added here is handled by the three of them.
struct Flag_Box {
    SInt16 item;
    UInt32 bit;
};
constexpr Flag_Box kFlagBoxes[] = {{kLockSkipStartup, kBookSkipStartup},
                                   {kLockNoTakeover, kBookNoWindowTakeover},
                                   {kLockRowsFirst, kBookPrintRowsFirst},
                                   {kLockLastPageFirst, kBookPrintFromLast},
                                   {kLockFillScreen, kBookFillScreen}};

// Answers null when the document has no preferences or their block is too small for a Book_Prefs.
// The pointer leads into the handle's block, so it is good only while that block stays where it
// is.
Book_Prefs *book_prefs_of_document()
{
    Handle prefs = document_prefs(current_parts().book);
    return prefs && GetHandleSize(prefs) >= Size(sizeof(Book_Prefs)) ? reinterpret_cast<Book_Prefs *>(*prefs) : nullptr;
}

bool on(DialogPtr d, SInt16 item) { return get_item_control_value(d, item) != 0; }
void set(DialogPtr d, SInt16 item, bool value) { set_item_control_value(d, item, value ? 1 : 0); }

// The mask radios: a mask other than the three the page offers selects none and is kept.
void show_mask(DialogPtr d, UInt32 mask)
{
    set(d, kLockLookOnly, mask == kMaskLookOnly);
    set(d, kLockLeavePages, mask == kMaskLeavePages);
    set(d, kLockEverything, mask == kMaskEverything);
}

// A code outside 1 to 10 lights no radio, and store_lock_page then keeps that code.
void show_size(DialogPtr d, SInt16 code)
{
    for (SInt16 c = 1; c <= kSizeCodes; ++c)
        set(d, SInt16(kLockFirstSize + c - 1), c == code);
}

} // namespace

Lock_Settings document_lock_settings()
{
    Lock_Settings s;
    const Book_Prefs *b = book_prefs_of_document();
    // Without a Book or a Play the defaults go back with document false, which later stops
    // store_lock_page and apply_lock_settings.
    if (!b || !current_parts().play)
        return s;
    s.document = true;
    s.locked = pref_flag_12(current_parts().play);
    s.mask = b->permission_mask;
    s.book_flags = b->flag_word;
    s.size_code = book_window_size_code(current_parts().book);
    return s;
}

void show_lock_page(DialogPtr d, const Lock_Settings &s)
{
    for (SInt16 c = 1; c <= kSizeCodes; ++c) {
        SInt16 width = 0, height = 0;
        // Titles are made from the size table: code 3 names item 19 + 3 - 1 = 21.
        window_size_for_code(c, &width, &height);
        set_item_title(d, SInt16(kLockFirstSize + c - 1), std::to_string(width) + " x " + std::to_string(height));
    }
    set(d, kLockLocked, s.locked);
    show_mask(d, s.mask);
    for (const Flag_Box &f : kFlagBoxes)
        set(d, f.item, (s.book_flags & f.bit) != 0);
    show_size(d, s.size_code);
    // With no document the page is still shown, but its items 8 to 28 are disabled.
    if (!s.document)
        for (SInt16 item = kLockLocked; item < kLockFirstSize + kSizeCodes; ++item)
            enable_item_control(d, item, false);
}

void click_lock_page(DialogPtr d, SInt16 item)
{
    if (item == kLockLocked) {
        set(d, item, !on(d, item));
    } else if (item >= kLockLookOnly && item <= kLockEverything) {
        show_mask(d, item == kLockLookOnly ? kMaskLookOnly : item == kLockLeavePages ? kMaskLeavePages : kMaskEverything);
    } else if (item >= kLockFirstSize && item < kLockFirstSize + kSizeCodes) {
        // Item 21 gives code 21 - 19 + 1 = 3.
        show_size(d, SInt16(item - kLockFirstSize + 1));
    } else {
        for (const Flag_Box &f : kFlagBoxes)
            if (item == f.item)
                set(d, item, !on(d, item));
    }
}

void store_lock_page(DialogPtr d, Lock_Settings *s)
{
    if (!s->document)
        return;
    s->locked = on(d, kLockLocked);
    // When none of the three radios is on, the mask in the settings stays as it was.
    if (on(d, kLockLookOnly))
        s->mask = kMaskLookOnly;
    else if (on(d, kLockLeavePages))
        s->mask = kMaskLeavePages;
    else if (on(d, kLockEverything))
        s->mask = kMaskEverything;
    // Only the bits in the table are set or cleared; the rest of the flag word passes through.
    for (const Flag_Box &f : kFlagBoxes)
        s->book_flags = on(d, f.item) ? s->book_flags | f.bit : s->book_flags & ~f.bit;
    for (SInt16 c = 1; c <= kSizeCodes; ++c)
        if (on(d, SInt16(kLockFirstSize + c - 1)))
            s->size_code = c;
}

void apply_lock_settings(const Lock_Settings &s)
{
    const Lock_Settings now = document_lock_settings();
    Book_Prefs *b = book_prefs_of_document();
    if (!s.document || !now.document || !b)
        return;
    // Equal settings end here, so an OK without edits does not mark the document changed.
    if (s.locked == now.locked && s.mask == now.mask && s.book_flags == now.book_flags && s.size_code == now.size_code)
        return;
    b->permission_mask = s.mask;
    b->flag_word = s.book_flags;
    b->window_size_code = s.size_code;
    // The lock bit lives in the Play, not in the Book's record written above.
    if (s.locked != now.locked) {
        set_pref_flag_12(current_parts().play, s.locked);
        // The menus and the diagram's top strip follow the lock at once.
        menus_for_open_document();
        if (WindowPtr w = front_document_window()) {
            // InvalRect works on the current port, so the window becomes the port for the call and
            // the former port is put back.
            GrafPtr saved;
            GetPort(&saved);
            SetPort(w);
            InvalRect(&w->portRect);
            SetPort(saved);
        }
    }
    svc_mark_changed();
}
