/*
 * Fills the service, hook and seam tables through which the store, the engine, the diagram and the
 * dialogs reach the sliders, knobs, switches, flash indicators and input devices. install_devices
 * does the filling; the functions before it are the entries that must first choose a path by the
 * object's kind byte, or that do some work around a call. Most entries are assigned outright. The
 * click, typing and zoom entries are chained instead: the handler that stood there is kept in a
 * g_previous pointer, and it gets the clicks and keys that the ones here do not claim and the zoom
 * change after them.
 */
#include "interface/devices/common/devices_start.h"

#include "diagram/drawing/interface_drawers.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/handler_chain.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/objects/device_geometry.h"
#include "diagram/objects/object_table.h"
#include "dialogs/definition/definition_hooks.h"
#include "dialogs/graphical/gf_page.h"
#include "dialogs/kit/dialog_entries.h"
#include "engine/kernel/evaluate.h"
#include "diagram/clipboard/clipboard_stream.h"
#include "diagram/frames/frame_seams.h"
#include "interface/devices/sliders/change_logs.h"
#include "interface/devices/common/device_links.h"
#include "interface/devices/indicators/flash_dialog.h"
#include "interface/devices/indicators/flash_indicators.h"
#include "interface/devices/sliders/slider_groups.h"
#include "interface/devices/switches/switch_dialog.h"
#include "interface/devices/switches/switch_faces.h"
#include "interface/devices/switches/switches.h"
#include "interface/devices/sliders/device_faces.h"
#include "interface/devices/sliders/device_tracking.h"
#include "interface/devices/common/device_values.h"
#include "interface/devices/inputs/input_tables.h"
#include "interface/devices/inputs/link_dialog.h"
#include "interface/devices/inputs/list_device_dialog.h"
#include "interface/devices/common/restore_probes.h"
#include "interface/devices/sliders/slider_dialog.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/program/neighbour_hooks.h"
#include "store/interface/interface_services.h"
#include "store/model/services.h"

namespace {

// These numbers are the slots of the editing seams' tool_handler table that install_devices fills.
constexpr SInt16 kKnobTool = 12, kSliderTool = 29, kSwitchTool = 22;

// The handlers found in the chained slots. A null pointer means that nothing stood there before,
// so every use tests it first.
bool (*g_previous_click)(SInt16, Point, const EventRecord *) = nullptr;
bool (*g_previous_key)(SInt16, const EventRecord *) = nullptr;
void (*g_previous_zoom)(SInt16, SInt16) = nullptr;

// True for sliders ('J') and knobs ('@') only, the two kinds that share device_click_one and
// slider_key. Switches ('W') and flash indicators ('Z') are routed before this test is reached.
bool device_kind(SInt16 object)
{
    const UInt8 kind = object_kind(object);
    return kind == 'J' || kind == '@';
}

// Sends a click to the handler of the object's kind. The two group tests must stand before the
// device_kind test, which is true for each 'J' object and would otherwise treat a group's sliders
// as single ones.
bool kind_click(SInt16 object, Point where, const EventRecord *event)
{
    // The object being typed into is spared, so a click on that same device goes on to its own
    // handling with the edit still open.
    if (device_edit_text() && !device_value_editing(object))
        end_device_value_edit(); // a click elsewhere ends the typing into a value field
    if (object_kind(object) == 'W')
        return switch_click(object, where);
    if (object_kind(object) == 'Z')
        return flash_indicator_click(object, where);
    // A slider that lists links is the master of a group, and the click is worked out over the
    // whole group instead of over one face.
    if (object_kind(object) == 'J' && device_lists_links(object))
        return group_click(object, where, event);
    // A member is tracked like a single slider, and the group is then rebalanced around its new
    // value. The answer is kept aside because the rebalancing has to come after the tracking,
    // whether or not the click was used.
    if (object_kind(object) == 'J' && device_has_master(object)) {
        const bool used = device_click_one(object, where, event);
        rebalance_group(current_drawing_model(), object);
        return used;
    }
    if (device_kind(object))
        return device_click_one(object, where, event);
    return g_previous_click && g_previous_click(object, where, event);
}

// A click during a run: a slider's thumb or field, else a switch under the click.
bool click_while_running(const EventRecord *event)
{
    // This gets the event even when it is null; the test below protects only the read of the
    // event's position.
    if (device_click_while_running(event))
        return true;
    if (!event)
        return false;
    // A copy is converted, because GlobalToLocal changes the point in place and the event must
    // keep its global position.
    Point local = event->where;
    GlobalToLocal(&local);
    // The slots are walked from the last to the first, so where two switch frames overlap the one
    // in the higher slot takes the click.
    for (SInt16 i = SInt16(object_slot_end() - 1); i >= 0; --i) {
        // A switch that has a link is passed over, and the search goes on to the slots below it.
        if (object_kind(i) != 'W' || device_has_link(i))
            continue;
        Rect frame = switch_window_frame(i);
        if (PtInRect(local, &frame))
            return switch_click(i, local);
    }
    return false;
}

// The body of a slider: a group master's spans its members and totals.
Rect device_body_rect(SInt16 object, SInt16 width, SInt16 height)
{
    // Both the mark of a master and an actual list of links are needed for the group frame, which
    // ignores the given width and height. Without either, the slider gets the ordinary face of
    // that size.
    if (object_kind(object) == 'J' && device_lists_links(object) && device_links(object))
        return group_frame(object);
    return device_face_rect(object, width, height);
}

// Only a device whose value field is open takes the key. When slider_key turns the key down the
// answer is false at once and the previous handler is not asked; that one gets the keys of the
// other objects and of devices with no open field.
bool type_into_active(SInt16 object, const EventRecord *event)
{
    if (device_kind(object) && device_value_editing(object)) {
        if (!slider_key(object, event))
            return false;
        // This follows every key the field takes, not just the one that ends the typing.
        if (object_kind(object) == 'J' && device_has_master(object))
            rebalance_group(current_drawing_model(), object); // a typed share lowers the others
        return true;
    }
    return g_previous_key && g_previous_key(object, event);
}

// Flash indicators: a new 'Z' takes the indicator defaults; the other kinds keep theirs.
void init_record(SInt16 object)
{
    if (object_kind(object) == 'Z')
        new_flash_record(object);
    else
        init_object_device_record(object);
}

// A variable going away unbinds the sliders, knobs and switches, and resets flash indicators.
void drop_entity_links(SInt16 entity)
{
    unbind_flash_indicators(entity);
    unbind_devices_of(entity);
}

// The settings dialogs by kind: switches, flash indicators and list input devices here, sliders and knobs in their
// own module.
bool open_settings(SInt16 object)
{
    if (object_kind(object) == 'W')
        return !switch_dialog(object);
    // flash_dialog answers true when its settings were accepted, so this path answers false after
    // OK, and true after Cancel or when the dialog could not open.
    if (object_kind(object) == 'Z')
        return !flash_dialog(object);
    if (object_kind(object) == 'L')
        return !list_device_dialog(object);
    return open_device_settings(object);
}

void install_flash_indicators()
{
    device_services().unlink_flash_from_switch = unbind_flash_switch;
    device_geometry().flash_bounds = flash_bounds;
    interface_drawers().flash_indicator = draw_flash_indicator;
    // place_flash_indicator answers the number of the new object, negative when none was placed;
    // the seam wants that as true or false.
    editing_seams().tool_handler[kFlashTool] = [](SInt16, Point where, const EventRecord *, bool) {
        return place_flash_indicator(where) >= 0;
    };
}

// An object brought back by undoing its deletion drives its variable again in the current Act.
// The undo restores objects of the current drawing only, which is what the Act's link names.
void relink_restored_device(Drawing_Handle drawing, SInt16 entity, SInt16 object)
{
    // The hook may be absent, and then no link is made. A null drawing counts as the current one.
    const Presentation_Support_Hooks &links = presentation_support_hooks();
    if (links.add_entity_object_link && (!drawing || drawing == current_drawing_model()))
        links.add_entity_object_link(entity, object);
}

// The thumb's travel is measured in window pixels: with lengths doubled it is 216 - 16 = 200
// instead of 108 - 8 = 100, so offsets from the old zoom no longer fit their values. Sliders and
// knobs are redone before the previous handler runs, which therefore finds them already at the new
// zoom.
void zoom_changed(SInt16 old_zoom, SInt16 new_zoom)
{
    relayout_sliders();
    recompute_knob_angles();
    if (g_previous_zoom)
        g_previous_zoom(old_zoom, new_zoom);
}

} // namespace

void install_devices()
{
    interface_stream_services().slider_defaults = slider_defaults;

    Device_Services &devices = device_services();
    devices.slider_active_in = slider_active_in;
    devices.slider_value_in = slider_value_in;
    devices.slider_entity_ref = slider_entity_ref;
    devices.collect_sliders = collect_sliders;
    devices.reset_slider_change_counts = reset_change_logs;
    devices.rewind_limited_sliders = rewind_slider_list;
    devices.record_limited_slider_values = snapshot_slider_values;
    devices.drop_limited_sliders = dispose_slider_list;
    devices.init_device_record = init_record;
    devices.unlink_device = delete_group_members;
    devices.linked_device_of = linked_device_of;
    devices.switch_active_in = switch_active_in;
    devices.switch_value_in = switch_value;
    devices.switch_style = switch_style;
    devices.switch_label_rect = switch_label_rect;
    devices.switch_lever_rect = switch_lever_rect;
    devices.set_sector_switch_state = set_sector_switch_state;

    Frame_Seams &frames = frame_seams();
    frames.update_entity_device_state = [](SInt16 entity, bool redraw, bool force) {
        recompute_entity_device_state(entity, redraw, force);
    };
    // Answers false and leaves both outputs untouched when the object has no switch record. The
    // index in *linked is not checked for validity here.
    frames.switch_info = [](SInt16 object, SInt16 *style, SInt16 *linked) {
        Slider_Type *r = switch_fields(object);
        if (!r)
            return false;
        *style = switch_style_code(*r);
        *linked = bound_variable(*r).index;
        return true;
    };

    Clipboard_Seams &clipboard = clipboard_seams();
    clipboard.device_has_link = device_has_link;
    clipboard.empty_device_links = clear_device_links;
    clipboard.switch_leave_group = ungroup_pasted_switch;
    clipboard.add_entity_object_link = relink_restored_device;
    presentation_services().slider_change_limit_place = next_fired_change_log;

    Evaluator_Services &evaluator = evaluator_services();
    // device_steady tells how long the answers of the other two may be kept, so the three entries
    // have to come from the same module and be set together.
    evaluator.device_drives = device_drives_entity;
    evaluator.device_value = driving_device_value;
    evaluator.device_steady = device_answer_steady;

    device_geometry().device_frame_rect = device_body_rect;
    device_geometry().value_field_rect = value_text_rect;
    Device_Hooks &hooks = device_hooks();
    // This hook returns nothing, so slider_key's answer is dropped here; type_into_active is the
    // entry that uses it.
    hooks.slider_key = [](SInt16 object, const EventRecord *event) { slider_key(object, event); };
    hooks.device_click = click_while_running;
    hooks.update_all_device_states = update_all_device_states;
    // The current drawing is looked up when the hook runs, not when it is installed.
    hooks.refresh_sensitivity_switches = [] { refresh_sensitivity_switches(current_drawing_model()); };
    // A button's controlled converter is chosen in the link dialog's button mode.
    hooks.choose_button_converter = [](SInt16 object) { return gf_link_dialog(object, kLinkButtonMode); };
    // The dialogs' lists name a switch by the label it shows, in whichever layer it stands.
    dialog_entries().switch_label = [](Drawing_Handle drawing, SInt16 object) {
        // switch_label_text takes only an object number, so the scope makes the given drawing
        // current for the lookup. The returned text is built before the scope ends.
        Drawing_Scope scope(drawing);
        return switch_label_text(object);
    };
    Definition_Hooks &definitions = definition_hooks();
    definitions.drop_entity_controller_link = drop_entity_links;
    definitions.drop_varying_device_link = drop_varying_controller;
    definitions.entity_controlled_and_constant = variable_controlled_and_constant;
    Gf_Page_Seams &gf_page = gf_page_seams();
    gf_page.linked_object_kind = kind_driving_variable;
    gf_page.remove_entity_object_link = unlink_variable_controller;

    Interface_Drawers &drawers = interface_drawers();
    drawers.slider = draw_slider_with_group;
    drawers.knob = draw_knob;
    drawers.switch_device = draw_switch;
    drawers.hover_device_group = hover_device_group;
    drawers.colour_switch_members = colour_switch_members;

    Editing_Seams &seams = editing_seams();
    seams.open_device_settings = open_settings;
    seams.tool_handler[kSliderTool] = [](SInt16, Point where, const EventRecord *, bool) {
        return create_slider_at(where) >= 0;
    };
    seams.tool_handler[kSwitchTool] = [](SInt16, Point where, const EventRecord *, bool) {
        return place_switch(where) >= 0;
    };
    seams.tool_handler[kKnobTool] = [](SInt16, Point where, const EventRecord *, bool) {
        return place_knob_at(where) >= 0;
    };
    // From here the order of installing matters: a handler put in these slots earlier stays
    // reachable as the fallback, while the plain assignments above replace what they find.
    chain_handler(seams.kind_click, kind_click, g_previous_click);
    chain_handler(seams.type_into_active, type_into_active, g_previous_key);
    install_flash_indicators();
    Diagram_Window_Hooks &window = diagram_window();
    chain_handler(window.zoom_changed, zoom_changed, g_previous_zoom);

    // List input devices and graphical input devices.
    install_list_and_graphical_inputs();

    // The Restore menu's probes and the lock's answer for Preferences.
    install_restore_probes();
}
