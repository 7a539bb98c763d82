// The LIST: slot-numbered doubly linked list in one pointer block, with a sentinel and a
// last-in, first-out free chain.
#include "store/containers/list.h"

#include <climits>
#include <cstring>

#include "store/services/shell_services.h"
#include "toolbox/memory.h"

namespace {

// The one slot beyond capacity is the sentinel, whose slot number equals capacity. With capacity 4
// and stride 16 the slots take 5 * 16 = 80 bytes after the head.
Size block_size(Size capacity, SInt32 stride)
{
    return kListHeadSize + (capacity + 1) * Size(stride);
}

// No check is made here: the position must be a live slot or the sentinel, which has payload bytes
// too.
char *payload_of(LIST *list, SInt32 position)
{
    return reinterpret_cast<char *>(list_slot(list, position)) + kListSlotLinksSize;
}

const char *payload_of(const LIST *list, SInt32 position)
{
    return reinterpret_cast<const char *>(list_slot(list, position)) + kListSlotLinksSize;
}

// Links the sentinel to itself and puts slots first..capacity-1 on the free chain in ascending
// order, in front of the chain that follows them (tail).
void chain_free(LIST *list, SInt32 first, SInt32 tail)
{
    // With first 4, capacity 7 and tail 2, the chain reads 4, 5, 6, 2.
    for (SInt32 s = first; s < list->capacity; ++s) {
        List_Slot *slot = list_slot(list, s);
        slot->next = s + 1 < list->capacity ? s + 1 : tail;
        // A previous of -1 is the mark of a free slot that is_live tests; a linked slot holds a
        // slot number or the sentinel's number there.
        slot->previous = -1;
    }
    // When there is no slot to add, as with capacity 0, the existing chain stays the whole chain.
    list->free_head = first < list->capacity ? first : tail;
}

// An empty LIST is a sentinel that is its own neighbour on both sides. The ring therefore has no
// null links, and insertion and removal need no special case at either end.
void link_sentinel_to_itself(LIST *list)
{
    List_Slot *sentinel = list_slot(list, list->capacity);
    sentinel->next = list->capacity;
    sentinel->previous = list->capacity;
    std::memset(payload_of(list, list->capacity), 0, size_t(list->slot_size - kListSlotLinksSize));
}

// The sentinel is not live, since its position equals capacity, so callers that accept the end
// position test for it separately.
bool is_live(SInt32 position, const LIST *list)
{
    return list && position >= 0 && position < list->capacity && list_slot(list, position)->previous != -1;
}

// Room for `extra` more elements: resizes to count + extra + (growth + 1) / 2 when the capacity is
// below count + extra. False when the room cannot be had.
bool make_room_for(LIST **list, SInt32 extra)
{
    Size count = list_count(*list);
    Size total = count + extra;
    if (total <= (*list)->capacity)
        return true;
    // With 6 elements, 4 extra, capacity 8 and growth 5, the total of 10 does not fit and 10 + 3 =
    // 13 slots are asked for.
    Size wanted = total + ((*list)->growth + 1) / 2;
    if (wanted >= INT32_MAX)
        return false;
    LIST *grown = list_resize(*list, SInt32(wanted));
    // list_resize hands back the unchanged LIST on failure, not null, so the capacity tells
    // whether it grew.
    if (grown->capacity < total)
        return false;
    *list = grown;
    return true;
}

// The target of an append or merge: other's copy shape when list is null.
LIST *target_for(LIST *list, const LIST *other, SInt32 other_count)
{
    if (list)
        return list;
    Size capacity = Size(other_count) + (other->growth + 1) / 2;
    if (capacity >= INT32_MAX)
        return nullptr;
    return list_create(nullptr, SInt32(capacity), list_payload_size(other), other->element_kind);
}

} // namespace

// Scales by stride, not slot_size, and accepts position == capacity for the sentinel. The address
// holds until the block is resized.
List_Slot *list_slot(LIST *list, SInt32 position)
{
    return reinterpret_cast<List_Slot *>(reinterpret_cast<char *>(list) + kListHeadSize +
                                         Size(position) * list->stride);
}

const List_Slot *list_slot(const LIST *list, SInt32 position)
{
    return reinterpret_cast<const List_Slot *>(reinterpret_cast<const char *>(list) + kListHeadSize +
                                               Size(position) * list->stride);
}

// --- Creation and growth ---

LIST *list_create(LIST *block, SInt32 capacity, SInt32 payload_size, SInt32 element_kind)
{
    // For address kinds the caller's payload_size is ignored.
    if (element_kind == kElementPointer || element_kind == kElementHandle)
        payload_size = kElementAddressSize;
    else if (element_kind != kElementValue)
        return nullptr;
    // The upper limit on payload_size keeps the link bytes and the rounding up by as much as 7
    // within 32 bits.
    if (capacity < 0 || capacity == INT32_MAX || payload_size < 0 || payload_size > INT32_MAX - kListSlotLinksSize - 7)
        return nullptr;
    SInt32 slot_size = payload_size + kListSlotLinksSize;
    // Rounds up to a multiple of 8: a slot size of 13 gives a stride of 16, and 16 stays 16.
    SInt32 stride = SInt32((Size(slot_size) + 7) & ~Size(7));
    Size size = block_size(capacity, stride);
    if (block) {
        // A block supplied by the caller must be a pointer block of sufficient size. It is not
        // cleared here; list_alloc_before clears each payload as its slot is taken.
        if (GetPtrSize(reinterpret_cast<Ptr>(block)) < size)
            return nullptr;
    } else {
        block = reinterpret_cast<LIST *>(NewPtrClear(size));
        if (!block)
            return nullptr;
    }
    block->capacity = capacity;
    block->slot_size = slot_size;
    block->growth = capacity;
    block->element_kind = element_kind;
    block->stride = stride;
    // Both helpers find slots through capacity, stride and slot_size, so the head must be filled
    // in first.
    link_sentinel_to_itself(block);
    chain_free(block, 0, -1);
    return block;
}

// Grows only when the free chain is empty. The block may move, so *list is replaced and other
// pointers to the LIST or its payloads become stale.
bool list_reserve(LIST **list)
{
    if (!list || !*list)
        return false;
    if ((*list)->free_head != -1)
        return true;
    // The step is half of growth, rounded up, and at least 4: growth 20 adds 10, growth 5 adds 4.
    // Resizing leaves growth alone, so the step stays the same from one call to the next.
    SInt32 increase = ((*list)->growth + 1) / 2;
    if (increase < 4)
        increase = 4;
    if (Size((*list)->capacity) + increase >= INT32_MAX)
        return false;
    *list = list_resize(*list, (*list)->capacity + increase);
    // After a failed resize the chain is still empty, which makes this false.
    return (*list)->free_head != -1;
}

// Growing renumbers the end position but no live slot. A caller holding the end, say 8 before
// growth to 12, gets 12 back; the old 8 would now name an ordinary slot.
bool list_reserve_at(LIST **list, SInt32 *position)
{
    SInt32 old_end = list && *list ? (*list)->capacity : -1;
    bool reserved = list_reserve(list);
    if (position && old_end != -1 && *position == old_end)
        *position = (*list)->capacity;
    return reserved;
}

// Grows only; a smaller or equal capacity returns the LIST as it is. Elements keep their slot
// numbers, while the sentinel moves to the new last slot.
LIST *list_resize(LIST *list, SInt32 new_capacity)
{
    if (!list || new_capacity <= list->capacity || new_capacity == INT32_MAX)
        return list;
    SInt32 old_capacity = list->capacity;
    auto *grown = reinterpret_cast<LIST *>(resize_ptr(reinterpret_cast<Ptr>(list), block_size(new_capacity, list->stride)));
    if (!grown)
        return list;
    // The sentinel's links are copied out because its slot is cleared next and becomes an ordinary
    // free slot.
    List_Slot old_sentinel = *list_slot(grown, old_capacity);
    // The old sentinel and every new slot start clear.
    std::memset(list_slot(grown, old_capacity), 0, size_t(Size(new_capacity - old_capacity + 1) * grown->stride));
    grown->capacity = new_capacity;
    List_Slot *sentinel = list_slot(grown, new_capacity);
    // An empty LIST's sentinel points to its own old number, so its links cannot be carried over
    // as they are.
    if (old_sentinel.next == old_capacity) {
        sentinel->next = new_capacity;
        sentinel->previous = new_capacity;
    } else {
        sentinel->next = old_sentinel.next;
        sentinel->previous = old_sentinel.previous;
        // The first and last elements still name the old sentinel number. With a single element
        // both lines change that same slot.
        list_slot(grown, old_sentinel.next)->previous = new_capacity;
        list_slot(grown, old_sentinel.previous)->next = new_capacity;
    }
    // The new slots go ahead of any still free: growing from 4 to 7 puts 4, 5, 6 in front of the
    // old chain.
    chain_free(grown, old_capacity, grown->free_head);
    return grown;
}

// Keeps the block, capacity and growth. Whatever address elements point to is not freed, so the
// caller must deal with it first.
void list_clear(LIST *list)
{
    if (!list)
        return;
    link_sentinel_to_itself(list);
    chain_free(list, 0, -1);
}

// --- Elements and positions ---

SInt32 list_alloc_before(SInt32 position, LIST *list)
{
    if (!list)
        return -1;
    // The end position is accepted and means append. A full LIST is not grown here: the end comes
    // back as the sign of failure, so callers reserve room beforehand.
    if ((position != list->capacity && !is_live(position, list)) || list->free_head == -1)
        return list->capacity;
    SInt32 s = list->free_head;
    List_Slot *slot = list_slot(list, s);
    List_Slot *after = list_slot(list, position);
    // The free link must be read before the next line reuses the field as a list link.
    list->free_head = slot->next;
    slot->next = position;
    slot->previous = after->previous;
    after->previous = s;
    // When the new slot becomes the first element, its previous is the sentinel, and this updates
    // the sentinel's next.
    list_slot(list, slot->previous)->next = s;
    std::memset(payload_of(list, s), 0, size_t(list->slot_size - kListSlotLinksSize));
    return s;
}

SInt32 list_insert(const void *element, SInt32 position, LIST *list)
{
    if (!list)
        return -1;
    if (!element)
        return list->capacity;
    SInt32 s = list_alloc_before(position, list);
    if (s != list->capacity)
        BlockMove(element, payload_of(list, s), list->slot_size - kListSlotLinksSize);
    return s;
}

void list_set(const void *element, SInt32 position, LIST *list)
{
    if (element && is_live(position, list))
        BlockMove(element, payload_of(list, position), list->slot_size - kListSlotLinksSize);
}

void list_get(void *dest, SInt32 position, const LIST *list)
{
    if (dest && is_live(position, list))
        BlockMove(payload_of(list, position), dest, list->slot_size - kListSlotLinksSize);
}

void *list_item(SInt32 position, LIST *list)
{
    return is_live(position, list) ? payload_of(list, position) : nullptr;
}

const void *list_item(SInt32 position, const LIST *list)
{
    return is_live(position, list) ? payload_of(list, position) : nullptr;
}

// The freed slot is the next one handed out. Its links are gone afterwards, and list_next from it
// gives the end, so a loop that removes elements must fetch the next position first.
void list_remove(SInt32 position, LIST *list)
{
    if (!is_live(position, list))
        return;
    List_Slot *slot = list_slot(list, position);
    list_slot(list, slot->previous)->next = slot->next;
    list_slot(list, slot->next)->previous = slot->previous;
    slot->next = list->free_head;
    slot->previous = -1;
    list->free_head = position;
}

// --- Queries ---

SInt32 list_first(const LIST *list) { return list ? list_slot(list, list->capacity)->next : -1; }
SInt32 list_last(const LIST *list) { return list ? list_slot(list, list->capacity)->previous : -1; }
SInt32 list_end(const LIST *list) { return list ? list->capacity : -1; }

// The ring closes through the sentinel: stepping on from the end gives the first element. A free
// or out-of-range position gives the end, which stops a loop.
SInt32 list_next(SInt32 position, const LIST *list)
{
    if (!list)
        return -1;
    if (position == list->capacity || is_live(position, list))
        return list_slot(list, position)->next;
    return list->capacity;
}

SInt32 list_prev(SInt32 position, const LIST *list)
{
    if (!list)
        return -1;
    if (position == list->capacity || is_live(position, list))
        return list_slot(list, position)->previous;
    return list->capacity;
}

// Counts from 0 by walking the links. In a LIST of three, n = 1 gives the second element, while 3,
// 5 or a negative n gives the end.
SInt32 list_nth(SInt32 n, const LIST *list)
{
    if (!list)
        return -1;
    if (n < 0)
        return list->capacity;
    SInt32 p = list_first(list);
    while (n-- > 0 && p != list->capacity)
        p = list_slot(list, p)->next;
    return p;
}

bool list_valid(SInt32 position, const LIST *list) { return is_live(position, list); }

bool list_is_empty(const LIST *list) { return !list || list_first(list) == list->capacity; }

// A null LIST counts as both empty and full.
bool list_is_full(const LIST *list) { return !list || list->free_head == -1; }

// No count is stored, so each call walks the whole LIST.
SInt32 list_count(const LIST *list)
{
    if (!list)
        return 0;
    SInt32 count = 0;
    for (SInt32 p = list_first(list); p != list->capacity; p = list_slot(list, p)->next)
        ++count;
    return count;
}

SInt32 list_payload_size(const LIST *list) { return list ? list->slot_size - kListSlotLinksSize : 0; }

// --- Searching, merging, comparing ---

SInt32 list_find(const void *key, const LIST *list, List_Compare_Proc compare)
{
    if (!list)
        return -1;
    if (!compare)
        return list->capacity;
    for (SInt32 p = list_first(list); p != list->capacity; p = list_slot(list, p)->next)
        if (compare(payload_of(list, p), key) == 0)
            return p;
    return list->capacity;
}

// Expects ascending order and returns the place where key can be inserted. Among 10, 20, 30, key
// 20 finds 20, key 25 finds 30 and key 40 gives the end.
SInt32 list_find_sorted(const void *key, const LIST *list, List_Compare_Proc compare)
{
    if (!list)
        return -1;
    if (!compare)
        return list->capacity;
    for (SInt32 p = list_first(list); p != list->capacity; p = list_slot(list, p)->next)
        if (compare(payload_of(list, p), key) >= 0)
            return p;
    return list->capacity;
}

LIST *list_append_all(LIST *list, const LIST *other)
{
    // list_insert copies the target's payload size from other's slots, so the two sizes must
    // agree.
    if (!other || (list && list_payload_size(list) != list_payload_size(other)))
        return list;
    // The count is taken before anything is added; it bounds the loop when a LIST is appended to
    // itself and grows as it is read.
    SInt32 count = list_count(other);
    bool same = list == other;
    LIST *target = target_for(list, other, count);
    if (!target || !make_room_for(&target, count))
        return target ? target : list;
    // Making room may have moved the block, so the source pointer must follow it.
    if (same)
        other = target;
    SInt32 p = list_first(other);
    for (SInt32 i = 0; i < count; ++i, p = list_next(p, other))
        list_insert(payload_of(other, p), target->capacity, target);
    return target;
}

LIST *list_merge_sorted(LIST *list, const LIST *other, List_Compare_Proc compare)
{
    if (!other || !compare || (list && list_payload_size(list) != list_payload_size(other)))
        return list;
    if (list == other) {
        // Merging a LIST into itself: merge a copy of it.
        LIST *copy = list_append_all(nullptr, other);
        if (!copy)
            return list;
        list = list_merge_sorted(list, copy, compare);
        list_dispose(copy);
        return list;
    }
    SInt32 count = list_count(other);
    LIST *target = target_for(list, other, count);
    if (!target || !make_room_for(&target, count))
        return target ? target : list;
    // This position only moves forward, so both LISTs must already be ascending. Merging 20, 25
    // into 10, 20, 30 puts the new 20 before the existing one and 25 before 30.
    SInt32 at = list_first(target);
    for (SInt32 p = list_first(other); p != other->capacity; p = list_slot(other, p)->next) {
        const char *payload = payload_of(other, p);
        while (at != target->capacity && compare(payload_of(target, at), payload) < 0)
            at = list_slot(target, at)->next;
        list_insert(payload, at, target);
    }
    return target;
}

// The first differing pair decides; if one LIST is a prefix of the other, the shorter is less.
// Without compare only the lengths matter. A null LIST has first and end both -1 and so acts as
// empty.
int list_compare(const LIST *list, const LIST *other, List_Compare_Proc compare)
{
    SInt32 a = list_first(list);
    SInt32 b = list_first(other);
    SInt32 a_end = list_end(list);
    SInt32 b_end = list_end(other);
    while (a != a_end && b != b_end) {
        if (compare) {
            int result = compare(payload_of(list, a), payload_of(other, b));
            if (result != 0)
                return result;
        }
        a = list_slot(list, a)->next;
        b = list_slot(other, b)->next;
    }
    if (a != a_end)
        return 1;
    if (b != b_end)
        return -1;
    return 0;
}
