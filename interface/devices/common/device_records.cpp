// Input device records: defaults, accessors, binding and Restore.
#include "interface/devices/common/device_records.h"

#include "diagram/drawing/diagram_update.h"
#include "diagram/drawing/value_display.h"
#include "engine/kernel/step.h"
#include "diagram/objects/object_table.h"
#include "dialogs/kit/dialog_kit.h"
#include "interface/devices/common/device_values.h"
#include "interface/devices/common/device_links.h"
#include "interface/devices/indicators/flash_indicators.h"
#include "interface/devices/sliders/slider_groups.h"
#include "interface/devices/switches/switches.h"
#include "shell/presentation/presentation_hooks.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"

#include <algorithm>

namespace {

// Checks the size before the cast, so a short record answers null instead of being read past its
// end. The kind is not looked at; callers that care test it themselves.
Slider_Type *record_of(Object_Handle o)
{
    if (!o || !(*o)->kind_record || GetHandleSize((*o)->kind_record) < Size(sizeof(Slider_Type)))
        return nullptr;
    return reinterpret_cast<Slider_Type *>(*(*o)->kind_record);
}

// A switch is not included here, so device_record answers null for 'W' while device_record_in does
// return its record.
bool is_device_kind(UInt8 kind) { return kind == 'J' || kind == '@'; }

// Mode 1 starts at 1.0 and mode 2 at the run's dt, or 1.0 when there are no run specs; other modes
// have no pulse. With a dt of 0.25, mode 2 gives 0.25.
double pulse_start(const Slider_Type &r)
{
    const Run_Specs *specs = current_run_specs();
    switch (r.value_40) {
    case 1: return 1.0;
    case 2: return specs ? specs->dt : 1.0;
    default: return kNoPulse;
    }
}

} // namespace

// --- Creating and freeing ---

void slider_defaults(Slider_Type *r)
{
    if (!r)
        return;
    // lists_links is an input here, not reset with the rest: it must be set beforehand, because it
    // makes home_value start at 1.0 instead of 0.
    const bool listed = lists_links(*r) != 0;
    min_value(*r) = 0;
    max_value(*r) = 1.0;
    device_value(*r) = 0;
    home_value(*r) = listed ? 1.0 : 0;
    pulse_left(*r) = 0;
    pulse_mode(*r) = 0;
    aux_code(*r) = -1;
    position(*r) = 0;
    user_changed(*r) = 0;
    bound_variable(*r) = ref_none();
    active(*r) = 1;
    step_digits(*r) = 1;
    display_exponent(*r) = 0;
    display_decimals(*r) = 0;
    disabled(*r) = 0;
    group_mark(*r) = 0;
    show_range(*r) = 1;
    base_value(*r) = 1.0;
    // The pointers are overwritten, not freed, so a record that already owns a log or a jump place
    // must release them before coming here.
    change_log(*r) = nullptr;
    r->log_page = nullptr;
    jump_place(*r) = nullptr;
    holder(*r) = ref_none();
    master(*r) = ref_none();
}

void init_slider_info(Slider_Type *record, SInt16 owner)
{
    slider_defaults(record);
    set_value_field_shown(owner, true);
}

void init_object_device_record(SInt16 object)
{
    diagram_struct *o = object_record(object);
    // Switches have defaults of their own, so they branch off before the slider test, which would
    // turn them away.
    if (o && o->kind == 'W') {
        init_switch_info(object);
        return;
    }
    if (!o || !is_device_kind(o->kind) || !o->kind_record || GetHandleSize(o->kind_record) < Size(sizeof(Slider_Type)))
        return;
    init_slider_info(reinterpret_cast<Slider_Type *>(*o->kind_record), object);
}

DialogPtr open_device_dialog(Kit_Dialog *kit, SInt16 dialog_id, const Kit_User_Item *items, size_t count,
                             SInt16 object, Handle *copy)
{
    // The modal state begins before the dialog opens and is ended here on every failure. On
    // success it stays in force, and ending it falls to the caller, along with closing the dialog
    // and the copy in *copy.
    shell_services().begin_modal();
    DialogPtr d = open_kit_dialog(kit, dialog_id, items, count);
    if (d)
        *copy = copy_device_record_for_dialog(interface_object_record(current_drawing_model(), object), object);
    // A dialog without a record to edit is of no use, so a failed copy closes it again and joins
    // the failure path below.
    if (d && !*copy) {
        close_kit_dialog(kit);
        d = nullptr;
    }
    if (!d) {
        shell_services().end_modal();
        return nullptr;
    }
    // The object's index travels with the window, so code that is handed just the dialog can find
    // its object again.
    SetWRefCon(d, SInt32(object));
    return d;
}

Handle copy_device_record_for_dialog(Handle record, SInt16 object)
{
    if (record) {
        Handle copy = record;
        // HandToHand replaces the handle variable with a new block of the same contents, so the
        // object's own record is untouched while the dialog edits. Out of memory gives null, which
        // open_device_dialog treats as failure.
        return HandToHand(&copy) == noErr ? copy : nullptr;
    }
    if (object_kind(object) == 'Z') {
        // A new indicator's defaults, with no code shown.
        Handle h = NewHandleClear(Size(sizeof(Slider_Type)));
        if (h) {
            flash_record_defaults(reinterpret_cast<Slider_Type *>(*h), object);
            active(*reinterpret_cast<Slider_Type *>(*h)) = 0;
        }
        return h;
    }
    // An object without a record gets a fresh one for the kinds 'Z' and 'R'; any other kind gives
    // null, and its dialog does not open.
    return object_kind(object) == 'R' ? new_value_display_record(object) : nullptr;
}

// --- Queries ---

Slider_Type *device_record(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o || !is_device_kind(o->kind))
        return nullptr;
    return record_of(drawing_object_handle(current_drawing_model(), object));
}

Slider_Type *device_record_in(Drawing_Handle drawing, SInt16 object)
{
    // The kind is not tested, so the caller must know that the object's record is a Slider_Type.
    return drawing ? record_of(drawing_object_handle(drawing, object)) : nullptr;
}

bool slider_active_in(Drawing_Handle drawing, SInt16 object)
{
    const Slider_Type *r = device_record_in(drawing, object);
    return r && r->bytes_56[0] != 0;
}

Model_Index slider_entity_ref(Handle slider_record)
{
    if (!slider_record || GetHandleSize(slider_record) < Size(sizeof(Slider_Type)))
        return ref_none();
    return reinterpret_cast<Slider_Type *>(*slider_record)->variable;
}

bool device_has_master(SInt16 object)
{
    Slider_Type *r = device_record(object);
    return r && object_ref_valid(master(*r));
}

bool device_lists_links(SInt16 object)
{
    Slider_Type *r = device_record(object);
    return r && lists_links(*r) != 0;
}

// A slider keeps whether it hides its value field in the object's serial word, which only
// containers and frames number; the face word is the label-hidden word of devices.
bool value_field_shown(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    return !o || o->serial == 0;
}

void set_value_field_shown(SInt16 object, bool shown)
{
    if (diagram_struct *o = object_record(object))
        o->serial = shown ? 0 : 1;
}

entity_struct *device_entity(const Slider_Type &r)
{
    auto model = static_cast<Simulation_Handle>(r.variable.container);
    // A binding can outlive its variable, so the slot is checked before use. The answer points
    // into the entity's handle and should not be kept across calls that may change the model.
    if (!model || r.variable.index < 0 || !entity_slot_used(model, r.variable.index))
        return nullptr;
    Entity_Handle e = model_entity_handle(model, r.variable.index);
    return e ? *e : nullptr;
}

bool device_variable_valid(const Slider_Type &r) { return device_entity(r) != nullptr; }

bool device_variable_is_stock(const Slider_Type &r)
{
    const entity_struct *e = device_entity(r);
    return e && is_stock_kind(e->kind);
}

bool device_variable_constant(const Slider_Type &r)
{
    const entity_struct *e = device_entity(r);
    if (!e)
        return false;
    // For an arrayed variable, constant elements are enough, even when the entity's own equation
    // is not constant.
    return svc_is_constant_equation(e->tokens, e->token_count) ||
           (e->array_kind == kArrayedEntity && svc_array_all_constant(r.variable.index));
}

bool kind_refuses_device_link(UInt8 kind, SInt16 entity)
{
    switch (kind) {
    case 'q':
    case 'l': {
        Entity_Handle e = entity_at(entity);
        if (!e)
            return true;
        // These two kinds can take a device while they are constant, either in their own equation
        // or across the array. A missing entity is refused.
        return !svc_is_constant_equation((*e)->tokens, (*e)->token_count) && !svc_array_all_constant(entity);
    }
    case 'A': case 'S': case 'r': case 'm': case 'k': case 'o': case 'u': case 'y':
        return true;
    default:
        return false;
    }
}

// --- Binding ---

bool bind_device(SInt16 object, SInt16 entity)
{
    // The checks finish before anything is written, so a refused binding leaves the device and its
    // old variable as they were.
    Slider_Type *r = device_record(object);
    Simulation_Handle model = current_simulation_model();
    Entity_Handle e = model ? model_entity_handle(model, entity) : nullptr;
    if (!r || !e || kind_refuses_device_link((*e)->kind, entity))
        return false;
    bound_variable(*r) = make_ref(model, entity);
    active(*r) = 1;
    Presentation_Support_Hooks &links = presentation_support_hooks();
    if (links.add_entity_object_link) {
        // The same pair is removed before it is added, so binding a device again to its variable
        // does not leave a second entry.
        if (links.remove_entity_object_link)
            links.remove_entity_object_link(entity, object);
        links.add_entity_object_link(entity, object);
    } else {
        set_entity_interface_link(model, entity, current_drawing_model(), object);
    }
    // This must follow the binding, since it reads the value of the newly bound variable into the
    // device and places the thumb or knob from it.
    restore_device_value(object);
    inval_object(object);
    rebuild_run_plan_before_next_step(); // a running plan starts asking for the device's value
    return true;
}

namespace {
// Several devices may be bound to one variable, so the loop runs through the whole drawing and
// does not stop at a match. It touches sliders and knobs only; user_changed is cleared because
// there is no longer a variable to restore to.
void unbind_in(Drawing_Handle drawing, Simulation_Handle model, SInt16 entity)
{
    for (SInt16 i = first_object_index(drawing); i >= 0 && i < object_index_end(drawing);
         i = next_object_index(drawing, i)) {
        Object_Handle o = drawing_object_handle(drawing, i);
        Slider_Type *r = o && is_device_kind((*o)->kind) ? record_of(o) : nullptr;
        if (r && r->variable.container == model && r->variable.index == entity) {
            bound_variable(*r) = ref_none();
            user_changed(*r) = 0;
        }
    }
}
} // namespace

void unbind_devices_of(SInt16 entity)
{
    Simulation_Handle model = current_simulation_model();
    Model_Handle owner = current_parts().model;
    if (!model)
        return;
    if (owner) {
        unbind_in(model_layer_drawing(owner), model, entity);
        unbind_in(process_layer_drawing(owner), model, entity);
    }
    // The current drawing is scanned only if it is neither of the two layers already done. Without
    // an owning model it is the one drawing scanned.
    if (Drawing_Handle d = current_drawing_model(); !owner || (d != model_layer_drawing(owner) && d != process_layer_drawing(owner)))
        unbind_in(d, model, entity);
    if (story_services().remove_entity_object_link && current_parts().act)
        story_services().remove_entity_object_link(current_parts().act, entity);
    // The entity's side goes last: its reference and device value are cleared, so neither side
    // still names the other.
    if (Entity_Handle e = model_entity_handle(model, entity)) {
        (*e)->device_ref = ref_none();
        (*e)->device_value = 0;
    }
    svc_inval_diagram_window();
}

// --- Restore ---

void restore_device_value(SInt16 object)
{
    Slider_Type *r = device_record(object);
    if (!r)
        return;
    note_device_change();
    const bool knob = object_kind(object) == '@';
    // A member slider is not restored alone, since its value is one share of the group; the master
    // restores them together. The master must be in the current drawing, because
    // restore_slider_group gets just an index.
    if (!knob && object_ref_valid(master(*r)) && master(*r).container == current_drawing_model() &&
        device_record(master(*r).index)) {
        restore_slider_group(master(*r).index);
        return;
    }
    if (!knob && lists_links(*r) && device_link_count_in(current_drawing_model(), object) > 0) {
        restore_slider_group(object);
        return;
    }
    // The value is taken from the variable and rounded to the device's steps. The pulse is set up
    // again only for a constant variable, and not for a slider that belongs to a master.
    if (device_variable_valid(*r)) {
        const double own = entity_current_value(static_cast<Simulation_Handle>(r->variable.container), r->variable.index);
        device_value(*r) = round_device_value(*r, own, nullptr, 0);
        inval_object(object);
        if ((knob || !object_ref_valid(master(*r))) && device_variable_constant(*r))
            pulse_left(*r) = pulse_start(*r);
    }
    if (!lists_links(*r) && !object_ref_valid(master(*r))) {
        // std::clamp needs its lower bound not to exceed the upper one, so the lower bound is the
        // smaller of the two ends. With a minimum of 10 and a maximum of 5, both bounds are 5 and
        // a value of 7 becomes 5.
        device_value(*r) = std::clamp(device_value(*r), std::min(min_value(*r), max_value(*r)), max_value(*r));
        update_display_scale(r);
    }
    // The position is worked out from the value after rounding and clamping; done earlier, the
    // thumb or knob could stand at a value the device no longer has.
    position(*r) = knob ? knob_angle_for(*r, device_value(*r)) : thumb_position_for(*r, device_value(*r));
    if (object_ref_valid(master(*r)) && pulse_mode(*r) != 0)
        home_value(*r) = std::clamp(home_value(*r), std::min(min_value(*r), max_value(*r)), max_value(*r));
    // Marks the device as restored, so restore_devices_of_drawing passes it over until the mark is
    // set again.
    user_changed(*r) = 0;
    if (presentation_services().adjust_restore_menu)
        presentation_services().adjust_restore_menu();
}

bool restore_devices_of_drawing(Drawing_Handle drawing, UInt8 kind, bool probe)
{
    if (!drawing)
        return false;
    bool found = false;
    for (SInt16 i = first_object_index(drawing); i >= 0 && i < object_index_end(drawing);
         i = next_object_index(drawing, i)) {
        Object_Handle o = drawing_object_handle(drawing, i);
        if (!o || (*o)->kind != kind)
            continue;
        Slider_Type *r = record_of(o);
        // Members are skipped because restoring goes through their master. Devices that the user
        // has not changed, or that are not active, have nothing to restore.
        if (!r || object_ref_valid(master(*r)) || user_changed(*r) == 0 || !active(*r))
            continue;
        found = true;
        // A probe only asks whether there is something to restore, so the first hit settles it and
        // nothing is altered.
        if (probe)
            break;
        // restore_device_value works on the current drawing, so this one is pushed for each device
        // and popped at once. `found` stays true even when the push fails.
        if (push_drawing_model(drawing)) {
            restore_device_value(i);
            pop_drawing_model();
        }
    }
    return found;
}
