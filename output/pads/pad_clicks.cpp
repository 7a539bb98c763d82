// Sections: helpers; presses; the pad window; showing and hiding; Edit commands and keys;
// documentation.
#include "output/pads/pad_clicks.h"

#include "diagram/geometry/coordinates.h"
#include "diagram/geometry/object_bounds.h"
#include "diagram/tools/tools.h"
#include "engine/kernel/step.h"
#include "output/graphs/graph_runs.h"
#include "output/pads/pad_embedding.h"
#include "output/pads/pad_objects.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/graph_pages.h"
#include "output/pages/page_blocks.h"
#include "output/pages/page_records.h"
#include "output/tables/table_drawing.h"
#include "output/tables/table_geometry.h"
#include "output/text/table_text.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/window_layer.h"
#include "store/containers/bitset.h"
#include "store/document/document_tree.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/time.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Tool numbers as svc_current_tool returns them; the press handlers below compare against these
// three and treat other tools as doing nothing here.
constexpr SInt16 kPointer = 9, kDelete = 17, kPaint = 19;
constexpr SInt16 kPadStrings = 1006, kPageNumberItem = 16, kDocCaptionItem = 46;
constexpr size_t kDocNameLength = 70;
constexpr SInt16 kSizeBox = 16;

// Time of the latest press on a loop page. One value serves all loop pages, and click_loop_page
// updates it on each press, whatever the tool.
UInt32 g_last_loop_click = 0;

// The clip of a pad's port while a routine works on it; given back at the end unless the pad
// (and perhaps its window) went away.
class Pad_Port {
public:
    // keep_ is initialised before the body runs, so GetClip reads the clip of the pad's window and
    // not that of the port that was current before.
    explicit Pad_Port(Handle pad) : keep_(pad_window(pad)), saved_(NewRgn())
    {
        if (saved_)
            GetClip(saved_);
        // A pad in a window of its own may draw over the whole port. An embedded pad shares its
        // window with other content, so its clip comes from set_pad_clip instead.
        if (WindowPtr w = pad_window(pad); w && !pad_is_embedded(pad))
            ClipRect(&w->portRect);
        else
            set_pad_clip(pad);
    }
    ~Pad_Port()
    {
        if (!saved_)
            return;
        // With the pad gone its port may no longer exist, so the clip is not set back, but the
        // region copy still has to be disposed of.
        if (!gone_)
            SetClip(saved_);
        DisposeRgn(saved_);
    }
    // The object owns saved_; a copy would dispose of the same region twice.
    Pad_Port(const Pad_Port &) = delete;
    Pad_Port &operator=(const Pad_Port &) = delete;
    // The pad went, and with it perhaps the window that was current before.
    void forget(WindowPtr window)
    {
        // Call this before the object goes out of scope, since the destructor reads the flag. If
        // the port to return to is the closed window itself, the window manager's port takes its
        // place, so that no dead window becomes current.
        gone_ = true;
        if (keep_.saved == window)
            keep_.saved = window_manager_port();
    }

private:
    // Declared first, so it is destroyed last: the destructor body sets the clip while the pad's
    // port is still current, and only then does the keeper go.
    Port_Keeper keep_;
    RgnHandle saved_;
    bool gone_ = false;
};

// Null for a null pad or a position that list_valid rejects, so callers can pass a stored position
// without checking it first.
Handle page_at(Handle pad, SInt32 position)
{
    Handle page = nullptr;
    if (pad && list_valid(position, pad_of(pad).pages))
        list_get(&page, position, pad_of(pad).pages);
    return page;
}

// The press in the coordinates of the current port, which the caller must already have set to the
// pad's window. The event itself keeps its global point, which window calls such as dragging and
// growing need.
Point local_point(const EventRecord *event)
{
    Point p = event->where;
    GlobalToLocal(&p);
    return p;
}

bool drawing_window_visible()
{
    WindowPtr w = current_drawing_window();
    return w && window_peek(w)->visible;
}

// Graph and table pages are activated through their seams; a loop page, or a seam that is not
// filled in, is passed over without effect.
void activate_current_page(Handle pad)
{
    Handle page = pad_current_page(pad);
    if (!page)
        return;
    if (pad_kind(pad) == kGraphPad && page_seams().activate_graph_page)
        page_seams().activate_graph_page(page, true);
    else if (pad_kind(pad) == kTablePad && page_seams().activate_table_page)
        page_seams().activate_table_page(page, true);
}

// The press goes to the page by its kind.
void click_page(Handle pad, const EventRecord *event)
{
    Handle page = pad_current_page(pad);
    switch (pad_kind(pad)) {
    case kGraphPad:
        if (page_seams().click_graph_page)
            page_seams().click_graph_page(page, event);
        break;
    case kTablePad:
        if (page_seams().click_table_page)
            page_seams().click_table_page(page, event);
        break;
    case kLoopPad: click_loop_page(page, event); break;
    default: break;
    }
}

// The delete tool let go on the forward triangle: the page goes, or with its last page the pad
// and its pad object. Answers true when the pad went.
bool delete_by_corner(Handle pad)
{
    // A graph page's user-curve converter is released first, while the page still exists to name
    // it.
    if (Handle page = pad_current_page(pad); page && pad_kind(pad) == kGraphPad)
        release_user_curve_converter(page);
    set_working_tool(kDelete);
    if (pad_has_several_pages(pad)) {
        delete_pad_page(pad);
        inval_pad(pad, false);
        return false;
    }
    // The pad handle is dead after this call, so the rest of the routine uses only the drawing
    // window, and the true answer warns the caller to leave the pad alone.
    dispose_pad(pad);
    if (drawing_window_visible()) {
        hook_adjust_diagram_menus(true);
        select_window_in_layer(current_drawing_window());
    }
    return true;
}

// A press on the page corner of a pad at least as high as the corner needs; false when the press
// lies outside both triangles. `gone` tells that the pad went.
bool click_page_corner(Handle pad, Point local, bool *gone)
{
    const Rect b = pad_window_rect(pad);
    if (b.bottom - b.top < kPadCornerMinHeight)
        return false;
    // Measured from the pad's bottom-left corner, the form page_corner_part expects: v runs from 0
    // upwards into negative numbers and h from 0 to the right.
    const Point relative{SInt16(local.v - b.bottom), SInt16(local.h - b.left)};
    const SInt16 part = page_corner_part(pad, relative);
    if (part == 0)
        return false;
    const SInt16 tool = svc_current_tool();
    // The document is marked changed only by a press that turned or deleted a page: one that did
    // nothing would have Close ask to save an unchanged document.
    if (part > 0) {
        if (tool == kPointer && pad_has_several_pages(pad)) {
            turn_page_forward(pad);
            svc_mark_changed();
        } else if (tool == kDelete && track_page_corner(pad, relative)) {
            *gone = delete_by_corner(pad);
            svc_mark_changed();
        }
    } else if (tool == kPointer && pad_has_several_pages(pad)) {
        turn_page_back(pad);
        svc_mark_changed();
    }
    // True even if the tool did nothing, for instance the pointer on a pad with one page: the
    // press is used up and does not reach the page underneath.
    return true;
}

// Drags the pad's own window; with Shift held at the press, the other floating pads of the same
// kind in the same list move by the same distance. Embedded pads have no place of their own on the
// screen and are left out.
void drag_pad(Handle pad, const EventRecord *event)
{
    WindowPtr w = pad_own_window(pad);
    if (!w || pad_is_embedded(pad))
        return;
    const bool shift = (event->modifiers & shiftKey) != 0;
    // The content region is in global coordinates, so its box before and after the drag gives the
    // distance. A left edge going from 100 to 130 gives dh = 30, and a sibling at 400 then moves
    // to 430.
    const Rect before = (*window_peek(w)->contRgn)->rgnBBox;
    drag_window_layered(w, event->where, event->modifiers, nullptr);
    if (!shift)
        return;
    const Rect after = (*window_peek(w)->contRgn)->rgnBBox;
    const SInt16 dh = SInt16(after.left - before.left), dv = SInt16(after.top - before.top);
    if (dh == 0 && dv == 0)
        return;
    LIST *pads = pad_list_pads(pad_of(pad).pad_list);
    for (SInt32 p = pads ? list_first(pads) : -1; pads && p != list_end(pads); p = list_next(p, pads)) {
        Handle other = nullptr;
        list_get(&other, p, pads);
        if (!other || other == pad || pad_kind(other) != pad_kind(pad) || pad_is_embedded(other))
            continue;
        if (WindowPtr o = pad_own_window(other)) {
            // MoveWindow takes the new global top-left of the content; the false argument keeps
            // each sibling at its depth in the window order.
            const Rect r = (*window_peek(o)->contRgn)->rgnBBox;
            MoveWindow(o, SInt16(r.left + dh), SInt16(r.top + dv), false);
        }
    }
}

// Only Option of Command, Shift, Option and Control.
bool option_alone(UInt16 modifiers) { return (modifiers & (cmdKey | shiftKey | optionKey | controlKey)) == optionKey; }

// LocalToGlobal works in the current port, so w is made current for the conversion. Both corners
// are converted, which keeps the size unchanged.
Rect global_port_rect(WindowPtr w)
{
    Port_Keeper keep(w);
    Rect r = w->portRect;
    Point tl{r.top, r.left}, br{r.bottom, r.right};
    LocalToGlobal(&tl);
    LocalToGlobal(&br);
    return Rect{tl.v, tl.h, br.v, br.h};
}

// The square holding both corner triangles. The extra pixel at the bottom and right is needed
// because a Rect leaves out its last edge, while page_corner_part accepts v = 0 and h =
// kPageCornerSize.
Rect corner_square(const Rect &b)
{
    return Rect{SInt16(b.bottom - kPageCornerSize), b.left, SInt16(b.bottom + 1), SInt16(b.left + kPageCornerSize + 1)};
}

} // namespace

// --- Presses ---

SInt16 page_corner_part(Handle pad, Point relative)
{
    // Answers 1 for the upper right triangle (forward), -1 for the lower left one (back) and 0
    // elsewhere, including on the diagonal itself and in pads too low to have a corner.
    if (!pad)
        return 0;
    const Rect b = pad_window_rect(pad);
    if (b.bottom - b.top < kPadCornerMinHeight)
        return 0;
    const SInt16 h = relative.h, v = relative.v;
    if (h < 0 || h > kPageCornerSize || v > 0 || v < -kPageCornerSize)
        return 0;
    // The diagonal from the square's top-left to its bottom-right parts the two triangles.
    const SInt16 d = SInt16(v - (h - kPageCornerSize));
    // With S as the corner size, the top-right point h = S, v = -S gives d = -S and so 1. The
    // bottom-left point h = 0, v = 0 gives d = S and so -1. The two ends of the diagonal give 0.
    return d < 0 ? SInt16(1) : d > 0 ? SInt16(-1) : SInt16(0);
}

// Tracks a press that began on the forward triangle, with the pad inverted as long as the mouse is
// over that triangle. Answers whether the button was let go there. The pad's port must be current,
// since GetMouse answers in its coordinates.
bool track_page_corner(Handle pad, Point relative)
{
    if (page_corner_part(pad, relative) <= 0)
        return false;
    const Rect b = pad_window_rect(pad);
    Rect shown = b;
    InvertRect(&shown);
    bool on = true;
    while (StillDown()) {
        Point m;
        GetMouse(&m);
        const bool inside = page_corner_part(pad, Point{SInt16(m.v - b.bottom), SInt16(m.h - b.left)}) > 0;
        // Inverting twice restores the pixels, so the rectangle is inverted only when the mouse
        // crosses the triangle's edge; `on` records whether it is inverted now, and the last step
        // undoes it if so.
        if (inside != on) {
            InvertRect(&shown);
            on = inside;
        }
    }
    if (on)
        InvertRect(&shown);
    return on;
}

// Carries out one press by window part. It needs a current page and a window, and keeps the pad's
// port and clip set throughout, which the page handlers' local coordinates depend on.
void click_pad(Handle pad, const EventRecord *event, SInt16 part)
{
    if (!pad || !event || !pad_current_page(pad) || !pad_window(pad))
        return;
    Pad_Port port(pad);
    switch (part) {
    case inContent: {
        bool gone = false;
        const Point local = local_point(event);
        // Fetched before the press is handled, because the pad can no longer be asked for its
        // window once the delete tool has disposed of it.
        WindowPtr own = pad_own_window(pad);
        // The corner lies over the page, so it is tried first and the page gets only what it turns
        // down.
        if (click_page_corner(pad, local, &gone)) {
            if (gone)
                port.forget(own);
            return;
        }
        click_page(pad, event);
        return;
    }
    case inDrag: drag_pad(pad, event); return;
    case inGrow: grow_pad(pad, event->where); return;
    case inGoAway:
        // Hiding keeps the pad and its window in existence, so the port needs no forget here.
        // Option alone hides all pads of this kind in the list.
        if (WindowPtr w = pad_own_window(pad); w && TrackGoAway(w, event->where))
            hide_pad(pad, option_alone(event->modifiers));
        return;
    case inZoomIn:
    case inZoomOut: zoom_pad(pad, event->where, part); return;
    default: return;
    }
}

// Finds the window part for click_pad. An embedded pad lies inside another window, whose frame
// parts do not concern it, so its press always counts as content; a floating pad ignores a press
// that FindWindow places in another window.
void click_pad_event(Handle pad, const EventRecord *event)
{
    if (!pad || !event)
        return;
    if (pad_is_embedded(pad)) {
        click_pad(pad, event, inContent);
        return;
    }
    WindowPtr w = nullptr;
    const SInt16 part = FindWindow(event->where, &w);
    if (w == pad_own_window(pad))
        click_pad(pad, event, part);
}

// The pointer opens the loops on a double click while the run is stopped. The paint tool colours
// the listing's text or the page, depending on where the press falls, unless the loop page is
// locked.
void click_loop_page(Handle page, const EventRecord *event)
{
    if (!page || !event)
        return;
    // The times are unsigned ticks, so the difference stays right even when the counter wraps. The
    // stamp is replaced right after the test, so each press is compared with the one just before
    // it.
    const bool double_click = event->when - g_last_loop_click <= GetDblTime();
    g_last_loop_click = event->when;
    Handle pad = page_owner(page);
    const SInt16 tool = svc_current_tool();
    if (tool == kPointer) {
        if (double_click && run_state().state == kRunStopped && page_seams().open_pad_loops)
            page_seams().open_pad_loops(pad);
        return;
    }
    if (tool != kPaint)
        return;
    set_working_tool(kPaint);
    Loop &l = loop_of(page);
    if (loop_locked(l))
        return;
    const SInt16 colour = tool_color_index(current_parts().play, kPaint);
    const Point local = local_point(event);
    const Rect listing = page_seams().loop_listing_rect ? page_seams().loop_listing_rect(page) : Rect{};
    // Without a listing seam the rectangle is empty and contains no point, so the press colours
    // the page. The slot is a reference into the page's record: assigning to it below changes the
    // page directly.
    SInt16 &slot = PtInRect(local, &listing) ? loop_text_colour(loop_of(page)) : loop_page_colour_field(loop_of(page));
    // The same colour again leaves the page as it is, so nothing is redrawn and the document is
    // not marked changed.
    if (slot == colour)
        return;
    slot = colour;
    if (pad_showing_page(page)) {
        inval_pad(pad, false);
        svc_mark_changed();
    }
}

// --- The pad window ---

void grow_pad(Handle pad, Point where)
{
    Handle page = pad_current_page(pad);
    WindowPtr w = pad_own_window(pad);
    if (!page || !w || pad_is_embedded(pad))
        return;
    // Each kind tracks its own drag; whichever one ran, resize_pad then takes over the size the
    // window really has.
    if (pad_kind(pad) == kTablePad) {
        grow_table_window(page, w, where);
    } else if (page_seams().grow_graph_window) {
        page_seams().grow_graph_window(pad, where);
    } else {
        // For GrowWindow the rectangle holds limits and not a place: top and left are the least
        // height and width, bottom and right the greatest.
        const Rect limits{kPadCornerMinHeight, 150, 2000, 2000};
        const long size = GrowWindow(w, where, &limits);
        // The result packs the height in the high word and the width in the low word, so
        // 0x012C0190 means 300 high and 400 wide. Zero means the size did not change.
        if (size != 0)
            SizeWindow(w, SInt16(size & 0xFFFF), SInt16((size >> 16) & 0xFFFF), true);
    }
    resize_pad(pad, global_port_rect(w));
}

void zoom_pad(Handle pad, Point where, SInt16 part)
{
    WindowPtr w = pad_own_window(pad);
    // TrackBox comes last in the test because it follows the mouse until release; a release
    // outside the box cancels the zoom.
    if (!w || pad_is_embedded(pad) || !TrackBox(w, where, part))
        return;
    const Rect before = (*window_peek(w)->contRgn)->rgnBBox;
    {
        Port_Keeper keep(w);
        Rect port = w->portRect;
        EraseRect(&port);
    }
    ZoomWindow(w, part, false);
    resize_pad(pad, global_port_rect(w));
    // resize_pad has just stored the new rectangle as userState. The one from before the zoom is
    // put back here, after that call, or the place to return to would be lost.
    window_peek(w)->userState = before;
    inval_pad(pad, false);
}

// Brings the window, the pad's stored rectangle and its pages to a new global rectangle. The order
// matters: the old bounds are read before the window changes, and the pages are placed only once
// the new rectangle is stored.
void resize_pad(Handle pad, Rect global)
{
    WindowPtr w = pad_own_window(pad);
    if (!pad || !w || pad_is_embedded(pad))
        return;
    Port_Keeper keep(w);
    const Rect old = pad_bounds(pad);
    const SInt16 height = SInt16(global.bottom - global.top), width = SInt16(global.right - global.left);
    // The page corner hangs from the bottom-left, so a new height moves it while a new width does
    // not. Both its old and its new square are invalidated, the old one before the rectangle is
    // replaced.
    if (height != old.bottom - old.top) {
        const Rect corner = corner_square(old);
        InvalRect(&corner);
    }
    SizeWindow(w, width, height, true);
    // The pad keeps its rectangle in window coordinates, so only the top-left is converted and the
    // size is added to it.
    Point tl{global.top, global.left};
    GlobalToLocal(&tl);
    pad_of(pad).rect = Rect{tl.v, tl.h, SInt16(tl.v + height), SInt16(tl.h + width)};
    window_peek(w)->userState = global;
    if (height != old.bottom - old.top) {
        const Rect corner = corner_square(pad_bounds(pad));
        InvalRect(&corner);
    }
    place_all_page_scroll_bars(pad);
    const Rect b = pad_bounds(pad);
    const Rect box{SInt16(b.bottom - kSizeBox), SInt16(b.right - kSizeBox), b.bottom, b.right};
    InvalRect(&box);
}

// Fits one page to the pad's size according to its kind; loop pages need nothing here.
void place_page_scroll_bars(Handle pad, SInt32 position)
{
    Handle page = page_at(pad, position);
    if (!page)
        return;
    if (pad_kind(pad) == kGraphPad) {
        // A graph page has no bars of its own: its points follow the pad's new size.
        if (pad_is_embedded(pad))
            relayout_embedded_graph_page(page);
        else
            relayout_graph_page(page);
    } else if (pad_kind(pad) == kTablePad) {
        inval_table_page(page);
    }
}

// Places the other pages first and the current one last. With no pages the walk is skipped.
void place_all_page_scroll_bars(Handle pad)
{
    if (!pad)
        return;
    LIST *pages = pad_of(pad).pages;
    const SInt32 current = pad_of(pad).page_position;
    for (SInt32 q = pages ? list_first(pages) : -1; pages && q != list_end(pages); q = list_next(q, pages))
        if (q != current)
            place_page_scroll_bars(pad, q);
    place_page_scroll_bars(pad, current);
}

// --- Showing and hiding ---

void show_pad(Handle pad, bool all)
{
    if (!pad)
        return;
    if (all) {
        LIST *pads = pad_list_pads(pad_of(pad).pad_list);
        for (SInt32 p = pads ? list_first(pads) : -1; pads && p != list_end(pads); p = list_next(p, pads)) {
            Handle other = nullptr;
            list_get(&other, p, pads);
            WindowPtr w = other ? pad_own_window(other) : nullptr;
            if (w && pad_kind(other) == pad_kind(pad) && window_peek(w)->visible)
                select_window_in_layer(w);
        }
        return;
    }
    WindowPtr w = pad_own_window(pad);
    if (!w || pad_is_embedded(pad))
        return;
    ShowWindow(w);
    if (drawing_window_visible())
        hook_adjust_diagram_menus(false);
    select_window_in_layer(w);
    activate_current_page(pad);
}

void hide_pad(Handle pad, bool all)
{
    if (all) {
        // A null pad is allowed with `all`: the list is then the drawing window's, and kind -1
        // takes in pads of every kind.
        Handle list = pad ? pad_of(pad).pad_list : pad_list_of_view(current_drawing_window());
        LIST *pads = pad_list_pads(list);
        const SInt16 kind = pad ? pad_kind(pad) : SInt16(-1);
        // The pads are gathered before any is hidden, so the list is not being walked while
        // hide_pad redraws and changes windows.
        std::vector<Handle> chosen;
        for (SInt32 p = pads ? list_first(pads) : -1; pads && p != list_end(pads); p = list_next(p, pads)) {
            Handle other = nullptr;
            list_get(&other, p, pads);
            if (other && (kind < 0 || pad_kind(other) == kind))
                chosen.push_back(other);
        }
        for (Handle other : chosen)
            hide_pad(other, false);
        return;
    }
    WindowPtr w = pad_own_window(pad);
    if (!w || !window_peek(w)->visible)
        return;
    HideWindow(w);
    if (pad_is_embedded(pad))
        return;
    // What follows concerns the pad's icon; a pad without a 'D' object in a drawing is finished
    // once its window is hidden.
    const Model_Index icon = pad_icon_ref(pad);
    auto drawing = static_cast<Drawing_Handle>(icon.container);
    Object_Handle o = drawing ? object_handle(drawing, icon.index) : nullptr;
    if (!o || (*o)->kind != 'D')
        return;
    // object_bounds takes only an index, which it looks up in the current drawing, so the icon's
    // drawing is pushed first and popped after. The animation is drawn only if that drawing's
    // window is visible; the icon is redrawn either way.
    if (WindowPtr dw = static_cast<WindowPtr>(drawing_window(drawing)); dw && window_peek(dw)->visible && push_drawing_model(drawing)) {
        {
            Port_Keeper keep(dw);
            zoom_close_animation(object_bounds(icon.index), false);
        }
        pop_drawing_model();
    }
    redraw_drawing_object(drawing, icon.index);
}

// --- Edit commands and keys ---

void clear_pad_page(Handle pad)
{
    Handle page = pad_current_page(pad);
    if (!page)
        return;
    // Clearing can redraw the page, so the clip is set as well as the port; loop pages have
    // nothing to clear.
    Pad_Port port(pad);
    if (pad_kind(pad) == kGraphPad && page_seams().clear_graph_page)
        page_seams().clear_graph_page(page);
    else if (pad_kind(pad) == kTablePad)
        clear_table_columns(page);
}

void copy_pad_page(Handle pad)
{
    Handle page = pad_current_page(pad);
    if (!page)
        return;
    // Copying keeps just the port and leaves the clip untouched, unlike clearing and selecting.
    Port_Keeper keep(pad_window(pad));
    if (pad_kind(pad) == kGraphPad && page_seams().copy_graph_page)
        page_seams().copy_graph_page(page);
    else if (pad_kind(pad) == kTablePad)
        copy_table_text(page);
}

void select_all_pad_page(Handle pad)
{
    Handle page = pad_current_page(pad);
    if (!page)
        return;
    Pad_Port port(pad);
    if (pad_kind(pad) == kGraphPad && page_seams().select_all_graph_page)
        page_seams().select_all_graph_page(page);
    else if (pad_kind(pad) == kTablePad && page_seams().select_all_table_columns)
        page_seams().select_all_table_columns(page);
}

// False tells the caller that the key was not used. Graph and loop pages never take keys here.
bool pad_key_down(Handle pad, UInt8 key, UInt16 modifiers)
{
    Handle page = pad_current_page(pad);
    if (!page || pad_kind(pad) != kTablePad || !page_seams().table_scroll_key)
        return false;
    Pad_Port port(pad);
    return page_seams().table_scroll_key(page, key, modifiers);
}

// Answers 1 when something is selected, 0 when the page could have a selection but has none, and
// -1 when the question does not apply. A graph page without a selected curve gives 0 in an
// embedded pad and -1 in a window of its own.
SInt16 pad_page_selection(Handle pad)
{
    Handle page = pad_current_page(pad);
    if (!page)
        return -1;
    if (pad_kind(pad) == kGraphPad) {
        Graph_Type &g = graph_of(page);
        for (SInt16 i = 0; i < g.curve_count && g.curves; ++i)
            if (curve_selected(graph_curve(g, i)))
                return 1;
        return pad_is_embedded(pad) ? SInt16(0) : SInt16(-1);
    }
    if (pad_kind(pad) == kTablePad) {
        Table_Type &t = table_of(page);
        // Time column, rows and columns are separate selections in a table, and any one of them is
        // enough; the columns are searched only if the first two are empty.
        bool any = table_time_selected(t) != 0 || !bitset_is_empty(table_selected_rows(t));
        for (SInt16 i = 0; !any && i < t.column_count && t.columns; ++i)
            any = column_selected(table_column(t, i)) != 0;
        return any ? SInt16(1) : SInt16(0);
    }
    return -1;
}

// A graph page needs at least one curve, while a table page counts even without columns.
bool pad_page_selectable(Handle pad)
{
    Handle page = pad_current_page(pad);
    if (!page)
        return false;
    if (pad_kind(pad) == kGraphPad)
        return graph_curve_count(graph_of(page)) > 0;
    return pad_kind(pad) == kTablePad;
}

// --- Documentation ---

bool page_doc_text(Handle pad, Handle **text, SInt16 **length, std::string *caption)
{
    Handle page = pad_current_page(pad);
    const Model_Index icon = pad_icon_ref(pad);
    auto drawing = static_cast<Drawing_Handle>(icon.container);
    Object_Handle o = drawing ? object_handle(drawing, icon.index) : nullptr;
    if (!page || !o || (*o)->kind != 'D' || (pad_kind(pad) != kGraphPad && pad_kind(pad) != kTablePad))
        return false;
    std::string name = pad_icon_name(*o);
    // The name is cut to 70 bytes before the page number is added, so a long name never costs the
    // number.
    if (name.size() > kDocNameLength)
        name.resize(kDocNameLength);
    if (pad_has_several_pages(pad)) {
        char number[64];
        // pad_page_number counts from 0 and the reader from 1. The format comes from the string
        // list, and snprintf cuts the result to the buffer.
        std::snprintf(number, sizeof number, list_text(kPadStrings, kPageNumberItem).c_str(), pad_page_number(pad) + 1);
        name += " :";
        name += number;
    }
    for (char &c : name)
        if (c == '\r' || c == '\n')
            c = ' ';
    std::string title;
    if (pad_kind(pad) == kGraphPad) {
        Graph_Type &g = graph_of(page);
        title = block_text(graph_title(g));
        if (text)
            *text = &graph_doc_text(g);
        if (length)
            *length = &graph_doc_length(g);
    } else {
        Table_Type &t = table_of(page);
        title = block_text(table_title(t));
        if (text)
            *text = &table_doc_text(t);
        if (length)
            *length = &table_doc_length(t);
    }
    if (caption) {
        const std::string format = list_text(kPadStrings, kDocCaptionItem);
        std::string out;
        size_t used = 0;
        for (size_t i = 0; i < format.size(); ++i) {
            if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
                // The first %s takes the name and any later one the title: "%s (%s)" with name Pad
                // and title Growth gives "Pad (Growth)". Other characters, a lone % included, are
                // copied as they are, and %s inside the name or title is not expanded.
                out += used++ == 0 ? name : title;
                ++i;
            } else {
                out += format[i];
            }
        }
        *caption = out;
    }
    return true;
}
