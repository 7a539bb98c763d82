/*
 * Stores blocks of 16-bit integers and doubles whose owner knows how many leading values count. On
 * writing, the count travels through the stream's user value to the write procedure, which
 * converts that many values and copies the rest of the block untouched. On reading, the block
 * comes in raw, and the count passed by the owner decides how much is put into host order. The
 * owner therefore has to keep the count elsewhere and supply the same one both ways.
 */
#include "store/document/record_arrays.h"

#include "toolbox/memory.h"

#include <algorithm>
#include <cstring>

namespace {

void write_counted(Stream stream, const void *body, int width)
{
    Size size = stream_body_size(stream);
    // The count is held to whole elements inside the block and a negative one becomes 0. A 10-byte
    // block of 16-bit values with a count of 3 gives 6 converted bytes and 4 copied ones.
    long count = std::clamp<long>(long(stream_user_value(stream)), 0, long(size / width));
    const auto *bytes = static_cast<const UInt8 *>(body);
    for (long i = 0; i < count && !stream_error(stream); ++i)
        stream_write_big_endian(stream, bytes + i * width, width);
    if (Size(count * width) < size)
        stream_write_bytes(stream, bytes + count * width, size - Size(count * width));
}

void write_handle(Stream stream, Handle values, long count, const char *type, Stream_Write_Proc proc,
                  SInt32 version)
{
    // Must come directly before the write, because write_counted picks the count up from the
    // stream.
    stream_set_user_value(stream, values ? count : 0);
    stream_write_object(stream, proc, type, values, kStoreHandle, false, version);
}

Handle read_handle(Stream stream, long count, const char *type, int width)
{
    auto h = static_cast<Handle>(stream_read_object(stream, read_raw_array, type, nullptr, kStoreHandle, false));
    if (h && *h) {
        // The block may be smaller than the count the owner read, so the conversion stops at its
        // last whole value.
        count = std::clamp<long>(count, 0, long(GetHandleSize(h) / width));
        if (width == 2)
            big_endian_int16s(*h, count);
        else
            big_endian_doubles(*h, count);
    }
    return h;
}

} // namespace

void write_int16_array(Stream stream, void *body) { write_counted(stream, body, 2); }
void write_double_array(Stream stream, void *body) { write_counted(stream, body, 8); }
void read_raw_array(Stream stream, void *body, SInt32) { stream_read_bytes(stream, body, stream_body_size(stream)); }

void write_int16_handle(Stream stream, Handle values, long count)
{
    write_handle(stream, values, count, "int16_array", write_int16_array, kInt16ArrayVersion);
}

void write_double_handle(Stream stream, Handle values, long count)
{
    write_handle(stream, values, count, "double_array", write_double_array, kDoubleArrayVersion);
}

Handle read_int16_handle(Stream stream, long count) { return read_handle(stream, count, "int16_array", 2); }
Handle read_double_handle(Stream stream, long count) { return read_handle(stream, count, "double_array", 8); }

void big_endian_int16s(void *values, long count)
{
    auto *p = static_cast<UInt8 *>(values);
    for (long i = 0; i < count; ++i) {
        // Builds the value from its bytes, high byte first, and stores it in host order: 01 02
        // becomes 258. On a little-endian host this is a plain swap, so a second pass restores the
        // input. Byte access and memcpy leave the block free of alignment demands.
        UInt16 v = UInt16(p[2 * i] << 8 | p[2 * i + 1]);
        std::memcpy(p + 2 * i, &v, 2);
    }
}

void big_endian_doubles(void *values, long count)
{
    auto *p = static_cast<UInt8 *>(values);
    for (long i = 0; i < count; ++i) {
        UInt64 v = 0;
        for (int b = 0; b < 8; ++b)
            v = v << 8 | p[8 * i + b];
        std::memcpy(p + 8 * i, &v, 8);
    }
}
