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
Boolean sense_word_break(Ptr text, SInt16 offset);

// The item of string list 2010 that labels a parameter code; 0 for the equation.
SInt16 sense_parameter_string(SInt16 code);

// While the dialog is open: its three lists (17, 18, 19), null otherwise.
ListHandle sense_dialog_list(SInt16 item);

// What the dialog asks of the graph and table pads; each entry may stay empty.
struct Sense_Pad_Hooks {
    bool (*any_multi_run_pad_in_use)();  // an unlocked multi-run graph (or table) holds curves
    void (*unbind_sense_page)(SInt16 page); // graphs and tables bound to the page: unbound, redrawn
    void (*open_new_graph_page)();       // the first graph pad shown, a page inserted and defined
    void (*open_new_table_page)();
    void (*end_editing_state)();         // the drawing's editing state ends before a tool is chosen
    // The next new graph or table page keeps a curve (column) per run, and a pad placed for it
    // opens its define dialog.
    void (*set_pending_multi_run)(bool on);
};
Sense_Pad_Hooks &sense_pad_hooks();

// The pad tools made current by "OK, then a graph" and "OK, then a table" without a pad.
constexpr SInt16 kSenseGraphPadTool = 21;
constexpr SInt16 kSenseTablePadTool = 23;

// Fills the settings entry that the Run menu and the palette call.
void install_sensitivity_dialog();
