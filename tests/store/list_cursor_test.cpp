// The List cursor: moving, inserting and removing, and the order of the change callbacks.
#include "store/containers/list_cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "toolbox/memory.h"

namespace {

// Only the addresses of these slots matter: the tests compare element pointers and leave the
// integers unread.
int g_records[8];
void *rec(int i) { return &g_records[i]; }

using Call = std::pair<void *, void *>; // (new current, old current)
// Shared by the tests that pass record_change, so entries pile up until cleared. A test that
// checks one step clears it first, after any positioning move.
std::vector<Call> g_calls;
void record_change(void *new_current, void *old_current) { g_calls.emplace_back(new_current, old_current); }

// Builds a pointer LIST of rec(0) to rec(count - 1) and puts a cursor on it, which starts at the
// first element. With capacity 2, a count of 3 already makes the LIST grow while it is being
// filled.
List_Handle cursor_of(int count)
{
    LIST *list = list_create(nullptr, 2, kElementAddressSize, kElementPointer);
    for (int i = 0; i < count; ++i) {
        void *element = rec(i);
        EXPECT_TRUE(list_reserve(&list));
        // The address of the local pointer is passed, so the payload stored is the pointer itself.
        // list_end is asked again each time because growth changes the end position.
        list_insert(&element, list_end(list), list);
    }
    List_Handle cursor = list_cursor_create(list, record_change);
    // Drops anything reported during creation, so a test sees only the calls its own steps cause.
    g_calls.clear();
    return cursor;
}

// The elements point into a static array, so there is nothing to free for them.
void dispose_nothing(void *) {}

} // namespace

TEST(ListCursor, EmptyListHasNoCurrentAndCannotMove)
{
    List_Handle cursor = cursor_of(0);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(list_cursor_current(cursor), nullptr);
    EXPECT_FALSE(list_cursor_next(cursor));
    EXPECT_FALSE(list_cursor_prev(cursor));
    // On an empty list there is no element to step back to, so unlike a remove at the end of a
    // filled list this one makes no callback.
    EXPECT_EQ(list_cursor_remove(cursor), nullptr);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(list_cursor_count(cursor), 0);
    list_cursor_dispose(cursor, dispose_nothing);
}

TEST(ListCursor, InsertingIntoAnEmptyListMakesItCurrent)
{
    List_Handle cursor = cursor_of(0);
    // A null result means the cursor took the element; an element that was not inserted comes back
    // to the caller.
    EXPECT_EQ(list_cursor_insert(cursor, rec(0)), nullptr);
    EXPECT_EQ(list_cursor_current(cursor), rec(0));
    EXPECT_EQ(list_cursor_index(cursor), 0);
    EXPECT_EQ(g_calls, (std::vector<Call>{{rec(0), nullptr}}));
    // Insert before the current element: the new one becomes current, the index stays.
    g_calls.clear();
    EXPECT_EQ(list_cursor_insert(cursor, rec(1)), nullptr);
    EXPECT_EQ(list_cursor_index(cursor), 0);
    EXPECT_EQ(list_cursor_nth(cursor, 0), rec(1));
    EXPECT_EQ(list_cursor_nth(cursor, 1), rec(0));
    EXPECT_EQ(g_calls, (std::vector<Call>{{rec(1), rec(0)}}));
    list_cursor_dispose(cursor, dispose_nothing);
}

TEST(ListCursor, InsertGrowsTheListAndAppendsAtTheEnd)
{
    List_Handle cursor = cursor_of(2); // LIST capacity 2, full
    // Index 2 equals the count, which is the end position behind the last element. There is no
    // current element there, hence the null old value in the callback below.
    ASSERT_EQ(list_cursor_go_to(cursor, 2), 1);
    g_calls.clear();
    EXPECT_EQ(list_cursor_insert(cursor, rec(2)), nullptr);
    EXPECT_EQ(list_cursor_nth(cursor, 2), rec(2));
    EXPECT_EQ(list_cursor_index(cursor), 2);
    EXPECT_EQ(list_cursor_current(cursor), rec(2));
    EXPECT_EQ(g_calls, (std::vector<Call>{{rec(2), nullptr}}));
    EXPECT_EQ(list_cursor_insert(cursor, nullptr), nullptr);
    EXPECT_EQ(list_cursor_insert(nullptr, rec(3)), rec(3)) << "not inserted: handed back";
    list_cursor_dispose(cursor, dispose_nothing);
}

TEST(ListCursor, RemovingTheCurrentLastElementStepsBackWithTwoCallbacks)
{
    List_Handle cursor = cursor_of(3);
    ASSERT_EQ(list_cursor_go_to(cursor, 2), 1);
    g_calls.clear();
    // Taking out the last element leaves the cursor at the end for a moment, which is the first
    // callback with a null current. The step back to rec(1) is the second, so a callback must cope
    // with null on either side.
    EXPECT_EQ(list_cursor_remove(cursor), rec(2));
    EXPECT_EQ(list_cursor_current(cursor), rec(1));
    EXPECT_EQ(list_cursor_index(cursor), 1);
    EXPECT_EQ(g_calls, (std::vector<Call>{{nullptr, rec(2)}, {rec(1), nullptr}}));
    // Removing a middle element makes the next current without a step back.
    ASSERT_EQ(list_cursor_go_to(cursor, 0), 1);
    g_calls.clear();
    // The list is now rec(0), rec(1). The next element slides into index 0, so one callback covers
    // the change.
    EXPECT_EQ(list_cursor_remove(cursor), rec(0));
    EXPECT_EQ(list_cursor_current(cursor), rec(1));
    EXPECT_EQ(list_cursor_index(cursor), 0);
    EXPECT_EQ(g_calls, (std::vector<Call>{{rec(1), rec(0)}}));
    list_cursor_dispose(cursor, dispose_nothing);
}

TEST(ListCursor, RemoveAtTheEndRemovesNothingAndStepsBack)
{
    List_Handle cursor = cursor_of(2);
    ASSERT_EQ(list_cursor_go_to(cursor, 2), 1);
    g_calls.clear();
    // Nothing lies under the end position, so the result is null and the count stays 2, yet the
    // cursor still moves from index 2 to 1 and reports it.
    EXPECT_EQ(list_cursor_remove(cursor), nullptr);
    EXPECT_EQ(list_cursor_count(cursor), 2);
    EXPECT_EQ(list_cursor_index(cursor), 1);
    EXPECT_EQ(g_calls, (std::vector<Call>{{rec(1), nullptr}}));
    list_cursor_dispose(cursor, dispose_nothing);
}

TEST(ListCursor, NextPrevAndGoToReportEachChange)
{
    List_Handle cursor = cursor_of(3);
    EXPECT_FALSE(list_cursor_prev(cursor)) << "at the first element";
    EXPECT_TRUE(list_cursor_next(cursor));
    EXPECT_TRUE(list_cursor_next(cursor));
    // The third step goes from the last element to the end position, index 3, and counts as a
    // move. The fourth has nowhere to go and leaves no entry in g_calls.
    EXPECT_TRUE(list_cursor_next(cursor));
    EXPECT_FALSE(list_cursor_next(cursor)) << "at the end";
    EXPECT_EQ(list_cursor_index(cursor), 3);
    EXPECT_TRUE(list_cursor_prev(cursor));
    EXPECT_EQ(g_calls, (std::vector<Call>{{rec(1), rec(0)}, {rec(2), rec(1)}, {nullptr, rec(2)}, {rec(2), nullptr}}));

    g_calls.clear();
    // Out-of-range targets are clamped to 0 through the count: 99 becomes 3 here, and -5 below
    // becomes 0.
    EXPECT_EQ(list_cursor_go_to(cursor, 99), 1);
    EXPECT_EQ(list_cursor_index(cursor), 3);
    EXPECT_EQ(list_cursor_current(cursor), nullptr);
    EXPECT_EQ(g_calls, (std::vector<Call>{{nullptr, rec(2)}}));
    EXPECT_EQ(list_cursor_go_to(cursor, 99), 1);
    EXPECT_EQ(g_calls.size(), 1u) << "already there: no callback";
    EXPECT_EQ(list_cursor_go_to(cursor, -5), 1);
    EXPECT_EQ(list_cursor_current(cursor), rec(0));
    EXPECT_EQ(list_cursor_go_to(nullptr, 1), 0);
    list_cursor_dispose(cursor, dispose_nothing);
}

TEST(ListCursor, QueriesByIndexAndElement)
{
    List_Handle cursor = cursor_of(3);
    EXPECT_EQ(list_cursor_nth(cursor, 1), rec(1));
    EXPECT_EQ(list_cursor_nth(cursor, 3), nullptr);
    EXPECT_EQ(list_cursor_nth(cursor, -1), nullptr);
    EXPECT_EQ(list_cursor_index_of(cursor, rec(2)), 2);
    // An element that is not in the list answers the count, 3, and not -1, so compare the result
    // with the count before using it.
    EXPECT_EQ(list_cursor_index_of(cursor, rec(5)), 3);
    // A null cursor answers 0, which is also a valid index; the result alone does not tell the two
    // apart.
    EXPECT_EQ(list_cursor_index_of(nullptr, rec(0)), 0);
    EXPECT_EQ(list_cursor_count(nullptr), 0);
    EXPECT_EQ(list_cursor_current(nullptr), nullptr);
    list_cursor_dispose(cursor, dispose_nothing);
}

TEST(ListCursor, DisposeHandsEveryElementFrontFirst)
{
    LIST *list = list_create(nullptr, 0, kElementAddressSize, kElementHandle);
    for (int i = 0; i < 3; ++i) {
        Handle h = NewHandle(8);
        **h = char('a' + i);
        ASSERT_TRUE(list_reserve(&list));
        list_insert(&h, list_end(list), list);
    }
    List_Handle cursor = list_cursor_create(list, nullptr);
    // Static storage lets the lambda below reach the string without a capture. It outlives the
    // test body, so it is cleared before use.
    static std::string order;
    order.clear();
    list_cursor_dispose(cursor, [](void *element) {
        // The character must be read before the handle is disposed of in the next statement.
        order += **static_cast<Handle>(element);
        DisposeHandle(static_cast<Handle>(element));
    });
    EXPECT_EQ(order, "abc");
}

TEST(ListCursor, CreateRefusesANullOrValueListAndFreesIt)
{
    EXPECT_EQ(list_cursor_create(nullptr, record_change), nullptr);
    // The LIST is a temporary with no other pointer to it, so the refusing call has to free it.
    EXPECT_EQ(list_cursor_create(list_create(nullptr, 2, 4, kElementValue), record_change), nullptr);
    memory_fail_after(0);
    LIST *list = list_create(nullptr, 2, 0, kElementPointer);
    EXPECT_EQ(list, nullptr);
    memory_fail_after(-1);
    list = list_create(nullptr, 2, 0, kElementPointer);
    // Armed after the LIST exists, so the failure hits the cursor's own allocation. The argument 0
    // fails the next allocation and -1 switches failing off, which must happen before the test
    // ends or later tests would run out of memory.
    memory_fail_after(0);
    EXPECT_EQ(list_cursor_create(list, record_change), nullptr); // LeakSanitizer: the LIST is freed
    memory_fail_after(-1);
}
