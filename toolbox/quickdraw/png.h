// PNG files of pixel maps and ports: writing any image, and reading one back as 32-bit pixels
// (for comparisons with stored images in tests); the same in memory, for the desktop clipboard,
// where decoding goes row by row and cuts an image larger than the caller takes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "toolbox/quickdraw/port.h"

// Writes the rectangle (in the image's coordinates; null for all of it) of a one-bit or 32-bit
// image as an opaque RGB PNG. Answers noErr or ioErr.
OSErr write_png(const BitMap *bits, const Rect *r, const std::string &path);
OSErr write_port_png(GrafPtr port, const std::string &path); // the port rectangle

// A decoded image: width x height pixels 0xFFRRGGBB, rows top first.
struct Png_Image {
    int width = 0;
    int height = 0;
    std::vector<UInt32> pixels;
};
OSErr read_png(const std::string &path, Png_Image *image); // fnfErr, ioErr or noErr
// The same rectangle of an image as a Png_Image, to compare with a read one.
Png_Image image_of_bits(const BitMap *bits, const Rect *r);

// --- PNG data in memory ---
// The rectangle of an image (null for all of it) as PNG bytes. Answers noErr, paramErr for an
// empty image, or memFullErr.
OSErr encode_png(const BitMap *bits, const Rect *r, std::vector<UInt8> *out);

// Decodes PNG bytes row by row. The kept part is the top-left max_width x max_height pixels;
// 'begin' learns its size before any row, then 'row' gets each kept row, top first, as pixels
// 0xFFRRGGBB with any transparency laid over white. Either may answer false to stop, which
// answers memFullErr. Malformed or truncated data answer paramErr; so does an interlaced image
// whose full rows over the kept height would outgrow max_width x max_height pixels.
struct Png_Row_Sink {
    bool (*begin)(void *context, int width, int height);
    bool (*row)(void *context, int y, const UInt32 *pixels);
    void *context;
};
OSErr decode_png(const UInt8 *data, size_t size, int max_width, int max_height, const Png_Row_Sink &sink);
