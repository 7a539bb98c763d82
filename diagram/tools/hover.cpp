// The hover highlight, the kind predicate, the hover value rule and graph, and drag autoscroll.
#include "diagram/tools/hover.h"

#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/drawing/interface_drawers.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "diagram/geometry/selection_geometry.h"
#include "engine/compiler/compiler.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "shell/palettes/colour.h"
#include "shell/windows/drawing_window.h"
#include "store/document/document_tree.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/sense_setup.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/events/events.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Keeps one object index as the hover state, and moves the highlight by taking it off the old
// object before marking the new one. Sectors and text blocks are marked by corner nubs drawn
// straight into the diagram port, other kinds by a bit in their record or through the interface
// devices. Separate from that state, the value rule decides from the entity and the run state, and
// the graph code asks for a range first, then turns each stored sample into a point. The
// autoscroll works from the mouse position alone.
SInt16 g_hover = kNoIndex;

bool colour_screen() { return colour_count() > 2; }

// Takes the highlight off an object: sectors and text blocks lose their corner handles.
void take_off(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o)
        return;
    // The nubs leave no bit in selection_state, so they are erased without a test. The
    // invalidation after it lets whatever lay under them be drawn again.
    if (o->kind == 'g' || o->kind == 't') {
        erase_object_nubs(index);
        inval_object_nubs(index);
    } else if (o->selection_state & kHoverHighlight) {
        hover_highlight_object(index, false);
    }
}

void clear_hover()
{
    take_off(g_hover);
    g_hover = kNoIndex;
}

Drawing_Handle model_layer()
{
    Simulation_Handle sim = current_simulation_model();
    return sim && (*sim)->model ? model_layer_drawing((*sim)->model) : nullptr;
}

} // namespace

bool is_model_diagram_kind(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o)
        return false;
    // Text blocks are decided by serial alone and never reach the letter list.
    if (o->kind == 't')
        return o->serial == 0;
    // strchr also finds the terminating zero of the list, so a kind of 0 has to be ruled out first
    // or it would count as a match.
    return o->kind && std::strchr("AESabcdfhiklmoqrsuxyz", o->kind) != nullptr;
}

void set_object_hover_highlight(SInt16 index, bool on)
{
    diagram_struct *o = object_record(index);
    if (!o)
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    PenState pen;
    GetPenState(&pen);
    // Invalidated before and after the bit changes, so that the areas of both appearances are
    // repainted. The record is looked up again after the call instead of trusting the earlier
    // pointer.
    inval_object(index);
    o = object_record(index);
    o->selection_state = SInt16(on ? (o->selection_state | kHoverHighlight) : (o->selection_state & ~kHoverHighlight));
    inval_object(index);
    PenMode(patCopy);
    update_diagram_window();
    SetPenState(&pen);
    SetPort(saved);
}

void hover_highlight_object(SInt16 index, bool on)
{
    const diagram_struct *o = object_record(index);
    if (!o)
        return;
    const auto group = interface_drawers().hover_device_group;
    if (group && o->kind && std::strchr("@JWZ", o->kind))
        group(on, current_drawing_model(), index);
    else
        set_object_hover_highlight(index, on);
}

// The stored index can outlast its object, so a deleted one is answered as kNoIndex.
SInt16 hover_object() { return object_exists(g_hover) ? g_hover : kNoIndex; }
// Only forgets the index and redraws nothing. A caller that wants the highlight gone takes it off
// first, as layer_switch_action does.
void reset_hover_object() { g_hover = kNoIndex; }

void update_hover_object(Point w)
{
    if (svc_current_tool() != kToolDelete) {
        clear_hover();
        return;
    }
    GrafPtr port = diagram_port();
    if (!port || !PtInRect(w, &port->portRect)) {
        clear_hover();
        return;
    }
    // Another window over the point (a floating window, say) hides the drawing there.
    if (WindowPtr window = current_drawing_window(); window && reinterpret_cast<GrafPtr>(window) == port) {
        Port_Keeper keep;
        // LocalToGlobal converts from the current port, so the diagram's port has to be set before
        // the point is converted.
        SetPort(port);
        Point global = w;
        LocalToGlobal(&global);
        WindowPtr under = nullptr;
        FindWindow(global, &under);
        if (under && under != window) {
            clear_hover();
            return;
        }
    }
    const SInt16 hit = grid_hit_object(w, false);
    // Without this early return, each mouse move within one object would take its highlight off
    // and put it on again.
    if (hit == g_hover)
        return;
    take_off(g_hover);
    g_hover = kNoIndex;
    const diagram_struct *o = object_record(hit);
    if (!o)
        return;
    if (pref_flag_12(current_parts().play)) { // presentation mode
        // Leaves g_hover at kNoIndex, so an object refused here is never reported by hover_object.
        if (!is_model_diagram_kind(hit) || (o->kind == 't' && o->text_mode == 1))
            return;
    }
    if (o->kind == 'g' || o->kind == 't') {
        if (diagram_port()) {
            GrafPtr saved = nullptr;
            GetPort(&saved);
            SetPort(diagram_port());
            draw_object_nubs(hit);
            SetPort(saved);
        }
    } else if (o->kind != 'd') {
        hover_highlight_object(hit, true);
    }
    g_hover = hit;
}

namespace {

// Whether the first Act of the Model's Play links the entity to an interface object.
bool linked_in_play(SInt16 entity)
{
    auto play = reinterpret_cast<Book_Handle>(current_parts().play);
    if (!play || !*play || !(*play)->act || !story_services().linked_object_ref)
        return false;
    const Model_Index ref = story_services().linked_object_ref((*play)->act, entity);
    return ref.container != nullptr && ref.index >= 0;
}

} // namespace

// The order of the tests matters. Sensitivity, a link in the play or an arrayed entity refuses
// even a constant; a constant is then allowed while a run is going; whatever remains needs flag 10
// and a stopped run. Of those, stocks pass, flows pass only without inputs in the selection, and
// other kinds are refused.
bool hover_value_allowed(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return false;
    const UInt8 kind = (*e)->kind;
    const bool stock = kind_in(kind, kStockLikeKinds);
    const bool flag10 = drawing_flag_10(model_layer());
    // Tested ahead of the constant rule, which could otherwise let such a stock through.
    if (stock && !flag10)
        return false;
    if (sensitivity_on(reinterpret_cast<Sense_Setup_Handle>(current_sense_setup())) || linked_in_play(entity) ||
        (*e)->array_kind == kArrayedEntity)
        return false;
    if (entity_is_constant_equation(entity))
        return true;
    if (!flag10 || run_state().state != kRunStopped)
        return false;
    if (stock)
        return true;
    return kind_in(kind, kFlowKinds) && !inputs_in_selection(entity);
}

bool hover_graph_point(const Rect &r, SInt32 i, double value, double minimum, double maximum,
                       SInt32 points_per_width, Point *out)
{
    // Written as a negated comparison so that a NaN bound is refused along with equal or reversed
    // ones.
    if (points_per_width <= 0 || !std::isfinite(value) || !(maximum > minimum))
        return false;
    const SInt32 width = r.right - r.left, height = r.bottom - r.top;
    // Rounds to the nearest pixel: with left 10, width 100 and 40 points per width, sample 3 lies
    // at 7.5, which gives 8 and so h = 18.
    const double h = r.left + std::floor(double(i) * width / points_per_width + 0.5);
    // With bottom 60, height 50 and a range of 0 to 100, the value 25 gives 12.5, rounded up to
    // 13, so v = 47. The minimum itself would land on 60, just outside the rectangle, and is
    // lifted to 59.
    double v = r.bottom - std::ceil((value - minimum) * height / (maximum - minimum));
    if (value == minimum)
        v -= 1;
    // Finite inputs can still overflow in the product or the difference. The clamping below is
    // done in double because converting an out-of-range double to an integer is undefined.
    if (!std::isfinite(v))
        return false;
    out->h = clamp_coordinate(SInt32(std::clamp(h, -32768.0, 32767.0)));
    out->v = clamp_coordinate(SInt32(std::clamp(v, -32768.0, 32767.0)));
    return true;
}

bool hover_graph_range(SInt16 entity, double *low, double *high)
{
    flush_run_histories(); // a run's values reach the records only when asked for
    Entity_Handle e = entity_at(entity);
    if (!e || (*e)->history_count <= 0)
        return false;
    const bool user = (*e)->range_mode != 0;
    *high = (*e)->stat_values[user ? kStatUserHigh : kStatLastRunHigh];
    *low = (*e)->stat_values[user ? kStatUserLow : kStatLastRunLow];
    // A flat run would leave no height to scale by: bounds of 5 and 5 become 4 and 6, which puts
    // the curve at mid-height.
    if (*high == *low)
        *high += 1, *low -= 1;
    return true;
}

void draw_hover_graph(SInt16 entity, const Rect &r)
{
    RgnHandle clip = NewRgn();
    if (!clip)
        return;
    GetClip(clip);
    ClipRect(&r);
    PenState pen;
    GetPenState(&pen);
    Rect box = r;
    if (colour_screen()) {
        PmForeColor(1);
        PmBackColor(80);
    }
    EraseRect(&box);
    PenPat(&kPatGray);
    if (colour_screen())
        PmForeColor(8);
    const SInt16 w = SInt16(r.right - r.left), h = SInt16(r.bottom - r.top);
    // The lines at k = 4 fall on the right and bottom edges, which the clip excludes, so four show
    // each way: for a width of 100 at 0, 25, 50 and 75.
    for (int k = 0; k <= 4; ++k) {
        const SInt16 x = SInt16(r.left + k * w / 4), y = SInt16(r.top + k * h / 4);
        MoveTo(x, r.top);
        LineTo(x, SInt16(r.bottom - 1));
        MoveTo(r.left, y);
        LineTo(SInt16(r.right - 1), y);
    }
    // Drops the gray pattern, so that the axes and the curve are drawn with the caller's pen.
    SetPenState(&pen);
    if (colour_screen())
        PmForeColor(1);
    MoveTo(r.left, r.top);
    LineTo(r.left, SInt16(r.bottom - 1));
    LineTo(SInt16(r.right - 1), SInt16(r.bottom - 1));
    Entity_Handle e = entity_at(entity);
    double low = 0, high = 0;
    // A true answer also means that the entity exists, so e can be used below without a test.
    // Without a run only the grid and axes appear.
    if (hover_graph_range(entity, &low, &high)) {
        const SInt16 slot = SInt16((*e)->history_count - 1);
        const SInt32 count = entity_run_count(entity, slot, false);
        // A full run of n points spans n - 1 gaps. A capacity of 1 gives 0 here, and
        // hover_graph_point then refuses each sample.
        const SInt32 per_width = SInt32(run_point_capacity()) - 1;
        if (colour_screen())
            PmForeColor(2);
        bool pen_down = false;
        for (SInt32 i = 0; i < count; ++i) {
            Point p{};
            if (!hover_graph_point(r, i, stored_run_value(entity, slot, i, false), low, high, per_width, &p)) {
                // Breaks the curve at a sample that can't be drawn: the next good one starts with
                // MoveTo, so no line bridges the gap. A lone sample between two gaps leaves no
                // mark.
                pen_down = false;
                continue;
            }
            if (pen_down)
                LineTo(p.h, p.v);
            else
                MoveTo(p.h, p.v);
            pen_down = true;
        }
    }
    if (colour_screen())
        PmForeColor(1);
    // The clip goes back before the last line is drawn, because that line lies 2 pixels to the
    // right of the rectangle and would be cut away.
    SetClip(clip);
    DisposeRgn(clip);
    MoveTo(SInt16(r.right + 2), SInt16(r.top - 2));
    LineTo(SInt16(r.right + 2), SInt16(r.bottom + 2));
    SetPenState(&pen);
}

void autoscroll_diagram(void (*redraw_outline)())
{
    Point mouse;
    GetMouse(&mouse);
    const Rect content = current_content_rect();
    if (PtInRect(mouse, &content))
        return;
    WindowPtr window = current_drawing_window();
    if (!window)
        return;
    if (redraw_outline)
        redraw_outline();
    // One step on one axis per call, with the horizontal tests first: a mouse beyond the lower
    // right corner scrolls sideways only. PtInRect leaves out the right and bottom edges, hence >=
    // there and < on the left.
    if (mouse.h >= content.right)
        scroll_drawing_window(window, 1, 21);
    else if (mouse.h < content.left)
        scroll_drawing_window(window, 1, 20);
    else if (mouse.v >= content.bottom)
        scroll_drawing_window(window, 2, 21);
    else
        scroll_drawing_window(window, 2, 20);
    if (redraw_outline)
        redraw_outline();
}
