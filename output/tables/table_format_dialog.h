// The table format dialog: the heading style (italic, underline), heading justification and
// precision of the selected columns and of the time column, and the units and scaling of the
// selected columns. A box or a button group that covers columns of different settings starts
// mixed (no button chosen), and OK leaves those settings as they were.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/events.h"
#include "toolbox/types.h"

// Items of dialog 137.
enum : SInt16 {
    kTableFormatDialog = 137,
    kTfOK = 1, kTfCancel = 2, kTfHeading = 3, kTfItalic = 4, kTfUnderline = 5,
    kTfUnspecified = 6, kTfThousands = 7, kTfCurrency = 8, kTfPercent = 9,
    kTfNoDecimals = 10, kTfOneDecimal = 11, kTfTwoDecimals = 12, kTfFreeFloat = 13,
    kTfLeft = 14, kTfCentre = 15, kTfRight = 16,
    kTfNoScaling = 17, kTfThousandsScale = 18, kTfMillions = 19, kTfBillions = 20,
    kTfOutline = 21,
    kTfStyleGroup = 22, kTfUnitsGroup = 23, kTfPrecisionGroup = 24, kTfJustifyGroup = 25, kTfScalingGroup = 26,
};

// Runs the dialog on the page's selection; OK writes the fields and redraws the page. Nothing
// when nothing is selected.
void show_table_format_dialog(Handle page);
// The dialog's filter: Enter and Command-Return OK, Escape and Command-period Cancel.
Boolean table_format_dlg_proc(DialogPtr dialog, EventRecord *event, SInt16 *item);
