// The movies the program shows: a list of open movies, each with its box and, once it is placed
// in a window, an invisible controller that moves, clips, shows, hides, plays, stops and rewinds
// it, takes idle time, draws and answers clicks (a double click plays, a click stops). A movie is
// a handle that this module makes and frees; movie media tabs keep theirs in their data field.
// While the movie layer is not present every operation does nothing and answers no movie.
#pragma once

#include "store/interface/media_records.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows/windows.h"

// --- The layer ---
bool movie_layer_present();
void set_movie_layer_present(bool present); // tests: the paths without movies
// Whether movies can be played: opens the codec module at the first need; when it cannot be
// opened, the user is told once (in the program's life) that movies cannot be played on this
// machine, and the layer goes on as one that cannot start (movie_layer_present false).
bool movie_codecs_ready();
// The layer started but the codec module could not be opened: movies are kept, never played.
bool movie_codecs_absent();
void init_movies();
void shutdown_movies(); // every movie disposed

// --- Files ---
// Opens the movie the location names (its name is the full path). On failure the user is told
// (string 13 of list 1003 naming the file) unless a document is being read. Null then.
Handle open_movie_file(const File_Location *spec);
// The user has been told that the movie file the location names is missing (a document's missing
// file dialog asked about it): opening it is not tried again, and nothing more is said of it.
void note_missing_movie_told(const File_Location *spec);
// The standard Open dialog for a movie; on success the location names it. Null on a cancel.
Handle choose_movie_file(File_Location *spec);
// The Open dialog into a movie tab: on success the tab names the movie chosen and holds it open
// (its old movie and alias gone); a cancel or a file that does not open leaves it as it was.
bool choose_movie_tab_file(Media_Tab *tab);
// The movie of a movie tab, opened on first use (null when the tab names none or it fails).
Handle tab_movie(Media_Tab *tab);
Handle tab_movie(Handle tab); // a Media_Tab handle
// The tab's movie disposed and the tab's data cleared.
void close_movie_tab(Media_Tab *tab);
bool is_movie(Handle movie); // registered in the list

// --- Controllers and placement (each ignores a null or unknown movie) ---
void ensure_movie_controller(Handle movie, WindowPtr window);
void attach_movie_controller(Handle movie, WindowPtr window, Point location);
void move_movie_to(Handle movie, SInt16 h, SInt16 v); // the box's top-left corner, same size
// The movie's box becomes rect (the controller's bounds one pixel larger); an empty rect parks
// the controller at (-1000, -1000, -990, -990).
void set_movie_rect(Handle movie, const Rect *rect);
void set_movie_clip_rect(Handle movie, const Rect *rect, const Rect *window_rect);
void set_movie_clip_region(Handle movie, RgnHandle region, const Rect *window_rect);
// Show: active. Hide: stopped, inactive, rewound and parked at (-10000, -10000).
void set_movie_shown(Handle movie, bool show);
bool movie_shown(Handle movie);
// The movie centred in rect of the window, clipped to rect within clip (null: rect), active and
// rewound; it plays when start_movie is called.
void show_movie_in_window(Handle movie, WindowPtr window, const Rect *rect, const Rect *clip);
void release_movie(Handle movie); // stopped, hidden, controller gone; stays open
void dispose_movie(Handle movie); // null ignored

// --- Playing ---
void start_movie(Handle movie); // an active movie: the wave sound stops and the movie plays
void stop_movie(Handle movie);
bool movie_is_playing(Handle movie);
bool any_movie_playing();
void movie_go_to_time(Handle movie, SInt32 time); // -1: the end
SInt32 movie_current_time(Handle movie);           // in the movie's time scale
SInt32 movie_time_scale(Handle movie);
SInt32 movie_time_to_ms(Handle movie, SInt32 time);
SInt32 ms_to_movie_time(Handle movie, SInt32 ms);
Rect movie_box(Handle movie);           // its registered box (0, 0 at the natural size); empty if unknown
Rect movie_current_box(Handle movie);   // where it stands now (window coordinates)
bool point_in_movie(Handle movie, WindowPtr window, Point local);
// The current frame drawn into r of the current port (the still of printed movie frames).
bool draw_movie_still(Handle movie, const Rect *r);
// Run movies are not built: the run movie given comes back unchanged.
Handle append_movie_segment(Handle run_movie, Handle entry_movie, SInt32 ms);

// --- The controllers' service ---
void idle_movie_controllers();
void draw_movie_controllers(WindowPtr window);
void activate_movie_controllers(WindowPtr window, bool active);
// A click in the window (local point): true when a movie took it.
bool movie_controllers_event(WindowPtr window, Point local, UInt32 when, UInt16 modifiers);
