// PNG files of pixel maps and ports: writing any image, and reading one back as 32-bit pixels
// (for comparisons with stored images in tests).
#pragma once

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
