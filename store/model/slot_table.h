// Slot tables: a handle of pointer-sized slots (the entity table of a simulation model, the object
// table of a drawing model) in which a null slot is free. Indices stay put; a new record takes the
// first free slot or a new slot at the end.
#pragma once

#include "toolbox/types.h"

// The first free slot below count, or count when every slot is live (live is the number of live
// slots, so a full table is not searched).
SInt32 first_free_slot(Handle table, SInt32 count, SInt32 live);
// Makes room for slot count (a new table of 16 slots when table is null, else growth by half, at
// most max slots) and clears it. The table to use afterwards, or null when max is reached or memory
// fails (the old table is then unchanged).
Handle grow_slot_table(Handle table, SInt32 count, SInt32 max);
