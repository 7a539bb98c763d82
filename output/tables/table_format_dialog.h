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
    kTfOK = 1, kTfCancel = 2, kTfHeading = 3,
    kTfStyleGroup = 4, kTfItalic = 5, kTfUnderline = 6,
    kTfUnitsGroup = 7, kTfUnspecified = 8, kTfThousands = 9, kTfCurrency = 10, kTfPercent = 11,
    kTfPrecisionGroup = 12, kTfNoDecimals = 13, kTfOneDecimal = 14, kTfTwoDecimals = 15, kTfFreeFloat = 16,
    kTfJustifyGroup = 17, kTfLeft = 18, kTfCentre = 19, kTfRight = 20,
    kTfScalingGroup = 21, kTfNoScaling = 22, kTfThousandsScale = 23, kTfMillions = 24, kTfBillions = 25,
    kTfOutline = 26,
};

// Runs the dialog on the page's selection; OK writes the fields and redraws the page. Nothing
// when nothing is selected.
void show_table_format_dialog(Handle page);
// The dialog's filter: Enter and Command-Return OK, Escape and Command-period Cancel.
Boolean table_format_dlg_proc(DialogPtr dialog, EventRecord *event, SInt16 *item);
