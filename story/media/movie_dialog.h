// The movie attachment dialog: edits the movie record of one diagram object on a working copy
// (the variable that chooses the movie, the value range of the range finder on which each entry
// stands as a marker at its threshold, each entry's movie file, the mode) and hangs it on the
// object only when accepted. The dialog takes its events from the program's event pump, which
// routes them here through the storytelling hooks, inside the modal bracket with only the Edit
// menu on.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/events.h"
#include "toolbox/types.h"

#include <string>

constexpr SInt16 kMovieDialog = 4050;

enum : SInt16 {
    kMovieOK = 1,
    kMovieCancel = 2,
    kMovieAllowList = 3,
    kMovieSelectList = 5,
    kMovieSelect = 7,
    kMovieRange = 8,
    kMovieLow = 9,
    kMovieHigh = 10,
    kMovieThreshold = 11,
    kMovieRangeLabel = 12,
    kMovieMarkerLabel = 13,
    kMovieUpperEnd = 14,
    kMovieRemove = 15,
    kMovieFocus = 16,
    kMovieOKFrame = 17,
    kMovieCancelFrame = 18,
    kMovieThresholdMode = 19,
    kMovieRunMode = 20,
    kMovieName = 21,
};

// Opens the dialog on the object's movie record and runs it until it closes; true when it was
// accepted. False at once when another one is open or the object has no movie record.
bool movie_attachment_dialog(SInt16 object);
bool movie_dialog_open();
DialogPtr movie_dialog_window();

// --- Working routines (the open dialog) ---
// A value as the dialog shows it: "%.4g", or "%.2g" when that has an exponent.
std::string format_movie_value(double value);
// The marker's pixel on the 400-pixel scale, and a scale pixel's value rounded to the grid.
SInt16 movie_marker_pixel(double value);
// The local point of the selected or any marker's head, for clicks (tests and the drag).
Point movie_marker_point(SInt16 entry);
// A point of the scale at the pixel, where a click adds a marker.
Point movie_scale_point(SInt16 pixel);
SInt16 movie_dialog_entry_count();
SInt16 movie_dialog_selected_entry();
double movie_dialog_threshold(SInt16 entry);
bool movie_dialog_modified();

// --- The hooks the event pump calls ---
bool is_movie_dialog(WindowPtr window);
bool movie_dialog_filter(const EventRecord *event); // false: the dialog took the event
void movie_dialog_item(SInt16 item);
void click_movie_dialog(const EventRecord *event);  // outside the items: the window is dragged
bool movie_dialog_edit(SInt16 edit_item);            // Cut, Copy, Paste, Clear of the Edit menu

// Fills the storytelling hooks and the editing seam that opens the dialog.
void install_movie_dialog();
