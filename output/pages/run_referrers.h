// Graph and table pages as referrers of stored runs: which runs they keep at a run start and
// which they show, the slots they give the new run, their references kept consistent when a slot
// is freed, the curves and columns multi-run pages gain for a new run, and the private copies a
// locked page takes so that it keeps its values when the runs behind it go.
#pragma once

#include "toolbox/types.h"

// The engine's hooks (engine/run/history.h), over every page of the document.
void mark_kept_runs();
void clear_dropped_runs();
void mark_shown_runs();
void assign_shown_runs();
void slot_freed(SInt16 entity, SInt16 slot);
// Multi-run pages get a curve (a pair on a scatter page) or a column for the new run.
void add_run_curves();
// Locked pages copy the values of the runs they show into blocks of their own.
void take_private_run_copies();

// Fills the engine's referrer hooks with the routines above.
void install_run_referrers();
