// A small link server for testing peers: serves a System topic ("Topics", "SysItems",
// "TopicItemList", "Formats") and a topic "Demo" whose item "Counter" counts up every 50 ms and
// may be advised, under the service named on the command line (QuorelTest when none). Refuses
// pokes and executes. Prints "ready" once it listens; ends on SIGTERM or SIGINT, or after two
// minutes, removing its socket.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <strings.h>

#include "toolbox/links/dde.h"

namespace {

// Runs a small DDE server from one loop. main fills server.topics, registers the service name and
// then alternates between waiting for link input, pumping it and raising server.counter. The DDE
// layer calls callback, which finds topic and item by name and builds the item's text afresh, so
// no text is stored. Each tick posts an advise, which comes back to callback as a request for the
// new value. The signal handler only sets this flag, and the loop tests it once a pass.
volatile std::sig_atomic_t stop_requested = 0;
void on_signal(int) { stop_requested = 1; }

struct Item {
    std::string name;
    std::vector<UInt32> formats;
    bool advisable;
};

struct Topic {
    std::string name;
    std::vector<Item> items; // newest first
};

// Held at file scope because callback gets no pointer of its own through which it could reach the
// tables.
struct Server {
    UInt32 instance = 0;
    std::vector<Topic> topics; // newest first
    long counter = 0;
} server;

// DDE names compare without regard to case, so "counter" finds "Counter".
bool same_name(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

std::string text_of(HSZ hsz)
{
    char text[256];
    DdeQueryString(server.instance, hsz, text, sizeof text, CP_WINANSI);
    return text;
}

// The pointer leads into server.topics and holds only until another topic is inserted.
Topic *find_topic(const std::string &name)
{
    for (Topic &t : server.topics)
        if (same_name(t.name, name.c_str()))
            return &t;
    return nullptr;
}

// Takes a null topic, so callback can pass on the result of a failed find_topic unchecked.
Item *find_item(Topic *topic, const std::string &name)
{
    if (topic)
        for (Item &i : topic->items)
            if (same_name(i.name, name.c_str()))
                return &i;
    return nullptr;
}

void add_item(const char *topic_name, const char *item_name, bool advisable)
{
    Topic *topic = find_topic(topic_name);
    if (!topic) {
        server.topics.insert(server.topics.begin(), Topic{topic_name, {}});
        // Taken after the insertion, since inserting at the front moves the other topics.
        topic = &server.topics.front();
    }
    // Inserting at the front turns the order round: main's four System items are listed as
    // Formats, TopicItemList, SysItems, Topics.
    topic->items.insert(topic->items.begin(), Item{item_name, {CF_TEXT}, advisable});
}

std::string joined(const std::vector<std::string> &names)
{
    std::string text;
    for (const std::string &n : names)
        text += (text.empty() ? "" : "\t") + n;
    return text;
}

// The text of an item of a topic; false when there is none.
bool item_text(Topic *topic, Item *item, std::string *text)
{
    std::vector<std::string> names;
    // System's answers are read from the tables themselves, so an item added by add_item shows up
    // in them without further work.
    if (same_name(topic->name, "System")) {
        if (same_name(item->name, "Topics")) {
            for (const Topic &t : server.topics)
                names.push_back(t.name);
        } else if (same_name(item->name, "SysItems") || same_name(item->name, "TopicItemList")) {
            for (const Item &i : topic->items)
                names.push_back(i.name);
        } else if (same_name(item->name, "Formats")) {
            // Collects at most three distinct formats. With every item offering CF_TEXT alone, the
            // answer is the single word TEXT.
            std::vector<UInt32> seen;
            for (const Topic &t : server.topics)
                for (const Item &i : t.items)
                    for (UInt32 f : i.formats)
                        if (seen.size() < 3 && std::find(seen.begin(), seen.end(), f) == seen.end())
                            seen.push_back(f);
            for (UInt32 f : seen)
                names.push_back(f == CF_TEXT ? "TEXT" : "?");
        } else {
            return false;
        }
        *text = joined(names);
        return true;
    }
    if (same_name(item->name, "Counter")) {
        *text = std::to_string(server.counter);
        return true;
    }
    return false;
}

HDDEDATA callback(UInt32 type, UInt32 format, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA, std::uintptr_t, std::uintptr_t)
{
    // hsz1 is the topic in all the transactions handled here; hsz2 is the item, except in
    // XTYP_CONNECT, where it is the service.
    Topic *topic = find_topic(text_of(hsz1));
    switch (type) {
    case XTYP_CONNECT:
        return topic ? DDE_DATA_TRUE : nullptr;
    case XTYP_ADVSTART: {
        Item *item = find_item(topic, text_of(hsz2));
        // Only an item marked advisable may be linked, so the System items can be requested but
        // not advised.
        return item && item->advisable && format == CF_TEXT ? DDE_DATA_TRUE : nullptr;
    }
    case XTYP_REQUEST:
    case XTYP_ADVREQ: {
        Item *item = find_item(topic, text_of(hsz2));
        std::string text;
        if (!item || format != CF_TEXT || !item_text(topic, item, &text))
            return nullptr;
        // The extra byte sends the terminating zero along: a counter of 42 goes out as three
        // bytes.
        return DdeCreateDataHandle(server.instance, text.c_str(), UInt32(text.size() + 1), 0, hsz2, CF_TEXT, 0);
    }
    default:
        return nullptr;
    }
}

double now_seconds()
{
    // The monotonic clock keeps ticks and the time limit unaffected when the wall clock is set.
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    const char *service_name = argc > 1 ? argv[1] : "QuorelTest";
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);

    UInt32 flags = CBF_FAIL_EXECUTES | CBF_FAIL_POKES | CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS;
    if (DdeInitialize(&server.instance, callback, flags, 0) != DMLERR_NO_ERROR) {
        std::fprintf(stderr, "link_server: cannot start DDE\n");
        return 1;
    }
    for (const char *item : {"Topics", "SysItems", "TopicItemList", "Formats"})
        add_item("System", item, false);
    add_item("Demo", "Counter", true);

    HSZ service = DdeCreateStringHandle(server.instance, service_name, CP_WINANSI);
    if (!service || !DdeNameService(server.instance, service, nullptr, DNS_REGISTER)) {
        std::fprintf(stderr, "link_server: cannot serve \"%s\" (%s)\n", service_name,
                     dde_error_name(DdeGetLastError(server.instance)));
        DdeUninitialize(server.instance);
        return 1;
    }
    std::printf("ready\n");
    // A piped stdout is buffered, so without the flush a waiting parent would not see the line
    // until exit.
    std::fflush(stdout);

    HSZ demo = DdeCreateStringHandle(server.instance, "Demo", CP_WINANSI);
    HSZ counter = DdeCreateStringHandle(server.instance, "Counter", CP_WINANSI);
    double start = now_seconds(), next_tick = start + 0.05;
    while (!stop_requested && now_seconds() - start < 120) {
        double left = next_tick - now_seconds();
        if (left > 0)
            wait_for_link_input(int(left * 1000) + 1);
        pump_links();
        if (now_seconds() >= next_tick) {
            server.counter++;
            DdePostAdvise(server.instance, demo, counter);
            // Steps from the planned time, not from now, so a late pass does not slow the count;
            // missed ticks are made up one a pass.
            next_tick += 0.05;
        }
    }
    DdeUninitialize(server.instance);
    return 0;
}
