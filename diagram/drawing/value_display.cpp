// Value displays: record, text, rectangles, drawing and the refresh after a step.
#include "diagram/drawing/value_display.h"

#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/selection.h"
#include "diagram/drawing/number_text.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "diagram/geometry/selection_geometry.h"
#include "engine/kernel/operators.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "shell/palettes/colour.h"
#include "store/interface/interface_records.h"
#include "store/interface/interface_services.h"
#include "store/model/arrayed.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/text.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr SInt16 kUnboundName = 50; // of list 1002
// Ticks are sixtieths of a second, so a new display waits about 0.15 s for the button to come up
// before it starts to follow the mouse.
constexpr SInt32 kDragWaitTicks = 9;
// Lengths that should grow with the zoom go through here; bare numbers such as the insets of 3 in
// the drawing code stay the same number of pixels at every zoom.
SInt32 s(SInt32 n) { return scale_length(n); }

// The service fills the whole record first, and the words a value display reads are then set over
// it, so the order matters. The variable is left with no container and no index, which is how a
// new display starts out unbound.
Slider_Type defaults()
{
    Slider_Type r{};
    svc_slider_defaults(&r);
    std::memset(r.bytes_56, 0, sizeof r.bytes_56);
    std::memset(r.bytes_62, 0, sizeof r.bytes_62);
    r.value_0 = r.value_8 = r.value_16 = r.value_24 = r.value_32 = 0;
    r.value_40 = 2; // precision: one decimal
    const Draw_Specs *specs = current_draw_specs();
    // Whether the value is drawn while no run goes: draw_value_display tests this word for 1.
    // Without drawing specs the value is shown.
    r.value_42 = specs ? specs->value_display_defaults[0] : 1;
    r.value_44 = 2; // thousands separators
    r.value_46 = -1;
    r.variable = Model_Index{nullptr, kNoIndex};
    r.value_60 = -1;
    r.place_88 = r.place_96 = Model_Index{nullptr, kNoIndex};
    return r;
}

// Gives a bare pointer into the entity's handle, so use it at once and fetch it again after
// anything that may move memory. Null covers both a reference that is not valid and an entity
// without a handle.
entity_struct *bound_entity(const Slider_Type &r)
{
    if (!entity_ref_valid(r.variable))
        return nullptr;
    Entity_Handle e = model_entity_handle(static_cast<Simulation_Handle>(r.variable.container), r.variable.index);
    return e ? *e : nullptr;
}

// Every state other than kRunStopped counts as going.
bool run_going() { return run_state().state != kRunStopped; }

// The element of an arrayed variable its subscript list addresses now; null when it has none.
entity_struct *current_element(Model_Index arrayed)
{
    Simulation_Handle model = static_cast<Simulation_Handle>(arrayed.container);
    // The lookup of the element works on the current model, so the variable's model is pushed
    // around it. A successful push is matched by the pop below before the result is returned.
    if (!push_simulation_model(model))
        return nullptr;
    const SInt16 element = array_element_for_tuple(arrayed.index, entity_subscript_list(arrayed.index));
    Entity_Handle e = element >= 0 ? model_entity_handle(model, element) : nullptr;
    pop_simulation_model();
    return e ? *e : nullptr;
}

std::string format(const char *f, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, f, value);
    return buffer;
}

// The compact style is kept in the object's face word, not in the Slider_Type record. A missing
// object counts as full style.
bool compact(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    return o && o->face != 0;
}

Point centre(SInt16 object) { return model_to_window_point(object_location(object)); }

// With the report option on, a report time shows the value reported then, when there is one.
bool reported_value_shown(Handle play, const entity_struct *e)
{
    // A display_value that is not finite counts as nothing reported, and the caller goes on to its
    // other sources.
    if (!pref_opt_0(play) || !std::isfinite(e->display_value))
        return false;
    // With an interval of 0.25, time 1.5 leaves no remainder and is a report time, while 1.6 is
    // not. The test for an interval above 0 comes first so that fmod is not given a zero divisor.
    const double interval = report_interval(play);
    return report_every_dt(play) || (interval > 0 && std::fmod(g_run_clock.sim_time, interval) == 0);
}

} // namespace

// --- The record ---

Handle new_value_display_record(SInt16 object)
{
    // The new handle belongs to the caller, who has to store it in the object's kind_record;
    // nothing is attached here.
    Handle h = NewHandleClear(Size(sizeof(Slider_Type)));
    if (!h)
        return nullptr;
    *reinterpret_cast<Slider_Type *>(*h) = defaults();
    // A side effect on the object itself: its face word takes the preferred style, 0 (full) when
    // there are no drawing specs. The object must therefore exist before its record is made, and
    // its bounds be worked out afterwards.
    if (diagram_struct *o = object_record(object); o && o->kind == 'R') {
        const Draw_Specs *specs = current_draw_specs();
        o->face = specs ? specs->value_display_defaults[1] : 0;
    }
    return h;
}

// A record shorter than Slider_Type is refused, because the cast would read past the end of its
// block. The pointer leads into the handle, so changes made through it reach the object.
Slider_Type *value_display_record(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o || o->kind != 'R' || !o->kind_record || GetHandleSize(o->kind_record) < Size(sizeof(Slider_Type)))
        return nullptr;
    return reinterpret_cast<Slider_Type *>(*o->kind_record);
}

// Answers a copy, so callers may keep it while memory moves, and writing to it leaves the object
// as it was.
Slider_Type value_display_settings(SInt16 object)
{
    const Slider_Type *r = value_display_record(object);
    return r ? *r : defaults();
}

bool value_display_bound(SInt16 object) { return bound_entity(value_display_settings(object)) != nullptr; }

// --- The text ---

std::string format_value_text(double value, SInt16 style)
{
    const double a = std::fabs(value);
    // Zero is written out here because it lies below the 0.001 limit of styles 1 to 4 and would
    // otherwise come out in exponent form.
    if (a == 0)
        return std::string("0") + decimal_separator() + "000000";
    // Each numbered style writes plain decimals from 0.001 up to its own limit and exponent form
    // outside that range. In style 3, 1234.5 gives 1234.50000, while 12345678 is past 9999999.995
    // and gives 1.2346e+07. In style 4, 0.0005 gives 5.000e-04.
    switch (style) {
    case 1: return format(a >= 0.001 && a < 99999999999.995 ? "%.6lf" : "%.5le", value);
    case 2: return format(a >= 0.001 && a < 99999999.995 ? "%.6lf" : "%.5le", value);
    case 3: return format(a >= 0.001 && a < 9999999.995 ? "%.5lf" : "%.4le", value);
    case 4: return format(a >= 0.001 && a < 99999999.995 ? "%.5lf" : "%.3le", value);
    default: return format("%.6lf", value);
    }
}

std::string value_text(double value, SInt16 precision, SInt16 style)
{
    if (!std::isfinite(value))
        return {};
    std::string text;
    // Above 100 million the precision code is ignored and the style's automatic format decides;
    // exactly 100 million still follows the code. Codes 1, 2 and 3 mean 0, 1 and 2 decimals, so
    // 1234.56 with code 2 becomes 1234.6. Other codes use the automatic format.
    if (std::fabs(value) > std::pow(10.0, 8))
        text = format_value_text(value, style);
    else if (precision == 1)
        text = format("%.0f", value);
    else if (precision == 2)
        text = format("%.1f", value);
    else if (precision == 3)
        text = format("%.2f", value);
    else
        text = format_value_text(value, style);
    // The decoration is applied to the finished digits. Style 4 appends the sign without
    // multiplying by 100, so 0.5 with precision code 2 reads 0.5%.
    if (style == 2)
        group_thousands(&text);
    else if (style == 3)
        format_currency(&text);
    else if (style == 4)
        text += "%";
    return text;
}

// Works on the bound entity, or on the current element when that entity is an array, then picks
// one of four stored values and formats it with the record's precision and style words.
std::string value_display_text(SInt16 object)
{
    const Slider_Type r = value_display_settings(object);
    const entity_struct *e = bound_entity(r);
    if (!e)
        return "?";
    if (e->array_kind == kArrayedEntity) {
        // An array's own record holds no value: its current element is shown.
        e = current_element(value_display_settings(object).variable);
        if (!e)
            return "";
    }
    Handle play = current_parts().play;
    // The first case that holds wins: the reported value, then the restored one, then the live
    // value of a going run, and last the previous value once the run has stopped.
    double value;
    if (reported_value_shown(play, e))
        value = e->display_value; // the value at the last report time
    else if (pref_flag_7(play) && pref_opt_4_clear(play))
        value = e->value_slots[kSlotCurrent]; // the value the model was restored to
    else if (run_going())
        value = e->value;
    else
        value = e->previous_value;
    return value_text(value, r.value_40, r.value_44);
}

// --- Rectangles ---

Rect value_display_rect(SInt16 object)
{
    // The box is built outward from the object's centre. With no scaling and a centre at h 100, v
    // 50, a bound display runs from 12 to 189 and from 42 to 59; an unbound one is narrower, from
    // 21 to 180.
    const Point c = centre(object);
    const SInt32 w = value_display_bound(object) ? s(177) : s(158), h = s(16);
    return Rect{clamp_coordinate(c.v - h / 2), clamp_coordinate(c.h - w / 2), clamp_coordinate(c.v + h / 2 + 1),
                clamp_coordinate(c.h + w / 2 + 1)};
}

// The field hangs from the box's right edge, so it shifts when the binding changes. For an
// unscaled centre at h 100 it spans 119 to 189 when bound and 110 to 180 when not.
Rect value_display_value_rect(SInt16 object)
{
    Rect r = value_display_rect(object);
    r.left = clamp_coordinate(r.right - s(70));
    return r;
}

// The fixed offsets are applied in model coordinates and the result is converted back, so the
// square scales with the zoom. A model box with top 42, right 189 and bottom 59 gives a square
// from 169 to 183 across and 47 to 58 down, inside the right end of the value field.
Rect value_display_goto_rect(SInt16 object)
{
    Rect r = value_display_rect(object);
    window_to_model_rect(&r);
    Rect square{SInt16(r.top + 5), SInt16(r.right - 20), SInt16(r.bottom - 1), SInt16(r.right - 6)};
    model_to_window_rect(&square);
    return square;
}

// In the full style this covers the whole box at its bound width plus one pixel on each side, not
// just the label. value_display_bounds depends on that to cover everything drawn.
Rect value_display_name_rect(SInt16 object)
{
    if (compact(object))
        return value_display_value_rect(object);
    const Point c = centre(object);
    Rect r{clamp_coordinate(c.v - s(16) / 2), clamp_coordinate(c.h - s(177) / 2), clamp_coordinate(c.v + s(16) / 2 + 1),
           clamp_coordinate(c.h + s(177) / 2 + 1)};
    InsetRect(&r, -1, -1);
    return r;
}

Rect value_display_bounds(SInt16 object)
{
    if (!object_exists(object))
        return Rect{0, 0, 0, 0};
    if (compact(object))
        return value_display_value_rect(object);
    // As wide as a bound display's box whether bound now or not: deleting the variable narrows
    // the box, and what was drawn before must still be covered when the display is erased.
    return value_display_name_rect(object);
}

// --- Drawing ---

namespace {

void text_at(const std::string &text, const Rect &field, SInt16 baseline_up)
{
    std::string t = text;
    // Shortening works on the copy, and text that shrinks to nothing is not drawn. What remains is
    // centred: 30 pixels of text in a field from 10 to 60 start at 20. The port's text size must
    // be set first, since the widths are measured with it.
    fit_string_to_width(&t, SInt16(field.right - field.left));
    if (t.empty())
        return;
    const SInt16 width = TextWidth(t.data(), 0, SInt16(t.size()));
    MoveTo(SInt16((field.left + field.right - width) / 2), SInt16(field.bottom - baseline_up));
    DrawText(t.data(), 0, SInt16(t.size()));
}

void set_fore(SInt16 object) { set_fore_colour_index(UInt32(object_pen_colour(object))); }

// The value text; 'on_face' when the field was just painted in its face colour, where the text
// takes the object's colour as the stopped display does.
void draw_value_text(SInt16 object, bool on_face)
{
    // The insets keep the text off the bevel, and the right side is pulled in further below. An
    // unscaled field from 119 to 189 leaves 124 to 182 for the text.
    Rect field = value_display_value_rect(object);
    InsetRect(&field, SInt16(s(3)), SInt16(s(3)));
    field.left = SInt16(field.left + s(2));
    field.top = SInt16(field.top + s(1));
    const std::string text = value_display_text(object);
    if (text.empty())
        return;
    const diagram_struct *o = object_record(object);
    // On the black field of a running or selected full display the value is white, as the name
    // is; in the object's colour it could be black on black.
    const bool inverse = !on_face && run_going() && value_display_bound(object) && !compact(object);
    if (inverse || (!on_face && o && (o->selection_state & kSelected) && !compact(object)))
        set_fore_colour_index(0);
    else
        set_fore(object);
    field.right = SInt16(field.right - 2 * s(2));
    text_at(text, field, SInt16(s(2)));
    // Colour 1 is put back because later painting, such as the black fill of the field, uses the
    // current foreground colour.
    set_fore_colour_index(1);
}

} // namespace

void draw_value_display_value(SInt16 object)
{
    draw_value_text(object, false);
}

void draw_value_display_name(SInt16 object)
{
    const Slider_Type r = value_display_settings(object);
    std::string name;
    const entity_struct *e = bound_entity(r);
    // A whole array shows one element's value: the label names that element.
    if (e && e->array_kind == kArrayedEntity)
        if (const entity_struct *element = current_element(r.variable); element && element->name && *element->name)
            e = element;
    // The name is read up to its first zero or the end of its block, whichever comes first, so a
    // name that fills its handle without a terminator is not overrun.
    if (e && e->name && *e->name)
        name.assign(*e->name, strnlen(*e->name, size_t(std::max<Size>(GetHandleSize(e->name), 0))));
    else {
        Str255 text;
        // A Pascal string: the first byte is the length and the characters start after it.
        store_string(text, 1002, kUnboundName);
        name.assign(reinterpret_cast<const char *>(text + 1), text[0]);
    }
    // The label is a single line, so line breaks turn into spaces, as underscores do.
    std::replace_if(name.begin(), name.end(), [](char c) { return c == '\r' || c == '\n' || c == '_'; }, ' ');
    Rect part = value_display_rect(object);
    // Takes the value field off the right of the box, leaving the name its own part to be centred
    // in.
    part.right = SInt16(part.right - (current_zoom() >= 128 ? s(69) : s(68)));
    InsetRect(&part, SInt16(s(3)), SInt16(s(3)));
    const diagram_struct *o = object_record(object);
    const bool white = (o && (o->selection_state & kSelected)) || (run_going() && bound_entity(r));
    if (white)
        set_fore_colour_index(0);
    else
        set_fore(object);
    text_at(name, part, SInt16(s(2)));
    set_fore_colour_index(1);
}

// Draws in the current port and puts back the pen and both colours at the end. The order is bevel,
// black field if any, texts, then the go-to square, since each is painted over the one before.
void draw_value_display(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o || !o->story_shown || o->kind != 'R')
        return;
    GrafPtr port = current_port();
    PenState pen;
    GetPenState(&pen);
    RGBColor fore{}, back{};
    GetForeColor(&fore);
    GetBackColor(&back);
    const bool bound = value_display_bound(object);
    const UInt32 colour = UInt32(o->colour_index);
    const Rect box = value_display_rect(object), field = value_display_value_rect(object);
    if (compact(object)) {
        draw_bevel_rect(port, field, false, colour);
    } else {
        draw_bevel_rect(port, box, false, colour);
        // A dark line with a highlight line one pixel to its right makes the groove between the
        // name and the value.
        Bevel_Colours b{};
        bevel_colours(&b, port, colour);
        set_fore_colour_index(b.dark);
        MoveTo(field.left, SInt16(box.top + 2));
        LineTo(field.left, SInt16(box.bottom - 3));
        set_fore_colour_index(b.highlight);
        MoveTo(SInt16(field.left + 1), SInt16(box.top + 2));
        LineTo(SInt16(field.left + 1), SInt16(box.bottom - 3));
        set_fore_colour_index(1);
    }
    Rect inner = field;
    InsetRect(&inner, 3, 3);
    // The size is capped at 127, and below 3 the box is drawn without any text.
    const SInt16 size = SInt16(std::min<SInt32>(s(9), 127));
    TextSize(size);
    const bool readable = size >= 3;
    // During a run, a full display gets a black field, painted in the colour 1 set just above, and
    // its texts turn white to suit. The compact style keeps its bevel face and the object's
    // colour.
    if (run_going() && bound) {
        if (!compact(object))
            PaintRect(&inner);
        if (readable) {
            draw_value_display_value(object);
            if (!compact(object))
                draw_value_display_name(object);
        }
    } else {
        if ((o->selection_state & kSelected) && !compact(object))
            PaintRect(&inner);
        Handle play = current_parts().play;
        const Slider_Type r = value_display_settings(object);
        // While stopped, the value needs the record's show word, and after a restore it also needs
        // pref_opt_4_clear, the same test that makes value_display_text choose the restored value.
        if (readable && r.value_42 == 1 && (!pref_flag_7(play) || pref_opt_4_clear(play)))
            draw_value_display_value(object);
        if (readable && !compact(object))
            draw_value_display_name(object);
    }
    // Drawn under the same two conditions that let value_display_click follow the variable, and in
    // the same rectangle.
    if (bound && !object_is_locked(object))
        draw_bevel_rect(port, value_display_goto_rect(object), false, colour);
    // The text size was changed above, so the diagram's own font is set again for whatever is
    // drawn next.
    set_diagram_font();
    SetPenState(&pen);
    RGBForeColor(&fore);
    RGBBackColor(&back);
}

void update_value_display(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o || !o->story_shown || o->kind != 'R' || !value_display_bound(object))
        return;
    const Run_Specs *specs = current_run_specs();
    // The look of the whole box depends on the run state, so a stopped display and the first
    // moment of a run need a full drawing. Later steps repaint just the field, which saves
    // redrawing the bevel and the name.
    if (!run_going() || (specs && g_run_clock.sim_time == specs->start_time)) {
        draw_value_display(object);
        return;
    }
    Rect field = value_display_value_rect(object);
    InsetRect(&field, 3, 3);
    RGBColor fore{};
    GetForeColor(&fore);
    Bevel_Colours b{};
    bevel_colours(&b, current_port(), UInt32(o->colour_index));
    set_fore_colour_index(b.pale); // the field's face, as the bevel fills it
    PaintRect(&field);
    TextSize(SInt16(std::min<SInt32>(s(9), 127)));
    draw_value_text(object, true);
    set_diagram_font();
    RGBForeColor(&fore);
}

// Draws straight into the current port, so the port and the clip must be set up beforehand, as
// refresh_shown_value_displays does.
void refresh_all_value_displays()
{
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (object_kind(i) == 'R' && object_visible_in_window(i))
            update_value_display(i);
}

// --- The Restore pass ---

bool refresh_value_displays(Drawing_Handle drawing, bool probe)
{
    Handle play = current_parts().play;
    // A probe also answers false once the restored flag is set. Nothing has been changed when this
    // line returns.
    if (!drawing || run_going() || (probe && pref_flag_7(play)))
        return false;
    if (!probe) {
        // The flag is set before the drawing is pushed, and the menu is adjusted after it so that
        // it can see the new state.
        set_pref_flag_7(play, true);
        if (presentation_services().adjust_restore_menu)
            presentation_services().adjust_restore_menu();
    }
    if (!push_drawing_model(drawing))
        return false;
    bool found = false;
    for (SInt16 i = 0; i < object_slot_end() && !found; ++i) {
        if (object_kind(i) != 'R' || !value_display_bound(i))
            continue;
        if (probe) {
            found = true;
            break;
        }
        if (entity_struct *e = bound_entity(value_display_settings(i)))
            e->display_value = kUndefinedValue;
        Rect field = value_display_value_rect(i);
        InsetRect(&field, SInt16(s(1)), SInt16(s(1)));
        inval_window_rect(field);
        found = true;
    }
    pop_drawing_model();
    return found;
}

bool has_linked_value_displays()
{
    Model_Handle model = current_parts().model;
    // Without a Model the current drawing is the one to probe.
    if (!model)
        return refresh_value_displays(current_drawing_model(), true);
    for (Drawing_Handle d : {model_layer_drawing(model), process_layer_drawing(model)})
        if (refresh_value_displays(d, true))
            return true;
    return false;
}

// --- Tool and click ---

SInt16 create_value_display_at(Point w)
{
    const SInt16 object = create_diagram_entity('R', window_to_model_point(w), kNoIndex, false);
    diagram_struct *o = object_record(object);
    if (!o)
        return kNoIndex;
    Handle record = new_value_display_record(object);
    // Making the record allocates memory, so the object's pointer is fetched again before it is
    // written through. If that allocation failed, the null record makes the display read the
    // defaults.
    o = object_record(object);
    o->kind_record = record;
    // The bounds depend on the compact style that the new record has just set, so they are cached
    // after it.
    cache_object_bounds(object);
    grid_insert_object(object);
    const Draw_Specs *specs = current_draw_specs();
    // The new object is already in the count, so a count of 1 means there is nothing else to
    // deselect.
    if (specs && specs->object_count > 1 && editing_services().deselect_all)
        editing_services().deselect_all();
    if (editing_services().select_object)
        editing_services().select_object(object);
    if (shell_extras().mark_document_changed)
        shell_extras().mark_document_changed();
    inval_object(object);
    // Held down, the new display moves with the mouse at once.
    const UInt32 start = TickCount();
    // The unsigned difference stays right even when the tick counter wraps round.
    while (StillDown() && TickCount() - start < UInt32(kDragWaitTicks))
        ;
    if (StillDown() && object_selected(object) && editing_seams().drag_objects) {
        // A made-up press that carries just its kind and time; the position goes to the drag
        // separately, in window coordinates.
        EventRecord event{};
        event.what = mouseDown;
        event.when = TickCount();
        editing_seams().drag_objects(object, w, &event);
    }
    return object;
}

namespace {

// The run-time refresh of the interface objects, until the interface layer takes it over: the
// value displays of the drawing in the diagram window follow the step.
void refresh_shown_value_displays(Handle)
{
    GrafPtr port = diagram_port();
    if (!port || !current_drawing_model())
        return;
    // The displays read their numbers from the entity records, so the run's values have to be
    // written there before anything is drawn.
    write_run_values_to_records();
    GrafPtr saved;
    GetPort(&saved);
    SetPort(port);
    // The clip is taken off again only if it was put on here, so a caller that had already clipped
    // keeps its clip.
    const bool was_clipped = diagram_clipped();
    clip_diagram_content();
    refresh_all_value_displays();
    if (!was_clipped)
        unclip_diagram_content();
    SetPort(saved);
}

} // namespace

void install_value_display_tool()
{
    // A refresh that is already installed is left in place, so the order of installation decides
    // who does the refreshing.
    if (!story_services().refresh_interface_objects)
        story_services().refresh_interface_objects = refresh_shown_value_displays;
    editing_seams().tool_handler[kValueDisplayTool] = [](SInt16, Point where, const EventRecord *, bool) {
        return create_value_display_at(where) >= 0;
    };
}

bool value_display_click(SInt16 object, Point w)
{
    if (!value_display_bound(object))
        return false;
    Rect square = value_display_goto_rect(object);
    if (!PtInRect(w, &square))
        return false;
    // The square goes to the variable's own object.
    if (!object_is_locked(object)) {
        const Model_Index place = entity_to_object_ref(value_display_settings(object).variable);
        if (object_ref_valid(place))
            goto_object_location(static_cast<Drawing_Handle>(place.container), place.index);
    }
    // A press on the square counts as taken even when the display is locked or the variable has no
    // object to go to, so the caller neither selects nor drags the display.
    return true;
}
