// The save stack of current models.
#include "store/model/model_stack.h"

namespace {
// Keeps saved model handles in a LIST used as a stack: push inserts at the front and pop takes
// from there. The LIST is made by the first push, and the other calls treat a missing one as an
// empty stack.
constexpr SInt32 kStackSlots = 50;
}

bool model_stack_push(Model_Stack &stack, void *entry)
{
    if (!stack.list) {
        stack.list = list_create(nullptr, kStackSlots, kElementAddressSize, kElementHandle);
        if (!stack.list)
            return false;
    }
    // Takes the address of the pointer, since growing may replace the LIST.
    if (!list_reserve(&stack.list))
        return false;
    SInt32 at = list_insert(&entry, list_first(stack.list), stack.list);
    return at != list_end(stack.list);
}

void *model_stack_pop(Model_Stack &stack)
{
    if (!stack.list || list_is_empty(stack.list))
        return nullptr;
    SInt32 first = list_first(stack.list);
    void *entry = nullptr;
    list_get(&entry, first, stack.list);
    list_remove(first, stack.list);
    return entry;
}

void model_stack_forget(Model_Stack &stack, void *entry)
{
    if (!stack.list || !entry)
        return;
    void *none = nullptr;
    for (SInt32 p = list_first(stack.list); p != list_end(stack.list); p = list_next(p, stack.list)) {
        void *held = nullptr;
        list_get(&held, p, stack.list);
        // Entries are blanked, not removed, so each earlier push still has its pop: A, B, A
        // without A becomes null, B, null.
        if (held == entry)
            list_set(&none, p, stack.list);
    }
}

int model_stack_depth(const Model_Stack &stack) { return stack.list ? int(list_count(stack.list)) : 0; }

void model_stack_dispose(Model_Stack &stack)
{
    list_dispose(stack.list);
    stack.list = nullptr;
}
