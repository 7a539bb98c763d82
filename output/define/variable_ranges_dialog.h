// The variable range dialog of the Run menu: every variable of the model (each element of an
// array) with the range its curves use, its own user range or its default one; the user gives
// selected variables a range of their own or takes it away, and OK rescales their curves on every
// graph page.
#pragma once

#include "toolbox/types.h"

#include <string>

// Items of dialog 3110.
enum : SInt16 {
    kVariableRangesDialog = 3110,
    kRsOK = 1, kRsCancel = 2, kRsList = 3, kRsMin = 4, kRsMax = 6, kRsSet = 7, kRsTitle = 8, kRsOutline = 10,
    kRsDefault = 11, kRsFocus = 13,
};

// Runs the dialog to OK or Cancel.
void variable_ranges_dialog();
// The text a range end shows: "?" for no number, the listing's text for an infinity (with "+"
// before a positive one), else the graphical-function screens' number text.
std::string range_text(double value);
