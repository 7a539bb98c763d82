/*
 * Keeps the windows, scroll bars, titles and drawing of pads in step with the pad records. A pad
 * has its own window and a showing window, and the two differ while it lies on a drawing, so most
 * functions first ask which case holds. make_pad_window and dispose_pad_window maintain g_windows,
 * which lookups search. Reading a document takes two steps: read_pad_window_hook makes the
 * windows, and reopen_pad_windows later puts embedded pads back and corrects places. update_pad
 * prepares port and background, then draw_pad calls the page drawers; pad_window_rect converts
 * bounds for both cases.
 */
#include "output/pads/pad_windows.h"

#include "diagram/drawing/number_text.h"
#include "diagram/geometry/coordinates.h"
#include "engine/kernel/step.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "store/model/model.h"
#include "output/pads/pad_embedding.h"
#include "output/pads/pad_objects.h"
#include "output/pads/pads.h"
#include "output/pages/page_blocks.h"
#include "output/pages/page_records.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/menu_states.h"
#include "shell/palettes/colour.h"
#include "shell/printing/print_jobs.h"
#include "shell/windows/window_layer.h"
#include "store/document/document_tree.h"
#include "store/model/diagram_object.h"
#include "store/model/prefs.h"
#include "store/services/shell_services.h"
#include "toolbox/controls/controls.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/quickdraw/shapes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr SInt16 kPadStrings = 1006;
constexpr SInt16 kPageNumberItem = 16;
constexpr SInt16 kGrowBoxSize = 15;

// Both polygons are built once, relative to a corner at the origin, and shared by the pads.
// Whoever offsets one must move it back.
PolyHandle g_forward = nullptr;
PolyHandle g_back = nullptr;
// Entries may be null until the page code fills them, so they are tested before each call.
Page_Drawers g_drawers{};

struct Pad_Window_Place {
    Handle pad;
    WindowPtr window;
};
// Every pad window made, so that a window's pad is known without trusting its reference constant.
std::vector<Pad_Window_Place> g_windows;
// The pads read with a document that lay on a drawing when it was saved: they go back onto their
// drawing once the document's windows are open.
std::vector<Handle> g_embedded_when_saved;

void to_pascal(const std::string &text, Str255 out)
{
    // A Str255 holds one length byte and 255 characters at most; longer text is cut.
    const size_t n = std::min<size_t>(text.size(), 255);
    out[0] = UInt8(n);
    std::memcpy(out + 1, text.data(), n);
}

// The title text of a page of the pad's kind.
std::string page_title(SInt16 kind, Handle page)
{
    if (!page)
        return {};
    switch (kind) {
    case kGraphPad: return block_text(graph_title(graph_of(page)));
    case kTablePad: return block_text(table_title(table_of(page)));
    case kLoopPad: return block_text(loop_title(loop_of(page)));
    default: return {};
    }
}

// Index 8 stands in when there is no page or the kind is unknown, so callers may pass a null page.
SInt16 page_colour(SInt16 kind, Handle page)
{
    if (!page)
        return 8;
    switch (kind) {
    case kGraphPad: return graph_background_colour(graph_of(page));
    case kTablePad: return table_background_colour(table_of(page));
    case kLoopPad: return loop_page_colour(page);
    default: return 8;
    }
}

void ensure_corner_polygons()
{
    if (g_forward && g_back)
        return;
    // Recording a polygon needs a current port to take the pen moves; the window manager's port
    // serves even before a document window exists.
    Port_Keeper keep(window_manager_port());
    g_forward = OpenPoly();
    // The two triangles split one square at the corner along the diagonal from its top left to its
    // bottom right: this one is the upper right half, g_back the lower left.
    MoveTo(0, -kPageCornerSize);
    LineTo(kPageCornerSize, -kPageCornerSize);
    LineTo(kPageCornerSize, 0);
    LineTo(0, -kPageCornerSize);
    ClosePoly();
    g_back = OpenPoly();
    MoveTo(0, -kPageCornerSize);
    LineTo(0, 0);
    LineTo(kPageCornerSize, 0);
    LineTo(0, -kPageCornerSize);
    ClosePoly();
}

void draw_size_box(WindowPtr window, SInt16 background)
{
    const Rect port = window->portRect;
    // For a port 282 high and 492 wide the box starts at 267 down and 477 across.
    Rect box{SInt16(port.bottom - kGrowBoxSize), SInt16(port.right - kGrowBoxSize), port.bottom, port.right};
    RgnHandle saved = NewRgn();
    if (!saved)
        return;
    GetClip(saved);
    // DrawGrowIcon also draws the lines that set off the scroll bars; the clip lets just the box
    // itself through.
    ClipRect(&box);
    PenNormal();
    // The pen switches to index 0 on a background of 1, so that the box stays visible there.
    if (colour_screen())
        PmForeColor(background == 1 ? 0 : 1);
    DrawGrowIcon(window);
    SetClip(saved);
    DisposeRgn(saved);
}

SInt16 clamp_to_screen(SInt16 colour)
{
    return SInt16(resolve_colour_index(UInt32(colour), 0, kNoColour));
}

ControlHandle remake_bar(WindowPtr window, ControlHandle old, long ref)
{
    SInt16 value = 1, min = 1, max = 1;
    // The settings are read before the old bar goes, so a bar moved to another window keeps its
    // value and range; a first bar starts at 1, 1, 1.
    if (old) {
        value = GetCtlValue(old);
        min = GetCtlMin(old);
        max = GetCtlMax(old);
        DisposeControl(old);
    }
    // With no window to hold it the old bar is still disposed and the pad is left without one.
    if (!window)
        return nullptr;
    // The new bar is empty and invisible until the page gives it a place.
    const Rect empty{0, 0, 0, 0};
    return NewControl(window, &empty, nullptr, false, value, min, max, scrollBarProc, ref);
}

// A pad read with a current page out of range shows its first page.
void clamp_current_page(Handle pad)
{
    Pad &p = pad_of(pad);
    // Number and position are checked together. With 3 pages a number of 3 is out of range and
    // both go back to the first page; an empty list gets -1 and the list's end.
    const SInt32 count = list_count(p.pages);
    if (count == 0) {
        p.page_number = -1;
        p.page_position = list_end(p.pages);
    } else if (p.page_number < 0 || p.page_number >= count || !list_valid(p.page_position, p.pages)) {
        p.page_number = 0;
        p.page_position = list_first(p.pages);
    }
}

} // namespace

Page_Drawers &page_drawers() { return g_drawers; }

// --- Module start ---

void init_pads()
{
    ensure_corner_polygons();
}

// --- Windows ---

Rect default_pad_window_rect(Drawing_Handle, SInt16 kind)
{
    // The sides run top, left, bottom, right, so a graph pad's default is 282 high and 492 wide.
    // The drawing plays no part.
    switch (kind) {
    case kGraphPad: return Rect{70, 10, 352, 502};
    case kLoopPad: return Rect{60, 60, 380, 380};
    default: return Rect{70, 10, 340, 485};
    }
}

bool make_pad_window(Handle pad, Rect frame, bool visible, bool shown_here)
{
    if (!pad)
        return false;
    Str255 empty{};
    // Made invisible and untitled; it is shown further down, once the pad record and g_windows
    // know it, and set_pad_window_title names it separately.
    WindowPtr window = new_layered_window(nullptr, &frame, empty, false, zoomDocProc, in_front_of_all(), true, true);
    if (!window)
        return false;
    SetWindowKind(window, kPadWindowKind);
    SetWRefCon(window, long(reinterpret_cast<std::intptr_t>(pad)));
    const SInt16 kind = pad_of(pad).kind;
    // Zooming switches between these two rectangles: the user state is where the window opens, the
    // standard state the default size, set here for graph and loop pads.
    window_peek(window)->userState = frame;
    if (kind == kGraphPad || kind == kLoopPad)
        window_peek(window)->stdState = default_pad_window_rect(nullptr, kind);
    if (colour_screen())
        SetPalette(window, program_colour_table(), true);
    Pad &p = pad_of(pad);
    p.own_window = reinterpret_cast<std::intptr_t>(window);
    // A pad that is shown elsewhere keeps its rectangle, which is then in the model units of its
    // drawing. Otherwise the rectangle becomes the window's size at the origin.
    if (shown_here || p.showing_window == kNoPadWindow) {
        p.showing_window = p.own_window;
        p.rect = Rect{0, 0, SInt16(frame.bottom - frame.top), SInt16(frame.right - frame.left)};
    }
    g_windows.push_back({pad, window});
    if (visible) {
        ShowWindow(window);
        select_window_in_layer(window);
    }
    return true;
}

void dispose_pad_window(Handle pad)
{
    if (!pad)
        return;
    // The bars are disposed only while their window holds them (a drawing window closed before
    // took the bars of the pads lying on it).
    if (ControlHandle h = pad_h_scroll(pad))
        DisposeControl(h);
    if (ControlHandle v = pad_v_scroll(pad))
        DisposeControl(v);
    pad_of(pad).h_scroll_bar = pad_of(pad).v_scroll_bar = nullptr;
    // A pad that is gone must not be put back onto its drawing by a later reopen_pad_windows.
    std::erase(g_embedded_when_saved, pad);
    WindowPtr own = pad_own_window(pad);
    for (size_t i = 0; i < g_windows.size(); ++i)
        if (g_windows[i].pad == pad) {
            // The entry leaves the list before the window is disposed, so pad_of_window cannot
            // answer with it afterwards.
            g_windows.erase(g_windows.begin() + std::ptrdiff_t(i));
            break;
        }
    if (own)
        DisposeWindow(own);
    // Compared before own_window is cleared; the other way round the match would fail and
    // showing_window would keep naming the disposed window.
    if (pad_of(pad).showing_window == pad_of(pad).own_window)
        pad_of(pad).showing_window = kNoPadWindow;
    pad_of(pad).own_window = kNoPadWindow;
}

void make_pad_scroll_bars(Handle pad)
{
    if (!pad)
        return;
    // The bars belong to the window that shows the pad, not necessarily its own, so they have to
    // be made again when that window changes. Their reference value is 1 for the horizontal bar
    // and 0 for the vertical one.
    WindowPtr window = pad_window(pad);
    ControlHandle h = remake_bar(window, pad_h_scroll(pad), 1);
    ControlHandle v = remake_bar(window, pad_v_scroll(pad), 0);
    pad_of(pad).h_scroll_bar = h;
    pad_of(pad).v_scroll_bar = v;
}

void set_pad_window_title(Handle pad)
{
    // A pad lying on a drawing still has its own window, so that window's title is kept up as
    // well.
    WindowPtr own = pad_own_window(pad);
    if (!own)
        return;
    Str255 title;
    to_pascal(page_title(pad_kind(pad), pad_current_page(pad)), title);
    SetWTitle(own, title);
}

SInt32 pad_window_count()
{
    return SInt32(g_windows.size());
}

void pad_window_at(SInt32 n, SInt16 *record_kind, SInt16 *view_type, SInt16 *visible, Rect *frame, Handle *pad)
{
    // An index out of range leaves the caller's variables untouched; valid ones run from 0 to
    // pad_window_count() - 1.
    if (n < 0 || size_t(n) >= g_windows.size())
        return;
    const Pad_Window_Place &p = g_windows[size_t(n)];
    *record_kind = kPadWindowKind;
    *view_type = -1;
    *visible = window_peek(p.window)->visible ? 1 : 0;
    *frame = (*window_peek(p.window)->contRgn)->rgnBBox;
    *pad = p.pad;
}

Handle pad_of_window(WindowPtr window)
{
    // The kind is tested first, so drawing and other windows are turned away without a search.
    if (!window || GetWindowKind(window) != kPadWindowKind)
        return nullptr;
    for (const Pad_Window_Place &w : g_windows)
        if (w.window == window)
            return w.pad;
    return nullptr;
}

bool read_pad_window_hook(Handle pad, SInt16 visible, Rect frame)
{
    // A block shorter than a Pad record is refused before any of its fields are read.
    if (!pad || GetHandleSize(pad) < Size(sizeof(Pad)))
        return false;
    clamp_current_page(pad);
    // Noted now, because the code below overwrites showing_window for an embedded pad.
    const bool own = pad_of(pad).showing_window != kPadOnDrawing;
    // The window list stores the frame less the frame window's decoration.
    if (shell_services().frame_decoration_height) {
        // The low half of the value is the shift down, the high half the shift across. 0x00040016
        // means 22 down and 4 across, so a stored top left of 40, 10 becomes 62, 14.
        const UInt32 deco = shell_services().frame_decoration_height();
        const SInt16 down = SInt16(deco & 0xFFFF), across = SInt16(deco >> 16);
        frame = Rect{SInt16(frame.top + down), SInt16(frame.left + across), SInt16(frame.bottom + down),
                     SInt16(frame.right + across)};
    }
    // Passing false for an embedded pad keeps make_pad_window from replacing its model-unit
    // rectangle with the window's size.
    if (!make_pad_window(pad, frame, visible != 0, own))
        return false;
    if (!own) {
        // The drawing windows are opened after the document is read: until then the pad shows
        // in its own hidden window, keeping its bounds in its drawing's model units.
        pad_of(pad).showing_window = pad_of(pad).own_window;
        g_embedded_when_saved.push_back(pad);
    }
    // Comes after showing_window is settled, since the bars are made in the window that field
    // names.
    make_pad_scroll_bars(pad);
    if (Handle page = pad_current_page(pad)) {
        if (pad_kind(pad) == kGraphPad && page_seams().activate_graph_page)
            page_seams().activate_graph_page(page, true);
        else if (pad_kind(pad) == kTablePad && page_seams().activate_table_page)
            page_seams().activate_table_page(page, true);
    }
    set_pad_window_title(pad);
    return true;
}

void reopen_pad_windows()
{
    // Pads that lay on a drawing go back onto the window showing it, or else onto the Book's
    // first document window (where they show once it shows their drawing).
    std::vector<Handle> embedded;
    // Swapping empties the shared list first, so a second call finds nothing to do and changes to
    // that list cannot disturb this loop.
    embedded.swap(g_embedded_when_saved);
    for (Handle pad : embedded) {
        // A pad whose window has been disposed is no longer listed; the test compares handles
        // without looking into the pad.
        if (std::none_of(g_windows.begin(), g_windows.end(), [pad](const Pad_Window_Place &p) { return p.pad == pad; }))
            continue;
        auto drawing = static_cast<Drawing_Handle>(pad_icon_ref(pad).container);
        auto w = drawing ? static_cast<WindowPtr>(drawing_window(drawing)) : nullptr;
        // The window found must really show this drawing now, otherwise the fallback window is
        // taken.
        if (!w || drawing_window_model(w) != drawing)
            w = document_first_window(reinterpret_cast<Book_Handle>(current_parts().book));
        if (w)
            restore_embedded_pad(pad, w);
    }
    LIST *pads = pad_list_pads(model_pad_list(current_manuscript_model()));
    if (!pads)
        return;
    const Rect work = work_area_rect();
    std::vector<WindowPtr> shown;
    for (SInt32 p = list_last(pads); p != list_end(pads); p = list_prev(p, pads)) {
        Handle pad = nullptr;
        list_get(&pad, p, pads);
        if (!pad)
            continue;
        clamp_current_page(pad);
        // A pad that came without a window gets a hidden one at the default place, and needs no
        // check against the work area.
        if (!pad_own_window(pad)) {
            pad_of(pad).showing_window = kNoPadWindow;
            if (!make_pad_window(pad, default_pad_window_rect(nullptr, pad_kind(pad)), false, true))
                continue;
            make_pad_scroll_bars(pad);
            set_pad_window_title(pad);
            continue;
        }
        // An embedded pad's place is its drawing's affair, so its own window is not checked.
        if (pad_is_embedded(pad))
            continue;
        WindowPtr w = pad_own_window(pad);
        shown.push_back(w);
        const Rect content = (*reinterpret_cast<RgnHandle>(window_peek(w)->contRgn))->rgnBBox;
        // The content region leaves out the title bar, so its height is added on top; otherwise a
        // bar above the work area would go unnoticed.
        const Rect outer{SInt16(content.top - kTitleBarHeight), content.left, content.bottom, content.right};
        // One side outside the work area is enough to send the window back to the default place
        // and size.
        if (outer.top < work.top || outer.left < work.left || outer.bottom > work.bottom || outer.right > work.right) {
            const Rect r = default_pad_window_rect(nullptr, pad_kind(pad));
            MoveWindow(w, r.left, r.top, false);
            SizeWindow(w, SInt16(r.right - r.left), SInt16(r.bottom - r.top), true);
            // The pad's rectangle and the zoom state must follow the new size, or the page would
            // be laid out for the old one and zooming would return to the old place.
            pad_of(pad).rect = Rect{0, 0, SInt16(r.bottom - r.top), SInt16(r.right - r.left)};
            window_peek(w)->userState = r;
        }
    }
    // The drawing windows are opened after the saved pad windows were made: the pad windows that
    // were saved showing come back in front of them, in their saved order.
    for (const Pad_Window_Place &p : g_windows)
        for (WindowPtr w : shown)
            if (p.window == w && window_peek(w)->visible)
                select_window_in_layer(w);
}

// --- Activation and drawing ---

Rect pad_window_rect(Handle pad)
{
    Rect r = pad_bounds(pad);
    if (!pad || !pad_is_embedded(pad))
        return r;
    // An embedded pad keeps model units of its drawing; while a run goes the drawing it is
    // drawn in is already current.
    auto drawing = static_cast<Drawing_Handle>(pad_icon_ref(pad).container);
    if (run_state().state == kRunRunning || !drawing || drawing == current_drawing_model()) {
        model_to_window_rect(&r);
        return r;
    }
    // The conversion depends on the current drawing, so the pad's drawing is made current just for
    // that and popped at once.
    if (push_drawing_model(drawing)) {
        model_to_window_rect(&r);
        pop_drawing_model();
    }
    return r;
}

bool pad_showing_page(Handle page)
{
    if (!page)
        return false;
    Handle pad = page_owner(page);
    // Only the page turned up on its pad can show; the others answer false.
    if (!pad || pad_current_page(pad) != page)
        return false;
    WindowPtr w = pad_window(pad);
    if (!w || !window_peek(w)->visible)
        return false;
    if (!pad_is_embedded(pad))
        return true;
    auto drawing = static_cast<Drawing_Handle>(pad_icon_ref(pad).container);
    // The window may have moved on to another drawing since the pad was put there.
    if (!drawing || drawing_window_model(w) != drawing)
        return false;
    // A layer of a Model shows its pads only while it is the Model's current layer.
    const SInt16 kind = drawing_kind(drawing);
    // Drawings that are not layers of a Model have no such condition and show their pads at once.
    if (kind != kProcessLayer && kind != kModelLayer)
        return true;
    return model_current_drawing(static_cast<Model_Handle>((*drawing)->owner)) == drawing;
}

void activate_pad(Handle pad, bool active)
{
    WindowPtr w = pad_own_window(pad);
    Handle page = pad_current_page(pad);
    // An embedded pad's own window is not the one in use, so neither the size box nor the page is
    // touched.
    if (!w || pad_is_embedded(pad) || !page)
        return;
    Port_Keeper keep(w);
    ClipRect(&w->portRect);
    draw_size_box(w, page_colour(pad_kind(pad), page));
    // Graph and table pages go through their seams. A loop page changes menus instead: leaving it
    // does so in any case, entering it only when its window is the front document window.
    if (pad_kind(pad) == kGraphPad && page_seams().activate_graph_page)
        page_seams().activate_graph_page(page, active);
    else if (pad_kind(pad) == kTablePad && page_seams().activate_table_page)
        page_seams().activate_table_page(page, active);
    else if (pad_kind(pad) == kLoopPad && (!active || w == front_document_window()))
        activate_loop_page_menus(active);
}

void activate_loop_page_menus(bool active)
{
    // Leaving a loop page sets back one title and disables one edit item; the other changes made
    // below are not reversed here.
    if (!active) {
        set_menu_item_title(kDiagramMenu, 5, 800, 1);
        enable_menu_item(kEditMenu, 7, false);
        DrawMenuBar();
        return;
    }
    adjust_edit_menus(false);
    set_menu_item_title(kFileMenu, 13, 600, 11);
    set_menu_item_title(kFileMenu, 9, 500, 4);
    enable_menu_item(kEditMenu, 3, false);
    enable_menu_item(kEditMenu, 5, false);
    enable_menu_item(kEditMenu, 6, false);
    enable_menu_item(kDiagramMenu, 8, false);
    enable_menu_item(kDiagramMenu, 9, false);
    enable_menu_item(kFileMenu, 9, true);
    set_menu_item_title(kDiagramMenu, 7, 1500, 2);
    set_menu_item_title(kDiagramMenu, 5, 800, 6);
    // The titles and states above are set between the two adjust_edit_menus calls, and the menu
    // bar is redrawn once at the end.
    adjust_edit_menus(true);
    DrawMenuBar();
}

void update_pad(Handle pad)
{
    WindowPtr w = pad_window(pad);
    if (!w)
        return;
    Port_Keeper keep(w);
    // The window belongs to the drawing here, so its update region, background and controls are
    // left alone and just the pad is drawn.
    if (pad_is_embedded(pad)) {
        draw_embedded_pad(pad);
        return;
    }
    ClipRect(&w->portRect);
    const SInt16 colour = page_colour(pad_kind(pad), pad_current_page(pad));
    // BeginUpdate limits drawing to the part that needs it and clears the update region, so it
    // must be paired with the EndUpdate below.
    BeginUpdate(w);
    if (colour_screen()) {
        // The background is erased first, as the size box, the controls and the page are drawn on
        // top of it.
        PmBackColor(clamp_to_screen(colour));
        EraseRect(&w->portRect);
    }
    draw_size_box(w, colour);
    UpdateControls(w, w->visRgn);
    draw_pad(pad);
    EndUpdate(w);
}

// The unnamed flag has no effect. What is marked is the pad's place in the window that shows it.
void inval_pad(Handle pad, bool)
{
    WindowPtr w = pad_window(pad);
    if (!w)
        return;
    Port_Keeper keep(w);
    Rect r = pad_window_rect(pad);
    // draw_pad frames an embedded pad one pixel outside its bounds, so the marked area grows by
    // the same pixel.
    if (pad_is_embedded(pad))
        InsetRect(&r, -1, -1);
    InvalRect(&r);
}

Rect pad_title_text(Handle pad, std::string *text)
{
    std::string title = pad_name_text(pad);
    // The title is drawn as a single line, so line breaks in the icon's name turn into spaces.
    for (char &c : title)
        if (c == '\r' || c == '\n')
            c = ' ';
    const SInt16 kind = pad_kind(pad);
    Handle page = pad_current_page(pad);
    if (kind == kTablePad || kind == kLoopPad)
        title += " (" + page_title(kind, page) + ")";
    Rect r{};
    const Rect b = pad_window_rect(pad);
    switch (kind) {
    case kTablePad: {
        Str255 s;
        to_pascal(title, s);
        // The font is set before measuring and left set: draw_pad draws the table title with it
        // and resets the face afterwards.
        TextFont(0);
        TextSize(9);
        TextFace(bold);
        // A pad 475 wide leaves 250 for the title. A title of 100 is centred at 187 from the pad's
        // left, while one of 200 would start at 137 and is moved to 152.
        const SInt16 width = SInt16(std::min<int>(StringWidth(s), (b.right - b.left) - 225));
        SInt16 left = SInt16(b.left + ((b.right - b.left) - width) / 2);
        left = std::max<SInt16>(left, SInt16(b.left + 152));
        // In a pad narrower than 225 the width comes out negative; it is raised to 0, which leaves
        // an empty rectangle.
        r = Rect{SInt16(b.top + 2), left, SInt16(b.top + 12), SInt16(left + std::max<SInt16>(width, 0))};
        break;
    }
    case kGraphPad:
        if (g_drawers.graph_title_rect && page)
            r = g_drawers.graph_title_rect(page);
        break;
    case kLoopPad:
        if (g_drawers.loop_page_title_rect && page)
            r = g_drawers.loop_page_title_rect(page);
        break;
    default: break;
    }
    if (text)
        *text = title;
    return r;
}

std::string pad_name_text(Handle pad)
{
    if (!pad)
        return {};
    std::string name;
    // The name lives in the icon, so a pad whose icon reference has no drawing gets an empty name.
    const Model_Index icon = pad_icon_ref(pad);
    if (Object_Handle o = icon.container ? object_handle(static_cast<Drawing_Handle>(icon.container), icon.index) : nullptr)
        name = pad_icon_name(*o);
    if (pad_has_several_pages(pad)) {
        char number[64];
        // The list string is the format here, so it must take exactly one integer. Page numbers
        // count from 0 and are shown from 1.
        std::snprintf(number, sizeof number, list_text(kPadStrings, kPageNumberItem).c_str(), pad_page_number(pad) + 1);
        name += ": ";
        name += number;
    }
    return name;
}

SInt16 pad_page_colour(Handle pad, SInt32 position)
{
    if (!pad)
        return 8;
    Handle page = nullptr;
    // Takes a list position, not a page number; a position the list does not hold leads to the
    // colour for no page.
    if (list_valid(position, pad_of(pad).pages))
        list_get(&page, position, pad_of(pad).pages);
    return page_colour(pad_kind(pad), page);
}

void draw_page_corner(Handle pad)
{
    // The corner is for turning pages on the screen, so it is left out on paper.
    if (!pad || printing_mode() != kNotPrinting)
        return;
    ensure_corner_polygons();
    PenState pen;
    GetPenState(&pen);
    PenNormal();
    const bool colour = colour_screen();
    if (colour) {
        PmForeColor(1);
        PmBackColor(0);
    }
    const bool single = !pad_has_several_pages(pad);
    const Rect b = pad_window_rect(pad);
    if (single)
        PenPat(&kPatGray);
    // Moves the shared polygon to the pad's lower left corner; the opposite offset below brings it
    // back, or the next corner would be drawn out of place.
    OffsetPoly(g_forward, b.left, b.bottom);
    FillPoly(g_forward, &kPatWhite);
    FramePoly(g_forward);
    OffsetPoly(g_forward, SInt16(-b.left), SInt16(-b.bottom));
    if (single) {
        PenNormal();
        MoveTo(b.left, SInt16(b.bottom - kPageCornerSize));
        LineTo(SInt16(b.left + kPageCornerSize), b.bottom);
    }
    if (colour && !single) {
        LIST *pages = pad_of(pad).pages;
        // The page behind the corner is the next one, and after the last the first: in a pad of 3,
        // page 3 shows the colour of page 1.
        SInt32 next = list_next(pad_of(pad).page_position, pages);
        if (next == list_end(pages))
            next = list_first(pages);
        PmBackColor(clamp_to_screen(pad_page_colour(pad, next)));
    }
    OffsetPoly(g_back, b.left, SInt16(b.bottom + 1));
    if (colour && !single)
        ErasePoly(g_back);
    else
        FillPoly(g_back, &kPatWhite);
    OffsetPoly(g_back, SInt16(-b.left), SInt16(-(b.bottom + 1)));
    // With no page to turn to, the corner is crossed out by two short diagonals, four pixels each
    // way.
    if (single) {
        MoveTo(SInt16(b.left + 3), SInt16(b.bottom - 7));
        LineTo(SInt16(b.left + 7), SInt16(b.bottom - 3));
        MoveTo(SInt16(b.left + 3), SInt16(b.bottom - 3));
        LineTo(SInt16(b.left + 7), SInt16(b.bottom - 7));
    }
    // SetPenState restores the pen but not the background colour, so that goes back to the current
    // page's own.
    if (colour)
        PmBackColor(clamp_to_screen(page_colour(pad_kind(pad), pad_current_page(pad))));
    SetPenState(&pen);
}

void draw_pad(Handle pad)
{
    Handle page = pad_current_page(pad);
    // A page that is not in view is skipped here, so callers need not check first.
    if (!page || !pad_showing_page(page))
        return;
    RgnHandle saved = NewRgn();
    if (!saved)
        return;
    // The clip is changed below for the window and again for the title and corner; the caller's
    // own returns at the end.
    GetClip(saved);
    WindowPtr w = pad_window(pad);
    const bool paper = printing_mode() != kNotPrinting;
    // An embedded pad draws within the clip its caller set (set_pad_clip: the pads in front and
    // the diagram's edges left out).
    if (!paper && w && !pad_is_embedded(pad))
        ClipRect(&w->portRect);
    const SInt16 kind = pad_kind(pad);
    const SInt16 colour = page_colour(kind, page);
    const Rect b = pad_window_rect(pad);
    // Nothing else clears the ground under an embedded pad, whereas a pad in its own window was
    // erased by update_pad.
    if (pad_is_embedded(pad)) {
        Rect frame = b;
        InsetRect(&frame, -1, -1);
        PenNormal();
        PmForeColor(1);
        FrameRect(&frame);
        if (colour_screen())
            PmBackColor(clamp_to_screen(colour));
        EraseRect(&b);
    }
    switch (kind) {
    case kGraphPad:
        if (g_drawers.draw_graph_page)
            g_drawers.draw_graph_page(page);
        break;
    case kTablePad:
        if (g_drawers.draw_table_page)
            g_drawers.draw_table_page(page);
        // On a drawing no update of the window's controls follows: the page's bars, placed by
        // the page, are drawn over it here, within the pad's clip.
        if (pad_is_embedded(pad) && !paper)
            for (ControlHandle bar : {pad_v_scroll(pad), pad_h_scroll(pad)})
                if (bar && (*bar)->contrlVis && (*bar)->contrlOwner == w)
                    Draw1Control(bar);
        break;
    case kLoopPad:
        if (g_drawers.draw_loop_page)
            g_drawers.draw_loop_page(page);
        break;
    default: break;
    }
    // Below this height both the title and the corner are left out, so that they do not cover the
    // page.
    if (b.bottom - b.top >= kPadCornerMinHeight) {
        clip_to_pad(pad, b);
        if (kind == kTablePad || kind == kLoopPad) {
            std::string title;
            const Rect r = pad_title_text(pad, &title);
            PmForeColor(colour == 1 ? 0 : 1);
            MoveTo(r.left, r.bottom);
            // r.bottom is the baseline, and the text is shortened to the rectangle that
            // pad_title_text worked out. Graph titles are not drawn here.
            fit_string_to_width(&title, SInt16(r.right - r.left));
            Str255 s;
            to_pascal(title, s);
            DrawString(s);
            TextFace(normal);
        }
        // In a picture a one-page pad shows no corner (there is no page to turn to).
        if (!IsPortPictureBeingDefined(current_port()) || pad_has_several_pages(pad))
            draw_page_corner(pad);
    }
    SetClip(saved);
    DisposeRgn(saved);
}

void hilite_pad_scroll_bars(SInt16 hilite)
{
    // The document window whose controls change: the one being activated or deactivated.
    WindowPtr front = current_drawing_window() ? current_drawing_window() : front_document_window();
    if (!front)
        return;
    for (const Pad_Window_Place &p : g_windows) {
        // Covers both a pad in its own front window and the pads lying on a front drawing.
        if (pad_window(p.pad) != front)
            continue;
        for (ControlHandle c : {pad_h_scroll(p.pad), pad_v_scroll(p.pad)}) {
            if (!c)
                continue;
            const Boolean visible = (*c)->contrlVis;
            const SInt16 max = GetCtlMax(c);
            (*c)->contrlVis = false;
            (*c)->contrlMax = SInt16(GetCtlMin(c) - 1);
            // HiliteControl redraws a visible bar, so the bar is marked hidden, with its maximum
            // one below its minimum, for this call alone. With a range of 0 to 20 the maximum is
            // -1 meanwhile, then 20 again.
            HiliteControl(c, hilite);
            (*c)->contrlVis = visible;
            (*c)->contrlMax = max;
            // 255 is the inactive state; such bars are also moved out of the window's content
            // until they are placed again.
            if (hilite == 255)
                MoveControl(c, -100, -100);
        }
    }
}
