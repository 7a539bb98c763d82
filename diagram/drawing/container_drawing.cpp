// Container frames and their placement, the aggregate icon, the 'S' box, pictures in objects,
// and the pass of the update that draws expanded containers.
//
// Sections: helpers; frames; the aggregate icon; the 'S' box; pictures; expanded containers.
#include "diagram/drawing/container_drawing.h"

#include "diagram/geometry/connector_sets.h"
#include "diagram/containers/container_access.h"
#include "diagram/containers/containers.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/drawing/object_drawing.h"
#include "diagram/geometry/object_grid.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "diagram/geometry/selection_geometry.h"
#include "shell/palettes/colour.h"
#include "store/interface/media_records.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "toolbox/memory.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/resources.h"

#include <algorithm>

namespace {

// --- Helpers ---

constexpr SInt16 kDottedPattern = 128;
constexpr SInt32 kEraseFrameFlag = 0x1;   // of draw_flags: frames are erased before they are drawn
constexpr SInt16 kPictureBuffered = 0x8;  // of flag_word

SInt16 s(SInt32 n) { return clamp_coordinate(scale_length(n)); }
bool colour_drawing() { return colour_count() > 2; }
bool printing() { return diagram_draw_state().printing != 0; }
bool recording() { return diagram_draw_state().recording; }

// The two tests look at opposite sides: `placed` reads only top and left, `beyond` only bottom and
// right, so a legal frame passes the first and fails the second.
bool placed(const Rect &r) { return r.top >= kFrameMargin && r.left >= kFrameMargin; }
bool beyond(const Rect &r, Point limit) { return r.bottom > limit.v || r.right > limit.h; }

Rect window_frame(SInt16 index)
{
    Rect f{-1, -1, -1, -1};
    container_frame_rect(index, &f);
    model_to_window_rect(&f);
    return f;
}

Pattern resource_pattern(SInt16 id, const Pattern &fallback)
{
    if (PatHandle p = GetPattern(id))
        return **p;
    return fallback;
}

// Puts the port's pen back at the end of the scope; callers also pass `pen` to SetPenState midway
// to end a special pattern early. Colours are not part of a PenState, so a changed foreground
// colour is reset separately.
struct Pen_Keeper {
    PenState pen;
    Pen_Keeper() { GetPenState(&pen); }
    ~Pen_Keeper() { SetPenState(&pen); }
    Pen_Keeper(const Pen_Keeper &) = delete;
    Pen_Keeper &operator=(const Pen_Keeper &) = delete;
};

// A diamond through the middles of the sides of r.
PolyHandle diamond(const Rect &r)
{
    // A Rect's right and bottom lie one past its last pixel, hence the - 1: left 10 and right 31
    // give a middle of 20 and side corners at 10 and 30. The caller owns the polygon and must kill
    // it.
    const SInt16 h = SInt16((r.left + r.right - 1) / 2), v = SInt16((r.top + r.bottom - 1) / 2);
    PolyHandle poly = OpenPoly();
    MoveTo(h, r.top);
    LineTo(SInt16(r.right - 1), v);
    LineTo(h, SInt16(r.bottom - 1));
    LineTo(r.left, v);
    LineTo(h, r.top);
    ClosePoly();
    return poly;
}

} // namespace

// --- Frames ---

bool container_frame_fits(SInt16 index, Rect *r, Point offset)
{
    if (!r || !is_container_kind(index))
        return false;
    const Point limit = drawing_limit();
    // Failure zeroes both the caller's rectangle and the stored frame, so neither keeps a
    // half-moved place.
    auto clear = [&] {
        *r = Rect{0, 0, 0, 0};
        set_container_frame_rect(index, *r);
        return false;
    };
    if (beyond(*r, limit))
        return clear();
    const SInt16 h = SInt16(object_location(index).h + offset.h); // the box's horizontal middle
    // Each round tries one height, on a copy, so the next height starts from the proposed left
    // again. No sideways move can cure a top under 8, so such a frame goes down: -5 becomes 5,
    // then 15. A round without a place lowers the frame, so the loop ends at the latest when the
    // bottom passes the limit.
    while (!placed(*r)) {
        Rect shifted = *r;
        bool done = false;
        while (!done && shifted.right > h + kFrameStep) {
            OffsetRect(&shifted, -kFrameStep, 0);
            done = placed(shifted);
        }
        if (!done) {
            shifted = *r;
            // Going right stops before the left edge reaches the box's middle. With h at 60 and a
            // left of -5, the copy moves to 5, then to 15, which meets the margin if the top does
            // too.
            while (!done && shifted.left < h - kFrameStep) {
                OffsetRect(&shifted, kFrameStep, 0);
                if (beyond(shifted, limit))
                    break;
                done = placed(shifted);
            }
        }
        if (done) {
            *r = shifted;
            break;
        }
        OffsetRect(r, 0, kFrameStep);
        if (beyond(*r, limit))
            return clear();
    }
    set_container_frame_rect(index, *r);
    return true;
}

bool container_frame_visible(SInt16 index)
{
    Rect f = window_frame(index), content = current_content_rect(), meet;
    return SectRect(&f, &content, &meet);
}

// --- The aggregate icon ---

void draw_aggregate_icon(const Rect &box)
{
    Rect r = box;
    InsetRect(&r, s(5), s(5));
    if (EmptyRect(&r))
        return;
    FrameRoundRect(&r, s(12), s(12));
    const SInt16 width = SInt16(r.right - r.left);
    if (width < 3)
        return;
    for (int i = 1; i <= 4; ++i) {
        const SInt16 x = SInt16(r.left + (width / 5) * i);
        MoveTo(x, r.top);
        LineTo(x, SInt16(r.bottom - 1));
    }
}

// --- The 'S' box ---

Rect s_picture_rect(SInt16 index)
{
    if (object_kind(index) != 'S')
        return Rect{0, 0, 0, 0};
    Rect r = container_box_model_rect(index);
    // The margins are taken off in model units before the conversion, so they follow the zoom like
    // the box itself.
    r.top = SInt16(r.top + 10);
    r.bottom = SInt16(r.bottom - 10);
    r.left = SInt16(r.left + 15);
    r.right = SInt16(r.right - 15);
    model_to_window_rect(&r);
    return r;
}

void draw_s_box(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o || o->kind != 'S')
        return;
    Pen_Keeper keep;
    if (colour_drawing()) {
        PmForeColor(object_pen_colour(index));
        PmBackColor(drawing_background_colour());
    }
    const Rect box = container_icon_rect(index);
    Rect inner = box;
    inner.top = SInt16(inner.top + 2);
    inner.left = SInt16(inner.left + 2);
    inner.bottom = SInt16(inner.bottom - 3);
    inner.right = SInt16(inner.right - 3);
    RgnHandle saved = nullptr;
    // The picture's place, grown by one pixel, is cut out of the clip so that the diamond fills
    // below do not paint over it. In print the fills cover that place and the picture goes on top.
    if (o->picture && !printing()) {
        saved = NewRgn();
        RgnHandle clip = NewRgn(), hole = NewRgn();
        if (saved && clip && hole) {
            GetClip(saved);
            GetClip(clip);
            Rect area = s_picture_rect(index);
            InsetRect(&area, -1, -1);
            RectRgn(hole, &area);
            DiffRgn(clip, hole, clip);
            SetClip(clip);
        }
        if (clip)
            DisposeRgn(clip);
        if (hole)
            DisposeRgn(hole);
    }
    PolyHandle outer_poly = diamond(box), inner_poly = diamond(inner);
    if (outer_poly && inner_poly) {
        const SInt16 sel = o->selection_state;
        // Selection as a container (black) wins over the plain selection bit (light grey), and
        // either wins over the look of a foreign sector.
        if (sel & (0x2 | kSelectedAsContainer)) {
            FillPoly(outer_poly, (sel & kSelectedAsContainer) ? &kPatBlack : &kPatLtGray);
            PenPat(&kPatWhite);
            FramePoly(inner_poly);
            SetPenState(&keep.pen);
        } else if (object_in_foreign_sector(index)) {
            FramePoly(outer_poly);
            FillPoly(inner_poly, &sector_fill_pattern());
        } else {
            FillPoly(outer_poly, &kPatWhite);
            FramePoly(outer_poly);
        }
    }
    if (outer_poly)
        KillPoly(outer_poly);
    if (inner_poly)
        KillPoly(inner_poly);
    // The full clip has to be back before the picture and the name are drawn, or the hole would
    // hide the picture.
    if (saved) {
        SetClip(saved);
        DisposeRgn(saved);
    }
    draw_object_picture(index);
    draw_name_label(index);
}

// --- Pictures ---

void draw_object_picture(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    // The picture is reached through nested handles: object to Media_Tab to Picture_Data to
    // PicHandle. Each level is tested for null, and the size tests keep the casts from reading
    // past a block shorter than its structure.
    if (!o || !o->picture || !*o->picture || GetHandleSize(o->picture) < Size(sizeof(Media_Tab)))
        return;
    Handle data = reinterpret_cast<const Media_Tab *>(*o->picture)->data;
    if (!data || !*data || GetHandleSize(data) < Size(sizeof(Picture_Data)))
        return;
    auto pic = reinterpret_cast<PicHandle>(reinterpret_cast<const Picture_Data *>(*data)->picture);
    if (!pic || !*pic || check_picture(pic) != Pict_Error{})
        return;
    Rect area;
    if (o->kind == 'S') {
        area = s_picture_rect(index);
    } else {
        area = object_frame_rect(index);
        model_to_window_rect(&area);
    }
    InsetRect(&area, 1, 1);
    if (EmptyRect(&area))
        return;
    RgnHandle saved = NewRgn();
    if (!saved)
        return;
    GetClip(saved);
    Rect clip = area;
    if (!printing()) {
        Rect content = current_content_rect();
        if (!SectRect(&clip, &content, &clip))
            clip = Rect{0, 0, 0, 0};
    }
    RgnHandle narrowed = NewRgn();
    if (narrowed) {
        RectRgn(narrowed, &clip);
        // Intersecting with the saved clip keeps out whatever the caller had already cut away,
        // such as open containers.
        SectRgn(narrowed, saved, narrowed);
        SetClip(narrowed);
        DisposeRgn(narrowed);
    }
    // Centred in the area at its own size (scaled to fit when it is larger).
    const Rect frame = (**pic).picFrame;
    SInt16 w = SInt16(frame.right - frame.left), h = SInt16(frame.bottom - frame.top);
    const SInt16 aw = SInt16(area.right - area.left), ah = SInt16(area.bottom - area.top);
    // A picture is only ever shrunk, by one factor for both sides to keep its shape: 200 by 80 in
    // an area of 100 by 50 takes min(0.5, 0.625) = 0.5 and becomes 100 by 40. With
    // kPictureBuffered set it keeps its own size.
    if (!(o->flag_word & kPictureBuffered) && (w > aw || h > ah) && w > 0 && h > 0) {
        const double k = std::min(double(aw) / w, double(ah) / h);
        w = SInt16(w * k);
        h = SInt16(h * k);
    }
    // That 100 by 40 picture starts 5 below the area's top. A larger picture left unscaled gets
    // negative offsets, so the clip cuts it equally on opposite sides.
    Rect at{SInt16(area.top + (ah - h) / 2), SInt16(area.left + (aw - w) / 2), 0, 0};
    at.bottom = SInt16(at.top + h);
    at.right = SInt16(at.left + w);
    DrawPicture(pic, &at);
    SetClip(saved);
    DisposeRgn(saved);
}

// --- Expanded containers ---

void container_arrow_path(SInt16 index, SInt16 anchor, SInt16 top)
{
    (void)index;
    // The outline is a triangular head on a narrower stem. At a scale of one and a `top` of 100,
    // the tip is at 70, the head's base at 77 and the stem's foot at 84, 16 pixels above the
    // frame.
    const SInt16 x = anchor, y = clamp_coordinate(SInt32(top) - scale_length(30));
    MoveTo(x, y);
    LineTo(SInt16(x - s(7)), SInt16(y + s(7)));
    LineTo(SInt16(x - s(4)), SInt16(y + s(7)));
    LineTo(SInt16(x - s(4)), SInt16(y + s(14)));
    LineTo(SInt16(x + s(4)), SInt16(y + s(14)));
    LineTo(SInt16(x + s(4)), SInt16(y + s(7)));
    LineTo(SInt16(x + s(7)), SInt16(y + s(7)));
    LineTo(x, y);
}

void redraw_container_members(SInt16 index)
{
    Rect f = window_frame(index);
    if (recording()) {
        if (GrafPtr port = current_port()) {
            Rect visible = port->portRect;
            if (!SectRect(&f, &visible, &f))
                return;
        }
    }
    LIST *list = objects_in_rect(f);
    if (!list)
        return;
    // Each pass walks the whole list from the start; `take` picks the objects and may act on them
    // just before they are drawn. The order of the three passes sets the layering: members,
    // connectors, text blocks.
    auto each = [&](auto take) {
        SInt32 position = -1;
        for (SInt16 i = next_object_in_rect_list(list, &position); i >= 0; i = next_object_in_rect_list(list, &position)) {
            const diagram_struct *o = object_record(i);
            if (o && o->story_shown && take(i, o))
                draw_object(i);
        }
    };
    // The list holds what lies in the rectangle, whoever owns it, so container_of decides which
    // objects are this container's members.
    each([index](SInt16 i, const diagram_struct *o) {
        if (!o->in_container || kind_in(o->kind, kConnectorKinds) || o->kind == 't' || container_of(i) != index)
            return false;
        grid_move_object(i);
        return true;
    });
    // Only the connectors are held to the frame, because one with a single end inside would
    // otherwise draw across its edge.
    RgnHandle saved = NewRgn(), narrowed = NewRgn();
    if (saved && narrowed) {
        GetClip(saved);
        Rect inside = f, content = current_content_rect();
        if (!printing() && !SectRect(&inside, &content, &inside))
            inside = Rect{0, 0, 0, 0};
        RectRgn(narrowed, &inside);
        SectRgn(narrowed, saved, narrowed);
        SetClip(narrowed);
    }
    each([index](SInt16 i, const diagram_struct *o) {
        if (!kind_in(o->kind, kConnectorKinds))
            return false;
        return container_of(connector_drawn_source(i)) == index || container_of(o->source_index) == index;
    });
    if (saved)
        SetClip(saved);
    // Text blocks come after the clip is back, so they may reach past the frame and lie over the
    // connectors.
    each([](SInt16, const diagram_struct *o) { return o->kind == 't' && o->in_container; });
    list_dispose(list);
    if (saved)
        DisposeRgn(saved);
    if (narrowed)
        DisposeRgn(narrowed);
}

void draw_expanded_frame(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o || !is_expanded_container(index) || !rect_is_set(o->frame) || EmptyRect(&o->frame))
        return;
    Pen_Keeper keep;
    if (colour_drawing())
        PmForeColor(object_pen_colour(index));
    const Rect f = window_frame(index);
    const Draw_Specs *specs = current_draw_specs();
    if (specs && (specs->draw_flags & kEraseFrameFlag))
        EraseRect(&f);
    FrameRect(&f);
    // FrameRect stays inside the rectangle, so these lines along f.bottom and f.right fall one
    // pixel outside it. An area invalidated for this container must include that pixel.
    MoveTo(SInt16(f.left + s(2)), f.bottom);
    LineTo(f.right, f.bottom);
    LineTo(f.right, SInt16(f.top + s(2)));
    if (object_record(index)->selection_state != 0 && !recording() && !printing()) {
        PenPat(&kPatBlack);
        draw_object_nubs(index);
    }
    SetPenState(&keep.pen);
    redraw_container_members(index);
    if (colour_drawing())
        PmForeColor(1);
}

void draw_expanded_containers(LIST *list)
{
    SInt32 position = -1;
    for (SInt16 i = next_object_in_rect_list(list, &position); i >= 0; i = next_object_in_rect_list(list, &position)) {
        const diagram_struct *o = object_record(i);
        // The tests of draw_expanded_frame are repeated here because its early return would not
        // stop the box, line and arrow below.
        if (!o || !o->story_shown || !is_expanded_container(i) || !rect_is_set(o->frame) || EmptyRect(&o->frame))
            continue;
        Rect box = container_icon_rect(i);
        box.left = SInt16(box.left + s(5));
        box.right = SInt16(box.right - s(5));
        draw_expanded_frame(i);
        draw_object(i); // its box, which the clip of open containers kept out of the main pass
        Pen_Keeper keep;
        if (colour_drawing())
            PmForeColor(object_pen_colour(i));
        const Rect f = window_frame(i);
        const SInt16 x = SInt16((box.left + box.right) / 2);
        const Pattern dotted = resource_pattern(kDottedPattern, kPatGray);
        PenPat(&dotted);
        // The line runs all the way to the frame; the arrow is drawn afterwards, and its white
        // fill covers the stretch behind it.
        MoveTo(x, box.bottom);
        LineTo(x, f.top);
        SetPenState(&keep.pen);
        // While the polygon is open, MoveTo and LineTo are recorded instead of drawn, so the
        // outline can be filled first and framed after.
        if (PolyHandle arrow = OpenPoly()) {
            container_arrow_path(i, x, f.top);
            ClosePoly();
            FillPoly(arrow, &kPatWhite);
            PenPat(&kPatBlack);
            FramePoly(arrow);
            KillPoly(arrow);
        }
        if (colour_drawing())
            PmForeColor(1);
    }
}
