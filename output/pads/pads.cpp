/*
 * Makes and disposes pads and their pages, turns pages, and walks every page of a document. A pad
 * list holds pads; each pad owns a list of pages, a region and a window, and create_pad builds
 * these in turn and undoes them when a step fails. The current page is kept twice, as a list
 * position and as a zero-based number, and page turning moves both together. Page work goes by the
 * pad's kind, partly through the hooks in g_seams. Walks over the document pass through three pad
 * lists in a fixed order, by cursor or by callback.
 */
#include "output/pads/pads.h"

#include "output/pads/pad_windows.h"
#include "output/pages/graph_pages.h"
#include "output/pages/page_blocks.h"
#include "output/pages/table_pages.h"
#include "shell/documents/open_document.h"
#include "store/document/document_tree.h"
#include "store/model/deletion.h"
#include "store/model/diagram_object.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/containers/bitset.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/controls/controls.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/region.h"

#include <vector>

namespace {

constexpr SInt16 kPadStrings = 1006;
constexpr SInt16 kManyPadsItem = 44;
constexpr SInt16 kManyPadsAlert = 911;

// Once set, further pads are made without the alert until reset_many_pads_warning clears it.
bool g_many_pads_shown = false;
// All hooks start null, so each call through this table tests its hook first. A missing hook means
// the step is skipped, except that loop pages fall back to the bare versions below.
Page_Seams g_seams{};

Handle handle_at(LIST *list, SInt32 position)
{
    // An invalid position answers null. An empty pad keeps the end position as its current page,
    // so it reads as having no page.
    Handle h = nullptr;
    if (list_valid(position, list))
        list_get(&h, position, list);
    return h;
}

Handle current_page_of(Pad &p)
{
    return handle_at(p.pages, SInt32(p.page_position));
}

// A loop page when the loop listings have not given theirs: a bare record with its pad.
Handle new_bare_loop_page(Handle pad)
{
    Handle page = new_pad_record(Size(sizeof(Loop)));
    if (page)
        loop_of(page).pad = pad;
    return page;
}

void dispose_bare_loop_page(Handle page)
{
    Loop &l = loop_of(page);
    free_block(l.title);
    // The record is reached through the handle again at each step, because a block behind a handle
    // may move when memory is managed.
    if (loop_of(page).path)
        list_dispose(loop_of(page).path);
    if (loop_of(page).members)
        list_dispose(loop_of(page).members);
    DisposeHandle(page);
}

Handle new_page(Handle pad, SInt16 kind)
{
    switch (kind) {
    case kGraphPad: return new_graph(pad);
    case kTablePad: return new_table_page(pad);
    case kLoopPad: return g_seams.new_loop_page ? g_seams.new_loop_page(pad) : new_bare_loop_page(pad);
    // insert_pad_page takes this null as a failure to make the page.
    default: return nullptr;
    }
}

void dispose_page(SInt16 kind, Handle page)
{
    if (!page)
        return;
    switch (kind) {
    case kGraphPad: dispose_graph(page); break;
    case kTablePad: dispose_table_page(page); break;
    // Every kind that is neither graph nor table is disposed of as a loop page. Both loop routes
    // are expected to free the handle as well.
    default:
        if (g_seams.dispose_loop_page)
            g_seams.dispose_loop_page(page);
        else
            dispose_bare_loop_page(page);
        break;
    }
}

void activate_page(SInt16 kind, Handle page, bool active)
{
    if (!page)
        return;
    // Loop pages have no activation here, and a graph or table page without its hook is left as it
    // is.
    if (kind == kGraphPad && g_seams.activate_graph_page)
        g_seams.activate_graph_page(page, active);
    else if (kind == kTablePad && g_seams.activate_table_page)
        g_seams.activate_table_page(page, active);
}

// Turns from the current page to `next` (a position of pages) with `step` +1 or -1.
void turn_to(Handle pad, SInt32 next, int step)
{
    // Callers work out `next` with the wrap already applied; the number is wrapped here by the
    // same rule, so the two stay in step.
    Pad &p = pad_of(pad);
    if (next == list_end(p.pages) || !list_valid(next, p.pages))
        return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    if (WindowPtr w = pad_window(pad))
        SetPort(w);
    // The old page is deactivated before the position moves, as current_page_of would answer the
    // new page afterwards. The pad's window is the port for both activation calls.
    activate_page(p.kind, current_page_of(p), false);
    const SInt32 count = list_count(pad_of(pad).pages);
    Pad &q = pad_of(pad);
    q.page_position = next;
    // With three pages, going forward from number 2 gives 3, which wraps to 0, and going back from
    // 0 gives -1, which wraps to 2. An empty pad's -1 becomes 0 when its first page is turned to.
    SInt32 number = SInt32(q.page_number) + step;
    if (number >= count)
        number = 0;
    if (number < 0)
        number = count - 1;
    q.page_number = SInt16(number);
    activate_page(q.kind, current_page_of(q), true);
    set_pad_window_title(pad);
    // A pad with no showing window has nothing to redraw, but its position and number have moved
    // all the same.
    if (pad_window(pad))
        inval_pad(pad, false);
    if (saved)
        SetPort(saved);
}

// The Pad_List handles the cursor walks, by stage.
Handle list_of_stage(Handle book, SInt32 stage)
{
    // Stage -1 is the current Act, -2 the Act of the given Book, -3 the current manuscript model.
    // The handle sizes are tested before a record is read, so a short block answers null like a
    // missing one.
    switch (stage) {
    case -1:
        if (Handle act = current_parts().act; act && GetHandleSize(act) >= Size(sizeof(Act_Record)))
            return reinterpret_cast<Act_Record *>(*act)->pad_list;
        return nullptr;
    case -2:
        if (book && GetHandleSize(book) >= Size(sizeof(Book_Record)))
            if (Handle act = reinterpret_cast<Book_Record *>(*book)->act;
                act && GetHandleSize(act) >= Size(sizeof(Act_Record)))
                return reinterpret_cast<Act_Record *>(*act)->pad_list;
        return nullptr;
    case -3:
        return model_pad_list(current_manuscript_model());
    default:
        return nullptr;
    }
}

// A list the walk reached at an earlier stage (the current Act is the Book's own Act) is walked
// once: its pages would be visited twice, and a run would plot each of them twice.
bool list_walked_before(Handle book, SInt32 stage, Handle list)
{
    // Only stages before this one are compared: at -3 the list is checked against those of -1 and
    // -2, and at -1 the loop does not run.
    for (SInt32 s = -1; s > stage; --s)
        if (list_of_stage(book, s) == list)
            return true;
    return false;
}

// Moves the cursor to the first page of the next list that has one (finished when none does).
void next_list(Handle book, Pad_Page_Cursor &c)
{
    for (;;) {
        // A stage above -1 starts the walk at -1, and any other goes one lower. Past -3 the cursor
        // is parked at -4, which the cursor functions read as finished.
        c.stage = c.stage > -1 ? -1 : c.stage - 1;
        if (c.stage < -3) {
            c.stage = -4;
            c.pad_list = nullptr;
            return;
        }
        Handle list = list_of_stage(book, c.stage);
        LIST *pads = pad_list_pads(list);
        if (!pads || list_is_empty(pads) || list_walked_before(book, c.stage, list))
            continue;
        c.pad_list = list;
        c.pad_pos = list_first(pads);
        Handle pad = handle_at(pads, c.pad_pos);
        // The pad taken here may be empty or of the wrong kind, so the position need not be on a
        // page yet. skip_to_wanted moves on from there.
        c.page_pos = pad ? list_first(pad_of(pad).pages) : -1;
        return;
    }
}

// The pads of a list the walk took (its size was checked when it was taken).
LIST *walked_pads(Handle pad_list)
{
    return pad_list ? reinterpret_cast<Pad_List *>(*pad_list)->pads : nullptr;
}

// Steps to the next page position, whatever its kind.
void step(Handle book, Pad_Page_Cursor &c)
{
    LIST *pads = walked_pads(c.pad_list);
    Handle pad = handle_at(pads, c.pad_pos);
    // The next page of the same pad is tried first. A position that is no longer valid falls
    // through to the next pad.
    if (pad && list_valid(c.page_pos, pad_of(pad).pages)) {
        c.page_pos = list_next(c.page_pos, pad_of(pad).pages);
        if (c.page_pos != list_end(pad_of(pad).pages))
            return;
    }
    // Pads without pages are passed over. When the list runs out, or there was none, the walk goes
    // on to the next list.
    while (pads) {
        c.pad_pos = list_next(c.pad_pos, pads);
        if (c.pad_pos == list_end(pads))
            break;
        pad = handle_at(pads, c.pad_pos);
        c.page_pos = pad ? list_first(pad_of(pad).pages) : -1;
        if (pad && c.page_pos != list_end(pad_of(pad).pages))
            return;
    }
    next_list(book, c);
}

// True when the cursor is on a page that passes its filter.
bool on_wanted_page(const Pad_Page_Cursor &c)
{
    Handle pad = pad_at_cursor(c);
    // A kind of -1 in the cursor accepts pads of every kind.
    return pad && list_valid(c.page_pos, pad_of(pad).pages) && (c.kind == -1 || pad_of(pad).kind == c.kind);
}

void skip_to_wanted(Handle book, Pad_Page_Cursor &c)
{
    // Each step moves forward through finite lists, so the loop ends on a wanted page or at stage
    // -4.
    while (c.stage >= -3 && !on_wanted_page(c))
        step(book, c);
}

} // namespace

// Answered by reference, so the page modules can fill in their hooks directly.
Page_Seams &page_seams() { return g_seams; }

void reset_many_pads_warning() { g_many_pads_shown = false; }

LIST *pad_list_pads(Handle pad_list)
{
    // The size test keeps a handle too short for the record from being read. Callers get null and
    // treat it as no list.
    if (!pad_list || GetHandleSize(pad_list) < Size(sizeof(Pad_List)))
        return nullptr;
    return reinterpret_cast<Pad_List *>(*pad_list)->pads;
}

Handle new_pad_list()
{
    Handle list = new_pad_record(Size(sizeof(Pad_List)));
    if (!list)
        return nullptr;
    LIST *pads = list_create(nullptr, 10, 4, kElementHandle);
    // The record and its list are made together or not at all, so callers never receive a pad list
    // without its LIST.
    if (!pads) {
        DisposeHandle(list);
        return nullptr;
    }
    reinterpret_cast<Pad_List *>(*list)->pads = pads;
    return list;
}

// --- Making and disposing ---

Handle create_pad(Handle pad_list, SInt16 kind, Drawing_Handle drawing, SInt16 object)
{
    // Any failure on the way returns null after freeing what was made so far. The pad enters the
    // list late, once its window, region and scroll bars exist.
    LIST *pads = pad_list_pads(pad_list);
    if (!pads)
        return nullptr;
    Handle pad = new_pad_record(Size(sizeof(Pad)));
    // This is only a notice: the pad is still made. The count is taken before the new pad is
    // added, so the alert comes when kManyPads pads are already there.
    if (!g_many_pads_shown && list_count(pads) >= kManyPads) {
        g_many_pads_shown = true;
        show_message_alert(kManyPadsAlert, list_text(kPadStrings, kManyPadsItem).c_str());
    }
    if (!pad)
        return nullptr;
    // Room in the list is secured before the pad's other parts are made, so a lack of it costs
    // only the bare record.
    if (!list_reserve(&reinterpret_cast<Pad_List *>(*pad_list)->pads)) {
        DisposeHandle(pad);
        return nullptr;
    }
    Pad &p = pad_of(pad);
    p.own_window = p.showing_window = kNoPadWindow;
    p.object = make_ref(drawing, object);
    p.pad_list = pad_list;
    p.kind = kind;
    // -1 marks a pad without pages; the turn after the first insertion brings it to 0.
    p.page_number = -1;
    LIST *pages = list_create(nullptr, kPadPageCapacity, 4, kElementHandle);
    RgnHandle region = NewRgn();
    if (!pages || !region) {
        if (pages)
            list_dispose(pages);
        if (region)
            DisposeRgn(region);
        DisposeHandle(pad);
        return nullptr;
    }
    // The record is reached again through the handle, since making the list and the region may
    // have moved it and left `p` stale.
    pad_of(pad).pages = pages;
    pad_of(pad).page_position = list_end(pages);
    pad_of(pad).region = reinterpret_cast<Handle>(region);
    // The window has to exist before the first page, because insert_pad_page makes the page with
    // the pad's window as the port. It starts invisible.
    if (!make_pad_window(pad, default_pad_window_rect(drawing, kind), false, true)) {
        list_dispose(pad_of(pad).pages);
        DisposeRgn(region);
        DisposeHandle(pad);
        return nullptr;
    }
    make_pad_scroll_bars(pad);
    LIST *all = pad_list_pads(pad_list);
    // list_insert answers the end position when it could not insert.
    const bool appended = list_insert(&pad, list_end(all), all) != list_end(all);
    // insert_pad_page also answers true for kind -1, where it adds nothing, so the page count is
    // tested as well.
    if (!appended || !insert_pad_page(pad) || pad_page_count(pad) == 0) {
        if (!appended) {
            // Not in the list: nothing of it may reach the document.
            pad_of(pad).object = ref_none();
            pad_of(pad).pad_list = nullptr;
        } else {
            // dispose_pad deletes the drawing object the pad refers to. Dropping the reference
            // first leaves that object in place when only the pad failed.
            pad_of(pad).object = ref_none();
        }
        // dispose_pad marks the document changed. The earlier state is put back, so a failed
        // creation does not count as an edit.
        const SInt16 change = document_change_state();
        dispose_pad(pad);
        set_document_change_state(change);
        return nullptr;
    }
    // The object is linked to its pad only after everything has succeeded, so it never points at a
    // pad that was given up.
    if (Object_Handle o = drawing ? object_handle(drawing, object) : nullptr; o && (*o)->kind == 'D')
        (*o)->pad = pad;
    svc_mark_changed();
    return pad;
}

void dispose_pad(Handle pad)
{
    if (!pad)
        return;
    // An embedded pad's area is invalidated first, while its showing window and rectangle are
    // still known.
    if (pad_is_embedded(pad))
        inval_pad(pad, false);
    // Each pass removes the current page and turns to another. Removing the last one sets the end
    // position, which ends the loop.
    while (pad_current_page(pad))
        delete_pad_page(pad);
    // Pages that the current position lost track of go too.
    while (LIST *pages = pad_of(pad).pages) {
        const SInt32 first = list_first(pages);
        if (first == list_end(pages))
            break;
        Handle page = handle_at(pages, first);
        list_remove(first, pages);
        dispose_page(pad_of(pad).kind, page);
    }
    if (pad_of(pad).pages)
        list_dispose(pad_of(pad).pages);
    pad_of(pad).pages = nullptr;
    dispose_pad_window(pad);
    if (Handle region = pad_of(pad).region)
        DisposeRgn(reinterpret_cast<RgnHandle>(region));
    pad_of(pad).region = nullptr;
    if (LIST *pads = pad_list_pads(pad_of(pad).pad_list))
        for (SInt32 p = list_first(pads); p != list_end(pads); p = list_next(p, pads))
            if (handle_at(pads, p) == pad) {
                list_remove(p, pads);
                break;
            }
    const Model_Index icon = pad_of(pad).object;
    auto drawing = static_cast<Drawing_Handle>(icon.container);
    if (Object_Handle o = drawing ? object_handle(drawing, icon.index) : nullptr; o && (*o)->kind == 'D') {
        (*o)->pad = nullptr; // so that the object's deletion does not come back here
        // delete_diagram_object takes only an index and works on the current drawing model, so the
        // pad's drawing is pushed first. If that fails, the object stays, with no pad.
        if (push_drawing_model(drawing)) {
            delete_diagram_object(icon.index);
            pop_drawing_model();
        }
    }
    DisposeHandle(pad);
    svc_mark_changed();
}

void dispose_pad_list(Handle pad_list)
{
    if (!pad_list)
        return;
    // The first pad is taken each time, as dispose_pad removes the pad from its list and positions
    // do not last across that.
    while (LIST *pads = pad_list_pads(pad_list)) {
        const SInt32 first = list_first(pads);
        if (first == list_end(pads))
            break;
        Handle pad = handle_at(pads, first);
        // An empty entry has no pad to dispose of and must be removed here, or the loop would meet
        // it again for ever.
        if (!pad) {
            list_remove(first, pads);
            continue;
        }
        dispose_pad(pad);
        // A pad that did not know its list is taken out here.
        if (LIST *left = pad_list_pads(pad_list); left && handle_at(left, list_first(left)) == pad)
            list_remove(list_first(left), left);
    }
    if (LIST *pads = pad_list_pads(pad_list))
        list_dispose(pads);
    DisposeHandle(pad_list);
}

namespace {

// Frees a page during the teardown of a whole pad list. Unlike dispose_page it frees graph and
// table blocks directly, and it checks the record's size before reading it.
void release_page(SInt16 kind, Handle page)
{
    if (!page)
        return;
    if (kind == kGraphPad && GetHandleSize(page) >= Size(sizeof(Graph_Type))) {
        // Without the variables: their model may be gone already.
        Graph_Type &g = graph_of(page);
        for (SInt16 i = 0; i < g.curve_count && g.curves; ++i) {
            free_block(graph_curve(graph_of(page), i).values);
            // The count is cleared with the values, so dispose_curve_data meets a curve that holds
            // none.
            graph_curve(graph_of(page), i).value_count = 0;
            dispose_curve_data(graph_curve(graph_of(page), i));
        }
        free_block(graph_of(page).curves);
        free_block(graph_of(page).list);
        free_block(graph_of(page).title);
        free_block(graph_of(page).note);
        if (Handle region = graph_of(page).number_free_region)
            DisposeRgn(reinterpret_cast<RgnHandle>(region));
    } else if (kind == kTablePad && GetHandleSize(page) >= Size(sizeof(Table_Type))) {
        Table_Type &t = table_of(page);
        for (SInt16 i = 0; i < t.column_count && t.columns; ++i)
            if (table_column(table_of(page), i).variable.container == current_simulation_model())
                free_column_run_copy(table_of(page), i);
        Table_Type &u = table_of(page);
        free_block(u.columns);
        free_block(table_of(page).title);
        free_block(table_of(page).footer);
        if (table_of(page).marks)
            bitset_dispose(table_of(page).marks);
    } else if (kind == kLoopPad && GetHandleSize(page) >= Size(sizeof(Loop))) {
        if (g_seams.dispose_loop_page) {
            g_seams.dispose_loop_page(page);
            // The loop page's disposal takes the handle with it, so going on to the DisposeHandle
            // below would free it twice.
            return;
        }
        dispose_bare_loop_page(page);
        return;
    }
    // A record too short for its kind also arrives here, and only its handle is freed.
    DisposeHandle(page);
}

} // namespace

void release_pad_list(Handle pad_list)
{
    // Used when the whole document goes: nothing is redrawn, no drawing object is deleted and the
    // document is not marked changed. Use dispose_pad_list when the drawings live on.
    if (!pad_list)
        return;
    LIST *pads = pad_list_pads(pad_list);
    // Entries are not removed one by one, so the list can be walked forward while its pads are
    // freed. The list itself goes last.
    for (SInt32 p = list_first(pads); pads && p != list_end(pads); p = list_next(p, pads)) {
        Handle pad = handle_at(pads, p);
        if (!pad || GetHandleSize(pad) < Size(sizeof(Pad)))
            continue;
        dispose_pad_window(pad);
        if (LIST *pages = pad_of(pad).pages) {
            for (SInt32 q = list_first(pages); q != list_end(pages); q = list_next(q, pages))
                release_page(pad_of(pad).kind, handle_at(pages, q));
            list_dispose(pages);
        }
        if (Handle region = pad_of(pad).region)
            DisposeRgn(reinterpret_cast<RgnHandle>(region));
        DisposeHandle(pad);
    }
    if (pads)
        list_dispose(pads);
    DisposeHandle(pad_list);
}

// --- Pages ---

bool insert_pad_page(Handle pad)
{
    // With no pad, or a pad of kind -1, there is nothing to insert, and this counts as success.
    if (!pad || pad_of(pad).kind == -1)
        return true;
    const SInt16 kind = pad_of(pad).kind;
    if (kind < kGraphPad || kind > kLoopPad)
        return false;
    // Room is made before the page exists, so a lack of it leaves nothing to undo.
    if (!list_reserve_at(&pad_of(pad).pages, &pad_of(pad).page_position))
        return false;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    if (WindowPtr w = pad_window(pad))
        SetPort(w);
    Handle page = new_page(pad, kind);
    if (saved)
        SetPort(saved);
    if (!page)
        return false;
    Pad &p = pad_of(pad);
    // The page goes in right after the current one, or at the end of an empty pad. With three
    // pages and number 0, it becomes the second, and the turn below makes the number 1.
    const SInt32 before = list_valid(p.page_position, p.pages) ? list_next(p.page_position, p.pages) : list_end(p.pages);
    if (list_insert(&page, before, p.pages) == list_end(p.pages)) {
        dispose_page(kind, page);
        return false;
    }
    // The new page follows the current one (an empty pad's first page is reached the same way).
    if (pad_of(pad).page_number != SInt16(pad_page_count(pad) - 1))
        turn_page_forward(pad);
    return true;
}

void delete_pad_page(Handle pad)
{
    if (!pad || !pad_current_page(pad))
        return;
    Pad &p = pad_of(pad);
    // Position, page and kind are noted before the turn, which replaces the pad's current page.
    const SInt32 position = SInt32(p.page_position);
    Handle page = current_page_of(p);
    const SInt16 kind = p.kind;
    if (list_count(p.pages) > 1) {
        // Turning first deactivates the page while it still exists and leaves the pad on a page
        // that stays.
        turn_page_forward(pad);
        Pad &q = pad_of(pad);
        // Removal shifts later pages down by one. Deleting number 1 of three turns to 2, which
        // becomes 1; deleting number 2 wraps to 0, which is already right.
        if (q.page_number != 0)
            --q.page_number;
    } else {
        // A sole page has no other to turn to, so the pad is set to its empty state: end position
        // and number -1.
        p.page_position = list_end(p.pages);
        p.page_number = -1;
    }
    list_remove(position, pad_of(pad).pages);
    dispose_page(kind, page);
}

void turn_page_forward(Handle pad)
{
    if (!pad || list_is_empty(pad_of(pad).pages))
        return;
    Pad &p = pad_of(pad);
    // With no valid current page the turn starts at the first page. From the last page it wraps to
    // the first, so a pad with one page turns to itself.
    SInt32 next = list_valid(p.page_position, p.pages) ? list_next(p.page_position, p.pages) : list_first(p.pages);
    if (next == list_end(p.pages))
        next = list_first(p.pages);
    turn_to(pad, next, 1);
}

void turn_page_back(Handle pad)
{
    if (!pad || list_is_empty(pad_of(pad).pages))
        return;
    Pad &p = pad_of(pad);
    // The mirror of turning forward: with no valid current page it starts at the last, and from
    // the first page it wraps round to the last.
    SInt32 next = list_valid(p.page_position, p.pages) ? list_prev(p.page_position, p.pages) : list_last(p.pages);
    if (next == list_end(p.pages))
        next = list_last(p.pages);
    turn_to(pad, next, -1);
}

void pad_next_page(Handle pad)
{
    // Unlike turn_page_forward this stops at the last page. On an empty pad -1 is not below 0 - 1,
    // so nothing happens.
    if (pad && pad_page_number(pad) < pad_page_count(pad) - 1)
        turn_page_forward(pad);
}

void pad_prev_page(Handle pad)
{
    if (pad && pad_page_number(pad) > 0)
        turn_page_back(pad);
}

void lock_act_pages(Handle pad_list, bool lock)
{
    // Forces the lock on every graph and table page, or gives each its own state back. Calls must
    // be paired: two locks in a row would save the forced 1 as the page's own state.
    LIST *pads = pad_list_pads(pad_list);
    for (SInt32 p = list_first(pads); pads && p != list_end(pads); p = list_next(p, pads)) {
        Handle pad = handle_at(pads, p);
        if (!pad || (pad_of(pad).kind != kGraphPad && pad_of(pad).kind != kTablePad))
            continue;
        LIST *pages = pad_of(pad).pages;
        for (SInt32 q = list_first(pages); pages && q != list_end(pages); q = list_next(q, pages)) {
            Handle page = handle_at(pages, q);
            if (!page)
                continue;
            UInt8 &locked = pad_of(pad).kind == kGraphPad ? graph_locked(graph_of(page)) : table_locked(table_of(page));
            UInt8 &saved = pad_of(pad).kind == kGraphPad ? graph_saved_locked(graph_of(page))
                                                          : table_saved_locked(table_of(page));
            if (lock) {
                // The page's own state is saved before it is overwritten, so a page that was
                // already locked stays locked after the restore.
                saved = locked;
                locked = 1;
            } else {
                locked = saved;
            }
        }
    }
}

// --- Accessors ---

bool pad_is_valid(Handle pad) { return pad != nullptr; }
SInt16 pad_kind(Handle pad) { return pad ? pad_of(pad).kind : SInt16(-1); }

WindowPtr pad_window(Handle pad)
{
    // A pad read as lying on a drawing has no showing window until the document's windows open.
    const std::intptr_t slot = pad ? pad_of(pad).showing_window : kNoPadWindow;
    // Both special values are ruled out before the cast, as neither is a window pointer.
    return slot != kNoPadWindow && slot != kPadOnDrawing ? reinterpret_cast<WindowPtr>(slot) : nullptr;
}

WindowPtr pad_own_window(Handle pad)
{
    return pad && pad_of(pad).own_window != kNoPadWindow ? reinterpret_cast<WindowPtr>(pad_of(pad).own_window)
                                                          : nullptr;
}

// A pad marked kPadOnDrawing counts as embedded as well, although pad_window answers null for it,
// so callers that need a window must test for one.
bool pad_is_embedded(Handle pad) { return pad && pad_of(pad).showing_window != pad_of(pad).own_window; }
Rect pad_bounds(Handle pad) { return pad ? pad_of(pad).rect : Rect{}; }
SInt32 pad_page_count(Handle pad) { return pad ? list_count(pad_of(pad).pages) : 0; }
bool pad_has_several_pages(Handle pad) { return pad_page_count(pad) > 1; }
SInt16 pad_page_number(Handle pad) { return pad ? pad_of(pad).page_number : SInt16(-1); }
Handle pad_current_page(Handle pad) { return pad ? current_page_of(pad_of(pad)) : nullptr; }
Model_Index pad_icon_ref(Handle pad) { return pad ? pad_of(pad).object : ref_none(); }

namespace {

// A pad's bar lives in its own window or, embedded, in the drawing window; when that window was
// closed the bar went with it and is no longer answered.
ControlHandle live_bar(Handle pad, void *bar)
{
    if (!pad || !bar)
        return nullptr;
    for (std::intptr_t slot : {pad_of(pad).own_window, pad_of(pad).showing_window}) {
        auto w = reinterpret_cast<WindowPtr>(slot);
        // The stored window may have been closed since, so is_window is asked before its control
        // list is read.
        if (slot == kNoPadWindow || !is_window(w))
            continue;
        // The stored bar is only compared with the window's live controls and never followed, so a
        // bar that has gone does no harm.
        for (ControlHandle c = window_peek(w)->controlList; c; c = (*c)->nextControl)
            if (c == bar)
                return c;
    }
    return nullptr;
}

} // namespace

ControlHandle pad_h_scroll(Handle pad) { return pad ? live_bar(pad, pad_of(pad).h_scroll_bar) : nullptr; }

ControlHandle pad_v_scroll(Handle pad) { return pad ? live_bar(pad, pad_of(pad).v_scroll_bar) : nullptr; }

Model_Index pad_linked_ref(Handle pad)
{
    Handle page = pad_current_page(pad);
    if (!page)
        return ref_none();
    if (pad_of(pad).kind == kGraphPad) {
        Graph_Type &g = graph_of(page);
        // The first selected curve in order decides, even when several are selected.
        for (SInt16 i = 0; i < g.curve_count && g.curves; ++i)
            if (curve_selected(graph_curve(g, i)))
                return curve_variable(graph_curve(g, i));
        return ref_none();
    }
    if (pad_of(pad).kind == kTablePad) {
        // The one selected column's variable.
        Table_Type &t = table_of(page);
        Model_Index found = ref_none();
        SInt16 selected = 0;
        for (SInt16 i = 0; i < t.column_count && t.columns; ++i)
            if (column_selected(table_column(t, i))) {
                ++selected;
                found = column_variable(table_column(t, i));
            }
        // Each selected column overwrites `found`, so it is meaningful only when exactly one was
        // selected. Two or more answer no reference, unlike the graph case.
        return selected == 1 ? found : ref_none();
    }
    return ref_none();
}

bool pad_page_has_content(Handle pad)
{
    Handle page = pad_current_page(pad);
    if (!page)
        return false;
    if (pad_of(pad).kind == kGraphPad)
        return graph_curve_count(graph_of(page)) > 0;
    // A table counts as filled while its no-clear-icon field is 0; a loop page never counts as
    // having content.
    if (pad_of(pad).kind == kTablePad)
        return table_no_clear_icon(table_of(page)) == 0;
    return false;
}

Handle page_pad(Handle page) { return page ? page_owner(page) : nullptr; }
SInt16 loop_page_colour(Handle page) { return page ? loop_page_colour_field(loop_of(page)) : SInt16(8); }

// --- The pad-page cursor ---

Handle pad_at_cursor(const Pad_Page_Cursor &c)
{
    // A finished cursor, or one not yet started, is on no pad.
    if (c.stage < -3 || c.stage > -1)
        return nullptr;
    return handle_at(walked_pads(c.pad_list), c.pad_pos);
}

Pad_Page_Cursor first_pad_page(Handle book, SInt16 kind, bool)
{
    Pad_Page_Cursor c;
    c.kind = kind;
    // The first list's first position may not suit the filter, so the skip follows at once. The
    // unnamed bool has no effect.
    next_list(book, c);
    skip_to_wanted(book, c);
    return c;
}

Pad_Page_Cursor next_pad_page(Handle book, Pad_Page_Cursor c)
{
    // A finished cursor comes back unchanged, so asking again after the end does not restart the
    // walk.
    if (c.stage < -3 || c.stage > -1)
        return c;
    step(book, c);
    skip_to_wanted(book, c);
    return c;
}

bool pad_page_cursor_valid(Handle, const Pad_Page_Cursor &c)
{
    // The position is checked against the lists as they are now, so a loop over the cursor also
    // ends when its page has gone.
    return c.stage >= -3 && c.stage <= -1 && on_wanted_page(c);
}

Handle pad_page_at(Handle, const Pad_Page_Cursor &c)
{
    Handle pad = pad_at_cursor(c);
    if (!pad || (c.kind != -1 && pad_of(pad).kind != c.kind))
        return nullptr;
    return handle_at(pad_of(pad).pages, c.page_pos);
}

void each_pad_page(Handle book, SInt16 kind, void (*visit)(Handle pad, Handle page, void *context), void *context)
{
    // Takes the same lists in the same order as the cursor. `visit` must not remove the pad or
    // page it is given, because the walk steps on from their positions afterwards.
    for (SInt32 stage = -1; stage >= -3; --stage) {
        Handle list = list_of_stage(book, stage);
        LIST *pads = pad_list_pads(list);
        if (!pads || list_walked_before(book, stage, list))
            continue;
        for (SInt32 p = list_first(pads); p != list_end(pads); p = list_next(p, pads)) {
            Handle pad = nullptr;
            list_get(&pad, p, pads);
            if (!pad || (kind != -1 && pad_of(pad).kind != kind))
                continue;
            LIST *pages = pad_of(pad).pages;
            for (SInt32 q = list_first(pages); pages && q != list_end(pages); q = list_next(q, pages)) {
                Handle page = nullptr;
                list_get(&page, q, pages);
                if (page)
                    visit(pad, page, context);
            }
        }
    }
}

// --- Bulk operations ---

void purge_stale_loop_pages()
{
    Handle book = current_parts().book;
    for (Pad_Page_Cursor c = first_pad_page(book, kLoopPad, false); pad_page_cursor_valid(book, c);
         c = next_pad_page(book, c)) {
        Handle page = pad_page_at(book, c);
        LIST *loop = page ? loop_variables(loop_of(page)) : nullptr;
        // Without the validity hook no list can be judged stale, so all of them are kept.
        if (!loop || !g_seams.loop_list_valid || g_seams.loop_list_valid(loop))
            continue;
        list_dispose(loop);
        // The field is cleared so that the page, which itself stays, does not keep a freed list.
        // Only a page on show needs redrawing.
        loop_variables(loop_of(page)) = nullptr;
        if (pad_showing_page(page))
            inval_pad(page_owner(page), false);
    }
}

// Table pages given a provisional row at the last pause: only those lose it again.
namespace {
std::vector<Handle> g_pause_rows;
}

void show_table_pause_rows()
{
    g_pause_rows.clear();
    Handle book = current_parts().book;
    for (Pad_Page_Cursor c = first_pad_page(book, kTablePad, false); pad_page_cursor_valid(book, c);
         c = next_pad_page(book, c)) {
        Handle page = pad_page_at(book, c);
        // Locked pages, and those that report at the end of an interval, get no provisional row.
        if (!page || table_locked(table_of(page)) || (table_report_flags(table_of(page)) & kReportEndOfInterval))
            continue;
        // The hook may add nothing, so the counts before and after decide whether the page is
        // remembered for drop_table_pause_rows.
        const SInt16 rows = table_row_count(table_of(page));
        if (g_seams.append_table_row)
            g_seams.append_table_row(page, 1);
        if (table_row_count(table_of(page)) > rows)
            g_pause_rows.push_back(page);
    }
}

void drop_table_pause_rows()
{
    std::vector<Handle> given;
    // The swap empties the record at once, so a second call cannot take away a real row.
    given.swap(g_pause_rows);
    Handle book = current_parts().book;
    for (Pad_Page_Cursor c = first_pad_page(book, kTablePad, false); pad_page_cursor_valid(book, c);
         c = next_pad_page(book, c)) {
        Handle page = pad_page_at(book, c);
        if (!page || table_locked(table_of(page)))
            continue;
        bool had_row = false;
        // The remembered handles are only compared with pages found in the document, so a page
        // disposed of since the pause is not touched.
        for (Handle h : given)
            had_row = had_row || h == page;
        // The row is dropped by lowering the count. The flags are tested again because they may
        // have changed during the pause, and the count never goes below 0.
        if (had_row && !(table_report_flags(table_of(page)) & kReportEndOfInterval) && table_row_count(table_of(page)) > 0)
            --table_row_count(table_of(page));
        // This call is made for every unlocked table page, whether or not it had a provisional
        // row.
        if (g_seams.append_table_row)
            g_seams.append_table_row(page, 0);
    }
}

void refresh_graph_pages(Handle pad)
{
    if (!pad || pad_of(pad).kind != kGraphPad)
        return;
    // Every page of the graph pad is refreshed, not just the current one; without the hook nothing
    // happens.
    LIST *pages = pad_of(pad).pages;
    for (SInt32 q = list_first(pages); pages && q != list_end(pages); q = list_next(q, pages))
        if (Handle page = handle_at(pages, q); page && g_seams.refresh_graph_page)
            g_seams.refresh_graph_page(page);
}

void release_user_curve_converters(Handle pad)
{
    if (!pad || pad_of(pad).kind != kGraphPad)
        return;
    // Covers the pages that are not on show too. The pages stay in the pad, and only their
    // converters are released.
    LIST *pages = pad_of(pad).pages;
    for (SInt32 q = list_first(pages); pages && q != list_end(pages); q = list_next(q, pages))
        if (Handle page = handle_at(pages, q))
            release_user_curve_converter(page);
}
