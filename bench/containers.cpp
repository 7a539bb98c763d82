// The containers holding 100,000 elements: appends (with the fixed growth step), indexed and
// positional access, searches, inserts and removals, walks. Costs to expect: Array and LIST access
// by position O(1), searches and list_nth O(n), LIST insert and remove O(1), TREE insert and find
// O(log n), walks O(n); growth copies the whole block once per growth step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "store/containers/array.h"
#include "store/containers/bitset.h"
#include "store/containers/list.h"
#include "store/containers/list_cursor.h"
#include "store/containers/stack.h"
#include "store/containers/tree.h"

namespace {

// Times the containers' basic operations, with kCount shared by the loops and the reported item
// rates. The append, merge and tree insert cases build and dispose of a container within each
// iteration. The others build one before the timed loop and bring it back to its starting size by
// the end of each iteration, so the cost does not drift as iterations add up. Array and LIST fills
// store 0 to kCount - 1 in rising order, which gives the search cases their key and the sorted
// search its order.
constexpr int kCount = 100000;

// Compares instead of subtracting, because x - y can overflow: 2147483647 against -1 gives 1 here,
// while the difference does not fit in an int.
int compare_int(const void *a, const void *b)
{
    int x = *static_cast<const int *>(a);
    int y = *static_cast<const int *>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

Array *filled_array(SInt32 capacity)
{
    Array *array = array_create(nullptr, capacity, sizeof(int), kElementValue);
    for (int i = 0; i < kCount; ++i) {
        // Room is made before each insert. The call takes the pointer's address because growing
        // may replace the block, so a copy of the pointer kept from before must not be used
        // afterwards.
        array_reserve(&array);
        array_insert(&i, array_end(array), array);
    }
    return array;
}

// The LIST counterpart of filled_array, with the same values and the same reserve-then-insert
// order, so the two append cases can be compared.
LIST *filled_list(SInt32 capacity)
{
    LIST *list = list_create(nullptr, capacity, sizeof(int), kElementValue);
    for (int i = 0; i < kCount; ++i) {
        list_reserve(&list);
        list_insert(&i, list_end(list), list);
    }
    return list;
}

// --- Array ---

// Appending 100,000 elements; the argument is the first capacity, which fixes the growth step.
void BM_ArrayAppend(benchmark::State &state)
{
    for (auto _ : state) {
        Array *array = filled_array(SInt32(state.range(0)));
        benchmark::DoNotOptimize(array);
        array_dispose(array);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
// A smaller first capacity means a smaller growth step and so more copies of the block; with
// kCount the elements fit from the start.
BENCHMARK(BM_ArrayAppend)->Arg(kCount)->Arg(10000)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ArrayGetByIndex(benchmark::State &state)
{
    Array *array = filled_array(kCount);
    // One pass adds up to 4,999,950,000, more than a 32-bit int can hold, and the sum carries on
    // over all iterations.
    long sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            int v;
            array_get(&v, array_position(i, array), array);
            sum += v;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kCount);
    array_dispose(array);
}
BENCHMARK(BM_ArrayGetByIndex);

void BM_ArrayFindLast(benchmark::State &state)
{
    Array *array = filled_array(kCount);
    // 99,999 is stored last, so a search from the front compares all 100,000 elements, which is
    // the number counted as processed.
    int key = kCount - 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(array_find(&key, array, compare_int));
    state.SetItemsProcessed(state.iterations() * kCount);
    array_dispose(array);
}
BENCHMARK(BM_ArrayFindLast);

void BM_ArrayInsertRemoveFront(benchmark::State &state)
{
    Array *array = filled_array(kCount);
    // One reserve outside the loop is enough: the array is full at kCount, and each iteration
    // inserts one element and removes it again, so it needs just one spare place.
    array_reserve(&array);
    int v = -1;
    for (auto _ : state) {
        array_insert(&v, 0, array);
        array_remove(array, 0, nullptr);
    }
    array_dispose(array);
}
BENCHMARK(BM_ArrayInsertRemoveFront);

// --- LIST ---

void BM_ListAppend(benchmark::State &state)
{
    for (auto _ : state) {
        LIST *list = filled_list(SInt32(state.range(0)));
        benchmark::DoNotOptimize(list);
        // Disposal is inside the timed loop, as in the array case, so the figure covers building
        // and freeing the list.
        list_dispose(list);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ListAppend)->Arg(kCount)->Arg(10000)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ListWalk(benchmark::State &state)
{
    LIST *list = filled_list(kCount);
    long sum = 0;
    for (auto _ : state)
        for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list))
            sum += *static_cast<const int *>(list_item(p, list));
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kCount);
    list_dispose(list);
}
BENCHMARK(BM_ListWalk);

void BM_ListInsertRemoveMiddle(benchmark::State &state)
{
    LIST *list = filled_list(kCount);
    list_reserve(&list);
    // Found once, outside the loop, because list_nth is O(n) and would swamp the O(1) operations
    // being measured.
    SInt32 middle = list_nth(kCount / 2, list);
    int v = -1;
    for (auto _ : state) {
        // The insert returns the new element's own slot. Removing that slot, not middle, leaves
        // middle a valid position for the next iteration.
        SInt32 slot = list_insert(&v, middle, list);
        list_remove(slot, list);
    }
    list_dispose(list);
}
BENCHMARK(BM_ListInsertRemoveMiddle);

void BM_ListFindSortedLast(benchmark::State &state)
{
    LIST *list = filled_list(kCount);
    // The largest value in a list sorted upwards, so a search from the front cannot stop early.
    int key = kCount - 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(list_find_sorted(&key, list, compare_int));
    state.SetItemsProcessed(state.iterations() * kCount);
    list_dispose(list);
}
BENCHMARK(BM_ListFindSortedLast);

void BM_ListMergeSorted(benchmark::State &state)
{
    LIST *evens = list_create(nullptr, kCount / 2, sizeof(int), kElementValue);
    LIST *odds = list_create(nullptr, kCount / 2, sizeof(int), kElementValue);
    // Each list gets 50,000 values, exactly its capacity, so no reserve is needed. The evens 0, 2,
    // 4 and the odds 1, 3, 5 interleave fully, which makes the merge change source at every
    // element.
    for (int i = 0; i < kCount; ++i)
        list_insert(&i, list_end(i % 2 ? odds : evens), i % 2 ? odds : evens);
    for (auto _ : state) {
        // Starting from nullptr gives a new list, so evens is still whole for the next iteration;
        // this copy is part of the measured time. The merge result is assigned back because the
        // list may be replaced as it grows.
        LIST *merged = list_append_all(nullptr, evens);
        merged = list_merge_sorted(merged, odds, compare_int);
        benchmark::DoNotOptimize(merged);
        list_dispose(merged);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    list_dispose(evens);
    list_dispose(odds);
}
BENCHMARK(BM_ListMergeSorted)->Unit(benchmark::kMillisecond);

// --- List cursor and STACK ---

void BM_ListCursorNext(benchmark::State &state)
{
    static int record;
    LIST *list = list_create(nullptr, kCount, 0, kElementPointer);
    // The list holds pointers, so the insert is given the address of this pointer, not of the
    // record. All 100,000 entries refer to the one static record.
    void *element = &record;
    for (int i = 0; i < kCount; ++i)
        list_insert(&element, list_end(list), list);
    List_Handle cursor = list_cursor_create(list, [](void *, void *) {});
    for (auto _ : state) {
        // Without this return to the start, the second iteration would find the cursor at the end
        // and measure an empty walk.
        list_cursor_go_to(cursor, 0);
        while (list_cursor_next(cursor)) {
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    list_cursor_dispose(cursor, [](void *) {});
}
BENCHMARK(BM_ListCursorNext);

void BM_StackPushPop(benchmark::State &state)
{
    STACK *stack = stack_create(list_create(nullptr, kCount, sizeof(double), kElementValue));
    double v = 1;
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            stack_push(&v, stack);
        // Pops until the stack reports that it is empty, so the next round's pushes again fit the
        // list's first capacity. One item in the rate is a push with its pop.
        while (stack_pop(&v, stack)) {
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    stack_dispose(stack);
}
BENCHMARK(BM_StackPushPop);

// --- Bit set ---

void BM_BitSetSetAndWalk(benchmark::State &state)
{
    SET *set = bitset_create(nullptr, 0, kCount, kCount);
    long members = 0;
    for (auto _ : state) {
        // Sets 0, 3, 6 up to 99,999, which is 33,334 members, so the walk has gaps to skip. The
        // item rate counts the whole range of 100,000, not the members.
        for (int i = 0; i < kCount; i += 3)
            bitset_set(i, set);
        for (SInt32 b = bitset_first(set); b != bitset_end(set); b = bitset_next(b, set))
            ++members;
        // Empties the set so that the next iteration sets clear bits again, not bits already set.
        bitset_clear_all(set);
    }
    benchmark::DoNotOptimize(members);
    state.SetItemsProcessed(state.iterations() * kCount);
    bitset_dispose(set);
}
BENCHMARK(BM_BitSetSetAndWalk);

// --- TREE ---

std::vector<int> shuffled_keys()
{
    std::vector<int> keys(kCount);
    for (int i = 0; i < kCount; ++i)
        keys[i] = i;
    // The fixed seed gives the same order on every call, so runs can be compared and the insert
    // and find cases use the same keys. There are no duplicates.
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    return keys;
}

void BM_TreeInsert(benchmark::State &state)
{
    std::vector<int> keys = shuffled_keys();
    // Argument 1 inserts the keys in rising order, the case that would degrade an unbalanced tree
    // into a chain; argument 0 uses the shuffled order. The depth counter lets the two be
    // compared.
    bool ascending = state.range(0) == 1;
    for (auto _ : state) {
        TREE *tree = tree_create(compare_int, sizeof(int), kElementValue);
        for (int i = 0; i < kCount; ++i) {
            int k = ascending ? i : keys[i];
            tree_insert(&k, tree);
        }
        // The statistics and the disposal are kept off the clock, so only creation and inserts are
        // timed.
        state.PauseTiming();
        Tree_Statistics stats;
        tree_statistics(&stats, tree);
        state.counters["depth"] = stats.max_depth;
        tree_dispose(tree);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TreeInsert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TreeFind(benchmark::State &state)
{
    std::vector<int> keys = shuffled_keys();
    TREE *tree = tree_create(compare_int, sizeof(int), kElementValue);
    for (int k : keys)
        tree_insert(&k, tree);
    // Looks up every key that was inserted, so each search is a hit.
    for (auto _ : state)
        for (int k : keys)
            benchmark::DoNotOptimize(tree_find(&k, tree));
    state.SetItemsProcessed(state.iterations() * kCount);
    tree_dispose(tree);
}
BENCHMARK(BM_TreeFind)->Unit(benchmark::kMillisecond);

void BM_TreeWalk(benchmark::State &state)
{
    std::vector<int> keys = shuffled_keys();
    TREE *tree = tree_create(compare_int, sizeof(int), kElementValue);
    for (int k : keys)
        tree_insert(&k, tree);
    // Reaches the callback through its data pointer, since a lambda used as a plain function
    // pointer cannot capture.
    long visits = 0;
    for (auto _ : state)
        tree_walk(kTreeInOrder, tree_root(tree), tree,
                  [](Handle, TREE *, void *data) {
                      ++*static_cast<long *>(data);
                      return false;
                  },
                  &visits);
    benchmark::DoNotOptimize(visits);
    state.SetItemsProcessed(state.iterations() * kCount);
    tree_dispose(tree);
}
BENCHMARK(BM_TreeWalk)->Unit(benchmark::kMillisecond);

} // namespace
