// Posters firing during a run: after each step every variable with a poster is checked against
// its thresholds; a value that passes a threshold in its direction fires that threshold's current
// tab, which becomes the variable's current tab, puts the variable on the poster queue and asks
// the run to pause after the step, where the poster window shows the queue. Tabs timed to repeat
// fire again at their interval of simulated time while the value stays beyond the threshold.
#pragma once

#include "store/containers/list.h"
#include "store/model/simulation_model.h"
#include "toolbox/types.h"

// The engine's step entry: brings the entity's poster up to date for its new value.
void update_entity_poster(SInt16 entity);
// The step's other entry: the nearest threshold values below and above the entity's value, when
// no tab of its poster is showing and no threshold lies at the value; between them its value may
// move without firing anything (see Step_Services::entity_poster_quiet_range).
bool entity_poster_quiet_range(SInt16 entity, double *low, double *high);
// Prepares a poster for a run: the tabs of a threshold with several tabs fire at every crossing,
// a single tab that fired once this run may fire again. Current positions stay.
void reset_poster_marks(Handle poster);

// --- The queue (entity indices of the queue's model, sound-only tabs first) ---
LIST *poster_queue();                   // null when nothing is queued
Simulation_Handle poster_queue_model(); // the model current when the queue was filled
bool posters_pending();
SInt32 poster_queue_count();
SInt16 queued_poster_entity(SInt32 n); // from 0; -1 past the end
// The current tab of a queued entity (read inside its model); null when none or not valid.
Handle queued_poster_tab(SInt32 n);
// Frees the queue and clears the pending flag.
void clear_poster_queue();

// The entity's current tab (null when none) and direction, in the current model.
Handle entity_current_tab(SInt16 entity);
SInt16 entity_current_direction(SInt16 entity);
