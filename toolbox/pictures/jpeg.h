// JPEG images decoded row by row through libjpeg, with the same row sink as PNG data, so that
// pictures of media tabs are made from either kind of image the same way.
#pragma once

#include "toolbox/quickdraw/png.h"

#include <cstddef>

// Decodes baseline or progressive JPEG bytes (grey, RGB or CMYK) row by row into the sink, the
// image cut to its top-left max_width x max_height pixels (0xFFRRGGBB). Malformed or truncated
// data answer paramErr; a sink that answers false answers memFullErr.
OSErr decode_jpeg(const UInt8 *data, size_t size, int max_width, int max_height, const Png_Row_Sink &sink);

// True when the bytes begin as a JPEG (SOI marker) or as a PNG (its signature).
bool bytes_are_jpeg(const UInt8 *data, size_t size);
bool bytes_are_png(const UInt8 *data, size_t size);
