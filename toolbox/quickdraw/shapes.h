// Drawing shapes in the current port: lines, rectangles, rounded rectangles, ovals, arcs,
// polygons and regions, each framed with the pen, painted with the pen pattern, erased with the
// background pattern, inverted, or filled with a given pattern. Every call goes through the
// port's bottleneck procedures. A frame's pen lies inside the shape; a line's pen hangs below and
// to the right of its path and covers both end points.
#pragma once

#include "toolbox/quickdraw/port.h"

// Lines
void MoveTo(SInt16 h, SInt16 v);
void Move(SInt16 dh, SInt16 dv);
void LineTo(SInt16 h, SInt16 v);
void Line(SInt16 dh, SInt16 dv);

// Rectangles
void FrameRect(const Rect *r);
void PaintRect(const Rect *r);
void EraseRect(const Rect *r);
void InvertRect(const Rect *r);
void FillRect(const Rect *r, const Pattern *pat);

// Rounded rectangles (corner oval of ovalWidth x ovalHeight)
void FrameRoundRect(const Rect *r, SInt16 ovalWidth, SInt16 ovalHeight);
void PaintRoundRect(const Rect *r, SInt16 ovalWidth, SInt16 ovalHeight);
void EraseRoundRect(const Rect *r, SInt16 ovalWidth, SInt16 ovalHeight);
void InvertRoundRect(const Rect *r, SInt16 ovalWidth, SInt16 ovalHeight);
void FillRoundRect(const Rect *r, SInt16 ovalWidth, SInt16 ovalHeight, const Pattern *pat);

// Ovals inscribed in the rectangle
void FrameOval(const Rect *r);
void PaintOval(const Rect *r);
void EraseOval(const Rect *r);
void InvertOval(const Rect *r);
void FillOval(const Rect *r, const Pattern *pat);

// Arcs and wedges of the oval: whole degrees, 0 up, clockwise (negative arcAngle runs
// anticlockwise); angles are measured against the rectangle, so 45 is its top-right corner.
void FrameArc(const Rect *r, SInt16 startAngle, SInt16 arcAngle);
void PaintArc(const Rect *r, SInt16 startAngle, SInt16 arcAngle);
void EraseArc(const Rect *r, SInt16 startAngle, SInt16 arcAngle);
void InvertArc(const Rect *r, SInt16 startAngle, SInt16 arcAngle);
void FillArc(const Rect *r, SInt16 startAngle, SInt16 arcAngle, const Pattern *pat);

// Polygons: OpenPoly records the LineTo/Line calls that follow (drawing nothing) until ClosePoly.
PolyHandle OpenPoly();
void ClosePoly();
void KillPoly(PolyHandle poly);
void OffsetPoly(PolyHandle poly, SInt16 dh, SInt16 dv);
void FramePoly(PolyHandle poly); // lines joining the points in order
void PaintPoly(PolyHandle poly); // pixels whose centres lie inside (even-odd), closed
void ErasePoly(PolyHandle poly);
void InvertPoly(PolyHandle poly);
void FillPoly(PolyHandle poly, const Pattern *pat);

// Regions
void FrameRgn(RgnHandle rgn); // the region less the region inset by the pen size
void PaintRgn(RgnHandle rgn);
void EraseRgn(RgnHandle rgn);
void InvertRgn(RgnHandle rgn);
void FillRgn(RgnHandle rgn, const Pattern *pat);

// Shapes as regions (the pixels that painting the shape would cover)
void oval_region(RgnHandle dst, const Rect *r);
void round_rect_region(RgnHandle dst, const Rect *r, SInt16 ovalWidth, SInt16 ovalHeight);
void arc_region(RgnHandle dst, const Rect *r, SInt16 startAngle, SInt16 arcAngle);
void poly_region(RgnHandle dst, PolyHandle poly);
