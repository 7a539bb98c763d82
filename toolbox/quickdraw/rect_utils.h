// Points and rectangles: building, comparing, combining and mapping them. A rectangle covers
// [left, right) x [top, bottom); one whose right <= left or bottom <= top is empty.
#pragma once

#include "toolbox/types.h"

// Building
void SetPt(Point *pt, SInt16 h, SInt16 v);
void SetRect(Rect *r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom);
void Pt2Rect(Point a, Point b, Rect *dst); // the smallest rectangle with both points at corners

// Points
void AddPt(Point src, Point *dst);
void SubPt(Point src, Point *dst);
bool EqualPt(Point a, Point b);

// Rectangles
void OffsetRect(Rect *r, SInt16 dh, SInt16 dv);
void InsetRect(Rect *r, SInt16 dh, SInt16 dv); // an inset that leaves nothing gives (0,0,0,0)
bool SectRect(const Rect *a, const Rect *b, Rect *dst); // false and (0,0,0,0) when they miss
void UnionRect(const Rect *a, const Rect *b, Rect *dst);
bool PtInRect(Point pt, const Rect *r);
bool EqualRect(const Rect *a, const Rect *b);
bool EmptyRect(const Rect *r);

// Angle, in whole degrees from 0 (up) clockwise, of the point seen from the rectangle's centre;
// the rectangle's corners lie at 45, 135, 225 and 315 whatever its proportions.
void PtToAngle(const Rect *r, Point pt, SInt16 *angle);

// Mapping from one rectangle's frame to another's (scaling and offset)
void ScalePt(Point *pt, const Rect *src, const Rect *dst); // scales a width/height pair, at least 1
void MapPt(Point *pt, const Rect *src, const Rect *dst);
void MapRect(Rect *r, const Rect *src, const Rect *dst);
