// Sections: small shapes; text blocks; one object; routes; the whole drawing.
#include "diagram/geometry/object_hits.h"

#include "diagram/geometry/connector_sets.h"
#include "diagram/containers/container_access.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "diagram/geometry/pipe_geometry.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/geometry/sine_table.h"
#include "shell/menus/tool_rules.h"
#include "store/interface/interface_records.h"
#include "store/model/drawing_model.h"
#include "store/model/prefs.h"
#include "store/model/reference.h"
#include "store/model/services.h"
#include "toolbox/events/events.h"
#include "toolbox/quickdraw/rect_utils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr SInt16 kTextFrameInset = 0x2000; // of flag_word: text blocks of frame style 0
constexpr SInt16 kSectorMarked = 0x1;      // of flag_word: an open sector takes clicks on its ring
// A width in window pixels that is taken off after the frame has been converted, so the bar keeps
// its width at each zoom.
constexpr SInt16 kScrollBarWidth = 16;
constexpr SInt16 kSliderListsLinks = 4;    // byte +66 of a slider record: at bytes_62[4]

// Set through set_node_drag_hits. While true, hit_test_object skips the eligible() test, so the
// caller has to switch it off once the drag ends.
bool g_node_drag = false;

bool labels_hit() { return diagram_text_size() >= 3; }

// PtInRect counts the top and left edges as inside and the bottom and right edges as outside. The
// rectangles built below depend on this.
bool in(Point p, const Rect &r) { return PtInRect(p, &r); }

// The extra 1 at the bottom and right makes up for the edges PtInRect leaves out. With w at 100
// and t 4 the sides run from 96 to 105, so pixels 96 to 104 hit, four on either side of the point.
Rect square_around(Point w, SInt16 t)
{
    return Rect{SInt16(w.v - t), SInt16(w.h - t), SInt16(w.v + t + 1), SInt16(w.h + t + 1)};
}

// --- Small shapes ---

// Objects of the layer in front: any shown object for the connector tools; else outside
// containers normally, inside them while containers are expanded and the command key is up;
// containers always.
bool eligible(const diagram_struct *o)
{
    if (o->story_shown == 0)
        return false;
    SInt16 tool = svc_current_tool();
    if (tool == 6 || tool == 7 || kind_in(o->kind, kContainerKinds))
        return true;
    bool expanded = containers_expanded() != 0, command = (current_modifiers() & cmdKey) != 0;
    // The command key matters only while containers are expanded: it then turns the choice round,
    // so objects outside containers are hit instead of those inside.
    return (!expanded || command) ? o->in_container == 0 : o->in_container != 0;
}

// The border band of a picture frame: inside its bounds, outside them inset by the band.
bool in_frame_band(Point where, SInt16 index)
{
    // A frame no more than twice the band in width or height has no inside left after the inset,
    // so the whole of it counts as border.
    Rect outer = object_bounds(index), inner = outer;
    InsetRect(&inner, kFrameBorderBand, kFrameBorderBand);
    return in(where, outer) && !in(where, inner);
}

// Squared distance from p to the segment a-b.
double segment_distance2(double px, double py, double ax, double ay, double bx, double by)
{
    double dx = bx - ax, dy = by - ay, length2 = dx * dx + dy * dy;
    // t is the position of the nearest point along the segment, held to 0..1 so that points past
    // an end measure to that end. For a (0,0), b (10,0) and p (13,4), t is 1.3, held to 1, and the
    // result is 9 + 16 = 25. A segment of no length measures to a.
    double t = length2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length2, 0.0, 1.0) : 0.0;
    double cx = ax + t * dx - px, cy = ay + t * dy - py;
    return cx * cx + cy * cy;
}

// A connector is hit near its line or arc, within the pipe tolerance.
bool connector_hit(Point where, SInt16 index)
{
    Connector_Geometry g{};
    if (get_connector_geometry(index, &g) < 0 || !point_is_set(g.location))
        return false;
    // The tolerance is at least 2 pixels here, although pipe_hit_tolerance can go down to 1 at
    // small zooms.
    double t = std::max<SInt16>(pipe_hit_tolerance(), 2);
    Point c = model_to_window_point(g.location);
    if (g.word3 < 1) { // straight: from the location to (word1, word2)
        // Point holds v before h, so word2 is the vertical and word1 the horizontal coordinate of
        // the far end.
        Point e = model_to_window_point(Point{g.word2, g.word1});
        return segment_distance2(where.h, where.v, c.h, c.v, e.h, e.v) <= t * t;
    }
    // From here on the location is the centre of a circle, word3 its radius in model units, word1
    // the start angle and word2 the extent in degrees. The point must first lie near the circle,
    // then within the drawn part of it.
    double radius = double(scale_length(g.word3));
    double dx = where.h - c.h, dy = where.v - c.v, distance = std::sqrt(dx * dx + dy * dy);
    if (std::fabs(distance - radius) > t)
        return false;
    // Angles as QuickDraw's: 0 up, growing clockwise.
    double angle = std::atan2(dx, -dy) * 180.0 / M_PI;
    double start = g.word1, extent = g.word2;
    // An arc drawn backwards is turned into the same arc drawn forwards: start 90 with extent -60
    // becomes start 30 with extent 60. The test below needs an extent that is not negative.
    if (extent < 0) {
        start += extent;
        extent = -extent;
    }
    // Degrees clockwise from the start of the arc, brought into 0..360. The 720 keeps the value
    // given to fmod positive for usual start angles, as fmod keeps the sign of its argument. Angle
    // -10 with start 350 gives 360, which becomes 0.
    double from_start = std::fmod(angle - start + 720.0, 360.0);
    // The pixel tolerance as an angle at this distance: 4 pixels at distance 100 are about 2.3
    // degrees. At the centre itself no angle is defined, so the slack covers the full circle.
    double slack = distance > 0 ? t * 180.0 / (M_PI * std::max(distance, 1.0)) : 360.0;
    // The second test catches points just before the start, whose from_start has wrapped round to
    // nearly 360.
    return from_start <= extent + slack || from_start >= 360.0 - slack;
}

// The body of a kind by its rectangle with label, or its bounds for kinds that have none.
bool body_hit(Point where, SInt16 index)
{
    Rect r = object_rect_with_label(index);
    if (EmptyRect(&r))
        r = object_bounds(index);
    return in(where, r);
}

// Both the caller's `names` and a large enough text size are needed; otherwise the name rectangle
// is not even worked out.
bool name_hit(Point where, SInt16 index, bool names)
{
    if (!names || !labels_hit())
        return false;
    Rect r = object_name_rect(index);
    return in(where, r);
}

// The expanded area's band, from 8 pixels outside to 3 inside its edge.
bool container_band_hit(Point where, SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!is_expanded_container(index) || !rect_is_set(o->frame))
        return false;
    Rect area = o->frame;
    model_to_window_rect(&area);
    Rect outer = area, inner = area;
    // The insets follow the conversion to window pixels, so the band has the same thickness at
    // each zoom. For an area from 100 to 200 across, it covers 92 to 102 and 197 to 207.
    InsetRect(&outer, -8, -8);
    InsetRect(&inner, 3, 3);
    return in(where, outer) && !in(where, inner);
}

// The object that shows a variable of the current Act, and whether the point lies on it.
SInt16 linked_object_at(Point where, const Model_Index &variable, bool label_too, bool names)
{
    if (!story_services().linked_object_ref || !variable.container)
        return kNoIndex;
    Model_Index shown = story_services().linked_object_ref(script_act(current_script()), variable.index);
    // An index has meaning only within its own drawing, so an object shown in another drawing is
    // refused before its index is used here.
    if (shown.container != current_drawing_model() || !object_exists(shown.index))
        return kNoIndex;
    if (body_hit(where, shown.index))
        return shown.index;
    if (label_too && name_hit(where, shown.index, names))
        return shown.index;
    return kNoIndex;
}

// Without the service a device counts as unlinked, so the callers go on to test it in the usual
// way.
SInt16 linked_device(SInt16 index)
{
    return device_services().linked_device_of ? device_services().linked_device_of(index) : kNoIndex;
}

// The variables a device lists as its links (+130, +134).
template <class F> SInt16 each_link(SInt16 index, F &&visit)
{
    // Visits the links in list order and returns the first result that is not negative. The record
    // is looked up again in each round, so no pointer into it is kept across a visit, which may
    // run service code.
    for (SInt16 i = 0;; ++i) {
        const diagram_struct *o = object_record(index);
        // The handle's size is checked as well as the count, so a count larger than the stored
        // list ends the walk instead of reading past the block.
        if (!o || !o->references || i >= o->reference_count ||
            GetHandleSize(o->references) < Size(i + 1) * Size(sizeof(Model_Index)))
            return kNoIndex;
        Model_Index variable = reinterpret_cast<const Model_Index *>(*o->references)[i];
        SInt16 hit = visit(variable);
        if (hit >= 0)
            return hit;
    }
}

SInt16 switch_hit(Point where, SInt16 index, bool names)
{
    Device_Services &d = device_services();
    // Without the style service each switch is treated as style 1 and is hit on its body alone.
    SInt16 style = d.switch_style ? d.switch_style(index) : SInt16(1);
    Rect label = d.switch_label_rect ? d.switch_label_rect(index) : Rect{0, 0, 0, 0};
    Rect own = object_rect_with_label(index);
    switch (style) {
    case 1:
        return body_hit(where, index) ? index : SInt16(kNoIndex);
    case 2: {
        // A switch that has a linked device gives no hit under its own index; slider_hit starts
        // with the same rule.
        if (linked_device(index) >= 0)
            return kNoIndex;
        // The linked switches come before this one, and a hit returns the linked object's index.
        // Callers must therefore not assume that the result equals the index they passed in.
        SInt16 hit = each_link(index, [&](const Model_Index &v) {
            if (!story_services().linked_object_ref || !v.container)
                return SInt16(kNoIndex);
            Model_Index shown = story_services().linked_object_ref(script_act(current_script()), v.index);
            if (shown.container != current_drawing_model() || !object_exists(shown.index))
                return SInt16(kNoIndex);
            Rect r = object_rect_with_label(shown.index);
            Rect l = d.switch_label_rect ? d.switch_label_rect(shown.index) : Rect{0, 0, 0, 0};
            // A linked switch takes clicks on its label only while its face is 0, but on its
            // rectangle whatever the face.
            bool label_counts = object_record(shown.index)->face == 0;
            return in(where, r) || (label_counts && in(where, l)) ? shown.index : SInt16(kNoIndex);
        });
        if (hit >= 0)
            return hit;
        (void)names;
        return in(where, own) || in(where, label) ? index : SInt16(kNoIndex);
    }
    case 3: {
        Rect lever = d.switch_lever_rect ? d.switch_lever_rect(index) : Rect{0, 0, 0, 0};
        SInt16 grow = SInt16(std::max<SInt32>(scale_length(2), 1));
        // An empty lever must not be grown: all zeros grown by 1 would become a small square round
        // the window's origin that takes clicks.
        if (!EmptyRect(&lever))
            InsetRect(&lever, SInt16(-grow), SInt16(-grow));
        // The housing counts too: a click there selects the switch and a double click opens it.
        return in(where, lever) || in(where, own) || in(where, label) ? index : SInt16(kNoIndex);
    }
    default:
        return kNoIndex;
    }
}

// Tries the objects shown for the listed variables first and the slider's own body and name last.
// As with switches, the index returned may be that of a linked object.
SInt16 slider_hit(Point where, SInt16 index, bool names)
{
    if (linked_device(index) >= 0)
        return kNoIndex;
    const diagram_struct *o = object_record(index);
    // The record's size is checked before the cast, so a missing or short record reads as one that
    // lists no links.
    bool lists_links = o->kind_record && GetHandleSize(o->kind_record) >= Size(sizeof(Slider_Type)) &&
                       reinterpret_cast<const Slider_Type *>(*o->kind_record)->bytes_62[kSliderListsLinks] != 0;
    bool label_counts = o->face == 0;
    if (lists_links && o->reference_count > 0) {
        SInt16 hit = each_link(index, [&](const Model_Index &v) {
            return linked_object_at(where, v, label_counts, names);
        });
        if (hit >= 0)
            return hit;
    }
    if (body_hit(where, index) || (label_counts && name_hit(where, index, names)))
        return index;
    return kNoIndex;
}

SInt16 text_block_hit(Point where, SInt16 index)
{
    const diagram_struct *o = object_record(index);
    Rect bounds = object_bounds(index);
    // The test area shrinks by 3 pixels on each side for this style, and tblock_hit_region below
    // receives the shrunken rectangle as its limit.
    if (o->text_option == 0 && (o->flag_word & kTextFrameInset))
        InsetRect(&bounds, 3, 3);
    if (!in(where, bounds))
        return kNoIndex;
    // The two rectangles are tested before any region is built. This spares the region work for
    // the commonest clicks and lets text and scroll bar still be hit when memory for the regions
    // is short.
    Rect scroll = tblock_scroll_bar_rect(index), text = tblock_text_rect(index);
    if (in(where, scroll) || in(where, text))
        return index;
    RgnHandle live = tblock_hit_region(index, bounds);
    bool hit = live && PtInRgn(where, live);
    if (live)
        DisposeRgn(live);
    return hit ? index : SInt16(kNoIndex);
}

} // namespace

Rect switch_control_rect(SInt16 index)
{
    const Device_Services &d = device_services();
    Rect r{0, 0, 0, 0};
    if (object_kind(index) != 'W' || !d.switch_style)
        return r;
    // The lever rectangle comes from the service and is used without conversion, while the frame
    // of style 2 is in model units and has to be converted first. The 2 pixels are the same at
    // each zoom, unlike the lever margin in switch_hit.
    if (d.switch_style(index) == 3 && d.switch_lever_rect) {
        r = d.switch_lever_rect(index);
        InsetRect(&r, -2, -2);
    } else if (d.switch_style(index) == 2) {
        r = object_record(index)->frame;
        model_to_window_rect(&r);
        InsetRect(&r, 2, 2);
    }
    return r;
}

void set_node_drag_hits(bool on) { g_node_drag = on; }

// --- Text blocks ---

Rect tblock_scroll_bar_rect(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o || o->kind != 't' || !o->has_scroll_bar)
        return Rect{0, 0, 0, 0};
    Rect frame = o->frame;
    model_to_window_rect(&frame);
    // The bar takes the rightmost strip of the frame over its full height; tblock_text_rect gives
    // up the same width on its right.
    return Rect{frame.top, SInt16(frame.right - kScrollBarWidth), frame.bottom, frame.right};
}

Rect tblock_text_rect(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o || o->kind != 't')
        return Rect{0, 0, 0, 0};
    Rect frame = o->frame;
    model_to_window_rect(&frame);
    // Both parts of the margin scale with the zoom. At a scale of one pixel per unit, an ordinary
    // block with inner_frame 4 gets 5 + 2 = 7, so a frame from 0 to 100 holds text from 7 to 93,
    // or to 77 with a scroll bar.
    SInt16 margin = SInt16(scale_length(o->text_option == 0 && (o->flag_word & kTextFrameInset) ? 1 : 5) +
                           scale_length(o->inner_frame / 2));
    Rect text = frame;
    InsetRect(&text, margin, margin);
    // In a block too narrow for text and bar together the text shrinks to no width; its right edge
    // is never left of its left edge.
    if (o->has_scroll_bar)
        text.right = SInt16(std::max<SInt32>(text.left, text.right - kScrollBarWidth));
    return text;
}

// Starts from all of `bounds`, cuts out the blank inside, then adds back the margin round the
// text. Two work regions are reused for each step, so the order of the calls matters.
RgnHandle tblock_hit_region(SInt16 index, const Rect &bounds)
{
    const diagram_struct *o = object_record(index);
    if (!o || o->kind != 't')
        return nullptr;
    Rect inner = o->frame;
    model_to_window_rect(&inner);
    // The thickness of the border that stays clickable depends on text_option: 9 pixels for 2 and
    // 3, 5 for 4, and 2 for the others.
    SInt16 inset = o->text_option == 2 || o->text_option == 3 ? 9 : o->text_option == 4 ? 5 : 2;
    InsetRect(&inner, inset, inset);
    Rect text = tblock_text_rect(index), scroll = tblock_scroll_bar_rect(index);
    SInt16 margin = SInt16(scale_length(o->text_option == 0 && (o->flag_word & kTextFrameInset) ? 1 : 5));
    // The bottom edge is left as it is, so the blank below the text stays out of the region. The
    // margin here leaves out inner_frame, so with a wide inner frame the band does not reach the
    // border.
    Rect grown{SInt16(text.top - margin), SInt16(text.left - margin), text.bottom, SInt16(text.right + margin)};

    RgnHandle live = NewRgn(), blank = NewRgn(), part = NewRgn();
    if (!live || !blank || !part) {
        // When only some of the regions could be made, those are given back before the null
        // result, which text_block_hit takes as no hit.
        for (RgnHandle r : {live, blank, part})
            if (r)
                DisposeRgn(r);
        return nullptr;
    }
    RectRgn(blank, &inner); // the blank inside: inner less text less scroll bar
    RectRgn(part, &text);
    DiffRgn(blank, part, blank);
    RectRgn(part, &scroll);
    DiffRgn(blank, part, blank);
    RectRgn(live, &bounds);
    DiffRgn(live, blank, live);
    RectRgn(blank, &grown); // the margin band: text grown to the top, left and right, less text
    RectRgn(part, &text);
    DiffRgn(blank, part, blank);
    UnionRgn(live, blank, live);
    DisposeRgn(blank);
    DisposeRgn(part);
    return live;
}

// --- One object ---

SInt16 hit_test_object(Point where, SInt16 index, bool names)
{
    const diagram_struct *o = object_record(index);
    if (!o)
        return kNoIndex;
    // Hidden objects and those of the layer behind stop here, before any shape is worked out.
    if (!eligible(o) && !g_node_drag)
        return kNoIndex;
    UInt8 kind = o->kind;
    switch (kind) {
    case 'g': {
        Rect bounds = object_bounds(index);
        if (!in(where, bounds))
            return kNoIndex;
        // An unmarked sector is hit anywhere in its bounds. A marked one needs the region, which
        // is built only for points already inside the bounds and disposed of straight after the
        // test.
        if ((o->flag_word & kSectorMarked) == 0)
            return index;
        RgnHandle ring = object_marked_region(index, bounds, true);
        bool hit = ring && PtInRgn(where, ring);
        if (ring)
            DisposeRgn(ring);
        return hit ? index : SInt16(kNoIndex);
    }
    case 'P': case 'H': case 'L': case 'M': case 'N': case 'Z': {
        Rect bounds = object_bounds(index);
        return in(where, bounds) ? index : SInt16(kNoIndex);
    }
    case 't':
        return text_block_hit(where, index);
    case 'A': case 'S': {
        // An expanded container is drawn as its box and its framed area with no shape joining
        // them, so only the box, the area's band and the name take clicks.
        Rect box = container_icon_rect(index);
        if (in(where, box) || container_band_hit(where, index) || name_hit(where, index, names))
            return index;
        return kNoIndex;
    }
    case 'W':
        return switch_hit(where, index, names);
    case 'J':
        return slider_hit(where, index, names);
    case 'a': case 'i':
        return connector_hit(where, index) ? index : SInt16(kNoIndex);
    default:
        if (body_hit(where, index))
            return index;
        // These objects take clicks on the body only, so their names are not tried even when
        // `names` is true.
        if (kind == 'd' || (kind == '@' && o->face != 0))
            return kNoIndex;
        return name_hit(where, index, names) ? index : SInt16(kNoIndex);
    }
}

// --- Routes ---

bool hit_test_pipe(Point where, SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o || o->story_shown == 0 || !kind_in(o->kind, kPipeKinds))
        return false;
    Pipe_Geometry g{};
    get_pipe_geometry(index, &g);
    const Point *p = route_points(g);
    // A pipe with alias_flag set also ends here, because get_pipe_geometry hands back no points
    // for it.
    if (!p)
        return false;
    SInt16 count = held_point_count(g.points, g.point_count);
    SInt16 t = pipe_hit_tolerance();
    // Pipes outside the process kinds are hit only near their route points, not along the
    // stretches between them; process pipes are hit along each segment.
    if (!kind_in(o->kind, kProcessPipeKinds)) {
        for (SInt16 i = 0; i < count; ++i)
            if (in(where, square_around(model_to_window_point(p[i]), t)))
                return true;
        return false;
    }
    for (SInt16 i = 1; i < count; ++i) {
        Point a = model_to_window_point(p[i - 1]), b = model_to_window_point(p[i]);
        Rect r{0, 0, 0, 0};
        // A segment without a direction has an empty rectangle; it is skipped without an alert,
        // since hits are tested on every hover.
        switch (pipe_segment_direction(g, i)) {
        // Each direction names the smaller edge first, so the rectangle is never inside out. Going
        // up from h 10, v 50 to h 10, v 20 with t 4 gives top 16, left 6, bottom 54, right 14. The
        // position across the segment comes from one end, which suits routes with right angles.
        case 0: r = Rect{SInt16(b.v - t), SInt16(a.h - t), SInt16(a.v + t), SInt16(a.h + t)}; break;
        case 1: r = Rect{SInt16(a.v - t), SInt16(a.h - t), SInt16(a.v + t), SInt16(b.h + t)}; break;
        case 2: r = Rect{SInt16(a.v - t), SInt16(a.h - t), SInt16(b.v + t), SInt16(a.h + t)}; break;
        case 3: r = Rect{SInt16(a.v - t), SInt16(b.h - t), SInt16(a.v + t), SInt16(a.h + t)}; break;
        default: break;
        }
        if (in(where, r))
            return true;
    }
    return false;
}

// Where the squares of two points overlap, the earlier point in the route wins. Unlike
// hit_test_pipe, this does not ask whether the pipe is shown.
SInt16 pipe_point_at(SInt16 index, Point where)
{
    if (!object_kind_in(index, kPipeKinds))
        return kNoIndex;
    Pipe_Geometry g{};
    get_pipe_geometry(index, &g);
    const Point *p = route_points(g);
    SInt16 count = p ? held_point_count(g.points, g.point_count) : 0;
    SInt16 t = pipe_hit_tolerance();
    for (SInt16 i = 0; i < count; ++i)
        if (in(where, square_around(model_to_window_point(p[i]), t)))
            return i;
    return kNoIndex;
}

bool connector_end_under(SInt16 connector, SInt16 object, Point where)
{
    const diagram_struct *c = object_record(connector);
    if (!c || !kind_in(c->kind, kConnectorKinds) ||
        (c->entity_index != object && connector_drawn_source(connector) != object) || !object_exists(object))
        return false;
    const Point centre = model_to_window_point(object_location(object));
    const double r = double(scale_length(object_radius(object)));
    const double dh = where.h - centre.h, dv = where.v - centre.v;
    // Squares are compared, so no root is needed, and a point exactly on the circle counts: radius
    // 10 with offsets 6 and 8 gives 100 <= 100.
    return dh * dh + dv * dv <= r * r;
}

// --- The whole drawing ---

namespace {

bool hits_without_names(Point where, SInt16 index) { return hit_test_object(where, index, false) >= 0; }

// The first live object of a kind set (slot order) that the point hits without names: among the
// objects the grid files at the point, or, with no grid, every object whose cached bounds (model
// units) come near the point.
SInt16 first_hit_of(Point where, bool (*wanted)(UInt8 kind), bool (*hits)(Point, SInt16) = hits_without_names)
{
    bool walked = false;
    SInt16 found = first_grid_object_at(where, wanted, hits, &walked);
    // `walked` tells a grid that found nothing from having no grid at all; in the first case the
    // negative result is final and the slow walk is skipped.
    if (walked)
        return found;
    Point model = window_to_model_point(where);
    // The pixel tolerance becomes model units, with 2 more so that rounding does not drop an
    // object the exact test would accept.
    SInt16 margin = SInt16(unscale_length(pipe_hit_tolerance()) + 2);
    Handle table = current_object_table();
    for (SInt16 i = 0, end = object_slot_end(); i < end; ++i) {
        Object_Handle h = reinterpret_cast<Object_Handle *>(*table)[i];
        const diagram_struct *o = h ? *h : nullptr;
        if (!o || !wanted(o->kind))
            continue;
        const Rect &b = o->bounds;
        // Bounds that are empty cannot rule an object out, so it goes on to the full test. With
        // top 100, bottom 120 and margin 6, v from 94 to 125 passes.
        if (b.bottom > b.top && b.right > b.left &&
            (model.v < b.top - margin || model.v >= b.bottom + margin || model.h < b.left - margin ||
             model.h >= b.right + margin))
            continue;
        if (hits(where, i))
            return i;
        // The table is fetched again because the hit test ran other code in between.
        table = current_object_table();
    }
    return kNoIndex;
}

// first_hit_of takes plain function pointers, so each kind test needs a function of its own.
bool is_connector(UInt8 kind) { return kind_in(kind, kConnectorKinds); }
bool is_cloud(UInt8 kind) { return kind == 'd'; }

// Kinds whose selection lets connectors over them be hit first.
bool model_kind(UInt8 kind) { return !std::strchr("aidntRMHNDPFBCGJ@LWZ", kind); }

// The selected object, whose own connectors give way to it where their ends lie under it.
SInt16 g_yielding_object = kNoIndex;

bool hits_connector_off_yielding_object(Point where, SInt16 index)
{
    // The object to yield to arrives through g_yielding_object, since a plain function pointer can
    // carry no extra argument.
    if (g_yielding_object >= 0 && connector_end_under(index, g_yielding_object, where))
        return false;
    return hits_without_names(where, index);
}

// Tries, in this order, connectors lying over the object, its own route, clouds and at last the
// object itself; the first hit wins.
SInt16 selected_object_hit(Point where, SInt16 selected, bool flows, bool names)
{
    UInt8 kind = object_kind(selected);
    if (model_kind(kind)) {
        // The variable is set for this one search and cleared right after it, so the rule does not
        // reach a later search.
        g_yielding_object = selected;
        SInt16 connector = first_hit_of(where, is_connector, hits_connector_off_yielding_object);
        g_yielding_object = kNoIndex;
        if (connector >= 0)
            return connector;
    }
    // The route is tried only while one pixel covers at most 2 model units. At smaller zooms the
    // pipe can still be hit through its own shape below.
    if ((kind_in(kind, kProcessPipeKinds) || (flows && kind_in(kind, kFlowKinds))) && unscale_length(1) <= 2 &&
        hit_test_pipe(where, selected))
        return selected;
    if (kind_in(kind, kStockLikeKinds)) {
        SInt16 cloud = first_hit_of(where, is_cloud);
        if (cloud >= 0)
            return cloud;
    }
    return hit_test_object(where, selected, names);
}

} // namespace

SInt16 hit_test_objects(Point where, bool flows, bool names)
{
    const Draw_Specs *specs = current_draw_specs();
    if (!specs)
        return kNoIndex;
    // With several objects selected none gets precedence, and the grid alone decides.
    SInt16 selected = specs->selection_count == 1 ? specs->last_selected : SInt16(kNoIndex);
    if (object_exists(selected)) {
        if (object_kind(selected) == 'H' && !in_frame_band(where, selected)) {
            // Clicks inside a selected picture frame reach the objects below it.
            SInt16 below = grid_hit_object(where, flows);
            // If the grid finds the frame itself, nothing lies below the point and the click
            // counts as empty space.
            return below == selected ? SInt16(kNoIndex) : below;
        }
        SInt16 hit = selected_object_hit(where, selected, flows, names);
        if (hit >= 0)
            return hit;
    }
    SInt16 hit = grid_hit_object(where, flows);
    // With the pointer tool the inside of an unselected frame also counts as empty space; with
    // other tools the frame is returned.
    if (hit >= 0 && object_kind(hit) == 'H' && svc_current_tool() == kToolPointer && !in_frame_band(where, hit))
        return kNoIndex;
    return hit;
}

SInt16 button_at_point(Point where)
{
    Drawing_Handle drawing = current_drawing_model();
    if (!drawing)
        return kNoIndex;
    SInt16 found = kNoIndex; // the last in index order lies on top
    // The walk does not stop at the first hit: if buttons 3 and 8 overlap and come in that order,
    // 8 is returned. Hidden buttons drop out in hit_test_object.
    for (SInt16 o = first_object_index(drawing); o >= 0 && o < object_index_end(drawing); o = next_object_index(drawing, o))
        if (object_kind(o) == 'N' && hit_test_object(where, o, false) == o)
            found = o;
    return found;
}
