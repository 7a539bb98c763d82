/*
 * Turns a press on an object's name into a label place code and offsets kept in the object's
 * record. Control runs from drag_label through the routine for the object's shape into
 * track_label, which calls label_spot at each mouse step and hands the last placed spot to
 * store_label_spot. label_spot works in model units only and changes nothing, so the record is
 * written once, after the button is released. The installer puts the drag into the editing seam,
 * from which name_editor_click starts it.
 */
#include "diagram/editing/label_drag.h"

#include "diagram/tools/connectors.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/editing/object_moves.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "diagram/geometry/pipe_geometry.h"
#include "diagram/editing/selection.h"
#include "store/model/drawing_model.h"
#include "store/model/services.h"
#include "toolbox/events/events.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Added once to each full dimension, so half of it falls on each side: a box 50 wide counts as 60,
// and its label starts 30 from the centre.
constexpr SInt16 kBoxMargin = 10;
constexpr SInt16 kCentreRadiusSquared = 100; // a stock's label this near the centre is centred on it

// An object of shape none gets no drag: label_spot leaves its result unplaced and store_label_spot
// refuses it.
enum class Label_Shape { none, box, round, flow };

Label_Shape shape_of(UInt8 kind)
{
    switch (kind) {
    case 'A': case 'l': case 'q': case 's': case 'z': case '@': case 'D': case 'J':
        return Label_Shape::box;
    case 'E': case 'c': case 'h': case 'S':
        return Label_Shape::round;
    default:
        return kind_in(kind, kFlowKinds) ? Label_Shape::flow : Label_Shape::none;
    }
}

// The box a kind's label is placed around, model units, the margin added.
Point box_size(UInt8 kind)
{
    // Point holds v before h, so each pair reads height, then width.
    switch (kind) {
    case '@': return Point{86 + kBoxMargin, 78 + kBoxMargin};
    case 'A': return Point{40 + kBoxMargin, 50 + kBoxMargin};
    case 'D': return Point{24 + kBoxMargin, 26 + kBoxMargin};
    case 'J': return Point{39 + kBoxMargin, 193 + kBoxMargin};
    default: return Point{35 + kBoxMargin, 45 + kBoxMargin};
    }
}

// The radius labels keep around a round object or a flow's valve: its radius plus 6, even.
SInt16 round_clearance(SInt16 object)
{
    // Radius 9 gives 15, raised to 16; radius 10 gives 16 and stays.
    SInt16 u = SInt16(object_radius(object) + 6);
    return SInt16(u + (u & 1));
}

Rect rect_at(SInt16 left, SInt16 top, SInt16 w, SInt16 h)
{
    return Rect{top, left, SInt16(top + h), SInt16(left + w)};
}

void frame_outline(const Rect &model)
{
    Rect r = model;
    model_to_window_rect(&r);
    FrameRect(&r);
}

// Rectangles that only share an edge do not meet, since SectRect reports an empty intersection as
// false.
bool rects_meet(const Rect &a, const Rect &b)
{
    Rect meet;
    return SectRect(&a, &b, &meet) != 0;
}

// Does a label rectangle (model units) lie over the flow's route?
bool over_pipe(SInt16 flow, const Rect &r)
{
    Pipe_Geometry g{};
    if (!drawn_pipe_geometry(flow, &g) || !g.points)
        return false;
    const Point *p = route_points(g);
    const SInt16 n = held_point_count(g.points, g.point_count);
    for (SInt16 k = 1; k < n; ++k) {
        // A straight segment has no thickness, so 1 is added to the far edges before growing by 3
        // each way. A run from h 10 to 50 at v 20 becomes 17 to 24 by 7 to 54.
        Rect seg{std::min(p[k - 1].v, p[k].v), std::min(p[k - 1].h, p[k].h), SInt16(std::max(p[k - 1].v, p[k].v) + 1),
                 SInt16(std::max(p[k - 1].h, p[k].h) + 1)};
        InsetRect(&seg, -3, -3);
        if (rects_meet(seg, r))
            return true;
    }
    return false;
}

// The tracking shared by the three shapes.
bool track_label(SInt16 object, Rect name_rect, bool constrained, Point mouse)
{
    const diagram_struct *o = object_record(object);
    if (!o)
        return false;
    GrafPtr saved;
    GetPort(&saved);
    // GetMouse answers in the current port's coordinates, so the diagram's port must be set before
    // tracking begins.
    if (GrafPtr port = diagram_port())
        SetPort(port);
    const SInt16 w = SInt16(unscale_length(std::max(0, name_rect.right - name_rect.left - 2)));
    const SInt16 h = SInt16(unscale_length(std::max(0, name_rect.bottom - name_rect.top - 2)));
    const Point press = window_to_model_point(mouse);
    Point middle{SInt16((name_rect.top + name_rect.bottom) / 2), SInt16((name_rect.left + name_rect.right) / 2)};
    middle = window_to_model_point(middle);
    // The distance from the press to the name's middle is kept for the whole drag, so the label
    // does not jump to centre itself on the mouse.
    const Point grab{SInt16(middle.v - press.v), SInt16(middle.h - press.h)};
    PenState pen;
    GetPenState(&pen);
    // In this mode drawing the same outline twice restores the pixels. Each frame_outline call
    // that shows a rectangle therefore needs a second one with the same rectangle before shown
    // changes.
    PenMode(patXor);
    PenPat(&kPatGray);
    Rect shown = name_rect;
    window_to_model_rect(&shown);
    frame_outline(shown);
    Label_Spot spot;
    bool moved = false, first = true;
    Point last = mouse;
    while (StillDown() || first) {
        Point m;
        GetMouse(&m);
        // With constrained set, the first pass counts as a step even if the mouse is still, so the
        // label snaps to the middle of a side at once.
        const bool step = m.h != last.h || m.v != last.v || (first && constrained);
        first = false;
        // A release ends the loop only when the mouse has not moved since the last step; otherwise
        // that final position is still placed.
        if (!StillDown() && !step)
            break;
        if (!step)
            continue;
        last = m;
        const Point at = window_to_model_point(m);
        const Label_Spot next = label_spot(object, Point{SInt16(at.v + grab.v), SInt16(at.h + grab.h)}, w, h, constrained);
        if (!next.placed)
            continue;
        frame_outline(shown);
        spot = next;
        shown = spot.rect;
        frame_outline(shown);
        moved = true;
    }
    frame_outline(shown);
    // The pen belongs to the current port, so it is restored before the port is switched back.
    SetPenState(&pen);
    SetPort(saved);
    if (!moved)
        return false;
    // Invalidated before and after the store, once with the old offsets and once with the new.
    inval_object(object);
    store_label_spot(object, spot);
    inval_object(object);
    return true;
}

} // namespace

std::string label_drag_text(SInt16 object)
{
    Label_Text text;
    if (!label_text(object, &text))
        return std::string();
    return std::string(text.view());
}

Point flow_label_line_point(SInt16 flow, Point from, Point step, SInt16 w, SInt16 h)
{
    Point p = from;
    // A zero step could never leave the pipe.
    if (step.h == 0 && step.v == 0)
        return p;
    // The limit ends the walk when no clear point turns up: with steps of 2 the result is then 400
    // units from the start.
    for (int k = 0; k < 200; ++k) {
        const Rect r = rect_at(SInt16(p.h - w / 2), SInt16(p.v - h / 2), w, h);
        if (!over_pipe(flow, r))
            break;
        p.h = SInt16(p.h + step.h);
        p.v = SInt16(p.v + step.v);
    }
    return p;
}

Label_Spot label_spot(SInt16 object, Point centre, SInt16 w, SInt16 h, bool constrained)
{
    Label_Spot spot;
    const diagram_struct *o = object_record(object);
    if (!o)
        return spot;
    const Label_Shape shape = shape_of(o->kind);
    if (shape == Label_Shape::none)
        return spot;
    const Point loc = object_location(object);
    const SInt16 D = SInt16(centre.h - loc.h), E = SInt16(centre.v - loc.v);
    // Tested before the D == 0 exit, so a stock's label can be centred from straight above.
    // Offsets 6 and 7 give 85 and centre it; 6 and 8 give 100 and do not.
    if (shape == Label_Shape::box && kind_in(o->kind, kStockLikeKinds) && SInt32(D) * D + SInt32(E) * E < kCentreRadiusSquared) {
        spot.code = -5;
        spot.rect = rect_at(SInt16(loc.h - w / 2), SInt16(loc.v - h / 2), w, h);
        spot.placed = true;
        return spot;
    }
    // Also keeps the slopes below from dividing by zero.
    if (D == 0)
        return spot; // straight above or below: the outline stays
    SInt16 W, H;
    bool vertical_sides; // above or below
    if (shape == Label_Shape::box) {
        const Point size = box_size(o->kind);
        W = size.h;
        H = size.v;
        const SInt16 even_h = SInt16(h & ~1);
        const double B = W + 2.0 * (w / 2);
        // Compares the mouse's slope with the diagonal of the box widened by half a label on each
        // side. For kind 'A' (60 by 50) and a 40 by 12 label the limit is 62 / 100: D 50 with E 40
        // goes below, E 20 goes to the right.
        vertical_sides = std::abs(double(E) / D) >= (even_h + H) / B;
    } else {
        const SInt16 U = round_clearance(object);
        W = H = SInt16(2 * U);
        // With U 16, a label 8 wide and 20 high gives max(8, 12) = 12, a limit of 32 / 12, so it
        // goes above or below only at a steep slope.
        const double across = h >= 17 ? std::max<double>(w, 2 * U - h) : std::max<double>(w, 1);
        vertical_sides = std::abs(double(E) / D) >= (2.0 * U) / across;
    }
    // Unconstrained, the label slides along its side toward the mouse.
    const Point slide = constrained ? loc : Point{centre.v, centre.h};
    SInt16 left, top;
    if (vertical_sides) {
        left = SInt16(slide.h - w / 2);
        // The label may slide until its end reaches the box's corner. With loc.h 200, W 60 and w
        // 40, left stays within 130 to 230.
        left = std::clamp<SInt16>(left, SInt16(loc.h - W / 2 - w), SInt16(loc.h + W / 2));
        if (E < 0) {
            spot.code = -1;
            top = SInt16(loc.v - H / 2 - h);
        } else {
            spot.code = -3;
            top = SInt16(loc.v + H / 2);
        }
    } else {
        top = SInt16(slide.v - h / 2);
        top = std::clamp<SInt16>(top, SInt16(loc.v - H / 2 - h), SInt16(loc.v + H / 2));
        if (D <= 0) {
            spot.code = -2;
            left = SInt16(loc.h - W / 2 - w);
        } else {
            spot.code = -4;
            left = SInt16(loc.h + W / 2);
        }
        if (shape == Label_Shape::flow) {
            // Beside a flow the label keeps off the pipe, walking outward along the valve's line.
            const Point c = flow_label_line_point(object, Point{SInt16(top + h / 2), SInt16(left + w / 2)},
                                                  Point{0, SInt16(D <= 0 ? -2 : 2)}, w, h);
            left = SInt16(c.h - w / 2);
        }
    }
    // The walk moves up or down here, away from the valve; the sideways walk above has not run in
    // this case.
    if (shape == Label_Shape::flow && vertical_sides) {
        const Point c = flow_label_line_point(object, Point{SInt16(top + h / 2), SInt16(left + w / 2)},
                                              Point{SInt16(E < 0 ? -2 : 2), 0}, w, h);
        top = SInt16(c.v - h / 2);
    }
    spot.rect = rect_at(left, top, w, h);
    spot.placed = true;
    return spot;
}

bool store_label_spot(SInt16 object, const Label_Spot &spot)
{
    diagram_struct *o = object_record(object);
    if (!o || !spot.placed || shape_of(o->kind) == Label_Shape::none)
        return false;
    const Point loc = object_location(object);
    const Rect &r = spot.rect;
    // Rounds up for odd widths: 100 to 141 gives 121, while 100 to 140 gives 120.
    const SInt16 middle = SInt16(r.left + (r.right - r.left + 1) / 2);
    // The offsets name the point the label drawing places the label around for each code.
    Point anchor{r.top, middle};
    switch (spot.code) {
    case -1: anchor = Point{r.bottom, middle}; break;
    case -2: anchor = Point{r.top, r.right}; break;
    case -4: anchor = Point{r.top, r.left}; break;
    default: break;
    }
    // Code and offsets must change together, because the code says which point the offsets name. A
    // 40 by 12 label centred above an 'A' box at v 100 has its bottom at 75, so it stores -1, dh 0
    // and dv -25.
    o->label_place = spot.code;
    o->label_dh = SInt16(anchor.h - loc.h);
    o->label_dv = SInt16(anchor.v - loc.v);
    return true;
}

bool drag_box_label(SInt16 object, Rect name_rect, UInt8 kind, bool constrained, Point mouse)
{
    return shape_of(kind) == Label_Shape::box && track_label(object, name_rect, constrained, mouse);
}

bool drag_round_label(SInt16 object, Rect name_rect, bool constrained, Point mouse)
{
    return shape_of(object_kind(object)) == Label_Shape::round && track_label(object, name_rect, constrained, mouse);
}

bool drag_flow_label(SInt16 object, Rect name_rect, bool constrained, Point mouse)
{
    return shape_of(object_kind(object)) == Label_Shape::flow && track_label(object, name_rect, constrained, mouse);
}

bool drag_label(SInt16 object, Rect name_rect, bool constrained, Point mouse)
{
    const UInt8 kind = object_kind(object);
    inval_window_rect(name_rect);
    if (editing_services().select_tool)
        editing_services().select_tool(9);
    bool moved = false;
    switch (shape_of(kind)) {
    case Label_Shape::box: moved = drag_box_label(object, name_rect, kind, constrained, mouse); break;
    case Label_Shape::round: moved = drag_round_label(object, name_rect, constrained, mouse); break;
    case Label_Shape::flow: moved = drag_flow_label(object, name_rect, constrained, mouse); break;
    default: return false;
    }
    if (moved) {
        set_active_object(-1); // the editor is laid over the label's new place
        note_diagram_edit();
    }
    // Runs after an unmoved drag too; an object that is not selected leaves no active object.
    set_active_object(object_selected(object) ? object : SInt16(-1));
    return moved;
}

void install_label_drag()
{
    // name_editor_click tests this entry before use and commits pending typing before calling it.
    // The result of drag_label is dropped, since drag_label has already noted the edit.
    editing_seams().drag_label = [](SInt16 object, Rect name_rect, bool constrained, Point mouse) {
        drag_label(object, name_rect, constrained, mouse);
    };
}
