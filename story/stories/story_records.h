// Stories in memory: a story is a List of pages, a page (Story_List) holds its steps back to back,
// a step (Story_Entity) reveals one object of the model layer, shows a note (object index -1) or
// replays the marked steps before it (-2), and may carry a note (Annotation_Info: a text, a sound,
// a picture or a movie). Steps next to each other with one nonzero group value are revealed by one
// key press. Here are the records' making, copying and freeing, the step access that answers
// neutral values for bad indexes, the group renumbering, and the upkeep that keeps stories right
// when objects go away, buttons are pasted and old documents are opened.
#pragma once

#include "store/containers/list_cursor.h"
#include "store/interface/interface_records.h"
#include "store/model/drawing_model.h"
#include "store/model/model.h"
#include "toolbox/types.h"

// Step object indexes that name no object.
enum : SInt16 { kNoteStep = -1, kReplayMark = -2 };
// Story_Entity.value_14
enum : SInt16 { kStepFlashAtReplay = 0x1 };

// The defaults of a new note.
constexpr SInt16 kNoteOffsetV = -10, kNoteOffsetH = 20, kNoteWidth = 200, kNoteHeight = 100, kNoteTextSize = 13;

// --- Making and freeing (null when memory fails, nothing left allocated) ---
Handle new_story_page();                 // no steps
List_Handle new_story();                 // one empty page, current
Handle new_annotation();                 // kind 0 with the defaults above
// A deep copy: steps, and each note with its own text and media tab.
Handle duplicate_story_page(Handle page);
List_Handle duplicate_story(List_Handle story); // every page; the first current
// Replaces *note by a deep copy of it (null stays null; a failed copy leaves null).
void duplicate_annotation(Handle *note);
void dispose_annotation(Handle note);    // its text, its media tab (closed) and the note
void dispose_step_annotation(Handle steps, SInt16 index); // the step's note goes, the field null
void dispose_step_annotations(Handle steps, SInt16 count);
void dispose_story_page(Handle page);
void dispose_story_list(List_Handle story);

// --- Step access (a null page or array, or an index outside it, answers the neutral value) ---
Handle story_entities(Handle page);
SInt16 story_entity_count(Handle page); // bounded by the steps the handle holds
Story_Entity *story_step(Handle page, SInt16 index); // valid until memory moves
Model_Index story_entity_ref(Handle steps, SInt16 index);          // none
Handle story_entity_annotation(Handle steps, SInt16 index);        // null
SInt16 story_entity_group(Handle steps, SInt16 index);             // 0
// Appends a step; false (nothing changed) when memory fails.
bool append_story_step(Handle page, Model_Index object, Handle note, SInt16 group);
// Inserts a step before index (appends past the end).
bool insert_story_step(Handle page, SInt16 index, Model_Index object, Handle note, SInt16 group);
// Removes the step, its note disposed when asked; the later steps move down.
void remove_story_step(Handle page, SInt16 index, bool dispose_note);

// --- Groups ---
// Each run of equal nonzero raw values becomes one group, numbered 1, 2, ... in page order; a
// lone step becomes 0; a run that continues the raw value of the group before it (ungrouped
// steps between) joins that group's number.
void renumber_story_groups(Handle page);
// The steps of the index's group (1 for an ungrouped step); 0 outside the page.
SInt16 story_group_size(Handle page, SInt16 index);

// --- Consistency with the diagram ---
// Every button with a story in both layers of the current Model: on every page the first step
// that names the object is removed (its note disposed) and the groups renumbered.
void remove_object_from_stories(Drawing_Handle drawing, SInt16 object);
// A pasted button with a story: every step takes the model layer as its drawing.
void rebase_pasted_story(Button_Type *button, Drawing_Handle model_layer);
// False when a step of a pasted story names an object that is not there and carries no note.
bool pasted_story_complete(const Button_Type *button);
// After an old document was read: steps marked with group -1 hold an entity reference, which
// becomes the reference of the entity's model-layer object (group 0).
void convert_old_story_steps(Model_Handle model);
// Before a save: a story whose pages have lost every step is disposed and its button keeps none.
void drop_empty_stories(Model_Handle model);
// The story of a button record when it has one (the story action bit and a story), else null.
List_Handle button_story(const Button_Type *button);
