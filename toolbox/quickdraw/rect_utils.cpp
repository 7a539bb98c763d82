/*
 * Builds, compares, combines and maps points and rectangles in 16-bit coordinates. Shifts, insets
 * and scalings are worked out in long and brought back through clamp16, so a result past the
 * 16-bit range stops at the limit and does not wrap. MapRect maps two corners through MapPt. The
 * functions keep no state between calls.
 */
#include "toolbox/quickdraw/rect_utils.h"

#include <algorithm>
#include <cmath>

namespace {

SInt16 clamp16(long v)
{
    return SInt16(std::clamp(v, -32768L, 32767L));
}

} // namespace

void SetPt(Point *pt, SInt16 h, SInt16 v)
{
    pt->h = h;
    pt->v = v;
}

void SetRect(Rect *r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom)
{
    r->left = left;
    r->top = top;
    r->right = right;
    r->bottom = bottom;
}

void Pt2Rect(Point a, Point b, Rect *dst)
{
    dst->left = std::min(a.h, b.h);
    dst->right = std::max(a.h, b.h);
    dst->top = std::min(a.v, b.v);
    dst->bottom = std::max(a.v, b.v);
}

void AddPt(Point src, Point *dst)
{
    dst->h = clamp16(long(dst->h) + src.h);
    dst->v = clamp16(long(dst->v) + src.v);
}

void SubPt(Point src, Point *dst)
{
    dst->h = clamp16(long(dst->h) - src.h);
    dst->v = clamp16(long(dst->v) - src.v);
}

bool EqualPt(Point a, Point b)
{
    return a.h == b.h && a.v == b.v;
}

// Each edge is clamped by itself, so a rectangle pushed against the limit gets narrower: right
// 32760 moved by 20 stops at 32767 while left still moves the full 20.
void OffsetRect(Rect *r, SInt16 dh, SInt16 dv)
{
    r->left = clamp16(long(r->left) + dh);
    r->right = clamp16(long(r->right) + dh);
    r->top = clamp16(long(r->top) + dv);
    r->bottom = clamp16(long(r->bottom) + dv);
}

void InsetRect(Rect *r, SInt16 dh, SInt16 dv)
{
    // A negative dh or dv grows the rectangle.
    long left = long(r->left) + dh, right = long(r->right) - dh;
    long top = long(r->top) + dv, bottom = long(r->bottom) - dv;
    if (right <= left || bottom <= top) {
        SetRect(r, 0, 0, 0, 0);
        return;
    }
    SetRect(r, clamp16(left), clamp16(top), clamp16(right), clamp16(bottom));
}

bool SectRect(const Rect *a, const Rect *b, Rect *dst)
{
    // Built in a local, so dst may be the same rectangle as a or b.
    Rect s;
    s.left = std::max(a->left, b->left);
    s.top = std::max(a->top, b->top);
    s.right = std::min(a->right, b->right);
    s.bottom = std::min(a->bottom, b->bottom);
    if (s.right <= s.left || s.bottom <= s.top) {
        SetRect(dst, 0, 0, 0, 0);
        return false;
    }
    *dst = s;
    return true;
}

void UnionRect(const Rect *a, const Rect *b, Rect *dst)
{
    Rect u;
    u.left = std::min(a->left, b->left);
    u.top = std::min(a->top, b->top);
    u.right = std::max(a->right, b->right);
    u.bottom = std::max(a->bottom, b->bottom);
    *dst = u;
}

bool PtInRect(Point pt, const Rect *r)
{
    return pt.h >= r->left && pt.h < r->right && pt.v >= r->top && pt.v < r->bottom;
}

bool EqualRect(const Rect *a, const Rect *b)
{
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

bool EmptyRect(const Rect *r)
{
    return r->right <= r->left || r->bottom <= r->top;
}

void PtToAngle(const Rect *r, Point pt, SInt16 *angle)
{
    // Measure in the rectangle's own proportions, so that its corners are at the diagonals.
    double w = std::max(1, r->right - r->left), h = std::max(1, r->bottom - r->top);
    double dx = (pt.h - (r->left + r->right) / 2.0) / w;
    double dy = (pt.v - (r->top + r->bottom) / 2.0) / h;
    if (dx == 0 && dy == 0) {
        *angle = 0;
        return;
    }
    // v grows downwards, so -dy points up. A point straight to the right has dx > 0 and dy = 0,
    // which gives 90.
    double deg = std::atan2(dx, -dy) * 180.0 / M_PI;
    // The rounded value runs from -180 to 180 and is then folded into 0 .. 359: -45 becomes 315.
    long a = std::lround(deg);
    *angle = SInt16(((a % 360) + 360) % 360);
}

void ScalePt(Point *pt, const Rect *src, const Rect *dst)
{
    long sw = src->right - src->left, sh = src->bottom - src->top;
    long dw = dst->right - dst->left, dh = dst->bottom - dst->top;
    if (sw <= 0 || sh <= 0)
        return;
    // Multiplying before dividing keeps precision; the division truncates, so 3 scaled from width
    // 40 to 10 is 30 / 40 = 0, raised to 1.
    pt->h = clamp16(std::max(1L, long(pt->h) * dw / sw));
    pt->v = clamp16(std::max(1L, long(pt->v) * dh / sh));
}

void MapPt(Point *pt, const Rect *src, const Rect *dst)
{
    long sw = src->right - src->left, sh = src->bottom - src->top;
    long dw = dst->right - dst->left, dh = dst->bottom - dst->top;
    if (sw <= 0 || sh <= 0)
        return;
    // With src spanning 0 .. 100 and dst 50 .. 250, h = 25 maps to 25 * 200 / 100 + 50 = 100.
    pt->h = clamp16((long(pt->h) - src->left) * dw / sw + dst->left);
    pt->v = clamp16((long(pt->v) - src->top) * dh / sh + dst->top);
}

void MapRect(Rect *r, const Rect *src, const Rect *dst)
{
    Point tl{r->top, r->left}, br{r->bottom, r->right};
    MapPt(&tl, src, dst);
    MapPt(&br, src, dst);
    SetRect(r, tl.h, tl.v, br.h, br.v);
}
