// Frames of the link protocol: what a reader takes back from a stream in any cut, the bodies it
// refuses, the limits that building keeps, and the service and socket names.
#include "toolbox/links/link_protocol.h"
#include "toolbox/links/link_sockets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lays out a frame by hand, apart from the code under test: the type byte, four length bytes with
// the highest first, then the body. It checks no limit, so it can also build frames that
// append_link_frame would refuse.
std::string frame(UInt8 type, const std::string &body)
{
    std::string f(1, char(type));
    std::size_t n = body.size();
    f += char(n >> 24);
    f += char(n >> 16);
    f += char(n >> 8);
    f += char(n);
    return f + body;
}

// A string in a body is a two-byte length, high byte first, and then its bytes. "TEXT" becomes 00
// 04 and four letters, and 256 bytes begin with 01 00, so a length above the allowed 255 can still
// be written for the refusal cases.
std::string str(const std::string &s) { return std::string{char(s.size() >> 8), char(s.size())} + s; }

// Fields that a message type does not carry are left empty, which is also what the round trip
// below expects to get back for them.
Link_Fields fields(UInt8 type, std::string_view name = {}, std::string_view format = {}, std::string_view bytes = {})
{
    Link_Fields f;
    f.type = type;
    f.name = name;
    f.format = format;
    f.bytes = bytes;
    return f;
}

TEST(LinkProtocol, FramesComeBackWholeFromAStreamCutAnywhere)
{
    // Longer than the largest cut of 65536, so this frame spans two reads in every round. Its body
    // length also needs the third length byte: 70000 bytes of value plus 9 for the name "Counter"
    // make 70009, or 00 01 11 79.
    std::string big(70000, 'x');
    std::vector<Link_Fields> sent = {
        fields(link_connect, "System"),
        fields(link_request, "Topics", "TEXT"),
        fields(link_data, "Topics", {}, "Demo\tSystem"),
        fields(link_advstart, "Counter", "TEXT"),
        fields(link_advdata, "Counter", {}, big),
        fields(link_advstop, "Counter"),
        fields(link_poke, "Caf\xC3\xA9", "TEXT", "42"),
        fields(link_execute, {}, {}, "[OPEN]"),
        fields(link_ack),
        fields(link_nack),
        fields(link_bye),
    };
    // All frames go into one string with nothing between them, so the reader has only the lengths
    // to find where each begins. The first body is "System" with its two length bytes, 8 in all.
    std::string stream;
    for (const Link_Fields &f : sent)
        ASSERT_TRUE(append_link_frame(stream, f));
    // The body length is big-endian after the type byte.
    EXPECT_EQ(stream.substr(0, 5), std::string("C\0\0\0\x08", 5));

    // One byte at a time splits every header and string. Seven puts the cuts at shifting places,
    // and 65536 delivers many frames in one read with the start of another.
    for (std::size_t cut : {std::size_t(1), std::size_t(7), std::size_t(65536)}) {
        Frame_Reader reader;
        std::vector<std::string> got; // type, name, format, bytes joined
        for (std::size_t at = 0; at < stream.size(); at += cut) {
            std::size_t n = std::min(cut, stream.size() - at);
            // The reader hands out space for n bytes but does not count them as received. The
            // caller copies them in and then moves reader.end forward by the same n, otherwise the
            // new bytes would go unseen.
            char *room = frame_reader_room(reader, n);
            std::copy_n(stream.data() + at, n, room);
            reader.end += n;
            UInt8 type;
            std::string_view body;
            Frame_Status status;
            // One read may complete several frames, so the reader is drained until it reports
            // something other than a frame.
            while ((status = next_link_frame(reader, &type, &body)) == Frame_Status::frame) {
                Link_Fields f;
                ASSERT_EQ(parse_link_body(type, body, &f), Link_Parse::ok);
                // The fields are copied into a string of their own here, before the reader is
                // asked for more room. The bars keep neighbouring fields from running together.
                got.push_back(std::string(1, char(f.type)) + "|" + std::string(f.name) + "|" +
                              std::string(f.format) + "|" + std::string(f.bytes));
            }
            // Anything but need_more would mean that a good stream was rejected. It is also the
            // answer once the last byte has been used up.
            ASSERT_EQ(status, Frame_Status::need_more);
        }
        // Checked first, and fatal, because the loop below indexes both lists by the same i.
        ASSERT_EQ(got.size(), sent.size()) << "cut " << cut;
        for (std::size_t i = 0; i < sent.size(); i++)
            EXPECT_EQ(got[i], std::string(1, char(sent[i].type)) + "|" + std::string(sent[i].name) + "|" +
                                  std::string(sent[i].format) + "|" + std::string(sent[i].bytes));
    }
}

TEST(LinkProtocol, BodiesOfTheWrongShapeAreRefused)
{
    // An empty topic is valid because its two length bytes are there, while an empty body lacks
    // even those. The cut string announces 9 bytes and brings 3. Bytes after the last string are
    // malformed for a connect but are the value for data and poke. An unknown type is kept apart
    // from a malformed body, since the server answers the first with a refusal and cuts off a peer
    // for the second.
    struct Case {
        const char *what;
        UInt8 type;
        std::string body;
        Link_Parse want;
    } cases[] = {
        {"topic", link_connect, str("System"), Link_Parse::ok},
        {"empty topic", link_connect, str(""), Link_Parse::ok},
        {"no string at all", link_connect, "", Link_Parse::malformed},
        {"string cut short", link_connect, std::string("\0\x09Sys", 5), Link_Parse::malformed},
        {"bytes left over", link_connect, str("System") + "x", Link_Parse::malformed},
        {"255 bytes", link_advstop, str(std::string(255, 'a')), Link_Parse::ok},
        {"256 bytes", link_advstop, str(std::string(256, 'a')), Link_Parse::malformed},
        {"zero byte", link_connect, str(std::string("Sys\0em", 6)), Link_Parse::malformed},
        {"two-byte UTF-8", link_connect, str("Caf\xC3\xA9"), Link_Parse::ok},
        {"four-byte UTF-8", link_connect, str("\xF0\x9F\x98\x80"), Link_Parse::ok},
        {"overlong", link_connect, str("\xC0\xAF"), Link_Parse::malformed},
        {"surrogate", link_connect, str("\xED\xA0\x80"), Link_Parse::malformed},
        {"lone continuation", link_connect, str("a\x80"), Link_Parse::malformed},
        {"cut sequence", link_connect, str("a\xE2\x82"), Link_Parse::malformed},
        {"above U+10FFFF", link_connect, str("\xF4\x90\x80\x80"), Link_Parse::malformed},
        {"request without format", link_request, str("Topics"), Link_Parse::malformed},
        {"request", link_request, str("Topics") + str("TEXT"), Link_Parse::ok},
        {"data without bytes", link_data, str("Topics"), Link_Parse::ok},
        {"data with zero bytes", link_data, str("Topics") + std::string("\0\0", 2), Link_Parse::ok},
        {"poke", link_poke, str("A1") + str("TEXT") + "42", Link_Parse::ok},
        {"execute, any bytes", link_execute, std::string("\0\xFF", 2), Link_Parse::ok},
        {"ack", link_ack, "", Link_Parse::ok},
        {"ack with a body", link_ack, "x", Link_Parse::malformed},
        {"bye with a body", link_bye, "x", Link_Parse::malformed},
        {"unknown type", 'Z', "anything", Link_Parse::unknown},
        {"zero type", 0, "", Link_Parse::unknown},
    };
    for (const Case &c : cases) {
        Link_Fields f;
        EXPECT_EQ(parse_link_body(c.type, c.body, &f), c.want) << c.what;
    }
}

TEST(LinkProtocol, AnOversizedFrameIsRefusedFromItsHeaderAlone)
{
    // Only the five header bytes are ever supplied, so the verdict has to come from the length
    // alone. A length equal to the limit must wait for its body, and one more must be refused at
    // once, without gathering the bytes it announces.
    struct Case {
        std::size_t length;
        Frame_Status want;
    } cases[] = {
        {link_max_body, Frame_Status::need_more}, // allowed: waits for its body
        {link_max_body + 1, Frame_Status::too_large},
        {0xFFFFFFFFu, Frame_Status::too_large},
    };
    for (const Case &c : cases) {
        Frame_Reader reader;
        // Keeps just the type byte of an empty frame, so that a length with no body behind it can
        // be written after it.
        std::string header = frame(link_data, "").substr(0, 1);
        header += char(c.length >> 24);
        header += char(c.length >> 16);
        header += char(c.length >> 8);
        header += char(c.length);
        std::copy_n(header.data(), 5, frame_reader_room(reader, 5));
        reader.end += 5;
        UInt8 type;
        std::string_view body;
        EXPECT_EQ(next_link_frame(reader, &type, &body), c.want) << c.length;
        // An oversized header counts as held, because there is already something to act on without
        // more input. It still does so after next_link_frame has reported it.
        EXPECT_EQ(frame_reader_holds_frame(reader), c.want == Frame_Status::too_large);
    }
    // A whole frame of the largest size is taken.
    Frame_Reader reader;
    // The limit applies to the body, so the whole frame is five bytes longer than link_max_body
    // and must still fit in the reader.
    std::string whole = frame(link_execute, std::string(link_max_body, 'e'));
    std::copy_n(whole.data(), whole.size(), frame_reader_room(reader, whole.size()));
    reader.end += whole.size();
    UInt8 type;
    std::string_view body;
    ASSERT_EQ(next_link_frame(reader, &type, &body), Frame_Status::frame);
    EXPECT_EQ(body.size(), link_max_body);
}

TEST(LinkProtocol, BuildingRefusesWhatAPeerWouldRefuse)
{
    // The name "Topics" takes 2 length bytes and 6 letters of the body, so this value fills it to
    // exactly link_max_body. One more byte goes over.
    std::string most(link_max_body - 2 - 6, 'd');
    struct Case {
        const char *what;
        Link_Fields message;
        bool want;
    } cases[] = {
        {"largest body", fields(link_data, "Topics", {}, most), true},
        {"one byte more", fields(link_data, "Topics", {}, most + "d"), false},
        {"long name", fields(link_connect, std::string(256, 'a')), false},
        {"zero byte", fields(link_connect, std::string_view("a\0b", 3)), false},
        {"not UTF-8", fields(link_connect, "Caf\x8E"), false},
        {"long format", fields(link_request, "Topics", std::string(256, 'F')), false},
        {"unknown type", fields('Z'), false},
    };
    for (const Case &c : cases) {
        // The buffer starts with text in it to show that a refused message leaves it as it was.
        // Frames already queued in the same string would survive.
        std::string out = "kept";
        EXPECT_EQ(append_link_frame(out, c.message), c.want) << c.what;
        if (!c.want) {
            EXPECT_EQ(out, "kept") << c.what;
        }
    }
}

TEST(LinkNames, ServicesAndSocketNames)
{
    // A service name becomes part of a file name in the links folder, so a slash has to be
    // refused. 63 characters are the most allowed, and the 64-character and empty names fail.
    struct Service {
        std::string name;
        bool valid;
    } services[] = {
        {"Quorel", true}, {"a", true}, {"Sheet_2.x-y", true}, {std::string(63, 's'), true},
        {std::string(64, 's'), false}, {"", false}, {"a/b", false}, {"a b", false},
        {"caf\x8E", false}, {"a\nb", false},
    };
    for (const Service &s : services)
        EXPECT_EQ(link_service_valid(s.name), s.valid) << s.name;

    // The pid is the last part before ".sock", and everything ahead of it is the service, which
    // may itself contain dots: "a.123.5.sock" is service "a.123" with pid 5. A pid with a letter
    // in it, an empty one or one of ten digits makes the name invalid.
    struct Name {
        const char *file;
        bool valid;
        const char *service;
        long pid;
    } names[] = {
        {"Quorel.123.sock", true, "Quorel", 123},
        {"a.123.5.sock", true, "a.123", 5},
        {"Quorel.sock", false, "", 0},
        {"Quorel.12a.sock", false, "", 0},
        {"Quorel.123.new", false, "", 0},
        {".123.sock", false, "", 0},
        {"Quorel..sock", false, "", 0},
        {"bad name.1.sock", false, "", 0},
        {"Quorel.1234567890.sock", false, "", 0},
    };
    for (const Name &n : names) {
        std::string service;
        long pid = 0;
        ASSERT_EQ(parse_link_socket_name(n.file, &service, &pid), n.valid) << n.file;
        // For a refused name the two results are not looked at, so the test promises nothing about
        // what they hold then.
        if (n.valid) {
            EXPECT_EQ(service, n.service);
            EXPECT_EQ(pid, n.pid);
        }
    }
}

} // namespace
