// The Array: one pointer block holding a small header and then equal-sized elements side by side,
// reached by byte positions. It serves where elements stay in order and are reached by index
// (subscript lists, element tables of arrayed entities). An Array that grows may move: the growing
// operation hands back the new address and every holder keeps that one. A null Array counts as
// empty wherever an Array is read.
#pragma once

#include "store/containers/blocks.h"

// The block's header; the data (capacity x element_size bytes) follows it, 8-byte aligned.
// Positions are byte offsets into the data: the first element is at 0, the end position is used.
struct Array {
    SInt32 capacity;     // element slots the block holds
    SInt32 element_size; // bytes per element (kElementAddressSize for kinds 1 and 2)
    SInt32 used;         // bytes in use: element count x element size
    SInt32 growth;       // growth base: the capacity at creation or reading, never changed after
    SInt32 element_kind; // kElementValue, kElementPointer or kElementHandle
    SInt32 reserved;     // keeps the data 8-byte aligned; always 0
};
constexpr Size kArrayHeaderSize = Size(sizeof(Array));

// Using the callbacks: compare answers 0 when the element matches the key.
using Array_Compare_Proc = int (*)(const void *element, const void *key);

// Creating and growing
// Allocates capacity x element size + header bytes when block is null, else reinitialises the given
// block (which must be a pointer block large enough for the capacity). Sets capacity, element size,
// kind, growth = capacity and used = 0. For kinds 1 and 2 the element size is always an address.
// Null when memory fails, the given block is too small, or the capacity or element size is bad.
Array *array_create(Array *block, SInt32 capacity, SInt32 element_size, SInt32 element_kind);

// Makes room for one more element. Only a full Array grows, by (growth + 1) / 2 slots but at least
// 2; the possibly moved block is stored back through *array and the new slots are zero. True when
// a slot is free afterwards; a failed growth leaves the Array as it was and answers false.
bool array_reserve(Array **array);

// Frees the Array block itself (its elements are not freed; see array_dispose_elements).
inline void array_dispose(Array *array) { dispose_ptr(array); }

// Changing elements
// Inserts a copy of element-size bytes at position (0..used), moving later elements up by one
// slot, and answers the position. Never grows the block: on a full Array, or for a position outside
// 0..used, nothing is inserted and the end position is answered. Call array_reserve first.
SInt32 array_insert(const void *element, SInt32 position, Array *array);

// Overwrites the element at a valid position; nothing otherwise.
void array_set(const void *element, SInt32 position, Array *array);

// Copies the element at a valid position to dest; nothing otherwise.
void array_get(void *dest, SInt32 position, const Array *array);

// Removes the element at a valid position, moving later elements down. For kinds 1 and 2 the stored
// pointer or handle is handed to dispose first when dispose is not null.
void array_remove(Array *array, SInt32 position, Element_Dispose_Proc dispose);

// For kinds 1 and 2 frees every element, first to last, through dispose or (without one)
// DisposePtr / DisposeHandle, clearing each slot; for every kind then sets used to 0.
void array_dispose_elements(Array *array, Element_Dispose_Proc dispose);

// Searching
// Calls compare(element, key) from the first element, where element is the address of the value
// (kind 0) or the stored pointer or handle (kinds 1 and 2); answers the first position where it
// gives 0, else the end position.
SInt32 array_find(const void *key, const Array *array, Array_Compare_Proc compare);

// Positions and counts (never fail; a null Array is empty)
SInt32 array_first(const Array *array);  // always 0
SInt32 array_last(const Array *array);   // used - element size; 0 for a null Array
SInt32 array_end(const Array *array);    // used; 0 for a null Array
// position + element size for a valid position, 0 for the end position, the end otherwise
SInt32 array_next(SInt32 position, const Array *array);
// position - element size when 0 < position <= used, the end position otherwise
SInt32 array_prev(SInt32 position, const Array *array);
bool array_valid(SInt32 position, const Array *array); // 0 <= position < used
SInt32 array_count(const Array *array);
SInt32 array_position(SInt32 index, const Array *array); // index x element size, or the end
SInt32 array_index(SInt32 position, const Array *array); // position / element size

// The data of the Array: the element at position p lies at array_data(array) + p.
char *array_data(Array *array);
const char *array_data(const Array *array);
