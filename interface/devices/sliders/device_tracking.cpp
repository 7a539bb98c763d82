// Slider and knob interaction: click routing, dragging, turning, typing, tools and zoom.
#include "interface/devices/sliders/device_tracking.h"

#include "diagram/drawing/diagram_font.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "dialogs/definition/field_numbers.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "interface/buttons/interface_support.h"
#include "interface/devices/sliders/device_faces.h"
#include "interface/devices/common/device_info.h"
#include "interface/devices/common/device_values.h"
#include "interface/devices/common/value_fields.h"
#include "shell/menus/menu_commands.h"
#include "shell/palettes/colour.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "shell/windows/drawing_window.h"
#include "store/services/shell_services.h"
#include "toolbox/events/events.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A tick is a sixtieth of a second, so 9 ticks hold the press for about 0.15 s before a new device
// starts to follow the mouse.
constexpr UInt32 kCreateWaitTicks = 9;
constexpr UInt32 kKnobWaitTicks = 10;
constexpr short kMessageAlert = 741;
constexpr SInt16 kTooLargeText = 142; // of list 2001

// Scales a drawing length to the current zoom and narrows it to the width that rectangle
// coordinates use.
SInt16 s(SInt32 n) { return SInt16(scale_length(n)); }

// The one value field that can be open at a time. An object index is only unique within its
// drawing, so the drawing is kept beside it; a negative index means no field is open.
struct Edit_State {
    SInt16 object = kNoIndex;
    Drawing_Handle drawing = nullptr;
    Value_Field field;
};
Edit_State g_edit;

bool run_paused() { return run_state().state == kRunPaused; }
bool run_going() { return run_state().state == kRunRunning; }

// The run goes on while a device moves when the run settings ask for it.
bool live_run()
{
    const Run_Specs *specs = current_run_specs();
    return specs && (specs->run_flags & kRunNoAutoPause) != 0;
}

// A device can be bound to no variable at all, so the entity is tested for null before its defined
// flag is read.
bool variable_defined(const Slider_Type &r)
{
    const entity_struct *e = device_entity(r);
    return e && e->defined;
}


// Repaints the panel behind the moving parts and draws them again, within `area`.
void redraw_within(SInt16 object, Rect area)
{
    // The clip becomes the overlap of the area and the clip already set, so this never draws
    // outside what the caller allowed. The earlier clip is put back before the regions are freed.
    // If either region cannot be allocated, the one that was is released and nothing is drawn.
    RgnHandle saved = NewRgn(), clip = NewRgn();
    if (!saved || !clip) {
        if (saved) DisposeRgn(saved);
        if (clip) DisposeRgn(clip);
        return;
    }
    GetClip(saved);
    RectRgn(clip, &area);
    SectRgn(clip, saved, clip);
    SetClip(clip);
    draw_object(object);
    SetClip(saved);
    DisposeRgn(saved);
    DisposeRgn(clip);
}

// The caller must take the old thumb rectangle before it changes the position, since thumb_rect
// reads the new place here. The union of both covers the trail that the thumb leaves. The value
// text is repainted in a pass of its own, because it lies apart from the thumb.
void redraw_moving_parts(SInt16 object, const Rect &old_thumb)
{
    Draw_Scope scope;
    if (!scope.open())
        return;
    Rect area = thumb_rect(object);
    UnionRect(&area, &old_thumb, &area);
    InsetRect(&area, -1, -1);
    // A negative inset grows the rectangle: a knob repaints 8 scaled pixels more on each side of
    // its dot.
    if (object_kind(object) == '@')
        InsetRect(&area, SInt16(-s(8)), SInt16(-s(8)));
    redraw_within(object, area);
    redraw_within(object, value_text_rect(object));
}

// Follows the press on a small button: answers whether it was released inside.
bool track_press(const Rect &button, UInt32 colour)
{
    // The button is drawn pressed at once, and again only when the pointer crosses its edge.
    // GetMouse answers in the coordinates of the current port, which Draw_Scope leaves set when it
    // closes. Releasing outside answers false, so the caller drops the action.
    bool inside = true;
    {
        Draw_Scope scope;
        draw_bevel_rect(current_port(), button, true, colour);
    }
    while (StillDown()) {
        Point p;
        GetMouse(&p);
        const bool now = PtInRect(p, &button);
        if (now != inside) {
            inside = now;
            Draw_Scope scope;
            draw_bevel_rect(current_port(), button, inside, colour);
        }
        Delay(1, nullptr);
    }
    return inside;
}

// The device now differs from its variable's own value: the Restore menu offers it back.
void moved_by_user(SInt16 object, Slider_Type *r)
{
    // The flag set here is what later lets the Restore button in device_click_one act. Restoring
    // everything is offered only while the run is stopped. An undefined variable skips all this,
    // yet the object is still redrawn and the document still marked as changed.
    if (variable_defined(*r)) {
        user_changed(*r) = 1;
        if (presentation_services().adjust_restore_menu)
            presentation_services().adjust_restore_menu();
        svc_enable_menu_item(kRestoreMenu, object_kind(object) == '@' ? kRestoreKnobs : kRestoreSliders, true);
        if (run_state().state == kRunStopped)
            svc_enable_menu_item(kRestoreMenu, kRestoreAllItem, true);
    }
    inval_object(object);
    if (shell_extras().mark_document_changed)
        shell_extras().mark_document_changed();
}

// The step of the run a moving device lets go on.
void let_run_go_on()
{
    // The tracking loops hold control until the mouse is released, so they call this on each pass
    // to advance the run themselves. Without it a run meant to go on would stand still during a
    // drag.
    if (live_run() && run_going())
        run_idle_step();
}

void deactivate_device(SInt16 object, Slider_Type *r)
{
    // The variable's link to its device and the active flag change together. A null container with
    // kNoIndex clears the link.
    note_device_change();
    const Model_Index v = bound_variable(*r);
    set_entity_interface_link(static_cast<Simulation_Handle>(v.container), v.index, nullptr, kNoIndex);
    active(*r) = 0;
    inval_object(object);
}

void activate_device(SInt16 object, Slider_Type *r)
{
    note_device_change();
    // The reverse of deactivate_device: the variable is linked to this object in the current
    // drawing, the flag is set, and then the device's value is restored.
    const Model_Index v = bound_variable(*r);
    set_entity_interface_link(static_cast<Simulation_Handle>(v.container), v.index, current_drawing_model(), object);
    active(*r) = 1;
    restore_device_value(object);
    inval_object(object);
}

void clear_other_selection(SInt16 object)
{
    // A press on an object that is already selected keeps the whole selection. Otherwise the
    // selection is emptied, and the object itself is not selected here.
    if (!object_selected(object)) {
        deselect_all();
        svc_inval_diagram_window();
    }
}

} // namespace

Draw_Scope::Draw_Scope()
{
    GrafPtr port = diagram_port();
    if (!port)
        return;
    SetPort(port);
    // Remembering whether the content was already clipped lets scopes nest: an inner one leaves
    // the clip for the outer one to remove. The port and the font stay as set here after the scope
    // ends. Without a diagram port nothing is set, and open() tells the caller so.
    was_clipped_ = diagram_clipped();
    clip_diagram_content();
    set_diagram_font();
    open_ = true;
}

Draw_Scope::~Draw_Scope()
{
    if (open_ && !was_clipped_)
        unclip_diagram_content();
}

// --- Knob turning ---

Knob_Turn knob_turn_start(SInt16 a)
{
    // Angles run clockwise from 0 at the top, and the knob has no values between 135 and 225,
    // around the bottom. A press in that gap counts as the nearer end: 190 starts at 225, 170 at
    // 135.
    if (a > 180 && a < 225)
        a = 225;
    else if (a > 135 && a <= 180)
        a = 135;
    Knob_Turn t;
    t.previous = a;
    return t;
}

// Advances a turn to pointer angle a and answers whether the knob should be redrawn at *shown.
// Entering the gap holds the knob at the end it came from, so it cannot jump from one end of its
// range to the other. From 130, a pointer at 150 shows 135 and sticks; 200 and then 300 change
// nothing; 120 frees it and shows 120.
bool knob_turn_step(Knob_Turn *t, SInt16 a, SInt16 *shown)
{
    const SInt16 p = t->previous;
    if (!t->stuck) {
        // The limits 270 and 90 tell entering the gap from passing over the top. A turn from 10 to
        // 350 also goes above 135, but it is a legal move and is not held.
        if (a > 135 && p <= 135 && a < 270) {
            a = 135;
            t->stuck = true;
        } else if (a < 225 && p >= 225 && a > 90) {
            a = 225;
            t->stuck = true;
        }
    }
    // A held knob is freed only when the pointer comes back on the side where it stuck, within 45
    // degrees of that end. Coming round the other way leaves it held.
    if (t->stuck && ((p == 135 && a > 90 && a < 135) || (p == 225 && a > 225 && a < 270)))
        t->stuck = false;
    // The two end angles count as moves even while stuck, so that the step that reaches an end is
    // still shown. The tests on p refuse the direct jump between 135 and 225.
    const bool moves = (a != p && !t->stuck) || (a == 135 && p != 225) || (a == 225 && p != 135);
    if (moves) {
        t->previous = a;
        if (shown)
            *shown = a;
    }
    return moves;
}

// --- Dragging and turning ---

void track_slider(SInt16 object, bool)
{
    Slider_Type *r = device_record(object);
    if (!r || object_kind(object) != 'J')
        return;
    const Rect track = track_rect(object);
    // Positions are pixel offsets from the left of the track, and the thumb's 8 scaled pixels are
    // kept free at the right. With a track from 100 to 208 at full size, the pointer is held to
    // 100 to 200 and the position to 0 to 100.
    const SInt16 low = track.left, high = SInt16(track.right - s(8));
    SInt16 last = SInt16(track.left + position(*r));
    const Drawing_Handle drawing = current_drawing_model();
    while (StillDown()) {
        Point m;
        {
            Draw_Scope scope;
            GetMouse(&m);
        }
        const SInt16 h = std::clamp(m.h, low, high);
        // The record is fetched again on each move, because a step of the run comes between
        // passes. Moves that keep the same pixel cost no redraw.
        if (h != last && (r = device_record(object)) != nullptr) {
            last = h;
            const Rect old_thumb = thumb_rect(object);
            device_value_from_position(r, false, SInt16(h - track.left));
            position(*r) = SInt16(h - track.left);
            redraw_moving_parts(object, old_thumb);
            Delay(1, nullptr);
        }
        let_run_go_on();
        // If the step has changed the current drawing or removed the object, the index no longer
        // stands for this slider and tracking ends at once.
        if (current_drawing_model() != drawing || !(r = device_record(object)))
            return;
    }
    if (!(r = device_record(object)))
        return;
    const Rect old_thumb = thumb_rect(object);
    // On release the thumb is placed from the value instead of the pointer, so it rests where the
    // value belongs and not at the last pixel dragged to.
    position(*r) = thumb_position_for(*r, device_value(*r), true);
    redraw_moving_parts(object, old_thumb);
    start_device_pulse(r);
    moved_by_user(object, r);
    if (single_selection() == object && value_field_shown(object))
        begin_device_value_edit(object); // the sole selection goes on with its value typed
}

void track_knob(SInt16 object)
{
    Slider_Type *r = device_record(object);
    if (!r || object_kind(object) != '@')
        return;
    const Rect dial = knob_dial_rect(object);
    const Drawing_Handle drawing = current_drawing_model();
    Point m;
    {
        Draw_Scope scope;
        GetMouse(&m);
    }
    SInt16 a = 0;
    PtToAngle(&dial, m, &a);
    // Turning starts from the angle of the press, not from the knob's stored angle, so a press
    // without movement normally leaves the value alone.
    Knob_Turn turn = knob_turn_start(a);
    while (StillDown()) {
        {
            Draw_Scope scope;
            GetMouse(&m);
        }
        PtToAngle(&dial, m, &a);
        SInt16 shown = 0;
        if (knob_turn_step(&turn, a, &shown) && (r = device_record(object)) != nullptr) {
            const Rect old_dot = thumb_rect(object);
            position(*r) = shown;
            device_value_from_position(r, true, shown);
            redraw_moving_parts(object, old_dot);
            Delay(1, nullptr);
        }
        let_run_go_on();
        if (current_drawing_model() != drawing || !(r = device_record(object)))
            return;
    }
    if (!(r = device_record(object)))
        return;
    const Rect old_dot = thumb_rect(object);
    // As with the slider, the final angle is worked out from the value, which may differ slightly
    // from the pointer's angle.
    position(*r) = knob_angle_for(*r, device_value(*r));
    redraw_moving_parts(object, old_dot);
    pulse_left(*r) = kNoPulse;
    // Mode 1 sets the pulse to 1 and mode 2 to one time step, such as 0.25 when dt is 0.25, or 1
    // without run settings. Other modes keep kNoPulse.
    if (pulse_mode(*r) == 1 || pulse_mode(*r) == 2) {
        const Run_Specs *specs = current_run_specs();
        pulse_left(*r) = pulse_mode(*r) == 1 ? 1.0 : specs ? specs->dt : 1.0;
    }
    moved_by_user(object, r);
    if (single_selection() == object)
        end_device_value_edit(); // a turned knob shows its value, not a field being typed
}

// --- Clicks ---

bool device_click_one(SInt16 object, Point where, const EventRecord *)
{
    // Answers true when the click is used up, even if nothing happens, and false when the caller
    // may treat it as a click on the diagram. The parts are tried in order: thumb, value field,
    // variable box, restore button, info button.
    Slider_Type *r = device_record(object);
    if (!r || diagram_text_size() < 3)
        return false;
    const bool knob = object_kind(object) == '@';
    Rect thumb = thumb_rect(object);
    // A slider's thumb is given 6 more window pixels on each side to make it easier to hit. As the
    // thumb is tested first, it wins where this margin overlaps the value field.
    if (!knob)
        InsetRect(&thumb, SInt16(-6), SInt16(-6));
    const Rect field = value_text_rect(object);
    const bool on_thumb = PtInRect(where, &thumb), on_field = !on_thumb && PtInRect(where, &field);
    const bool valid = device_variable_valid(*r);
    // A run of a sensitivity set takes the set's value for the variable, never the device's.
    const bool varied = valid && run_state().state != kRunStopped && varied_by_sensitivity_runs(bound_variable(*r).index);
    if ((on_thumb || on_field) && (!valid || varied))
        return true;
    // While the run is paused, an active device cannot change a stock, and a knob cannot be
    // changed at all.
    const bool stock_pause = run_paused() && active(*r) && device_variable_is_stock(*r);
    if (on_thumb) {
        if (stock_pause || (knob && run_paused()))
            return true;
        clear_other_selection(object);
        if (!active(*r) || disabled(*r))
            return true;
        if (knob)
            track_knob(object);
        else
            track_slider(object, run_paused());
        return true;
    }
    if (on_field) {
        if (disabled(*r) || stock_pause || (knob && run_paused()))
            return true;
        clear_other_selection(object);
        if (knob || value_field_shown(object))
            begin_device_value_edit(object);
        return true;
    }
    const Rect goto_box = value_box_rect(object);
    if (PtInRect(where, &goto_box)) {
        track_device_goto_button(object);
        return true;
    }
    const Rect button = restore_button_rect(object);
    if (PtInRect(where, &button)) {
        const UInt32 colour = UInt32(object_record(object)->colour_index);
        // A slider that belongs to a group has a valid master, and its button neither restores nor
        // switches it.
        const bool free = knob || !object_ref_valid(master(*r));
        // The button has two uses. For a constant it restores the value, but only after the user
        // has changed it. For another defined variable it switches a slider between active and
        // inactive.
        if (device_variable_constant(*r) && free) {
            if (!(run_paused() && (device_variable_is_stock(*r) || knob)) && user_changed(*r) == 1 && !disabled(*r) &&
                track_press(button, colour))
                restore_device_value(object);
            return true;
        }
        if (variable_defined(*r) && !knob && free && !run_paused() && !disabled(*r)) {
            // Tracking the press comes last in the conditions, since it draws and waits for the
            // release. The record is fetched again after that wait.
            if (track_press(button, colour) && (r = device_record(object)) != nullptr) {
                if (active(*r))
                    deactivate_device(object, r);
                else
                    activate_device(object, r);
            }
            return true;
        }
    }
    const Rect info = info_button_rect(object);
    if (PtInRect(where, &info) && device_has_info_text(object)) {
        track_device_info_button(object);
        return true;
    }
    return false;
}

bool device_click_while_running(const EventRecord *event)
{
    if (!event)
        return false;
    Point local = event->where;
    GlobalToLocal(&local);
    // Higher slots are tried first, and the first slider whose frame holds the point decides the
    // answer: if it cannot take the click, the ones below it are not tried. Knobs are passed over.
    for (SInt16 i = SInt16(object_slot_end() - 1); i >= 0; --i) {
        if (object_kind(i) != 'J')
            continue;
        const Rect frame = device_frame(i);
        if (!PtInRect(local, &frame))
            continue;
        Slider_Type *r = device_record(i);
        const entity_struct *e = r ? device_entity(*r) : nullptr;
        // The slider must be active, and its variable must name this very object in this drawing
        // as its device. Stocks and variables set by sensitivity runs are refused.
        if (!e || !active(*r) || is_stock_kind(e->kind) || !object_ref_valid(e->device_ref) ||
            e->device_ref.index != i || e->device_ref.container != current_drawing_model() ||
            varied_by_sensitivity_runs(bound_variable(*r).index))
            return false;
        Rect thumb = thumb_rect(i);
        InsetRect(&thumb, SInt16(-6), SInt16(-6));
        const Rect field = value_text_rect(i);
        if (PtInRect(local, &thumb)) {
            // Dragging pauses the run unless the settings let it go on; typing a value below
            // pauses it in either case.
            if (!live_run())
                pause_run(true, true);
            clear_other_selection(i);
            track_slider(i, true);
            return true;
        }
        if (PtInRect(local, &field) && value_field_shown(i)) {
            pause_run(true, true);
            begin_device_value_edit(i);
            return true;
        }
        return false;
    }
    return false;
}

// --- The value field ---

bool device_value_editing(SInt16 object)
{
    // The drawing is compared too, since another drawing can have an object with the same index.
    return g_edit.object >= 0 && g_edit.object == object && g_edit.drawing == current_drawing_model();
}

const std::string *device_edit_text() { return g_edit.object >= 0 ? &g_edit.field.text : nullptr; }
const Value_Field *device_edit_field() { return g_edit.object >= 0 ? &g_edit.field : nullptr; }

void take_typing_for_device(SInt16 object)
{
    select_object(object);
    set_active_object(object);
    // The shared text editor is emptied and deactivated, so that it shows no caret or old text
    // while the device's own field takes the keys.
    if (TEHandle te = shared_text_edit()) {
        TESetText("", 0, te);
        TEDeactivate(te);
    }
}

void begin_device_value_edit(SInt16 object)
{
    if (!device_record(object))
        return;
    take_typing_for_device(object); // the field keeps its own text
    g_edit.object = object;
    g_edit.drawing = current_drawing_model();
    start_value_field(&g_edit.field, device_value_text(object));
    inval_window_rect(value_text_rect(object));
}

void end_device_value_edit()
{
    // The field's rectangle is invalidated before the state is cleared, because the index comes
    // from it. An object that is gone, or one in another drawing, has nothing to repaint here.
    if (g_edit.object >= 0 && g_edit.drawing == current_drawing_model() && object_exists(g_edit.object))
        inval_window_rect(value_text_rect(g_edit.object));
    g_edit = Edit_State{};
}

// Answers true when the text was taken as a value. A number outside the range is not refused but
// moved to the nearer limit: with a maximum of 100, typing 250 sets 100, subject to rounding.
bool commit_device_text(SInt16 object, const std::string &text)
{
    Slider_Type *r = device_record(object);
    if (!r || check_number_text(text.c_str()) != 1)
        return false;
    const double n = std::strtod(text.c_str(), nullptr);
    // The typed number is limited in size both ways: 1e120 fails the first test and 1e-120 the
    // second, as its inverse is 1e120. Zero is let through beforehand, since its inverse would be
    // infinite.
    if (n != 0 && (std::fabs(n) >= 1e100 || std::fabs(1 / n) >= 1e100)) {
        Str255 message;
        store_string(message, 2001, kTooLargeText);
        show_message_alert(kMessageAlert, message);
        return false;
    }
    double v = scale_by_exponent(n, display_exponent(*r));
    if (v < min_value(*r) || v > max_value(*r)) {
        v = v <= min_value(*r) ? min_value(*r) : max_value(*r);
        v = round_device_value(*r, v, nullptr, 0);
    } else if (object_ref_valid(master(*r))) {
        // A group member's share, shown without exponent, to its decimals.
        const double scale = std::pow(10.0, display_decimals(*r));
        // Adding a half before the floor rounds to the decimals shown: 3.14159 with 2 decimals
        // becomes 314.659, then 314, then 3.14.
        v = std::floor(std::fabs(n) * scale + 0.5) / scale;
    } else {
        v = round_device_value(*r, v, nullptr, 0);
    }
    device_value(*r) = v;
    set_slider_value(current_drawing_model(), object, v);
    // The value has already been set at this point, so a record that can no longer be found still
    // counts as success.
    if ((r = device_record(object)) == nullptr)
        return true;
    if (object_kind(object) == '@')
        position(*r) = knob_angle_for(*r, v);
    moved_by_user(object, r);
    return true;
}

bool slider_key(SInt16 object, const EventRecord *event)
{
    if (!event || !device_record(object))
        return false;
    // The first key typed on a device opens its field. The character is the low byte of the
    // event's message.
    if (!device_value_editing(object))
        begin_device_value_edit(object);
    set_diagram_font();
    switch (value_field_key(&g_edit.field, UInt8(event->message & 0xFF), s(60), Arrows_Leave::when_all_selected)) {
    case Field_Key::to_diagram:
        return false;
    case Field_Key::commit:
        // After a commit the field starts again from the device's own text, so a limited or
        // rounded value becomes visible. Refused text is put back as typed, ready to be corrected.
        if (commit_device_text(object, g_edit.field.text))
            start_value_field(&g_edit.field, device_value_text(object));
        else
            start_value_field(&g_edit.field, g_edit.field.text);
        break;
    case Field_Key::kept:
        break;
    }
    inval_window_rect(value_text_rect(object));
    return true;
}

// --- Tools and zoom ---

SInt16 create_device_at(UInt8 kind, Point w, UInt32 wait, bool (*prepare)(SInt16 object))
{
    // The prepare step is optional; if it fails, the caller gets kNoIndex and nothing is selected.
    const SInt16 object = create_diagram_entity(kind, window_to_model_point(w), kNoIndex, false);
    if (!object_record(object) || (prepare && !prepare(object)))
        return kNoIndex;
    deselect_all();
    select_object(object);
    if (shell_extras().mark_document_changed)
        shell_extras().mark_document_changed();
    inval_object(object);
    const UInt32 start = TickCount();
    // A press held past the wait turns into a drag of the new object; a shorter click just leaves
    // it in place. The unsigned subtraction stays right when the tick counter wraps: from
    // 0xFFFFFFFE to 3 gives 5.
    while (StillDown() && TickCount() - start < wait)
        Delay(1, nullptr);
    if (StillDown() && object_selected(object) && editing_seams().drag_objects) {
        EventRecord event{};
        event.what = mouseDown;
        event.when = TickCount();
        editing_seams().drag_objects(object, w, &event);
    }
    return object;
}

SInt16 create_slider_at(Point w) { return create_device_at('J', w, kCreateWaitTicks); }
SInt16 place_knob_at(Point w) { return create_device_at('@', w, kKnobWaitTicks); }

// Slider positions are pixel offsets at the current zoom, so they go stale when the zoom changes
// and are worked out again from the values, which stay untouched.
void relayout_sliders()
{
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'J')
            if (Slider_Type *r = device_record(i))
                position(*r) = thumb_position_for(*r, device_value(*r));
}

// Sets each knob's angle from its value; unlike a slider's offset, an angle is not a length in
// pixels.
void recompute_knob_angles()
{
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == '@')
            if (Slider_Type *r = device_record(i))
                position(*r) = knob_angle_for(*r, device_value(*r));
}
