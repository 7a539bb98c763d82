// The link tests' folder, test server, recording client and raw peer.
#include "links_support.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "toolbox/links/link_sockets.h"

// The callback finds its Link_Server through this pointer, so one server can be served at a time.
// It keeps its value after stop_link_server.
Link_Server *the_server = nullptr;
UInt32 client_instance = 0;
std::vector<Link_Call> client_calls;

// --- The folder ---

Link_Folder::Link_Folder()
{
    const char *tmp = std::getenv("TEST_TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp/") + "links_XXXXXX";
    // mkdtemp writes the chosen name over the six X's, so it needs a writable copy that ends in a
    // zero byte.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    root = mkdtemp(buffer.data()) ? buffer.data() : "";
    folder = root + "/quorel-links";
    // The old value is copied before setenv, which may invalidate the pointer getenv returned. The
    // had flag tells an unset variable from an empty one, so the destructor can restore either.
    if (const char *was = std::getenv("XDG_RUNTIME_DIR")) {
        had = true;
        saved = was;
    }
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    client_calls.clear();
}

Link_Folder::~Link_Folder()
{
    if (had)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    // The overload with an error code reports failure without throwing, as a destructor must not
    // let an exception out.
    std::filesystem::remove_all(root, ec);
}

// --- Callbacks ---

namespace {

std::string text_of(UInt32 instance, HSZ hsz)
{
    char text[256];
    DdeQueryString(instance, hsz, text, sizeof text, CP_WINANSI);
    return text;
}

// Copies the names and bytes out, so the record stays readable after the callback returns. When
// there is no data to access, data stays empty and zero_after false.
Link_Call record(UInt32 instance, UInt32 type, UInt32 format, HSZ hsz1, HSZ hsz2, HDDEDATA data)
{
    Link_Call call{type, format, text_of(instance, hsz1), text_of(instance, hsz2), {}, false};
    UInt32 size = 0;
    if (UInt8 *bytes = DdeAccessData(data, &size)) {
        call.data.assign(reinterpret_cast<char *>(bytes), size);
        // Looks at the byte just past the reported size, which is not part of call.data.
        call.zero_after = bytes[size] == 0;
    }
    return call;
}

HDDEDATA text_data(UInt32 instance, const std::string &text, HSZ item)
{
    // The size counts the terminating zero: the counter "1" goes out as 2 bytes.
    return DdeCreateDataHandle(instance, text.c_str(), UInt32(text.size() + 1), 0, item, CF_TEXT, 0);
}

HDDEDATA server_callback(UInt32 type, UInt32 format, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA data, std::uintptr_t,
                         std::uintptr_t)
{
    Link_Server &s = *the_server;
    Link_Call call = record(s.instance, type, format, hsz1, hsz2, data);
    // Recorded before any answer is chosen, so refused calls show up in the list too.
    s.calls.push_back(call);
    // Names compare without case, as topic and item names do.
    auto is = [](const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; };
    bool system = is(call.s1, "System"), demo = is(call.s1, "Demo");
    switch (type) {
    case XTYP_CONNECT:
        return system || demo ? DDE_DATA_TRUE : nullptr;
    case XTYP_REQUEST:
    case XTYP_ADVREQ:
        // The sleep holds up the thread that runs the callback, for advise updates as well as for
        // requests.
        if (s.request_pause_us)
            std::this_thread::sleep_for(std::chrono::microseconds(s.request_pause_us));
        if (format != CF_TEXT)
            return nullptr;
        if (system && is(call.s2, "Topics"))
            return text_data(s.instance, "Demo\tSystem", hsz2);
        if (demo && is(call.s2, "Counter"))
            return text_data(s.instance, s.counter, hsz2);
        if (demo && is(call.s2, "Greeting"))
            return text_data(s.instance, s.greeting, hsz2);
        if (demo && is(call.s2, "Big"))
            return text_data(s.instance, s.big, hsz2);
        return nullptr;
    case XTYP_ADVSTART:
        return demo && is(call.s2, "Counter") ? DDE_DATA_TRUE : nullptr;
    case XTYP_POKE:
    case XTYP_EXECUTE:
        // Acknowledged whatever the topic or item. With the CBF_FAIL flags set in
        // start_link_server, these calls are refused before they get here.
        return DDE_DATA_FACK;
    default:
        return nullptr;
    }
}

} // namespace

// The names are read through client_instance, so a test must set it before callbacks arrive. Only
// advise data is acknowledged; other types get null.
HDDEDATA record_client_callback(UInt32 type, UInt32 format, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                std::uintptr_t, std::uintptr_t)
{
    client_calls.push_back(record(client_instance, type, format, hsz1, hsz2, data));
    return type == XTYP_ADVDATA ? DDE_DATA_FACK : nullptr;
}

bool saw(const std::vector<Link_Call> &calls, UInt32 type)
{
    for (const Link_Call &c : calls)
        if (c.type == type)
            return true;
    return false;
}

bool start_link_server(Link_Server &server, UInt32 flags)
{
    // Set before DdeInitialize, since the callback dereferences it without a check.
    the_server = &server;
    if (server.fail_pokes_and_executes)
        flags |= CBF_FAIL_POKES | CBF_FAIL_EXECUTES;
    if (DdeInitialize(&server.instance, server_callback, flags, 0) != DMLERR_NO_ERROR)
        return false;
    HSZ service = DdeCreateStringHandle(server.instance, "LinkTest", CP_WINANSI);
    bool ok = DdeNameService(server.instance, service, nullptr, DNS_REGISTER) != nullptr;
    DdeFreeStringHandle(server.instance, service);
    // When registering fails the instance still exists, so stop_link_server is needed after a
    // false result too.
    return ok;
}

void stop_link_server(Link_Server &server)
{
    // Zeroing the instance makes a second stop, or one after a failed initialize, do nothing.
    if (server.instance)
        DdeUninitialize(server.instance);
    server.instance = 0;
}

// --- Frames by hand ---

std::string link_string(const std::string &s) { return std::string{char(s.size() >> 8), char(s.size())} + s; }

std::string link_frame(UInt8 type, const std::string &body)
{
    std::size_t n = body.size();
    // The length goes high byte first and leaves out the 5 header bytes: a body of 300 bytes gives
    // 0, 0, 1, 44.
    std::string f{char(type), char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return f + body;
}

// The process id is our own because the server runs inside the test process.
std::string server_socket_path() { return link_folder_path() + "/LinkTest." + std::to_string(getpid()) + ".sock"; }

// --- The raw peer ---

Raw_Peer::Raw_Peer(const std::string &socket_path)
{
    // Non-blocking, because this same thread has to pump the server; a blocking call would wait
    // for a reader that never runs.
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        fd = -1;
    }
}

Raw_Peer::~Raw_Peer()
{
    if (fd >= 0)
        close(fd);
}

bool Raw_Peer::send(const std::string &bytes)
{
    std::size_t at = 0;
    for (int round = 0; at < bytes.size() && round < 100000; round++) {
        // MSG_NOSIGNAL turns a closed connection into an error return, where SIGPIPE would end the
        // test process.
        ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n > 0) {
            at += std::size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN)
            return false;
        // A full socket buffer empties only when the server reads, so it is pumped before the next
        // try.
        pump_links();
        wait_for_link_input(1);
    }
    return at == bytes.size();
}

int Raw_Peer::next(std::string *body, int wait_ms)
{
    // Counts idle rounds only. Buffered bytes are parsed before the socket is read, so two frames
    // received together come out in two calls.
    for (int i = 0; i <= wait_ms; i++) {
        UInt8 type;
        std::string_view view;
        if (next_link_frame(in, &type, &view) == Frame_Status::frame) {
            if (body)
                *body = std::string(view);
            return type;
        }
        char *room = frame_reader_room(in, 65536);
        ssize_t n = recv(fd, room, 65536, MSG_DONTWAIT);
        if (n > 0) {
            in.end += std::size_t(n);
            // Cancels the loop's increment, so a round that received bytes uses up none of the
            // wait.
            i--;
            continue;
        }
        if (n == 0)
            return 0;
        pump_links();
        // A zero timeout just looks: if the pump has already produced an answer, the wait is
        // skipped.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) == 0)
            wait_for_link_input(1);
    }
    return -1;
}

int Raw_Peer::call(const std::string &bytes, std::string *body)
{
    // A failed send gives 0, the same result as end of stream.
    if (!send(bytes))
        return 0;
    return next(body);
}

bool Raw_Peer::closed_by_server(int wait_ms)
{
    for (;;) {
        // Frames still on their way are dropped, and each one starts the wait anew. Running out of
        // time gives -1, hence false.
        int type = next(nullptr, wait_ms);
        if (type <= 0)
            return type == 0;
    }
}
