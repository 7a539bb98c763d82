// Pipes: walls, thick process pipes, arrowheads, wedges, valve stems and handles.
//
// Sections: helpers; walls and insides; ends; the valve stem; the pipe; the pipe tool's preview.
#include "diagram/drawing/pipe_drawing.h"

#include "diagram/geometry/coordinates.h"
#include "diagram/containers/container_access.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "shell/program/release_variants.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// --- Helpers ---

constexpr SInt16 kHoverBit = 0x2;

// The clamp after scaling keeps the result within coordinate range at high zoom, so it fits the
// SInt16 it is returned in.
SInt16 s(SInt32 n) { return clamp_coordinate(scale_length(n)); }

// A step or normal held in 32 bits, so products such as side * w * normal are formed in full
// before offset or moved clamps the resulting point.
struct Vec {
    SInt32 h, v;
};

// Direction codes run clockwise from up: 0 up, 1 right, 2 down, 3 left, with v growing downward.
// Any other code counts as right.
Vec unit_of(SInt16 direction)
{
    switch (direction) {
    case 0: return Vec{0, -1};
    case 2: return Vec{0, 1};
    case 3: return Vec{-1, 0};
    default: return Vec{1, 0};
    }
}

Vec normal_of(SInt16 direction)
{
    const Vec t = unit_of(direction);
    return Vec{t.v, -t.h}; // left of the way along the pipe
}

// The axis with the larger distance decides, so a slanted pair still gets one of the four codes,
// and a tie counts as horizontal. From h 10, v 10 to h 40, v 25 the result is 1. Two equal points
// would give 3, which is why window_route drops repeats first.
SInt16 direction_between(Point a, Point b)
{
    const SInt32 dh = b.h - a.h, dv = b.v - a.v;
    if (std::abs(dv) > std::abs(dh))
        return dv < 0 ? 0 : 2;
    return dh > 0 ? 1 : 3;
}

Point moved(Point p, Vec d, SInt32 by)
{
    return Point{clamp_coordinate(p.v + d.v * by), clamp_coordinate(p.h + d.h * by)};
}

Point offset(Point p, Vec d) { return Point{clamp_coordinate(p.v + d.v), clamp_coordinate(p.h + d.h)}; }

bool recording() { return diagram_draw_state().recording; }

// The route in window pixels without its zero-length segments, in a buffer kept between pipes.
const std::vector<Point> &window_route(const Pipe_Geometry &g)
{
    // The returned reference points at this one buffer, so the next call overwrites it. draw_pipe
    // calls twice, but with the same geometry, which refills it with the same points.
    static std::vector<Point> route;
    route.clear();
    const Point *p = route_points(g);
    const SInt16 n = held_point_count(g.points, g.point_count);
    for (SInt16 i = 0; p && i < n; ++i) {
        const Point w = model_to_window_point(p[i]);
        // The comparison is made after conversion because points that differ in the model can land
        // on the same pixel when zoomed out. A repeat left in would be a segment with no real
        // direction.
        if (!route.empty() && route.back().h == w.h && route.back().v == w.v)
            continue;
        route.push_back(w);
    }
    return route;
}

void line(Point a, Point b)
{
    // While a picture is being recorded the wall goes in as one polygon, out and back along the
    // same line, instead of as loose pen moves.
    if (recording()) {
        PolyHandle poly = OpenPoly();
        MoveTo(a.h, a.v);
        LineTo(b.h, b.v);
        LineTo(a.h, a.v);
        ClosePoly();
        if (poly) {
            FramePoly(poly);
            KillPoly(poly);
        }
        return;
    }
    MoveTo(a.h, a.v);
    LineTo(b.h, b.v);
}

// --- Walls and insides ---

// Where a wall on `side` (+1 or -1) passes the corner between two segments.
Point mitre(Point corner, SInt16 before, SInt16 after, SInt32 side, SInt32 w)
{
    // At a right-angled corner the two normals add up to the diagonal, so both segments' walls end
    // at the same point. Going right and then down at h 100, v 50 with w 4, side +1 gives h 104, v
    // 46 (the outer corner) and side -1 gives h 96, v 54. A straight joint, or a route that
    // doubles back so that the normals cancel, uses the first normal alone.
    const Vec a = normal_of(before), b = normal_of(after);
    if (before == after || (a.h + b.h == 0 && a.v + b.v == 0))
        return offset(corner, Vec{side * w * a.h, side * w * a.v});
    return offset(corner, Vec{side * w * (a.h + b.h), side * w * (a.v + b.v)});
}

// The band of thickness d centred on the segment, grown by d / 2 at the ends that meet other
// segments so that corners close.
void paint_inside(Point a, Point b, SInt16 direction, SInt16 d, bool grow_start, bool grow_end)
{
    // An odd d puts the extra pixel on the bottom or right: with d 7, half is 3 and the band
    // covers 3 pixels before the centre line and 4 from it on. The growth at corners uses the same
    // split, so it matches the band of the neighbouring segment exactly.
    const SInt16 half = SInt16(d / 2);
    Rect r;
    if (direction == 1 || direction == 3) {
        r.top = SInt16(a.v - half);
        r.bottom = SInt16(r.top + d);
        SInt16 lo = std::min(a.h, b.h), hi = std::max(a.h, b.h);
        // lo and hi are sorted by coordinate while grow_start and grow_end follow the way along
        // the pipe, so they swap when the segment runs left (or, below, up).
        const bool grow_lo = direction == 1 ? grow_start : grow_end, grow_hi = direction == 1 ? grow_end : grow_start;
        r.left = SInt16(lo - (grow_lo ? half : 0));
        r.right = SInt16(hi + (grow_hi ? d - half : 0));
    } else {
        r.left = SInt16(a.h - half);
        r.right = SInt16(r.left + d);
        SInt16 lo = std::min(a.v, b.v), hi = std::max(a.v, b.v);
        const bool grow_lo = direction == 2 ? grow_start : grow_end, grow_hi = direction == 2 ? grow_end : grow_start;
        r.top = SInt16(lo - (grow_lo ? half : 0));
        r.bottom = SInt16(hi + (grow_hi ? d - half : 0));
    }
    if (!EmptyRect(&r))
        PaintRect(&r);
}

// --- Ends ---

void closed_triangle(Point a, Point tip, Point b)
{
    // Between OpenPoly and ClosePoly the lines are gathered rather than drawn. The shape is then
    // both framed and painted, so the outline's pen width is added to the filled area.
    PolyHandle poly = OpenPoly();
    MoveTo(a.h, a.v);
    LineTo(tip.h, tip.v);
    LineTo(b.h, b.v);
    LineTo(a.h, a.v);
    ClosePoly();
    if (!poly)
        return;
    FramePoly(poly);
    PaintPoly(poly);
    KillPoly(poly);
}

void erase_triangle(Point a, Point tip, Point b)
{
    PolyHandle poly = OpenPoly();
    MoveTo(a.h, a.v);
    LineTo(tip.h, tip.v);
    LineTo(b.h, b.v);
    LineTo(a.h, a.v);
    ClosePoly();
    if (!poly)
        return;
    ErasePoly(poly);
    KillPoly(poly);
}

// The arrowhead's half-width and length in this view mode.
void arrowhead_size(SInt16 *length, SInt16 *half_width)
{
    // The width is halved after scaling, so rounding follows the size on screen. Where s(n) equals
    // n, mode 0 gives length 6 and half-width 6, other modes length 8 and half-width 7.
    if (svc_view_mode() == 0) {
        *length = s(6);
        *half_width = SInt16(s(13) / 2);
    } else {
        *length = s(8);
        *half_width = SInt16(s(15) / 2);
    }
}

void draw_sink_end(Point tip, SInt16 direction, UInt8 kind, bool solid)
{
    if (kind == 'C') {
        // Translates direction codes to QuickDraw degrees, which start at the top and run
        // clockwise. draw_arc_wedge turns them by 180, so the wedge has its point at the tip and
        // opens back over the pipe.
        static const SInt16 kAngles[4] = {0, 90, 180, 270};
        draw_arc_wedge(tip.h, tip.v, kAngles[direction & 3], 13, 25, 0);
        return;
    }
    SInt16 length, half;
    arrowhead_size(&length, &half);
    const Vec t = unit_of(direction), n = normal_of(direction);
    const Point base = moved(tip, t, -length);
    const Point a = moved(base, n, half), b = moved(base, n, -half);
    if (kind == 'F') {
        closed_triangle(a, tip, b);
        return;
    }
    // In a solid pipe the head is cleared before its outline is drawn, so whatever lies beneath
    // does not show through.
    if (solid)
        erase_triangle(a, tip, b);
    // This is the same offset draw_pipe uses for the walls of a pipe of width 3. The outline
    // starts at one wall and ends at the other, leaving the base open between them so that pipe
    // and head read as one shape.
    const SInt16 wall = SInt16(s(3) / 2);
    const Point wa = moved(base, n, wall), wb = moved(base, n, -wall);
    PolyHandle poly = recording() ? OpenPoly() : nullptr;
    MoveTo(wa.h, wa.v);
    LineTo(a.h, a.v);
    LineTo(tip.h, tip.v);
    LineTo(b.h, b.v);
    LineTo(wb.h, wb.v);
    if (poly) {
        ClosePoly();
        FramePoly(poly);
        KillPoly(poly);
    }
}

// --- The valve stem ---

void draw_valve_stem(Point valve, bool beside)
{
    // r is the radius of the valve circle, so the stem starts at its edge. Each length is scaled
    // on its own, and both branches draw the same figure with the axes exchanged.
    const SInt16 r = s(9), one = s(1), two = s(2), three = s(3), four = s(4), eight = s(8);
    if (beside) {
        // Where s(n) equals n and the valve is at h 100, v 100, two short lines join h 88 to h 91
        // at v 101 and v 98. The handle is a bracket at h 87 to 88 from v 92 to v 107, with a
        // shorter line at h 86 from v 106 up to v 93.
        MoveTo(SInt16(valve.h - r - three), SInt16(valve.v + one));
        Line(three, 0);
        MoveTo(SInt16(valve.h - r), SInt16(valve.v - two));
        Line(SInt16(-three), 0);
        MoveTo(SInt16(valve.h - r - four), SInt16(valve.v - eight));
        Line(one, 0);
        Line(0, s(15));
        Line(SInt16(-one), 0);
        Move(SInt16(-one), SInt16(-one));
        Line(0, SInt16(-s(13)));
    } else {
        MoveTo(SInt16(valve.h + one), SInt16(valve.v - r - three));
        Line(0, three);
        MoveTo(SInt16(valve.h - two), SInt16(valve.v - r));
        Line(0, SInt16(-three));
        MoveTo(SInt16(valve.h - eight), SInt16(valve.v - r - four));
        Line(0, one);
        Line(s(15), 0);
        Line(0, SInt16(-one));
        Move(SInt16(-one), SInt16(-one));
        Line(SInt16(-s(13)), 0);
    }
}

// The stem stands beside the valve for a route of one vertical segment, else on top.
bool stem_beside(const Pipe_Geometry &g)
{
    if (held_point_count(g.points, g.point_count) != 2)
        return false;
    const SInt16 d = pipe_segment_direction(g, 1);
    return d == 0 || d == 2;
}

UInt8 drawn_kind(SInt16 index, UInt8 kind)
{
    // An 'r' pipe takes the look of its first input when that is a flow, so the widths, ends and
    // valve stem in draw_pipe follow the resolved kind. Without such an input it stays 'r'.
    if (kind != 'r')
        return kind;
    Entity_Handle first = entity_at(svc_r_flow_first_input(entity_index_of_object(index)));
    return first && kind_in((*first)->kind, kFlowKinds) ? (*first)->kind : kind;
}

} // namespace

// --- The pipe ---

void draw_pipe(const Pipe_Geometry &g, UInt8 kind, SInt16 selection, SInt16 index, bool in_diagram)
{
    const std::vector<Point> &route = window_route(g);
    if (route.empty())
        return;
    kind = drawn_kind(index, kind);
    PenState pen;
    GetPenState(&pen);
    const bool process = kind_in(kind, kProcessPipeKinds);
    const bool hovered = (selection & kHoverBit) != 0;
    const diagram_struct *o = object_record(index);
    const bool in_open_container = o && o->in_container && is_expanded_container(o->container_index);
    // Solid pipes get a painted inside. Anything in an expanded container is solid, process pipes
    // are solid elsewhere too unless hovered, and nothing is when called for the preview.
    const bool solid = in_diagram && (in_open_container || (process && !hovered));
    // k is the full width and w the wall's distance from the centre line: where s(n) equals n, an
    // 'F' pipe has 9 and 4, a 'C' pipe 5 and 2, the others 3 and 1.
    const SInt16 k = kind == 'F' ? 9 : kind == 'C' ? 5 : 3;
    const SInt32 w = s(k) / 2;
    if (kind == 'F' && hovered)
        PenPat(&kPatLtGray);
    else if (kind == 'C' && solid)
        PenPat(&kPatGray);
    // Taken after the pattern has been chosen, so restoring it between segments brings back the
    // grey of a 'C' pipe, which the saved pen would lose.
    const PenState body_pen = [] {
        PenState p;
        GetPenState(&p);
        return p;
    }();
    const size_t n = route.size();
    const SInt16 zoom = current_zoom();
    // The inside must fit between the walls: with s(3) equal to 3 at zoom 128, the walls lie one
    // pixel either side of the centre and d is 1. The lower limit keeps a thin pipe from
    // vanishing.
    const SInt16 d = SInt16(std::max<SInt32>(zoom == 128 ? s(k) - 2 : s(k) - 1, 1));
    SInt16 length, half;
    arrowhead_size(&length, &half);
    if (n >= 2) {
        const SInt16 first_dir = direction_between(route[0], route[1]);
        const bool biflow = kind == 'b';
        // A 'b' pipe has a second arrowhead at its source, so its walls begin further along to
        // leave room for it.
        const Point start = biflow ? moved(route[0], unit_of(first_dir), s(6)) : route[0];
        for (size_t i = 0; i + 1 < n; ++i) {
            const SInt16 dir = direction_between(route[i], route[i + 1]);
            const Vec normal = normal_of(dir);
            const bool first = i == 0, last = i + 2 == n;
            const Point a = first ? start : route[i];
            // Walls stop at the base of an arrowhead, one head length before the tip. Process
            // pipes run on to the end point, and their filled head or wedge is painted over them.
            const Point b = last ? moved(route[i + 1], unit_of(dir), process ? 0 : -length) : route[i + 1];
            const bool thick = process && solid;
            if (!thick) {
                const SInt16 before = first ? dir : direction_between(route[i - 1], route[i]);
                const SInt16 after = last ? dir : direction_between(route[i + 1], route[i + 2]);
                for (SInt32 side : {1, -1}) {
                    // Below zoom 128 there is no room for two walls, so the pipe becomes the
                    // single line on side +1.
                    if (side < 0 && zoom < 128)
                        break;
                    // Only inner corners are mitred; the free ends of the route are cut square by
                    // a plain shift along the normal.
                    const Point wa = first ? moved(a, normal, side * w) : mitre(route[i], before, dir, side, w);
                    const Point wb = last ? moved(b, normal, side * w) : mitre(route[i + 1], dir, after, side, w);
                    line(wa, wb);
                }
            }
            // The inside follows the walls of the same segment. 'F' paints black, 'C' keeps the
            // grey of the body pen, and other pipes paint white, but only from zoom 128 up, since
            // below that there is just one line and nothing to fill.
            if (thick || (solid && !process)) {
                if (kind == 'F')
                    PenPat(&kPatBlack);
                else if (!process && zoom >= 128)
                    PenPat(&kPatWhite);
                else if (!process)
                    continue;
                // Ends that meet another segment grow to close the corner; the two outer ends do
                // not, so the fill stays clear of the arrowhead.
                paint_inside(a, b, dir, d, !first, !last);
                SetPenState(&body_pen);
            }
        }
        const SInt16 last_dir = direction_between(route[n - 2], route[n - 1]);
        // Drawn after the segments so that the head lies over the pipe's end, and with the body
        // pen, which gives a 'C' wedge its grey.
        draw_sink_end(route[n - 1], last_dir, kind, solid);
        if (biflow) {
            const Vec t = unit_of(first_dir), normal = normal_of(first_dir);
            // The source head points backward: its tip is the first route point and its base lies
            // one head length along the pipe.
            const Point base = moved(route[0], t, length);
            closed_triangle(moved(base, normal, half), route[0], moved(base, normal, -half));
        }
    }
    SetPenState(&pen);
    // The kind tested here is the resolved one, so an 'r' pipe standing for a flow gets a stem as
    // well. An alias gets none.
    if (kind_in(kind, kFlowKinds) && !(o && o->alias_flag)) {
        const Point valve = model_to_window_point(g.location);
        draw_valve_stem(valve, stem_beside(g));
    }
    const Drawing_Handle drawing = current_drawing_model();
    // Handles need the selected bit without the hover bit, and a zoom at which one pixel spans no
    // more than 2 model units, or they would crowd the route.
    if ((selection & 0x1) && !hovered && unscale_length(1) <= 2 && !drawing_flag_10(drawing)) {
        // Handles are as large as the hit tolerance: each square reaches t pixels from its point.
        const SInt16 t = pipe_hit_tolerance();
        for (const Point &p : window_route(g)) {
            const Rect handle{SInt16(p.v - t), SInt16(p.h - t), SInt16(p.v + t), SInt16(p.h + t)};
            PaintRect(&handle);
        }
    }
    SetPenState(&pen);
}

// --- The pipe tool's preview ---

void draw_pipe_and_valve(const Pipe_Geometry &g, UInt8 kind, SInt16 selection, SInt16 index)
{
    // Decided once, so a begin comment is matched by its end comment even though drawing happens
    // in between.
    const bool bracket = recording() && !diagram_draw_state().printing;
    if (bracket)
        PicComment(kPipeBeginComment, 0, nullptr);
    draw_pipe(g, kind, selection, index, false);
    if (bracket)
        PicComment(kPipeEndComment, 0, nullptr);
    // The hook is optional and is tested before use; the mask 2 is the hover bit.
    if (release_variants().draw_pipe_vertex_handles && selection != 0 && !(selection & 2) && unscale_length(1) < 3)
        release_variants().draw_pipe_vertex_handles(index);
    if (kind_in(kind, kProcessPipeKinds))
        return;
    const Point valve = model_to_window_point(g.location);
    // The two lines run along the pipe through the circle, one unit either side of its centre, and
    // span leaves them just inside the far edge. With r 9 and one 1 they are 17 long.
    const SInt16 r = s(9), one = s(1), span = SInt16(2 * r - one);
    if (stem_beside(g)) {
        MoveTo(SInt16(valve.h - one), SInt16(valve.v - r));
        Line(0, span);
        MoveTo(SInt16(valve.h + one), SInt16(valve.v - r));
        Line(0, span);
    } else {
        MoveTo(SInt16(valve.h - r), SInt16(valve.v - one));
        Line(span, 0);
        MoveTo(SInt16(valve.h - r), SInt16(valve.v + one));
        Line(span, 0);
    }
    // The extra pixel makes the box odd, 19 wide for r 9, so the circle is centred on the pixel of
    // the valve's location.
    const Rect circle{SInt16(valve.v - r), SInt16(valve.h - r), SInt16(valve.v + r + 1), SInt16(valve.h + r + 1)};
    FrameOval(&circle);
}

void draw_arc_wedge(SInt16 h, SInt16 v, SInt16 direction, SInt16 radius, SInt16 half_angle, SInt16 flags)
{
    const SInt16 r = s(radius);
    const Rect box{SInt16(v - r), SInt16(h - r), SInt16(v + r), SInt16(h + r)};
    PenState pen;
    GetPenState(&pen);
    if (flags & 0x2)
        PenPat(&kPatLtGray);
    // For direction 90 and half_angle 25 the arc starts at 245 and sweeps 50 to 295, centred on
    // 270, which is left: opposite to the way the pipe runs.
    PaintArc(&box, SInt16(direction - half_angle + 180), SInt16(2 * half_angle));
    if (flags & 0x2)
        SetPenState(&pen);
}
