// The rasteriser under the standard bottleneck procedures: paints sets of horizontal spans into a
// port's pixel map with a pattern or a colour in a transfer mode, clipped to the port's clip and
// visible regions and its image. Other drawing modules (text, pictures) draw through it too.
// Coordinates are local to the port.
#pragma once

#include "toolbox/quickdraw/port.h"

// How a span is coloured: a pattern in a pattern mode, with the port's fore and back colours.
struct Raster_Ink {
    Pattern pat;
    SInt16 mode;  // patCopy .. notPatBic (the source modes are taken as their pattern forms)
    UInt32 fore;  // pixels for set and clear pattern bits
    UInt32 back;
    UInt32 hilite; // hilite mode swaps back and this colour under set bits
};
Raster_Ink ink_for_verb(GrafPtr port, GrafVerb verb); // pen, background, invert or fill ink

// The clip in force for drawing into the port (clip, visible region and image bounds, local).
// The answer is the rasteriser's own scratch region: read it before the next drawing call and
// never change or dispose of it.
RgnHandle raster_clip(GrafPtr port);

// Painting. A span is [x0, x1) on row y; a region is painted whole (each pixel once, so that
// xor modes are exact).
void raster_span(GrafPtr port, const Raster_Ink &ink, int y, int x0, int x1);
void raster_rect(GrafPtr port, const Raster_Ink &ink, const Rect &r);
void raster_region(GrafPtr port, const Raster_Ink &ink, RgnHandle rgn);

// Glyph images: an 8-bit coverage image (0 none .. 255 full) drawn with its top-left at (left,
// top). srcOr and srcCopy blend the fore colour over the pixels (srcCopy first paints the box in
// the back colour), srcBic blends the back colour, srcXor inverts where the coverage is 128 or
// more; the not-forms take 255 - coverage.
void raster_coverage(GrafPtr port, int left, int top, int width, int height, const UInt8 *coverage,
                     int stride, SInt16 mode);

// Pixel access on a pixel map in its own coordinates; false outside its bounds.
bool raster_get_pixel(const BitMap *bits, int h, int v, UInt32 *pixel);

// Rows top .. top+count-1, row i covering [x0s[i], x1s[i]) (nothing when x1s[i] <= x0s[i]).
void raster_rows(GrafPtr port, const Raster_Ink &ink, int top, int count, const int *x0s,
                 const int *x1s);
