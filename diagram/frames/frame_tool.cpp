// The frame tool, the search for a free place, and nub resizing.
#include "diagram/frames/frame_tool.h"

#include "diagram/geometry/coordinates.h"
#include "diagram/editing/diagram_clicks.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/frames/frame_contents.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/frames/frame_titles.h"
#include "diagram/objects/object_lifecycle.h"
#include "diagram/objects/object_table.h"
#include "diagram/frames/process_frames.h"
#include "diagram/frames/sectors.h"
#include "diagram/editing/selection.h"
#include "diagram/geometry/selection_geometry.h"
#include "diagram/tools/tools.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/printing/page_grid.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/resources.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cstring>

namespace {

// Item numbers within string list 1002, which tell() reads for its alerts.
constexpr SInt16 kMessages = 1002, kSectorOverlap = 14, kNoRoom = 26;
// Clearance kept around process frames, in window pixels. It is applied after conversion to the
// window and so does not scale with the view.
constexpr SInt16 kProcessOutsetH = 10, kProcessOutsetV = 22;
// Ticks are sixtieths of a second, so a press held for about a sixth of a second turns into a
// drag.
constexpr UInt32 kDragAfterTicks = 10;

// Outcome of the last use of the tool. frame_tool_click raises it before trying and lowers it once
// a frame exists; install_frame_tool exposes it through diagram_hooks.
bool g_failed = false;

// SectRect answers true only for a non-empty intersection, so rectangles that merely share an edge
// do not meet.
bool meets(const Rect &a, const Rect &b)
{
    Rect meet;
    return SectRect(&a, &b, &meet);
}

Rect window_rect(Rect r)
{
    model_to_window_rect(&r);
    return r;
}

Rect model_rect(Rect r)
{
    window_to_model_rect(&r);
    return r;
}

// Converts a model length to window pixels at the current scale, narrowed to the 16 bits that Rect
// and Point use.
SInt16 s(SInt32 n) { return SInt16(scale_length(n)); }

Rect content_rect()
{
    GrafPtr port = diagram_port();
    if (port)
        return diagram_content_rect(port);
    // With no port there is no real content area, so the widest positive rectangle stands in and
    // the callers' limits hardly bite.
    return Rect{0, 0, 32767, 32767};
}

void tell(SInt16 item)
{
    // The tool may have left its own cursor showing, so the arrow is restored before the alert
    // asks for a click.
    SetCursor(&arrow_cursor());
    Str255 text{};
    GetIndString(text, kMessages, item);
    show_message_alert(kNoteAlert, text);
}

// Whether a rectangle (model units) meets the frame of any object of the kind.
bool meets_frame_of_kind(const Rect &r, UInt8 kind, SInt16 except = -1)
{
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i)
        if (i != except && object_kind(i) == kind && meets(object_frame_rect(i), r))
            return true;
    return false;
}

Rect sized_at(Point where, SInt16 height, SInt16 width)
{
    return Rect{where.v, where.h, SInt16(where.v + height), SInt16(where.h + width)};
}

Model_Handle model() { return current_parts().model; }

// A new process frame at a point of the current (process-layer) drawing, partner -1.
SInt16 make_process_frame(Point where)
{
    const SInt16 frame = svc_new_diagram_object('P', where, -1, false);
    diagram_struct *o = object_record(frame);
    if (!o)
        return -1;
    o->partner = -1;
    Rect r = sized_at(where, kProcessHeight, kProcessWidth);
    r = default_object_rect(r, 'P');
    // Setting the frame rectangle is followed by a fresh lookup of the record; keep to that
    // pattern instead of reusing a pointer from before the call.
    set_object_frame_rect(frame, r);
    o = object_record(frame);
    o->location = Point{r.top, r.left};
    // A new process frame starts open and with a title bar; the other flag bits are kept.
    o->flag_word = SInt16(o->flag_word | kFrameOpen | kFrameTitleBar);
    return frame;
}

// Gives the frame one more than the highest serial among the other process frames of the current
// drawing. With serials 1, 2 and 5 present it gets 6, so gaps are not refilled; the first frame
// gets 1.
void number_process_frame(SInt16 frame)
{
    SInt16 highest = 0;
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i)
        if (i != frame && object_kind(i) == 'P')
            highest = std::max(highest, object_record(i)->serial);
    diagram_struct *o = object_record(frame);
    o->serial = SInt16(highest + 1);
    const std::string title = numbered_frame_title('P', o->serial);
    // The length passed on counts the terminator. An empty numbered title leaves the frame's
    // stored title alone.
    if (!title.empty())
        store_frame_title(frame, title.c_str(), SInt16(title.size() + 1));
}

// Leaves the object as the sole selection and the active object, so whatever was selected before
// is dropped first.
void select_for_title(SInt16 object)
{
    deselect_all();
    select_object(object);
    set_active_object(object);
    inval_object(object);
}

// Creates a sector on the model layer and, when layers are linked, its process frame. All
// searching comes before any creation, so a refusal for overlap or lack of room leaves both
// drawings as they were.
bool model_layer_create(SInt16 *made, Point where)
{
    Rect r = default_object_rect(sized_at(where, kSectorHeight, kSectorWidth), 'g');
    where = Point{r.top, r.left};
    // Overlap is judged in window pixels, after both rectangles have been converted, rather than
    // in model units.
    const Rect in_window = window_rect(r);
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i)
        if (object_kind(i) == 'g' && meets(window_rect(object_frame_rect(i)), in_window)) {
            tell(kSectorOverlap);
            return false;
        }
    const bool linked = layers_linked() && model();
    Drawing_Handle process = linked ? process_layer_drawing(model()) : nullptr;
    Point place{0, 0};
    if (linked) {
        bool found = false;
        // The search reads the current drawing's object table, so the process drawing is made
        // current for it and popped straight after. A missing drawing or a failed push leaves
        // found false and ends in the no-room message.
        if (process && push_drawing_model(process)) {
            found = find_free_frame_place(&place, 'P');
            pop_drawing_model();
        }
        if (!found) {
            tell(kNoRoom);
            return false;
        }
    }
    const SInt16 sector = create_diagram_entity('g', where, -1, false);
    if (sector < 0)
        return false;
    // Selection happens before the partner is added, while the sector's own drawing is current.
    select_for_title(sector);
    *made = sector;
    if (linked && process)
        add_sector_process_frame(sector, place);
    return true;
}


// Creates a process frame and, when layers are linked, its sector. The sector is made first
// because it is the one whose place has to be searched for; the frame's own spot has already been
// tested by then.
bool process_layer_create(SInt16 *made, Point where)
{
    Rect r = default_object_rect(sized_at(where, kProcessHeight, kProcessWidth), 'P');
    where = Point{r.top, r.left};
    // The rectangle is taken to window pixels before it is outset.
    Rect probe = window_rect(r);
    // Widens the probe so neighbours need a margin: a frame 9 pixels to the side still meets it,
    // while one 10 pixels away only touches its edge and is accepted. Vertically the margin is 22
    // pixels.
    InsetRect(&probe, SInt16(-kProcessOutsetH), SInt16(-kProcessOutsetV));
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i)
        if (object_kind(i) == 'P' && meets(window_rect(object_frame_rect(i)), probe)) {
            tell(kNoRoom);
            return false;
        }
    // Without a linked sector there is no title to copy, so the frame takes the next serial and a
    // numbered title instead.
    if (!layers_linked() || !model()) {
        const SInt16 frame = make_process_frame(where);
        if (frame < 0)
            return false;
        number_process_frame(frame);
        select_for_title(frame);
        *made = frame;
        return true;
    }
    Drawing_Handle layer = model_layer_drawing(model());
    Drawing_Handle process = current_drawing_model();
    const Rect sector_rect = default_object_rect(sized_at(where, kSectorHeight, kSectorWidth), 'g');
    Point place{0, 0};
    bool found = false;
    SInt16 sector = -1;
    if (layer && push_drawing_model(layer)) {
        found = place_frame_near(window_rect(sector_rect), &place, 'g');
        if (found) {
            // This clears the selection of the model layer's drawing, which is the current one
            // between push and pop.
            deselect_all();
            sector = create_diagram_entity('g', place, -1, false);
            if (sector >= 0)
                inval_object(sector);
        }
        // The pop comes before the result is examined, so the early returns below leave the
        // process drawing current again.
        pop_drawing_model();
    }
    // Only the lack of a place is reported to the user; a creation that fails after a place was
    // found returns false silently.
    if (!found) {
        tell(kSectorOverlap);
        return false;
    }
    if (sector < 0)
        return false;
    const SInt16 frame = make_process_frame(where);
    if (frame < 0)
        return false;
    // Slot numbers mean something only together with their drawing, so both ends of the copy name
    // the drawing as well.
    copy_frame_text(Model_Index{layer, sector}, Model_Index{process, frame});
    select_for_title(frame);
    // The two partner links live in different drawings, and each is written while the drawing that
    // owns the record is current.
    set_object_partner(frame, sector);
    if (push_drawing_model(layer)) {
        set_object_partner(sector, frame);
        pop_drawing_model();
    }
    *made = frame;
    return true;
}

} // namespace

// Must be called with the sector's drawing current, since that is taken as the source of the text.
// Answers the new slot in the process drawing, or -1 when there is no separate process drawing or
// the frame could not be made.
SInt16 add_sector_process_frame(SInt16 sector, Point place)
{
    Drawing_Handle layer = current_drawing_model();
    Drawing_Handle process = model() ? process_layer_drawing(model()) : nullptr;
    if (!process || process == layer || !push_drawing_model(process))
        return -1;
    const SInt16 frame = make_process_frame(place);
    if (frame >= 0) {
        copy_frame_text(Model_Index{layer, sector}, Model_Index{process, frame});
        inval_object(frame);
        set_object_partner(frame, sector);
    }
    // The pop runs whether or not a frame was made. The sector's link waits until after it,
    // because the sector's slot belongs to the drawing that becomes current again here.
    pop_drawing_model();
    if (frame >= 0)
        set_object_partner(sector, frame);
    return frame;
}

bool layers_linked() { return current_parts().play && pref_flag_4_clear(current_parts().play); }

bool frame_tool_failed() { return g_failed; }

// Dispatches on the view mode: 1 creates on the process layer, any other value on the model layer.
// The point is in model units, a null made is allowed, and the answer slot is -1 after a refusal
// by the layer checks.
bool frame_tool_create(SInt16 *made, Point where)
{
    SInt16 dummy = -1;
    if (!made)
        made = &dummy;
    *made = -1;
    const bool ok = svc_view_mode() == 1 ? process_layer_create(made, where) : model_layer_create(made, where);
    g_failed = !ok;
    return ok;
}

// Handles a press with the tool: moves the point into the content, creates the frame, then either
// drags it or leaves it where it is. The click counts as taken even if creation fails; the failure
// shows in g_failed.
bool frame_tool_click(const EventRecord *event, Point where)
{
    const SInt16 mode = svc_view_mode();
    set_working_tool(mode == 1 ? kProcessFrameTool : kSectorFrameTool);
    g_failed = true;
    const Rect content = content_rect();
    const SInt16 bar = s(current_title_bar_metrics().height);
    // Keeps room for the title bar above the frame. With content.top 40, a scaled bar of 20 and a
    // press at 50, 50 - 20 - 7 = 23 lies above the content, so the point moves down to 67.
    if (where.v - bar - 7 < content.top)
        where.v = SInt16(content.top + bar + 7);
    if (where.h - 8 < content.left)
        where.h = SInt16(content.left + 8);
    // Conversion follows the two adjustments, because they are made in window pixels.
    const Point at = window_to_model_point(where);
    if (selected_count() > 0)
        deselect_all();
    SInt16 made = -1;
    if (!frame_tool_create(&made, at))
        return true;
    g_failed = false;
    svc_mark_changed();
    // The time is counted from the press itself, so ticks spent creating the frame are included.
    // Releasing the button ends the wait early and no drag follows.
    while (event && StillDown() && TickCount() - event->when < kDragAfterTicks)
        wait_next_tick();
    if (event && StillDown() && object_selected(made) && editing_seams().drag_objects) {
        update_diagram_window(); // the new frame is drawn before its outline is dragged
        editing_seams().drag_objects(made, event->where, event);
    }
    // Contents are assigned after the drag so that they follow from where the sector finally lies.
    // This applies to view mode 0 only.
    if (mode == 0)
        assign_sector_contents(made);
    return true;
}

// Scans the current drawing page by page for a spot free of frames of the given kind. The probe
// has the process frame's size whatever the kind, and the answer is in model units; place is
// written only on success.
bool find_free_frame_place(Point *place, UInt8 kind)
{
    if (!place)
        return false;
    const Page_Grid &grid = page_grid();
    // The lower bound of 1 protects the divisions below from an empty page size.
    const SInt16 width = std::max<SInt16>(1, grid.page_width), height = std::max<SInt16>(1, grid.page_height);
    const SInt16 across = SInt16(kDrawingLimitPixels / width), down = SInt16(kDrawingLimitPixels / height);
    // A page ended by a probe of the right-hand column (an even one) ends its row at the drawing's
    // own page count across, one ended by a left-hand probe at the grid's.
    const Draw_Specs *specs = current_draw_specs();
    const SInt16 drawing_across = specs ? std::clamp<SInt16>(specs->pages_across, 1, across) : across;
    // Every page once, row by row; within a page the probes alternate between two columns.
    for (SInt16 row = 0; row < down; ++row) {
        SInt16 last_column = across;
        for (SInt16 column = 0; column < last_column; ++column) {
            const SInt16 left = SInt16(column * width), top = SInt16(row * height);
            // Probes step down 75 units at a time, odd ones at 30 from the page's left and even
            // ones at 310. On the first page that gives (h 30, v 75), (310, 150), (30, 225) and so
            // on until one no longer fits the page.
            for (SInt16 k = 1;; ++k) {
                const SInt16 h = SInt16(left + (k % 2 ? 30 : 310));
                // Computed in 32 bits, as the sum may pass the 16-bit range before the fit test
                // rejects it.
                const SInt32 v = top + 75 * SInt32(k);
                if (h + kProcessWidth > left + width || v + kProcessHeight > top + height) {
                    // If the grid allows 8 columns and the drawing uses 2, a page whose last,
                    // unfitting probe is even cuts the row to columns 0 and 1; an odd one lets it
                    // run through all 8.
                    last_column = k % 2 ? across : drawing_across;
                    break;
                }
                const Rect probe = sized_at(Point{SInt16(v), h}, kProcessHeight, kProcessWidth);
                if (!meets_frame_of_kind(probe, kind)) {
                    *place = Point{probe.top, probe.left};
                    return true;
                }
            }
        }
    }
    return false;
}

namespace {

// Tests only the far edges, in model units. The near edges are the business of starts_in_content,
// so a complete test needs both.
bool inside_extent(const Rect &window_probe)
{
    const Rect m = model_rect(window_probe);
    const Page_Grid &grid = page_grid();
    return m.bottom <= grid.limit_height && m.right <= grid.limit_width;
}

// Takes a candidate in window pixels. Process frames get the same extra margin as in
// process_layer_create; other kinds are tested at their exact size.
bool free_in_window(const Rect &candidate, UInt8 kind)
{
    Rect probe = candidate;
    if (kind == 'P')
        InsetRect(&probe, SInt16(-kProcessOutsetH), SInt16(-kProcessOutsetV));
    const SInt16 end = object_slot_end();
    for (SInt16 i = 0; i < end; ++i)
        if (object_kind(i) == kind && meets(window_rect(object_frame_rect(i)), probe))
            return false;
    return true;
}

bool starts_in_content(const Rect &r, const Rect &content) { return r.top >= content.top && r.left >= content.left; }

} // namespace

// Finds a place close to a window rectangle: first the rectangle itself, then two neighbours, then
// the wider search. The answer is converted to model units and place is untouched on failure.
bool place_frame_near(const Rect &window_rect_in, Point *place, UInt8 kind)
{
    if (!place)
        return false;
    const SInt16 width = kind == 'g' ? s(kSectorWidth) : s(kProcessWidth);
    const SInt16 height = kind == 'g' ? s(kSectorHeight) : s(kProcessHeight);
    const Rect content = content_rect();
    Rect candidates[3] = {window_rect_in, window_rect_in, window_rect_in};
    OffsetRect(&candidates[1], width, 0);
    // The third candidate starts from the second, so it lies diagonally. For a size of 100 by 80
    // the offsets tried are (0, 0), (100, 0) and (100, 80).
    candidates[2] = candidates[1];
    OffsetRect(&candidates[2], 0, height);
    Rect taken{};
    bool found = false;
    for (int c = 0; c < 3 && !found; ++c) {
        if (starts_in_content(candidates[c], content) && free_in_window(candidates[c], kind) &&
            (c == 0 || inside_extent(candidates[c]))) {
            taken = candidates[c];
            found = true;
        }
    }
    if (!found) {
        taken = window_rect_in;
        found = search_free_frame_place(kind, &taken);
    }
    if (!found)
        return false;
    const Rect m = model_rect(taken);
    *place = Point{m.top, m.left};
    return true;
}

// Walks diagonally in steps of 50 pixels from the given rectangle until a probe is free. Steps
// count from 1, so the starting rectangle itself is not tried; on success it is replaced,
// otherwise it keeps its value.
bool search_free_frame_place(UInt8 kind, Rect *r)
{
    if (!r)
        return false;
    const Rect start = *r, content = content_rect();
    SInt32 base_h = 0, base_v = 0, step_h = 1, step_v = 1;
    const Point origin = model_to_window_point(current_draw_specs() ? current_draw_specs()->scroll_origin : Point{0, 0});
    // The count bounds the search even when it keeps wrapping round, since a probe that left the
    // extent uses up a turn too.
    for (int n = 0; n < kFrameProbeLimit; ++n) {
        Rect probe = start;
        // The clamp keeps the offsets inside 16 bits when the base and the steps add up to large
        // values.
        OffsetRect(&probe, SInt16(std::clamp<SInt32>(base_h + 50 * step_h, -32000, 32000)),
                   SInt16(std::clamp<SInt32>(base_v + 50 * step_v, -32000, 32000)));
        if (!inside_extent(probe)) {
            // Back near the scroll origin; the step of a coordinate that left starts again.
            const Rect m = model_rect(probe);
            const Page_Grid &grid = page_grid();
            if (m.right > grid.limit_width) {
                // Rebasing cancels the start position. With start.left 400 and origin.h 0 the base
                // is -400, so the next probe's left is 400 - 400 + 50 = 50.
                base_h = origin.h - start.left;
                step_h = 1;
            }
            if (m.bottom > grid.limit_height) {
                base_v = origin.v - start.top;
                step_v = 1;
            }
            // Skips the step increments, so a coordinate that stayed inside is retried at the same
            // step while the other starts over.
            continue;
        }
        if (starts_in_content(probe, content) && free_in_window(probe, kind)) {
            *r = probe;
            return true;
        }
        ++step_h;
        ++step_v;
    }
    return false;
}

// --- Nubs ---

Nub_Corner nub_corner_at(Point where, SInt16 object)
{
    const Object_Nubs &nubs = compute_object_nubs(object);
    // compute_object_nubs: bottom-left, bottom-right, top-right, top-left
    if (PtInRect(where, &nubs.nub[3]))
        return Nub_Corner::top_left;
    if (PtInRect(where, &nubs.nub[2]))
        return Nub_Corner::top_right;
    if (PtInRect(where, &nubs.nub[0]))
        return Nub_Corner::bottom_left;
    if (PtInRect(where, &nubs.nub[1]))
        return Nub_Corner::bottom_right;
    return Nub_Corner::none;
}

// Builds the smallest allowed rectangle around the corner opposite the dragged one. For top 100,
// left 100, bottom 300, right 400 and a minimum of 64 by 140, dragging the top left gives top 236,
// left 260, bottom 300, right 400.
Rect nub_anchor_rect(Nub_Corner corner, const Rect &r, SInt16 mh, SInt16 mw)
{
    switch (corner) {
    case Nub_Corner::top_left:
        return Rect{SInt16(r.bottom - mh), SInt16(r.right - mw), r.bottom, r.right};
    case Nub_Corner::top_right:
        return Rect{SInt16(r.bottom - mh), r.left, r.bottom, SInt16(r.left + mw)};
    case Nub_Corner::bottom_left:
        return Rect{r.top, SInt16(r.right - mw), SInt16(r.top + mh), r.right};
    case Nub_Corner::bottom_right:
        return Rect{r.top, r.left, SInt16(r.top + mh), SInt16(r.left + mw)};
    default:
        return Rect{0, 0, 0, 0};
    }
}

namespace {

bool top_nub(Nub_Corner c) { return c == Nub_Corner::top_left || c == Nub_Corner::top_right; }
bool left_nub(Nub_Corner c) { return c == Nub_Corner::top_left || c == Nub_Corner::bottom_left; }

// The moving edge at the low side (top or left) of a dragged corner.
SInt16 low_edge(SInt16 mouse, SInt16 high, SInt16 minimum, SInt16 content_low, SInt16 anchor_low, SInt16 current_low)
{
    // The edge follows 5 pixels inside the pointer. With high 300 and minimum 64 the limit is 236:
    // a mouse at 150 gives 155, while one at 250 gives 255 and falls back to 236. At exactly 236
    // the current edge is kept.
    SInt32 t = mouse + 5;
    if (t < high - minimum) {
        // Applied in this order, the content bound has the last word: the edge may pass the
        // content by no more than 8 scaled units, even while the size limit would allow more.
        t = std::max<SInt32>(t, high - scale_length(kFrameMaxSize));
        t = std::max<SInt32>(t, content_low - scale_length(8));
        return SInt16(t);
    }
    return t == anchor_low ? current_low : anchor_low;
}

// Mirror of low_edge for a bottom or right edge. With low 100 and minimum 64, a mouse at 200 gives
// 195 and one at 160 gives 155, below 164, so the edge becomes anchor_high.
SInt16 high_edge(SInt16 mouse, SInt16 low, SInt16 minimum, SInt16 content_high, SInt16 anchor_high,
                 SInt16 current_high)
{
    SInt32 b = mouse - 5;
    if (b > low + minimum) {
        b = std::min<SInt32>(b, low + scale_length(kFrameMaxSize));
        b = std::min<SInt32>(b, content_high - scale_length(8));
        return SInt16(b);
    }
    return b == anchor_high ? current_high : anchor_high;
}

} // namespace

SInt16 sector_top_edge(Nub_Corner corner, Point mouse, const Rect &current, const Rect &anchor, SInt16 minimum,
                       const Rect &content)
{
    // An edge the corner does not move comes from the anchor, where it equals the frame's original
    // edge.
    if (!top_nub(corner))
        return anchor.top;
    return low_edge(mouse.v, anchor.bottom, minimum, content.top, anchor.top, current.top);
}

SInt16 sector_left_edge(Nub_Corner corner, Point mouse, const Rect &current, const Rect &anchor, SInt16 minimum,
                        const Rect &content)
{
    if (!left_nub(corner))
        return anchor.left;
    return low_edge(mouse.h, anchor.right, minimum, content.left, anchor.left, current.left);
}

SInt16 sector_bottom_edge(Nub_Corner corner, Point mouse, const Rect &current, const Rect &anchor, SInt16 minimum,
                          const Rect &content)
{
    // The test for none is needed here: top_nub is false for it too, and without the test no
    // corner would be treated as a bottom one.
    if (top_nub(corner) || corner == Nub_Corner::none)
        return anchor.bottom;
    return high_edge(mouse.v, anchor.top, minimum, content.bottom, anchor.bottom, current.bottom);
}

SInt16 sector_right_edge(Nub_Corner corner, Point mouse, const Rect &current, const Rect &anchor, SInt16 minimum,
                         const Rect &content)
{
    if (left_nub(corner) || corner == Nub_Corner::none)
        return anchor.right;
    return high_edge(mouse.h, anchor.left, minimum, content.right, anchor.right, current.right);
}

// The four edges are worked out independently, in window pixels; two of them come unchanged from
// the anchor for any real corner.
Rect nub_resize_rect(const Rect &anchor, Point mouse, const Rect &current, Nub_Corner corner, SInt16 mh, SInt16 mw,
                     const Rect &content)
{
    return Rect{sector_top_edge(corner, mouse, current, anchor, mh, content),
                sector_left_edge(corner, mouse, current, anchor, mw, content),
                sector_bottom_edge(corner, mouse, current, anchor, mh, content),
                sector_right_edge(corner, mouse, current, anchor, mw, content)};
}

// Scrolls along one axis per call. A pointer beyond both the right and the bottom edge scrolls
// horizontally, because the horizontal tests come first.
void autoscroll_for_resize(Point mouse)
{
    const Rect content = content_rect();
    WindowPtr window = current_drawing_window();
    if (!window)
        return;
    if (mouse.h > content.right)
        scroll_drawing_window(window, 0, 21);
    else if (mouse.h < content.left)
        scroll_drawing_window(window, 0, 20);
    else if (mouse.v > content.bottom)
        scroll_drawing_window(window, 1, 21);
    else if (mouse.v < content.top)
        scroll_drawing_window(window, 1, 20);
}

// Grows outer just enough to cover inner. An empty inner would still pull the edges towards it, so
// callers check first that there is something to enclose.
Rect enclose_rect(const Rect &inner, const Rect &outer)
{
    Rect r = outer;
    r.top = std::min(r.top, inner.top);
    r.left = std::min(r.left, inner.left);
    r.bottom = std::max(r.bottom, inner.bottom);
    r.right = std::max(r.right, inner.right);
    return r;
}

// Answers model units with the height in v and the width in h; track_nub scales them. A missing
// object gives zero for both.
Point frame_minimum_size(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o)
        return Point{0, 0};
    switch (o->kind) {
    case 'L': {
        // Without an installed limit the minimum width is the present width, so the frame cannot
        // be made narrower.
        const Rect f = object_frame_rect(object);
        // The device's own limits narrow it further when they are installed.
        return Point{87, frame_seams().list_input_resize_limit ? SInt16(183) : SInt16(f.right - f.left)};
    }
    case 'H': case 'M': case 'N':
        return Point{5, 5};
    case 'W':
        return Point{64, 60};
    case 'g':
        // The dragged rectangle includes the bar, which overlaps the frame by one unit. With a bar
        // of 20 the minimum is 83, and storing takes off 19, leaving the same 64 as an untitled
        // sector.
        return Point{(o->flag_word & kFrameTitleBar) ? SInt16(current_title_bar_metrics().height + 63) : SInt16(64),
                     140};
    default:
        return Point{65, 110};
    }
}

// --- Limits ---

void sector_resize_limit(const Rect &next, Rect *out, SInt16 object, const Rect &previous)
{
    Rect probe = next;
    const diagram_struct *o = object_record(object);
    if (o && (o->flag_word & kFrameTitleBar))
        probe.top = SInt16(probe.top + current_title_bar_metrics().height - 1);
    InsetRect(&probe, 1, 1);
    *out = meets_frame_of_kind(probe, 'g', object) ? previous : next;
}

// Same accept-or-keep rule as for sectors, tested against process frames and with a fixed 21 units
// taken off the top.
void process_frame_resize_limit(const Rect &next, Rect *out, SInt16 object, const Rect &previous)
{
    Rect probe = next;
    probe.top = SInt16(probe.top + 21);
    InsetRect(&probe, 1, 1);
    *out = meets_frame_of_kind(probe, 'P', object) ? previous : next;
}

// Keeps the far edges 10 units short of the page grid's limits: with limit_width 2000, a right
// edge at 1995 becomes 1990. A rectangle that needed no clamping goes on to its kind's overlap
// rule; kinds without one pass unchanged.
Rect frame_resize_limit(SInt16 object, const Rect &next, const Rect &previous)
{
    Rect r = next;
    const Page_Grid &grid = page_grid();
    bool limited = false;
    if (r.right > grid.limit_width - 10) {
        r.right = SInt16(grid.limit_width - 10);
        limited = true;
    }
    if (r.bottom > grid.limit_height - 10) {
        r.bottom = SInt16(grid.limit_height - 10);
        limited = true;
    }
    if (limited)
        return r;
    Rect out = r;
    if (object_kind(object) == 'g')
        sector_resize_limit(r, &out, object, previous);
    else if (object_kind(object) == 'P')
        process_frame_resize_limit(r, &out, object, previous);
    return out;
}

// --- Resizing ---

namespace {

// A drag outline drawn in exclusive-or mode, where drawing the same rectangle twice restores the
// pixels. The shown flag records whether an odd number of drawings is on screen, so erasing
// happens exactly when needed.
struct Outline {
    bool rounded = false;
    bool shown = false;
    Rect r{};
    void draw()
    {
        if (rounded)
            FrameRoundRect(&r, s(20), s(20));
        else
            FrameRect(&r);
    }
    void show(const Rect &model)
    {
        // The old outline has to be erased before r is overwritten, since erasing means drawing
        // the same shape again.
        if (shown)
            draw();
        r = window_rect(model);
        draw();
        shown = true;
    }
    void hide()
    {
        if (shown)
            draw();
        shown = false;
    }
};

// The drag of a corner: answers the last rectangle (model units) that the rule let through.
template <typename Rule>
Rect track_nub(Point where, SInt16 object, const Rect &start, Point minimum, bool rounded, Rule rule)
{
    const Nub_Corner corner = nub_corner_at(where, object);
    const Rect start_window = window_rect(start);
    const Rect anchor = nub_anchor_rect(corner, start_window, s(minimum.v), s(minimum.h));
    // The pen belongs to the port and is shared with other drawing, so its state is saved here and
    // put back after the loop.
    PenState pen;
    GetPenState(&pen);
    PenPat(&kPatGray);
    PenMode(patXor);
    PenSize(1, 1);
    Outline outline;
    outline.rounded = rounded;
    outline.show(start);
    Rect current = start;
    Point last = where;
    // A press that hit no nub skips the loop, and the starting rectangle comes back unchanged.
    while (corner != Nub_Corner::none && StillDown()) {
        Point mouse;
        GetMouse(&mouse);
        // A still mouse would only make the outline flicker, so the loop waits a tick instead.
        if (mouse.h == last.h && mouse.v == last.v) {
            wait_next_tick();
            continue;
        }
        last = mouse;
        // The outline must go before any scrolling, otherwise the second exclusive-or drawing
        // would land on moved pixels and leave traces.
        outline.hide();
        autoscroll_for_resize(mouse);
        const Rect next_window = nub_resize_rect(anchor, mouse, window_rect(current), corner, s(minimum.v),
                                                 s(minimum.h), content_rect());
        // The rule sees model units and the last accepted rectangle, which it may return to refuse
        // this step.
        current = rule(model_rect(next_window), current);
        outline.show(current);
    }
    outline.hide();
    SetPenState(&pen);
    return current;
}

} // namespace

// Drags a corner of a frame that is not a sector, then stores the result and refreshes what
// depends on it.
void resize_frame_by_nub(Point where, SInt16 object)
{
    diagram_struct *o = object_record(object);
    if (!o)
        return;
    const UInt8 kind = o->kind;
    const Rect start = model_rect(object_rect_with_label(object));
    // Taken before the drag, because the old area must be invalidated once the object has its new
    // bounds.
    const Rect former = object_bounds(object);
    const bool rounded = kind == 'P' || kind == 'W' || kind == 'N';
    // Cleared for the length of the drag and set again below, so an early exit added between the
    // two would leave it cleared.
    o->story_shown = 0;
    const Rect r = track_nub(where, object, start, frame_minimum_size(object), rounded,
                             [&](const Rect &next, const Rect &previous) {
                                 // The device's limit is optional and applies to kind L only.
                                 // Process frames use the shared limits, and other kinds accept
                                 // each step as it comes.
                                 if (kind == 'L' && frame_seams().list_input_resize_limit)
                                     return frame_seams().list_input_resize_limit(object, next, previous);
                                 return kind == 'P' ? frame_resize_limit(object, next, previous) : next;
                             });
    o = object_record(object);
    o->story_shown = 1;
    Rect stored = r;
    // The outline included the title bar, but the stored frame starts below it with one unit of
    // overlap: a dragged top of 100 and a bar of 20 give 119.
    if (kind == 'P')
        stored.top = SInt16(stored.top + current_title_bar_metrics().height - 1);
    if (kind == 'L' && frame_seams().list_input_resized)
        frame_seams().list_input_resized(object, stored);
    set_object_frame_rect(object, stored);
    o = object_record(object);
    // For this kind location holds the centre of the frame, not its top left corner, so it must be
    // derived again from the new rectangle.
    if (kind == 'W')
        o->location = Point{SInt16((stored.top + stored.bottom) / 2), SInt16((stored.left + stored.right) / 2)};
    if (std::strchr("WHMNP", kind) && !(o->flag_word & kFrameShowsText))
        recentre_frame_picture(object);
    inval_window_rect(former);
    update_drawing_extent();
    if (kind == 'P') {
        set_active_object(object);
        // Attached pipes are rerouted only after the new rectangle has been stored, as their ends
        // depend on the frame.
        svc_reroute_attached_pipes(object, 0, 0);
        inval_object(object);
    }
}

// Like resize_frame_by_nub, but for kind g only, and the outline cannot shrink past what the
// sector carries. Afterwards the sector's contents are brought into line with its new area.
void resize_sector_by_nub(Point where, SInt16 sector)
{
    diagram_struct *g = object_record(sector);
    if (!g || g->kind != 'g')
        return;
    const bool titled = (g->flag_word & kFrameTitleBar) != 0;
    const SInt16 bar = current_title_bar_metrics().height;
    const Rect start = model_rect(object_rect_with_label(sector));
    const Rect former = object_bounds(sector);
    const Rect frame = object_frame_rect(sector);
    // The bounds of what the sector carries, model units.
    bool has_contents = false;
    Rect contents{};
    if (g->flag_word & kFrameHoldsContents) {
        const SInt16 end = object_slot_end();
        for (SInt16 i = 0; i < end; ++i) {
            const diagram_struct *o = object_record(i);
            if (!o || o->kind == 'g' || o->in_container || std::strchr("ai", o->kind))
                continue;
            // Members that are not aliases count when they belong to some sector; everything else
            // counts by its own carried flag. The intersection with this sector's frame below
            // narrows the choice to objects lying here.
            const bool carried = is_entity_member_kind(o->kind) && !o->alias_flag
                                     ? object_sector(i) >= 0
                                     : (o->flag_word & kMemberCarried) != 0;
            if (!carried)
                continue;
            const Rect m = member_model_rect(i);
            Rect meet;
            if (!SectRect(&m, &frame, &meet))
                continue;
            if (has_contents)
                unite_rect(&contents, m);
            else
                contents = m;
            has_contents = true;
        }
        if (has_contents && titled)
            contents.top = SInt16(contents.top - (bar - 1));
    }
    g->story_shown = 0;
    const Rect r = track_nub(where, sector, start, frame_minimum_size(sector), false,
                             [&](const Rect &next, const Rect &previous) {
                                 // Growing comes first so that the limits judge the rectangle that
                                 // would really be used, contents included.
                                 Rect grown = has_contents ? enclose_rect(contents, next) : next;
                                 return frame_resize_limit(sector, grown, previous);
                             });
    g = object_record(sector);
    if (std::memcmp(&r, &start, sizeof r) != 0)
        inval_window_rect(former);
    g->story_shown = 1;
    Rect stored = r;
    // Undoes the bar's share of the outline before storing, as the frame rectangle excludes the
    // bar.
    if (titled)
        stored.top = SInt16(stored.top + bar - 1);
    set_object_frame_rect(sector, stored);
    g = object_record(sector);
    g->location = Point{stored.top, stored.left};
    // A sector showing a picture or movie keeps it centred in the new frame; a picture with
    // content takes precedence over movies.
    if (!(g->flag_word & kFrameShowsText)) {
        if (picture_tab_has_content(g->picture))
            centre_movie_in_frame(sector, picture_tab_bounds(g->picture));
        else if (g->movies)
            centre_movie_in_frame(sector, movie_record_box(sector));
    }
    inval_window_rect(former);
    set_active_object(sector);
    inval_object(sector);
    // A sector that holds its contents lets go of those now outside it; otherwise membership is
    // worked out afresh from the new area.
    if (object_record(sector)->flag_word & kFrameHoldsContents)
        drop_carried_outside(sector);
    else
        update_sector_contents(sector);
    update_drawing_extent();
}

// Registers one handler for both tools, since frame_tool_click picks the layer from the view mode
// and not from the tool number.
void install_frame_tool()
{
    Editing_Seams &seams = editing_seams();
    auto handler = [](SInt16, Point where, const EventRecord *event, bool) { return frame_tool_click(event, where); };
    seams.tool_handler[kSectorFrameTool] = handler;
    seams.tool_handler[kProcessFrameTool] = handler;
    diagram_hooks().frame_tool_flag = frame_tool_failed;
    diagram_hooks().clear_frame_tool_flag = [] { g_failed = false; };
    g_failed = false;
}
