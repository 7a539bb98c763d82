// The Array: growth, positions, insertion and removal, element ownership, failures.
#include "store/containers/array.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolbox/memory.h"

namespace {

// Callback for array_find: zero means a match, and the sign gives the order. The test values are
// small, so the subtraction stays within int.
int compare_int(const void *element, const void *key)
{
    return *static_cast<const int *>(element) - *static_cast<const int *>(key);
}

// Collects the values by walking positions, which are byte offsets rather than indexes. The walk
// ends on array_end, and since an empty Array has its first position equal to its end, it gives an
// empty vector.
std::vector<int> contents(const Array *array)
{
    std::vector<int> out;
    for (SInt32 p = array_first(array); p != array_end(array); p = array_next(p, array)) {
        int v = 0;
        array_get(&v, p, array);
        out.push_back(v);
    }
    return out;
}

// Appends value the usual way: reserve when full, then insert at the end.
void append(Array **array, int value)
{
    // The reserve takes the address of the caller's pointer because growing may move the block.
    // The end position is therefore read from *array after the reserve, not before it.
    ASSERT_TRUE(array_reserve(array));
    SInt32 end = array_end(*array);
    // A full Array also answers its end position, so this equality alone does not prove that the
    // value was stored. The reserve above makes the room, and callers compare the contents.
    ASSERT_EQ(array_insert(&value, end, *array), end);
}

// One starting capacity and each capacity expected as elements are appended one at a time.
struct Growth_Case {
    SInt32 initial;
    std::vector<SInt32> capacities; // capacity after each growth
};

} // namespace

// The step is half the first capacity, or 2 where that half is smaller, and it does not compound.
// From 10 the step is 5, giving 15, 20, 25; from 1 the half rounds to 0, so the step is 2, giving
// 3, 5, 7.
TEST(Array, GrowsByHalfItsFirstCapacityButAtLeastTwo)
{
    const Growth_Case cases[] = {
        {0, {2, 4, 6, 8}},
        {1, {3, 5, 7}},
        {4, {6, 8, 10}},
        {10, {15, 20, 25}},
    };
    for (const Growth_Case &c : cases) {
        Array *array = array_create(nullptr, c.initial, sizeof(int), kElementValue);
        ASSERT_NE(array, nullptr);
        // The field holds the first capacity itself, not the step worked out from it.
        EXPECT_EQ(array->growth, c.initial);
        std::vector<SInt32> seen;
        SInt32 last_capacity = array->capacity;
        // Appends just enough to fill the last listed capacity. From 10 the growths come with the
        // 11th, 16th and 21st values, and the 25th fills the block without asking for another.
        for (int i = 0; i < c.capacities.back(); ++i) {
            append(&array, i);
            if (array->capacity != last_capacity)
                seen.push_back(last_capacity = array->capacity);
        }
        EXPECT_EQ(seen, c.capacities) << "initial capacity " << c.initial;
        EXPECT_EQ(array->growth, c.initial) << "growth stays the first capacity";
        EXPECT_EQ(array_count(array), c.capacities.back());
        std::vector<int> expected;
        for (int i = 0; i < c.capacities.back(); ++i)
            expected.push_back(i);
        EXPECT_EQ(contents(array), expected);
        array_dispose(array);
    }
}

TEST(Array, InsertIntoFullArrayIsRefused)
{
    Array *array = array_create(nullptr, 2, sizeof(int), kElementValue);
    int a = 1, b = 2, c = 3;
    // Positions count bytes: with 4-byte ints the second element is at 4 and the end of two
    // elements is 8.
    EXPECT_EQ(array_insert(&a, 0, array), 0);
    EXPECT_EQ(array_insert(&b, 4, array), 4);
    EXPECT_EQ(array_insert(&c, 0, array), 8) << "a full Array answers the end position";
    EXPECT_EQ(array_insert(&c, 8, array), 8);
    EXPECT_EQ(array->used, 8);
    EXPECT_EQ(contents(array), (std::vector<int>{1, 2}));
    array_dispose(array);
}

// Three ints lie at 0, 4 and 8. Inserting 3 at position 8 pushes the 4 up to 12, and the end
// becomes 16.
TEST(Array, InsertsAndRemovesInsideAndRefusesBadPositions)
{
    Array *array = array_create(nullptr, 8, sizeof(int), kElementValue);
    for (int v : {1, 2, 4})
        append(&array, v);
    int three = 3;
    EXPECT_EQ(array_insert(&three, 8, array), 8);
    EXPECT_EQ(contents(array), (std::vector<int>{1, 2, 3, 4}));
    int bad = 99;
    // Both positions are outside the 16 bytes in use. Position 20 would still lie inside the
    // allocated capacity of 8 ints, so the check has to go by the used size. The answer is the
    // end, and nothing is stored.
    EXPECT_EQ(array_insert(&bad, -4, array), 16);
    EXPECT_EQ(array_insert(&bad, 20, array), 16);
    array_set(&bad, 16, array); // the end position is not an element
    array_set(&bad, -4, array);
    array_remove(array, 16, nullptr);
    EXPECT_EQ(contents(array), (std::vector<int>{1, 2, 3, 4}));
    // Removal closes the gap, so the remaining elements move down and positions taken earlier no
    // longer name the same values.
    array_remove(array, 0, nullptr);
    EXPECT_EQ(contents(array), (std::vector<int>{2, 3, 4}));
    array_remove(array, array_last(array), nullptr);
    EXPECT_EQ(contents(array), (std::vector<int>{2, 3}));
    int key = 3;
    // The answer is a byte position: 2 is at 0 and 3 is at 4. A key that is not found gives the
    // end position.
    EXPECT_EQ(array_find(&key, array, compare_int), 4);
    key = 7;
    EXPECT_EQ(array_find(&key, array, compare_int), array_end(array));
    array_dispose(array);
}

TEST(Array, PositionsStepAndWrapAtTheEnds)
{
    // Elements of 8 bytes put three values at 0, 8 and 16, with the end at 24.
    Array *array = array_create(nullptr, 4, 8, kElementValue);
    double v = 0;
    for (int i = 0; i < 3; ++i) {
        v = i;
        array_insert(&v, array_end(array), array);
    }
    // The end takes part in the cycle: next of the end is the first element, and prev of the first
    // is the end. Positions or indexes that name no element give the end as well.
    struct {
        const char *what;
        SInt32 got, expected;
    } const cases[] = {
        {"next of first", array_next(0, array), 8},
        {"next of last", array_next(16, array), 24},
        {"next of end", array_next(24, array), 0},
        {"next of bad", array_next(99, array), 24},
        {"prev of first", array_prev(0, array), 24},
        {"prev of end", array_prev(24, array), 16},
        {"prev of bad", array_prev(-8, array), 24},
        {"last", array_last(array), 16},
        {"position of index 2", array_position(2, array), 16},
        {"position of index 3", array_position(3, array), 24},
        {"position of index -1", array_position(-1, array), 24},
        {"index of position 16", array_index(16, array), 2},
        {"count", array_count(array), 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_TRUE(array_valid(16, array));
    EXPECT_FALSE(array_valid(24, array));
    array_dispose(array);
}

TEST(Array, RemovingTheOnlyElementEmptiesIt)
{
    Array *array = array_create(nullptr, 1, sizeof(int), kElementValue);
    int v = 5;
    array_insert(&v, 0, array);
    array_remove(array, 0, nullptr);
    EXPECT_EQ(array->used, 0);
    // First and end meet at 0 here, which is what stops a walk over an empty Array before its
    // first step.
    EXPECT_EQ(array_first(array), 0);
    EXPECT_EQ(array_end(array), 0);
    array_dispose(array);
}

TEST(Array, NullArrayIsEmpty)
{
    EXPECT_EQ(array_end(nullptr), 0);
    EXPECT_EQ(array_last(nullptr), 0);
    EXPECT_EQ(array_count(nullptr), 0);
    EXPECT_EQ(array_next(0, nullptr), 0);
    EXPECT_EQ(array_position(3, nullptr), 0);
    EXPECT_FALSE(array_valid(0, nullptr));
    // The pointer passed is valid but the Array behind it is null; reserve reports failure and
    // does not create one.
    Array *none = nullptr;
    EXPECT_FALSE(array_reserve(&none));
    int v = 0;
    // These last calls have no result to check; the test is that each of them returns.
    array_get(&v, 0, nullptr);
    array_remove(nullptr, 0, nullptr);
    array_dispose_elements(nullptr, nullptr);
    dispose_ptr(nullptr);
}

TEST(Array, HandleElementsAreOwnedAndDisposed)
{
    // Static because the removal callback is a lambda without captures, usable as a plain function
    // pointer. It is cleared since it outlives a single run of the test.
    static std::vector<void *> disposed;
    disposed.clear();
    // The element size of 4 asked for here is not used for handles. Capacity 2 makes the third
    // handle grow the Array.
    Array *array = array_create(nullptr, 2, 4, kElementHandle);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->element_size, kElementAddressSize) << "handles are kept as native addresses";
    std::vector<Handle> handles;
    for (int i = 0; i < 3; ++i) {
        Handle h = NewHandle(16);
        handles.push_back(h);
        ASSERT_TRUE(array_reserve(&array));
        // Insertion takes the address of the handle variable, while the callbacks below receive
        // the handle itself.
        array_insert(&h, array_end(array), array);
    }
    // The compare callback receives the stored handle itself.
    auto same_handle = [](const void *element, const void *key) { return element == key ? 0 : 1; };
    EXPECT_EQ(array_find(handles[1], array, same_handle), kElementAddressSize);
    // The callback disposes of the handle taken out, so array_dispose_elements later meets just
    // the two that remain.
    array_remove(array, 0, [](void *element) {
        disposed.push_back(element);
        DisposeHandle(static_cast<Handle>(element));
    });
    ASSERT_EQ(disposed.size(), 1u);
    EXPECT_EQ(disposed[0], handles[0]);
    array_dispose_elements(array, nullptr); // DisposeHandle for each; LeakSanitizer checks the rest
    EXPECT_EQ(array_count(array), 0);
    array_dispose(array);
}

TEST(Array, FailedGrowthLeavesTheArrayAsItWas)
{
    Array *array = array_create(nullptr, 1, sizeof(int), kElementValue);
    int v = 7;
    array_insert(&v, 0, array);
    Array *before = array;
    // With 0 the next allocation fails; -1 turns the failure off again so that later allocations
    // work.
    memory_fail_after(0);
    EXPECT_FALSE(array_reserve(&array));
    memory_fail_after(-1);
    // The caller's pointer must survive a failed growth, as it is still the owner of the old block
    // and its elements.
    EXPECT_EQ(array, before);
    EXPECT_EQ(array->capacity, 1);
    EXPECT_EQ(contents(array), std::vector<int>{7});
    memory_fail_after(0);
    EXPECT_EQ(array_create(nullptr, 4, 4, kElementValue), nullptr);
    memory_fail_after(-1);
    array_dispose(array);
}

TEST(Array, CreateReinitialisesAGivenBlockAndRefusesBadShapes)
{
    Array *array = array_create(nullptr, 4, sizeof(int), kElementValue);
    int v = 1;
    array_insert(&v, 0, array);
    // The block made for 4 ints has 16 bytes of elements, exactly what 2 elements of 8 bytes need,
    // so it is reused and its contents forgotten. 100 elements of 8 would need 800.
    EXPECT_EQ(array_create(array, 2, 8, kElementValue), array);
    EXPECT_EQ(array->used, 0);
    EXPECT_EQ(array->capacity, 2);
    EXPECT_EQ(array_create(array, 100, 8, kElementValue), nullptr) << "the block is too small";
    // A negative capacity, an element size of zero and an element kind of 3 are each refused. The
    // first block still belongs to the test and is disposed of below.
    EXPECT_EQ(array_create(nullptr, -1, 4, kElementValue), nullptr);
    EXPECT_EQ(array_create(nullptr, 1, 0, kElementValue), nullptr);
    EXPECT_EQ(array_create(nullptr, 1, 4, 3), nullptr);
    array_dispose(array);
}
