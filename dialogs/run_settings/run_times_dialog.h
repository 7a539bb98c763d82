// The time specs dialog (Run > Time Specs): From, To, DT or 1/DT, the unit of time, the
// integration method, continuous or discrete mode, the pause interval or no pauses, the pacing in
// real seconds per time unit and keeping every variable's values, with an estimate of the memory
// that takes. It edits the current model's run specs and the current Play's pacing; nothing is
// stored before every check at OK passed, and Cancel leaves the document as it was.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/types.h"

// Items of dialog 32356.
enum : SInt16 {
    kTimeSpecsDialog = 32356,
    kTimeOK = 1, kTimeCancel = 2,
    kTimeFrom = 5, kTimeTo = 7, kTimeDt = 15, kTimeReciprocal = 44, kTimeReciprocalLabel = 45,
    kTimeUnitOwn = 23, kTimeUnitOwnLabel = 26, // the other unit radios: 24, 25, 11, 10, 9, 12
    kTimeEuler = 19, kTimeRk2 = 20, kTimeRk4 = 21,
    kTimeContinuous = 34, kTimeDiscrete = 35,
    kTimePauseEvery = 37, kTimeNoPause = 38, kTimePauseField = 18,
    kTimeSecondsPerUnit = 40, kTimeRealDuration = 43,
    kTimeKeepValues = 46,
    kTimeFocusHolder = 22, kTimeOutline = 32,
};

// Runs the dialog to OK or Cancel.
void time_specs_dialog();

// The dialog's filter: the standard keys, the estimate following the typing in From, To and DT,
// and at most 31 characters in the unit's own label.
Boolean time_specs_filter_proc(DialogPtr dialog, EventRecord *event, SInt16 *item);

// Item 46's title: the memory that keeping every value of the run would take, from the texts of
// From, To and DT as they stand.
void show_memory_estimate();

// At OK, after every check: writes From, To and DT, then (unless a check failed) the DT form,
// the method, the pause interval, the unit of time and keeping all values, marking the document
// changed for each change.
void store_time_specs(double from, double to, double dt);

// At OK: the choice of running without pauses stored, unless a sensitivity run is set up or the
// document's lock forbids it.
void store_pause_mode_choice();

// The dialog open now (tests look at it); null when none is.
DialogPtr time_specs_dialog_open();

// Puts the dialog into the settings dialogs' hooks and the stop-watch entries.
void install_time_specs_dialog();
