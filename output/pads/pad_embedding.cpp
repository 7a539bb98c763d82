// Sections: the pads of a window; where a pad is; regions and clips; drawing and embedding.
#include "output/pads/pad_embedding.h"

#include "diagram/drawing/diagram_frame.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_lifecycle.h"
#include "engine/kernel/step.h"
#include "output/pads/pad_clicks.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/page_blocks.h"
#include "output/pages/page_records.h"
#include "shell/palettes/colour.h"
#include "shell/printing/print_jobs.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/window_layer.h"
#include "store/containers/bitset.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"

namespace {

// One iteration over the pads a window shows.
struct Pad_Walk {
    // A walk belongs to the window and the drawing that were current when it started; walk_next
    // compares each pad with these two, so a walk keeps its target until start_walk makes a new
    // one.
    WindowPtr window = nullptr;
    Drawing_Handle drawing = nullptr;
    LIST *pads = nullptr;
    // The list entry to look at next, not the one last returned; -1 goes with a null list.
    SInt32 position = -1;
};

// One walk per level, so that a loop over pads can run inside another without moving the outer
// one's position.
Pad_Walk g_walks[2];
SInt16 g_level = 0;

Drawing_Handle pad_drawing(Handle pad) { return static_cast<Drawing_Handle>(pad_of(pad).object.container); }

Pad_Walk start_walk(WindowPtr window)
{
    Pad_Walk w;
    w.window = window;
    w.drawing = drawing_window_model(window);
    w.pads = pad_list_pads(pad_list_of_view(window));
    w.position = w.pads ? list_first(w.pads) : -1;
    return w;
}

// Steps past an entry before testing it, so when a pad is returned the position already names its
// successor. Entries that are null, shown by another window or lying on another drawing are
// skipped; a position that is no longer valid ends the walk.
Handle walk_next(Pad_Walk &w)
{
    if (!w.pads || !w.window)
        return nullptr;
    while (w.position != list_end(w.pads) && list_valid(w.position, w.pads)) {
        Handle pad = nullptr;
        list_get(&pad, w.position, w.pads);
        w.position = list_next(w.position, w.pads);
        if (!pad || pad_window(pad) != w.window)
            continue;
        // An embedded pad keeps its showing window while that window turns to another drawing, so
        // the window test alone would let through pads of a drawing that is not on view.
        if (pad_is_embedded(pad) && pad_drawing(pad) != w.drawing)
            continue;
        return pad;
    }
    return nullptr;
}

// The pad's rectangle as drawn on the screen: embedded pads with their one-pixel frame.
Rect framed_rect(Handle pad)
{
    Rect r = pad_window_rect(pad);
    // A negative inset grows the rectangle: edges 10 and 20 become 9 and 21.
    if (pad_is_embedded(pad))
        InsetRect(&r, -1, -1);
    return r;
}

void add_rect(RgnHandle region, const Rect &r)
{
    // Without memory for the scratch region the rectangle is left out and the union so far stays
    // as it was.
    RgnHandle one = NewRgn();
    if (!one)
        return;
    RectRgn(one, &r);
    UnionRgn(region, one, region);
    DisposeRgn(one);
}

// The union of the shown pads of the window in list order, stopping before `stop` (null: all).
void region_of_pads(WindowPtr window, Handle stop, RgnHandle region)
{
    if (!region)
        return;
    SetEmptyRgn(region);
    if (!window)
        return;
    Pad_Walk w = start_walk(window);
    // The list runs from front to back, so the pads met before `stop` are those in front of it.
    // With A, B, C and stop C the result is A and B; a `stop` that the window does not show is
    // never met, and all pads are joined.
    for (Handle pad = walk_next(w); pad && pad != stop; pad = walk_next(w))
        add_rect(region, framed_rect(pad));
}

bool page_has_selection(Handle pad)
{
    Handle page = pad_current_page(pad);
    if (!page)
        return false;
    if (pad_kind(pad) == kGraphPad) {
        Graph_Type &g = graph_of(page);
        for (SInt16 i = 0; i < g.curve_count && g.curves; ++i)
            if (curve_selected(graph_curve(g, i)))
                return true;
        return false;
    }
    if (pad_kind(pad) == kTablePad) {
        Table_Type &t = table_of(page);
        // In a table a selected time column, row or ordinary column counts; in a graph, one
        // selected curve is enough.
        if (table_time_selected(t) || !bitset_is_empty(table_selected_rows(t)))
            return true;
        for (SInt16 i = 0; i < t.column_count && t.columns; ++i)
            if (column_selected(table_column(t, i)))
                return true;
    }
    return false;
}

bool window_visible(WindowPtr window)
{
    // The visible flag stays set for a window that others cover completely, so the visible region
    // must also have some area.
    return window && window_peek(window)->visible && window->visRgn && !EmptyRgn(window->visRgn);
}

} // namespace

// --- The pads of a window ---

namespace {

// The slot that holds the Pad_List of the view a window shows; null when the view has none.
Handle *pad_list_slot(WindowPtr window)
{
    // The answer points into a relocatable block, not at a copy. Use it at once, and ask again
    // after anything that may allocate memory.
    Handle book = current_parts().book;
    switch (view_kind_of_window(window)) {
    case 2:
    case 3:
        if (Model_Handle model = current_manuscript_model())
            return &(*model)->pads;
        return nullptr;
    case 5:
        // The size is tested before the cast, so that a block too short for the record is not read
        // past its end.
        if (book && GetHandleSize(book) >= Size(sizeof(Book_Record)))
            if (Handle act = reinterpret_cast<Book_Record *>(*book)->act; act && GetHandleSize(act) >= Size(sizeof(Act_Record)))
                return &reinterpret_cast<Act_Record *>(*act)->pad_list;
        return nullptr;
    case 0:
    case 1:
    case 6:
        if (Handle act = current_parts().act; act && GetHandleSize(act) >= Size(sizeof(Act_Record)))
            return &reinterpret_cast<Act_Record *>(*act)->pad_list;
        return nullptr;
    default: return nullptr;
    }
}

} // namespace

Handle pad_list_of_view(WindowPtr window)
{
    Handle *slot = pad_list_slot(window);
    return slot ? *slot : nullptr;
}

Handle made_pad_list_of_view(WindowPtr window)
{
    Handle *slot = pad_list_slot(window);
    if (!slot)
        return nullptr;
    if (!*slot) {
        Handle list = new_pad_list();
        slot = pad_list_slot(window); // the record may have moved
        // If the slot cannot be found again, the new list has no owner and is disposed here;
        // otherwise the record owns it from now on.
        if (!slot || !list) {
            if (list)
                DisposeHandle(list);
            return nullptr;
        }
        *slot = list;
    }
    return *slot;
}

// Selects which of the two walks next_window_pad continues. An inner loop sets 1 and must put 0
// back, or the outer loop's next call with null would go on with the inner walk.
void set_pad_iteration_level(SInt16 level) { g_level = level; }
SInt16 pad_iteration_level() { return g_level; }

Handle next_window_pad(WindowPtr window)
{
    if (g_level < 0 || g_level > 1)
        return nullptr; // a third nested walk would overwrite one in progress
    // A reference, not a copy: the position must survive until the next call with null.
    Pad_Walk &w = g_walks[g_level];
    if (window)
        w = start_walk(window);
    return walk_next(w);
}

Handle window_pad(WindowPtr window)
{
    // A pad window answers its pad even when covered: the window switch asks of one behind.
    if (window && GetWindowKind(window) == kPadWindowKind)
        return pad_of_window(window);
    // A drawing window that is hidden or wholly covered gives no pad, even if one of its pads has
    // a selection.
    if (!window_visible(window))
        return nullptr;
    Pad_Walk w = start_walk(window);
    for (Handle pad = walk_next(w); pad; pad = walk_next(w))
        if (page_has_selection(pad))
            return pad;
    return nullptr;
}

Handle pad_at_point(WindowPtr window, Point local)
{
    if (!window)
        return nullptr;
    if (GetWindowKind(window) == kPadWindowKind)
        return pad_of_window(window);
    Pad_Walk w = start_walk(window);
    for (Handle pad = walk_next(w); pad; pad = walk_next(w)) {
        // The bare rectangle is tested, so a press on the one-pixel frame misses the pad. Where
        // pads overlap, the first hit is the one in front.
        const Rect r = pad_window_rect(pad);
        if (PtInRect(local, &r))
            return pad;
    }
    return nullptr;
}

bool pad_meets_rect(Handle pad, const Rect &r)
{
    if (!pad || !pad_is_embedded(pad))
        return false;
    const Rect b = pad_window_rect(pad);
    Rect meet;
    // Rectangles that only touch do not meet: one ending at 10 and one starting at 10 give false.
    return SectRect(&b, &r, &meet);
}

// --- Regions and clips ---

void pads_region(WindowPtr window, RgnHandle region) { region_of_pads(window, nullptr, region); }

void pads_in_front_region(WindowPtr window, Handle pad, RgnHandle region)
{
    // A null pad must be caught here, because region_of_pads reads a null stop as "all pads" and
    // would return the full union instead of an empty region.
    if (!pad) {
        if (region)
            SetEmptyRgn(region);
        return;
    }
    region_of_pads(window, pad, region);
}

void page_corner_region(Handle pad, RgnHandle region)
{
    if (!region)
        return;
    if (!pad) {
        SetEmptyRgn(region);
        return;
    }
    const Rect b = pad_window_rect(pad);
    const Rect corner{SInt16(b.bottom - kPageCornerSize), b.left, b.bottom, SInt16(b.left + kPageCornerSize)};
    RectRgn(region, &corner);
}

// Narrows the clip the current port already has and leaves it set. The caller must set the port
// first and put the old clip back afterwards, as draw_embedded_pad does, or the cuts add up from
// pad to pad.
void set_pad_clip(Handle pad)
{
    if (!pad)
        return;
    RgnHandle clip = NewRgn();
    if (!clip)
        return;
    GetClip(clip);
    if (WindowPtr window = pad_window(pad); window && pad_is_embedded(pad)) {
        // The frames of the pads in front are cut out too, so this pad cannot paint over their
        // borders.
        if (RgnHandle front = NewRgn()) {
            region_of_pads(window, pad, front);
            DiffRgn(clip, front, clip);
            DisposeRgn(front);
        }
        // The window's content rectangle limits drawing only on the screen; a printed page or a
        // recorded picture is not cut at the window's edges.
        if (printing_mode() == kNotPrinting && !IsPortPictureBeingDefined(current_port()))
            if (RgnHandle content = NewRgn()) {
                const Rect c = diagram_content_rect(window);
                RectRgn(content, &c);
                SectRgn(clip, content, clip);
                DisposeRgn(content);
            }
    }
    SetClip(clip);
    // This copy is what clip_to_pad and clip_region_to_pad intersect with. It does not follow
    // later changes in the pads' order or place until this function runs again.
    if (auto visible = reinterpret_cast<RgnHandle>(pad_of(pad).region))
        CopyRgn(clip, visible);
    DisposeRgn(clip);
    // Erasing within the pad shows its page's colour.
    if (colour_screen() && pad_current_page(pad))
        PmBackColor(SInt16(resolve_colour_index(UInt32(pad_page_colour(pad, pad_of(pad).page_position)), 0, kNoColour)));
}

// For a pad in its own window the rectangle becomes the clip as it is. For an embedded pad it is
// cut with the region that set_pad_clip stored, so that must have run before; with no region
// handle the clip stays unchanged.
void clip_to_pad(Handle pad, const Rect &r)
{
    if (!pad || !pad_is_embedded(pad)) {
        ClipRect(&r);
        return;
    }
    auto visible = reinterpret_cast<RgnHandle>(pad_of(pad).region);
    if (!visible)
        return;
    // The window has turned to another drawing: an empty clip keeps the pad from painting over it.
    if (drawing_window_model(pad_window(pad)) != pad_drawing(pad)) {
        const Rect empty{0, 0, 0, 0};
        ClipRect(&empty);
        return;
    }
    RgnHandle clip = NewRgn();
    if (!clip)
        return;
    RectRgn(clip, &r);
    SectRgn(clip, visible, clip);
    SetClip(clip);
    DisposeRgn(clip);
}

void clip_region_to_pad(Handle pad, RgnHandle region)
{
    if (!region)
        return;
    if (!pad || !pad_is_embedded(pad)) {
        SetClip(region);
        return;
    }
    auto visible = reinterpret_cast<RgnHandle>(pad_of(pad).region);
    if (!visible)
        return;
    if (drawing_window_model(pad_window(pad)) != pad_drawing(pad)) {
        const Rect empty{0, 0, 0, 0};
        ClipRect(&empty);
        return;
    }
    RgnHandle clip = NewRgn();
    if (!clip)
        return;
    // The result goes into a scratch region, so the caller's region is not altered.
    SectRgn(region, visible, clip);
    SetClip(clip);
    DisposeRgn(clip);
}

// --- Drawing and embedding ---

std::vector<Handle> embedded_window_pads(WindowPtr window)
{
    // The walk is local, so collecting the pads leaves the shared walks of next_window_pad alone,
    // and drawing can then work from a fixed list.
    std::vector<Handle> shown;
    Pad_Walk w = start_walk(window);
    for (Handle pad = walk_next(w); pad; pad = walk_next(w))
        if (pad_is_embedded(pad))
            shown.push_back(pad);
    return shown;
}

bool draw_window_pads(WindowPtr window)
{
    if (!window || g_level < 0 || g_level > 1)
        return false;
    const std::vector<Handle> shown = embedded_window_pads(window);
    if (shown.empty())
        return false;
    bool drawn = false;
    // Counts down from the back pad to the front one; three pads are drawn as 2, 1, 0. The test
    // comes before the decrement because the index is unsigned and cannot go below 0.
    for (size_t i = shown.size(); i-- > 0;) {
        Handle pad = shown[i];
        if (!pad_showing_page(pad_current_page(pad)))
            continue;
        draw_embedded_pad(pad);
        drawn = true;
    }
    return drawn;
}

void draw_embedded_pad(Handle pad)
{
    RgnHandle saved = NewRgn();
    if (!saved)
        return;
    // Saved before set_pad_clip narrows it; otherwise the next pad would be drawn within what this
    // one left.
    GetClip(saved);
    set_pad_clip(pad);
    draw_pad(pad);
    SetClip(saved);
    DisposeRgn(saved);
}

bool embed_pad(Handle pad, WindowPtr drawing_window)
{
    if (!pad || !drawing_window)
        return false;
    if (pad_is_embedded(pad))
        return true;
    Drawing_Handle drawing = drawing_window_model(drawing_window);
    // The conversion to model units and the drawing's extent work on the current drawing, so the
    // target is pushed first; each path after this must reach the pop at the end.
    if (!drawing || !push_drawing_model(drawing))
        return false;
    // Fetched before showing_window changes, since the corner is still measured in the pad's own
    // window.
    WindowPtr own = pad_own_window(pad);
    Rect r = pad_bounds(pad);
    Point top_left{r.top, r.left};
    if (own) {
        Port_Keeper keep(own);
        LocalToGlobal(&top_left);
    }
    // Only the corner is converted to model units; the size keeps its numbers, so 300 pixels
    // become 300 units.
    const SInt16 width = SInt16(r.right - r.left), height = SInt16(r.bottom - r.top);
    pad_of(pad).showing_window = reinterpret_cast<std::intptr_t>(drawing_window);
    hide_pad(pad, false);
    {
        Port_Keeper keep(drawing_window);
        // The corner goes from the own window through global to drawing window coordinates. With
        // both port origins at 0, a pad at (0, 0) in a window at global top 100, left 200 lands at
        // (60, 150) in a drawing window at top 40, left 50.
        GlobalToLocal(&top_left);
    }
    const Point model = window_to_model_point(top_left);
    pad_of(pad).rect = Rect{model.v, model.h, SInt16(model.v + height), SInt16(model.h + width)};
    update_drawing_extent();
    if (window_peek(drawing_window)->visible)
        select_window_in_layer(drawing_window);
    {
        // The scroll bars move into the drawing window, where they are drawn and clicked with
        // the pad; they go with that window when it closes (pad_h_scroll answers them no more).
        Port_Keeper keep(drawing_window);
        make_pad_scroll_bars(pad);
        place_all_page_scroll_bars(pad);
        // Table pads lying under this one are drawn again now, so that their bars stay right.
        LIST *pads = pad_list_pads(pad_list_of_view(drawing_window));
        const Rect mine = pad_window_rect(pad);
        // Runs from the list's end, so lower tables are drawn before those above them. Walks only
        // go forward, which is why the tests for window and drawing are repeated here.
        for (SInt32 p = pads ? list_last(pads) : -1; pads && p != list_end(pads); p = list_prev(p, pads)) {
            Handle other = nullptr;
            list_get(&other, p, pads);
            if (other && other != pad && pad_kind(other) == kTablePad && pad_is_embedded(other) &&
                pad_window(other) == drawing_window && pad_drawing(other) == drawing && pad_meets_rect(other, mine))
                draw_embedded_pad(other);
        }
        inval_pad(pad, false);
    }
    pop_drawing_model();
    return true;
}

bool restore_embedded_pad(Handle pad, WindowPtr drawing_window)
{
    if (!pad || !drawing_window || pad_is_embedded(pad))
        return false;
    pad_of(pad).showing_window = reinterpret_cast<std::intptr_t>(drawing_window);
    Port_Keeper keep(drawing_window);
    make_pad_scroll_bars(pad);
    Drawing_Handle drawing = pad_drawing(pad);
    // The bars can be placed only while the window shows the pad's own drawing. Otherwise they are
    // made but not placed, and the result is still true.
    if (drawing && drawing_window_model(drawing_window) == drawing && push_drawing_model(drawing)) {
        place_all_page_scroll_bars(pad);
        update_drawing_extent();
        inval_pad(pad, false);
        pop_drawing_model();
    }
    return true;
}

bool window_pads_bounds(Rect *bounds)
{
    WindowPtr window = current_drawing_window();
    if (!window || !bounds)
        return false;
    bool any = false;
    Pad_Walk w = start_walk(window);
    for (Handle pad = walk_next(w); pad; pad = walk_next(w)) {
        if (!pad_is_embedded(pad))
            continue;
        const Rect b = pad_bounds(pad);
        // The first pad sets the rectangle instead of joining it, so whatever the caller left
        // there does not count. Pads (10, 10, 50, 50) and (30, 40, 80, 90) give (10, 10, 80, 90);
        // with no embedded pad the rectangle stays untouched.
        if (!any)
            *bounds = b;
        else
            unite_rect(bounds, b);
        any = true;
    }
    return any;
}

Embedded_Pad_Drawing::Embedded_Pad_Drawing(Handle pad)
{
    if (pad && pad_is_embedded(pad))
        if (auto drawing = static_cast<Drawing_Handle>(pad_icon_ref(pad).container))
            pushed_ = push_drawing_model(drawing);
}

Embedded_Pad_Drawing::~Embedded_Pad_Drawing()
{
    // Guards that nest must end in reverse order, because each pop takes off the drawing pushed
    // last.
    if (pushed_)
        pop_drawing_model();
}
