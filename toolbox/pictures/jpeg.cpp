#include "toolbox/pictures/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr long kJpegMemory = 256L << 20;

struct Jpeg_Failure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void fail_jpeg(j_common_ptr info)
{
    auto *failure = reinterpret_cast<Jpeg_Failure *>(info->err);
    std::longjmp(failure->jump, 1);
}

// Messages are not printed; warnings are counted (as the library's own printer counts them).
void quiet_jpeg(j_common_ptr info, int level)
{
    if (level < 0)
        ++info->err->num_warnings;
}

// The rows of a started decompression into the sink; the row buffers live in the caller, so that
// a longjmp out of libjpeg leaves nothing to destroy here.
OSErr pump_rows(jpeg_decompress_struct *info, JSAMPLE *row, UInt32 *pixels, int kept_width, int kept_height,
                const Png_Row_Sink &sink)
{
    const int components = info->output_components;
    const bool cmyk = info->out_color_space == JCS_CMYK;
    while (info->output_scanline < info->output_height) {
        const int y = int(info->output_scanline);
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(info, rows, 1) != 1)
            return paramErr;
        if (info->err->num_warnings > 0)
            return paramErr; // the data ended or broke here: the rows after it would be padding
        if (y >= kept_height)
            continue; // read on to the end so that a truncated tail is noticed
        for (int x = 0; x < kept_width; ++x) {
            const JSAMPLE *p = row + x * components;
            UInt32 r, g, b;
            if (components == 1) {
                r = g = b = p[0];
            } else if (cmyk) { // Adobe's inverted CMYK, as libjpeg gives it
                r = UInt32(p[0]) * p[3] / 255;
                g = UInt32(p[1]) * p[3] / 255;
                b = UInt32(p[2]) * p[3] / 255;
            } else {
                r = p[0];
                g = p[1];
                b = p[2];
            }
            pixels[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
        if (!sink.row(sink.context, y, pixels))
            return memFullErr;
    }
    return noErr;
}

} // namespace

OSErr decode_jpeg(const UInt8 *data, size_t size, int max_width, int max_height, const Png_Row_Sink &sink)
{
    if (!data || size < 4 || !bytes_are_jpeg(data, size) || max_width <= 0 || max_height <= 0)
        return paramErr;
    jpeg_decompress_struct info;
    Jpeg_Failure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = fail_jpeg;
    failure.manager.emit_message = quiet_jpeg;
    std::vector<JSAMPLE> row;
    std::vector<UInt32> pixels;
    volatile OSErr result = paramErr;
    jpeg_create_decompress(&info);
    // A progressive image is held whole while it is read, as its header's size says: a few bytes
    // may ask for gigabytes. Past this the library refuses the image (it has no backing store).
    info.mem->max_memory_to_use = kJpegMemory;
    if (setjmp(failure.jump) == 0) {
        jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
        jpeg_read_header(&info, TRUE);
        if (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_CMYK &&
            info.jpeg_color_space != JCS_YCCK)
            info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        const int width = int(info.output_width), height = int(info.output_height);
        const int kept_width = width < max_width ? width : max_width;
        const int kept_height = height < max_height ? height : max_height;
        if (width <= 0 || height <= 0 || info.output_components < 1 || info.output_components > 4 ||
            failure.manager.num_warnings > 0) { // a progressive image read whole already
            result = paramErr;
        } else if (!sink.begin(sink.context, kept_width, kept_height)) {
            result = memFullErr;
        } else {
            row.resize(size_t(width) * size_t(info.output_components));
            pixels.resize(size_t(kept_width));
            result = pump_rows(&info, row.data(), pixels.data(), kept_width, kept_height, sink);
            if (result == noErr)
                jpeg_finish_decompress(&info);
        }
    } else {
        result = paramErr;
    }
    jpeg_destroy_decompress(&info);
    // libjpeg pads a truncated stream with an end marker and warns; a warning counts as damage,
    // and the rows stop at the first one (a few bytes may declare an image of a billion pixels).
    if (result == noErr && failure.manager.num_warnings > 0)
        result = paramErr;
    return result;
}

bool bytes_are_jpeg(const UInt8 *data, size_t size) { return data && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF; }

bool bytes_are_png(const UInt8 *data, size_t size)
{
    static const UInt8 signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return data && size >= 8 && std::memcmp(data, signature, 8) == 0;
}
