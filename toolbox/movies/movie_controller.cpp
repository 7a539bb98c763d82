/*
 * Plays movies in windows by turning elapsed ticks into movie time and copying the frame for that
 * time to the screen. controller_play sets the rate; after that controller_idle has to be called
 * again and again, as it alone moves the time on and draws changed frames. All controllers share
 * one sound voice, and g_sounding records which of them started it last, so that stopping or
 * disposing another leaves the sound alone.
 */
#include "toolbox/movies/movie_controller.h"

#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/sound/sound.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

const Movie_Controller *g_sounding = nullptr; // the controller whose sound the voice plays

void stop_sound_of(const Movie_Controller *c)
{
    if (g_sounding == c) {
        // The voice may have run out by itself before the movie was stopped.
        if (sound_voice_playing())
            sound_voice_stop();
        g_sounding = nullptr;
    }
}

// The sound track from the current time on, through the voice.
void start_sound_of(Movie_Controller *c)
{
    if (!movie_has_sound(c->movie))
        return;
    const Wave_Sound &sound = movie_sound(c->movie);
    const size_t frame_bytes = size_t(sound.channels) * size_t(sound.bits / 8);
    if (sound.samples.empty() || frame_bytes == 0)
        return;
    // Cut down to a whole sample frame before multiplying, so that playback never starts in the
    // middle of a sample or on the wrong channel. Time 300 at 22050 Hz in 16-bit stereo is frame
    // 11025, byte 44100.
    const size_t from = size_t(double(c->time) * sound.rate / kMovieTimeScale) * frame_bytes;
    if (from >= sound.samples.size())
        return;
    // The voice is given a sound of its own holding just the remainder, since the movie's track
    // must stay whole for later starts.
    Wave_Sound rest;
    rest.channels = sound.channels;
    rest.rate = sound.rate;
    rest.bits = sound.bits;
    rest.samples.assign(sound.samples.begin() + std::ptrdiff_t(from), sound.samples.end());
    if (sound_voice_play(rest, "movie"))
        g_sounding = c;
}

// The slot owns its region: it is made on first use, overwritten after that, and disposed when
// cleared. The caller keeps the region it passed in.
void replace_region(RgnHandle *slot, RgnHandle with)
{
    if (!with) {
        if (*slot)
            DisposeRgn(*slot);
        *slot = nullptr;
        return;
    }
    if (!*slot)
        *slot = NewRgn();
    if (*slot)
        CopyRgn(with, *slot);
}

// The region the frame may cover: the box within both clips; null when memory is short.
RgnHandle drawing_region(const Movie_Controller *c)
{
    RgnHandle region = NewRgn();
    if (!region)
        return nullptr;
    RectRgn(region, &c->box);
    if (c->movie_clip)
        SectRgn(region, c->movie_clip, region);
    if (c->controller_clip)
        SectRgn(region, c->controller_clip, region);
    return region;
}

void draw_frame(Movie_Controller *c, const Rect *into, RgnHandle mask)
{
    const PixMap *frame = movie_frame_at(c->movie, c->time);
    GrafPtr port = nullptr;
    GetPort(&port);
    if (!frame || !port || !port->portPixMap)
        return;
    const Rect source = frame->bounds;
    // CopyBits tints a copy with the port's colours; black on white leaves the frame's own colours
    // unchanged.
    ForeColor(blackColor);
    BackColor(whiteColor);
    CopyBits(reinterpret_cast<const BitMap *>(frame), &port->portBits, &source, into, srcCopy, mask);
}

} // namespace

// --- Making and disposing ---

Movie_Controller *new_movie_controller(Movie movie, WindowPtr window, const Rect *box)
{
    if (!movie)
        return nullptr;
    auto *c = new (std::nothrow) Movie_Controller;
    if (!c)
        return nullptr;
    c->movie = movie;
    c->window = window;
    c->box = box ? *box : movie_natural_box(movie);
    c->last_tick = TickCount();
    return c;
}

void dispose_movie_controller(Movie_Controller *controller)
{
    if (!controller)
        return;
    // Must come before the delete, or g_sounding would go on pointing at a controller that no
    // longer exists.
    stop_sound_of(controller);
    replace_region(&controller->movie_clip, nullptr);
    replace_region(&controller->controller_clip, nullptr);
    delete controller;
}

// --- Placement ---

Rect controller_bounds(const Movie_Controller *c)
{
    Rect r = c ? c->box : Rect{0, 0, 0, 0};
    if (c)
        r = Rect{SInt16(r.top - 1), SInt16(r.left - 1), SInt16(r.bottom + 1), SInt16(r.right + 1)};
    return r;
}

void set_controller_bounds(Movie_Controller *c, const Rect *bounds)
{
    if (!c || !bounds)
        return;
    c->box = Rect{SInt16(bounds->top + 1), SInt16(bounds->left + 1), SInt16(bounds->bottom - 1), SInt16(bounds->right - 1)};
    // Bounds less than two pixels high or wide would turn the box inside out. Top 5 and bottom 6
    // give 6 and 5, and the bottom is then raised to 6, an empty box.
    if (c->box.bottom < c->box.top)
        c->box.bottom = c->box.top;
    if (c->box.right < c->box.left)
        c->box.right = c->box.left;
}

void set_controller_clips(Movie_Controller *c, RgnHandle movie_clip, RgnHandle controller_clip)
{
    if (!c)
        return;
    replace_region(&c->movie_clip, movie_clip);
    replace_region(&c->controller_clip, controller_clip);
}

// --- Playing ---

void controller_play(Movie_Controller *c, double rate)
{
    if (!c)
        return;
    // A change of rate while playing leaves the sound running; it starts only on the step from
    // stopped to playing.
    const bool was = c->rate != 0;
    if (rate > 0 && c->time >= movie_duration(c->movie))
        c->time = 0; // playing a movie that stands at its end starts it again
    c->rate = rate > 0 ? rate : 0;
    // Without this the first idle call would count the ticks that passed while the movie stood
    // still.
    c->last_tick = TickCount();
    if (c->rate != 0 && !was)
        start_sound_of(c);
    else if (c->rate == 0)
        stop_sound_of(c);
}

void controller_go_to_time(Movie_Controller *c, SInt32 time)
{
    if (!c)
        return;
    c->time = std::clamp<SInt32>(time, 0, movie_duration(c->movie));
    c->last_tick = TickCount();
    // Only the controller that has the voice restarts its sound, so a jump in one movie does not
    // take the voice from another.
    if (c->rate != 0 && g_sounding == c) {
        stop_sound_of(c);
        start_sound_of(c);
    }
}

bool controller_idle(Movie_Controller *c)
{
    if (!c || c->rate == 0)
        return false;
    const UInt32 now = TickCount();
    // Unsigned subtraction stays right when the tick counter wraps past zero.
    const UInt32 elapsed = now - c->last_tick;
    if (elapsed == 0)
        return true;
    c->last_tick = now;
    // The time of the frame converted last, kept to tell below whether the picture has changed.
    const SInt32 before = movie_frame_time(c->movie);
    // There are 60 ticks a second and 600 time units, so one tick is 10 units at rate 1; 6 ticks
    // at rate 0.5 give 30.
    const double advanced = double(elapsed) * c->rate * kMovieTimeScale / 60.0;
    const SInt32 duration = movie_duration(c->movie);
    const double next = std::min<double>(double(c->time) + advanced, duration);
    c->time = SInt32(std::floor(next));
    if (c->time >= duration) {
        c->rate = 0;
        stop_sound_of(c);
    }
    if (c->active && c->window) {
        // Called for its effect: it brings the movie to the new time, which updates
        // movie_frame_time for the comparison.
        movie_frame_at(c->movie, c->time);
        if (movie_frame_time(c->movie) != before)
            controller_draw(c);
    }
    return c->rate != 0;
}

// --- Drawing and hits ---

void controller_draw(Movie_Controller *c)
{
    if (!c || !c->window || !c->active || EmptyRect(&c->box))
        return;
    Port_Keeper keep(c->window);
    RgnHandle mask = drawing_region(c);
    if (!mask)
        return;
    if (!EmptyRgn(mask)) {
        const Rect into = c->box;
        draw_frame(c, &into, mask);
    }
    DisposeRgn(mask);
}

// Needs neither a window nor an active controller, and applies no clip of the controller's; the
// caller chooses the port.
void controller_draw_into(Movie_Controller *c, const Rect *r)
{
    if (c && r && !EmptyRect(r))
        draw_frame(c, r, nullptr);
}

bool controller_point_in(const Movie_Controller *c, Point local)
{
    if (!c || !PtInRect(local, &c->box))
        return false;
    // The controller's clip limits drawing but is not consulted for hits.
    return !c->movie_clip || PtInRgn(local, c->movie_clip);
}
