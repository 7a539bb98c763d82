/*
 * Turns slot indexes into records and reads or writes an object's place and frame. The location
 * and frame accessors fetch the record through object_record, so a bad index gives -1 coordinates
 * or changes nothing. While uses_alternate_geometry holds, writes go to the alternate fields, and
 * reads take them for certain kinds once they are set, falling back to the normal ones. Alternate
 * values share record fields that carry other data in other kinds, so the kind must be known
 * before they are touched.
 */
#include "diagram/objects/object_table.h"

#include "diagram/geometry/connector_sets.h"
#include "diagram/containers/container_access.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/geometry/pipe_geometry.h"
#include "diagram/geometry/selection_geometry.h"
#include "store/model/drawing_model.h"
#include "store/model/reference.h"
#include "toolbox/quickdraw/rect_utils.h"

// --- Slots ---

diagram_struct *object_record(SInt16 index)
{
    const Draw_Specs *specs = current_draw_specs();
    Handle table = current_object_table();
    // The bound is the slot count in the specs, not the size of the table's block, so the two must
    // change together: a count larger than the table would let this read past its end.
    if (!specs || !table || !*table || index < 0 || index >= specs->object_slot_count)
        return nullptr;
    Object_Handle h = reinterpret_cast<Object_Handle *>(*table)[index];
    return h && *h ? *h : nullptr;
}

bool object_exists(SInt16 index) { return object_record(index) != nullptr; }

UInt8 object_kind(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    return o ? o->kind : UInt8(0);
}

bool object_kind_in(SInt16 index, UInt32 sets)
{
    const diagram_struct *o = object_record(index);
    return o && kind_in(o->kind, sets);
}

SInt16 object_slot_end()
{
    const Draw_Specs *specs = current_draw_specs();
    if (!specs || !current_object_table())
        return 0;
    // Clamped because indexes are signed 16-bit: a count of 40000 would otherwise turn into -25536
    // and end every loop at once.
    return SInt16(specs->object_slot_count < 0 ? 0 : specs->object_slot_count > 32767 ? 32767 : specs->object_slot_count);
}

SInt16 entity_index_of_object(SInt16 index) { return object_entity_index(current_drawing_model(), index); }

// --- Alternate geometry ---

bool point_is_set(Point p) { return p.v != -1 && p.h != -1; }

// A single -1 makes the whole frame count as unset, so a real frame with its left edge at -1 is
// taken for none; other negative coordinates are valid.
bool rect_is_set(const Rect &r) { return r.top != -1 && r.left != -1 && r.bottom != -1 && r.right != -1; }

bool uses_alternate_geometry(const diagram_struct *o) { return o->in_container == 0 && containers_expanded() != 0; }

Rect alternate_frame(const diagram_struct *o)
{
    // Rect takes top, left, bottom, right, hence this order of fields. In a connector source_index
    // is the source object, so use this pair of functions only on kinds that keep a frame there.
    return Rect{o->end_word, o->source_index, o->label_dv, o->label_dh};
}

void store_alternate_frame(diagram_struct *o, const Rect &r)
{
    o->source_index = r.left;
    o->label_dh = r.right;
    o->label_dv = r.bottom;
    o->end_word = r.top;
}

// --- Location and frame ---

Point object_location(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o)
        return Point{-1, -1};
    // A connector has no stored place to read; its middle is worked out in window pixels and then
    // converted to model units.
    if (kind_in(o->kind, kConnectorKinds)) {
        // The middle of its rectangle with label, which is unknown while that is empty.
        Rect r = object_rect_with_label(index);
        if (EmptyRect(&r))
            return Point{-1, -1};
        return window_to_model_point(Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)});
    }
    // Until an alternate place has been set, the normal one is shown in the expanded mode as well.
    if (kind_in(o->kind, kAltLocationKinds) && uses_alternate_geometry(o) && point_is_set(o->alt_location))
        return o->alt_location;
    return o->location;
}

void set_object_location(SInt16 index, Point p)
{
    diagram_struct *o = object_record(index);
    if (!o || !point_is_set(p) || kind_in(o->kind, kConnectorKinds))
        return;
    if (uses_alternate_geometry(o))
        o->alt_location = p;
    else
        o->location = p;
}

Rect frame_title_rect(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o || !kind_in(o->kind, kFrameKinds))
        return Rect{-1, -1, -1, -1};
    Rect frame = object_frame_rect(index);
    const Draw_Specs *specs = current_draw_specs(); // the bar follows the drawing's font size
    const SInt16 size = specs ? specs->name_size : 9;
    // With the frame's top at 100, the bar's bottom is 101; its top is 79 at size 9 and 73 at size
    // 18, where the height is 28.
    SInt16 height = size >= 18 ? SInt16(size + 10) : SInt16(22);
    SInt16 bottom = SInt16(frame.top + 1);
    return Rect{SInt16(bottom - height), frame.left, bottom, frame.right};
}

void process_frame_centre(SInt16 index, Point *out)
{
    if (object_kind(index) != 'P' || !out)
        return;
    Rect frame = object_frame_rect(index);
    Rect title = frame_title_rect(index);
    out->h = SInt16((frame.left + frame.right) / 2);
    // The bar counts as part of the height: for a frame from 100 to 300 with a 22-unit bar, the
    // middle is (79 + 300) / 2 = 189, not 200.
    out->v = SInt16((title.top + frame.bottom) / 2);
}

// Does not ask whether containers are expanded, so it also tells of a stored alternate place while
// the normal geometry is showing.
bool has_alt_location(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    return o && o->in_container == 0 && point_is_set(o->alt_location);
}

Rect object_frame_rect(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o)
        return Rect{-1, -1, -1, -1};
    if (kind_in(o->kind, kFrameKinds)) {
        if (kind_in(o->kind, kAltFrameReadKinds) && uses_alternate_geometry(o)) {
            Rect alt = alternate_frame(o);
            if (rect_is_set(alt))
                return alt;
        }
        return o->frame;
    }
    if (o->kind == 'S') {
        // The margins come off in model units before the conversion to pixels: 15 at left and
        // right, 10 at top and bottom, so a box of 100 by 80 leaves 70 by 60.
        Rect box = container_box_model_rect(index); // where an S box shows its picture
        InsetRect(&box, 15, 10);
        model_to_window_rect(&box);
        return box;
    }
    return Rect{-1, -1, -1, -1};
}

void set_object_frame_rect(SInt16 index, const Rect &r)
{
    diagram_struct *o = object_record(index);
    if (!o || !kind_in(o->kind, kFrameKinds) || !rect_is_set(r))
        return;
    if (uses_alternate_geometry(o)) {
        store_alternate_frame(o, r);
        return;
    }
    o->frame = r;
    // A 'g' has the same size in both geometries: a new normal size is carried to the alternate
    // frame, whose top left corner stays. With a width of 120 and an alternate left of 50, its
    // right becomes 170. Storing the alternate frame above does not touch the normal one.
    if (o->kind == 'g') {
        Rect alt = alternate_frame(o);
        if (rect_is_set(alt)) {
            alt.right = SInt16(alt.left + (r.right - r.left));
            alt.bottom = SInt16(alt.top + (r.bottom - r.top));
            store_alternate_frame(o, alt);
        }
    }
}

// --- Resetting the alternate geometry ---

void reset_alt_geometry(diagram_struct *record)
{
    if (!record)
        return;
    record->alt_location = Point{-1, -1};
    // The same field needs a different unset value by kind: face is a point count in a pipe, so 0,
    // but an object index in a connector, so -1.
    if (kind_in(record->kind, kPipeKinds)) {
        record->face = 0;          // alternate point count
        record->font = -1;         // alternate pipe words
        record->text_length = -1;
        record->text = nullptr;    // alternate point list
    } else if (kind_in(record->kind, kConnectorKinds)) {
        record->twin = kNoIndex;
        record->font = record->justification = record->text_length = -1; // set 2 words
        record->size = record->spare_text_word = record->text_option = -1; // set 3 words
        record->arc3_location = Point{-1, -1};
        record->face = kNoIndex; // substitute source
    } else if (record->kind == 'g' || record->kind == 't') {
        store_alternate_frame(record, Rect{-1, -1, -1, -1});
    }
}

void clear_alt_geometry(SInt16 index)
{
    diagram_struct *o = object_record(index);
    if (!o)
        return;
    o->alt_location = Point{-1, -1};
    UInt8 kind = o->kind;
    if (kind_in(kind, kPipeKinds)) {
        // Pipes leave here with their sector word intact; the alternate location is already unset
        // when their geometry is synchronised.
        sync_pipe_geometry(index);
        return;
    }
    o->owner_sector = kNoIndex;
    if (kind_in(kind, kConnectorKinds)) {
        drop_other_connector_sets(index);
        // Dropping the sets may move memory, so the old pointer is not used again before the
        // record has been fetched anew.
        if ((o = object_record(index))) {
            o->twin = kNoIndex;
            o->face = kNoIndex;
        }
    } else if (kind == 'g' || kind == 't') {
        store_alternate_frame(o, Rect{-1, -1, -1, -1});
    }
}
