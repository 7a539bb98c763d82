// The STACK over LISTs of pointers and of values.
#include "store/containers/stack.h"

#include <gtest/gtest.h>

#include "toolbox/memory.h"

TEST(Stack, PointersPopInReverseOrder)
{
    // The stack takes over the LIST, so disposing the stack is the only cleanup.
    STACK *stack = stack_create(list_create(nullptr, 0, 0, kElementPointer));
    ASSERT_NE(stack, nullptr);
    int a = 1, b = 2;
    EXPECT_EQ(stack_push(&a, stack), &a);
    EXPECT_EQ(stack_push(&b, stack), &b);
    EXPECT_FALSE(stack_is_empty(stack));
    EXPECT_EQ(stack_pop(nullptr, stack), &b);
    EXPECT_EQ(stack_pop(nullptr, stack), &a);
    // Null marks an empty stack. That stays unambiguous for pointers because a push of null is
    // refused, as checked below.
    EXPECT_EQ(stack_pop(nullptr, stack), nullptr);
    EXPECT_TRUE(stack_is_empty(stack));
    EXPECT_EQ(stack_push(nullptr, stack), nullptr);
    stack_dispose(stack);
}

TEST(Stack, ValuesAreCopiedAndPopWithoutDestinationDropsTheTop)
{
    STACK *stack = stack_create(list_create(nullptr, 1, 8, kElementValue));
    double values[] = {1.5, 2.5, 3.5};
    // The push answers the caller's own address even though the stack stores a copy.
    for (double &v : values)
        EXPECT_EQ(stack_push(&v, stack), &v);
    values[2] = 0; // the stack holds copies
    // This drops 3.5. With values, a pop without a destination returns null just as an empty stack
    // does, so the result does not tell the two apart.
    EXPECT_EQ(stack_pop(nullptr, stack), nullptr);
    double top = 0;
    EXPECT_EQ(stack_pop(&top, stack), &top);
    EXPECT_EQ(top, 2.5);
    EXPECT_EQ(stack_pop(&top, stack), &top);
    EXPECT_EQ(top, 1.5);
    EXPECT_EQ(stack_pop(&top, stack), nullptr);
    stack_push(&values[0], stack);
    stack_clear(stack);
    EXPECT_TRUE(stack_is_empty(stack));
    stack_dispose(stack);
}

TEST(Stack, NullAndFailedAllocations)
{
    EXPECT_EQ(stack_create(nullptr), nullptr);
    EXPECT_TRUE(stack_is_empty(nullptr));
    EXPECT_EQ(stack_pop(nullptr, nullptr), nullptr);
    LIST *list = list_create(nullptr, 0, 0, kElementPointer);
    memory_fail_after(0);
    EXPECT_EQ(stack_create(list), nullptr); // the LIST is freed (LeakSanitizer checks)
    memory_fail_after(-1);

    // The LIST and the stack are made before the failure is armed, so it strikes the room for the
    // first element.
    STACK *stack = stack_create(list_create(nullptr, 0, 0, kElementPointer));
    int a = 0;
    memory_fail_after(0);
    EXPECT_EQ(stack_push(&a, stack), nullptr) << "no room could be made";
    memory_fail_after(-1);
    EXPECT_TRUE(stack_is_empty(stack));
    stack_dispose(stack);
}
