// Helpers shared by the stream forms of the diagram, interface and pad records: byte images of
// stored records (numbers big-endian, or little-endian where the stored form keeps the bytes as
// they stood), the raw number arrays "int16_array", "Point_array" and "double_array", texts whose
// line ends are CR LF in memory and a lone CR in the stream, and checks of stored counts.
#pragma once

#include "store/containers/list.h"
#include "store/model/reference.h"
#include "store/stream/objects.h"
#include "toolbox/types.h"

namespace record_bytes {

// --- Byte images ---
void put16(UInt8 *image, int offset, SInt32 value); // big-endian
void put32(UInt8 *image, int offset, SInt32 value);
void put_double(UInt8 *image, int offset, double value);
void put_point(UInt8 *image, int offset, Point p);
void put_rect(UInt8 *image, int offset, const Rect &r);
void put16_le(UInt8 *image, int offset, SInt32 value); // as stored by the little-endian writer
void put32_le(UInt8 *image, int offset, SInt32 value);
void put_bytes(UInt8 *image, int offset, const void *bytes, int count);
SInt16 get16(const UInt8 *image, int offset);
SInt32 get32(const UInt8 *image, int offset);
double get_double(const UInt8 *image, int offset);
Point get_point(const UInt8 *image, int offset);
Rect get_rect(const UInt8 *image, int offset);
SInt16 get16_le(const UInt8 *image, int offset);
SInt32 get32_le(const UInt8 *image, int offset);
void get_bytes(const UInt8 *image, int offset, void *bytes, int count);

// --- Stored counts ---
// True when count raw elements of `each` bytes fit in what is left of the object's own data.
bool bytes_fit(Stream stream, long count, long each);
// True when count nested objects (at least a two-byte tag each) fit in the rest of the stream.
bool objects_fit(Stream stream, long count);
// Sets error 13 (unless an error is set) and answers false.
bool refuse(Stream stream);

// --- Number arrays (raw handle records, numbers big-endian in the stream) ---
constexpr SInt32 kNumberArrayVersion = 256;
void write_int16_array(Stream stream, Handle values);  // "int16_array"
Handle read_int16_array(Stream stream);
void write_point_array(Stream stream, Handle points);  // "Point_array"
Handle read_point_array(Stream stream);
void write_double_array(Stream stream, Handle values); // "double_array"
Handle read_double_array(Stream stream);
// The count that a handle of elements of `each` bytes can back: min(count, size / each), 0 below 0.
SInt16 backed_count(Handle values, SInt32 count, Size each);

// --- Texts ("C_String" handles) ---
// A plain C_String handle.
void write_string(Stream stream, Handle text);
Handle read_string(Stream stream);
// Length of the text as written with its line ends collapsed (CR LF -> CR).
SInt16 collapsed_length(Handle text);
// The text with its line ends collapsed, as a "C_String".
void write_text(Stream stream, Handle text);
// Reads a "C_String" and expands its line ends (CR -> CR LF); *length gets the new length. A
// text that would pass 32767 characters is cut there.
Handle read_text(Stream stream, SInt16 *length);
// Expands the line ends of a zero-terminated text handle in place; answers its new length.
SInt16 expand_line_ends(Handle text);

// --- Raw records of pictures ---
// "Picture": the picture's bytes; the first five 16-bit values (size and frame, machine order in
// memory) big-endian when big_endian_head is set, else as they stand.
void write_picture(Stream stream, Handle picture, bool big_endian_head);
Handle read_picture(Stream stream, bool big_endian_head);
constexpr SInt32 kPictureVersion = 256;

// --- Records, references and counted arrays ---

// The body of a record being read, grown to the record's size here; null (and the stream refused)
// when it cannot be.
template <class T> T *record_body(Stream stream, void *body)
{
    if (!body)
        return nullptr;
    body = stream_grow_object(stream, body, Size(sizeof(T)));
    if (stream_body_size(stream) < Size(sizeof(T))) {
        refuse(stream);
        return nullptr;
    }
    return static_cast<T *>(body);
}

// A counted array of inline records: the count, then each record through its read procedure.
template <class T> void read_inline_array(Stream stream, void *body, Stream_Read_Proc read, const char *name)
{
    SInt32 count = SInt32(stream_read_u32(stream));
    if (stream_error(stream))
        return;
    if (count < 0 || !objects_fit(stream, count))
        return void(refuse(stream));
    if (count == 0)
        return;
    if (stream_object_storage(stream) != kStoreHandle)
        return void(refuse(stream));
    body = stream_grow_object(stream, body, Size(count) * Size(sizeof(T)));
    if (stream_body_size(stream) < Size(count) * Size(sizeof(T)))
        return void(refuse(stream));
    // Each record is read in place: a reference in it to an object further on is filled in later
    // through its place in the handle, which a copy on the stack would not have.
    auto *records = static_cast<T *>(body);
    for (SInt32 i = 0; i < count && !stream_error(stream); ++i) {
        records[i] = T{};
        stream_read_object(stream, read, name, &records[i], kStoreInline, false, Size(sizeof(T)));
    }
}

// The count a counted array's writer left in the stream's user value, within what the body holds.
SInt32 clamp_user_count(Stream stream, Size each);
// 16-bit values of a LIST, byte-reversed in place.
void swap_list_shorts(LIST *list);
// Model_Index references as inline objects; a missing one reads as none.
void write_model_ref(Stream stream, const Model_Index *ref);
void read_model_ref(Stream stream, Model_Index *ref);
// A handle record written with its stored size in the header.
void write_sized(Stream stream, Stream_Write_Proc write, const char *name, Handle h, Size stored, SInt32 version,
                 bool forward = false);
Handle read_handle(Stream stream, Stream_Read_Proc read, const char *name);

} // namespace record_bytes
