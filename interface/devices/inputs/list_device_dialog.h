// The settings dialog of a list input device: page by page, the model variables the device lists.
// On the left every variable of the model (those that may not be listed grayed), on the right the
// variables of the page being edited, with Add, Remove, Move up and Move down between and under
// them; the page's title, the page icons that step to the previous and next page (the next icon on
// the last page starts a new one) and Delete page. The dialog edits a working copy of the pages;
// OK writes them into the device and links its variables in the current Act, Cancel leaves the
// device as it was. The diagram opens it for a selected list input device.
#pragma once

#include "toolbox/lists/lists.h"
#include "toolbox/types.h"

#include <string>
#include <vector>

enum : SInt16 { kListDeviceDialog = 1103 };

// Items by number.
enum : SInt16 {
    kLidDialogOK = 1,
    kLidDialogCancel = 2,
    kLidDialogAllowList = 3,
    kLidDialogSelectList = 4,
    kLidDialogAdd = 5,
    kLidDialogRemove = 6,
    kLidDialogTitleLabel = 9,
    kLidDialogTitle = 10,
    kLidDialogPageText = 11,
    kLidDialogMoveUp = 12,
    kLidDialogMoveDown = 13,
    kLidDialogDeletePage = 14,
    kLidDialogFocus = 15,
    kLidDialogNextPage = 22,
    kLidDialogPreviousPage = 23,
    kLidDialogAllowFrame = 30,
    kLidDialogSelectFrame = 31,
};

// Runs the dialog on the current drawing's list input device: true after OK, false after Cancel
// or for an object that is not a list input device.
bool list_device_dialog(SInt16 object);

// --- What tests and scripts look at while the dialog is open (empty or null when it is not) ---
ListHandle list_device_dialog_allow_list();
SInt16 list_device_dialog_page();       // the page being edited, from 0
SInt16 list_device_dialog_page_count();
// The variables of a page of the working copy.
std::vector<SInt16> list_device_dialog_variables(SInt16 page);
// Whether the variable may not be listed (grayed in the allow list); false with no dialog open.
bool lid_entry_refused(SInt16 entity);
