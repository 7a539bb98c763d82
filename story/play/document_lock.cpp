// The document lock and the Book's presentation settings.
#include "story/play/document_lock.h"

#include "store/model/prefs.h"
#include "store/model/services.h"
#include "toolbox/memory.h"

namespace {

// Answers questions about a Book's preferences and its lock. Whatever is read here directly goes
// through prefs_of, which refuses a missing or too small record, while the other permission tests
// are passed on to the document_lock functions.
constexpr SInt16 kDefaultSizeCode = 2;

Book_Prefs *prefs_of(Handle record)
{
    Handle prefs = document_prefs(record);
    if (!prefs || GetHandleSize(prefs) < Size(sizeof(Book_Prefs)))
        return nullptr;
    return reinterpret_cast<Book_Prefs *>(*prefs);
}

bool book_flag(Handle record, UInt32 bit)
{
    Book_Prefs *b = prefs_of(record);
    return b && (b->flag_word & bit) != 0;
}

} // namespace

// --- The permission tests ---

bool operation_denied(Handle record, UInt32 bits)
{
    Book_Prefs *b = prefs_of(record);
    // One shared bit is enough to escape denial: mask 4 asked for bits 6 gives 4, so the answer is
    // false.
    return b && document_lock_in_force() && (b->permission_mask & bits) == 0;
}

bool operation_permitted(Handle record, UInt32 bits) { return !document_lock_forbids(record, bits); }

bool permission_mask_equals(Handle record, UInt32 mask) { return document_lock_mask_equals(record, mask); }

bool lock_forbids_any() { return document_lock_forbids(current_parts().book, kAllLockBits); }

// --- Book flags ---

bool lock_hides_windows(Handle record) { return book_flag(record, kBookNoWindowTakeover); }
bool skip_startup_flag(Handle record) { return book_flag(record, kBookSkipStartup); }
bool print_down_then_across(Handle record) { return book_flag(record, kBookPrintRowsFirst); }
bool print_last_page_first(Handle record) { return book_flag(record, kBookPrintFromLast); }
bool book_fills_screen(Handle record) { return book_flag(record, kBookFillScreen); }
bool startup_confirm_wanted(Handle) { return true; }

// --- Window sizes ---

SInt16 book_prefs_level(Handle record)
{
    Book_Prefs *b = prefs_of(record);
    if (!b)
        return kDefaultSizeCode;
    // A read can change the record: a stored 0 or 11 becomes 2 for good.
    if (b->window_size_code < 1 || b->window_size_code > 10)
        b->window_size_code = kDefaultSizeCode;
    return b->window_size_code;
}

UInt32 packed_window_size(SInt16 code)
{
    SInt16 width = 0, height = 0;
    window_size_for_code(code, &width, &height);
    // 640 by 480 packs to 0x028001E0. The UInt16 casts keep a negative height from spilling into
    // the width.
    return (UInt32(UInt16(width)) << 16) | UInt16(height);
}

// --- The scrambler ---

SInt32 xor_with_key_string(UInt8 *buffer, SInt32 length, const char *key)
{
    if (!buffer || !key || !key[0])
        return 0;
    SInt32 k = 0;
    // Key "ab" over three bytes uses a, b, a and answers 1; over two bytes it answers 2, because
    // the wrap waits for the next byte. A second pass with the same key restores the buffer.
    for (SInt32 i = 0; i < length; ++i) {
        if (!key[k])
            k = 0;
        buffer[i] ^= UInt8(key[k++]);
    }
    return k;
}
