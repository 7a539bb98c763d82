// The LIST: slot numbering, the sentinel, the free chain, growth, searching, merging, comparing.
#include "store/containers/list.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolbox/memory.h"

namespace {

// The stored payload comes first and the key second. Comparing instead of subtracting keeps the
// sign right even for values whose difference would overflow an int.
int compare_int(const void *payload, const void *key)
{
    int a = *static_cast<const int *>(payload);
    int b = *static_cast<const int *>(key);
    return a < b ? -1 : a > b ? 1 : 0;
}

// Follows the next links from the first element until the end position comes up, copying each
// payload out. An empty list starts at its end, so the result is empty.
std::vector<int> contents(const LIST *list)
{
    std::vector<int> out;
    for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list)) {
        int v = 0;
        list_get(&v, p, list);
        out.push_back(v);
    }
    return out;
}

// Follows the previous links, so together with contents it shows that both directions of the chain
// agree after a change.
std::vector<int> backwards(const LIST *list)
{
    std::vector<int> out;
    for (SInt32 p = list_last(list); p != list_end(list); p = list_prev(p, list))
        out.push_back(*static_cast<const int *>(list_item(p, list)));
    return out;
}

// Fills a new LIST in order, so slot numbers equal element indexes: {5, 6, 7} lies in slots 0, 1
// and 2. With the default capacity of 4, slot 3 is then free and the end position is 4.
LIST *list_of(std::vector<int> values, SInt32 capacity = 4)
{
    LIST *list = list_create(nullptr, capacity, sizeof(int), kElementValue);
    for (int v : values) {
        EXPECT_TRUE(list_reserve(&list));
        list_insert(&v, list_end(list), list);
    }
    return list;
}

// Free slots are linked through their next field and the chain ends with -1. The first number
// returned is the slot the next insert will take.
std::vector<SInt32> free_chain(const LIST *list)
{
    std::vector<SInt32> out;
    for (SInt32 s = list->free_head; s != -1; s = list_slot(list, s)->next)
        out.push_back(s);
    return out;
}

} // namespace

TEST(List, CapacityThreeFillsSlotsInOrderThenGrowsToSeven)
{
    LIST *list = list_create(nullptr, 3, sizeof(int), kElementValue);
    ASSERT_NE(list, nullptr);
    // The sentinel sits in the slot numbered by the capacity, and in an empty list it is both
    // first and last.
    EXPECT_EQ(list_first(list), 3);
    EXPECT_EQ(list_last(list), 3);
    EXPECT_EQ(list_end(list), 3);
    EXPECT_TRUE(list_is_empty(list));
    EXPECT_EQ(free_chain(list), (std::vector<SInt32>{0, 1, 2}));
    for (int v = 10; v < 13; ++v)
        EXPECT_EQ(list_insert(&v, list_end(list), list), v - 10);
    EXPECT_TRUE(list_is_full(list));
    int v = 13;
    EXPECT_EQ(list_insert(&v, list_end(list), list), 3) << "no free slot: the end position";
    EXPECT_EQ(contents(list), (std::vector<int>{10, 11, 12}));

    // The capacity goes from 3 to 3 + 4 = 7. The sentinel moves from slot 3 to slot 7, and slot 3
    // becomes an ordinary free slot, so an end position saved before the growth would now name an
    // element slot.
    ASSERT_TRUE(list_reserve(&list));
    EXPECT_EQ(list->capacity, 7);
    EXPECT_EQ(list_end(list), 7);
    EXPECT_EQ(free_chain(list), (std::vector<SInt32>{3, 4, 5, 6}));
    EXPECT_EQ(list_insert(&v, list_end(list), list), 3);
    EXPECT_EQ(contents(list), (std::vector<int>{10, 11, 12, 13}));
    EXPECT_EQ(backwards(list), (std::vector<int>{13, 12, 11, 10}));
    EXPECT_EQ(list_payload_size(list), 4);
    dispose_ptr(list);
}

TEST(List, FreedSlotsAreReusedLastInFirstOut)
{
    LIST *list = list_of({0, 1, 2, 3});
    // The list was full, so its free chain was empty. Freeing 1 and then 3 leaves the chain 3, 1,
    // and the inserts below take the slots in that order wherever they go in the list.
    list_remove(1, list);
    list_remove(3, list);
    EXPECT_EQ(contents(list), (std::vector<int>{0, 2}));
    int v = 7;
    EXPECT_EQ(list_insert(&v, list_end(list), list), 3);
    EXPECT_EQ(list_insert(&v, list_first(list), list), 1);
    EXPECT_EQ(contents(list), (std::vector<int>{7, 0, 2, 7}));
    dispose_ptr(list);
}

// Initial capacity 10 grows by 5, to 15, 20 and 25. For 8 the half is 4, and for 0 and 1 the
// minimum of 4 applies, giving 4, 8, 12 and 5, 9.
TEST(List, GrowthStepIsHalfTheFirstCapacityButAtLeastFour)
{
    struct {
        SInt32 initial;
        std::vector<SInt32> capacities;
    } const cases[] = {
        {0, {4, 8, 12}},
        {1, {5, 9}},
        {8, {12, 16}},
        {10, {15, 20, 25}},
    };
    for (const auto &c : cases) {
        LIST *list = list_create(nullptr, c.initial, sizeof(int), kElementValue);
        std::vector<SInt32> seen;
        // Inserting as many elements as the last expected capacity forces each listed growth and
        // stops with the LIST exactly full, before another one is due.
        for (int i = 0; i < c.capacities.back(); ++i) {
            SInt32 before = list->capacity;
            ASSERT_TRUE(list_reserve(&list));
            if (list->capacity != before)
                seen.push_back(list->capacity);
            list_insert(&i, list_end(list), list);
        }
        EXPECT_EQ(seen, c.capacities) << "initial capacity " << c.initial;
        EXPECT_EQ(list_count(list), c.capacities.back());
        dispose_ptr(list);
    }
}

TEST(List, ReserveAtMovesAnEndPositionWithTheSentinel)
{
    LIST *list = list_of({1, 2, 3, 4});
    SInt32 at_end = list_end(list);
    SInt32 at_second = list_nth(1, list);
    // The list is full, so it grows from 4 to 8 and the sentinel moves. The saved position is
    // passed by address so that it can be changed from 4 to 8 along with it.
    ASSERT_TRUE(list_reserve_at(&list, &at_end));
    EXPECT_EQ(at_end, 8);
    SInt32 second_copy = at_second;
    ASSERT_TRUE(list_reserve_at(&list, &second_copy));
    EXPECT_EQ(second_copy, at_second) << "slots in use keep their numbers";
    EXPECT_EQ(contents(list), (std::vector<int>{1, 2, 3, 4}));
    dispose_ptr(list);
}

// The elements and the sentinel form a ring, so stepping from the end reaches the first or last
// element. A free or out-of-range number leads to the end position instead, which makes a loop
// that tests against list_end stop.
TEST(List, StepsFromTheEndWrapAndFreeSlotsLeadToTheEnd)
{
    LIST *list = list_of({5, 6, 7});
    struct {
        const char *what;
        SInt32 got, expected;
    } const cases[] = {
        {"next of end", list_next(4, list), 0},
        {"prev of end", list_prev(4, list), 2},
        {"next of free slot", list_next(3, list), 4},
        {"prev of bad number", list_prev(-1, list), 4},
        {"next of bad number", list_next(9, list), 4},
        {"nth 2", list_nth(2, list), 2},
        {"nth 3", list_nth(3, list), 4},
        {"nth -1", list_nth(-1, list), 4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    list_remove(1, list);
    EXPECT_EQ(list_next(1, list), 4) << "a removed slot";
    EXPECT_EQ(list_item(1, list), nullptr);
    EXPECT_EQ(list_item(4, list), nullptr);
    EXPECT_FALSE(list_valid(1, list));
    list_remove(4, list); // the end position: nothing happens
    // A second removal must not link the slot again, or the free chain would run in a circle. The
    // chain 1, 3 below shows slot 1 once.
    list_remove(1, list); // already free: nothing happens
    EXPECT_EQ(contents(list), (std::vector<int>{5, 7}));
    EXPECT_EQ(free_chain(list), (std::vector<SInt32>{1, 3}));
    dispose_ptr(list);
}

TEST(List, NullListAnswersMinusOneAndEmpty)
{
    // First and end both answer -1 for a null LIST, so a walk from one to the other makes no pass.
    EXPECT_EQ(list_first(nullptr), -1);
    EXPECT_EQ(list_last(nullptr), -1);
    EXPECT_EQ(list_end(nullptr), -1);
    EXPECT_EQ(list_next(0, nullptr), -1);
    EXPECT_EQ(list_nth(0, nullptr), -1);
    EXPECT_EQ(list_find(nullptr, nullptr, compare_int), -1);
    EXPECT_TRUE(list_is_empty(nullptr));
    // A null LIST counts as full as well as empty: it has no elements, but also no room for one.
    EXPECT_TRUE(list_is_full(nullptr));
    EXPECT_EQ(list_count(nullptr), 0);
    LIST *none = nullptr;
    EXPECT_FALSE(list_reserve(&none));
}

TEST(List, FindSortedAnswersWhereTheKeyBelongs)
{
    LIST *empty = list_of({});
    int key = 4;
    EXPECT_EQ(list_find_sorted(&key, empty, compare_int), list_end(empty));
    LIST *odd = list_of({1, 3, 5});
    struct {
        int key;
        // Slots 0, 1, 2 hold 1, 3, 5 and the end is 4. Key 4 answers slot 2, the first element not
        // below it, and key 6 answers the end. Inserting at the answer keeps the order, since
        // list_insert places an element before the position given.
        SInt32 expected;
    } const cases[] = {{0, 0}, {1, 0}, {2, 1}, {4, 2}, {5, 2}, {6, 4}};
    for (const auto &c : cases)
        EXPECT_EQ(list_find_sorted(&c.key, odd, compare_int), c.expected) << "key " << c.key;
    key = 3;
    EXPECT_EQ(list_find(&key, odd, compare_int), 1);
    key = 4;
    // Unlike list_find_sorted, list_find wants an equal element and answers the end position when
    // there is none.
    EXPECT_EQ(list_find(&key, odd, compare_int), list_end(odd));
    dispose_ptr(empty);
    dispose_ptr(odd);
}

TEST(List, MergeSortedPutsNewEqualElementsBeforeOldOnes)
{
    // The comparison looks at the key alone, so the tag shows which list an element with an equal
    // key came from.
    struct Tagged {
        int key;
        int tag; // 0 for the target's elements, 1 for the merged ones
    };
    auto by_key = [](const void *a, const void *b) {
        return static_cast<const Tagged *>(a)->key - static_cast<const Tagged *>(b)->key;
    };
    LIST *target = list_create(nullptr, 3, sizeof(Tagged), kElementValue);
    LIST *other = list_create(nullptr, 2, sizeof(Tagged), kElementValue);
    for (Tagged t : {Tagged{1, 0}, Tagged{4, 0}, Tagged{6, 0}})
        list_insert(&t, list_end(target), target);
    for (Tagged t : {Tagged{2, 1}, Tagged{4, 1}})
        list_insert(&t, list_end(other), other);
    // The result must replace the old pointer, because growth can move the LIST. Both inputs are
    // already in key order here. Of the two elements with key 4, the merged one, with tag 1, goes
    // in front.
    target = list_merge_sorted(target, other, by_key);
    std::vector<std::pair<int, int>> merged;
    for (SInt32 p = list_first(target); p != list_end(target); p = list_next(p, target)) {
        auto *t = static_cast<const Tagged *>(list_item(p, target));
        merged.emplace_back(t->key, t->tag);
    }
    EXPECT_EQ(merged, (std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {4, 1}, {4, 0}, {6, 0}}));
    // This is 5 + 2 = 7. The minimum step of 4 that list_reserve keeps does not apply here, or the
    // result would be 9.
    EXPECT_EQ(target->capacity, 5 + (3 + 1) / 2) << "grown once, to both counts plus half the growth";

    // With no target a new LIST is made: two elements plus 1 gives capacity 3, which also becomes
    // its growth value. The source stays with the caller, who disposes of it below.
    LIST *made = list_merge_sorted(nullptr, other, by_key);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(list_count(made), 2);
    EXPECT_EQ(made->capacity, 2 + (2 + 1) / 2);
    EXPECT_EQ(made->growth, made->capacity);
    // Source and target are the same LIST, so the merge must not take the elements it adds for
    // further input: 5 become 10.
    target = list_merge_sorted(target, target, by_key);
    EXPECT_EQ(list_count(target), 10) << "merging a LIST into itself doubles every element";
    dispose_ptr(made);
    dispose_ptr(target);
    dispose_ptr(other);
}

TEST(List, AppendAllGrowsTheTargetOnceAndCopiesInOrder)
{
    LIST *target = list_of({1, 2, 3, 4});
    LIST *other = list_of({5, 6, 7});
    target = list_append_all(target, other);
    EXPECT_EQ(contents(target), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    // Seven elements plus (4 + 1) / 2 = 2 gives 9.
    EXPECT_EQ(target->capacity, 7 + (4 + 1) / 2);
    // The copying has to stop at the element that was last before the call, otherwise it would
    // chase its own additions.
    target = list_append_all(target, target);
    EXPECT_EQ(contents(target), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7}));
    LIST *wide = list_create(nullptr, 2, 8, kElementValue);
    EXPECT_EQ(list_append_all(wide, other), wide) << "payload sizes differ: nothing appended";
    EXPECT_TRUE(list_is_empty(wide));

    memory_fail_after(0);
    EXPECT_EQ(list_create(nullptr, 4, 4, kElementValue), nullptr);
    LIST *before = target;
    // Doubling 14 elements needs more room, and that allocation fails. The caller gets the same
    // pointer back, so assigning the result to the target does not lose the list.
    EXPECT_EQ(list_append_all(target, target), before) << "no memory: the list unchanged";
    memory_fail_after(-1);
    EXPECT_EQ(list_count(target), 14);
    dispose_ptr(wide);
    dispose_ptr(target);
    dispose_ptr(other);
}

TEST(List, CompareRunsPairwiseAndTheLongerListSortsAfter)
{
    LIST *a = list_of({1, 2});
    LIST *b = list_of({1, 2, 3});
    LIST *c = list_of({1, 2});
    LIST *d = list_of({1, 5});
    // Both pairs match, so the lengths decide. In the comparison with d the second pair, 2 against
    // 5, settles the result, and there only the sign is checked.
    EXPECT_EQ(list_compare(a, b, compare_int), -1);
    EXPECT_EQ(list_compare(b, a, compare_int), 1);
    EXPECT_EQ(list_compare(a, c, compare_int), 0);
    EXPECT_LT(list_compare(a, d, compare_int), 0);
    for (LIST *l : {a, b, c, d})
        dispose_ptr(l);
}

TEST(List, ClearPutsEverySlotBackInAscendingOrder)
{
    LIST *list = list_of({1, 2, 3});
    list_remove(0, list);
    // After the removal the free chain is 0, 3. Clearing rebuilds it from scratch as in a new
    // LIST, so slot numbers are predictable again.
    list_clear(list);
    EXPECT_TRUE(list_is_empty(list));
    EXPECT_EQ(free_chain(list), (std::vector<SInt32>{0, 1, 2, 3}));
    int v = 9;
    EXPECT_EQ(list_insert(&v, list_end(list), list), 0);
    dispose_ptr(list);
}

TEST(List, ResizeKeepsLiveSlotsAndIgnoresShrinking)
{
    LIST *list = list_of({1, 2, 3});
    list_remove(1, list);
    // A capacity of 2 is below the current 4, so the same LIST comes back as it was.
    EXPECT_EQ(list_resize(list, 2), list);
    list = list_resize(list, 6);
    EXPECT_EQ(list->capacity, 6);
    EXPECT_EQ(contents(list), (std::vector<int>{1, 3}));
    // The new slots 4 and 5 go ahead of the older free ones, 1 and 3. Slot 4 was the sentinel
    // until now.
    EXPECT_EQ(free_chain(list), (std::vector<SInt32>{4, 5, 1, 3}));
    // The moved sentinel must be linked to the outer live slots again, first 0 and last 2, or
    // walks in either direction would not close.
    EXPECT_EQ(list_slot(list, 6)->next, 0);
    EXPECT_EQ(list_slot(list, 6)->previous, 2);
    dispose_ptr(list);
}

namespace {

TEST(List, OddPayloadSizesKeepSlotsAligned)
{
    // Two-byte payloads (entity indexes) and odd sizes must not misalign the slot links.
    for (SInt32 payload : {1, 2, 3, 6, 10}) {
        LIST *list = list_create(nullptr, 3, payload, kElementValue);
        ASSERT_NE(list, nullptr);
        // The size asked for is reported, without any padding that the slots need for alignment.
        EXPECT_EQ(list_payload_size(list), payload);
        std::vector<char> value(static_cast<size_t>(payload), 'a');
        // Nine elements take the capacity from 3 through 7 to 11, so alignment and contents are
        // checked on a LIST that has grown twice.
        for (int i = 0; i < 9; ++i) {
            ASSERT_TRUE(list_reserve(&list));
            value[0] = char('a' + i);
            list_insert(value.data(), list_end(list), list);
        }
        std::vector<char> got(static_cast<size_t>(payload));
        int i = 0;
        for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list), ++i) {
            // Each slot must start on a multiple of 8, whatever the payload size, because it also
            // holds the links.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(list_slot(list, p)) % 8, 0u);
            list_get(got.data(), p, list);
            EXPECT_EQ(got[0], char('a' + i)) << "payload " << payload;
        }
        EXPECT_EQ(i, 9);
        list_dispose(list);
    }
}

} // namespace
