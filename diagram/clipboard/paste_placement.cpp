/*
 * Works out where the pieces of a scrap record land and holds the answer as one displacement, the
 * step counters times the step size plus an offset, which is added to record coordinates.
 * place_scrap_paste drives it: records with sectors look for a spot clear of drawn sectors, while
 * others follow a click or the running cascade and are then fitted into an expanded container or
 * the drawing limits. Only after that displacement is settled does place_pasted_containers look
 * for a free frame for each expanded container of the record. The placement state outlives a
 * paste, so the next one continues from it, and a refused paste can leave it changed. The list of
 * frames already given out is rebuilt for each run of that last step.
 */
#include "diagram/clipboard/paste_placement.h"

#include "diagram/containers/container_access.h"
#include "diagram/containers/containers.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/diagram_window.h"
#include "diagram/editing/object_drag.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "diagram/clipboard/scrap_record.h"
#include "diagram/frames/sectors.h"
#include "diagram/geometry/selection_geometry.h"
#include "store/model/drawing_model.h"
#include "toolbox/quickdraw/rect_utils.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {
Paste_Placement g_placement;
std::vector<Rect> g_placed_frames; // frames found for the containers of the paste under way

// Sets only how many tries the walk gets. The distance moved per try comes from paste_step_size.
constexpr SInt16 kSectorTryStep = 50; // the grid of tries for a paste holding sectors
constexpr SInt16 kFrameSweepStep = 10;
constexpr SInt16 kLocationMargin = 25; // a pasted location stays this far inside the limits
constexpr SInt16 kFrameBelowBox = 40;
constexpr SInt16 kFrameMargin = 7; // a frame's top and left lie beyond it

// One operand is widened before the multiplication, so the product is formed in 32 bits.
SInt32 step_term_v() { return SInt32(g_placement.paste_step.v) * g_placement.paste_step_size.v; }
SInt32 step_term_h() { return SInt32(g_placement.paste_step.h) * g_placement.paste_step_size.h; }
// With step 2, step size 10 and offset 5, a coordinate of 100 moves to 125.
SInt32 moved_v(SInt32 v) { return v + step_term_v() + g_placement.paste_offset.v; }
SInt32 moved_h(SInt32 h) { return h + step_term_h() + g_placement.paste_offset.h; }

// Wide rectangles: placement computes in 32 bits and narrows only what it stores.
struct Box {
    SInt32 top, left, bottom, right;
};
Box box_of(const Rect &r) { return Box{r.top, r.left, r.bottom, r.right}; }
Box moved(const Rect &r) { return Box{moved_v(r.top), moved_h(r.left), moved_v(r.bottom), moved_h(r.right)}; }
// Edges that merely touch do not overlap: a box ending at 300 and one starting at 300 are both
// allowed, which lets a sector be pushed flush against another.
bool boxes_overlap(const Box &a, const Box &b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
bool same_box(const Box &a, const Box &b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
// The range is half open: the top edge counts as inside, the bottom edge as outside.
bool within_v(SInt32 v, const Rect &r) { return v >= r.top && v < r.bottom; }
bool within_h(SInt32 h, const Rect &r) { return h >= r.left && h < r.right; }
bool point_within(SInt32 v, SInt32 h, const Rect &r) { return within_v(v, r) && within_h(h, r); }
// Values beyond 16 bits stick at the nearest end instead of wrapping to the opposite sign.
SInt16 narrow(SInt32 n) { return SInt16(std::clamp<SInt32>(n, -32768, 32767)); }

Point view_origin()
{
    const Draw_Specs *specs = current_draw_specs();
    return specs ? specs->scroll_origin : Point{0, 0};
}

// The top left of U, moved, and whether it lies in the view.
bool moved_union_in_view(const Rect &u, const Rect &view) { return point_within(moved_v(u.top), moved_h(u.left), view); }

// The cascade left the view: the offset starts again at the view's origin and each counter whose
// coordinate of P left the view's range restarts at 1.
void restart_in_view(const Rect &h, SInt32 p_v, SInt32 p_h, const Rect &view)
{
    // The offset brings the bounds to the view's origin before the step term is added. With origin
    // 300 and a top of 120 the offset is 180, and a counter of 1 with step size 10 then puts the
    // top at 310. A counter whose coordinate was still in view keeps its value, so that axis lands
    // further along.
    const Point origin = view_origin();
    g_placement.paste_offset = Point{narrow(SInt32(origin.v) - h.top), narrow(SInt32(origin.h) - h.left)};
    if (!within_v(p_v, view))
        g_placement.paste_step.v = 1;
    if (!within_h(p_h, view))
        g_placement.paste_step.h = 1;
}

// The offset that centres H on the paste point (halves truncated toward zero).
Point centring_offset(const Rect &h)
{
    // For a point at 200 and bounds from 100 to 151 the offset is 200 - 25 - 100 = 75, giving 175
    // to 226. It holds only with the step counters at zero, so users of it clear them as well.
    const Point p = g_placement.paste_point;
    return Point{narrow(SInt32(p.v) - (h.bottom - h.top) / 2 - h.top),
                 narrow(SInt32(p.h) - (h.right - h.left) / 2 - h.left)};
}

bool outside_sectors(SInt16 index) { return object_sector(index) < 0; }

// A live container object that is not an alias, outside sectors, with a frame.
bool placement_container(SInt16 index)
{
    const diagram_struct *o = object_record(index);
    return o && is_container_kind(index) && !o->alias_flag && outside_sectors(index) && frame_rect_valid(o->frame);
}

bool shown_expanded(SInt16 index)
{
    // The pointer is read only after placement_container has found it non-null, so that call must
    // stay first.
    const diagram_struct *o = object_record(index);
    return placement_container(index) && o->story_shown && is_expanded_container(index);
}

// The expanded container outside sectors whose frame holds the model point (the innermost).
SInt16 expanded_container_at(Point p)
{
    SInt16 best = -1;
    UInt8 depth = 0;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        if (!shown_expanded(i))
            continue;
        const Rect &f = object_record(i)->frame;
        if (!point_within(p.v, p.h, f))
            continue;
        // Deeper nesting wins, and at equal depth the later slot wins because of the >=.
        if (best < 0 || object_record(i)->in_container >= depth) {
            best = i;
            depth = object_record(i)->in_container;
        }
    }
    return best;
}

SInt16 last_shown_expanded_container()
{
    // Walks down from the highest slot, so the answer is the last one in table order.
    for (SInt16 i = SInt16(object_slot_end() - 1); i >= 0; --i)
        if (shown_expanded(i))
            return i;
    return -1;
}

// Keeps the pasted bounds inside the drawing: a top or left above 0 lands at -1, a bottom or right
// past the limit lands on it.
void keep_inside_drawing(const Rect &h)
{
    // The corrections go into the offset alone and leave the counters as they are. A top that
    // would land at -30 adds 29 to the offset. With a limit of 1000, a bottom at 1040 takes 40
    // off. The far edge is looked at only when the near one is not negative.
    const Point limit = drawing_limit();
    const SInt32 pv = moved_v(h.top), ph = moved_h(h.left);
    if (pv < 0)
        g_placement.paste_offset.v = narrow(g_placement.paste_offset.v + (-1 - pv));
    else if (pv + (h.bottom - h.top) > limit.v)
        g_placement.paste_offset.v = narrow(g_placement.paste_offset.v - (pv + (h.bottom - h.top) - limit.v));
    if (ph < 0)
        g_placement.paste_offset.h = narrow(g_placement.paste_offset.h + (-1 - ph));
    else if (ph + (h.right - h.left) > limit.h)
        g_placement.paste_offset.h = narrow(g_placement.paste_offset.h - (ph + (h.right - h.left) - limit.h));
}

// A record without sectors.
bool place_plain_paste(const Rect &h, const Rect &u, SInt16 target, SInt16 *message)
{
    // A negative target means that the caller named no container. Unlike the public functions,
    // this one writes through message without a null test, relying on place_scrap_paste to supply
    // a valid pointer.
    const bool expanded = containers_expanded() != 0;
    const bool clicked = paste_point_set();
    if (clicked) {
        // The container under the click has to be looked up, and the centring computed, before the
        // paste point is cleared below.
        if (target < 0 && expanded) {
            target = expanded_container_at(g_placement.paste_point);
            if (target < 0)
                target = last_shown_expanded_container();
        }
        g_placement.paste_offset = centring_offset(h);
        g_placement.paste_step = Point{0, 0};
        // The click is used up here, so the next paste without a new click goes by the cascade.
        g_placement.paste_point = Point{-1, -1};
    } else {
        if (target < 0 && expanded)
            target = last_shown_expanded_container();
        const Rect view = paste_view_rect();
        const SInt32 pv = moved_v(h.top), ph = moved_h(h.left);
        // The view test uses the union with the object stream's bounds, but the restart is
        // computed from the record's own bounds, which the offset refers to.
        if (!moved_union_in_view(u, view))
            restart_in_view(h, pv, ph, view);
    }
    if (expanded) {
        bool fitted = true;
        // A known expanded target is used as it is. Without one, an unclicked paste lets
        // choose_paste_container decide, and a clicked paste makes the same choice by the number
        // of visible containers. If several are visible but none is nearest, the paste goes ahead
        // unfitted.
        if (target >= 0 && is_expanded_container(target)) {
            fitted = fit_paste_in_container(target, h, message);
        } else if (!clicked) {
            fitted = choose_paste_container(h, message);
        } else {
            SInt16 first = -1;
            const SInt16 count = count_visible_expanded_containers(&first);
            if (count == 0) {
                *message = kPasteNoVisibleContainer;
                fitted = false;
            } else if (count == 1) {
                fitted = fit_paste_in_container(first, h, message);
            } else if (const SInt16 nearest = nearest_container_to_offset(); nearest >= 0) {
                fitted = fit_paste_in_container(nearest, h, message);
            }
        }
        if (!fitted)
            return false;
    }
    if (target < 0 || !expanded) // a container's frame keeps the pieces inside the drawing
        keep_inside_drawing(h);
    return true;
}

// X is free of the drawn sectors (a frame equal to X does not count) and inside the limits.
bool sector_place_free(const Box &x)
{
    // Only the bottom and right limits are tested here. The walk checks the top left corner
    // against the view itself.
    const Point limit = drawing_limit();
    if (x.bottom > limit.v || x.right > limit.h)
        return false;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || o->kind != 'g' || !frame_rect_valid(o->frame))
            continue;
        const Box f = box_of(o->frame);
        if (!same_box(f, x) && boxes_overlap(f, x))
            return false;
    }
    return true;
}

// A record with sectors pasted without a click: a bounded walk down the diagonal.
bool place_sector_paste_by_steps(const Rect &h, const Rect &u)
{
    const Rect view = paste_view_rect();
    // The product bounds the walk: a view 480 high and 640 wide gives 9 * 12 = 108 tries. A view
    // under 50 in either direction gives none, and the paste is refused.
    const SInt32 tries = SInt32((view.bottom - view.top) / kSectorTryStep) * ((view.right - view.left) / kSectorTryStep);
    for (SInt32 t = 0; t < tries; ++t) {
        const Box x = moved(h);
        if (moved_union_in_view(u, view)) {
            if (sector_place_free(x))
                return true;
            // Both counters advance together, which makes the walk diagonal. On success they stay
            // where they are, so the next walk starts from this place.
            g_placement.paste_step.v = narrow(g_placement.paste_step.v + 1);
            g_placement.paste_step.h = narrow(g_placement.paste_step.h + 1);
        } else {
            // A restart uses up a try too, so the loop ends even if the restarted position is
            // again outside the view.
            restart_in_view(h, x.top, x.left, view);
        }
    }
    return false;
}

void sweep_frame(Rect *frame, SInt32 dh, SInt32 dv)
{
    frame->left = narrow(frame->left + dh);
    frame->right = narrow(frame->right + dh);
    frame->top = narrow(frame->top + dv);
    frame->bottom = narrow(frame->bottom + dv);
}

bool frame_past_limits(const Rect &f)
{
    // Top and left are left to container_rect_free, which rejects frames too close to those edges.
    const Point limit = drawing_limit();
    return f.bottom > limit.v || f.right > limit.h;
}

// The box of a container record around its moved location, outset by 1.
Rect scrap_container_box(SInt16 record, const Scrap_Record &scrap)
{
    // The box uses the displacement, so this is meaningful only once the offset and steps are
    // final. For a location of v 100, h 200 the result spans 79 to 122 down and 179 to 222 across,
    // or 174 to 227 across for kind 'A'.
    Point p = scrap_object_location(record, scrap);
    offset_scrap_location(&p);
    const bool model_stock = record >= 0 && size_t(record) < scrap.objects.size() &&
                             scrap.objects[size_t(record)].record.kind == 'A';
    const SInt16 w = model_stock ? 25 : 20;
    Rect box{narrow(p.v - 20), narrow(p.h - w), narrow(p.v + 21), narrow(SInt32(p.h) + w + 1)};
    InsetRect(&box, -1, -1);
    return box;
}

// Subtracting half the width from the right edge rounds an odd width up: 179 to 222 gives 222 - 21
// = 201.
SInt16 box_centre_h(const Rect &box) { return SInt16(box.right - (box.right - box.left) / 2); }
} // namespace

Paste_Placement &paste_placement() { return g_placement; }

void reset_paste_placement() { g_placement = Paste_Placement{}; }

// The point is kept until a placement that follows the click uses it up.
void note_paste_point(Point model_point) { g_placement.paste_point = model_point; }

// A point with either coordinate negative counts as no click; {-1, -1} is the value stored to
// clear it.
bool paste_point_set() { return g_placement.paste_point.v >= 0 && g_placement.paste_point.h >= 0; }

// Moving zero yields the bare displacement, limited to 16 bits.
Point paste_displacement() { return Point{narrow(moved_v(0)), narrow(moved_h(0))}; }

// --- Placement of a scrap record ---

Rect paste_view_rect()
{
    // These bounds stand when the window supplies no content_rect hook.
    Rect content{0, 0, 480, 640};
    if (diagram_window().content_rect)
        diagram_window().content_rect(&content);
    window_to_model_rect(&content);
    return content;
}


// Answers false with a message code when there is no room. The message may be null, and
// stream_bounds may be null or empty, in which case the record's bounds alone decide whether the
// paste is in view.
bool place_scrap_paste(const Scrap_Record &scrap, SInt16 target, const Rect *stream_bounds, SInt16 *message)
{
    SInt16 ignored = 0;
    if (!message)
        message = &ignored;
    *message = 0;
    const Rect h = scrap.header.bounds;
    Rect u = h;
    if (stream_bounds && !EmptyRect(stream_bounds))
        UnionRect(&u, stream_bounds, &u);
    if (scrap.header.sector_flag) {
        const bool placed = paste_point_set() ? place_sector_paste_at_click(h) : place_sector_paste_by_steps(h, u);
        if (!placed) {
            *message = kPasteNoSectorPlace;
            return false;
        }
    } else if (!place_plain_paste(h, u, target, message)) {
        return false;
    }
    // Must come last: the frames are aligned to icon boxes that already include the final
    // displacement.
    return place_pasted_containers(scrap, message);
}

// Works on a local box and writes the placement only at the end, so a refusal leaves the offset,
// the counters and the clicked point untouched.
bool place_sector_paste_at_click(const Rect &bounds)
{
    const Point offset = centring_offset(bounds);
    Box r{SInt32(bounds.top) + offset.v, SInt32(bounds.left) + offset.h, SInt32(bounds.bottom) + offset.v,
          SInt32(bounds.right) + offset.h};
    auto shift = [&r](SInt32 dv, SInt32 dh) {
        r.top += dv;
        r.bottom += dv;
        r.left += dh;
        r.right += dh;
    };
    // The limits are applied before the view, so where the two conflict the view wins, and the
    // closing test refuses the paste if a limit is then exceeded.
    const Point limit = drawing_limit();
    if (r.bottom > limit.v)
        shift(limit.v - r.bottom, 0);
    if (r.right > limit.h)
        shift(0, limit.h - r.right);
    const Rect view = paste_view_rect();
    if (r.top < view.top)
        shift(view.top - r.top, 0);
    else if (r.top >= view.bottom)
        shift(view.bottom - 1 - r.top, 0);
    if (r.left < view.left)
        shift(0, view.left - r.left);
    else if (r.left >= view.right)
        shift(0, view.right - 1 - r.left);
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || o->kind != 'g' || !frame_rect_valid(o->frame))
            continue;
        const Box f = box_of(o->frame);
        if (same_box(f, r) || !boxes_overlap(f, r))
            continue;
        // Pushes right when the left edge lies inside the sector: a left of 150 against a sector
        // from 100 to 300 moves to 300. If the boxes still overlap and the top lies inside, it
        // pushes down instead. Other overlaps are left for the second loop to reject.
        if (r.left >= f.left && r.left < f.right)
            shift(0, f.right - r.left);
        if (boxes_overlap(f, r) && r.top >= f.top && r.top < f.bottom)
            shift(f.bottom - r.top, 0);
    }
    // A push can move the box onto a sector that the first loop had already passed, so all of them
    // are tested again at the final position.
    for (SInt16 i = 0; i < end; ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || o->kind != 'g' || !frame_rect_valid(o->frame))
            continue;
        const Box f = box_of(o->frame);
        if (!same_box(f, r) && boxes_overlap(f, r))
            return false;
    }
    // The pushes go right and down and may have carried the box over a limit or out of view.
    if (r.bottom > limit.v || r.right > limit.h || !point_within(r.top, r.left, view))
        return false;
    g_placement.paste_offset = Point{narrow(r.top - bounds.top), narrow(r.left - bounds.left)};
    g_placement.paste_step = Point{0, 0};
    g_placement.paste_point = Point{-1, -1};
    return true;
}

// True means that the paste may go on, whether it already fitted, was shifted, or there was no
// frame to fit. It is refused only when the bounds are larger than the frame: 300 wide into 250
// sets kPasteTooLarge.
bool fit_paste_in_container(SInt16 container, const Rect &bounds, SInt16 *message)
{
    if (!containers_expanded())
        return true;
    Rect frame{};
    container_frame_rect(container, &frame);
    if (!frame_rect_valid(frame))
        return true; // no frame to fit into: the pieces go where the cascade put them
    const Box m = moved(bounds);
    if (m.top >= frame.top && m.left >= frame.left && m.bottom <= frame.bottom && m.right <= frame.right)
        return true;
    if (m.bottom - m.top > frame.bottom - frame.top || m.right - m.left > frame.right - frame.left) {
        if (message)
            *message = kPasteTooLarge;
        return false;
    }
    const Rect narrowed{narrow(m.top), narrow(m.left), narrow(m.bottom), narrow(m.right)};
    // Only the offset is handed over for adjustment, so the cascade counters keep their values.
    offset_rect_inside(&g_placement.paste_offset, narrowed, frame);
    return true;
}

SInt16 count_visible_expanded_containers(SInt16 *first)
{
    if (first)
        *first = -1;
    const Rect view = paste_view_rect();
    SInt16 count = 0;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        if (!shown_expanded(i))
            continue;
        Rect shown = object_record(i)->frame, box = container_box_model_rect(i), meet;
        // The frame and the icon box are joined first, so a container counts as visible when any
        // part of the rectangle around both meets the view.
        UnionRect(&shown, &box, &shown);
        if (!SectRect(&shown, &view, &meet))
            continue;
        if (count == 0 && first)
            *first = i;
        ++count;
    }
    return count;
}

// No visible container refuses the paste, a single one takes it, and with several the nearest to
// the offset takes it. If there is no nearest one, the answer is true and the offset stays as it
// was.
bool choose_paste_container(const Rect &bounds, SInt16 *message)
{
    SInt16 first = -1;
    const SInt16 count = count_visible_expanded_containers(&first);
    if (count == 0) {
        if (message)
            *message = kPasteNoVisibleContainer;
        return false;
    }
    if (count == 1)
        return fit_paste_in_container(first, bounds, message);
    const SInt16 nearest = nearest_container_to_offset();
    return nearest < 0 || fit_paste_in_container(nearest, bounds, message);
}

SInt16 nearest_container_to_offset()
{
    const SInt32 v = g_placement.paste_offset.v, h = g_placement.paste_offset.h;
    SInt16 best = -1;
    SInt32 best_distance = 0;
    for (SInt16 i = 0; i < object_slot_end(); ++i) {
        if (!placement_container(i))
            continue;
        const Rect &f = object_record(i)->frame;
        // The offset is treated as a point and the distance is to the closest of the four edge
        // lines, not to the rectangle. For offset v 120, h 80 and a frame with top 100, left 200,
        // bottom 300, right 500, the values are 20, 180, 120 and 420, so 20 counts. On a tie the
        // lower slot stays.
        const SInt32 d = std::min({std::abs(f.top - v), std::abs(f.bottom - v), std::abs(f.left - h), std::abs(f.right - h)});
        if (best < 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

Point scrap_object_location(SInt16 record, const Scrap_Record &scrap)
{
    if (record < 0 || size_t(record) >= scrap.objects.size())
        return Point{0, 0};
    const diagram_struct &r = scrap.objects[size_t(record)].record;
    // The alternate location serves only while containers are expanded, for a record with
    // container_index -1, and only if both its coordinates are set, that is, not negative.
    if (containers_expanded() && r.container_index == -1 && r.alt_location.v >= 0 && r.alt_location.h >= 0)
        return r.alt_location;
    return r.location;
}

void offset_scrap_location(Point *point)
{
    if (!point)
        return;
    const Point limit = drawing_limit();
    // Only the far side is held back: with a limit of 1000, a moved coordinate of 990 becomes 975.
    // The minimum is taken in 32 bits, before narrowing.
    point->v = narrow(std::min<SInt32>(moved_v(point->v), limit.v - kLocationMargin));
    point->h = narrow(std::min<SInt32>(moved_h(point->h), limit.h - kLocationMargin));
}

void align_frame_with_icon(Rect *frame, const Rect &box)
{
    if (!frame)
        return;
    const SInt16 centre = box_centre_h(box);
    // A frame that already spans the icon's centre keeps its horizontal place. Otherwise it is
    // centred there: a frame from 300 to 500 with the centre at 201 moves to 101 to 301.
    if (centre < frame->left || centre > frame->right) {
        const SInt32 left = SInt32(centre) - (frame->right - frame->left) / 2;
        sweep_frame(frame, left - frame->left, 0);
    }
    // Only ever moves the frame down: for a box ending at 122 the top must be at least 162, so a
    // top of 150 moves by 12 and a top of 200 stays.
    if (frame->top < box.bottom + kFrameBelowBox)
        sweep_frame(frame, 0, SInt32(box.bottom) + kFrameBelowBox - frame->top);
}

bool container_rect_free(const Rect &rect)
{
    // The smallest accepted top or left is 8.
    if (rect.top <= kFrameMargin || rect.left <= kFrameMargin)
        return false;
    const Box r = box_of(rect);
    for (SInt16 i = 0; i < object_slot_end(); ++i)
        if (placement_container(i) && boxes_overlap(box_of(object_record(i)->frame), r))
            return false;
    // Frames given out earlier in this paste are held only in this list, so without this check two
    // pasted containers could take the same place.
    for (const Rect &placed : g_placed_frames)
        if (boxes_overlap(box_of(placed), r))
            return false;
    return true;
}

// Expects the starting frame to have been tested already, so the first row tries only positions to
// its left and right. If nothing is found, both free and frame stay unchanged.
void place_pasted_container(bool *free, bool stop, Rect *frame, SInt16 record, const Scrap_Record &scrap)
{
    if (!free || !frame || *free || stop)
        return;
    const SInt16 centre = box_centre_h(scrap_container_box(record, scrap));
    Rect row = *frame;
    while (!frame_past_limits(row)) {
        // Each row is swept left, then right, while the frame still reaches the icon's centre.
        // With the centre at 200 and a row from 100 to 300, the left sweep ends at 10 to 210 and
        // the right sweep at 190 to 390, nine tries each.
        for (Rect f = row; f.right > centre + kFrameSweepStep;) {
            sweep_frame(&f, -kFrameSweepStep, 0);
            if (container_rect_free(f)) {
                *frame = f;
                *free = true;
                return;
            }
        }
        for (Rect f = row; f.left < centre - kFrameSweepStep;) {
            sweep_frame(&f, kFrameSweepStep, 0);
            if (frame_past_limits(f))
                break;
            if (container_rect_free(f)) {
                *frame = f;
                *free = true;
                return;
            }
        }
        // Next row down, tried first at the aligned horizontal position. The search ends when the
        // row passes the drawing's limits.
        sweep_frame(&row, 0, kFrameSweepStep);
        if (!frame_past_limits(row) && container_rect_free(row)) {
            *frame = row;
            *free = true;
            return;
        }
    }
}

void note_placed_container_rect(const Rect &rect) { g_placed_frames.push_back(rect); }

void clear_placed_container_rects() { g_placed_frames.clear(); }

bool place_pasted_containers(const Scrap_Record &scrap, SInt16 *message)
{
    clear_placed_container_rects();
    // Records are handled in order, so earlier containers get first choice of place. Aliases,
    // containers not shown expanded and those without a valid frame take no space.
    for (size_t k = 0; k < scrap.objects.size(); ++k) {
        const diagram_struct &r = scrap.objects[k].record;
        if ((r.kind != 'A' && r.kind != 'S') || r.alias_flag || !r.story_shown || !frame_rect_valid(r.frame))
            continue;
        const SInt16 record = SInt16(k);
        Rect frame = r.frame;
        align_frame_with_icon(&frame, scrap_container_box(record, scrap));
        bool free = false, stop = false;
        // A frame that is past the limits once aligned is not searched for at all, and the whole
        // paste is refused.
        if (frame_past_limits(frame))
            stop = true;
        else
            free = container_rect_free(frame);
        place_pasted_container(&free, stop, &frame, record, scrap);
        if (!free) {
            // One container without a place fails the paste, so the frames noted for the others
            // are dropped. On success they stay listed until the next clear.
            clear_placed_container_rects();
            if (message)
                *message = kPasteNoFramePlace;
            return false;
        }
        note_placed_container_rect(frame);
    }
    return true;
}
