// The dependents registry and its stream forms.
#include "store/stream/dependents.h"

#include "store/containers/container_streams.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// Keeps two views of the same links: each dependents record holds a LIST sorted by the dependent's
// address, and g_reverse maps a dependent to the records and slots that name it. Adding and
// removing change both views together. Records read from a stream wait in g_pending, because later
// objects may still fill their entries; link_pending_dependents then sorts them and builds their
// reverse links, and adding, removing, counting and disposing run it first. The handler table
// g_handlers, keyed by packed code, supplies the routine to notify and the descriptor for saving.
struct Handler_Entry {
    Dependent_Handler handler;
    Type_Descriptor *descriptor;
};

// The stored position relies on an entry keeping its slot while others are inserted or removed,
// since links are not renumbered afterwards.
struct Reverse_Link {
    Dependents_Handle record;
    SInt32 position; // slot of the dependent's entry in the record's LIST
};

std::map<UInt32, Handler_Entry> *g_handlers = nullptr;
std::unordered_map<Handle, std::vector<Reverse_Link>> g_reverse;
std::vector<Dependents_Handle> g_pending;

constexpr SInt32 kDependentsCapacity = 8;

// A std::map keeps its nodes in place, so the pointer returned stays good while other codes are
// registered, but not beyond dispose_dependent_handlers.
const Handler_Entry *find_handler(UInt32 code)
{
    if (!g_handlers)
        return nullptr;
    auto it = g_handlers->find(code);
    return it == g_handlers->end() ? nullptr : &it->second;
}

// Dependents are ordered by their addresses.
int compare_dependent(const void *payload, const void *key)
{
    Handle a = static_cast<const Dependent_Entry *>(payload)->dependent;
    Handle b = *static_cast<const Handle *>(key);
    // std::less gives a total order even for unrelated pointers, which the built-in comparison
    // does not promise.
    if (std::less<Handle>()(a, b))
        return -1;
    return a == b ? 0 : 1;
}

Dependent_Entry *entry_at(LIST *list, SInt32 position)
{
    return static_cast<Dependent_Entry *>(list_item(position, list));
}

SInt32 find_entry(Dependents_Handle record, Handle dependent)
{
    LIST *list = (*record)->list;
    SInt32 p = list_find_sorted(&dependent, list, compare_dependent);
    // The search may also stop at the place where the dependent would go, so only an equal address
    // counts as found.
    if (list_valid(p, list) && entry_at(list, p)->dependent == dependent)
        return p;
    return -1;
}

void drop_reverse(Handle dependent, Dependents_Handle record, SInt32 position)
{
    auto it = g_reverse.find(dependent);
    if (it == g_reverse.end())
        return;
    auto &links = it->second;
    links.erase(std::remove_if(links.begin(), links.end(),
                               [&](const Reverse_Link &l) { return l.record == record && l.position == position; }),
                links.end());
    // The key goes with its last link, so a dependent that no record names takes no room in the
    // table.
    if (links.empty())
        g_reverse.erase(it);
}

bool add_reverse(Handle dependent, Dependents_Handle record, SInt32 position)
{
    try {
        g_reverse[dependent].push_back({record, position});
    } catch (const std::bad_alloc &) {
        // False lets add_dependent take its list entry out again.
        return false;
    }
    return true;
}

// Entries read from a stream come in stream order, and dependents that were not written (a
// clipboard copy) or never arrived are null: the LIST is rebuilt in ascending order, each
// dependent once.
void order_entries(Dependents_Handle record)
{
    LIST *list = (*record)->list;
    // Copied out before list_clear empties the LIST they lie in. Entries for C, null, A, C end up
    // as A, C.
    std::vector<Dependent_Entry> entries;
    for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list))
        if (entry_at(list, p)->dependent)
            entries.push_back(*entry_at(list, p));
    // A stable sort keeps entries of the same dependent in stream order, so std::unique keeps the
    // one read first, with its code.
    std::stable_sort(entries.begin(), entries.end(), [](const Dependent_Entry &a, const Dependent_Entry &b) {
        return std::less<Handle>()(a.dependent, b.dependent);
    });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const Dependent_Entry &a, const Dependent_Entry &b) { return a.dependent == b.dependent; }),
                  entries.end());
    list_clear(list);
    for (const Dependent_Entry &e : entries)
        list_insert(&e, list_end(list), list);
}

Type_Descriptor *entry_list_descriptor()
{
    // Stored: the handler code and the dependent's 4-byte object slot.
    return value_list_descriptor("Dependent_Entry", dependent_entry_write_proc, dependent_entry_read_proc,
                                 kDependentEntryVersion, 8, sizeof(Dependent_Entry));
}

} // namespace

UInt32 pack_handler_code(const char *text)
{
    UInt32 code = 0;
    // The cast to UInt8 keeps a char of 0x80 or more from spreading its sign over the higher
    // bytes. Null or empty text gives 0, and "ab" gives 0x6162.
    for (int i = 0; text && i < 4 && text[i]; ++i)
        code = (code << 8) | UInt8(text[i]);
    return code;
}

// --- Handlers ---

bool register_dependent_handler(const char *code, Dependent_Handler handler, Type_Descriptor *descriptor)
{
    // The descriptor belongs to this function from the call on, so it is freed on the failing
    // paths too.
    if (!handler) {
        free_type_descriptor(descriptor);
        return false;
    }
    try {
        if (!g_handlers)
            g_handlers = new std::map<UInt32, Handler_Entry>;
        // A new code gets a zeroed entry, whose null descriptor free_type_descriptor accepts. The
        // comparison below keeps a descriptor registered a second time from being freed while it
        // is still in use.
        Handler_Entry &e = (*g_handlers)[pack_handler_code(code)];
        if (e.descriptor != descriptor)
            free_type_descriptor(e.descriptor);
        e.handler = handler;
        e.descriptor = descriptor;
    } catch (const std::bad_alloc &) {
        free_type_descriptor(descriptor);
        return false;
    }
    return true;
}

void dispose_dependent_handlers()
{
    if (!g_handlers)
        return;
    for (auto &[code, e] : *g_handlers)
        free_type_descriptor(e.descriptor);
    delete g_handlers;
    g_handlers = nullptr;
}

// --- Links ---

bool link_pending_dependents()
{
    bool ok = true;
    std::vector<Dependents_Handle> pending;
    // The swap empties g_pending before the work starts, so a later call does not link the same
    // records twice.
    pending.swap(g_pending);
    for (Dependents_Handle record : pending) {
        if (!record || !*record || !(*record)->list)
            continue;
        // Ordering refills the LIST, so positions for the reverse links may be taken only after
        // it.
        order_entries(record);
        LIST *list = (*record)->list;
        // add_reverse stands before "&& ok", so the remaining entries are still linked after one
        // has failed.
        for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list))
            ok = add_reverse(entry_at(list, p)->dependent, record, p) && ok;
    }
    return ok;
}

void dependents_forget_pending(const void *record)
{
    // The pointer is only compared, never followed, so a block of another kind may be passed as
    // well.
    auto named = reinterpret_cast<Dependents_Handle>(const_cast<void *>(record));
    g_pending.erase(std::remove(g_pending.begin(), g_pending.end(), named), g_pending.end());
}

void dependents_reset_links()
{
    g_pending.clear();
    g_reverse.clear();
}

struct Dependent_Links_Aside {
    std::unordered_map<Handle, std::vector<Reverse_Link>> reverse;
    std::vector<Dependents_Handle> pending;
};

Dependent_Links_Aside *set_dependent_links_aside()
{
    auto *aside = new (std::nothrow) Dependent_Links_Aside;
    if (aside) {
        // Swapping leaves both live tables empty and cannot run out of memory, so once the
        // allocation has succeeded the move is complete.
        aside->reverse.swap(g_reverse);
        aside->pending.swap(g_pending);
    }
    return aside;
}

void take_dependent_links_back(Dependent_Links_Aside *aside)
{
    // What the read left is dropped first, so the swaps below leave only empty tables to be
    // deleted with the block.
    g_reverse.clear();
    g_pending.clear();
    if (!aside)
        return;
    g_reverse.swap(aside->reverse);
    g_pending.swap(aside->pending);
    delete aside;
}

int dependent_link_count(Handle dependent)
{
    link_pending_dependents();
    auto it = g_reverse.find(dependent);
    return it == g_reverse.end() ? 0 : int(it->second.size());
}

// --- Records ---

Dependents_Handle dependents_create(const char *owner_code)
{
    auto record = reinterpret_cast<Dependents_Handle>(NewHandleClear(sizeof(Dependents)));
    if (!record)
        return nullptr;
    LIST *list = list_create(nullptr, kDependentsCapacity, SInt32(sizeof(Dependent_Entry)), kElementValue);
    if (!list) {
        DisposeHandle(reinterpret_cast<Handle>(record));
        return nullptr;
    }
    (*record)->list = list;
    (*record)->owner_code = pack_handler_code(owner_code);
    return record;
}

void dependents_dispose(Dependents_Handle record)
{
    if (!record)
        return;
    // Linking puts a record that was just read into order first, so the slots walked below are
    // those its reverse links name.
    link_pending_dependents();
    LIST *list = (*record)->list;
    for (SInt32 p = list_first(list); list && p != list_end(list); p = list_next(p, list))
        drop_reverse(entry_at(list, p)->dependent, record, p);
    g_pending.erase(std::remove(g_pending.begin(), g_pending.end(), record), g_pending.end());
    list_dispose(list);
    DisposeHandle(reinterpret_cast<Handle>(record));
}

bool has_dependents(Dependents_Handle record)
{
    return record && *record && !list_is_empty((*record)->list);
}

bool add_dependent(Dependents_Handle record, Handle dependent, const char *code)
{
    if (!record || !dependent || !(*record)->list)
        return false;
    // The sorted search below needs ordered entries, which a record fresh from a stream has only
    // after this call.
    if (!link_pending_dependents())
        return false;
    LIST *list = (*record)->list;
    SInt32 p = list_find_sorted(&dependent, list, compare_dependent);
    if (list_valid(p, list) && entry_at(list, p)->dependent == dependent)
        return false;
    // Both the list and the position go in by address because the reservation may change them; the
    // record must take the list pointer back before it is used again.
    if (!list_reserve_at(&list, &p))
        return false;
    (*record)->list = list;
    Dependent_Entry e{dependent, pack_handler_code(code)};
    SInt32 at = list_insert(&e, p, list);
    if (!list_valid(at, list))
        return false;
    // Without its reverse link the entry would be missed when the dependent is detached from every
    // record, so the insertion is undone.
    if (!add_reverse(dependent, record, at)) {
        list_remove(at, list);
        return false;
    }
    return true;
}

void remove_dependent(Dependents_Handle record, Handle dependent)
{
    link_pending_dependents();
    if (!dependent)
        return;
    if (record) {
        if (!(*record)->list)
            return;
        SInt32 p = find_entry(record, dependent);
        if (p < 0)
            return;
        list_remove(p, (*record)->list);
        drop_reverse(dependent, record, p);
        return;
    }
    auto it = g_reverse.find(dependent);
    if (it == g_reverse.end())
        return;
    // With a null record the reverse table leads straight to each slot, without a search. The
    // lists are changed directly and the key is erased after the loop, because drop_reverse would
    // alter the vector being walked.
    for (const Reverse_Link &l : it->second) {
        LIST *list = (*l.record)->list;
        if (list_valid(l.position, list) && entry_at(list, l.position)->dependent == dependent)
            list_remove(l.position, list);
    }
    g_reverse.erase(it);
}

void notify_dependents(Dependents_Handle record, SInt32 message, void *data)
{
    if (!record || !g_handlers || !(*record)->list)
        return;
    // Handlers may change the record: they are told from a copy of its entries.
    std::vector<Dependent_Entry> entries;
    LIST *list = (*record)->list;
    for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list))
        entries.push_back(*entry_at(list, p));
    // The handler is looked up by the entry's code just before its call; an entry whose code is
    // not registered is passed over.
    for (const Dependent_Entry &e : entries)
        if (const Handler_Entry *h = find_handler(e.code))
            h->handler(e.dependent, message, data);
}

// --- Stream forms ---

void dependents_write_proc(Stream stream, void *body)
{
    auto *d = static_cast<Dependents *>(body);
    stream_write_u32(stream, d->owner_code);
    // stream_write_with frees the descriptor made for this call.
    stream_write_with(stream, entry_list_descriptor(), d->list, kStorePointer);
}

void dependents_read_proc(Stream stream, void *body, SInt32 version)
{
    if (stream_object_storage(stream) != kStoreHandle) {
        stream_set_error(stream, kStreamUnknownObject);
        return;
    }
    // The handle must be found before the body grows: growing may move the block, while the handle
    // goes on naming the record.
    Handle self = RecoverHandle(static_cast<Ptr>(body));
    body = stream_grow_object(stream, body, Size(sizeof(Dependents)));
    if (!self || stream_body_size(stream) < Size(sizeof(Dependents)))
        return;
    // The four bytes are read only to move past them: the older layout holds address, owner code
    // and LIST, the present one owner code and LIST.
    if (version < kDependentsVersion)
        stream_read_u32(stream); // an older layout began with the LIST's address
    auto *d = static_cast<Dependents *>(body);
    d->owner_code = stream_read_u32(stream);
    auto *list = static_cast<LIST *>(stream_read_with(stream, entry_list_descriptor(), kStorePointer));
    // entry_at casts payloads to Dependent_Entry, so a LIST of another kind or payload size cannot
    // be kept. The stream must forget it before it is disposed of, or freeing the stream's objects
    // later would free it twice.
    if (list && (list->element_kind != kElementValue || list_payload_size(list) != SInt32(sizeof(Dependent_Entry)))) {
        if (!stream_error(stream))
            stream_set_error(stream, kStreamUnknownObject);
        stream_forget_object(stream, list);
        list_dispose(list);
        list = nullptr;
    }
    d->list = list;
    if (!list)
        return;
    try {
        g_pending.push_back(reinterpret_cast<Dependents_Handle>(self));
    } catch (const std::bad_alloc &) {
        stream_set_error(stream, kStreamNoObjectMemory);
    }
}

void dependent_entry_write_proc(Stream stream, void *body)
{
    auto *e = static_cast<Dependent_Entry *>(body);
    const Handler_Entry *h = find_handler(e->code);
    // The descriptor is what writes the dependent, so an unregistered code stops the write before
    // anything of the entry is written.
    if (!h || !h->descriptor) {
        stream_set_error(stream, kStreamUntyped);
        return;
    }
    stream_write_u32(stream, e->code);
    // The diagram clipboard copy leaves dependents out.
    Handle dependent = stream_caller_flag(stream) ? nullptr : e->dependent;
    // The last argument allows a forward link: the dependent may be written as a reference to an
    // object further on.
    stream_write_using(stream, h->descriptor, dependent, kStoreHandle, true);
}

void dependent_entry_read_proc(Stream stream, void *body, SInt32 version)
{
    if (stream_object_storage(stream) != kStoreInline) {
        stream_set_error(stream, kStreamUnknownObject);
        return;
    }
    auto *e = static_cast<Dependent_Entry *>(body);
    if (stream_body_size(stream) < Size(sizeof(Dependent_Entry)))
        return;
    // An entry of an older version has four more bytes in front, read only to move past them.
    if (version < kDependentEntryVersion)
        stream_read_u32(stream);
    e->code = stream_read_u32(stream);
    const Handler_Entry *h = find_handler(e->code);
    if (!h || !h->descriptor) {
        stream_set_error(stream, kStreamUntyped);
        return;
    }
    if (stream_caller_flag(stream)) {
        // The diagram clipboard copy leaves dependents out: one that names one is refused.
        if (stream_read_using(stream, h->descriptor, nullptr, kStoreHandle, false) && !stream_error(stream))
            stream_set_error(stream, kStreamUnknownObject);
        e->dependent = nullptr;
        return;
    }
    // A dependent written later in the stream fills the field in when it arrives.
    e->dependent = static_cast<Handle>(stream_read_using(stream, h->descriptor, &e->dependent, kStoreHandle, true));
}
