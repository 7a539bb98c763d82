// DDE over the link sockets, both ends in this process: requests, advise loops, refusals by the
// filter flags, partners leaving, transactions timing out, and the handles and error names.
#include "toolbox/links/dde.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "links_support.h"
#include "toolbox/links/link_sockets.h"

namespace {

// Plays both partners of a DDE conversation in one process. The fixture starts a server and then a
// client instance; a test sends transactions from the client and compares the answers, the last
// error, and the calls that the two callbacks recorded in server.calls and client_calls.
// Transactions wait for their own answer, while pushed data and disconnects arrive later and are
// waited for with pump_until. The client's instance and its recorded calls live outside the
// fixture, where the callbacks can reach them. The timeout, handle and error name tests do without
// the fixture.
class DdeLinks : public ::testing::Test {
protected:
    // Declared before the server and therefore destroyed after it, so the folder outlives the
    // server that uses it.
    Link_Folder folder;
    Link_Server server;

    void SetUp() override
    {
        // The flag keeps connect confirmations out of the callback, and so out of server.calls.
        ASSERT_TRUE(start_link_server(server, CBF_SKIP_CONNECT_CONFIRMS));
        // The id must be 0 to ask for a new instance; any other value is taken as an instance that
        // exists already.
        client_instance = 0;
        ASSERT_EQ(DdeInitialize(&client_instance, record_client_callback, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
    }
    void TearDown() override
    {
        DdeUninitialize(client_instance);
        client_instance = 0;
        stop_link_server(server);
    }
    HSZ hsz(const char *text) { return DdeCreateStringHandle(client_instance, text, CP_WINANSI); }
    HCONV connect(const char *topic, const char *service = "LinkTest")
    {
        return DdeConnect(client_instance, hsz(service), hsz(topic), nullptr);
    }
    // The answer to a request as text without its zero, or "<error name>".
    std::string request(HCONV conv, const char *item, UInt32 format = CF_TEXT)
    {
        HDDEDATA data = DdeClientTransaction(nullptr, 0, conv, hsz(item), format, XTYP_REQUEST, 3000, nullptr);
        if (!data)
            return std::string("<") + dde_error_name(DdeGetLastError(client_instance)) + ">";
        // Without a buffer the call only answers the size, which sets the length of the string for
        // the second call. The data of a finished transaction belong to the client, which frees
        // them once they are copied.
        UInt32 size = DdeGetData(data, nullptr, 0, 0);
        std::string text(size, '\0');
        DdeGetData(data, text.data(), size, 0);
        DdeFreeDataHandle(data);
        if (!text.empty() && text.back() == 0)
            text.pop_back();
        return text;
    }
    UInt32 transaction(HCONV conv, UInt32 type, const char *item, const std::string &bytes = {},
                       UInt32 timeout = 3000)
    {
        // The size includes the closing zero, so "42" goes out as three bytes. An execute has no
        // item and passes a null handle.
        HDDEDATA r = DdeClientTransaction(bytes.empty() ? nullptr : bytes.c_str(), UInt32(bytes.size() + 1), conv,
                                          item ? hsz(item) : nullptr, CF_TEXT, type, timeout, nullptr);
        // Reading the last error also clears it, so it is read once, straight after the failure.
        return r ? DMLERR_NO_ERROR : DdeGetLastError(client_instance);
    }
    int count(const std::vector<Link_Call> &calls, UInt32 type)
    {
        int n = 0;
        for (const Link_Call &c : calls)
            n += c.type == type;
        return n;
    }
};

TEST_F(DdeLinks, RequestsAnswerTheServersTextsAndUnknownOnesAreRefused)
{
    HCONV system = connect("System");
    ASSERT_TRUE(system);
    HCONV demo = connect("demo"); // topics compare without case on the server's side
    ASSERT_TRUE(demo);
    // A want in angle brackets is an error name put together by request(). A registered format has
    // a name and can be sent, so it ends as not processed, while the bare number 99 is already an
    // invalid parameter.
    struct Case {
        HCONV conv;
        const char *item;
        UInt32 format;
        std::string want;
    } cases[] = {
        {system, "Topics", CF_TEXT, "Demo\tSystem"},
        {demo, "Greeting", CF_TEXT, "Caf\x8E\rOK"}, // Mac Roman and CR come back as they went
        {demo, "Nothing", CF_TEXT, "<Not processed>"},
        {demo, "Counter", RegisterClipboardFormat("Link"), "<Not processed>"},
        {demo, "Counter", 99, "<Invalid parameter>"}, // a format without a name cannot travel
    };
    for (const Case &c : cases)
        EXPECT_EQ(request(c.conv, c.item, c.format), c.want) << c.item;

    // What reached the server: the topic and service on connecting, the item on requesting.
    ASSERT_FALSE(server.calls.empty());
    // The first record belongs to the System conversation because that one was opened first.
    EXPECT_EQ(server.calls[0].type, XTYP_CONNECT);
    EXPECT_EQ(server.calls[0].s1, "System");
    EXPECT_EQ(server.calls[0].s2, "LinkTest");

    // An unknown topic and an absent service give the same error, so a client cannot tell them
    // apart. A malformed service name is reported as a bad parameter instead.
    struct Refusal {
        const char *service, *topic;
        UInt32 error;
    } refusals[] = {
        {"LinkTest", "Nope", DMLERR_NO_CONV_ESTABLISHED},
        {"Absent", "System", DMLERR_NO_CONV_ESTABLISHED},
        {"bad name", "System", DMLERR_INVALIDPARAMETER},
    };
    for (const Refusal &r : refusals) {
        EXPECT_FALSE(connect(r.topic, r.service)) << r.service;
        EXPECT_EQ(DdeGetLastError(client_instance), r.error) << r.service;
    }
    EXPECT_EQ(DdeGetLastError(client_instance), DMLERR_NO_ERROR); // reading the error cleared it
}

TEST_F(DdeLinks, AnAdviseLoopPushesEveryPostUntilItStops)
{
    HCONV conv = connect("Demo");
    ASSERT_TRUE(conv);
    EXPECT_EQ(transaction(conv, XTYP_ADVSTART, "Counter"), DMLERR_NO_ERROR);
    // An item that answers requests need not allow a loop: the server gives out Greeting when
    // asked but refuses to watch it.
    EXPECT_EQ(transaction(conv, XTYP_ADVSTART, "Greeting"), DMLERR_NOTPROCESSED);

    CONVINFO info;
    ASSERT_EQ(DdeQueryConvInfo(conv, QID_SYNC, &info), sizeof(CONVINFO));
    // The status is compared as a whole, so an extra bit would fail the test as much as a missing
    // one.
    EXPECT_EQ(info.wStatus, ST_CONNECTED | ST_ADVISE | ST_CLIENT);
    char text[64];
    DdeQueryString(client_instance, info.hszTopic, text, sizeof text, CP_WINANSI);
    EXPECT_STREQ(text, "Demo");
    DdeQueryString(client_instance, info.hszSvcPartner, text, sizeof text, CP_WINANSI);
    EXPECT_STREQ(text, "LinkTest");

    // These handles belong to the server's instance and differ in case from the client's Demo and
    // Counter. The post must match them all the same, and the client still sees the item as
    // Counter.
    HSZ topic = DdeCreateStringHandle(server.instance, "DEMO", CP_WINANSI);
    HSZ item = DdeCreateStringHandle(server.instance, "counter", CP_WINANSI);
    for (const char *value : {"7", "8"}) {
        server.counter = value;
        // Taken before the post, so that the wait ends on a new call and not on one from the round
        // before.
        std::size_t before = client_calls.size();
        // The first round names the item. The second passes null, which stands for every item of
        // the topic with a running loop.
        ASSERT_TRUE(DdePostAdvise(server.instance, topic, value[0] == '7' ? item : nullptr));
        ASSERT_TRUE(pump_until([&] { return client_calls.size() > before; })) << value;
        const Link_Call &got = client_calls.back();
        EXPECT_EQ(got.type, XTYP_ADVDATA);
        EXPECT_EQ(got.format, UInt32(CF_TEXT));
        EXPECT_EQ(got.s2, "Counter");
        EXPECT_EQ(got.data, std::string(value) + std::string(1, '\0'));
        EXPECT_TRUE(got.zero_after); // one zero byte past the data's size
    }
    // The server is asked for the data once for each post: two values, two requests.
    EXPECT_EQ(count(server.calls, XTYP_ADVREQ), 2);

    EXPECT_EQ(transaction(conv, XTYP_ADVSTOP, "Counter"), DMLERR_NO_ERROR);
    EXPECT_TRUE(saw(server.calls, XTYP_ADVSTOP));
    std::size_t before = client_calls.size();
    DdePostAdvise(server.instance, topic, item);
    // The condition never holds, so this waits for the full time. Only then does an unchanged
    // number of calls show that nothing was pushed.
    pump_until([] { return false; });
    EXPECT_EQ(client_calls.size(), before);
    EXPECT_EQ(count(server.calls, XTYP_ADVREQ), 2);
}

TEST_F(DdeLinks, PokesAndExecutesReachTheServerOnlyWhenItsFlagsAllow)
{
    // The flag belongs to the server object and is set before the start, so each round needs a new
    // server. The new object also starts with no recorded calls, so the checks speak of this round
    // alone.
    for (bool fail : {true, false}) {
        stop_link_server(server);
        server = Link_Server{};
        server.fail_pokes_and_executes = fail;
        ASSERT_TRUE(start_link_server(server, 0));
        HCONV conv = connect("Demo");
        ASSERT_TRUE(conv);
        UInt32 want = fail ? DMLERR_NOTPROCESSED : DMLERR_NO_ERROR;
        EXPECT_EQ(transaction(conv, XTYP_POKE, "Counter", "42"), want);
        EXPECT_EQ(transaction(conv, XTYP_EXECUTE, nullptr, "[go]"), want);
        // The error alone could also come from a callback that said no. The record shows that a
        // filtered poke or execute never got as far as the callback.
        EXPECT_EQ(saw(server.calls, XTYP_POKE), !fail);
        EXPECT_EQ(saw(server.calls, XTYP_EXECUTE), !fail);
        for (const Link_Call &c : server.calls) {
            if (c.type == XTYP_POKE) {
                // Length 3 takes in the zero after the digits, which transaction() sends along.
                EXPECT_EQ(c.data, std::string("42", 3));
            }
        }
        DdeDisconnect(conv);
    }
}

TEST_F(DdeLinks, EitherSideLeavingTellsTheOther)
{
    HCONV conv = connect("System");
    ASSERT_TRUE(conv);
    ASSERT_TRUE(DdeDisconnect(conv));
    // The disconnect reaches the server as a message of its own, after DdeDisconnect has returned,
    // so it has to be waited for.
    EXPECT_TRUE(pump_until([&] { return saw(server.calls, XTYP_DISCONNECT); }));
    EXPECT_FALSE(DdeDisconnect(conv)); // the handle went with the conversation
    EXPECT_FALSE(DdeClientTransaction(nullptr, 0, conv, hsz("Topics"), CF_TEXT, XTYP_REQUEST, 100, nullptr));
    EXPECT_FALSE(saw(client_calls, XTYP_DISCONNECT)); // the one leaving is not told

    conv = connect("Demo");
    ASSERT_TRUE(conv);
    // The socket file exists only while the server runs; stopping the server must take it away.
    ASSERT_TRUE(std::filesystem::exists(server_socket_path()));
    stop_link_server(server);
    EXPECT_FALSE(std::filesystem::exists(server_socket_path()));
    // Now the client is the side left behind, so it is told. No disconnect was recorded for it
    // before, so this one comes from the server's stop.
    EXPECT_TRUE(pump_until([&] { return saw(client_calls, XTYP_DISCONNECT); }));
    EXPECT_FALSE(DdeClientTransaction(nullptr, 0, conv, hsz("Counter"), CF_TEXT, XTYP_REQUEST, 100, nullptr));
}

// A callback that tries a transaction of its own, which must be refused.
HCONV reentry_conv = nullptr;
// Stays 0 when the callback does not run or when its request is wrongly let through, and both fail
// the test.
UInt32 reentry_error = 0;
HDDEDATA reentering_callback(UInt32 type, UInt32 format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                             std::uintptr_t d1, std::uintptr_t d2)
{
    if (type == XTYP_ADVDATA) {
        HSZ item = DdeCreateStringHandle(client_instance, "Topics", CP_WINANSI);
        if (!DdeClientTransaction(nullptr, 0, reentry_conv, item, CF_TEXT, XTYP_REQUEST, 100, nullptr))
            reentry_error = DdeGetLastError(client_instance);
        // The connect is tried only after the request was refused for the right reason. If it
        // fails as well, its own error replaces the first, so a failure for some other reason
        // shows in the test.
        if (!DdeConnect(client_instance, item, item, nullptr) && reentry_error == DMLERR_REENTRANCY)
            reentry_error = DdeGetLastError(client_instance);
    }
    // The call is still recorded, because the test waits for the advise data to appear in
    // client_calls.
    return record_client_callback(type, format, conv, hsz1, hsz2, data, d1, d2);
}

TEST_F(DdeLinks, ACallbackCannotWaitForATransactionOfItsOwn)
{
    // The callback is given when an instance is made, so the fixture's client is closed and a new
    // one takes its place. The new id goes into the same variable, which lets TearDown close it.
    DdeUninitialize(client_instance);
    client_instance = 0;
    ASSERT_EQ(DdeInitialize(&client_instance, reentering_callback, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
    HCONV conv = connect("Demo");
    reentry_conv = connect("System");
    ASSERT_TRUE(conv && reentry_conv);
    ASSERT_EQ(transaction(conv, XTYP_ADVSTART, "Counter"), DMLERR_NO_ERROR);
    reentry_error = 0;
    // Null for both topic and item posts every running loop of the instance, here the one on
    // Counter.
    DdePostAdvise(server.instance, nullptr, nullptr);
    ASSERT_TRUE(pump_until([] { return saw(client_calls, XTYP_ADVDATA); }));
    EXPECT_EQ(reentry_error, DMLERR_REENTRANCY);
    EXPECT_EQ(request(reentry_conv, "Topics"), "Demo\tSystem"); // outside the callback it works
}

TEST_F(DdeLinks, AnswersUpToTheFrameLimitTravelAndLargerOnesAreRefused)
{
    HCONV conv = connect("Demo");
    ASSERT_TRUE(conv);
    // The whole strings are compared, so a single byte lost or doubled on the way would show.
    server.big = std::string(1000000, 'x');
    EXPECT_EQ(request(conv, "Big"), server.big);
    server.big = std::string(link_max_body, 'x'); // with its item the body would pass the limit
    EXPECT_EQ(request(conv, "Big"), "<Not processed>");
    EXPECT_EQ(request(conv, "Counter"), "1"); // and the conversation goes on
}

// A server that takes the topic and then never answers: every transaction times out with the
// error of its type.
TEST(DdeTimeouts, TransactionsWithoutAnAnswerTimeOutWithTheirOwnError)
{
    Link_Folder folder;
    // Only success matters here. The descriptor is closed at once, since the socket below is bound
    // by its path.
    int dir = open_link_folder();
    ASSERT_GE(dir, 0);
    close(dir);
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The file name begins with the service name that the client asks for further down.
    std::string path = folder.folder + "/Silent.1.sock";
    // The array for the path has a small fixed size. Being strictly shorter leaves room for the
    // closing zero that strcpy writes.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    // Answers the first bytes it receives, so that connecting succeeds, then reads and drops the
    // rest. The loop ends when the client closes its end and recv returns 0.
    std::thread silent([listener] {
        int fd = accept(listener, nullptr, nullptr);
        char buffer[4096];
        bool acked = false;
        for (;;) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            if (!acked) {
                const char ack[] = {'A', 0, 0, 0, 0};
                ::send(fd, ack, sizeof ack, MSG_NOSIGNAL);
                acked = true;
            }
        }
        close(fd);
    });

    UInt32 instance = 0;
    ASSERT_EQ(DdeInitialize(&instance, record_client_callback, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
    HSZ service = DdeCreateStringHandle(instance, "Silent", CP_WINANSI);
    HSZ item = DdeCreateStringHandle(instance, "A1", CP_WINANSI);
    HCONV conv = DdeConnect(instance, service, service, nullptr);
    ASSERT_TRUE(conv);
    struct Case {
        UInt32 type, error;
    } cases[] = {
        {XTYP_REQUEST, DMLERR_DATAACKTIMEOUT},   {XTYP_ADVSTART, DMLERR_ADVACKTIMEOUT},
        {XTYP_ADVSTOP, DMLERR_UNADVACKTIMEOUT},  {XTYP_POKE, DMLERR_POKEACKTIMEOUT},
        {XTYP_EXECUTE, DMLERR_EXECACKTIMEOUT},
    };
    for (const Case &c : cases) {
        // Starts at 7, so the 0 afterwards proves that the call stored a result even though it
        // failed.
        UInt32 result = 7;
        EXPECT_FALSE(DdeClientTransaction("1", 2, conv, item, CF_TEXT, c.type, 30, &result));
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(DdeGetLastError(instance), c.error) << std::hex << c.type;
    }
    // An asynchronous transaction is refused as a bad parameter; it does not run into a timeout.
    EXPECT_FALSE(DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_REQUEST, TIMEOUT_ASYNC, nullptr));
    EXPECT_EQ(DdeGetLastError(instance), DMLERR_INVALIDPARAMETER);
    // The order matters: closing the client ends the thread's recv loop. Joining first would wait
    // for good, as the thread would still be waiting for bytes.
    DdeUninitialize(instance);
    silent.join();
    close(listener);
}

TEST(DdeHandles, StringAndDataHandlesKeepTheirContractsAndRefuseStaleValues)
{
    Link_Folder folder;
    UInt32 instance = 0;
    ASSERT_EQ(DdeInitialize(&instance, record_client_callback, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
    // A value other than 0 asks for an existing instance to be changed, and 5 is none.
    UInt32 other = 5;
    EXPECT_EQ(DdeInitialize(&other, record_client_callback, 0, 0), DMLERR_INVALIDPARAMETER);

    HSZ a = DdeCreateStringHandle(instance, "System", CP_WINANSI);
    HSZ b = DdeCreateStringHandle(instance, "SYSTEM", CP_WINANSI);
    HSZ c = DdeCreateStringHandle(instance, "Topics", CP_WINANSI);
    // Texts compare without case, so System equals SYSTEM and comes before Topics. A null handle
    // sorts before them all.
    EXPECT_EQ(DdeCmpStringHandles(a, b), 0);
    EXPECT_EQ(DdeCmpStringHandles(a, c), -1);
    EXPECT_EQ(DdeCmpStringHandles(c, a), 1);
    EXPECT_EQ(DdeCmpStringHandles(nullptr, a), -1);
    EXPECT_FALSE(DdeCreateStringHandle(instance, "", CP_WINANSI));
    EXPECT_FALSE(DdeCreateStringHandle(instance, std::string(256, 'a').c_str(), CP_WINANSI));
    char text[4];
    // Without a buffer the answer is the full length, 6, not counting the zero. Four bytes of room
    // take three letters and a zero, and the answer is then 3.
    EXPECT_EQ(DdeQueryString(instance, a, nullptr, 0, CP_WINANSI), 6u);
    EXPECT_EQ(DdeQueryString(instance, a, text, sizeof text, CP_WINANSI), 3u);
    EXPECT_STREQ(text, "Sys");
    // Creating the handle counts as one use and keeping it as a second, so two frees succeed and
    // the third is refused. Making b from the same letters added no use to a.
    ASSERT_TRUE(DdeKeepStringHandle(instance, a));
    EXPECT_TRUE(DdeFreeStringHandle(instance, a));
    EXPECT_EQ(DdeQueryString(instance, a, nullptr, 0, CP_WINANSI), 6u); // kept once more
    EXPECT_TRUE(DdeFreeStringHandle(instance, a));
    EXPECT_FALSE(DdeFreeStringHandle(instance, a));
    EXPECT_EQ(DdeQueryString(instance, a, text, sizeof text, CP_WINANSI), 0u);
    EXPECT_FALSE(DdeFreeStringHandle(instance, reinterpret_cast<HSZ>(std::uintptr_t(12345))));

    // Three bytes stored at offset 2 give a size of 5, with the gap in front filled with zeros.
    // The comparison reads one byte more, the zero that follows the data.
    HDDEDATA data = DdeCreateDataHandle(instance, "abc", 3, 2, c, CF_TEXT, 0);
    ASSERT_TRUE(data);
    UInt32 size = 0;
    UInt8 *bytes = DdeAccessData(data, &size);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), size + 1), std::string("\0\0abc\0", 6));
    // From offset 1, 5 - 1 = 4 bytes are left. Offset 3 skips the two zeros and the a, which
    // leaves bc, and offset 9 lies past the end and gives nothing.
    EXPECT_EQ(DdeGetData(data, nullptr, 0, 1), 4u);
    char out[8] = {};
    EXPECT_EQ(DdeGetData(data, out, 2, 3), 2u);
    EXPECT_STREQ(out, "bc");
    EXPECT_EQ(DdeGetData(data, out, 8, 9), 0u);
    EXPECT_TRUE(DdeFreeDataHandle(data));
    EXPECT_FALSE(DdeFreeDataHandle(data));
    EXPECT_FALSE(DdeAccessData(data, &size));
    EXPECT_FALSE(DdeFreeDataHandle(DDE_DATA_TRUE)); // a flag is not a handle

    // Registered formats are numbered from 0xC000. The same name in another case gives the same
    // number, and another name gives a new one.
    UInt32 link = RegisterClipboardFormat("Quorel Link");
    EXPECT_GE(link, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat("QUOREL LINK"), link);
    EXPECT_NE(RegisterClipboardFormat("Other"), link);
    char name[8];
    // Eight bytes hold seven letters and the zero, so the name is cut after its space. CF_TEXT is
    // a predefined format and has no registered name, hence the 0.
    EXPECT_EQ(GetClipboardFormatName(link, name, sizeof name), 7);
    EXPECT_STREQ(name, "Quorel ");
    EXPECT_EQ(GetClipboardFormatName(CF_TEXT, name, sizeof name), 0);
    EXPECT_TRUE(DdeUninitialize(instance));
    // The id is void after the first call. Asking for its last error then says that the instance
    // is not initialised.
    EXPECT_FALSE(DdeUninitialize(instance));
    EXPECT_EQ(DdeGetLastError(instance), DMLERR_DLL_NOT_INITIALIZED);
}

TEST(DdeErrors, EveryCodeHasItsName)
{
    // The last two rows lie just above and just below the range of DDEML error codes, 0x4000 to
    // 0x4011, and must give the fallback name.
    struct Case {
        UInt32 code;
        const char *name;
    } cases[] = {
        {DMLERR_NO_ERROR, "NoErr"},
        {DMLERR_ADVACKTIMEOUT, "Advise ack timeout"},
        {DMLERR_LOW_MEMORY, "Low Memory warning"},
        {DMLERR_NO_CONV_ESTABLISHED, "No conv established"},
        {DMLERR_UNADVACKTIMEOUT, "Unadvise ack timeout"},
        {DMLERR_UNFOUND_QUEUE_ID, "Unfound queue id"},
        {0x4012, "???"},
        {0x3FFF, "???"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(dde_error_name(c.code), c.name) << std::hex << c.code;
}

} // namespace
