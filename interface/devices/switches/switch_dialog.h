// The settings dialog of a switch: what it sets (a variable, a sector or the sensitivity runs),
// the variable or sector it sets, or for a box switch that is a group master the variables its
// members set, and the pulse of a variable switch. The dialog edits a working copy of the
// switch's record and its chosen variables; OK binds the switch (or lays out the group's
// members), Cancel leaves the switch as it was. The diagram opens it for a selected switch.
#pragma once

#include "toolbox/lists/lists.h"
#include "toolbox/types.h"

enum : SInt16 {
    kSwitchDialog = 1101,
    kSwitchKindMenu = 1002,
};

// Items by number.
enum : SInt16 {
    kSwitchOK = 1,
    kSwitchCancel = 2,
    kSwitchAllowList = 3,
    kSwitchSelectOne = 4,
    kSwitchKindArea = 5,
    kSwitchSelectFrame = 8,
    kSwitchAdd = 9,
    kSwitchRemove = 10,
    kSwitchKindBox = 12,
    kSwitchAllowFrame = 13,
    kSwitchFocus = 14,
    kSwitchGroup = 17,
    kSwitchSelectMany = 18,
    kSwitchReplace = 20,
    kSwitchSetsText = 21,
    kSwitchPulse = 24,
    kSwitchPulseUnit = 25,
    kSwitchPulseDt = 26,
};

// Runs the dialog on the current drawing's switch: true after OK, false after Cancel or for an
// object that is not a switch.
bool switch_dialog(SInt16 object);
// The allow list of the open dialog; null when none is open.
ListHandle switch_dialog_allow_list();
