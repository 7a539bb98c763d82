/*
 * Runs the composing and the telling of stories on one shared state, g_story. While composing,
 * clicks add or drop steps on the composed page, and Return goes back to the button's dialog.
 * While telling, start_story_telling hides the model layer and resets next_step; keys then move
 * next_step through the page, revealing or concealing objects by group and turning pages at either
 * end. A note is shown by lending a temporary button record to an ordinary diagram object, so
 * close_note_window must take it back before another step or the end. With neither under way,
 * clicks and keys in a hidden drawing serve tracing.
 */
#include "story/stories/story_telling.h"

#include "diagram/editing/selection.h"
#include "diagram/objects/object_table.h"
#include "interface/buttons/button_dialog.h"
#include "engine/kernel/step.h"
#include "shell/presentation/button_support.h"
#include "shell/presentation/info_window.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/program/release_variants.h"
#include "shell/program/shell_utilities.h"
#include "shell/windows/window_layer.h"
#include "store/interface/interface_records.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "story/media/sounds.h"
#include "story/play/places.h"
#include "story/stories/loop_trace.h"
#include "story/stories/story_drawing.h"
#include "story/stories/story_records.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw.h"

#include <algorithm>
#include <cstring>

namespace {

// One state for the program. Composing uses composed, composed_page, edited_button and pick_place;
// telling uses told, told_page, told_drawing, next_step, shown_note, note_host, host_record and
// during_run.
Story_Telling_State g_story;

enum : SInt16 { kKeyBackspace = 8, kKeyEnter = 3, kKeyReturn = 13, kKeyLineFeed = 10 };
constexpr SInt16 kInfoKindText = 0, kInfoKindPicture = 1, kInfoKindMovie = 2;
constexpr SInt16 kMessageAction = 8;

Drawing_Handle model_layer_now() { return model_layer_drawing(current_parts().model); }

Annotation_Info *note_record(Handle note)
{
    return note && *note && GetHandleSize(note) >= Size(sizeof(Annotation_Info))
               ? reinterpret_cast<Annotation_Info *>(*note)
               : nullptr;
}

// Steps are refused while a run is going, unless the telling itself began during one. during_run
// is fixed at the start, so a run started in mid-telling blocks the keys until it stops.
bool stepping_refused()
{
    return run_state().state != kRunStopped && !g_story.during_run;
}

// The zero test is needed: strchr would find kind 0 as the string's own terminator.
bool kind_is(UInt8 kind, const char *set) { return kind && std::strchr(set, kind) != nullptr; }

// The first stock, flow or converter of the drawing, -1 none.
SInt16 choose_note_host(Drawing_Handle d)
{
    for (SInt16 i = first_object_index(d); i >= 0 && i < object_index_end(d); i = next_object_index(d, i))
        if (diagram_struct *o = story_object(d, i); o && kind_is(o->kind, "AlqszbfkmoruxyEch"))
            return i;
    return -1;
}

// Puts the record on the note host (null takes the one there off, the host's own record back).
void set_note_host_record(Handle record)
{
    // The host's own record is parked in host_record, which holds one at a time: putting a second
    // record on before taking the first off would lose it.
    diagram_struct *o = story_object(g_story.told_drawing, g_story.note_host);
    if (!o)
        return;
    if (record) {
        g_story.host_record = o->kind_record;
        o->kind_record = record;
    } else {
        o->kind_record = g_story.host_record;
        g_story.host_record = nullptr;
    }
}

// Only while shown_note names a step is the host's record the lent one; otherwise it is the
// object's own and must not be disposed.
Handle host_note_record()
{
    diagram_struct *o = story_object(g_story.told_drawing, g_story.note_host);
    return o && g_story.shown_note >= 0 ? o->kind_record : nullptr;
}

// Closes the note window; the geometry the user gave it goes back into the shown step's note.
void close_note_window()
{
    hide_info_window();
    Handle record = host_note_record();
    if (g_story.shown_note < 0 || !record)
        return;
    if (GetHandleSize(record) >= Size(sizeof(Button_Type))) {
        const Button_Type b = *reinterpret_cast<Button_Type *>(*record);
        if (Annotation_Info *a = note_record(story_entity_annotation(story_entities(g_story.told_page), g_story.shown_note))) {
            // The fields cross over as in note_button_record: value_62 goes with value_8, and
            // value_64 with value_6.
            a->value_8 = b.value_62;
            a->value_6 = b.value_64;
            a->where.h = b.position_66;
            a->where.v = b.value_80;
        }
    }
    // The order matters: the host gets its own record back before the lent one is disposed,
    // otherwise the object would point at a freed block.
    g_story.shown_note = -1;
    set_note_host_record(nullptr);
    DisposeHandle(record); // only the shell: the note keeps its text and media
}

void play_sound_note(Handle note)
{
    Annotation_Info *a = note_record(note);
    if (!a || !a->media || !*a->media || GetHandleSize(a->media) < Size(sizeof(Media_Tab)))
        return;
    // The name starts with its length byte, so 5 characters mean 6 bytes are copied. The local
    // copy stays good if the sound calls move the tab.
    Str255 path;
    const Media_Tab *tab = reinterpret_cast<const Media_Tab *>(*a->media);
    std::copy(tab->location.name, tab->location.name + tab->location.name[0] + 1, path);
    // Stops the sound of an earlier note even when this one names no file.
    stop_wave_sound();
    if (path[0] > 0)
        play_wave_file(path);
}

void hide_page_drawing()
{
    Drawing_Handle d = g_story.told_drawing;
    hide_all_objects(d, true);
    attach_view_drawing(current_parts().book, kModelLayer);
}

void mark_selected(Drawing_Handle d, SInt16 object)
{
    if (!story_object(d, object))
        return;
    // The drawing is pushed only when it is not already current, and popped only if the push
    // worked, so the two stay balanced.
    const bool pushed = d != current_drawing_model() && push_drawing_model(d);
    select_story_object(object);
    if (pushed)
        pop_drawing_model();
}

// The step's object is there and shown (its container's shown byte while telling).
bool step_object_shown(const Story_Entity &s)
{
    return object_ref_valid(s.place) && shown_by_container(static_cast<Drawing_Handle>(s.place.container), s.place.index);
}

// Reveals the step's object as a story step does; true when it was hidden.
bool reveal_step(SInt16 index, bool mark, bool hold)
{
    const Story_Entity *s = story_step(g_story.told_page, index);
    if (!s || !object_ref_valid(s->place) || step_object_shown(*s))
        return false;
    Drawing_Handle d = static_cast<Drawing_Handle>(s->place.container);
    const SInt16 object = s->place.index;
    if (mark)
        mark_selected(d, object);
    reveal_story_object(d, object);
    if (hold) {
        const bool pushed = push_simulation_model(current_simulation_model());
        if (Entity_Handle e = entity_at(object_entity_index(d, object)))
            (*e)->value_slots[kSlotHeld] = 0;
        if (pushed)
            pop_simulation_model();
    }
    return true;
}

void redraw_front_window()
{
    if (WindowPtr w = front_document_window()) {
        GrafPtr saved;
        GetPort(&saved);
        SetPort(w);
        Rect r = w->portRect;
        InvalRect(&r);
        SetPort(saved);
    }
    // Handles the update events here, at most 100 of them, so that the window is drawn before
    // replay_story_marks starts to wait.
    for (int guard = 0; guard < 100 && pump_event(updateMask); ++guard) {
    }
}

void deselect_in(Drawing_Handle d)
{
    const bool pushed = d && d != current_drawing_model() && push_drawing_model(d);
    deselect_all();
    if (pushed)
        pop_drawing_model();
}

} // namespace

Story_Telling_State &story_telling_state() { return g_story; }

// --- Composing ---

bool story_active() { return g_story.composed != nullptr; }

// end_story runs first because it disposes the story composed so far. The new story then belongs
// to this state and is disposed the same way.
void begin_composing_story(List_Handle story, Model_Index button)
{
    end_story();
    g_story.composed = story;
    g_story.composed_page = story ? static_cast<Handle>(list_cursor_current(story)) : nullptr;
    g_story.edited_button = button;
}

void pick_story_object(Drawing_Handle drawing, SInt16 object)
{
    Handle page = g_story.composed_page;
    const Model_Index ref = make_ref(drawing, object);
    if (!page || !story_entities(page) || !object_ref_valid(ref))
        return;
    for (SInt16 i = 0; i < story_entity_count(page); ++i)
        if (ref_equal(story_entity_ref(story_entities(page), i), ref))
            return;
    if (!append_story_step(page, ref, nullptr, 0))
        return;
    const Model_Index entity = object_to_entity_ref(ref);
    Entity_Handle e = entity_ref_valid(entity) ? entity_handle(static_cast<Simulation_Handle>(entity.container), entity.index) : nullptr;
    if (e && (*e)->kind != 'g' && (*e)->kind != 'S') {
        const UInt8 kind = (*e)->kind;
        // kOptionStoryHidden is set for these kinds outright, and for others when the equation
        // contains a plus or a minus: a + b sets it, a * b clears it. Entities of kind g and S
        // keep the option they had.
        bool flag = kind == 'A' || kind == 'l' || kind == 'q' || kind == 'z' || kind == 'r' || kind == 'E';
        if (!flag && (*e)->defined && (*e)->equation && *(*e)->equation) {
            const Size n = GetHandleSize((*e)->equation);
            const char *text = *(*e)->equation;
            // The equation text may end before its handle does, so the scan stops at the first
            // zero or at the handle's end.
            const size_t length = strnlen(text, size_t(n));
            flag = std::memchr(text, '+', length) || std::memchr(text, '-', length);
        }
        (*e)->entity_options = SInt16(flag ? ((*e)->entity_options | kOptionStoryHidden) : ((*e)->entity_options & ~kOptionStoryHidden));
    }
    renumber_story_groups(page);
}

void drop_story_object(Drawing_Handle drawing, SInt16 object)
{
    Handle page = g_story.composed_page;
    const Model_Index ref = make_ref(drawing, object);
    for (SInt16 i = 0; i < story_entity_count(page); ++i) {
        if (ref_equal(story_entity_ref(story_entities(page), i), ref)) {
            remove_story_step(page, i, true); // the step's note goes with it
            return;
        }
    }
}

void renumber_active_page() { renumber_story_groups(g_story.composed_page); }

SInt16 composed_group_size(SInt16 index) { return story_group_size(g_story.composed_page, index); }

// Rebuilds the selection from the composed page, since the two mirror each other while composing.
// Steps without a valid object, such as plain notes, are passed over.
void reselect_story_page()
{
    hook_sync_diagram_movies(false);
    if (Model_Handle model = current_parts().model)
        set_model_current_layer(model, kModelLayer);
    Handle page = g_story.composed_page;
    for (SInt16 i = 0; i < story_entity_count(page); ++i) {
        const Model_Index ref = story_entity_ref(story_entities(page), i);
        if (!object_ref_valid(ref))
            continue;
        Drawing_Handle d = static_cast<Drawing_Handle>(ref.container);
        const bool pushed = d != current_drawing_model() && push_drawing_model(d);
        const UInt8 kind = object_kind(ref.index);
        if (kind == 'A' || kind == 'S')
            select_container(ref.index);
        else
            select_object(ref.index);
        if (pushed)
            pop_drawing_model();
    }
}

// Goes from picking back to the dialogs: the view saved by begin_story_picking returns, then the
// button's dialog opens. Nothing happens when the button has a drawing but no longer exists.
void story_restore_step_view()
{
    if (!story_active())
        return;
    if (g_story.edited_button.container && !object_ref_valid(g_story.edited_button))
        return;
    if (g_story.pick_place) {
        play_where_goto(reinterpret_cast<Play_Where_Handle>(g_story.pick_place));
        play_where_dispose(reinterpret_cast<Play_Where_Handle>(g_story.pick_place));
        g_story.pick_place = nullptr;
    }
    // The button's dialog opens again on its drawing and goes straight on to the story dialog.
    const Model_Index button = g_story.edited_button;
    if (object_ref_valid(button)) {
        Drawing_Handle d = static_cast<Drawing_Handle>(button.container);
        const bool pushed = d != current_drawing_model() && push_drawing_model(d);
        button_action_dialog(button.index);
        if (pushed)
            pop_drawing_model();
        // Checked again because the dialog may have changed or removed the button.
        if (object_ref_valid(button))
            redraw_drawing_object(d, button.index);
    }
    // The dialog may have ended the composing, in which case there is no page left to select.
    if (story_active())
        reselect_story_page();
}

void begin_story_picking()
{
    if (!story_active())
        return;
    if (g_story.pick_place)
        play_where_dispose(reinterpret_cast<Play_Where_Handle>(g_story.pick_place));
    g_story.pick_place = reinterpret_cast<Handle>(play_where_capture(false));
    disable_main_menus();
}

void end_story()
{
    // Tested before composed is cleared, as the menus are given back only when a story was being
    // composed; begin_composing_story also calls this with none.
    if (story_active())
        enable_main_menus();
    dispose_story_list(g_story.composed);
    g_story.composed = nullptr;
    g_story.composed_page = nullptr;
    g_story.edited_button = make_ref(nullptr, kNoIndex);
    if (g_story.pick_place) {
        play_where_dispose(reinterpret_cast<Play_Where_Handle>(g_story.pick_place));
        g_story.pick_place = nullptr;
    }
}

// --- Telling ---

bool start_story_telling(List_Handle story, Handle place)
{
    g_story.during_run = run_state().state != kRunStopped;
    list_cursor_go_to(story, 0);
    Handle page = static_cast<Handle>(list_cursor_current(story));
    Drawing_Handle layer = model_layer_now();
    if (!story || story_entity_count(page) == 0 || !layer) {
        g_story.told = nullptr;
        g_story.told_page = nullptr;
        return false;
    }
    g_story.told = story;
    g_story.told_page = page;
    g_story.told_drawing = layer;
    g_story.next_step = 0;
    g_story.shown_note = -1;
    set_drawing_flag_10(layer, true);
    // A first step whose object has gone still hides the drawing: the telling state must end
    // with a restore, which only a hidden drawing takes.
    if (!drawing_hidden(layer)) {
        hide_all_objects(layer, false);
        set_drawing_flag_4(layer, true, kTraceIncoming);
        attach_view_drawing(current_parts().book, kModelLayer);
    }
    const Model_Index first = story_entity_ref(story_entities(page), 0);
    // With a saved place, the present view goes onto the navigation history before the jump.
    // Without one, the view moves to the first step's object, if it has one.
    if (place) {
        if (Play_Where_Handle here = play_where_capture(true))
            svc_push_nav_history(Handle(here));
        play_where_goto(reinterpret_cast<Play_Where_Handle>(place));
    } else if (object_ref_valid(first)) {
        goto_object_location(static_cast<Drawing_Handle>(first.container), first.index);
    }
    // With no host (-1) sound notes still play, but notes that need the window are passed over by
    // show_step_note.
    g_story.note_host = choose_note_host(layer);
    return true;
}

// The first step is told at once, so the story begins without a key press. The menus are disabled
// only when the telling has started.
void start_story_from_button(Handle story, Handle place)
{
    if (!story || !*story || GetHandleSize(story) < Size(sizeof(List)))
        return;
    if (!start_story_telling(reinterpret_cast<List_Handle>(story), place))
        return;
    story_next_step();
    disable_main_menus();
}

// An ungrouped step with an object and a note takes two presses: the first reveals the object and
// leaves next_step, the second finds it shown, shows the note and moves on. In a group the loop
// does both in one press. False means that no step was revealed, shown or replayed.
bool story_next_step()
{
    if (!g_story.told || stepping_refused())
        return false;
    close_note_window();
    bool opened_page = false;
    // The page turns on the press after its last step. An empty page takes a press of its own that
    // answers false; the next press then passes it, as next_step 0 already reaches its count of 0.
    if (g_story.next_step >= story_entity_count(g_story.told_page) && list_cursor_index(g_story.told) + 1 < list_cursor_count(g_story.told)) {
        list_cursor_next(g_story.told);
        g_story.told_page = static_cast<Handle>(list_cursor_current(g_story.told));
        g_story.next_step = 0;
        if (story_entity_count(g_story.told_page) > 0)
            hide_page_drawing();
        opened_page = true;
    }
    deselect_in(g_story.told_drawing);
    Handle page = g_story.told_page;
    const SInt16 count = story_entity_count(page);
    if (count == 0 || g_story.next_step < 0 || g_story.next_step >= count)
        return false;
    bool anything = false;
    const SInt16 g = story_entity_group(story_entities(page), g_story.next_step);
    do {
        const SInt16 at = g_story.next_step;
        // By value, because revealing and showing notes may move the step array.
        const Story_Entity s = *story_step(page, at);
        if (!object_ref_valid(s.place) || step_object_shown(s)) {
            if (s.annotation) {
                show_step_note(at);
                anything = true;
            } else if (s.place.index == kReplayMark) {
                // next_step still stands on the mark here, which replay_story_marks relies on to
                // find the mark before it.
                replay_story_marks();
                anything = true;
            }
            ++g_story.next_step;
        } else {
            // The objects of the group that opens a page are revealed without being selected.
            reveal_step(at, !opened_page, true);
            if (release_variants().story_step_revealed)
                release_variants().story_step_revealed(static_cast<Drawing_Handle>(s.place.container), s.place.index);
            anything = true;
            if (!s.annotation)
                ++g_story.next_step;
        }
    } while (g_story.next_step < count && g != 0 && story_entity_group(story_entities(page), g_story.next_step) == g);
    return anything;
}

// Hides the last told group, shows the nearest note of the group before it, and sets next_step to
// the first hidden step. With groups 0 1 1 and next_step 3, steps 2 and 1 are hidden and next_step
// becomes 1.
bool story_previous_step()
{
    if (!g_story.told || stepping_refused())
        return false;
    close_note_window();
    deselect_in(g_story.told_drawing);
    Handle page = g_story.told_page;
    Handle steps = story_entities(page);
    const SInt16 count = story_entity_count(page);
    if (count == 0 || g_story.next_step < 1 || g_story.next_step > count)
        return false;
    // The last group shown is hidden again.
    SInt16 i = SInt16(g_story.next_step - 1);
    const SInt16 g = story_entity_group(steps, i);
    SInt16 first_hidden = i;
    for (; i >= 0; --i) {
        const Story_Entity s = *story_step(page, i);
        if (step_object_shown(s))
            conceal_object(static_cast<Drawing_Handle>(s.place.container), s.place.index);
        first_hidden = i;
        if (g == 0 || i == 0 || story_entity_group(steps, SInt16(i - 1)) != g)
            break;
    }
    // The nearest note of the group before it shows again.
    SInt16 k = SInt16(first_hidden - 1);
    const SInt16 gk = story_entity_group(steps, k);
    for (SInt16 m = k; m >= 0; --m) {
        if (story_entity_annotation(steps, m)) {
            show_step_note(m);
            break;
        }
        if (gk == 0 || m == 0 || story_entity_group(steps, SInt16(m - 1)) != gk)
            break;
    }
    g_story.next_step = first_hidden;
    if (first_hidden > 0)
        return true;
    // Nothing lies before the first group of the first page, so it is told again at once instead
    // of leaving an empty diagram.
    if (list_cursor_index(g_story.told) == 0) {
        story_next_step();
        return true;
    }
    close_note_window();
    list_cursor_prev(g_story.told);
    g_story.told_page = page = static_cast<Handle>(list_cursor_current(g_story.told));
    hide_page_drawing();
    const SInt16 n = story_entity_count(page);
    // The earlier page comes back fully revealed, without selecting objects or touching held
    // values; next_step n then lets the next press back hide its last group.
    for (SInt16 j = 0; j < n; ++j)
        reveal_step(j, false, false);
    g_story.next_step = n;
    steps = story_entities(page);
    const SInt16 last_group = story_entity_group(steps, SInt16(n - 1));
    // Only the page's last note is considered, and it shows only when its step has the same group
    // value as the last step.
    for (SInt16 j = SInt16(n - 1); j >= 0; --j) {
        if (story_entity_annotation(steps, j)) {
            if (story_entity_group(steps, j) == last_group)
                show_step_note(j);
            break;
        }
    }
    return true;
}

// Wraps the note in a fresh button record. The text and media handles are shared, not copied, so
// the record must be freed with DisposeHandle alone, as close_note_window does.
Handle note_button_record(Handle note)
{
    Annotation_Info *a = note_record(note);
    if (!a)
        return nullptr;
    // Copied by value because the allocation may move the note.
    const Annotation_Info n = *a;
    Handle record = NewHandleClear(sizeof(Button_Type));
    if (!record)
        return nullptr;
    Button_Type *b = reinterpret_cast<Button_Type *>(*record);
    b->value_0 = kMessageAction;
    b->value_62 = n.value_8;
    b->value_64 = n.value_6;
    b->position_66 = n.where.h;
    b->value_80 = n.where.v;
    switch (n.kind) {
    case kAnnotationText:
        b->text_56 = n.text;
        b->text_56_length = n.text_length;
        b->value_68 = n.value_16;
        b->value_82 = kInfoKindText;
        break;
    case kAnnotationSound: b->sound = n.media; break;
    case kAnnotationPicture:
        b->value_82 = kInfoKindPicture;
        b->media = n.media;
        break;
    case kAnnotationMovie:
        b->value_82 = kInfoKindMovie;
        b->media = n.media;
        break;
    default: break;
    }
    return record;
}

void show_step_note(SInt16 index)
{
    Handle note = story_entity_annotation(story_entities(g_story.told_page), index);
    Annotation_Info *a = note_record(note);
    if (!a)
        return;
    if (a->kind == kAnnotationSound) {
        play_sound_note(note);
        return;
    }
    if (g_story.note_host < 0)
        return;
    // Takes the earlier record off the host first; set_note_host_record would otherwise park that
    // record as the host's own.
    close_note_window();
    Handle record = note_button_record(note);
    if (!record)
        return;
    set_note_host_record(record);
    g_story.shown_note = index;
    show_info_window(g_story.note_host, g_story.told_drawing);
}

void replay_story_marks()
{
    Handle page = g_story.told_page;
    Handle steps = story_entities(page);
    if (g_story.next_step <= 0)
        return;
    SInt16 from = 0;
    // Finds the mark before this one. With marks at 2 and 5 and next_step 5, the search stops at 2
    // and the replay starts from 3.
    for (SInt16 i = SInt16(g_story.next_step - 1); i >= 0; --i) {
        if (story_entity_ref(steps, i).index == kReplayMark) {
            from = SInt16(i + 1);
            break;
        }
    }
    redraw_front_window();
    for (SInt16 i = from; i < story_entity_count(page); ++i) {
        const Story_Entity s = *story_step(page, i);
        // The loop runs to the page's end, but steps still hidden are passed over, as are those
        // without the flash bit.
        if (!step_object_shown(s) || !(s.value_14 & kStepFlashAtReplay))
            continue;
        mark_selected(static_cast<Drawing_Handle>(s.place.container), s.place.index);
        redraw_drawing_object(static_cast<Drawing_Handle>(s.place.container), s.place.index);
        redraw_front_window();
        wait_milliseconds(1000);
    }
}

void end_story_telling()
{
    stop_wave_sound();
    // Has to come before the fields below are cleared: it finds the host and the note through
    // told_drawing, note_host, told_page and shown_note.
    close_note_window();
    hide_info_window();
    g_story.told = nullptr;
    g_story.told_page = nullptr;
    g_story.told_drawing = nullptr;
    g_story.next_step = -1;
    g_story.shown_note = -1;
    g_story.note_host = -1;
    g_story.during_run = false;
}

bool story_told_in(Drawing_Handle drawing) { return g_story.told && drawing && g_story.told_drawing == drawing; }

bool story_next_step_names(Drawing_Handle drawing, SInt16 object)
{
    if (!story_told_in(drawing))
        return false;
    const SInt16 count = story_entity_count(g_story.told_page);
    if (g_story.next_step < 0 || g_story.next_step >= count - 1)
        return false;
    return ref_equal(story_entity_ref(story_entities(g_story.told_page), g_story.next_step), make_ref(drawing, object));
}

// --- Clicks and keys ---

bool story_takes_clicks()
{
    Drawing_Handle d = current_drawing_model();
    if (d && drawing_hidden(d) && release_variants().untrace_object && (current_modifiers() & optionKey))
        return true; // an option-click hides a shown object again, also while a story is told
    // Outside composing, a hidden drawing takes clicks for tracing; one that tells a story leaves
    // them alone.
    return story_active() || (d && drawing_hidden(d) && !drawing_tells_story(d));
}

void story_click_object(SInt16 object, bool add)
{
    Drawing_Handle d = current_drawing_model();
    diagram_struct *o = story_object(d, object);
    if (!o)
        return;
    if (!story_active() && drawing_hidden(d) && release_variants().untrace_object && (current_modifiers() & optionKey)) {
        release_variants().untrace_object(d, object);
        return;
    }
    if (!story_active()) {
        if (drawing_hidden(d) && drawing_flag_1(d))
            advance_loop_trace(); // a press anywhere shows the next loop
        else if (drawing_hidden(d) && !drawing_tells_story(d))
            story_reveal_entity(d, object);
        return;
    }
    const UInt8 kind = o->kind;
    // Objects without an entity can become steps only if their kind is in this list.
    if (object_entity_index(d, object) < 0 && !kind_is(kind, "aiDHMNt"))
        return;
    if (add) {
        pick_story_object(d, object);
        if (kind == 'A' || kind == 'S')
            select_container(object);
        else
            select_object(object);
        play_builtin_sound(1);
    } else {
        drop_story_object(d, object);
        deselect_object(object);
        play_builtin_sound(2);
    }
}

void story_empty_click()
{
    // The selection mirrors the composed page: a click beside the objects leaves both alone.
    Drawing_Handle d = current_drawing_model();
    if (!story_active() && d && drawing_hidden(d) && drawing_flag_1(d))
        advance_loop_trace();
}

bool story_key(const EventRecord *event)
{
    const UInt8 ch = UInt8(event->message & 0xFF);
    if (story_active()) {
        if (ch == kKeyReturn || ch == kKeyEnter || ch == kKeyLineFeed) {
            story_restore_step_view();
            return true;
        }
        if (ch == 'g') {
            renumber_active_page();
            return true;
        }
        return false;
    }
    // The keys go to the drawing being told or traced, whichever drawing the key found current:
    // the window shows the model layer while a button of another layer began the telling.
    if (g_story.told && drawing_tells_story(g_story.told_drawing)) {
        Drawing_Scope scope(g_story.told_drawing);
        const SInt16 active = active_object();
        if (active >= 0 && object_kind(active) == 't' && single_selection() == active)
            return false; // a text block being edited keeps its keys
        // Backspace steps back and any other key steps on; the key is taken even when the step
        // answers false.
        if (ch == kKeyBackspace)
            story_previous_step();
        else
            story_next_step();
        return true;
    }
    Drawing_Handle d = model_layer_now();
    // Without a story only a hidden model layer takes keys, each one advancing the trace.
    if (!d || !drawing_hidden(d) || drawing_tells_story(d))
        return false;
    Drawing_Scope scope(d);
    trace_step(d);
    return true;
}
