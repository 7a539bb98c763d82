// The server's side against peers that write frames by hand: the bytes on the socket, the
// refusals that keep a peer, the bad input that cuts off only the peer that sent it, the limit of
// sixteen peers, floods served a bounded amount a pass, and the back end's pump serving links.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <sys/socket.h>

#include "links_support.h"
#include "toolbox/backend/backend.h"

namespace {

class LinkPeers : public ::testing::Test {
protected:
    Link_Folder folder;
    Link_Server server;
    void SetUp() override { ASSERT_TRUE(start_link_server(server, CBF_SKIP_CONNECT_CONFIRMS)); }
    void TearDown() override { stop_link_server(server); }

    std::unique_ptr<Raw_Peer> peer_on(const char *topic)
    {
        auto peer = std::make_unique<Raw_Peer>(server_socket_path());
        EXPECT_GE(peer->fd, 0);
        EXPECT_EQ(peer->call(link_frame('C', link_string(topic))), 'A') << topic;
        return peer;
    }
    int disconnects()
    {
        int n = 0;
        for (const Link_Call &c : server.calls)
            n += c.type == XTYP_DISCONNECT;
        return n;
    }
};

const std::string request_topics = link_frame('R', link_string("Topics") + link_string("TEXT"));

TEST_F(LinkPeers, AnswersOnTheSocketAreUtf8WithLineFeedsAndNoZero)
{
    auto system = peer_on("System");
    std::string body;
    ASSERT_EQ(system->call(request_topics, &body), 'D');
    EXPECT_EQ(body, link_string("Topics") + "Demo\tSystem");

    auto demo = peer_on("Demo");
    ASSERT_EQ(demo->call(link_frame('R', link_string("greeting") + link_string("TEXT")), &body), 'D');
    EXPECT_EQ(body, link_string("greeting") + "Caf\xC3\xA9\nOK"); // the item as the peer spelt it

    // A pushed value comes as ADVDATA and is acknowledged by the peer.
    ASSERT_EQ(demo->call(link_frame('S', link_string("Counter") + link_string("TEXT"))), 'A');
    server.counter = "12";
    DdePostAdvise(server.instance, nullptr, nullptr);
    ASSERT_EQ(demo->next(&body), 'V');
    EXPECT_EQ(body, link_string("Counter") + "12");
    ASSERT_TRUE(demo->send(link_frame('A', "")));
    ASSERT_EQ(demo->call(link_frame('U', link_string("Counter"))), 'A');
    ASSERT_EQ(demo->call(link_frame('U', link_string("Counter"))), 'A'); // stopping twice is harmless
}

TEST_F(LinkPeers, RefusedMessagesKeepThePeer)
{
    auto early = std::make_unique<Raw_Peer>(server_socket_path());
    struct Case {
        const char *what;
        std::string frame;
    } before_connect[] = {
        {"request before connect", request_topics},
        {"unknown topic", link_frame('C', link_string("Nope"))},
    };
    for (const Case &c : before_connect)
        EXPECT_EQ(early->call(c.frame), 'N') << c.what;

    auto peer = peer_on("System");
    Case cases[] = {
        {"unknown type", link_frame('Z', "whatever")},
        {"type zero", link_frame(0, "")},
        {"second connect", link_frame('C', link_string("Demo"))},
        {"unknown item", link_frame('R', link_string("Nothing") + link_string("TEXT"))},
        {"unknown format", link_frame('R', link_string("Topics") + link_string("PICT"))},
        {"advise of an item that refuses", link_frame('S', link_string("Topics") + link_string("TEXT"))},
        {"poke", link_frame('P', link_string("Topics") + link_string("TEXT") + "42")},
        {"execute", link_frame('E', "[OPEN(\"/etc/passwd\")]")},
        {"data sent to a server", link_frame('D', link_string("Topics") + "x")},
        {"pushed data sent to a server", link_frame('V', link_string("Topics") + "x")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(peer->call(c.frame), 'N') << c.what;
    EXPECT_EQ(peer->call(request_topics), 'D');
    EXPECT_FALSE(saw(server.calls, XTYP_POKE));
    EXPECT_FALSE(saw(server.calls, XTYP_EXECUTE));
    EXPECT_EQ(disconnects(), 0);
}

TEST_F(LinkPeers, BadInputCutsOffOnlyThePeerThatSentIt)
{
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"oversized frame", std::string("R\x00\x10\x00\x01", 5)},
        {"longest length", std::string("D\xFF\xFF\xFF\xFF", 5)},
        {"string of 256 bytes", link_frame('R', link_string(std::string(256, 'i')) + link_string("TEXT"))},
        {"string cut short", link_frame('R', std::string("\0\x20Topics", 8))},
        {"zero byte in a string", link_frame('R', link_string(std::string("To\0ics", 6)) + link_string("TEXT"))},
        {"not UTF-8", link_frame('R', link_string("Caf\x8E") + link_string("TEXT"))},
        {"bytes left over", link_frame('U', link_string("Counter") + "?")},
        {"acknowledgement with a body", link_frame('A', "x")},
    };
    auto steady = peer_on("System");
    int expected_disconnects = 0;
    for (const Case &c : cases) {
        auto bad = peer_on("Demo");
        ASSERT_TRUE(bad->send(c.bytes)) << c.what;
        EXPECT_TRUE(bad->closed_by_server()) << c.what;
        expected_disconnects++;
        EXPECT_EQ(disconnects(), expected_disconnects) << c.what;
        EXPECT_EQ(steady->call(request_topics), 'D') << c.what;
    }
}

TEST_F(LinkPeers, ASeventeenthPeerIsRefusedUntilOneLeaves)
{
    std::vector<std::unique_ptr<Raw_Peer>> peers;
    for (int i = 0; i < 16; i++)
        peers.push_back(peer_on("System"));
    Raw_Peer extra(server_socket_path());
    ASSERT_GE(extra.fd, 0); // the kernel takes the connection; the server then drops it
    EXPECT_TRUE(extra.closed_by_server());
    EXPECT_EQ(peers[15]->call(request_topics), 'D');

    ASSERT_TRUE(peers[0]->send(link_frame('B', "")));
    ASSERT_TRUE(pump_until([&] { return disconnects() == 1; }));
    auto late = peer_on("System");
    EXPECT_EQ(late->call(request_topics), 'D');
}

// Sixteen partners that never finish a frame (never CONNECT, or stop part-way through one) are
// dropped once they have sent no whole frame for the stall limit, and a new partner gets a place;
// a connected partner that is merely quiet keeps its own.
TEST_F(LinkPeers, PartnersThatSendNoWholeFrameAreDroppedAndOthersGetIn)
{
    set_link_stall_limit(200);
    auto quiet = peer_on("System");
    std::vector<std::unique_ptr<Raw_Peer>> idle;
    for (int i = 0; i < 15; i++) {
        idle.push_back(std::make_unique<Raw_Peer>(server_socket_path()));
        if (i % 3 == 1) {
            ASSERT_TRUE(idle.back()->send(std::string("C\x00\x00", 3))); // a CONNECT cut short
        }
        if (i % 3 == 2) {
            ASSERT_EQ(idle.back()->call(link_frame('C', link_string("System"))), 'A');
            ASSERT_TRUE(idle.back()->send(request_topics.substr(0, 7))); // a REQUEST begun
        }
    }
    for (auto &peer : idle) {
        EXPECT_TRUE(peer->closed_by_server());
    }
    auto late = peer_on("System");
    EXPECT_EQ(late->call(request_topics), 'D');
    EXPECT_EQ(quiet->call(request_topics), 'D') << "a quiet partner owes nothing";
    set_link_stall_limit(0);
}

TEST_F(LinkPeers, AFloodIsServedAFewFramesAPassAndOthersStillGetTheirTurn)
{
    server.request_pause_us = 1000; // a slow answer: a pass may take only a handful
    auto flood = peer_on("System");
    auto other = peer_on("System");
    std::string many;
    for (int i = 0; i < 200; i++)
        many += request_topics;
    ASSERT_TRUE(flood->send(many));
    ASSERT_TRUE(other->send(request_topics));
    pump_links();
    int after_one_pass = 0;
    for (const Link_Call &c : server.calls)
        after_one_pass += c.type == XTYP_REQUEST;
    EXPECT_GT(after_one_pass, 0);
    EXPECT_LT(after_one_pass, 50);

    ASSERT_EQ(other->next(), 'D');
    int served = 0;
    for (const Link_Call &c : server.calls)
        served += c.type == XTYP_REQUEST;
    EXPECT_LT(served, 150) << "the other peer waited for most of the flood";
    for (int i = 0; i < 200; i++)
        ASSERT_EQ(flood->next(), 'D') << i;
}

TEST_F(LinkPeers, TheBackEndsPumpServesLinks)
{
    Raw_Peer peer(server_socket_path());
    ASSERT_TRUE(peer.send(link_frame('C', link_string("System")) + request_topics));
    std::string got;
    for (int i = 0; i < 2000 && got.size() < 10 + 2 + 6 + 11; i++) {
        pump_backend(0); // the program's own pump, no link call
        char buffer[256];
        ssize_t n = recv(peer.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            got.append(buffer, std::size_t(n));
        else
            wait_for_link_input(1);
    }
    EXPECT_EQ(got, link_frame('A', "") + link_frame('D', link_string("Topics") + "Demo\tSystem"));
}

} // namespace
