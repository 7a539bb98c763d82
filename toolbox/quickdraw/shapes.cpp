/*
 * Draws lines, rectangles, ovals, arcs, polygons and regions in the current port. The public calls
 * do no drawing themselves: they pass a verb and the shape to the port's procedure table, and the
 * Std procedures turn that into rows, rectangles or a region for the rasteriser. While a region or
 * polygon is being recorded, lines go into the recording instead, and most framed shapes are added
 * to an open region as filled areas. Curved shapes are built row by row as regions in two shared
 * scratch regions, whose contents last only until the next call that uses them.
 */
#include "toolbox/quickdraw/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "toolbox/quickdraw/raster.h"
#include "toolbox/quickdraw/rect_utils.h"

namespace {

// --- Shape geometry ---

SInt16 clamp16(long v)
{
    // Saturates instead of wrapping, so a move past the edge of the coordinate range stops there.
    // -32768 is never returned.
    return SInt16(std::clamp(v, -32767L, 32767L));
}

// Horizontal inset of row `row` (0 .. h-1) of an oval w x h: the distance from each side of its
// box to the first pixel whose centre lies inside.
int oval_inset(int w, int h, int row)
{
    // For a 4 x 4 oval, row 0 has yc = -1.5 and t = 1 - 2.25 / 4 = 0.4375, so dx is about 1.32 and
    // the inset is floor(2 - 1.32 + 0.5) = 1: the row covers the middle two pixels. The max keeps
    // rounding from handing sqrt a negative number.
    double a = w / 2.0, b = h / 2.0;
    double yc = row + 0.5 - b;
    double t = 1.0 - (yc * yc) / (b * b);
    double dx = a * std::sqrt(std::max(0.0, t));
    return int(std::floor(a - dx + 0.5));
}

// Rounded-rectangle rows (an oval when the corner oval is the whole box).
void build_round_rect(RgnHandle dst, const Rect &r, int ow, int oh)
{
    Rgn_Builder builder;
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) {
        // Finishing a builder with no bands stores an empty region, so dst never keeps its old
        // contents.
        rgn_builder_finish(builder, dst);
        return;
    }
    // A corner oval larger than the box is cut to the box, which makes the shape a full oval in
    // that direction. If either size is then zero or less, the corners are square and one
    // rectangle does.
    ow = std::min(ow, w);
    oh = std::min(oh, h);
    if (ow <= 0 || oh <= 0) {
        RectRgn(dst, &r);
        return;
    }
    int half = oh / 2;
    for (int y = r.top; y < r.bottom; ++y) {
        // Both ends count rows from their own outer edge, so the bottom mirrors the top. With oh =
        // 5, half is 2: two rows at each end are inset by the curve, and the rows between keep the
        // full width.
        int from_top = y - r.top, from_bottom = r.bottom - 1 - y;
        int inset = 0;
        if (from_top < half)
            inset = oval_inset(ow, oh, from_top);
        else if (from_bottom < half)
            inset = oval_inset(ow, oh, from_bottom);
        else if (oh % 2 && from_top == half)
            inset = oval_inset(ow, oh, half);
        SInt16 xs[2] = {SInt16(r.left + inset), SInt16(r.right - inset)};
        // A row whose two sides meet has no pixels and is left out, since a band must hold at
        // least one span.
        if (xs[1] > xs[0])
            rgn_builder_add(builder, y, y + 1, xs, 2);
    }
    rgn_builder_finish(builder, dst);
}

RgnHandle scratch_a = nullptr, scratch_b = nullptr;

// Creates the scratch regions on first use and keeps them for later calls. A failed allocation is
// tried again next time, so callers must test the result before each use.
bool scratch_regions()
{
    if (!scratch_a)
        scratch_a = NewRgn();
    if (!scratch_b)
        scratch_b = NewRgn();
    return scratch_a && scratch_b;
}

// The frame of a rounded rectangle (or oval) with a pen of pw x ph: the shape less the shape inset.
void build_round_rect_frame(RgnHandle dst, RgnHandle tmp, const Rect &r, int ow, int oh, int pw, int ph)
{
    build_round_rect(dst, r, ow, oh);
    Rect inner = r;
    InsetRect(&inner, SInt16(pw), SInt16(ph));
    // When the pen leaves no hole, dst already holds the right answer: the whole shape.
    if (EmptyRect(&inner))
        return;
    // The inner corner oval loses a pen's width on each side, as the box does, so the frame of a
    // full oval gets a full oval as its hole. Should the corner shrink to nothing, the hole is a
    // plain rectangle.
    build_round_rect(tmp, inner, ow - 2 * pw, oh - 2 * ph);
    DiffRgn(dst, tmp, dst);
}

// Keeps the pixels of rgn whose centres lie within the arc's angles, measured against r.
void filter_by_angle(RgnHandle rgn, const Rect &r, int start, int arc)
{
    // A negative arc is turned into a positive one with the same pixels: start 30, arc -90 becomes
    // start -60, arc 90, and the start is then brought into 0..359 as 300.
    if (arc < 0) {
        start += arc;
        arc = -arc;
    }
    if (arc >= 360)
        return;
    start = ((start % 360) + 360) % 360;
    // Distances are divided by the box's size, so 45 degrees points at the top right corner
    // whatever the proportions. The minimum of 1 avoids a division by zero.
    double w = std::max(1, r.right - r.left), h = std::max(1, r.bottom - r.top);
    double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    // Pixels left and right of the centre column; on each side the angle grows monotonically along a
    // row, so a run of pixels whose end angles hold no edge of the wedge is wholly in or out.
    int centre_x = int(std::ceil(cx - 0.5));
    const double edges[3] = {double(start), double((start + arc) % 360), double(start) + 360};
    double ay = 0;
    auto angle_at = [&](int x) {
        // Passing x first and the negated y second puts 0 degrees straight up, with angles growing
        // clockwise: 90 is to the right. The result is moved from -180..180 to 0..360.
        double deg = std::atan2((x + 0.5 - cx) / w, -ay) * 180.0 / M_PI;
        return deg < 0 ? deg + 360 : deg;
    };
    auto in_wedge = [&](double deg) {
        // Measures clockwise from the start, so a wedge may cross 0: with start 300 and arc 90, an
        // angle of 20 gives -280, then 80, which is inside. The start edge belongs to the wedge
        // and the end edge does not, so adjoining arcs share no pixels.
        double d = deg - start;
        if (d < 0)
            d += 360;
        return d < arc;
    };
    std::vector<SInt16> spans;
    bool inside = false;
    // Stores x only where coverage changes, so spans alternates left and right values and
    // neighbouring runs with the same answer join. This needs calls in ascending x order.
    auto emit = [&](int x, bool in) {
        if (in != inside) {
            spans.push_back(SInt16(x));
            inside = in;
        }
    };
    // Decides a run of pixels from its two ends where it can, and otherwise halves it, down to
    // runs of 8 tested one by one. The left half must go first to keep emit's order. The lambda
    // receives itself as self because it cannot name itself.
    auto scan = [&](auto &self, int x0, int x1) -> void {
        if (x1 - x0 <= 8) {
            for (int x = x0; x < x1; ++x)
                emit(x, in_wedge(angle_at(x)));
            return;
        }
        double a0 = angle_at(x0), a1 = angle_at(x1 - 1);
        // The small margin makes an edge that lies almost on an end pixel count as inside the run,
        // so a doubtful run is split instead of being decided by rounding.
        double lo = std::min(a0, a1) - 1e-9, hi = std::max(a0, a1) + 1e-9;
        bool edge_inside = false;
        for (double e : edges)
            edge_inside = edge_inside || (e >= lo && e <= hi);
        if (!edge_inside) {
            emit(x0, in_wedge(a0));
            return;
        }
        int mid = x0 + (x1 - x0) / 2;
        self(self, x0, mid);
        self(self, mid, x1);
    };
    // The result goes into a separate builder because the walk reads the data of rgn; rgn is
    // overwritten only after the last band.
    Rgn_Builder builder;
    Rgn_Walk walk = rgn_walk(rgn);
    Region_Band band;
    while (walk.next(&band)) {
        for (int y = band.top; y < band.bottom; ++y) {
            spans.clear();
            // angle_at reads ay by reference, so it must be set for the row before any scan.
            ay = (y + 0.5 - cy) / h;
            for (int k = 0; k < band.n; k += 2) {
                inside = false;
                int x0 = band.xs[k], x1 = band.xs[k + 1];
                // Cuts the span at the centre column. A box from 0 to 10 has centre_x = 5, so
                // pixels 0..4 are scanned as the left side and 5..9 as the right. Clamping leaves
                // one side empty when the span does not cross the centre.
                int split = std::clamp(centre_x, x0, x1);
                if (x0 < split)
                    scan(scan, x0, split);
                if (split < x1)
                    scan(scan, split, x1);
                // Coverage that reaches the end of the source span is closed there, which keeps
                // the list in pairs; inside is reset for the next span.
                if (inside)
                    spans.push_back(band.xs[k + 1]);
            }
            rgn_builder_add(builder, y, y + 1, spans.data(), int(spans.size()));
        }
    }
    rgn_builder_finish(builder, rgn);
}

// --- Lines ---

std::vector<int> row_min, row_max, row_x0, row_x1;

// Paints the pen (pw x ph) at every point of the line from a to b, both ends included; the pen
// hangs below and to the right of each point. Every pixel is painted once.
void draw_line(GrafPtr port, const Raster_Ink &ink, Point a, Point b, int pw, int ph)
{
    if (pw <= 0 || ph <= 0)
        return;
    // A straight line with its pen is a plain rectangle. From h = 2 to h = 5 with a pen 1 wide,
    // right is 6, so both ends are covered. A single point also comes here, which keeps the
    // divisors below from being zero.
    if (a.v == b.v || a.h == b.h) {
        Rect r;
        r.left = std::min(a.h, b.h);
        r.top = std::min(a.v, b.v);
        r.right = clamp16(long(std::max(a.h, b.h)) + pw);
        r.bottom = clamp16(long(std::max(a.v, b.v)) + ph);
        raster_rect(port, ink, r);
        return;
    }
    int top = std::min(a.v, b.v), path_rows = std::abs(b.v - a.v) + 1;
    // The starting values lie beyond any coordinate, so the first mark on a row sets both its
    // minimum and its maximum.
    row_min.assign(size_t(path_rows), 1 << 20);
    row_max.assign(size_t(path_rows), -(1 << 20));
    // The point nearest the ideal line on each step of the major axis, ties going towards the
    // end with the smaller major coordinate, so that a line's pixels do not depend on its direction.
    auto rounded = [](long num, long den) { // num / den rounded half towards zero, den > 0
        // 1/2 gives (2 + 1) / 4 = 0, while 3/2 gives (6 + 1) / 4 = 1 and 2/3 gives (4 + 2) / 6 =
        // 1. Working on the magnitude treats lines that slope either way alike.
        long mag = num < 0 ? -num : num;
        long q = (2 * mag + den - 1) / (2 * den);
        return num < 0 ? -q : q;
    };
    auto mark = [&](int x, int y) {
        size_t i = size_t(y - top);
        row_min[i] = std::min(row_min[i], x);
        row_max[i] = std::max(row_max[i], x);
    };
    // Stepping along the longer axis moves the other coordinate by at most one pixel a step, so
    // the path has no gaps. The ends are ordered along that axis first, so both drawing directions
    // visit the same points.
    if (std::abs(b.h - a.h) >= std::abs(b.v - a.v)) {
        Point s = a.h <= b.h ? a : b, e = a.h <= b.h ? b : a;
        long dx = e.h - s.h, dy = e.v - s.v;
        for (long x = s.h; x <= e.h; ++x)
            mark(int(x), int(s.v + rounded((x - s.h) * dy, dx)));
    } else {
        Point s = a.v <= b.v ? a : b, e = a.v <= b.v ? b : a;
        long dx = e.h - s.h, dy = e.v - s.v;
        for (long y = s.v; y <= e.v; ++y)
            mark(int(s.h + rounded((y - s.v) * dx, dy)), int(y));
    }
    // The pen hangs ph - 1 rows below the last path row: 3 path rows with a pen 2 high make 4
    // stroke rows.
    int rows = path_rows + ph - 1;
    row_x0.assign(size_t(rows), 1 << 20);
    row_x1.assign(size_t(rows), -(1 << 20));
    // Row j of the stroke is covered by the pen at path rows j - ph + 1 .. j. Along a straight line
    // the path's columns move one way only, so the extremes over that window lie at its two ends.
    for (int j = 0; j < rows; ++j) {
        // The window is cut to rows that exist. With 3 path rows and ph = 2, stroke row 3 sees
        // only path row 2.
        size_t lo = size_t(std::max(0, j - ph + 1)), hi = size_t(std::min(path_rows - 1, j));
        row_x0[size_t(j)] = std::min(row_min[lo], row_min[hi]);
        // row_max is the last column of the pen's left edge, so adding pw gives an exclusive right
        // end.
        row_x1[size_t(j)] = std::max(row_max[lo], row_max[hi]) + pw;
    }
    raster_rows(port, ink, top, rows, row_x0.data(), row_x1.data());
}

// pnVis is a counter: HidePen lowers it and ShowPen raises it, so nested hides need as many shows
// before drawing resumes.
bool pen_visible(GrafPtr port)
{
    return port->pnVis >= 0;
}

void frame_rect(GrafPtr port, const Rect &r)
{
    int pw = port->pnSize.h, ph = port->pnSize.v;
    if (pw <= 0 || ph <= 0 || EmptyRect(&r))
        return;
    Raster_Ink ink = ink_for_verb(port, kQDGrafVerbFrame);
    // When the two sides of the pen meet or overlap there is no hole, and the whole rectangle is
    // inked once.
    if (r.right - r.left <= 2 * pw || r.bottom - r.top <= 2 * ph) {
        raster_rect(port, ink, r);
        return;
    }
    // The four strips do not overlap: top and bottom take the full width, and the sides only the
    // rows between. An inverting pen mode would otherwise undo the corners.
    raster_rect(port, ink, Rect{r.top, r.left, SInt16(r.top + ph), r.right});
    raster_rect(port, ink, Rect{SInt16(r.bottom - ph), r.left, r.bottom, r.right});
    raster_rect(port, ink, Rect{SInt16(r.top + ph), r.left, SInt16(r.bottom - ph), SInt16(r.left + pw)});
    raster_rect(port, ink, Rect{SInt16(r.top + ph), SInt16(r.right - pw), SInt16(r.bottom - ph), r.right});
}

// --- Recording ---

bool recording(GrafPtr port)
{
    return port->rgnSave || port->polySave;
}

void poly_add_point(GrafPtr port, Point pt)
{
    Handle h = port->polySave;
    Size size = GetHandleSize(h);
    // polySize is an SInt16, so points that would take the block past 32767 bytes are dropped.
    if (size + 4 > 32767)
        return;
    PtrAndHand(&pt, h, sizeof pt);
    // The size changes only after the append has succeeded, so poly_count never counts a point
    // that was not stored. The block may have moved, hence the fresh dereference.
    if (MemError() == noErr)
        reinterpret_cast<PolyHandle>(h)[0]->polySize = SInt16(size + 4);
}

int poly_count(PolyHandle poly)
{
    if (!poly || !*poly)
        return 0;
    return ((**poly).polySize - int(offsetof(Polygon, polyPoints))) / int(sizeof(Point));
}

// The pointer leads into a relocatable block and holds only until memory moves. Unlike poly_count,
// this does not accept a null polygon.
const Point *poly_points(PolyHandle poly)
{
    return (**poly).polyPoints + 0;
}

void record_shape(RgnHandle shape)
{
    rgn_record_shape(shape);
}

// The procedures receive no pattern argument, so the pattern travels in the port and must be set
// before the call. A null pat keeps the one already there.
void fill_with(GrafPtr port, const Pattern *pat)
{
    if (pat)
        port->fillPat = *pat;
}

} // namespace

// --- Lines ---

void MoveTo(SInt16 h, SInt16 v)
{
    if (GrafPtr port = qd.thePort)
        port->pnLoc = Point{v, h};
}

void Move(SInt16 dh, SInt16 dv)
{
    if (GrafPtr port = qd.thePort)
        port->pnLoc = Point{clamp16(long(port->pnLoc.v) + dv), clamp16(long(port->pnLoc.h) + dh)};
}

void LineTo(SInt16 h, SInt16 v)
{
    GrafPtr port = qd.thePort;
    if (!port)
        return;
    Point to{v, h};
    if (recording(port)) {
        if (port->polySave) {
            // A polygon takes its starting point from the pen when the first line is recorded, so
            // moves made before that leave no points. Three lines store four points.
            if (poly_count(reinterpret_cast<PolyHandle>(port->polySave)) == 0)
                poly_add_point(port, port->pnLoc);
            poly_add_point(port, to);
        }
        if (port->rgnSave)
            rgn_record_edge(port->pnLoc, to);
    } else {
        // lineProc is given only the end point and StdLine reads the start from pnLoc, so the pen
        // may move only after this call.
        port_procs(port)->lineProc(to);
    }
    port->pnLoc = to;
}

void Line(SInt16 dh, SInt16 dv)
{
    if (GrafPtr port = qd.thePort)
        LineTo(clamp16(long(port->pnLoc.h) + dh), clamp16(long(port->pnLoc.v) + dv));
}

// --- Rectangles ---

void FrameRect(const Rect *r)
{
    GrafPtr port = qd.thePort;
    if (!port)
        return;
    // With a region open, the frame adds its whole interior, whatever the pen size, and draws
    // nothing. If the scratch regions cannot be made, the shape is skipped.
    if (port->rgnSave) {
        if (scratch_regions()) {
            RectRgn(scratch_a, r);
            record_shape(scratch_a);
        }
        return;
    }
    port_procs(port)->rectProc(kQDGrafVerbFrame, r);
}

void PaintRect(const Rect *r)
{
    // Only the frame calls are recorded. Paint, erase, invert and fill go to the port's procedure
    // even while a region is open.
    if (GrafPtr port = qd.thePort)
        port_procs(port)->rectProc(kQDGrafVerbPaint, r);
}

void EraseRect(const Rect *r)
{
    if (GrafPtr port = qd.thePort)
        port_procs(port)->rectProc(kQDGrafVerbErase, r);
}

void InvertRect(const Rect *r)
{
    if (GrafPtr port = qd.thePort)
        port_procs(port)->rectProc(kQDGrafVerbInvert, r);
}

void FillRect(const Rect *r, const Pattern *pat)
{
    if (GrafPtr port = qd.thePort) {
        fill_with(port, pat);
        port_procs(port)->rectProc(kQDGrafVerbFill, r);
    }
}

// --- Rounded rectangles ---

void FrameRoundRect(const Rect *r, SInt16 ovalWidth, SInt16 ovalHeight)
{
    GrafPtr port = qd.thePort;
    if (!port)
        return;
    if (port->rgnSave) {
        if (scratch_regions()) {
            // Records the filled shape, not its ring, because recorded shapes are combined as
            // areas.
            round_rect_region(scratch_a, r, ovalWidth, ovalHeight);
            record_shape(scratch_a);
        }
        return;
    }
    port_procs(port)->rRectProc(kQDGrafVerbFrame, r, ovalWidth, ovalHeight);
}

void PaintRoundRect(const Rect *r, SInt16 ovalWidth, SInt16 ovalHeight)
{
    if (GrafPtr port = qd.thePort)
        port_procs(port)->rRectProc(kQDGrafVerbPaint, r, ovalWidth, ovalHeight);
}

void EraseRoundRect(const Rect *r, SInt16 ovalWidth, SInt16 ovalHeight)
{
    if (GrafPtr port = qd.thePort)
        port_procs(port)->rRectProc(kQDGrafVerbErase, r, ovalWidth, ovalHeight);
}

void InvertRoundRect(const Rect *r, SInt16 ovalWidth, SInt16 ovalHeight)
{
    if (GrafPtr port = qd.thePort)
        port_procs(port)->rRectProc(kQDGrafVerbInvert, r, ovalWidth, ovalHeight);
}

void FillRoundRect(const Rect *r, SInt16 ovalWidth, SInt16 ovalHeight, const Pattern *pat)
{
    if (GrafPtr port = qd.thePort) {
        fill_with(port, pat);
        port_procs(port)->rRectProc(kQDGrafVerbFill, r, ovalWidth, ovalHeight);
    }
}

// --- Ovals ---

void FrameOval(const Rect *r)
{
    GrafPtr port = qd.thePort;
    if (!port)
        return;
    if (port->rgnSave) {
        if (scratch_regions()) {
            oval_region(scratch_a, r);
            record_shape(scratch_a);
        }
        return;
    }
    port_procs(port)->ovalProc(kQDGrafVerbFrame, r);
}

void PaintOval(const Rect *r)
{
    if (GrafPtr port = qd.thePort)
        port_procs(port)->ovalProc(kQDGrafVerbPaint, r);
}

void EraseOval(const Rect *r)
{
    if (GrafPtr port = qd.thePort)
        port_procs(port)->ovalProc(kQDGrafVerbErase, r);
}

void InvertOval(const Rect *r)
{
    if (GrafPtr port = qd.thePort)
        port_procs(port)->ovalProc(kQDGrafVerbInvert, r);
}

void FillOval(const Rect *r, const Pattern *pat)
{
    if (GrafPtr port = qd.thePort) {
        fill_with(port, pat);
        port_procs(port)->ovalProc(kQDGrafVerbFill, r);
    }
}

// --- Arcs ---

void FrameArc(const Rect *r, SInt16 startAngle, SInt16 arcAngle)
{
    GrafPtr port = qd.thePort;
    // Arcs are not recorded: with a region or a polygon open, the call does nothing.
    if (port && !recording(port))
        port_procs(port)->arcProc(kQDGrafVerbFrame, r, startAngle, arcAngle);
}

void PaintArc(const Rect *r, SInt16 startAngle, SInt16 arcAngle)
{
    if (GrafPtr port = qd.thePort)
        port_procs(port)->arcProc(kQDGrafVerbPaint, r, startAngle, arcAngle);
}

void EraseArc(const Rect *r, SInt16 startAngle, SInt16 arcAngle)
{
    if (GrafPtr port = qd.thePort)
        port_procs(port)->arcProc(kQDGrafVerbErase, r, startAngle, arcAngle);
}

void InvertArc(const Rect *r, SInt16 startAngle, SInt16 arcAngle)
{
    if (GrafPtr port = qd.thePort)
        port_procs(port)->arcProc(kQDGrafVerbInvert, r, startAngle, arcAngle);
}

void FillArc(const Rect *r, SInt16 startAngle, SInt16 arcAngle, const Pattern *pat)
{
    if (GrafPtr port = qd.thePort) {
        fill_with(port, pat);
        port_procs(port)->arcProc(kQDGrafVerbFill, r, startAngle, arcAngle);
    }
}

// --- Polygons ---

PolyHandle OpenPoly()
{
    GrafPtr port = qd.thePort;
    // Only one polygon can be open in a port; a second call returns null and leaves the first
    // recording alone.
    if (!port || port->polySave)
        return nullptr;
    Handle h = NewHandleClear(Size(offsetof(Polygon, polyPoints)));
    if (!h)
        return nullptr;
    PolyHandle poly = reinterpret_cast<PolyHandle>(h);
    (**poly).polySize = SInt16(offsetof(Polygon, polyPoints));
    port->polySave = h;
    // LineTo records whether or not the pen is visible, so hiding it only keeps drawing off the
    // screen. ClosePoly or KillPoly must balance this.
    HidePen();
    return poly;
}

void ClosePoly()
{
    GrafPtr port = qd.thePort;
    if (!port || !port->polySave)
        return;
    PolyHandle poly = reinterpret_cast<PolyHandle>(port->polySave);
    // Ends the recording; the block stays with the caller who got it from OpenPoly.
    port->polySave = nullptr;
    ShowPen();
    int n = poly_count(poly);
    Rect box{0, 0, 0, 0};
    const Point *pts = poly_points(poly);
    for (int i = 0; i < n; ++i) {
        // The box starts at the first point, so (0, 0) is not drawn into it. It runs through the
        // extreme coordinates themselves: points with h from 2 to 7 give left 2 and right 7. With
        // no points it stays all zeros.
        if (i == 0)
            box = Rect{pts[0].v, pts[0].h, pts[0].v, pts[0].h};
        box.left = std::min(box.left, pts[i].h);
        box.right = std::max(box.right, pts[i].h);
        box.top = std::min(box.top, pts[i].v);
        box.bottom = std::max(box.bottom, pts[i].v);
    }
    (**poly).polyBBox = box;
}

void KillPoly(PolyHandle poly)
{
    if (!poly)
        return;
    // Freeing the polygon still being recorded also ends the recording; otherwise the port would
    // keep a handle to a freed block and the pen would stay hidden.
    if (GrafPtr port = qd.thePort; port && port->polySave == reinterpret_cast<Handle>(poly)) {
        port->polySave = nullptr;
        ShowPen();
    }
    DisposeHandle(reinterpret_cast<Handle>(poly));
}

void OffsetPoly(PolyHandle poly, SInt16 dh, SInt16 dv)
{
    int n = poly_count(poly);
    if (n == 0)
        return;
    Point *pts = (**poly).polyPoints + 0;
    for (int i = 0; i < n; ++i)
        pts[i] = Point{clamp16(long(pts[i].v) + dv), clamp16(long(pts[i].h) + dh)};
    OffsetRect(&(**poly).polyBBox, dh, dv);
}

void FramePoly(PolyHandle poly)
{
    GrafPtr port = qd.thePort;
    if (!port || poly_count(poly) == 0)
        return;
    if (port->rgnSave) {
        int n = poly_count(poly);
        // The points are copied because recording an edge may allocate memory and move the
        // polygon's block. Only the edges between successive points are recorded, with none from
        // the last back to the first.
        std::vector<Point> pts(poly_points(poly), poly_points(poly) + n);
        for (int i = 0; i + 1 < n; ++i)
            rgn_record_edge(pts[size_t(i)], pts[size_t(i + 1)]);
        return;
    }
    port_procs(port)->polyProc(kQDGrafVerbFrame, poly);
}

void PaintPoly(PolyHandle poly)
{
    if (GrafPtr port = qd.thePort)
        port_procs(port)->polyProc(kQDGrafVerbPaint, poly);
}

void ErasePoly(PolyHandle poly)
{
    if (GrafPtr port = qd.thePort)
        port_procs(port)->polyProc(kQDGrafVerbErase, poly);
}

void InvertPoly(PolyHandle poly)
{
    if (GrafPtr port = qd.thePort)
        port_procs(port)->polyProc(kQDGrafVerbInvert, poly);
}

void FillPoly(PolyHandle poly, const Pattern *pat)
{
    if (GrafPtr port = qd.thePort) {
        fill_with(port, pat);
        port_procs(port)->polyProc(kQDGrafVerbFill, poly);
    }
}

// --- Regions ---

void FrameRgn(RgnHandle rgn)
{
    GrafPtr port = qd.thePort;
    if (!port)
        return;
    if (port->rgnSave) {
        // The region is already an area, so it is recorded directly and needs no scratch region.
        record_shape(rgn);
        return;
    }
    port_procs(port)->rgnProc(kQDGrafVerbFrame, rgn);
}

void PaintRgn(RgnHandle rgn)
{
    if (GrafPtr port = qd.thePort)
        port_procs(port)->rgnProc(kQDGrafVerbPaint, rgn);
}

void EraseRgn(RgnHandle rgn)
{
    if (GrafPtr port = qd.thePort)
        port_procs(port)->rgnProc(kQDGrafVerbErase, rgn);
}

void InvertRgn(RgnHandle rgn)
{
    if (GrafPtr port = qd.thePort)
        port_procs(port)->rgnProc(kQDGrafVerbInvert, rgn);
}

void FillRgn(RgnHandle rgn, const Pattern *pat)
{
    if (GrafPtr port = qd.thePort) {
        fill_with(port, pat);
        port_procs(port)->rgnProc(kQDGrafVerbFill, rgn);
    }
}

// --- Shapes as regions ---

void oval_region(RgnHandle dst, const Rect *r)
{
    // A corner oval as large as the box turns the rounded rectangle into an oval.
    build_round_rect(dst, *r, r->right - r->left, r->bottom - r->top);
}

void round_rect_region(RgnHandle dst, const Rect *r, SInt16 ovalWidth, SInt16 ovalHeight)
{
    build_round_rect(dst, *r, ovalWidth, ovalHeight);
}

void arc_region(RgnHandle dst, const Rect *r, SInt16 startAngle, SInt16 arcAngle)
{
    // The oval is built whole and then cut to the wedge. StdArc repeats these steps itself so that
    // it can clip between them.
    oval_region(dst, r);
    filter_by_angle(dst, *r, startAngle, arcAngle);
}

void poly_region(RgnHandle dst, PolyHandle poly)
{
    int n = poly_count(poly);
    std::vector<SInt16> edges;
    edges.reserve(size_t(n) * 4);
    for (int i = 0; i < n; ++i) {
        // The modulo adds the closing edge: 3 points give edges 0-1, 1-2 and 2-0. If the last
        // point repeats the first, that edge merely has no length.
        Point a = poly_points(poly)[i], b = poly_points(poly)[(i + 1) % n];
        edges.insert(edges.end(), {a.h, a.v, b.h, b.v});
    }
    edges_to_region(edges.data(), n, dst);
}

// --- The standard bottleneck procedures ---

void StdLine(Point newPt)
{
    GrafPtr port = qd.thePort;
    if (!port || !pen_visible(port))
        return;
    draw_line(port, ink_for_verb(port, kQDGrafVerbFrame), port->pnLoc, newPt, port->pnSize.h,
              port->pnSize.v);
}

void StdRect(GrafVerb verb, const Rect *r)
{
    GrafPtr port = qd.thePort;
    if (!port || !r)
        return;
    if (verb == kQDGrafVerbFrame) {
        if (pen_visible(port))
            frame_rect(port, *r);
        return;
    }
    // A hidden pen stops framing and painting, but erase, invert and fill ignore it.
    if (verb == kQDGrafVerbPaint && !pen_visible(port))
        return;
    raster_rect(port, ink_for_verb(port, verb), *r);
}

void StdRRect(GrafVerb verb, const Rect *r, SInt16 ovalWidth, SInt16 ovalHeight)
{
    GrafPtr port = qd.thePort;
    if (!port || !r || !scratch_regions())
        return;
    if ((verb == kQDGrafVerbFrame || verb == kQDGrafVerbPaint) && !pen_visible(port))
        return;
    if (verb == kQDGrafVerbFrame) {
        if (port->pnSize.h <= 0 || port->pnSize.v <= 0)
            return;
        // The frame lies wholly inside r, with the pen's thickness taken inwards.
        build_round_rect_frame(scratch_a, scratch_b, *r, ovalWidth, ovalHeight, port->pnSize.h,
                               port->pnSize.v);
    } else {
        build_round_rect(scratch_a, *r, ovalWidth, ovalHeight);
    }
    raster_region(port, ink_for_verb(port, verb), scratch_a);
}

void StdOval(GrafVerb verb, const Rect *r)
{
    if (r)
        StdRRect(verb, r, SInt16(r->right - r->left), SInt16(r->bottom - r->top));
}

void StdArc(GrafVerb verb, const Rect *r, SInt16 startAngle, SInt16 arcAngle)
{
    GrafPtr port = qd.thePort;
    if (!port || !r || !scratch_regions())
        return;
    if ((verb == kQDGrafVerbFrame || verb == kQDGrafVerbPaint) && !pen_visible(port))
        return;
    int w = r->right - r->left, h = r->bottom - r->top;
    if (verb == kQDGrafVerbFrame) {
        if (port->pnSize.h <= 0 || port->pnSize.v <= 0)
            return;
        build_round_rect_frame(scratch_a, scratch_b, *r, w, h, port->pnSize.h, port->pnSize.v);
    } else {
        build_round_rect(scratch_a, *r, w, h);
    }
    // Only the pixels that can show are tested against the angles.
    if (RgnHandle clip = raster_clip(port))
        SectRgn(scratch_a, clip, scratch_a);
    // The angles are measured against r and not against the clipped pixels, so clipping does not
    // turn or shift the wedge. For a frame this leaves a piece of the ring, without the straight
    // sides of the wedge.
    filter_by_angle(scratch_a, *r, startAngle, arcAngle);
    raster_region(port, ink_for_verb(port, verb), scratch_a);
}

void StdPoly(GrafVerb verb, PolyHandle poly)
{
    GrafPtr port = qd.thePort;
    int n = poly_count(poly);
    if (!port || n == 0 || !scratch_regions())
        return;
    if ((verb == kQDGrafVerbFrame || verb == kQDGrafVerbPaint) && !pen_visible(port))
        return;
    if (verb == kQDGrafVerbFrame) {
        Raster_Ink ink = ink_for_verb(port, verb);
        // Works from a copy, so the points stay valid if drawing moves the polygon's block.
        std::vector<Point> pts(poly_points(poly), poly_points(poly) + n);
        // A frame follows only the recorded lines and stays open unless they return to the start;
        // the other verbs use poly_region, which closes the outline.
        for (int i = 0; i + 1 < n; ++i)
            draw_line(port, ink, pts[size_t(i)], pts[size_t(i + 1)], port->pnSize.h, port->pnSize.v);
        return;
    }
    poly_region(scratch_a, poly);
    raster_region(port, ink_for_verb(port, verb), scratch_a);
}

void StdRgn(GrafVerb verb, RgnHandle rgn)
{
    GrafPtr port = qd.thePort;
    if (!port || !rgn || !scratch_regions())
        return;
    if ((verb == kQDGrafVerbFrame || verb == kQDGrafVerbPaint) && !pen_visible(port))
        return;
    if (verb == kQDGrafVerbFrame) {
        if (port->pnSize.h <= 0 || port->pnSize.v <= 0)
            return;
        // The frame is the region less its inset copy. The work is done in scratch_a, so the
        // caller's region is unchanged, and DiffRgn allows its destination to be a source.
        CopyRgn(rgn, scratch_a);
        InsetRgn(scratch_a, port->pnSize.h, port->pnSize.v);
        DiffRgn(rgn, scratch_a, scratch_a);
        raster_region(port, ink_for_verb(port, verb), scratch_a);
        return;
    }
    raster_region(port, ink_for_verb(port, verb), rgn);
}
