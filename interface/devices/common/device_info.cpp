// The information dialog and the go-to-variable triangle of sliders, knobs and flash indicators.
#include "interface/devices/common/device_info.h"

#include "diagram/drawing/diagram_frame.h"
#include "diagram/frames/process_frames.h"
#include "diagram/drawing/number_text.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "toolbox/resources.h"
#include "diagram/objects/object_utilities.h"
#include "diagram/tools/tools.h"
#include "interface/devices/sliders/device_faces.h"
#include "interface/devices/common/device_records.h"
#include "interface/devices/indicators/flash_indicators.h"
#include "shell/palettes/colour.h"
#include "shell/windows/dialog_utilities.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/events.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Runs the information button and the go-to triangle of a device. Both start from the record that
// binds the device to its variable, which comes from the flash information for kind 'Z' and from
// the device record otherwise. A shared loop follows the mouse, redraws the button face as it
// enters or leaves, and reports whether it was released inside; only then does anything happen.
// The information button opens a modal dialog with the variable's name, text and icon, while the
// triangle moves the view to the variable's object.
std::string attached_text(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e || !(*e)->document)
        return {};
    // The text ends at its first zero byte or at the end of the handle, whichever comes first, so
    // it needs no terminator. A 10-byte handle with a zero at offset 4 gives 4 characters.
    const Size size = GetHandleSize((*e)->document);
    return std::string(*(*e)->document, strnlen(*(*e)->document, size_t(std::max<Size>(size, 0))));
}

// The record that names the device's variable: a slider's or knob's, or a flash indicator's.
Slider_Type *bound_record(SInt16 object)
{
    return object_kind(object) == 'Z' ? flash_info(object) : device_record(object);
}

SInt16 bound_entity_of(SInt16 object)
{
    // The index is meaningful only within its own container, so a variable of another simulation
    // model counts as none.
    Slider_Type *r = bound_record(object);
    if (!r || !device_variable_valid(*r) || r->variable.container != current_simulation_model())
        return kNoIndex;
    return r->variable.index;
}

bool track_region(const Rect &area, RgnHandle region, void (*draw)(SInt16, bool), SInt16 object)
{
    // Starts as inside, so callers must come here only for a press already on the button.
    bool inside = true;
    draw(object, true);
    while (StillDown()) {
        Point p;
        GetMouse(&p);
        // A region, when given, decides alone; the rectangle serves only when there is none.
        const bool now = region ? PtInRgn(p, region) : PtInRect(p, &area);
        if (now != inside) {
            inside = now;
            draw(object, inside);
        }
        // Waits one tick per turn so that the loop does not spin at full speed.
        Delay(1, nullptr);
    }
    draw(object, false);
    return inside;
}

UInt32 colour_of(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    return UInt32(o ? o->colour_index : 1);
}

void draw_info_button(SInt16 object, bool pressed)
{
    GrafPtr port = diagram_port();
    if (!port)
        return;
    Port_Keeper keep;
    SetPort(port);
    draw_info_button_face(device_info_button_rect(object), pressed, colour_of(object));
}

void draw_goto_button(SInt16 object, bool pressed)
{
    GrafPtr port = diagram_port();
    if (!port)
        return;
    Port_Keeper keep;
    SetPort(port);
    draw_goto_button_face(device_goto_box_rect(object), pressed, colour_of(object));
}

} // namespace

bool device_has_info_text(SInt16 object)
{
    const SInt16 entity = bound_entity_of(object);
    return entity >= 0 && !attached_text(entity).empty();
}

Rect device_info_button_rect(SInt16 object)
{
    return object_kind(object) == 'Z' ? flash_info_button_rect(object) : info_button_rect(object);
}

Rect device_goto_box_rect(SInt16 object)
{
    return object_kind(object) == 'Z' ? flash_value_box_rect(object) : value_box_rect(object);
}

RgnHandle device_goto_button_region(SInt16 object)
{
    const Rect box = device_goto_box_rect(object);
    // The corner, size and last argument must stay equal to those in draw_goto_button_face, or
    // clicks would not match the triangle drawn.
    return bevel_triangle_region(Point{box.top, box.left}, SInt16(scale_length(8)), 2);
}

void draw_info_button_face(const Rect &r, bool pressed, UInt32 colour)
{
    GrafPtr port = current_port();
    const SInt16 size = port ? port->txSize : 0;
    draw_bevel_rect(port, r, pressed, colour);
    set_fore_colour_index(1);
    // The size follows the scale but stops at 127: a scaled length of 18 is used as it is, one of
    // 200 becomes 127.
    TextSize(SInt16(std::min<SInt32>(scale_length(9), 127)));
    // When pressed, the mark moves one pixel right and one down, following the bevel.
    MoveTo(SInt16(r.left + (pressed ? 5 : 4)), SInt16(r.bottom - (pressed ? 3 : 4)));
    DrawText("?", 0, 1);
    TextSize(size);
}

void draw_goto_button_face(const Rect &box, bool pressed, UInt32 colour)
{
    draw_bevel_shape(current_port(), Point{box.top, box.left}, SInt16(scale_length(8)), pressed, colour, 2);
}

void track_device_info_button(SInt16 object)
{
    if (!track_region(device_info_button_rect(object), nullptr, draw_info_button, object))
        return;
    const SInt16 entity = bound_entity_of(object);
    if (entity < 0)
        return;
    begin_modal();
    device_info_dialog(entity);
    end_modal();
}

SInt16 device_info_dialog(SInt16 entity)
{
    char name[256] = "";
    svc_entity_display_name(entity, name, sizeof name);
    show_documentation_dialog(name, attached_text(entity), entity_small_icon(entity));
    return 1;
}

void track_device_goto_button(SInt16 object)
{
    // A slider of a group is locked with its master.
    Slider_Type *r = bound_record(object);
    // A master is used only if it lies in the current drawing, because the lock test takes a bare
    // index. Otherwise the object's own lock counts.
    const SInt16 lock = r && object_kind(object) == 'J' && object_ref_valid(master(*r)) &&
                                master(*r).container == current_drawing_model()
                            ? master(*r).index
                            : object;
    if (object_is_locked(lock))
        return;
    RgnHandle triangle = device_goto_button_region(object);
    const bool released_inside = track_region(device_goto_box_rect(object), triangle, draw_goto_button, object);
    if (triangle)
        DisposeRgn(triangle);
    if (!released_inside)
        return;
    // The record is fetched again, since the pointer taken before tracking may no longer hold. The
    // variable and the lock are tested afresh for the same reason.
    r = bound_record(object);
    if (!r || !device_variable_valid(*r) || object_is_locked(lock))
        return;
    const Model_Index place = entity_to_object_ref(r->variable);
    // A variable without a valid object in a drawing leaves the view where it is.
    if (object_ref_valid(place))
        goto_object_location(static_cast<Drawing_Handle>(place.container), place.index);
}
