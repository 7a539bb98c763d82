// Stream forms of the containers.
#include "store/containers/container_streams.h"

#include "toolbox/memory.h"

#include <climits>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr SInt32 kStoredAddressSize = 4;        // pointer and handle elements in stored size fields
constexpr long kMaxContainerBytes = 16L << 20;   // no stored container asks for more than this
constexpr long kMaxTreeElement = 0x10000;

bool is_address_kind(SInt32 kind) { return kind == kElementPointer || kind == kElementHandle; }

// Element kind of a container -> storage kind of its elements in the stream.
SInt32 storage_of(SInt32 kind) { return kind == kElementPointer ? kStorePointer : kStoreHandle; }

void *load_address(const void *at)
{
    void *p;
    std::memcpy(&p, at, sizeof p);
    return p;
}

void store_address(void *at, void *p) { std::memcpy(at, &p, sizeof p); }

void write_element_at(Stream s, char *at, SInt32 size, SInt32 kind)
{
    if (kind == kElementValue)
        stream_write_element(s, at, size, kStoreInline);
    else
        stream_write_element(s, load_address(at), 0, storage_of(kind));
}

// Reads one element into at (size bytes in place, or an address).
void read_element_at(Stream s, char *at, SInt32 size, SInt32 kind)
{
    if (kind == kElementValue)
        stream_read_element(s, at, size, kStoreInline);
    else
        store_address(at, stream_read_element(s, nullptr, 0, storage_of(kind)));
}

void corrupt(Stream s)
{
    if (!stream_error(s))
        stream_set_error(s, kStreamUnknownObject);
}

// The record being read must be held the way its type is: a container in a pointer block, a List
// or NODE in a handle. A damaged container's element kind could say otherwise.
bool held_as(Stream s, SInt32 storage)
{
    if (stream_object_storage(s) == storage)
        return true;
    corrupt(s);
    return false;
}

// A stored count of elements must fit the bytes that can still hold them: raw elements in the
// object's own data, objects at least a two-byte tag each in the rest of the stream.
bool count_fits(Stream s, long count, long raw_size)
{
    if (count < 0)
        return false;
    if (!stream_element_descriptor(s))
        return raw_size > 0 && count <= stream_object_remaining(s) / raw_size;
    return count <= (stream_size(s) - stream_position(s)) / 2;
}

// The stored size fields against the size recorded for the object (its block in the writer).
bool block_fits(Stream s, long slots, long stored_slot, long memory_slot)
{
    if (slots < 0 || stored_slot < 0 || memory_slot < 0)
        return false;
    if (slots * memory_slot > kMaxContainerBytes)
        return false;
    long recorded = stream_object_size(s);
    return recorded <= 0 || slots * stored_slot <= recorded;
}

} // namespace

// --- Array ---

void array_write_proc(Stream stream, void *body)
{
    auto *a = static_cast<Array *>(body);
    SInt32 kind = a->element_kind;
    SInt32 size = is_address_kind(kind) ? kStoredAddressSize : a->element_size;
    SInt32 count = array_count(a);
    stream_write_u32(stream, UInt32(a->capacity));
    stream_write_u32(stream, UInt32(size));
    stream_write_u32(stream, UInt32(count * size));
    stream_write_u32(stream, UInt32(a->growth));
    stream_write_u16(stream, UInt32(kind));
    for (SInt32 p = array_first(a); p != array_end(a) && !stream_error(stream); p = array_next(p, a))
        write_element_at(stream, array_data(a) + p, a->element_size, kind);
}

void array_read_proc(Stream stream, void *, SInt32)
{
    if (!held_as(stream, kStorePointer))
        return;
    SInt32 capacity = SInt32(stream_read_u32(stream));
    SInt32 size = SInt32(stream_read_u32(stream));
    SInt32 used = SInt32(stream_read_u32(stream));
    stream_read_u32(stream); // growth: the capacity read takes its place
    SInt32 kind = SInt32(stream_read_u16(stream));
    if (stream_error(stream))
        return;
    SInt32 memory_size = is_address_kind(kind) ? kElementAddressSize : size;
    if (kind < kElementValue || kind > kElementHandle || capacity < 0 || size <= 0 || used < 0 || used % size != 0 ||
        used / size > capacity || !block_fits(stream, capacity, size, memory_size) ||
        !count_fits(stream, used / size, size)) {
        corrupt(stream);
        return;
    }
    Array *a = array_create(nullptr, capacity, memory_size, kind);
    if (!a) {
        stream_set_error(stream, kStreamNoObjectMemory);
        return;
    }
    if (!stream_register_object(stream, a)) { // an Array read inline would belong to nobody
        array_dispose(a);
        corrupt(stream);
        return;
    }
    SInt32 count = used / size;
    for (SInt32 i = 0; i < count && !stream_error(stream); ++i) {
        read_element_at(stream, array_data(a) + a->used, size, kind);
        a->used += memory_size;
    }
}

// --- LIST ---

namespace {

// Payload size of a LIST's elements in the stream (to_stored) or here: addresses are 4 bytes
// there, values whose element type is held wider here have the type's stored size there.
SInt32 payload_size(Stream s, SInt32 kind, SInt32 payload, bool to_stored)
{
    if (is_address_kind(kind))
        return to_stored ? kStoredAddressSize : kElementAddressSize;
    const Type_Descriptor *d = stream_element_descriptor(s);
    if (!d || d->native_size <= 0 || d->stored_size <= 0)
        return payload;
    Size from = to_stored ? d->native_size : d->stored_size;
    return Size(payload) == from ? SInt32(to_stored ? d->stored_size : d->native_size) : payload;
}

} // namespace

Type_Descriptor *value_list_descriptor(const char *element, Stream_Write_Proc write, Stream_Read_Proc read,
                                       SInt32 version, Size stored, Size native)
{
    Type_Descriptor *d = make_type_descriptor("LIST", list_write_proc, list_read_proc, kLISTStreamVersion,
                                              make_type_descriptor(element, write, read, version, nullptr));
    if (d) {
        d->element->stored_size = stored;
        d->element->native_size = native;
    }
    return d;
}

void list_write_proc(Stream stream, void *body)
{
    auto *l = static_cast<LIST *>(body);
    SInt32 kind = l->element_kind;
    SInt32 payload = list_payload_size(l);
    stream_write_u32(stream, UInt32(l->capacity));
    stream_write_u32(stream, UInt32(payload_size(stream, kind, payload, true)));
    stream_write_u16(stream, UInt32(kind));
    stream_write_u32(stream, UInt32(list_count(l)));
    for (SInt32 p = list_first(l); p != list_end(l) && !stream_error(stream); p = list_next(p, l))
        write_element_at(stream, static_cast<char *>(list_item(p, l)), payload, kind);
}

void list_read_proc(Stream stream, void *, SInt32)
{
    if (!held_as(stream, kStorePointer))
        return;
    SInt32 capacity = SInt32(stream_read_u32(stream));
    SInt32 payload = SInt32(stream_read_u32(stream));
    SInt32 kind = SInt32(stream_read_u16(stream));
    SInt32 count = SInt32(stream_read_u32(stream));
    if (stream_error(stream))
        return;
    SInt32 slot_payload = payload_size(stream, kind, payload, false);
    // A damaged stream may claim more elements than the LIST holds: it is refused.
    if (kind < kElementValue || kind > kElementHandle || capacity < 0 || payload < 0 || count < 0 ||
        count > capacity || (kind == kElementValue && count > 0 && payload == 0) ||
        !block_fits(stream, long(capacity) + 1, long(payload) + kListSlotLinksSize,
                    long(slot_payload) + kListSlotLinksSize) ||
        !count_fits(stream, count, payload > 0 ? payload : 1)) {
        corrupt(stream);
        return;
    }
    LIST *l = list_create(nullptr, capacity, slot_payload, kind);
    if (!l) {
        stream_set_error(stream, kStreamNoObjectMemory);
        return;
    }
    if (!stream_register_object(stream, l)) {
        list_dispose(l);
        corrupt(stream);
        return;
    }
    for (SInt32 i = 0; i < count && !stream_error(stream); ++i) {
        SInt32 p = list_alloc_before(list_end(l), l);
        if (!list_valid(p, l)) {
            corrupt(stream);
            return;
        }
        read_element_at(stream, static_cast<char *>(list_item(p, l)), slot_payload, kind);
    }
}

// --- List cursor ---

void list_cursor_write_proc(Stream stream, void *body)
{
    auto *c = static_cast<List *>(body);
    stream_write_u32(stream, UInt32(c->index));
    stream_write_object(stream, list_write_proc, "LIST", c->list, kStorePointer, false, kLISTStreamVersion);
}

void list_cursor_read_proc(Stream stream, void *body, SInt32 version)
{
    if (!held_as(stream, kStoreHandle))
        return;
    body = stream_grow_object(stream, body, Size(sizeof(List)));
    if (stream_body_size(stream) < Size(sizeof(List)))
        return;
    if (version < kListCursorStreamVersion) {
        UInt8 old[12]; // the old callback and LIST addresses as stored, and the old position
        stream_read_bytes(stream, old, sizeof old);
    }
    SInt32 index = SInt32(stream_read_u32(stream));
    auto *c = static_cast<List *>(body);
    c->change_callback = reinterpret_cast<List_Change_Proc>(stream_user_value(stream));
    auto *l = static_cast<LIST *>(stream_read_object(stream, list_read_proc, "LIST", nullptr, kStorePointer, false));
    if (l) {
        // The List owns its elements and frees each one: they must be records, each listed once.
        bool sound = is_address_kind(l->element_kind);
        std::unordered_set<void *> seen;
        for (SInt32 p = list_first(l); sound && p != list_end(l); p = list_next(p, l)) {
            void *e = load_address(list_item(p, l));
            if (e && !seen.insert(e).second)
                sound = false;
        }
        if (!sound) {
            corrupt(stream);
            stream_forget_object(stream, l);
            list_dispose(l);
            l = nullptr;
        }
    }
    c->list = l;
    SInt32 count = list_count(l);
    if (index < 0)
        index = 0;
    if (index > count)
        index = count; // a stored index beyond the elements puts the cursor at the end
    c->index = index;
    c->position = l ? list_nth(index, l) : -1;
}

// --- STACK ---

void stack_write_proc(Stream stream, void *body)
{
    auto *st = static_cast<STACK *>(body);
    stream_write_object(stream, list_write_proc, "LIST", st->list, kStorePointer, false, kLISTStreamVersion);
}

// --- SET ---

void set_write_proc(Stream stream, void *body)
{
    auto *set = static_cast<SET *>(body);
    SInt32 count = 0;
    for (SInt32 b = bitset_first(set); b != bitset_end(set); b = bitset_next(b, set))
        ++count;
    stream_write_u32(stream, UInt32(set->low));
    stream_write_u32(stream, UInt32(set->high));
    stream_write_u32(stream, UInt32(count));
    for (SInt32 b = bitset_first(set); b != bitset_end(set); b = bitset_next(b, set))
        stream_write_u32(stream, UInt32(b));
}

void set_read_proc(Stream stream, void *, SInt32)
{
    if (!held_as(stream, kStorePointer))
        return;
    SInt32 low = SInt32(stream_read_u32(stream));
    SInt32 high = SInt32(stream_read_u32(stream));
    long count = long(stream_read_u32(stream));
    if (stream_error(stream))
        return;
    long span = long(high) - long(low);
    long words = span / 32 + 2;
    long recorded = stream_object_size(stream);
    if (span < 0 || span > INT32_MAX || count > stream_object_remaining(stream) / 4 ||
        words * 4 > kMaxContainerBytes || (recorded > 0 && (words - 1) * 4 + 16 > recorded + 4)) {
        corrupt(stream);
        return;
    }
    SET *set = bitset_create(nullptr, low, SInt32(span), SInt32(span));
    if (set && !stream_register_object(stream, set)) {
        bitset_dispose(set);
        corrupt(stream);
        return;
    }
    for (long i = 0; i < count && !stream_error(stream); ++i) {
        SInt32 member = SInt32(stream_read_u32(stream));
        if (set)
            bitset_set(member, set); // members outside [low, high) are dropped
    }
}

// --- TREE ---

namespace {

// The TREE whose nodes are being transferred (innermost first), and while reading the state of
// each node read for it: 0 being read, 1 read, 2 taken as a child. A child must be a node that was
// read whole for this TREE and not taken yet, so a damaged stream cannot make cycles or share
// nodes between parents.
struct Tree_Context {
    TREE *tree;
    std::unordered_map<Handle, int> states;
    Tree_Context *outer;
};

Tree_Context *g_tree = nullptr;

void tree_write_proc(Stream stream, void *body)
{
    auto *t = static_cast<TREE *>(body);
    Tree_Context ctx{t, {}, g_tree};
    g_tree = &ctx;
    stream_write_u32(stream, UInt32(is_address_kind(t->element_kind) ? kStoredAddressSize : t->element_size));
    stream_write_u16(stream, UInt32(t->element_kind));
    stream_write_object(stream, node_write_proc, "NODE", t->root, kStoreHandle, false, kNodeStreamVersion);
    g_tree = ctx.outer;
}

Handle take_child(Stream stream, Tree_Context *ctx, Handle child)
{
    if (!child)
        return nullptr;
    auto it = ctx->states.find(child);
    if (it == ctx->states.end() || it->second != 1) {
        corrupt(stream);
        return nullptr;
    }
    it->second = 2;
    return child;
}

void tree_read_proc(Stream stream, void *body, SInt32)
{
    if (!held_as(stream, kStoreInline))
        return;
    auto *t = static_cast<TREE *>(body);
    SInt32 size = SInt32(stream_read_u32(stream));
    SInt32 kind = SInt32(stream_read_u16(stream));
    if (stream_error(stream))
        return;
    if (kind < kElementValue || kind > kElementHandle || (kind == kElementValue && (size <= 0 || size > kMaxTreeElement))) {
        corrupt(stream);
        return;
    }
    t->element_size = is_address_kind(kind) ? kElementAddressSize : size;
    t->element_kind = kind;
    t->compare = reinterpret_cast<Tree_Compare_Proc>(stream_user_value(stream));
    t->root = nullptr;
    if (!t->compare) {
        stream_set_error(stream, kStreamParamError);
        return;
    }
    Tree_Context ctx{t, {}, g_tree};
    g_tree = &ctx;
    Handle root = static_cast<Handle>(
        stream_read_object(stream, node_read_proc, "NODE", nullptr, kStoreHandle, false));
    t->root = take_child(stream, &ctx, root);
    if (t->root)
        tree_node(t->root)->colour = kTreeBlack;
    g_tree = ctx.outer;
}

} // namespace

void tree_write(Stream stream, TREE *tree)
{
    stream_write_object(stream, tree_write_proc, "TREE", tree, kStoreInline, false, kTreeStreamVersion);
}

void tree_read(Stream stream, TREE *tree)
{
    if (!tree) {
        stream_set_error(stream, kStreamParamError);
        return;
    }
    stream_read_object(stream, tree_read_proc, "TREE", tree, kStoreInline, false, Size(sizeof(TREE)));
}

void node_write_proc(Stream stream, void *body)
{
    if (!g_tree) {
        stream_set_error(stream, kStreamParamError);
        return;
    }
    TREE *t = g_tree->tree;
    auto *n = static_cast<Tree_Node *>(body);
    stream_write_u16(stream, UInt32(UInt16(n->colour)));
    write_element_at(stream, static_cast<char *>(body) + kTreeNodeHeaderSize, t->element_size, t->element_kind);
    stream_write_object(stream, node_write_proc, "NODE", n->left, kStoreHandle, false, kNodeStreamVersion);
    stream_write_object(stream, node_write_proc, "NODE", n->right, kStoreHandle, false, kNodeStreamVersion);
}

void node_read_proc(Stream stream, void *body, SInt32 version)
{
    Tree_Context *ctx = g_tree;
    if (!ctx) {
        stream_set_error(stream, kStreamParamError);
        return;
    }
    TREE *t = ctx->tree;
    if (!held_as(stream, kStoreHandle))
        return;
    Handle self = RecoverHandle(static_cast<Ptr>(body));
    if (!self) {
        stream_set_error(stream, kStreamParamError);
        return;
    }
    try {
        ctx->states[self] = 0;
    } catch (const std::bad_alloc &) {
        stream_set_error(stream, kStreamNoMapMemory);
        return;
    }
    body = stream_grow_object(stream, body, kTreeNodeHeaderSize + t->element_size);
    if (stream_body_size(stream) < kTreeNodeHeaderSize + t->element_size)
        return;
    auto *n = static_cast<Tree_Node *>(body);
    n->colour = kTreeBlack; // an older node has no colour
    if (version == kNodeStreamVersion)
        n->colour = stream_read_u16(stream) == UInt32(kTreeRed) ? kTreeRed : kTreeBlack;
    read_element_at(stream, static_cast<char *>(body) + kTreeNodeHeaderSize, t->element_size, t->element_kind);
    Handle left = static_cast<Handle>(stream_read_object(stream, node_read_proc, "NODE", nullptr, kStoreHandle, false));
    Handle right = static_cast<Handle>(stream_read_object(stream, node_read_proc, "NODE", nullptr, kStoreHandle, false));
    n->left = take_child(stream, ctx, left);
    n->right = take_child(stream, ctx, right);
    ctx->states[self] = 1;
}
