// The List cursor: a LIST of record addresses with a current element and a change callback.
// The record lives in a handle and the callback may move memory, so every step re-reads it
// through the handle.
#include "store/containers/list_cursor.h"

#include <cstring>

#include "toolbox/memory.h"

namespace {

// The address stored at a live position; null for the end or a free slot.
void *element_at(SInt32 position, const LIST *list)
{
    const void *payload = list_item(position, list);
    void *element = nullptr;
    if (payload)
        std::memcpy(&element, payload, sizeof element);
    return element;
}

// Callers set position and index before calling this, so the callback finds the cursor already at
// its new place. The callback may move memory, so anything read from the record earlier has to be
// read again afterwards.
void tell(List_Handle cursor, void *new_current, void *old_current)
{
    if ((*cursor)->change_callback)
        (*cursor)->change_callback(new_current, old_current);
}

// Steps back from the end to the last element of a non-empty LIST, telling the callback.
void step_back_from_end(List_Handle cursor)
{
    LIST *list = (*cursor)->list;
    // An empty LIST has no element to step back to, so the cursor stays at the end with index 0.
    if ((*cursor)->position != list_end(list) || list_is_empty(list))
        return;
    (*cursor)->position = list_last(list);
    (*cursor)->index -= 1;
    tell(cursor, element_at((*cursor)->position, list), nullptr);
}

} // namespace

List_Handle list_cursor_create(LIST *list, List_Change_Proc callback)
{
    if (!list)
        return nullptr;
    // element_at copies one address out of each payload, so a LIST with plain values or another
    // payload size is refused. Ownership passes with the call: the LIST is freed on this path too,
    // and the caller must not touch it after a null answer.
    if (list->element_kind == kElementValue || list_payload_size(list) != kElementAddressSize) {
        list_dispose(list);
        return nullptr;
    }
    auto cursor = reinterpret_cast<List_Handle>(NewHandleClear(Size(sizeof(List))));
    if (!cursor) {
        list_dispose(list);
        return nullptr;
    }
    (*cursor)->change_callback = callback;
    (*cursor)->list = list;
    (*cursor)->position = list_first(list);
    (*cursor)->index = 0;
    return cursor;
}

void list_cursor_dispose(List_Handle cursor, Element_Dispose_Proc dispose_element)
{
    if (!cursor || !dispose_element)
        return;
    // The LIST address is read anew each round because dispose_element may move the cursor's
    // record. The slot is unlinked before its element is handed over, so the LIST no longer refers
    // to it while it is being disposed of.
    while (!list_is_empty((*cursor)->list)) {
        LIST *list = (*cursor)->list;
        SInt32 first = list_first(list);
        void *element = element_at(first, list);
        list_remove(first, list);
        dispose_element(element);
    }
    list_dispose((*cursor)->list);
    DisposeHandle(reinterpret_cast<Handle>(cursor));
}

bool list_cursor_next(List_Handle cursor)
{
    if (!cursor)
        return false;
    LIST *list = (*cursor)->list;
    SInt32 position = (*cursor)->position;
    if (!list || position == list_end(list))
        return false;
    // Fetched before the move, since the callback needs the element being left. With A, B, C and
    // index 2, the step gives the end position, index 3 and callback(null, C); a further call
    // answers false.
    void *old_current = element_at(position, list);
    (*cursor)->position = list_next(position, list);
    (*cursor)->index += 1;
    tell(cursor, element_at((*cursor)->position, list), old_current);
    return true;
}

bool list_cursor_prev(List_Handle cursor)
{
    if (!cursor)
        return false;
    LIST *list = (*cursor)->list;
    SInt32 position = (*cursor)->position;
    // In an empty LIST the first position is the end position, so this one test covers both the
    // front and the empty case.
    if (!list || position == list_first(list))
        return false;
    void *old_current = element_at(position, list);
    (*cursor)->position = list_prev(position, list);
    (*cursor)->index -= 1;
    tell(cursor, element_at((*cursor)->position, list), old_current);
    return true;
}

int list_cursor_go_to(List_Handle cursor, SInt32 n)
{
    if (!cursor)
        return 0;
    LIST *list = (*cursor)->list;
    SInt32 count = list_count(list);
    if (n < 0)
        n = 0;
    if (n > count)
        n = count;
    // index counts the elements before position, so an equal index means the same position and
    // nothing to tell. With 3 elements, n = 9 is clamped to 3, for which list_nth answers the end.
    if (n == (*cursor)->index)
        return 1;
    void *old_current = element_at((*cursor)->position, list);
    (*cursor)->position = list_nth(n, list);
    (*cursor)->index = n;
    tell(cursor, element_at((*cursor)->position, list), old_current);
    return 1;
}

void *list_cursor_insert(List_Handle cursor, void *element)
{
    if (!cursor || !element || !(*cursor)->list)
        return element;
    LIST *list = (*cursor)->list;
    SInt32 position = (*cursor)->position;
    // Growth may move the block and renumber the end, so both copies are stored back before the
    // result is tested. A full LIST of capacity 4 grows to 8: a cursor at end 4 must become 8,
    // because 4 is now an ordinary slot.
    bool reserved = list_reserve_at(&list, &position);
    (*cursor)->list = list;
    (*cursor)->position = position;
    if (!reserved)
        return element;
    if ((*cursor)->index >= list_count(list))
        (*cursor)->position = list_end(list);
    void *old_current = element_at((*cursor)->position, list);
    // The payload is the address itself, hence &element. Inserting X into A, B, C at index 1 gives
    // A, X, B, C: one element still precedes the cursor, so index stays 1, and the callback gets
    // (X, B).
    SInt32 slot = list_insert(&element, (*cursor)->position, list);
    if (slot == list_end(list))
        return element;
    (*cursor)->position = slot;
    tell(cursor, element, old_current);
    return nullptr;
}

void *list_cursor_remove(List_Handle cursor)
{
    if (!cursor || !(*cursor)->list)
        return nullptr;
    LIST *list = (*cursor)->list;
    SInt32 position = (*cursor)->position;
    if (position == list_end(list)) {
        step_back_from_end(cursor);
        return nullptr;
    }
    // The cursor moves off the element before the slot is freed, so position does not name a free
    // slot while the callback runs.
    void *removed = element_at(position, list);
    (*cursor)->position = list_next(position, list);
    (*cursor)->index += 1;
    tell(cursor, element_at((*cursor)->position, list), removed);
    // The callback may have changed the LIST's address, for example by an insertion that grew it.
    // The local position still holds because slots in use keep their numbers.
    list = (*cursor)->list;
    // The removed element stood before the cursor, so index drops with it. Removing C from A, B, C
    // takes index from 2 to 3, back to 2, then to 1 as the cursor steps back to B.
    list_remove(position, list);
    (*cursor)->index -= 1;
    step_back_from_end(cursor);
    return removed;
}

void *list_cursor_current(List_Handle cursor)
{
    return cursor ? element_at((*cursor)->position, (*cursor)->list) : nullptr;
}

void *list_cursor_nth(List_Handle cursor, SInt32 n)
{
    if (!cursor || n < 0)
        return nullptr;
    return element_at(list_nth(n, (*cursor)->list), (*cursor)->list);
}

SInt32 list_cursor_count(List_Handle cursor) { return cursor ? list_count((*cursor)->list) : 0; }

SInt32 list_cursor_index(List_Handle cursor) { return cursor ? (*cursor)->index : 0; }

SInt32 list_cursor_index_of(List_Handle cursor, const void *element)
{
    if (!cursor)
        return 0;
    const LIST *list = (*cursor)->list;
    SInt32 index = 0;
    // Addresses are compared, not record contents. For a null LIST the first and end positions are
    // both -1, so the loop does not start.
    for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list), ++index)
        if (element_at(p, list) == element)
            return index;
    return index;
}
