// Movies attached to diagram objects: the movie record of a frame (its entries, each a movie tab
// with a threshold, and the variable whose value chooses the entry shown), the choice of the
// entry, the placing of the chosen movie in the object's frame, its showing and hiding on the
// switches that change what the diagram shows, clicks and selection, and the stop and rewind of
// every shown movie when a run pauses or stops. Only the chosen entry of an object is shown; the
// others wait hidden.
#pragma once

#include "store/interface/media_records.h"
#include "store/model/drawing_model.h"
#include "toolbox/quickdraw.h"

// --- The record ---
Handle new_movie_record(); // one empty entry; null when memory is short
// Inserts an empty entry at position (clamped to 0..count); -1 and no change on failure.
SInt16 insert_movie_entry(Handle record, SInt16 position);
void delete_movie_entry(Handle record, SInt16 position); // ignored outside 0..count-1
void dispose_object_movie_record(Handle record);         // its movies too; null ignored
// After a document was read: the object's movie entries are looked up (at their paths, else in
// the Movies folder beside the document); when one is still missing the user is told once for
// the object and may drop its movies (the answer may hold for the rest of the open, as for every
// missing media file). The movies are then rewound.
void check_object_movie_files(Drawing_Handle drawing, SInt16 object);

// --- Choosing the entry ---
// The value that chooses: the latest stored value of the followed run, else the variable's low
// value of its last run; 0 for an invalid variable.
double linked_movie_value(SInt16 variable, SInt16 run);
// The entry shown for a value: below the first threshold the first, from a threshold up to the
// next one that threshold's entry, at or above the last the last.
SInt16 movie_entry_for_value(Handle record, double value);
// The movie the object shows now (opened on first use); null when none.
Handle object_chosen_movie(SInt16 object);

// --- Placing and showing (objects of the current drawing) ---
Point object_movie_location(SInt16 object); // window point; (-32767, -32767) for no object
Rect object_movies_bounds(SInt16 object);   // (0, 0) as large as its largest movie
void place_object_movie(Handle movie, SInt16 object);
void show_object_movie(SInt16 object, bool show);
// Show: every object's chosen movie placed, clipped to its frame and shown (not in the equation
// view nor for hidden objects); clear: every chosen movie hidden.
void sync_diagram_movies(bool show);
void refresh_diagram_movies(); // after the diagram window was redrawn
void reset_object_movies(Drawing_Handle drawing, SInt16 object, bool reset);
// The chosen movie's current frame drawn into the object's frame (drawing and printing).
void draw_object_movie_still(SInt16 object);

// --- Runs, clicks and selection ---
void stop_shown_movies();  // a run pauses or stops
void rewind_all_movies();  // a run stops
SInt16 movie_object_at_point(Point where); // window point; -1 none
void movie_object_selected(SInt16 object, bool selected);

// Fills the entries of the store, the shell, the diagram and the run control.
void install_object_movies();
