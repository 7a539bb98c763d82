// Places and views: the document's view windows and the remembered places.
#include "story/play/places.h"

#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "shell/presentation/info_window.h"
#include "shell/printing/page_grid.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/program/shell_utilities.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "shell/windows/generic_window.h"
#include "shell/windows/window_layer.h"
#include "story/play/document_lock.h"
#include "story/play/play_runtime.h"
#include "store/document/model_streams.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "store/stream/dependents.h"
#include "toolbox/memory.h"

namespace {

// Puts page and layer drawings into the document's windows and keeps remembered places that can be
// returned to later. Both halves meet in play_where_goto: it asks the lock, finds or takes over a
// window, lets goto_play_where_view pick the page and set zoom and scroll, makes the place's Act
// current if needed, and then calls attach_view_drawing. That function takes the drawing to show
// from current_parts() and the list cursors, so the parts and cursors have to be right before it
// runs. A place reaches its drawing through where.container, and the functions that visit a place
// do nothing when that is null.
constexpr UInt32 kLeaveBit = 1;
constexpr SInt16 kPadMessages = 23457;
constexpr SInt16 kPadsDetached = 5; // leaving is refused while pads have windows of their own
constexpr SInt16 kScrollMargin = 25;
constexpr const char *kPlaceCode = "plwh";

// The layer types 2, 3 and 4 share one window kind, and so does an unknown type.
SInt16 window_kind_of_type(SInt16 view_type)
{
    switch (view_type) {
    case 0: return kSceneWindowKind;
    case 1: return kPanelWindowKind;
    case 5: return kActSceneWindowKind;
    case 6: return kSequenceWindowKind;
    default: return kModelWindowKind;
    }
}

// Goes up one level only, so the record must be a Book or a Play. A record without an owner counts
// as the Book itself, and a null one stands for the current Book.
Book_Handle book_of(Handle record)
{
    auto r = reinterpret_cast<Book_Handle>(record);
    if (!r || !*r)
        return reinterpret_cast<Book_Handle>(current_parts().book);
    return (*r)->owner ? reinterpret_cast<Book_Handle>((*r)->owner) : r;
}

Act_Handle current_act() { return reinterpret_cast<Act_Handle>(current_parts().act); }

Drawing_Handle page_drawing(Scene_Handle page) { return page && *page ? (*page)->drawing : nullptr; }

// The size test keeps a handle too short for a Play_Where from being read as one. The pointer
// returned goes straight into the handle's block, so it must not be used once that block may have
// moved or been freed.
Play_Where *place_of(Play_Where_Handle place)
{
    if (!place || !*place || GetHandleSize(Handle(place)) < Size(sizeof(Play_Where)))
        return nullptr;
    return *place;
}

void register_place(Play_Where_Handle place, Drawing_Handle drawing)
{
    if (!drawing)
        return;
    // The registry is made on first use. If it cannot be made, the place still works but is not
    // registered with its drawing.
    if (!(*drawing)->dependents_registry)
        (*drawing)->dependents_registry = reinterpret_cast<Handle>(dependents_create("Draw"));
    if (auto registry = reinterpret_cast<Dependents_Handle>((*drawing)->dependents_registry))
        add_dependent(registry, Handle(place), kPlaceCode);
}

// Zoom and scroll origin are copied from the drawing's specs at this moment, so a drawing without
// specs gives no place. The caller owns the handle and gives it back through play_where_dispose.
Play_Where_Handle new_place(Drawing_Handle drawing, SInt16 object, SInt16 view_type, bool expanded, bool register_it)
{
    Draw_Specs_Handle specs = drawing ? (*drawing)->specs : nullptr;
    if (!specs)
        return nullptr;
    auto place = reinterpret_cast<Play_Where_Handle>(NewHandleClear(Size(sizeof(Play_Where))));
    if (!place)
        return nullptr;
    (*place)->where = make_ref(drawing, object);
    (*place)->view_type = view_type;
    (*place)->scroll_origin = (*specs)->scroll_origin;
    (*place)->zoom = (*specs)->zoom;
    (*place)->container_flag = expanded ? 1 : 0;
    if (register_it)
        register_place(place, drawing);
    return place;
}

// Every pad of the document is shown inside a drawing window (none has a window of its own).
bool pads_all_embedded()
{
    // Only visible windows count, so a hidden pad window does not hold anyone back.
    for (WindowPtr w = GetWindowList(); w; w = next_window(w))
        if (window_peek(w)->visible && hook_window_pad(w))
            return false;
    return true;
}

// Pages are matched by their drawing, not by their handle, and -1 means not found. The drawing
// must not be null, since a page without a drawing would then match.
SInt32 page_index(List_Handle pages, Drawing_Handle drawing)
{
    for (SInt32 i = 0; i < list_cursor_count(pages); ++i)
        if (page_drawing(static_cast<Scene_Handle>(list_cursor_nth(pages, i))) == drawing)
            return i;
    return -1;
}

// The page of the list showing the drawing becomes current.
void show_page_of(List_Handle pages, Drawing_Handle drawing, bool panel)
{
    const SInt32 index = page_index(pages, drawing);
    if (index < 0)
        return;
    void *page = list_cursor_nth(pages, index);
    void *old = list_cursor_current(pages);
    // The switch runs while the cursor still stands on the old page, and attach_view_drawing reads
    // that cursor. play_where_goto therefore attaches the view once more at its end, when the
    // cursor has moved.
    if (page != old) {
        if (panel)
            switch_panel(page, old);
        else
            switch_scene(page, old);
    }
    list_cursor_go_to(pages, index);
}

// Keeps at least the margin of the extent in view. With an extent of 400 the limit is 375, so 390
// becomes 375 and -5 becomes 0. With an extent of 10 the limit is -15, which is why the test for
// negative values comes last.
SInt16 clamp_scroll(SInt16 value, SInt16 extent)
{
    const SInt16 limit = SInt16(extent - kScrollMargin);
    if (value > limit)
        value = limit;
    return value < 0 ? SInt16(0) : value;
}

// The place may be visited under the lock: leaving the current sequence page or Act is refused
// while pads have windows of their own.
bool lock_lets_go(const Play_Where *p)
{
    if (!operation_denied(current_parts().book, kLeaveBit))
        return true;
    auto drawing = static_cast<Drawing_Handle>(p->where.container);
    Act_Handle act = act_of_drawing(drawing);
    // Inside the current Act only a move to a different sequence page counts as leaving. Scenes,
    // Panels and the sequence page already current are let through without looking at the pads.
    if (act == current_act()) {
        if (p->view_type != 6 || page_drawing(current_sequence_scene()) == drawing)
            return true;
    }
    return pads_all_embedded();
}

void take_pending_updates()
{
    EventRecord event;
    // Only update events are taken, so clicks and keys stay in the queue. update_window has to
    // clear the window's update region, or the same event would be reported again and the loop
    // would not end.
    while (GetNextEvent(updateMask, &event))
        if (WindowPtr window = event_window(event))
            update_window(window);
}

} // namespace

// --- Views and windows ---

Drawing_Handle attach_view_drawing(Handle record, SInt16 view_type)
{
    Book_Handle book = book_of(record);
    WindowPtr window = document_window(book, view_type);
    Drawing_Handle drawing = nullptr;
    Model_Handle model = current_parts().model;
    switch (view_type) {
    case 0: drawing = page_drawing(act_current_scene(current_act())); break;
    case 1: drawing = page_drawing(act_current_panel(current_act())); break;
    case 2:
    case 3:
    case 4:
        // A layer that is not the current one leaves the drawing null, so the window keeps what it
        // shows.
        if (model && model_current_layer(model) == view_type)
            drawing = model_current_drawing(model);
        break;
    // View 5 shows a Scene of the Book's own Act, not of the current Act.
    case 5: drawing = page_drawing(act_current_scene(book_act(Handle(book)))); break;
    case 6: drawing = page_drawing(current_sequence_scene()); break;
    default: break;
    }
    // Without a window the drawing is still answered, so a caller can make it current all the
    // same.
    if (!window || !drawing)
        return drawing;
    if (drawing_window_model(window) != drawing) {
        // The old drawing's pad and device bars go inactive, the new one's come back.
        if (Drawing_Handle old = drawing_window_model(window); old && push_drawing_model(old)) {
            // The hooks are not told which drawing to work on, so each drawing is made current
            // around them. 255 is the Control Manager's inactive state and 0 the normal one.
            hook_hilite_pad_scroll_bars(255);
            hook_hilite_lid_and_tblock_controls(255);
            pop_drawing_model();
        }
        // The window keeps its title: the only shared title text there is holds the poster
        // window's variable name, not a page's; a window taken over gets its title there.
        set_drawing_window_model(window, drawing);
        if (push_drawing_model(drawing)) {
            hook_hilite_pad_scroll_bars(0);
            hook_hilite_lid_and_tblock_controls(0);
            pop_drawing_model();
        }
        update_scroll_bars(window);
    }
    // InvalRect works on the current port, so the window is made the port for the call and the
    // caller's port is put back. This is done even when the drawing did not change, so that its
    // contents are redrawn.
    GrafPtr saved;
    GetPort(&saved);
    SetPort(window);
    Rect port = window->portRect;
    InvalRect(&port);
    SetPort(saved);
    return drawing;
}

void show_view_window_taking_over(Handle record, SInt16 view_type)
{
    Book_Handle book = book_of(record);
    const int slot = book_window_slot(view_type);
    if (!book || slot < 0)
        return;
    // The plain path serves three cases: the view has its own window, there is no sequence window,
    // or the Book keeps its windows as they are. Past this test the wanted view has no window, so
    // the search below cannot find one that already belongs to it.
    if (document_window(book, view_type) || !document_window(book, 6) || lock_hides_windows(Handle(book))) {
        WindowPtr window = document_window(book, view_type);
        if (window && !(view_type == 3 && front_document_window() == window))
            svc_story_restore_drawing(drawing_window_model(window));
        show_view_window(book, view_type);
        return;
    }
    // The first window of the other views is handed over to this one.
    hook_sync_diagram_movies(false);
    WindowPtr window = nullptr;
    // The order decides which view gives up its window: Scene, Panel, model, then the Book's own
    // Act. Its slot is emptied at once so that the Book does not list one window in two slots.
    for (SInt16 type : {0, 1, 2, 5}) {
        if ((window = document_window(book, type)) != nullptr) {
            svc_story_restore_drawing(drawing_window_model(window));
            (*book)->windows[book_window_slot(type)] = nullptr;
            break;
        }
    }
    if (!window)
        return;
    (*book)->windows[slot] = window;
    set_window_kind(window, window_kind_of_type(view_type));
    // The selection is cleared while the window still holds the old view's drawing;
    // attach_view_drawing replaces it just below.
    if (editing_services().deselect_all && push_drawing_model(drawing_window_model(window))) {
        editing_services().deselect_all();
        pop_drawing_model();
    }
    attach_view_drawing(record, view_type);
    update_scroll_bars(window);
    show_and_select_window(window);
}

// The record matters only for kind 5, where it leads to the Book; the other kinds go by the
// current parts.
Handle pad_list_of_window(Handle record, WindowPtr window)
{
    switch (view_kind_of_window(window)) {
    case 2:
    case 3: return model_pad_list(current_parts().model);
    case 5: return act_pad_list(book_act(Handle(book_of(record))));
    case 0:
    case 1:
    case 6: return act_pad_list(current_act());
    default: return nullptr;
    }
}

// Hidden windows and the sequence window do not count. With a null window the answer tells whether
// none of these views is visible.
bool only_visible_view_window(Handle record, WindowPtr window)
{
    Book_Handle book = book_of(record);
    for (SInt16 type : {0, 1, 2, 5}) {
        WindowPtr w = document_window(book, type);
        if (w && w != window && window_peek(w)->visible)
            return false;
    }
    return true;
}

Act_Handle act_of_drawing(Drawing_Handle drawing) { return reinterpret_cast<Act_Handle>(drawing_act(drawing)); }

// --- Places ---

Play_Where_Handle play_where_capture(bool register_place_too)
{
    WindowPtr front = front_document_window();
    Drawing_Handle drawing = drawing_window_model(front);
    if (!drawing)
        return nullptr;
    const SInt16 type = view_kind_of_window(front);
    // kNoIndex stands for the whole drawing, so a later go-to uses the scroll origin instead of
    // centring on an object. The container flag can be set only for view 3.
    return new_place(drawing, kNoIndex, type, type == 3 && svc_containers_expanded(), register_place_too);
}

Play_Where_Handle play_where_of_object(Drawing_Handle drawing, SInt16 object, bool register_place_too)
{
    if (!drawing || (object != kNoIndex && !object_slot_used(drawing, object)))
        return nullptr;
    // The view type comes from the drawing's kind, because the drawing need not be in a window at
    // this time.
    return new_place(drawing, object, drawing_kind(drawing), false, register_place_too);
}

void play_where_copy(Play_Where_Handle *place, bool register_place_too)
{
    if (!place || !place_of(*place))
        return;
    // HandToHand overwrites the handle it is given with the copy's, so it works on a local. On
    // failure *place becomes null, which keeps the caller from later disposing of the original
    // that someone else holds.
    Handle copy = Handle(*place);
    if (HandToHand(&copy) != noErr) {
        *place = nullptr;
        return;
    }
    *place = reinterpret_cast<Play_Where_Handle>(copy);
    // The drawing's registry holds handles, so the original's entry does not cover the copy.
    if (register_place_too)
        register_place(*place, static_cast<Drawing_Handle>((**place)->where.container));
}

void play_where_dispose(Play_Where_Handle place)
{
    if (!place)
        return;
    // Unregistering comes first, or the registry would be left naming a freed handle.
    remove_dependent(nullptr, Handle(place));
    DisposeHandle(Handle(place));
}

// Writes the stored values as they are, without the clamping of goto_play_where_view. The answer
// is the same handle, not a copy, and it is given even when the drawing has no specs to write to.
Play_Where_Handle play_where_apply(Play_Where_Handle place)
{
    Play_Where *p = place_of(place);
    if (!p || !p->where.container || !lock_lets_go(p))
        return nullptr;
    auto drawing = static_cast<Drawing_Handle>(p->where.container);
    if (Draw_Specs_Handle specs = (*drawing)->specs) {
        (*specs)->scroll_origin = (*place)->scroll_origin;
        (*specs)->zoom = (*place)->zoom;
    }
    return place;
}

void goto_play_where_view(Act_Handle act, Play_Where_Handle place)
{
    Play_Where *p = place_of(place);
    if (!p || !p->where.container)
        return;
    // The fields are copied out before any page is switched, so nothing below depends on the place
    // record staying where it is.
    auto drawing = static_cast<Drawing_Handle>(p->where.container);
    const SInt16 type = p->view_type;
    const Point origin = p->scroll_origin;
    const SInt16 zoom = p->zoom;
    const SInt16 object = p->where.index;
    Book_Handle book = book_of(current_parts().play);
    if (WindowPtr window = document_window(book, type))
        show_scroll_bars(window, type == 3 && !pref_flag_12(current_parts().play));
    hide_info_window(); // a button's information belongs to the place left
    switch (type) {
    case 0: show_page_of(act ? (*act)->scenes : nullptr, drawing, false); break;
    case 5: {
        Act_Handle own = book_act(Handle(book));
        show_page_of(own ? (*own)->scenes : nullptr, drawing, false);
        break;
    }
    case 1: show_page_of(act ? (*act)->panels : nullptr, drawing, true); break;
    case 2:
    case 3:
        if ((*drawing)->owner) {
            auto model = static_cast<Model_Handle>((*drawing)->owner);
            // The Model's window changes layer as the layer switch changes it, so that the view
            // mode the program works in is the one the window shows.
            const SInt16 mode = type == 2 ? 1 : 0;
            // Type 2 goes with mode 1 and type 3 with mode 0. Going to type 2 in mode 0 thus sets
            // mode 1, while a mode above 2 is left alone and only the layer changes.
            if (model == current_parts().model && svc_view_mode() <= 2 && svc_view_mode() != mode)
                svc_set_view_mode(mode);
            set_model_current_layer(model, type);
        }
        break;
    case 6: {
        SInt32 index = act ? page_index((*act)->sequence_1, drawing) : -1;
        // A page of the second list is numbered after all pages of the first: with 4 pages in the
        // first, index 2 of the second becomes 6. act_goto_sequence_index splits the number again.
        if (index < 0 && act && sequence_lists_joined(act)) {
            const SInt32 in_b = page_index((*act)->sequence_2, drawing);
            if (in_b >= 0)
                index = list_cursor_count((*act)->sequence_1) + in_b;
        }
        if (index >= 0)
            act_goto_sequence_index(act, index);
        break;
    }
    default: break;
    }
    // The place's drawing is made current before the grid is set up, since neither setup_page_grid
    // nor the centring hook below is told which drawing is meant.
    set_drawing_model(drawing);
    setup_page_grid(0);
    Draw_Specs_Handle specs = (*drawing)->specs;
    if (!specs)
        return;
    (*specs)->zoom = zoom;
    // An object's place is centred on where the object is now and ignores the stored scroll
    // origin. If the object is gone, the zoom is set and the scroll stays as it was.
    if (object != kNoIndex) {
        if (Object_Handle o = drawing_object_handle(drawing, object))
            hook_center_diagram_on_point((*o)->location);
        return;
    }
    // The extent may have shrunk since the place was captured, so the old origin is fitted to the
    // present one.
    const Rect extent = page_grid().extent;
    (*specs)->scroll_origin.v = clamp_scroll(origin.v, extent.bottom);
    (*specs)->scroll_origin.h = clamp_scroll(origin.h, extent.right);
}

void play_where_goto(Play_Where_Handle place)
{
    Play_Where *p = place_of(place);
    if (!p || !p->where.container)
        return;
    // The lock is asked before anything is changed, so a refusal leaves windows, pages and Act as
    // they were.
    if (!lock_lets_go(p)) {
        show_message_alert(kNoteAlert, string_list_text(kPadMessages, kPadsDetached).c_str());
        return;
    }
    auto drawing = static_cast<Drawing_Handle>(p->where.container);
    const SInt16 type = p->view_type;
    Act_Handle act = act_of_drawing(drawing);
    Handle play = current_parts().play;
    show_view_window_taking_over(play, type);
    // The page is chosen in the place's own Act before that Act becomes current, so switch_act
    // finds it already at the list's cursor.
    goto_play_where_view(act ? act : current_act(), place);
    auto p_play = reinterpret_cast<Book_Handle>(play);
    if (act && act != current_act() && p_play && *p_play && (*p_play)->owner) {
        // The place's own Act becomes current, so that its pages are the ones shown.
        if (run_state().state == kRunPaused)
            stop_run();
        const SInt32 index = list_cursor_index_of((*p_play)->list, act);
        // The run state is read afresh, because a paused run has just been stopped. During a run
        // the Act stays as it is.
        if (run_state().state != kRunRunning && index < list_cursor_count((*p_play)->list) &&
            hook_check_detached_pads()) {
            // The old Act is noted before the cursor moves, because a change callback of the list
            // may make the new one current during the move.
            Act_Handle old = current_act();
            list_cursor_go_to((*p_play)->list, index);
            if (current_act() != act)
                switch_act(act, old); // a List made without its change callback
        }
    }
    // The current Act may have changed since the window was shown, so the view is attached again
    // from the parts as they are now.
    Drawing_Handle shown = attach_view_drawing(play, type);
    if (WindowPtr window = document_window(book_of(play), type)) {
        if (shown)
            set_drawing_model(shown);
        update_scroll_bars(window);
    }
    // Redraws the windows before returning instead of waiting for the event loop.
    take_pending_updates();
}
