// The floating-window layer and the palette registry.
//
// Sections: state and classes; the sorting pass; making windows; queries; order and activation;
// palettes; hiding and showing.
#include "shell/windows/window_layer.h"

#include "shell/program/app_main.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/region.h"

#include <cstring>

namespace {

// --- State and classes ---

struct Registry_Entry {
    Palette_Handle record;
    WindowPtr window;
    UInt8 shown; // the window showed when the layer last hid it
};

// The window pointers are a snapshot that sort_pass rebuilds from the window list, so a method
// sorts before it relies on them. The callback, the hide count and the registry last from one pass
// to the next.
struct Layer_State {
    Layer_Activate_Proc activate = nullptr;
    WindowPtr front = nullptr;
    WindowPtr first_palette = nullptr;
    WindowPtr first_document = nullptr;
    WindowPtr first_dialog = nullptr;
    WindowPtr last_palette = nullptr; // in_front_of_all() while no palette shows
    int hide_count = 0;
    Handle registry = nullptr;        // Registry_Entry per registered window
};
Layer_State g_layer;

constexpr long kDocumentRefCon = 50;
constexpr long kOtherRefCon = 51;
constexpr int kReorderGuard = 64; // passes that reorder before the sort gives up

int entry_count()
{
    // The count is not stored but follows from the handle's size, so resizing the handle is what
    // adds or removes an entry.
    return g_layer.registry ? int(GetHandleSize(g_layer.registry) / Size(sizeof(Registry_Entry))) : 0;
}

// The address holds only until the block moves, so callers index afresh instead of keeping it. The
// registry must exist; loops bounded by entry_count() meet this, as the count is 0 without one.
Registry_Entry *entries() { return reinterpret_cast<Registry_Entry *>(*g_layer.registry); }

Registry_Entry *entry_of(WindowPtr window)
{
    if (!window)
        return nullptr;
    for (int i = 0; i < entry_count(); ++i)
        if (entries()[i].window == window)
            return &entries()[i];
    return nullptr;
}

bool visible(WindowPtr w) { return is_window(w) && window_peek(w)->visible; }
SInt16 kind_of(WindowPtr w) { return GetWindowKind(w); }
// A kind at or above kDocumentWindowKind counts as a document, hidden or not, unless it is the
// palette kind.
bool is_document(WindowPtr w) { return is_window(w) && kind_of(w) >= kDocumentWindowKind && kind_of(w) != kPaletteWindowKind; }
bool is_dialog_kind(WindowPtr w) { return kind_of(w) == kDialogWindowKind; }

// last_palette has three states: null before the first pass, in_front_of_all() when a pass met no
// visible palette, and otherwise a window.
bool palette_visible() { return g_layer.last_palette != in_front_of_all() && g_layer.last_palette; }

// The window's content top-left, global.
Point content_origin(WindowPtr w)
{
    Rect c = window_content_rect(w);
    return Point{c.top, c.left};
}

// --- The sorting pass ---

enum class Pass_End { done, reordered };

// One walk from front to back that refreshes the snapshot and looks for windows out of place.
// Moving a window with SendBehind, or a palette with SelectWindow, ends the pass at once, since
// the list has changed under the walk and the pointers collected so far may be wrong.
Pass_End sort_pass()
{
    Layer_State &s = g_layer;
    s.front = s.first_palette = s.first_document = s.first_dialog = nullptr;
    s.last_palette = in_front_of_all();
    // palettes_passed counts hidden palettes as well, so that it can reach the registry's count
    // and let the walk end early.
    int layered_seen = 0, visible_palettes = 0, palettes_passed = 0;
    bool in_order = true, dialog_above = false;
    const int registered = entry_count();
    for (WindowPtr w = GetWindowList(); w; w = next_window(w)) {
        const bool shown = window_peek(w)->visible;
        const bool palette = is_palette_window(w);
        bool stop = false;
        if (shown) {
            if (!s.front)
                s.front = w;
            if (is_layered_window(w)) {
                ++layered_seen;
                if (palette) {
                    ++visible_palettes;
                    if (!s.first_palette)
                        s.first_palette = w;
                    s.last_palette = w;
                } else if (is_dialog_kind(w)) {
                    if (!s.first_dialog)
                        s.first_dialog = w;
                    if (!s.first_document)
                        dialog_above = true;
                } else {
                    if (!s.first_document)
                        s.first_document = w;
                    if (palettes_passed == registered)
                        stop = true;
                }
            } else if (s.first_palette || s.first_document) {
                // A visible window outside the layer has turned up below a palette or document. It
                // is only noted here, because the place to move it to is not known until the walk
                // ends.
                in_order = false;
            }
        }
        if (palette) {
            ++palettes_passed;
            // With D a document and P1 and P2 palettes, the list D P1 becomes P1 D by selecting
            // P1. The list P1 D P2 becomes P1 P2 D by sending D behind P2, which leaves P1 in
            // front.
            if (s.first_document && shown) {
                // A palette below a document: it goes up, or the document goes under it.
                if (s.first_document == s.front)
                    SelectWindow(w);
                else
                    SendBehind(s.first_document, w);
                return Pass_End::reordered;
            }
            // Past the last palette nothing is out of order; hidden palettes at the head of the
            // list do not end the pass before a document is found.
            if (palettes_passed == registered && s.first_document)
                stop = true;
        }
        if (stop)
            break;
    }
    // A visible dialog found before any document goes to the very front. Setting in_order skips
    // the step below for this pass.
    if (dialog_above) {
        SelectWindow(s.first_dialog);
        in_order = true;
    }
    if (!in_order && s.first_palette) {
        // The outsider goes behind the first document, or behind the last palette if no document
        // shows. With U outside the layer, P U D becomes P D U.
        WindowPtr target = s.first_document ? s.first_document : s.last_palette;
        for (WindowPtr w = s.first_palette; w && w != target; w = next_window(w)) {
            if (!is_layered_window(w)) {
                SendBehind(w, target);
                return Pass_End::reordered;
            }
        }
    }
    // An early end of the walk cannot make these counts equal, since it needs a visible document,
    // which counts as layered but not as a palette. They are also equal at 0 and 0;
    // set_palette_hidden then keeps the marks already made.
    if (layered_seen == visible_palettes) {
        // Nothing but palettes shows: they go too, remembering which showed.
        for (int i = 0; i < entry_count(); ++i)
            set_palette_hidden(entries()[i].window);
        s.hide_count = 0;
    }
    return Pass_End::done;
}

// --- Palettes ---

Palette_Handle record_or_null(WindowPtr window)
{
    Registry_Entry *e = entry_of(window);
    return e ? e->record : nullptr;
}

} // namespace

// --- Starting ---

void init_window_layer(Layer_Activate_Proc activate)
{
    g_layer.activate = activate;
}

void reset_window_layer()
{
    // Each entry owns its record, so the records go before the registry that lists them. The
    // windows themselves are not disposed of here.
    for (int i = 0; i < entry_count(); ++i)
        DisposeHandle(reinterpret_cast<Handle>(entries()[i].record));
    if (g_layer.registry)
        DisposeHandle(g_layer.registry);
    // The callback is carried over the reset, so init_window_layer need not be called again.
    Layer_Activate_Proc activate = g_layer.activate;
    g_layer = Layer_State{};
    g_layer.activate = activate;
}

// --- Making windows ---

namespace {

// Steps 3 to 4 of making a layered window, once it exists.
void file_new_window(WindowPtr window, bool will_show, bool is_doc, WindowPtr behind)
{
    // The snapshot still dates from the sort before the window was made, so first_document here is
    // the document that led until now. It is told to let go only if the new one will show.
    if (is_doc) {
        SetWindowKind(window, kDocumentWindowKind);
        // If something else stands before the palettes, selecting the first one brings the layer
        // forward. If a palette already leads, the new document lies behind it and has to be
        // highlighted by hand.
        if (g_layer.first_palette && g_layer.first_palette != g_layer.front)
            SelectWindow(g_layer.first_palette);
        else if (g_layer.first_palette && will_show)
            HiliteWindow(window, true);
        if (g_layer.first_document && g_layer.first_document != window && will_show)
            hilite_layer_window(g_layer.first_document, false);
    } else if (behind == in_front_of_all()) {
        g_layer.front = window;
    }
}

WindowPtr behind_for(WindowPtr behind, bool is_doc)
{
    // A document asked for in front of everything goes just behind the last visible palette
    // instead: with P1 P2 D showing, it lands between P2 and D.
    if (is_doc && behind == in_front_of_all() && palette_visible())
        return g_layer.last_palette;
    return behind;
}

} // namespace

WindowPtr new_layered_window(void *storage, const Rect *bounds, ConstStringPtr title, bool shown,
                             SInt16 definition, WindowPtr behind, bool go_away, bool is_doc)
{
    sort_window_layers();
    // The window is made hidden whatever the caller asked, so that its kind and place are settled
    // before it first appears.
    WindowPtr window = NewCWindow(storage, bounds, title, false, definition, behind_for(behind, is_doc), go_away,
                                  is_doc ? kDocumentRefCon : kOtherRefCon);
    if (!window)
        return nullptr;
    file_new_window(window, shown, is_doc, behind);
    if (shown)
        ShowWindow(window);
    else
        HideWindow(window);
    sort_window_layers();
    return window;
}

WindowPtr new_layered_window_from_resource(SInt16 template_id, void *storage, WindowPtr behind, bool is_doc)
{
    sort_window_layers();
    WindowPtr window = GetNewCWindow(template_id, storage, behind_for(behind, is_doc));
    if (!window)
        return nullptr;
    // The template decides whether the window shows, so the flag is read back from the window.
    file_new_window(window, window_peek(window)->visible, is_doc, behind);
    sort_window_layers();
    return window;
}

// Works in three steps: grow the registry, make the record, make the window. A failure undoes the
// earlier steps and returns null, leaving the count as it was.
WindowPtr register_palette_window(SInt16 id, const Rect *bounds, SInt16 initial_item, Palette_Draw_Proc draw,
                                  Palette_Find_Proc find, Palette_Hilite_Proc hilite, long ref_con,
                                  SInt16 definition)
{
    const int count = entry_count();
    const Size grown = Size(count + 1) * Size(sizeof(Registry_Entry));
    if (!g_layer.registry) {
        g_layer.registry = NewHandle(grown);
        if (!g_layer.registry)
            return nullptr;
    } else {
        SetHandleSize(g_layer.registry, grown);
        if (MemError() != noErr || GetHandleSize(g_layer.registry) != grown)
            return nullptr;
    }
    auto shrink = [count] {
        // An empty registry is a null handle, not one of size 0, so a failed first registration
        // disposes of it.
        if (count == 0) {
            DisposeHandle(g_layer.registry);
            g_layer.registry = nullptr;
        } else {
            SetHandleSize(g_layer.registry, Size(count) * Size(sizeof(Registry_Entry)));
        }
    };
    // The cleared block gives a cursor_id of 0, which palette_cursor_at shows as the arrow, and a
    // saved position of 0, 0.
    auto record = reinterpret_cast<Palette_Handle>(NewHandleClear(Size(sizeof(Palette_Record))));
    if (!record) {
        shrink();
        return nullptr;
    }
    (*record)->draw = draw;
    (*record)->find = find;
    (*record)->hilite = hilite;
    (*record)->palette_id = id;
    (*record)->current_item = initial_item;
    const unsigned char untitled[1] = {0};
    WindowPtr window = NewCWindow(nullptr, bounds, untitled, false, definition, in_front_of_all(), true, ref_con);
    if (!window) {
        DisposeHandle(reinterpret_cast<Handle>(record));
        shrink();
        return nullptr;
    }
    // Palettes are told apart by this kind alone, so until it is set the sort would not take the
    // window for one.
    SetWindowKind(window, kPaletteWindowKind);
    (*record)->window = window;
    // entries() is called again here because making the record and the window may have moved the
    // registry.
    entries()[count] = Registry_Entry{record, window, 0};
    return window;
}

WindowPtr new_palette_window(SInt16 id, const Rect *bounds, SInt16 initial_item, Palette_Draw_Proc draw,
                             Palette_Find_Proc find, Palette_Hilite_Proc hilite, long ref_con)
{
    return register_palette_window(id, bounds, initial_item, draw, find, hilite, ref_con, kFloatingPaletteDefinition);
}

// --- Queries ---

bool is_palette_window(WindowPtr window) { return is_window(window) && kind_of(window) == kPaletteWindowKind; }

bool is_layered_window(WindowPtr window)
{
    if (!is_window(window))
        return false;
    // Besides dialogs, a kind belongs to the layer if its bit of value 8 is set.
    const SInt16 kind = kind_of(window);
    return (kind & 8) != 0 || kind == kDialogWindowKind;
}

WindowPtr front_document_window()
{
    // With no visible window there is nothing to answer, and the sort is not run.
    if (!FrontWindow())
        return nullptr;
    sort_window_layers();
    WindowPtr front = g_layer.front;
    // A dialog in front is answered as well as a document. If a palette leads, the first visible
    // document below the palettes is the answer.
    if (front && front != g_layer.first_palette &&
        (kind_of(front) == kDocumentWindowKind || kind_of(front) == kDialogWindowKind))
        return front;
    return g_layer.first_document;
}

bool window_is_active_in_layer(WindowPtr window)
{
    if (!window)
        return false;
    sort_window_layers();
    const Layer_State &s = g_layer;
    if (!is_layered_window(s.front))
        return false;
    // While a palette leads, the first document and the palettes are active together. Otherwise
    // the front window alone is active.
    if (window == s.first_document && s.front == s.first_palette)
        return true;
    if (is_palette_window(window) && s.front == s.first_palette)
        return true;
    return window == s.front;
}

Palette_Handle palette_record(WindowPtr window) { return record_or_null(window); }

Palette_Handle palette_with_id(SInt16 id)
{
    // An entry whose window no longer exists is passed over, though it stays in the registry.
    for (int i = 0; i < entry_count(); ++i)
        if ((*entries()[i].record)->palette_id == id && is_window(entries()[i].window))
            return entries()[i].record;
    return nullptr;
}

int registered_palette_count() { return entry_count(); }
WindowPtr registered_palette(int n) { return n >= 0 && n < entry_count() ? entries()[n].window : nullptr; }

// --- Order and activation ---

void sort_window_layers()
{
    // Each pass fixes one misplacement, and the last one finds none and leaves the snapshot
    // current. D P1 P2 P3 takes three passes that reorder and a fourth that confirms.
    for (int pass = 0; pass < kReorderGuard; ++pass)
        if (sort_pass() == Pass_End::done)
            return;
}

void hilite_layer_window(WindowPtr window, bool active)
{
    if (!is_window(window))
        return;
    // Highlighting and the callback go together here. Code that wants the frame changed without
    // telling the program calls HiliteWindow directly.
    HiliteWindow(window, active);
    if (g_layer.activate)
        g_layer.activate(window, active);
}

void select_window_in_layer(WindowPtr window)
{
    if (!is_window(window))
        return;
    sort_window_layers();
    Layer_State &s = g_layer;
    if (is_palette_window(window)) {
        // If a palette already leads, the order among palettes is all that changes. Otherwise the
        // palette is selected and the first document follows it; that inner call goes no deeper,
        // because first_document is never a palette.
        if (s.front == s.first_palette) {
            BringToFront(window);
        } else {
            SelectWindow(window);
            if (s.first_document)
                select_window_in_layer(s.first_document);
        }
    } else if (kind_of(window) < kDocumentWindowKind) {
        // Kinds below the document kind go before the palettes as well, so the document loses its
        // active state.
        SelectWindow(window);
        if (s.first_document)
            hilite_layer_window(s.first_document, false);
    } else if (palette_visible()) {
        RgnHandle hidden = NewRgn();
        if (!hidden)
            return;
        // Taken before anything moves, as the document to deactivate could not be told afterwards.
        // The call also sorts, so s.front is current on the next line.
        WindowPtr before = front_document_window();
        WindowPtr front = s.front, first_palette = s.first_palette;
        // Works out which part of the window is covered: its structure region less its visible
        // region. visRgn is in local coordinates and strucRgn in global ones, hence the offset:
        // with the content at v 50, h 30, a local 0, 0 becomes 50, 30.
        auto hidden_part = [window, hidden] {
            CopyRgn(window_peek(window)->strucRgn, hidden);
            RgnHandle shown = NewRgn();
            // Without a second region, hidden stays the whole structure, so too much is repainted
            // rather than too little.
            if (!shown)
                return;
            CopyRgn(window->visRgn, shown);
            Point origin = content_origin(window);
            OffsetRgn(shown, origin.h, origin.v);
            DiffRgn(hidden, shown, hidden);
            DisposeRgn(shown);
        };
        hidden_part();
        SendBehind(window, s.last_palette);
        bool moved_behind = false;
        // A leading window that is neither the first palette nor a document goes behind the
        // selected one, which puts the palettes in front.
        if (front && front != first_palette && !is_document(front)) {
            SendBehind(front, window);
            moved_behind = true;
        }
        hidden_part();
        // SendBehind does not uncover a window that moves forward, so its visible region is
        // recalculated and the uncovered part painted here.
        CalcVisBehind(window, hidden);
        PaintBehind(window, hidden);
        DisposeRgn(hidden);
        // The document that was in front lets go first, so that its tools are kept as they were.
        if (before && before != window)
            hilite_layer_window(before, false);
        // Where another window led and was not sent behind, the palettes still have to come
        // forward. Otherwise they lead already, and the window is activated by hand.
        if (first_palette != front && !moved_behind)
            SelectWindow(first_palette);
        else
            hilite_layer_window(window, true);
    } else {
        SelectWindow(window);
    }
    sort_window_layers();
}

void drag_window_layered(WindowPtr window, Point start, UInt16 modifiers, const Rect *bounds)
{
    if (!is_window(window))
        return;
    // Option is tested first and so wins over Command when both are down.
    if (modifiers & optionKey) {
        send_window_back_in_layer(window);
    } else if (modifiers & cmdKey) {
        // Moved where it stands, without coming forward.
    } else if (window_is_active_in_layer(window)) {
        const bool palette = is_palette_window(window);
        // An active document stays where it is, since bringing it to the front would put it over
        // the palettes.
        if ((palette || kind_of(window) < kDocumentWindowKind) && window != g_layer.first_palette) {
            BringToFront(window);
            if (palette)
                redraw_palette(window);
        }
    } else {
        select_window_in_layer(window);
    }
    Rect limits = bounds ? *bounds : drag_rect();
    drag_window_frame(window, start, &limits);
}

void send_window_back_in_layer(WindowPtr window)
{
    if (!is_window(window))
        return;
    sort_window_layers();
    if (is_document(window)) {
        bool document_below = false;
        // Hidden documents count too. With none below, the window is already the last document and
        // nothing changes.
        for (WindowPtr w = next_window(window); w && !document_below; w = next_window(w))
            document_below = is_document(w);
        if (!document_below)
            return;
        // A null second window means the back of the whole list.
        SendBehind(window, nullptr);
        sort_window_layers();
        // With a palette in front, the change of document below it is not a change of front
        // window, so both documents are told here.
        if (g_layer.front == g_layer.first_palette) {
            hilite_layer_window(window, false);
            sort_window_layers();
            if (g_layer.first_document)
                hilite_layer_window(g_layer.first_document, true);
        }
    } else if (is_palette_window(window)) {
        // A palette goes no further back than the last visible palette, which keeps it above the
        // documents.
        if (window != g_layer.last_palette && g_layer.first_palette != g_layer.last_palette && palette_visible())
            SendBehind(window, g_layer.last_palette);
        sort_window_layers();
    }
}

void hilite_palette_layer()
{
    sort_window_layers();
    // A copy, not a reference: the callback called below may cause another sort, and this loop
    // should keep the windows it began with.
    const Layer_State s = g_layer;
    if (!s.first_palette)
        return;
    const bool active = s.front == s.first_palette;
    for (int i = 0; i < entry_count(); ++i)
        HiliteWindow(entries()[i].window, active);
    if (s.first_document) {
        // The document's frame follows the palettes without the callback, while visible windows
        // below it are deactivated through it.
        HiliteWindow(s.first_document, active);
        for (WindowPtr w = next_window(s.first_document); w; w = next_window(w))
            if (visible(w) && !is_palette_window(w))
                hilite_layer_window(w, false);
    }
}

void reactivate_front_document()
{
    sort_window_layers();
    if (is_layered_window(g_layer.front) && g_layer.front == g_layer.first_palette) {
        sort_window_layers();
        if (g_layer.first_document)
            hilite_layer_window(g_layer.first_document, true);
    }
}

// --- Palettes ---

SInt16 click_palette_window(WindowPtr window, Point where, SInt16 part)
{
    Palette_Handle record = record_or_null(window);
    if (!record)
        return -1;
    Port_Keeper keep;
    switch (part) {
    case inContent: {
        SetPort(window);
        Point local = where;
        GlobalToLocal(&local);
        // The item is found before the window is selected, while the palette is still the port.
        // Without a find procedure the answer is -1, and the palette still comes forward.
        const SInt16 item = (*record)->find ? (*record)->find(local) : SInt16(-1);
        select_window_in_layer(window);
        return item;
    }
    case inDrag:
        // No modifiers are passed on, so dragging a palette neither sends it back nor leaves it
        // inactive.
        drag_window_layered(window, where, 0, nullptr);
        return -1;
    case inGoAway:
        // The first click on an inactive palette's close box only activates it. Closing hides the
        // window and keeps its record, so it can be shown again.
        if (!window_is_active_in_layer(window))
            select_window_in_layer(window);
        else if (TrackGoAway(window, where))
            HideWindow(window);
        return -1;
    default:
        return -1;
    }
}

SInt16 select_palette_item(WindowPtr window, SInt16 item)
{
    Palette_Handle record = record_or_null(window);
    if (!record)
        return item;
    // Choosing the current item again draws nothing. Otherwise the old item loses its highlight
    // before the new one gains it.
    if ((*record)->current_item != item) {
        Port_Keeper keep;
        SetPort(window);
        Rect area = window->portRect;
        if ((*record)->hilite) {
            (*record)->hilite(&area, (*record)->current_item, false);
            (*record)->hilite(&area, item, true);
        }
        (*record)->current_item = item;
    }
    return item;
}

SInt16 redraw_palette(WindowPtr window)
{
    Palette_Handle record = record_or_null(window);
    if (!record)
        return -1;
    Port_Keeper keep;
    SetPort(window);
    Rect area = window->portRect;
    if ((*record)->draw)
        (*record)->draw(&area);
    // The highlight goes on after the drawing, which would otherwise paint over it.
    if ((*record)->hilite)
        (*record)->hilite(&area, (*record)->current_item, true);
    return (*record)->current_item;
}

void set_palette_position(WindowPtr window, Point position)
{
    if (Palette_Handle record = record_or_null(window)) {
        (*record)->saved_position = position;
        move_and_show_palette(window, position);
    }
}

void show_palette_at_saved_position(WindowPtr window)
{
    if (Palette_Handle record = record_or_null(window))
        move_and_show_palette(window, (*record)->saved_position);
}

void move_and_show_palette(WindowPtr window, Point position)
{
    Palette_Handle record = record_or_null(window);
    if (!record)
        return;
    // The last argument keeps the window's place in the order, which is settled below.
    MoveWindow(window, position.h, position.v, false);
    (*record)->saved_position = position;
    WindowPtr front = FrontWindow();
    // If a window outside the layer leads, the palette goes in front of it and becomes the active
    // window.
    if (front && !is_layered_window(front)) {
        if (visible(window)) {
            SelectWindow(window);
        } else {
            BringToFront(window);
            ShowWindow(window);
        }
    } else {
        BringToFront(window);
        if (!front) {
            ShowWindow(window);
        } else {
            // ShowHide shows the palette without activating it or deactivating the window in
            // front, so the document keeps its state and the highlight is set by hand.
            ShowHide(window, true);
            HiliteWindow(window, true);
        }
    }
}

void set_palette_cursor(WindowPtr window, SInt16 cursor_id)
{
    if (Palette_Handle record = record_or_null(window))
        (*record)->cursor_id = cursor_id;
}

bool palette_cursor_at(Point local)
{
    sort_window_layers();
    if (!g_layer.first_palette || g_layer.front != g_layer.first_palette)
        return false;
    // The point is converted while the caller's port is still current, since that is the port it
    // is local to.
    Point global = local;
    LocalToGlobal(&global);
    Port_Keeper keep;
    for (WindowPtr w = g_layer.first_palette; w; w = next_window(w)) {
        if (visible(w) && is_palette_window(w)) {
            Point origin = content_origin(w);
            // Measured from the content's corner: a global v 120, h 90 over a palette at v 100, h
            // 60 gives v 20, h 30.
            Point at{SInt16(global.v - origin.v), SInt16(global.h - origin.h)};
            Rect port = w->portRect;
            if (PtInRect(at, &port)) {
                Palette_Handle record = record_or_null(w);
                const SInt16 id = record ? (*record)->cursor_id : SInt16(0);
                CursHandle cursor = id ? GetCursor(id) : nullptr;
                // A cursor that has an id but cannot be loaded leaves the present one unchanged,
                // and the answer is still true.
                if (cursor) {
                    SetCursor(*cursor);
                    // A resource cursor comes in a handle of its own; the four built-in ones stay.
                    if (id < iBeamCursor || id > watchCursor)
                        DisposeHandle(reinterpret_cast<Handle>(cursor));
                } else if (!record || !(*record)->cursor_id)
                    InitCursor();
                return true;
            }
            // The content was ruled out above, so a hit in the taller rectangle can only be in the
            // drag bar, which shows the arrow.
            port.top = SInt16(port.top - kPaletteDragBarHeight);
            if (PtInRect(at, &port)) {
                InitCursor();
                return true;
            }
        }
        if (w == g_layer.last_palette)
            break;
    }
    return false;
}

// --- Hiding and showing ---

void set_palette_hidden(WindowPtr window)
{
    Registry_Entry *e = entry_of(window);
    if (!e || !is_window(window))
        return;
    // A window the layer already hid keeps the mark of its earlier hiding.
    e->shown = UInt8(e->shown | (window_peek(window)->visible ? 1 : 0));
    // ShowHide rather than HideWindow, which would activate another window if this one were in
    // front.
    ShowHide(window, false);
}

void restore_palette_shown(WindowPtr window)
{
    Registry_Entry *e = entry_of(window);
    if (!e || !is_window(window))
        return;
    const bool show = e->shown != 0;
    // The mark is used up, so a second restore does not bring back a palette that was closed in
    // between.
    e->shown = 0;
    if (show)
        ShowHide(window, true);
    sort_window_layers();
}

void save_or_restore_palettes(bool restore)
{
    for (int i = 0; i < entry_count(); ++i) {
        WindowPtr w = entries()[i].window;
        if (!is_window(w))
            continue;
        if (!restore) {
            set_palette_hidden(w);
        } else {
            // If no document or dialog shows, the sort after the loop hides these palettes again
            // and renews their marks.
            if (entries()[i].shown)
                ShowHide(w, true);
            entries()[i].shown = 0;
        }
    }
    sort_window_layers();
    if (restore)
        hilite_palette_layer();
    // restore serves as the active flag too: the document is deactivated when the palettes go and
    // activated when they return.
    if (is_layered_window(g_layer.front) && g_layer.first_document)
        hilite_layer_window(g_layer.first_document, restore);
}

void hide_palettes_nested()
{
    // Only the outermost call hides. After two calls, one show brings the count to 1 and nothing
    // appears; the second brings it to 0 and the palettes return.
    if (g_layer.hide_count++ == 0)
        for (int i = 0; i < entry_count(); ++i)
            set_palette_hidden(entries()[i].window);
}

void show_palettes_nested()
{
    if (g_layer.hide_count > 0)
        --g_layer.hide_count;
    // A show without a matching hide still restores, which matters because sort_pass can set the
    // count back to 0 after hiding the palettes itself.
    if (g_layer.hide_count == 0)
        for (int i = 0; i < entry_count(); ++i)
            restore_palette_shown(entries()[i].window);
}

int palette_hide_count() { return g_layer.hide_count; }

void layout_cell_grid(Rect *rects, SInt16 columns, SInt16 rows, SInt16 cell_width, SInt16 cell_height)
{
    // Cells are stored row by row, so rects must hold rows * columns entries. With 4 columns of 20
    // by 16 cells, row 1, column 2 is entry 6: top 16, left 40, bottom 32, right 60.
    for (SInt16 r = 0; r < rows; ++r)
        for (SInt16 c = 0; c < columns; ++c)
            rects[r * columns + c] = Rect{SInt16(r * cell_height), SInt16(c * cell_width),
                                          SInt16((r + 1) * cell_height), SInt16((c + 1) * cell_width)};
}
