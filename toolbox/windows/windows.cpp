// The window list, its regions and frames, update and activate events, and mouse tracking.
//
// Sections: --- State and helpers --- --- Frames --- --- Layout and exposure ---
// --- Activation and events --- --- Making and disposing --- --- Order and visibility ---
// --- Place and size --- --- Tracking --- --- Updating --- --- Titles and the list ---
#include "toolbox/windows/windows.h"
#include "toolbox/windows/held_updates.h"

#include <cstring>
#include <new>
#include <vector>

#include "toolbox/backend/backend.h"
#include "toolbox/controls/controls.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"
#include "toolbox/time.h"
#include "toolbox/windows/layer_text.h"

// --- State and helpers ---
namespace {

// A region that frees itself.
struct Temp_Rgn {
    RgnHandle h;
    Temp_Rgn() : h(NewRgn()) {}
    ~Temp_Rgn() { DisposeRgn(h); }
    // Two copies would dispose the same handle twice, so copying is ruled out.
    Temp_Rgn(const Temp_Rgn &) = delete;
    Temp_Rgn &operator=(const Temp_Rgn &) = delete;
    operator RgnHandle() const { return h; }
};

bool started = false;
// The port that frames, outlines and the desktop are drawn in. Its bounds start at (0, 0), so its
// local coordinates are the global ones. Between calls its clip is the whole screen; code that
// narrows the clip must widen it again, because recompute_layout erases through it without setting
// one.
GrafPort wm_port;
PixMapHandle screen_pixmap = nullptr;
// The screen below the menu bar, in global coordinates. Visible content, frames and the desktop
// are cut to it, which keeps them off the menu bar.
RgnHandle gray_rgn = nullptr;
RgnHandle shown_desktop = nullptr; // desktop last painted
WindowPeek window_list = nullptr;
WindowPeek current_active = nullptr; // the window whose activation was last reported
// At most one deactivation and one activation wait here until the event code takes them through
// hook_pending_activate. CloseWindow clears whichever names the window it removes, since the event
// would read a record that may be freed.
WindowPeek pending_deactivate = nullptr;
WindowPeek pending_activate = nullptr;
UInt32 next_window_id = 1;

const RGBColor desktop_colour = {0x8080, 0x8080, 0x8080};

// Looks the pointer up in the window list without reading through it, so a null pointer or one to
// a window already closed makes the public calls do nothing.
bool valid(WindowPtr w) { return w && is_window(w); }

Rect rect_of(SInt16 top, SInt16 left, SInt16 bottom, SInt16 right) { return Rect{top, left, bottom, right}; }

// The port's rectangle in global coordinates.
Rect content_rect_of(WindowPeek w)
{
    Rect r = w->port.portRect;
    // Global is local minus the bounds' top-left. A window placed at h = 100 has bounds.left =
    // -100, so a portRect.left of 0 becomes 0 - (-100) = 100.
    OffsetRect(&r, SInt16(-w->port.portBits.bounds.left), SInt16(-w->port.portBits.bounds.top));
    return r;
}

// Local coordinates of a window's port from global ones: local = global + bounds' top-left.
void global_rgn_to_local(WindowPeek w, RgnHandle rgn)
{
    OffsetRgn(rgn, w->port.portBits.bounds.left, w->port.portBits.bounds.top);
}
void local_rgn_to_global(WindowPeek w, RgnHandle rgn)
{
    OffsetRgn(rgn, SInt16(-w->port.portBits.bounds.left), SInt16(-w->port.portBits.bounds.top));
}

// The window a port belongs to, when it is a window in the list.
WindowPeek window_of_port(GrafPtr port)
{
    for (WindowPeek w = window_list; w; w = w->nextWindow)
        if (&w->port == port)
            return w;
    return nullptr;
}

void bind_screen_pixmap()
{
    // The base address points into the frame image's own pixel storage, so this must run again
    // whenever that storage is replaced, before the ports copy the address from here.
    Frame_Image &f = frame_image();
    PixMap &pm = **screen_pixmap;
    pm.baseAddr = reinterpret_cast<Ptr>(f.pixels.data());
    // Four bytes a pixel: a frame 640 wide has rows of 2560 bytes. The flag bit is added to mark a
    // pixel map rather than a plain bitmap, so it must be masked off before the value is used as a
    // length.
    pm.rowBytes = SInt32(f.width * 4) | kPixMapFlag;
    pm.bounds = rect_of(0, 0, SInt16(f.height), SInt16(f.width));
    pm.pixelType = 16;
    pm.pixelSize = 32;
    pm.cmpCount = 3;
    pm.cmpSize = 8;
}

// After the frame image moved or changed size, every port over it follows. Each port has its own
// pixel-map head over the frame's pixels, since moving a port moves its head's bounds.
void rebind_port(GrafPort &port)
{
    const PixMap &screen = **screen_pixmap;
    PixMap &pm = **port.portPixMap;
    pm.baseAddr = screen.baseAddr;
    pm.rowBytes = screen.rowBytes;
    // The top-left holds the window's position and is kept; the far edges follow the new screen
    // size. With bounds.top = -60 and a screen 480 high, the bottom becomes 420, which is the
    // screen's last row in that port's coordinates.
    pm.bounds.bottom = SInt16(pm.bounds.top + screen.bounds.bottom);
    pm.bounds.right = SInt16(pm.bounds.left + screen.bounds.right);
    port.portBits.baseAddr = pm.baseAddr;
    port.portBits.rowBytes = pm.rowBytes;
    port.portBits.bounds = pm.bounds;
}

// A pixel-map head over the frame's pixels, not owning them.
PixMapHandle new_screen_head()
{
    PixMapHandle pm = NewPixMap();
    if (pm)
        **pm = **screen_pixmap;
    return pm;
}

void dispose_screen_head(PixMapHandle pm)
{
    if (!pm)
        return;
    (**pm).baseAddr = nullptr; // the pixels are the frame's
    DisposePixMap(pm);
}

void set_screen_bits()
{
    const PixMap &screen = **screen_pixmap;
    qd.screenBits.baseAddr = screen.baseAddr;
    qd.screenBits.rowBytes = screen.rowBytes;
    qd.screenBits.bounds = screen.bounds;
}

void frame_resized(int width, int height);
void recompute_layout();

// Window ports draw through the standard procedures, each first noting that the frame changed so
// that the back end shows it.
void screen_text(SInt16 n, const void *t, Point a, Point b) { mark_frame_changed(); StdText(n, t, a, b); }
void screen_line(Point p) { mark_frame_changed(); StdLine(p); }
void screen_rect(GrafVerb v, const Rect *r) { mark_frame_changed(); StdRect(v, r); }
void screen_rrect(GrafVerb v, const Rect *r, SInt16 w, SInt16 h) { mark_frame_changed(); StdRRect(v, r, w, h); }
void screen_oval(GrafVerb v, const Rect *r) { mark_frame_changed(); StdOval(v, r); }
void screen_arc(GrafVerb v, const Rect *r, SInt16 a, SInt16 b) { mark_frame_changed(); StdArc(v, r, a, b); }
void screen_poly(GrafVerb v, PolyHandle p) { mark_frame_changed(); StdPoly(v, p); }
void screen_rgn(GrafVerb v, RgnHandle r) { mark_frame_changed(); StdRgn(v, r); }
void screen_bits(const BitMap *s, const Rect *a, const Rect *b, SInt16 m, RgnHandle k)
{
    mark_frame_changed();
    StdBits(s, a, b, m, k);
}

QDProcs *screen_procs()
{
    // One table serves the manager's port and the window ports. It is filled with the standard
    // procedures first, so an entry that is not replaced below still works.
    static QDProcs procs;
    static bool made = false;
    if (!made) {
        SetStdCProcs(&procs);
        procs.textProc = screen_text;
        procs.lineProc = screen_line;
        procs.rectProc = screen_rect;
        procs.rRectProc = screen_rrect;
        procs.ovalProc = screen_oval;
        procs.arcProc = screen_arc;
        procs.polyProc = screen_poly;
        procs.rgnProc = screen_rgn;
        procs.bitsProc = screen_bits;
        made = true;
    }
    return &procs;
}

// --- Frames ---

int definition_of(const WindowPeek w) { return w->procID >> 4; }
int variant_of(const WindowPeek w) { return w->procID & 15; }
bool is_palette_def(const WindowPeek w) { return definition_of(w) == 128; }

enum class Frame_Kind { document, titled_dialog, dialog, plain, shadowed, none, palette };

Frame_Kind frame_kind(const WindowPeek w)
{
    if (is_palette_def(w))
        return Frame_Kind::palette;
    if (definition_of(w) != 0)
        return Frame_Kind::document; // definitions of the program's own are drawn as documents
    switch (variant_of(w)) {
    case dBoxProc: return Frame_Kind::dialog;
    case plainDBox: return Frame_Kind::plain;
    case altDBoxProc: return Frame_Kind::shadowed;
    case noFrameProc: return Frame_Kind::none;
    case movableDBoxProc: return Frame_Kind::titled_dialog;
    default: return Frame_Kind::document;
    }
}

struct Frame_Geometry {
    Rect struc;
    Rect title;     // empty when there is no title or drag bar
    Rect close_box; // empty when none
    Rect zoom_box;  // empty when none
    bool grow;
};

bool has_zoom(const WindowPeek w)
{
    // For definition 0 the movable dialog variant is already another kind of frame. The second
    // test matters for the other definitions, which count as documents whatever their variant.
    return frame_kind(w) == Frame_Kind::document && variant_of(w) != movableDBoxProc;
}

// Works out the frame from the content rectangle and the procID alone, in global coordinates.
// Drawing, hit testing, tracking and the structure region take their boxes from here, so a change
// of size made here reaches them together. Boxes that a kind lacks stay empty from the zeroed
// start, and callers test for that.
Frame_Geometry geometry_of(const WindowPeek w)
{
    Rect c = content_rect_of(w);
    Frame_Geometry g = {};
    switch (frame_kind(w)) {
    case Frame_Kind::document:
    case Frame_Kind::titled_dialog: {
        // The frame line is one pixel wide at the left, right and bottom; above the content the
        // title bar takes its place.
        g.struc = rect_of(SInt16(c.top - kTitleBarHeight), SInt16(c.left - 1), SInt16(c.bottom + 1),
                          SInt16(c.right + 1));
        g.title = rect_of(g.struc.top, g.struc.left, c.top, g.struc.right);
        if (frame_kind(w) == Frame_Kind::document) {
            SInt16 box_top = SInt16(g.title.top + 4);
            // Both boxes are 11 pixels square and sit 8 pixels in from their end of the bar: the
            // close box covers left + 8 to left + 19, the zoom box right - 19 to right - 8.
            if (w->goAwayFlag)
                g.close_box = rect_of(box_top, SInt16(g.title.left + 8), SInt16(box_top + 11),
                                      SInt16(g.title.left + 19));
            if (has_zoom(w))
                g.zoom_box = rect_of(box_top, SInt16(g.title.right - 19), SInt16(box_top + 11),
                                     SInt16(g.title.right - 8));
            g.grow = variant_of(w) != zoomNoGrow && variant_of(w) != 4;
        }
        break;
    }
    case Frame_Kind::dialog:
        g.struc = c;
        InsetRect(&g.struc, -8, -8);
        break;
    case Frame_Kind::plain:
        g.struc = c;
        InsetRect(&g.struc, -1, -1);
        break;
    case Frame_Kind::shadowed:
        // One pixel of frame on each side and two more of shadow at the right and bottom, hence 3
        // there.
        g.struc = rect_of(SInt16(c.top - 1), SInt16(c.left - 1), SInt16(c.bottom + 3), SInt16(c.right + 3));
        break;
    case Frame_Kind::none:
        g.struc = c;
        break;
    case Frame_Kind::palette:
        g.struc = rect_of(SInt16(c.top - kPaletteDragBarHeight), SInt16(c.left - 1), SInt16(c.bottom + 1),
                          SInt16(c.right + 1));
        g.title = rect_of(g.struc.top, g.struc.left, c.top, g.struc.right);
        if (w->goAwayFlag)
            g.close_box = rect_of(SInt16(g.title.top + 2), SInt16(g.title.left + 3), SInt16(g.title.top + 8),
                                  SInt16(g.title.left + 9));
        break;
    }
    return g;
}

// Must run after each change of the port's place or size. The regions are global copies of the
// geometry and do not follow the port by themselves; recompute_layout works from them.
void compute_regions(WindowPeek w)
{
    Rect c = content_rect_of(w);
    RectRgn(w->contRgn, &c);
    Frame_Geometry g = geometry_of(w);
    RectRgn(w->strucRgn, &g.struc);
}

// Draws the frame of one window into the manager's port; the clip is already set.
void draw_frame_parts(WindowPeek w)
{
    Frame_Geometry g = geometry_of(w);
    Rect c = content_rect_of(w);
    PenNormal();
    ForeColor(blackColor);
    BackColor(whiteColor);
    switch (frame_kind(w)) {
    case Frame_Kind::none:
        return;
    case Frame_Kind::plain:
        FrameRect(&g.struc);
        return;
    case Frame_Kind::shadowed: {
        Rect f = c;
        InsetRect(&f, -1, -1);
        FrameRect(&f);
        // The shadow is the frame's shape moved two pixels down and right, so each strip starts
        // two pixels in from the frame's corner.
        Rect right = rect_of(SInt16(f.top + 2), f.right, SInt16(f.bottom + 2), SInt16(f.right + 2));
        Rect bottom = rect_of(f.bottom, SInt16(f.left + 2), SInt16(f.bottom + 2), SInt16(f.right + 2));
        PaintRect(&right);
        PaintRect(&bottom);
        return;
    }
    case Frame_Kind::dialog: {
        // This erases the content area too, but draw_frame has taken the content out of the clip,
        // so what the window has drawn there stays.
        EraseRect(&g.struc);
        FrameRect(&g.struc);
        Rect inner = g.struc;
        // Counting inward from the outer edge: pixel 0 is the outline, 1 and 2 are white, 3 and 4
        // the thick line, 5 to 7 white, and the content starts at 8.
        InsetRect(&inner, 3, 3);
        PenSize(2, 2);
        FrameRect(&inner);
        PenNormal();
        return;
    }
    case Frame_Kind::palette: {
        FrameRect(&g.struc);
        Rect bar = g.title;
        InsetRect(&bar, 1, 1);
        bar.bottom = SInt16(g.title.bottom); // the bar reaches down to the content
        if (w->hilited)
            FillRect(&bar, &kPatLtGray);
        else
            EraseRect(&bar);
        if (!EmptyRect(&g.close_box) && w->hilited) {
            Rect box = g.close_box;
            EraseRect(&box);
            FrameRect(&box);
        }
        return;
    }
    case Frame_Kind::document:
    case Frame_Kind::titled_dialog:
        break;
    }
    // Title bar: framed, striped when highlighted, boxes, centred title.
    EraseRect(&g.title);
    FrameRect(&g.struc);
    MoveTo(g.title.left, SInt16(g.title.bottom - 1));
    LineTo(SInt16(g.title.right - 1), SInt16(g.title.bottom - 1));
    if (w->hilited) {
        // Six stripes, at 4, 6, 8, 10, 12 and 14 pixels below the bar's top. The boxes and the
        // title are drawn afterwards because each erases its own patch of them.
        for (SInt16 v = SInt16(g.title.top + 4); v <= g.title.top + 14; v = SInt16(v + 2)) {
            MoveTo(SInt16(g.title.left + 2), v);
            LineTo(SInt16(g.title.right - 3), v);
        }
        if (!EmptyRect(&g.close_box)) {
            Rect box = g.close_box;
            // Widened by a pixel at each side before erasing, so the stripes stop just short of
            // the box's frame.
            InsetRect(&box, -1, 0);
            EraseRect(&box);
            FrameRect(&g.close_box);
        }
        if (!EmptyRect(&g.zoom_box)) {
            Rect box = g.zoom_box;
            InsetRect(&box, -1, 0);
            EraseRect(&box);
            FrameRect(&g.zoom_box);
            Rect inner = rect_of(g.zoom_box.top, g.zoom_box.left, SInt16(g.zoom_box.top + 7),
                                 SInt16(g.zoom_box.left + 7));
            FrameRect(&inner);
        }
    }
    if (w->title[0]) {
        SInt16 width = layer_text_width(w->title);
        w->titleWidth = width;
        // Centres the text: a bar from 99 to 401 and a title 60 wide give (500 - 60) / 2 = 220.
        // The patch erased behind it then runs from 214 to 286, six pixels beyond the text at each
        // end.
        SInt16 left = SInt16((g.title.left + g.title.right - width) / 2);
        Rect behind = rect_of(SInt16(g.title.top + 2), SInt16(left - 6), SInt16(g.title.bottom - 2),
                              SInt16(left + width + 6));
        EraseRect(&behind);
        MoveTo(left, SInt16(g.title.top + 14));
        layer_draw_text(w->title);
    }
}

// Redraws a window's frame within the part of its structure that shows.
void draw_frame(WindowPeek w)
{
    if (!w->visible)
        return;
    Temp_Rgn clip;
    CopyRgn(w->strucRgn, clip);
    // Without the content in the clip, redrawing a frame cannot disturb what the window has drawn.
    // A frame of kind none has a structure equal to its content, so its clip is empty and the
    // function returns early.
    DiffRgn(clip, w->contRgn, clip);
    Temp_Rgn shown;
    CopyRgn(w->strucRgn, shown);
    // What of the frame shows: the structure less everything in front of it.
    for (WindowPeek f = window_list; f && f != w; f = f->nextWindow)
        if (f->visible)
            DiffRgn(shown, f->strucRgn, shown);
    SectRgn(shown, gray_rgn, shown);
    SectRgn(clip, shown, clip);
    if (EmptyRgn(clip))
        return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(&wm_port);
    SetClip(clip);
    draw_frame_parts(w);
    Rect all = wm_port.portRect;
    // Puts the clip back to the whole screen, as the other code that draws in this port expects.
    ClipRect(&all);
    SetPort(saved);
    mark_frame_changed();
}

// --- Layout and exposure ---

// Recomputes every visible region; content that comes into view is erased and added to the
// window's update region, the frames are redrawn and the desktop that shows is painted.
void recompute_layout()
{
    // Before the start there are no gray and desktop regions to work with.
    if (!started)
        return;
    GrafPtr saved;
    GetPort(&saved);
    Temp_Rgn covered, vis, fresh, desktop;
    SetPort(&wm_port);
    // Walks from front to back. covered gathers the structures of the visible windows passed so
    // far, so each window keeps just what nothing in front of it hides. Frames and desktop come
    // after the loop, when covered is complete.
    for (WindowPeek w = window_list; w; w = w->nextWindow) {
        if (!w->visible) {
            SetEmptyRgn(w->port.visRgn);
            // Forgetting what was shown makes the whole visible content count as fresh when the
            // window is shown again.
            SetEmptyRgn(w->shownContent);
            continue;
        }
        CopyRgn(w->contRgn, vis);
        SectRgn(vis, gray_rgn, vis);
        DiffRgn(vis, covered, vis);
        // Fresh is what shows now but did not at the last layout. If the left 40 of 100 visible
        // columns were covered and the cover goes away, just those 40 are erased and added to the
        // update region; the other 60 keep their pixels.
        DiffRgn(vis, w->shownContent, fresh);
        if (!EmptyRgn(fresh)) {
            EraseRgn(fresh);
            UnionRgn(w->updateRgn, fresh, w->updateRgn);
            mark_frame_changed();
        }
        // Remembered in global coordinates for the next comparison. MoveWindow and frame_resized
        // empty it to force a full redraw, and SizeWindow adds to it to prevent one.
        CopyRgn(vis, w->shownContent);
        // During an update visRgn is narrowed to the update area. The new visible region goes to
        // savedVis instead, and EndUpdate then installs it, so a layout change in the middle of
        // drawing is not lost.
        if (w->inUpdate) {
            // Inside BeginUpdate the port draws only where the update was asked.
            CopyRgn(vis, w->savedVis);
            global_rgn_to_local(w, w->savedVis);
        } else {
            CopyRgn(vis, w->port.visRgn);
            global_rgn_to_local(w, w->port.visRgn);
        }
        UnionRgn(covered, w->strucRgn, covered);
    }
    for (WindowPeek w = window_list; w; w = w->nextWindow)
        draw_frame(w);
    CopyRgn(gray_rgn, desktop);
    DiffRgn(desktop, covered, desktop);
    // Paints just the desktop that has come into view since the last layout; desktop that was
    // already painted is left alone.
    DiffRgn(desktop, shown_desktop, fresh);
    if (!EmptyRgn(fresh)) {
        RGBForeColor(&desktop_colour);
        PaintRgn(fresh);
        ForeColor(blackColor);
        mark_frame_changed();
    }
    CopyRgn(desktop, shown_desktop);
    SetPort(saved);
}

void frame_resized(int, int)
{
    // The order matters: the screen pixel map is renewed first, because set_screen_bits and
    // rebind_port copy from it, and the gray region before the layout that is cut to it. The
    // arguments are not used; the size is read from the frame image, which is why
    // redraw_all_windows can pass zeros.
    bind_screen_pixmap();
    set_screen_bits();
    rebind_port(wm_port);
    Rect all = (**screen_pixmap).bounds;
    wm_port.portRect = all;
    RectRgn(wm_port.visRgn, &all);
    for (WindowPeek w = window_list; w; w = w->nextWindow)
        rebind_port(w->port);
    Rect gray = all;
    gray.top = kMenuBarHeight;
    RectRgn(gray_rgn, &gray);
    // The new image holds none of what was shown: draw everything again.
    SetEmptyRgn(shown_desktop);
    for (WindowPeek w = window_list; w; w = w->nextWindow)
        SetEmptyRgn(w->shownContent);
    recompute_layout();
}

// --- Activation and events ---

WindowPeek first_visible(bool palettes)
{
    for (WindowPeek w = window_list; w; w = w->nextWindow)
        if (w->visible && (palettes || !is_palette_def(w)))
            return w;
    return nullptr;
}

// The window that should be active is the frontmost visible window that is not a palette; when
// it changed, the old one is unhighlighted and deactivated and the new one highlighted and
// activated.
void update_activation()
{
    // Palettes are passed over, so showing or selecting one leaves the active window as it is.
    // Their own highlight is set in ShowWindow and SelectWindow.
    WindowPeek next = first_visible(false);
    if (next == current_active)
        return;
    if (current_active) {
        if (current_active->hilited) {
            current_active->hilited = false;
            draw_frame(current_active);
        }
        // Only noted here; the program hears of it when it next asks for events. An activation of
        // the same window still waiting is withdrawn, so the two cannot arrive in the wrong order.
        pending_deactivate = current_active;
        if (pending_activate == current_active)
            pending_activate = nullptr;
    }
    current_active = next;
    if (next) {
        if (!next->hilited) {
            next->hilited = true;
            draw_frame(next);
        }
        pending_activate = next;
        // If the active window is hidden and shown again before events are read, its deactivation
        // is still waiting. It is dropped, and the window gets the activation alone.
        if (pending_deactivate == next)
            pending_deactivate = nullptr;
    }
}

void fill_window_event(EventRecord *e, EventKind what, WindowPeek w, UInt16 extra_modifiers)
{
    e->what = what;
    // The message carries the window's number, not its address. event_window looks the number up
    // again and answers null when the window has been closed in between.
    e->message = w->windowID;
    e->when = TickCount();
    get_global_mouse(&e->where);
    e->modifiers = UInt16(current_modifiers() | extra_modifiers);
}

Boolean hook_pending_activate(EventRecord *e, Boolean take)
{
    // The deactivation goes out before the activation, so the program finishes with the old window
    // first. With take false the event is just looked at and stays pending.
    if (pending_deactivate) {
        fill_window_event(e, activateEvt, pending_deactivate, 0);
        e->modifiers = UInt16(e->modifiers & ~activeFlag);
        if (take)
            pending_deactivate = nullptr;
        return true;
    }
    if (pending_activate) {
        fill_window_event(e, activateEvt, pending_activate, activeFlag);
        if (take)
            pending_activate = nullptr;
        return true;
    }
    return false;
}

Boolean hook_pending_update(EventRecord *e, Boolean)
{
    // Front to back, so the frontmost window that needs drawing is reported first. A program that
    // answers an update event without BeginUpdate or a Valid call is given the same event again.
    for (WindowPeek w = window_list; w; w = w->nextWindow)
        if (w->visible && !EmptyRgn(w->updateRgn)) {
            fill_window_event(e, updateEvt, w, 0);
            return true; // stays until BeginUpdate takes the region
        }
    return false;
}

void hook_to_local(Point *pt)
{
    if (started && current_port())
        GlobalToLocal(pt);
}

// --- List surgery ---

void unlink(WindowPeek w)
{
    // Follows the address of each link instead of the window, so taking out the head needs no case
    // of its own. A window that is not in the list leaves the list unchanged, which lets NewWindow
    // place a fresh record through the same helpers.
    WindowPeek *link = &window_list;
    while (*link && *link != w)
        link = &(*link)->nextWindow;
    if (*link)
        *link = w->nextWindow;
    w->nextWindow = nullptr;
}

// Puts w directly after 'after' (null: at the head).
void link_after(WindowPeek w, WindowPeek after)
{
    if (!after) {
        w->nextWindow = window_list;
        window_list = w;
        return;
    }
    w->nextWindow = after->nextWindow;
    after->nextWindow = w;
}

WindowPeek last_window()
{
    WindowPeek w = window_list;
    while (w && w->nextWindow)
        w = w->nextWindow;
    return w;
}

// The last palette of the run of palettes at the head of the list (null when the head is not one).
WindowPeek last_leading_palette()
{
    WindowPeek last = nullptr;
    for (WindowPeek w = window_list; w && is_palette_def(w); w = w->nextWindow)
        last = w;
    return last;
}

// Places w at the front of its stratum: palettes at the very front, others just under the palettes.
void place_in_front(WindowPeek w)
{
    // Taken out before the palettes are looked up, so the answer cannot be w itself. With the list
    // P1, P2, A, B (P1 and P2 palettes), placing B gives P1, P2, B, A.
    unlink(w);
    if (is_palette_def(w))
        link_after(w, nullptr);
    else
        link_after(w, last_leading_palette());
}

// Places w behind 'behind'; a window that is not a palette never goes above a palette.
void place_behind(WindowPeek w, WindowPeek behind)
{
    // Unlinked first, so that last_window cannot answer w and link it to itself.
    unlink(w);
    if (!behind) {
        WindowPeek last = last_window();
        link_after(w, last);
        return;
    }
    if (!is_palette_def(w)) {
        WindowPeek floor = last_leading_palette();
        bool above_floor = false;
        for (WindowPeek p = window_list; p && p != floor; p = p->nextWindow)
            if (p == behind)
                above_floor = true;
        if (above_floor)
            behind = floor;
    }
    link_after(w, behind);
}

} // namespace

// --- Starting ---

void InitWindows()
{
    if (started)
        return;
    open_backend();
    screen_pixmap = NewPixMap();
    if (!screen_pixmap)
        return; // not started: the next call tries again
    bind_screen_pixmap();
    set_screen_bits();
    // The saved port is put back just on the failure path; after a successful start the manager's
    // port stays current.
    GrafPtr saved;
    GetPort(&saved);
    OpenCPort(&wm_port);
    PixMapHandle head = new_screen_head();
    gray_rgn = NewRgn();
    shown_desktop = NewRgn();
    const Rect all = (**screen_pixmap).bounds;
    Rect gray = all;
    gray.top = kMenuBarHeight;
    if (gray_rgn)
        RectRgn(gray_rgn, &gray);
    // Checked before anything is hooked up, so a failed start has no callbacks to undo. An empty
    // gray region counts as a failure too, since without it no window could show.
    if (!wm_port.visRgn || !wm_port.clipRgn || !head || !gray_rgn || !shown_desktop || EmptyRgn(gray_rgn)) {
        // Without memory for every record the manager stays unstarted; the next call tries again.
        dispose_screen_head(head);
        DisposeRgn(gray_rgn);
        DisposeRgn(shown_desktop);
        gray_rgn = shown_desktop = nullptr;
        ClosePort(&wm_port);
        SetPort(saved);
        dispose_screen_head(screen_pixmap);
        screen_pixmap = nullptr;
        return;
    }
    SetPortPix(head);
    SetPortProcs(&wm_port, screen_procs());
    wm_port.portRect = all;
    RectRgn(wm_port.visRgn, &all);
    ClipRect(&all);
    // Set before recompute_layout at the end, which does nothing while the manager is unstarted.
    started = true;
    set_frame_resized_proc(frame_resized);
    Event_Window_Hooks hooks = {hook_pending_activate, hook_pending_update, hook_to_local};
    set_event_window_hooks(hooks);
    // The menu bar strip starts white with its bottom line; the menu manager draws its titles.
    Rect bar = rect_of(0, 0, kMenuBarHeight, all.right);
    EraseRect(&bar);
    MoveTo(0, kMenuBarHeight - 1);
    LineTo(SInt16(all.right - 1), kMenuBarHeight - 1);
    recompute_layout();
}

GrafPtr window_manager_port()
{
    InitWindows();
    return &wm_port;
}

void GetWMgrPort(GrafPtr *port) { *port = window_manager_port(); }

RgnHandle GetGrayRgn()
{
    InitWindows();
    return gray_rgn;
}

Rect work_area_rect()
{
    InitWindows();
    // The region's bounding box; it is a plain rectangle here, so the box is the whole work area.
    if (gray_rgn)
        return (**gray_rgn).rgnBBox;
    // The manager could not start (no memory): the screen below the menu bar all the same.
    const Frame_Image &f = frame_image();
    return rect_of(kMenuBarHeight, 0, SInt16(f.height), SInt16(f.width));
}

SInt16 GetMBarHeight() { return kMenuBarHeight; }

// --- Making and disposing ---

WindowPtr NewWindow(void *storage, const Rect *bounds, ConstStringPtr title, Boolean visible, SInt16 procID,
                    WindowPtr behind, Boolean goAwayFlag, long refCon)
{
    InitWindows();
    if (!started)
        return nullptr;
    bool owns = storage == nullptr;
    void *block = storage ? storage : NewPtrClear(sizeof(WindowRecord));
    if (!block)
        return nullptr;
    // Storage from the caller may hold anything. The failure path below and CloseWindow rely on
    // fields that are not yet set being null.
    std::memset(block, 0, sizeof(WindowRecord));
    WindowPeek w = new (block) WindowRecord();
    GrafPtr saved;
    GetPort(&saved);
    // Each window needs a pixel-map head of its own: MovePortTo places the window by shifting the
    // head's bounds, and a shared head would move the other ports with it.
    PixMapHandle head = new_screen_head();
    if (!head) {
        if (owns)
            DisposePtr(static_cast<Ptr>(block));
        return nullptr;
    }
    OpenCPort(&w->port);
    SetPortPix(head);
    SetPortProcs(&w->port, screen_procs());
    PortSize(SInt16(bounds->right - bounds->left), SInt16(bounds->bottom - bounds->top));
    MovePortTo(bounds->left, bounds->top);
    Rect local = w->port.portRect;
    ClipRect(&local);
    SetPort(saved);
    w->windowKind = userKind;
    w->visible = false;
    w->goAwayFlag = goAwayFlag;
    w->procID = procID;
    w->strucRgn = NewRgn();
    w->contRgn = NewRgn();
    w->updateRgn = NewRgn();
    w->shownContent = NewRgn();
    w->savedVis = NewRgn();
    // The regions are made before this one test, so a single place undoes a partial window. It is
    // not yet in the list at this point, so no other code can have seen it.
    if (!w->strucRgn || !w->contRgn || !w->updateRgn || !w->shownContent || !w->savedVis || !w->port.visRgn ||
        !w->port.clipRgn) {
        // Short of memory: nothing of the window is left behind.
        for (RgnHandle r : {w->strucRgn, w->contRgn, w->updateRgn, w->shownContent, w->savedVis})
            if (r)
                DisposeRgn(r);
        w->port.ownsPixMap = false;
        ClosePort(&w->port);
        dispose_screen_head(head);
        if (owns)
            DisposePtr(static_cast<Ptr>(block));
        return nullptr;
    }
    // Nothing may be drawn through the port until recompute_layout gives it a visible region, and
    // that happens once the window is shown.
    SetEmptyRgn(w->port.visRgn);
    w->refCon = refCon;
    // Numbers start at 1 and grow with each window, so 0 can stand for no window, as
    // window_message answers for an invalid one.
    w->windowID = next_window_id++;
    w->ownsStorage = owns;
    w->spareFlag = has_zoom(w);
    if (title)
        std::memcpy(w->title, title, size_t(title[0]) + 1);
    compute_regions(w);
    w->userState = *bounds;
    Rect std_state = (**gray_rgn).rgnBBox;
    InsetRect(&std_state, 3, 3);
    // The zoomed size is that of the content, so room for the title bar is left above it.
    std_state.top = SInt16(std_state.top + kTitleBarHeight);
    w->stdState = std_state;
    // This value is a marker and not a window, so it must be recognised before the pointer is
    // treated as one. A null behind goes to place_behind and means the end of the list.
    if (behind == in_front_of_all())
        place_in_front(w);
    else
        place_behind(w, window_peek(behind));
    // The record is made invisible and shown through ShowWindow, so layout and activation run the
    // same way as for a later show.
    if (visible)
        ShowWindow(window_ptr(w));
    return window_ptr(w);
}

CWindowPtr NewCWindow(void *storage, const Rect *bounds, ConstStringPtr title, Boolean visible, SInt16 procID,
                      WindowPtr behind, Boolean goAwayFlag, long refCon)
{
    return NewWindow(storage, bounds, title, visible, procID, behind, goAwayFlag, refCon);
}

WindowPtr GetNewWindow(SInt16 windowID, void *storage, WindowPtr behind)
{
    Handle h = GetResource(FOUR_CC('W', 'I', 'N', 'D'), windowID);
    if (!h)
        return nullptr;
    // bounds, procID, visible, filler, goAway, filler, refCon, title
    Size size = GetHandleSize(h);
    const UInt8 *p = reinterpret_cast<const UInt8 *>(*h);
    // 18 bytes of fixed fields, the title's length at byte 18, then its characters: a title of 5
    // needs 19 + 5 = 24 bytes. The first test keeps the second from reading a length past the
    // block's end.
    if (size < 19 || size < 19 + p[18]) {
        ReleaseResource(h);
        return nullptr;
    }
    auto i16 = [&](Size at) { return SInt16(UInt16((p[at] << 8) | p[at + 1])); };
    Rect bounds = {i16(0), i16(2), i16(4), i16(6)};
    // An empty or reversed rectangle is refused here; NewWindow itself does not check.
    if (bounds.bottom <= bounds.top || bounds.right <= bounds.left) {
        ReleaseResource(h);
        return nullptr;
    }
    SInt16 procID = i16(8);
    bool visible = p[10] != 0;
    bool go_away = p[12] != 0;
    // Assembled from big-endian bytes and passed through SInt32, so a stored FFFFFFFF becomes -1
    // in the wider long and not 4294967295.
    long ref = long(SInt32((UInt32(p[14]) << 24) | (UInt32(p[15]) << 16) | (UInt32(p[16]) << 8) | p[17]));
    Str255 title;
    std::memcpy(title, p + 18, size_t(p[18]) + 1);
    ReleaseResource(h); // everything needed is copied
    return NewWindow(storage, &bounds, title, visible, procID, behind, go_away, ref);
}

CWindowPtr GetNewCWindow(SInt16 windowID, void *storage, WindowPtr behind)
{
    return GetNewWindow(windowID, storage, behind);
}

void CloseWindow(WindowPtr wp)
{
    if (!valid(wp))
        return;
    // Done while the window is still in the list with its port and regions whole.
    KillControls(wp); // the window's controls go with it (an owner's KillControls before finds none)
    WindowPeek w = window_peek(wp);
    bool was_visible = w->visible;
    // Out of the list before its regions are freed, because drawing and layout walk the list and
    // read them. From here on valid answers false for this window.
    unlink(w);
    if (pending_activate == w)
        pending_activate = nullptr;
    if (pending_deactivate == w)
        pending_deactivate = nullptr;
    if (current_active == w)
        current_active = nullptr;
    if (current_port() == &w->port)
        SetPort(&wm_port);
    DisposeRgn(w->strucRgn);
    DisposeRgn(w->contRgn);
    DisposeRgn(w->updateRgn);
    DisposeRgn(w->shownContent);
    DisposeRgn(w->savedVis);
    w->strucRgn = w->contRgn = w->updateRgn = w->shownContent = w->savedVis = nullptr;
    PixMapHandle head = w->port.portPixMap;
    // The port is told that it does not own the pixel map, and the head is disposed separately
    // with its address cleared, so the frame's pixels survive the window.
    w->port.ownsPixMap = false;
    ClosePort(&w->port);
    dispose_screen_head(head);
    w->port.portPixMap = nullptr;
    // A window that was hidden covered nothing and was not showing as active, so its going changes
    // neither the layout nor the activation.
    if (was_visible) {
        recompute_layout();
        update_activation();
    }
}

void DisposeWindow(WindowPtr wp)
{
    if (!valid(wp))
        return;
    WindowPeek w = window_peek(wp);
    // Read before CloseWindow. Storage that the caller supplied is not freed here; it remains the
    // caller's.
    bool owns = w->ownsStorage;
    CloseWindow(wp);
    if (owns)
        DisposePtr(reinterpret_cast<Ptr>(w));
}

// --- Order, visibility and highlighting ---

void ShowWindow(WindowPtr wp)
{
    if (!valid(wp))
        return;
    WindowPeek w = window_peek(wp);
    if (w->visible)
        return;
    w->visible = true;
    // update_activation ignores palettes, so a palette is highlighted here, before the layout
    // draws its frame.
    if (is_palette_def(w))
        w->hilited = true;
    recompute_layout();
    update_activation();
}

void HideWindow(WindowPtr wp)
{
    if (!valid(wp))
        return;
    WindowPeek w = window_peek(wp);
    if (!w->visible)
        return;
    w->visible = false;
    recompute_layout();
    update_activation();
}

void ShowHide(WindowPtr wp, Boolean show)
{
    if (!valid(wp))
        return;
    WindowPeek w = window_peek(wp);
    if (w->visible == show)
        return;
    w->visible = show;
    // Unlike ShowWindow and HideWindow, this leaves the highlight and the pending activation
    // events as they are.
    recompute_layout();
}

void SelectWindow(WindowPtr wp)
{
    if (!valid(wp))
        return;
    WindowPeek w = window_peek(wp);
    place_in_front(w);
    if (is_palette_def(w) && w->visible && !w->hilited) {
        w->hilited = true;
    }
    recompute_layout();
    update_activation();
}

void BringToFront(WindowPtr wp)
{
    if (!valid(wp))
        return;
    place_in_front(window_peek(wp));
    // Changes the order without activating: the old window stays highlighted until some later call
    // runs update_activation. SelectWindow does both.
    recompute_layout();
}

void SendBehind(WindowPtr wp, WindowPtr behind)
{
    if (!valid(wp) || wp == behind)
        return;
    // A behind that is null or no longer a window sends wp to the end of the list.
    place_behind(window_peek(wp), valid(behind) ? window_peek(behind) : nullptr);
    recompute_layout();
    update_activation();
}

void HiliteWindow(WindowPtr wp, Boolean on)
{
    if (!valid(wp))
        return;
    WindowPeek w = window_peek(wp);
    if (w->hilited == on)
        return;
    // Changes how the frame looks and nothing else; current_active and the pending events stay as
    // they were. FindWindow does read this flag, so the boxes and the grow corner answer just
    // while it is set.
    w->hilited = on;
    draw_frame(w);
}

WindowPtr FrontWindow()
{
    // Counts palettes, so with a palette open this may differ from active_window, which passes
    // them over.
    WindowPeek w = first_visible(true);
    return w ? window_ptr(w) : nullptr;
}

WindowPtr active_window() { return current_active ? window_ptr(current_active) : nullptr; }

bool is_floating_window(WindowPtr wp) { return valid(wp) && is_palette_def(window_peek(wp)); }

// --- Place and size ---

void MoveWindow(WindowPtr wp, SInt16 h, SInt16 v, Boolean front)
{
    if (!valid(wp))
        return;
    WindowPeek w = window_peek(wp);
    GrafPtr saved;
    GetPort(&saved);
    SetPort(&w->port);
    MovePortTo(h, v);
    SetPort(saved);
    // The update region moves with the window; what shows must be drawn again.
    Rect old = (**w->contRgn).rgnBBox;
    // The old rectangle had to be read from contRgn before this call replaces it. The difference
    // is the distance moved: from left 100 to left 150 shifts the update region by 50.
    compute_regions(w);
    Rect now = (**w->contRgn).rgnBBox;
    OffsetRgn(w->updateRgn, SInt16(now.left - old.left), SInt16(now.top - old.top));
    // The pixels are not copied to the new place. With nothing counted as shown, recompute_layout
    // erases the whole visible content and asks for it to be drawn.
    SetEmptyRgn(w->shownContent);
    if (front)
        place_in_front(w);
    recompute_layout();
    if (front)
        update_activation();
}

void SizeWindow(WindowPtr wp, SInt16 width, SInt16 height, Boolean update)
{
    if (!valid(wp) || width <= 0 || height <= 0)
        return;
    WindowPeek w = window_peek(wp);
    GrafPtr saved;
    GetPort(&saved);
    SetPort(&w->port);
    // Read before the port changes size, then used to keep the window's top-left where it was on
    // the screen.
    Rect global = content_rect_of(w);
    PortSize(width, height);
    MovePortTo(global.left, global.top);
    Rect local = w->port.portRect;
    // The clip becomes the new port rectangle, so a clip that the program had set is lost on
    // resizing.
    ClipRect(&local);
    SetPort(saved);
    compute_regions(w);
    // After shrinking, an update outside the content could not be drawn any more, so it is cut
    // away.
    SectRgn(w->updateRgn, w->contRgn, w->updateRgn);
    if (!update) {
        // The newly shown part counts as already drawn.
        Temp_Rgn all;
        // With the whole content noted as shown, recompute_layout finds nothing fresh: the new
        // strip is neither erased nor added to the update region, and the caller has to fill it.
        CopyRgn(w->contRgn, all);
        UnionRgn(w->shownContent, all, w->shownContent);
    }
    recompute_layout();
}

Rect window_content_rect(WindowPtr wp)
{
    if (!valid(wp))
        return Rect{0, 0, 0, 0};
    return content_rect_of(window_peek(wp));
}

Rect window_structure_rect(WindowPtr wp)
{
    if (!valid(wp))
        return Rect{0, 0, 0, 0};
    return geometry_of(window_peek(wp)).struc;
}

void set_zoom_states(WindowPtr wp, const Rect *user_state, const Rect *std_state)
{
    if (!valid(wp))
        return;
    if (user_state)
        window_peek(wp)->userState = *user_state;
    if (std_state)
        window_peek(wp)->stdState = *std_state;
}

// --- Tracking ---

SInt16 FindWindow(Point pt, WindowPtr *which)
{
    InitWindows();
    *which = nullptr;
    Rect frame = wm_port.portRect;
    if (pt.v >= 0 && pt.v < kMenuBarHeight && PtInRect(pt, &frame))
        return inMenuBar;
    // The list runs from front to back, so the first visible structure that holds the point is the
    // one the user sees there.
    for (WindowPeek w = window_list; w; w = w->nextWindow) {
        if (!w->visible || !PtInRgn(pt, w->strucRgn))
            continue;
        *which = window_ptr(w);
        Frame_Geometry g = geometry_of(w);
        if (PtInRgn(pt, w->contRgn)) {
            Rect c = content_rect_of(w);
            Rect grow = rect_of(SInt16(c.bottom - 15), SInt16(c.right - 15), c.bottom, c.right);
            // The corner counts as a grow box while the window is highlighted and its kind can
            // grow. Otherwise the click is plain content, so the first click on an inactive window
            // cannot start a resize.
            if (g.grow && w->hilited && PtInRect(pt, &grow))
                return inGrow;
            return inContent;
        }
        if (!EmptyRect(&g.title) && PtInRect(pt, &g.title)) {
            // On a window that is not highlighted the boxes are not drawn, so a click on their
            // place falls through to inDrag.
            if (w->hilited && !EmptyRect(&g.close_box) && PtInRect(pt, &g.close_box))
                return inGoAway;
            if (w->hilited && !EmptyRect(&g.zoom_box) && PtInRect(pt, &g.zoom_box))
                return w->zoomedOut ? inZoomIn : inZoomOut;
            return inDrag;
        }
        // What is left is the thin border outside content and title bar. It drags a document; for
        // dialogs and the other kinds it counts as content.
        return frame_kind(w) == Frame_Kind::document ? inDrag : inContent;
    }
    return inDesk;
}

namespace {

void xor_outline(RgnHandle rgn)
{
    // Exclusive-or drawing undoes itself when repeated, so each outline must be drawn twice at the
    // same place in the same port, once to show it and once to remove it.
    PenMode(patXor);
    PenPat(&kPatGray);
    FrameRgn(rgn);
    PenNormal();
    mark_frame_changed();
}

Point pin_to(Point p, const Rect &r)
{
    if (p.h < r.left)
        p.h = r.left;
    if (p.h >= r.right)
        p.h = SInt16(r.right - 1);
    if (p.v < r.top)
        p.v = r.top;
    if (p.v >= r.bottom)
        p.v = SInt16(r.bottom - 1);
    return p;
}

bool usable_rect(const Rect *r) { return r && r->bottom > r->top && r->right > r->left; }

// Tracks the mouse over a box while the button is held, showing it pressed while inside; answers
// whether the button went up inside.
Boolean track_box(WindowPeek w, const Rect &box)
{
    GrafPtr saved;
    GetPort(&saved);
    SetPort(&wm_port);
    Rect inner = box;
    InsetRect(&inner, 1, 1);
    bool shown_in = false;
    Point m;
    for (;;) {
        get_global_mouse(&m);
        bool in = PtInRect(m, &box);
        // The box is inverted just when the mouse crosses its edge. Inverting twice restores it,
        // so shown_in has to match the screen at each step.
        if (in != shown_in) {
            InvertRect(&inner);
            mark_frame_changed();
            shown_in = in;
        }
        if (!StillDown())
            break;
    }
    get_global_mouse(&m);
    bool in = PtInRect(m, &box);
    // Takes the highlight off again if it is still on, whatever the answer is.
    if (shown_in) {
        InvertRect(&inner);
        mark_frame_changed();
    }
    SetPort(saved);
    return in;
}

} // namespace

long DragGrayRgn(RgnHandle rgn, Point start, const Rect *limit, const Rect *slop, SInt16 axis,
                 DragGrayRgnProcPtr action)
{
    InitWindows();
    // A null or empty limit stands for the whole work area, and a null or empty slop for the
    // limit.
    Rect lim = usable_rect(limit) ? *limit : work_area_rect();
    Rect sl = usable_rect(slop) ? *slop : lim;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(&wm_port);
    Temp_Rgn outline;
    CopyRgn(rgn, outline);
    Point shown = start; // where the outline is drawn (its offset from start)
    xor_outline(outline);
    Point m;
    for (;;) {
        // The button is read before the mouse, and the loop ends after handling that position. The
        // outline therefore follows the mouse once more after the release.
        bool down = StillDown();
        get_global_mouse(&m);
        Point p = pin_to(m, lim);
        if (axis == hAxisOnly)
            p.v = start.v;
        if (axis == vAxisOnly)
            p.h = start.h;
        if (p.h != shown.h || p.v != shown.v) {
            xor_outline(outline);
            // Moved by the step since the last drawn place, not by the distance from the start,
            // because the region itself keeps the earlier steps.
            OffsetRgn(outline, SInt16(p.h - shown.h), SInt16(p.v - shown.v));
            shown = p;
            xor_outline(outline);
        }
        if (action)
            action();
        if (!down)
            break;
    }
    xor_outline(outline);
    SetPort(saved);
    // Tests the real mouse position, not the pinned one, so letting go far outside cancels the
    // drag although the outline stopped at the limit.
    if (!PtInRect(m, &sl))
        return kDragOutside;
    SInt16 dv = SInt16(shown.v - start.v), dh = SInt16(shown.h - start.h);
    // Vertical distance in the high 16 bits, horizontal in the low: dv = -2 and dh = 3 give
    // 0xFFFE0003. The casts through UInt16 keep a negative dh from spilling into the high half.
    return long((UInt32(UInt16(dv)) << 16) | UInt16(dh));
}

void drag_window_frame(WindowPtr wp, Point start, const Rect *bounds)
{
    if (!valid(wp))
        return;
    WindowPeek w = window_peek(wp);
    Rect limit = usable_rect(bounds) ? *bounds : (**gray_rgn).rgnBBox;
    if (!usable_rect(bounds))
        InsetRect(&limit, 4, 4);
    // The limit serves as the slop too, so releasing the button outside it leaves the window where
    // it was.
    long offset = DragGrayRgn(w->strucRgn, start, &limit, &limit, noConstraint, nullptr);
    if (offset != kDragOutside && offset != 0) {
        SInt16 dv = SInt16(UInt32(offset) >> 16), dh = SInt16(offset & 0xFFFF);
        Rect c = content_rect_of(w);
        // MoveWindow wants the content's top-left, so the distance is added to that and not to the
        // corner of the dragged structure. Bringing the window forward is left to DragWindow.
        MoveWindow(wp, SInt16(c.left + dh), SInt16(c.top + dv), false);
    }
}

void DragWindow(WindowPtr wp, Point start, const Rect *bounds)
{
    if (!valid(wp))
        return;
    // Read before tracking starts, so what counts is whether Command was down at the press, not at
    // the release. With it, the window moves without being selected.
    bool command = (current_modifiers() & cmdKey) != 0;
    drag_window_frame(wp, start, bounds);
    if (!command)
        SelectWindow(wp);
}

long GrowWindow(WindowPtr wp, Point start, const Rect *size_limits)
{
    if (!valid(wp))
        return 0;
    WindowPeek w = window_peek(wp);
    Rect c = content_rect_of(w);
    SInt16 min_h = 70, min_w = 70, max_h = 32767, max_w = 32767;
    if (size_limits) {
        // The rectangle is used as four numbers: top and left are the smallest height and width,
        // bottom and right the largest.
        min_h = size_limits->top;
        min_w = size_limits->left;
        max_h = size_limits->bottom;
        max_w = size_limits->right;
    }
    GrafPtr saved;
    GetPort(&saved);
    SetPort(&wm_port);
    Temp_Rgn outline;
    Rect shown = c;
    RectRgn(outline, &shown);
    xor_outline(outline);
    Point m;
    for (;;) {
        bool down = StillDown();
        get_global_mouse(&m);
        // The size grows by the mouse's distance from the press, then is held within the limits: a
        // content 200 wide dragged 30 to the right becomes 230, and dragged 180 to the left gives
        // 20, raised to the default minimum of 70.
        int width = (c.right - c.left) + (m.h - start.h);
        int height = (c.bottom - c.top) + (m.v - start.v);
        width = width < min_w ? min_w : width > max_w ? max_w : width;
        height = height < min_h ? min_h : height > max_h ? max_h : height;
        Rect now = rect_of(c.top, c.left, SInt16(c.top + height), SInt16(c.left + width));
        if (!EqualRect(&now, &shown)) {
            xor_outline(outline);
            shown = now;
            RectRgn(outline, &shown);
            xor_outline(outline);
        }
        if (!down)
            break;
    }
    xor_outline(outline);
    SetPort(saved);
    if (EqualRect(&shown, &c))
        return 0;
    // Height in the high half, width in the low: 200 high and 300 wide give 0x00C8012C. The window
    // itself is not resized; the caller passes the two halves to SizeWindow. An unchanged size
    // answers 0.
    return long((UInt32(UInt16(shown.bottom - shown.top)) << 16) | UInt16(shown.right - shown.left));
}

Boolean TrackGoAway(WindowPtr wp, Point)
{
    if (!valid(wp))
        return false;
    Frame_Geometry g = geometry_of(window_peek(wp));
    // A window without a close box answers false at once, without waiting for the button to go up.
    if (EmptyRect(&g.close_box))
        return false;
    return track_box(window_peek(wp), g.close_box);
}

Boolean TrackBox(WindowPtr wp, Point, SInt16)
{
    if (!valid(wp))
        return false;
    Frame_Geometry g = geometry_of(window_peek(wp));
    if (EmptyRect(&g.zoom_box))
        return false;
    return track_box(window_peek(wp), g.zoom_box);
}

void ZoomWindow(WindowPtr wp, SInt16 part, Boolean front)
{
    if (!valid(wp))
        return;
    WindowPeek w = window_peek(wp);
    Rect target;
    if (part == inZoomOut) {
        // The present place is kept before leaving it, so zooming in later returns to where the
        // user last had the window and not to where it was made.
        w->userState = content_rect_of(w);
        target = w->stdState;
        w->zoomedOut = true;
    } else {
        target = w->userState;
        w->zoomedOut = false;
    }
    // The move empties shownContent, so the layout passes of the move and the resize between them
    // ask for the whole visible content to be drawn.
    MoveWindow(wp, target.left, target.top, false);
    SizeWindow(wp, SInt16(target.right - target.left), SInt16(target.bottom - target.top), true);
    if (front)
        SelectWindow(wp);
}

// --- Updating ---

void BeginUpdate(WindowPtr wp)
{
    if (!valid(wp))
        return;
    WindowPeek w = window_peek(wp);
    // A second call would save the already narrowed visRgn over the full one, and EndUpdate could
    // then not restore it.
    if (w->inUpdate)
        return;
    CopyRgn(w->port.visRgn, w->savedVis);
    Temp_Rgn local;
    CopyRgn(w->updateRgn, local);
    // The update region is kept in global coordinates and visRgn in the port's own, so a copy is
    // converted before the two are intersected.
    global_rgn_to_local(w, local);
    SectRgn(w->port.visRgn, local, w->port.visRgn);
    // Emptied now, not at EndUpdate: the event is no longer reported, and whatever is invalidated
    // while drawing gathers for the next one.
    SetEmptyRgn(w->updateRgn);
    w->inUpdate = true;
}

void EndUpdate(WindowPtr wp)
{
    if (!valid(wp))
        return;
    WindowPeek w = window_peek(wp);
    if (!w->inUpdate)
        return;
    // savedVis holds the region from BeginUpdate, or a newer one if recompute_layout ran in
    // between.
    CopyRgn(w->savedVis, w->port.visRgn);
    w->inUpdate = false;
    mark_frame_changed();
}

namespace {

// Updates held back while a modal dialog stands in front: each window's region, relative to the
// top-left of its content so that a move in between keeps it in place.
struct Held_Update {
    UInt32 window_id;
    RgnHandle rgn;
};
std::vector<Held_Update> held_updates;

WindowPeek window_with_id(UInt32 id)
{
    for (WindowPeek w = window_list; w; w = w->nextWindow)
        if (w->windowID == id)
            return w;
    return nullptr;
}

} // namespace

namespace {

// Adds the window's update region to the one kept for it; validates the window when asked.
void keep_update_region(WindowPtr wp, bool validate)
{
    if (!valid(wp))
        return;
    WindowPeek w = window_peek(wp);
    if (EmptyRgn(w->updateRgn))
        return;
    const Rect content = content_rect_of(w);
    RgnHandle rgn = nullptr;
    for (Held_Update &h : held_updates)
        if (h.window_id == w->windowID)
            rgn = h.rgn;
    if (!rgn) {
        rgn = NewRgn();
        if (!rgn) {
            if (validate)
                SetEmptyRgn(w->updateRgn); // out of memory: better a patch than an endless update
            return;
        }
        held_updates.push_back(Held_Update{w->windowID, rgn});
    }
    Temp_Rgn part;
    CopyRgn(w->updateRgn, part);
    // Stored relative to the content's corner: an update at 120 in a window at 100 is kept as 20,
    // and if the window has moved to 300 by the release it comes back at 320.
    OffsetRgn(part, SInt16(-content.left), SInt16(-content.top));
    UnionRgn(rgn, part, rgn);
    if (validate)
        SetEmptyRgn(w->updateRgn);
}

} // namespace

void hold_window_update(WindowPtr w) { keep_update_region(w, true); }
void redo_window_update_on_release(WindowPtr w) { keep_update_region(w, false); }

void release_held_updates()
{
    std::vector<Held_Update> held;
    // The shared list is empty before the work starts, so updates held from now on begin new
    // entries and do not mix with those being given back.
    held.swap(held_updates);
    for (Held_Update &h : held) {
        if (WindowPeek w = window_with_id(h.window_id); w && w->updateRgn) {
            const Rect content = content_rect_of(w);
            OffsetRgn(h.rgn, content.left, content.top);
            // The window may have become smaller since; what lies outside its content now is
            // dropped.
            SectRgn(h.rgn, w->contRgn, h.rgn);
            UnionRgn(w->updateRgn, h.rgn, w->updateRgn);
        }
        DisposeRgn(h.rgn);
    }
}

namespace {

WindowPeek port_window()
{
    GrafPtr port = current_port();
    return port ? window_of_port(port) : nullptr;
}

void change_update(RgnHandle local_rgn, bool add)
{
    // The Inval and Valid calls name no window: they act on the window whose port is current, and
    // do nothing when the current port is not a window's.
    WindowPeek w = port_window();
    if (!w)
        return;
    Temp_Rgn global;
    CopyRgn(local_rgn, global);
    local_rgn_to_global(w, global);
    if (add) {
        // Cut to the content, since an update region that reached outside it could not be drawn
        // through the window's port. Parts hidden by other windows are kept.
        SectRgn(global, w->contRgn, global);
        UnionRgn(w->updateRgn, global, w->updateRgn);
    } else {
        DiffRgn(w->updateRgn, global, w->updateRgn);
    }
}

} // namespace

void InvalRect(const Rect *r)
{
    Temp_Rgn rgn;
    RectRgn(rgn, r);
    change_update(rgn, true);
}

void InvalRgn(RgnHandle rgn) { change_update(rgn, true); }

void ValidRect(const Rect *r)
{
    Temp_Rgn rgn;
    RectRgn(rgn, r);
    change_update(rgn, false);
}

void ValidRgn(RgnHandle rgn) { change_update(rgn, false); }

void DrawGrowIcon(WindowPtr wp)
{
    if (!valid(wp))
        return;
    WindowPeek w = window_peek(wp);
    Frame_Geometry g = geometry_of(w);
    // Needs a kind of frame that can grow. On a window that is not highlighted the lines are drawn
    // and the corner is left blank.
    if (!g.grow || !w->visible)
        return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(wp);
    PenState pen;
    // The caller's pen is saved with its place and pattern, because PenNormal and the lines below
    // change it in the window's own port.
    GetPenState(&pen);
    PenNormal();
    Rect r = w->port.portRect;
    // The scroll-bar lines along the right and bottom edges, and the box with its two squares.
    MoveTo(SInt16(r.right - 16), r.top);
    LineTo(SInt16(r.right - 16), SInt16(r.bottom - 1));
    MoveTo(r.left, SInt16(r.bottom - 16));
    LineTo(SInt16(r.right - 1), SInt16(r.bottom - 16));
    Rect box = rect_of(SInt16(r.bottom - 15), SInt16(r.right - 15), r.bottom, r.right);
    EraseRect(&box);
    if (w->hilited) {
        Rect big = rect_of(SInt16(box.top + 4), SInt16(box.left + 4), SInt16(box.top + 13), SInt16(box.left + 13));
        Rect small = rect_of(SInt16(box.top + 2), SInt16(box.left + 2), SInt16(box.top + 9), SInt16(box.left + 9));
        FrameRect(&big);
        // Erased before it is framed, so the small square appears to lie over the corner of the
        // big one.
        EraseRect(&small);
        FrameRect(&small);
    }
    SetPenState(&pen);
    SetPort(saved);
    mark_frame_changed();
}

// The layout is worked out for the whole list at once, so the window argument makes no difference.
void CalcVis(WindowPtr) { recompute_layout(); }

void CalcVisBehind(WindowPtr, RgnHandle) { recompute_layout(); }

void PaintOne(WindowPtr wp, RgnHandle clobbered)
{
    InitWindows();
    if (!clobbered)
        return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(&wm_port);
    if (!wp) {
        // The desktop part of the clobbered region.
        Temp_Rgn part;
        // Limited to desktop that is showing, so the colour cannot run over a window.
        SectRgn(clobbered, shown_desktop, part);
        RGBForeColor(&desktop_colour);
        PaintRgn(part);
        ForeColor(blackColor);
    } else if (valid(wp) && window_peek(wp)->visible) {
        WindowPeek w = window_peek(wp);
        Temp_Rgn part;
        // Limited to the content that shows; the erased part also joins the update region, so the
        // program draws it again.
        SectRgn(clobbered, w->shownContent, part);
        EraseRgn(part);
        UnionRgn(w->updateRgn, part, w->updateRgn);
        draw_frame(w);
    }
    SetPort(saved);
    mark_frame_changed();
}

void PaintBehind(WindowPtr start, RgnHandle clobbered)
{
    // Brings shownContent and shown_desktop up to date first, since PaintOne cuts the clobbered
    // region to them.
    recompute_layout();
    // A start that is null or not a window begins at the front of the list, so every window is
    // painted.
    bool on = !valid(start);
    for (WindowPeek w = window_list; w; w = w->nextWindow) {
        if (window_ptr(w) == start)
            on = true;
        if (on)
            PaintOne(window_ptr(w), clobbered);
    }
    PaintOne(nullptr, clobbered);
}

void DrawNew(WindowPtr wp, Boolean update)
{
    if (!valid(wp))
        return;
    WindowPeek w = window_peek(wp);
    draw_frame(w);
    if (update) {
        Temp_Rgn part;
        CopyRgn(w->shownContent, part);
        UnionRgn(w->updateRgn, part, w->updateRgn);
    }
}

void redraw_all_windows()
{
    InitWindows();
    if (started)
        frame_resized(0, 0);
}

// --- Titles and the list ---

void SetWTitle(WindowPtr wp, ConstStringPtr title)
{
    if (!valid(wp))
        return;
    WindowPeek w = window_peek(wp);
    if (title)
        std::memcpy(w->title, title, size_t(title[0]) + 1);
    else
        w->title[0] = 0;
    // The whole frame is redrawn because the new title may be shorter than the old one and the
    // stripes must fill the gap. For a hidden window draw_frame returns at once.
    draw_frame(w);
}

void GetWTitle(WindowPtr wp, StringPtr title)
{
    if (!valid(wp)) {
        title[0] = 0;
        return;
    }
    // Copies the length byte and the characters, up to 256 bytes, so the caller's buffer should be
    // a full Str255.
    std::memcpy(title, window_peek(wp)->title, size_t(window_peek(wp)->title[0]) + 1);
}

void SetWRefCon(WindowPtr wp, long refCon)
{
    if (valid(wp))
        window_peek(wp)->refCon = refCon;
}

long GetWRefCon(WindowPtr wp) { return valid(wp) ? window_peek(wp)->refCon : 0; }

SInt16 GetWindowKind(WindowPtr wp) { return valid(wp) ? window_peek(wp)->windowKind : 0; }

void SetWindowKind(WindowPtr wp, SInt16 kind)
{
    if (valid(wp))
        window_peek(wp)->windowKind = kind;
}

WindowPtr GetWindowList() { return window_list ? window_ptr(window_list) : nullptr; }

WindowPtr next_window(WindowPtr wp)
{
    // Just null is caught here; any other pointer is read directly, so it must be a window that
    // still exists.
    if (!wp)
        return nullptr;
    WindowPeek n = window_peek(wp)->nextWindow;
    return n ? window_ptr(n) : nullptr;
}

WindowPtr event_window(const EventRecord &event)
{
    UInt32 id = event.message;
    for (WindowPeek w = window_list; w; w = w->nextWindow)
        if (w->windowID == id)
            return window_ptr(w);
    return nullptr;
}

UInt32 window_message(WindowPtr wp) { return valid(wp) ? window_peek(wp)->windowID : 0; }

bool is_window(WindowPtr wp)
{
    // Compares addresses and does not touch what wp points to, so a pointer kept after its window
    // was closed can be asked about.
    for (WindowPeek w = window_list; w; w = w->nextWindow)
        if (window_ptr(w) == wp)
            return true;
    return false;
}

// --- Desk accessories ---

void SystemClick(const EventRecord *, WindowPtr) {}
SInt16 OpenDeskAcc(ConstStringPtr) { return 0; }
void CloseDeskAcc(SInt16) {}
