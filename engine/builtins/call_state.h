// The run's table of call states. Every call of a stateful built-in keeps its memory (a delay
// line, a smoothing stock, a seed) in one record of doubles of this table; the call's state slot
// in the compiled equation holds the record's number, 0 while the call has none. Records are
// made at the call's first evaluation in a run and freed in the final pass, so the table is empty
// between runs. A slot number that names no live record (a damaged file) counts as no state.
#pragma once

#include "toolbox/types.h"

// Reaching a call's state
// The record of the slot, null when the slot holds none.
double *call_state(const UInt32 *slot);
long call_state_size(const UInt32 *slot); // doubles of the record, 0 for none

// Making and freeing
// Makes a zero-filled record of `size` doubles for the slot (freeing one it held), writes its
// number into the slot and answers it; null, with the slot emptied, when memory fails.
double *create_call_state(UInt32 *slot, long size);
// Frees the slot's record, if any, and empties the slot.
void dispose_call_state(UInt32 *slot);
// Frees every record (the run order is gone without a final pass); slots that still name them
// must be emptied by the caller, or they read as no state.
void dispose_all_call_states();

// Queries
long live_call_state_count();
// Changes whenever a record is made or freed (a cached record address is good while it holds).
UInt32 call_states_generation();
// The record with number `number` (for saving a paused run), null when it is not live.
double *call_state_by_number(UInt32 number, long *size);
