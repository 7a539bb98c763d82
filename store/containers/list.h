// The LIST: a doubly linked list whose slots all live in one pointer block and are linked by slot
// numbers, so the block can move, and be saved and read back, with no address to fix up. Slot
// number capacity is the sentinel that closes the ring and is also the end position. Freed slots
// go on a last-in, first-out free chain. Operations that grow a LIST hand back its possibly moved
// address, which the holder stores. Removing or clearing never frees what a payload points to.
#pragma once

#include "store/containers/blocks.h"

// The block's head; capacity + 1 slots follow it, each `stride` bytes apart and 8-byte aligned.
struct LIST {
    SInt32 capacity;     // element slots; also the sentinel's number and the end position
    SInt32 slot_size;    // payload size + 8
    SInt32 free_head;    // first free slot, -1 when none is free
    SInt32 growth;       // growth base: the capacity given at creation, never changed after
    SInt32 element_kind; // kElementValue, kElementPointer or kElementHandle
    SInt32 stride;       // bytes from one slot to the next: slot_size rounded up to 8, so links
                         // and payloads stay aligned whatever the payload size
};
constexpr Size kListHeadSize = Size(sizeof(LIST));

// One slot; its payload follows the two links.
struct List_Slot {
    SInt32 next;     // next slot in the list; for a free slot the next free one (-1 ends the chain)
    SInt32 previous; // previous slot in the list; -1 marks a free slot
};
constexpr SInt32 kListSlotLinksSize = SInt32(sizeof(List_Slot)); // 8

// compare(payload address, key) answers negative, 0 or positive. list_merge_sorted passes
// (target payload, new payload) and list_compare (payload of the first, payload of the other).
using List_Compare_Proc = int (*)(const void *payload, const void *key);

// Creation and growth
// Allocates (capacity + 1) x (payload + 8) + head bytes when block is null, else reinitialises the
// given block (which must be large enough); growth = capacity, the sentinel linked to itself and
// slots 0..capacity-1 on the free chain in ascending order. For kinds 1 and 2 the payload is an
// address whatever size is given. Null when memory fails or the arguments are bad.
LIST *list_create(LIST *block, SInt32 capacity, SInt32 payload_size, SInt32 element_kind);

// When no slot is free grows the LIST by max(4, (growth + 1) / 2) slots, storing the possibly
// moved address back. True when a free slot exists afterwards (false for a null LIST).
bool list_reserve(LIST **list);

// As list_reserve; a *position that held the old end position is moved to the new end position.
bool list_reserve_at(LIST **list, SInt32 *position);

// Raises the capacity to new_capacity: the sentinel moves to the new end number and the new slots
// go in ascending order in front of the free chain; slots in use keep their numbers. Answers the
// new block, or the old LIST unchanged when memory fails or new_capacity is not larger.
LIST *list_resize(LIST *list, SInt32 new_capacity);

// Empties the LIST and puts every slot back on the free chain in ascending order.
void list_clear(LIST *list);

// Frees the LIST block (payloads are not freed).
inline void list_dispose(LIST *list) { dispose_ptr(list); }

// Elements and positions
// When position is a live slot or the end position and a slot is free, links the first free slot
// in just before position (before the end appends) and answers its number; otherwise answers the
// end position and changes nothing. The new payload is zero.
SInt32 list_alloc_before(SInt32 position, LIST *list);
// list_alloc_before, then copies payload-size bytes from element into the new slot.
SInt32 list_insert(const void *element, SInt32 position, LIST *list);
void list_set(const void *element, SInt32 position, LIST *list); // live slots only
void list_get(void *dest, SInt32 position, const LIST *list);    // live slots only
// The address of a live slot's payload, valid until the LIST moves; null otherwise.
void *list_item(SInt32 position, LIST *list);
const void *list_item(SInt32 position, const LIST *list);
// Unlinks a live slot and puts it at the head of the free chain; the payload is not freed.
void list_remove(SInt32 position, LIST *list);

// Queries that never fail (a null LIST answers -1 for every position)
SInt32 list_first(const LIST *list);
SInt32 list_last(const LIST *list);
SInt32 list_end(const LIST *list);
// The next or previous link of a live slot or of the end position (the next of the end is the
// first element, the previous of the end the last); the end position otherwise.
SInt32 list_next(SInt32 position, const LIST *list);
SInt32 list_prev(SInt32 position, const LIST *list);
SInt32 list_nth(SInt32 n, const LIST *list); // 0-based; the end position when the LIST is shorter
bool list_valid(SInt32 position, const LIST *list); // a live slot
bool list_is_empty(const LIST *list);               // also true for a null LIST
bool list_is_full(const LIST *list);                // also true for a null LIST
SInt32 list_count(const LIST *list);                // by walking the links; 0 for a null LIST
SInt32 list_payload_size(const LIST *list);         // slot size - 8; 0 for a null LIST

// Searching, merging, comparing
// The first position whose payload compares 0 with the key, else the end position.
SInt32 list_find(const void *key, const LIST *list, List_Compare_Proc compare);
// The first position whose payload compares not below the key (where the key belongs in an
// ascending LIST), else the end position.
SInt32 list_find_sorted(const void *key, const LIST *list, List_Compare_Proc compare);

// Appends copies of other's payloads in order. A null list is created with other's payload size
// and kind and capacity = other's count + (other's growth + 1) / 2; a list with too few slots is
// first resized to both counts + (its growth + 1) / 2. When the room cannot be had, or the payload
// sizes differ, nothing is appended. Answers the list's possibly moved address.
LIST *list_append_all(LIST *list, const LIST *other);

// Inserts copies of other's payloads, in other's order, each before the first element of list for
// which compare(list payload, new payload) is not negative, each search starting where the last
// stopped (equal new elements land before the old equal ones). Growth as list_append_all.
LIST *list_merge_sorted(LIST *list, const LIST *other, List_Compare_Proc compare);

// Compares payloads pairwise from the first; the first non-zero result, else 1 when list has
// elements left, -1 when other has, 0 when both end together.
int list_compare(const LIST *list, const LIST *other, List_Compare_Proc compare);

// The slot with number position (live, free or the sentinel), for code that reads the links
// directly such as the stream form; no check is made.
List_Slot *list_slot(LIST *list, SInt32 position);
const List_Slot *list_slot(const LIST *list, SInt32 position);
