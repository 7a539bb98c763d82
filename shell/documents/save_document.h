// Saving the open document. Save writes the document in its own file, through a temporary file
// beside it that then takes the file's place, so that a failed save leaves the saved document as
// it was; a document without a file of this program's own (untitled, of the other brand, of an
// older format, read-only, or whose file has gone) is saved through Save As. Before writing, the
// free space of the disk is checked, and the scratch reserve is given back while the save
// writes. A failed save names the file and the reason, keeps the document changed, and offers
// Save As. This module also asks, before a changed document would be discarded, whether to save
// it.
#pragma once

#include "toolbox/types.h"

#include <string>

// File Save: true when the document was written and is now saved (change state 1).
bool save_document();
// File Save As: the Save dialog, then the document written under the chosen name in this
// program's own type ('VKM2' for a model, 'VKR2' for a runner document). With keep_name a copy
// is written and the document keeps its file and change state. True when written.
bool save_document_as(bool keep_name);
// The type Save As writes for a document of `type`.
OSType own_document_type(OSType type);

// True when the disk holding `folder` (UTF-8) has room for `bytes`; otherwise, or when the free
// space cannot be found, the user is told (naming the file, Mac Roman) and the answer is false.
bool check_disk_space(const std::string &folder, const std::string &file_name, double bytes);

// With unsaved changes, asks "Save changes to ...?" (alert 616): Save saves (false when that
// failed or was cancelled), Don't Save goes on, Cancel answers false. True at once without changes.
bool save_changes_first();
// The alert items of that question.
enum : SInt16 { kSaveChangesAlert = 616, kSaveChangesSave = 1, kSaveChangesCancel = 2, kSaveChangesDiscard = 3 };

// The document's file stays closed between reads and writes here: this flushes what was written.
void close_document_file();

// Puts check_disk_space into the store's shell table.
void install_save_services();
