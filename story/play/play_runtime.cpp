// The play runtime: navigation between pages, Acts and Plays, restarting and freeing the tree.
#include "story/play/play_runtime.h"

#include "engine/kernel/step.h"
#include "interface/posters/startup_show.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/document_windows.h"
#include "shell/windows/drawing_window.h"
#include "story/play/act_links.h"
#include "story/play/document_lock.h"
#include "story/play/manuscripts.h"
#include "story/play/places.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"

namespace {

// Moves the list cursors through Scenes, Panels, sequence pages and Plays, and carries out what a
// change of the current one brings with it. Navigation functions ask whether leaving is allowed
// and then move a cursor; the switch functions put the old page away, update current_parts() and
// attach the new drawing. A change runs downwards, from switch_play to switch_act to switch_scene
// and switch_panel, which end in switch_page. The parts have to be set before pages are switched,
// because attach_view_drawing finds its drawing through them. On a Book that withholds the leave
// permission, an Act's two sequence lists are read as one.
constexpr UInt32 kLeaveBit = 1;     // the permission a locked document may withhold
constexpr SInt16 kAllRestoreBits = 127;
constexpr SInt16 kPanelView = 1;
constexpr SInt16 kModelView = 3;

bool leaving_allowed() { return hook_check_detached_pads(); }
bool running() { return run_state().state == kRunRunning; }

List_Handle scenes_of(Act_Handle act) { return act && *act ? (*act)->scenes : nullptr; }
List_Handle panels_of(Act_Handle act) { return act && *act ? (*act)->panels : nullptr; }
List_Handle list_a(Act_Handle act) { return act && *act ? (*act)->sequence_1 : nullptr; }
List_Handle list_b(Act_Handle act) { return act && *act ? (*act)->sequence_2 : nullptr; }

// A cursor may stand one past the last item: a list of 4 has pages 0 to 3, and index 4 is past the
// end. An empty list is past its end at index 0.
bool past_end(List_Handle list) { return list_cursor_index(list) >= list_cursor_count(list); }

// Panels come through here too; they share the Scene's record type.
Drawing_Handle page_drawing(void *page)
{
    auto p = static_cast<Scene_Handle>(page);
    return p && *p ? (*p)->drawing : nullptr;
}

// Books and Plays are read through the same record: a Book's list holds its Plays, a Play's list
// its Acts.
List_Handle children_of(Handle record)
{
    auto r = reinterpret_cast<Book_Handle>(record);
    return r && *r ? (*r)->list : nullptr;
}

// The page left: its selection cleared and its movies taken off screen.
void put_page_away(Drawing_Handle drawing)
{
    // The drawing is pushed because neither the deselect service nor the movie hook is told which
    // drawing to work on. If the push fails, nothing was pushed and there is nothing to pop.
    if (!drawing || !push_drawing_model(drawing))
        return;
    if (editing_services().deselect_all)
        editing_services().deselect_all();
    hook_sync_diagram_movies(false);
    pop_drawing_model();
}

// A negative view type means that the new drawing's kind decides the view. With no new page the
// old one is only put away and no drawing is attached.
void switch_page(void *new_page, void *old_page, SInt16 view_type)
{
    Drawing_Handle old_drawing = page_drawing(old_page);
    Drawing_Handle new_drawing = page_drawing(new_page);
    put_page_away(old_drawing);
    // The current drawing follows the switch only if it was the page being left; work going on in
    // another view keeps its drawing. Without a new page it becomes null.
    if (old_drawing && old_drawing == current_drawing_model())
        set_drawing_model(new_drawing);
    if (new_page)
        attach_view_drawing(current_parts().play, view_type < 0 ? drawing_kind(new_drawing) : view_type);
}

void swap_act_pad_locks(Act_Handle act, SInt16 flag)
{
    // The pad service is optional, and without it no lock flags change.
    if (act && pad_services().swap_pad_locks)
        pad_services().swap_pad_locks((*act)->pad_list, flag);
}

} // namespace

// --- Scenes and Panels ---

bool act_next_scene(Act_Handle act) { return scenes_of(act) && leaving_allowed() && list_cursor_next(scenes_of(act)); }
bool act_prev_scene(Act_Handle act) { return scenes_of(act) && leaving_allowed() && list_cursor_prev(scenes_of(act)); }

// The answer tells whether the cursor moved, so going to the Scene that is already current answers
// false.
bool act_goto_scene(Act_Handle act, SInt32 n)
{
    List_Handle list = scenes_of(act);
    if (!list || !leaving_allowed())
        return false;
    const SInt32 before = list_cursor_index(list);
    list_cursor_go_to(list, n);
    return list_cursor_index(list) != before;
}

Scene_Handle act_current_scene(Act_Handle act) { return static_cast<Scene_Handle>(list_cursor_current(scenes_of(act))); }
Scene_Handle act_scene_at(Act_Handle act, SInt32 n) { return static_cast<Scene_Handle>(list_cursor_nth(scenes_of(act), n)); }
SInt32 act_scene_index(Act_Handle act) { return list_cursor_index(scenes_of(act)); }
SInt32 act_scene_count(Act_Handle act) { return list_cursor_count(scenes_of(act)); }

bool act_next_panel(Act_Handle act) { return panels_of(act) && leaving_allowed() && list_cursor_next(panels_of(act)); }
bool act_prev_panel(Act_Handle act) { return panels_of(act) && leaving_allowed() && list_cursor_prev(panels_of(act)); }
Scene_Handle act_current_panel(Act_Handle act) { return static_cast<Scene_Handle>(list_cursor_current(panels_of(act))); }
Scene_Handle act_panel_at(Act_Handle act, SInt32 n) { return static_cast<Scene_Handle>(list_cursor_nth(panels_of(act), n)); }
SInt32 act_panel_index(Act_Handle act) { return list_cursor_index(panels_of(act)); }
SInt32 act_panel_count(Act_Handle act) { return list_cursor_count(panels_of(act)); }

// --- The sequence ---

bool sequence_lists_joined(Act_Handle act) { return act && operation_denied(current_parts().book, kLeaveBit); }

Scene_Handle act_current_sequence_scene(Act_Handle act)
{
    List_Handle a = list_a(act);
    // When the lists are joined, the first list's cursor standing past its end is what marks the
    // position as being in the second. When they are not joined, the second list plays no part.
    if (sequence_lists_joined(act) && past_end(a))
        return static_cast<Scene_Handle>(list_cursor_current(list_b(act)));
    return static_cast<Scene_Handle>(list_cursor_current(a));
}

SInt32 act_sequence_index(Act_Handle act)
{
    List_Handle a = list_a(act);
    // With 4 pages in the first list and the second at index 2, the first cursor stands at 4 and
    // the answer is 6. Before that point the first list's index is the whole answer, wherever the
    // second cursor stands.
    SInt32 index = list_cursor_index(a);
    if (sequence_lists_joined(act) && past_end(a))
        index += list_cursor_index(list_b(act));
    return index;
}

SInt32 act_sequence_count(Act_Handle act)
{
    SInt32 count = list_cursor_count(list_a(act));
    if (sequence_lists_joined(act))
        count += list_cursor_count(list_b(act));
    return count;
}

Scene_Handle current_sequence_scene() { return act_current_sequence_scene(reinterpret_cast<Act_Handle>(current_parts().act)); }

bool act_next_sequence_scene(Act_Handle act)
{
    List_Handle a = list_a(act), b = list_b(act);
    if (!a || !leaving_allowed())
        return false;
    // With nothing to go on to, the first list steps by its own rules.
    if (!sequence_lists_joined(act) || list_cursor_count(b) == 0)
        return list_cursor_next(a);
    if (past_end(a))
        return list_cursor_next(b);
    const bool moved = list_cursor_next(a);
    // The step stayed inside the first list, so the second is not touched.
    if (!past_end(a))
        return moved;
    // A has run out: the sequence goes on with B's first page.
    const SInt32 b_before = list_cursor_index(b);
    // The page is shown by a direct call because the second cursor may already stand at 0, and
    // going there would then be no move at all. The move counts as made if either cursor changed.
    switch_scene(list_cursor_nth(b, 0), nullptr);
    list_cursor_go_to(b, 0);
    return moved || list_cursor_index(b) != b_before;
}

bool act_prev_sequence_scene(Act_Handle act)
{
    List_Handle a = list_a(act), b = list_b(act);
    if (!a || !leaving_allowed())
        return false;
    // A position inside the first list steps back there; the second list matters only once the
    // first has run out.
    if (!sequence_lists_joined(act) || list_cursor_count(b) == 0 || !past_end(a))
        return list_cursor_prev(a);
    if (list_cursor_index(b) > 0)
        return list_cursor_prev(b);
    // At B's first page: it is hidden and B stands past its end while A steps back.
    switch_scene(nullptr, list_cursor_nth(b, 0));
    // If the second list cannot be moved past its end, the first is not stepped back either.
    if (!list_cursor_go_to(b, list_cursor_count(b)))
        return false;
    // The first cursor stands at its count, so one step back lands on its last page: with 4 pages,
    // from 4 to 3.
    return list_cursor_prev(a);
}

bool act_goto_sequence_index(Act_Handle act, SInt32 n)
{
    List_Handle a = list_a(act), b = list_b(act);
    const SInt32 count = act_sequence_count(act);
    if (!a || count == 0 || !leaving_allowed())
        return false;
    // A number out of range is brought to the nearest page: with 7 pages in all, 9 becomes 6 and
    // -2 becomes 0. The empty sequence was turned away above, so count - 1 is a valid index.
    if (n >= count)
        n = count - 1;
    if (n < 0)
        n = 0;
    const SInt32 a_count = list_cursor_count(a);
    if (sequence_lists_joined(act) && n >= a_count) {
        // Sending the first list past its end marks the position as being in the second. With 4
        // and 3 pages, number 5 puts the first cursor at 4 and the second at 1.
        list_cursor_go_to(a, a_count);
        list_cursor_go_to(b, n - a_count);
        // The second list may already stand at this index, so its page is shown directly and does
        // not depend on a cursor change.
        switch_scene(list_cursor_current(b), nullptr);
    } else {
        list_cursor_go_to(a, n);
    }
    // True means the request was carried out, even if the page was already current; act_goto_scene
    // answers differently.
    return true;
}

// --- Book and Play ---

Act_Handle book_act(Handle record)
{
    auto r = reinterpret_cast<Book_Handle>(record);
    return r && *r ? reinterpret_cast<Act_Handle>((*r)->act) : nullptr;
}

Handle act_pad_list(Act_Handle act) { return act && *act ? (*act)->pad_list : nullptr; }

Handle book_list_item(Handle record, SInt32 n) { return static_cast<Handle>(list_cursor_nth(children_of(record), n)); }

SInt32 book_list_index_of(Handle parent, Handle child) { return list_cursor_index_of(children_of(parent), child); }

// Refused during a run, unlike the page moves above, which ask only whether leaving is allowed.
bool book_go_to_item(Handle record, SInt32 n)
{
    List_Handle list = children_of(record);
    if (!list || running() || !leaving_allowed())
        return false;
    return list_cursor_go_to(list, n) != 0;
}

std::string record_title(Handle record) { return document_title(reinterpret_cast<Book_Handle>(record)); }

std::string child_title(Handle record)
{
    auto r = reinterpret_cast<Book_Handle>(record);
    // A record without an owner is a Book, not a child, and gets an empty title.
    if (!r || !*r || !(*r)->owner)
        return std::string();
    return play_name(r);
}

// --- The change callbacks ---

void switch_scene(void *new_page, void *old_page) { switch_page(new_page, old_page, -1); }

// Panels have a single view, so it is passed outright.
void switch_panel(void *new_page, void *old_page) { switch_page(new_page, old_page, kPanelView); }

void switch_act(void *new_act, void *old_act)
{
    auto to = static_cast<Act_Handle>(new_act);
    auto from = static_cast<Act_Handle>(old_act);
    Current_Parts &parts = current_parts();
    // The parts change first, since switching the pages below attaches drawings looked up through
    // the current Act. A null new Act leaves the parts alone and only puts the old pages away.
    if (to) {
        parts.act = Handle(to);
        parts.script = (*to)->script;
    }
    // Each kind of page has its own window, so all three are switched. When both Acts are the
    // same, the pages are put away and attached again, which refreshes their windows.
    switch_scene(act_current_scene(to), act_current_scene(from));
    switch_panel(act_current_panel(to), act_current_panel(from));
    switch_scene(act_current_sequence_scene(to), act_current_sequence_scene(from));
    // Pages of the Act left keep their lock flags and are locked; those of the new Act get theirs
    // back. Switching to the same Act leaves them as they are: releasing and then freezing the same
    // pages would leave the current Act's pages locked.
    if (to != from) {
        swap_act_pad_locks(to, 0);
        swap_act_pad_locks(from, 1);
    }
    if (to)
        relink_act_objects(to);
    // Has an effect on the window only when layer 3 is the Model's current one.
    attach_view_drawing(parts.play, kModelView);
}

void switch_play(void *new_play, void *old_play)
{
    auto play = static_cast<Book_Handle>(new_play);
    if (!play || !*play)
        return;
    Current_Parts &parts = current_parts();
    // The Play left hands over its Manuscript, so that a new one that names a model file is
    // loaded from it and the old one forgets its file.
    auto previous = static_cast<Book_Handle>(old_play);
    // Without a Play to leave, the current Manuscript stands in. It is read here because
    // switch_manuscript below replaces the one in the parts.
    Handle old_manuscript = previous && *previous ? (*previous)->manuscript : parts.manuscript;
    // A Book that withholds the leave permission opens its Play without the startup show.
    if (!operation_denied(parts.book, kLeaveBit))
        play_startup_show((*play)->startup);
    // Set before the Act is switched, because the page switches attach their drawings through
    // parts.play.
    parts.play = Handle(play);
    Handle act = static_cast<Handle>(list_cursor_current((*play)->list));
    // The new Play's Act is passed as both new and old, so its pages are attached and its objects
    // linked again while no pad locks are swapped.
    switch_act(act, act);
    switch_manuscript((*play)->manuscript, old_manuscript);
    // Comes after switch_manuscript, which puts the new Play's Model into the parts.
    set_simulation_model(model_simulation(parts.model));
    if (shell_services().rebuild_document_menu)
        shell_services().rebuild_document_menu(parts.book);
    if (presentation_services().adjust_restore_menu)
        presentation_services().adjust_restore_menu();
    update_entity_menu_items(); // the model of the new Play may have variables or none
}

// Answers the page now current, or null when the cursor did not move. The kinds are numbered
// differently from the view types of attach_view_drawing: here 3 means Panels and 4 Scenes, where
// that function uses 1 and 0.
void *adjacent_act_page(SInt16 view_kind, bool next)
{
    auto act = reinterpret_cast<Act_Handle>(current_parts().act);
    bool moved = false;
    switch (view_kind) {
    case 3:
        moved = next ? act_next_panel(act) : act_prev_panel(act);
        return moved ? act_current_panel(act) : nullptr;
    case 4:
    case 5:
        if (view_kind == 5)
            act = book_act(current_parts().book);
        moved = next ? act_next_scene(act) : act_prev_scene(act);
        return moved ? act_current_scene(act) : nullptr;
    case 6:
        moved = next ? act_next_sequence_scene(act) : act_prev_sequence_scene(act);
        return moved ? act_current_sequence_scene(act) : nullptr;
    default: return nullptr;
    }
}

// Index counts from 0, and for the sequence it runs through both lists when they are joined. When
// the answer is false, neither output is written.
bool act_page_position(SInt16 view_mode, SInt32 *index, SInt32 *count)
{
    Act_Handle act = view_mode == 5 ? book_act(current_parts().book) : reinterpret_cast<Act_Handle>(current_parts().act);
    if (!act)
        return false;
    switch (view_mode) {
    case 3:
        *index = act_panel_index(act);
        *count = act_panel_count(act);
        return true;
    case 4:
    case 5:
        *index = act_scene_index(act);
        *count = act_scene_count(act);
        return true;
    case 6:
        *index = act_sequence_index(act);
        *count = act_sequence_count(act);
        return true;
    default: return false;
    }
}

bool act_goto_first_scene()
{
    auto act = reinterpret_cast<Act_Handle>(current_parts().act);
    if (act_scene_count(act) == 0)
        return false;
    // The answer of the move is not passed on: true says that the current Act has Scenes, not that
    // the page changed.
    act_goto_scene(act, 0);
    return true;
}

// --- Restarting and freeing ---

void restart_book(Book_Handle book)
{
    auto record = reinterpret_cast<Handle>(book);
    Handle play = book_list_item(record, 0);
    if (!play)
        return;
    if (!running() && leaving_allowed())
        book_go_to_item(record, 0);
    // Refreshing the panels and clearing the run flag work on the current Model's simulation, so
    // it is pushed for both. If it cannot be pushed, both are skipped.
    if (push_simulation_model(model_simulation(current_parts().model))) {
        refresh_act_panels(reinterpret_cast<Act_Handle>(book_list_item(play, 0)), kAllRestoreBits);
        if (Run_Specs *specs = current_run_specs())
            set_run_flag_0(specs, false);
        pop_simulation_model();
    }
    // A paused run keeps its graph and table pages; they are cleared only once the run has
    // stopped.
    if (run_state().state == kRunStopped)
        hook_clear_graph_and_table_pages();
    if (!running() && leaving_allowed())
        book_go_to_item(record, 0);
}

void close_book()
{
    // The Book stays current until its disposal has returned, so code running meanwhile still
    // finds it. Clearing it afterwards keeps lookups through the parts from reaching a freed Book.
    dispose_book(reinterpret_cast<Book_Handle>(current_parts().book));
    current_parts().book = nullptr;
}
