// The two maintenance dialogs of damaged models: the options offered while Shift is held as a
// document opens (dialog 400: compile every equation again, detach, add Run > Verify), and the
// Verify dialog (450), which runs the walk of verify_walk.h with a progress bar and shows each
// problem found until the user goes on.
#pragma once

#include "dialogs/verify/verify_walk.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/types.h"

enum : SInt16 {
    kOptionsDialog = 400,
    kOptionsOK = 1, kOptionsCancel = 2, kOptionsNoFpu = 3, kOptionsRecompile = 4, kOptionsOutline = 7, kOptionsDetach = 8, kOptionsVerify = 9,
    kVerifyDialog = 450,
    kVerifyGo = 1, kVerifyCancel = 2, kVerifyNoStop = 3, kVerifyStop = 4, kVerifyReport = 5,
    kVerifyBar = 6, kVerifyFrame = 10,
};

// Dialog 400. Sets the three options from its boxes on OK; Cancel leaves them as they were.
void diagnostics_options_dialog(bool *recompile, bool *detach, bool *add_verify);
// Whether the last OK of dialog 400 asked to run without the floating-point unit.
bool fpu_switched_off();

// Dialog 450 on the current model and drawing; Cancel closes it at any time, keeping the repairs.
void verify_model_dialog();
// The record of the Verify dialog open now (tests look at it); null when none is.
const Verify_State *verify_dialog_state();

// Its filter: updates of the bar report item 6; everything else goes to the dialog.
Boolean verify_filter_proc(DialogPtr dialog, EventRecord *event, SInt16 *item);
// A user item that frames its rectangle.
void frame_user_item(DialogPtr dialog, SInt16 item);

// Puts both dialogs into the settings dialogs' hooks.
void install_verify_dialogs();
