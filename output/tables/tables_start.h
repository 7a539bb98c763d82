// The table pages' start: fills the run control's table entries, the pads' drawer and seam of
// table pages, the printing and link hooks, and the table half of the entries that graph pages
// share (each keeps the entry installed before it and calls it first).
#pragma once

// Called by start_output after the graphs have started.
void start_tables();
