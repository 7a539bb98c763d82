// Stock levels, dials and the animated redraw of the model layer.
#include "diagram/drawing/animation.h"

#include "diagram/containers/container_access.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/geometry/sine_table.h"
#include "engine/kernel/step.h"
#include "shell/palettes/colour.h"
#include "store/model/arrayed.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/text.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Below this text size the '?' of an undefined stock and the '~' of a graphical function are left
// out.
constexpr SInt16 kSmallestLabelSize = 3;

// With two colours or fewer the pen colours are left alone and the patterns carry the whole
// drawing.
bool colour_drawing() { return colour_count() > 2; }
SInt32 s(SInt32 n) { return scale_length(n); }
Point window_location(SInt16 index) { return model_to_window_point(object_location(index)); }

// The entity whose value an object shows: its own, or an arrayed entity's first element.
entity_struct *shown_entity(SInt16 index)
{
    SInt16 e = entity_index_of_object(index);
    Entity_Handle h = entity_at(e);
    if (h && (*h)->array_kind == kArrayedEntity)
        h = entity_at(first_array_element(e));
    return h ? *h : nullptr;
}

bool sector_run_restricted()
{
    // The drawing's own flag is consulted only when the sector specs do not already call for a
    // sector run.
    Simulation_Handle sim = current_simulation_model();
    Drawing_Handle layer = sim && (*sim)->model ? model_layer_drawing((*sim)->model) : nullptr;
    return sector_run_on(current_sector_specs()) || drawing_flag_10(layer);
}

// The range an object animates within.
void display_range(const entity_struct *e, double *high, double *low)
{
    *high = e->stat_values[kStatAnimHigh];
    *low = e->stat_values[kStatAnimLow];
}

} // namespace

// A twin of 0 counts only while a run is restricted to sectors; in other runs the mark is ignored
// and the object animates.
bool object_left_out_of_run(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    return o && kind_in(o->kind, kEntityKinds) && o->twin == 0 && sector_run_restricted();
}

// The result is an offset from the dial's centre: the minimum points left, the middle up and the
// maximum right. With radius 10 and value 75 in 0 to 100 the angle is 45 and the length 9, which
// gives 6 up and 6 to the right.
Point dial_needle_point(SInt16 radius, double value, double minimum, double maximum)
{
    double angle;
    // Equal limits would divide by zero, so the needle only shows whether the value is above, at
    // or below them.
    if (maximum == minimum)
        angle = value > maximum ? 90 : value == maximum ? 0 : -90;
    else
        angle = std::clamp((value - minimum) / (maximum - minimum) * 180 - 90, -90.0, 90.0);
    // An infinite value is clamped to one end, but a NaN passes through the clamp and must not
    // reach the integer cast; the needle then points straight up.
    if (!std::isfinite(angle))
        angle = 0;
    // The tip stays inside the circle: one pixel short up to 45 degrees from the vertical, two
    // beyond that.
    const SInt32 r = std::fabs(angle) > 45 ? radius - 2 : radius - 1;
    const SInt32 a = SInt32(angle);
    // The table values are scaled by 10000, so the product comes before the division; dividing
    // first would drop the fraction. The minus sign is there because v grows downwards.
    return Point{SInt16(-(r * cos_deg(a) / 10000)), SInt16(r * sin_deg(a) / 10000)};
}

// Returns the row where the filling starts, nearer the top for larger values: 25 in 0 to 100
// between rows 10 and 50 gives 40. The top must not lie below the bottom, since std::clamp needs
// ordered limits; draw_stock_level makes sure of it by leaving on an empty rectangle.
SInt16 stock_level(SInt16 top, SInt16 bottom, double value, double minimum, double maximum)
{
    double level;
    if (maximum != minimum)
        level = std::clamp(bottom - (bottom - top) * (value - minimum) / (maximum - minimum), double(top), double(bottom));
    else
        level = value > maximum ? top : value == maximum ? (top + bottom) / 2 : bottom;
    if (!std::isfinite(level))
        level = (top + bottom) / 2;
    return SInt16(level);
}

void draw_stock_level(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    entity_struct *e = shown_entity(index);
    if (!o || !e)
        return;
    PenState pen;
    GetPenState(&pen);
    Rect r;
    if (kind_in(o->kind, kContainerKinds)) {
        r = container_icon_rect(index);
        InsetRect(&r, 1, 1);
    } else {
        const Point w = window_location(index);
        // QuickDraw leaves out a rectangle's right and bottom edges, hence the + 1 below. At a
        // scale that leaves lengths unchanged the halves 22 and 17 give a box of 45 by 35 around
        // the centre.
        const SInt16 hw = SInt16(s(45) / 2), hh = SInt16(s(35) / 2);
        r = Rect{SInt16(w.v - hh), SInt16(w.h - hw), SInt16(w.v + hh + 1), SInt16(w.h + hw + 1)};
    }
    if (colour_drawing())
        PmForeColor(object_pen_colour(index));
    PenPat(o->alias_flag ? &kPatGray : &kPatBlack);
    FrameRect(&r);
    InsetRect(&r, 1, 1);
    if (EmptyRect(&r)) {
        SetPenState(&pen);
        return;
    }
    double high = 0, low = 0;
    display_range(e, &high, &low);
    // The lower limit goes first here, while display_range fills the upper one first; swapping
    // them would turn the level upside down.
    const SInt16 level = stock_level(r.top, r.bottom, e->value, low, high);
    // A level that has fallen since the last drawing would otherwise leave its old filling
    // standing above the new one.
    if (!diagram_draw_state().printing) {
        Rect above{r.top, r.left, level, r.right};
        EraseRect(&above);
    }
    Rect below{level, r.left, r.bottom, r.right};
    FillRect(&below, &kPatDkGray);
    // The animated redraw skips undefined entities, so this mark is for callers that come here
    // directly.
    if (diagram_text_size() >= kSmallestLabelSize && !e->defined) {
        const SInt16 width = CharWidth('?');
        MoveTo(SInt16((r.left + r.right - width) / 2), SInt16((r.top + r.bottom + diagram_ascent()) / 2));
        DrawChar('?');
    }
    SetPenState(&pen);
    if (colour_drawing())
        PmForeColor(1);
}

// A full drawing clears the dial and draws the needle in any case. Otherwise the needle moves only
// when its end changes, with arc3_location remembering the last end as an offset from the centre.
void draw_value_dial(SInt16 index, bool full)
{
    diagram_struct *o = object_record(index);
    entity_struct *e = shown_entity(index);
    if (!o || !e)
        return;
    PenState pen;
    GetPenState(&pen);
    const Point c = window_location(index);
    const SInt16 radius = SInt16(s(object_radius(index)));
    if (full) {
        Rect inside{SInt16(c.v - radius), SInt16(c.h - radius), SInt16(c.v + radius + 1), SInt16(c.h + radius + 1)};
        InsetRect(&inside, 1, 1);
        EraseOval(&inside);
        if (e->gf_point_count > 0 && diagram_text_size() >= kSmallestLabelSize) {
            if (colour_drawing())
                PmForeColor(object_pen_colour(index));
            const SInt16 width = CharWidth('~');
            MoveTo(SInt16(c.h - width / 2), SInt16(c.v + radius / 2 + diagram_ascent() / 2));
            DrawChar('~');
        }
    }
    const SInt16 method = current_run_specs() ? current_run_specs()->integration_method : 0;
    // Under integration methods 1 and 2 a flow's earlier value comes from a value slot instead of
    // previous_value.
    const double previous = (method == 1 || method == 2) && kind_in(o->kind, kFlowKinds)
                                ? e->value_slots[kSlotPosterStart]
                                : e->previous_value;
    if (!full && e->value == previous && point_is_set(o->arc3_location)) {
        SetPenState(&pen);
        return;
    }
    double high = 0, low = 0;
    display_range(e, &high, &low);
    const Point p = dial_needle_point(radius, e->value, low, high);
    // A changed value can still give the same pixel: at radius 10 in 0 to 100, both 50 and 50.2
    // truncate to angle 0. Redrawing would only flicker.
    if (!full && p.h == o->arc3_location.h && p.v == o->arc3_location.v) {
        SetPenState(&pen);
        return;
    }
    // The old needle is removed by drawing over it in the background, from the same centre and
    // with the stored offset.
    if (!full && point_is_set(o->arc3_location)) {
        if (colour_drawing())
            PmForeColor(drawing_background_colour());
        PenPat(o->alias_flag ? &kPatGray : &kPatWhite);
        MoveTo(c.h, c.v);
        Line(o->arc3_location.h, o->arc3_location.v);
    }
    PenMode(patCopy);
    PenPat(&kPatBlack);
    if (colour_drawing())
        PmForeColor(object_pen_colour(index));
    // The dot is painted again each time because the stroke that removes the old needle starts at
    // the centre and cuts through it.
    const SInt16 g = SInt16(s(2));
    Rect dot{SInt16(c.v - g), SInt16(c.h - g), SInt16(c.v + g), SInt16(c.h + g)};
    PaintOval(&dot);
    MoveTo(c.h, c.v);
    Line(p.h, p.v);
    o = object_record(index);
    o->arc3_location = p;
    SetPenState(&pen);
    if (colour_drawing())
        PmForeColor(1);
}

void animate_object(SInt16 index, bool full)
{
    const diagram_struct *o = object_record(index);
    if (!o || !o->story_shown || !kind_in(o->kind, kEntityKinds))
        return;
    const entity_struct *e = shown_entity(index);
    if (!e || !e->defined)
        return;
    if (object_left_out_of_run(index))
        return;
    const Draw_Specs *specs = current_draw_specs();
    if (!specs)
        return;
    // Stock levels take no `full`: they are drawn whole at each step, while dials can move just
    // the needle.
    if (kind_in(o->kind, kStockLikeKinds)) {
        if (specs->anim_stock)
            draw_stock_level(index);
    } else if (kind_in(o->kind, kConverterKinds)) {
        if (specs->anim_conv)
            draw_value_dial(index, full);
    } else if (kind_in(o->kind, kFlowKinds)) {
        if (specs->anim_flow)
            draw_value_dial(index, full);
    }
}

// Draws in three passes: objects outside containers, then the containers' levels, then the
// members, which so end up on top of the containers. `erase` also serves as the dials' `full`.
void redraw_animated_objects(bool erase, bool clip_containers, bool in_update)
{
    if (svc_view_mode() != 0)
        return;
    GrafPtr port = current_port();
    if (!port)
        return;
    if (colour_drawing())
        PmBackColor(drawing_background_colour());
    // The hook may be unset. Updates and printing leave the selection as it is.
    if (erase && !in_update && !diagram_draw_state().printing && editing_services().deselect_all)
        editing_services().deselect_all();
    Rect wanted = current_content_rect();
    if (EmptyRect(&wanted))
        wanted = port->portRect;
    LIST *list = objects_in_rect(wanted);
    if (!list)
        return;
    // Collected first: the walk of the list clears the marks of the query.
    std::vector<SInt16> objects;
    SInt32 position = -1;
    for (SInt16 i = next_object_in_rect_list(list, &position); i >= 0; i = next_object_in_rect_list(list, &position))
        objects.push_back(i);
    list_dispose(list);
    for (SInt16 i : objects)
        if (const diagram_struct *o = object_record(i); o && !o->in_container)
            animate_object(i, erase);
    if (clip_containers)
        restore_clip_after_open_containers();
    const Draw_Specs *specs = current_draw_specs();
    for (SInt16 i : objects) {
        const diagram_struct *o = object_record(i);
        // draw_stock_level does not test these conditions itself, so the checks of animate_object
        // are repeated here.
        if (!o || !kind_in(o->kind, kContainerKinds) || !o->story_shown || !specs || !specs->anim_stock)
            continue;
        const entity_struct *e = shown_entity(i);
        if (!e || !e->defined || object_left_out_of_run(i))
            continue;
        draw_stock_level(i);
    }
    for (SInt16 i : objects)
        if (const diagram_struct *o = object_record(i); o && o->in_container)
            animate_object(i, erase);
}

void inval_marked_kinds()
{
    if (svc_view_mode() != 0)
        return;
    const Draw_Specs *specs = current_draw_specs();
    if (!specs)
        return;
    const bool any = specs->anim_stock || specs->anim_flow || specs->anim_conv;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || !o->story_shown || o->kind == 'g' || !object_visible_in_window(i))
            continue;
        const UInt8 k = o->kind;
        // Connectors join in when at least one kind is animated and the zoom is large enough: 128
        // / 64 is 2 and passes, 128 / 32 is 4 and does not.
        if ((specs->anim_stock && kind_in(k, kStockLikeKinds)) || (specs->anim_conv && kind_in(k, kConverterKinds)) ||
            (specs->anim_flow && kind_in(k, kFlowKinds)) || (any && kind_in(k, kConnectorKinds) && 128 / current_zoom() <= 2))
            inval_object(i);
    }
}

// Without a remembered end, draw_value_dial neither skips an unchanged value nor tries to remove
// an old needle. Stocks keep no such point and are left out.
void forget_needle_ends()
{
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (diagram_struct *o = object_record(i); o && kind_in(o->kind, kConverterKinds | kFlowKinds))
            o->arc3_location = Point{-1, -1};
}
