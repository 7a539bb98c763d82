// A story of the second configuration: one flat list of steps, each naming a model variable (an
// entity reference) with an optional note; no pages, groups, note steps or replay marks. In
// memory it is a story of one page whose steps name the variables' objects, so it is told as any
// story; documents hold it in the flat form, which this program reads as one page.
#pragma once

#include "store/model/model.h"
#include "store/stream/stream.h"
#include "toolbox/types.h"

#include <cstddef>

struct Button_Type;

// Removes the step at index: its note disposed, the later steps moved down, the count lowered and
// the steps handle shrunk to the count (size 0 for none). Answers the index, -1 when it names no
// step (nothing changes).
SInt16 remove_flat_story_step(Handle steps, SInt16 *count, SInt16 index);

// The steps of a button's story that the flat form holds: those of its first page that name an
// object with a variable. 0 for a button without a story.
SInt16 flat_story_step_count(const Button_Type *button);
// Writes them as the flat form's "Story_Entity_Handle" (its null when there are none): each step
// its variable and its note. The steps the form has no place for (note steps, steps that show an
// object without a variable) give their notes to the variable step before them, or to the first
// one when none comes before: texts join with a blank line, a sound, picture or movie goes only
// where it is the step's one note.
void write_flat_story_steps(Stream stream, const Button_Type *button);
// The end of a document's write: the joined notes made for it go.
void end_flat_story_write();

// What the flat form leaves out of the model's stories: the pages after the first that hold
// steps, and the notes that find no step to go with.
struct Flat_Story_Losses {
    size_t pages = 0;
    size_t notes = 0;
};
Flat_Story_Losses flat_story_losses(Model_Handle model);
// Before a save: true when the current model's stories lose nothing in the flat form, or when
// the user, told what they lose, saves anyway.
bool confirm_flat_story_save();
