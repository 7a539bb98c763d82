// Link speed: an idle pump pass with a server listening and two conversations open (aim: under
// 20 microseconds), a request answered by 1 MB of text with both ends in this process, the length
// of a pass while a peer floods the server with requests (aim: about 5 ms at most), and the
// program's own server answering a table link of 10,000 rows by 10 columns (aim: under 100 ms).
#include "shell/links/link_hooks.h"
#include "shell/links/link_server.h"
#include "toolbox/links/dde.h"
#include "toolbox/links/link_protocol.h"
#include "toolbox/links/link_sockets.h"
#include "toolbox/memory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Times DDE links with server and client in one process. Bench_Links sets up a private folder, a
// small server and a client, and server_callback answers requests with whatever answer_text holds,
// so a benchmark fills that string before it asks. The flood benchmark bypasses the client and
// writes raw frames to the server's socket. The table benchmark uses the program's own server
// instead, fed through the link table hooks. Each setup points XDG_RUNTIME_DIR at its folder
// before it starts a server or client.
std::string answer_text;
// Global because the callback is not told its instance, yet needs it to create the answer. It must
// be 0 before DdeInitialize, which takes another value as an instance to initialize again.
UInt32 server_instance = 0;

// Accepts a conversation on any topic and gives the same text for any item; other transaction
// types get a null result.
HDDEDATA server_callback(UInt32 type, UInt32 format, HCONV, HSZ, HSZ item, HDDEDATA, std::uintptr_t, std::uintptr_t)
{
    if (type == XTYP_CONNECT)
        return DDE_DATA_TRUE;
    if (type == XTYP_REQUEST)
        return DdeCreateDataHandle(server_instance, answer_text.c_str(), UInt32(answer_text.size() + 1), 0, item,
                                   CF_TEXT, 0);
    return nullptr;
}

// Has nothing to do: the requests here are synchronous, so their answers come back from
// DdeClientTransaction itself.
HDDEDATA client_callback(UInt32, UInt32, HCONV, HSZ, HSZ, HDDEDATA, std::uintptr_t, std::uintptr_t)
{
    return nullptr;
}

// A server "Bench" and a client instance in a private links folder.
struct Bench_Links {
    std::string root;
    UInt32 client = 0;
    Bench_Links()
    {
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // array.
        char pattern[] = "/tmp/quorel_links_bench_XXXXXX";
        root = mkdtemp(pattern);
        setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
        DdeInitialize(&server_instance, server_callback, CBF_FAIL_POKES | CBF_FAIL_EXECUTES, 0);
        HSZ service = DdeCreateStringHandle(server_instance, "Bench", CP_WINANSI);
        DdeNameService(server_instance, service, nullptr, DNS_REGISTER);
        DdeInitialize(&client, client_callback, APPCMD_CLIENTONLY, 0);
    }
    // Ends the client before the server it talks to, and removes the folder only when both are
    // closed. The instance goes back to 0 for the next Bench_Links.
    ~Bench_Links()
    {
        DdeUninitialize(client);
        DdeUninitialize(server_instance);
        server_instance = 0;
        std::filesystem::remove_all(root);
    }
    HSZ hsz(const char *text) { return DdeCreateStringHandle(client, text, CP_WINANSI); }
    HCONV connect() { return DdeConnect(client, hsz("Bench"), hsz("System"), nullptr); }
};

void BM_IdlePumpPass(benchmark::State &state)
{
    Bench_Links links;
    HCONV a = links.connect(), b = links.connect();
    if (!a || !b) {
        state.SkipWithError("could not connect");
        return;
    }
    // Untimed passes deal with what connecting left behind, so the timed ones are idle.
    for (int i = 0; i < 10; i++)
        pump_links();
    for (auto _ : state)
        benchmark::DoNotOptimize(pump_links());
}
BENCHMARK(BM_IdlePumpPass);

void BM_RequestOneMegabyte(benchmark::State &state)
{
    Bench_Links links;
    answer_text.assign(1000000, '7');
    // A tab at positions 9, 19, 29 and so on makes 100,000 cells of nine digits, each followed by
    // its tab.
    for (std::size_t i = 9; i < answer_text.size(); i += 10)
        answer_text[i] = '\t';
    HCONV conv = links.connect();
    HSZ item = links.hsz("Table:0:9");
    if (!conv) {
        state.SkipWithError("could not connect");
        return;
    }
    for (auto _ : state) {
        // A request sends no data, hence the null pointer and zero length; the call waits up to
        // 5,000 ms for the answer.
        HDDEDATA data = DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_REQUEST, 5000, nullptr);
        if (!data) {
            state.SkipWithError("no answer");
            return;
        }
        // With no destination buffer DdeGetData only returns the size, so no second copy of the
        // text is timed.
        benchmark::DoNotOptimize(DdeGetData(data, nullptr, 0, 0));
        // The client owns the data of a synchronous request and has to free it, here once per
        // iteration.
        DdeFreeDataHandle(data);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(answer_text.size()));
}
BENCHMARK(BM_RequestOneMegabyte)->Unit(benchmark::kMillisecond);

// A peer that keeps thousands of small requests queued; each pass is timed, and the longest
// is reported as max_pass_ms.
void BM_PassUnderAFlood(benchmark::State &state)
{
    Bench_Links links;
    answer_text = "Demo\tSystem";
    // Non-blocking, because this same thread goes on to call pump_links: a send that waited for
    // room in the buffer would hold up the pass that makes room.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = link_folder_path() + "/Bench." + std::to_string(getpid()) + ".sock";
    // The address starts zeroed and the copy stops one byte short, so the path stays terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        state.SkipWithError("could not connect");
        return;
    }
    std::string connect_frame, request;
    Link_Fields f;
    f.type = link_connect;
    f.name = "System";
    append_link_frame(connect_frame, f);
    // The same fields are reused for the request; the connect frame has already been written out
    // with its own name.
    f.type = link_request;
    f.name = "Topics";
    f.format = "TEXT";
    append_link_frame(request, f);
    std::string batch;
    for (int i = 0; i < 2000; i++)
        batch += request;
    // The conversation is opened once, ahead of the first batch. MSG_NOSIGNAL turns a closed peer
    // into an error result instead of a SIGPIPE.
    send(fd, connect_frame.data(), connect_frame.size(), MSG_NOSIGNAL);
    double longest = 0;
    char sink[65536];
    for (auto _ : state) {
        state.PauseTiming();
        // Discards the answers to earlier batches, untimed, so they do not pile up in this end's
        // receive buffer.
        while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
        send(fd, batch.data(), batch.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        state.ResumeTiming();
        // A clock of its own, since the library reports an average over the iterations and the aim
        // is set on the longest pass.
        auto start = std::chrono::steady_clock::now();
        pump_links();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        longest = std::max(longest, ms);
    }
    state.counters["max_pass_ms"] = longest;
    close(fd);
}
BENCHMARK(BM_PassUnderAFlood)->Unit(benchmark::kMillisecond)->Iterations(200);

// The program's server with a table page of 10,000 rows by 10 columns published as a link; a
// client of this process requests it. The table's text is made once: the table writes it, the
// link only carries it.
std::string g_table_text;

void BM_TableLinkAnswered(benchmark::State &state)
{
    char pattern[] = "/tmp/quorel_links_bench_XXXXXX";
    const std::string root = mkdtemp(pattern);
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    // The library may call this function more than once, so the text is built from empty each
    // time.
    g_table_text.clear();
    char cell[32];
    // A row is a first value, ten tabbed columns and a carriage return. Row 3 starts with 0.75 and
    // runs from 1001.50 to 1010.50.
    for (int row = 0; row < 10000; ++row) {
        std::snprintf(cell, sizeof cell, "%.2f", row * 0.25);
        g_table_text += cell;
        for (int c = 0; c < 10; ++c) {
            std::snprintf(cell, sizeof cell, "\t%.2f", 1000.0 + row * 0.5 + c);
            g_table_text += cell;
        }
        g_table_text += '\r';
    }
    // These hooks stand between the server and a real table page: they accept any handle and give
    // fixed answers, so the empty handle below is enough to name a table.
    Link_Table_Hooks &tables = link_table_hooks();
    tables.table_exists = [](Handle) { return true; };
    tables.pad_name = [](Handle, char *out, Size size) { std::snprintf(out, size_t(size), "Stocks"); };
    tables.column_count = [](Handle) { return SInt16(10); };
    tables.table_text = [](Handle, const SET *) { return g_table_text; };
    Handle table = NewHandle(0);
    UInt32 client = 0;
    if (!dde_server_start() || DdeInitialize(&client, client_callback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) {
        state.SkipWithError("no links");
        return;
    }
    const UInt16 formats[] = {CF_TEXT, 0};
    // The client must use the same topic and item strings to reach this entry. The table handle
    // travels as a plain integer, so it has to outlive the server.
    dde_register_item("/bench/model.qrm", "Stocks:0:10", formats, render_table_link, reinterpret_cast<std::intptr_t>(table));
    auto hsz = [&](const char *text) { return DdeCreateStringHandle(client, text, CP_WINANSI); };
    HCONV conv = DdeConnect(client, hsz("Quorel"), hsz("/bench/model.qrm"), nullptr);
    HSZ item = hsz("Stocks:0:10");
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A failed connection also ends as null data and so takes the error path below.
        HDDEDATA data = conv ? DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_REQUEST, 5000, nullptr) : nullptr;
        if (!data) {
            state.SkipWithError("no answer");
            // Leaves the loop, not the function, so the shutdown below still runs.
            break;
        }
        bytes = DdeGetData(data, nullptr, 0, 0);
        DdeFreeDataHandle(data);
    }
    state.counters["bytes"] = double(bytes);
    // The client goes first, then the server and the hooks; only then is the table handle they
    // were given disposed of.
    DdeUninitialize(client);
    dde_server_stop();
    reset_link_hooks();
    DisposeHandle(table);
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_TableLinkAnswered)->Unit(benchmark::kMillisecond);

} // namespace
