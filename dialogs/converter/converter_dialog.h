// The converter definition dialog (dialog 4000): the equation typed or built from the keypad,
// the required-inputs list and the built-in list, plain or summing converter, documentation,
// units and poster. A small driver alternates between this equation page and the graph page of
// the converter's graphical function through the Page_Switch record until one of them ends the
// definition. OK compiles and checks the equation, a refusal shows in place of the buttons with
// the faulty part selected, and Cancel puts back what the dialog changed.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/types.h"

// How the equation page and the graph page hand over to each other; the driver resets it.
struct Page_Switch {
    bool done = false;                  // the definition is finished
    bool go_graph = false;              // the graph page comes next
    bool go_equation = false;           // the equation page comes next
    bool graph_label = false;           // item 4 reads "Graph": the entity has a graphical function
    bool graph_removed = false;         // the graph page removed the function and keeps its table
    bool default_graph_created = false; // this page made a default function for the graph page
    bool x_is_time = false;             // the equation was the time built-in
};
Page_Switch &page_switch();

// Items of dialog 4000 and its page lists.
enum : SInt16 {
    kConverterDialog = 4000,
    kDocumentationPage = 4010,
    kEquationPage = 4020,
    kConvOk = 1,
    kConvCancel = 2,
    kConvPageToggle = 3,
    kConvGraph = 4,
    kConvEquation = 5,
    kConvPlain = 6,
    kConvSumming = 7,
    kConvEquationTitle = 9,
    kConvIcon = 10,
    kConvName = 11,
    kConvEquationIcon = 12,
    kConvPageAnchor = 13,
    kConvLinkFrame = 14,
    kConvPoster = 15,
    kConvError = 16,
    kConvUnits = 27,
    kConvDocumentation = 28, // on the documentation page
    kConvFirstKey = 28,      // on the equation page: 20 keys, then the delete key
    kConvDeleteKey = 48,
    kConvInputsList = 49,
    kConvInputsTitle = 50,
    kConvBuiltinTitle = 51,
    kConvBuiltinList = 52,
};

// The driver: the pages in turn until the definition is done; the last page's result (1 when no
// page ran). Mode 1 (a graphical input's variable) opens the graph page first.
SInt16 edit_converter_definition(SInt16 entity, SInt16 mode);
// The equation page once: 0 after Cancel, 1 otherwise.
SInt16 converter_dialog(SInt16 entity);
// The dialog while it is open (null otherwise).
DialogPtr open_converter_dialog();
// A text the variable's link sent while this dialog is in front showing the variable: the
// equation field takes it, so that OK keeps it. False when the dialog does not show it.
bool converter_dialog_takes_linked_text(SInt16 entity, const char *text);
// The rows of the open dialog's inputs list (0 without one).
SInt32 converter_inputs_rows();

// Whether the entity's input is time: its compiled equation is the time built-in alone, or its
// text is that built-in's name.
bool input_is_time(SInt16 entity);
// Whether a connector into the converter comes from a stop-watch flow, or from a flow upstream
// of one through its source stock's inflows.
bool fed_by_stop_watch_flow(SInt16 converter);
