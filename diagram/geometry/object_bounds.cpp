/*
 * Computes the window-pixel rectangles that diagram objects and their name labels cover at the
 * current zoom. object_bounds picks a rule by the shape of the object's kind, takes the body from
 * scaled model geometry, and for many kinds unites it with the rectangle from name_label_rect.
 * That function sizes the text with the label helpers for break positions, span widths and line
 * count. A missing object yields an empty rectangle, which unite_rect and grow_rect let pass
 * without effect. Measuring a flow can also change it: name_label_rect may shift the stored label
 * offsets and set the pipe's label side.
 */
#include "diagram/geometry/object_bounds.h"
#include "diagram/drawing/value_display.h"

#include "diagram/geometry/connector_sets.h"
#include "diagram/containers/container_access.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/objects/device_geometry.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "diagram/geometry/pipe_geometry.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/geometry/sine_table.h"
#include "store/interface/interface_records.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/rect_utils.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr SInt16 kSelectedBit = 0x1;
constexpr SInt16 kSmallestLabelSize = 3; // scaled text size from which names are drawn

SInt16 s(SInt32 n) { return clamp_coordinate(scale_length(n)); }

bool labels_shown() { return diagram_text_size() >= kSmallestLabelSize; }

Point window_location(SInt16 index) { return model_to_window_point(object_location(index)); }

bool is_line_break(char c) { return c == '\r' || c == '\n'; }

// Where the line that starts at `from` ends and the next begins (just after its break); the end
// of the text when it has no break.
size_t after_line_break(std::string_view text, size_t from)
{
    // A carriage return followed by a line feed counts as one break, so a, CR, LF, b gives 3.
    for (size_t i = from; i < text.size(); ++i)
        if (is_line_break(text[i]))
            return i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n' ? i + 2 : i + 1;
    return text.size();
}

bool entity_is_arrayed(SInt16 index)
{
    Entity_Handle e = entity_at(entity_index_of_object(index));
    return e && (*e)->array_kind == kArrayedEntity;
}

// The room an arrayed entity's stacked look needs: grown by s(2), then moved by (s(2), s(2)).
void add_array_room(SInt16 index, Rect *r)
{
    if (!entity_is_arrayed(index))
        return;
    // The two steps together leave the top left corner in place and add 2 * s(2) at the right and
    // bottom: at 100 %, 0..10 becomes -2..12 and then 0..14.
    SInt16 two = s(2);
    InsetRect(r, SInt16(-two), SInt16(-two));
    OffsetRect(r, two, two);
}

// The body so far united with the label placed half its height below the centre.
void add_body_label(SInt16 index, Rect *r)
{
    if (!labels_shown())
        return;
    // The distance is passed in model units because name_label_rect scales it again. At zoom 64 a
    // body 20 pixels high gives 40 / 2 = 20 units, which come back as 10 pixels.
    SInt16 distance = SInt16(unscale_length(r->bottom - r->top) / 2);
    unite_rect(r, name_label_rect(index, distance, false));
}

Rect box_around(Point w, SInt16 width, SInt16 height)
{
    // The 1 makes room for the centre pixel, since right and bottom are exclusive: a width of 45
    // gives -22..23, which is 45 pixels, while 46 gives 47.
    return Rect{SInt16(w.v - height / 2), SInt16(w.h - width / 2), SInt16(w.v + height / 2 + 1),
                SInt16(w.h + width / 2 + 1)};
}

// Whether the arc from `start` over `extent` degrees passes strictly through one of the angles.
bool arc_passes(SInt32 start, SInt32 extent, std::initializer_list<SInt32> angles)
{
    // extent may be negative, hence the ordering. The ends are not reduced to one turn, so callers
    // pass a direction's angle in several turns: 300 over 120 degrees runs to 420 and passes 360,
    // the top.
    SInt32 lo = std::min(start, start + extent), hi = std::max(start, start + extent);
    for (SInt32 a : angles)
        if (lo < a && a < hi)
            return true;
    return false;
}

void add_point(Rect *r, bool *first, SInt32 x, SInt32 y)
{
    SInt16 h = clamp_coordinate(x), v = clamp_coordinate(y);
    // A flag marks the first point, because a rectangle around one point is empty and unite_rect
    // would drop it.
    if (*first) {
        *r = Rect{v, h, v, h};
        *first = false;
        return;
    }
    r->left = std::min(r->left, h);
    r->right = std::max(r->right, h);
    r->top = std::min(r->top, v);
    r->bottom = std::max(r->bottom, v);
}

Rect connector_bounds(SInt16 index)
{
    Connector_Geometry g{};
    if (get_connector_geometry(index, &g) < 0 || !point_is_set(g.location))
        return Rect{0, 0, 0, 0};
    Rect r{0, 0, 0, 0};
    bool first = true;
    Point c = model_to_window_point(g.location);
    if (g.word3 < 1) { // straight: from the location to (word1, word2)
        Point e = model_to_window_point(Point{g.word2, g.word1});
        add_point(&r, &first, c.h, c.v);
        add_point(&r, &first, e.h, e.v);
    } else {
        SInt32 radius = scale_length(g.word3);
        SInt32 start = g.word1, extent = g.word2;
        // Angles run clockwise from the top. The sine and cosine are scaled by 10000, so 90
        // degrees gives c.h + radius.
        for (SInt32 a : {start, start + extent})
            add_point(&r, &first, c.h + radius * sin_deg(a) / 10000, c.v - radius * cos_deg(a) / 10000);
        // The end points alone do not bound the arc. From 45 over 90 degrees with radius 100 both
        // ends lie at c.h + 70, yet the arc reaches c.h + 100 at 90 degrees, so the extremes it
        // passes are added too.
        if (arc_passes(start, extent, {0, 360, -360}))
            add_point(&r, &first, c.h, c.v - radius);
        if (arc_passes(start, extent, {180, -180, 540, -540}))
            add_point(&r, &first, c.h, c.v + radius);
        if (arc_passes(start, extent, {270, -90, 630, -450}))
            add_point(&r, &first, c.h - radius, c.v);
        if (arc_passes(start, extent, {90, -270, 450, -630}))
            add_point(&r, &first, c.h + radius, c.v);
    }
    // InsetRect and not grow_rect: a level or upright straight connector has an empty rectangle
    // here, which grow_rect would leave empty.
    InsetRect(&r, SInt16(-s(4)), SInt16(-s(4)));
    return r;
}

Rect pipe_bounds(SInt16 index, const diagram_struct *o)
{
    if (o->alias_flag)
        return circle_object_bounds(index);
    Pipe_Geometry g{};
    get_pipe_geometry(index, &g);
    Rect r{0, 0, 0, 0};
    bool first = true;
    if (const Point *p = route_points(g))
        for (SInt16 i = 0; i < g.point_count; ++i) {
            Point w = model_to_window_point(p[i]);
            add_point(&r, &first, w.h, w.v);
        }
    if (!first) {
        // At small zooms 7 shrinks to almost nothing (1 at zoom 32), so a selected pipe keeps at
        // least its hit tolerance.
        SInt16 e = s(7);
        if ((o->selection_state & kSelectedBit) != 0)
            e = std::max(e, pipe_hit_tolerance());
        InsetRect(&r, SInt16(-e), SInt16(-e));
    }
    Rect valve{};
    if (kind_in(o->kind, kProcessPipeKinds)) {
        Point w = model_to_window_point(g.location);
        // These 20 pixels do not follow the zoom, and the location is the top left corner, not the
        // centre.
        valve = Rect{w.v, w.h, SInt16(w.v + 20), SInt16(w.h + 20)};
    } else {
        valve = circle_object_bounds(index);
        // Room for the valve's stem: beside the valve on a route of one vertical segment, on top
        // otherwise; and for the flow's name label.
        const SInt16 first = pipe_segment_direction(g, 1); // 1 without points
        if (held_point_count(g.points, g.point_count) == 2 && (first == 0 || first == 2))
            valve.left = SInt16(valve.left - s(6));
        else
            valve.top = SInt16(valve.top - s(6));
        // Comes after the stem room, which therefore counts in the label's distance: at 100 %, a
        // valve 19 pixels high with 6 on top gives 25 / 2 = 12 instead of 9.
        add_body_label(index, &valve);
    }
    unite_rect(&r, valve);
    return r;
}

// Frames grow by 8 for their nubs, and by the border of their style.
Rect framed_bounds(SInt16 index, const diagram_struct *o)
{
    Rect r = object_rect_with_label(index);
    SInt16 border = 0;
    // The border follows the zoom while the 8 for the nubs stays in pixels: option 3 gives 8 + 5 =
    // 13 at 100 % and 8 + 7 = 15 at zoom 192.
    switch (o->text_option) {
    case 2: border = s(4); break;
    case 3: border = s(5); break;
    case 4: border = s(2); break;
    default: break;
    }
    grow_rect(&r, SInt16(8 + border));
    return r;
}

} // namespace

// --- Bounds ---

Rect circle_object_bounds(SInt16 index)
{
    if (!object_exists(index))
        return Rect{0, 0, 0, 0};
    Point w = window_location(index);
    SInt16 r = s(object_radius(index));
    Rect body{SInt16(w.v - r), SInt16(w.h - r), SInt16(w.v + r + 1), SInt16(w.h + r + 1)};
    add_array_room(index, &body);
    return body;
}

namespace {

// The kind word of a switch's record (1: a variable switch), 0 without a record.
SInt16 switch_kind_word(const diagram_struct *o)
{
    Handle h = o->kind_record;
    if (!h || !*h || GetHandleSize(h) < Size(sizeof(Slider_Type)))
        return 0;
    return reinterpret_cast<const Slider_Type *>(*h)->value_44;
}

} // namespace

Rect object_bounds(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o)
        return Rect{0, 0, 0, 0};
    UInt8 kind = o->kind;
    Rect r{0, 0, 0, 0};
    // Cases that break get one more pixel on each side at the end, unless they are empty; those
    // that return skip it and keep the margin they chose themselves.
    switch (kind_shape(kind)) {
    case Object_Shape::box: {
        r = box_around(window_location(index), s(45), s(35));
        add_array_room(index, &r);
        add_body_label(index, &r);
        break;
    }
    case Object_Shape::circle:
        r = circle_object_bounds(index);
        if (kind != 'n')
            add_body_label(index, &r);
        break;
    case Object_Shape::cloud: {
        Point w = window_location(index);
        SInt16 half = SInt16(s(16) / 2);
        r = Rect{SInt16(w.v - half), SInt16(w.h - half), SInt16(w.v + half), SInt16(w.h + half)};
        break;
    }
    case Object_Shape::pad: {
        Point w = window_location(index);
        // At 100 % half is 12 and one is 1, which makes 26 by 24 pixels, and 28 by 26 after the
        // inset if no label adds to it. Larger zooms add a pixel on top, smaller ones a pixel at
        // each side.
        SInt16 half = SInt16(s(24) / 2), one = s(1);
        r = Rect{SInt16(w.v - half), SInt16(w.h - half - one), SInt16(w.v + half), SInt16(w.h + half + one)};
        add_body_label(index, &r);
        InsetRect(&r, -1, -1);
        if (current_zoom() > 128)
            --r.top;
        else if (current_zoom() < 128)
            --r.left, ++r.right;
        return r;
    }
    case Object_Shape::container:
        r = container_rect(index);
        add_container_label_rect(index, &r);
        if (is_expanded_container(index)) {
            grow_rect(&r, 8);
            return r;
        }
        break;
    case Object_Shape::pipe_and_valve:
    case Object_Shape::pipe:
        r = pipe_bounds(index, o);
        break;
    case Object_Shape::arc:
        r = connector_bounds(index);
        break;
    case Object_Shape::titled_frame:
        return framed_bounds(index, o);
    case Object_Shape::frame:
        if (kind == 't') {
            r = object_frame_rect(index);
            if (!rect_is_set(r))
                return Rect{0, 0, 0, 0};
            model_to_window_rect(&r);
            grow_rect(&r, 8);
            return r;
        }
        if (kind == 'H' || kind == 'M')
            return framed_bounds(index, o);
        // 'J' (its frame; its link list comes with the slider's record), 'L', 'N', 'W': the
        // rectangle with label, with room for the nubs.
        r = object_rect_with_label(index);
        if (kind == 'L' || kind == 'N' || (kind == 'W' && switch_kind_word(o) == 1))
            grow_rect(&r, 8);
        return r;
    case Object_Shape::device:
        // '@' by its frame; 'G', 'R' and 'Z' by rectangles that come with their records.
        if (kind == 'Z')
            return flash_indicator_bounds(index);
        if (kind == 'R')
            return value_display_bounds(index);
        r = object_rect_with_label(index);
        // An empty rectangle is left alone, because add_label_rect would otherwise make the label
        // by itself the bounds.
        if (kind == '@' && o->face == 0 && !EmptyRect(&r))
            add_label_rect(index, &r);
        return r;
    case Object_Shape::none:
        return r;
    }
    grow_rect(&r, 1);
    return r;
}

long objects_area_in(const Rect &area)
{
    long covered = 0;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        if (!object_kind(i))
            continue;
        const Rect bounds = object_bounds(i);
        Rect common;
        // Overlaps are not removed: two objects of 10 x 10 pixels on one spot count 200, so the
        // sum can exceed the area itself. The area must be in window pixels, as the bounds are.
        if (SectRect(&bounds, &area, &common))
            covered += long(common.right - common.left) * long(common.bottom - common.top);
    }
    return covered;
}

// --- Name labels ---

namespace {

// Copies at most 70 bytes of a zero-terminated text of `size` bytes at most.
void copy_label(const char *from, Size size, Label_Text *text)
{
    // The block need not hold a zero, so the search also stops at its size or the limit. The copy
    // gets no terminator; length alone tells where it ends.
    const char *end = std::find(from, from + std::min<Size>(size, kLabelLimit), '\0');
    text->length = SInt16(end - from);
    std::copy(from, end, text->bytes);
}

} // namespace

bool label_text(SInt16 index, Label_Text *text)
{
    text->length = 0;
    const diagram_struct *o = object_record(index);
    if (!o)
        return false;
    if (o->kind == 'D') {
        if (o->text && *o->text)
            copy_label(*o->text, GetHandleSize(o->text), text);
        return true;
    }
    Entity_Handle e = nullptr;
    if (o->kind == 'J' || o->kind == '@') {
        Model_Index ref = svc_slider_entity_ref(o->kind_record);
        if (entity_ref_valid(ref))
            e = model_entity_handle(static_cast<Simulation_Handle>(ref.container), ref.index);
    } else {
        e = entity_at(entity_index_of_object(index));
    }
    if (!e)
        return false;
    if ((*e)->name && *(*e)->name)
        copy_label(*(*e)->name, std::min<Size>(GetHandleSize((*e)->name), std::max<SInt16>((*e)->name_length, 0)), text);
    // Runs before the label is measured, so label_break_position can break at a former underscore.
    // The text of a 'D' has returned above and keeps its underscores.
    std::replace(text->bytes, text->bytes + text->length, '_', ' ');
    return true;
}

SInt16 label_break_position(std::string_view text)
{
    // A break in the text wins, however short the text is. The result is the start of the second
    // line, 0 for a single line.
    if (text.find_first_of("\r\n") != std::string_view::npos)
        return SInt16(after_line_break(text, 0));
    if (text.size() <= size_t(kLabelLineLimit))
        return 0;
    SInt32 total = label_text_span_width(text, 0, -1);
    SInt32 target = total - total % 2;
    if (target <= 0)
        return kLabelLineLimit;
    SInt32 w = 0, before_space = 0;
    SInt32 last_space = -1;
    const auto *bytes = reinterpret_cast<const UInt8 *>(text.data());
    // Stops once the text so far is as wide as the rest from the last space on, so that the lines
    // come out about equal. Take "Average customer waiting time", if over the limit, with 6-pixel
    // characters and a total of 174: the space at 16 has 96 before it, and w = 102 >= 174 - 96, so
    // the second line starts at 17.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') {
            last_space = SInt32(i);
            before_space = w;
        }
        w += diagram_text_width(bytes + i, 1);
        if (w >= target - before_space)
            break;
    }
    // Without a space up to the stop, the text is cut at the limit, inside a word.
    return last_space >= 0 ? SInt16(last_space + 1) : kLabelLineLimit;
}

SInt16 label_third_line(std::string_view text)
{
    SInt16 second = label_break_position(text);
    if (second <= 0 || !is_line_break(text[size_t(second) - 1]))
        return 0; // broken automatically: two lines at most
    if (text.find_first_of("\r\n", size_t(second)) == std::string_view::npos)
        return 0;
    // With a, CR, b, CR, c the second line starts at 2 and the third at 4.
    return SInt16(after_line_break(text, size_t(second)));
}

SInt16 label_text_span_width(std::string_view text, SInt16 from, SInt16 to)
{
    SInt32 end = to < 0 || size_t(to) > text.size() ? SInt32(text.size()) : SInt32(to);
    SInt32 start = from < 0 ? 0 : from;
    // The span of a line runs to the start of the next and so includes its break, which must not
    // be measured.
    while (end > start && is_line_break(text[size_t(end) - 1]))
        --end;
    // An empty line counts as 1 pixel, so that a label without text keeps a rectangle that is not
    // empty.
    if (end <= start)
        return 1;
    return diagram_text_width(reinterpret_cast<const UInt8 *>(text.data()) + start, SInt16(end - start));
}

SInt16 label_text_width(std::string_view text)
{
    SInt16 second = label_break_position(text);
    if (second == 0)
        return label_text_span_width(text, 0, -1);
    SInt16 third = label_third_line(text);
    SInt16 w = std::max(label_text_span_width(text, 0, second), label_text_span_width(text, second, third ? third : -1));
    if (third)
        w = std::max(w, label_text_span_width(text, third, -1));
    return w;
}

SInt16 text_height_lines(std::string_view text)
{
    SInt16 lines = label_break_position(text) == 0 ? 1 : label_third_line(text) ? 3 : 2;
    return SInt16(diagram_line_height() * lines);
}

Rect name_label_rect(SInt16 index, SInt16 distance, bool keep_offsets)
{
    Label_Text label;
    if (!label_text(index, &label))
        return Rect{0, 0, 0, 0};
    std::string_view text = label.view();
    diagram_struct *o = object_record(index);
    UInt8 kind = o->kind;
    SInt16 d = s(distance);
    Point w = window_location(index);
    SInt16 width = label_text_width(text);
    SInt16 height = text_height_lines(text);
    SInt16 half = SInt16((width + 1) / 2);

    bool flow = kind_in(kind, kFlowKinds) && o->alias_flag == 0;
    bool vertical = false;
    if (kind_in(kind, kFlowKinds)) {
        Pipe_Geometry g{};
        drawn_pipe_geometry(index, &g);
        SInt16 direction = pipe_segment_direction(g, pipe_middle_segment(g));
        vertical = direction == 0 || direction == 2;
    }

    // Offsets are stored only at 100 %, where a pixel is one model unit; at other zooms truncation
    // would distort them.
    keep_offsets = keep_offsets && current_zoom() == kDefaultZoom;
    Rect r{0, 0, 0, 0};
    switch (o->label_place) {
    case kLabelAbove: {
        // On a level middle segment a flow adds 6 pixels: distance 9 at 100 % gives 9 + 5 + 6 =
        // 20, so u is -20 and the label ends 20 pixels above the location.
        SInt32 m = d + s(5);
        if (flow) {
            if (!vertical)
                m += 6;
            set_pipe_label_side(index, vertical);
        }
        SInt16 u = SInt16(-unscale_length(m));
        SInt16 bottom = SInt16(w.v + s(u));
        r = Rect{SInt16(bottom - height), SInt16(w.h - half), bottom, SInt16(w.h + half)};
        if (keep_offsets && (o = object_record(index)))
            o->label_dh = 0, o->label_dv = u;
        return r;
    }
    case kLabelBelow: {
        if (flow)
            set_pipe_label_side(index, vertical);
        SInt32 u = unscale_length(d + s(5) + 1);
        // s(1) is 1 at zooms from 128 to 255. At 100 % distance 9 gives 9 + 5 + 1 = 15, and 14 for
        // these kinds.
        if ((kind_in(kind, kFlowKinds | kConverterKinds) || kind == 'D') && s(1) == 1)
            --u;
        SInt16 top = SInt16(w.v + s(u));
        r = Rect{top, SInt16(w.h - half), SInt16(top + height), SInt16(w.h + half)};
        if (keep_offsets && (o = object_record(index))) {
            o->label_dh = 0;
            o->label_dv = SInt16(u + unscale_length(diagram_line_height() - diagram_ascent() - diagram_descent()));
        }
        return r;
    }
    case kLabelOverPoint: case kLabelLeftOfPoint: case kLabelUnderPoint: case kLabelRightOfPoint:
    case kLabelUnderPoint2:
        break;
    default:
        return r;
    }

    SInt16 code = o->label_place;
    if (flow) {
        bool side = pipe_label_side(index);
        // The stored side tells which orientation the offsets were made for. When the middle
        // segment has turned since, they are shifted once and the side is updated; turning back
        // undoes it, so a label_dv of -20 becomes -14 and then -20 again. This happens in a plain
        // measurement too, whatever keep_offsets says.
        if (!side && vertical) {
            if (code == kLabelOverPoint)
                o->label_dv = SInt16(o->label_dv + 6);
            else if (code == kLabelLeftOfPoint)
                o->label_dh = SInt16(o->label_dh - 3);
            set_pipe_label_side(index, true);
        } else if (side && !vertical) {
            if (code == kLabelOverPoint)
                o->label_dv = SInt16(o->label_dv - 6);
            else if (code == kLabelLeftOfPoint)
                o->label_dh = SInt16(o->label_dh + 3);
            set_pipe_label_side(index, false);
        }
        o = object_record(index);
    }
    SInt16 ox = SInt16(w.h + s(o->label_dh)), oy = SInt16(w.v + s(o->label_dv));
    switch (code) {
    case kLabelOverPoint:
        // The two halves add up to the exact width, 33 being 17 + 16, whereas the places above and
        // below use the rounded-up half twice and get 34.
        r = Rect{SInt16(oy - height), SInt16(ox - (width + 1) / 2), oy, SInt16(ox + width / 2)};
        break;
    case kLabelLeftOfPoint:
        r = Rect{oy, SInt16(ox - width), SInt16(oy + height), ox};
        if (kind == 'D')
            OffsetRect(&r, -1, 0);
        break;
    case kLabelRightOfPoint:
        r = Rect{oy, ox, SInt16(oy + height), SInt16(ox + width)};
        if (kind == 'D')
            OffsetRect(&r, 1, 0);
        break;
    default: // centred under the point
        r = Rect{oy, SInt16(ox - (width + 1) / 2), SInt16(oy + height), SInt16(ox + width / 2)};
        break;
    }
    return r;
}

void add_label_rect(SInt16 index, Rect *r)
{
    if (!labels_shown())
        return;
    SInt16 distance = SInt16(unscale_length(r->bottom - r->top) / 2);
    unite_rect(r, name_label_rect(index, distance, false));
}

void add_container_label_rect(SInt16 index, Rect *r)
{
    if (!labels_shown())
        return;
    // The distance comes from the icon's height and not from *r, which object_bounds fills from
    // container_rect.
    Rect box = container_icon_rect(index);
    Rect label = name_label_rect(index, SInt16(unscale_length(box.bottom - box.top) / 2), false);
    if (!EmptyRect(&label))
        InsetRect(&label, -1, 0);
    unite_rect(r, label);
}
