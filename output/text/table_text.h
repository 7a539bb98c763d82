// The texts of a table page: numbers in a column's format, the labels of the report times, the
// column headings, the cells read from the stored runs, and the whole page (or its selection) as
// tab-separated lines ending CR LF for the clipboard. Texts are zero-terminated Mac Roman bytes in
// buffers of kValueTextSize bytes (output/text/value_text.h).
#pragma once

#include "toolbox/memory.h"
#include "toolbox/types.h"

// --- Single texts ---
// Value v in the format of column c (-1: the time labels, with decimals from the page's DT).
void table_number_text(char *text, Handle page, SInt16 column, double v);
// The label of report row r: its time, or the start and end words, or a month name in calendar
// form.
void table_time_text(char *text, Handle page, SInt16 row);
// The heading of column c; false (the text untouched) when its variable is gone. A column without
// a variable has an empty heading.
bool table_column_title(char *text, Handle page, SInt16 column);
// The cell of column c in row r; false where the cell does not exist, an empty text where it
// exists but shows nothing.
bool table_cell_text(char *text, Handle page, SInt16 column, SInt16 row);
// The flow of column c's variable summed over the report interval that ends at sample i (value
// times DT), in stored run `run`.
double interval_flow_total(Handle page, SInt16 column, SInt16 run, SInt32 sample);
// The stored run that column c reads: whether run `run` has values, and its element i (of its
// second values when asked and present; undefined when absent).
bool table_column_run_exists(Handle page, SInt16 column, SInt16 run);
double table_column_run_value(Handle page, SInt16 column, SInt16 run, SInt32 i, bool second);

// --- The whole page ---
// The selected part of the page (all of it with `everything`) as tab-separated lines, with the
// headings when asked; the length in *length. Null when memory runs out.
Handle table_to_text(Handle page, SInt32 *length, bool everything, bool with_titles);
// Edit Copy of a table page: its selection as 'TEXT' (headings with the Option key down), and,
// while links are served, the link item of the copied columns. The clipboard is left alone when
// the text cannot be made.
void copy_table_text(Handle page);
