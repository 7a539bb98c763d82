// The object stream's byte layer: file, memory and counting streams, the 128-byte stream header,
// big-endian byte transfers, positions, flags and the sticky error code with its texts. Typed
// objects and references (store/stream/objects.h) are built on top of it. A null stream is accepted
// everywhere and answers error 1. Every number in a stream is big-endian unless a record's stored
// form marks the field raw or little-endian.
#pragma once

#include "toolbox/types.h"

#include <cstdint>

using UInt64 = std::uint64_t;

struct Stream_Rec;
using Stream = Stream_Rec *;

// Stream kinds (the kind word of the state).
enum : SInt32 { kFileStream = 0, kHandleStream = 1, kCountingStream = 2 };

// Error codes; stream_error_text gives their texts.
enum : SInt32 {
    kStreamNoError = 0,
    kStreamNull = 1,
    kStreamWriteFailed = 2,
    kStreamReadFailed = 3,
    kStreamAtEnd = 4,
    kStreamSeekFailed = 5,
    kStreamTypeNotFound = 6,
    kStreamNoMapMemory = 7,
    kStreamUnknownSize = 8,
    kStreamNoObjectMemory = 9,
    kStreamParamError = 10,
    kStreamBadAddress = 11,
    kStreamBadHeader = 12,
    kStreamUnknownObject = 13,
    kStreamUntyped = 14,
    kStreamMismatch = 15,
    kStreamBadForward = 16,
    kStreamTooNew = 17,
    kStreamBadObjectHeader = 18,
};

// Status words (stream_set_status may set others).
enum : SInt32 { kStatusSkipped = 1, kStatusRepositioned = 2, kStatusZeroFilled = 3 };

constexpr UInt32 kStreamMagic = 0xFAD5FADE;
constexpr UInt16 kStreamFormatVersion = 256; // 0 selects the older object encoding
constexpr SInt32 kStreamHeaderLength = 128;
constexpr OSType kDefaultStreamSignature = FOUR_CC('C', 'R', 'u', 'v'); // documents set 'VKQ2'
constexpr OSType kDefaultStreamFileType = FOUR_CC('G', 'n', 'r', 'c');

// The caller's view of the stream header (the disk form is 128 bytes, written field by field).
struct Stream_Header {
    OSType signature;
    OSType file_type;
    UInt16 version;
    UInt16 a, b, c;   // application fields
    char text[64];    // caller text, stored as it stands
};

// File location: the file is opened under its name (a counted string, a full path here); volume
// and directory are kept but play no part in opening.
struct File_Location {
    SInt16 volume;
    SInt32 directory;
    Str255 name;
};

// File modes of open_file_stream.
enum : SInt32 { kStreamReadWrite = 0, kStreamCreate = 1, kStreamReadOnly = 2 };

// Opening and closing. The template stream, when given, hands its type table and object map over
// (stream_take_tables) before the header is written or read.
Stream new_stream_state(SInt32 kind);
Stream open_file_stream(const File_Location *location, Stream_Header *header, SInt32 mode, Stream templ);
Stream open_handle_stream(Handle *holder, Stream_Header *header, bool write, Stream templ);
Stream open_counting_stream(Stream templ);
void close_stream(Stream stream);
void init_stream_header(Stream_Header *header, OSType signature, OSType file_type, UInt16 a, UInt16 b, UInt16 c);
void write_stream_header(Stream stream, const Stream_Header *header);
void read_stream_header(Stream stream, Stream_Header *header);
void stream_take_tables(Stream templ, Stream stream);

// Byte-level transfers. Nothing happens while an error is set.
void stream_write_bytes(Stream stream, const void *bytes, Size count);
void stream_read_bytes(Stream stream, void *destination, Size count);
void stream_write_big_endian(Stream stream, const void *value, int width); // width 1, 2, 4 or 8
void stream_read_big_endian(Stream stream, void *value, int width);
// Reads up to and including a zero byte; keeps at most capacity - 1 characters (the rest of the
// text is read and dropped); the destination is always zero-terminated when capacity > 0.
void stream_read_c_string(Stream stream, char *destination, Size capacity);

// Convenience forms of the big-endian transfers for the usual widths.
void stream_write_u8(Stream stream, UInt32 value);
void stream_write_u16(Stream stream, UInt32 value);
void stream_write_u32(Stream stream, UInt32 value);
UInt32 stream_read_u8(Stream stream);
UInt32 stream_read_u16(Stream stream);
UInt32 stream_read_u32(Stream stream);

// State and positions.
SInt32 stream_error(Stream stream);       // 1 for a null stream
SInt32 stream_take_error(Stream stream);  // answers the code and clears it
void stream_set_error(Stream stream, SInt32 code);
const char *stream_error_text(SInt32 code); // one static buffer, overwritten by the next call
std::intptr_t stream_user_value(Stream stream);
void stream_set_user_value(Stream stream, std::intptr_t value);
SInt32 stream_kind(Stream stream);
Size stream_size(Stream stream);     // a counting stream answers the length the file pass writes
Size stream_position(Stream stream);
void stream_seek(Stream stream, Size offset, bool from_current); // clamped to 0 .. size
SInt32 stream_status(Stream stream);
void stream_set_status(Stream stream, SInt32 value);
UInt16 stream_format_version(Stream stream);
bool stream_skips_other_types(Stream stream);
void stream_set_skip_other_types(Stream stream, bool on);
bool stream_caller_flag(Stream stream);
void stream_set_caller_flag(Stream stream, bool on);
bool stream_lenient(Stream stream);
void stream_set_lenient(Stream stream, bool on);
bool stream_forward_by_address(Stream stream);
void stream_set_forward_by_address(Stream stream, bool on);

// Mismatch between a write and the measuring pass it took over (code 15 or 16). The error is set;
// a lenient stream instead goes on and leaves a diagnostics file beside its file (never replacing
// an existing file). Nothing is ever written into the stream itself.
void dump_stream_state(Stream stream, SInt32 code, SInt32 detail, SInt32 type_id, const void *object,
                       long value1, long value2);

// Byte order: each routine reverses bytes in place, so applying it twice restores the value.
void swap16(void *value);
void swap32(void *value);
void swap64(void *value);
void swap_point(Point *p);
void swap_rect(Rect *r);
void swap_five_shorts(void *shorts);
void swap_shorts(long count, void *shorts);
void swap_points(long count, Point *points);
void swap_doubles(long count, void *doubles);
