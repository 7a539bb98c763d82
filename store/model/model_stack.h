// The save stack behind the current drawing and the current simulation model: a LIST of model
// handles, created on first use with 50 slots, whose first entry is the most recently saved one.
#pragma once

#include "store/containers/list.h"

struct Model_Stack {
    LIST *list = nullptr;
};

// Saves `entry` (which may be null) at the front; false when the LIST cannot be made or grown.
bool model_stack_push(Model_Stack &stack, void *entry);
// Removes the first entry and answers it; null for an empty stack.
void *model_stack_pop(Model_Stack &stack);
// Sets every entry that holds `entry` to null, so that a later pop yields no model.
void model_stack_forget(Model_Stack &stack, void *entry);
int model_stack_depth(const Model_Stack &stack);
void model_stack_dispose(Model_Stack &stack);
