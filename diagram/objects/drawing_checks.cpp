/*
 * Brings a drawing just read into a state the rest of the program can walk. Zooms are repaired
 * first, then references to objects that do not exist are dropped, then container membership is
 * checked, and the sector count is taken afresh. Bounds are recomputed last and the grid is
 * rebuilt from them. The drawing is made current for the whole pass, since the checks look objects
 * up in the current drawing.
 */
#include "diagram/objects/drawing_checks.h"

#include "diagram/containers/containers.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "diagram/geometry/selection_geometry.h"
#include "store/containers/list.h"
#include "store/model/model.h"
#include "store/model/reference.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <algorithm>

namespace {

bool live_in(Drawing_Handle drawing, SInt16 index) { return object_slot_used(drawing, index); }

// -1 unless the index names a live object of the drawing (of one of the kinds, when given).
void check_index(SInt16 *index, UInt32 kinds = kAnyKind)
{
    // An index already at kNoIndex is left alone; one that names a missing object or the wrong
    // kind becomes kNoIndex.
    if (*index != kNoIndex && !object_kind_in(*index, kinds))
        *index = kNoIndex;
}

void check_attachments(SInt16 index)
{
    diagram_struct *o = object_record(index);
    if (!o->attachments || !*o->attachments) {
        o->attach_count = 0;
        return;
    }
    // The stored count is not believed beyond what the handle holds: 10 bytes hold 5 entries, so a
    // count of 8 becomes 5. The cap keeps the conversion within 16 bits.
    SInt16 held = SInt16(std::min<Size>(GetHandleSize(o->attachments) / Size(sizeof(SInt16)), 32767));
    SInt16 count = o->attach_count < 0 ? SInt16(0) : std::min(o->attach_count, held);
    auto *entries = reinterpret_cast<SInt16 *>(*o->attachments);
    SInt16 kept = 0;
    // Closes the gaps in place. The write position never passes the read position, so no unread
    // entry is lost and the order stays: 4, 9, 6 with 9 missing becomes 4, 6.
    for (SInt16 i = 0; i < count; ++i)
        if (object_exists(entries[i]))
            entries[kept++] = entries[i];
    o->attach_count = kept;
}

void check_members(diagram_struct *o)
{
    auto *members = static_cast<LIST *>(o->name_or_members);
    for (SInt32 p = list_first(members); members && p != list_end(members);) {
        // Fetched before the possible removal, after which the position could no longer be
        // followed.
        SInt32 next = list_next(p, members);
        if (!object_exists(*static_cast<const SInt16 *>(list_item(p, members))))
            list_remove(p, members);
        p = next;
    }
}

} // namespace

SInt16 usable_zoom(SInt16 zoom) { return zoom >= kSmallestZoom && zoom <= kLargestZoom ? zoom : kDefaultZoom; }

void check_object_references(Drawing_Handle partners)
{
    for (SInt16 i = 0, end = object_slot_end(); i < end; ++i) {
        diagram_struct *o = object_record(i);
        if (!o)
            continue;
        UInt8 kind = o->kind;
        if (o->alias_flag || kind_in(kind, kConnectorKinds) || kind == 'd')
            check_index(&o->entity_index); // the object repeated, the target, the flow
        if (kind_in(kind, kConnectorKinds)) {
            check_index(&o->source_index);
            check_index(&o->twin, kConnectorKinds);
            check_index(&o->face, kContainerKinds); // the container standing in for the source
        }
        check_index(&o->container_index);
        // A partner lives in another drawing than the current one, so it is looked up in the
        // drawing passed in.
        if (o->partner != kNoIndex && !live_in(partners, o->partner))
            o->partner = kNoIndex;
        check_attachments(i);
        o = object_record(i);
        if (kind_in(kind, kContainerKinds))
            check_members(o);
    }
}

void accept_read_drawing(Drawing_Handle drawing)
{
    if (!drawing || !*drawing || !push_drawing_model(drawing))
        return;
    SInt16 kind = drawing_kind(drawing);
    // The owner is treated as a Model only for these two layers; for other drawings it stays
    // unused.
    auto model = kind == kModelLayer || kind == kProcessLayer ? static_cast<Model_Handle>((*drawing)->owner) : nullptr;
    bool pushed_model = model && push_simulation_model(model_simulation(model));
    if (Draw_Specs *specs = current_draw_specs()) {
        specs->zoom = usable_zoom(specs->zoom);
        specs->saved_zoom = usable_zoom(specs->saved_zoom); // the diagram's while the equations show
    }
    // Partners are sought in the Model's model layer, or in the drawing itself when there is no
    // Model. This runs before the membership check so that the check meets only live indices.
    check_object_references(model ? model_layer_drawing(model) : drawing);
    check_container_membership();
    if (kind == kModelLayer)
        join_loose_member_connectors();
    // The sector count the walks over sectors stop at is the drawing's own, not the file's word.
    if (Draw_Specs *specs = current_draw_specs()) {
        SInt16 sectors = 0;
        for (SInt16 i = 0, end = object_slot_end(); i < end; ++i)
            if (object_kind(i) == 'g')
                ++sectors;
        specs->sector_count = sectors;
    }

    // Bounds are derived: computed again at 100 % in this program's fonts, then filed.
    SInt16 zoom = current_zoom();
    // Set once around the loop, so that model_bounds_at_full_size finds the zoom it wants and does
    // not switch zoom and font for each object.
    set_zoom(kDefaultZoom);
    set_diagram_font();
    for (SInt16 i = 0, end = object_slot_end(); i < end; ++i)
        if (object_exists(i))
            cache_object_bounds(i);
    // Only after the loop, because objects are filed under the bounds it has just stored.
    if (make_grid_in((*drawing)->grid))
        rebuild_grid();
    set_zoom(zoom);
    set_diagram_font();
    // Popped in the reverse order of the pushes, and only if the simulation model was really
    // pushed.
    if (pushed_model)
        pop_simulation_model();
    pop_drawing_model();
}
