/*
 * Turns values into stored bytes and back for the other record streams. One group places single
 * values in a caller's byte image, big-endian or little-endian, and does no bounds checks of its
 * own. Another checks stored counts against the bytes left before anything is allocated for them.
 * The rest writes and reads whole handles as stream objects: number arrays, texts whose line ends
 * change between CR in the file and CR LF in memory, and pictures. Pictures pass their byte-order
 * choice to the stream procedures through a file-wide flag.
 */
#include "store/document/record_bytes.h"

#include "store/document/model_streams.h"

#include "toolbox/memory.h"

#include <bit>
#include <cstring>
#include <new>

// Stored records keep some fields as a little-endian machine wrote them, and number arrays are
// byte-reversed into big-endian: both rely on this machine being little-endian.
static_assert(std::endian::native == std::endian::little);

namespace record_bytes {

// Keeps the low 16 bits. The value goes through UInt32 before the shift, so negative numbers give
// their two's complement bytes: -2 is stored as FF FE.
void put16(UInt8 *image, int offset, SInt32 value)
{
    image[offset] = UInt8(UInt32(value) >> 8);
    image[offset + 1] = UInt8(value);
}

void put32(UInt8 *image, int offset, SInt32 value)
{
    // Shifts by 24, 16, 8 and 0, so 0x01020304 is stored as 01 02 03 04. put32_le shifts the other
    // way and stores 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        image[offset + i] = UInt8(UInt32(value) >> (24 - 8 * i));
}

void put_double(UInt8 *image, int offset, double value)
{
    UInt64 bits;
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i)
        image[offset + i] = UInt8(bits >> (56 - 8 * i));
}

// A point takes four bytes with v before h, and get_point depends on that order.
void put_point(UInt8 *image, int offset, Point p)
{
    put16(image, offset, p.v);
    put16(image, offset + 2, p.h);
}

void put_rect(UInt8 *image, int offset, const Rect &r)
{
    put16(image, offset, r.top);
    put16(image, offset + 2, r.left);
    put16(image, offset + 4, r.bottom);
    put16(image, offset + 6, r.right);
}

void put16_le(UInt8 *image, int offset, SInt32 value)
{
    image[offset] = UInt8(value);
    image[offset + 1] = UInt8(UInt32(value) >> 8);
}

void put32_le(UInt8 *image, int offset, SInt32 value)
{
    for (int i = 0; i < 4; ++i)
        image[offset + i] = UInt8(UInt32(value) >> (8 * i));
}

void put_bytes(UInt8 *image, int offset, const void *bytes, int count)
{
    std::memcpy(image + offset, bytes, size_t(count));
}

// The cast to SInt16 restores the sign, so FF FE gives -2. An unsigned field has to be masked by
// its caller.
SInt16 get16(const UInt8 *image, int offset) { return SInt16(UInt16((image[offset] << 8) | image[offset + 1])); }

SInt32 get32(const UInt8 *image, int offset)
{
    UInt32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | image[offset + i];
    return SInt32(v);
}

double get_double(const UInt8 *image, int offset)
{
    UInt64 bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | image[offset + i];
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

Point get_point(const UInt8 *image, int offset)
{
    Point p;
    p.v = get16(image, offset);
    p.h = get16(image, offset + 2);
    return p;
}

Rect get_rect(const UInt8 *image, int offset)
{
    Rect r;
    r.top = get16(image, offset);
    r.left = get16(image, offset + 2);
    r.bottom = get16(image, offset + 4);
    r.right = get16(image, offset + 6);
    return r;
}

SInt16 get16_le(const UInt8 *image, int offset)
{
    return SInt16(UInt16(image[offset] | (image[offset + 1] << 8)));
}

SInt32 get32_le(const UInt8 *image, int offset)
{
    UInt32 v = 0;
    // Starts at the highest offset, because the last byte is the most significant one here.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | image[offset + i];
    return SInt32(v);
}

void get_bytes(const UInt8 *image, int offset, void *bytes, int count)
{
    std::memcpy(bytes, image + offset, size_t(count));
}

// --- Stored counts ---

bool bytes_fit(Stream stream, long count, long each)
{
    // Divides what is left instead of multiplying the count, so a huge stored count cannot
    // overflow. With 100 bytes left and 8 for each element, 12 fit and 13 do not.
    return count >= 0 && each > 0 && count <= long(stream_object_remaining(stream)) / each;
}

bool objects_fit(Stream stream, long count)
{
    // Measures to the end of the whole stream and not of the current object, and reckons with at
    // least 2 bytes for an object. With 9 bytes left the limit is 4, and a position past the end
    // allows only a count of 0.
    long left = long(stream_size(stream)) - long(stream_position(stream));
    return count >= 0 && count <= (left > 0 ? left : 0) / 2;
}

bool refuse(Stream stream)
{
    // The first error is kept. The constant false lets a caller report and leave in one return
    // statement.
    if (!stream_error(stream))
        stream_set_error(stream, kStreamUnknownObject);
    return false;
}

// --- Number arrays ---

namespace {

// Writes the body as big-endian numbers of `width` bytes; an odd tail goes as it stands.
void write_numbers(Stream stream, const void *body, int width)
{
    const auto *bytes = static_cast<const UInt8 *>(body);
    Size size = stream_body_size(stream);
    // Rounds down to whole numbers: 7 bytes of width 2 give 6 to reverse and 1 to copy. The out
    // buffer limits width to 8.
    Size whole = size / width * width;
    for (Size at = 0; at < whole; at += width) {
        UInt8 out[8];
        for (int i = 0; i < width; ++i)
            out[i] = bytes[at + width - 1 - i];
        stream_write_bytes(stream, out, width);
    }
    if (whole < size)
        stream_write_bytes(stream, bytes + whole, size - whole);
}

void read_numbers(Stream stream, void *body, int width)
{
    auto *bytes = static_cast<UInt8 *>(body);
    Size size = stream_body_size(stream);
    stream_read_bytes(stream, bytes, size);
    // Reverses each number in place after the raw read. The condition skips an incomplete last
    // number, which matches the tail that write_numbers copies unchanged.
    for (Size at = 0; at + width <= size; at += width)
        for (int i = 0; i < width / 2; ++i) {
            UInt8 t = bytes[at + i];
            bytes[at + i] = bytes[at + width - 1 - i];
            bytes[at + width - 1 - i] = t;
        }
}

void write_i16_proc(Stream stream, void *body) { write_numbers(stream, body, 2); }
void read_i16_proc(Stream stream, void *body, SInt32) { read_numbers(stream, body, 2); }
void write_f64_proc(Stream stream, void *body) { write_numbers(stream, body, 8); }
void read_f64_proc(Stream stream, void *body, SInt32) { read_numbers(stream, body, 8); }

Handle read_array(Stream stream, Stream_Read_Proc read, const char *name)
{
    return static_cast<Handle>(stream_read_object(stream, read, name, nullptr, kStoreHandle, false));
}

} // namespace

void write_int16_array(Stream stream, Handle values)
{
    stream_write_object(stream, write_i16_proc, "int16_array", values, kStoreHandle, false, kNumberArrayVersion);
}

Handle read_int16_array(Stream stream) { return read_array(stream, read_i16_proc, "int16_array"); }

// A point is a pair of 16-bit numbers, so the 16-bit procedure reverses each coordinate on its own
// and v stays ahead of h.
void write_point_array(Stream stream, Handle points)
{
    stream_write_object(stream, write_i16_proc, "Point_array", points, kStoreHandle, false, kNumberArrayVersion);
}

Handle read_point_array(Stream stream) { return read_array(stream, read_i16_proc, "Point_array"); }

void write_double_array(Stream stream, Handle values)
{
    stream_write_object(stream, write_f64_proc, "double_array", values, kStoreHandle, false, kNumberArrayVersion);
}

Handle read_double_array(Stream stream) { return read_array(stream, read_f64_proc, "double_array"); }

// Limits a stored count to the elements that the handle really holds. A count of 10 over 24 bytes
// with 4 for each gives 6. A missing handle, or a count or element size of 0 or less, gives 0.
SInt16 backed_count(Handle values, SInt32 count, Size each)
{
    if (count <= 0 || !values || !*values || each <= 0)
        return 0;
    Size held = GetHandleSize(values) / each;
    return SInt16(count < held ? count : held);
}

// --- Texts ---

namespace {

// Characters of a text handle: up to its zero byte or its end.
Size text_extent(Handle text)
{
    if (!text || !*text)
        return 0;
    Size size = GetHandleSize(text);
    // The search is bounded by the handle size, so a text without a zero byte is measured as well.
    return Size(strnlen(*text, size_t(size)));
}

void write_collapsed_proc(Stream stream, void *body)
{
    const char *text = static_cast<const char *>(body);
    Size n = Size(strnlen(text, size_t(stream_body_size(stream))));
    Size start = 0;
    // Writes the text in runs and leaves out each LF that directly follows a CR. For a, CR, LF, b
    // it writes a and CR, moves start past the LF, and then writes b. An LF without a CR before it
    // is kept.
    for (Size i = 0; i < n; ++i)
        if (text[i] == '\n' && i > 0 && text[i - 1] == '\r') {
            stream_write_bytes(stream, text + start, i - start);
            start = i + 1;
        }
    stream_write_bytes(stream, text + start, n - start);
    // The closing zero is written even when the handle had none, and collapsed_length does not
    // count it.
    stream_write_u8(stream, 0);
}

} // namespace

void write_string(Stream stream, Handle text)
{
    stream_write_object(stream, c_string_write_proc, "C_String", text, kStoreHandle, false, kCStringVersion);
}

Handle read_string(Stream stream)
{
    return static_cast<Handle>(stream_read_object(stream, c_string_read_proc, "C_String", nullptr, kStoreHandle, false));
}

// Applies the same CR LF rule as write_collapsed_proc, so the result is the number of characters
// stored before the zero byte, capped at 32767.
SInt16 collapsed_length(Handle text)
{
    Size n = text_extent(text);
    Size length = 0;
    for (Size i = 0; i < n; ++i)
        if (!((*text)[i] == '\n' && i > 0 && (*text)[i - 1] == '\r'))
            ++length;
    return SInt16(length > 32767 ? 32767 : length);
}

void write_text(Stream stream, Handle text)
{
    stream_write_object(stream, write_collapsed_proc, "C_String", text, kStoreHandle, false, kCStringVersion);
}

// Puts an LF after each CR that lacks one and returns the new length without the zero byte.
// Existing CR LF pairs are not doubled. For a, CR, b the text grows from 3 to 4 characters and the
// handle to 5 bytes.
SInt16 expand_line_ends(Handle text)
{
    if (!text || !*text)
        return 0;
    Size n = text_extent(text);
    Size crs = 0;
    for (Size i = 0; i < n; ++i)
        if ((*text)[i] == '\r' && (i + 1 >= n || (*text)[i + 1] != '\n'))
            ++crs;
    Size expanded = n + crs;
    // The length is returned as SInt16, so longer text is cut at 32767 characters.
    if (expanded > 32767)
        expanded = 32767;
    // Nothing to insert and nothing to cut, so the text stays in place. The handle grows by one
    // byte only if the text fills it and has no zero byte.
    if (crs == 0 && n == expanded) {
        if (GetHandleSize(text) == n) {
            SetHandleSize(text, n + 1);
            if (MemError() != noErr)
                return SInt16(n > 0 ? n - 1 : 0);
            (*text)[n] = 0;
        }
        return SInt16(n);
    }
    // Each inserted LF shifts the characters after it, so filling the handle from itself would
    // overwrite text not yet read. The source is copied out first.
    char *copy = new (std::nothrow) char[size_t(n)];
    if (!copy)
        return 0;
    std::memcpy(copy, *text, size_t(n));
    SetHandleSize(text, expanded + 1);
    if (MemError() != noErr) {
        delete[] copy;
        // The handle could not be resized and still holds its unexpanded text, so the length of
        // that text is returned.
        return SInt16(strnlen(*text, size_t(GetHandleSize(text))));
    }
    Size out = 0;
    for (Size i = 0; i < n && out < expanded; ++i) {
        (*text)[out++] = copy[i];
        // The second bound applies when a CR takes the last place allowed. Its LF is then dropped,
        // and the byte at expanded stays free for the zero.
        if (copy[i] == '\r' && (i + 1 >= n || copy[i + 1] != '\n') && out < expanded)
            (*text)[out++] = '\n';
    }
    (*text)[out] = 0;
    delete[] copy;
    return SInt16(out);
}

Handle read_text(Stream stream, SInt16 *length)
{
    Handle text = read_string(stream);
    SInt16 n = expand_line_ends(text);
    // length may be null when the caller has no use for the number of characters.
    if (length)
        *length = n;
    return text;
}

// --- Pictures ---

namespace {

// Tells the picture procedures whether the head is byte-swapped, since the stream calls them with
// no argument for it. write_picture and read_picture set it for one call and put the old value
// back.
bool g_big_endian_head = true;

void write_picture_proc(Stream stream, void *body)
{
    const auto *bytes = static_cast<const UInt8 *>(body);
    Size size = stream_body_size(stream);
    // At most the first 10 bytes, five 16-bit words, are swapped, and a smaller picture only as
    // far as whole words go: 7 bytes give a head of 6. With the flag off the head is 0 and
    // everything is copied as it stands.
    Size head = g_big_endian_head ? (size < 10 ? size / 2 * 2 : 10) : 0;
    for (Size at = 0; at < head; at += 2) {
        UInt8 out[2] = {bytes[at + 1], bytes[at]};
        stream_write_bytes(stream, out, 2);
    }
    stream_write_bytes(stream, bytes + head, size - head);
}

void read_picture_proc(Stream stream, void *body, SInt32)
{
    auto *bytes = static_cast<UInt8 *>(body);
    Size size = stream_body_size(stream);
    stream_read_bytes(stream, bytes, size);
    Size head = g_big_endian_head ? (size < 10 ? size / 2 * 2 : 10) : 0;
    // Undoes the swap of write_picture_proc. The file does not say which form was used, so the
    // reader must pass the same flag as the writer.
    for (Size at = 0; at < head; at += 2) {
        UInt8 t = bytes[at];
        bytes[at] = bytes[at + 1];
        bytes[at + 1] = t;
    }
}

} // namespace

void write_picture(Stream stream, Handle picture, bool big_endian_head)
{
    bool saved = g_big_endian_head;
    g_big_endian_head = big_endian_head;
    stream_write_object(stream, write_picture_proc, "Picture", picture, kStoreHandle, false, kPictureVersion);
    g_big_endian_head = saved;
}

Handle read_picture(Stream stream, bool big_endian_head)
{
    bool saved = g_big_endian_head;
    g_big_endian_head = big_endian_head;
    auto picture = static_cast<Handle>(
        stream_read_object(stream, read_picture_proc, "Picture", nullptr, kStoreHandle, false));
    g_big_endian_head = saved;
    return picture;
}

// Keeps a caller's count within the body being written. With 20 bytes and 8 for each element, 5
// becomes 2 and -1 becomes 0. The size given in each must not be 0.
SInt32 clamp_user_count(Stream stream, Size each)
{
    SInt32 count = SInt32(stream_user_value(stream));
    Size held = stream_body_size(stream) / each;
    if (count < 0)
        count = 0;
    return count > held ? SInt32(held) : count;
}

void swap_list_shorts(LIST *list)
{
    // Only lists that hold 2-byte values in their elements are changed. A null list or another
    // payload is left alone.
    if (!list || list->element_kind != kElementValue || list_payload_size(list) != 2)
        return;
    for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list))
        swap16(list_item(p, list));
}

void write_model_ref(Stream stream, const Model_Index *ref)
{
    stream_write_object(stream, write_model_index, "Model_Index", const_cast<Model_Index *>(ref), kStoreInline,
                        false, kModelIndexVersion);
}

void read_model_ref(Stream stream, Model_Index *ref)
{
    // A null result means no reference came out of the stream, so ref is set to the empty
    // reference and does not keep its earlier contents.
    if (!stream_read_object(stream, read_model_index, "Model_Index", ref, kStoreInline, false, Size(sizeof *ref)))
        *ref = ref_none();
}

void write_sized(Stream stream, Stream_Write_Proc write, const char *name, Handle h, Size stored, SInt32 version,
                 bool forward)
{
    // The stored size is set just before the object it belongs to. For a null handle no body
    // follows, so the stream's setting is not touched.
    if (h && *h)
        stream_set_stored_size(stream, stored);
    stream_write_object(stream, write, name, h, kStoreHandle, forward, version);
}

// The result may be null and has the size the stream gave it, so callers check both before they
// use its fields.
Handle read_handle(Stream stream, Stream_Read_Proc read, const char *name)
{
    return static_cast<Handle>(stream_read_object(stream, read, name, nullptr, kStoreHandle, false));
}

} // namespace record_bytes
