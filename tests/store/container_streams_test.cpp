// Stream forms of the containers: Array, LIST, List cursor, SET, STACK and TREE.
#include "store/containers/container_streams.h"

#include "stream_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Writes one object into a fresh memory stream and opens it again for reading.
struct Round_Trip {
    Handle mem = NewHandle(0);
    Stream reader = nullptr;
    // Runs the caller's write callback on a writing stream, then reopens the same handle for
    // reading. The reader stays open as long as the Round_Trip lives, so a test can read objects
    // and look at the stored bytes in mem side by side.
    template <typename Write> Round_Trip(Write write)
    {
        Stream w = open_handle_stream(&mem, nullptr, true, nullptr);
        write(w);
        // The error is read while w is still open, because close_stream ends the stream's use.
        EXPECT_EQ(stream_error(w), 0) << stream_error_text(stream_error(w));
        close_stream(w);
        reader = open_handle_stream(&mem, nullptr, false, nullptr);
    }
    ~Round_Trip()
    {
        // The reader works on mem, so it is closed before the handle is disposed.
        close_stream(reader);
        DisposeHandle(mem);
    }
};

// The element descriptor travels as the last argument, so descriptors nest:
// array_of(array_of(nullptr)) describes an Array whose elements are Arrays.
Type_Descriptor *array_of(Type_Descriptor *element)
{
    return make_type_descriptor("Array", array_write_proc, array_read_proc, kArrayStreamVersion, element);
}

// An element record that knows the Array holding it.
struct Elem {
    SInt32 value;
    Array *owner;
};

// Writes the value first and the link to the owning Array second; elem_read must take them in the
// same order. The owner is the very Array whose elements are being written, so the link points
// back to an object still in progress.
void elem_write(Stream s, void *body)
{
    auto *e = static_cast<Elem *>(body);
    stream_write_u32(s, UInt32(e->value));
    stream_write_object(s, array_write_proc, "Array", e->owner, kStorePointer, false, kArrayStreamVersion);
}

// The address of the owner field goes into the call as well as the result being stored there. At
// this moment the owning Array is itself still being read.
void elem_read(Stream s, void *body, SInt32)
{
    auto *e = static_cast<Elem *>(body);
    e->value = SInt32(stream_read_u32(s));
    e->owner = static_cast<Array *>(stream_read_object(s, array_read_proc, "Array", &e->owner, kStorePointer, true));
}

// The slot holds a Handle among the array's raw bytes, so it is copied out with memcpy instead of
// being read through a cast pointer. There is no range check: i must be below array_count(a).
Handle element_at(Array *a, SInt32 i)
{
    Handle h;
    std::memcpy(&h, array_data(a) + array_position(i, a), sizeof h);
    return h;
}

// Compares instead of subtracting, so large values of opposite sign cannot overflow. Key 5 against
// element 7 gives -1, 7 against 5 gives 1, and equal values give 0.
int int_compare(const void *key, const void *element)
{
    int a = *static_cast<const int *>(key), b = *static_cast<const int *>(element);
    return a < b ? -1 : a > b;
}

// Used after a refused read, when the test has no finished container to dispose. The storage kind
// decides between the two memory calls, as a handle and a pointer block must each be freed by
// their own.
void free_read_object(void *object, SInt32 storage, void *)
{
    if (storage == kStoreHandle)
        DisposeHandle(static_cast<Handle>(object));
    else
        DisposePtr(static_cast<Ptr>(object));
}

// Does nothing when called; the cursor test needs only its address, to see that the reader stored
// it as the change callback.
void list_changed(void *, void *) {}

} // namespace

TEST(ContainerStreams, ArrayOfHandlesReadsBackWithItsBackLinks)
{
    Array *a = array_create(nullptr, 4, kElementAddressSize, kElementHandle);
    for (int i = 0; i < 3; ++i) {
        Handle h = NewHandleClear(sizeof(Elem));
        reinterpret_cast<Elem *>(*h)->value = 100 + i;
        reinterpret_cast<Elem *>(*h)->owner = a;
        array_reserve(&a);
        array_insert(&h, array_end(a), a);
    }
    // array_reserve receives the address of a and may replace the block, which would leave owners
    // recorded earlier pointing at the old one. They are set again once a has its final address.
    for (int i = 0; i < 3; ++i)
        reinterpret_cast<Elem *>(*element_at(a, i))->owner = a;
    a->growth = 9; // the stored growth is not used on reading
    Round_Trip rt([&](Stream s) {
        stream_write_with(s, array_of(make_type_descriptor("Elem", elem_write, elem_read, 256, nullptr)), a, kStorePointer);
    });
    auto *b = static_cast<Array *>(stream_read_with(
        rt.reader, array_of(make_type_descriptor("Elem", elem_write, elem_read, 256, nullptr)), kStorePointer));
    EXPECT_EQ(stream_error(rt.reader), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->capacity, 4);
    // The array carried growth 9 when it was written, yet the one read back has 4, the same as its
    // capacity.
    EXPECT_EQ(b->growth, 4);
    EXPECT_EQ(b->element_kind, kElementHandle);
    ASSERT_EQ(array_count(b), 3);
    for (int i = 0; i < 3; ++i) {
        Handle h = element_at(b, i);
        // The original array is still alive here, so a different handle proves that a new record
        // was made and not the old one shared.
        EXPECT_NE(h, element_at(a, i));
        EXPECT_EQ(reinterpret_cast<Elem *>(*h)->value, 100 + i);
        // The back link must lead to the new Array b. Finding a here would mean that the stored
        // link was not tied to the object being read.
        EXPECT_EQ(reinterpret_cast<Elem *>(*h)->owner, b);
    }
    // The element handles are kept inside the array's block, so they are freed while that block
    // still exists.
    array_dispose_elements(b, nullptr);
    array_dispose(b);
    array_dispose_elements(a, nullptr);
    array_dispose(a);
}

TEST(ContainerStreams, ArrayOfValuesStoredForm)
{
    Array *a = array_create(nullptr, 3, 2, kElementValue);
    for (SInt16 v : {SInt16(0x0102), SInt16(0x0304)}) {
        array_insert(&v, array_end(a), a);
    }
    Round_Trip rt([&](Stream s) { stream_write_object(s, array_write_proc, "Array", a, kStorePointer, false, kArrayStreamVersion); });
    // capacity 3, element size 2, used 4, growth 3, kind 0, then the two values raw.
    std::vector<UInt8> body = handle_bytes(rt.mem, 128 + 6 + 4 + 13, 22);
    // The counts are stored high byte first, but the values are copied as they lie in memory:
    // 0x0102 appears as 02 01. The expected bytes therefore hold on a little-endian machine.
    EXPECT_EQ(body, bytes_of({0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0x02, 0x01, 0x04, 0x03}));
    auto *b = static_cast<Array *>(stream_read_object(rt.reader, array_read_proc, "Array", nullptr, kStorePointer, false));
    ASSERT_NE(b, nullptr);
    // The stored form gives the used bytes, not a count: 4 used bytes of size 2 make two elements.
    EXPECT_EQ(array_count(b), 2);
    EXPECT_EQ(std::memcmp(array_data(b), array_data(a), 4), 0);
    array_dispose(b);
    array_dispose(a);
}

TEST(ContainerStreams, ListKeepsCapacityAndOrderInFreshSlots)
{
    LIST *l = list_create(nullptr, 20, 4, kElementValue);
    SInt32 slots[5];
    for (int i = 0; i < 5; ++i) {
        int v = 10 * (i + 1);
        slots[i] = list_insert(&v, list_end(l), l);
    }
    // Removing two elements leaves gaps in the slot numbers, so the reading side can show whether
    // slot numbers are kept or given out anew.
    list_remove(slots[1], l);
    list_remove(slots[3], l); // left: 10, 30, 50 in slots 0, 2, 4
    Round_Trip rt([&](Stream s) { stream_write_object(s, list_write_proc, "LIST", l, kStorePointer, false, kLISTStreamVersion); });
    auto *m = static_cast<LIST *>(stream_read_object(rt.reader, list_read_proc, "LIST", nullptr, kStorePointer, false));
    EXPECT_EQ(stream_error(rt.reader), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->capacity, 20);
    EXPECT_EQ(list_count(m), 3);
    int expect[] = {10, 30, 50};
    // Only the order survives, not the slots: 30 sat in slot 2 and 50 in slot 4, and they come
    // back in slots 1 and 2.
    for (SInt32 slot = 0; slot < 3; ++slot) {
        EXPECT_TRUE(list_valid(slot, m));
        EXPECT_EQ(*static_cast<int *>(list_item(slot, m)), expect[slot]);
    }
    EXPECT_EQ(list_first(m), 0);
    EXPECT_EQ(list_next(0, m), 1);
    // The 17 other slots are free, in ascending order.
    SInt32 free_slot = m->free_head;
    for (SInt32 expect_slot = 3; expect_slot < 20; ++expect_slot) {
        // Stops at the first wrong slot, before its index is used to follow the chain further. A
        // correct chain runs from 3 to 19 and ends with -1.
        ASSERT_EQ(free_slot, expect_slot);
        free_slot = list_slot(m, free_slot)->next;
    }
    EXPECT_EQ(free_slot, -1);
    list_dispose(m);
    list_dispose(l);
}

// A value held here wider than it is stored: an address slot the stream never carries.
struct Wide_Value {
    void *cache;
    SInt32 value;
};

// Writes just the 4 bytes of value; cache is an address and means nothing in another run.
void wide_write(Stream s, void *body) { stream_write_u32(s, UInt32(static_cast<Wide_Value *>(body)->value)); }

void wide_read(Stream s, void *body, SInt32)
{
    // The size asked for here is that of the body being filled, not of the stored payload. The
    // payload is 4 bytes, so a test against it would fail and no value would be read.
    if (stream_body_size(s) >= Size(sizeof(Wide_Value)))
        static_cast<Wide_Value *>(body)->value = SInt32(stream_read_u32(s));
}

TEST(ContainerStreams, ValuesHeldWiderThanStoredTravelWithTheStoredPayloadSize)
{
    LIST *l = list_create(nullptr, 7, SInt32(sizeof(Wide_Value)), kElementValue);
    for (SInt32 v : {11, 22, 33}) {
        // cache is given a non-null address on purpose, so that the null found after reading shows
        // it was not carried over.
        Wide_Value w{l, v};
        list_insert(&w, list_end(l), l);
    }
    // The 4 is the size of the stored payload and sizeof(Wide_Value) the size held in memory. The
    // reader needs both, since the list it builds must have slots of the wider size.
    auto descriptor = [] { return value_list_descriptor("Wide", wide_write, wide_read, 256, 4, sizeof(Wide_Value)); };
    Round_Trip rt([&](Stream s) { stream_write_with(s, descriptor(), l, kStorePointer); });
    // capacity 7, payload size 4 (not the width held here), kind 0, three elements.
    std::vector<UInt8> all = handle_bytes(rt.mem, 0, GetHandleSize(rt.mem));
    std::vector<UInt8> fields = bytes_of({0, 0, 0, 7, 0, 0, 0, 4, 0, 0, 0, 0, 0, 3});
    // The fields are searched for in the whole block, so this check does not depend on where the
    // list's body begins.
    EXPECT_NE(std::search(all.begin(), all.end(), fields.begin(), fields.end()), all.end());
    auto *m = static_cast<LIST *>(stream_read_with(rt.reader, descriptor(), kStorePointer));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(list_payload_size(m), SInt32(sizeof(Wide_Value)));
    std::vector<SInt32> read;
    for (SInt32 p = list_first(m); p != list_end(m); p = list_next(p, m)) {
        auto *w = static_cast<Wide_Value *>(list_item(p, m));
        EXPECT_EQ(w->cache, nullptr);
        read.push_back(w->value);
    }
    EXPECT_EQ(read, (std::vector<SInt32>{11, 22, 33}));
    list_dispose(m);
    list_dispose(l);
}

TEST(ContainerStreams, ListCursorFindsItsCurrentElementByIndex)
{
    LIST *l = list_create(nullptr, 4, kElementAddressSize, kElementPointer);
    for (const char *t : {"one", "two", "three"}) {
        // The list holds pointers, so the address of p is passed and the slot receives the pointer
        // itself, not the characters.
        Ptr p = new_c_string(t);
        list_insert(&p, list_end(l), l);
    }
    List_Handle c = list_cursor_create(l, nullptr);
    list_cursor_go_to(c, 2);
    auto cstr = [] { return make_type_descriptor("C_String", c_string_write_proc, c_string_read_proc, kCStringVersion, nullptr); };
    Round_Trip rt([&](Stream s) {
        stream_write_with(s, make_type_descriptor("List", list_cursor_write_proc, list_cursor_read_proc, kListCursorStreamVersion, cstr()),
                          c, kStoreHandle);
    });
    // A function address cannot be stored in the stream, so the change callback is handed over as
    // the user value. It must be set before the cursor is read.
    stream_set_user_value(rt.reader, reinterpret_cast<std::intptr_t>(&list_changed));
    auto d = static_cast<List_Handle>(stream_read_with(
        rt.reader, make_type_descriptor("List", list_cursor_write_proc, list_cursor_read_proc, kListCursorStreamVersion, cstr()),
        kStoreHandle));
    EXPECT_EQ(stream_error(rt.reader), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ((*d)->change_callback, &list_changed);
    // The current element is restored by its position: index 2 of the three strings, which is
    // "three".
    EXPECT_EQ(list_cursor_index(d), 2);
    EXPECT_EQ(list_cursor_count(d), 3);
    ASSERT_NE(list_cursor_current(d), nullptr);
    EXPECT_STREQ(static_cast<char *>(list_cursor_current(d)), "three");
    // Disposing of the cursor with dispose_ptr also covers the strings and the list under it; the
    // test makes no separate list_dispose call for l.
    list_cursor_dispose(d, dispose_ptr);
    list_cursor_dispose(c, dispose_ptr);
}

TEST(ContainerStreams, SetStoredFormAndRoundTrip)
{
    SET *set = bitset_create(nullptr, 0, 64, 64);
    for (int b : {3, 7, 40})
        bitset_set(b, set);
    Round_Trip rt([&](Stream s) { stream_write_object(s, set_write_proc, "SET", set, kStorePointer, false, kSetStreamVersion); });
    // Three 4-byte fields and three 4-byte members make the 24 bytes compared.
    std::vector<UInt8> body = handle_bytes(rt.mem, 128 + 4 + 4 + 13, 24);
    // The order is low 0, high 64, count 3, then the members 3, 7 and 40 as whole numbers. The set
    // is stored as a list of members and not as its bit map.
    EXPECT_EQ(body, bytes_of({0, 0, 0, 0, 0, 0, 0, 64, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 7, 0, 0, 0, 40}));
    auto *got = static_cast<SET *>(stream_read_object(rt.reader, set_read_proc, "SET", nullptr, kStorePointer, false));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->low, 0);
    EXPECT_EQ(got->high, 64);
    std::vector<int> members;
    for (SInt32 b = bitset_first(got); b != bitset_end(got); b = bitset_next(b, got))
        members.push_back(b);
    EXPECT_EQ(members, (std::vector<int>{3, 7, 40}));
    bitset_dispose(got);
    bitset_dispose(set);
}

TEST(ContainerStreams, StackIsWrittenAsItsList)
{
    STACK *st = stack_create(list_create(nullptr, 4, 4, kElementValue));
    int v = 5;
    stack_push(&v, st);
    Round_Trip rt([&](Stream s) { stream_write_object(s, stack_write_proc, "STACK", st, kStorePointer, false, kStackStreamVersion); });
    stream_set_skip_other_types(rt.reader, true);
    // A reader asking for the LIST finds it nested in the STACK only by reading the STACK itself.
    auto read_stack = [](Stream s, void *body, SInt32) {
        // Fills the one field of the STACK by asking for the LIST nested in it. The lambda
        // captures nothing, which lets it be passed as a plain read procedure.
        static_cast<STACK *>(body)->list =
            static_cast<LIST *>(stream_read_object(s, list_read_proc, "LIST", nullptr, kStorePointer, false));
    };
    auto *got = static_cast<STACK *>(stream_read_object(rt.reader, read_stack, "STACK", nullptr, kStorePointer, false));
    ASSERT_NE(got, nullptr);
    ASSERT_NE(got->list, nullptr);
    EXPECT_EQ(*static_cast<int *>(list_item(list_first(got->list), got->list)), 5);
    stack_dispose(got);
    stack_dispose(st);
}

TEST(ContainerStreams, TreeKeepsItsShapeAndColours)
{
    struct Holder {
        TREE tree;
    };
    TREE *t = tree_create(int_compare, sizeof(int), kElementValue);
    for (int i = 1; i <= 7; ++i)
        tree_insert(&i, t);
    Round_Trip rt([&](Stream s) { tree_write(s, t); });
    // The tree's compare function is supplied through the user value, like the cursor's callback,
    // and must be in place before tree_read. The search for 5 further down relies on it.
    stream_set_user_value(rt.reader, reinterpret_cast<std::intptr_t>(&int_compare));
    Holder h{};
    tree_read(rt.reader, &h.tree);
    EXPECT_EQ(stream_error(rt.reader), 0);
    ASSERT_NE(h.tree.root, nullptr);
    EXPECT_EQ(h.tree.compare, &int_compare);
    // Same shape: compare node by node.
    std::vector<std::pair<Handle, Handle>> todo{{t->root, h.tree.root}};
    int nodes = 0;
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        // If one side has a node where the other has none, the shapes differ, and the test stops
        // before using the null one.
        ASSERT_EQ(x == nullptr, y == nullptr);
        if (!x)
            continue;
        ++nodes;
        EXPECT_EQ(*static_cast<int *>(tree_data(x, t)), *static_cast<int *>(tree_data(y, &h.tree)));
        EXPECT_EQ(tree_node(x)->colour, tree_node(y)->colour);
        todo.push_back({tree_node(x)->left, tree_node(y)->left});
        todo.push_back({tree_node(x)->right, tree_node(y)->right});
    }
    // Checks that the walk really reached all seven values and did not end early on matching empty
    // links.
    EXPECT_EQ(nodes, 7);
    int five = 5;
    EXPECT_NE(tree_find(&five, &h.tree), nullptr);
    // Free the nodes read into the holder's TREE.
    TREE *owned = tree_create(int_compare, sizeof(int), kElementValue);
    // h.tree sits inside the local Holder and was not made by tree_create, so it is not given to
    // tree_dispose. Its nodes are handed to a TREE that was; h.tree must not be used after that.
    owned->root = h.tree.root;
    tree_dispose(owned);
    tree_dispose(t);
}

TEST(ContainerStreams, NodeOutsideATreeIsRefused)
{
    // The node is all zero and was never inserted, so nothing ties it to a TREE. Writing it must
    // end in a parameter error.
    Handle node = NewHandleClear(kTreeNodeHeaderSize + 4);
    Handle mem = NewHandle(0);
    Stream w = open_handle_stream(&mem, nullptr, true, nullptr);
    stream_write_object(w, node_write_proc, "NODE", node, kStoreHandle, false, kNodeStreamVersion);
    EXPECT_EQ(stream_error(w), kStreamParamError);
    close_stream(w);
    DisposeHandle(node);
    DisposeHandle(mem);
}

TEST(ContainerStreams, DamagedCountsAreRefused)
{
    // Stored bodies of an Array and a LIST whose counts exceed their capacity or their data.
    struct Case {
        const char *what;
        const char *type;
        Stream_Read_Proc read;
        // Uses the field order of the stored forms above. In the first case 8 used bytes of size 4
        // are two elements for a capacity of 1. The fifth claims four elements of 4 bytes, 16 in
        // all, with a single byte following. The last SET claims 0xFFFFFFFF members and has none.
        std::vector<UInt8> body;
    } cases[] = {
        {"Array count above capacity", "Array", array_read_proc,
         bytes_of({0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8})},
        {"Array element size 0", "Array", array_read_proc, bytes_of({0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0})},
        {"Array larger than its block", "Array", array_read_proc,
         bytes_of({0x10, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0})},
        {"LIST count above capacity", "LIST", list_read_proc, bytes_of({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2, 7, 8})},
        {"LIST elements past its data", "LIST", list_read_proc, bytes_of({0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 0, 0, 4, 7})},
        {"SET high below low", "SET", set_read_proc, bytes_of({0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 0})},
        {"SET count past its data", "SET", set_read_proc, bytes_of({0, 0, 0, 0, 0, 0, 0, 9, 0xFF, 0xFF, 0xFF, 0xFF})},
    };
    for (const Case &c : cases) {
        std::vector<UInt8> bytes = default_header_bytes();
        append_text(bytes, c.type);
        // The last byte is the length of the body, so a body must stay below 256 bytes; the
        // longest here has 26.
        for (int b : {0, 1, 1, 0, 0xD3, 1, 200, int(c.body.size())})
            bytes.push_back(UInt8(b));
        bytes.insert(bytes.end(), c.body.begin(), c.body.end());
        Handle h = handle_with(bytes);
        Stream r = open_handle_stream(&h, nullptr, false, nullptr);
        stream_read_object(r, c.read, c.type, nullptr, kStorePointer, false);
        EXPECT_EQ(stream_error(r), kStreamUnknownObject) << c.what;
        // A read that fails partway may already have made objects. They are freed through the
        // stream's own record of them, which has to happen before the stream is closed.
        stream_for_each_read_object(r, free_read_object, nullptr);
        close_stream(r);
        DisposeHandle(h);
    }
}

TEST(ContainerStreams, ContainerReadInPlaceIsRefused)
{
    // An Array of values whose element descriptor says "Array": each element would be an Array
    // read into the slot, which no one could free. The reader refuses it.
    Array *outer = array_create(nullptr, 1, SInt32(kArrayHeaderSize), kElementValue);
    Array inner{};
    inner.element_size = 4;
    array_insert(&inner, array_end(outer), outer);
    // Writing this shape reports no error, as Round_Trip checks; the refusal comes from the reader
    // alone.
    Round_Trip rt([&](Stream s) {
        stream_write_with(s, array_of(array_of(nullptr)), outer, kStorePointer);
    });
    void *got = stream_read_with(rt.reader, array_of(array_of(nullptr)), kStorePointer);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(stream_error(rt.reader), kStreamUnknownObject);
    stream_for_each_read_object(rt.reader, free_read_object, nullptr);
    array_dispose(outer);
}

TEST(ContainerStreams, ContainerHeldInTheWrongKindOfBlockIsRefused)
{
    // An Array of handles whose elements are said to be Arrays: an Array lives in a pointer
    // block, so reading one as a handle would mix the two. The reader refuses it.
    Array *outer = array_create(nullptr, 1, kElementAddressSize, kElementHandle);
    // The inner Array is placed in a handle block, zeroed except for an element size of 4, so it
    // holds no elements of its own.
    Handle element = NewHandleClear(kArrayHeaderSize);
    reinterpret_cast<Array *>(*element)->element_size = 4;
    array_insert(&element, array_end(outer), outer);
    Round_Trip rt([&](Stream s) { stream_write_with(s, array_of(array_of(nullptr)), outer, kStorePointer); });
    EXPECT_EQ(stream_read_with(rt.reader, array_of(array_of(nullptr)), kStorePointer), nullptr);
    EXPECT_EQ(stream_error(rt.reader), kStreamUnknownObject);
    stream_for_each_read_object(rt.reader, free_read_object, nullptr);
    DisposeHandle(element);
    array_dispose(outer);
}
