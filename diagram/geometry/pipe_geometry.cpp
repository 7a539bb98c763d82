/*
 * Reads, stores and measures the routes of pipes, each made of a location, two words and a handle
 * of points. Flows keep a second such set in other fields, and uses_alternate_geometry decides
 * which one get_pipe_geometry and set_pipe_geometry work on; sync_pipe_geometry copies the set in
 * use over the other. Geometry passed around shares the object's handle instead of copying it.
 * Segment n joins points n - 1 and n, and directions are 0 up, 1 right, 2 down and 3 left.
 */
#include "diagram/geometry/pipe_geometry.h"

#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "store/model/reference.h"
#include "store/model/services.h"
#include "toolbox/memory.h"

#include <cstdlib>
#include <cstring>

namespace {


// The first pipe word of the route shown now.
SInt16 *first_pipe_word(diagram_struct *o)
{
    return kind_in(o->kind, kFlowKinds) && uses_alternate_geometry(o) ? &o->font : &o->owner_sector;
}

// A new handle holding the first `count` points of `points` (null for none or no memory).
Handle copy_points(Handle points, SInt16 count)
{
    count = held_point_count(points, count);
    if (count <= 0)
        return nullptr;
    Handle copy = NewHandle(Size(count) * Size(sizeof(Point)));
    // The source is dereferenced only after NewHandle, because an allocation can move the block
    // behind a handle.
    if (copy)
        std::memcpy(*copy, *points, size_t(count) * sizeof(Point));
    return copy;
}

// The field takes over the new handle and the old one is disposed of, unless both are the same.
// Null simply clears the field.
void replace_points(Handle *field, Handle points)
{
    if (*field && *field != points)
        DisposeHandle(*field);
    *field = points;
}

} // namespace

SInt16 held_point_count(Handle points, SInt16 count)
{
    if (!points || !*points || count <= 0)
        return 0;
    // A count larger than the block is cut down to what fits: 5 points claimed in a 12-byte handle
    // of 4-byte points gives 3.
    Size held = GetHandleSize(points) / Size(sizeof(Point));
    return count <= held ? count : SInt16(held);
}

const Point *route_points(const Pipe_Geometry &g)
{
    // The pointer leads into the handle's block and is good only until that block moves or is
    // resized.
    return held_point_count(g.points, g.point_count) > 0 ? reinterpret_cast<const Point *>(*g.points) : nullptr;
}

SInt16 get_pipe_geometry(SInt16 index, Pipe_Geometry *out)
{
    if (!out)
        return -1;
    *out = Pipe_Geometry{Point{-1, -1}, -1, -1, 0, nullptr};
    const diagram_struct *o = object_record(index);
    if (!o || !kind_in(o->kind, kPipeKinds))
        return -1;
    bool alternate = kind_in(o->kind, kFlowKinds) && uses_alternate_geometry(o);
    if (alternate)
        *out = Pipe_Geometry{o->alt_location, o->font, o->text_length, o->face, o->text};
    else
        *out = Pipe_Geometry{o->location, o->owner_sector, o->end_word, o->pipe_point_count, o->pipe_points};
    // An alias has a location of its own but no route, so the call fails while still filling in
    // the location. drawn_pipe_geometry goes to the repeated object instead.
    if (o->alias_flag) {
        *out = Pipe_Geometry{out->location, -1, -1, 0, nullptr};
        return -1;
    }
    out->point_count = held_point_count(out->points, out->point_count);
    return 0;
}

// Stores the handle itself, so afterwards the object and `*g` share it and the caller must not
// dispose of it. For an alias only the location is stored.
void set_pipe_geometry(SInt16 index, const Pipe_Geometry *g)
{
    diagram_struct *o = object_record(index);
    if (!o || !g || !kind_in(o->kind, kPipeKinds))
        return;
    if (kind_in(o->kind, kFlowKinds) && uses_alternate_geometry(o)) {
        o->alt_location = g->location;
        if (o->alias_flag)
            return;
        o->font = g->first_word;
        o->text_length = g->second_word;
        o->face = g->point_count;
        o->text = g->points;
        o->flag_word = SInt16(o->flag_word | kAltRouteEdited);
        return;
    }
    o->location = g->location;
    if (o->alias_flag)
        return;
    o->owner_sector = g->first_word;
    o->end_word = g->second_word;
    o->pipe_point_count = g->point_count;
    o->pipe_points = g->points;
}

void sync_pipe_geometry(SInt16 index)
{
    diagram_struct *o = object_record(index);
    if (!o)
        return;
    if (kind_in(o->kind, kProcessPipeKinds)) {
        // This word also holds the label side bit, so clearing it resets the label side too.
        o->owner_sector = 0;
        return;
    }
    if (!kind_in(o->kind, kFlowKinds))
        return;
    if (uses_alternate_geometry(o)) {
        Handle copy = copy_points(o->text, o->face);
        // The record is looked up again because making the copy may have moved it. If the copy
        // failed, the count becomes 0 so that it agrees with the null handle.
        if ((o = object_record(index))) {
            o->location = o->alt_location;
            o->pipe_point_count = copy ? o->face : SInt16(0);
            o->owner_sector = o->font;
            o->end_word = o->text_length;
            replace_points(&o->pipe_points, copy);
        }
    } else {
        Handle copy = copy_points(o->pipe_points, o->pipe_point_count);
        if ((o = object_record(index))) {
            o->alt_location = o->location;
            o->face = copy ? held_point_count(copy, o->pipe_point_count) : SInt16(0);
            o->font = o->owner_sector;
            o->text_length = o->end_word;
            replace_points(&o->text, copy);
        }
    }
}

bool drawn_pipe_geometry(SInt16 index, Pipe_Geometry *out)
{
    const diagram_struct *o = object_record(index);
    if (o && o->alias_flag && kind_in(o->kind, kPipeKinds))
        index = o->entity_index; // the object it repeats
    return get_pipe_geometry(index, out) == 0;
}

SInt16 pipe_segment_direction(const Pipe_Geometry &g, SInt16 segment)
{
    return route_segment_direction(route_points(g), held_point_count(g.points, g.point_count), segment);
}

SInt16 route_segment_direction(const Point *p, SInt16 count, SInt16 segment)
{
    if (!p || count < 2)
        return 1;
    if (segment < 1)
        segment = 1;
    if (segment > count - 1)
        segment = SInt16(count - 1);
    SInt32 dv = p[segment].v - p[segment - 1].v;
    SInt32 dh = p[segment].h - p[segment - 1].h;
    // The longer axis decides: dv -30 with dh 20 is up. Equal lengths count as horizontal, and two
    // points in the same place give 3.
    if (std::abs(dv) > std::abs(dh))
        return dv <= 0 ? 0 : 2;
    return dh > 0 ? 1 : 3;
}

SInt16 object_segment_direction(SInt16 index, SInt16 segment)
{
    // 4 lies outside the four directions and marks an object that is not a pipe.
    if (!object_kind_in(index, kPipeKinds))
        return 4;
    Pipe_Geometry g{};
    drawn_pipe_geometry(index, &g);
    return pipe_segment_direction(g, segment);
}

SInt16 pipe_middle_segment(const Pipe_Geometry &g)
{
    SInt16 count = held_point_count(g.points, g.point_count);
    SInt16 k = SInt16(count / 2);
    // Steps from a vertical middle segment to the next one, which is horizontal on a route with
    // right angles. With 3 points k is 1 and may become 2, still a valid segment.
    if (count > 2) {
        SInt16 d = pipe_segment_direction(g, k);
        if (d == 0 || d == 2)
            ++k;
    }
    return k;
}

bool pipe_label_side(SInt16 index)
{
    diagram_struct *o = object_record(index);
    return o && kind_in(o->kind, kPipeKinds) && (*first_pipe_word(o) & kLabelSideBit) != 0;
}

void set_pipe_label_side(SInt16 index, bool vertical)
{
    diagram_struct *o = object_record(index);
    if (!o || !kind_in(o->kind, kPipeKinds))
        return;
    SInt16 *word = first_pipe_word(o);
    *word = SInt16(vertical ? (*word | kLabelSideBit) : (*word & ~kLabelSideBit));
}

SInt16 pipe_hit_tolerance()
{
    // The length scales with the zoom but never falls below one pixel.
    SInt32 t = scale_length(svc_view_mode() != 0 ? 5 : 4);
    return SInt16(t < 1 ? 1 : t);
}

std::vector<Point> route_point_list(const Pipe_Geometry &g)
{
    std::vector<Point> out;
    const Point *p = route_points(g);
    if (p)
        out.assign(p, p + held_point_count(g.points, g.point_count));
    return out;
}

// The handle grows when needed but never shrinks; point_count tells how much of it is in use. On
// failure the count keeps its old value. A handle made here reaches the object only through
// set_pipe_geometry.
bool store_route_points(Pipe_Geometry *g, const std::vector<Point> &pts)
{
    const Size bytes = Size(pts.size() * sizeof(Point));
    if (!g->points) {
        g->points = NewHandle(bytes);
        if (!g->points)
            return false;
    } else if (GetHandleSize(g->points) < bytes) {
        SetHandleSize(g->points, bytes);
        if (MemError() != noErr)
            return false;
    }
    if (bytes)
        std::memcpy(*g->points, pts.data(), size_t(bytes));
    g->point_count = SInt16(pts.size());
    return true;
}
