// The document's link list, links to other programs, and Paste Link.
//
// Sections: records; the list; data from partners; removing; saving and opening; conversations;
// Paste Link.
#include "shell/links/client_links.h"

#include "shell/links/link_hooks.h"
#include "shell/documents/settings_file.h"
#include "shell/links/link_server.h"
#include "shell/windows/modal.h"
#include "shell/program/shell_utilities.h"
#include "store/containers/container_streams.h"
#include "store/document/document_file.h"
#include "store/document/pad_streams.h"
#include "store/model/entity.h"
#include "store/services/shell_services.h"
#include "store/stream/objects.h"
#include "toolbox/controls/controls.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/files/profile.h"
#include "toolbox/files/programs.h"
#include "toolbox/links/link_sockets.h"
#include "toolbox/memory.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"
#include "toolbox/text.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Keeps a document's links as records held by value in one list, reached through the static g. New
// links come from the clipboard: a conversation is opened first and add_link then records it for
// the current link target. Links from a file are checked and parked in g.read until
// links_document_opened puts them in force. Text that partners push enters at take_advise_data and
// reaches the variables through exchange_link_data, which also supplies table text to partners.
// Talking to a partner can change the list meanwhile, so such steps copy what they need and check
// positions again afterwards.
constexpr SInt16 kLinkMessages = 4000;
constexpr SInt16 kCannotInitiate = 101;   // "Cannot initiate DDE conversation ( %s )"
constexpr SInt16 kNoLinkData = 103;       // "Could not initialize DDE data."
constexpr SInt16 kReestablishQuestion = 104;
constexpr SInt16 kCannotEstablish = 105;  // "Could not establish link with "%s | %s". ..."
constexpr SInt16 kBadServiceName = 106;
constexpr UInt32 kAdviseTimeout = 3000;   // ms, for advise start and stop
constexpr std::size_t kMaxLinkName = 255;
constexpr const char *kProgramsSection = "programs"; // of the settings file: service=program
// The key by which a desktop entry says which link service its program serves.
constexpr const char *kServiceEntryKey = "X-Quorel-Link-Service";
constexpr int kPartnerStartAttempts = 30;             // a started partner has 3 s to answer
constexpr int kPartnerStartPause = 100;               // ms

// Two lists, because a document can be read while the links of the previous one are still in
// force. `list` stays null until the first link is added or a document with usable links opens.
struct Client_Links {
    LIST *list = nullptr;
    LIST *read = nullptr;       // the links of a document being opened
    bool paste_requested = false;
};

Client_Links g;

void tell(SInt16 item, std::initializer_list<std::string> values)
{
    show_message_alert(kNoteAlert, fill_placeholders(string_list_text(kLinkMessages, item), values).c_str());
}

// True means go on; reestablish_links stops when the answer is false.
bool ask(SInt16 item, std::initializer_list<std::string> values)
{
    return show_message_alert(kGoOnAlert, fill_placeholders(string_list_text(kLinkMessages, item), values).c_str());
}

// --- Records ---

char *copy_text(const char *text)
{
    // The count of n + 1 includes the closing zero, so "abc" takes a block of 4 bytes. The caller
    // owns the block and releases it with DisposePtr; null means there was no memory.
    const std::size_t n = std::strlen(text);
    char *copy = NewPtr(Size(n + 1));
    if (copy)
        std::memcpy(copy, text, n + 1);
    return copy;
}

char *upper_copy(const char *text)
{
    char *copy = copy_text(text);
    if (copy)
        UppercaseText(copy, Size(std::strlen(copy)));
    return copy;
}

// Disposes the four texts and the column set, which the record owns. The table handle is merely
// cleared, not disposed. Resetting the record at the end leaves null pointers, so freeing it a
// second time does nothing.
void free_record(Dde_Trans &t)
{
    for (char *s : {t.service, t.topic, t.item, t.stored_topic})
        if (s)
            DisposePtr(s);
    if (t.columns)
        bitset_dispose(t.columns);
    t = Dde_Trans{};
}

// Both copies are made before either old text is released, so running out of memory leaves the
// record as it was, with topic and stored_topic still in step.
bool set_record_topic(Dde_Trans &t, const char *topic)
{
    char *copy = copy_text(topic), *upper = upper_copy(topic);
    if (!copy || !upper) {
        if (copy)
            DisposePtr(copy);
        if (upper)
            DisposePtr(upper);
        return false;
    }
    if (t.topic)
        DisposePtr(t.topic);
    if (t.stored_topic)
        DisposePtr(t.stored_topic);
    t.topic = copy;
    t.stored_topic = upper;
    return true;
}

// The pointer leads into the list's own storage. Fetch it again after anything that may add or
// remove links instead of keeping it.
Dde_Trans *record_at(SInt32 position) { return static_cast<Dde_Trans *>(list_item(position, g.list)); }

// Any kind other than 3 counts as a client link.
bool is_client(const Dde_Trans &t) { return link_key_kind(t.key) != kLinkToTable; }

// A stored topic names the same workbook and sheet when its part from the first "[" is the topic.
bool topic_matches(const Dde_Trans &t, const std::string &topic)
{
    if (same_link_name(t.topic, topic))
        return true;
    if (!is_client(t))
        return false;
    // With a stored topic of "/work/[Plan]Sheet1", a partner that sends "[Plan]Sheet1" still
    // matches. A table link never gets here and must match in full.
    const char *bracket = std::strchr(t.topic, '[');
    return bracket && same_link_name(bracket, topic);
}

// Several links can share one conversation. remove_link asks this after taking its own record out,
// so true means that another link still needs it.
bool conversation_in_use(HCONV conv)
{
    for (SInt32 p = list_first(g.list); p != list_end(g.list); p = list_next(p, g.list))
        if (record_at(p)->conversation == conv)
            return true;
    return false;
}

// A text of the pointer block that a stream read: ended inside its block, 1 to 255 characters.
bool sound_text(const char *s)
{
    if (!s)
        return false;
    // The search stops at the block's end, so a text without a closing zero is not read past it. A
    // 4-byte block with "abc" and its zero gives n = 3 and passes; a 3-byte block of "abc" gives n
    // = 3, not below 3, and is refused.
    const Size size = GetPtrSize(const_cast<char *>(s));
    const std::size_t n = strnlen(s, std::size_t(size > 0 ? size : 0));
    return n > 0 && Size(n) < size && n <= kMaxLinkName;
}

} // namespace

// --- The list ---

LIST *dde_link_list() { return g.list; }
bool dde_links_exist() { return dde_available() && g.list != nullptr; }
SInt32 dde_link_count() { return list_count(g.list); }

// Names are compared exactly, case included, unlike in find_table_link. The conversation is not
// compared, so the same item reached through a new conversation is still the same link.
bool link_exists(const char *service, const char *topic, const char *item, Handle table, SInt32 key)
{
    for (SInt32 p = list_first(g.list); p != list_end(g.list); p = list_next(p, g.list)) {
        const Dde_Trans *t = record_at(p);
        if (t->key == key && t->table == table && std::strcmp(t->service, service) == 0 &&
            std::strcmp(t->topic, topic) == 0 && std::strcmp(t->item, item) == 0)
            return true;
    }
    return false;
}

// Copies the names but takes over the conversation only when it answers true. After false the
// caller still has to end it, as paste_link_from_clipboard does.
bool add_link(HCONV conversation, const char *service, const char *topic, const char *item)
{
    if (!dde_available() || !service || !topic || !item)
        return false;
    const Link_Target target = link_target();
    const bool table_target = target.kind == kLinkToTable && target.table;
    // The codes -1 and -2 that set_link_target_code can leave in the target are below 0, so they
    // are refused here.
    const bool variable_target = (target.kind == kLinkToEquation || target.kind == kLinkToGraph) && target.variable >= 0;
    if (!table_target && !variable_target)
        return false;
    // Remembered before the list is made: a list created just now is empty and needs no search for
    // a duplicate.
    const bool existed = g.list != nullptr;
    if (!g.list) {
        g.list = list_create(nullptr, kDdeLinkCapacity, SInt32(sizeof(Dde_Trans)), kElementValue);
        if (!g.list) {
            // Without memory for the list no link can be kept, so links are turned off altogether,
            // not just for this one.
            dde_turn_off();
            post_link_message(string_list_text(kLinkMessages, kNoLinkData));
            return false;
        }
    }
    // Kind 1 with variable 5 gives 0x00010005, which link_key_kind and link_key_variable split
    // back into 1 and 5. A table link gives 0x00030000: its low half is 0, which is also the index
    // of the first variable, so the kind has to be tested before the index means anything.
    const SInt32 key = SInt32((UInt32(UInt16(target.kind)) << 16) | UInt16(table_target ? 0 : target.variable));
    Handle table = table_target ? target.table : nullptr;
    if (existed && link_exists(service, topic, item, table, key))
        return false;
    Dde_Trans t{};
    t.service = copy_text(service);
    t.item = copy_text(item);
    t.table = table;
    t.key = key;
    t.conversation = conversation;
    t.columns = table_target ? table_link_columns(table) : nullptr;
    // list_reserve gets the address of g.list and may put another list there, so the end position
    // is asked for only afterwards. On a failure free_record can take the half-filled record,
    // because what was not yet set is null.
    if (!t.service || !t.item || !set_record_topic(t, topic) || !list_reserve(&g.list)) {
        free_record(t);
        return false;
    }
    // The record is copied into the list and its texts and column set now belong to that copy, so
    // t must not be freed here.
    list_insert(&t, list_end(g.list), g.list);
    return true;
}

bool find_entity_dde_link(SInt32 variable, SInt16 kind)
{
    // Table keys made by add_link carry 0 in the low half and would otherwise pass for links of
    // variable 0.
    if (kind == kLinkToTable)
        return false;
    for (SInt32 p = list_first(g.list); p != list_end(g.list); p = list_next(p, g.list)) {
        const Dde_Trans *t = record_at(p);
        if (link_key_kind(t->key) == kind && link_key_variable(t->key) == variable)
            return true;
    }
    return false;
}

// The answer points into the list and holds only until the list changes.
const Dde_Trans *find_table_link(const char *service, const char *topic, const char *item)
{
    for (SInt32 p = list_first(g.list); p != list_end(g.list); p = list_next(p, g.list)) {
        const Dde_Trans *t = record_at(p);
        if (!is_client(*t) && same_link_name(t->service, service) && same_link_name(t->topic, topic) &&
            same_link_name(t->item, item))
            return t;
    }
    return nullptr;
}

// --- Data from partners ---

HDDEDATA exchange_link_data(const char *service, const char *topic, const char *item, const char *data)
{
    if (!dde_available() || !service || !topic || !item)
        return nullptr;
    struct Delivery {
        SInt16 kind, variable;
    };
    std::vector<Delivery> deliveries;
    for (SInt32 p = list_first(g.list); p != list_end(g.list); p = list_next(p, g.list)) {
        const Dde_Trans *t = record_at(p);
        if (!same_link_name(t->service, service) || !topic_matches(*t, topic) || !same_link_name(t->item, item))
            continue;
        // A request for text is answered by the first matching table link; client links are passed
        // over. Pushed data work the other way round: table links are skipped and the matching
        // client links are gathered.
        if (!is_client(*t)) {
            if (data)
                continue;
            std::string text;
            if (!table_link_text(t->table, t->item, t->columns, &text) || text.empty())
                return nullptr;
            // The size counts the closing zero: "12" is sent as 3 bytes.
            return DdeCreateDataHandle(dde_instance(), text.c_str(), UInt32(text.size() + 1), 0, nullptr, CF_TEXT, 0);
        }
        if (data)
            deliveries.push_back(Delivery{link_key_kind(t->key), link_key_variable(t->key)});
    }
    // Applied once the walk is done: a definition may change what the list holds.
    bool taken = false;
    for (const Delivery &d : deliveries) {
        if (!entity_index_valid(d.variable))
            continue; // the variable is gone: its data go nowhere
        // The call stands before `|| taken` so that it runs for every delivery. With the operands
        // swapped, the first link to accept the text would keep the later ones from getting it.
        taken = (d.kind == kLinkToGraph ? set_graph_points_from_link(d.variable, data)
                                        : deliver_linked_equation(d.variable, data)) ||
                taken;
    }
    return taken ? DDE_DATA_TRUE : nullptr;
}

HDDEDATA take_advise_data(HCONV conversation, UInt32 format, HSZ topic, HSZ item, HDDEDATA data)
{
    if (format != CF_TEXT || !data)
        return nullptr;
    const UInt32 instance = dde_instance();
    CONVINFO info;
    // The buffers start empty, so a failed conversation query leaves an empty service name instead
    // of leftover bytes.
    char service[256] = "", topic_text[256] = "", item_text[256] = "";
    if (DdeQueryConvInfo(conversation, QID_SYNC, &info))
        DdeQueryString(instance, info.hszSvcPartner, service, sizeof service, CP_WINANSI);
    DdeQueryString(instance, topic, topic_text, sizeof topic_text, CP_WINANSI);
    DdeQueryString(instance, item, item_text, sizeof item_text, CP_WINANSI);
    // The first call, without a buffer, only asks for the size. The text then gets one zero byte
    // more than that, so it ends properly even when the partner sent no closing zero: 5 bytes go
    // into a buffer of 6.
    const UInt32 size = DdeGetData(data, nullptr, 0, 0);
    std::vector<char> text(std::size_t(size) + 1, '\0');
    DdeGetData(data, text.data(), size, 0);
    // The result is not used: text that arrives is acknowledged whether or not a link took it.
    exchange_link_data(service, topic_text, item_text, text.data());
    return DDE_DATA_FACK;
}

// Clearing the conversation makes a later remove_link skip the advise stop and the disconnect,
// which would otherwise go to a conversation that has already ended.
void links_partner_disconnected(HCONV conversation)
{
    if (!conversation)
        return;
    for (SInt32 p = list_first(g.list); p != list_end(g.list); p = list_next(p, g.list))
        if (record_at(p)->conversation == conversation)
            record_at(p)->conversation = nullptr;
}

// --- Removing ---

void remove_link(SInt32 position)
{
    if (!list_valid(position, g.list))
        return;
    // A copy, since the slot is gone after list_remove. It carries the ownership of the texts and
    // the column set to free_record at the end.
    Dde_Trans t = *record_at(position);
    list_remove(position, g.list); // out first: the advise stop below serves other links meanwhile
    if (is_client(t) && t.conversation) {
        if (HSZ item = DdeCreateStringHandle(dde_instance(), t.item, CP_WINANSI)) {
            DdeClientTransaction(nullptr, 0, t.conversation, item, CF_TEXT, XTYP_ADVSTOP, kAdviseTimeout, nullptr);
            DdeFreeStringHandle(dde_instance(), item);
        }
        // The record is already out of the list, so only other links count. The conversation ends
        // with the last of them.
        if (!conversation_in_use(t.conversation))
            DdeDisconnect(t.conversation);
    }
    free_record(t);
}

namespace {

// Removes the links that match one by one, looking afresh each time: stopping an advise serves
// the other links, which may add some meanwhile.
template <typename Match> void remove_links_where(Match match)
{
    for (;;) {
        SInt32 found = -1;
        for (SInt32 p = list_first(g.list); p != list_end(g.list); p = list_next(p, g.list))
            if (match(*record_at(p))) {
                found = p;
                break;
            }
        if (found < 0)
            return;
        remove_link(found);
    }
}

} // namespace

void remove_entity_dde_links(SInt32 variable)
{
    // The client test is needed: a table link's key has 0 in its low half, so removing the links
    // of variable 0 would take the table links too.
    remove_links_where([&](const Dde_Trans &t) { return is_client(t) && link_key_variable(t.key) == variable; });
}

void remove_table_links(Handle table)
{
    if (table)
        remove_links_where([&](const Dde_Trans &t) { return !is_client(t) && t.table == table; });
}

// Links go through remove_link so that running advises are stopped and the records' blocks
// released. The list itself is disposed only once it is empty.
void remove_all_links()
{
    remove_links_where([](const Dde_Trans &) { return true; });
    if (g.list)
        list_dispose(g.list);
    g.list = nullptr;
}

// --- Saving and opening ---

namespace {

// Lowest byte first, whatever the machine's own order: 0x00010005 is stored as 05 00 01 00.
// get32_le is the inverse.
void put32_le(UInt8 *at, UInt32 v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = UInt8(v >> (8 * i));
}

UInt32 get32_le(const UInt8 *at) { return UInt32(at[0]) | UInt32(at[1]) << 8 | UInt32(at[2]) << 16 | UInt32(at[3]) << 24; }

constexpr int kKeyOffset = 16;

// For lists that were read but never put in force. Their records have no conversation, so there is
// no advise to stop and the blocks are simply freed.
void free_list(LIST *list)
{
    for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list))
        free_record(*static_cast<Dde_Trans *>(list_item(p, list)));
    list_dispose(list);
}

// A record read from a file: whole texts, a known kind, no conversation; a client link has no
// table. False for one that cannot be kept.
bool settle_read_record(Dde_Trans &t)
{
    t.conversation = nullptr;
    // Must be null before set_record_topic runs, which disposes any stored topic it finds.
    t.stored_topic = nullptr;
    const SInt16 kind = link_key_kind(t.key);
    if (!sound_text(t.service) || !sound_text(t.topic) || !sound_text(t.item))
        return false;
    if (kind != kLinkToEquation && kind != kLinkToGraph && kind != kLinkToTable)
        return false;
    if (kind != kLinkToTable)
        t.table = nullptr;
    char *topic = copy_text(t.topic);
    // The file holds the topic in upper case only, so topic and stored_topic are equal after this.
    // A client link keeps that form; matching ignores case, so partners' data still find it.
    const bool ok = topic && set_record_topic(t, topic);
    if (topic)
        DisposePtr(topic);
    return ok;
}

} // namespace

void write_dde_trans(Stream stream, void *body)
{
    auto *t = static_cast<Dde_Trans *>(body);
    UInt8 raw[kDdeTransStoredSize] = {}; // pointers and the conversation mean nothing in a file
    // Of the raw block only the key carries a value. The objects that follow must be written in
    // the order in which read_dde_trans reads them: service, topic, item, table, columns.
    put32_le(raw + kKeyOffset, UInt32(t->key));
    stream_write_bytes(stream, raw, kDdeTransStoredSize);
    stream_write_object(stream, c_string_write_proc, "C_String", t->service, kStorePointer, false, kCStringVersion);
    stream_write_object(stream, c_string_write_proc, "C_String", t->stored_topic, kStorePointer, false,
                        kCStringVersion);
    stream_write_object(stream, c_string_write_proc, "C_String", t->item, kStorePointer, false, kCStringVersion);
    // A table that no longer exists is written as null, as it is when the stream's caller flag is
    // set, so that the record never drags a dead handle into the file.
    Handle table = !stream_caller_flag(stream) && link_table_exists(t->table) ? t->table : nullptr;
    stream_write_object(stream, write_table_type, "table_type", table, kStoreHandle, false, kTableTypeVersion);
    stream_write_object(stream, set_write_proc, "SET", t->columns, kStorePointer, false, kSetStreamVersion);
}

void read_dde_trans(Stream stream, void *body, SInt32)
{
    // The body is a slot of the list being read. If it were smaller than the record in memory, the
    // assignments below would write past its end, so the record is refused with a stream error.
    if (stream_body_size(stream) < Size(sizeof(Dde_Trans))) {
        stream_set_error(stream, kStreamUnknownObject);
        return;
    }
    auto *t = static_cast<Dde_Trans *>(body);
    UInt8 raw[kDdeTransStoredSize] = {};
    stream_read_bytes(stream, raw, kDdeTransStoredSize);
    t->key = SInt32(get32_le(raw + kKeyOffset));
    t->service = static_cast<char *>(stream_read_object(stream, c_string_read_proc, "C_String", nullptr, kStorePointer, false));
    t->topic = static_cast<char *>(stream_read_object(stream, c_string_read_proc, "C_String", nullptr, kStorePointer, false));
    t->item = static_cast<char *>(stream_read_object(stream, c_string_read_proc, "C_String", nullptr, kStorePointer, false));
    t->table = static_cast<Handle>(stream_read_object(stream, read_table_type, "table_type", nullptr, kStoreHandle, false));
    t->columns = static_cast<SET *>(stream_read_object(stream, set_read_proc, "SET", nullptr, kStorePointer, false));
    t->conversation = nullptr;
    t->stored_topic = nullptr;
}

void install_dde_document_hooks()
{
    Document_Dde_Hooks &h = document_dde_hooks();
    // A function and not a stored pointer, because g.list is created, replaced and set to null
    // while the program runs.
    h.links = [] { return g.list; };
    h.write = write_dde_trans;
    h.read = read_dde_trans;
    h.version = kDdeTransVersion;
    h.stored_size = kDdeTransStoredSize;
    h.native_size = Size(sizeof(Dde_Trans));
    h.take_links = take_read_links;
}

void take_read_links(LIST *links)
{
    // A list still parked here comes from a document that was read but whose links were never put
    // in force.
    if (g.read)
        free_list(g.read);
    g.read = nullptr;
    if (!links)
        return;
    // Records of another size were refused as they were read: such a list is empty.
    if (list_payload_size(links) != SInt32(sizeof(Dde_Trans))) {
        list_dispose(links);
        return;
    }
    for (SInt32 p = list_first(links); p != list_end(links);) {
        // Taken before the record may be removed, since p no longer names a place in the list
        // after that.
        const SInt32 next = list_next(p, links);
        auto *t = static_cast<Dde_Trans *>(list_item(p, links));
        if (!settle_read_record(*t)) {
            // The record's blocks are freed before its slot is removed, while the pointers to them
            // can still be reached.
            free_record(*t);
            list_remove(p, links);
        }
        p = next;
    }
    // Empty lists are not parked, so a non-null g.read holds at least one usable link.
    if (list_is_empty(links)) {
        list_dispose(links);
        return;
    }
    g.read = links;
}

void links_document_opened()
{
    // Taken out of g first, so that this function alone owns the list: it either becomes g.list or
    // is freed. The old document's links are removed before the new ones take their place.
    LIST *read = g.read;
    g.read = nullptr;
    remove_all_links();
    if (!read)
        return;
    if (!dde_available()) {
        free_list(read);
        return;
    }
    g.list = read;
    bool clients = false;
    const std::string topic = document_link_topic();
    for (SInt32 p = list_first(g.list); p != list_end(g.list); p = list_next(p, g.list)) {
        Dde_Trans &t = *record_at(p);
        if (is_client(t)) {
            // Client links are only noted here. Connecting them asks the user and talks to
            // partners, during which the list may change, so it waits until the walk is over.
            clients = true;
            continue;
        }
        // The document may have moved since: its table links are served under its topic now.
        if (link_table_exists(t.table) && publish_table_link(t.item, t.table))
            set_record_topic(t, topic.c_str());
    }
    if (clients)
        reestablish_links();
}

void links_document_closing()
{
    // Covers a document that was read but is closed before its links were put in force.
    if (g.read)
        free_list(g.read);
    g.read = nullptr;
    remove_all_links();
    unregister_document_topic();
}

void reestablish_links()
{
    if (!dde_links_exist())
        return;
    // Positions are gathered before the first conversation starts, because the list may change
    // while partners are being contacted. Each one is checked again before use.
    std::vector<SInt32> clients;
    for (SInt32 p = list_first(g.list); p != list_end(g.list); p = list_next(p, g.list))
        if (is_client(*record_at(p)))
            clients.push_back(p);
    if (clients.empty() || !ask(kReestablishQuestion, {}))
        return;
    for (SInt32 p : clients) {
        if (!list_valid(p, g.list))
            continue;
        // Copied into strings, since the record may move or disappear while the conversation is
        // set up.
        const std::string service = record_at(p)->service, topic = record_at(p)->topic, item = record_at(p)->item;
        // initiate_link_conversation makes the same test, but its null answer would also bring up
        // the question whether to go on. Tested here, a bad name gives one message and the next
        // link follows.
        if (!link_service_valid(service)) {
            tell(kBadServiceName, {service});
            continue;
        }
        HCONV conv = initiate_link_conversation(service.c_str(), topic.c_str(), item.c_str());
        // Checked once more, as the link may have been removed meanwhile. A failed connection
        // stores null, which leaves the link in the document but unconnected.
        if (list_valid(p, g.list))
            record_at(p)->conversation = conv;
        // Answering No leaves the remaining links in the list without a conversation.
        if (!conv && !ask(kCannotEstablish, {service, topic}))
            break;
    }
}

// --- Conversations ---

std::string partner_program(const char *service)
{
    if (!service || !service[0])
        return std::string();
    char chosen[1024] = {};
    GetPrivateProfileString(kProgramsSection, service, "", chosen, sizeof chosen, settings_file().c_str());
    // A program named in the settings file decides the matter: whatever executable_path answers
    // for it is returned, and the desktop entries are not tried.
    if (chosen[0])
        return executable_path(chosen);
    return desktop_entry_program(kServiceEntryKey, service);
}

namespace {

// Starts the partner's program with the topic as its one argument (none when it could be taken
// for an option) and waits a little for the partner to answer; null when it does not.
HCONV start_partner(UInt32 instance, HSZ service, HSZ topic, const char *service_name, const char *topic_name)
{
    const std::string program = partner_program(service_name);
    if (program.empty())
        return nullptr;
    std::vector<std::string> arguments;
    if (topic_name[0] && topic_name[0] != '-')
        arguments.emplace_back(topic_name);
    if (!start_program(program, arguments))
        return nullptr;
    for (int attempt = 0; attempt < kPartnerStartAttempts; ++attempt) {
        // The pause comes before the attempt, because the program has only just been started. The
        // thread is held for up to 30 x 100 ms, besides the time the attempts themselves take.
        std::this_thread::sleep_for(std::chrono::milliseconds(kPartnerStartPause));
        if (HCONV conv = DdeConnect(instance, service, topic, nullptr))
            return conv;
    }
    return nullptr;
}

} // namespace

HCONV initiate_link_conversation(const char *service, const char *topic, const char *item)
{
    const UInt32 instance = dde_instance();
    // These cases answer null without a message; the failures further down are reported to the
    // user.
    if (!instance || !service || !topic || !item)
        return nullptr;
    if (!link_service_valid(service)) {
        tell(kBadServiceName, {service});
        return nullptr;
    }
    HSZ s = DdeCreateStringHandle(instance, service, CP_WINANSI);
    HSZ t = DdeCreateStringHandle(instance, topic, CP_WINANSI);
    HSZ i = DdeCreateStringHandle(instance, item, CP_WINANSI);
    HCONV conv = s && t && i ? DdeConnect(instance, s, t, nullptr) : nullptr;
    // The partner is started only when connecting failed, not when a string handle could not be
    // made, which no started program would cure.
    if (!conv && s && t && i)
        conv = start_partner(instance, s, t, service, topic);
    if (conv && !DdeClientTransaction(nullptr, 0, conv, i, CF_TEXT, XTYP_ADVSTART, kAdviseTimeout, nullptr)) {
        // A partner that refuses the advise would never send anything: no link.
        const UInt32 error = DdeGetLastError(instance);
        // The error was fetched before this call, which could replace it with one of its own.
        DdeDisconnect(conv);
        conv = nullptr;
        tell(kCannotInitiate, {dde_error_name(error)});
    } else if (!conv) {
        // When a string handle is missing no connection was tried, so an invalid-parameter error
        // is reported in place of the last error.
        tell(kCannotInitiate, {dde_error_name(s && t && i ? DdeGetLastError(instance) : DMLERR_INVALIDPARAMETER)});
    }
    // Released on success too: the conversation does not depend on the caller's string handles.
    for (HSZ h : {s, t, i})
        if (h)
            DdeFreeStringHandle(instance, h);
    return conv;
}

// --- Paste Link ---

namespace {

bool clipboard_link(std::string *service, std::string *topic, std::string *item)
{
    // Starts empty because GetScrap sizes the handle to the data and answers their length, or a
    // negative code when there are none.
    Handle bytes = NewHandle(0);
    if (!bytes)
        return false;
    SInt32 offset = 0;
    const SInt32 n = GetScrap(bytes, kScrapLink, &offset);
    // Locked because the parser works on the bare pointer, which a moving block would make stale.
    HLock(bytes);
    // n is tested first, so a negative answer is never converted to a huge unsigned length.
    const bool ok = n > 0 && parse_link_block(reinterpret_cast<const UInt8 *>(*bytes), std::size_t(n), service, topic, item);
    HUnlock(bytes);
    DisposeHandle(bytes);
    return ok;
}

void set_radio(DialogPtr dialog, SInt16 item, bool on)
{
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(dialog, item, &type, &h, &box);
    if (h)
        SetControlValue(reinterpret_cast<ControlHandle>(h), on ? 1 : 0);
}

} // namespace

bool paste_special_dialog()
{
    std::string service, topic, item;
    // A link to this program's own service is not offered; the false answer leaves it to an
    // ordinary paste.
    if (!clipboard_link(&service, &topic, &item) || same_link_name(service, kLinkService))
        return false;
    GrafPtr saved;
    GetPort(&saved);
    // From here on each way out has to call end_modal and set the saved port again, including the
    // one where the dialog cannot be loaded.
    begin_modal();
    DialogPtr dialog = GetNewDialog(kPasteSpecialDialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!dialog) {
        end_modal();
        SetPort(saved);
        return false;
    }
    SetDialogDefaultItem(dialog, kPasteSpecialOk);
    SetDialogCancelItem(dialog, kPasteSpecialCancel);
    bool link = false;
    set_radio(dialog, kPasteSpecialPaste, true);
    set_radio(dialog, kPasteSpecialLink, false);
    ShowWindow(dialog);
    SetPort(dialog);
    for (;;) {
        // Reset before each round, so that a ModalDialog that returns without an item is seen as 0
        // and ends the loop like Cancel.
        SInt16 hit = 0;
        ModalDialog(nullptr, &hit);
        if (hit == kPasteSpecialPaste || hit == kPasteSpecialLink) {
            // The two buttons are kept opposite by hand: `link` holds the choice and both controls
            // are set from it.
            link = hit == kPasteSpecialLink;
            set_radio(dialog, kPasteSpecialPaste, !link);
            set_radio(dialog, kPasteSpecialLink, link);
        } else if (hit == kPasteSpecialOk) {
            break;
        } else if (hit == kPasteSpecialCancel || hit == 0) {
            link = false; // Cancel pastes the text
            break;
        }
    }
    DisposeDialog(dialog);
    end_modal();
    SetPort(saved);
    return link;
}

void request_paste_link()
{
    // A flag, not a count: several requests before the loop's next pass lead to one paste.
    g.paste_requested = true;
    post_link_work();
}

void paste_link_if_requested()
{
    if (!g.paste_requested)
        return;
    // Cleared before the paste, which may show alerts. A pass of the loop in that time does not
    // start the same paste again, and a request made meanwhile is kept.
    g.paste_requested = false;
    paste_link_from_clipboard();
}

bool paste_link_from_clipboard()
{
    if (!dde_available())
        return false;
    std::string service, topic, item;
    if (!clipboard_link(&service, &topic, &item))
        return false;
    // The conversation comes first because add_link stores it in the record. When it fails, the
    // user has normally been told already, so nothing more is reported here.
    HCONV conv = initiate_link_conversation(service.c_str(), topic.c_str(), item.c_str());
    if (!conv)
        return false;
    if (add_link(conv, service.c_str(), topic.c_str(), item.c_str()))
        return true;
    // Nothing to link to, or the same link holds already: this conversation is not needed.
    if (HSZ h = DdeCreateStringHandle(dde_instance(), item.c_str(), CP_WINANSI)) {
        // The advise is stopped before the conversation ends, the same order as in remove_link.
        DdeClientTransaction(nullptr, 0, conv, h, CF_TEXT, XTYP_ADVSTOP, kAdviseTimeout, nullptr);
        DdeFreeStringHandle(dde_instance(), h);
    }
    DdeDisconnect(conv);
    return false;
}
