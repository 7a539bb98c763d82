// The trace dialog of a button: which variables the button traces, and whether it traces their
// connections or their feedback loops (and then whether earlier loops stay shown).
#pragma once

#include "toolbox/types.h"

// Items of dialog 155.
enum : SInt16 {
    kTraceDialog = 155,
    kTrOK = 1, kTrCancel = 2, kTrModelList = 4, kTrModelTitle = 5, kTrOutline = 6, kTrHidden = 7,
    kTrTraceList = 8, kTrTraceTitle = 10, kTrRemove = 11, kTrReplace = 12, kTrAdd = 13,
    kTrConnections = 14, kTrLoops = 15, kTrKeepLoops = 16,
};

// Runs the dialog for the button object of the current drawing to OK or Cancel.
void trace_dialog(SInt16 button_object);
// Whether the button traces any variable (its trace button's label says so).
bool button_has_traces(SInt16 button_object);
// While the dialog is open: items 11 to 13 enabled as the two lists' selections allow.
void update_trace_buttons();
