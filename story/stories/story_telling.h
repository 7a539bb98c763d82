// Telling and composing stories. A story is told on the model layer from its first page: the
// drawing is hidden and each key press reveals the next step or group (Backspace takes the last
// one back), shows a step's note beside the first stock, flow or converter of the drawing (the
// note host) or plays a sound note, and a replay mark flashes the marked steps before it; a page
// that ends opens the next one on an empty drawing. While a story is composed the clicks on the
// diagram add objects to its current page or take them out. Restoring the drawing ends the
// telling; saving and closing end the composing.
#pragma once

#include "store/containers/list_cursor.h"
#include "store/model/drawing_model.h"
#include "toolbox/events/events.h"
#include "toolbox/types.h"

struct Story_Telling_State {
    List_Handle composed = nullptr;   // the story being composed, null when none
    Handle composed_page = nullptr;
    List_Handle told = nullptr;       // the story being told, null when none
    Handle told_page = nullptr;
    Drawing_Handle told_drawing = nullptr;
    SInt16 next_step = -1;            // the told page's next step to reveal
    SInt16 note_host = -1;            // the object that carries the note window, -1 none
    Handle host_record = nullptr;     // the note host's own kind record while it carries a note
    SInt16 shown_note = -1;           // the step whose note window is open, -1 none
    bool during_run = false;          // the story began while a run went on
    Model_Index edited_button{nullptr, -1}; // the button whose story is composed
    Handle pick_place = nullptr;      // where picking began (a Play_Where)
};
Story_Telling_State &story_telling_state();

// --- Composing ---
bool story_active();
// Makes the story the composed one (the state owns it from then on), its current page composed.
void begin_composing_story(List_Handle story, Model_Index button);
// Appends the object to the composed page unless it is there already or not valid; sets the
// default of its entity's story evaluation flag.
void pick_story_object(Drawing_Handle drawing, SInt16 object);
// Takes the object's first step out of the composed page (its note stays with the caller).
void drop_story_object(Drawing_Handle drawing, SInt16 object);
void renumber_active_page();
SInt16 composed_group_size(SInt16 index);
// Selects the objects of the composed page's steps in the model layer.
void reselect_story_page();
// Ends picking: back to where it began, the button's action dialog open again on its story
// dialog; afterwards the button redrawn and, when the user picks again, the page selected again.
void story_restore_step_view();
// Picking begins (the story dialog's pick from the diagram): where it began is kept and the four
// menus are withheld. Nothing without a composed story.
void begin_story_picking();
// Ends composing: the menus given back, the composed story disposed.
void end_story();

// --- Telling ---
// Begins telling from the first page (the button's place, when given, shown); false when the
// story has no steps on its first page. The first step is not yet revealed.
bool start_story_telling(List_Handle story, Handle place);
// The button action: telling begun, the first step revealed and the main menus withheld.
void start_story_from_button(Handle story, Handle place);
bool story_next_step();
bool story_previous_step();
void show_step_note(SInt16 index);
// A zero-filled button record that shows the note in the information window; it shares the
// note's text and media (only the record is freed afterwards). Null when memory fails.
Handle note_button_record(Handle note);
void replay_story_marks();
// Closes the note window (its geometry kept in the note) and clears the telling state.
void end_story_telling();
bool story_told_in(Drawing_Handle drawing);
// The told story's next step names the object and is not the page's last.
bool story_next_step_names(Drawing_Handle drawing, SInt16 object);

// --- Clicks and keys of the diagram ---
// Composing, or a trace going on in the current drawing: the diagram hands its clicks here.
bool story_takes_clicks();
void story_click_object(SInt16 object, bool add);
void story_empty_click();
// The keys of a told story, a trace and composing; true when taken.
bool story_key(const EventRecord *event);
