// Switches: records, state, toggling, pulses, reset, Restore and radio groups.
#include "interface/devices/switches/switches.h"

#include "diagram/editing/editing_seams.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/step.h"
#include "engine/sensitivity/sense_allow.h"
#include "interface/buttons/button_story_hooks.h"
#include "interface/devices/common/device_links.h"
#include "interface/devices/indicators/flash_indicators.h"
#include "interface/devices/sliders/device_tracking.h"
#include "interface/devices/switches/switch_faces.h"
#include "shell/presentation/presentation_hooks.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/events/events.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/time.h"

#include <algorithm>

namespace {

constexpr UInt32 kPlaceWaitTicks = 10;
constexpr SInt16 kPressSound = 3, kReleaseSound = 4, kLeverOnSound = 5;

double dt_now()
{
    const Run_Specs *specs = current_run_specs();
    return specs ? specs->dt : 1.0;
}

bool run_stopped() { return run_state().state == kRunStopped; }

Simulation_Handle model_of(const Slider_Type &r) { return static_cast<Simulation_Handle>(r.variable.container); }

// The constant of a variable whose equation is one constant; 0 otherwise.
double constant_of(Model_Index v)
{
    // The result 0 covers three cases alike: a missing variable, an equation that is not constant
    // and a constant that is 0. group_default_variable relies on this to pass over them with one
    // test.
    auto model = static_cast<Simulation_Handle>(v.container);
    Entity_Handle e = model && v.index >= 0 ? model_entity_handle(model, v.index) : nullptr;
    if (!e || !svc_is_constant_equation((*e)->tokens, (*e)->token_count))
        return 0;
    return svc_constant_equation_value((*e)->tokens, (*e)->token_count);
}

bool entity_valid(Model_Index v)
{
    auto model = static_cast<Simulation_Handle>(v.container);
    return model && v.index >= 0 && entity_slot_used(model, v.index);
}

void update_restore_menu()
{
    if (presentation_services().adjust_restore_menu)
        presentation_services().adjust_restore_menu();
}

// The sector object of a sector switch's entity in the model layer.
void move_sector(const Slider_Type &r, bool into_run)
{
    const entity_struct *e = device_entity(r);
    if (!e || e->kind != 'g')
        return;
    Drawing_Handle layer = model_layer_drawing(current_parts().model);
    if (into_run)
        add_sector_to_run(current_sector_specs(), layer, e->object_index);
    else
        remove_sector_from_run(current_sector_specs(), layer, e->object_index);
    // A run in progress follows the new set from its next step.
    if (sector_run_on(current_sector_specs()))
        resort_running_order();
}

double pulse_start(Slider_Type &r)
{
    if (pulse_type(r) == 1.0)
        return 1.0;
    if (pulse_type(r) == 2.0)
        return dt_now();
    return kNoPulse;
}

Model_Index member_ref_of(Model_Index variable) { return device_of_variable(variable.index); }

} // namespace

// --- Records ---

Slider_Type *switch_fields_in(Drawing_Handle drawing, SInt16 object)
{
    // The kind test makes a null result mean not a switch, which the loops over objects use to
    // skip other kinds.
    Object_Handle o = drawing_object_handle(drawing, object);
    if (!o || (*o)->kind != 'W')
        return nullptr;
    return device_record_in(drawing, object);
}

Slider_Type *switch_fields(SInt16 object) { return switch_fields_in(current_drawing_model(), object); }

void init_switch_info(SInt16 object)
{
    diagram_struct *o = object_record(object);
    if (!o || o->kind != 'W')
        return;
    if (!o->kind_record || GetHandleSize(o->kind_record) < Size(sizeof(Slider_Type))) {
        if (o->kind_record)
            DisposeHandle(o->kind_record);
        o->kind_record = NewHandleClear(Size(sizeof(Slider_Type)));
    }
    Slider_Type *r = switch_fields(object);
    if (!r)
        return;
    init_slider_info(r, object);
    pulse_type(*r) = 0;
    pulse_length_base(*r) = 1.0;
    device_value(*r) = 0;
    home_value(*r) = 0;
    pulse_left(*r) = kNoPulse;
    group_flag(*r) = 0;
    switch_style_code(*r) = kLeverSwitch;
    switch_kind(*r) = kVariableSwitch;
    // Restore acts on the value 1 alone, so -1 keeps a fresh switch out of it just as 0 does.
    user_changed(*r) = -1;
    bound_variable(*r) = ref_none();
    r->bytes_56[0] = r->bytes_56[1] = r->bytes_56[2] = r->bytes_56[3] = 0;
    title_flag(*r) = 0;
    sound_flag(*r) = 1;
    // Comes last because the frame's size depends on the style and group flag set above.
    set_switch_frame(object);
}

bool is_switch_group(SInt16 object)
{
    Slider_Type *r = switch_fields(object);
    return r && group_flag(*r) != 0 && switch_style_code(*r) == kBoxSwitch;
}

bool switch_is_member(Drawing_Handle drawing, SInt16 object)
{
    Slider_Type *r = switch_fields_in(drawing, object);
    return r && group_flag(*r) == 0 && object_ref_valid(master(*r));
}

// --- State ---

bool switch_active_in(Drawing_Handle drawing, SInt16 object)
{
    // Despite the name this is true while the switch is off: that is the state in which
    // set_switch_state ties the variable to the switch and switch_value gives 0.
    Slider_Type *r = switch_fields_in(drawing, object);
    return r && off_flag(*r) == 1 && device_variable_valid(*r);
}

bool switch_on_in(Drawing_Handle drawing, SInt16 object)
{
    Slider_Type *r = switch_fields_in(drawing, object);
    return r && off_flag(*r) == 0 && device_variable_valid(*r);
}

bool switch_shows_on(Drawing_Handle drawing, SInt16 object)
{
    Slider_Type *r = switch_fields_in(drawing, object);
    if (!r)
        return false;
    if (device_variable_valid(*r))
        return off_flag(*r) == 0;
    // Without a bound variable the own flag says nothing, so a sensitivity switch shows whether
    // sensitivity runs are on.
    return switch_kind(*r) == kSensitivitySwitch && svc_sensitivity_run_on();
}

SInt16 switch_appearance(SInt16 object, bool highlight)
{
    Slider_Type *r = switch_fields(object);
    const diagram_struct *o = object_record(object);
    const bool lit = highlight || (o && o->selection_state != 0);
    const bool on = switch_shows_on(current_drawing_model(), object);
    const bool lever = r && switch_style_code(*r) == kLeverSwitch;
    // The two styles use the codes the opposite way round: an unlit box that is on gives
    // kSwitchOn, an unlit lever that is on gives kSwitchOnLit. The drawing code looks at the
    // parity of the code and not at its name.
    if (lever == lit)
        return on ? kSwitchOn : kSwitchOff;
    return on ? kSwitchOnLit : kSwitchOffLit;
}

bool bound_default_on(const Slider_Type &record)
{
    // On by default takes a constant equation with the exact value 1; a constant 0, some other
    // number or a formula starts the switch off. The validity test comes first because
    // device_entity's result is used without a null check.
    return entity_valid(record.variable) && svc_is_constant_equation(device_entity(record)->tokens, device_entity(record)->token_count) &&
           constant_of(record.variable) == 1.0;
}

// Picks the variable that is on by default: the one whose constant is 1 while the others count as
// 0. Constants 0, 1, 0 choose the second variable; 0, 0, 0 or 1, 1, 0 or 0, 2, 0 fall back to the
// first. Without linked variables the result is an empty reference.
Model_Index group_default_variable(Drawing_Handle drawing, SInt16 master_index)
{
    const SInt16 n = device_link_count_in(drawing, master_index);
    if (n == 0)
        return ref_none();
    const Model_Index first = device_link_at(drawing, master_index, 0);
    Model_Index found = ref_none();
    for (SInt16 i = 0; i < n; ++i) {
        const Model_Index v = device_link_at(drawing, master_index, i);
        if (!entity_valid(v))
            continue;
        const double k = constant_of(v);
        if (k == 0)
            continue;
        if (found.container || k != 1.0)
            return first; // a second nonzero value, or one other than 1
        found = v;
    }
    return found.container ? found : first;
}

bool switch_default_on(Drawing_Handle drawing, SInt16 object)
{
    Slider_Type *r = switch_fields_in(drawing, object);
    if (!r)
        return false;
    // A member's default depends on the whole group: it is on if its variable is the one the group
    // would choose. With constants 1, 1, 0 the second member is off by default although its own
    // constant is 1.
    if (group_flag(*r) == 0 && object_ref_valid(master(*r))) {
        const Model_Index m = master(*r);
        return ref_equal(group_default_variable(static_cast<Drawing_Handle>(m.container), m.index), bound_variable(*r));
    }
    return bound_default_on(*r);
}

// --- Changing the state ---

void set_switch_state(Drawing_Handle drawing, SInt16 object, bool on)
{
    // Applies one state to one switch: the flag, the variable's link, the sectors of the run and,
    // for a member going on, the master's holder. It does not turn off the other members;
    // toggle_switch and select_group_default see to that.
    note_device_change();
    Slider_Type *r = switch_fields_in(drawing, object);
    if (!r)
        return;
    const Model_Index v = bound_variable(*r);
    if (on) {
        off_flag(*r) = 0;
        if (entity_valid(v))
            set_entity_interface_link(model_of(*r), v.index, nullptr, kNoIndex);
        if (switch_kind(*r) == kSectorSwitch)
            move_sector(*r, true);
        // The master remembers which member is on: the title click takes its jump place from
        // there, and layout_switch_group checks it before deciding whether a new member starts on.
        if (group_flag(*r) == 0 && object_ref_valid(master(*r)))
            if (Slider_Type *m = device_record_in(static_cast<Drawing_Handle>(master(*r).container), master(*r).index))
                holder(*m) = make_ref(drawing, object);
    } else {
        off_flag(*r) = 1;
        if (entity_valid(v))
            set_entity_interface_link(model_of(*r), v.index, drawing, object);
        if (switch_kind(*r) == kSectorSwitch)
            move_sector(*r, false);
    }
    if (push_drawing_model(drawing)) {
        update_all_device_states(false);
        pop_drawing_model();
    }
    inval_switched_flash_indicators(drawing); // indicators that follow a switch show its state
}

void reset_switch_to_default(Drawing_Handle drawing, SInt16 object)
{
    Slider_Type *r = switch_fields_in(drawing, object);
    if (!r)
        return;
    // On is applied again even if the switch is on already, while off is skipped when the flag
    // says off. bind_switch sets the flag to 0 before calling, so the state gets applied in both
    // cases.
    if (switch_default_on(drawing, object))
        set_switch_state(drawing, object, true);
    else if (off_flag(*r) != 1)
        set_switch_state(drawing, object, false);
    redraw_switch(drawing, object);
}

// Brings a group back to the one member its constants choose, changing just the members whose
// state differs. With A on and B chosen, A goes off and B goes on, which also records B as the
// holder. If B is on already, the holder is still written.
void select_group_default(Drawing_Handle drawing, SInt16 master_index)
{
    const Model_Index chosen = group_default_variable(drawing, master_index);
    const SInt16 n = device_link_count_in(drawing, master_index);
    for (SInt16 i = 0; i < n; ++i) {
        const Model_Index v = device_link_at(drawing, master_index, i);
        const Model_Index member = member_ref_of(v);
        auto d = static_cast<Drawing_Handle>(member.container);
        Slider_Type *r = switch_fields_in(d, member.index);
        if (!r || !entity_valid(v))
            continue;
        const bool wanted = ref_equal(v, chosen);
        if (wanted != (off_flag(*r) == 0))
            set_switch_state(d, member.index, wanted);
        else if (wanted)
            if (Slider_Type *m = switch_fields_in(drawing, master_index))
                holder(*m) = member;
    }
    redraw_switch(drawing, master_index);
}

double switch_value(Drawing_Handle drawing, SInt16 object)
{
    Slider_Type *r = switch_fields_in(drawing, object);
    if (!r)
        return 0;
    // The value is taken before the pulse is counted down, so the evaluation that ends a pulse
    // still returns the value the switch had during it.
    const double result = switch_active_in(drawing, object) ? 0.0 : 1.0;
    double &left = pulse_left(*r);
    switch (g_run_clock.run_phase) {
    case kPhaseInitialising:
        // The first evaluation uses up part of the pulse. With a dt of 0.25 a type 1 pulse has
        // 0.75 left, so three more steps finish it; a type 2 pulse with a length base of 1.0 has 0
        // left and is over at once.
        left = pulse_type(*r) == 1.0   ? 1.0 - dt_now()
               : pulse_type(*r) == 2.0 ? std::max(pulse_length_base(*r) - 1.0, 0.0)
                                       : kNoPulse;
        // A preliminary evaluation does not end the pulse, as the reset would change the switch
        // before the real first evaluation reads it.
        if (!g_run_clock.preliminary_evaluation && left != kNoPulse && left <= 0) {
            left = kNoPulse;
            reset_switch_to_default(drawing, object);
        }
        return result;
    case kPhaseStepping:
        if (left == kNoPulse)
            return result;
        left -= dt_now();
        if (left > 0)
            return result;
        break;
    default:
        left = kNoPulse;
        return result;
    }
    // The pulse ends: the switch goes back to its default state.
    if (group_flag(*r) == 0 && object_ref_valid(master(*r))) {
        const Model_Index m = master(*r);
        // A member's pulse resets the whole group, and just when that member is on without being
        // the default; for an off member the group is left as it is.
        if (off_flag(*r) == 0 && !switch_default_on(drawing, object))
            select_group_default(static_cast<Drawing_Handle>(m.container), m.index);
    } else {
        reset_switch_to_default(drawing, object);
    }
    if ((r = switch_fields_in(drawing, object)) != nullptr) {
        pulse_left(*r) = kNoPulse;
        user_changed(*r) = 0; // back at its default, nothing is left to restore
    }
    update_restore_menu();
    return result;
}

// Sets switches the user has changed back to their defaults. With probe true it stops at the first
// one found and changes nothing, which answers whether there is anything to restore.
bool restore_switches(Drawing_Handle drawing, bool probe)
{
    bool found = false;
    for (SInt16 i = first_object_index(drawing); i >= 0 && i < object_index_end(drawing);
         i = next_object_index(drawing, i)) {
        Slider_Type *r = switch_fields_in(drawing, i);
        if (!r || user_changed(*r) != 1 || !device_variable_valid(*r))
            continue;
        found = true;
        if (probe)
            return true;
        if (group_flag(*r) == 0 && object_ref_valid(master(*r))) {
            const Model_Index m = master(*r);
            // One changed member resets its whole group, since turning back a single member could
            // leave none or two on.
            select_group_default(static_cast<Drawing_Handle>(m.container), m.index);
        } else {
            reset_switch_to_default(drawing, i);
        }
        if ((r = switch_fields_in(drawing, i)) == nullptr)
            continue;
        if (device_variable_constant(*r))
            pulse_left(*r) = pulse_start(*r); // by the pulse type, as toggling starts it
        user_changed(*r) = 0;
        update_restore_menu();
    }
    return found;
}

// The face of a sensitivity switch follows svc_sensitivity_run_on, so the redraw inside the reset
// is what brings the others in line after one of them was clicked.
void refresh_sensitivity_switches(Drawing_Handle drawing)
{
    for (SInt16 i = first_object_index(drawing); i >= 0 && i < object_index_end(drawing);
         i = next_object_index(drawing, i))
        if (Slider_Type *r = switch_fields_in(drawing, i); r && switch_kind(*r) == kSensitivitySwitch)
            reset_switch_to_default(drawing, i);
}

// --- What the user does ---

SInt16 place_switch(Point window_point)
{
    Point at = window_to_model_point(window_point);
    at.v = std::max<SInt16>(at.v, 15);
    const SInt16 object = create_diagram_entity('W', at, kNoIndex, false);
    if (!object_record(object))
        return kNoIndex;
    deselect_all();
    select_object(object);
    redraw_switch(current_drawing_model(), object);
    svc_mark_changed();
    const UInt32 start = TickCount();
    // If the button is still down after 10 ticks, a sixth of a second, the press becomes a drag of
    // the new switch; a shorter click leaves it where it was placed.
    while (StillDown() && TickCount() - start < kPlaceWaitTicks)
        Delay(1, nullptr);
    if (StillDown() && object_selected(object) && editing_seams().drag_objects) {
        EventRecord event{};
        event.what = mouseDown;
        event.when = TickCount();
        editing_seams().drag_objects(object, window_point, &event);
    }
    return object;
}

bool switch_click(SInt16 object, Point where)
{
    // True means the click is used up, even if nothing changes, as on the handle of a disabled
    // lever; false means it hit no working part of the switch.
    Slider_Type *r = switch_fields(object);
    if (!r)
        return false;
    // During a sensitivity run, a switch whose variable is part of the sensitivity setup swallows
    // the click without changing, so the variable stays with that run.
    if (!run_stopped() && svc_sensitivity_run_on() && entity_valid(bound_variable(*r)) &&
        entity_in_sense_setup(bound_variable(*r).index))
        return true;
    const SInt16 style = switch_style_code(*r);
    if (style == kLeverSwitch) {
        Rect handle = switch_lever_rect(object);
        InsetRect(&handle, -2, -2);
        if (!PtInRect(where, &handle))
            return false;
        if (!disabled(*r))
            toggle_switch(object);
        return true;
    }
    if (style != kBoxSwitch)
        return false;
    Drawing_Handle drawing = current_drawing_model();
    if (group_flag(*r)) {
        if (title_flag(*r) == 1) {
            const Rect tab = group_title_rect(object);
            if (PtInRect(where, &tab)) {
                // The tab acts for the member that is on: its record holds the place to go to, and
                // without a holder or a place the click is used up with no effect.
                const Model_Index on = holder(*r);
                Slider_Type *h = device_record_in(static_cast<Drawing_Handle>(on.container), on.index);
                if (h && jump_place(*h)) {
                    Handle place = jump_place(*h);
                    // The present place is captured before the jump. After a jump it is handed to
                    // the navigation history; when the pointer was released outside the tab it is
                    // disposed of instead.
                    Handle here = story_services().play_where_capture ? story_services().play_where_capture(false) : nullptr;
                    bool inside = true;
                    {
                        Draw_Scope scope;
                        draw_group_title(object, true);
                    }
                    while (StillDown()) {
                        Point p;
                        GetMouse(&p);
                        inside = PtInRect(p, &tab);
                        Delay(1, nullptr);
                    }
                    redraw_switch(drawing, object);
                    if (inside && story_services().play_where_goto) {
                        story_services().play_where_goto(place);
                        if (here)
                            svc_push_nav_history(here);
                    } else if (here && story_services().play_where_dispose) {
                        story_services().play_where_dispose(here);
                    }
                }
                return true;
            }
        }
        const SInt16 n = device_link_count_in(drawing, object);
        for (SInt16 i = 0; i < n; ++i) {
            const Model_Index member = member_ref_of(device_link_at(drawing, object, i));
            if (member.container != drawing || !switch_fields(member.index))
                continue;
            Rect frame = switch_window_frame(member.index);
            InsetRect(&frame, 1, 1);
            if (PtInRect(where, &frame)) {
                // The master's disabled state decides for its members; the member's own record is
                // not consulted here.
                if (!disabled(*r))
                    toggle_switch(member.index);
                return true;
            }
        }
        return false;
    }
    Rect frame = switch_window_frame(object);
    InsetRect(&frame, 1, 1);
    if (!PtInRect(where, &frame))
        return false;
    if (!disabled(*r))
        toggle_switch(object);
    return true;
}

// Tracks the button until it is released, then applies the change: state, other members, pulse and
// Restore mark, sensitivity runs, redraw and sound. Call it with the button pressed on the switch,
// because accepted starts out as true.
void toggle_switch(SInt16 object)
{
    Drawing_Handle drawing = current_drawing_model();
    Slider_Type *r = switch_fields(object);
    if (!r)
        return;
    const bool member = switch_is_member(drawing, object);
    if (member && off_flag(*r) == 0)
        return; // only an off member can be chosen
    if (switch_kind(*r) == kSensitivitySwitch && !run_stopped())
        return;
    const bool box = switch_style_code(*r) == kBoxSwitch;
    const bool sounds = sound_flag(*r) != 0;
    bool accepted = true;
    if (box) {
        const Rect frame = switch_window_frame(object);
        {
            Draw_Scope scope;
            draw_box_switch_body(object, false, true);
        }
        if (sounds)
            story_play_builtin_sound(kPressSound);
        while (StillDown()) {
            Point p;
            GetMouse(&p);
            const bool now = PtInRect(p, &frame);
            // The face and the sound change just when the pointer crosses the frame's edge, so
            // holding still neither flickers nor repeats the sound.
            if (now != accepted) {
                accepted = now;
                {
                    Draw_Scope scope;
                    draw_box_switch_body(object, false, now);
                }
                if (sounds)
                    story_play_builtin_sound(now ? kPressSound : kReleaseSound);
            }
            Delay(1, nullptr);
        }
    } else {
        Rect handle = switch_lever_rect(object);
        InsetRect(&handle, -2, -2);
        while (StillDown()) {
            Point p;
            GetMouse(&p);
            accepted = PtInRect(p, &handle);
            Delay(1, nullptr);
        }
    }
    if ((r = switch_fields(object)) == nullptr)
        return;
    if (accepted && device_variable_valid(*r)) {
        const bool was_on = off_flag(*r) == 0;
        if (!was_on) {
            set_switch_state(drawing, object, true);
            if (member) {
                // The other members go off: one member of a group is on.
                const Model_Index m = master(*r);
                auto md = static_cast<Drawing_Handle>(m.container);
                // The chosen member is already on and recorded as the holder when the rest go off;
                // going off leaves the holder alone. The object is left out by comparing both
                // drawing and index, as an index counts within one drawing.
                for (SInt16 i = 0; i < device_link_count_in(md, m.index); ++i) {
                    const Model_Index other = member_ref_of(device_link_at(md, m.index, i));
                    auto od = static_cast<Drawing_Handle>(other.container);
                    if ((od != drawing || other.index != object) && switch_on_in(od, other.index))
                        set_switch_state(od, other.index, false);
                }
            }
        } else if (!member) {
            set_switch_state(drawing, object, false);
        }
        if ((r = switch_fields(object)) != nullptr) {
            // A variable with the constant 1 is on by default. Switching it off differs from that,
            // so a pulse starts if the type has one and Restore gets something to do; switching it
            // on again clears both.
            if ((off_flag(*r) == 0) == switch_default_on(drawing, object)) {
                pulse_left(*r) = kNoPulse;
                user_changed(*r) = 0; // back at its default: Restore has nothing to do for it
            } else {
                pulse_left(*r) = pulse_start(*r);
                user_changed(*r) = 1;
            }
        }
        update_restore_menu();
    }
    if (accepted && (r = switch_fields(object)) != nullptr && switch_kind(*r) == kSensitivitySwitch) {
        switch_sensitivity_runs(!svc_sensitivity_run_on());
        refresh_sensitivity_switches(drawing);
    }
    r = switch_fields(object);
    const Model_Index m = r ? master(*r) : ref_none();
    // For a member the master is redrawn, since that also takes in the member that went off.
    redraw_switch(drawing, member && m.container == drawing ? m.index : object);
    if (sounds) {
        if (box)
            story_play_builtin_sound(kReleaseSound);
        else if (accepted && switch_appearance(object, false) % 2 == 1)
            story_play_builtin_sound(kLeverOnSound);
    }
    svc_mark_changed();
}

// --- Settings ---

bool bind_switch(SInt16 object, SInt16 entity)
{
    note_device_change();
    Slider_Type *r = switch_fields(object);
    Simulation_Handle model = current_simulation_model();
    Entity_Handle e = model && entity >= 0 ? model_entity_handle(model, entity) : nullptr;
    if (!r || !e || switch_kind(*r) == kSensitivitySwitch)
        return false;
    const bool sector = (*e)->kind == 'g';
    // A sector switch takes a sector and nothing else, and a variable switch refuses sectors and
    // the kinds that accept no device link. On a mismatch the record keeps its earlier binding.
    if (sector != (switch_kind(*r) == kSectorSwitch) || (!sector && kind_refuses_device_link((*e)->kind, entity)))
        return false;
    bound_variable(*r) = make_ref(model, entity);
    Presentation_Support_Hooks &links = presentation_support_hooks();
    if (links.add_entity_object_link) {
        if (links.remove_entity_object_link)
            links.remove_entity_object_link(entity, object);
        links.add_entity_object_link(entity, object);
    }
    // The flag is set to on so that the reset below finds work to do if the default is off; with
    // the flag already at 1 it would skip the link that an off switch must hold.
    off_flag(*r) = 0;
    user_changed(*r) = 0;
    pulse_left(*r) = kNoPulse;
    reset_switch_to_default(current_drawing_model(), object);
    if ((r = switch_fields(object)) != nullptr && off_flag(*r) == 0 && switch_kind(*r) != kSectorSwitch)
        set_entity_interface_link(model, entity, nullptr, kNoIndex); // on: driven through the Act's map
    rebuild_run_plan_before_next_step();
    return true;
}

void layout_switch_group(SInt16 master_index)
{
    // Stacks the members as boxes 20 units apart, creating a switch for a linked variable that has
    // none in this drawing, then fits the master's frame round them. Existing members keep their
    // state unless new ones were added.
    note_device_change();
    Drawing_Handle drawing = current_drawing_model();
    Slider_Type *m = switch_fields(master_index);
    if (!m || group_flag(*m) == 0 || device_link_count_in(drawing, master_index) == 0)
        return;
    const SInt16 n = device_link_count_in(drawing, master_index);
    Point place = object_location(master_index);
    bool first = true;
    Rect united{0, 0, 0, 0};
    bool created = false;
    for (SInt16 i = 0; i < n; ++i) {
        const Model_Index v = device_link_at(drawing, master_index, i);
        if (!entity_valid(v))
            continue;
        const Model_Index existing = member_ref_of(v);
        const bool has = existing.container == drawing && switch_fields(existing.index);
        // A group already laid out stays where its first member stands. Otherwise the first row
        // starts 20 below the master: with the master at v 100 the members go to 120, 140 and 160.
        // Deleted variables take no row.
        if (first)
            place = has ? Point{object_frame_rect(existing.index).top, object_frame_rect(existing.index).left}
                        : Point{SInt16(place.v + 20), place.h};
        else
            place.v = SInt16(place.v + 20);
        first = false;
        m = switch_fields(master_index);
        const diagram_struct *mo = object_record(master_index);
        SInt16 member;
        if (has) {
            member = existing.index;
            set_object_location(member, place);
        } else {
            member = create_diagram_entity('W', place, kNoIndex, false);
            Slider_Type *r = switch_fields(member);
            if (!r)
                continue;
            created = true;
            m = switch_fields(master_index);
            mo = object_record(master_index);
            // A new switch starts as a lever, so the style has to change before set_switch_frame
            // sizes the member below.
            switch_style_code(*r) = kBoxSwitch;
            master(*r) = make_ref(drawing, master_index);
            bound_variable(*r) = v;
            object_record(member)->colour_index = mo->colour_index;
            if (presentation_support_hooks().add_entity_object_link)
                presentation_support_hooks().add_entity_object_link(v.index, member);
            // Without a holder, the first new member starts on and becomes it; those after it find
            // the holder set and start off, with the variable's link claimed. select_group_default
            // settles the final choice at the end.
            if (object_ref_valid(holder(*m))) {
                off_flag(*r) = 1;
                set_entity_interface_link(static_cast<Simulation_Handle>(v.container), v.index, drawing, member);
            } else {
                off_flag(*r) = 0;
                set_entity_interface_link(static_cast<Simulation_Handle>(v.container), v.index, nullptr, kNoIndex);
                holder(*m) = make_ref(drawing, member);
            }
        }
        Slider_Type *r = switch_fields(member);
        m = switch_fields(master_index);
        mo = object_record(master_index);
        object_record(member)->face = mo->face;
        // Sound and pulse settings come from the master at each layout, so values set on a member
        // alone do not last.
        sound_flag(*r) = sound_flag(*m);
        pulse_type(*r) = pulse_type(*m);
        pulse_left(*r) = pulse_left(*m);
        set_switch_frame(member);
        Rect f = object_frame_rect(member);
        if (EmptyRect(&united))
            united = f;
        else
            UnionRect(&united, &f, &united);
        redraw_switch(drawing, member);
    }
    if (EmptyRect(&united))
        return;
    // Three rows may make a union of {120, 50, 180, 88}. Without a title the frame becomes {118,
    // 47, 183, 90}; with one, and a line height of 12, it becomes {118, 43, 202, 95}, the extra
    // height at the bottom being room for the title tab.
    united.top = SInt16(united.top - 2);
    m = switch_fields(master_index);
    if (title_flag(*m) != 1) {
        united.bottom = SInt16(united.bottom + 3);
        united.left = SInt16(united.left - 3);
        united.right = SInt16(united.right + 2);
    } else {
        FontInfo info{};
        GetFontInfo(&info);
        united.left = SInt16(united.left - 7);
        united.right = SInt16(united.right + 7);
        united.bottom = SInt16(united.bottom + info.ascent + info.descent + info.leading + 10);
    }
    // The fitted frame is stored directly, because set_switch_frame would give the master the size
    // of a single box.
    object_record(master_index)->frame = united;
    if (created)
        select_group_default(drawing, master_index); // new members start in the group's default state
    redraw_switch(drawing, master_index);
    rebuild_run_plan_before_next_step();
}

void ungroup_pasted_switch(Object_Handle object)
{
    if (!object || !*object || (*object)->kind != 'W')
        return;
    diagram_struct *o = *object;
    if (!o->kind_record || GetHandleSize(o->kind_record) < Size(sizeof(Slider_Type)))
        return;
    Slider_Type &r = *reinterpret_cast<Slider_Type *>(*o->kind_record);
    // A pasted copy belongs to no group of the copied drawing.
    master(r) = ref_none();
    holder(r) = ref_none();
    // For a member, losing its master is enough to make it a switch of its own. A master goes on:
    // its list of linked variables is freed and it becomes a single switch.
    if (group_flag(r) == 0)
        return;
    if (o->references)
        DisposeHandle(o->references);
    o->references = nullptr;
    o->reference_count = 0;
    group_flag(r) = 0;
    // Bounds of {100, 50, 160, 90} give the location v 130, h 70 and so the frame {120, 51, 140,
    // 89}, a box of 38 by 20 centred there. Empty bounds keep the location as it was.
    if (o->bounds.bottom > o->bounds.top && o->bounds.right > o->bounds.left)
        o->location = Point{SInt16((o->bounds.top + o->bounds.bottom) / 2), SInt16((o->bounds.left + o->bounds.right) / 2)};
    const SInt16 h = o->location.h, v = o->location.v;
    o->frame = Rect{SInt16(v - 10), SInt16(h - 19), SInt16(v + 10), SInt16(h + 19)};
}
