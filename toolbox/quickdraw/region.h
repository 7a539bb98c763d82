// Regions: arbitrary pixel sets held as banded lists of rectangles in a relocatable block.
// A band is a run of rows [top, bottom) sharing the same sorted, disjoint horizontal spans;
// bands are sorted, do not overlap, hold at least one span, and two touching neighbours never hold
// the same spans, so equal pixel sets have equal data. An empty region holds no bands.
#pragma once

#include <vector>

#include "toolbox/types.h"

struct Region {
    SInt32 rgnSize; // bytes of the whole block: header, then the band data
    Rect rgnBBox;   // (0,0,0,0) for an empty region
    // Then the band data as SInt16 values: top, bottom, n, then n/2 pairs of left, right.
};
using RgnPtr = Region *;
using RgnHandle = Region **;

// Creating and freeing
RgnHandle NewRgn(); // empty; null and memFullErr when memory is short
void DisposeRgn(RgnHandle rgn);
inline void DisposRgn(RgnHandle rgn) { DisposeRgn(rgn); }
void CopyRgn(RgnHandle src, RgnHandle dst);
void SetEmptyRgn(RgnHandle rgn);
void SetRectRgn(RgnHandle rgn, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom);
void RectRgn(RgnHandle rgn, const Rect *r);

// Recording a region from the outlines drawn in the current port (lines, framed shapes)
void OpenRgn();
void CloseRgn(RgnHandle dst); // the pixels enclosed by an odd number of the recorded outlines

// Algebra (the destination may be either source)
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void XorRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
void OffsetRgn(RgnHandle rgn, SInt16 dh, SInt16 dv);
void InsetRgn(RgnHandle rgn, SInt16 dh, SInt16 dv); // negative values grow it

// Queries
bool PtInRgn(Point pt, RgnHandle rgn);
bool RectInRgn(const Rect *r, RgnHandle rgn); // true when they share at least one pixel
bool EmptyRgn(RgnHandle rgn);
bool EqualRgn(RgnHandle a, RgnHandle b);
bool rgn_is_rect(RgnHandle rgn); // empty or one rectangle

// Region data as the rasteriser and tests see it: the spans of each band.
struct Region_Band {
    SInt16 top, bottom;
    const SInt16 *xs; // n values: left, right, left, right ...
    int n;
};
// Walks the bands in order: Rgn_Walk w = rgn_walk(rgn); while (w.next(&band)) ...
struct Rgn_Walk {
    const SInt16 *p;
    const SInt16 *end;
    bool next(Region_Band *band)
    {
        if (p >= end)
            return false;
        *band = Region_Band{p[0], p[1], p + 3, p[2]};
        p += 3 + p[2];
        return true;
    }
};
Rgn_Walk rgn_walk(RgnHandle rgn); // valid until the region changes
int rgn_band_count(RgnHandle rgn);
Region_Band rgn_band(RgnHandle rgn, int index); // valid until the region changes

// Building a region band by band, top to bottom (shapes, polygons, recorded outlines). Each
// band's xs are sorted, disjoint pairs; bands may leave gaps but never overlap.
struct Rgn_Builder {
    std::vector<SInt16> data; // band data as in the region block
    int last = -1;            // offset of the last band in data
};
void rgn_builder_clear(Rgn_Builder &b);
void rgn_builder_add(Rgn_Builder &b, int top, int bottom, const SInt16 *xs, int n);
void rgn_builder_finish(Rgn_Builder &b, RgnHandle dst); // stores the region; b is cleared

// Used by the drawing calls while a region is being recorded (the current port's rgnSave)
void rgn_record_edge(Point from, Point to);
void rgn_record_shape(RgnHandle shape); // a closed shape's pixels, combined by xor
// The pixels whose centres lie inside an odd number of the closed outlines made of count edges
// (h1, v1, h2, v2 each).
void edges_to_region(const SInt16 *edges, int count, RgnHandle dst);

// Stream form (as in pictures and resources): big-endian u16 size, the bounding box (top, left,
// bottom, right), then for a region that is not a rectangle its inversion lines: each a row v
// followed by the x values where coverage changes from the row above, ended by 0x7FFF; the list
// ends with a further 0x7FFF. A rectangle (or empty region) is the 10-byte header alone.
std::vector<UInt8> rgn_to_stream(RgnHandle rgn); // empty when the form would pass 32767 bytes
// Reads a stream form of at most `size` bytes into dst; false (dst left empty) when it is
// malformed: a size beyond the bytes given, rows out of order, an odd or unsorted x list.
bool rgn_from_stream(const UInt8 *bytes, Size size, RgnHandle dst);
