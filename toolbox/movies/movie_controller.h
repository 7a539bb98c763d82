// Invisible movie controllers: one per shown movie, holding where the movie stands in its window
// (its box, and the controller's bounds one pixel larger on each side), what part of the window
// it may draw into, whether it is active, its play rate and current time. Idle time advances a
// playing movie by the ticks that have passed and draws its new frame; the movie's sound track
// plays through the sound voice from the current time while the movie plays.
#pragma once

#include "toolbox/movies/movie_file.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/windows/windows.h"

struct Movie_Controller {
    Movie movie = nullptr;
    WindowPtr window = nullptr;
    Rect box{};               // where the movie's frame is drawn, window coordinates
    RgnHandle movie_clip = nullptr;      // the movie's own clip; null: its box
    RgnHandle controller_clip = nullptr; // the controller's clip; null: none
    bool active = false;
    double rate = 0;          // 1 plays forward, 0 stopped
    SInt32 time = 0;          // current time, kMovieTimeScale units
    UInt32 last_tick = 0;     // when the time was last advanced
};

// --- Making and disposing ---
// A controller for the movie in the window with the movie's box (window coordinates), inactive,
// stopped at time 0. Null when memory is short.
Movie_Controller *new_movie_controller(Movie movie, WindowPtr window, const Rect *box);
void dispose_movie_controller(Movie_Controller *controller); // stops its sound; null ignored

// --- Placement ---
Rect controller_bounds(const Movie_Controller *c); // the box grown by one pixel on each side
void set_controller_bounds(Movie_Controller *c, const Rect *bounds); // the box becomes bounds less one pixel
// Clips are copied; null clears one.
void set_controller_clips(Movie_Controller *c, RgnHandle movie_clip, RgnHandle controller_clip);

// --- Playing ---
void controller_play(Movie_Controller *c, double rate); // 0 stops
void controller_go_to_time(Movie_Controller *c, SInt32 time); // clamped to 0 .. duration
// Advances a playing movie by the ticks since the last advance; at the end it stops there.
// Draws the frame when it changed. True while the movie plays.
bool controller_idle(Movie_Controller *c);

// --- Drawing and hits ---
// Draws the current frame scaled into the box, within both clips, into the window's port.
void controller_draw(Movie_Controller *c);
// Draws the current frame into the given rectangle of the current port (pictures of the diagram).
void controller_draw_into(Movie_Controller *c, const Rect *r);
bool controller_point_in(const Movie_Controller *c, Point local); // within the box and the movie clip
