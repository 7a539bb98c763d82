// The story dialog of the second configuration: a button's story is one flat list of steps,
// composed from the model's variables the way the trace dialog chooses traced variables. The
// variables on the left (those the story holds dimmed), the steps on the right, and the note of
// the selected step: none, a text, a sound, a picture or a movie.
#pragma once

#include "toolbox/types.h"

#include <vector>

// Items of dialog 1165.
enum : SInt16 {
    kFlatStoryDialog = 1165,
    kFsOK = 1, kFsCancel = 2, kFsOutline = 3, kFsVariablesTitle = 4, kFsVariables = 5, kFsStepsTitle = 6,
    kFsSteps = 7, kFsAdd = 8, kFsRemove = 9, kFsReplace = 10, kFsNoNote = 12, kFsTextNote = 13,
    kFsSoundNote = 14, kFsEditNote = 16, kFsPictureNote = 20, kFsMovieNote = 21,
};

// Runs the dialog for the button object of the current drawing to OK or Cancel (always true:
// there is no picking from the diagram). OK gives the button the composed steps as a story of one
// page, or no story when none is left.
bool flat_story_dialog(SInt16 button_object);

// The selected step is removed (its note disposed) and both lists redrawn; answers its row, -1
// without a selection.
SInt16 remove_story_selected_entry();

// While the dialog is open (tests look through these): the steps' variables in order, the
// variables chosen on the left, and the one step chosen on the right (-1 none); the controls are
// brought up to date after each choice.
bool flat_story_dialog_open();
// The row of a variable in the left list (dialog coordinates); empty when it is not in view.
Rect flat_story_variable_rect(SInt16 entity);
std::vector<SInt16> flat_story_dialog_steps();
void select_flat_story_variables(const std::vector<SInt16> &entities);
void select_flat_story_step(SInt16 row);
