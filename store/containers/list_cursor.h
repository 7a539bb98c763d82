// The List cursor: an ordered collection of records (a LIST of pointers or handles) with a current
// element, its index, and a change callback told whenever the current element changes. The
// document tree keeps its Plays and Acts in Lists; the owner reacts in the callback (showing the
// Act that became current). The List lives in a handle and owns its LIST.
#pragma once

#include "store/containers/list.h"

// Called as callback(new current element, previous current element) after every change of the
// current element; null stands for no element (the end position). May move memory.
using List_Change_Proc = void (*)(void *new_current, void *old_current);

// The List record, in a handle. Invariant: index = number of elements before position.
struct List {
    List_Change_Proc change_callback; // may be null; not saved (a read List takes the stream's user value)
    LIST *list;                       // payloads are record pointers or handles (kElementAddressSize)
    SInt32 position;                  // LIST position of the current element; the end past the last
    SInt32 index;                     // 0-based index of the current element; the count at the end
};
using List_Handle = List **;

// Creating and freeing
// A List on the LIST (which must hold addresses: kind 1 or 2), positioned at the first element,
// index 0; no callback call. Null for a null LIST; when the handle cannot be had, or the LIST does
// not hold addresses, the LIST is freed and null answered.
List_Handle list_cursor_create(LIST *list, List_Change_Proc callback);

// Hands each element, front first, to dispose_element while removing it, then frees the LIST and
// the handle. Does nothing for a null List or a null dispose_element.
void list_cursor_dispose(List_Handle cursor, Element_Dispose_Proc dispose_element);

// Moving
// False at the end. Otherwise steps to the next position (the end after the last), index + 1,
// callback(new element or null, old element); true.
bool list_cursor_next(List_Handle cursor);
// False at the first element (also when empty). Otherwise steps back (from the end to the last),
// index - 1, callback(new element, old element or null); true.
bool list_cursor_prev(List_Handle cursor);
// Clamps n to 0..count; answers 1 without a callback when n is the index; else moves to the n-th
// position (the end for n = count), callback(new or null, old or null) and answers 1. 0 for a null List.
int list_cursor_go_to(List_Handle cursor, SInt32 n);

// Changing
// Inserts element before the current position (appends at the end), makes it current (the index is
// unchanged) and calls callback(element, previous current or null). Answers null when inserted; the
// element itself when the List or the element is null or the LIST cannot grow, so the caller can
// free it.
void *list_cursor_insert(List_Handle cursor, void *element);
// Removes the current element and answers it: the next becomes current (callback(next or null,
// removed)), then the element leaves the LIST; a position left at the end of a non-empty LIST steps
// back to the last element (callback(last, null)). At the end nothing is removed, null is
// answered, and the cursor steps back to the last element the same way.
void *list_cursor_remove(List_Handle cursor);

// Queries that never fail
void *list_cursor_current(List_Handle cursor);         // null at the end or for a null List
void *list_cursor_nth(List_Handle cursor, SInt32 n);   // null for n < 0 or n >= count
SInt32 list_cursor_count(List_Handle cursor);          // 0 for a null List
SInt32 list_cursor_index(List_Handle cursor);          // 0 for a null List
// Index of the first element equal to element; the count when absent; 0 for a null List.
SInt32 list_cursor_index_of(List_Handle cursor, const void *element);
