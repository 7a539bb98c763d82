// Table pages: making, initialising and freeing the table_type record of a page of a table pad,
// its columns and their private run copies, what a deleted or renamed variable does to tables,
// the module start that keeps the number-format record, and the working table that the table
// define dialog edits in place of the page. The fields are reached through page_records.h.
#pragma once

#include "diagram/drawing/number_text.h"
#include "output/pages/page_records.h"

// Sizes of table pads.
constexpr SInt16 kTableMinHeight = 90;
constexpr SInt16 kTableMaxSize = 32767;

// --- Pages ---
// A new page for the pad with the defaults, the default title (string 51 of list 1006) and the
// pending multi-run flag, which is cleared. Null when memory fails.
Handle new_table_page(Handle pad);
// The defaults of a new page, with a fresh stamp from the clock; no title.
void init_table_record(Table_Type &t, Handle pad);
// Frees the page with what it owns; the runs that nothing shows any more go, its sensitivity
// page and links are given up, and the document is marked changed.
void dispose_table_page(Handle page);
// The page's background colour; as a user change the document is marked changed.
void set_table_colour(Handle page, SInt16 colour, bool user_change);
// The smallest width of a table page: the label and one value column and a scroll bar.
SInt16 table_min_width(Handle page);

// --- Columns ---
void init_table_column(Table_Var_Type &c);
// Frees the private run copies of every column (nothing when the first column has no run);
// of one column (an index out of range, no run, no variable, no runs or the variable's own
// history leave everything unchanged).
void free_table_column_runs(Table_Type &t);
void free_column_run_copy(Table_Type &t, SInt16 i);
// True when the column's runs are a private copy (not its variable's own run history).
bool column_has_private_runs(Table_Var_Type &c);
// A copy of a private run array with its values blocks; null for none or when memory fails.
Handle copy_private_runs(Handle runs);
// Deletes column i with its private copy; nothing for an index out of range.
void delete_table_column(Handle page, SInt16 i);
// A new default column at the end, taking the previous column's format; false when memory
// fails (the page is left as it was).
bool append_table_column(Handle page);

// --- Variables that change ---
// A deleted variable's columns go from every table page; a multi-run page of it loses its
// variable and its columns.
void drop_entity_from_tables(SInt16 entity);
// Every table page that shows the variable is redrawn.
void refresh_tables_of_entity(SInt16 entity);
// The page is redrawn when its pad shows it; with `now` at once.
void refresh_table_page(Handle page, bool now);
// A multi-run page whose first column shows a stored run is rebuilt (any other page is left
// alone): its columns and rows go, and when it has a variable one run column of it, in the last
// column's format and with no run attached, comes back.
void clear_multi_run_table(Handle page);
// The same without asking whether the first column shows a run (a page that lost its variable).
void rebuild_multi_run_table(Handle page);

// --- Module start ---
// Keeps the number-format record (diagram/drawing/number_text.h); sets the sizes and the default window of table pads.
void init_tables();

// --- The working table (the table define dialog's copy of a page) ---
Handle working_table();
// Copies the page and deep copies of what it owns into the working table; answers false.
bool load_working_table(Handle page);
void working_table_append_column();
void working_table_insert_column(SInt16 i);
// Answers 0 for a negative index, the count for one at or above it, else the new count.
SInt16 working_table_delete_column(SInt16 i);
// Replaces the page by the working table; the page keeps its owner and stamp.
void commit_working_table(Handle page);
// Frees what the working table holds and refills it with the defaults for the same owner.
void reset_working_table();
