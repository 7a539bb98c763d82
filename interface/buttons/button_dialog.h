// The button action dialog: what a button does, in one modal dialog with its navigation, and
// information text sub-dialogs. The dialog edits copies of the button's fields and writes them
// into the record only on OK; a password typed in the navigation dialog is kept only as its
// salted hash.
#pragma once

#include "store/model/reference.h"
#include "toolbox/types.h"

#include <string>

constexpr SInt16 kButtonDialog = 138, kNavigationDialog = 150, kInfoTextDialog = 148; // 'DLOG'
constexpr SInt16 kTraceVariableDialog = 151;                                            // 'DLOG'
constexpr SInt16 kEffectMenu = 1207, kCommandMenu = 1208, kInfoKindMenu = 1209;      // 'MENU'
constexpr SInt16 kControlsMenu = 1210, kSectorMenu = 1211; // 'MENU'; the sectors' is made at run time
constexpr size_t kButtonTitleLimit = 70;
constexpr size_t kInfoTextLimit = 5000;

// Items of the action dialog.
enum : SInt16 {
    kBtnOK = 1,
    kBtnCancel = 2,
    kBtnShown = 3,
    kBtnClickSound = 4,
    kBtnOutline = 5,
    kBtnNavigation = 6,
    kBtnSound = 7,
    kBtnTitle = 8,
    kBtnSoundName = 9,
    kBtnFace = 10,
    kBtnFaceClipboard = 11,
    kBtnFaceFile = 12,
    kBtnFaceTitle = 13,
    kBtnFaceFit = 14,
    kBtnTitleLabel = 15,
    kBtnNavigate = 16,
    kBtnMenuCommand = 17,
    kBtnMovie = 18,
    kBtnCommandTitle = 19,
    kBtnMovieFile = 20,
    kBtnCommandBox = 21,
    kBtnRemoveFace = 22,
    kBtnMovieName = 24,
    kBtnHidden = 26,
    kBtnInformation = 27,
    kBtnInfoContents = 28,
    kBtnTrace = 32,
    kBtnRounded = 33,
    kBtnRectangle = 34,
    kBtnTraceSettings = 37,
    kBtnStory = 38,
    kBtnStorySettings = 39,
    kBtnInfoKindBox = 40,
    kBtnInfoName = 41,
};

// Items of the navigation dialog.
enum : SInt16 {
    kNavOK = 1,
    kNavCancel = 2,
    kNavOutline = 3,
    kNavNextPageRadio = 4,     // the page and first-Scene kinds come only from documents: hidden
    kNavPreviousPageRadio = 5,
    kNavFirstSceneRadio = 6,
    kNavBackRadio = 7,
    kNavTwoPhase = 10,
    kNavEffectBox = 11,
    kNavEffectTitle = 12,
    kNavArrowFace = 18,
    kNavPlaceRadio = 19,
    kNavPickButton = 20,
    kNavRestart = 22,
    kNavRestore = 23,
    kNavControls = 24,
    kNavChooseVariable = 25,
    kNavVariableName = 26,
    kNavPassword = 27,
    kNavPasswordText = 28,
    kNavSetOne = 29,
    kNavSetZero = 30,
    kNavPasswordLabel = 32,
    kNavInfoAfter = 33,
    kNavInfoKindBox = 34,
    kNavInfoContents = 35,
    kNavInfoName = 36,
    kNavControlsKind = 37,
    kNavSectorBox = 38,
    kNavHideStrip = 39,
};

// Items of the information text dialog.
enum : SInt16 { kInfoOK = 1, kInfoCancel = 2, kInfoOutline = 3, kInfoText = 4, kInfoSmall = 7, kInfoMedium = 8, kInfoLarge = 9 };

// Items of the trace variable choice.
enum : SInt16 { kTraceOK = 1, kTraceCancel = 2, kTraceOutline = 3, kTraceList = 4, kTraceFrame = 6 };

// The dialog on the 'N' object of the current drawing; true when OK applied the settings.
bool button_action_dialog(SInt16 object);
// The information text dialog on `text` and `size` (11, 13 or 16 points); true after OK, with
// both replaced. A text over 5000 characters is refused with a message and the dialog stays.
bool info_text_dialog(std::string *text, SInt16 *size);
// The variable to trace among the button's trace variables that exist: the chosen one (a double
// click or OK on the selected row), or none after Cancel.
Model_Index trace_variable_dialog(SInt16 object);
