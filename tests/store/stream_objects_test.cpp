// Typed objects: exact bytes of declarations and tags, references, skipping, zero-filled short
// objects, fix-ups of forward back-links, and graphs written through a counting and a file pass.
#include "stream_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

namespace {

// --- A graph record: a value, a name and two links to other nodes ---

struct Node {
    SInt32 value;
    Ptr name;     // "C_String" or null
    Handle next;  // "Node"
    Handle other; // "Node", written as a back-link (forward flag)
};

// Writes the 4 leading bytes, then three nested objects in the order node_read expects them. The
// next link is written in full at its first visit, so a chain is written by recursion; a node
// already met, such as the start of a cycle, goes out as a reference, which ends the recursion.
void node_write(Stream s, void *body)
{
    auto *n = static_cast<Node *>(body);
    stream_write_u32(s, UInt32(n->value));
    stream_write_object(s, c_string_write_proc, "C_String", n->name, kStorePointer, false, kCStringVersion);
    stream_write_object(s, node_write, "Node", n->next, kStoreHandle, false, 256);
    // The forward flag says that the target is written in full by another owner, so this place
    // needs only a link to it.
    stream_write_object(s, node_write, "Node", n->other, kStoreHandle, true, 256);
}

// Mirrors node_write field by field. The address of each link field goes along with the call, so
// that a link to a node not read yet can return null now and be filled in when the node arrives.
void node_read(Stream s, void *body, SInt32)
{
    auto *n = static_cast<Node *>(body);
    n->value = SInt32(stream_read_u32(s));
    n->name = static_cast<Ptr>(stream_read_object(s, c_string_read_proc, "C_String", nullptr, kStorePointer, false));
    n->next = static_cast<Handle>(stream_read_object(s, node_read, "Node", &n->next, kStoreHandle, true));
    n->other = static_cast<Handle>(stream_read_object(s, node_read, "Node", &n->other, kStoreHandle, true));
}

Node *node(Handle h) { return reinterpret_cast<Node *>(*h); }

// The name is a separate block that the node owns alone, so free_graph has to free names as well
// as nodes.
Handle new_node(SInt32 value, const char *name)
{
    Handle h = NewHandleClear(sizeof(Node));
    node(h)->value = value;
    node(h)->name = name ? new_c_string(name) : nullptr;
    return h;
}

// A chain of nodes 0 .. n-1 linked by next, whose last node points back at the first (a cycle);
// every node's other link goes to a node that later nodes share.
std::vector<Handle> make_graph(int n)
{
    std::vector<Handle> nodes;
    for (int i = 0; i < n; ++i)
        nodes.push_back(new_node(i * 10, i % 3 ? "shared-name-node" : nullptr));
    for (int i = 0; i < n; ++i) {
        // The last node closes the ring back to node 0.
        node(nodes[size_t(i)])->next = i + 1 < n ? nodes[size_t(i + 1)] : nodes[0];
        // The step of 7 mixes directions. With 40 nodes, node 0 links ahead to 3, while node 6
        // gives 45 % 40 and links back to 5.
        node(nodes[size_t(i)])->other = nodes[size_t((i * 7 + 3) % n)];
    }
    return nodes;
}

// Collects all reachable nodes and names first and frees them afterwards, because the links being
// followed live inside the nodes. The sets make sure that a node or name reached by several paths
// is freed once, and the work list avoids deep recursion on long chains. Nodes that no link
// reaches are left alone.
void free_graph(Handle start)
{
    std::set<Handle> seen;
    std::set<Ptr> names;
    std::vector<Handle> todo{start};
    while (!todo.empty()) {
        Handle h = todo.back();
        todo.pop_back();
        // insert reports false for a node seen before, which is what stops the walk on a cycle.
        if (!h || !seen.insert(h).second)
            continue;
        todo.push_back(node(h)->next);
        todo.push_back(node(h)->other);
        if (node(h)->name)
            names.insert(node(h)->name);
    }
    for (Ptr p : names)
        DisposePtr(p);
    for (Handle h : seen)
        DisposeHandle(h);
}

// Compares two graphs node by node: same values, names and link structure.
void expect_same_graph(Handle a, Handle b)
{
    // Remembers which node of b stands for each node of a. Meeting x again with a different y
    // means that sharing was lost.
    std::map<Handle, Handle> match;
    std::vector<std::pair<Handle, Handle>> todo{{a, b}};
    while (!todo.empty()) {
        // The pair is copied out, so it stays valid after pop_back.
        auto [x, y] = todo.back();
        todo.pop_back();
        if (!x || !y) {
            // A failed ASSERT returns from this helper only; the calling test carries on and still
            // frees both graphs.
            ASSERT_EQ(x == nullptr, y == nullptr);
            continue;
        }
        auto it = match.find(x);
        if (it != match.end()) {
            ASSERT_EQ(it->second, y) << "a shared node read back as two nodes";
            continue;
        }
        match[x] = y;
        ASSERT_EQ(node(x)->value, node(y)->value);
        ASSERT_EQ(node(x)->name == nullptr, node(y)->name == nullptr);
        if (node(x)->name) {
            ASSERT_STREQ(node(x)->name, node(y)->name);
        }
        todo.push_back({node(x)->next, node(y)->next});
        todo.push_back({node(x)->other, node(y)->other});
    }
}

// --- A record with 6 leading bytes and one nested object, read by a procedure that wants 8 ---

struct Short_Rec {
    UInt8 bytes[8];
    Ptr text;
};

// Writes only six of the eight bytes, then the text as a nested object.
void short_write(Stream s, void *body)
{
    auto *r = static_cast<Short_Rec *>(body);
    stream_write_bytes(s, r->bytes, 6);
    stream_write_object(s, c_string_write_proc, "C_String", r->text, kStorePointer, false, kCStringVersion);
}

// Asks for two bytes more than short_write puts out. The stream must limit the request to the
// object's own leading bytes; otherwise it would eat the first two bytes of the nested string's
// header and the text could not be read.
void short_read_eight(Stream s, void *body, SInt32)
{
    auto *r = static_cast<Short_Rec *>(body);
    stream_read_bytes(s, r->bytes, 8);
    r->text = static_cast<Ptr>(stream_read_object(s, c_string_read_proc, "C_String", nullptr, kStorePointer, false));
}

// --- Boxes hold boxes: every box writes its child count and then its children ---

struct Box {
    SInt32 count;
    Handle child[2];
};

// Trusts count to be at most 2, the size of the child array; new_box is called with 0 or 2.
void box_write(Stream s, void *body)
{
    auto *b = static_cast<Box *>(body);
    stream_write_u32(s, UInt32(b->count));
    for (int i = 0; i < b->count; ++i)
        stream_write_object(s, box_write, "Box", b->child[i], kStoreHandle, false, 256);
}

void box_read(Stream s, void *body, SInt32)
{
    auto *b = static_cast<Box *>(body);
    b->count = SInt32(stream_read_u32(s));
    // The count comes from the stream here, so the loop is also bounded by the array. Children
    // beyond the second would be left for the stream to pass over.
    for (int i = 0; i < b->count && i < 2; ++i)
        b->child[i] = static_cast<Handle>(stream_read_object(s, box_read, "Box", nullptr, kStoreHandle, false));
}

// Builds two levels at most: a box with the given number of children, each an empty box. The
// result owns its children, and free_box releases them.
Handle new_box(int count)
{
    Handle h = NewHandleClear(sizeof(Box));
    auto *b = reinterpret_cast<Box *>(*h);
    b->count = count;
    // Fetches the record from the handle again for each child instead of using b, because new_box
    // allocates and the block of a handle may move when memory is allocated.
    for (int i = 0; i < count; ++i)
        reinterpret_cast<Box *>(*h)->child[i] = new_box(0);
    return h;
}

// Visits both child slots whatever count says, so unused slots must be null. It also needs a plain
// tree: a box shared by two parents would be freed twice.
void free_box(Handle h)
{
    if (!h)
        return;
    auto *b = reinterpret_cast<Box *>(*h);
    for (int i = 0; i < 2; ++i)
        free_box(b->child[i]);
    DisposeHandle(h);
}

// Callback for stream_for_each_read_object, which hands over every object the stream has read. It
// follows no links, so each block is freed by its own visit; combining it with free_graph or
// free_box on the same objects would free them twice.
void free_read_object(void *object, SInt32 storage, void *)
{
    if (storage == kStoreHandle)
        DisposeHandle(static_cast<Handle>(object));
    else
        DisposePtr(static_cast<Ptr>(object));
}

// Returns the whole file, or an empty vector if it cannot be opened, so a size check in the caller
// catches both.
std::vector<UInt8> file_bytes(const File_Location &loc)
{
    std::vector<UInt8> out;
    std::FILE *f = std::fopen(location_string(loc).c_str(), "rb");
    if (!f)
        return out;
    // An int, not a char, so that a data byte of 0xFF is told apart from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF)
        out.push_back(UInt8(c));
    std::fclose(f);
    return out;
}

} // namespace

TEST(StreamObjects, CStringExampleBytes)
{
    Handle h = NewHandle(0);
    Stream s = open_handle_stream(&h, nullptr, true, nullptr);
    Ptr abc = new_c_string("abc");
    stream_write_object(s, c_string_write_proc, "C_String", abc, kStorePointer, false, kCStringVersion);
    // Marks where the second write starts, to check its bytes separately from the full object
    // before it.
    long first = stream_position(s);
    stream_write_object(s, c_string_write_proc, "C_String", abc, kStorePointer, false, kCStringVersion);
    EXPECT_EQ(stream_error(s), 0);
    std::vector<UInt8> expect;
    append_text(expect, "C_String");
    // After the name come type id 1, version 0x0100, the full tag F4, type 1, three bytes of size
    // (4), three bytes of leading length (4), four bytes of nested length (0), and the text with
    // its zero.
    for (int b : {0x00, 0x01, 0x01, 0x00, 0xF4, 0x00, 0x01, 0x00, 0x00, 0x04, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
                  0x00, 0x61, 0x62, 0x63, 0x00})
        expect.push_back(UInt8(b));
    EXPECT_EQ(handle_bytes(h, 128, long(expect.size())), expect);
    // The second write of the same pointer shrinks to three bytes: CA for a reference, type 1,
    // object 0.
    EXPECT_EQ(handle_bytes(h, first, 3), bytes_of({0xCA, 0x01, 0x00}));
    close_stream(s);

    Stream r = open_handle_stream(&h, nullptr, false, nullptr);
    auto *a = static_cast<Ptr>(stream_read_object(r, c_string_read_proc, "C_String", nullptr, kStorePointer, false));
    auto *b = static_cast<Ptr>(stream_read_object(r, c_string_read_proc, "C_String", nullptr, kStorePointer, false));
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "abc");
    // The block holds three characters and the terminator.
    EXPECT_EQ(GetPtrSize(a), 4);
    EXPECT_EQ(a, b); // the reference gives the object read before
    EXPECT_EQ(stream_error(r), 0);
    close_stream(r);
    // a and b are the same block, so it is freed once.
    DisposePtr(a);
    DisposePtr(abc);
    DisposeHandle(h);
}

TEST(StreamObjects, NullFirstObject)
{
    Handle h = NewHandle(0);
    Stream s = open_handle_stream(&h, nullptr, true, nullptr);
    stream_write_object(s, c_string_write_proc, "C_String", nullptr, kStorePointer, false, kCStringVersion);
    std::vector<UInt8> expect;
    append_text(expect, "C_String");
    // The type is declared even though its first object is null; the object itself is only the tag
    // C0 with type id 1.
    for (int b : {0x00, 0x01, 0x01, 0x00, 0xC0, 0x01})
        expect.push_back(UInt8(b));
    EXPECT_EQ(handle_bytes(h, 128, long(expect.size())), expect);
    close_stream(s);
    DisposeHandle(h);
}

TEST(StreamObjects, SkipsObjectsOfOtherTypesWithTheirNestedObjects)
{
    Handle h = NewHandle(0);
    Stream s = open_handle_stream(&h, nullptr, true, nullptr);
    Short_Rec rec{{1, 2, 3, 4, 5, 6, 0, 0}, new_c_string("inner")};
    // The record is copied into a handle because it is written with handle storage. rec keeps the
    // text pointer, which is freed through it at the end.
    Handle rh = NewHandle(sizeof rec);
    std::memcpy(*rh, &rec, sizeof rec);
    Handle box = new_box(2);
    stream_write_object(s, short_write, "Short_Rec", rh, kStoreHandle, false, 256);
    stream_write_object(s, box_write, "Box", box, kStoreHandle, false, 256);
    EXPECT_EQ(stream_error(s), 0);
    close_stream(s);

    Stream r = open_handle_stream(&h, nullptr, false, nullptr);
    // The next object in the stream is the Short_Rec. The reader passes over it together with its
    // nested string, then reads the box behind it.
    auto *got = static_cast<Handle>(stream_read_object(r, box_read, "Box", nullptr, kStoreHandle, false));
    EXPECT_EQ(stream_error(r), 0);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(reinterpret_cast<Box *>(*got)->count, 2);
    EXPECT_NE(reinterpret_cast<Box *>(*got)->child[1], nullptr);
    // The status is the only sign that something was skipped, since the error stays 0.
    EXPECT_EQ(stream_status(r), kStatusRepositioned);
    free_box(got);
    close_stream(r);

    // With skipping off the stream stops at the other type and stays before its tag.
    Stream r2 = open_handle_stream(&h, nullptr, false, nullptr);
    stream_set_skip_other_types(r2, false);
    EXPECT_EQ(stream_read_object(r2, box_read, "Box", nullptr, kStoreHandle, false), nullptr);
    // The error has to be taken before going on, as a pending one would make the next read fail
    // too.
    EXPECT_EQ(stream_take_error(r2), kStreamTypeNotFound);
    // The same object that was just refused reads correctly with its own type, which shows that
    // the position did not move past its tag.
    auto *first = static_cast<Handle>(stream_read_object(r2, short_read_eight, "Short_Rec", nullptr, kStoreHandle, false));
    EXPECT_EQ(stream_error(r2), 0);
    ASSERT_NE(first, nullptr);
    DisposePtr(reinterpret_cast<Short_Rec *>(*first)->text);
    DisposeHandle(first);
    close_stream(r2);

    free_box(box);
    DisposeHandle(rh);
    DisposePtr(rec.text);
    DisposeHandle(h);
}

TEST(StreamObjects, ShortObjectsReadAsZerosPastTheirLeadingBytes)
{
    Handle h = NewHandle(0);
    Stream s = open_handle_stream(&h, nullptr, true, nullptr);
    // Bytes 7 and 8 exist in memory, but short_write does not put them out, so they must not
    // reappear on reading.
    Short_Rec rec{{1, 2, 3, 4, 5, 6, 7, 8}, new_c_string("after")};
    Handle rh = NewHandle(sizeof rec);
    std::memcpy(*rh, &rec, sizeof rec);
    stream_write_object(s, short_write, "Short_Rec", rh, kStoreHandle, false, 256);
    close_stream(s);

    Stream r = open_handle_stream(&h, nullptr, false, nullptr);
    auto *got = static_cast<Handle>(stream_read_object(r, short_read_eight, "Short_Rec", nullptr, kStoreHandle, false));
    EXPECT_EQ(stream_error(r), 0);
    ASSERT_NE(got, nullptr);
    auto *g = reinterpret_cast<Short_Rec *>(*got);
    // The last two bytes come back as 0, and the text that follows in the stream is found intact.
    EXPECT_EQ(std::vector<UInt8>(g->bytes, g->bytes + 8), bytes_of({1, 2, 3, 4, 5, 6, 0, 0}));
    ASSERT_NE(g->text, nullptr);
    EXPECT_STREQ(g->text, "after");
    close_stream(r);
    DisposePtr(g->text);
    DisposeHandle(got);
    DisposePtr(rec.text);
    DisposeHandle(rh);
    DisposeHandle(h);
}

TEST(StreamObjects, DeclarationsOutOfOrder)
{
    std::vector<UInt8> bytes = default_header_bytes();
    append_text(bytes, "Alpha");
    for (int b : {0x00, 0x01, 0x01, 0x00})
        bytes.push_back(UInt8(b));
    append_text(bytes, "Beta");
    // Beta gets id 3 where 2 would be next, followed by the tag C0 03 for a null object of that
    // type.
    for (int b : {0x00, 0x03, 0x01, 0x00, 0xC0, 0x03})
        bytes.push_back(UInt8(b));
    for (bool lenient : {false, true}) {
        Handle h = handle_with(bytes);
        Stream r = open_handle_stream(&h, nullptr, false, nullptr);
        stream_set_lenient(r, lenient);
        // Null is the answer in both modes, as an error in one and as a real null object in the
        // other, so only the error code separates them.
        EXPECT_EQ(stream_read_object(r, c_string_read_proc, "Beta", nullptr, kStorePointer, false), nullptr);
        EXPECT_EQ(stream_error(r), lenient ? 0 : kStreamBadAddress);
        close_stream(r);
        DisposeHandle(h);
    }
}

TEST(StreamObjects, MalformedHeadersAreRefused)
{
    // Each tail follows a valid 128-byte header directly, so the bad bytes are the first thing the
    // object reader meets. The prefix 'A', 0, 0, 1, 1, 0 declares type A with id 1 and version
    // 256, which moves the fault into the tag after it. In the case past the end, CC, 1, 50
    // announces type 1 with 50 leading bytes while a single one follows.
    struct Case {
        const char *what;
        std::vector<UInt8> tail;
        SInt32 error;
    } cases[] = {
        {"byte that starts neither a name nor a tag", {0x20}, kStreamBadObjectHeader},
        {"type id 0 in a declaration", {'A', 0, 0, 0, 1, 0, 0xC0, 1}, kStreamBadObjectHeader},
        {"tag of an undeclared type", {0xC0, 0x05}, kStreamBadObjectHeader},
        {"compact tag with no usual values", {'A', 0, 0, 1, 1, 0, 0xC1, 1}, kStreamBadObjectHeader},
        {"reference to an object never read", {'A', 0, 0, 1, 1, 0, 0xCA, 1, 7}, kStreamBadAddress},
        {"address token never issued", {'A', 0, 0, 1, 1, 0, 0xE6, 0, 1, 0x7F, 0, 0, 1}, kStreamBadAddress},
        {"object past the end", {'A', 0, 0, 1, 1, 0, 0xCC, 1, 50, 'x'}, kStreamAtEnd},
        {"type name too long",
         {'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A',
          'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A',
          'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A',
          'A', 'A', 'A', 'A', 'A', 0},
         kStreamBadObjectHeader},
    };
    for (const Case &c : cases) {
        std::vector<UInt8> bytes = default_header_bytes();
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        Handle h = handle_with(bytes);
        Stream r = open_handle_stream(&h, nullptr, false, nullptr);
        stream_read_object(r, c_string_read_proc, "A", nullptr, kStorePointer, false);
        EXPECT_EQ(stream_error(r), c.error) << c.what;
        // The error is still pending, so a second read returns null without looking at further
        // bytes.
        EXPECT_EQ(stream_read_object(r, c_string_read_proc, "A", nullptr, kStorePointer, false), nullptr);
        stream_for_each_read_object(r, free_read_object, nullptr); // what was allocated before the error
        close_stream(r);
        DisposeHandle(h);
    }
}

TEST(StreamObjects, UnknownTagsArePassedOver)
{
    std::vector<UInt8> bytes = default_header_bytes();
    append_text(bytes, "C_String");
    // Between the declaration and the object stand FF, C3 and 99, which the reader must step over.
    // The object itself is CC 01 03: type 1 with three leading bytes, the text hi and its zero.
    for (int b : {0x00, 0x01, 0x01, 0x00, 0xFF, 0xC3, 0x99, 0xCC, 0x01, 0x03, 0x68, 0x69, 0})
        bytes.push_back(UInt8(b));
    Handle h = handle_with(bytes);
    Stream r = open_handle_stream(&h, nullptr, false, nullptr);
    auto *p = static_cast<Ptr>(stream_read_object(r, c_string_read_proc, "C_String", nullptr, kStorePointer, false));
    EXPECT_EQ(stream_error(r), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "hi");
    DisposePtr(p);
    close_stream(r);
    DisposeHandle(h);
}

TEST(StreamObjects, ArgumentCombinationsAreChecked)
{
    Handle h = NewHandle(0);
    Stream s = open_handle_stream(&h, nullptr, true, nullptr);
    char buffer[8];
    // Pointer storage means the stream allocates the block, so a destination buffer contradicts
    // it.
    stream_read_object(s, c_string_read_proc, "C_String", buffer, kStorePointer, false);
    // Taking the error after each call clears it, so that every combination is judged by itself.
    EXPECT_EQ(stream_take_error(s), kStreamParamError);
    // The reverse case: inline storage needs a destination and gets none.
    stream_read_object(s, c_string_read_proc, "C_String", nullptr, kStoreInline, false);
    EXPECT_EQ(stream_take_error(s), kStreamParamError);
    // A type name may not start with a digit.
    stream_write_object(s, c_string_write_proc, "9lives", buffer, kStoreInline, false, 256);
    EXPECT_EQ(stream_take_error(s), kStreamParamError);
    stream_write_element(s, nullptr, 4, kStoreInline);
    EXPECT_EQ(stream_take_error(s), kStreamUnknownSize);
    close_stream(s);
    DisposeHandle(h);
}

TEST(StreamObjects, GraphWithCycleAndSharedObjectsThroughMemoryStream)
{
    std::vector<Handle> nodes = make_graph(40);
    Handle h = NewHandle(0);
    Stream s = open_handle_stream(&h, nullptr, true, nullptr);
    // Only the first node is written explicitly. The other 39 are reached through next, each
    // nested in the one before, and the last node's link back to the first becomes a reference.
    stream_write_object(s, node_write, "Node", nodes[0], kStoreHandle, false, 256);
    EXPECT_EQ(stream_error(s), 0);
    close_stream(s);

    Stream r = open_handle_stream(&h, nullptr, false, nullptr);
    auto *got = static_cast<Handle>(stream_read_object(r, node_read, "Node", nullptr, kStoreHandle, false));
    EXPECT_EQ(stream_error(r), 0);
    ASSERT_NE(got, nullptr);
    // Checks sharing as well as values, since a reader that duplicated shared nodes would still
    // produce equal fields.
    expect_same_graph(nodes[0], got);
    close_stream(r);
    // The graph read back is a separate copy with its own nodes and names, so both graphs are
    // freed.
    free_graph(got);
    free_graph(nodes[0]);
    DisposeHandle(h);
}

TEST(StreamObjects, GraphThroughCountingPassThenFilePass)
{
    std::vector<Handle> nodes = make_graph(300);
    Stream counting = open_counting_stream(nullptr);
    stream_write_object(counting, node_write, "Node", nodes[0], kStoreHandle, false, 256);
    ASSERT_EQ(stream_error(counting), 0);
    // The counting pass fixes the exact file length before the file exists; the second pass and
    // the file on disk are both held to it.
    long measure = stream_size(counting);

    File_Location loc = temp_location("graph");
    Stream_Header header;
    init_stream_header(&header, FOUR_CC('V', 'K', 'Q', '2'), FOUR_CC('V', 'K', 'M', '2'), 0x0800, 0x0800, 0x8000);
    // Passing the counting stream ties the file pass to the measurement. The same objects must now
    // be written in the same order, and the counting stream is closed only after the file stream.
    Stream file = open_file_stream(&loc, &header, kStreamCreate, counting);
    ASSERT_NE(file, nullptr);
    stream_write_object(file, node_write, "Node", nodes[0], kStoreHandle, false, 256);
    EXPECT_EQ(stream_error(file), 0) << stream_error_text(stream_error(file));
    EXPECT_EQ(stream_size(file), measure);
    close_stream(file);
    close_stream(counting);
    std::vector<UInt8> bytes = file_bytes(loc);
    EXPECT_EQ(long(bytes.size()), measure);
    // The type table follows the header: both types, in id order.
    std::vector<UInt8> table;
    append_text(table, "Node");
    // Node has id 1 because it was met first, and C_String, met inside a node, has id 2. Each
    // entry ends with version 256.
    for (int b : {0x00, 0x01, 0x01, 0x00})
        table.push_back(UInt8(b));
    append_text(table, "C_String");
    for (int b : {0x00, 0x02, 0x01, 0x00})
        table.push_back(UInt8(b));
    ASSERT_GT(bytes.size(), 128 + table.size());
    EXPECT_EQ(std::vector<UInt8>(bytes.begin() + 128, bytes.begin() + 128 + long(table.size())), table);

    // The same graph through a memory stream without a measuring pass writes only full headers.
    Handle h = NewHandle(0);
    Stream mem = open_handle_stream(&h, nullptr, true, nullptr);
    stream_write_object(mem, node_write, "Node", nodes[0], kStoreHandle, false, 256);
    // Compares the position and not the size, because the size of a memory stream includes spare
    // room.
    EXPECT_LT(measure, stream_position(mem));
    close_stream(mem);
    DisposeHandle(h);

    Stream_Header in;
    Stream r = open_file_stream(&loc, &in, kStreamReadOnly, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(in.signature, FOUR_CC('V', 'K', 'Q', '2'));
    auto *got = static_cast<Handle>(stream_read_object(r, node_read, "Node", nullptr, kStoreHandle, false));
    EXPECT_EQ(stream_error(r), 0) << stream_error_text(stream_error(r));
    ASSERT_NE(got, nullptr);
    expect_same_graph(nodes[0], got);
    close_stream(r);
    free_graph(got);
    free_graph(nodes[0]);
    std::remove(location_string(loc).c_str());
}

TEST(StreamObjects, ForwardBackLinkIsFixedUpWhenItsObjectArrives)
{
    // B's other link goes to C, which its owner writes after B: the file pass writes a reference
    // to C inside B, and the reader fills B's field in once C is read.
    Handle c = new_node(3, "c");
    Handle b = new_node(2, "b");
    Handle a = new_node(1, nullptr);
    node(a)->next = b;
    node(b)->other = c; // back-link, forward flag
    node(b)->next = nullptr;
    Handle holder = new_node(0, nullptr);
    node(holder)->next = a;
    node(holder)->other = nullptr;
    // The holder writes a (with b inside) and then c as a second top-level object.
    Stream counting = open_counting_stream(nullptr);
    // a is written first and brings b along through its next link. c is reached only by the
    // back-link in b, so it has to be written in its own right.
    stream_write_object(counting, node_write, "Node", a, kStoreHandle, false, 256);
    stream_write_object(counting, node_write, "Node", c, kStoreHandle, false, 256);
    long measure = stream_size(counting);
    Handle mem = NewHandle(0);
    Stream w = open_handle_stream(&mem, nullptr, true, counting);
    stream_write_object(w, node_write, "Node", a, kStoreHandle, false, 256);
    stream_write_object(w, node_write, "Node", c, kStoreHandle, false, 256);
    EXPECT_EQ(stream_error(w), 0) << stream_error_text(stream_error(w));
    // The position is compared because the handle is larger than the data written to it.
    EXPECT_EQ(stream_position(w), measure);
    close_stream(w);
    close_stream(counting);

    Stream r = open_handle_stream(&mem, nullptr, false, nullptr);
    auto *a2 = static_cast<Handle>(stream_read_object(r, node_read, "Node", nullptr, kStoreHandle, false));
    ASSERT_NE(a2, nullptr);
    Handle b2 = node(a2)->next;
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(node(b2)->other, nullptr); // not read yet
    auto *c2 = static_cast<Handle>(stream_read_object(r, node_read, "Node", nullptr, kStoreHandle, false));
    EXPECT_EQ(stream_error(r), 0);
    ASSERT_NE(c2, nullptr);
    // The field that was null after the first read now holds the new node, although nothing in the
    // test touched it: the stream kept its address and filled it in.
    EXPECT_EQ(node(b2)->other, c2);
    EXPECT_EQ(node(c2)->value, 3);
    close_stream(r);
    // The repaired link also makes c2 reachable from a2, so one call frees all three nodes.
    free_graph(a2);
    free_graph(a);
    // The holder still points at a, which is already freed, so only its own handle is released and
    // its links are not followed.
    DisposeHandle(holder);
    DisposeHandle(mem);
}

TEST(StreamObjects, FilePassRefusesWhatTheCountingPassDidNotSee)
{
    Handle a = new_node(1, "a");
    Handle other = new_node(2, "x");
    Stream counting = open_counting_stream(nullptr);
    stream_write_object(counting, node_write, "Node", a, kStoreHandle, false, 256);
    Handle mem = NewHandle(0);
    Stream w = open_handle_stream(&mem, nullptr, true, counting);
    // This node has the right type but did not appear in the counting pass, and that alone is
    // enough for a refusal.
    stream_write_object(w, node_write, "Node", other, kStoreHandle, false, 256);
    EXPECT_EQ(stream_error(w), kStreamMismatch);
    close_stream(w);
    close_stream(counting);

    // A changed object between the passes is a mismatch as well.
    Stream counting2 = open_counting_stream(nullptr);
    stream_write_object(counting2, node_write, "Node", a, kStoreHandle, false, 256);
    // The link is added after measuring, so the file pass meets a nested node where the record has
    // a null.
    node(a)->next = other;
    Stream w2 = open_handle_stream(&mem, nullptr, true, counting2);
    stream_write_object(w2, node_write, "Node", a, kStoreHandle, false, 256);
    EXPECT_EQ(stream_error(w2), kStreamMismatch);
    close_stream(w2);
    close_stream(counting2);
    // Cut the link again before freeing: otherwise free_graph(a) would also free other, and the
    // next call would free it a second time.
    node(a)->next = nullptr;
    free_graph(a);
    free_graph(other);
    DisposeHandle(mem);
}

TEST(StreamObjects, SkippingUsesThePrototypesCountsNotAnInnerObjects)
{
    // The first box (the prototype) holds two boxes, which settle their counts first. Later
    // boxes are written in compact forms against the prototype's values; a reader that skips
    // boxes must still land on the string after them.
    Handle first = new_box(2);
    Handle second = new_box(2);
    Handle third = new_box(0);
    Ptr end = new_c_string("end");
    // Both passes run the same lambda, which guarantees the same objects in the same order, as a
    // measured write requires.
    auto write_all = [&](Stream s) {
        stream_write_object(s, box_write, "Box", first, kStoreHandle, false, 256);
        stream_write_object(s, box_write, "Box", second, kStoreHandle, false, 256);
        stream_write_object(s, box_write, "Box", third, kStoreHandle, false, 256);
        stream_write_object(s, c_string_write_proc, "C_String", end, kStorePointer, false, kCStringVersion);
    };
    Stream counting = open_counting_stream(nullptr);
    write_all(counting);
    Handle mem = NewHandle(0);
    Stream w = open_handle_stream(&mem, nullptr, true, counting);
    write_all(w);
    EXPECT_EQ(stream_error(w), 0);
    EXPECT_EQ(stream_position(w), stream_size(counting));
    close_stream(w);
    close_stream(counting);

    Stream r = open_handle_stream(&mem, nullptr, false, nullptr);
    // Asking for a string makes the reader skip three boxes of different shapes, two with nested
    // boxes and one empty. A wrong length for any of them would put it off the string's header.
    auto *p = static_cast<Ptr>(stream_read_object(r, c_string_read_proc, "C_String", nullptr, kStorePointer, false));
    EXPECT_EQ(stream_error(r), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "end");
    DisposePtr(p);
    close_stream(r);

    Stream r2 = open_handle_stream(&mem, nullptr, false, nullptr);
    // Reading the boxes for real confirms that the compact forms carry the right counts, the empty
    // third box included.
    for (int expect : {2, 2, 0}) {
        auto *b = static_cast<Handle>(stream_read_object(r2, box_read, "Box", nullptr, kStoreHandle, false));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(reinterpret_cast<Box *>(*b)->count, expect);
        free_box(b);
    }
    EXPECT_EQ(stream_error(r2), 0);
    close_stream(r2);
    free_box(first);
    free_box(second);
    free_box(third);
    DisposePtr(end);
    DisposeHandle(mem);
}

TEST(StreamObjects, ReaderPassesOverNestedObjectsItDoesNotKnow)
{
    // A newer writer's box holds two boxes; a reader that reads only the count still lands on
    // the next top-level object.
    Handle box = new_box(2);
    Ptr end = new_c_string("next");
    Handle mem = NewHandle(0);
    Stream w = open_handle_stream(&mem, nullptr, true, nullptr);
    stream_write_object(w, box_write, "Box", box, kStoreHandle, false, 256);
    stream_write_object(w, c_string_write_proc, "C_String", end, kStorePointer, false, kCStringVersion);
    close_stream(w);
    Stream r = open_handle_stream(&mem, nullptr, false, nullptr);
    // Consumes the 4 leading bytes and leaves the two nested boxes unread, so the stream itself
    // has to find the end of the object.
    auto count_only = [](Stream s, void *body, SInt32) { static_cast<Box *>(body)->count = SInt32(stream_read_u32(s)); };
    auto *b = static_cast<Handle>(stream_read_object(r, count_only, "Box", nullptr, kStoreHandle, false));
    auto *p = static_cast<Ptr>(stream_read_object(r, c_string_read_proc, "C_String", nullptr, kStorePointer, false));
    EXPECT_EQ(stream_error(r), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "next");
    // Frees the box and the string together through the stream's own list, which is why b and p
    // are not disposed separately. This must come before the close, which ends the stream that
    // holds the list.
    stream_for_each_read_object(r, free_read_object, nullptr);
    (void)b;
    close_stream(r);
    free_box(box);
    DisposePtr(end);
    DisposeHandle(mem);
}

TEST(StreamObjects, PathnameInlineAndBounded)
{
    // The path lives inside the record rather than in a block of its own, which is what inline
    // storage is for.
    struct Owner {
        char path[16];
    };
    auto owner_write = [](Stream s, void *body) {
        stream_write_object(s, c_string_write_proc, "Pathname", static_cast<Owner *>(body)->path, kStoreInline,
                            false, kPathnameVersion);
    };
    Owner o{};
    std::snprintf(o.path, sizeof o.path, "disk:file");
    Handle mem = NewHandle(0);
    Stream w = open_handle_stream(&mem, nullptr, true, nullptr);
    // Called directly and not through stream_write_object, so the stream holds the Pathname alone
    // with no enclosing object around it.
    owner_write(w, &o);
    close_stream(w);
    // Pathname, 0, id 1, version 256, F4, type 1, size 0, lead 10, nest 0, the text.
    std::vector<UInt8> expect;
    append_text(expect, "Pathname");
    // The size field is 0 for inline storage, while the leading length of 10 counts nine
    // characters and the terminator.
    for (int b : {0x00, 0x01, 0x01, 0x00, 0xF4, 0x00, 0x01, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0})
        expect.push_back(UInt8(b));
    append_text(expect, "disk:file");
    EXPECT_EQ(handle_bytes(mem, 128, long(expect.size())), expect);

    Stream r = open_handle_stream(&mem, nullptr, false, nullptr);
    char small[5];
    // The capacity of 5 keeps four characters and the zero. The result is the caller's own buffer,
    // and the cut is not reported as an error.
    void *got = stream_read_object(r, c_string_read_proc, "Pathname", small, kStoreInline, false, sizeof small);
    EXPECT_EQ(got, small);
    EXPECT_STREQ(small, "disk");
    EXPECT_EQ(stream_error(r), 0);
    close_stream(r);
    DisposeHandle(mem);
}

TEST(StreamObjects, FileLocationRecord)
{
    File_Location loc{};
    loc.volume = -2;
    loc.directory = 0x01020304;
    std::string longname(70, 'd');
    longname += ":model.qrl";
    // The name is a length byte followed by the characters. Here it is 70 + 10 = 80 characters,
    // more than the 63 the stored form can hold.
    loc.name[0] = UInt8(longname.size());
    std::memcpy(loc.name + 1, longname.data(), longname.size());
    Handle mem = NewHandle(0);
    Stream w = open_handle_stream(&mem, nullptr, true, nullptr);
    write_file_spec(w, &loc);
    close_stream(w);
    std::vector<UInt8> head = handle_bytes(mem, 128, 16);
    // Unlike the big-endian transfers, this record is stored low byte first: -2 as FE FF, then
    // 0x01020304 as 04 03 02 01.
    EXPECT_EQ(std::vector<UInt8>(head.begin(), head.begin() + 6), bytes_of({0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01}));
    // Only the part after the last colon is written, and model.qrl has nine characters.
    EXPECT_EQ(head[6], 9);
    // A stored length byte above 63 is clamped on reading.
    (*mem)[128 + 6] = char(200);
    Stream r = open_handle_stream(&mem, nullptr, false, nullptr);
    File_Location in{};
    read_file_spec(r, &in);
    // The record has a fixed length of 70 bytes: 2 for the volume, 4 for the directory and 64 for
    // the name with its length byte. The forged length of 200 must not change how much is read.
    EXPECT_EQ(stream_position(r), 128 + 70);
    EXPECT_EQ(in.volume, -2);
    EXPECT_EQ(in.directory, 0x01020304);
    EXPECT_EQ(in.name[0], 63);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(in.name + 1), 9), "model.qrl");
    close_stream(r);
    DisposeHandle(mem);
}

TEST(StreamObjects, SectionRecordWithAliasAndInfo)
{
    // The two attached blocks get different lengths and contents, so that a mix-up of alias and
    // info would be noticed.
    Handle alias = NewHandle(5);
    std::memcpy(*alias, "ALIAS", 5);
    Handle info = NewHandle(3);
    std::memcpy(*info, "inf", 3);
    Handle sec = NewHandleClear(sizeof(Section_Record));
    auto *r = reinterpret_cast<Section_Record *>(*sec);
    r->head[0] = 7;
    r->field2 = 0x1234;
    r->field4 = 0x01020304;
    // A negative value checks that the sign survives the trip.
    r->field20 = -1;
    r->tail[11] = 9;
    r->alias = alias;
    r->info = info;
    Handle mem = NewHandle(0);
    Stream w = open_handle_stream(&mem, nullptr, true, nullptr);
    // The descriptor carries a second one, section_info, as its last argument. Reading has to pass
    // an equal pair, since types are matched by name.
    stream_write_with(w, make_type_descriptor("SectionRecord", section_record_write_proc, section_record_read_proc,
                                              kSectionRecordVersion,
                                              make_type_descriptor("section_info", raw_write_proc, raw_read_proc, 256, nullptr)),
                      sec, kStoreHandle);
    EXPECT_EQ(stream_error(w), 0);
    close_stream(w);

    Stream rd = open_handle_stream(&mem, nullptr, false, nullptr);
    auto *got = static_cast<Handle>(stream_read_with(
        rd, make_type_descriptor("SectionRecord", section_record_write_proc, section_record_read_proc, kSectionRecordVersion,
                                 make_type_descriptor("section_info", raw_write_proc, raw_read_proc, 256, nullptr)),
        kStoreHandle));
    EXPECT_EQ(stream_error(rd), 0);
    ASSERT_NE(got, nullptr);
    auto *g = reinterpret_cast<Section_Record *>(*got);
    EXPECT_EQ(g->head[0], 7);
    EXPECT_EQ(g->field2, 0x1234);
    EXPECT_EQ(g->field4, 0x01020304);
    EXPECT_EQ(g->field20, -1);
    EXPECT_EQ(g->tail[11], 9);
    ASSERT_NE(g->alias, nullptr);
    ASSERT_NE(g->info, nullptr);
    EXPECT_EQ(std::string(*g->alias, 5), "ALIAS");
    EXPECT_EQ(std::string(*g->info, 3), "inf");
    // The section, its alias and its info were each read as objects of their own, so this frees
    // all three; got and g are invalid from here on.
    stream_for_each_read_object(rd, free_read_object, nullptr);
    close_stream(rd);
    DisposeHandle(sec);
    DisposeHandle(alias);
    DisposeHandle(info);
    DisposeHandle(mem);
}

TEST(StreamObjects, ForwardByAddressReadsBackInTheSameProgram)
{
    Handle a = new_node(1, nullptr);
    Handle b = new_node(2, nullptr);
    node(a)->other = b; // never written in full: goes by address
    Handle mem = NewHandle(0);
    Stream w = open_handle_stream(&mem, nullptr, true, nullptr);
    // Without this setting the target would have to appear in the stream. With it, the link is
    // stored as the memory address of b.
    stream_set_forward_by_address(w, true);
    stream_write_object(w, node_write, "Node", a, kStoreHandle, false, 256);
    EXPECT_EQ(stream_error(w), 0);
    close_stream(w);
    Stream r = open_handle_stream(&mem, nullptr, false, nullptr);
    auto *a2 = static_cast<Handle>(stream_read_object(r, node_read, "Node", nullptr, kStoreHandle, false));
    EXPECT_EQ(stream_error(r), 0);
    ASSERT_NE(a2, nullptr);
    // The result is the original handle b, not a copy. Such a stream makes sense only while the
    // program that wrote it is running and b still exists.
    EXPECT_EQ(node(a2)->other, b);
    close_stream(r);
    // free_graph would follow the link into b, which is disposed separately below, so a2 is
    // released alone.
    DisposeHandle(a2);
    DisposeHandle(a);
    DisposeHandle(b);
    DisposeHandle(mem);
}

TEST(StreamObjects, OlderEncodingReads)
{
    // Format version 0: a declaration without id and version, then 20 bytes per object.
    std::vector<UInt8> bytes = default_header_bytes();
    // Offsets 20 and 21 hold the format version; setting them to 0 makes the reader switch to the
    // older object layout.
    bytes[20] = 0;
    bytes[21] = 0;
    append_text(bytes, "C_String");
    for (int b : {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4})
        bytes.push_back(UInt8(b));
    append_text(bytes, "old");
    bytes.push_back(0); // the lone zero of an already declared type
    // The second object brings no text of its own. It refers to the first, so the reader must
    // return the same pointer.
    for (int b : {0, 1, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 0})
        bytes.push_back(UInt8(b));
    Handle h = handle_with(bytes);
    Stream r = open_handle_stream(&h, nullptr, false, nullptr);
    EXPECT_EQ(stream_format_version(r), 0);
    auto *a = static_cast<Ptr>(stream_read_object(r, c_string_read_proc, "C_String", nullptr, kStorePointer, false));
    auto *b = static_cast<Ptr>(stream_read_object(r, c_string_read_proc, "C_String", nullptr, kStorePointer, false));
    EXPECT_EQ(stream_error(r), 0);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "old");
    EXPECT_EQ(a, b);
    // Freed once, as a and b are one block.
    DisposePtr(a);
    close_stream(r);
    DisposeHandle(h);
}

TEST(StreamObjects, DeepNestingIsRefusedBeforeTheStackRunsOut)
{
    std::vector<UInt8> bytes = default_header_bytes();
    append_text(bytes, "Box");
    for (int b : {0x00, 0x01, 0x01, 0x00})
        bytes.push_back(UInt8(b));
    for (int i = 0; i < 20000; ++i)
        for (int b : {0xF4, 0x00, 0x01, 0x00, 0x00, 0x18, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 1})
            bytes.push_back(UInt8(b));
    Handle h = handle_with(bytes);
    Stream r = open_handle_stream(&h, nullptr, false, nullptr);
    // box_read calls back into the stream for each child, so every level costs call stack. The
    // reader has to stop at a depth of its own, well before 20000.
    stream_read_object(r, box_read, "Box", nullptr, kStoreHandle, false);
    EXPECT_EQ(stream_error(r), kStreamUnknownObject);
    // The boxes made before the refusal are freed one by one from the stream's list, since the
    // test holds no pointer to them.
    stream_for_each_read_object(r, free_read_object, nullptr);
    close_stream(r);
    DisposeHandle(h);
}

TEST(StreamObjects, FileStreamWithoutMeasuringPassPatchesItsHeaders)
{
    std::vector<Handle> nodes = make_graph(25);
    File_Location loc = temp_location("unmeasured");
    // With no counting stream, the length of a nested object is unknown when its header goes out.
    // It can be completed only after the contents are written, which in a file means going back.
    Stream w = open_file_stream(&loc, nullptr, kStreamCreate, nullptr);
    ASSERT_NE(w, nullptr);
    stream_write_object(w, node_write, "Node", nodes[0], kStoreHandle, false, 256);
    EXPECT_EQ(stream_error(w), 0);
    close_stream(w);
    Stream r = open_file_stream(&loc, nullptr, kStreamReadOnly, nullptr);
    ASSERT_NE(r, nullptr);
    auto *got = static_cast<Handle>(stream_read_object(r, node_read, "Node", nullptr, kStoreHandle, false));
    EXPECT_EQ(stream_error(r), 0);
    ASSERT_NE(got, nullptr);
    // The chain nests 25 levels deep, so an enclosing header left with a wrong length would spoil
    // the read or the comparison.
    expect_same_graph(nodes[0], got);
    close_stream(r);
    free_graph(got);
    free_graph(nodes[0]);
    std::remove(location_string(loc).c_str());
}

TEST(StreamObjects, ManyTypesAndIdsKeepTheMeasureExact)
{
    // 300 record types (ids above 255 take the two-byte tag forms) and 70,000 objects (references
    // with 16- and 24-bit ids), through a counting pass and a file pass, then read back.
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i)
        names.push_back("T" + std::to_string(i));
    std::vector<Ptr> texts;
    for (int i = 0; i < 70000; ++i)
        texts.push_back(new_c_string(i % 2 ? "odd" : "even"));
    // Shared by both passes. Each of the 300 types writes one real object and one null, so the
    // object tags and the null tags both occur with ids on either side of 255.
    auto write_all = [&](Stream s) {
        for (int i = 0; i < 300; ++i) {
            stream_write_object(s, c_string_write_proc, names[size_t(i)].c_str(), texts[size_t(i)], kStorePointer, false, 256);
            stream_write_object(s, c_string_write_proc, names[size_t(i)].c_str(), nullptr, kStorePointer, false, 256);
        }
        for (size_t i = 300; i < texts.size(); ++i)
            stream_write_object(s, c_string_write_proc, "C_String", texts[i], kStorePointer, false, kCStringVersion);
        // Writes every 997th text again, which now yields references. The indices run from 0 to
        // 69790, past 255 and 65535, and so cover each width of object id. Index 0 is the only one
        // below 300, and its reference must use its own type name, T0.
        for (size_t i = 0; i < texts.size(); i += 997)
            stream_write_object(s, c_string_write_proc, i < 300 ? names[i].c_str() : "C_String", texts[i],
                                kStorePointer, false, 256);
    };
    Stream counting = open_counting_stream(nullptr);
    write_all(counting);
    File_Location loc = temp_location("many");
    Stream file = open_file_stream(&loc, nullptr, kStreamCreate, counting);
    write_all(file);
    EXPECT_EQ(stream_error(file), 0);
    EXPECT_EQ(stream_size(file), stream_size(counting));
    close_stream(file);
    close_stream(counting);

    Stream r = open_file_stream(&loc, nullptr, kStreamReadOnly, nullptr);
    std::vector<Ptr> got;
    // Reads in the order of write_all, a real object and then a null for each type. Nulls are not
    // added to got, so got[i] still corresponds to texts[i].
    for (int i = 0; i < 300; ++i) {
        got.push_back(static_cast<Ptr>(stream_read_object(r, c_string_read_proc, names[size_t(i)].c_str(), nullptr, kStorePointer, false)));
        EXPECT_EQ(stream_read_object(r, c_string_read_proc, names[size_t(i)].c_str(), nullptr, kStorePointer, false), nullptr);
    }
    for (size_t i = 300; i < texts.size(); ++i)
        got.push_back(static_cast<Ptr>(stream_read_object(r, c_string_read_proc, "C_String", nullptr, kStorePointer, false)));
    for (size_t i = 0; i < texts.size(); i += 997) {
        void *again = stream_read_object(r, c_string_read_proc, i < 300 ? names[i].c_str() : "C_String", nullptr,
                                         kStorePointer, false);
        // A reference must give the very pointer read earlier; an equal text in a new block would
        // not do.
        EXPECT_EQ(again, got[i]) << i;
    }
    EXPECT_EQ(stream_error(r), 0);
    // The lengths must agree before the last elements are indexed.
    ASSERT_EQ(got.size(), texts.size());
    EXPECT_STREQ(got[69999], "odd");
    EXPECT_STREQ(got[299], "odd");
    close_stream(r);
    // The pointers obtained from references were not added to got, so each block is freed once.
    for (Ptr p : got)
        DisposePtr(p);
    for (Ptr p : texts)
        DisposePtr(p);
    std::remove(location_string(loc).c_str());
}
