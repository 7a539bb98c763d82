// Tables fill while the model runs: the start of a run empties every unlocked table page and
// records the run's start, DT, method, time base and reporting rules; after each phase a row is
// counted on the pages whose report step has come round, its values are computed into the
// variables' reported values and drawn, and the page follows the newest row; the stop adds the
// final row. A row stores nothing: its cells are read from the stored runs on demand. Clearing
// and resetting give the pages back their empty state between runs.
#pragma once

#include "toolbox/memory.h"
#include "toolbox/types.h"

// --- Run control ---
// The start of a run; true when the document has a table page.
bool prepare_tables_for_run();
// After each phase of the kernel (0 initial values, 1 a step, 3 a paused run set up).
void update_tables_for_step();
// The run stopped: the final row, the row selection set, the stamp redrawn.
void finish_tables_after_run();
// The step counter of the run (1 at its start).
SInt32 table_report_counter();
// The report step of a page from the report interval and DT: 1..32767.
SInt16 table_report_step_for(double interval, double dt);

// --- Rows ---
// With `add` counts a new row; always computes the newest row's values and draws it.
void append_table_row(Handle page, bool add);
// The newest row's value of column i, into its variable's reported value.
void compute_table_cell_value(Handle page, SInt16 column);

// --- Clearing ---
// An unlocked page loses its rows and its columns their runs (a multi-run page is rebuilt).
void clear_table(Handle page);
// Every unlocked table page of the Book's document.
void clear_all_tables(Handle book);
// Every unlocked multi-run page that shows stored runs is rebuilt.
void reset_tables();
// Some unlocked multi-run page with columns shows a stored run in its first column.
bool any_multi_run_table_in_use();
