// Frames of the link protocol: building, reading from a byte stream, and checking bodies.
#include "toolbox/links/link_protocol.h"

#include <cstring>

namespace {

// Which fields a type carries, in body order: name, format, then the bytes to the end.
struct Shape {
    // append_link_frame and parse_link_body both follow these flags, so a type is written and read
    // in the same layout.
    bool name, format, bytes;
};

// False for a byte outside Link_Type, with *shape left unset, so callers return before reading it.
bool shape_of(UInt8 type, Shape *shape)
{
    switch (type) {
    case link_ack:
    case link_nack:
    case link_bye:
        *shape = {false, false, false};
        return true;
    case link_connect:
    case link_advstop:
        *shape = {true, false, false};
        return true;
    case link_request:
    case link_advstart:
        *shape = {true, true, false};
        return true;
    case link_data:
    case link_advdata:
        *shape = {true, false, true};
        return true;
    case link_poke:
        *shape = {true, true, true};
        return true;
    case link_execute:
        *shape = {false, false, true};
        return true;
    default:
        return false;
    }
}

// Most significant byte first: 258 is written as 0, 0, 1, 2. The caller keeps n within
// link_max_body, so 32 bits hold it.
void put_u32(std::string &out, std::size_t n)
{
    out += char(UInt8(n >> 24));
    out += char(UInt8(n >> 16));
    out += char(UInt8(n >> 8));
    out += char(UInt8(n));
}

void put_string(std::string &out, std::string_view s)
{
    out += char(UInt8(s.size() >> 8));
    out += char(UInt8(s.size()));
    out.append(s);
}

// Reads a string at body[*at]; false when cut short or not valid.
bool take_string(std::string_view body, std::size_t *at, std::string_view *s)
{
    // *at stays at or below body.size(), so the subtraction cannot wrap below zero.
    if (body.size() - *at < 2)
        return false;
    std::size_t n = (std::size_t(UInt8(body[*at])) << 8) | UInt8(body[*at + 1]);
    *at += 2;
    // substr would silently shorten a string that runs past the body, so the length is checked
    // first.
    if (body.size() - *at < n)
        return false;
    *s = body.substr(*at, n);
    *at += n;
    return link_string_valid(*s);
}

} // namespace

bool link_string_valid(std::string_view s)
{
    if (s.size() > link_max_string)
        return false;
    // Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no zero byte.
    for (std::size_t i = 0; i < s.size();) {
        auto b = UInt8(s[i]);
        if (b == 0)
            return false;
        if (b < 0x80) {
            i++;
            continue;
        }
        int extra;
        UInt32 cp, least;
        if ((b & 0xE0) == 0xC0) {
            // least is the smallest code point that needs this many bytes: C0 80 decodes to 0,
            // below 0x80, and is refused as overlong.
            extra = 1, cp = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, cp = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, cp = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (s.size() - i <= std::size_t(extra))
            return false;
        for (int k = 1; k <= extra; k++) {
            auto c = UInt8(s[i + std::size_t(k)]);
            if ((c & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += std::size_t(extra) + 1;
    }
    return true;
}

// --- Building frames ---

bool append_link_frame(std::string &out, const Link_Fields &message)
{
    Shape shape;
    if (!shape_of(message.type, &shape))
        return false;
    // Everything is checked and measured before out is touched, which is what leaves it unchanged
    // on failure.
    std::size_t body = 0;
    if (shape.name) {
        if (!link_string_valid(message.name))
            return false;
        body += 2 + message.name.size();
    }
    if (shape.format) {
        if (!link_string_valid(message.format))
            return false;
        body += 2 + message.format.size();
    }
    if (shape.bytes) {
        // body is at most 514 here (two strings of 2 + 255 bytes), so the right side cannot wrap.
        if (message.bytes.size() > link_max_body - body)
            return false;
        body += message.bytes.size();
    }
    out.reserve(out.size() + link_header_size + body);
    out += char(message.type);
    put_u32(out, body);
    if (shape.name)
        put_string(out, message.name);
    if (shape.format)
        put_string(out, message.format);
    if (shape.bytes)
        out.append(message.bytes);
    return true;
}

// The fields are empty, and an empty string is valid, so a type that carries strings gets them
// with length zero rather than failing.
bool append_link_frame(std::string &out, UInt8 type)
{
    Link_Fields message;
    message.type = type;
    return append_link_frame(out, message);
}

// --- Reading frames ---

char *frame_reader_room(Frame_Reader &reader, std::size_t want)
{
    if (reader.start == reader.end)
        reader.start = reader.end = 0;
    // Taken frames leave a gap at the front. With 100 bytes of storage, start 60 and end 90, a
    // want of 20 moves 30 bytes down and leaves room for 70. The ranges may overlap, hence
    // memmove.
    if (reader.bytes.size() - reader.end < want && reader.start > 0) {
        std::memmove(reader.bytes.data(), reader.bytes.data() + reader.start, reader.end - reader.start);
        reader.end -= reader.start;
        reader.start = 0;
    }
    // The vector's size is the storage and end the filled part; the caller advances end by what it
    // writes. Growing can move the storage, which ends earlier views.
    if (reader.bytes.size() - reader.end < want)
        reader.bytes.resize(reader.end + want);
    return reader.bytes.data() + reader.end;
}

namespace {

// The body length a header announces; the caller has checked that a header is there.
std::size_t announced_length(const Frame_Reader &reader)
{
    const char *h = reader.bytes.data() + reader.start;
    return (std::size_t(UInt8(h[1])) << 24) | (std::size_t(UInt8(h[2])) << 16) |
           (std::size_t(UInt8(h[3])) << 8) | std::size_t(UInt8(h[4]));
}

} // namespace

Frame_Status next_link_frame(Frame_Reader &reader, UInt8 *type, std::string_view *body)
{
    std::size_t have = reader.end - reader.start;
    if (have < link_header_size)
        return Frame_Status::need_more;
    std::size_t length = announced_length(reader);
    // Tested before the wait for the body, so five bytes are enough to refuse. start stays put, so
    // a later call gives the same answer.
    if (length > link_max_body)
        return Frame_Status::too_large;
    if (have - link_header_size < length)
        return Frame_Status::need_more;
    const char *h = reader.bytes.data() + reader.start;
    *type = UInt8(h[0]);
    *body = std::string_view(h + link_header_size, length);
    // The bytes stay where they are, which keeps *body readable until frame_reader_room shifts or
    // grows the buffer.
    reader.start += link_header_size + length;
    return Frame_Status::frame;
}

// Makes the same tests as next_link_frame without taking anything. A body above the limit counts
// as waiting, so that the caller goes on to collect too_large.
bool frame_reader_holds_frame(const Frame_Reader &reader)
{
    std::size_t have = reader.end - reader.start;
    if (have < link_header_size)
        return false;
    std::size_t length = announced_length(reader);
    return length > link_max_body || have - link_header_size >= length;
}

// --- Parsing bodies ---

Link_Parse parse_link_body(UInt8 type, std::string_view body, Link_Fields *out)
{
    Shape shape;
    if (!shape_of(type, &shape))
        return Link_Parse::unknown;
    *out = Link_Fields{};
    out->type = type;
    std::size_t at = 0;
    if (shape.name && !take_string(body, &at, &out->name))
        return Link_Parse::malformed;
    if (shape.format && !take_string(body, &at, &out->format))
        return Link_Parse::malformed;
    if (shape.bytes) {
        // at may equal body.size(), which gives an empty view: an EXECUTE with an empty body is
        // well formed.
        out->bytes = body.substr(at);
        at = body.size();
    }
    return at == body.size() ? Link_Parse::ok : Link_Parse::malformed;
}
