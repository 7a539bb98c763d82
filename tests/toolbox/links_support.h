// Shared by the link tests: a private links folder for each test (XDG_RUNTIME_DIR pointed at a
// fresh folder under TEST_TMPDIR), a server instance with a small registry, a client instance
// whose callback records what reaches it, and a raw peer that speaks frames by hand.
#pragma once

#include <string>
#include <vector>

#include "toolbox/links/dde.h"
#include "toolbox/links/link_protocol.h"

// The links folder for one test; restores the environment when it goes.
struct Link_Folder {
    std::string root;   // what XDG_RUNTIME_DIR names
    std::string folder; // root + "/quorel-links"
    std::string saved;
    bool had = false;
    Link_Folder();
    ~Link_Folder();
};

// What one callback saw.
struct Link_Call {
    UInt32 type;
    UInt32 format;
    std::string s1, s2; // the texts of hsz1 and hsz2
    std::string data;   // the data's bytes as the callback got them (its size)
    bool zero_after;    // a zero byte followed the data
};

// The test server: service "LinkTest", topics "System" (item "Topics") and "Demo" (items
// "Counter", "Greeting" and "Big"), every item in TEXT. Requests answer the item's text; Counter
// may be advised.
struct Link_Server {
    UInt32 instance = 0;
    std::vector<Link_Call> calls;
    std::string counter = "1";
    std::string greeting = "Caf\x8E\rOK"; // Mac Roman, CR line end
    std::string big;
    int request_pause_us = 0;      // each request takes this long
    bool fail_pokes_and_executes = true;
};
extern Link_Server *the_server;
extern UInt32 client_instance; // the instance whose calls record_client_callback records
extern std::vector<Link_Call> client_calls;

// Makes the server instance and registers the service; false when that failed.
bool start_link_server(Link_Server &server, UInt32 flags);
void stop_link_server(Link_Server &server);
HDDEDATA record_client_callback(UInt32 type, UInt32 format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                std::uintptr_t data1, std::uintptr_t data2);
bool saw(const std::vector<Link_Call> &calls, UInt32 type);

// Pumps the links until the condition holds or two seconds pass.
template <typename Condition> bool pump_until(Condition condition)
{
    for (int i = 0; i < 2000; i++) {
        pump_links();
        if (condition())
            return true;
        wait_for_link_input(1);
    }
    return false;
}

std::string link_string(const std::string &s);               // 16-bit length and the bytes
std::string link_frame(UInt8 type, const std::string &body);  // type, 32-bit length, body

// A peer that talks to the server's socket by hand, pumping the server while it waits.
struct Raw_Peer {
    int fd = -1;
    Frame_Reader in;
    explicit Raw_Peer(const std::string &socket_path);
    ~Raw_Peer();
    bool send(const std::string &bytes);
    // The next frame (type and body); type 0 at end of stream, -1 when nothing came in time.
    int next(std::string *body = nullptr, int wait_ms = 2000);
    int call(const std::string &bytes, std::string *body = nullptr); // send, then next
    bool closed_by_server(int wait_ms = 2000);                      // end of stream seen
};

std::string server_socket_path(); // the test server's socket in the test's folder
