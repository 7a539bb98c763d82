// The document lock and the Book's presentation settings: the tests every part of the program
// asks before an operation a locked document may refuse, the Book flags that shape how the
// document presents itself, its window-size code, and the text writer's buffer scrambler. The
// lock holds only while a current Play carries its lock bit and the model layer is shown; null
// records and missing preferences answer as an unlocked document does.
#pragma once

#include "toolbox/types.h"

// --- The permission tests (record: the Book) ---
// True only while the lock holds, the record has Book_Prefs and none of `bits` is in its mask.
bool operation_denied(Handle record, UInt32 bits);
// True unless the lock holds and the record's mask lacks one of `bits` (the rule of
// document_lock_forbids, answered the other way round).
bool operation_permitted(Handle record, UInt32 bits);
// True only while the lock holds, the record has Book_Prefs and its mask is exactly `mask`.
bool permission_mask_equals(Handle record, UInt32 mask);
// The lock forbids at least one operation of the open document.
bool lock_forbids_any();

// --- Book flags (false for a null record or missing prefs) ---
bool lock_hides_windows(Handle record);
bool skip_startup_flag(Handle record);
bool print_down_then_across(Handle record);
bool print_last_page_first(Handle record);
bool book_fills_screen(Handle record);
bool startup_confirm_wanted(Handle record); // always true: the start-up show asks first

// --- Window sizes ---
// The window-size code, 1..10; a stored code outside that range is first written back as 2.
// 2 without a record.
SInt16 book_prefs_level(Handle record);
// The size a code names, the width in the high half and the height in the low half.
UInt32 packed_window_size(SInt16 code);

// --- The text writer's scrambler ---
// XORs each of the `length` bytes with the next character of the zero-terminated key, starting
// again at its first character after its last; answers the key position reached. An empty or
// null key leaves the buffer as it is and answers 0.
SInt32 xor_with_key_string(UInt8 *buffer, SInt32 length, const char *key);
