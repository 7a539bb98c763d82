// Stock boxes, circles, clouds, pad icons, name labels, status marks and colour changes.
//
// Sections: helpers; the common body rules; stock boxes; circles; clouds; pad icons; labels;
// marks; colour.
#include "diagram/drawing/object_drawing.h"

#include "diagram/containers/container_access.h"
#include "diagram/containers/containers.h"
#include "diagram/drawing/container_drawing.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/drawing/interface_drawers.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_links.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "diagram/geometry/pipe_geometry.h"
#include "diagram/geometry/selection_geometry.h"
#include "shell/palettes/colour.h"
#include "store/interface/pad_records.h"
#include "store/model/array_elements.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/bits.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/resource_loaders.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/resources.h"
#include "toolbox/textedit/textedit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// --- Helpers ---

constexpr SInt16 kSmallestLabelSize = 3;
// With this bit set in selection_state, draw_body paints a selected body light grey instead of in
// the pen's own pattern.
constexpr SInt16 kHoverBit = 0x2;
constexpr SInt16 kDottedPattern = 128;
constexpr SInt16 kSectorPattern = 131;
constexpr SInt16 kContentsAssigned = 0x2; // of a sector's flag_word: it takes the objects inside it
constexpr SInt16 kSectorsOwnAlias = 0x20; // of an alias's flag_word: it stands for its sector's own
constexpr SInt16 kConverterIcon = 171;
constexpr SInt16 kGraphPadIcon = 500, kOtherPadIcon = 501, kTablePadIcon = 502;

// The length is scaled first and halved or multiplied afterwards by the callers, so offsets such
// as a half width are rounded in window pixels.
SInt16 s(SInt32 n) { return clamp_coordinate(scale_length(n)); }

Point window_location(SInt16 index) { return model_to_window_point(object_location(index)); }

bool recording() { return diagram_draw_state().recording; }
bool printing() { return diagram_draw_state().printing != 0; }
bool colour_drawing() { return colour_count() > 2; }

Entity_Handle entity_of(SInt16 index) { return entity_at(entity_index_of_object(index)); }

// Whether an entity's marks are those of a defined one. The drawing's switch that shows every
// object as defined is not kept by our drawings yet, so this is the entity's own state.
bool counts_defined(Entity_Handle e) { return e && (*e)->defined; }

// An object without an entity counts as not arrayed, so callers need no null test of their own.
bool arrayed(SInt16 index)
{
    Entity_Handle e = entity_of(index);
    return e && (*e)->array_kind == kArrayedEntity;
}

// A 16 x 16 image of the resource file ('CURS' data or a 'SICN'), read once.
const Bits16 *icon_image(SInt16 id)
{
    struct Slot {
        SInt16 id;
        bool loaded;
        bool present;
        Bits16 bits;
    };
    // The slots fill from the front and are not given back. Once all 24 hold other ids, a new id
    // gets nullptr and its icon is left undrawn. The pointers handed out stay valid because the
    // table is static.
    static Slot slots[24] = {};
    for (Slot &slot : slots) {
        if (slot.loaded && slot.id == id)
            return slot.present ? &slot.bits : nullptr;
        // A loaded slot here belongs to another id. The first unloaded slot marks the end of the
        // used ones, so reaching it means this id has not been asked for before.
        if (slot.loaded)
            continue;
        // The slot is claimed before the resource is looked up, so a missing or short resource is
        // remembered as absent and not searched for at each redraw.
        slot.loaded = true;
        slot.id = id;
        Handle h = GetResource(id >= 500 && id <= 502 ? FOUR_CC('S', 'I', 'C', 'N') : FOUR_CC('C', 'U', 'R', 'S'), id);
        // The size test keeps the copy from reading past a short resource. A 'CURS' begins with
        // its image, followed by the mask and hot spot, so copying from the front takes the image
        // alone.
        if (h && *h && GetHandleSize(h) >= Size(sizeof(Bits16))) {
            std::memcpy(slot.bits.data, *h, sizeof slot.bits.data);
            slot.present = true;
        }
        return slot.present ? &slot.bits : nullptr;
    }
    return nullptr;
}

void plot_icon(SInt16 id, const Rect &r, SInt16 mode)
{
    if (const Bits16 *bits = icon_image(id))
        PlotBits16(bits, &r, mode);
}

// Both patterns are fetched on the first call and kept for later ones. Any id other than
// kDottedPattern answers the sector pattern.
const Pattern &resource_pattern(SInt16 id, const Pattern &fallback)
{
    static Pattern dotted = fallback, sector = fallback;
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        if (PatHandle p = GetPattern(kDottedPattern))
            dotted = **p;
        if (PatHandle p = GetPattern(kSectorPattern))
            sector = **p;
    }
    return id == kDottedPattern ? dotted : sector;
}

// Rectangle outlines are closed polygons while a picture is recorded.
void frame_rect(const Rect &r)
{
    if (!recording()) {
        FrameRect(&r);
        return;
    }
    // QuickDraw's pen hangs below and to the right of its coordinates, so the lines stop at right
    // - 1 and bottom - 1 to match FrameRect. With left 10 and right 20, the right side is drawn at
    // 19 and covers the last pixel inside the rectangle.
    PolyHandle poly = OpenPoly();
    MoveTo(r.left, r.top);
    LineTo(SInt16(r.right - 1), r.top);
    LineTo(SInt16(r.right - 1), SInt16(r.bottom - 1));
    LineTo(r.left, SInt16(r.bottom - 1));
    LineTo(r.left, r.top);
    ClosePoly();
    // OpenPoly may fail to get memory; the outline is then skipped. Otherwise the polygon belongs
    // to this function and is freed once framed.
    if (poly) {
        FramePoly(poly);
        KillPoly(poly);
    }
}

// --- The common body rules ---

enum class Body : UInt8 { box, oval };

void frame_body(Body shape, const Rect &r)
{
    if (shape == Body::box)
        frame_rect(r);
    else
        FrameOval(&r);
}

// The outline pattern: grey for an alias on screen, dotted on paper; else the pen's own.
void outline_pattern(const diagram_struct *o, const PenState &pen)
{
    if (o->alias_flag)
        PenPat(printing() ? &resource_pattern(kDottedPattern, kPatGray) : &kPatGray);
    else
        PenPat(&pen.pnPat);
}

bool is_selected(const diagram_struct *o)
{
    // For these two kinds, bit 0 cancels the selected look: state 2 counts as selected, 1 and 3 do
    // not. For other kinds any non-zero state counts.
    if (o->kind == 'A' || o->kind == 'S')
        return o->selection_state != 0 && !(o->selection_state & 0x1);
    return o->selection_state != 0;
}

// The inside of an unselected body: the sector pattern in a foreign sector, else white; inside an
// expanded container white over it again.
template <typename Fill> void fill_unselected(SInt16 index, Fill fill)
{
    fill(object_in_foreign_sector(index) ? sector_fill_pattern() : kPatWhite);
    // The second fill hides the sector pattern, so an object inside an expanded container ends up
    // white even when its sector is foreign.
    if (containers_expanded() && !not_in_container(index))
        fill(kPatWhite);
}

// Body, outline pattern and the arrayed copies of a box or circle; leaves the pen on the
// outline pattern, ready for the outline.
void draw_body(SInt16 index, Body shape, const Rect &body)
{
    const diagram_struct *o = object_record(index);
    PenState pen;
    // The state is saved here so that outline_pattern can return to the caller's own pattern. This
    // function does not restore the pen; callers draw the outline and then set their saved state
    // back.
    GetPenState(&pen);
    if (arrayed(index)) {
        const SInt16 dh = s(2), dv = shape == Body::box ? s(2) : s(1);
        // The farthest copy is drawn first, so the nearer copy and then the body itself cover it.
        // At a scale where s(2) is 2, box copies lie 4 and then 2 pixels down and to the right.
        for (int k = 2; k >= 1; --k) {
            Rect copy = body;
            OffsetRect(&copy, SInt16(k * dh), SInt16(k * dv));
            if (shape == Body::box) {
                EraseRect(&copy);
                frame_rect(copy);
            } else {
                // QuickDraw arcs run clockwise from twelve o'clock, so this one spans 30 to 214
                // degrees: the right and lower edge, which is the part that shows from behind the
                // body.
                FrameArc(&copy, 30, 184);
            }
        }
    }
    if (is_selected(o)) {
        // A selected body gets a ring one pixel outside it and is then painted solid. The pen is
        // left white, so the outline the caller draws next shows as a light line within the dark
        // shape.
        Rect outer = body;
        InsetRect(&outer, -1, -1);
        frame_body(shape, outer);
        if (o->selection_state & kHoverBit)
            PenPat(&kPatLtGray);
        if (shape == Body::box)
            PaintRect(&body);
        else
            PaintOval(&body);
        PenPat(&kPatWhite);
        return;
    }
    // Filling stops one pixel short of the edge because the caller draws the outline there.
    Rect inside = body;
    InsetRect(&inside, 1, 1);
    fill_unselected(index, [&](const Pattern &p) {
        if (shape == Body::box)
            FillRect(&inside, &p);
        else
            FillOval(&inside, &p);
    });
    outline_pattern(o, pen);
}

// --- Stock boxes ---

Rect stock_body(SInt16 index, SInt16 height, SInt16 width)
{
    const Point w = window_location(index);
    // Halves are truncated and one pixel is added at the far side, so the body has an odd size
    // with the object's point in the middle pixel. A scaled width of 44 or 45 gives hw = 22 and a
    // body 45 pixels wide.
    const SInt16 hw = SInt16(s(width) / 2), hh = SInt16(s(height) / 2);
    return Rect{SInt16(w.v - hh), SInt16(w.h - hw), SInt16(w.v + hh + 1), SInt16(w.h + hw + 1)};
}

// Multiplying before dividing keeps the rounding error from adding up. For left 100 and right 145,
// k = 1 to 4 gives 109, 118, 127 and 136.
SInt16 fifth(const Rect &r, int k) { return SInt16(r.left + k * (r.right - r.left) / 5); }

} // namespace

bool object_in_foreign_sector(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o || !editing_services().sector_containing_object)
        return false;
    // The sector is asked of the editing services, then checked: it must be an object of kind 'g'
    // that takes its contents, or nothing inside it can be foreign.
    const SInt16 sector = editing_services().sector_containing_object(index);
    const diagram_struct *g = object_record(sector);
    if (!g || g->kind != 'g' || !(g->flag_word & kContentsAssigned))
        return false;
    // An alias is judged by its own flag, since its entity's sector says where the original
    // belongs and not where the alias stands.
    if (o->alias_flag)
        return !(o->flag_word & kSectorsOwnAlias);
    // For an ordinary object, foreign means that the sector recorded in its entity differs from
    // the one it lies in. Without an entity it is not foreign.
    Entity_Handle e = entity_of(index);
    return e && (*e)->sector != sector;
}

const Pattern &sector_fill_pattern() { return resource_pattern(kSectorPattern, kPatLtGray); }

void draw_queue_ticks(const Rect &body)
{
    const SInt16 height = SInt16(body.bottom - body.top);
    if (height < 3)
        return;
    // Ticks that would reach across the body are shortened. At height 12 a length of 20 becomes 9,
    // so an upper tick covers top to top + 8 and a lower one bottom - 2 up to bottom - 10.
    SInt16 length = s(20);
    if (length >= height - 2 && length > 1)
        length = SInt16(height - 3);
    for (int k = 1; k <= 4; ++k) {
        const SInt16 x = fifth(body, k);
        // Ticks 1 and 3 hang from the top edge, 2 and 4 rise from the bottom, so neighbours
        // interlock.
        if (k % 2) {
            MoveTo(x, body.top);
            LineTo(x, SInt16(body.top + length - 1));
        } else {
            MoveTo(x, SInt16(body.bottom - 2));
            LineTo(x, SInt16(body.bottom - 1 - length));
        }
    }
}

void draw_stock_slats(const Rect &body)
{
    if (body.bottom - body.top < 3)
        return;
    for (int k = 1; k <= 4; ++k) {
        const SInt16 x = fifth(body, k);
        MoveTo(x, body.top);
        // The slat ends at bottom - 2 because the row at bottom - 1 belongs to the body's outline.
        LineTo(x, SInt16(body.bottom - 2));
    }
}

void draw_stock_inner_frame(const Rect &body)
{
    if (body.bottom - body.top < 3)
        return;
    Rect inner = body;
    InsetRect(&inner, s(5), s(5));
    // On a small body the five-unit inset can make the opposite edges meet or cross; no inner
    // frame is drawn then.
    if (!EmptyRect(&inner))
        frame_rect(inner);
}

void draw_stock_box(SInt16 index, SInt16 height, SInt16 width, UInt8 decoration)
{
    const diagram_struct *o = object_record(index);
    if (!o)
        return;
    PenState pen;
    GetPenState(&pen);
    const Rect body = stock_body(index, height, width);
    draw_body(index, Body::box, body);
    // This outline relies on the pen pattern draw_body has just left, so the pen may be restored
    // only after it.
    frame_rect(body);
    SetPenState(&pen);
    const Draw_Specs *specs = current_draw_specs();
    // The decoration is left out only if run values are shown, the view mode is 0 and the drawing
    // specs have anim_stock set; the box then stays plain inside.
    const bool level_shown = diagram_draw_state().run_values_shown && svc_view_mode() == 0 && specs && specs->anim_stock;
    if (!level_shown) {
        // The selected body is already painted dark, so its decoration is drawn in white to stay
        // visible.
        if (is_selected(o))
            PenPat(&kPatWhite);
        switch (decoration) {
        case 'q': draw_queue_ticks(body); break;
        case 'l': draw_stock_slats(body); break;
        case 'z': draw_stock_inner_frame(body); break;
        case 'A': draw_aggregate_icon(body); break;
        default: break;
        }
        SetPenState(&pen);
    }
    const Point w = window_location(index);
    // Marks and label come after the decoration so that they lie on top of it.
    draw_object_marks(index, w);
    draw_name_label(index);
}

// --- Circles ---

namespace {

// The half of a valve that faces its flow's direction, or a line across it when selected.
void draw_direction_mark(SInt16 index, const Rect &circle)
{
    Entity_Handle e = entity_of(index);
    bool shown = e && (*e)->conversion_mode != 0 && counts_defined(e);
    // An object of kind 'r' that does not qualify by itself still shows the mark when its flow's
    // first input has a conversion mode. That input is not tested for being defined.
    if (!shown && object_kind(index) == 'r') {
        Entity_Handle first = entity_at(svc_r_flow_first_input(entity_index_of_object(index)));
        shown = first && (*first)->conversion_mode != 0;
    }
    if (!shown)
        return;
    Pipe_Geometry g{};
    if (!drawn_pipe_geometry(index, &g))
        return;
    // The direction is taken from the pipe's middle segment. The arcs below show its values: 0 is
    // up, 1 right, 2 down and 3 left.
    const SInt16 d = pipe_segment_direction(g, pipe_middle_segment(g));
    const diagram_struct *o = object_record(index);
    const Point c{SInt16((circle.top + circle.bottom - 1) / 2), SInt16((circle.left + circle.right - 1) / 2)};
    if (is_selected(o)) {
        // The line lies across the flow: horizontal for a flow going up or down, vertical for one
        // going sideways.
        if (d == 0 || d == 2) {
            MoveTo(circle.left, c.v);
            LineTo(SInt16(circle.right - 1), c.v);
        } else {
            MoveTo(c.h, circle.top);
            LineTo(c.h, SInt16(circle.bottom - 1));
        }
        return;
    }
    // Each start angle opens a half circle clockwise towards the flow. Direction 0 starts at 270
    // and sweeps over the top to 90; direction 1 starts at 0 and covers the right half.
    static const SInt16 kStart[4] = {270, 0, 90, 180};
    Rect inside = circle;
    InsetRect(&inside, 1, 1);
    const Pattern &pat = o->alias_flag ? (printing() ? kPatLtGray : kPatGray) : kPatDkGray;
    FillArc(&inside, kStart[d & 3], 180, &pat);
}

void draw_wheel_mark(SInt16 index, const Rect &circle)
{
    // The mark needs bit 0x4 of the run flags, a defined entity and at least one of the two entity
    // flags tested below.
    Entity_Handle e = entity_of(index);
    const Run_Specs *run = current_run_specs();
    if (!e || !run || !(run->run_flags & 0x4) || !counts_defined(e))
        return;
    const SInt16 flags = (*e)->flags;
    if (!(flags & (kFlagRestamp | kFlagCycleTimeStats)))
        return;
    const SInt16 r = SInt16((circle.right - circle.left) / 2);
    const Point c{SInt16(circle.top + r), SInt16(circle.left + r)};
    // This is the reach of a diagonal spoke along each axis, r times the cosine of 45 degrees,
    // rounded to the nearest pixel: r = 10 gives 7.
    const SInt16 diagonal = SInt16(std::floor(0.7071 * r + 0.5));
    RgnHandle saved = NewRgn(), ring = NewRgn(), inner = NewRgn();
    // The spokes are clipped to a ring only on screen and only when all three regions could be
    // made. Otherwise they run through the centre and the disc drawn later covers their middle.
    const bool clip_ring = !printing() && !recording() && saved && ring && inner;
    if (clip_ring) {
        GetClip(saved);
        Rect outer = circle;
        // The region stops one pixel short at the right and bottom. The inner oval is inset by 17
        // percent, so a circle 21 pixels wide gives 3.57, rounded to 4.
        --outer.right;
        --outer.bottom;
        oval_region(ring, &outer);
        Rect in = circle;
        InsetRect(&in, SInt16(std::lround((circle.right - circle.left) * 0.17)),
                  SInt16(std::lround((circle.bottom - circle.top) * 0.17)));
        OffsetRect(&in, 1, 1);
        oval_region(inner, &in);
        DiffRgn(ring, inner, ring);
        // The ring is cut with the clip already in force, so the spokes cannot spill outside the
        // area being redrawn.
        SectRgn(ring, saved, ring);
        SetClip(ring);
    }
    MoveTo(c.h, SInt16(c.v - r));
    LineTo(c.h, SInt16(c.v + r));
    MoveTo(SInt16(c.h - r), c.v);
    LineTo(SInt16(c.h + r), c.v);
    MoveTo(SInt16(c.h - diagonal), SInt16(c.v - diagonal));
    LineTo(SInt16(c.h + diagonal), SInt16(c.v + diagonal));
    MoveTo(SInt16(c.h - diagonal), SInt16(c.v + diagonal));
    LineTo(SInt16(c.h + diagonal), SInt16(c.v - diagonal));
    // The old clip must be back before the regions are freed and before the disc is drawn, since
    // the ring would cut the disc away.
    if (clip_ring)
        SetClip(saved);
    for (RgnHandle h : {saved, ring, inner})
        if (h)
            DisposeRgn(h);
    Rect disc = circle;
    // An inset of a quarter of the width on each side leaves about half the circle: a width of 21
    // gives an inset of 5 and a disc of 11.
    const SInt16 quarter = SInt16((circle.right - circle.left) / 4);
    InsetRect(&disc, quarter, quarter);
    FillOval(&disc, is_selected(object_record(index)) ? &kPatBlack : &kPatWhite);
    FrameOval(&disc);
    if (flags & kFlagCycleTimeStats)
        PaintArc(&circle, 0, 135);
}

} // namespace

void draw_circle_object(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o)
        return;
    PenState pen;
    GetPenState(&pen);
    const Point w = window_location(index);
    const SInt16 r = s(object_radius(index));
    // The added pixel makes the diameter 2r + 1, so the object's point is the exact middle.
    const Rect circle{SInt16(w.v - r), SInt16(w.h - r), SInt16(w.v + r + 1), SInt16(w.h + r + 1)};
    draw_body(index, Body::oval, circle);
    // As with the stock box, the outline uses the pattern left by draw_body, and the pen is
    // restored straight afterwards.
    FrameOval(&circle);
    SetPenState(&pen);
    if (kind_in(o->kind, kFlowKinds))
        draw_direction_mark(index, circle);
    draw_wheel_mark(index, circle);
    // The record is looked up again after the drawing calls instead of relying on the earlier
    // pointer, and is tested again for null.
    o = object_record(index);
    if (o && (o->kind == 'h' || alias_entity_flag_bit10(index))) {
        Rect icon = circle;
        InsetRect(&icon, s(5), s(5));
        // On a selected circle srcBic clears the icon's pixels out of the dark body; srcOr would
        // leave it invisible there.
        if (!EmptyRect(&icon))
            plot_icon(kConverterIcon, icon, is_selected(o) ? srcBic : srcOr);
    }
    draw_object_marks(index, w);
    if (object_kind(index) == 'n' && diagram_text_size() >= kSmallestLabelSize) {
        TextFace(bold);
        const SInt16 width = CharWidth('?');
        // The sign is centred by half its width and half the font's ascent, the ascent standing in
        // for its height.
        MoveTo(SInt16(w.h - width / 2), SInt16(w.v + diagram_ascent() / 2));
        DrawChar('?');
        TextFace(0);
    }
    draw_name_label(index);
    SetPenState(&pen);
}

// --- Clouds ---

void draw_cloud(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o)
        return;
    PenState pen;
    GetPenState(&pen);
    const Point w = window_location(index);
    // The four lobes are squares of two thirds of the side, each shifted by one third. With a side
    // of 16, a is 5, the lobes are 10 wide and the whole cloud spans 15 pixels.
    const SInt16 side = s(16), a = SInt16(side / 3);
    const SInt16 left = SInt16(w.h - side / 2), top = SInt16(w.v - side / 2);
    const Rect first{top, left, SInt16(top + 2 * a), SInt16(left + 2 * a)};
    Rect lobes[4] = {first, first, first, first};
    OffsetRect(&lobes[1], a, 0);
    OffsetRect(&lobes[2], a, a);
    OffsetRect(&lobes[3], 0, a);
    // Each lobe's arc is turned 90 degrees from the one before. The 150 degrees left open in each
    // lie towards the neighbouring lobes, so only the outer contour is drawn.
    static const SInt16 kStarts[4] = {-120, -30, 60, 150};
    const bool selected = is_selected(o);
    for (const Rect &lobe : lobes) {
        if (selected) {
            PaintOval(&lobe);
        } else {
            Rect inside = lobe;
            InsetRect(&inside, 1, 1);
            fill_unselected(index, [&](const Pattern &p) { FillOval(&inside, &p); });
        }
    }
    // The outlines wait until all four lobes are filled, because a later fill would wipe out part
    // of an earlier arc.
    for (int k = 0; k < 4; ++k)
        FrameArc(&lobes[k], kStarts[k], 210);
    SetPenState(&pen);
}

// --- Pad icons ---

void draw_pad_icon(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o)
        return;
    PenState pen;
    GetPenState(&pen);
    const Point w = window_location(index);
    const SInt16 half = s(8);
    const Rect square{SInt16(w.v - half), SInt16(w.h - half), SInt16(w.v + half), SInt16(w.h + half)};
    SInt16 image = kOtherPadIcon;
    bool several_pages = false;
    bool window_open = false;
    // The pad is read only if its handle holds a whole Pad record; an empty or short handle is
    // treated as having no pad yet.
    if (o->pad && *o->pad && GetHandleSize(o->pad) >= Size(sizeof(Pad))) {
        const Pad *pad = reinterpret_cast<const Pad *>(*o->pad);
        image = pad->kind == 0 ? kGraphPadIcon : pad->kind == 1 ? kTablePadIcon : kOtherPadIcon;
        several_pages = list_count(pad->pages) > 1;
        window_open = pad->own_window != kNoPadWindow;
    } else {
        // Without a pad yet the icon follows the pad tool used last, which the tools keep.
        image = kOtherPadIcon;
    }
    Rect icon = square;
    // With several pages the icon gives up one unit at the right and bottom, which makes room for
    // the corner of a second page drawn below.
    if (several_pages) {
        icon.right = SInt16(icon.right - s(1));
        icon.bottom = SInt16(icon.bottom - s(1));
    }
    Rect grown = square;
    InsetRect(&grown, SInt16(-s(5)), SInt16(-s(3)));
    // The cases are ranked: flag 0x2 gives a plain grey block, then an open window a grey or light
    // grey one. Only when neither applies are the face and icon drawn.
    if (o->flag_word & 0x2) {
        FillRect(&grown, &kPatGray);
    } else if (window_open) {
        FillRect(&grown, is_selected(o) ? &kPatGray : &kPatLtGray);
    } else {
        Rect face = square;
        if (o->flag_word & 0x1) {
            // The bevelled face is one pixel larger on each side than the plain one. That pixel
            // takes the frame, and the ring is drawn just inside it.
            InsetRect(&face, SInt16(-(s(4) + 1)), SInt16(-(s(3) + 1)));
            frame_rect(face);
            InsetRect(&face, 1, 1);
            draw_bevel_ring(face, background_index(), foreground_index(), false);
        } else {
            InsetRect(&face, SInt16(-s(4)), SInt16(-s(3)));
            FillRect(&face, &kPatWhite);
            frame_rect(face);
        }
        plot_icon(image, icon, srcOr);
        if (several_pages) {
            // Two strokes form the lower right corner of a page behind the icon. At one pixel per
            // unit they go down three pixels along the icon's right edge, then three to the left.
            MoveTo(SInt16(icon.right), SInt16(square.bottom - s(5)));
            LineTo(SInt16(icon.right), SInt16(square.bottom - s(2)));
            LineTo(SInt16(icon.right - s(3)), SInt16(square.bottom - s(2)));
        }
    }
    PenNormal();
    SetPenState(&pen);
    draw_name_label(index);
}

// --- Labels ---

void draw_name_label(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o || diagram_text_size() < kSmallestLabelSize)
        return;
    if ((o->kind == 'J' || o->kind == '@') && o->face)
        return;
    const Draw_Specs *specs = current_draw_specs();
    const bool device = o->kind == 'J' || o->kind == '@';
    if (!device && specs && specs->active_object == index)
        return;
    Label_Text text;
    if (!label_text(index, &text) || text.length == 0)
        return;
    Rect r = object_name_rect(index);
    if (EmptyRect(&r))
        return;
    if (o->label_place == kLabelLeftOfPoint || o->label_place >= 0)
        OffsetRect(&r, 1, 0);
    if (o->in_container) {
        Rect white = r;
        InsetRect(&white, 1, 1);
        FillRect(&white, &kPatWhite);
    }
    // Shifting down by one and then taking one off the bottom lowers the top edge by a pixel while
    // the bottom edge stays put.
    OffsetRect(&r, 0, 1);
    --r.bottom;
    const bool several_lines = label_break_position(text.view()) > 0;
    SInt16 just = teCenter;
    // A single line is set flush against the side nearest the object: a label on the left ends at
    // it, one on the right begins at it. A label of several lines stays centred wherever it is
    // placed.
    if (!several_lines) {
        if (o->label_place == kLabelRightOfPoint)
            just = teFlushLeft;
        else if (o->label_place == kLabelLeftOfPoint)
            just = teFlushRight;
    }
    if (colour_drawing())
        PmForeColor(object_pen_colour(index));
    TextFace(0);
    if (device && (o->selection_state & 0x1))
        TextMode(srcBic);
    // Line breaks of a name stand as they are; the label's break falls near the middle.
    char lines[kLabelLimit + 2];
    // The buffer has two bytes beyond the label limit for the two returns that may be added, and
    // the loop's bounds stop it if the text would still overrun.
    SInt16 n = 0;
    const SInt16 second = label_break_position(text.view()), third = label_third_line(text.view());
    for (SInt16 i = 0; i < text.length && n < SInt16(sizeof lines) - 1; ++i) {
        // A return goes in ahead of the byte at a break position unless one already stands there.
        // With the break at 6, "Birth Rate" becomes "Birth ", a return and "Rate".
        if ((i == second && second > 0 && text.bytes[i - 1] != '\r') || (i == third && third > 0 && text.bytes[i - 1] != '\r'))
            lines[n++] = '\r';
        // TextEdit starts a new line at a return, so line feeds are turned into returns.
        if (n < SInt16(sizeof lines))
            lines[n++] = text.bytes[i] == '\n' ? '\r' : text.bytes[i];
    }
    TETextBox(lines, n, &r, just);
    // The mode is set back because a selected device's label may have been drawn with srcBic.
    TextMode(srcOr);
}

// --- Marks ---

namespace {

void draw_centred_text(const char *text, Point centre, SInt16 dv)
{
    const SInt16 n = SInt16(std::strlen(text));
    const SInt16 width = TextWidth(text, 0, n);
    FontInfo info{};
    GetFontInfo(&info);
    // The baseline is placed so that ascent and descent balance about the centre. With ascent 9
    // and descent 3 it lies 3 below, and the text reaches from 6 above to 6 below.
    MoveTo(SInt16(centre.h - width / 2), SInt16(centre.v + (info.ascent - info.descent) / 2 + dv));
    DrawText(text, 0, n);
}

void centred_icon(SInt16 id, Point centre, SInt16 side, SInt16 dh)
{
    // The far edges are computed from the near ones plus the side, so an odd side keeps its size:
    // 15 runs from 7 before the centre to 8 after it.
    const Rect r{SInt16(centre.v - side / 2), SInt16(centre.h - side / 2 + dh), SInt16(centre.v - side / 2 + side),
                 SInt16(centre.h - side / 2 + side + dh)};
    plot_icon(id, r, srcOr);
}

// A square of 5 units at the centre: white grown by a pixel, black inside.
void draw_centre_dot(Point centre)
{
    // At small scales five units can round to nothing; the minimum of one pixel keeps the dot
    // visible.
    const SInt16 side = std::max<SInt16>(s(5), 1);
    Rect dot{SInt16(centre.v - side / 2), SInt16(centre.h - side / 2), 0, 0};
    dot.bottom = SInt16(dot.top + side);
    dot.right = SInt16(dot.left + side);
    Rect around = dot;
    InsetRect(&around, -1, -1);
    FillRect(&around, &kPatWhite);
    FillRect(&dot, &kPatBlack);
}

SInt16 drawing_background_index()
{
    const Draw_Specs *specs = current_draw_specs();
    return specs ? specs->background_colour : SInt16(0);
}

struct Link_Search {
    Handle act;
    bool found;
    Model_Index object;
};

// The icon of the interface object of the current Act that the variable (or, for an array, one of
// its elements) is linked to; 0 for none.
SInt16 interface_link_icon(SInt16 entity)
{
    const auto ref = story_services().linked_object_ref;
    Handle act = current_parts().act;
    if (!ref || !act || entity < 0)
        return 0;
    // The variable itself is tried first. Its elements are searched only if it has no link and is
    // arrayed.
    Link_Search search{act, false, ref(act, entity)};
    search.found = search.object.container != nullptr;
    Entity_Handle e = entity_at(entity);
    if (!search.found && e && (*e)->array_kind == kArrayedEntity)
        for_each_array_element(entity, [](SInt16 element, void *data) {
            auto *s = static_cast<Link_Search *>(data);
            s->object = story_services().linked_object_ref(s->act, element);
            s->found = s->object.container != nullptr;
            // The walk is told to go on only while nothing is found, so search.object keeps the
            // first linked element's object.
            return !s->found;
        }, &search);
    if (!search.found)
        return 0;
    Object_Handle h = drawing_object_handle(static_cast<Drawing_Handle>(search.object.container), search.object.index);
    // A link whose object cannot be reached gives kind 0 and so falls to the default icon, as do
    // kinds not listed.
    switch (h ? (*h)->kind : 0) {
    case 'N': return 2007;
    case 'W': return 2003;
    case 'L': return 2004;
    case '@': return 2005;
    case 'G': return 2006;
    default: return 2002;
    }
}

// Whether the variable, or an element of it, is linked to another program.
bool entity_or_element_has_dde_link(SInt16 entity)
{
    const auto linked = shell_services().entity_has_dde_link;
    if (!linked || entity < 0)
        return false;
    if (linked(entity, -1))
        return true;
    Entity_Handle e = entity_at(entity);
    if (!e || (*e)->array_kind != kArrayedEntity)
        return false;
    bool found = false;
    // The lambda captures nothing, so that it can be passed as a plain function; the result
    // travels through the data pointer, and the service is asked for again inside.
    for_each_array_element(entity, [](SInt16 element, void *data) {
        *static_cast<bool *>(data) = shell_services().entity_has_dde_link(element, -1);
        return !*static_cast<bool *>(data);
    }, &found);
    return found;
}

// The link mark: two short strokes rising to meet below the top of the circle.
void draw_dde_link_mark(Point centre, SInt16 radius)
{
    // The radius is expected in drawing units, not yet scaled. For radius 9 at one pixel per unit
    // the strokes meet 7 above the centre and start 5 above it, 2 to either side.
    const SInt16 v = SInt16(centre.v - s(radius - 2)), len = s(2);
    MoveTo(SInt16(centre.h - len), SInt16(v + len));
    LineTo(centre.h, v);
    LineTo(SInt16(centre.h + len), SInt16(v + len));
}

} // namespace

void draw_object_marks(SInt16 index, Point centre)
{
    const diagram_struct *o = object_record(index);
    if (!o || diagram_text_size() < kSmallestLabelSize)
        return;
    // An object without an entity gets no mark, not even the '?' of an undefined one.
    Entity_Handle e = entity_of(index);
    if (!e)
        return;
    PenState pen;
    GetPenState(&pen);
    if (colour_drawing())
        PmForeColor(object_pen_colour(index));
    TextFace(bold);
    TextSize(std::max<SInt16>(s(9), 1));
    const bool selected = is_selected(o);
    if (selected)
        TextMode(srcBic);
    const Run_Specs *run = current_run_specs();
    const UInt8 kind = o->kind;
    Drawing_Handle drawing = current_drawing_model();
    const SInt16 entity = entity_index_of_object(index);
    // The service pointer is tested first and the call comes last, so the service is asked only
    // when drawing flag 4 is set and flag 10 is not.
    const bool trace_mark = story_services().has_trace_mark && drawing_flag_4(drawing) && !drawing_flag_10(drawing) &&
                            story_services().has_trace_mark(drawing, index);
    if (drawing_flag_1(drawing)) {
        // A loop trace marks its variable alone.
        if (story_services().loop_trace_object && story_services().loop_trace_object() == index)
            draw_centre_dot(centre);
    } else if (drawing_flag_2(drawing) && drawing_flag_4(drawing)) {
        // A variable trace marks what still leads to something hidden, and nothing else.
        if (trace_mark)
            draw_centre_dot(centre);
    } else if (trace_mark) {
        // Outside the two trace views, a trace mark takes the place of the usual signs, including
        // the '?'.
        draw_centre_dot(centre);
    } else if (counts_defined(e)) {
        if (selected && colour_drawing()) {
            // Marks of a selected object show inverted: the drawing's colour on the object's.
            TextMode(srcOr);
            PmForeColor(drawing_background_index());
            PmBackColor(object_pen_colour(index));
        }
        // Only the first matching case is drawn, so the order is a ranking. A variable with a unit
        // mismatch shows "!" even if it is also linked to an interface object.
        if (run && (run->run_flags & 0x20) && ((*e)->entity_options & kOptionUnitMismatch)) {
            draw_centred_text("!", centre, 0);
        } else if (kind == 'k') {
            // This icon is four pixels smaller than the others, and at least one: a scaled 16
            // gives 12, while 4 or less gives 1.
            const SInt16 side = SInt16(std::max(s(16) - 4, 1));
            centred_icon(132, centre, side, 1);
        } else if ((*e)->flags & kFlagFlowOption) {
            centred_icon(133, centre, s(16), 0);
        } else if (kind == 'r' && (*e)->input_count == 0) {
            Pipe_Geometry g{};
            // The direction starts as 1, so image 150 is used when the pipe has no geometry; only
            // direction 3, a flow to the left, takes image 151.
            SInt16 d = 1;
            if (drawn_pipe_geometry(index, &g))
                d = pipe_segment_direction(g, pipe_middle_segment(g));
            centred_icon(d == 3 ? 151 : 150, centre, s(16), 0);
        } else if (const SInt16 icon = interface_link_icon(entity); icon != 0) {
            centred_icon(icon, centre, s(16), 0);
        } else if (kind == 'E') {
            draw_centred_text("+", centre, 0);
        }
        // The swapped colours are undone before the graph and link marks, which are drawn with the
        // normal colours and, on a selected object, with srcBic.
        if (selected && colour_drawing()) {
            PmBackColor(drawing_background_index());
            PmForeColor(object_pen_colour(index));
            TextMode(srcBic);
        }
        e = entity_of(index);
        // The "~" is centred on the bottom edge of the circle and is drawn in addition to the sign
        // at its centre.
        const bool has_graph = e && (*e)->gf_point_count > 0 && !alias_entity_flag_bit10(index) && kind != 'h';
        if (has_graph)
            draw_centred_text("~", Point{SInt16(centre.v + s(object_radius(index))), centre.h}, 0);
        if (entity_or_element_has_dde_link(entity))
            draw_dde_link_mark(centre, object_radius(index));
    } else {
        draw_centred_text("?", centre, 0);
    }
    TextMode(srcOr);
    TextFace(0);
    // The mark's own text size is dropped here, so that a label drawn next uses the diagram font.
    set_diagram_font();
    SetPenState(&pen);
}

// --- Colour ---

void apply_color_to_object(SInt16 index, SInt16 colour)
{
    diagram_struct *o = object_record(index);
    // Stopping at an equal colour also ends the recursion between twins: the first takes the
    // colour and calls the second, whose call back finds the first already done.
    if (!o || o->colour_index == colour)
        return;
    o->colour_index = colour;
    inval_object(index);
    // The record is fetched again after inval_object, and the later branches test it for null.
    if ((o = object_record(index)) && o->kind == 'W' && interface_drawers().colour_switch_members) {
        interface_drawers().colour_switch_members(index, colour); // a switch master's members follow it
    } else if (o && kind_in(o->kind, kConnectorKinds)) {
        if (o->twin >= 0)
            apply_color_to_object(o->twin, colour);
    } else if (o && o->attachments && !o->alias_flag) {
        const bool flow = kind_in(o->kind, kFlowKinds);
        // The count is limited to what the handle holds: a count of 6 with 8 bytes gives 4 entries
        // of two bytes.
        const SInt16 n = SInt16(std::min<Size>(o->attach_count, GetHandleSize(o->attachments) / Size(sizeof(SInt16))));
        for (SInt16 k = 0; k < n; ++k) {
            o = object_record(index);
            if (!o)
                break;
            const SInt16 a = reinterpret_cast<const SInt16 *>(*o->attachments)[k];
            const diagram_struct *other = object_record(a);
            // Aliases among the attachments follow the colour of their original; a flow also
            // passes it to attached objects of kind 'd'.
            if (other && (other->alias_flag || (flow && other->kind == 'd')) && other->colour_index != colour) {
                // The colour is set directly and not through this function, so the attachments of
                // an attached object are not followed in turn.
                object_record(a)->colour_index = colour;
                inval_object(a);
            }
        }
    }
    if (shell_extras().mark_document_changed)
        shell_extras().mark_document_changed();
}

void apply_color_to_selection(SInt16 colour)
{
    // A clip that was already in force is left in place at the end; only one set up here is
    // removed.
    const bool was_clipped = diagram_clipped();
    clip_diagram_content();
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        const diagram_struct *o = object_record(i);
        // Bit 0 of the selection state is required, so an object that is merely hovered over keeps
        // its colour. Objects recoloured by an earlier one in this loop are passed over.
        if (o && o->story_shown && (o->selection_state & 0x1) && o->colour_index != colour)
            apply_color_to_object(i, colour);
    }
    if (!was_clipped)
        unclip_diagram_content();
}

void draw_object_scroll_bar(const Rect &bar, bool live, SInt16 thumb_top)
{
    constexpr SInt16 kPart = 16;
    set_fore_colour_index(0);
    PaintRect(&bar);
    set_fore_colour_index(1);
    FrameRect(&bar);
    // A bar that is not live stays an empty frame without arrows, track or thumb.
    if (!live)
        return;
    const Rect up{bar.top, bar.left, SInt16(bar.top + kPart), bar.right},
        down{SInt16(bar.bottom - kPart), bar.left, bar.bottom, bar.right};
    FrameRect(&up);
    FrameRect(&down);
    const SInt16 mid = SInt16((bar.left + bar.right) / 2);
    // Four rows of 1, 3, 5 and 7 pixels make each arrow head. The upper one widens downwards from
    // top + 5 to top + 8, the lower one upwards from bottom - 6 to bottom - 9.
    for (SInt16 i = 0; i < 4; ++i) {
        MoveTo(SInt16(mid - i), SInt16(up.top + 5 + i));
        LineTo(SInt16(mid + i), SInt16(up.top + 5 + i));
        MoveTo(SInt16(mid - i), SInt16(down.bottom - 6 - i));
        LineTo(SInt16(mid + i), SInt16(down.bottom - 6 - i));
    }
    // The track is one pixel narrower on each side so that its fill leaves the bar's frame
    // standing.
    const Rect track{up.bottom, SInt16(bar.left + 1), down.top, SInt16(bar.right - 1)};
    FillRect(&track, &kPatLtGray);
    // The thumb's top is used as given, in the same coordinates as the bar. To stay within the
    // track it must lie between the end of the upper button and 16 pixels above the start of the
    // lower one.
    Rect thumb{thumb_top, bar.left, SInt16(thumb_top + kPart), bar.right};
    EraseRect(&thumb);
    FrameRect(&thumb);
}
