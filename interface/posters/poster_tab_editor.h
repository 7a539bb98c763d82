// The tab editor: the modal dialog in which the user fills the tabs of one threshold of a poster,
// what each shows (a text, a movie or a picture), the sound it plays, the place it leads to, when
// it fires and whether it stops the run. It steps through the threshold's tabs, appends one after
// the last and deletes the current one. It works on a copy of the current tab that replaces the
// tab when the user moves to another, adds, deletes, sets a place, or presses OK.
#pragma once

#include "store/containers/list_cursor.h"
#include "toolbox/types.h"

constexpr SInt16 kTabDialog = 4048; // 'DLOG'

enum : SInt16 {
    kTabOK = 1,
    kTabCancel = 2,
    kTabOutline = 3,
    kTabTitle = 4,
    kTabKindText = 5,
    kTabKindMovie = 6,
    kTabKindPicture = 7,
    kTabTextField = 8,
    kTabMovieName = 9,
    kTabPictureName = 10,
    kTabMovieButton = 11,
    kTabPictureButton = 12,
    kTabSoundName = 14,
    kTabSoundButton = 15,
    kTabPlaceButton = 16,
    kTabHiddenButton = 17,
    kTabDeleteButton = 18,
    kTabTimingTitle = 19,
    kTabOnce = 20,
    kTabRepeated = 21,
    kTabEveryInterval = 22,
    kTabInterval = 23,
    kTabTimeUnit = 24,
    kTabStopRun = 25,
    kTabNextIcon = 26,
    kTabNextNumber = 27,
    kTabNumber = 28,
    kTabPreviousIcon = 29,
    kTabPreviousNumber = 30,
    kTabFocus = 32,
};

// The editor on the threshold (direction 1 rising, 2 falling); true unless it ended with Cancel.
bool poster_tab_editor(List_Handle threshold, SInt16 direction);
