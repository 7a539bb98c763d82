// DDE calls over the link sockets.
//
// Sections: the handle tables; strings and data; formats; conversations and their output;
// serving frames (server side, client side); the pump; the public calls.
#include "toolbox/links/dde.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "toolbox/backend/backend.h"
#include "toolbox/links/link_protocol.h"
#include "toolbox/links/link_sockets.h"
#include "toolbox/scrap/scrap_formats.h"
#include "toolbox/text.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int max_server_peers = 16;                 // of one instance; one more is refused
constexpr int accepts_per_pass = 4;
constexpr std::size_t read_chunk = 64 * 1024;
constexpr std::size_t read_per_pass = 256 * 1024;    // from one peer
constexpr std::size_t output_pause = 2u << 20;       // a peer's frames wait while this much output waits
constexpr std::size_t output_limit = 16u << 20;      // a peer leaving more unread is cut off
// Time for serving frames in one pass. It is checked between frames, so a slow callback can still
// overrun it.
constexpr auto pass_budget = std::chrono::milliseconds(5);
constexpr int connect_answer_ms = 1000;              // for each socket DdeConnect tries
// A partner owing a whole frame (its CONNECT, or the rest of one begun) that sends none for this
// long is dropped, so that idle connections cannot fill the server's places.
constexpr auto stall_limit_default = std::chrono::milliseconds(5000);
std::chrono::milliseconds g_stall_limit = stall_limit_default;
constexpr std::uintptr_t first_handle = 0x10000;     // below: flags such as DDE_FACK, never handles
constexpr UInt32 first_registered_format = 0xC000;

// The position fixes the number: entry i is format i + 1, so TEXT is 1 and DIB is 8. Both
// format_wire_name and format_from_wire depend on this order.
const char *const standard_formats[] = {"TEXT", "BITMAP", "METAFILEPICT", "SYLK", "DIF", "TIFF",
                                        "OEMTEXT", "DIB", "PALETTE", "PENDATA", "RIFF", "WAVE"};

// Indexed by code minus DMLERR_ADVACKTIMEOUT, so the order must follow the numbering of the codes.
const char *const error_names[] = {
    "Advise ack timeout", "Busy", "Data ack timeout", "Dll not initialized", "Dll usage", "Exec ack timeout",
    "Invalid parameter", "Low Memory warning", "Memory error", "Not processed", "No conv established",
    "Poke ack timeout", "Postmsg failed", "Reentrancy", "Server died", "Sys error", "Unadvise ack timeout",
    "Unfound queue id"};

// --- The handle tables ---

struct String_Entry {
    UInt32 instance;
    std::string text; // Mac Roman
    // Starts at 1 for the creator; DdeKeepStringHandle adds one, and the entry goes when
    // release_string brings it to 0.
    int keepers;
};

struct Data_Entry {
    UInt32 instance;
    UInt32 format;
    // Set by HDATA_APPOWNED: sending such a block as an answer does not free it, so the program
    // can answer with it again.
    bool app_owned;
    std::string item;
    UInt32 size;
    std::unique_ptr<UInt8[]> bytes; // size + 1, the last a zero
};

// One item under advice. On the server it says what DdePostAdvise must push; on the client it
// gives the format in which serve_advdata decodes a push.
struct Advise {
    std::string item;      // Mac Roman
    std::string wire_item; // as the peer spelt it
    UInt32 format;
};

// One end of a link, server or client. A callback can end it at almost any point, so code that
// calls back keeps the id and looks the conversation up again instead of trusting its pointer.
struct Conversation {
    std::uintptr_t id = 0;
    UInt32 instance = 0;
    bool client = false;
    int fd = -1;
    bool connected = false; // the server took the topic
    // Set while close_conversation runs, so that a call made from the disconnect callback does not
    // close the conversation twice.
    bool closing = false;
    bool peer_gone = false; // end of input seen; closed once its frames are served
    Clock::time_point waiting_since{}; // since the last whole frame, or since a frame began
    Frame_Reader in;
    std::string out;
    // Bytes of out before this offset have already been sent; output_waiting counts only those
    // after it.
    std::size_t out_start = 0;
    std::string service, topic; // Mac Roman
    HSZ hsz_service = nullptr, hsz_topic = nullptr;
    std::vector<Advise> advises;
    // A client's transaction: answers still to come, and the newest one once it came.
    int answers_due = 0;
    // awaiting is true only while transact waits; answered is what ends its loop.
    bool awaiting = false, answered = false;
    UInt8 answer_type = 0;
    // The format the client asked for. A DATA answer is decoded by this, not by anything in the
    // answer's own frame.
    UInt32 answer_format = 0;
    std::string answer_item;
    // Belongs to the conversation until DdeClientTransaction takes it; close_conversation frees
    // one that was not taken.
    HDDEDATA answer_data = nullptr;
};

struct Service_Listener {
    std::string service;
    Link_Listener socket;
};

struct Instance {
    PFNCALLBACK callback = nullptr;
    UInt32 flags = 0;
    UInt32 last_error = 0;
    std::vector<Service_Listener> listeners;
};

// Who a poll entry is for: a listener (conversation 0) or a conversation.
struct Poll_Owner {
    std::uintptr_t conversation;
    UInt32 instance;
    std::size_t listener;
};

// The state of the whole process. The maps keep their elements in place while others are added or
// removed, so a pointer to an entry stays good until that entry itself is erased.
struct Links {
    std::map<UInt32, Instance> instances;
    std::map<std::uintptr_t, String_Entry> strings;
    std::map<std::uintptr_t, Data_Entry> data;
    std::map<std::uintptr_t, std::unique_ptr<Conversation>> conversations;
    std::vector<std::string> registered_formats;
    // One counter serves strings, data and conversations, so handles of different kinds never have
    // the same value. Starting at first_handle keeps them apart from flag words.
    std::uintptr_t next_handle = first_handle;
    UInt32 next_instance = 1;
    // Above zero while a program's callback runs. DdeConnect and DdeClientTransaction then refuse
    // with DMLERR_REENTRANCY, and pump_links does nothing.
    int callback_depth = 0;
    // Moves the starting entry of serve_polled on by one each pass, so that the same peer does not
    // use up the time budget first every time.
    std::size_t rotation = 0;
    std::vector<pollfd> poll_set; // kept between passes so that an idle pass allocates nothing
    std::vector<Poll_Owner> owners;
};

Links &links()
{
    static Links state;
    return state;
}

Instance *find_instance(UInt32 id)
{
    auto it = links().instances.find(id);
    return it == links().instances.end() ? nullptr : &it->second;
}

// An unknown instance is ignored, so callers may report an error even after a callback has ended
// the instance.
void set_error(UInt32 instance, UInt32 code)
{
    if (Instance *inst = find_instance(instance))
        inst->last_error = code;
}

std::uintptr_t value_of(const void *handle) { return reinterpret_cast<std::uintptr_t>(handle); }

Conversation *find_conversation(std::uintptr_t id)
{
    auto it = links().conversations.find(id);
    return it == links().conversations.end() ? nullptr : it->second.get();
}

Conversation *find_conversation(HCONV conv) { return find_conversation(value_of(conv)); }

HCONV conv_handle(const Conversation *c) { return reinterpret_cast<HCONV>(c->id); }

// --- Strings and data ---

String_Entry *find_string(HSZ hsz)
{
    auto it = links().strings.find(value_of(hsz));
    return it == links().strings.end() ? nullptr : &it->second;
}

// Makes a new handle with one keeper even when the same text already has one, so equal strings can
// have different handles; DdeCmpStringHandles compares the text.
HSZ make_string(UInt32 instance, std::string_view text)
{
    Links &l = links();
    std::uintptr_t id = l.next_handle++;
    l.strings[id] = String_Entry{instance, std::string(text), 1};
    return reinterpret_cast<HSZ>(id);
}

// Null and unknown handles are ignored. close_conversation relies on this for a conversation that
// never got its topic handle.
void release_string(HSZ hsz)
{
    auto it = links().strings.find(value_of(hsz));
    if (it != links().strings.end() && --it->second.keepers <= 0)
        links().strings.erase(it);
}

std::string string_text(HSZ hsz)
{
    String_Entry *s = find_string(hsz);
    return s ? s->text : std::string();
}

Data_Entry *find_data(HDDEDATA data)
{
    auto it = links().data.find(value_of(data));
    return it == links().data.end() ? nullptr : &it->second;
}

// A block of size bytes and a zero after them; null when memory runs short.
HDDEDATA make_data(UInt32 instance, const void *source, std::size_t size, std::size_t offset, std::string item,
                   UInt32 format, bool app_owned)
{
    if (size > 0xFFFFFFFEu - offset)
        return nullptr;
    std::size_t total = offset + size;
    // The bytes start as zeros, so the gap before offset and the extra last byte need no further
    // work: size 3 at offset 2 allocates 6 bytes, two zeros, the data and a zero.
    std::unique_ptr<UInt8[]> bytes(new (std::nothrow) UInt8[total + 1]());
    if (!bytes)
        return nullptr;
    if (source && size)
        std::copy_n(static_cast<const UInt8 *>(source), size, bytes.get() + offset);
    Links &l = links();
    std::uintptr_t id = l.next_handle++;
    l.data[id] = Data_Entry{instance, format, app_owned, std::move(item), UInt32(total), std::move(bytes)};
    return reinterpret_cast<HDDEDATA>(id);
}

void free_data(HDDEDATA data) { links().data.erase(value_of(data)); }

// A callback's answer as a flag word; 0 for a data handle.
std::uintptr_t answer_flags(HDDEDATA answer)
{
    // The callback returns either a handle or small flags in the same type; values below
    // first_handle are the flags.
    std::uintptr_t v = value_of(answer);
    return v < first_handle ? v : 0;
}

// Compares byte by byte after folding case in Mac Roman, so both texts must already be in that
// encoding, not UTF-8.
bool same_text_nocase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); i++)
        if (upper_mac_roman(UInt8(a[i])) != upper_mac_roman(UInt8(b[i])))
            return false;
    return true;
}

// --- Formats ---

std::string format_wire_name(UInt32 format)
{
    if (format >= 1 && format <= std::size(standard_formats))
        return standard_formats[format - 1];
    const std::vector<std::string> &names = links().registered_formats;
    // Registered formats count up from 0xC000, so 0xC002 is the third name registered. The name
    // travels instead of the number, since the number depends on the order of registration in this
    // process.
    if (format >= first_registered_format && format - first_registered_format < names.size())
        return mac_roman_to_utf8(names[format - first_registered_format]);
    return std::string();
}

// Standard names must match exactly, registered ones in any case. 0 means that this process knows
// no such format, and serve_item refuses the transaction.
UInt32 format_from_wire(std::string_view name)
{
    for (std::size_t i = 0; i < std::size(standard_formats); i++)
        if (name == standard_formats[i])
            return UInt32(i + 1);
    std::string text = utf8_to_mac_roman(name);
    const std::vector<std::string> &names = links().registered_formats;
    for (std::size_t i = 0; i < names.size(); i++)
        if (same_text_nocase(names[i], text))
            return first_registered_format + UInt32(i);
    return 0;
}

bool is_text(UInt32 format) { return format == CF_TEXT; }

// The bytes of data as they travel: TEXT ends at its first zero and goes as UTF-8 with LF line
// ends; other formats go as they are.
std::string wire_bytes(const Data_Entry &d, UInt32 format)
{
    auto begin = reinterpret_cast<const char *>(d.bytes.get());
    std::string_view bytes(begin, d.size);
    if (!is_text(format))
        return std::string(bytes);
    // find gives npos when the text has no zero; the min turns that into the full size.
    return scrap_text_to_utf8(bytes.substr(0, std::min(bytes.find('\0'), bytes.size())));
}

// A data handle of bytes received: TEXT back to Mac Roman with CR line ends and its zero.
HDDEDATA data_from_wire(UInt32 instance, std::string_view bytes, UInt32 format, std::string item)
{
    if (!is_text(format))
        return make_data(instance, bytes.data(), bytes.size(), 0, std::move(item), format, false);
    std::string text = scrap_text_from_utf8(bytes);
    // The extra byte is the zero that ends c_str(), so a TEXT handle's size counts its terminator.
    return make_data(instance, text.c_str(), text.size() + 1, 0, std::move(item), format, false);
}

// --- Conversations and their output ---

// Sends what waits without blocking; false when the socket failed.
bool flush_output(Conversation *c)
{
    while (c->out_start < c->out.size()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error return; without it the process
        // would get SIGPIPE.
        ssize_t n = send(c->fd, c->out.data() + c->out_start, c->out.size() - c->out_start,
                         MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c->out_start += std::size_t(n);
            continue;
        }
        // A full socket buffer is not a failure: the rest stays in out, and poll_links asks for
        // POLLOUT while any is left.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            break;
        return false;
    }
    if (c->out_start == c->out.size()) {
        c->out.clear();
        c->out_start = 0;
    } else if (c->out_start > (1u << 20)) {
        // The sent part is cut off only once it passes 1 MiB, so that a slow peer does not cause
        // the remaining bytes to be moved after each small send.
        c->out.erase(0, c->out_start);
        c->out_start = 0;
    }
    return true;
}

std::size_t output_waiting(const Conversation *c) { return c->out.size() - c->out_start; }

HDDEDATA call_back(UInt32 instance, UInt32 type, UInt32 format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                   std::uintptr_t data1, std::uintptr_t data2)
{
    Instance *inst = find_instance(instance);
    if (!inst || !inst->callback)
        return nullptr;
    // Copied out first because the callback may end its own instance, which destroys inst. After
    // the call only the depth count is touched.
    PFNCALLBACK callback = inst->callback;
    links().callback_depth++;
    HDDEDATA answer = callback(type, format, conv, hsz1, hsz2, data, data1, data2);
    links().callback_depth--;
    return answer;
}

// Ends the conversation: closes its socket (after a BYE when we are the one leaving) and, when
// the partner ended it, tells the callback.
void close_conversation(std::uintptr_t id, bool say_bye, bool tell_callback)
{
    Conversation *c = find_conversation(id);
    if (!c || c->closing)
        return;
    // Set before the callback runs, so a DdeDisconnect made from inside it returns at once and a
    // nested close does nothing.
    c->closing = true;
    if (c->fd >= 0) {
        // The BYE gets a single attempt that does not block; whatever the socket does not take
        // then is lost when it is closed.
        if (say_bye && append_link_frame(c->out, link_bye))
            flush_output(c);
        close(c->fd);
        c->fd = -1;
    }
    Instance *inst = find_instance(c->instance);
    // Only a conversation whose CONNECT was accepted is reported, so a refused or stalled newcomer
    // leaves without an XTYP_DISCONNECT.
    if (tell_callback && c->connected && inst && !(inst->flags & CBF_SKIP_DISCONNECTS))
        call_back(c->instance, XTYP_DISCONNECT, 0, conv_handle(c), nullptr, nullptr, nullptr, 0, 0);
    c = find_conversation(id); // the callback may have ended the instance
    if (!c)
        return;
    // Released after the callback, so that during XTYP_DISCONNECT the program can still ask for
    // the service and topic through the conversation handle.
    release_string(c->hsz_service);
    release_string(c->hsz_topic);
    if (c->answer_data)
        free_data(c->answer_data);
    links().conversations.erase(id);
}

// Queues a frame for the peer and sends what it can. A peer that leaves too much unread is cut
// off. False when the message could not be built (a string or the body too long).
bool send_frame(Conversation *c, const Link_Fields &message)
{
    if (c->fd < 0 || c->closing)
        return false;
    if (!append_link_frame(c->out, message))
        return false;
    // A failed or overfull peer is only marked here, not closed, so the caller's pointer stays
    // good; serve_conversation closes it in a later step. The result is still true because the
    // message itself was valid.
    if (!flush_output(c) || output_waiting(c) > output_limit)
        c->peer_gone = true;
    return true;
}

void send_simple(Conversation *c, UInt8 type)
{
    Link_Fields message;
    message.type = type;
    send_frame(c, message);
}

Conversation *new_conversation(UInt32 instance, bool client, int fd)
{
    Links &l = links();
    auto c = std::make_unique<Conversation>();
    c->id = l.next_handle++;
    c->instance = instance;
    c->client = client;
    c->fd = fd;
    // Starts the stall clock at once, so that a peer which connects and never sends its CONNECT is
    // dropped.
    c->waiting_since = Clock::now();
    Conversation *raw = c.get();
    l.conversations[raw->id] = std::move(c);
    return raw;
}

// Counts peers that have not yet sent CONNECT as well, so these take up places under
// max_server_peers.
int server_peers(UInt32 instance)
{
    int n = 0;
    for (auto &[id, c] : links().conversations)
        if (!c->client && c->instance == instance)
            n++;
    return n;
}

// The pointer goes into the advises vector, so adding or removing an advise makes it stale.
Advise *find_advise(Conversation *c, std::string_view item)
{
    for (Advise &a : c->advises)
        if (same_text_nocase(a.item, item))
            return &a;
    return nullptr;
}

// --- Serving frames: the server side ---

// Sends the data that a callback answered (or NACK when none), then frees it unless it is the
// program's to keep.
void send_answer_data(Conversation *c, UInt8 type, std::string_view wire_item, HDDEDATA answer, UInt32 format)
{
    Data_Entry *d = find_data(answer);
    bool sent = false;
    // A null answer or a flag word is not in the data table, so it counts here as no data.
    if (d) {
        std::string bytes = wire_bytes(*d, format);
        Link_Fields message;
        message.type = type;
        message.name = wire_item;
        message.bytes = bytes;
        sent = send_frame(c, message);
        if (!d->app_owned)
            free_data(answer);
    }
    // Only DATA answers a waiting client, which must hear something. A push that could not be sent
    // is dropped quietly, since the client awaits none.
    if (!sent && type == link_data)
        send_simple(c, link_nack);
}

void serve_connect(Conversation *c, const Link_Fields &f)
{
    Instance *inst = find_instance(c->instance);
    // A second CONNECT on a link already connected is refused, so its topic stays fixed.
    if (c->connected || !inst || (inst->flags & CBF_FAIL_CONNECTIONS)) {
        send_simple(c, link_nack);
        return;
    }
    std::uintptr_t id = c->id;
    UInt32 instance = c->instance;
    std::string topic = utf8_to_mac_roman(f.name);
    HSZ hsz_topic = make_string(instance, topic);
    // The conversation handle is null here because the topic is not yet accepted. The program gets
    // the handle with XTYP_CONNECT_CONFIRM.
    HDDEDATA answer = call_back(instance, XTYP_CONNECT, 0, nullptr, hsz_topic, c->hsz_service, nullptr, 0, 0);
    c = find_conversation(id);
    // The callback may have closed this conversation. The topic handle is not yet attached to it,
    // so it has to be released here on both ways out.
    if (!c || !answer) {
        release_string(hsz_topic);
        if (c)
            send_simple(c, link_nack);
        return;
    }
    c->connected = true;
    c->topic = topic;
    c->hsz_topic = hsz_topic;
    // The ACK is queued before the confirm callback runs, so frames sent from inside that callback
    // reach the client after it.
    send_simple(c, link_ack);
    inst = find_instance(instance);
    if (inst && !(inst->flags & CBF_SKIP_CONNECT_CONFIRMS))
        call_back(instance, XTYP_CONNECT_CONFIRM, 0, conv_handle(c), c->hsz_topic, c->hsz_service, nullptr, 0, 0);
}

// The callback for an item transaction, with the item as a string handle for its time.
HDDEDATA call_for_item(Conversation *c, UInt32 type, UInt32 format, std::string_view item, HDDEDATA data)
{
    // The item handle lives only for the callback; a program that wants it longer must call
    // DdeKeepStringHandle.
    HSZ hsz_item = make_string(c->instance, item);
    HDDEDATA answer = call_back(c->instance, type, format, conv_handle(c), c->hsz_topic, hsz_item, data, 0, 0);
    release_string(hsz_item);
    return answer;
}

void serve_item(Conversation *c, const Link_Fields &f)
{
    Instance *inst = find_instance(c->instance);
    std::uintptr_t id = c->id;
    std::string item = utf8_to_mac_roman(f.name);
    // An ADVSTOP needs no format: the one agreed when the advise began is used, so 0 is not a
    // reason to refuse it below.
    UInt32 format = f.type == link_advstop ? 0 : format_from_wire(f.format);
    UInt32 fail = 0;
    if (f.type == link_request)
        fail = CBF_FAIL_REQUESTS;
    else if (f.type == link_advstart)
        fail = CBF_FAIL_ADVISES;
    else if (f.type == link_poke)
        fail = CBF_FAIL_POKES;
    // A transaction is refused without asking the program when there is no accepted topic, its
    // flags turn this kind away, or the format is unknown.
    if (!inst || !c->connected || (inst->flags & fail) || (f.type != link_advstop && !format)) {
        send_simple(c, link_nack);
        return;
    }
    switch (f.type) {
    case link_request: {
        HDDEDATA answer = call_for_item(c, XTYP_REQUEST, format, item, nullptr);
        // If the callback ended the conversation, nobody is left to send to, but the answer must
        // still be freed unless the program owns it.
        if ((c = find_conversation(id)))
            send_answer_data(c, link_data, f.name, answer, format);
        else if (Data_Entry *d = find_data(answer); d && !d->app_owned)
            free_data(answer);
        return;
    }
    case link_advstart: {
        HDDEDATA answer = call_for_item(c, XTYP_ADVSTART, format, item, nullptr);
        if (!(c = find_conversation(id)))
            return;
        if (!answer) {
            send_simple(c, link_nack);
            return;
        }
        // A second ADVSTART for an item replaces the first, in any case of letters, so a
        // conversation has at most one advise per item and one format for it.
        if (Advise *a = find_advise(c, item))
            *a = Advise{item, std::string(f.name), format};
        else
            c->advises.push_back(Advise{item, std::string(f.name), format});
        send_simple(c, link_ack);
        return;
    }
    case link_advstop: {
        if (Advise *a = find_advise(c, item)) {
            // Copied before the erase, which leaves the pointer a useless. The advise is removed
            // before the callback so that a DdePostAdvise made there no longer pushes this item.
            UInt32 was = a->format;
            c->advises.erase(c->advises.begin() + (a - c->advises.data()));
            call_for_item(c, XTYP_ADVSTOP, was, item, nullptr);
            if (!(c = find_conversation(id)))
                return;
        }
        // Stopping an item that was not under advice is acknowledged too, without calling the
        // program.
        send_simple(c, link_ack);
        return;
    }
    case link_poke: {
        HDDEDATA data = data_from_wire(c->instance, f.bytes, format, item);
        HDDEDATA answer = data ? call_for_item(c, XTYP_POKE, format, item, data) : nullptr;
        // Poked data belongs to this function and goes as soon as the callback returns, so the
        // program must copy what it wants to keep.
        free_data(data);
        if ((c = find_conversation(id)))
            send_simple(c, (answer_flags(answer) & DDE_FACK) ? link_ack : link_nack);
        return;
    }
    default:
        send_simple(c, link_nack);
    }
}

void serve_execute(Conversation *c, const Link_Fields &f)
{
    Instance *inst = find_instance(c->instance);
    if (!inst || !c->connected || (inst->flags & CBF_FAIL_EXECUTES)) {
        send_simple(c, link_nack);
        return;
    }
    std::uintptr_t id = c->id;
    // A command travels as TEXT whatever the frame says, so the program gets Mac Roman with a zero
    // at its end.
    HDDEDATA data = data_from_wire(c->instance, f.bytes, CF_TEXT, std::string());
    HDDEDATA answer = data ? call_back(c->instance, XTYP_EXECUTE, 0, conv_handle(c), c->hsz_topic, nullptr, data, 0, 0)
                           : nullptr;
    free_data(data);
    if ((c = find_conversation(id)))
        send_simple(c, (answer_flags(answer) & DDE_FACK) ? link_ack : link_nack);
}

void serve_server_frame(Conversation *c, const Link_Fields &f)
{
    switch (f.type) {
    case link_connect:
        serve_connect(c, f);
        return;
    case link_request:
    case link_advstart:
    case link_advstop:
    case link_poke:
        serve_item(c, f);
        return;
    case link_execute:
        serve_execute(c, f);
        return;
    case link_ack:
    case link_nack:
        return; // a push taken or refused: nothing more to do
    case link_bye:
        // No BYE goes back to a peer that has just sent one; the program is told through the
        // callback.
        close_conversation(c->id, false, true);
        return;
    default:
        send_simple(c, link_nack); // DATA and ADVDATA go only to clients
    }
}

// --- Serving frames: the client side ---

void serve_advdata(Conversation *c, const Link_Fields &f)
{
    std::uintptr_t id = c->id;
    std::string item = utf8_to_mac_roman(f.name);
    Advise *a = find_advise(c, item);
    // The format comes from the advise agreed at ADVSTART. A push for an item no longer under
    // advice yields no data and is refused.
    HDDEDATA data = a ? data_from_wire(c->instance, f.bytes, a->format, item) : nullptr;
    if (!data) {
        send_simple(c, link_nack);
        return;
    }
    HDDEDATA answer = call_for_item(c, XTYP_ADVDATA, a->format, item, data);
    free_data(data);
    if ((c = find_conversation(id)))
        send_simple(c, (answer_flags(answer) & DDE_FACK) ? link_ack : link_nack);
}

void serve_client_frame(Conversation *c, const Link_Fields &f)
{
    switch (f.type) {
    case link_ack:
    case link_nack:
    case link_data:
        // Answers come in order: only the answer to the newest transaction is kept, and only
        // while it is awaited.
        if (c->answers_due == 0)
            return;
        // Counting keeps late answers apart from the current one. If request A timed out and B was
        // then sent, two answers are due: A's brings the count to 1 and is dropped, B's brings it
        // to 0 and is kept.
        if (--c->answers_due > 0 || !c->awaiting)
            return;
        c->answered = true;
        c->answer_type = f.type;
        if (f.type == link_data) {
            c->answer_data = data_from_wire(c->instance, f.bytes, c->answer_format, c->answer_item);
            // When memory is too short for the data, the answer turns into a refusal, so that
            // transact never reports DATA without a handle.
            if (!c->answer_data)
                c->answer_type = link_nack;
        }
        return;
    case link_advdata:
        serve_advdata(c, f);
        return;
    case link_bye:
        close_conversation(c->id, false, true);
        return;
    default:
        send_simple(c, link_nack); // requests go only to servers
    }
}

// Takes one frame from the peer: a malformed or oversized one cuts the peer off; an unknown type
// is refused.
void serve_frame(Conversation *c, UInt8 type, std::string_view body)
{
    Link_Fields f;
    switch (parse_link_body(type, body, &f)) {
    case Link_Parse::malformed:
        close_conversation(c->id, false, true);
        return;
    case Link_Parse::unknown:
        send_simple(c, link_nack);
        return;
    case Link_Parse::ok:
        break;
    }
    if (c->client)
        serve_client_frame(c, f);
    else
        serve_server_frame(c, f);
}

// --- The pump ---

// True when the conversation has work without reading more: whole frames it may serve now, or
// the end of its input.
bool work_waits(const Conversation &c)
{
    // The end of input counts even when output is piled up, because the conversation must then be
    // finished and closed.
    return c.peer_gone || (output_waiting(&c) < output_pause && frame_reader_holds_frame(c.in));
}

// Fills the poll set with every listener and conversation and polls it; answers the ready count.
int poll_links(int timeout_ms)
{
    Links &l = links();
    l.poll_set.clear();
    l.owners.clear();
    for (auto &[id, inst] : l.instances)
        for (std::size_t i = 0; i < inst.listeners.size(); i++) {
            l.poll_set.push_back(pollfd{inst.listeners[i].socket.fd, POLLIN, 0});
            l.owners.push_back(Poll_Owner{0, id, i});
        }
    for (auto &[id, c] : l.conversations) {
        if (c->fd < 0)
            continue;
        short events = 0;
        // Asked for only when something waits; an idle socket is nearly always writable and would
        // wake each poll at once.
        if (output_waiting(c.get()))
            events |= POLLOUT;
        // A peer that does not read its answers is not read from either, so its requests back up
        // on its own side of the socket.
        if (output_waiting(c.get()) < output_pause)
            events |= POLLIN;
        // Frames already in the buffer do not make the socket readable, so poll must not sleep
        // while some wait.
        if (work_waits(*c))
            timeout_ms = 0;
        if (!c->client && (!c->connected || c->in.end > c->in.start)) {
            // Awake in time to drop it if it stalls.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c->waiting_since + g_stall_limit -
                                                                              Clock::now()).count() + 1;
            left = std::max<long long>(left, 0);
            // A negative timeout means no limit, so any stall time replaces it. With a limit of
            // 5000 ms and a frame begun 4200 ms ago, a wait of 2000 is cut to 801.
            if (timeout_ms < 0 || left < timeout_ms)
                timeout_ms = int(left);
        }
        l.poll_set.push_back(pollfd{c->fd, events, 0});
        l.owners.push_back(Poll_Owner{id, c->instance, 0});
    }
    // With nothing to watch it returns at once instead of sleeping for the timeout.
    if (l.poll_set.empty())
        return 0;
    int n = poll(l.poll_set.data(), nfds_t(l.poll_set.size()), timeout_ms);
    return n < 0 ? 0 : n;
}

// A server's partner that owes a whole frame and has sent none for the stall limit.
bool stalled(const Conversation &c, Clock::time_point now)
{
    // Owing means that no CONNECT was accepted yet or that unread bytes remain in the buffer. A
    // connected peer with an empty buffer may stay idle as long as it likes.
    const bool owes_frame = !c.connected || c.in.end > c.in.start;
    return !c.client && c.fd >= 0 && !c.closing && owes_frame && now - c.waiting_since > g_stall_limit;
}

void drop_stalled_peers()
{
    const Clock::time_point now = Clock::now();
    // The ids are gathered first because closing erases from the map being walked and may run a
    // callback that closes others.
    std::vector<std::uintptr_t> ids;
    for (auto &[id, c] : links().conversations)
        if (stalled(*c, now))
            ids.push_back(id);
    for (std::uintptr_t id : ids)
        close_conversation(id, false, true);
}

void accept_peers(UInt32 instance, std::size_t listener)
{
    // Newcomers beyond these few stay in the listener's queue, and the next poll reports them
    // again.
    for (int k = 0; k < accepts_per_pass; k++) {
        Instance *inst = find_instance(instance);
        if (!inst || listener >= inst->listeners.size())
            return;
        int fd = -1;
        Accept_Result r = accept_link_peer(inst->listeners[listener].socket.fd, &fd);
        if (r == Accept_Result::none)
            return;
        if (r == Accept_Result::refused)
            continue;
        // At the limit, stalled peers are dropped first to make room; only if that frees no place
        // is the newcomer closed.
        if (server_peers(instance) >= max_server_peers)
            drop_stalled_peers();
        if (server_peers(instance) >= max_server_peers) {
            close(fd);
            continue;
        }
        Conversation *c = new_conversation(instance, false, fd);
        c->service = inst->listeners[listener].service;
        c->hsz_service = make_string(instance, c->service);
    }
}

// Reads what the peer sent, at most read_per_pass; marks the end of its input.
bool read_input(Conversation *c)
{
    bool any = false;
    std::size_t taken = 0;
    // A connected partner's new frame is owed from its first byte on.
    if (c->connected && c->in.end == c->in.start)
        c->waiting_since = Clock::now();
    // Stops after about 256 KiB, four full chunks, so that one busy sender cannot keep the others
    // waiting. What is left stays in the socket for the next pass.
    while (taken < read_per_pass) {
        char *room = frame_reader_room(c->in, read_chunk);
        ssize_t n = recv(c->fd, room, read_chunk, MSG_DONTWAIT);
        if (n > 0) {
            // recv wrote straight into the reader's buffer, so moving end is what hands the bytes
            // to next_link_frame.
            c->in.end += std::size_t(n);
            taken += std::size_t(n);
            any = true;
            continue;
        }
        // n is tested first because errno means nothing after an orderly end of input. The flag
        // closes nothing yet: whole frames already received are still served.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            c->peer_gone = true;
        break;
    }
    return any;
}

// Serves one conversation's waiting frames until the deadline; answers whether it did anything.
bool serve_conversation(std::uintptr_t id, short revents, Clock::time_point deadline, bool *more)
{
    Conversation *c = find_conversation(id);
    if (!c || c->fd < 0)
        return false;
    bool worked = false;
    if ((revents & POLLOUT) && !flush_output(c))
        c->peer_gone = true;
    // A hang-up or error is handled by reading too: recv collects the last bytes and then reports
    // the end, which sets peer_gone.
    if ((revents & (POLLIN | POLLHUP | POLLERR)) && output_waiting(c) < output_pause)
        worked = read_input(c) || worked;
    for (;;) {
        if (output_waiting(c) >= output_pause && !c->peer_gone)
            break; // its answers must go first
        // When time runs out with a whole frame left, more tells the caller to come back soon; a
        // partial frame has to wait for input anyway.
        if (Clock::now() >= deadline) {
            if (frame_reader_holds_frame(c->in))
                *more = true;
            break;
        }
        UInt8 type;
        std::string_view body;
        Frame_Status status = next_link_frame(c->in, &type, &body);
        if (status == Frame_Status::need_more)
            break;
        worked = true;
        if (status == Frame_Status::too_large) {
            close_conversation(id, false, true);
            return true;
        }
        // Each whole frame restarts the stall clock, so a long run of frames is not mistaken for a
        // stall.
        c->waiting_since = Clock::now();
        serve_frame(c, type, body);
        // Serving a frame may run a callback or close the link, so the pointer is fetched again
        // before the next turn.
        if (!(c = find_conversation(id)) || c->fd < 0)
            return true;
    }
    // Closing waits until no whole frame is left. After a break at the deadline the rest is served
    // in a later pass; an incomplete frame at the end is discarded.
    if (c->peer_gone && !frame_reader_holds_frame(c->in)) {
        close_conversation(id, false, true);
        return true;
    }
    return worked;
}

// Serves what the last poll found; *more is set when frames wait for a later pass.
bool serve_polled(Clock::time_point deadline, bool *more)
{
    Links &l = links();
    bool worked = false;
    std::size_t count = l.poll_set.size();
    // With three entries, successive passes start at 0, 1, 2 and then 0 again.
    std::size_t first = count ? l.rotation++ % count : 0;
    for (std::size_t k = 0; k < count; k++) {
        std::size_t i = (first + k) % count;
        short revents = l.poll_set[i].revents;
        const Poll_Owner owner = l.owners[i];
        if (owner.conversation == 0) {
            if (revents & POLLIN) {
                accept_peers(owner.instance, owner.listener);
                worked = true;
            }
            continue;
        }
        Conversation *c = find_conversation(owner.conversation);
        // Serving an earlier entry may have closed this one, so the id is looked up anew. A peer
        // with no events still gets its turn if frames wait in its buffer.
        if (!c || (!revents && !work_waits(*c)))
            continue;
        if (Clock::now() >= deadline) {
            *more = true;
            continue;
        }
        worked = serve_conversation(owner.conversation, revents, deadline, more) || worked;
    }
    return worked;
}

bool pump_pass(int timeout_ms, bool *more)
{
    *more = false;
    Links &l = links();
    // A program with neither links nor services pays almost nothing for being pumped.
    if (l.conversations.empty()) {
        bool listening = false;
        for (auto &[id, inst] : l.instances)
            listening = listening || !inst.listeners.empty();
        if (!listening)
            return false;
    }
    drop_stalled_peers();
    poll_links(timeout_ms);
    // The deadline is counted from after the poll, so time spent sleeping there does not eat into
    // the serving budget.
    return serve_polled(Clock::now() + pass_budget, more);
}

int remaining_ms(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The cast drops fractions, so one is added to avoid waking too early: 12.7 ms gives 13. Less
    // than a whole millisecond counts as run out.
    return left <= 0 ? 0 : int(left) + 1;
}

constexpr int transact_timed_out = 0, transact_ended = -1, transact_unsent = -2;

// Sends a client's frame and serves every link until its answer comes or the time runs out.
// Answers the answer's type, or one of the three above.
int transact(std::uintptr_t id, const Link_Fields &message, UInt32 format, std::string_view item, UInt32 timeout_ms)
{
    Conversation *c = find_conversation(id);
    if (!c || c->fd < 0 || c->closing)
        return transact_ended;
    // False here means that the message could not be built. A socket that fails while sending
    // still gives true, and shows up below as a conversation that ended.
    if (!send_frame(c, message))
        return transact_unsent;
    c->answers_due++;
    c->awaiting = true;
    c->answered = false;
    c->answer_format = format;
    c->answer_item = std::string(item);
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Pumping serves the other links too and may close this one, so it is looked up again on
        // each turn.
        c = find_conversation(id);
        if (!c)
            return transact_ended;
        if (c->answered)
            break;
        int left = remaining_ms(deadline);
        if (left == 0) {
            // answers_due is left as it is: the late answer is still to come, and
            // serve_client_frame must count it off before it keeps a newer one.
            c->awaiting = false;
            return transact_timed_out;
        }
        bool more;
        // Waits at most 50 ms at a time and then looks again at the answer and the deadline.
        // Callbacks for this program's own services can run in here.
        pump_pass(std::min(left, 50), &more);
    }
    c->awaiting = false;
    return c->answer_type;
}

// --- Helpers of the public calls ---

bool string_for_wire(HSZ hsz, std::string *utf8)
{
    String_Entry *s = find_string(hsz);
    if (!s)
        return false;
    *utf8 = mac_roman_to_utf8(s->text);
    // Checked after the conversion, since the UTF-8 form is the one that travels and it can be
    // longer than the Mac Roman text.
    return link_string_valid(*utf8);
}

UInt32 timeout_error(UInt32 type)
{
    switch (type) {
    case XTYP_REQUEST:
        return DMLERR_DATAACKTIMEOUT;
    case XTYP_ADVSTART:
        return DMLERR_ADVACKTIMEOUT;
    case XTYP_ADVSTOP:
        return DMLERR_UNADVACKTIMEOUT;
    case XTYP_POKE:
        return DMLERR_POKEACKTIMEOUT;
    case XTYP_EXECUTE:
        return DMLERR_EXECACKTIMEOUT;
    default:
        return DMLERR_INVALIDPARAMETER;
    }
}

} // namespace

// --- Errors ---

const char *dde_error_name(UInt32 code)
{
    if (code == DMLERR_NO_ERROR)
        return "NoErr";
    if (code >= DMLERR_ADVACKTIMEOUT && code <= DMLERR_UNFOUND_QUEUE_ID)
        return error_names[code - DMLERR_ADVACKTIMEOUT];
    return "???";
}

// --- Instances ---

UInt32 DdeInitialize(UInt32 *instance, PFNCALLBACK callback, UInt32 flags, UInt32)
{
    // The caller must set its variable to 0 first; a nonzero value, as left by an earlier call, is
    // refused. Ids start at 1, so 0 never names an instance.
    if (!instance || *instance != 0 || !callback)
        return DMLERR_INVALIDPARAMETER;
    Links &l = links();
    UInt32 id = l.next_instance++;
    Instance inst;
    inst.callback = callback;
    inst.flags = flags;
    l.instances[id] = std::move(inst);
    add_pump_proc(pump_links);
    *instance = id;
    return DMLERR_NO_ERROR;
}

Boolean DdeUninitialize(UInt32 instance)
{
    Links &l = links();
    Instance *inst = find_instance(instance);
    if (!inst)
        return false;
    // Conversations go first, while the instance still exists, each with a BYE to its partner but
    // no callback to the program that is leaving.
    std::vector<std::uintptr_t> ids;
    for (auto &[id, c] : l.conversations)
        if (c->instance == instance)
            ids.push_back(id);
    for (std::uintptr_t id : ids)
        close_conversation(id, true, false);
    if ((inst = find_instance(instance)))
        for (Service_Listener &listener : inst->listeners)
            stop_listening(listener.socket);
    l.instances.erase(instance);
    // Strings still kept and data owned by the program go too; their handles mean nothing after
    // this.
    std::erase_if(l.strings, [&](const auto &entry) { return entry.second.instance == instance; });
    std::erase_if(l.data, [&](const auto &entry) { return entry.second.instance == instance; });
    if (l.instances.empty())
        remove_pump_proc(pump_links);
    return true;
}

UInt32 DdeGetLastError(UInt32 instance)
{
    Instance *inst = find_instance(instance);
    if (!inst)
        return DMLERR_DLL_NOT_INITIALIZED;
    UInt32 code = inst->last_error;
    // Reading the error clears it, so a second call gives DMLERR_NO_ERROR unless something failed
    // in between.
    inst->last_error = DMLERR_NO_ERROR;
    return code;
}

// --- String handles ---

HSZ DdeCreateStringHandle(UInt32 instance, const char *text, int)
{
    if (!find_instance(instance))
        return nullptr;
    std::size_t n = text ? std::strlen(text) : 0;
    if (n == 0 || n > link_max_string) {
        set_error(instance, DMLERR_INVALIDPARAMETER);
        return nullptr;
    }
    return make_string(instance, std::string_view(text, n));
}

Boolean DdeFreeStringHandle(UInt32 instance, HSZ hsz)
{
    String_Entry *s = find_string(hsz);
    if (!s || s->instance != instance)
        return false;
    // Drops one keeper; the text lasts while others remain.
    release_string(hsz);
    return true;
}

Boolean DdeKeepStringHandle(UInt32 instance, HSZ hsz)
{
    String_Entry *s = find_string(hsz);
    if (!s || s->instance != instance)
        return false;
    s->keepers++;
    return true;
}

UInt32 DdeQueryString(UInt32 instance, HSZ hsz, char *text, UInt32 size, int)
{
    String_Entry *s = find_string(hsz);
    if (!s || s->instance != instance) {
        if (text && size)
            text[0] = 0;
        return 0;
    }
    // Without a buffer the answer is the length, not counting the zero, so a caller needs one byte
    // more than this.
    if (!text)
        return UInt32(s->text.size());
    if (size == 0)
        return 0;
    // Leaves room for the zero: "Sheet" into a buffer of 4 gives "She" and the answer 3.
    std::size_t n = std::min<std::size_t>(s->text.size(), size - 1);
    std::memcpy(text, s->text.data(), n);
    text[n] = 0;
    return UInt32(n);
}

// Orders by upper-cased Mac Roman bytes, and a text that is the start of the other comes first. An
// unknown or null handle counts as an empty string, so two of them compare equal.
int DdeCmpStringHandles(HSZ a, HSZ b)
{
    std::string x = string_text(a), y = string_text(b);
    std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; i++) {
        UInt8 p = upper_mac_roman(UInt8(x[i])), q = upper_mac_roman(UInt8(y[i]));
        if (p != q)
            return p < q ? -1 : 1;
    }
    return x.size() == y.size() ? 0 : x.size() < y.size() ? -1 : 1;
}

// --- Data handles ---

HDDEDATA DdeCreateDataHandle(UInt32 instance, const void *source, UInt32 size, UInt32 offset, HSZ item,
                             UInt32 format, UInt32 command)
{
    if (!find_instance(instance))
        return nullptr;
    // offset leaves zeroed room in front of the source bytes, so the block's size is offset plus
    // size.
    HDDEDATA data = make_data(instance, source, size, offset, string_text(item), format,
                              (command & HDATA_APPOWNED) != 0);
    if (!data)
        set_error(instance, DMLERR_MEMORY_ERROR);
    return data;
}

UInt32 DdeGetData(HDDEDATA data, void *destination, UInt32 max, UInt32 offset)
{
    Data_Entry *d = find_data(data);
    // An offset equal to the size is allowed and gives 0 bytes; one past it is refused, which
    // keeps the subtraction below from wrapping.
    if (!d || offset > d->size)
        return 0;
    UInt32 available = d->size - offset;
    if (!destination)
        return available;
    UInt32 n = std::min(available, max);
    std::memcpy(destination, d->bytes.get() + offset, n);
    return n;
}

UInt8 *DdeAccessData(HDDEDATA data, UInt32 *size)
{
    Data_Entry *d = find_data(data);
    if (!d)
        return nullptr;
    if (size)
        *size = d->size;
    // This is the block itself, not a copy, so the pointer ends with the handle. No lock is taken,
    // which is why DdeUnaccessData only checks the handle.
    return d->bytes.get();
}

Boolean DdeUnaccessData(HDDEDATA data) { return find_data(data) != nullptr; }

Boolean DdeFreeDataHandle(HDDEDATA data)
{
    if (!find_data(data))
        return false;
    free_data(data);
    return true;
}

// --- Formats ---

UInt32 RegisterClipboardFormat(const char *name)
{
    if (!name || !name[0] || std::strlen(name) > link_max_string)
        return 0;
    std::vector<std::string> &names = links().registered_formats;
    // The same name in any case gives the number it already has; names are never removed, so a
    // number stays good for the life of the process.
    for (std::size_t i = 0; i < names.size(); i++)
        if (same_text_nocase(names[i], name))
            return first_registered_format + UInt32(i);
    // At most 0x3FFF names fit: the last one gets 0xFFFE, which keeps the numbers within 16 bits.
    if (names.size() >= 0x3FFF)
        return 0;
    names.push_back(name);
    return first_registered_format + UInt32(names.size() - 1);
}

int GetClipboardFormatName(UInt32 format, char *name, int size)
{
    const std::vector<std::string> &names = links().registered_formats;
    if (!name || size <= 0 || format < first_registered_format || format - first_registered_format >= names.size())
        return 0;
    const std::string &text = names[format - first_registered_format];
    std::size_t n = std::min<std::size_t>(text.size(), std::size_t(size - 1));
    std::memcpy(name, text.data(), n);
    name[n] = 0;
    return int(n);
}

// --- Services ---

HDDEDATA DdeNameService(UInt32 instance, HSZ service, HSZ, UInt32 command)
{
    Instance *inst = find_instance(instance);
    if (!inst)
        return nullptr;
    std::string name = string_text(service);
    if (command & DNS_UNREGISTER) {
        // Runs backwards so that an erase does not shift entries still to be looked at. A null
        // service takes down every service of the instance.
        for (std::size_t i = inst->listeners.size(); i-- > 0;)
            if (!service || same_text_nocase(inst->listeners[i].service, name)) {
                stop_listening(inst->listeners[i].socket);
                inst->listeners.erase(inst->listeners.begin() + long(i));
            }
        return DDE_DATA_TRUE;
    }
    if (!(command & DNS_REGISTER))
        return DDE_DATA_TRUE;
    if (inst->flags & APPCMD_CLIENTONLY) {
        inst->last_error = DMLERR_DLL_USAGE;
        return nullptr;
    }
    if (!link_service_valid(name)) {
        inst->last_error = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    // Names are compared across the instances of this process. Registering again from the same
    // instance succeeds and changes nothing; from another one it is an error.
    for (auto &[id, other] : links().instances)
        for (Service_Listener &listener : other.listeners)
            if (same_text_nocase(listener.service, name)) {
                if (&other == inst)
                    return DDE_DATA_TRUE;
                inst->last_error = DMLERR_DLL_USAGE; // one socket name a process and service
                return nullptr;
            }
    Service_Listener listener;
    listener.service = name;
    // The listener joins the list only once its socket works, so a failure leaves the instance as
    // it was.
    if (!listen_for_service(name, &listener.socket)) {
        inst->last_error = DMLERR_SYS_ERROR;
        return nullptr;
    }
    inst->listeners.push_back(std::move(listener));
    return DDE_DATA_TRUE;
}

// --- Conversations ---

HCONV DdeConnect(UInt32 instance, HSZ service, HSZ topic, void *)
{
    Instance *inst = find_instance(instance);
    if (!inst)
        return nullptr;
    // Waiting for the answer means pumping the links, which could call the program again while its
    // callback is still running.
    if (links().callback_depth > 0) {
        inst->last_error = DMLERR_REENTRANCY;
        return nullptr;
    }
    std::string service_name = string_text(service), topic_wire;
    if (!link_service_valid(service_name) || !string_for_wire(topic, &topic_wire)) {
        inst->last_error = DMLERR_INVALIDPARAMETER;
        return nullptr;
    }
    int folder = open_link_folder();
    if (folder < 0) {
        inst->last_error = DMLERR_SYS_ERROR;
        return nullptr;
    }
    // Several sockets can offer the service, so each is asked in turn until one accepts the topic;
    // with a second for each, a row of silent ones adds up.
    std::vector<std::string> names = service_socket_names(folder, service_name);
    HCONV found = nullptr;
    for (const std::string &name : names) {
        int fd = connect_link_socket(folder, name);
        if (fd < 0)
            continue;
        Conversation *c = new_conversation(instance, true, fd);
        std::uintptr_t id = c->id;
        Link_Fields message;
        message.type = link_connect;
        message.name = topic_wire;
        int answer = transact(id, message, 0, {}, connect_answer_ms);
        c = find_conversation(id);
        // Only an ACK makes the conversation usable. Its string handles are made here, so a failed
        // attempt has none to release.
        if (c && answer == link_ack) {
            c->connected = true;
            c->service = service_name;
            c->topic = string_text(topic);
            c->hsz_service = make_string(instance, c->service);
            c->hsz_topic = make_string(instance, c->topic);
            found = conv_handle(c);
            break;
        }
        // Also fine when the peer has gone and the conversation is already erased: an unknown id
        // is ignored.
        close_conversation(id, true, false);
    }
    close(folder);
    // Goes through set_error, not inst, because callbacks run while waiting may have ended the
    // instance.
    if (!found)
        set_error(instance, DMLERR_NO_CONV_ESTABLISHED);
    return found;
}

Boolean DdeDisconnect(HCONV conv)
{
    Conversation *c = find_conversation(conv);
    if (!c)
        return false;
    // While the partner's departure is being reported the conversation is already closing, so
    // there is nothing left to do and the call still succeeds.
    if (!c->closing)
        close_conversation(c->id, true, false);
    return true;
}

HDDEDATA DdeClientTransaction(const void *data, UInt32 size, HCONV conv, HSZ item, UInt32 format, UInt32 type,
                              UInt32 timeout_ms, UInt32 *result)
{
    if (result)
        *result = 0;
    Conversation *c = find_conversation(conv);
    // Only the client end may start transactions, and only after its CONNECT was accepted. An
    // unknown handle leaves no error behind, since no instance is known for it.
    if (!c || !c->client || c->closing || !c->connected) {
        if (c)
            set_error(c->instance, DMLERR_NO_CONV_ESTABLISHED);
        return nullptr;
    }
    UInt32 instance = c->instance;
    std::uintptr_t id = c->id;
    if (links().callback_depth > 0) {
        set_error(instance, DMLERR_REENTRANCY);
        return nullptr;
    }
    // Removes the modifier bits so that the switch sees the bare transaction kind.
    UInt32 base = type & ~(XTYPF_NODATA | XTYPF_ACKREQ);
    std::string item_wire, format_wire = format_wire_name(format), bytes;
    Link_Fields message;
    switch (base) {
    case XTYP_REQUEST:
        message.type = link_request;
        break;
    case XTYP_ADVSTART:
        message.type = link_advstart;
        break;
    case XTYP_ADVSTOP:
        message.type = link_advstop;
        break;
    case XTYP_POKE:
        message.type = link_poke;
        break;
    case XTYP_EXECUTE:
        message.type = link_execute;
        break;
    default:
        set_error(instance, DMLERR_INVALIDPARAMETER);
        return nullptr;
    }
    // EXECUTE needs neither item nor format, ADVSTOP only an item, and the other three need both.
    bool item_needed = base != XTYP_EXECUTE, format_needed = item_needed && base != XTYP_ADVSTOP;
    // Asynchronous transactions are refused, since transact waits for each answer before it
    // returns.
    if (timeout_ms == TIMEOUT_ASYNC || (item_needed && !string_for_wire(item, &item_wire)) ||
        (format_needed && format_wire.empty())) {
        set_error(instance, DMLERR_INVALIDPARAMETER);
        return nullptr;
    }
    if (base == XTYP_POKE || base == XTYP_EXECUTE) {
        UInt32 data_format = base == XTYP_EXECUTE ? UInt32(CF_TEXT) : format;
        // A null pointer counts as no data whatever the size says.
        std::string_view raw(static_cast<const char *>(data), data ? size : 0);
        if (is_text(data_format))
            bytes = scrap_text_to_utf8(raw.substr(0, std::min(raw.find('\0'), raw.size())));
        else
            bytes = std::string(raw);
    }
    message.name = item_wire;
    message.format = format_wire;
    message.bytes = bytes;
    // The text is copied now because a callback served during the wait could free the item's
    // handle.
    std::string item_text = string_text(item);
    int answer = transact(id, message, format, item_text, timeout_ms);
    c = find_conversation(id);
    if (answer == transact_unsent) {
        set_error(instance, DMLERR_INVALIDPARAMETER);
        return nullptr;
    }
    if (answer == transact_ended || !c) {
        set_error(instance, DMLERR_SERVER_DIED);
        return nullptr;
    }
    if (answer == transact_timed_out) {
        set_error(instance, timeout_error(base));
        return nullptr;
    }
    HDDEDATA got = c->answer_data;
    // Taking the handle out passes ownership to this function; otherwise close_conversation would
    // free data the caller holds.
    c->answer_data = nullptr;
    // A request succeeds only with data and the others only with an ACK, so an answer of the wrong
    // kind counts as not processed.
    bool taken = base == XTYP_REQUEST ? answer == link_data && got : answer == link_ack;
    if (!taken) {
        if (got)
            free_data(got);
        set_error(instance, DMLERR_NOTPROCESSED);
        return nullptr;
    }
    // The client notes the advise only after the server's ACK; serve_advdata refuses pushes for
    // items that are not in this list.
    if (base == XTYP_ADVSTART) {
        if (Advise *a = find_advise(c, item_text))
            a->format = format;
        else
            c->advises.push_back(Advise{item_text, item_wire, format});
    } else if (base == XTYP_ADVSTOP) {
        std::erase_if(c->advises, [&](const Advise &a) { return same_text_nocase(a.item, item_text); });
    }
    if (result)
        *result = DDE_FACK;
    return base == XTYP_REQUEST ? got : DDE_DATA_TRUE;
}

Boolean DdePostAdvise(UInt32 instance, HSZ topic, HSZ item)
{
    if (!find_instance(instance))
        return false;
    std::string topic_text = string_text(topic), item_text = string_text(item);
    struct Push {
        std::uintptr_t conversation;
        std::string item, wire_item;
        UInt32 format;
    };
    // The work is listed before any callback runs, because a callback may close conversations or
    // change the advises being walked here.
    std::vector<Push> pushes;
    for (auto &[id, c] : links().conversations) {
        if (c->client || c->instance != instance || !c->connected || c->closing)
            continue;
        if (topic && !same_text_nocase(c->topic, topic_text))
            continue;
        // A null item matches each advise, just as a null topic above matches each conversation.
        for (const Advise &a : c->advises)
            if (!item || same_text_nocase(a.item, item_text))
                pushes.push_back(Push{id, a.item, a.wire_item, a.format});
    }
    for (std::size_t i = 0; i < pushes.size(); i++) {
        Conversation *c = find_conversation(pushes[i].conversation);
        // An earlier callback in this same loop may have closed the link or ended the advise, so
        // both are checked again.
        if (!c || c->closing || c->fd < 0 || !find_advise(c, pushes[i].item))
            continue;
        std::uintptr_t id = c->id;
        HSZ hsz_item = make_string(instance, pushes[i].item);
        // The number after the null data handle counts the pushes still to follow: for three it
        // runs 2, 1, 0, so the program can tell the last one.
        HDDEDATA answer = call_back(instance, XTYP_ADVREQ, pushes[i].format, conv_handle(c), c->hsz_topic, hsz_item,
                                    nullptr, pushes.size() - i - 1, 0);
        release_string(hsz_item);
        c = find_conversation(id);
        // An answer without data skips this push. If the link has gone, the data is freed here
        // unless the program owns it.
        if (c && find_data(answer)) {
            send_answer_data(c, link_advdata, pushes[i].wire_item, answer, pushes[i].format);
        } else if (Data_Entry *d = find_data(answer); d && !d->app_owned) {
            free_data(answer);
        }
    }
    return true;
}

UInt32 DdeQueryConvInfo(HCONV conv, UInt32, CONVINFO *info)
{
    Conversation *c = find_conversation(conv);
    // The caller must fill in cb first; a smaller record is refused before anything is written to
    // it.
    if (!c || !info || info->cb < sizeof(CONVINFO))
        return 0;
    // The handles are the conversation's own, with no keeper added, so they may go when it closes.
    info->hszSvcPartner = c->hsz_service;
    info->hszServiceReq = c->hsz_service;
    info->hszTopic = c->hsz_topic;
    info->hszItem = nullptr;
    info->wFmt = 0;
    info->wType = 0;
    info->wStatus = UInt16((c->connected ? ST_CONNECTED : 0) | (c->advises.empty() ? 0 : ST_ADVISE) |
                           (c->client ? ST_CLIENT : 0));
    info->wConvst = 0;
    info->wLastError = 0;
    return info->cb;
}

// --- Serving ---

bool pump_links()
{
    if (links().callback_depth > 0)
        return false;
    bool more;
    // True also when frames were left over for lack of time, so the caller knows to pump again
    // without waiting.
    return pump_pass(0, &more) || more;
}

void set_link_stall_limit(int milliseconds)
{
    // Zero or a negative number puts the default back.
    g_stall_limit = milliseconds > 0 ? std::chrono::milliseconds(milliseconds) : stall_limit_default;
}

bool wait_for_link_input(int wait_ms)
{
    // Only waits and serves nothing; a pump must follow.
    if (poll_links(wait_ms) > 0)
        return true;
    // poll_links does not sleep when buffered frames wait, but it may then count no ready socket,
    // so those conversations are looked for here.
    for (auto &[id, c] : links().conversations)
        if (work_waits(*c))
            return true;
    return false;
}
