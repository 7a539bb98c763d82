// The byte layer of the object stream: opening, the header, transfers, positions and errors.
#include "store/stream/stream.h"

#include "store/stream/stream_internal.h"
#include "toolbox/memory.h"
#include "toolbox/text.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

namespace {

// A new memory stream starts with a 32768-byte handle; later growth adds 16384 bytes beyond the
// need until the stream reaches 1 MiB.
constexpr long kMemoryStreamInitial = 0x8000;
constexpr long kMemoryStreamStep = 0x4000;
constexpr long kMemoryStreamGeometric = 1L << 20;
constexpr long kStreamMaxBytes = INT32_MAX; // positions are signed 32-bit

// Reading may allocate this much beyond what the stream's own size allows for; together with the
// per-byte allowance it bounds what a damaged stream can make us allocate.
constexpr long kReadBudgetBase = 64L << 20;
// Added on top of the base: a 1 MiB stream gets 64 MiB plus 64 times 1 MiB, so 128 MiB in all.
constexpr long kReadBudgetPerByte = 64;

// The index is the error code, so the order must follow the kStream error constants; a new code
// needs its text at the same place. Code 8, for example, gives "attempt to read object of unknown
// size".
const char *const kErrorTexts[] = {
    "none",
    "attempt to operate on a NULL stream",
    "write to stream failed",
    "read from stream failed",
    "attempt to read at end-of-stream",
    "set position failed",
    "specified object type not found",
    "not enough memory for object reference map",
    "attempt to read object of unknown size",
    "not enough memory to construct object",
    "parameter error to object I/O method",
    "stream address out of range (data is probably corrupt)",
    "invalid stream header",
    "unknown object (data is probably corrupt)",
    "untyped object (object may not have an I/O method)",
    "applied stream data does not match data being written",
    "forward reference to object already written or when not requested",
    "stream created by a later version of the library than this",
    "invalid object header (data is probably corrupt)",
};

// One buffer shared by all calls of stream_error_text: the next call overwrites the text, so a
// caller that wants to keep it must copy it.
char g_error_text[64];

// Errors are sticky. Once one is set, writes, seeks and patches do nothing, so a caller can make a
// run of calls and check stream_error once at the end.
bool blocked(Stream s) { return !s || s->error != 0; }

// Fills from the last byte backwards, taking the low byte each time, so the result does not depend
// on the host's byte order: 0x1234 with width 2 gives 12 34. Bits above the width are dropped.
void put_be(UInt8 *out, UInt64 value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = UInt8(value & 0xFF);
        value >>= 8;
    }
}

// The inverse of put_be: 12 34 becomes 0x12, then 0x12 shifted by 8 with 0x34 added, which is
// 0x1234.
UInt64 get_be(const UInt8 *in, int width)
{
    UInt64 value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | in[i];
    return value;
}

// The budget depends on the size, so an opener calls this again once it knows how long its data
// is; new_stream_state alone can only set the starting value.
void reset_read_budget(Stream s)
{
    long size = s->size > 0 ? s->size : 0;
    s->read_budget = kReadBudgetBase + size * kReadBudgetPerByte;
}

std::string location_path(const File_Location *location)
{
    // The first byte of the name is its length and the characters follow without a zero, so the
    // string is built with an explicit count.
    std::string raw(reinterpret_cast<const char *>(location->name + 1), location->name[0]);
    return mac_roman_to_utf8(raw);
}

} // namespace

// --- Opening and closing ---

Stream new_stream_state(SInt32 kind)
{
    // Allocation failure comes back as null instead of an exception, and the openers then release
    // what they had already acquired.
    Stream s = new (std::nothrow) Stream_Rec;
    if (!s)
        return nullptr;
    s->kind = kind;
    s->flags = 1; // skip objects of other types
    s->format_version = kStreamFormatVersion;
    reset_read_budget(s);
    return s;
}

Stream open_file_stream(const File_Location *location, Stream_Header *header, SInt32 mode, Stream templ)
{
    // The mode picks the entry in kModes below, so the range check has to come before the lookup.
    // The entries stand in the order of the mode values.
    if (!location || mode < kStreamReadWrite || mode > kStreamReadOnly)
        return nullptr;
    static const char *const kModes[] = {"r+b", "w+b", "rb"};
    std::string path = location_path(location);
    if (path.empty())
        return nullptr;
    std::FILE *file = std::fopen(path.c_str(), kModes[mode]);
    if (!file)
        return nullptr;
    Stream s = new_stream_state(kFileStream);
    if (!s) {
        std::fclose(file);
        return nullptr;
    }
    s->file = file;
    s->has_location = true;
    s->location = *location;
    s->path = path;
    // The tables must be in place before the header is written, because write_stream_header puts
    // the type table right behind it.
    if (templ)
        stream_take_tables(templ, s);
    // A length that cannot be found, or that does not fit a signed 32-bit position, counts as 0.
    long size = 0;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        size = std::ftell(file);
        if (size < 0 || size > kStreamMaxBytes)
            size = 0;
    }
    // Measuring left the file at its end. The header routines demand position 0, and the real file
    // offset has to agree with s->position.
    std::fseek(file, 0, SEEK_SET);
    s->size = size;
    s->position = 0;
    reset_read_budget(s);
    if (mode == kStreamCreate)
        write_stream_header(s, header);
    else
        read_stream_header(s, header);
    // A failed header does not make the result null: the stream comes back with its error set, so
    // the caller must check stream_error as well as null, and must still close it.
    return s;
}

Stream open_handle_stream(Handle *holder, Stream_Header *header, bool write, Stream templ)
{
    if (!holder)
        return nullptr;
    Stream s = new_stream_state(kHandleStream);
    if (!s)
        return nullptr;
    // An empty holder gets a fresh handle that belongs to the stream; a handle the caller brought
    // stays the caller's.
    if (!*holder) {
        *holder = NewHandle(kMemoryStreamInitial);
        if (!*holder) {
            delete s;
            return nullptr;
        }
        // close_stream disposes of a handle marked this way, so the copy in the caller's holder
        // must not be used after closing.
        s->owns_handle = true;
    }
    s->memory = *holder;
    // The size is that of the whole handle, including room not yet written. After writing, the end
    // of the data is the position, not the size.
    s->size = GetHandleSize(*holder);
    reset_read_budget(s);
    if (templ)
        stream_take_tables(templ, s);
    if (write)
        write_stream_header(s, header);
    else
        read_stream_header(s, header);
    return s;
}

Stream open_counting_stream(Stream templ)
{
    // No header is written here. The position is set past it directly, and write_stream_header
    // would refuse that position anyway.
    Stream s = new_stream_state(kCountingStream);
    if (!s)
        return nullptr;
    if (templ)
        stream_take_tables(templ, s);
    // The measure is the length of the file that the following file pass writes, header included.
    s->position = kStreamHeaderLength;
    s->size = kStreamHeaderLength;
    return s;
}

void close_stream(Stream stream)
{
    if (!stream)
        return;
    if (stream->file)
        std::fclose(stream->file);
    // Only a handle that the stream allocated itself is disposed of; a caller's handle outlives
    // the stream.
    if (stream->owns_handle && stream->memory)
        DisposeHandle(stream->memory);
    delete stream;
}

void init_stream_header(Stream_Header *header, OSType signature, OSType file_type, UInt16 a, UInt16 b, UInt16 c)
{
    if (!header)
        return;
    std::memset(header, 0, sizeof *header);
    header->signature = signature;
    header->file_type = file_type;
    header->version = kStreamFormatVersion;
    header->a = a;
    header->b = b;
    header->c = c;
}

void write_stream_header(Stream stream, const Stream_Header *header)
{
    if (blocked(stream))
        return;
    // The header can only stand at the very start; anywhere else it is a parameter error and
    // nothing is written.
    if (stream->position != 0) {
        stream->error = kStreamParamError;
        return;
    }
    Stream_Header defaults;
    if (!header) {
        init_stream_header(&defaults, kDefaultStreamSignature, kDefaultStreamFileType, 0, 0, 0);
        header = &defaults;
    }
    // Starts as zeros, so bytes 22 to 63, which no field uses, go out as zero.
    UInt8 bytes[kStreamHeaderLength] = {};
    put_be(bytes + 0, header->a, 2);
    put_be(bytes + 2, header->b, 2);
    put_be(bytes + 4, header->c, 2);
    put_be(bytes + 6, kStreamHeaderLength, 2);
    put_be(bytes + 8, kStreamMagic, 4);
    put_be(bytes + 12, header->signature, 4);
    put_be(bytes + 16, header->file_type, 4);
    // The version comes from the stream, not from header->version, so what is written agrees with
    // the format the stream really uses.
    put_be(bytes + 20, stream->format_version, 2);
    std::memcpy(bytes + 64, header->text, 64);
    stream_write_bytes(stream, bytes, kStreamHeaderLength);
    // Only a stream that took over tables writes them here. Each entry is the name with its zero,
    // a 16-bit number counted from 1, and a 16-bit version: "C_String" with version 256 as the
    // first type takes 9 + 2 + 2 = 13 bytes, ending in 00 01 01 00.
    if (stream->write_type_table && stream->format_version != 0) {
        for (size_t i = 0; i < stream->types.size() && !stream->error; ++i) {
            Write_Type &t = stream->types[i];
            stream_write_bytes(stream, t.name.c_str(), Size(t.name.size() + 1));
            stream_write_u16(stream, UInt32(i + 1));
            stream_write_u16(stream, UInt32(t.version));
            // The type now stands in this stream. stream_take_tables clears the mark again when
            // the tables move on to another stream.
            t.declared = true;
        }
    }
}

void read_stream_header(Stream stream, Stream_Header *header)
{
    if (blocked(stream))
        return;
    if (stream->position != 0) {
        stream->error = kStreamParamError;
        return;
    }
    UInt8 bytes[kStreamHeaderLength] = {};
    // The first 22 bytes hold the magic number, the stored length and the version, enough to judge
    // the header before trusting its length for a further read.
    stream_read_bytes(stream, bytes, 22);
    UInt32 magic = UInt32(get_be(bytes + 8, 4));
    UInt16 version = UInt16(get_be(bytes + 20, 2));
    UInt16 stored_length = UInt16(get_be(bytes + 6, 2));
    // A stored length below the 22 bytes already read cannot describe a header.
    if (stream->error || magic != kStreamMagic || version > kStreamFormatVersion || stored_length < 22) {
        // Only a header with the right magic number can report a newer version; everything else, a
        // short read included, is a bad header.
        bool newer = !stream->error && magic == kStreamMagic && version > kStreamFormatVersion;
        // stream_seek does nothing while an error is set, so the error is cleared first, the
        // stream goes back to 0, and the final code is set last. The caller's header is left
        // untouched.
        stream->error = 0;
        stream_seek(stream, 0, false);
        stream->error = newer ? kStreamTooNew : kStreamBadHeader;
        return;
    }
    // A shorter header leaves the rest of the buffer zero: with a stored length of 100, 78 more
    // bytes are read, and the text gets 36 stored bytes and 28 zeros. A longer one is read up to
    // the known length and the remainder skipped.
    long n = stored_length < kStreamHeaderLength ? stored_length : kStreamHeaderLength;
    stream_read_bytes(stream, bytes + 22, n - 22);
    if (stored_length > kStreamHeaderLength)
        stream_seek(stream, stored_length - kStreamHeaderLength, true);
    if (stream->error)
        return;
    if (header) {
        std::memset(header, 0, sizeof *header);
        header->a = UInt16(get_be(bytes + 0, 2));
        header->b = UInt16(get_be(bytes + 2, 2));
        header->c = UInt16(get_be(bytes + 4, 2));
        header->signature = UInt32(get_be(bytes + 12, 4));
        header->file_type = UInt32(get_be(bytes + 16, 4));
        header->version = version;
        std::memcpy(header->text, bytes + 64, 64);
    }
    // Set only after the whole header was read, so a failed read leaves the stream with its
    // default version.
    stream->format_version = version;
}

void stream_take_tables(Stream templ, Stream stream)
{
    if (!templ || !stream || templ == stream)
        return;
    bool counting = stream->kind == kCountingStream;
    // A measuring stream keeps its measure after handing its tables over.
    if (templ->kind == kCountingStream)
        templ->size += stream_counted_headers(templ);
    // The counted headers had to be added to the measure above before this point, since the tables
    // leave templ here.
    stream->types = std::move(templ->types);
    stream->type_ids = std::move(templ->type_ids);
    stream->objects = std::move(templ->objects);
    stream->object_ids = std::move(templ->object_ids);
    // A moved-from container has unspecified contents, so each is emptied explicitly; templ then
    // holds no stale types or objects.
    templ->types.clear();
    templ->type_ids.clear();
    templ->objects.clear();
    templ->object_ids.clear();
    templ->last_name.clear();
    templ->last_type = 0;
    templ->forwards.clear();
    templ->headers_measured = 0;
    // Names, numbers and versions carry over, but nothing has been written to the new stream yet,
    // so the written marks are reset. A counting receiver also drops the old measurements, because
    // it will make its own.
    for (Write_Type &t : stream->types) {
        t.declared = false;
        if (counting) {
            t.prototype = -1;
            t.usual_size = t.usual_lead = t.usual_nest = -1;
        }
    }
    for (Write_Object &o : stream->objects) {
        o.written = false;
        if (counting) {
            o.measured = false;
            o.lead = -1;
            o.nest = 0;
        }
    }
    stream->next_id = 0;
    stream->tag_count = 0;
    // Only a stream that really writes uses the measurements and puts the type table behind its
    // header; another counting pass does neither.
    stream->measured_tables = !counting;
    stream->write_type_table = !counting;
    stream->headers_measured = -1;
}

// --- Byte-level transfers ---

void stream_write_bytes(Stream stream, const void *bytes, Size count)
{
    if (blocked(stream) || count <= 0)
        return;
    Stream s = stream;
    // Compared by subtraction, so that position + count cannot overflow: at position 2147483640 a
    // write of 10 bytes exceeds 2147483637 and fails.
    if (s->position > kStreamMaxBytes - count) {
        s->error = kStreamWriteFailed;
        return;
    }
    switch (s->kind) {
    case kCountingStream:
        // Counting only moves the position; the bytes are never looked at.
        s->position += count;
        break;
    case kHandleStream: {
        if (!s->memory) {
            s->error = kStreamWriteFailed;
            return;
        }
        long end = s->position + count;
        if (end > s->size) { // the stream's size is its handle's size, which only it changes
            // Steps of 0x4000 beyond the need; a large stream grows by half its size, so that
            // writing a big one does not copy the handle over and over.
            long step = s->size / 2 > kMemoryStreamStep ? s->size / 2 : kMemoryStreamStep;
            // With size 32768, position 32760 and 100 bytes, end is 32860 and the handle grows to
            // 49244. With size 4194304 and an end of 4194404, half the size is added, giving
            // 6291556.
            long grown = end + (s->size >= kMemoryStreamGeometric ? step : kMemoryStreamStep);
            if (grown > kStreamMaxBytes)
                grown = kStreamMaxBytes;
            SetHandleSize(s->memory, grown);
            // The growth counts as done only if the handle really reaches the end of this write;
            // otherwise the copy below would run past the block.
            if (MemError() != noErr || GetHandleSize(s->memory) < end) {
                s->error = kStreamWriteFailed;
                return;
            }
            s->size = GetHandleSize(s->memory);
        }
        // The handle is dereferenced only now, because SetHandleSize may have moved its block.
        std::memcpy(*s->memory + s->position, bytes, size_t(count));
        s->position = end;
        break;
    }
    default:
        if (!s->file || std::fwrite(bytes, 1, size_t(count), s->file) != size_t(count)) {
            s->error = kStreamWriteFailed;
            return;
        }
        s->position += count;
        break;
    }
    if (s->position > s->size)
        s->size = s->position;
}

void stream_read_bytes(Stream stream, void *destination, Size count)
{
    if (!stream || count <= 0)
        return;
    Stream s = stream;
    auto *out = static_cast<UInt8 *>(destination);
    // After an error the destination is still filled with zeros, so read procedures never work on
    // uninitialised values, even if they check the error late.
    if (s->error) {
        std::memset(out, 0, size_t(count));
        return;
    }
    // Reads inside an object never cross the end of its leading data: older writers wrote fewer
    // fields, and the reader gets zeros for the rest.
    if (s->limit >= 0 && s->position + count > s->limit) {
        // With a limit of 100, position 96 and 8 bytes wanted, 4 bytes are read and 4 are zeros.
        // The position stops at 100 and the status, not the error, records it.
        long n = s->limit - s->position;
        if (n < 0)
            n = 0;
        long saved = s->limit;
        s->limit = -1;
        stream_read_bytes(s, out, n);
        s->limit = saved;
        std::memset(out + n, 0, size_t(count - n));
        s->status = kStatusZeroFilled;
        return;
    }
    switch (s->kind) {
    case kCountingStream:
        std::memset(out, 0, size_t(count));
        s->position += count;
        break;
    case kHandleStream:
        if (!s->memory || !*s->memory) {
            s->error = kStreamReadFailed;
            std::memset(out, 0, size_t(count));
            return;
        }
        // The handle's real size is checked too, since its owner may have shrunk it after the
        // stream was opened. On failure the position stays where it was.
        if (s->position + count > s->size || s->position + count > GetHandleSize(s->memory)) {
            s->error = kStreamAtEnd;
            std::memset(out, 0, size_t(count));
            return;
        }
        std::memcpy(out, *s->memory + s->position, size_t(count));
        s->position += count;
        break;
    default: {
        // Unlike a memory stream, a short file read moves the position by what did arrive and
        // keeps those bytes; only the missing part is zeroed.
        size_t got = s->file ? std::fread(out, 1, size_t(count), s->file) : 0;
        s->position += long(got);
        if (got != size_t(count)) {
            s->error = s->file && std::feof(s->file) ? kStreamAtEnd : kStreamReadFailed;
            std::memset(out + got, 0, size_t(count) - got);
        }
        break;
    }
    }
}

void stream_write_big_endian(Stream stream, const void *value, int width)
{
    if (blocked(stream) || width <= 0 || width > 8)
        return;
    // The value is first loaded in the host's own order at its exact width, by memcpy because it
    // may be unaligned; put_be then fixes the byte order in the stream.
    UInt64 v = 0;
    switch (width) {
    case 1: v = *static_cast<const UInt8 *>(value); break;
    case 2: { UInt16 x; std::memcpy(&x, value, 2); v = x; break; }
    case 4: { UInt32 x; std::memcpy(&x, value, 4); v = x; break; }
    case 8: std::memcpy(&v, value, 8); break;
    default: return;
    }
    UInt8 bytes[8];
    put_be(bytes, v, width);
    stream_write_bytes(stream, bytes, width);
}

void stream_read_big_endian(Stream stream, void *value, int width)
{
    if (!stream || width <= 0 || width > 8)
        return;
    // A failed read leaves zeros here, so the caller's value becomes 0 rather than keeping its old
    // contents.
    UInt8 bytes[8] = {};
    stream_read_bytes(stream, bytes, width);
    UInt64 v = get_be(bytes, width);
    switch (width) {
    case 1: *static_cast<UInt8 *>(value) = UInt8(v); break;
    case 2: { UInt16 x = UInt16(v); std::memcpy(value, &x, 2); break; }
    case 4: { UInt32 x = UInt32(v); std::memcpy(value, &x, 4); break; }
    case 8: std::memcpy(value, &v, 8); break;
    default: break;
    }
}

void stream_read_c_string(Stream stream, char *destination, Size capacity)
{
    if (!destination || capacity <= 0)
        return;
    Size n = 0;
    destination[0] = 0;
    // Reads on to the zero even when the buffer is full, so the next field starts at the right
    // place: "hello" into 4 bytes stores "hel" and a zero but consumes 6 bytes. Past an object's
    // limit the reads give zeros, which ends the loop.
    while (stream && !stream->error) {
        char c = 0;
        stream_read_bytes(stream, &c, 1);
        if (stream->error || c == 0)
            break;
        if (n < capacity - 1)
            destination[n++] = c;
    }
    destination[n] = 0;
}

void stream_write_u8(Stream stream, UInt32 value)
{
    UInt8 b = UInt8(value);
    stream_write_bytes(stream, &b, 1);
}

void stream_write_u16(Stream stream, UInt32 value)
{
    UInt8 b[2];
    put_be(b, value, 2);
    stream_write_bytes(stream, b, 2);
}

void stream_write_u32(Stream stream, UInt32 value)
{
    UInt8 b[4];
    put_be(b, value, 4);
    stream_write_bytes(stream, b, 4);
}

// Like the 16- and 32-bit readers, answers 0 when the read fails; only stream_error tells that
// from a stored 0.
UInt32 stream_read_u8(Stream stream)
{
    UInt8 b = 0;
    stream_read_bytes(stream, &b, 1);
    return b;
}

UInt32 stream_read_u16(Stream stream)
{
    UInt8 b[2] = {};
    stream_read_bytes(stream, b, 2);
    return UInt32(get_be(b, 2));
}

UInt32 stream_read_u32(Stream stream)
{
    UInt8 b[4] = {};
    stream_read_bytes(stream, b, 4);
    return UInt32(get_be(b, 4));
}

// --- State and positions ---

SInt32 stream_error(Stream stream) { return stream ? stream->error : kStreamNull; }

// Clearing the error makes the stream usable again, at whatever position the failure left it.
SInt32 stream_take_error(Stream stream)
{
    if (!stream)
        return kStreamNull;
    SInt32 code = stream->error;
    stream->error = 0;
    return code;
}

void stream_set_error(Stream stream, SInt32 code)
{
    // Replaces any earlier error, and code 0 clears it; dump_stream_state, in contrast, keeps the
    // first one.
    if (stream)
        stream->error = code;
}

const char *stream_error_text(SInt32 code)
{
    // The table covers codes 0 to 18; code 19 gives "unknown (19)".
    if (code >= 0 && code < SInt32(sizeof kErrorTexts / sizeof kErrorTexts[0]))
        std::snprintf(g_error_text, sizeof g_error_text, "%s", kErrorTexts[code]);
    else
        std::snprintf(g_error_text, sizeof g_error_text, "unknown (%d)", int(code));
    return g_error_text;
}

std::intptr_t stream_user_value(Stream stream) { return stream ? stream->user_value : 0; }

void stream_set_user_value(Stream stream, std::intptr_t value)
{
    if (stream)
        stream->user_value = value;
}

SInt32 stream_kind(Stream stream) { return stream ? stream->kind : -1; }

Size stream_size(Stream stream)
{
    if (!stream)
        return 0;
    // While counting, object headers are kept out of the size and added here, so the answer can be
    // larger than the position reached.
    if (stream->kind == kCountingStream)
        return stream->size + stream_counted_headers(stream);
    return stream->size;
}

Size stream_position(Stream stream) { return stream ? stream->position : 0; }

void stream_seek_to(Stream s, long target)
{
    if (blocked(s))
        return;
    // Targets are clamped to the range 0 to size, without an error: in a stream of 100 bytes, 150
    // lands at 100. Seeking therefore never makes a stream longer.
    if (target < 0)
        target = 0;
    if (target > s->size)
        target = s->size;
    if (s->kind == kFileStream) {
        if (!s->file || std::fseek(s->file, target, SEEK_SET) != 0) {
            s->error = kStreamSeekFailed;
            return;
        }
    }
    s->position = target;
}

void stream_seek(Stream stream, Size offset, bool from_current)
{
    if (blocked(stream))
        return;
    long target = from_current ? stream->position + offset : offset;
    stream_seek_to(stream, target);
}

void stream_patch_bytes(Stream s, long at, const void *bytes, Size count)
{
    // Patching only overwrites bytes that already exist. A range outside the stream is ignored,
    // and a counting stream, which has no bytes, is left alone below.
    if (blocked(s) || count <= 0 || at < 0 || at + count > s->size)
        return;
    if (s->kind == kHandleStream) {
        if (s->memory && *s->memory && at + count <= GetHandleSize(s->memory))
            std::memcpy(*s->memory + at, bytes, size_t(count));
        return;
    }
    if (s->kind == kFileStream) {
        // The patch goes through the normal write, which moves the position, so the old one is
        // restored. If the write fails, the seek back does nothing and the error remains.
        long back = s->position;
        stream_seek_to(s, at);
        stream_write_bytes(s, bytes, count);
        stream_seek_to(s, back);
    }
}

SInt32 stream_status(Stream stream) { return stream ? stream->status : 0; }

void stream_set_status(Stream stream, SInt32 value)
{
    if (stream)
        stream->status = value;
}

UInt16 stream_format_version(Stream stream) { return stream ? stream->format_version : 0; }

namespace {
// Bit 0 is skipping other types, bit 1 the caller's flag, bit 2 lenient, bit 3 forward by address.
// new_stream_state starts with flags 1, so only bit 0 is on.
bool flag(Stream s, int bit) { return s && (s->flags & (1u << bit)); }
void set_flag(Stream s, int bit, bool on)
{
    if (!s)
        return;
    if (on)
        s->flags = UInt8(s->flags | (1u << bit));
    else
        s->flags = UInt8(s->flags & ~(1u << bit));
}
} // namespace

bool stream_skips_other_types(Stream stream) { return flag(stream, 0); }
void stream_set_skip_other_types(Stream stream, bool on) { set_flag(stream, 0, on); }
bool stream_caller_flag(Stream stream) { return flag(stream, 1); }
void stream_set_caller_flag(Stream stream, bool on) { set_flag(stream, 1, on); }
bool stream_lenient(Stream stream) { return flag(stream, 2); }
void stream_set_lenient(Stream stream, bool on) { set_flag(stream, 2, on); }
bool stream_forward_by_address(Stream stream) { return flag(stream, 3); }
void stream_set_forward_by_address(Stream stream, bool on) { set_flag(stream, 3, on); }

// --- State dump ---

namespace {

// A write procedure gets a single body pointer, so everything both dump procedures need travels in
// this record.
struct Dump_Values {
    SInt32 code, detail, type_id;
    long value1, value2;
    const Stream_Rec *stream;
};

// Each number takes 4 bytes and keeps its low 32 bits; -1 is written as FF FF FF FF.
void write_number(Stream out, long value) { stream_write_u32(out, UInt32(value)); }

void stream_snapshot_write_proc(Stream out, void *body)
{
    // The body is the Dump_Values record handed on by stream_state_write_proc, not the stream
    // itself.
    const Stream_Rec *s = static_cast<const Dump_Values *>(body)->stream;
    write_number(out, s->kind);
    write_number(out, s->error);
    write_number(out, s->status);
    write_number(out, s->flags);
    write_number(out, s->position);
    write_number(out, s->size);
    write_number(out, s->format_version);
    // The count of types goes out ahead of the list below, so that a reader knows how many entries
    // follow.
    write_number(out, long(s->types.size()));
    write_number(out, long(s->objects.size()));
    write_number(out, s->next_id);
    write_number(out, s->tag_count);
    write_number(out, long(s->read_map.size()));
    write_number(out, long(s->read_types.size()));
    for (size_t i = 0; i < s->types.size(); ++i) {
        const Write_Type &t = s->types[i];
        stream_write_bytes(out, t.name.c_str(), Size(t.name.size() + 1));
        write_number(out, long(i + 1));
        write_number(out, t.version);
        write_number(out, t.prototype);
        write_number(out, t.usual_size);
        write_number(out, t.usual_lead);
        write_number(out, t.usual_nest);
    }
}

void stream_state_write_proc(Stream out, void *body)
{
    auto *v = static_cast<Dump_Values *>(body);
    write_number(out, v->code);
    write_number(out, v->detail);
    write_number(out, v->type_id);
    write_number(out, v->value1);
    write_number(out, v->value2);
    const Object_Header &h = v->stream->header;
    write_number(out, h.what);
    write_number(out, h.type);
    write_number(out, h.id);
    write_number(out, h.size);
    write_number(out, h.lead);
    write_number(out, h.nest);
    // Writes the snapshot as an object nested in this one, inline, with the same record as its
    // body.
    stream_write_object(out, stream_snapshot_write_proc, "Stream", v, kStoreInline, false, 256);
}

// The diagnostics file lies beside the stream's file (its extension replaced by ".SST"), or in
// the temporary directory for a stream without a file; an existing file is never replaced.
std::string dump_path(const Stream_Rec *s)
{
    if (s->path.empty()) {
        std::error_code ec;
        std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
        if (ec)
            return "";
        return (dir / "STRSTATE.SST").string();
    }
    std::string p = s->path;
    size_t dot = p.rfind('.');
    // Drops an extension of up to three characters: "name.dat" becomes "name.SST", but "name.data"
    // becomes "name.data.SST". The search for a slash keeps a dot in a directory name, as in
    // "a.b/c", from cutting the path.
    if (dot != std::string::npos && dot + 4 >= p.size() && p.find('/', dot) == std::string::npos)
        p.erase(dot);
    return p + ".SST";
}

void write_dump_file(const Stream_Rec *s, Dump_Values *values)
{
    std::string path = dump_path(s);
    // A stream whose own file already ends in ".SST" would name itself here, so no dump is made.
    if (path.empty() || path == s->path)
        return;
    // The x makes fopen fail if the file exists, in one step with creating it, so an earlier dump
    // is kept.
    std::FILE *f = std::fopen(path.c_str(), "wbx");
    if (!f)
        return;
    Stream out = new_stream_state(kFileStream);
    if (!out) {
        std::fclose(f);
        return;
    }
    // From here the stream owns the file and close_stream closes it; before this the failure path
    // has to do so itself.
    out->file = f;
    Stream_Header header;
    init_stream_header(&header, kDefaultStreamSignature, FOUR_CC('S', 'S', 'T', ' '), 0, 0, 0);
    write_stream_header(out, &header);
    stream_write_object(out, stream_state_write_proc, "Stream_State", values, kStoreInline, false, 256);
    close_stream(out);
}

} // namespace

void dump_stream_state(Stream stream, SInt32 code, SInt32 detail, SInt32 type_id, const void *object,
                       long value1, long value2)
{
    if (!stream)
        return;
    // A strict or counting stream just fails with the code, keeping an earlier error if there is
    // one. A lenient stream writes the dump and goes on with its error unchanged.
    if (stream->kind == kCountingStream || !stream_lenient(stream)) {
        if (!stream->error)
            stream->error = code;
        return;
    }
    Dump_Values values{code, detail, type_id, value1, value2, stream};
    write_dump_file(stream, &values);
}

// --- Byte order ---

void swap16(void *value)
{
    // Swaps in place, byte by byte, whatever the host's order, so the value need not be aligned
    // and a second call restores it.
    auto *b = static_cast<UInt8 *>(value);
    std::swap(b[0], b[1]);
}

void swap32(void *value)
{
    auto *b = static_cast<UInt8 *>(value);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
}

void swap64(void *value)
{
    auto *b = static_cast<UInt8 *>(value);
    // Exchanges bytes 0 and 7, 1 and 6, 2 and 5, 3 and 4.
    for (int i = 0; i < 4; ++i)
        std::swap(b[i], b[7 - i]);
}

void swap_point(Point *p)
{
    // Each coordinate is swapped by itself; swapping the point as one 32-bit value would also
    // exchange v and h.
    swap16(&p->v);
    swap16(&p->h);
}

void swap_rect(Rect *r)
{
    swap16(&r->top);
    swap16(&r->left);
    swap16(&r->bottom);
    swap16(&r->right);
}

void swap_five_shorts(void *shorts) { swap_shorts(5, shorts); }

void swap_shorts(long count, void *shorts)
{
    auto *b = static_cast<UInt8 *>(shorts);
    // A count of zero or less leaves the data alone.
    for (long i = 0; i < count; ++i)
        swap16(b + 2 * i);
}

void swap_points(long count, Point *points)
{
    for (long i = 0; i < count; ++i)
        swap_point(points + i);
}

void swap_doubles(long count, void *doubles)
{
    // Handled as bytes, because loading a double in the wrong byte order as a floating-point value
    // could alter its bits.
    auto *b = static_cast<UInt8 *>(doubles);
    for (long i = 0; i < count; ++i)
        swap64(b + 8 * i);
}
