// The definition dialog of sliders and knobs: which variable the device drives (or, for a slider
// that is a group master, which variables it shares out), its range with a proposal from the
// variable's constant, the rounding precision, the pulse, what it shows, whether it can be
// changed, and a slider's change log with the place it leads to. The dialog edits a working copy
// of the device record and writes it back only on OK; the diagram opens it for a selected slider
// or knob, and a location pick opens it again once the log's place is chosen.
#pragma once

#include "toolbox/lists/lists.h"
#include "toolbox/types.h"

enum : SInt16 {
    kSliderDialog = 1012,
    kSliderSettingsItems = 737, // appended at item 11
    kPrecisionMenu = 3010,
    kDeviceDialogStrings = 2030,
    kMaxMasterVariables = 10,
};

// Items by number.
enum : SInt16 {
    kSliderOK = 1,
    kSliderCancel = 2,
    kSliderAdd = 5,
    kSliderRemove = 6,
    kSliderAllowList = 7,
    kSliderChosenOne = 8,   // the chosen list of a single device
    kSliderChosenTitle = 9,
    kSliderAllowTitle = 10,
    kSliderAnchor = 11,
    kSliderOutline = 12,
    kSliderFocus = 13,      // hidden field that takes the keys after list actions
    kSliderChosenMany = 14, // the chosen list of a group master
    kSliderReplace = 15,
    kSliderPulse = 16,
    kSliderPulseUnit = 17,
    kSliderPulseDt = 18,
    kSliderMinimum = 19,
    kSliderMaximum = 20,
    kSliderHome = 21,
    kSliderMinLabel = 22,
    kSliderMaxLabel = 23,
    kSliderPrecisionTitle = 24,
    kSliderPrecisionBox = 25,
    kSliderShowName = 26,
    kSliderMaster = 27,
    kSliderUnlocked = 29,
    kSliderValueField = 30,
    kSliderHideRange = 31,
    kSliderLogPlace = 32,
    kSliderLogOn = 33,
    kSliderLogLabel = 34,
    kSliderLogThreshold = 35,
};

// --- The dialog ---
// Runs the dialog on the current drawing's slider or knob: true after OK, false after Cancel
// or for an object that is neither.
bool slider_dialog(SInt16 object);
// The diagram's open-object entry for device kinds: runs the settings dialog of the object;
// true when the user cancelled it (the rest of the selection is then left unopened).
bool open_device_settings(SInt16 object);
// The list of an open dialog's list item (the allow list, or the chosen list shown); null else.
ListHandle slider_dialog_list(SInt16 item);

// --- The arithmetic the dialog shows ---
// Whether precision choice `choice` (1 no rounding, k = 2..11 rounding to 10^(k-6)) may be taken
// for a spread `spread` of values and a largest magnitude `magnitude`.
bool precision_choice_allowed(SInt16 choice, double spread, double magnitude);
// The range proposed for a variable whose constant is `value`: value - 1 to value + 1, or value to
// value + 2 when that would take a value that is not negative below 0.
void propose_device_range(double value, double *minimum, double *maximum);
// The choice kept at OK: no rounding (1) when the range holds fewer than 2 or more than 100 steps.
SInt16 precision_after_range(SInt16 choice, double minimum, double maximum);
