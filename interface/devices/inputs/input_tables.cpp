// List input devices and graphical input devices join the diagram, the run and the menus.
#include "interface/devices/inputs/input_tables.h"

#include "diagram/drawing/interface_drawers.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/handler_chain.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/objects/device_geometry.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/tools.h"
#include "dialogs/graphical/gf_page.h"
#include "engine/kernel/evaluate.h"
#include "interface/devices/common/device_records.h"
#include "interface/devices/inputs/graphical_inputs.h"
#include "interface/devices/inputs/list_input_faces.h"
#include "interface/devices/inputs/list_inputs.h"
#include "interface/devices/indicators/numeric_display_dialog.h"
#include "shell/program/neighbour_hooks.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"

namespace {

// Plugs list input devices (kind 'L') and graphical input devices (kind 'G') into the program's
// hook tables for clicks, keys, settings, record defaults, frames, drawing, tools and evaluation.
// A single install function fills the tables, by plain assignment or through chain_handler, which
// is also given a variable for the handler that held the place before. The local handlers look at
// the object's kind first, answer for the kinds they know and pass the rest to that earlier
// handler. Where there is no earlier handler they return a neutral result such as false or an
// empty rectangle.
constexpr SInt16 kGraphicalInputTool = 20, kListInputTool = 26;

bool (*g_previous_click)(SInt16, Point, const EventRecord *) = nullptr;
bool (*g_previous_key)(SInt16, const EventRecord *) = nullptr;
bool (*g_previous_open)(SInt16) = nullptr;
void (*g_previous_init)(SInt16) = nullptr;
Rect (*g_previous_frame)(SInt16, SInt16, SInt16) = nullptr;

bool kind_click(SInt16 object, Point where, const EventRecord *event)
{
    switch (object_kind(object)) {
    case 'L':
        // The typing may be open in another list device, and then it ends before this one sees the
        // click. Typing in this same device stays open, and lid_mouse_down gets the click with the
        // edit still running.
        if (!lid_value_editing(object) && lid_edit_text())
            end_lid_value_edit();
        return lid_mouse_down(object, where, event);
    case 'G': return gf_input_click(object, where);
    default:
        if (lid_edit_text())
            end_lid_value_edit(); // a click elsewhere ends the typing into a row
        return g_previous_click && g_previous_click(object, where, event);
    }
}

bool type_into_active(SInt16 object, const EventRecord *event)
{
    // An 'L' object takes keys only while one of its own rows is being edited; otherwise the key
    // goes on to the earlier handler, as for other kinds.
    if (object_kind(object) == 'L' && lid_value_editing(object))
        return lid_key(object, event);
    return g_previous_key && g_previous_key(object, event);
}

bool open_settings(SInt16 object)
{
    // For 'G' and 'R' the answer is false whatever their dialog did, and the earlier handler is
    // not asked.
    if (object_kind(object) == 'G') {
        open_gf_input(object);
        return false;
    }
    if (object_kind(object) == 'R') {
        numeric_display_dialog(object);
        return false;
    }
    return g_previous_open && g_previous_open(object);
}

void init_record(SInt16 object)
{
    if (object_kind(object) == 'L')
        init_lid_record(object);
    else if (g_previous_init)
        g_previous_init(object);
}

Rect frame_rect(SInt16 object, SInt16 width, SInt16 height)
{
    // The width and height passed in are ignored for a 'G' device, whose frame comes from the
    // object alone.
    if (object_kind(object) == 'G')
        return gf_input_rect(object);
    return g_previous_frame ? g_previous_frame(object, width, height) : Rect{0, 0, 0, 0};
}

} // namespace

void install_list_and_graphical_inputs()
{
    Device_Services &devices = device_services();
    // Callers hand over model and entity index apart while the list functions take one reference,
    // so the adapters join the pair with make_ref.
    devices.lid_row_of_entity = [](Drawing_Handle d, SInt16 object, Simulation_Handle model, SInt16 entity) {
        return SInt32(lid_row_of_variable(d, object, make_ref(model, entity)));
    };
    devices.lid_linked_entity_ref = lid_focus_variable;
    devices.lid_drives_entity = [](Drawing_Handle d, SInt16 object, Simulation_Handle model, SInt16 entity) {
        return lid_drives_variable(d, object, make_ref(model, entity));
    };
    devices.lid_value_at = lid_value_for_run;
    chain_handler(devices.init_device_record, init_record, g_previous_init);
    presentation_services().gf_input_entity_ref = gf_input_entity_ref;
    evaluator_services().device_graphical_function = device_graphical_function;
    tool_seams().end_device_editing = end_lid_value_edit; // the typing into a row ends
    // This hook starts from a variable, not an object: the variable's device_ref names the drawing
    // and the object there. An unlinked variable gives null, and so does one linked to an object
    // that is not a 'G' device.
    gf_page_seams().gf_input_info_in = [](SInt16 entity) -> Handle {
        Entity_Handle e = entity_at(entity);
        if (!e || !(*e)->device_ref.container)
            return nullptr;
        return gf_input_info_in(static_cast<Drawing_Handle>((*e)->device_ref.container), (*e)->device_ref.index);
    };

    Frame_Seams &frames = frame_seams();
    frames.list_input_resize_limit = [](SInt16 object, const Rect &next, const Rect &previous) {
        // limit_lid_frame changes the rectangle in place, so it works on a copy of the proposed
        // frame.
        Rect r = next;
        limit_lid_frame(object, &r, previous);
        return r;
    };
    frames.list_input_resized = [](SInt16 object, const Rect &frame) { resize_lid_divider(object, frame); };

    Device_Hooks &hooks = device_hooks();
    // This form of the hook has no result, so lid_key's answer is dropped; type_into_active is the
    // route that reports whether the key was taken.
    hooks.lid_key = [](SInt16 object, const EventRecord *event) { lid_key(object, event); };
    hooks.place_scroll_bars = place_scroll_bars;
    hooks.hilite_lid_controls = hilite_lid_and_tblock_controls;

    Interface_Drawers &drawers = interface_drawers();
    drawers.list_input = draw_lid;
    drawers.graphical_input = draw_gf_input;

    Editing_Seams &seams = editing_seams();
    seams.tool_handler[kListInputTool] = [](SInt16, Point where, const EventRecord *, bool) {
        // Object 0 counts as placed; only a negative index means that no device was made.
        return place_new_lid(where) >= 0;
    };
    seams.tool_handler[kGraphicalInputTool] = [](SInt16, Point where, const EventRecord *, bool) {
        return place_new_gf_input(where) >= 0;
    };
    chain_handler(seams.kind_click, kind_click, g_previous_click);
    chain_handler(seams.type_into_active, type_into_active, g_previous_key);
    chain_handler(seams.open_device_settings, open_settings, g_previous_open);
    Device_Geometry_Hooks &geometry = device_geometry();
    chain_handler(geometry.device_frame_rect, frame_rect, g_previous_frame);
}
