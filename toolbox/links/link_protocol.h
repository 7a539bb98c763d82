// The frames that link peers exchange over a local socket. A frame is a type byte, a 32-bit
// big-endian body length and the body; a string inside a body is a 16-bit big-endian length and
// that many UTF-8 bytes. Building appends whole frames to an output buffer; a Frame_Reader takes
// bytes as they arrive and hands out whole frames, and the parser checks a body's shape, so that
// a frame breaking the limits is caught before it is acted on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "toolbox/types.h"

// Type bytes; the values are part of the protocol that other programs speak (docs/links.md).
enum Link_Type : UInt8 {
    link_connect = 'C',  // topic                   -> ACK or NACK
    link_ack = 'A',      // (empty)                   never answered
    link_nack = 'N',     // (empty)                   never answered
    link_request = 'R',  // item, format            -> DATA or NACK
    link_data = 'D',     // item, bytes               the answer to a REQUEST
    link_advstart = 'S', // item, format            -> ACK or NACK
    link_advstop = 'U',  // item                    -> ACK
    link_advdata = 'V',  // item, bytes               pushed while an advise holds; -> ACK or NACK
    link_poke = 'P',     // item, format, bytes     -> ACK or NACK
    link_execute = 'E',  // bytes                   -> ACK or NACK
    link_bye = 'B',      // (empty)                   the sender closes
};

constexpr std::size_t link_header_size = 5;        // type byte and 32-bit length
constexpr std::size_t link_max_body = 1u << 20;    // a longer frame is refused, its sender cut off
constexpr std::size_t link_max_string = 255;       // bytes of UTF-8 in one string
constexpr std::size_t link_max_data = link_max_body - 2 - link_max_string; // bytes that always fit

// The fields of one message; which are present depends on the type (see Link_Type). The views
// point into the frame they were parsed from.
struct Link_Fields {
    UInt8 type = 0;
    std::string_view name;   // topic for CONNECT, item for the item messages
    std::string_view format; // REQUEST, ADVSTART, POKE
    std::string_view bytes;  // DATA, ADVDATA, POKE, EXECUTE: the rest of the body
};

// --- Building frames ---
// Appends the frame of the message to out. False (out unchanged) when a string is not valid for
// the protocol (longer than 255 bytes, holding a zero byte, not UTF-8) or the body would pass the
// limit.
bool append_link_frame(std::string &out, const Link_Fields &message);
bool append_link_frame(std::string &out, UInt8 type); // a message without fields

// --- Reading frames ---
enum class Frame_Status { need_more, frame, too_large };

// Bytes received from one peer that are not yet taken as frames.
struct Frame_Reader {
    std::vector<char> bytes;
    std::size_t start = 0, end = 0;
};

// Room for at least want more bytes at reader.end (moves or grows the buffer); answers where.
char *frame_reader_room(Frame_Reader &reader, std::size_t want);
// Takes the next whole frame: its type and body stay valid until the reader is written again.
// too_large as soon as a header announces a body above the limit.
Frame_Status next_link_frame(Frame_Reader &reader, UInt8 *type, std::string_view *body);
bool frame_reader_holds_frame(const Frame_Reader &reader); // a whole frame (or a refusal) waits

// --- Parsing bodies ---
enum class Link_Parse { ok, unknown, malformed };

// Checks the body of a frame of the type and gives its fields: unknown for a type byte that is
// not in Link_Type, malformed for a body of the wrong shape (a string cut short or too long, a
// zero byte or bad UTF-8 in a string, bytes left over, or a body where none belongs).
Link_Parse parse_link_body(UInt8 type, std::string_view body, Link_Fields *out);

bool link_string_valid(std::string_view s); // 0-255 bytes of UTF-8 without a zero byte
