/*
 * Switches containers between a compressed box and an expanded frame, and turns mouse presses on
 * them into compressing, selecting or resizing. Expanding picks a frame, fits it into the drawing,
 * stores it, and then compresses other open containers it overlaps; compressing also closes the
 * open containers inside. Both go through one count in the run specs, whose change from or to zero
 * switches the containers menu. Stored frames are in model coordinates, while the regions for the
 * arrow and border are in window coordinates, so that mouse points can be tested against them
 * directly.
 */
#include "diagram/container_expansion.h"

#include "diagram/container_access.h"
#include "diagram/container_drawing.h"
#include "diagram/coordinates.h"
#include "diagram/diagram_update.h"
#include "diagram/diagram_window.h"
#include "diagram/editing_seams.h"
#include "diagram/object_grid.h"
#include "diagram/object_kinds.h"
#include "diagram/object_lifecycle.h"
#include "diagram/object_table.h"
#include "diagram/selection.h"
#include "diagram/selection_geometry.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/events/events.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/time.h"

namespace {

constexpr SInt16 kFrameEdge = 8;   // a frame's top and left stay this far from the drawing's edges
constexpr SInt16 kFrameMarginIn = 20; // around the members of a frame made for them

void mark_changed()
{
    if (shell_extras().mark_document_changed)
        shell_extras().mark_document_changed();
}

Point limit()
{
    if (diagram_window().drawing_limit)
        return diagram_window().drawing_limit();
    return Point{15999, 15999};
}

// Keeps count and flag in step, and reports to the menu only when the flag flips: going from 0 to
// 1 calls the hook with true, from 1 to 2 calls nothing. The count is held at zero or above.
void set_mode_count(SInt32 delta)
{
    Run_Specs *run = current_run_specs();
    if (!run)
        return;
    const bool was = run->expanded_flag != 0;
    run->expanded_container_count = std::max<SInt32>(0, run->expanded_container_count + delta);
    run->expanded_flag = run->expanded_container_count > 0 ? 1 : 0;
    const bool now = run->expanded_flag != 0;
    if (was != now && editing_seams().containers_menu_changed)
        editing_seams().containers_menu_changed(now);
}

// A frame for a container without one: around its members, else below its box.
Rect proposed_frame(SInt16 index)
{
    Rect r = container_members_rect(index);
    if (!EmptyRect(&r)) {
        InsetRect(&r, -kFrameMarginIn, -kFrameMarginIn);
        return r;
    }
    // With no members, the frame is 200 wide and 150 high, centred on the object's location and
    // starting 40 below it.
    const Point p = object_location(index);
    return Rect{SInt16(p.v + 40), SInt16(p.h - 100), SInt16(p.v + 190), SInt16(p.h + 100)};
}

// Moves a frame inside the drawing: top and left at least 8, bottom and right within the limit.
// False (no room) when it cannot fit.
bool place_frame(Rect *r)
{
    const Point lim = limit();
    if (r->top < kFrameEdge)
        OffsetRect(r, 0, SInt16(kFrameEdge - r->top));
    if (r->left < kFrameEdge)
        OffsetRect(r, SInt16(kFrameEdge - r->left), 0);
    // The shift up stops where the top reaches 8. With a limit of 15999, a frame from 15900 to
    // 16050 moves by -61 and ends at 15989; one too tall stops at top 8, still reaches past 15989,
    // and fails the test at the end.
    if (r->bottom > lim.v - 10)
        OffsetRect(r, 0, SInt16(std::max<SInt32>(kFrameEdge - r->top, lim.v - 10 - r->bottom)));
    if (r->right > lim.h - 10)
        OffsetRect(r, SInt16(std::max<SInt32>(kFrameEdge - r->left, lim.h - 10 - r->right)), 0);
    return r->bottom <= lim.v - 10 && r->right <= lim.h - 10;
}

// Gives an empty rect for a container that is not expanded or has no frame set; callers test for
// that with EmptyRect.
Rect window_frame_of(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o || !is_expanded_container(index) || !rect_is_set(o->frame))
        return Rect{0, 0, 0, 0};
    Rect r = o->frame;
    model_to_window_rect(&r);
    return r;
}

void inval_frame_area(SInt16 index)
{
    inval_container_controls(index);
    inval_container_icon(index);
}

} // namespace

// Union in model coordinates of the direct members with their labels; members of nested containers
// are not visited. Without members the result stays empty, which proposed_frame and the resizing
// both check.
Rect container_members_rect(SInt16 index)
{
    Rect u{0, 0, 0, 0};
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        if (i == index || container_of(i) != index)
            continue;
        Rect r = object_rect_with_label(i);
        // Objects of this kind lose 7 on each side, so one no more than 14 wide or high becomes
        // empty and is skipped.
        if (object_kind(i) == 't')
            InsetRect(&r, 7, 7);
        if (EmptyRect(&r))
            continue;
        window_to_model_rect(&r);
        unite_rect(&u, r);
    }
    return u;
}

void expand_container(SInt16 index)
{
    diagram_struct *o = object_record(index);
    if (!o || !kind_in(o->kind, kContainerKinds) || is_expanded_container(index))
        return;
    // Compressing leaves the stored frame alone, so a container opens again where it last stood.
    // Fitting works on a copy, and a failure leaves the object unchanged.
    Rect frame = rect_is_set(o->frame) ? o->frame : proposed_frame(index);
    if (!place_frame(&frame))
        return; // no room in the drawing: the container stays compressed
    o->frame = frame;
    o->flag_word = SInt16(o->flag_word & ~kCompressedBit);
    set_mode_count(+1);
    // Needs the new frame and the cleared bit already stored, because it reads both from the
    // object.
    compress_overlapping_containers(index);
    grid_move_object(index);
    inval_frame_area(index);
    update_drawing_extent();
    mark_changed();
}

void compress_container(SInt16 index)
{
    diagram_struct *o = object_record(index);
    if (!o || !is_expanded_container(index))
        return;
    // Done while the container is still expanded, since its frame area can no longer be derived
    // once the bit is set.
    inval_frame_area(index);
    o->flag_word = SInt16(o->flag_word | kCompressedBit);
    // Containers open inside it close with it.
    const SInt16 end = object_slot_end();
    // Each nested call lowers the count for its own container: an outer one with two open inside
    // takes the count down by three.
    for (SInt16 i = 0; i < end; ++i)
        if (i != index && container_of(i) == index && is_expanded_container(i))
            compress_container(i);
    set_mode_count(-1);
    grid_move_object(index);
    mark_changed();
}

// Frames may overlap only between a container and its direct parent or members, or where the other
// one has an owner sector; any other open container that meets this frame is compressed.
void compress_overlapping_containers(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    if (!o || !is_expanded_container(index))
        return;
    const Rect frame = o->frame;
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        const diagram_struct *other = object_record(i);
        if (i == index || !other || !is_expanded_container(i) || other->owner_sector > 0 ||
            container_of(index) == i || container_of(i) == index)
            continue;
        Rect meet;
        if (SectRect(&frame, &other->frame, &meet))
            compress_container(i);
    }
}

// The caller owns the region and must dispose of it. It is empty when there is nothing to show,
// and null only when it could not be allocated.
RgnHandle container_arrow_region(SInt16 index)
{
    RgnHandle rgn = NewRgn();
    if (!rgn || !is_expanded_container(index))
        return rgn;
    const Rect frame = window_frame_of(index);
    if (EmptyRect(&frame))
        return rgn;
    // The arrow stands above the frame, under the container's icon, as it is drawn.
    const Rect icon = container_icon_rect(index);
    // Between OpenRgn and CloseRgn the drawn path is collected as the region's outline instead of
    // being painted.
    OpenRgn();
    container_arrow_path(index, SInt16((icon.left + icon.right) / 2), frame.top);
    CloseRgn(rgn);
    return rgn;
}

// A ring from 3 outside the frame to 8 inside, owned by the caller. For a frame spanning 100 to
// 300 it covers 97 to 108 and 292 to 303; a frame 16 or less across has no hole.
RgnHandle container_border_region(SInt16 index)
{
    RgnHandle rgn = NewRgn();
    const Rect frame = window_frame_of(index);
    if (!rgn || EmptyRect(&frame))
        return rgn;
    Rect outer = frame, inner = frame;
    InsetRect(&outer, -3, -3);
    InsetRect(&inner, 8, 8);
    RectRgn(rgn, &outer);
    RgnHandle hole = NewRgn();
    if (hole) {
        RectRgn(hole, &inner);
        DiffRgn(rgn, hole, rgn);
        DisposeRgn(hole);
    }
    return rgn;
}

// Returns the first match in slot order, or kNoIndex.
SInt16 container_arrow_at(Point where)
{
    if (!containers_expanded())
        return kNoIndex;
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || !o->story_shown || !is_expanded_container(i))
            continue;
        RgnHandle arrow = container_arrow_region(i);
        const bool in = arrow && PtInRgn(where, arrow);
        if (arrow)
            DisposeRgn(arrow);
        if (in)
            return i;
    }
    return kNoIndex;
}

namespace {

bool point_in(RgnHandle rgn, Point p) { return rgn && PtInRgn(p, rgn); }

// Disposes of its region on every return path of the click handling. Do not copy it, or two
// holders would dispose of the same handle.
struct Owned_Region {
    RgnHandle rgn;
    ~Owned_Region()
    {
        if (rgn)
            DisposeRgn(rgn);
    }
};

} // namespace

// True means the press was used up here. The arrow is tested before anything else, and in a locked
// document it is the only part that responds. After that the result depends on whether the object
// is selected, chosen as a container, or neither.
bool container_click(UInt16 modifiers, SInt16 index, Point where, bool leave_unselected, bool double_click)
{
    (void)modifiers;
    diagram_struct *o = object_record(index);
    if (!o || !kind_in(o->kind, kContainerKinds))
        return false;
    const Rect box = container_label_rect(index);
    const bool expanded = is_expanded_container(index);
    Owned_Region arrow{expanded ? container_arrow_region(index) : nullptr};
    const bool in_arrow = point_in(arrow.rgn, where);
    if (seam_document_locked())
        return in_arrow && compress_by_arrow(index);
    if (in_arrow)
        return compress_by_arrow(index);
    Owned_Region border{expanded ? container_border_region(index) : nullptr};
    const bool in_border = point_in(border.rgn, where);
    const bool in_box = PtInRect(where, &box);
    // A press on the box turns the selection into a container choice, and one on a nub resizes;
    // any other press is left to the caller.
    if (o->selection_state & kSelectBit) {
        if (in_box) {
            deselect_object(index);
            select_container(index);
            return true;
        }
        const Object_Nubs &nubs = compute_object_nubs(index);
        for (const Rect &nub : nubs.nub)
            if (PtInRect(where, &nub)) {
                resize_container_frame(where, index);
                return true;
            }
        return false;
    }
    if (o->selection_state & kContainerChosen) {
        if (double_click && in_box) {
            open_selected_objects();
            return true;
        }
        if (in_border) {
            deselect_all();
            select_object(index);
            return true;
        }
        return in_box;
    }
    // leave_unselected holds back only the box; a press on the border still selects the object.
    if (!leave_unselected && in_box) {
        select_container(index);
        return true;
    }
    if (in_border) {
        select_object(index);
        return true;
    }
    return false;
}

// Tracks the arrow like a button: it is inverted while the mouse is over it, and a second
// inversion restores it. Releasing outside cancels and returns false.
bool compress_by_arrow(SInt16 index)
{
    Owned_Region arrow{container_arrow_region(index)};
    if (!arrow.rgn)
        return false;
    Point p{};
    bool inside = true;
    InvertRgn(arrow.rgn);
    while (StillDown()) {
        GetMouse(&p);
        const bool now = PtInRgn(p, arrow.rgn);
        if (now != inside) {
            InvertRgn(arrow.rgn);
            inside = now;
        }
    }
    // Read once more because the loop may not have run at all if the button was already up.
    GetMouse(&p);
    inside = PtInRgn(p, arrow.rgn);
    InvalRgn(arrow.rgn);
    if (!inside)
        return false;
    // Looked up before compressing and used afterwards to go to the container's entity.
    const SInt16 entity = entity_index_of_object(index);
    compress_container(index);
    grid_move_object(index);
    deselect_all();
    if (editing_seams().goto_entity && entity >= 0)
        editing_seams().goto_entity(entity);
    return true;
}

void resize_container_frame(Point where, SInt16 index)
{
    diagram_struct *o = object_record(index);
    if (!o || !is_expanded_container(index) || !rect_is_set(o->frame))
        return;
    const Rect old = o->frame;
    const Rect members = container_members_rect(index);
    const Rect box = container_box_model_rect(index);
    const SInt16 box_mid = SInt16((box.left + box.right) / 2);
    const Point lim = limit();
    // The corner nearest the press moves; the opposite one stays.
    const Point start = window_to_model_point(where);
    // With a frame from 100 to 300, a press at 120 lies left of the middle at 200, so the left
    // edge moves.
    const bool move_left = start.h < (old.left + old.right) / 2;
    const bool move_top = start.v < (old.top + old.bottom) / 2;
    const SInt16 min_h = SInt16(scale_length(40)), min_w = SInt16(scale_length(50));
    const SInt16 saved = o->selection_state;
    // Cleared during tracking; afterwards the old state returns, or plain selection if there was
    // none.
    o->selection_state = 0;
    Rect frame = old;
    Point p = where;
    do {
        GetMouse(&p);
        const Point m = window_to_model_point(p);
        Rect f = frame;
        if (move_left) {
            f.left = std::min<SInt16>(m.h, SInt16(f.right - min_w));
            // The frame must keep the middle of the box within its width; a step past it keeps the
            // edge from the previous round.
            if (f.left > box_mid)
                f.left = frame.left;
        } else {
            f.right = std::max<SInt16>(m.h, SInt16(f.left + min_w));
            if (f.right < box_mid)
                f.right = frame.right;
        }
        if (move_top) {
            f.top = std::min<SInt16>(m.v, SInt16(f.bottom - min_h));
            if (f.top < box.top + 40)
                f.top = frame.top;
        } else {
            f.bottom = std::max<SInt16>(m.v, SInt16(f.top + min_h));
        }
        // Widens the frame again wherever the drag would cut off a member, before the drawing's
        // limits are applied.
        if (!EmptyRect(&members))
            unite_rect(&f, members);
        f.bottom = std::min<SInt16>(f.bottom, SInt16(lim.v - 10));
        f.right = std::min<SInt16>(f.right, SInt16(lim.h - 10));
        frame = f;
    } while (StillDown());
    o->selection_state = saved != 0 ? saved : SInt16(kSelectBit);
    if (!EqualRect(&frame, &old)) {
        // Invalidated both before and after the change, so that the old place and the new one are
        // redrawn.
        inval_frame_area(index);
        o->frame = frame;
        inval_frame_area(index);
        grid_move_object(index);
        update_drawing_extent();
        mark_changed();
    }
    inval_object(index);
}
