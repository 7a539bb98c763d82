// The generic window layer: the window record, its scroll bars and the handler messages.
//
// Sections: the record and the handler; making and disposing; placing; activation and update;
// mouse work; scroll bars and scrolling.
#include "shell/windows/generic_window.h"

#include "shell/program/app_main.h"
#include "shell/windows/drawing_window.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/program/shell_utilities.h"
#include "shell/windows/window_layer.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "toolbox/memory.h"

#include <algorithm>

namespace {

constexpr SInt16 kFirstHandlerKind = 9;
constexpr SInt16 kLastHandlerKind = 13;
// Highlight state 255 is the Control Manager's code for an inactive control.
constexpr SInt16 kInactiveBar = 255;
constexpr SInt16 kEquationViewMode = 2;
constexpr SInt16 kSequenceViewMode = 6;

// --- The record and the handler ---

bool handler_kind(SInt16 kind) { return kind >= kFirstHandlerKind && kind <= kLastHandlerKind; }

// A window without a record gets no message and the answer is 0, so callers can send without
// checking first. Answers that matter come back through the argument, not through the long.
long send(WindowPtr window, SInt16 message, void *argument)
{
    if (!window_has_handler(window))
        return 0;
    return drawing_window_handler(window, message, argument);
}

// The clip that keeps the free bands above the vertical bar and left of the horizontal one.
void draw_grow_icon(WindowPtr window, const Window_Record &rec)
{
    // ClipRect replaces the port's clip, so the old one is kept in a region and put back. Without
    // memory for that region nothing is drawn.
    RgnHandle kept = NewRgn();
    if (!kept)
        return;
    GetClip(kept);
    Rect clip = window->portRect;
    clip.top = std::max(clip.top, rec.v_bar_top);
    clip.left = std::max(clip.left, rec.h_bar_left);
    ClipRect(&clip);
    PenNormal();
    BackColor(whiteColor);
    DrawGrowIcon(window);
    SetClip(kept);
    DisposeRgn(kept);
}

// Where each bar stands in a port (local).
Rect h_bar_rect(const Rect &port, SInt16 left)
{
    // A port of 300 high and 400 wide with left 50 gives top 285, left 49, bottom 301, right 386:
    // 16 pixels high, one pixel over the port's edge, and stopping short of the grow box.
    return Rect{SInt16(port.bottom - 15), SInt16(left - 1), SInt16(port.bottom + 1), SInt16(port.right - 14)};
}

Rect v_bar_rect(const Rect &port, SInt16 top)
{
    // The same port with top 20 gives top 19, left 385, bottom 286, right 401.
    return Rect{SInt16(top - 1), SInt16(port.right - 15), SInt16(port.bottom - 14), SInt16(port.right + 1)};
}

// Moves and sizes a bar without drawing it; it stays shown only while the window is active.
void place_bar(ControlHandle bar, const Rect &r, bool active)
{
    if (!bar)
        return;
    (*bar)->contrlVis = 0;
    // MoveControl and SizeControl redraw a visible control, which is why the visible byte is
    // cleared first.
    MoveControl(bar, r.left, r.top);
    SizeControl(bar, SInt16(r.right - r.left), SInt16(r.bottom - r.top));
    if (active)
        (*bar)->contrlVis = 255;
}

// Brings the content into line with a bar whose value has already changed: old_value is the value
// before, the new one is read from the control. A positive delta moves the pixels down or right.
void scroll_content(WindowPtr window, ControlHandle bar, SInt16 old_value)
{
    Window_Record *rec = window_record_of(window);
    if (!rec || !bar)
        return;
    const SInt16 value = GetCtlValue(bar);
    const bool vertical = bar == rec->v_bar;
    SInt32 delta = SInt32(old_value) - value;
    if (delta == 0)
        return;
    // In this mode a vertical unit is two pixels and a horizontal one is one. Elsewhere the unit
    // is scale_num / scale_den pixels, multiplied first to keep the fraction: from 10 to 15 at 3/2
    // gives -5 * 3 / 2 = -7. A zero denominator leaves the delta unscaled.
    if (svc_view_mode() == kEquationViewMode) {
        if (vertical)
            delta *= 2;
    } else if (rec->scroll.scale_den != 0) {
        delta = delta * rec->scroll.scale_num / rec->scroll.scale_den;
    }
    // Stored before the messages below, and kept even when no region can be allocated for the
    // drawing.
    if (vertical)
        rec->scroll.v_value = value;
    else
        rec->scroll.h_value = value;
    Port_Keeper keep;
    SetPort(window);
    RgnHandle uncovered = NewRgn();
    if (!uncovered)
        return;
    // ScrollRect takes 16-bit distances. A delta of 40000 becomes 32767 here; a bare cast would
    // turn it into -25536 and reverse the direction.
    const SInt16 d = SInt16(std::clamp<SInt32>(delta, -32767, 32767));
    // The pixels move; only the band they uncover is drawn again.
    ScrollRect(&rec->scroll.content, vertical ? 0 : d, vertical ? d : 0, uncovered);
    // Sent before the draw message, so that the handler already has the new values when it paints.
    send(window, kMessageScrolled, &rec->scroll);
    EraseRgn(uncovered);
    InvalRgn(uncovered);
    // BeginUpdate narrows the visible region to the update region, so the handler can draw its
    // whole content while just the invalid part reaches the screen.
    BeginUpdate(window);
    send(window, kMessageDraw, nullptr);
    EndUpdate(window);
    DisposeRgn(uncovered);
}

} // namespace

// --- The record ---

Window_Record *window_record_of(WindowPtr window)
{
    // The reference constant is read as a record only for a window of kinds 9 to 13, since other
    // windows may keep something else there. The answer is also null once dispose_window has
    // cleared the constant.
    if (!is_window(window) || !handler_kind(GetWindowKind(window)))
        return nullptr;
    return reinterpret_cast<Window_Record *>(GetWRefCon(window));
}

void *window_record(WindowPtr window)
{
    Window_Record *rec = window_record_of(window);
    return rec ? rec->kind_record : nullptr;
}

SInt16 window_kind(WindowPtr window)
{
    Window_Record *rec = window_record_of(window);
    return rec ? rec->kind : SInt16(-1);
}

void set_window_kind(WindowPtr window, SInt16 kind)
{
    Window_Record *rec = window_record_of(window);
    // A kind outside 9 to 13 is refused: with it window_record_of would no longer find the record.
    // The kind is written in both places to keep them equal.
    if (!rec || !handler_kind(kind))
        return;
    rec->kind = kind;
    SetWindowKind(window, kind);
}

Rect window_port_rect(WindowPtr window)
{
    if (!is_window(window))
        return Rect{-1, -1, -1, -1};
    return window->portRect;
}

bool window_has_handler(WindowPtr window) { return window_record_of(window) != nullptr; }

// --- Making and disposing ---

WindowPtr create_window(const Window_Template &tmpl, void *kind_record)
{
    // Checked before anything is allocated, so a refusal leaves nothing to undo. The template's
    // default kind, 8, is refused too: the caller has to set one.
    if (!handler_kind(tmpl.kind))
        return nullptr;
    // The cleared block is the starting state: not active, not visible, no bars and scroll values
    // of zero. The layout calls below depend on the null bar handles until the bars are made.
    auto *rec = reinterpret_cast<Window_Record *>(NewPtrClear(Size(sizeof(Window_Record))));
    if (!rec)
        return nullptr;
    rec->kind = tmpl.kind;
    rec->bars_shown = 1;
    rec->v_bar_top = tmpl.v_bar_top;
    rec->h_bar_left = tmpl.h_bar_left;
    rec->kind_record = kind_record;
    WindowPtr window = new_layered_window_from_resource(tmpl.wind_id, nullptr, nullptr, tmpl.is_document);
    if (!window) {
        // The record is freed here, but kind_record is not: after a null answer it is still the
        // caller's.
        DisposePtr(reinterpret_cast<Ptr>(rec));
        return nullptr;
    }
    if (window_peek(window)->visible)
        HideWindow(window); // shown below, once it is whole
    // The record and the kind must both be in place before the first message, because send finds
    // the record through them.
    SetWRefCon(window, reinterpret_cast<long>(rec));
    SetWindowKind(window, tmpl.kind);
    rec->drag_bounds = drag_rect();
    send(window, kMessageCreated, &rec->drag_bounds);
    rec->size_limits = window_size_limits();
    send(window, kMessageSizeLimits, &rec->size_limits);
    if (tmpl.frame) {
        // The outer rectangle: the content is what is left inside the window's own frame.
        const Rect outer = window_structure_rect(window), inner = window_content_rect(window);
        // With a 20-pixel title bar and 1-pixel edges, a frame of top 40, left 10, bottom 340,
        // right 410 gives a content of 60, 11, 339, 409. A frame too small to leave any content is
        // ignored and the window keeps its template's place.
        Rect content = *tmpl.frame;
        content.top = SInt16(content.top + (inner.top - outer.top));
        content.left = SInt16(content.left + (inner.left - outer.left));
        content.bottom = SInt16(content.bottom - (outer.bottom - inner.bottom));
        content.right = SInt16(content.right - (outer.right - inner.right));
        if (content.bottom > content.top && content.right > content.left)
            move_and_size_window(window, content);
    }
    const Rect port = window->portRect;
    const unsigned char no_title[1] = {0};
    if (tmpl.h_bar) {
        Rect r = h_bar_rect(port, tmpl.h_bar_left);
        r.left = tmpl.h_bar_left;
        // The range 0 to 1 is provisional; update_scroll_bars below sets the real one. The bar
        // code goes into the control's reference constant.
        rec->h_bar = NewControl(window, &r, no_title, tmpl.visible, 0, 0, 1, scrollBarProc, kHorizontalBar);
    }
    if (tmpl.v_bar) {
        Rect r = v_bar_rect(port, tmpl.v_bar_top);
        r.top = tmpl.v_bar_top;
        rec->v_bar = NewControl(window, &r, no_title, tmpl.visible, 0, 0, 1, scrollBarProc, kVerticalBar);
    }
    update_scroll_bars(window);
    if (tmpl.title)
        SetWTitle(window, tmpl.title);
    // The flag stays 0 until here, so the resize for the frame above invalidated nothing.
    rec->visible = tmpl.visible ? 1 : 0;
    if (tmpl.visible)
        ShowWindow(window);
    return window;
}

// The bars go while their window still exists, and the reference constant is cleared before the
// record is freed, so that a later lookup finds null and not released memory. A window without a
// record is still disposed. The kind's own record is not freed here.
void dispose_window(WindowPtr window)
{
    Window_Record *rec = window_record_of(window);
    if (rec) {
        if (rec->v_bar)
            DisposeControl(rec->v_bar);
        if (rec->h_bar)
            DisposeControl(rec->h_bar);
        SetWRefCon(window, 0);
        DisposePtr(reinterpret_cast<Ptr>(rec));
    }
    if (is_window(window))
        DisposeWindow(window);
}

// --- Placing ---

void show_and_select_window(WindowPtr window)
{
    Window_Record *rec = window_record_of(window);
    if (!rec)
        return;
    // The record's flag decides, not the window's own state. close_window clears it when it hides
    // a window, so the next call here shows the window again.
    if (!rec->visible) {
        ShowWindow(window);
        rec->visible = 1;
    }
    select_window_in_layer(window);
}

void move_and_size_window(WindowPtr window, const Rect &content)
{
    if (!is_window(window))
        return;
    MoveWindow(window, content.left, content.top, false);
    resize_window(window, Point{SInt16(content.bottom - content.top), SInt16(content.right - content.left)});
}

// Asks the handler about the size, applies it, invalidates what the change exposed and then sets
// the bars from the new port. The order matters, since the bars' places are derived from the
// resized port.
void resize_window(WindowPtr window, Point size)
{
    if (!is_window(window))
        return;
    Window_Record *rec = window_record_of(window);
    // The handler may change the size in place; what it leaves there is what SizeWindow gets.
    send(window, kMessageResized, &size);
    const Rect old_port = window->portRect;
    SizeWindow(window, size.h, size.v, true);
    if (rec && rec->visible) {
        const Rect new_port = window->portRect;
        Rect a = old_port, b = new_port, shared;
        // The strips of the bars are cut from both ports, so the old and the new strips are drawn
        // again. From 200 wide to 300 wide at a height of 100, the shared part is 185 by 84, and
        // the rest of the new port is invalidated.
        a.right = SInt16(a.right - 15);
        a.bottom = SInt16(a.bottom - 16);
        b.right = SInt16(b.right - 15);
        b.bottom = SInt16(b.bottom - 16);
        SectRect(&a, &b, &shared);
        RgnHandle fresh = NewRgn(), kept = NewRgn();
        // Without memory for both regions the window is still resized, but this extra invalidation
        // is left out.
        if (fresh && kept) {
            Port_Keeper keep;
            SetPort(window);
            RectRgn(fresh, &new_port);
            RectRgn(kept, &shared);
            DiffRgn(fresh, kept, fresh);
            InvalRgn(fresh);
        }
        if (fresh)
            DisposeRgn(fresh);
        if (kept)
            DisposeRgn(kept);
    }
    position_window_scroll_bars(window);
}

void set_window_title(WindowPtr window, ConstStringPtr title)
{
    if (is_window(window) && title)
        SetWTitle(window, title);
}

// --- Activation and update ---

void activate_window(WindowPtr window, bool active)
{
    if (!is_program_window(window))
        return;
    Window_Record *rec = window_record_of(window);
    if (!rec)
        return;
    // The layer and the window manager may both report one change; it is carried out once. An
    // update while a dialog stood in front hides the bars of a window that no modal bracket
    // deactivated (a dialog opened from a definition dialog): its activation shows them again.
    if ((rec->active != 0) == active) {
        if (active && rec->bars_shown) {
            Port_Keeper keep;
            SetPort(window);
            ShowControl(rec->v_bar);
            ShowControl(rec->h_bar);
        }
        return;
    }
    Port_Keeper keep;
    SetPort(window);
    // Set before the calls below, so that a repeated report arriving during them takes the early
    // return above.
    rec->active = active ? 1 : 0;
    if (rec->bars_shown)
        draw_grow_icon(window, *rec);
    if (active) {
        send(window, kMessageActivate, nullptr);
        ShowControl(rec->v_bar);
        ShowControl(rec->h_bar);
    } else {
        send(window, kMessageDeactivate, nullptr);
        HideControl(rec->v_bar);
        HideControl(rec->h_bar);
    }
}

// Erases, draws the grow icon and the bars, and then lets the handler draw, so the kind's content
// goes on top of a blank port. The handler gets one message before the update begins and one
// inside it.
void update_window(WindowPtr window)
{
    if (!is_program_window(window))
        return;
    Window_Record *rec = window_record_of(window);
    if (!rec) {
        // The empty pair clears the update region. Without it the Window Manager would go on
        // reporting an update for this window.
        BeginUpdate(window);
        EndUpdate(window);
        return;
    }
    Port_Keeper keep;
    SetPort(window);
    const Rect port = window->portRect;
    ClipRect(&port);
    send(window, kMessageBeforeUpdate, nullptr);
    const bool in_front = window == front_document_window();
    if (!in_front && rec->bars_shown) {
        // Hidden before the update begins, so that what they covered is part of this update.
        HideControl(rec->v_bar);
        HideControl(rec->h_bar);
    }
    BeginUpdate(window);
    // With the bars off, the area outside the scrolling content is not erased here; painting it is
    // up to the handler.
    if (rec->bars_shown)
        EraseRect(&port);
    else
        EraseRect(&rec->scroll.content);
    if (rec->bars_shown) {
        draw_grow_icon(window, *rec);
        ClipRect(&port);
        for (ControlHandle bar : {rec->v_bar, rec->h_bar}) {
            if (!bar)
                continue;
            Draw1Control(bar);
            // The bars of a window behind were hidden above and draw nothing, so a plain frame
            // marks their places.
            if (!in_front) {
                Rect r = (*bar)->contrlRect;
                PenNormal();
                FrameRect(&r);
            }
        }
    }
    send(window, kMessageDraw, nullptr);
    EndUpdate(window);
}

// --- Mouse work ---

void drag_window(WindowPtr window, Point where, UInt16 modifiers)
{
    Window_Record *rec = window_record_of(window);
    if (!rec)
        return;
    drag_window_layered(window, where, modifiers, &rec->drag_bounds);
}

void grow_window(WindowPtr window, Point where)
{
    Window_Record *rec = window_record_of(window);
    if (!rec)
        return;
    // GrowWindow answers the height in the high word and the width in the low word, or 0 for no
    // change: 0x00C80140 is 200 high and 320 wide.
    const long size = GrowWindow(window, where, &rec->size_limits);
    if (!size)
        return;
    const Rect least = window_size_limits();
    // The general minimum applies even when the handler has put smaller limits into the record.
    Point grown{SInt16(std::max<SInt16>(SInt16(size >> 16), least.top)),
                SInt16(std::max<SInt16>(SInt16(size & 0xFFFF), least.left))};
    const Rect port = window->portRect;
    // If the result equals the present size, the window is first made one pixel taller, so that
    // the SizeWindow in resize_window is a real change.
    if (grown.v == port.bottom - port.top && grown.h == port.right - port.left)
        SizeWindow(window, grown.h, SInt16(grown.v + 1), false);
    resize_window(window, grown);
}

void zoom_window(WindowPtr window, Point where, SInt16 part)
{
    if (!is_window(window) || !TrackBox(window, where, part))
        return;
    Port_Keeper keep;
    SetPort(window);
    send(window, kMessageBeforeUpdate, nullptr);
    Rect port = window->portRect;
    // Erased before ZoomWindow, while the port still has its old size.
    EraseRect(&port);
    ZoomWindow(window, part, false);
    if (window_has_handler(window)) {
        port = window->portRect;
        SizeWindow(window, SInt16(port.right - port.left), SInt16(port.bottom - port.top), true);
        // The new size is already applied, so the handler is told without a size it could change.
        send(window, kMessageResized, nullptr);
    }
    SetPort(window);
    port = window->portRect;
    InvalRect(&port);
    position_window_scroll_bars(window);
}

void click_close_box(WindowPtr window, Point where)
{
    if (is_window(window) && TrackGoAway(window, where))
        close_window(window);
}

// Desk accessories are closed by the system. For other windows the handler decides: dispose, hide
// or keep, with keep standing if it gives no answer. In the sequence view mode the detached pads
// check can stop the close before the handler is asked.
void close_window(WindowPtr window)
{
    if (!is_window(window))
        return;
    if (is_desk_accessory_window(window)) {
        // The window kind of a desk accessory is its driver reference number, which is what
        // CloseDeskAcc takes.
        CloseDeskAcc(GetWindowKind(window));
        return;
    }
    Window_Record *rec = window_record_of(window);
    if (!rec)
        return;
    if (svc_view_mode() == kSequenceViewMode && !hook_check_detached_pads())
        return;
    SInt16 answer = kCloseKeep;
    send(window, kMessageClose, &answer);
    // The handler may get rid of the window while it answers, so the hide branch first makes sure
    // that the same record is still attached.
    if (answer == kCloseDispose) {
        dispose_drawing_window(window);
    } else if (answer == kCloseHide && window_record_of(window) == rec) {
        if (rec->active)
            activate_window(window, false);
        // Both flags are cleared here as well, because activate_window does nothing for a window
        // that is_program_window turns down.
        rec->visible = 0;
        rec->active = 0;
        HideWindow(window);
    }
}

void click_window_content(WindowPtr window, const EventRecord &event)
{
    Window_Record *rec = window_record_of(window);
    if (!rec)
        return;
    Port_Keeper keep;
    SetPort(window);
    Point local = event.where;
    GlobalToLocal(&local);
    ControlHandle bar = nullptr;
    SInt16 part = FindControl(local, window, &bar);
    // Any control other than the two bars counts as content. The handler then gets the original
    // event, whose point is still in global coordinates.
    if (bar != rec->v_bar && bar != rec->h_bar)
        part = 0;
    if (part == 0 || !bar) {
        send(window, kMessageClick, const_cast<EventRecord *>(&event));
        return;
    }
    if (part == inThumb) {
        // TrackControl changes the value when the thumb is released, so the old value must be read
        // before it.
        const SInt16 old_value = GetCtlValue(bar);
        TrackControl(bar, local, nullptr);
        scroll_content(window, bar, old_value);
        update_scroll_bars(window);
    } else if (part >= inUpButton && part <= inPageDown) {
        // TrackControl calls scroll2 again and again while the button is held. Each call scrolls
        // the content itself, so no scroll_content is needed afterwards.
        TrackControl(bar, local, scroll2);
        update_scroll_bars(window);
    }
}

void idle_window(WindowPtr window) { send(window, kMessageIdle, nullptr); }

// --- Scroll bars and scrolling ---

void position_window_scroll_bars(WindowPtr window)
{
    Window_Record *rec = window_record_of(window);
    // Nothing happens while the bars are off, so show_scroll_bars has to set bars_shown before it
    // calls this.
    if (!rec || !rec->bars_shown)
        return;
    const Rect port = window->portRect;
    place_bar(rec->v_bar, v_bar_rect(port, rec->v_bar_top), rec->active);
    place_bar(rec->h_bar, h_bar_rect(port, rec->h_bar_left), rec->active);
    update_scroll_bars(window);
}

void update_scroll_bars(WindowPtr window)
{
    Window_Record *rec = window_record_of(window);
    if (!rec)
        return;
    // The handler fills the scroll state first; the table below copies from it and must be built
    // afterwards.
    send(window, kMessageScrollSteps, &rec->scroll);
    const struct {
        ControlHandle bar;
        SInt16 max, value;
    } bars[2] = {{rec->v_bar, rec->scroll.v_max, rec->scroll.v_value}, {rec->h_bar, rec->scroll.h_max, rec->scroll.h_value}};
    for (const auto &b : bars) {
        if (!b.bar)
            continue;
        // With nothing to scroll the bar goes inactive. FindControl does not report inactive
        // controls, so a click there reaches the handler as a content click.
        HiliteControl(b.bar, b.max == 0 ? kInactiveBar : 0);
        // The maximum goes first because SetCtlValue limits the value to the range: with an old
        // maximum of 10, a value of 40 set first would end as 10.
        SetCtlMax(b.bar, b.max);
        SetCtlValue(b.bar, b.value);
    }
}

void show_scroll_bars(WindowPtr window, bool show)
{
    Window_Record *rec = window_record_of(window);
    if (!rec)
        return;
    Port_Keeper keep;
    SetPort(window);
    if (show) {
        if (rec->bars_shown)
            return;
        rec->bars_shown = 1;
        position_window_scroll_bars(window);
        ShowControl(rec->v_bar);
        ShowControl(rec->h_bar);
        return;
    }
    for (ControlHandle bar : {rec->v_bar, rec->h_bar}) {
        if (!bar)
            continue;
        HideControl(bar);
        Rect r = (*bar)->contrlRect;
        // HideControl has added the bar's area to the update region. With the top strip hidden the
        // area is erased at once and taken out again; otherwise the next update redraws it.
        if (top_strip_hidden()) {
            EraseRect(&r);
            ValidRect(&r);
        } else {
            InvalRect(&r);
        }
    }
    rec->bars_shown = 0;
}

bool scroll_bars_shown(WindowPtr window)
{
    Window_Record *rec = window_record_of(window);
    return rec && rec->bars_shown;
}

void scroll_window(WindowPtr window, SInt16 bar_code, SInt16 part)
{
    Window_Record *rec = window_record_of(window);
    if (!rec)
        return;
    ControlHandle bar = bar_code == kHorizontalBar ? rec->h_bar : bar_code == kVerticalBar ? rec->v_bar : nullptr;
    if (!bar)
        return;
    scroll2(bar, part);
    update_scroll_bars(window);
}

// An action procedure gets just the control and the part, so the window is found through the
// control's owner. TrackControl passes part 0 while the mouse is outside the pressed part; the
// step is then 0 and nothing moves.
void scroll2(ControlHandle control, SInt16 part)
{
    if (!control)
        return;
    WindowPtr window = (*control)->contrlOwner;
    Window_Record *rec = window_record_of(window);
    if (!rec)
        return;
    const bool vertical = control == rec->v_bar;
    const SInt16 line = vertical ? rec->scroll.v_line : rec->scroll.h_line;
    const SInt16 page = vertical ? rec->scroll.v_page : rec->scroll.h_page;
    const SInt16 value = GetCtlValue(control);
    const bool above_min = value > GetCtlMin(control), below_max = value < GetCtlMax(control);
    SInt32 step = 0;
    switch (part) {
    case inUpButton: step = above_min ? -line : 0; break;
    case inDownButton: step = below_max ? line : 0; break;
    // A page step keeps one line in view: a page of 200 and a line of 16 move by 184.
    case inPageUp: step = above_min ? line - page : 0; break;
    case inPageDown: step = below_max ? page - line : 0; break;
    default: break;
    }
    if (step == 0)
        return;
    // SetCtlValue also limits the value to the bar's range. From 10 with a step of -16 and a
    // minimum of 0 the bar ends at 0, and scroll_content, which reads the value back, scrolls by
    // 10 and not 16.
    SetCtlValue(control, SInt16(std::clamp<SInt32>(value + step, -32768, 32767)));
    scroll_content(window, control, value);
}
