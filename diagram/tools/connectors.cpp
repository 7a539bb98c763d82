// Connector geometry, drawing, the connector tool, and making and deleting connectors.
//
// Sections: arithmetic; arc construction; attach points; re-anchoring; drawing; the tool;
// making and deleting; re-attaching.
#include "diagram/tools/connectors.h"

#include "diagram/clipboard/undo_delete.h"
#include "diagram/containers/container_access.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/tools/hover.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/objects/object_links.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/geometry/sine_table.h"
#include "engine/compiler/compiler.h"
#include "shell/windows/drawing_window.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/events/events.h"
#include "toolbox/memory.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// --- Arithmetic ---

constexpr double kDegrees = 180.0 / 3.14159265358979323846;
constexpr SInt16 kReentryMark = 0x4000; // in label_place while a connector is being deleted

// Halves go up for both signs: 2.5 gives 3 and -2.5 gives -2.
SInt32 round_half_up(double x) { return SInt32(std::floor(x + 0.5)); }
SInt16 to16(double x) { return SInt16(std::clamp<SInt32>(round_half_up(x), -32768, 32767)); }
double cos_of(double degrees) { return std::cos(degrees / kDegrees); }
double sin_of(double degrees) { return std::sin(degrees / kDegrees); }
double length_of(double v, double h) { return std::sqrt(v * v + h * h); }
SInt32 s(SInt32 n) { return scale_length(n); }

// The geometry has two forms, told apart by word3. At 0 it is a straight line: location is the
// start, word1 the end's h and word2 the end's v. From 1 up it is an arc: location is the centre,
// word1 the start angle, word2 the signed sweep and word3 the radius.
Connector_Geometry straight(Point p0, Point p1) { return Connector_Geometry{p0, p1.h, p1.v, 0}; }

bool is_box_kind(UInt8 kind) { return kind_in(kind, kStockLikeKinds); }

Point difference(Point a, Point b) { return Point{SInt16(a.v - b.v), SInt16(a.h - b.h)}; }

} // namespace

// --- Arc construction ---

Point mirror_direction(Point t, Point chord)
{
    // Turns the direction at one end of an arc into the direction at the other, both pointing
    // along the arc away from their own end. It takes the signed angle between t and the chord and
    // applies it to the reversed chord, so the result has the chord's length. With a chord of v 0,
    // h 100 and t pointing straight up, theta is -90 degrees and the result is v -100, h 0: also
    // up, as for a half circle.
    const double tl = length_of(t.v, t.h), cl = length_of(chord.v, chord.h);
    double theta = 0;
    const SInt32 cross = SInt32(t.v) * chord.h - SInt32(t.h) * chord.v;
    // A zero vector or a t in line with the chord leaves theta at 0, and the result is the plain
    // reversed chord, as for a straight line.
    if (tl > 0 && cl > 0 && cross != 0) {
        // Rounding can push the cosine slightly past 1, where acos has no value; hence the clamp.
        const double c = std::clamp((double(t.v) * chord.v + double(t.h) * chord.h) / (tl * cl), -1.0, 1.0);
        theta = std::acos(c);
        if (cross < 0)
            theta = -theta;
    }
    const double ct = std::cos(theta), st = std::sin(theta);
    return Point{to16(chord.h * st - chord.v * ct), to16(-chord.h * ct - chord.v * st)};
}

// Angles are in degrees clockwise from straight up. The right half gives values from 0 to 180 and
// the left half negative ones: right is 90, down 180, left -90. A point equal to the centre gives
// 0.
SInt16 point_angle(Point point, Point centre)
{
    const SInt32 dv = SInt32(point.v) - centre.v, dh = SInt32(point.h) - centre.h;
    if (dh == 0)
        return dv < 1 ? SInt16(0) : SInt16(180);
    SInt32 angle = round_half_up(kDegrees * std::atan(double(dv) / double(dh)) + 90);
    if (dh < 0)
        angle -= 180;
    return SInt16(angle);
}

bool make_arc(Point p0, Point p1, Point t, Connector_Geometry *arc)
{
    *arc = straight(p0, p1);
    // Half the chord, as v and h; the arc already holds the straight line, so the early returns
    // below leave a valid result.
    const double d = (SInt32(p1.v) - p0.v) * 0.5, h = (SInt32(p1.h) - p0.h) * 0.5;
    const double tl = length_of(t.v, t.h), cl = length_of(d, h);
    if (tl == 0 || cl == 0)
        return true;
    // The angle between the start direction and the chord. Up to 15 degrees the connector stays a
    // straight line.
    const double a = std::acos(std::clamp((d * t.v + h * t.h) / (cl * tl), -1.0, 1.0)) * kDegrees;
    if (a <= 15)
        return true;
    // A vector at right angles to the start direction and of the same length; the centre lies
    // along it from p0.
    double nv = t.h, nh = -t.v;
    // Directions that point almost back from the target are turned until they stand at 150 degrees
    // to the chord, which limits how far the arc bulges. At 170 degrees the vector turns by 20,
    // and the side of the chord on which t lies decides which way.
    if (a > 150) {
        const double c = (h * t.v - d * t.h > 0) ? 150 - a : a - 150;
        nv = t.h * cos_of(c) - t.v * sin_of(c);
        nh = -t.v * cos_of(c) - t.h * sin_of(c);
    }
    const double k = d * nv + h * nh;
    if (k == 0)
        return true;
    // The centre is p0 plus e times the vector, the point on that line equally far from p0 and p1.
    // From v 0, h 0 to v 0, h 100 with t at v -10, h 0, the half chord is 50, k is 500 and e is 5.
    // That gives a centre at h 50, a radius of 50, a start angle of -90 and a sweep of 180.
    const double e = (d * d + h * h) / k;
    const double radius = std::floor(tl * std::fabs(e) + 0.5);
    const double cv = p0.v + std::floor(e * nv + 0.5), ch = p0.h + std::floor(e * nh + 0.5);
    if (radius < 1 || radius > 32767 || std::fabs(cv) > 32767 || std::fabs(ch) > 32767)
        return true; // too flat to hold: drawn straight
    const Point centre{SInt16(cv), SInt16(ch)};
    const SInt16 start = point_angle(p0, centre), end = point_angle(p1, centre);
    SInt32 sweep = SInt32(end) - start;
    // The sign of k says on which side the centre lies, and with it the turn: positive runs
    // clockwise, negative the other way. The raw difference can have the wrong sign because
    // point_angle jumps at straight down. From 135 to -135 it is -270, and with k above 0 it
    // becomes 90.
    if (k <= 0 && sweep > 0)
        sweep -= 360;
    if (k > 0 && sweep < 0)
        sweep += 360;
    *arc = Connector_Geometry{centre, start, SInt16(sweep), SInt16(radius)};
    return true;
}

// --- Attach points ---

Point connector_attach_point(SInt16 object, Point d, SInt16 width, SInt16 height)
{
    const Point l = object_location(object);
    // A vertical direction gets a huge slope, so it takes the branch for the top and bottom edges
    // and the first branch does not divide by zero.
    const double slope = d.h == 0 ? 1e100 : double(d.v) / double(d.h);
    // Comparing with the slope of the box's diagonal tells whether the ray leaves through a side
    // or through the top or bottom. For a 45 by 35 box and a direction of v 10, h 100, the slope
    // 0.1 is below 0.78, so the point lies on the right side, 22 across and 2 down from the
    // centre.
    if (std::fabs(slope) <= double(height) / double(width)) {
        const SInt16 h = d.h < 1 ? SInt16(l.h - width / 2) : SInt16(l.h + width / 2);
        return Point{to16(l.v + d.v * (width * 0.5) / std::abs(d.h)), h};
    }
    if (d.v != 0) {
        const SInt16 v = d.v >= 1 ? SInt16(l.v + height / 2) : SInt16(l.v - height / 2);
        return Point{v, to16(l.h + d.h * (height * 0.5) / std::abs(d.v))};
    }
    // Without any direction the middle of the top edge is used.
    return Point{SInt16(l.v - height / 2), l.h};
}

Point circle_attach_point(SInt16 object, Point d)
{
    const Point l = object_location(object);
    const double n = length_of(d.v, d.h);
    // Without a direction there is no point on the circle to choose, so the centre is given and
    // the division is avoided.
    if (n == 0)
        return l;
    // A radius of 9 and a direction of v 3, h 4 put the point 5 down and 7 right of the centre
    // after rounding.
    const double r = object_radius(object);
    return Point{to16(l.v + r * d.v / n), to16(l.h + r * d.h / n)};
}

namespace {

// The box an end attaches to: false for the kinds that attach on a circle.
bool end_box(SInt16 connector, SInt16 object, bool source_end, SInt16 *width, SInt16 *height)
{
    const UInt8 kind = object_kind(object);
    if (!is_box_kind(kind))
        return false;
    *width = 45, *height = 35;
    // A closed 'A' gets a larger box where a connector leaves it, unless that connector has a
    // connector as its twin. A negative index stands for a connector not made yet, and is tested
    // first so that no record is read for it.
    if (source_end && kind == 'A' && !is_expanded_container(object) &&
        (connector < 0 || !object_kind_in(object_record(connector)->twin, kConnectorKinds)))
        *width = 50, *height = 40;
    return true;
}

Point end_attach(SInt16 connector, SInt16 object, bool source_end, Point d)
{
    SInt16 w = 0, h = 0;
    if (end_box(connector, object, source_end, &w, &h))
        return connector_attach_point(object, d, w, h);
    return circle_attach_point(object, d);
}

} // namespace

bool source_attach_point(SInt16 connector, Point toward, SInt16 source, Point *out, Point *direction)
{
    const Point l = object_location(source);
    // On false, neither output has been written, so callers can set defaults beforehand;
    // connector_tool does.
    if (!object_exists(source) || (toward.v == l.v && toward.h == l.h))
        return false;
    *direction = difference(toward, l);
    *out = end_attach(connector, source, true, *direction);
    return true;
}

Point target_attach_point(SInt16 source, SInt16 target, Point start_direction)
{
    // The arc's start direction is mirrored over the chord between the two centres to find from
    // which side it arrives. No connector index is needed, as end_box looks at it for the source
    // end alone.
    const Point chord = difference(object_location(target), object_location(source));
    return end_attach(kNoIndex, target, false, mirror_direction(start_direction, chord));
}

// Recovers both end points and the direction along the line away from each, from either form of
// the geometry. It is the counterpart of make_arc, and the re-anchoring routines start from it.
// False means that no usable geometry is stored, and the outputs are then untouched.
bool arc_end_points(SInt16 connector, Point *start, Point *end, Point *start_direction, Point *end_direction)
{
    Connector_Geometry g{};
    if (get_connector_geometry(connector, &g) < 0)
        return false;
    // When the geometry read first has no place, the connector's other geometry is tried.
    if (!point_is_set(g.location))
        get_connector_other_geometry(connector, &g);
    if (!point_is_set(g.location))
        return false;
    if (g.word3 < 1) {
        *start = g.location;
        *end = Point{g.word2, g.word1};
        *start_direction = difference(*end, *start);
        *end_direction = difference(*start, *end);
        return true;
    }
    // Angles run clockwise from up, so v is the centre's v minus the cosine part and h is its h
    // plus the sine part. Centre v 0, h 50, radius 50 and angle -90 give the start v 0, h 0.
    const double r = g.word3, a0 = g.word1, a1 = double(g.word1) + g.word2;
    *start = Point{to16(g.location.v - std::floor(cos_of(a0) * r + 0.5)), to16(g.location.h + std::floor(sin_of(a0) * r + 0.5))};
    *end = Point{to16(g.location.v - std::floor(cos_of(a1) * r + 0.5)), to16(g.location.h + std::floor(sin_of(a1) * r + 0.5))};
    // The tangent stands at 90 degrees to the radius, on the side towards which the sweep runs. It
    // is scaled to length 1000 so that whole numbers still hold its direction well: start angle
    // -90 with a clockwise sweep gives v -1000, h 0, straight up.
    const double b = g.word2 > 0 ? a0 + 90 : a0 - 90;
    *start_direction = Point{to16(std::floor(0.5 - cos_of(b) * 1000)), to16(std::floor(sin_of(b) * 1000 + 0.5))};
    *end_direction = mirror_direction(*start_direction, difference(*end, *start));
    return true;
}

// --- Re-anchoring ---

namespace {

struct Ends {
    SInt16 source;
    SInt16 target;
};

bool ends_of(SInt16 connector, Ends *e)
{
    const diagram_struct *c = object_record(connector);
    if (!c || !kind_in(c->kind, kConnectorKinds))
        return false;
    // The source is the one that connector_drawn_source gives, not source_index read straight from
    // the record; the target is kept in entity_index.
    e->source = connector_drawn_source(connector);
    e->target = c->entity_index;
    return object_exists(e->source) && object_exists(e->target);
}

// The chord between the source's attach point along `sd` and the target's along `ed`.
Point box_chord(SInt16 connector, const Ends &e, Point sd, Point ed)
{
    // Runs from the target to the source, the sense that mirror_direction needs when the known
    // direction is the one at the target.
    return difference(end_attach(connector, e.source, true, sd), end_attach(connector, e.target, false, ed));
}

bool slopes_match(Point ed, Point chord)
{
    // Level and upright vectors have no usable quotient here; reanchor_from_end tests for them
    // separately.
    if (chord.h == 0 || ed.h == 0 || chord.v == 0)
        return false;
    // Slopes count as equal within one percent: 0.504 against 0.5 gives a ratio of 1.008 and
    // matches.
    const double ratio = (double(ed.v) / ed.h) / (double(chord.v) / chord.h);
    return std::fabs(ratio - 1) < 0.01;
}

void store_arc(SInt16 connector, Point start, Point end, Point sd, SInt16 moved)
{
    Connector_Geometry g{};
    // The result can be ignored, because make_arc fills g with at least the straight line on every
    // path.
    make_arc(start, end, sd, &g);
    set_connector_geometry(connector, g, moved);
}

} // namespace

// Keeps the direction in which the connector meets its target and works out the start from it.
// reanchor_from_start does the reverse.
void reanchor_from_end(SInt16 connector, SInt16 moved)
{
    Ends e{};
    Point start{}, end{}, sd{}, ed{};
    if (!ends_of(connector, &e) || !arc_end_points(connector, &start, &end, &sd, &ed))
        return;
    Point chord = box_chord(connector, e, sd, ed);
    const Point locations = difference(object_location(e.source), object_location(e.target));
    // When the kept direction is nearly in line with the chord between the attach points, the
    // chord between the two centres is used instead. The tests cover level lines, equal slopes and
    // upright lines, the last in two forms.
    if ((chord.v == 0 && std::abs(ed.v) < 2) || slopes_match(ed, chord) || (chord.h == 0 && std::abs(ed.h) < 2) ||
        (ed.h == 0 && std::abs(chord.h) < 2))
        chord = locations;
    // The new start direction comes first, since the source's attach point is found along it.
    sd = mirror_direction(ed, chord);
    store_arc(connector, end_attach(connector, e.source, true, sd), end_attach(connector, e.target, false, ed), sd,
              moved);
}

void reanchor_from_start(SInt16 connector, SInt16 moved)
{
    Ends e{};
    Point start{}, end{}, sd{}, ed{};
    if (!ends_of(connector, &e) || !arc_end_points(connector, &start, &end, &sd, &ed))
        return;
    // Runs from source to target, as the start direction is the one kept here; the end direction
    // and then both attach points follow from it.
    const Point chord = difference(object_location(e.target), object_location(e.source));
    ed = mirror_direction(sd, chord);
    store_arc(connector, end_attach(connector, e.source, true, sd), end_attach(connector, e.target, false, ed), sd,
              moved);
}

void recompute_connector_arc(SInt16 connector, SInt16 target, SInt16 source)
{
    (void)target;
    (void)source;
    // The two indices passed in are not used: the ends are read from the connector's own record,
    // so that record must already name them.
    reanchor_from_start(connector, kNoIndex);
}

// --- Drawing ---

void dash_step(SInt32 x, SInt32 y, Point end, SInt32 *dx, SInt32 *dy)
{
    // PtToAngle measures clockwise from the top of a rectangle; a square centred on the point
    // makes that the true direction to the end.
    Rect around{SInt16(y - 10), SInt16(x - 10), SInt16(y + 10), SInt16(x + 10)};
    SInt16 u = 0;
    PtToAngle(&around, end, &u);
    // Shifts the angle by a quarter turn and keeps it from -359 to 0, so that the cosine is the
    // step in h and the sine the step in v. An end directly to the right is 90 degrees, entry 0,
    // and gives dx 10000 and dy 0.
    const SInt32 entry = (u < 0 || u > 90) ? u - 450 : u - 90;
    *dx = std::clamp<SInt32>(cos_deg(entry), -10000, 10000);
    *dy = std::clamp<SInt32>(sin_deg(entry), -10000, 10000);
    // Steps are in ten-thousandths of a pixel, so the unit step becomes a dash as long as ten
    // model units at the current scale.
    const SInt32 step = s(10);
    if (step > 1)
        *dx *= step, *dy *= step;
}

bool dash_passed_end(SInt32 x0, SInt32 y0, Point end, long long u, long long v)
{
    // Along the line's main axis: the walk has passed the end once it is a pixel beyond it.
    if (std::abs(end.v - y0) >= std::abs(end.h - x0)) {
        // For an end at v 100 reached from above, the walk is past it from 1010000 on. The product
        // is formed in 64 bits because a window coordinate times 10000 nearly fills 32 bits.
        if (y0 < end.v)
            return v >= (static_cast<long long>(end.v) + 1) * 10000;
        if (y0 > end.v)
            return v <= (static_cast<long long>(end.v) - 1) * 10000;
        return true; // start and end coincide
    }
    // h is the longer axis here, so x0 and end.h differ and the case of equal ends cannot arise.
    if (x0 < end.h)
        return u >= (static_cast<long long>(end.h) + 1) * 10000;
    return u <= (static_cast<long long>(end.h) - 1) * 10000;
}

namespace {

// From ten-thousandths back to the nearest pixel: 26000 gives 3.
SInt16 pixel(long long x) { return SInt16(std::clamp<long long>((x + 5000) / 10000, -32768, 32767)); }

// A line of the connector; while a picture is recorded one that is horizontal or vertical goes
// in as a one-segment polygon.
void connector_line(Point a, Point b)
{
    if (diagram_draw_state().recording && (a.h == b.h || a.v == b.v)) {
        if (PolyHandle poly = OpenPoly()) {
            MoveTo(a.h, a.v);
            LineTo(b.h, b.v);
            // Going back to the first point closes the polygon over the same segment, so its frame
            // shows as a single line.
            LineTo(a.h, a.v);
            ClosePoly();
            FramePoly(poly);
            KillPoly(poly);
            return;
        }
    }
    MoveTo(a.h, a.v);
    LineTo(b.h, b.v);
}

void dashed_line(Point from, Point to)
{
    long long u = from.h * 10000LL, v = from.v * 10000LL;
    // Draws one dash and skips a gap of the same length per pass. The direction is taken anew from
    // the current place, so the error of whole-degree angles does not build up over a long line.
    // The guard bounds the walk should it fail to reach the end.
    for (int guard = 0; guard < 100000 && !dash_passed_end(from.h, from.v, to, u, v); ++guard) {
        SInt32 dx = 0, dy = 0;
        dash_step(pixel(u - 5000), pixel(v - 5000), to, &dx, &dy);
        if (dx == 0 && dy == 0)
            break;
        const Point a{pixel(v), pixel(u)};
        // The dash that would pass the end is drawn to the end itself, so the line meets its
        // arrowhead.
        const bool last = dash_passed_end(from.h, from.v, to, u + dx, v + dy);
        connector_line(a, last ? to : Point{pixel(v + dy), pixel(u + dx)});
        u += 2 * static_cast<long long>(dx);
        v += 2 * static_cast<long long>(dy);
    }
}

Rect square(Point c, SInt32 r)
{
    return Rect{clamp_coordinate(c.v - r), clamp_coordinate(c.h - r), clamp_coordinate(c.v + r), clamp_coordinate(c.h + r)};
}

// Paints a 50 degree slice of a circle centred on the connector's end, which makes an arrowhead
// with its tip there. The pen pattern is left changed; draw_connector restores the pen afterwards.
void wedge(Point at, SInt32 start, bool grey)
{
    Rect r = square(at, s(7));
    if (grey)
        PenPat(&kPatGray);
    PaintArc(&r, SInt16(start), 50);
}

void source_dot(Point at, SInt16 mode)
{
    const SInt32 g = s(3);
    // The outline is drawn with the pen as it stands, so under the tool's XOR mode a second
    // drawing removes it.
    if (mode == kConnectorRubberBand) {
        Rect r = square(at, g);
        FrameOval(&r);
        return;
    }
    PenState pen;
    GetPenState(&pen);
    if (mode & kConnectorGrey) {
        Rect r = square(at, g);
        PenPat(&kPatGray);
        PaintOval(&r);
        PenPat(&kPatBlack);
        FrameOval(&r);
    } else {
        // The black disc is one pixel larger than the white ring and has to come first, or it
        // would cover the ring.
        Rect disc = square(at, g + 1), ring = square(at, g);
        PenPat(&kPatBlack);
        PaintOval(&disc);
        PenPat(&kPatWhite);
        FrameOval(&ring);
    }
    SetPenState(&pen);
}

} // namespace

// Draws the line or arc, then the arrowhead at the target, then the dot at the source. It works in
// the current port and gives the pen back as it found it. For the rubber band it relies on the
// caller's XOR pen.
void draw_connector(UInt8 kind, const Connector_Geometry &g, SInt16 mode)
{
    PenState saved;
    GetPenState(&saved);
    const bool grey = (mode & kConnectorGrey) != 0;
    if (grey)
        PenPat(&kPatGray);
    if (mode != kConnectorRubberBand && drawing_flag_10(current_drawing_model()))
        PenSize(2, 2);
    const bool dashed = kind == 'i' && current_zoom() >= 17;
    Point start{}, end{};
    if (g.word3 < 1) {
        start = model_to_window_point(g.location);
        end = model_to_window_point(Point{g.word2, g.word1});
        if (dashed)
            dashed_line(start, end);
        else
            connector_line(start, end);
        Rect around{SInt16(start.v - 10), SInt16(start.h - 10), SInt16(start.v + 10), SInt16(start.h + 10)};
        SInt16 u = 0;
        PtToAngle(&around, end, &u);
        // The slice has to open backwards along the line and be centred on it: the direction u
        // plus 180, less half of 50, is u plus 155.
        wedge(end, u + 155, grey);
    } else {
        const Point c = model_to_window_point(g.location);
        // Held to at least 1, as the dash length below is divided by it.
        const SInt32 r = std::max<SInt32>(s(g.word3), 1);
        const Rect circle = square(c, r);
        // FrameArc is given a start from 0 to 359 and a positive sweep, so an arc that runs
        // anticlockwise is drawn from its other end. Start 90 with sweep -120 becomes start 330
        // with sweep 120.
        SInt32 m = g.word1 < 0 ? g.word1 + 360 : g.word1, sweep = g.word2;
        if (g.word2 < 0) {
            m += g.word2;
            if (m < 0)
                m += 360;
            sweep = -g.word2;
        }
        if (!dashed) {
            FrameArc(&circle, SInt16(m), SInt16(sweep));
        } else {
            // The dash length in degrees, rounded to the nearest. Sixty times the length over the
            // radius is close to the exact 57.3, so dashes come out about ten model units long, as
            // on a straight line. A radius of 100 pixels with s(100) at 100 gives 6 degrees.
            const SInt32 t = std::max<SInt32>((r / 2 + s(100) * 6) / r, 1);
            for (SInt32 a = 0; a < sweep; a += 2 * t)
                FrameArc(&circle, SInt16(m + a), SInt16(std::min(t, sweep - a)));
        }
        // The ends are worked out from the window's centre and rounded radius, not converted from
        // model points, so that arrowhead and dot sit on the circle as drawn.
        const SInt32 e = SInt32(g.word1) + g.word2;
        end = Point{clamp_coordinate(c.v - r * cos_deg(e) / 10000), clamp_coordinate(c.h + r * sin_deg(e) / 10000)};
        start = Point{clamp_coordinate(c.v - r * cos_deg(g.word1) / 10000),
                      clamp_coordinate(c.h + r * sin_deg(g.word1) / 10000)};
        // At the end of a clockwise arc the direction is e plus 90; turned round and less half the
        // slice, that is e plus 245. For the other turn the direction is e minus 90, which gives e
        // plus 65.
        wedge(end, g.word2 < 1 ? e + 65 : e + 245, grey);
    }
    // Brings back the saved pattern and size before the dot is drawn, so a wide or grey pen does
    // not affect it.
    SetPenState(&saved);
    source_dot(start, mode);
    SetPenState(&saved);
}

void draw_connector_object(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o || !kind_in(o->kind, kConnectorKinds))
        return;
    if (!object_exists(o->source_index) || !object_exists(o->entity_index))
        return; // an end is gone: nothing to draw
    Connector_Geometry g{};
    if (get_connector_geometry(index, &g) < 0 || !point_is_set(g.location))
        return;
    const SInt16 mode = SInt16(kConnectorNormal | ((o->selection_state & kHoverHighlight) ? kConnectorGrey : 0));
    draw_connector(o->kind, g, mode);
}

// --- The tool ---

namespace {

// Tells whether the mouse may pick this object. With containers closed, that means the objects
// outside containers. With containers open it means the objects inside them, or with the command
// key held those outside.
bool live_layer(const diagram_struct *o)
{
    if (!containers_expanded())
        return o->in_container == 0;
    const bool command = (current_modifiers() & cmdKey) != 0;
    return command ? o->in_container == 0 : o->in_container != 0;
}

bool contains_point(SInt16 index, Point w)
{
    // A closed 'A' or 'S' is hit by its icon's rectangle; every other object also answers on its
    // label.
    const UInt8 kind = object_kind(index);
    Rect r = (kind == 'A' || kind == 'S') && !is_expanded_container(index) ? container_icon_rect(index)
                                                                            : object_rect_with_label(index);
    return PtInRect(w, &r);
}

bool has_outgoing_connector(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o || !o->attachments)
        return false;
    // The stored count is limited by what the handle really holds, at two bytes an entry.
    const SInt16 n = SInt16(std::min<Size>(std::max<SInt16>(o->attach_count, 0), GetHandleSize(o->attachments) / 2));
    for (SInt16 k = 0; k < n; ++k) {
        const SInt16 a = reinterpret_cast<const SInt16 *>(*object_record(object)->attachments)[k];
        const diagram_struct *c = object_record(a);
        if (c && kind_in(c->kind, kConnectorKinds) && c->source_index == object)
            return true;
    }
    return false;
}

bool flow_has_both_ends(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    return e && (*e)->in_link_count > 0 && (*e)->out_link_count > 0;
}

} // namespace

SInt16 entity_object_at_point(Point w)
{
    // Kinds that cannot start a connector. strchr also matches the closing zero, so a record with
    // kind 0 is refused as well.
    static const char *const kRefused = "@BCDFGHJLMNPRWZadgint";
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || !o->story_shown || std::strchr(kRefused, o->kind))
            continue;
        if (!entity_at(entity_index_of_object(i)) || !live_layer(o))
            continue;
        if (o->kind == 'S' && is_expanded_container(i))
            continue;
        // The first match in slot order wins when objects overlap.
        if (contains_point(i, w))
            return i;
    }
    return kNoIndex;
}

// Finds the object that a connector from source may end on at a window point. There are three
// outcomes: source itself when the point lies on it, another object's index when it is acceptable,
// and a negative index otherwise. Callers have to tell the first case apart, since it is not a
// valid target.
SInt16 connector_end_for_point(Point w, SInt16 source)
{
    const SInt16 a = grid_hit_object(w, false);
    if (a < 0 || a == source)
        return a;
    const diagram_struct *o = object_record(a);
    const diagram_struct *src = object_record(source);
    if (!o || !src || o->alias_flag || o->kind == 'E' || o->kind == 'h')
        return kNoIndex;
    // The pickable layer matters when both objects are inside containers or both outside; a link
    // across a container's boundary is let through.
    if ((o->in_container != 0) == (src->in_container != 0) && !live_layer(o))
        return kNoIndex;
    const SInt16 entity = entity_index_of_object(a);
    if (!entity_at(entity))
        return kNoIndex;
    if (shell_services().entity_has_dde_link && shell_services().entity_has_dde_link(entity, 0))
        return kNoIndex;
    const UInt8 kind = o->kind;
    if (kind == 'o' || kind == 'u' || (kind == 'r' && svc_flow_fills_aggregate(a))) {
        // These flows accept a connector when they have no outgoing one, are linked at both ends,
        // and the source does not already feed a container's outflow.
        const bool allowed = !has_outgoing_connector(a) && flow_has_both_ends(entity) &&
                             svc_container_outflow_fed_by(entity_index_of_object(source)) < 0;
        if (!allowed)
            return kNoIndex;
    }
    if (kind_in(kind, kStockLikeKinds) || (kind == 'S' && is_expanded_container(a)) || !kind_in(kind, kEntityKinds))
        return kNoIndex;
    if (in_flow_chain(entity, 2))
        return kNoIndex;
    return a;
}

namespace {

// The connector shown while the mouse is dragged. Under the XOR pen, drawing the same geometry
// twice restores the pixels, so toggle both shows and removes it. It must therefore be called with
// g unchanged before g is replaced.
struct Band {
    bool shown = false;
    Connector_Geometry g{};
    UInt8 kind = 'a';
    void toggle() const
    {
        if (shown)
            draw_connector(kind, g, kConnectorRubberBand);
    }
};

void frame_start_circle(Point model_point)
{
    Rect r = square(model_to_window_point(model_point), s(3));
    FrameOval(&r);
}

// Refusals of a target by the tool: for 'a' connectors an 'S' container, or an object in a
// container owned by an 'S' while the source lies outside containers.
bool tool_refuses(UInt8 kind, SInt16 source, SInt16 candidate)
{
    if (kind != 'a' || candidate < 0)
        return false;
    if (object_kind(candidate) == 'S')
        return true;
    const SInt16 box = container_of(candidate);
    return object_kind(box) == 'S' && object_record(source)->in_container == 0;
}

void report(SInt16 item, const std::string &extra = {})
{
    Str255 text;
    store_string(text, 1002, item);
    // The text is a Pascal string: its first byte is the length and the characters follow it.
    std::string message(reinterpret_cast<const char *>(text + 1), text[0]);
    show_message_alert(kNoteAlert, (message + extra).c_str());
}

std::string circular_detail()
{
    SInt16 reached = kNoIndex, from = kNoIndex;
    path_last_step(&reached, &from);
    if (reached < 0 || from < 0)
        return {};
    char a[256] = {}, b[256] = {};
    svc_entity_display_name(reached, a, sizeof a);
    svc_entity_display_name(from, b, sizeof b);
    Str255 format;
    store_string(format, 1002, 25);
    std::string f(reinterpret_cast<const char *>(format + 1), format[0]);
    std::string out;
    const char *names[2] = {a, b};
    int n = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        // Fills in the first two %s by hand, reached before from; a percent sign inside a name is
        // copied as plain text.
        if (f[i] == '%' && i + 1 < f.size() && f[i + 1] == 's' && n < 2) {
            out += names[n++];
            ++i;
        } else {
            out += f[i];
        }
    }
    return out;
}

// Whether a link from source to target must be refused, after telling the user: the target
// already reaches the source, or a connector already joins the two.
bool link_refused(SInt16 source, SInt16 target)
{
    clear_path_marks();
    // The search starts at the target: if the source can be reached from there, the new link would
    // close a loop.
    const bool circular = path_reaches_entity(entity_index_of_object(target), entity_index_of_object(source));
    // Put together while the marks of the search are still in place; they are cleared straight
    // after.
    const std::string detail = circular ? circular_detail() : std::string();
    clear_path_marks();
    if (circular) {
        report(1, detail);
        return true;
    }
    if (story_services().connector_between_objects &&
        story_services().connector_between_objects(current_drawing_model(), source, target) >= 0) {
        report(2);
        return true;
    }
    return false;
}

// Creates the connector between the two ends after the checks of a new link.
void create_checked(UInt8 kind, SInt16 source, SInt16 target, const Connector_Geometry &g)
{
    const UInt8 sk = object_kind(source), tk = object_kind(target);
    // The checks for loops and duplicates are passed over when either end is an 'S'.
    if (sk != 'S' && tk != 'S' && link_refused(source, target))
        return;
    const SInt16 c = new_connector(kind, source, target, g);
    if (c < 0)
        return;
    if (sk == 'S')
        inval_object(source);
    if (tk == 'S')
        inval_object(target);
    if (presentation_services().build_process_frames)
        presentation_services().build_process_frames();
    svc_mark_changed();
}

} // namespace

void install_connector_tools()
{
    auto handler = [](SInt16 tool, Point, const EventRecord *event, bool) {
        if (!event)
            return false;
        connector_tool(*event, tool);
        return true;
    };
    // Tool 6 makes 'i' connectors and tool 7 makes 'a' connectors; connector_tool chooses by this
    // number.
    editing_seams().tool_handler[6] = handler;
    editing_seams().tool_handler[7] = handler;
}

// Tracks one whole drag. The press picks the source, the loop moves a rubber band and highlights
// an acceptable target, and the release makes the connector. Band, ring and highlight are
// temporary and are all taken away before anything is created.
void connector_tool(const EventRecord &event, SInt16 tool)
{
    GrafPtr port = diagram_port();
    if (!port)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(port);
    Point click = event.where;
    GlobalToLocal(&click);
    const SInt16 source = entity_object_at_point(click);
    if (source < 0) {
        SetPort(saved);
        return;
    }
    const UInt8 kind = tool == 6 ? 'i' : 'a';
    const bool was_clipped = diagram_clipped();
    clip_diagram_content();
    PenState pen;
    GetPenState(&pen);
    // With XOR, the band and the start ring are removed by drawing them a second time at the same
    // place.
    PenMode(patXor);
    PenPat(&kPatBlack);

    const Point click_model = window_to_model_point(click);
    // These defaults hold when the click falls exactly on the object's centre. The zero direction
    // then makes make_arc return a straight line.
    Point p0 = object_location(source), d{0, 0};
    source_attach_point(kNoIndex, click_model, source, &p0, &d);
    bool ring = true;
    frame_start_circle(p0);

    Band band;
    band.kind = kind;
    SInt16 candidate = kNoIndex, highlighted = kNoIndex;
    Point last{-32768, -32768};
    const Rect content = current_content_rect();
    while (StillDown()) {
        Point mouse;
        GetMouse(&mouse);
        // A still mouse is skipped only inside the content area. Outside it the loop goes on
        // working, so that the diagram keeps scrolling.
        if (mouse.h == last.h && mouse.v == last.v && PtInRect(mouse, &content))
            continue;
        last = mouse;
        SInt16 over = connector_end_for_point(mouse, source);
        if (tool_refuses(kind, source, over))
            over = kNoIndex;
        const Point m = window_to_model_point(mouse);
        // Changes go into a copy, because the old band must still be removed with its old
        // geometry.
        Band next = band;
        if (over == source) {
            // While the mouse is over the source, the start point turns with it. The ring is
            // removed at the old place before p0 changes and drawn again at the new one.
            if (ring)
                frame_start_circle(p0);
            source_attach_point(kNoIndex, m, source, &p0, &d);
            frame_start_circle(p0);
            ring = true;
            next.shown = false;
            candidate = kNoIndex;
            // With no band on screen there is nothing to remove. No highlight can be left over
            // either, since a candidate is set together with a shown band.
            if (!band.shown) {
                last = mouse;
                continue;
            }
        } else if (over < 0) {
            if (ring) { // the mouse just left the source: the start ring goes
                frame_start_circle(p0);
                ring = false;
            }
            next.shown = true;
            make_arc(p0, m, d, &next.g);
            candidate = kNoIndex;
        } else if (over != candidate) {
            // The band snaps to the new target's attach point. While the mouse stays on the same
            // target the band does not change, so the branch below skips the redrawing.
            candidate = over;
            next.shown = true;
            make_arc(p0, target_attach_point(source, over, d), d, &next.g);
        } else {
            continue;
        }
        // The old band goes before the diagram scrolls or a highlight changes. Its geometry is in
        // model units, so after a scroll it would be drawn elsewhere and leave its first image
        // behind.
        band.toggle();
        autoscroll_diagram();
        if (highlighted != candidate) {
            if (highlighted >= 0)
                set_object_hover_highlight(highlighted, false);
            if (candidate >= 0)
                set_object_hover_highlight(candidate, true);
            highlighted = candidate;
        }
        // Set again after scrolling and highlighting, as the next removal works only if the band
        // is drawn in XOR.
        PenMode(patXor);
        band = next;
        band.toggle();
    }
    band.toggle();
    if (ring)
        frame_start_circle(p0);
    if (highlighted >= 0)
        set_object_hover_highlight(highlighted, false);
    SetPenState(&pen);
    if (!was_clipped)
        unclip_diagram_content();
    SetPort(saved);
    // Comes last, with pen, clipping and port restored, and only if the button was released over
    // an accepted target.
    if (candidate >= 0 && band.shown)
        create_checked(kind, source, candidate, band.g);
}

// --- Making and deleting ---

namespace {

Connector_Hooks g_hooks;

void mark_elements_undefined(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    // An arrayed entity passes its change on to its elements. An element names its array in
    // object_index.
    if (!e || (*e)->array_kind != kArrayedEntity)
        return;
    for (SInt32 i = 0, n = entity_slot_count(current_simulation_model()); i < n; ++i)
        if (Entity_Handle x = entity_at(i))
            if ((*x)->array_kind == kArrayElement && (*x)->object_index == entity)
                svc_set_entity_status_flag(SInt16(i), 0);
}

} // namespace

Connector_Hooks &connector_hooks() { return g_hooks; }

// Makes the record, writes both ends and the geometry into it, attaches it to both objects and
// enters the source as an input of the target. It does not look for loops or duplicates, which
// callers test with link_refused, and it stores the geometry as given.
SInt16 new_connector(UInt8 kind, SInt16 source, SInt16 target, const Connector_Geometry &g)
{
    if (!kind_in(kind, kConnectorKinds) || !object_exists(source) || !object_exists(target))
        return kNoIndex;
    const SInt16 c = create_diagram_entity(kind, g.location, kNoIndex, false);
    diagram_struct *o = object_record(c);
    if (!o)
        return kNoIndex;
    // A connector reuses the record's general fields: entity_index is its target, and twin and
    // face start without an object.
    o->twin = kNoIndex;
    o->face = kNoIndex;
    o->entity_index = target;
    o->alt_location = Point{-1, -1};
    o->arc3_location = Point{-1, -1};
    set_connector_source(c, target, source);
    // Looked up again, since the call before it may have moved the record.
    o = object_record(c);
    // The same four values as Connector_Geometry, in the same order: location, word1, word2,
    // word3.
    o->location = g.location;
    o->label_dh = g.word1;
    o->label_dv = g.word2;
    o->end_word = g.word3;
    svc_attach_list_add(c, source);
    svc_attach_list_add(c, target);

    const UInt8 sk = object_kind(source), tk = object_kind(target);
    // 'S' and 'n' ends take no part in the entity inputs; such a connector exists in the drawing
    // alone at this point.
    if (tk != 'S' && tk != 'n') {
        const SInt16 te = entity_index_of_object(target);
        if (entity_at(te)) {
            svc_set_entity_status_flag(te, 0);
            mark_elements_undefined(te);
            const SInt16 se = entity_index_of_object(source);
            // Two objects can already be joined as entities, so the input is added just once.
            if (sk != 'S' && sk != 'n' && entity_at(se) && !is_input_of(se, te))
                link_entity_input(te, se, true);
        }
    }
    cache_object_bounds(c);
    grid_insert_object(c);
    svc_assign_object_to_sector(c);
    if (g_hooks.connector_made)
        g_hooks.connector_made(c);
    inval_object(c);
    return c;
}

// Takes input out of the entity's inputs and clears the settings that still refer to it. Nothing
// happens when the two are not linked, so a repeated call does no harm.
void unlink_entity_input(SInt16 input, SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e || !entity_at(input) || !is_input_of(input, entity))
        return;
    svc_set_entity_status_flag(entity, 0);
    link_entity_input(entity, input, false);
    // Fetched again after the input list has changed.
    e = entity_at(entity);
    if (kind_in((*e)->kind, kFlowKinds)) {
        if (flow_has_both_ends(entity)) {
            // In entity mode conversion_value holds an entity's index. When that is the input
            // being removed, the mode falls back to a constant factor of 1.
            if ((*e)->conversion_mode == kConversionEntity && SInt32((*e)->conversion_value) == input) {
                (*e)->conversion_mode = kConversionConstant;
                (*e)->conversion_value = 1.0;
            }
        } else {
            (*e)->conversion_mode = kConversionNone;
            (*e)->conversion_value = 0.0;
            if ((*e)->kind == 'o' || (*e)->kind == 'u')
                svc_set_entity_status_flag(entity, 1);
        }
    }
    if ((*e)->flags & kFlagOptionEntityA) {
        // The option pair is dropped when its first entity was the one removed, or when no inputs
        // are left.
        const bool gone = (*e)->input_count <= 0 || (*e)->option_entity_a == input;
        if (gone) {
            (*e)->flags = SInt16((*e)->flags & ~kFlagOptionEntityA);
            (*e)->option_entity_a = kNoIndex;
            (*e)->option_entity_b = kNoIndex;
        }
    }
}

namespace {

// A model-layer connector mirrored in the process layer leaves the pipe it is a member of there;
// a pipe left without members goes with it.
void leave_process_pipe(SInt16 connector, SInt16 pipe)
{
    Model_Handle model = current_parts().model;
    Drawing_Handle process = model ? process_layer_drawing(model) : nullptr;
    // The push stands last, so it happens only when all the other conditions hold, and the pop
    // below matches it. The pipe's index counts in the process drawing, which has to be current
    // before the record is read.
    if (pipe < 0 || !process || process == current_drawing_model() ||
        current_drawing_model() != model_layer_drawing(model) || !push_drawing_model(process))
        return;
    if (const diagram_struct *p = object_record(pipe); p && p->kind == 'C') {
        attach_list_remove_all(connector, pipe);
        if (object_record(pipe)->attach_count <= 0)
            svc_delete_diagram_object(pipe);
    }
    pop_drawing_model();
}

} // namespace

void delete_connector(SInt16 connector)
{
    diagram_struct *o = object_record(connector);
    if (!o || !kind_in(o->kind, kConnectorKinds) || (o->label_place & kReentryMark))
        return;
    o->label_place = SInt16(o->label_place | kReentryMark);
    // Copied out first, as the calls below can change or move the record.
    const SInt16 source = o->source_index, target = o->entity_index, stand_in = o->face, twin = o->twin;
    SInt16 port_a = kNoIndex, port_b = kNoIndex;
    if (g_hooks.connector_deleting)
        g_hooks.connector_deleting(connector, &port_a, &port_b);
    // Done while the records are complete, so the areas to redraw can still be worked out.
    inval_object(source);
    inval_object(target);
    inval_object(connector);
    if (object_exists(source)) {
        const UInt8 sk = object_kind(source);
        if (!kind_in(sk, kEntityKinds)) {
            // An 'n' source is noted for removal here unless a twin connector exists or the hook
            // has already named a port. Entity sources instead leave the target's inputs.
            if (sk == 'n' && port_a < 0 && !object_kind_in(twin, kConnectorKinds))
                port_a = source;
        } else {
            unlink_entity_input(entity_index_of_object(source), entity_index_of_object(target));
        }
        attach_list_remove_all(connector, source);
    }
    if (object_exists(target)) {
        if (object_kind(target) == 'n' && port_b < 0)
            port_b = target;
        attach_list_remove_all(connector, target);
    }
    if (object_exists(stand_in))
        attach_list_remove_all(connector, stand_in);
    if (diagram_struct *t = object_record(twin); t && kind_in(t->kind, kConnectorKinds)) {
        // The twin's link back is cut before it is deleted, so its own deletion does not return
        // here.
        t->twin = kNoIndex;
        delete_connector(twin);
    }
    // The record is looked up again, since deleting the twin may have moved it.
    leave_process_pipe(connector, object_record(connector)->partner);
    grid_remove_object(connector);
    svc_dispose_diagram_object(connector);
    // A port goes only when nothing is attached to it any more; one that still serves another
    // connector stays.
    for (SInt16 port : {port_a, port_b}) {
        const diagram_struct *p = object_record(port);
        if (p && p->kind == 'n' && p->attach_count <= 0) {
            grid_remove_object(port);
            svc_dispose_diagram_object(port);
        }
    }
}

// --- Re-attaching ---

namespace {

SInt16 first_attachment(SInt16 object, SInt16 k)
{
    const diagram_struct *o = object_record(object);
    // Gives the k-th entry of the list, counted from 0. k must not be negative and has to lie
    // within both the stored count and the handle's real size, else the result is kNoIndex.
    if (!o || !o->attachments || k >= o->attach_count || Size(k) >= GetHandleSize(o->attachments) / 2)
        return kNoIndex;
    return reinterpret_cast<const SInt16 *>(*o->attachments)[k];
}

} // namespace

// Tells which object a dragged connector end may be dropped on, or kNoIndex. The drop has to lie
// in the same container as the dragged object. What is then tested depends on whether that object
// is the connector's source or its target.
SInt16 nub_target_at(Point w, SInt16 dragged)
{
    const SInt16 under = grid_hit_object(w, false);
    if (!object_exists(under) || container_of(under) != container_of(dragged))
        return kNoIndex;
    const SInt16 e = first_attachment(dragged, 0);
    const diagram_struct *c = object_record(e);
    if (!c || !kind_in(c->kind, kConnectorKinds))
        return kNoIndex;
    if (c->source_index == dragged) {
        SInt16 t = c->entity_index;
        const SInt16 second = first_attachment(dragged, 1);
        // The object's second connector, if there is one, supplies the far end, unless it leads to
        // an 'S'.
        if (const diagram_struct *c2 = object_record(second); c2 && object_kind(c2->entity_index) != 'S')
            t = c2->entity_index;
        const SInt16 end = connector_end_for_point(w, t);
        // connector_end_for_point gives back t when the point lies on t itself; that would join
        // the object to itself and is refused.
        return end != t ? end : kNoIndex;
    }
    const SInt16 f = entity_object_at_point(w);
    SInt16 h = kNoIndex;
    if (object_kind(c->source_index) == 'n') {
        // A port only stands for the far end, so the object lying at its place is tested instead.
        h = grid_hit_object(model_to_window_point(object_location(c->source_index)), false);
        const diagram_struct *ho = object_record(h);
        if (!ho || h == dragged || ho->alias_flag || ho->kind == 'E' || ho->kind == 'h')
            return kNoIndex;
        // With containers open, on one side of a container's boundary with the drop, the port's
        // object lies outside containers with the command key held and inside one without.
        const diagram_struct *fo = object_record(f);
        if (containers_expanded() != 0 && fo && (fo->in_container != 0) == (ho->in_container != 0) &&
            ((current_modifiers() & cmdKey) != 0) != (ho->in_container == 0))
            return kNoIndex;
    } else {
        h = connector_end_for_point(model_to_window_point(object_location(c->source_index)), f);
    }
    return (f >= 0 && h >= 0 && h != dragged) ? f : kNoIndex;
}

// Replaces the connector of a dragged end by a new one that ends on new_end. The old one is
// removed only after the new one exists, so a refusal or a failure leaves the drawing as it was.
bool reattach_connector_end(UInt8 kind, Point w, SInt16 dragged, SInt16 new_end)
{
    (void)w;
    const SInt16 e = first_attachment(dragged, 0);
    const diagram_struct *c = object_record(e);
    if (!c || !kind_in(c->kind, kConnectorKinds) || !object_exists(new_end))
        return false;
    Connector_Geometry g{};
    get_connector_geometry(e, &g);
    const bool dragged_is_source = c->source_index == dragged;
    SInt16 source = dragged_is_source ? new_end : c->source_index;
    SInt16 target = dragged_is_source ? c->entity_index : new_end;
    const SInt16 other = dragged_is_source ? target : source;
    // If the far end is a port in a container, the container itself becomes that end, and the
    // check for loops and duplicates is not made.
    if (object_kind(other) == 'n' && object_exists(container_of(other))) {
        (dragged_is_source ? target : source) = container_of(other);
    } else if (link_refused(source, target)) {
        return false;
    }
    SInt16 made = new_connector(kind, source, target, g);
    if (made < 0)
        return false;
    // When the new connector has a twin, the twin is the one to shape and redraw, unless new_end
    // lies in an open container.
    if (const diagram_struct *m = object_record(made); m && object_kind_in(m->twin, kConnectorKinds)) {
        const SInt16 box = container_of(new_end);
        if (!(box >= 0 && is_expanded_container(box)))
            made = m->twin;
    }
    // The new connector still has the old geometry, which is fitted to the new ends by keeping its
    // start direction.
    recompute_connector_arc(made, target, source);
    if (presentation_services().build_process_frames)
        presentation_services().build_process_frames();
    svc_mark_changed();
    inval_object(made);
    if (const diagram_struct *m = object_record(made))
        for (SInt16 end : {m->source_index, m->entity_index})
            if (object_kind(end) == 'n')
                inval_object(end);
    svc_delete_diagram_object(dragged);
    // Cleared after the deletion, so that what the deletion may have stored for undo goes too.
    clear_undo_delete();
    return true;
}
