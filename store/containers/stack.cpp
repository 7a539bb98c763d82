// The STACK: last in, first out over a LIST whose first element is the top.
#include "store/containers/stack.h"

#include "toolbox/memory.h"

STACK *stack_create(LIST *list)
{
    if (!list)
        return nullptr;
    auto *stack = reinterpret_cast<STACK *>(NewPtrClear(Size(sizeof(STACK))));
    if (!stack) {
        list_dispose(list);
        return nullptr;
    }
    stack->list = list;
    return stack;
}

void stack_dispose(STACK *stack)
{
    if (!stack)
        return;
    // The LIST goes first because its address is read from the STACK block.
    list_dispose(stack->list);
    dispose_ptr(stack);
}

void *stack_push(void *element, STACK *stack)
{
    if (!stack || !element)
        return nullptr;
    LIST *list = stack->list;
    bool reserved = list_reserve(&list);
    stack->list = list;
    if (!reserved)
        return nullptr;
    // list_insert copies from an address, so for kinds 1 and 2 it gets the address of the
    // parameter and the pointer itself becomes the payload.
    const void *source = list->element_kind == kElementValue ? element : static_cast<const void *>(&element);
    // The first position is read after list_reserve because in an empty LIST it is the end number,
    // which growth changes: capacity 0 grown to 4 moves it from 0 to 4.
    if (list_insert(source, list_first(list), list) == list_end(list))
        return nullptr;
    return element;
}

void *stack_pop(void *dest, STACK *stack)
{
    if (stack_is_empty(stack))
        return nullptr;
    LIST *list = stack->list;
    SInt32 top = list_first(list);
    void *result = dest;
    // Kind 0 with a null dest still drops the top. For the other kinds result is overwritten with
    // the stored address and dest is left untouched.
    if (list->element_kind == kElementValue) {
        if (dest)
            list_get(dest, top, list);
    } else {
        list_get(&result, top, list);
    }
    list_remove(top, list);
    return result;
}

bool stack_is_empty(const STACK *stack) { return !stack || list_is_empty(stack->list); }

void stack_clear(STACK *stack)
{
    if (stack)
        list_clear(stack->list);
}
