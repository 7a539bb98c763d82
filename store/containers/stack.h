// The STACK: a last-in, first-out stack kept in a LIST whose first element is the top. The STACK
// is a small pointer block holding the LIST's address, so the LIST can grow and move while holders
// keep the STACK's own address. The LIST's element kind decides what is pushed: kind 0 copies the
// payload from the element's address, kinds 1 and 2 keep the pointer or handle itself.
#pragma once

#include "store/containers/list.h"

struct STACK {
    LIST *list; // owned by the STACK
};

// Creating and freeing
// A STACK over the LIST; null for a null LIST; when the block cannot be had the LIST is freed and
// null answered.
STACK *stack_create(LIST *list);
// Frees the LIST and the STACK block (not what the elements point to).
void stack_dispose(STACK *stack);

// Pushing and popping
// Makes room and links a new first element: kinds 1 and 2 store element itself, kind 0 copies
// payload-size bytes from element. Answers element; null when the STACK or the element is null or
// no room could be made.
void *stack_push(void *element, STACK *stack);
// Null when the STACK is null or empty. Kinds 1 and 2: removes the top and answers the stored
// pointer or handle. Kind 0: copies the top payload to dest when dest is not null, removes the
// top and answers dest.
void *stack_pop(void *dest, STACK *stack);

bool stack_is_empty(const STACK *stack); // also true for a null STACK
void stack_clear(STACK *stack);          // empties the LIST; elements are not freed
