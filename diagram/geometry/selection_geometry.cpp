/*
 * Builds window rectangles from an object's record at the moment of asking, so an answer holds
 * only for the current zoom and scroll. Locations and frames are mapped from model to window units
 * while fixed sizes are scaled, and the kind picks which shape is built. Between calls the code
 * itself keeps only the four nubs, in one shared storage that the next computation overwrites.
 * Bounds for the record are measured by switching the zoom and font to full size for a moment and
 * putting both back.
 */
#include "diagram/geometry/selection_geometry.h"

#include "diagram/containers/container_access.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/device_geometry.h"
#include "diagram/drawing/diagram_font.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "diagram/objects/object_utilities.h"
#include "store/model/drawing_model.h"
#include "store/model/prefs.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"

namespace {

constexpr SInt16 kSelectedAsContainer = 0x4; // of selection_state
constexpr SInt16 kFrameRingBit = 0x4;        // of flag_word: the ring is R less the frame
// Same bit as kFrameRingBit, so for a sector that shows its title bar object_marked_region also
// cuts the ring by the frame.
constexpr SInt16 kTitleBarShown = 0x4;       // of flag_word: a sector shows its title bar

Object_Nubs g_nubs{};

SInt16 s(SInt32 n) { return clamp_coordinate(scale_length(n)); }

// A box w wide and h high (scaled) around a window point, outset by 1.
Rect box_rect(Point w, SInt16 width, SInt16 height)
{
    // The far edges get one more pixel because a rectangle excludes its bottom and right. A width
    // of 45 halves to 22 and spans h - 22 to h + 23, which is 45 wide, and 47 after the outset.
    Rect r{SInt16(w.v - height / 2), SInt16(w.h - width / 2), SInt16(w.v + height / 2 + 1), SInt16(w.h + width / 2 + 1)};
    InsetRect(&r, -1, -1);
    return r;
}

// A circle of radius r (scaled) around a window point, outset by 1.
Rect circle_rect(Point w, SInt16 r)
{
    // No extra pixel on the far edges here: a radius of 9 gives 18 by 18, then 20 by 20 after the
    // outset.
    Rect c{SInt16(w.v - r), SInt16(w.h - r), SInt16(w.v + r), SInt16(w.h + r)};
    InsetRect(&c, -1, -1);
    return c;
}

Point window_location(SInt16 index) { return model_to_window_point(object_location(index)); }

Rect window_frame(const diagram_struct *o)
{
    Rect r = o->frame;
    model_to_window_rect(&r);
    return r;
}

// The object's name label placed at `distance` below its centre, outset by 1.
Rect label_at(SInt16 index, SInt16 distance)
{
    Rect r = name_label_rect(index, distance);
    // An empty label must stay empty: outsetting a zero rectangle would make a 2 by 2 one at the
    // window's origin that could be hit.
    if (!EmptyRect(&r))
        InsetRect(&r, -1, -1);
    return r;
}

// A compressed container's model box around its centre: 50 wide for an 'A' container, 40 for
// an 'S' one, 40 high, outset by 1.
Rect container_box_around(Point p, UInt8 kind)
{
    // Model units, so nothing is scaled. For 'S' the box runs from h - 20 to h + 21, 41 wide and
    // 43 after the outset; for other kinds it is 51, then 53.
    SInt16 half = kind == 'S' ? 20 : 25;
    Rect r{SInt16(p.v - 20), SInt16(p.h - half), SInt16(p.v + 21), SInt16(p.h + half + 1)};
    InsetRect(&r, -1, -1);
    return r;
}

} // namespace

// --- Containers ---

Rect container_icon_rect(SInt16 index)
{
    UInt8 kind = object_kind(index);
    if (!kind_in(kind, kContainerKinds))
        return Rect{0, 0, 0, 0};
    return box_rect(window_location(index), s(kind == 'A' ? 50 : 40), s(40));
}

Rect container_label_rect(SInt16 index)
{
    Rect r = container_icon_rect(index);
    add_container_label_rect(index, &r);
    return r;
}

Rect container_rect(SInt16 index)
{
    Rect r = container_icon_rect(index);
    const diagram_struct *o = object_record(index);
    // The frame joins in only while the container is expanded and has a frame set; otherwise the
    // icon box alone is the answer.
    if (o && is_expanded_container(index) && rect_is_set(o->frame))
        unite_rect(&r, window_frame(o));
    return r;
}

Rect container_box_model_rect(SInt16 index)
{
    if (!object_kind_in(index, kContainerKinds))
        return Rect{0, 0, 0, 0};
    return container_box_around(object_location(index), object_kind(index));
}

Rect container_alt_box_rect(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o || !kind_in(o->kind, kContainerKinds))
        return Rect{0, 0, 0, 0};
    return container_box_around(o->alt_location, o->kind);
}

// --- Objects ---

Rect object_rect_with_label(SInt16 index)
{
    // Groups of kinds are tested before single kinds. A kind that matches neither gets an empty
    // rectangle, which shape_hit_test takes as the sign to fall back on object_bounds.
    const diagram_struct *o = object_record(index);
    if (!o)
        return Rect{0, 0, 0, 0};
    UInt8 kind = o->kind;
    if (kind_in(kind, kStockKinds))
        return box_rect(window_location(index), s(45), s(35));
    if (kind_in(kind, kContainerKinds))
        return container_rect(index);
    if (kind_in(kind, kFlowKinds | kCircleKinds))
        return circle_rect(window_location(index), s(object_radius(index)));
    switch (kind) {
    case 'd': return box_rect(window_location(index), s(16), s(16));
    case 'H': case 'L': case 'M': case 'N': case 'W': case 't': return window_frame(o);
    case 'g': case 'P': { // the frame with its title bar
        Rect r = window_frame(o);
        // A 'P' frame takes its title bar whatever its flags say; a 'g' frame only with the bit
        // set. The title comes in model units and must be mapped before it is united with the
        // window frame.
        if (kind == 'P' || (o->flag_word & kTitleBarShown)) {
            Rect title = frame_title_rect(index);
            model_to_window_rect(&title);
            unite_rect(&r, title);
        }
        return r;
    }
    case 'J': return device_frame_rect(index, kSliderFrameWidth, kSliderFrameHeight);
    case '@': return device_frame_rect(index, kKnobFrameWidth, kKnobFrameHeight);
    case 'Z': return object_bounds(index);
    case 'G': return device_frame_rect(index, 100, 103);
    default:
        // Process pipes and connectors have none; the rectangles of graphical inputs and value
        // displays come with their records, the pad icon's with the pads.
        return Rect{0, 0, 0, 0};
    }
}

// The numbers are distances below the centre, handed on to name_label_rect. The call can also
// settle the label's offsets, which is why model_bounds_at_full_size makes it and drops the
// result.
Rect object_name_rect(SInt16 index)
{
    UInt8 kind = object_kind(index);
    if (kind_in(kind, kStockKinds))
        return label_at(index, 17);
    if (kind_in(kind, kContainerKinds))
        return label_at(index, 20);
    if (kind_in(kind, kConverterKinds))
        return label_at(index, converter_radius());
    if (kind_in(kind, kFlowKinds))
        return label_at(index, 9);
    switch (kind) {
    case '@': return label_at(index, 43);
    case 'J': return label_at(index, 19);
    case 'D': return label_at(index, 12);
    case 't': {
        Rect r = object_bounds(index);
        // Takes off the same 8-pixel margin that compute_object_nubs removes from the bounds,
        // which leaves the text area.
        InsetRect(&r, 8, 8);
        return r;
    }
    default:
        // The title of a graphical input, the rows of a list input device, the label of a switch
        // and the value of a flash indicator come with their records.
        return Rect{0, 0, 0, 0};
    }
}

// The rectangle is written only for the kinds tested here, so the caller must give it a meaningful
// value beforehand.
void name_edit_rect(SInt16 index, Rect *r)
{
    UInt8 kind = object_kind(index);
    if (kind_in(kind, kStockLikeKinds | kContainerKinds | kConverterKinds | kFlowKinds) || kind == 't' || kind == 'D') {
        *r = object_name_rect(index);
    } else if (kind == 'J' || kind == '@') {
        // Sliders and knobs edit their value field.
        *r = device_value_field_rect(index);
        InsetRect(r, 1, 1);
    }
}

// R must be in window pixels, as the hole is when it is cut out.
RgnHandle object_marked_region(SInt16 index, const Rect &r, bool inset)
{
    const diagram_struct *o = object_record(index);
    if (!o || (o->flag_word & kCompressedBit) == 0)
        return nullptr;
    Rect hole{};
    if (o->flag_word & kFrameRingBit) {
        hole = o->frame;
        // The frame is still in model units here, so a plain 3 is right and the mapping scales it.
        // The other branch already has window pixels and must scale the 3 itself.
        if (inset)
            InsetRect(&hole, 3, 3);
        model_to_window_rect(&hole);
    } else {
        hole = object_rect_with_label(index);
        if (inset)
            InsetRect(&hole, s(3), s(3));
    }
    RgnHandle ring = NewRgn();
    RgnHandle cut = NewRgn();
    // Both regions are asked for before either is tested, so whichever was obtained has to be
    // disposed when the other failed.
    if (!ring || !cut) {
        if (ring)
            DisposeRgn(ring);
        if (cut)
            DisposeRgn(cut);
        return nullptr;
    }
    RectRgn(ring, &r);
    RectRgn(cut, &hole);
    DiffRgn(ring, cut, ring);
    DisposeRgn(cut);
    return ring;
}

// --- Nubs ---

const Object_Nubs &compute_object_nubs(SInt16 index)
{
    // Cleared first, so that a missing object yields four empty nubs and not those of the object
    // computed before.
    g_nubs = Object_Nubs{};
    const diagram_struct *o = object_record(index);
    if (!o)
        return g_nubs;
    Rect base{};
    if (kind_in(o->kind, kContainerKinds)) {
        base = window_frame(o);
    } else {
        base = object_bounds(index);
        InsetRect(&base, 8, 8);
    }
    // The nubs touch the base's corners from outside. For a base with top 100, left 50, bottom 140
    // and right 120, nub 0 is (140, 42, 148, 50) and nub 2 is (92, 120, 100, 128).
    const SInt16 t = base.top, l = base.left, b = base.bottom, r = base.right;
    g_nubs.nub[0] = Rect{b, SInt16(l - kNubSize), SInt16(b + kNubSize), l};
    g_nubs.nub[1] = Rect{b, r, SInt16(b + kNubSize), SInt16(r + kNubSize)};
    g_nubs.nub[2] = Rect{SInt16(t - kNubSize), r, t, SInt16(r + kNubSize)};
    g_nubs.nub[3] = Rect{SInt16(t - kNubSize), SInt16(l - kNubSize), t, l};
    return g_nubs;
}

// Drawing, erasing and invalidating also recompute the storage, so this answers for whichever
// object any of them handled last.
const Object_Nubs &object_nubs() { return g_nubs; }

void draw_object_nubs(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o || top_strip_hidden() || !current_port())
        return;
    // While containers are expanded, sectors and containers selected as containers get grey nubs;
    // other objects keep solid ones.
    bool grey = containers_expanded() != 0 &&
                (o->kind == 'g' || (kind_in(o->kind, kContainerKinds) && (o->selection_state & kSelectedAsContainer)));
    compute_object_nubs(index);
    if (diagram_window().clip_to_content)
        diagram_window().clip_to_content();
    PenState pen;
    GetPenState(&pen);
    for (const Rect &nub : g_nubs.nub) {
        if (grey)
            FillRect(&nub, &qd.gray);
        else
            PaintRect(&nub);
    }
    SetPenState(&pen);
    if (diagram_window().unclip)
        diagram_window().unclip();
}

void erase_object_nubs(SInt16 index)
{
    if (!object_exists(index) || !current_port())
        return;
    if (diagram_window().clip_to_content)
        diagram_window().clip_to_content();
    // The nubs come from the record as it is now. Erase before the object moves or the zoom
    // changes, or the squares on screen will not be the ones erased.
    compute_object_nubs(index);
    for (const Rect &nub : g_nubs.nub)
        EraseRect(&nub);
    if (diagram_window().unclip)
        diagram_window().unclip();
}

void inval_object_nubs(SInt16 index)
{
    if (!object_exists(index))
        return;
    // As with erasing, this marks the nubs of the present position; a move needs one call before
    // it and one after.
    compute_object_nubs(index);
    if (diagram_window().inval_rect)
        for (const Rect &nub : g_nubs.nub)
            diagram_window().inval_rect(nub);
}

// --- Cached bounds ---

Rect model_bounds_at_full_size(SInt16 index)
{
    SInt16 zoom = current_zoom();
    // Zoom and font are switched together, because the label is measured in the diagram font.
    if (zoom != kDefaultZoom) {
        set_zoom(kDefaultZoom);
        set_diagram_font();
    }
    Rect r = object_bounds(index);
    // Mapped back while the zoom is still at full size; after the restore below the same pixels
    // would give other model units.
    if (!EmptyRect(&r))
        window_to_model_rect(&r);
    else
        r = Rect{0, 0, 0, 0};
    // The name label's offsets as its drawing at full size keeps them: settled with the bounds,
    // so that the label's first drawing changes nothing the document holds.
    object_name_rect(index);
    if (zoom != kDefaultZoom) {
        set_zoom(zoom);
        set_diagram_font();
    }
    return r;
}

void cache_object_bounds(SInt16 index)
{
    Rect r = model_bounds_at_full_size(index);
    // The record is looked up after measuring, so no pointer to it is held across those calls.
    if (diagram_struct *o = object_record(index))
        o->bounds = r;
}

// --- Small rules ---

bool rect_beyond_limit(Rect *r, Point top_left, Point bottom_right, bool *flag)
{
    // A rectangle that ends exactly on the limit passes. Top and left are not tested, and neither
    // is the replacement.
    const Point limit = drawing_limit();
    if (r->bottom <= limit.v && r->right <= limit.h)
        return false;
    *r = Rect{top_left.v, top_left.h, bottom_right.v, bottom_right.h};
    if (flag)
        *flag = false;
    return true;
}

// Widened before subtracting: -32768 less 32767 is -65535, which 16 bits could not hold.
int compare_shorts(SInt16 a, SInt16 b) { return int(a) - int(b); }
