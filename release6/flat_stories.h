// A story of the second configuration: one flat list of steps, each naming a model variable (an
// entity reference) with an optional note; no pages, groups, note steps or replay marks. In
// memory it is a story of one page whose steps name the variables' objects, so it is told as any
// story; documents hold it in the flat form, which this program reads as one page.
#pragma once

#include "store/stream/stream.h"
#include "toolbox/types.h"

struct Button_Type;

// Removes the step at index: its note disposed, the later steps moved down, the count lowered and
// the steps handle shrunk to the count (size 0 for none). Answers the index, -1 when it names no
// step (nothing changes).
SInt16 remove_flat_story_step(Handle steps, SInt16 *count, SInt16 index);

// The steps of a button's story that the flat form holds: those of its first page that name an
// object with a variable. 0 for a button without a story.
SInt16 flat_story_step_count(const Button_Type *button);
// Writes them as the flat form's "Story_Entity_Handle" (its null when there are none): each step
// its variable and its note.
void write_flat_story_steps(Stream stream, const Button_Type *button);
