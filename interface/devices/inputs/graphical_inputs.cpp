// Graphical input devices: record, geometry, drawing, clicks, restoring and the table the run uses.
#include "interface/devices/inputs/graphical_inputs.h"

#include "diagram/drawing/diagram_font.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/drawing/number_text.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "interface/devices/common/device_info.h"
#include "interface/devices/inputs/link_dialog.h"
#include "interface/devices/sliders/device_tracking.h"
#include "shell/palettes/colour.h"
#include "shell/windows/drawing_window.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/events/events.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr SInt16 kNoVariableText = 51; // of list 1002
constexpr UInt32 kCreateWaitTicks = 9;

// Turns a design length into pixels at the drawing's current scale. Sizes and offsets go through
// it so that the parts keep their proportions.
SInt16 s(SInt32 n) { return SInt16(scale_length(n)); }

// Takes edges in QuickDraw order, top, left, bottom, right. The sums are made in 32 bits and
// clamped only here, so a device far off screen does not wrap round.
Rect box(SInt32 top, SInt32 left, SInt32 bottom, SInt32 right)
{
    return Rect{clamp_coordinate(top), clamp_coordinate(left), clamp_coordinate(bottom), clamp_coordinate(right)};
}

// Gives null for a null handle, an emptied one, or a block shorter than Gf_Type, so callers need
// only one null test before reading fields.
Gf_Type *record_of(Handle h)
{
    return h && *h && GetHandleSize(h) >= Size(sizeof(Gf_Type)) ? reinterpret_cast<Gf_Type *>(*h) : nullptr;
}

// The variable's entity in whichever model the reference names, or null when the device is unbound
// or the reference has gone stale.
Entity_Handle variable_entity(const Gf_Type &g)
{
    if (!g.variable.container || !entity_ref_valid(g.variable))
        return nullptr;
    return model_entity_handle(static_cast<Simulation_Handle>(g.variable.container), g.variable.index);
}

// Points the device can use: the count backed by both arrays.
SInt16 usable_points(const Gf_Type &g)
{
    if (g.point_count <= 0 || !g.x_points || !g.y_points || !*g.x_points || !*g.y_points)
        return 0;
    // The shorter array sets the limit: a count of 20 with blocks of 88 and 80 bytes gives 80 / 8
    // = 10 points.
    const Size room = std::min(GetHandleSize(g.x_points), GetHandleSize(g.y_points)) / Size(sizeof(double));
    return SInt16(std::min<Size>(g.point_count, room));
}

// True while a run goes or is paused, for a bound device that is not disabled. draw_gf_input then
// shows the device lit, as if selected.
bool run_flag(const Gf_Type &g)
{
    return run_state().state != kRunStopped && variable_entity(g) && !gf_disabled(g);
}

std::string name_of(Entity_Handle e)
{
    if (!e || !(*e)->name || !*(*e)->name) {
        Str255 text;
        store_string(text, 1002, kNoVariableText);
        return std::string(reinterpret_cast<const char *>(text + 1), text[0]);
    }
    // The length is bounded by the handle's size, so a name without a closing zero is not read
    // past its block. Underscores are shown as spaces: birth_rate becomes "birth rate".
    std::string name(*(*e)->name, strnlen(*(*e)->name, size_t(GetHandleSize((*e)->name))));
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

UInt32 colour_of(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    return UInt32(o ? o->colour_index : 1);
}

// Pointers and count are cleared together, so a second call does nothing and usable_points gives 0
// afterwards.
void free_points(Gf_Type &g)
{
    if (g.x_points)
        DisposeHandle(g.x_points);
    if (g.y_points)
        DisposeHandle(g.y_points);
    g.x_points = g.y_points = nullptr;
    g.point_count = 0;
}

void inval_in_window(Drawing_Handle drawing, SInt16 object)
{
    WindowPtr window = current_drawing_window();
    // Does nothing unless the front drawing window shows this drawing. The push comes last in the
    // test, so each early return leaves nothing to pop.
    if (!window || drawing_window_model(window) != drawing || !push_drawing_model(drawing))
        return;
    {
        Port_Keeper keep;
        SetPort(reinterpret_cast<GrafPtr>(window));
        // gf_input_rect works on the current drawing, which is why the drawing was pushed first.
        inval_window_rect(gf_input_rect(object));
    }
    pop_drawing_model();
}

void small_button(const Rect &r, const char *label, UInt32 colour)
{
    draw_bevel_rect(current_port(), r, false, colour);
    set_fore_colour_index(1);
    MoveTo(SInt16(r.left + 4), SInt16(r.bottom - 4));
    DrawText(label, 0, SInt16(std::strlen(label)));
}

// Waits for the button to come up and judges only the point of release, so sliding off the button
// cancels the press. It blocks meanwhile, and callers look the record up again if they need it
// afterwards.
bool press_inside(const Rect &r)
{
    Point m{};
    while (StillDown()) {
        GetMouse(&m);
        Delay(1, nullptr);
    }
    GetMouse(&m);
    return PtInRect(m, &r);
}

void go_to_variable(Model_Index v)
{
    const Model_Index place = entity_to_object_ref(v);
    if (object_ref_valid(place))
        goto_object_location(static_cast<Drawing_Handle>(place.container), place.index);
}

} // namespace

// --- Record ---

Handle gf_input_info_in(Drawing_Handle drawing, SInt16 object)
{
    // Returns the handle rather than a pointer, because copy_variable_table needs the handle
    // itself. An object of another kind, or one with too small a record, gives null.
    Object_Handle o = drawing_object_handle(drawing, object);
    return o && (*o)->kind == 'G' && record_of((*o)->kind_record) ? (*o)->kind_record : nullptr;
}

Gf_Type *gf_input_info(SInt16 object) { return record_of(gf_input_info_in(current_drawing_model(), object)); }

Model_Index gf_input_entity_ref(Handle gf_record)
{
    const Gf_Type *g = record_of(gf_record);
    return g ? g->variable : ref_none();
}

// Sets only the range and the empty reference; the other fields stay as the new record had them.
void init_gf_input_record(SInt16 object)
{
    if (Gf_Type *g = gf_input_info(object)) {
        gf_y_min(*g) = 0;
        gf_y_max(*g) = 100;
        g->variable = ref_none();
    }
}

// --- Geometry ---

Rect gf_input_rect(SInt16 object)
{
    // Another kind of object gives an empty rectangle at the origin. The part rectangles below are
    // offsets from this one and would then lie near the origin, so drawing and click code checks
    // the record first.
    if (object_kind(object) != 'G')
        return Rect{0, 0, 0, 0};
    const Point c = model_to_window_point(object_location(object));
    // The object's location is the centre. The extra s(1) on the right and bottom allows for
    // QuickDraw leaving those edges out of a rectangle.
    const SInt32 w = s(kGfInputWidth) / 2, h = s(kGfInputHeight) / 2;
    return box(c.v - h, c.h - w, c.v + h + s(1), c.h + w + s(1));
}

Rect gf_input_graph_rect(SInt16 object)
{
    const Rect f = gf_input_rect(object);
    // A square of 60 centred across the frame, 20 below its top. Where scaling leaves lengths
    // alone, a frame with top 100, left 50 and right 150 gives a graph from 120 to 180 down and 70
    // to 130 across.
    const SInt32 size = s(60), left = (f.left + f.right) / 2 - size / 2;
    return box(f.top + s(20), left, f.top + s(20) + size, left + size);
}

Rect gf_input_name_rect(SInt16 object)
{
    const Rect f = gf_input_rect(object);
    return box(f.top + s(4), f.left + s(5), f.top + s(16), f.right - s(5));
}

Rect gf_goto_box_rect(SInt16 object)
{
    const Rect f = gf_input_rect(object);
    // 20 wide and 10 high, held 12 from the right edge and 7 from the bottom.
    return box(f.bottom - s(7) - s(10), f.right - s(12) - s(20), f.bottom - s(7), f.right - s(12));
}

Rect gf_restore_button_rect(SInt16 object)
{
    const Rect f = gf_input_rect(object);
    // Its top is 21 above the frame's bottom and its side 15, which leaves 6 below it. The '?'
    // button uses the same top, so the two stand in line.
    return box(f.bottom - s(21), f.left + s(7), f.bottom - s(21) + s(15), f.left + s(7) + s(15));
}

Rect gf_info_button_rect(SInt16 object)
{
    const Rect f = gf_input_rect(object);
    const SInt32 left = (f.left + f.right) / 2 - s(7), top = f.bottom - s(21);
    return box(top, left, top + s(15), left + s(15));
}

// --- Drawing ---

void draw_gf_input_curve(SInt16 object)
{
    Gf_Type *gp = gf_input_info(object);
    if (!gp)
        return;
    // Drawing works from a copy of the record's fields, but the point handles in it are still the
    // device's own.
    const Gf_Type g = *gp;
    const SInt16 n = usable_points(g);
    if (n <= 0)
        return;
    const auto *xs = reinterpret_cast<const double *>(*g.x_points);
    const auto *ys = reinterpret_cast<const double *>(*g.y_points);
    Rect plot = gf_input_graph_rect(object);
    InsetRect(&plot, 2, 2);
    // The x values are taken to ascend, with the first and last as the ends of the axis. A span
    // that is zero or negative gives scale 0, which collapses that axis instead of dividing by
    // zero.
    const double x_span = xs[n - 1] - xs[0], y_span = gf_y_max(const_cast<Gf_Type &>(g)) - gf_y_min(const_cast<Gf_Type &>(g));
    const double xscale = x_span > 0 ? (plot.right - plot.left) / x_span : 0;
    const double yscale = y_span > 0 ? (plot.bottom - plot.top) / y_span : 0;
    const double y_min = g.value_0;
    // Maps a table point to pixels. With a plot from 122 to 178 and a range of 0 to 100, y = 50
    // lies 28 above the bottom, at 150. The minimum would land on 178, just outside the clip, so
    // it is raised to 177 and stays visible.
    auto at = [&](double x, double y) {
        const SInt32 h = plot.left + SInt32(x * xscale) - SInt32(xs[0] * xscale);
        SInt32 v = plot.bottom - (SInt32(y * yscale) - SInt32(y_min * yscale));
        if (y == y_min)
            v -= 1;
        return Point{clamp_coordinate(v), clamp_coordinate(h)};
    };
    RgnHandle saved = NewRgn(), clip = NewRgn();
    // Points outside the y range run off the plot, and the clip keeps them from crossing the
    // frame. It is intersected with the clip in force so that an update stays within its region.
    if (saved && clip) {
        GetClip(saved);
        RectRgn(clip, &plot);
        SectRgn(clip, saved, clip);
        SetClip(clip);
    }
    set_fore_colour_index(1);
    Point p = at(xs[0], ys[0]);
    MoveTo(p.h, p.v);
    for (SInt16 i = 1; i < n; ++i) {
        const Point q = at(xs[i], ys[i]);
        // With value_36 at 0 the points are joined by straight lines. Otherwise each value is held
        // level up to the next x and the pen jumps without a riser, so the last point adds no line
        // of its own.
        if (g.value_36 == 0) {
            LineTo(q.h, q.v);
        } else {
            LineTo(q.h, p.v);
            MoveTo(q.h, q.v);
        }
        p = q;
    }
    if (saved && clip)
        SetClip(saved);
    if (saved)
        DisposeRgn(saved);
    if (clip)
        DisposeRgn(clip);
}

// Paints a strip left of the graph with a pointer at the height of the variable's present value.
// The strip is repainted on each call, which wipes out the previous pointer.
void draw_gf_input_marker(SInt16 object)
{
    Gf_Type *gp = gf_input_info(object);
    Entity_Handle e = gp ? variable_entity(*gp) : nullptr;
    if (!e || gf_disabled(*gp))
        return;
    const Rect graph = gf_input_graph_rect(object);
    const Rect strip = box(graph.top, graph.left - s(4) - s(8), graph.bottom, graph.left);
    set_fore_colour_index(1);
    PaintRect(&strip);
    const double span = gf_y_max(*gp) - gf_y_min(*gp);
    const double value = (*e)->value;
    // Values beyond the range pin the pointer to an end. For 25 on 0 to 100 and a graph from 120
    // to 180, f is 0.25 and v is 178 - 14 = 164.
    const double f = span > 0 ? std::clamp((value - gf_y_min(*gp)) / span, 0.0, 1.0) : 0;
    const SInt16 v = SInt16(graph.bottom - 2 - SInt32(f * (graph.bottom - graph.top - 4)));
    // At least 1, because the loop divides by it.
    const SInt16 half = std::max<SInt16>(1, SInt16(s(6) / 2));
    set_fore_colour_index(0);
    // Builds a triangle pointing at the graph from two rows at a time, from the outer rows to the
    // middle. With half 3 and 6 pixels from base to tip, the rows are 0, 2, 4 and 6 long, the
    // longest at v.
    for (SInt16 i = 0; i <= half; ++i) {
        const SInt16 tip = SInt16(graph.left - s(2));
        const SInt16 base = SInt16(graph.left - s(8));
        const SInt16 x = SInt16(base + (tip - base) * i / half);
        MoveTo(base, SInt16(v - half + i));
        LineTo(x, SInt16(v - half + i));
        MoveTo(base, SInt16(v + half - i));
        LineTo(x, SInt16(v + half - i));
    }
    set_fore_colour_index(1);
}

// Draws the device from the back forwards: frame, inside, name and buttons, then graph, curve and
// marker, with the disabled shading over everything. The caller's pen state is saved at the start
// and put back at the end.
void draw_gf_input(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    Gf_Type *gp = gf_input_info(object);
    if (!o || !gp || (o->flag_word & 0x1000))
        return;
    PenState pen;
    GetPenState(&pen);
    const Gf_Type g = *gp;
    GrafPtr port = current_port();
    const UInt32 colour = colour_of(object);
    const Rect frame = gf_input_rect(object);
    // A selected or running device gets its inside filled with colour 1, and the name below
    // switches to colour 0 so that it can still be read.
    const bool lit = (o->selection_state & kSelected) || run_flag(g);
    draw_double_bevel_box(port, frame, colour);
    Rect inner = frame;
    InsetRect(&inner, 5, 5);
    if (lit) {
        set_fore_colour_index(1);
        PaintRect(&inner);
    } else {
        Bevel_Colours b{};
        bevel_colours(&b, port, colour);
        FrameRect(&frame);
        set_fore_colour_index(b.pale);
        PaintRect(&inner);
        set_fore_colour_index(b.dark);
        FrameRect(&inner);
    }
    set_fore_colour_index(1);
    set_diagram_font();
    Entity_Handle e = variable_entity(g);
    // Below text size 3 the name and the buttons are left out. gf_input_click refuses clicks under
    // the same limit, so the two must change together.
    if (diagram_text_size() >= 3) {
        const Rect band = gf_input_name_rect(object);
        std::string name = name_of(e);
        fit_string_to_width(&name, SInt16(band.right - band.left - s(10)));
        const SInt16 w = TextWidth(name.data(), 0, SInt16(name.size()));
        set_fore_colour_index(lit ? 0 : 1);
        MoveTo(SInt16((band.left + band.right - w) / 2), SInt16(frame.top + s(16)));
        DrawText(name.data(), 0, SInt16(name.size()));
        set_fore_colour_index(1);
        if (e) {
            // Each button appears only when its action is possible: the go-to triangle on an
            // unlocked object, '?' with a document of more than one byte, 'U' for a defined
            // variable while value_34 is 1.
            if (!object_is_locked(object)) {
                const Rect go = gf_goto_box_rect(object);
                draw_bevel_shape(port, Point{go.top, go.left}, s(8), false, colour, 2);
            }
            if ((*e)->document && GetHandleSize((*e)->document) > 1)
                small_button(gf_info_button_rect(object), "?", colour);
            if ((*e)->defined && g.value_34 == 1)
                small_button(gf_restore_button_rect(object), "U", colour);
        }
    }
    // The graph square with its 5 x 5 grid.
    const Rect graph = gf_input_graph_rect(object);
    set_fore_colour_index(0);
    PaintRect(&graph);
    set_fore_colour_index(1);
    PenPat(&kPatGray);
    // Whole pixels per cell, so the last cell takes the remainder: a graph of 64 gives lines at
    // 12, 24, 36 and 48 and a last cell of 16.
    const SInt16 step_h = SInt16((graph.right - graph.left) / 5), step_v = SInt16((graph.bottom - graph.top) / 5);
    for (SInt16 i = 1; i <= 4; ++i) {
        MoveTo(SInt16(graph.left + i * step_h), graph.top);
        LineTo(SInt16(graph.left + i * step_h), SInt16(graph.bottom - 1));
        MoveTo(graph.left, SInt16(graph.top + i * step_v));
        LineTo(SInt16(graph.right - 1), SInt16(graph.top + i * step_v));
    }
    PenNormal();
    FrameRect(&graph);
    // An unbound device shows the empty grid. The marker needs a run as well, since it stands for
    // the variable's value of the moment.
    if (e) {
        draw_gf_input_curve(object);
        if (run_state().state != kRunStopped && !gf_disabled(g))
            draw_gf_input_marker(object);
    }
    // Comes last so that the gray covers the whole finished device, name and buttons included.
    if (gf_disabled(g)) {
        PenPat(&kPatGray);
        PenMode(15);
        PaintRect(&frame);
        PenNormal();
    }
    SetPenState(&pen);
    set_fore_colour_index(1);
}

// --- Clicks ---

bool gf_input_click(SInt16 object, Point where)
{
    Gf_Type *g = gf_input_info(object);
    // False means the click was not used. That covers small text, where no buttons are drawn, and
    // a pause during a sensitivity run.
    if (!g || diagram_text_size() < 3 || (run_state().state == kRunPaused && svc_sensitivity_run_on()))
        return false;
    Entity_Handle e = variable_entity(*g);
    if (!e)
        return false;
    const Rect go = gf_goto_box_rect(object), restore = gf_restore_button_rect(object), info = gf_info_button_rect(object);
    if (PtInRect(where, &go)) {
        // The record is looked up again after the tracking, since the wait for the release may
        // outlast the old pointer. A press on a locked object is still used up, though it goes
        // nowhere.
        if (!object_is_locked(object) && press_inside(go) && (g = gf_input_info(object)) != nullptr)
            go_to_variable(g->variable);
        return true;
    }
    // A press on this spot is used up for any defined variable, but restores only when the 'U' is
    // shown and the device is not disabled. During a pause it is not taken at all.
    if (PtInRect(where, &restore) && (*e)->defined && run_state().state != kRunPaused) {
        if (g->value_34 == 1 && !gf_disabled(*g) && press_inside(restore))
            restore_gf_input(object);
        return true;
    }
    if (PtInRect(where, &info) && (*e)->document && GetHandleSize((*e)->document) > 1) {
        // The index is taken before the tracking, so the record is not needed after it.
        const SInt16 entity = g->variable.index;
        if (press_inside(info)) {
            begin_modal();
            device_info_dialog(entity);
            end_modal();
        }
        return true;
    }
    return false;
}

SInt16 place_new_gf_input(Point w)
{
    // The callback sets up the new object's record and reports false when the object has no usable
    // one.
    return create_device_at('G', w, kCreateWaitTicks, [](SInt16 object) {
        if (!gf_input_info(object))
            return false;
        init_gf_input_record(object);
        return true;
    });
}

bool open_gf_input(SInt16 object)
{
    Gf_Type *g = gf_input_info(object);
    if (!g)
        return false;
    Entity_Handle e = variable_entity(*g);
    // A bound variable of one of these kinds opens its own definition when that seam is installed.
    // If the variable is gone or unbound afterwards, or the kind is another, the link dialog
    // follows.
    if (e && std::strchr("bfkmoruxyEch", (*e)->kind) && editing_seams().open_variable_definition) {
        editing_seams().open_variable_definition(g->variable.index);
        if ((g = gf_input_info(object)) && variable_entity(*g))
            return true;
    }
    return gf_link_dialog(object, 0);
}

// --- The table ---

bool copy_variable_table(Gf_Type **record, Model_Index variable)
{
    if (!record || !*record || !entity_ref_valid(variable))
        return false;
    Entity_Handle e = model_entity_handle(static_cast<Simulation_Handle>(variable.container), variable.index);
    if (!e)
        return false;
    const entity_struct &v = **e;
    // The same limit as in usable_points: no more points than both arrays hold, and none when
    // either is missing or the count is negative.
    const Size room = v.gf_x && v.gf_y ? std::min(GetHandleSize(v.gf_x), GetHandleSize(v.gf_y)) / Size(sizeof(double)) : 0;
    const SInt16 n = SInt16(std::min<Size>(std::max<SInt16>(v.gf_point_count, 0), room));
    Handle xs = n > 0 ? NewHandle(Size(n) * Size(sizeof(double))) : nullptr;
    Handle ys = n > 0 ? NewHandle(Size(n) * Size(sizeof(double))) : nullptr;
    // Both new arrays are obtained before the old ones are freed, so running out of memory leaves
    // the device with its previous table.
    if (n > 0 && (!xs || !ys)) {
        if (xs) DisposeHandle(xs);
        if (ys) DisposeHandle(ys);
        return false;
    }
    // Allocating may move relocatable blocks, so the entity is fetched again and v must not be
    // used from here on.
    e = model_entity_handle(static_cast<Simulation_Handle>(variable.container), variable.index);
    if (n > 0) {
        std::memcpy(*xs, *(*e)->gf_x, size_t(n) * sizeof(double));
        std::memcpy(*ys, *(*e)->gf_y, size_t(n) * sizeof(double));
    }
    Gf_Type &g = **record;
    // A variable without points empties the device's table too. Its range and mode are still
    // copied, but the result is then false.
    free_points(g);
    g.x_points = xs;
    g.y_points = ys;
    g.point_count = n;
    gf_y_min(g) = (*e)->gf_y_min;
    gf_y_max(g) = (*e)->gf_y_max;
    gf_step_mode(g) = (*e)->gf_mode;
    // The table matches the variable's own again, so the mark of a user's change is taken off.
    gf_user_changed(g) = 0;
    return n > 0;
}

// Throws away the device's table and copies the variable's afresh. The object number is read in
// the current drawing, so a caller working on another one has to push it first.
void restore_gf_input(SInt16 object)
{
    Handle h = gf_input_info_in(current_drawing_model(), object);
    Gf_Type *g = record_of(h);
    if (!g || !variable_entity(*g))
        return;
    copy_variable_table(reinterpret_cast<Gf_Type **>(h), g->variable);
    if (presentation_services().adjust_restore_menu)
        presentation_services().adjust_restore_menu();
    inval_in_window(current_drawing_model(), object);
}

bool restore_gf_inputs_of_drawing(Drawing_Handle drawing, bool probe)
{
    // Refused while a run goes or is paused.
    if (!drawing || run_state().state != kRunStopped)
        return false;
    bool found = false;
    for (SInt16 i = 0; i < object_index_end(drawing); ++i) {
        Gf_Type *g = record_of(gf_input_info_in(drawing, i));
        // Devices with value_34 at 0 or without a valid variable have nothing to restore and do
        // not count as found.
        if (!g || g->value_34 == 0 || !variable_entity(*g))
            continue;
        found = true;
        // A probe stops at the first match and changes nothing.
        if (probe)
            return true;
        // restore_gf_input works on the current drawing, so this one is made current around each
        // call.
        if (push_drawing_model(drawing)) {
            restore_gf_input(i);
            pop_drawing_model();
        }
    }
    return found;
}

// Hands the run the device's table in place of the variable's own. The pointers are borrowed from
// the device's handles, not copied, so they are good only until that table is freed or replaced,
// as restore_gf_input does. The outputs are set only when the result is true.
bool device_graphical_function(SInt16 entity, const double **x, const double **y, SInt16 *count, SInt16 *mode)
{
    Entity_Handle e = entity_at(entity);
    if (!e || !(*e)->device_ref.container)
        return false;
    const Model_Index ref = (*e)->device_ref;
    Gf_Type *g = record_of(gf_input_info_in(static_cast<Drawing_Handle>(ref.container), ref.index));
    // A disabled device is passed over, and the false result tells the caller it has no table from
    // here.
    if (!g || gf_disabled(*g))
        return false;
    const SInt16 n = usable_points(*g);
    // A device whose variable lost its own table keeps its copy but hands nothing to the run.
    if (n <= 0 || (*e)->gf_point_count <= 0)
        return false;
    *x = reinterpret_cast<const double *>(*g->x_points);
    *y = reinterpret_cast<const double *>(*g->y_points);
    *count = n;
    *mode = g->value_36;
    return true;
}
