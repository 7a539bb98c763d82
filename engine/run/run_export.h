// The run data file: tab-separated text beside the document with three header lines (names,
// kinds, times) and one line per recorded time point, through the buffered text writer. The
// file is never written over the document itself, nor over an existing file that is not an
// earlier run data file (one whose first line starts with the file's own first-line label).
#pragma once

#include <string>

// The run data file's name for a document name (empty: never saved): the extension cut at the
// first '.' of its last four characters, then the data file suffix text.
std::string run_data_file_name(const char *document_name);
// Opens the run data file in `folder` (with '/' added) for the document `document_name` and
// writes its header when the model's run flag bit 6 is set and a run order exists. False when no
// file was opened (flag clear, not enough space, refused or failed open, after an alert).
bool export_run_data(const char *folder, const char *document_name);
// One data line: the time and the value of every entity of the run order.
void write_run_data_line(double time);
// Closes the file; false when nothing was open or a write failed (after an alert).
bool close_run_data();
