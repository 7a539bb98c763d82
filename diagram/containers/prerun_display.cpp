/*
 * Hands the engine's readiness check its container routines and opens closed sectors lying over an
 * object. The install routine fills the hook table; open_sectors_over then works out the object's
 * area once and tests each 'g' object of the current drawing against it. Opening sets a flag in
 * the sector's record and asks for a redraw, so the drawing itself happens later.
 */
#include "diagram/containers/prerun_display.h"

#include "diagram/containers/container_access.h"
#include "diagram/containers/container_expansion.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/objects/object_table.h"
#include "diagram/frames/sectors.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "engine/run/prerun_checks.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "toolbox/quickdraw/rect_utils.h"

namespace {

// The area a failing variable's object takes in model units: a container's frame while it is
// expanded (or when `whole_frame` asks for it before expanding), else the object's bounds.
Rect shown_area(SInt16 object, bool whole_frame)
{
    // The record is used without a null check: the caller must have found that the object exists,
    // as open_sectors_over does first.
    const diagram_struct *o = object_record(object);
    if ((o->kind == 'A' || o->kind == 'S') && (whole_frame || is_expanded_container(object)) && rect_is_set(o->frame))
        return o->frame;
    return model_bounds_at_full_size(object);
}

} // namespace

bool open_sectors_over(SInt16 object, bool whole_frame)
{
    Drawing_Handle drawing = current_drawing_model();
    if (!drawing || !object_record(object))
        return false;
    const Rect area = shown_area(object, whole_frame);
    // An empty or inverted area can meet no frame, so the walk is spared.
    if (area.top >= area.bottom || area.left >= area.right)
        return false;
    bool opened = false;
    for (SInt16 g = first_object_index(drawing); g >= 0 && g < object_index_end(drawing);
         g = next_object_index(drawing, g)) {
        diagram_struct *sector = object_record(g);
        // Sectors already open are passed over, so a true result means that something changed.
        if (!sector || sector->kind != 'g' || (sector->flag_word & kFrameOpen))
            continue;
        const Rect frame = uses_alternate_geometry(sector) ? alternate_frame(sector) : sector->frame;
        Rect meet;
        if (!SectRect(&frame, &area, &meet))
            continue;
        // Or-ing the bit in keeps the word's other flags.
        sector->flag_word = SInt16(sector->flag_word | kFrameOpen);
        inval_object(g);
        opened = true;
    }
    return opened;
}

void install_prerun_display()
{
    Prerun_Hooks &hooks = prerun_hooks();
    hooks.container_of = container_of;
    hooks.is_expanded_container = is_expanded_container;
    hooks.expand_container = expand_container;
    hooks.select_container = select_container;
    hooks.open_sectors_over = open_sectors_over;
    // A missing object counts as not selected.
    hooks.selected_as_container = [](SInt16 object) {
        Object_Handle h = drawing_object_handle(current_drawing_model(), object);
        return h && ((*h)->selection_state & kContainerChosen) != 0;
    };
}
