// The Array: equal-sized elements side by side in one pointer block, reached by byte positions.
#include "store/containers/array.h"

#include <climits>
#include <cstring>

#include "store/services/shell_services.h"
#include "toolbox/memory.h"

namespace {

// The header is six SInt32 fields, so ten elements of 8 bytes need 24 + 80 = 104 bytes.
Size block_size(SInt32 capacity, SInt32 element_size)
{
    return kArrayHeaderSize + Size(capacity) * Size(element_size);
}

bool is_full(const Array *array)
{
    // used counts bytes, so it is compared with the slots in bytes: four slots of 8 bytes are full
    // at used 32. A capacity of 0 is full from the start.
    return Size(array->used) >= Size(array->capacity) * Size(array->element_size);
}

// Reads the address out of the slot bytes. The position is not checked here, so callers pass only
// positions below used.
void *stored_address(const Array *array, SInt32 position)
{
    void *address = nullptr;
    std::memcpy(&address, array_data(array) + position, sizeof address);
    return address;
}

} // namespace

char *array_data(Array *array) { return reinterpret_cast<char *>(array) + kArrayHeaderSize; }
const char *array_data(const Array *array) { return reinterpret_cast<const char *>(array) + kArrayHeaderSize; }

Array *array_create(Array *block, SInt32 capacity, SInt32 element_size, SInt32 element_kind)
{
    // Must come before the size check below: for these kinds the caller's element size is
    // replaced, so even 0 is accepted.
    if (element_kind == kElementPointer || element_kind == kElementHandle)
        element_size = kElementAddressSize;
    else if (element_kind != kElementValue)
        return nullptr;
    // used and the positions are SInt32 byte offsets, so the data as a whole, not just the slot
    // count, must stay within INT32_MAX.
    if (capacity < 0 || element_size <= 0 || Size(capacity) * Size(element_size) > INT32_MAX)
        return nullptr;
    Size size = block_size(capacity, element_size);
    if (block) {
        // Tested before anything is written, so a block that is too small comes back to the caller
        // untouched.
        if (GetPtrSize(reinterpret_cast<Ptr>(block)) < size)
            return nullptr;
        std::memset(block, 0, size_t(size));
    } else {
        block = reinterpret_cast<Array *>(NewPtrClear(size));
        if (!block)
            return nullptr;
    }
    block->capacity = capacity;
    block->element_size = element_size;
    block->used = 0;
    block->growth = capacity;
    block->element_kind = element_kind;
    block->reserved = 0;
    return block;
}

bool array_reserve(Array **array)
{
    if (!array || !*array)
        return false;
    Array *old = *array;
    if (!is_full(old))
        return true;
    // Growth is linear, because growth keeps the first capacity: an Array made with 10 slots goes
    // to 15, 20, 25. One made with 0 gets 2 slots at a time through the minimum.
    SInt32 increase = (old->growth + 1) / 2;
    if (increase < 2)
        increase = 2;
    Size capacity = Size(old->capacity) + increase;
    if (capacity * old->element_size > INT32_MAX)
        return false;
    // After a success old may point to a block that has moved, so only grown is used from here on.
    // On failure *array still holds the old address.
    auto *grown = reinterpret_cast<Array *>(resize_ptr(reinterpret_cast<Ptr>(old), block_size(SInt32(capacity), old->element_size)));
    if (!grown)
        return false;
    // grown->capacity is still the old slot count here, which is why it is updated only after the
    // clearing. From 10 to 15 slots of 8 bytes, 40 bytes are cleared from offset 80.
    char *fresh = array_data(grown) + Size(grown->capacity) * grown->element_size;
    std::memset(fresh, 0, size_t((capacity - grown->capacity) * grown->element_size));
    grown->capacity = SInt32(capacity);
    *array = grown;
    return true;
}

SInt32 array_insert(const void *element, SInt32 position, Array *array)
{
    if (!array)
        return 0;
    // After a success the answer is below the new used; after a refusal it equals used. Comparing
    // the two tells the cases apart, even for an insertion at the end.
    if (position < 0 || position > array->used || is_full(array) || !element)
        return array->used;
    char *data = array_data(array);
    // The tail moves first, since the new element lands on its old place. With 8-byte elements and
    // used 24, inserting at 8 moves the 16 bytes at 8..23 to 16..31.
    BlockMove(data + position, data + position + array->element_size, array->used - position);
    BlockMove(element, data + position, array->element_size);
    array->used += array->element_size;
    return position;
}

void array_set(const void *element, SInt32 position, Array *array)
{
    if (element && array_valid(position, array))
        BlockMove(element, array_data(array) + position, array->element_size);
}

void array_get(void *dest, SInt32 position, const Array *array)
{
    if (dest && array_valid(position, array))
        BlockMove(array_data(array) + position, dest, array->element_size);
}

void array_remove(Array *array, SInt32 position, Element_Dispose_Proc dispose)
{
    if (!array_valid(position, array))
        return;
    // The address must be read before the tail is moved over its slot. Without dispose the block
    // it refers to is not freed; there is no default as in array_dispose_elements.
    if (dispose && array->element_kind != kElementValue)
        dispose(stored_address(array, position));
    char *data = array_data(array);
    SInt32 after = position + array->element_size;
    // For the last element after equals used, so nothing moves. The slot that falls free at the
    // end keeps its old bytes.
    BlockMove(data + after, data + position, array->used - after);
    array->used -= array->element_size;
}

SInt32 array_find(const void *key, const Array *array, Array_Compare_Proc compare)
{
    if (!array)
        return 0;
    if (!compare)
        return array->used;
    for (SInt32 p = 0; p < array->used; p += array->element_size) {
        const void *element = array->element_kind == kElementValue ? static_cast<const void *>(array_data(array) + p)
                                                                   : stored_address(array, p);
        if (compare(element, key) == 0)
            return p;
    }
    return array->used;
}

void array_dispose_elements(Array *array, Element_Dispose_Proc dispose)
{
    if (!array)
        return;
    if (array->element_kind != kElementValue) {
        for (SInt32 p = 0; p < array->used; p += array->element_size) {
            void *element = stored_address(array, p);
            // A slot holding a null address is skipped, so dispose never receives null from here.
            if (element) {
                if (dispose)
                    dispose(element);
                else if (array->element_kind == kElementPointer)
                    DisposePtr(static_cast<Ptr>(element));
                else
                    DisposeHandle(static_cast<Handle>(element));
            }
            // Clearing the slot leaves no address of a freed block behind, as the Array keeps its
            // capacity and can be filled again.
            std::memset(array_data(array) + p, 0, size_t(array->element_size));
        }
    }
    array->used = 0;
}

SInt32 array_first(const Array *) { return 0; }

SInt32 array_last(const Array *array)
{
    // An empty Array gives minus the element size, for example -8, which array_valid rejects.
    return array ? array->used - array->element_size : 0;
}

SInt32 array_end(const Array *array) { return array ? array->used : 0; }

SInt32 array_next(SInt32 position, const Array *array)
{
    if (array_valid(position, array))
        return position + array->element_size;
    // The walk is circular: from the end it starts over at 0, so a loop has to stop when it
    // reaches array_end.
    if (position == array_end(array))
        return 0;
    return array_end(array);
}

SInt32 array_prev(SInt32 position, const Array *array)
{
    // The end position is accepted, so a backward walk can start there; stepping back from 0 gives
    // the end again, which stops it.
    if (array && position > 0 && position <= array->used)
        return position - array->element_size;
    return array_end(array);
}

bool array_valid(SInt32 position, const Array *array)
{
    // Checks the range only; a position inside an element also passes, so callers keep to
    // multiples of the element size.
    return array && position >= 0 && position < array->used;
}

SInt32 array_count(const Array *array)
{
    return array && array->element_size > 0 ? array->used / array->element_size : 0;
}

SInt32 array_position(SInt32 index, const Array *array)
{
    if (!array || index < 0)
        return array_end(array);
    Size position = Size(index) * array->element_size;
    // With three elements of 8 bytes, index 2 gives 16 and index 3 gives the end, 24.
    return position < array->used ? SInt32(position) : array->used;
}

SInt32 array_index(SInt32 position, const Array *array)
{
    // The division rounds down, so position 20 with 8-byte elements gives 2, and the end position
    // gives the count.
    return array && array->element_size > 0 ? position / array->element_size : 0;
}
