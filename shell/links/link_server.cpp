// The link server, its registry and the table links.
//
// Sections: the link target; the registry; the System topic; table links; the callback; starting
// and stopping; the "Link" block; paths; work for the loop.
#include "shell/links/link_server.h"

#include "shell/links/client_links.h"
#include "shell/program/event_dispatch.h"
#include "shell/links/link_hooks.h"
#include "shell/documents/open_document.h"
#include "shell/program/shell_utilities.h"
#include "store/document/document_file.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/events/events.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"
#include "toolbox/text.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Answers other programs' DDE conversations from a registry of topics and items, and keeps table
// links supplied with text. A partner connects to a registered topic, and its requests and advises
// reach dde_callback, which finds the item by name and runs its render procedure. Copying a table
// link registers an item under the document's topic and puts the matching block on the clipboard;
// post_table_links later makes advised items render again. All of this shares the one Link_Server
// record, which is reset at start and stop. Alerts and pasted links are put off to an event,
// because a callback must not run them itself.
constexpr EventKind kLinkWorkEvent = app1Evt; // the links' work for the loop, or for a modal dialog's
constexpr SInt16 kRunLabels = 1006;
constexpr SInt16 kPageLabel = 16;        // "Page %d"; must begin with "P"
constexpr SInt16 kMemoryTexts = 3000;
constexpr SInt16 kUntitledName = 2;
constexpr SInt16 kLinkMessages = 4000;
constexpr SInt16 kCannotContinue = 102; // "Cannot continue DDE conversation ( %s )."
// The closing 0 ends the list; dde_register_item reads formats until it meets it.
constexpr UInt16 kTextOnly[] = {CF_TEXT, 0};
constexpr std::size_t kMaxFormatNames = 3;

// The topic is kept as text beside the handle so that dde_unregister_topic can find the
// conversations that hang on a topic.
struct Server_Conversation {
    HCONV conv;
    std::string topic;
};

// instance and available are separate: dde_turn_off clears only the flag, while the instance and
// the registry stay until dde_server_stop releases them.
struct Link_Server {
    UInt32 instance = 0;
    bool available = false;
    HSZ service = nullptr;
    UInt32 link_format = 0;
    std::vector<std::unique_ptr<Dde_Topic>> topics; // newest first
    std::vector<Server_Conversation> partners;       // conversations partners hold with us
    std::vector<std::string> messages;               // for the user, at the loop's next pass
};

Link_Server g;

// Gives the text behind a string handle, at most 255 characters, or an empty string for a null
// handle. Lookups go through this text, so they compare names and not handle values.
std::string hsz_text(HSZ hsz)
{
    char text[256] = "";
    if (hsz)
        DdeQueryString(g.instance, hsz, text, sizeof text, CP_WINANSI);
    return text;
}

HDDEDATA text_data(const std::string &text, HSZ item)
{
    // The size counts the ending zero, which CF_TEXT readers need to find the end of the text.
    return DdeCreateDataHandle(g.instance, text.c_str(), UInt32(text.size() + 1), 0, item, CF_TEXT, 0);
}

std::string joined(const std::vector<std::string> &names)
{
    std::string text;
    for (const std::string &name : names)
        text += (text.empty() ? "" : "\t") + name;
    return text;
}

// The registered item that the strings name; null when the topic or the item is not ours.
Dde_Item *registered_item(HSZ topic, HSZ item) { return dde_find_item(dde_find_topic(topic), item); }

// The topic and item structures do not release their string handles when destroyed, so this must
// run before they are erased and while the instance still exists.
void free_topic(Dde_Topic &topic)
{
    for (auto &item : topic.items)
        if (item->hsz)
            DdeFreeStringHandle(g.instance, item->hsz);
    if (topic.hsz)
        DdeFreeStringHandle(g.instance, topic.hsz);
}

// --- The System topic ---

std::string format_name(UInt32 format)
{
    static const char *const standard[] = {"TEXT", "BITMAP", "METAFILEPICT", "SYLK", "DIF", "TIFF",
                                           "OEMTEXT", "DIB", "PALETTE", "PENDATA", "RIFF", "WAVE"};
    // Standard formats are numbered from 1, so format 1 is standard[0], "TEXT", and 12 is "WAVE".
    // Higher numbers are looked up as registered formats, and the name stays empty if none is
    // found.
    if (format >= 1 && format <= std::size(standard))
        return standard[format - 1];
    char name[256] = "";
    GetClipboardFormatName(format, name, sizeof name);
    return name;
}

// Builds a tab-separated list from the live registry at each request, so nothing needs updating
// when topics come and go. Asked for SysItems, the System topic as set up at start gives
// "Formats", "TopicItemList", "SysItems", "Topics", because new items go to the front.
HDDEDATA render_system_item(UInt32 format, HSZ topic, HSZ item)
{
    if (format != CF_TEXT)
        return nullptr;
    const std::string name = hsz_text(item);
    std::vector<std::string> names;
    if (same_link_name(name, "Topics")) {
        names = dde_topic_names();
    } else if (same_link_name(name, "SysItems") || same_link_name(name, "TopicItemList")) {
        if (Dde_Topic *t = dde_find_topic(topic))
            for (auto &i : t->items)
                names.push_back(i->name);
    } else if (same_link_name(name, "Formats")) {
        // Collects each format once, in the order met, and stops adding at kMaxFormatNames.
        std::vector<UInt16> seen;
        for (auto &t : g.topics)
            for (auto &i : t->items)
                for (UInt16 f : i->formats)
                    if (seen.size() < kMaxFormatNames && std::find(seen.begin(), seen.end(), f) == seen.end())
                        seen.push_back(f);
        for (UInt16 f : seen)
            names.push_back(format_name(f));
    } else {
        return nullptr;
    }
    return text_data(joined(names), item);
}

// --- Table links: parsing an item ---

bool all_digits(std::string_view s)
{
    // Five digits at most keep the value to 99999, so std::stoi cannot overflow. Signs, blanks and
    // empty text are refused.
    return !s.empty() && s.size() <= 5 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Splits "<name>:<first>:<last>" from the right (a name may hold colons).
bool split_table_item(const std::string &item, std::string *name, int *first, int *last)
{
    // Working from the right keeps colons in the name: "Pad: Page 2:0:2" gives the name "Pad: Page
    // 2", first 0 and last 2.
    const std::size_t second = item.rfind(':');
    if (second == std::string::npos || second == 0)
        return false;
    const std::size_t first_colon = item.rfind(':', second - 1);
    if (first_colon == std::string::npos)
        return false;
    const std::string_view a = std::string_view(item).substr(first_colon + 1, second - first_colon - 1);
    const std::string_view b = std::string_view(item).substr(second + 1);
    if (!all_digits(a) || !all_digits(b))
        return false;
    *first = std::stoi(std::string(a));
    *last = std::stoi(std::string(b));
    *name = item.substr(0, first_colon);
    // The outputs are already written when a reversed range is refused, so they count only when
    // the answer is true.
    return *first <= *last;
}

// Columns move down by one: column 1 is bit 0 and column 3 is bit 2.
void set_column(SET *set, int column) { bitset_set(SInt32(column) - 1, set); } // 0 is time: bit -1

// --- Work for the loop ---

void run_link_work(const EventRecord &)
{
    std::vector<std::string> messages;
    // Swapping empties the shared list before the first alert. A message posted while an alert is
    // up then lands in the fresh list, with its own event, and does not disturb this loop.
    messages.swap(g.messages);
    for (const std::string &m : messages)
        show_message_alert(kNoteAlert, m.c_str());
    // Runs at every pass, with or without messages, since post_link_work may have been called for
    // the paste alone.
    paste_link_if_requested();
}

void install_link_services()
{
    // Starts from the services already installed and replaces three of them, so the others survive
    // the write back.
    Shell_Services s = shell_services();
    s.entity_has_dde_link = [](short entity, short key) { return find_entity_dde_link(entity, key); };
    s.document_has_dde_links = [] { return dde_link_count() > 0; };
    s.remove_entity_dde_links = [](short entity) { remove_entity_dde_links(entity); };
    install_shell_services(s);
    shell_extras().post_dde_advise = post_table_links;
    install_dde_document_hooks();
    install_event_handler(kLinkWorkEvent, run_link_work);
}

} // namespace

// --- The registry ---

bool same_link_name(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    // Bytes are widened as UInt8 because Mac Roman letters above 127 would be negative in a signed
    // char.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper_mac_roman(UInt8(a[i])) != upper_mac_roman(UInt8(b[i])))
            return false;
    return true;
}

Dde_Item *dde_register_item(const char *topic_name, const char *item_name, const UInt16 *formats,
                            Dde_Render_Proc render, std::intptr_t value)
{
    // Registration needs the available flag, which is why dde_server_start sets it before adding
    // the System items.
    if (!g.available || !topic_name || !item_name)
        return nullptr;
    Dde_Topic *topic = dde_find_topic(topic_name);
    if (!topic) {
        HSZ hsz = DdeCreateStringHandle(g.instance, topic_name, CP_WINANSI);
        if (!hsz)
            return nullptr;
        auto made = std::make_unique<Dde_Topic>();
        made->name = topic_name;
        made->hsz = hsz;
        topic = made.get();
        // The list owns topics through pointers, so inserting at the front moves only the
        // pointers; the topic address held by each item stays valid.
        g.topics.insert(g.topics.begin(), std::move(made));
    }
    Dde_Item *item = dde_find_item(topic, item_name);
    if (!item) {
        HSZ hsz = DdeCreateStringHandle(g.instance, item_name, CP_WINANSI);
        if (!hsz)
            return nullptr;
        auto made = std::make_unique<Dde_Item>();
        made->name = item_name;
        made->hsz = hsz;
        made->topic = topic;
        item = made.get();
        topic->items.insert(topic->items.begin(), std::move(made));
    }
    // An item found again keeps its name and string handle but takes the new formats, render
    // procedure and value. Publishing the same link twice therefore makes no duplicate, and the
    // later table wins.
    item->formats.clear();
    for (const UInt16 *f = formats; f && *f; ++f)
        item->formats.push_back(*f);
    item->render = render;
    item->value = value;
    return item;
}

Dde_Topic *dde_find_topic(const char *name)
{
    if (!name)
        return nullptr;
    for (auto &t : g.topics)
        if (same_link_name(t->name, name))
            return t.get();
    return nullptr;
}

Dde_Topic *dde_find_topic(HSZ topic) { return topic ? dde_find_topic(hsz_text(topic).c_str()) : nullptr; }

Dde_Item *dde_find_item(Dde_Topic *topic, const char *name)
{
    if (!topic || !name)
        return nullptr;
    for (auto &i : topic->items)
        if (same_link_name(i->name, name))
            return i.get();
    return nullptr;
}

Dde_Item *dde_find_item(Dde_Topic *topic, HSZ item) { return item ? dde_find_item(topic, hsz_text(item).c_str()) : nullptr; }

void dde_unregister_topic(const char *name)
{
    // A null name matches no topic, so the call then does nothing.
    auto it = std::find_if(g.topics.begin(), g.topics.end(),
                           [&](const auto &t) { return name && same_link_name(t->name, name); });
    if (it == g.topics.end())
        return;
    const std::string topic = (*it)->name;
    // The handles are gathered and the records dropped before any conversation is ended, so the
    // partner list is not being walked if a disconnect leads back into code that changes it.
    std::vector<HCONV> ending;
    for (const Server_Conversation &p : g.partners)
        if (same_link_name(p.topic, topic))
            ending.push_back(p.conv);
    std::erase_if(g.partners, [&](const Server_Conversation &p) { return same_link_name(p.topic, topic); });
    for (HCONV conv : ending)
        DdeDisconnect(conv);
    free_topic(**it);
    g.topics.erase(it);
}

std::vector<std::string> dde_topic_names()
{
    std::vector<std::string> names;
    for (auto &t : g.topics)
        names.push_back(t->name);
    return names;
}

// --- Table links ---

std::string table_link_name(Handle table)
{
    std::string name = link_table_pad_name(table);
    SInt16 number, count;
    link_table_page(table, &number, &count);
    // Page 2 of a three-page pad called "Pad" gives "Pad: Page 2"; a single page gives just "Pad".
    // A pad that grows from one page to two thus changes the name its links are matched against.
    if (count > 1)
        name += ": " + fill_placeholders(string_list_text(kRunLabels, kPageLabel), {std::to_string(number)});
    return name;
}

std::string table_link_item(Handle table, int first, int last)
{
    return table_link_name(table) + ":" + std::to_string(first) + ":" + std::to_string(last);
}

SET *table_link_columns(Handle table)
{
    const SInt16 count = link_table_column_count(table);
    if (count <= 0)
        return nullptr;
    // The set starts at -1 to leave room for the time column below column 1's bit 0.
    SET *set = bitset_create(nullptr, -1, count + 1, count + 1);
    if (!set)
        return nullptr;
    for (SInt16 c = 1; c <= count; ++c)
        if (link_table_column_chosen(table, c))
            set_column(set, c);
    if (link_table_shows_time(table))
        set_column(set, 0);
    return set;
}

bool table_link_text(Handle table, const char *item, const SET *columns, std::string *text)
{
    text->clear();
    std::string name;
    int first = 0, last = 0;
    if (!item || !link_table_exists(table) || !split_table_item(item, &name, &first, &last))
        return false;
    const SInt16 count = link_table_column_count(table);
    SET *chosen = bitset_create(nullptr, -1, count + 1, count + 1);
    if (!chosen)
        return false;
    // Both ends are cut to the column count. With 4 columns, "3:9" sends columns 3 and 4, and
    // "6:9" sends column 4 alone. First 0 brings in the time column.
    if (same_link_name(name, table_link_name(table)))
        for (int c = std::min<int>(first, count); c <= std::min<int>(last, count); ++c)
            set_column(chosen, c);
    for (SInt32 b = bitset_first(columns); columns && b != bitset_end(columns); b = bitset_next(b, columns))
        bitset_set(b, chosen);
    if (!bitset_is_empty(chosen))
        *text = link_table_text(table, chosen);
    bitset_dispose(chosen);
    // True means the item was understood, even if no column was chosen and the text is empty;
    // render_table_link tests for that separately.
    return true;
}

bool publish_table_link(const char *item, Handle table)
{
    if (!g.available || !document_is_open() || !item || !*item)
        return false;
    const std::string topic = document_link_topic();
    // The table handle travels in the item's value, where advise_start and render_table_link read
    // it back.
    return dde_register_item(topic.c_str(), item, kTextOnly, render_table_link, reinterpret_cast<std::intptr_t>(table)) !=
           nullptr;
}

bool copy_table_link(const char *item)
{
    Handle table = link_target().kind == kLinkToTable ? link_target().table : nullptr;
    // The item is registered before the block reaches the clipboard, so a partner that pastes at
    // once finds it.
    if (!publish_table_link(item, table))
        return false;
    const std::string block = make_link_block(kLinkService, document_link_topic(), item);
    if (PutScrap(SInt32(block.size()), kScrapLink, block.data()) != noErr)
        return false;
    // advise_start falls back on this when the item carries no table and the current target is not
    // one.
    last_copied_link_target() = link_target();
    return true;
}

HDDEDATA render_table_link(UInt32 format, HSZ topic, HSZ item)
{
    Dde_Item *i = registered_item(topic, item);
    if (!i || format != CF_TEXT)
        return nullptr;
    const Dde_Trans *link = find_table_link(kLinkService, i->topic->name.c_str(), i->name.c_str());
    // An existing link supplies its own table and stored columns. Without one, as in a plain
    // request before any advise, the table comes from the item and the columns from what is chosen
    // in it now.
    Handle table = link ? link->table : reinterpret_cast<Handle>(i->value);
    SET *own = link ? nullptr : table_link_columns(table);
    std::string text;
    const bool answered = table_link_text(table, hsz_text(item).c_str(), link ? link->columns : own, &text);
    // Only the set made here is disposed of; the link's columns belong to the link.
    if (own)
        bitset_dispose(own);
    return answered && !text.empty() ? text_data(text, item) : nullptr;
}

void post_table_links()
{
    if (!g.available)
        return;
    LIST *list = dde_link_list();
    std::vector<Dde_Item *> posted;
    for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list)) {
        // Links of other kinds share this list and are passed over.
        const auto *link = static_cast<const Dde_Trans *>(list_item(p, list));
        if (link_key_kind(link->key) != kLinkToTable)
            continue;
        Dde_Topic *t = dde_find_topic(link->topic);
        Dde_Item *i = dde_find_item(t, link->item);
        // Several partners may advise the same item. One DdePostAdvise covers every advise loop on
        // a topic and item, so each item is posted once. The texts are then fetched through
        // XTYP_ADVREQ, which ends in render_table_link.
        if (!i || std::find(posted.begin(), posted.end(), i) != posted.end())
            continue;
        posted.push_back(i);
        DdePostAdvise(g.instance, t->hsz, i->hsz);
    }
}

std::string document_link_topic()
{
    if (!document_is_open())
        return std::string();
    const std::string &path = open_document().path;
    // A document not saved yet has no path, so its links go under the untitled name.
    if (path.empty())
        return string_list_text(kMemoryTexts, kUntitledName);
    // The resolved path is used so that one file reached by different routes gives the same topic.
    return utf8_to_mac_roman(long_path_name(path));
}

void unregister_document_topic()
{
    // Goes from the end to the front because each call erases its topic: the indexes still to come
    // stay right. Every topic except System goes.
    for (std::size_t i = g.topics.size(); i-- > 0;)
        if (!same_link_name(g.topics[i]->name, kSystemTopic))
            dde_unregister_topic(g.topics[i]->name.c_str());
}

// --- The callback ---

namespace {

HDDEDATA advise_start(HCONV conv, HSZ topic, HSZ item, UInt32 format)
{
    Dde_Item *i = registered_item(topic, item);
    // Only table links may be advised, and only while a document is open to serve them.
    if (!i || i->render != render_table_link || format != CF_TEXT || !document_is_open())
        return nullptr;
    // add_link takes what it attaches to from the shared link target, so the target is switched
    // for that call and put back afterwards. The item's own table comes first, then a current
    // target that is a table, then the last copied one.
    const Link_Target saved = link_target();
    if (i->value)
        link_target() = Link_Target{kLinkToTable, saved.variable, reinterpret_cast<Handle>(i->value)};
    else if (link_target().kind != kLinkToTable)
        link_target() = last_copied_link_target();
    add_link(conv, kLinkService, i->topic->name.c_str(), i->name.c_str());
    link_target() = saved;
    return DDE_DATA_TRUE;
}

HDDEDATA answer_request(HSZ topic, HSZ item, UInt32 format)
{
    Dde_Item *i = registered_item(topic, item);
    if (!i || format != CF_TEXT)
        return nullptr;
    // An empty answer from the render procedure, or an item without one, gives the link list a
    // chance to supply the data.
    HDDEDATA answer = i->render ? i->render(format, topic, item) : nullptr;
    if (!answer)
        answer = exchange_link_data(kLinkService, i->topic->name.c_str(), i->name.c_str(), nullptr);
    return answer;
}

void conversation_failed(HCONV conv, UInt32 code)
{
    if (conv)
        DdeDisconnect(conv);
    links_partner_disconnected(conv);
    std::erase_if(g.partners, [&](const Server_Conversation &p) { return p.conv == conv; });
    // Posted, not shown: this runs inside the callback, and an alert there would start a modal
    // loop in the middle of a DDE transaction.
    post_link_message(fill_placeholders(string_list_text(kLinkMessages, kCannotContinue), {dde_error_name(code)}));
}

} // namespace

HDDEDATA dde_callback(UInt32 type, UInt32 format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data, std::uintptr_t data1,
                      std::uintptr_t)
{
    if (!g.available)
        return nullptr;
    switch (type) {
    case XTYP_CONNECT:
        // A topic must be registered before anyone can connect to it, so the document's path is
        // refused until a table link has been published under it.
        return dde_find_topic(hsz1) ? DDE_DATA_TRUE : nullptr;
    case XTYP_CONNECT_CONFIRM:
        // Recorded only at the confirmation, when the conversation handle exists; XTYP_CONNECT
        // merely asks for permission.
        g.partners.push_back(Server_Conversation{conv, hsz_text(hsz1)});
        return nullptr;
    case XTYP_ADVSTART:
        return advise_start(conv, hsz1, hsz2, format);
    case XTYP_REQUEST:
    // A plain request and the refresh of an advised item take the same way, so both give the same
    // text.
    case XTYP_ADVREQ:
        return answer_request(hsz1, hsz2, format);
    case XTYP_ADVDATA:
        return take_advise_data(conv, format, hsz1, hsz2, data);
    case XTYP_DISCONNECT:
        std::erase_if(g.partners, [&](const Server_Conversation &p) { return p.conv == conv; });
        links_partner_disconnected(conv);
        return nullptr;
    case XTYP_ERROR:
        // The error code sits in the low 16 bits of data1.
        conversation_failed(conv, UInt32(data1 & 0xFFFF));
        return nullptr;
    default:
        return nullptr;
    }
}

// --- Starting and stopping ---

bool dde_server_start()
{
    // With an instance already running nothing is made again; the answer is whether links are on
    // at present.
    if (g.instance)
        return g.available;
    // DdeInitialize treats a nonzero instance as an existing one to change, so the record must be
    // zero here.
    g = Link_Server{};
    g.link_format = RegisterClipboardFormat("Link");
    const UInt32 flags = CBF_FAIL_EXECUTES | CBF_FAIL_POKES | CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS;
    if (DdeInitialize(&g.instance, dde_callback, flags, 0) != DMLERR_NO_ERROR) {
        g.instance = 0;
        return false;
    }
    g.available = true;
    for (const char *item : {"Topics", "SysItems", "TopicItemList", "Formats"})
        dde_register_item(kSystemTopic, item, kTextOnly, render_system_item, 0);
    g.service = DdeCreateStringHandle(g.instance, kLinkService, CP_WINANSI);
    // Without its socket the program still makes links to others.
    DdeNameService(g.instance, g.service, nullptr, DNS_REGISTER);
    install_link_services();
    return true;
}

void dde_server_stop()
{
    // Links go first, while their conversations can still be ended through the instance. This also
    // runs when no instance was ever made.
    remove_all_links();
    if (!g.instance)
        return;
    DdeNameService(g.instance, nullptr, nullptr, DNS_UNREGISTER);
    // String handles belong to the instance, so they are freed before DdeUninitialize.
    for (auto &t : g.topics)
        free_topic(*t);
    g.topics.clear();
    DdeUninitialize(g.instance);
    g = Link_Server{};
    reset_link_target();
    // Takes back the hook set at start, so that a later run does not call into a stopped server.
    shell_extras().post_dde_advise = nullptr;
    reset_document_dde_hooks();
}

bool dde_available() { return g.available; }
void dde_turn_off() { g.available = false; }
// Gives 0 after dde_turn_off too, although the instance itself still exists until the stop.
UInt32 dde_instance() { return g.available ? g.instance : 0; }

// --- The "Link" block ---

std::string make_link_block(const std::string &service, const std::string &topic, const std::string &item)
{
    std::string block;
    // "Quorel", "System" and "Topics" give 22 bytes: three times 6 letters and a zero, then the
    // closing zero.
    for (const std::string *s : {&service, &topic, &item}) {
        block += mac_roman_to_utf8(*s);
        block += '\0';
    }
    block += '\0';
    return block;
}

bool parse_link_block(const UInt8 *bytes, std::size_t size, std::string *service, std::string *topic,
                      std::string *item)
{
    std::size_t at = 0;
    for (std::string *s : {service, topic, item}) {
        // The search stays within size, so a block cut short is refused and never read past its
        // end.
        const void *end = at < size ? std::memchr(bytes + at, 0, size - at) : nullptr;
        if (!end)
            return false;
        const std::size_t n = std::size_t(static_cast<const UInt8 *>(end) - (bytes + at));
        *s = utf8_to_mac_roman(std::string_view(reinterpret_cast<const char *>(bytes + at), n));
        // The length is checked after conversion, so the limit counts Mac Roman characters and not
        // UTF-8 bytes. Texts before a refused one have already been written to the outputs.
        if (s->empty() || s->size() > 255)
            return false;
        at += n + 1;
    }
    return true;
}

// --- Paths ---

std::string long_path_name(const std::string &path)
{
    if (path.empty())
        return std::string();
    std::error_code ec;
    std::filesystem::path real = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    // If the file system cannot resolve the path, it is only tidied as text: "a/../b" becomes "b",
    // and symbolic links stay as they are.
    if (ec)
        return std::filesystem::path(path).lexically_normal().string();
    return real.string();
}

std::string long_file_name(const std::string &path)
{
    // For a symbolic link this is the name of the file it leads to, not the name of the link.
    return std::filesystem::path(long_path_name(path)).filename().string();
}

// --- Work for the loop ---

void post_link_message(const std::string &message)
{
    // The message is stored before the event is posted, so the pass that the event starts finds
    // it. If several wait, the first pass shows them all and later events find the list empty.
    g.messages.push_back(message);
    post_link_work();
}

void post_link_work() { PostEvent(kLinkWorkEvent, 0); }
