#include "release6/story_variants.h"

#include "diagram/drawing/diagram_frame.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "dialogs/find/go_to_object.h"
#include "toolbox/quickdraw/rect_utils.h"

bool object_in_view(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o || !o->story_shown)
        return false;
    const Point p = model_to_window_point(o->location);
    const Rect content = current_content_rect();
    return PtInRect(p, &content);
}

void bring_step_into_view(Drawing_Handle drawing, SInt16 object)
{
    if (!drawing || drawing != current_drawing_model())
        return;
    const diagram_struct *o = object_record(object);
    if (o && !object_in_view(object))
        center_diagram_on_point(o->location);
}
