// A story of the second configuration: one flat list of steps, each naming a model variable (an
// entity reference) with an optional note; no pages, groups, note steps or replay marks.
#pragma once

#include "toolbox/types.h"

// Removes the step at index: its note disposed, the later steps moved down, the count lowered and
// the steps handle shrunk to the count (size 0 for none). Answers the index, -1 when it names no
// step (nothing changes).
SInt16 remove_flat_story_step(Handle steps, SInt16 *count, SInt16 index);
