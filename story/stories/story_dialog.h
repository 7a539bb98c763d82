// The story dialog of a button: the steps of the composed story's current page, with notes,
// groups, replay marks, the flags of each step and the pages. OK hands the composed story to the
// button; Cancel drops it; pick from the diagram leaves it composed while the user clicks objects
// into the page, after which the dialog opens again on the same story.
#pragma once

#include "toolbox/types.h"

#include <vector>

// Items of dialog 165.
enum : SInt16 {
    kStoryDialog = 165,
    kSdOK = 1, kSdCancel = 2, kSdOutline = 3, kSdTitle = 4, kSdSteps = 5, kSdPick = 7, kSdNote = 8,
    kSdEvaluate = 9, kSdRemove = 10, kSdUp = 11, kSdDown = 12, kSdGroup = 13, kSdTextNote = 15,
    kSdPictureNote = 16, kSdSoundNote = 17, kSdMovieNote = 18, kSdEditNote = 19, kSdPreview = 20,
    kSdNextPage = 21, kSdNextNumber = 22, kSdPageNumber = 23, kSdPreviousPage = 24, kSdPreviousNumber = 25,
    kSdDeletePage = 27, kSdFlash = 28, kSdReplay = 29,
};

// Runs the dialog for the button object of the current drawing: true when it ended with OK or
// Cancel, false when it ended with pick from the diagram (the story stays composed).
bool story_dialog(SInt16 button_object);

// While the dialog is open (tests look through these).
bool story_dialog_open();
// The step list's rows (each step's object index, -1 a note step, -2 a replay mark) and selection.
std::vector<SInt16> story_dialog_rows();
void select_story_rows(const std::vector<SInt16> &rows); // the controls updated after
// The controls brought up to date with the selection.
void update_story_controls();
