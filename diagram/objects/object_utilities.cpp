/*
 * Keeps the geometry and the lock bit of diagram records in step for code that moves, pastes or
 * deletes objects. The record's fields are reused by kind: for a flow, text holds the alternate
 * point list and face its count, beside the normal list in pipe_points and pipe_point_count.
 * Records are reached by index through object_record, and a null result is treated as no object. A
 * record pointer is looked up again after a call that can allocate.
 */
#include "diagram/objects/object_utilities.h"

#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "diagram/geometry/pipe_geometry.h"
#include "store/model/prefs.h"
#include "toolbox/memory.h"

#include <cstring>

namespace {

// Goes by the count that held_point_count returns, not the one passed in; at zero the handle is
// not dereferenced. Nothing in the loop allocates, so the raw pointer stays valid throughout.
void offset_points(Handle points, SInt16 count, SInt16 dh, SInt16 dv)
{
    SInt16 n = held_point_count(points, count);
    Point *p = n > 0 ? reinterpret_cast<Point *>(*points) : nullptr;
    for (SInt16 i = 0; i < n; ++i) {
        p[i].h = SInt16(p[i].h + dh);
        p[i].v = SInt16(p[i].v + dv);
    }
}

// An unset place is left alone, since adding a distance would turn the unset mark into an ordinary
// position. Point takes v before h.
void offset_if_set(Point *p, SInt16 dh, SInt16 dv)
{
    if (point_is_set(*p))
        *p = Point{SInt16(p->v + dv), SInt16(p->h + dh)};
}

} // namespace

SInt16 converter_radius()
{
    switch (pref_display_mode(current_parts().play)) {
    case 2: return 5;
    case 1: return 9;
    default: return 12;
    }
}

SInt16 object_radius(SInt16 index)
{
    // Tested before the lookup, because an index without an object gets the converter radius
    // instead.
    if (index == -2)
        return 9;
    const diagram_struct *o = object_record(index);
    if (!o)
        return converter_radius();
    if (o->kind == 'S')
        return 17;
    if (o->kind == 'n')
        return 5;
    if (kind_in(o->kind, kConverterKinds))
        return converter_radius();
    return 9;
}

bool object_is_locked(SInt16 index)
{
    if (pref_flag_11(current_parts().play))
        return true;
    const diagram_struct *o = object_record(index);
    return o && (o->flag_word & kObjectLockBit) != 0;
}

void set_object_lock(SInt16 index, bool unlocked)
{
    // The parameter is inverted: true clears the lock bit and false sets it. The other bits of
    // flag_word are kept.
    if (diagram_struct *o = object_record(index))
        o->flag_word = SInt16(unlocked ? (o->flag_word & ~kObjectLockBit) : (o->flag_word | kObjectLockBit));
}

void flow_pipe_points(SInt16 index, SInt16 *count, Handle *points)
{
    *count = 0;
    *points = nullptr;
    const diagram_struct *o = object_record(index);
    if (!o || o->alias_flag || !kind_in(o->kind, kPipeKinds) || !o->pipe_points)
        return;
    *count = o->pipe_point_count;
    *points = o->pipe_points;
}

void flow_alt_pipe_points(SInt16 index, SInt16 *count, Handle *points)
{
    *count = 0;
    *points = nullptr;
    const diagram_struct *o = object_record(index);
    if (!o || o->alias_flag || !kind_in(o->kind, kFlowKinds) || !o->text)
        return;
    *count = o->face;
    *points = o->text;
}

void offset_pipe_points(SInt16 index, SInt16 dh, SInt16 dv)
{
    const diagram_struct *o = object_record(index);
    if (!o || o->alias_flag || !kind_in(o->kind, kFlowKinds))
        return;
    offset_points(o->pipe_points, o->pipe_point_count, dh, dv);
    offset_points(o->text, o->face, dh, dv);
}

void offset_alternate_geometry(SInt16 index, SInt16 dh, SInt16 dv)
{
    diagram_struct *o = object_record(index);
    if (!o)
        return;
    offset_if_set(&o->alt_location, dh, dv);
    if (kind_in(o->kind, kConnectorKinds)) {
        offset_if_set(&o->arc3_location, dh, dv);
    } else if (kind_in(o->kind, kFrameKinds)) {
        Rect alt = alternate_frame(o);
        if (rect_is_set(alt)) {
            alt = Rect{SInt16(alt.top + dv), SInt16(alt.left + dh), SInt16(alt.bottom + dv), SInt16(alt.right + dh)};
            store_alternate_frame(o, alt);
        }
    }
}

void reset_alternate_geometry()
{
    for (SInt16 i = 0, end = object_slot_end(); i < end; ++i) {
        diagram_struct *o = object_record(i);
        if (!o || kind_in(o->kind, kContainerKinds | kProcessPipeKinds))
            continue;
        if (o->kind == 'P' || o->kind == 'g' || o->kind == 't') {
            store_alternate_frame(o, Rect{-1, -1, -1, -1});
        } else if (kind_in(o->kind, kConnectorKinds)) {
            o->alt_location = Point{-1, -1};
            o->arc3_location = Point{-1, -1};
        } else if (kind_in(o->kind, kFlowKinds)) {
            o->alt_location = o->location;
            SInt16 count = held_point_count(o->pipe_points, o->pipe_point_count);
            // A zero count is enough to make the alternate list read as empty; the handle in text
            // is kept and can be resized later.
            if (count == 0) {
                o->face = 0;
                continue;
            }
            // An existing list is resized in place; a new one belongs to the flow only once it is
            // stored in text. Three points need 12 bytes.
            Handle alt = o->text;
            if (alt)
                SetHandleSize(alt, Size(count) * Size(sizeof(Point)));
            else
                alt = NewHandle(Size(count) * Size(sizeof(Point)));
            // Allocating can move memory blocks, so the record is looked up again before it is
            // used.
            o = object_record(i);
            // On failure a handle made here is freed, while one that the record still holds is
            // left to it.
            if (!o || !alt || MemError() != noErr || GetHandleSize(alt) < Size(count) * Size(sizeof(Point))) {
                if (o && alt && alt != o->text)
                    DisposeHandle(alt);
                continue; // the alternate route stays as it was
            }
            std::memcpy(*alt, *o->pipe_points, size_t(count) * sizeof(Point));
            o->text = alt;
            o->face = count;
        } else {
            o->alt_location = Point{-1, -1};
        }
    }
}
