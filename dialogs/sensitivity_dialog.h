// The sensitivity set-up dialog (730): the user picks the variables and parameters of a set of
// runs from the allow list, says how their values are made (evenly spaced, drawn from a normal or
// a uniform distribution, typed run by run, or pasted from the clipboard) and how many runs the
// set has. It edits the current Script's Sense_Setup in place; Cancel puts back the copy made at
// opening. The value makers and the set-up's rules are the engine's (engine/sensitivity).
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/lists/lists.h"
#include "toolbox/types.h"

enum : SInt16 {
    kSenseDialog = 730,
    kSenseAllowListDefinition = 43,
    kSenseUniformIcon = 752,
    kSenseNormalIcon = 753,
};

// Items of dialog 730.
enum : SInt16 {
    kSenseOK = 1,
    kSenseCancel = 2,
    kSenseOKGraph = 4,
    kSenseIncremental = 5,
    kSenseDistribution = 6,
    kSenseTyped = 7,
    kSenseSecondLabel = 9,
    kSenseFirstLabel = 10,
    kSenseRunCount = 13,
    kSenseFirst = 14,
    kSenseSecond = 15,
    kSenseSeed = 16,
    kSenseValueList = 17,
    kSenseAllowList = 18,
    kSenseSelectedList = 19,
    kSenseChoose = 20,
    kSenseRemove = 21,
    kSenseReplace = 22,
    kSenseTypedLabel = 24,
    kSenseIcon = 25,
    kSenseSet = 26,
    kSenseSeedLabel = 27,
    kSenseTypedValue = 28,
    kSenseOKTable = 31,
    kSenseCaretHolder = 34,
    kSenseOn = 39,
    kSensePrintPage = 40,
    kSensePasted = 41,
    kSensePaste = 42,
};

// Runs the dialog from opening to closing; false when it could not open (no set-up, a run under
// way, or the resource missing).
bool sense_dialog();

// The emulation library's procedures.
void Allow_List_Def_sense(SInt16 message, Boolean selected, Rect *cell, Cell c, SInt16 offset, SInt16 length,
                          ListHandle list);
Boolean list_click(DialogPtr dialog, EventRecord *event, SInt16 *item);
void list_draw_proc(DialogPtr dialog, SInt16 item);
void icon_draw_proc(DialogPtr dialog, SInt16 item);
// The word-break routine of the dialog's text fields: never a break.
bool sense_word_break(const char *text, SInt16 offset);

// While the dialog is open: its three lists (17, 18, 19), null otherwise.
ListHandle sense_dialog_list(SInt16 item);

// Fills the settings entry that the Run menu and the palette call.
void install_sensitivity_dialog();
