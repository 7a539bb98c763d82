// The bit set (record type "SET"): a set of integers within [low, high), one bit each, in one
// pointer block. It marks selections and is saved with the records that hold them. low may be
// negative. Members are walked with bitset_first and bitset_next until the result is bitset_end.
#pragma once

#include "store/containers/blocks.h"

// The block's header; word_count 32-bit words follow it. Bit b of the set is bit (b & 31) of word
// (b >> 5) - base_word, bit 0 the least significant.
struct SET {
    SInt32 low;        // smallest member the set can hold
    SInt32 high;       // one past the largest member the set can hold
    SInt32 base_word;  // low >> 5 (arithmetic: towards minus infinity)
    SInt32 word_count; // words that follow
};
constexpr Size kSetHeaderSize = Size(sizeof(SET)); // 16

// Creating and copying
// Allocates (or reinitialises the given block, which must be large enough): high = low +
// min(span, capacity), base word = low >> 5, word count = ceil(high / 32) - floor(low / 32) when
// span equals capacity, else (capacity + 31) / 32 + 1; every word clear. Null when memory fails or
// span or capacity is negative.
SET *bitset_create(SET *set, SInt32 low, SInt32 span, SInt32 capacity);
// Copies source into dest (created with span and capacity = source high - low when null): as many
// words as both hold, the rest of dest cleared, source's low and base word, and high cut to what
// dest's words cover. Null for a null source or when memory fails.
SET *bitset_copy(SET *dest, const SET *source);
inline void bitset_dispose(SET *set) { dispose_ptr(set); }

// Members
void bitset_set(SInt32 bit, SET *set);   // nothing outside [low, high)
void bitset_clear(SInt32 bit, SET *set); // nothing outside [low, high)
void bitset_clear_all(SET *set);
bool bitset_test(SInt32 bit, const SET *set); // false outside [low, high)
bool bitset_is_empty(const SET *set);         // also true for a null set

// Walking (0 for a null set)
SInt32 bitset_first(const SET *set);             // smallest member; high when empty
SInt32 bitset_next(SInt32 bit, const SET *set);  // smallest member above bit; high when none
SInt32 bitset_end(const SET *set);               // high

// The words of the set (word_count of them).
UInt32 *bitset_words(SET *set);
const UInt32 *bitset_words(const SET *set);
