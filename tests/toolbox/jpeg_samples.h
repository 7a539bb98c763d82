// JPEG images of a colour gradient, made with libjpeg for the decoder's tests and fuzz seeds.
#pragma once

#include "toolbox/types.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

// Compresses a computed image row by row into memory at quality 90 and returns a copy of the
// bytes. Both sizes must be above zero.
inline std::vector<UInt8> gradient_jpeg(int width, int height, bool grey, bool progressive = false)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * size_t(info.input_components));
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        // For width 70, x 35, y 10 and c 1 the value is 127 + 80 + 30 = 237. Larger sums wrap at
        // 256, which puts sharp edges into the gradient.
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < info.input_components; ++c)
                row[size_t(x * info.input_components + c)] = JSAMPLE((x * 255 / width + c * 80 + y * 3) & 0xFF);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<UInt8> bytes(out, out + size);
    jpeg_destroy_compress(&info);
    // The buffer made through jpeg_mem_dest belongs to the caller and outlives
    // jpeg_destroy_compress, so it is freed here, after the copy.
    std::free(out);
    return bytes;
}
