// The bit set: members of [low, high), one bit each, in 32-bit words after a 16-byte header.
#include "store/containers/bitset.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "toolbox/memory.h"

namespace {

// floor(n / 32) and ceil(n / 32) for any sign of n.
std::int64_t word_floor(std::int64_t n) { return n >> 5; }
// The shift rounds towards minus infinity, so adding 31 first rounds up: 33 gives 64 >> 5 = 2, and
// -33 gives -2 >> 5 = -1.
std::int64_t word_ceil(std::int64_t n) { return (n + 31) >> 5; }

// The word that holds bit, or null when the bit lies outside [low, high) or the words.
UInt32 *word_of(SInt32 bit, SET *set)
{
    if (!set || bit < set->low || bit >= set->high)
        return nullptr;
    // Words count from the one holding low. With low 40 the base word is 1, so bit 70, in word 2,
    // is at index 1.
    std::int64_t w = word_floor(bit) - set->base_word;
    if (w < 0 || w >= set->word_count)
        return nullptr;
    return bitset_words(set) + w;
}

} // namespace

UInt32 *bitset_words(SET *set) { return reinterpret_cast<UInt32 *>(reinterpret_cast<char *>(set) + kSetHeaderSize); }
const UInt32 *bitset_words(const SET *set)
{
    return reinterpret_cast<const UInt32 *>(reinterpret_cast<const char *>(set) + kSetHeaderSize);
}

SET *bitset_create(SET *set, SInt32 low, SInt32 span, SInt32 capacity)
{
    if (span < 0 || capacity < 0)
        return nullptr;
    // Added in 64 bits, so a sum past the SInt32 range is caught below instead of wrapping.
    std::int64_t high = std::int64_t(low) + std::min(span, capacity);
    if (high > INT32_MAX)
        return nullptr;
    // A set at full span gets just the words it touches: low 10 and span 30 end at 40 and take 2.
    // Otherwise one word more is kept, so that capacity bits fit wherever low falls in its word:
    // 34 bits from low 31 reach bit 64 and need 3 words.
    std::int64_t words = span == capacity ? word_ceil(high) - word_floor(low) : (std::int64_t(capacity) + 31) / 32 + 1;
    Size size = kSetHeaderSize + Size(words) * 4;
    if (set) {
        if (GetPtrSize(reinterpret_cast<Ptr>(set)) < size)
            return nullptr;
        std::memset(set, 0, size_t(size));
    } else {
        set = reinterpret_cast<SET *>(NewPtrClear(size));
        if (!set)
            return nullptr;
    }
    set->low = low;
    set->high = SInt32(high);
    set->base_word = SInt32(word_floor(low));
    set->word_count = SInt32(words);
    return set;
}

SET *bitset_copy(SET *dest, const SET *source)
{
    if (!source)
        return nullptr;
    if (!dest) {
        SInt32 span = std::max(0, source->high - source->low);
        dest = bitset_create(nullptr, source->low, span, span);
        if (!dest)
            return nullptr;
    }
    SInt32 shared = std::min(dest->word_count, source->word_count);
    UInt32 *words = bitset_words(dest);
    // Words are copied unshifted, which is right only because dest takes over the source's low and
    // base word below.
    std::memmove(words, bitset_words(source), size_t(shared) * 4);
    // Without this, old bits of dest would turn up as members under the new base word.
    std::memset(words + shared, 0, size_t(dest->word_count - shared) * 4);
    dest->low = source->low;
    dest->base_word = source->base_word;
    // The destination's words cover bits up to (base word + word count) x 32; no member lies above.
    std::int64_t covered = (std::int64_t(dest->base_word) + dest->word_count) * 32;
    // A source of [0, 100) copied into 2 words gets high 64, and members from 64 up are lost. The
    // lower bound keeps high from falling below low.
    dest->high = SInt32(std::max<std::int64_t>(dest->low, std::min<std::int64_t>(source->high, covered)));
    return dest;
}

void bitset_set(SInt32 bit, SET *set)
{
    // The mask with 31 also suits negative bits: -1 is bit 31 of word -1.
    if (UInt32 *word = word_of(bit, set))
        *word |= UInt32(1) << (bit & 31);
}

void bitset_clear(SInt32 bit, SET *set)
{
    if (UInt32 *word = word_of(bit, set))
        *word &= ~(UInt32(1) << (bit & 31));
}

void bitset_clear_all(SET *set)
{
    if (set)
        std::memset(bitset_words(set), 0, size_t(set->word_count) * 4);
}

bool bitset_test(SInt32 bit, const SET *set)
{
    const UInt32 *word = word_of(bit, const_cast<SET *>(set));
    return word && (*word >> (bit & 31)) & 1;
}

bool bitset_is_empty(const SET *set)
{
    if (!set)
        return true;
    // Whole words are tested without regard to low and high, which relies on no bit being set
    // outside that range.
    const UInt32 *words = bitset_words(set);
    for (SInt32 w = 0; w < set->word_count; ++w)
        if (words[w])
            return false;
    return true;
}

// The smallest member at or above from; high when there is none.
static SInt32 member_from(std::int64_t from, const SET *set)
{
    // from is 64 bits wide so that bitset_next can add 1 to the largest SInt32. A start below low
    // is raised to low.
    from = std::max<std::int64_t>(from, set->low);
    if (from >= set->high)
        return set->high;
    const UInt32 *words = bitset_words(set);
    std::int64_t w = word_floor(from) - set->base_word;
    if (w < 0)
        return set->high;
    // Drops the bits below from in the first word only: for from 37 the mask clears bits 0..4.
    // Later words are taken whole.
    UInt32 word = w < set->word_count ? words[w] & (~UInt32(0) << (from & 31)) : 0;
    while (w < set->word_count) {
        if (word) {
            std::int64_t member = (w + set->base_word) * 32 + std::countr_zero(word);
            // A bit found at or above high counts as no member.
            return member < set->high ? SInt32(member) : set->high;
        }
        if (++w < set->word_count)
            word = words[w];
    }
    return set->high;
}

SInt32 bitset_first(const SET *set) { return set ? member_from(set->low, set) : 0; }

// bit need not be a member itself, so a walk may clear the current member before it steps on.
SInt32 bitset_next(SInt32 bit, const SET *set) { return set ? member_from(std::int64_t(bit) + 1, set) : 0; }

SInt32 bitset_end(const SET *set) { return set ? set->high : 0; }
