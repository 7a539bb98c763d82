// The poster window: a floating palette that shows the posters fired in the last step, one at a
// time in queue order, each the current tab of its variable: a text, a picture or a movie, with
// its sound. A small next button steps on (with a counter when several are queued); the Run
// command stays off until the last has been seen. A tab may stop the run after it is shown, and
// the first place a tab names is gone to after the last poster. Starting or resuming a run, a
// stop and the close box close it, showing the posters not yet seen for 2.5 seconds each.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows/windows.h"

constexpr SInt16 kPosterWindowId = 2107;    // 'WIND'
constexpr SInt16 kPosterNextIcon = 139;     // 'cicn' of the next button
constexpr SInt16 kPosterStrings = 1002;     // 27 the title's first line, 52 the counter
constexpr UInt32 kPosterWaitMs = 2500;      // a poster on show before the run stops or moves on

// --- The window ---
bool create_poster_window(); // once; false when it cannot be made
WindowPtr poster_window();   // null before it is made
bool is_poster_window(WindowPtr window);

// --- Run control ---
// The run paused: with posters pending the window opens on the queue, else an open window is
// blanked.
void pause_poster_window();
// Opens the window on the queue: sized for its posters, the first shown with its media started.
void open_poster_window();
// Stops the media, shows the posters not yet seen (2.5 s each), frees the queue and turns Run
// back on; hidden when asked.
void close_poster_window(bool hide);
// The same when a run starts, resumes or stops: a tab's request to stop the run is dropped, as
// the run is stopping already or starts anew.
void close_poster_window_for_run();
// Every null event while the window exists: hides it while a run goes on, moves past finished
// sound-only posters and goes to the pending place after the last.
void poster_window_idle();
// Steps to the next queued poster (from_close: while the window is being closed).
void show_next_poster(bool from_close);
// Blanks the content, the title and the next button.
void clear_poster_window();
// The document closes: no further poster is shown.
void skip_to_last_poster();
// True while posters remain to be seen (Run waits for them).
bool posters_left_to_see();
SInt32 current_poster_index(); // in the queue, from 0; -1 when none is on show

// --- Events ---
void poster_window_click(const EventRecord *event);

// --- Geometry (port coordinates of a port rectangle) ---
Rect poster_content_rect(const Rect &port);
Rect poster_next_button_rect(const Rect &port);
