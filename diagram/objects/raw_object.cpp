/*
 * Converts between a diagram record and its fixed-size little-endian image, with the handle words
 * carried apart from the record.
 */
#include "diagram/objects/raw_object.h"

#include <cstring>

void write_raw_object(const diagram_struct &record, UInt8 *out, const Raw_Handle_Words *handles)
{
    std::memset(out, 0, kDiagramImageSize);
    encode_diagram_image(&record, out, Image_Byte_Order::little_endian, handles ? handles->word : nullptr);
}

bool read_raw_object(const UInt8 *block, Size length, Size offset, diagram_struct *record, Raw_Handle_Words *handles)
{
    // offset is compared with length before the subtraction; a length of 200 admits offset 54 but
    // not 55.
    if (!block || !record || offset < 0 || length < 0 || offset > length || length - offset < kDiagramImageSize)
        return false;
    diagram_struct read{};
    Raw_Handle_Words words;
    decode_diagram_image(block + offset, &read, Image_Byte_Order::little_endian, words.word);
    *record = read;
    if (handles)
        *handles = words;
    return true;
}
