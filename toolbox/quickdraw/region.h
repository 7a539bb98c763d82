// Regions: arbitrary pixel sets held as banded lists of rectangles in a relocatable block.
// A band is a run of rows [top, bottom) sharing the same sorted, disjoint horizontal spans;
// bands are sorted, do not overlap, hold at least one span, and two touching neighbours never hold
// the same spans, so equal pixel sets have equal data. An empty region holds no bands.
#pragma once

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
int rgn_band_count(RgnHandle rgn);
Region_Band rgn_band(RgnHandle rgn, int index); // valid until the region changes
