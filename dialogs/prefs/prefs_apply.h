// How the global preferences reach the open document: after the preferences dialog's OK, each
// value that changed is handed to the current document, Model and drawings; after a document is
// read, its document-wide part is applied as it stands. New drawings take their defaults from the
// preferences too.
#pragma once

#include "shell/documents/settings_file.h"

// Actions the time specs page leaves for OK.
struct Prefs_Pending {
    bool fit_discrete = false; // fit the discrete stocks' times to the new DT
    bool reset_runs = false;   // clear the pages that compare runs
    SInt32 justification = 0;  // the text blocks' justification the dialog chose (0, 1, -1)
};

// Applies every value of `changed` that differs from the record in force (global_prefs()) to the
// current document and Model, in the order the preferences list them. The record itself is not
// changed here.
void apply_global_prefs_changes(const Global_Prefs &changed, const Prefs_Pending &pending);
// The document-wide part of the record in force, applied unconditionally to the current
// document and Model: the stock and flow defaults, the text block format, the value display
// options and the table and graph options.
void apply_global_prefs_to_document();
// The record's drawing settings become the defaults of new drawings.
void take_new_drawing_defaults(const Global_Prefs &prefs);

// The three-way justification bits 5 to 7 of the report options: 0 left, 1 centre, -1 right.
SInt32 prefs_justification(UInt16 report_options);
UInt16 with_prefs_justification(UInt16 report_options, SInt32 justification);
