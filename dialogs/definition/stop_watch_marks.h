// The stop-watch flag of a variable: setting it counts the variable among the run specifications'
// flagged entities, clearing it takes it off the count. The model settings own what else marking
// does (asking about the integration method, updating the marked variables); they put their
// routines into the entries here, and until they do the defaults below only keep the flag and
// the count. Tests put recording fakes into the entries.
#pragma once

#include "toolbox/types.h"

struct Stop_Watch_Entries {
    // Each answers whether the flag is set afterwards.
    bool (*mark)(SInt16 entity);
    bool (*unmark)(SInt16 entity);
};
Stop_Watch_Entries &stop_watch_entries();
void reset_stop_watch_entries(); // back to the defaults

// Sets the flag (bit 0x0040 of the flag word) and counts it, unless it was set already.
bool mark_stop_watch(SInt16 entity);
// Clears the flag and takes it off the count, when it was set.
bool unmark_stop_watch(SInt16 entity);

// The defaults of the entries.
bool default_mark_stop_watch(SInt16 entity);
bool default_unmark_stop_watch(SInt16 entity);
