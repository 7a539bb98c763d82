// Sections: the list; the layer; files; controllers and placement; playing; the controllers'
// service.
#include "story/media/movies.h"

#include "diagram/editing/editing_seams.h"
#include "engine/run/run_control.h"
#include "shell/program/neighbour_hooks.h"
#include "store/interface/interface_services.h"
#include "store/model/drawing_model.h"
#include "store/services/shell_services.h"
#include "story/media/media_strings.h"
#include "story/media/sounds.h"
#include "toolbox/events/events.h"
#include "toolbox/files/files.h"
#include "toolbox/memory.h"
#include "toolbox/movies/movie_codecs.h"
#include "toolbox/movies/movie_controller.h"
#include "toolbox/movies/movie_file.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/resources.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/time.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// --- The list ---

constexpr SInt16 kParked = -10000;           // where hidden movies wait
// Stands in for an empty rectangle given to a movie that has a controller. It is ten pixels each
// way, so the controller's bounds never become empty, and it lies up and left of the window's
// origin.
constexpr Rect kEmptyParking{-1000, -1000, -990, -990};
// At sixty ticks to the second this is six minutes, counted from the latest start of a movie.
constexpr UInt32 kPlayingActivityTicks = 21600; // the loop keeps polling while a movie plays
constexpr SInt16 kMoviePrompt = 12;

// One open movie. The entry owns the handle, the file and the controller, and free_entry releases
// the three together. Copying an entry copies the pointers alone, so two copies must not both be
// freed.
struct Movie_Entry {
    Handle movie = nullptr;       // the handle callers hold; its block is the entry's key only
    Movie file = nullptr;
    Movie_Controller *controller = nullptr;
    Rect box{};                   // the registered box; where it stands while it has no controller
    Rect placed{};                // where it stands now without a controller
    // Whether the movie is shown. It is kept here as well as in the controller, so a movie shown
    // before it has a controller passes the state on when one is made.
    bool active = false;
};

bool g_present = true;
bool g_started = false;
bool g_told_no_codecs = false; // that movies cannot be played on this machine
// Pointers from entry_of point into this vector. Opening a movie may move the entries and
// disposing of one shifts those behind it, so such a pointer must not be kept across either.
std::vector<Movie_Entry> g_entries;
std::set<std::string> g_failed; // files that would not open: told once, not tried again by tabs
// Event time of the latest click on a movie, meaningful only while g_clicked is true. All movies
// share the pair.
UInt32 g_last_click = 0;
bool g_clicked = false;

// Finds an entry by comparing handle values without looking into the block, so a handle that is no
// longer registered gives null. The other routines rely on this to ignore callers' stale handles.
Movie_Entry *entry_of(Handle movie)
{
    if (!movie)
        return nullptr;
    for (Movie_Entry &e : g_entries)
        if (e.movie == movie)
            return &e;
    return nullptr;
}

// The layer works until the codec module turned out missing: then it behaves as one that cannot
// start.
bool available() { return g_present && g_started && !movie_codecs_missing(); }

// Once in the program's life: the movies cannot be played on this machine (their files are kept).
void tell_no_codecs()
{
    if (g_told_no_codecs)
        return;
    // Set before the alert goes up, so a call arriving while it is on screen returns at once.
    g_told_no_codecs = true;
    Str255 text;
    GetIndString(text, kMediaMessages, kNoMovieCodecsText);
    show_message_alert(kNoteAlert, text);
}

// With a controller, its box is the true position and placed is out of date; release_movie copies
// the box back before the controller goes.
Rect current_box(const Movie_Entry &e) { return e.controller ? e.controller->box : e.placed; }

void park(Movie_Entry &e) { move_movie_to(e.movie, kParked, kParked); }

void keep_loop_awake()
{
    run_control().quiet = false;
    run_control().activity_tick = TickCount() + kPlayingActivityTicks;
}

// Turns the length-prefixed name into a string: the first byte is the count, the text follows it.
// The result is the key used in g_failed, so the same file must come with the same spelling.
std::string mac_name(const File_Location *spec)
{
    return std::string(reinterpret_cast<const char *>(spec->name + 1), spec->name[0]);
}

// The controller works on the open file, so it goes first. The entry's pointers are left as they
// were; the caller must remove the entry from the list straight away.
void free_entry(Movie_Entry &e)
{
    dispose_movie_controller(e.controller);
    close_movie(e.file);
    DisposeHandle(e.movie);
}

// A controller whose window went away loses it (its movie stays open, parked).
bool window_alive(WindowPtr window)
{
    for (WindowPeek w = reinterpret_cast<WindowPeek>(GetWindowList()); w; w = w->nextWindow)
        if (reinterpret_cast<WindowPtr>(w) == window)
            return true;
    return false;
}

// Runs before controllers are idled or drawn, so neither touches a window that has left the window
// list. The movie also counts as hidden afterwards and must be shown again.
void drop_dead_controllers()
{
    for (Movie_Entry &e : g_entries) {
        if (e.controller && !window_alive(e.controller->window)) {
            dispose_movie_controller(e.controller);
            e.controller = nullptr;
            e.active = false;
            // Parks the box at its registered size: a movie 320 wide and 240 high gets top and
            // left -10000, bottom -9760 and right -9680.
            e.placed = Rect{kParked, kParked, SInt16(kParked + e.box.bottom - e.box.top), SInt16(kParked + e.box.right - e.box.left)};
        }
    }
}

Media_Problem movie_problem(OSErr err)
{
    switch (err) {
    case fnfErr: return Media_Problem::missing;
    case paramErr: return Media_Problem::not_a_file;
    case kMovieNotMovieErr: return Media_Problem::other_kind;
    case kMovieCodecErr: return Media_Problem::codec;
    case memFullErr: return Media_Problem::too_large;
    default: return Media_Problem::damaged;
    }
}

// Without the hook no window counts as a poster, and a click beside the movies then stops them.
bool poster_window_visible()
{
    auto is_poster = presentation_hooks().is_poster_window;
    if (!is_poster)
        return false;
    for (WindowPeek w = reinterpret_cast<WindowPeek>(GetWindowList()); w; w = w->nextWindow)
        if (w->visible && is_poster(reinterpret_cast<WindowPtr>(w)))
            return true;
    return false;
}

} // namespace

// --- The layer ---

bool movie_layer_present() { return available(); }

// Asks for the codecs now, while available() only reports whether they are already known to be
// missing. Call this before offering the user something that needs them.
bool movie_codecs_ready()
{
    if (!g_present || !g_started)
        return false;
    if (movie_codecs())
        return true;
    tell_no_codecs();
    return false;
}

bool movie_codecs_absent() { return g_present && g_started && movie_codecs_missing(); }
void set_movie_layer_present(bool present) { g_present = present; }

void init_movies()
{
    g_started = true;
    // Room for twenty entries up front, not a limit; the list grows beyond it.
    g_entries.reserve(20);
}

// Handles still held by callers are no longer registered after this. The files that failed are
// forgotten too, so a later start tries and reports them afresh.
void shutdown_movies()
{
    for (Movie_Entry &e : g_entries)
        free_entry(e);
    g_entries.clear();
    g_failed.clear();
    g_started = false;
    g_told_no_codecs = false;
    g_clicked = false;
}

// --- Files ---

Handle open_movie_file(const File_Location *spec)
{
    if (!available() || !spec || spec->name[0] == 0)
        return nullptr;
    std::string path;
    Movie file = nullptr;
    OSErr err = full_path(0, 0, spec->name, &path);
    if (err == noErr)
        err = open_movie(path, &file);
    // Leaves before the name is put into g_failed, so the file is not marked as bad.
    if (err == kMovieNoCodecsErr) { // not the file's fault: it stays as it is
        tell_no_codecs();
        return nullptr;
    }
    // From here a null handle means either that the file did not open or that memory ran out after
    // it did. The second case still has noErr and is reported below as memFullErr.
    Handle movie = err == noErr ? NewHandleClear(Size(sizeof(Movie))) : nullptr;
    if (!movie) {
        close_movie(file);
        // The insertion comes first and succeeds once per name. A failure while media are being
        // read is therefore recorded without an alert, and later failures of that name stay quiet
        // until it opens successfully or the layer shuts down.
        if (g_failed.insert(mac_name(spec)).second && !reading_media())
            show_message_alert(kStopAlert, media_problem_message(kMediaMovie, movie_problem(err == noErr ? OSErr(memFullErr) : err), mac_name(spec)).c_str());
        return nullptr;
    }
    std::memcpy(*movie, &file, sizeof file);
    g_failed.erase(mac_name(spec));
    Movie_Entry e;
    e.movie = movie;
    e.file = file;
    e.box = e.placed = movie_natural_box(file);
    g_entries.push_back(e);
    return movie;
}

// Marks the file as already reported: tab_movie then does not try it, and a failed direct open
// shows no second alert.
void note_missing_movie_told(const File_Location *spec)
{
    if (spec && spec->name[0] != 0)
        g_failed.insert(mac_name(spec));
}

// Cancelling or an unusable path empties the location. If the codecs are not ready it is left
// untouched, and if the chosen file fails to open it keeps that file's name while the result is
// null.
Handle choose_movie_file(File_Location *spec)
{
    if (!spec || !movie_codecs_ready())
        return nullptr;
    Str255 prompt;
    GetIndString(prompt, kFilePromptList, kMoviePrompt);
    SFReply reply{};
    SFGetFile(Point{50, 50}, prompt, nullptr, kMovieFileKindCount, kMovieFileKinds, nullptr, &reply);
    if (!reply.good) {
        *spec = File_Location{};
        return nullptr;
    }
    std::string path;
    Str255 full;
    if (full_path(reply.vRefNum, reply.parID, reply.fName, &path) != noErr || !full_mac_path(path, full)) {
        *spec = File_Location{};
        return nullptr;
    }
    *spec = File_Location{};
    spec->volume = reply.vRefNum;
    // The name field takes the full path, so no directory is stored beside it. The length byte is
    // copied with the text: a path of 12 characters takes 13 bytes.
    std::memcpy(spec->name, full, size_t(full[0]) + 1);
    return open_movie_file(spec);
}

// The new movie is opened before the old one is closed, so a cancelled or failed choice leaves the
// tab as it was.
bool choose_movie_tab_file(Media_Tab *tab)
{
    if (!tab)
        return false;
    File_Location chosen{};
    Handle movie = choose_movie_file(&chosen);
    if (!movie)
        return false;
    close_movie_tab(tab);
    if (tab->alias) {
        DisposeHandle(tab->alias);
        tab->alias = nullptr;
    }
    tab->location = chosen;
    tab->data = movie;
    return true;
}

// Opens the tab's movie on first use and keeps the handle in the tab. A handle that is not
// registered is replaced, and a file in g_failed gives null without another attempt.
Handle tab_movie(Media_Tab *tab)
{
    if (!tab || !available())
        return nullptr;
    if (entry_of(tab->data))
        return tab->data;
    const bool failed = media_names_file(tab) && g_failed.count(mac_name(&tab->location)) != 0;
    tab->data = media_names_file(tab) && !failed ? open_movie_file(&tab->location) : nullptr;
    return tab->data;
}

Handle tab_movie(Handle tab)
{
    // The block must be large enough for a whole Media_Tab before it is read as one.
    if (!tab || !*tab || GetHandleSize(tab) < Size(sizeof(Media_Tab)))
        return nullptr;
    return tab_movie(reinterpret_cast<Media_Tab *>(*tab));
}

// Only a registered movie is disposed of; another value in data is just dropped.
void close_movie_tab(Media_Tab *tab)
{
    if (!tab)
        return;
    if (entry_of(tab->data))
        dispose_movie(tab->data);
    tab->data = nullptr;
}

bool is_movie(Handle movie) { return entry_of(movie) != nullptr; }

// --- Controllers and placement ---

void ensure_movie_controller(Handle movie, WindowPtr window)
{
    Movie_Entry *e = available() ? entry_of(movie) : nullptr;
    // A controller already there is kept, even if it belongs to another window;
    // show_movie_in_window removes such a one before it comes here.
    if (!e || e->controller || !window)
        return;
    const Rect box = e->placed;
    e->controller = new_movie_controller(e->file, window, &box);
    if (e->controller)
        e->controller->active = e->active;
}

// If no controller can be made, the move still applies to the entry's placed box, and a later
// controller starts from there.
void attach_movie_controller(Handle movie, WindowPtr window, Point location)
{
    ensure_movie_controller(movie, window);
    move_movie_to(movie, location.h, location.v);
}

void move_movie_to(Handle movie, SInt16 h, SInt16 v)
{
    Movie_Entry *e = available() ? entry_of(movie) : nullptr;
    if (!e)
        return;
    Rect box = current_box(*e);
    // Shifts by the difference, so the size stays: a box with left 30 moved to h 100 goes 70 to
    // the right.
    OffsetRect(&box, SInt16(h - box.left), SInt16(v - box.top));
    if (e->controller)
        e->controller->box = box;
    else
        e->placed = box;
}

// Sets size as well as position, unlike move_movie_to. Without a controller even an empty
// rectangle is stored as given.
void set_movie_rect(Handle movie, const Rect *rect)
{
    Movie_Entry *e = available() ? entry_of(movie) : nullptr;
    if (!e || !rect)
        return;
    if (!e->controller) {
        e->placed = *rect;
        return;
    }
    if (EmptyRect(rect)) {
        set_controller_bounds(e->controller, &kEmptyParking);
        return;
    }
    e->controller->box = *rect;
}

// Does nothing without a controller, and the clip is not remembered for a later one. With no
// window rectangle, the first rectangle serves for both clips.
void set_movie_clip_rect(Handle movie, const Rect *rect, const Rect *window_rect)
{
    Movie_Entry *e = available() ? entry_of(movie) : nullptr;
    if (!e || !e->controller || !rect)
        return;
    RgnHandle clip = NewRgn();
    RgnHandle window_clip = NewRgn();
    if (clip && window_clip) {
        RectRgn(clip, rect);
        RectRgn(window_clip, window_rect ? window_rect : rect);
        set_controller_clips(e->controller, clip, window_clip);
    }
    DisposeRgn(clip);
    DisposeRgn(window_clip);
}

void set_movie_clip_region(Handle movie, RgnHandle region, const Rect *window_rect)
{
    Movie_Entry *e = available() ? entry_of(movie) : nullptr;
    if (!e || !e->controller || !region)
        return;
    RgnHandle window_clip = nullptr;
    if (window_rect && (window_clip = NewRgn()))
        RectRgn(window_clip, window_rect);
    // The caller's region also serves as the window clip when no window rectangle was given or its
    // region could not be made. The caller goes on owning it.
    set_controller_clips(e->controller, region, window_clip ? window_clip : region);
    DisposeRgn(window_clip);
}

// Showing draws the movie but neither starts it nor brings it back from its parking place, so a
// movie hidden earlier must be moved again by the caller. Asking for the state it already has does
// nothing, not even a redraw.
void set_movie_shown(Handle movie, bool show)
{
    Movie_Entry *e = available() ? entry_of(movie) : nullptr;
    if (!e || e->active == show)
        return;
    if (show) {
        e->active = true;
        if (e->controller) {
            e->controller->active = true;
            controller_draw(e->controller);
        }
        return;
    }
    if (e->controller) {
        // Stops, then rewinds, so the next showing begins at the first frame.
        controller_play(e->controller, 0);
        e->controller->active = false;
        controller_go_to_time(e->controller, 0);
    }
    e->active = false;
    park(*e);
}

bool movie_shown(Handle movie)
{
    const Movie_Entry *e = available() ? entry_of(movie) : nullptr;
    return e && e->active;
}

void show_movie_in_window(Handle movie, WindowPtr window, const Rect *rect, const Rect *clip)
{
    Movie_Entry *e = available() ? entry_of(movie) : nullptr;
    if (!e || !window || !rect)
        return;
    // Centres the registered size in the rectangle. A movie 320 wide between 100 and 500 starts at
    // 100 + (400 - 320) / 2 = 140; in a space only 200 wide it starts at 40 and the clip cuts what
    // sticks out.
    const SInt16 width = SInt16(e->box.right - e->box.left), height = SInt16(e->box.bottom - e->box.top);
    const Point corner{SInt16(rect->top + (rect->bottom - rect->top - height) / 2),
                       SInt16(rect->left + (rect->right - rect->left - width) / 2)};
    // A controller is bound to its window, so one from another window has to be replaced rather
    // than moved.
    if (e->controller && e->controller->window != window) {
        dispose_movie_controller(e->controller);
        e->controller = nullptr;
    }
    e->placed = e->box;
    attach_movie_controller(movie, window, corner);
    if (!e->controller)
        return;
    Rect shown = *rect;
    // No overlap between rectangle and clip leaves an empty area, so nothing of the movie shows.
    if (clip && !SectRect(rect, clip, &shown))
        shown = Rect{0, 0, 0, 0};
    set_movie_clip_rect(movie, &shown, nullptr);
    e->active = e->controller->active = true;
    controller_go_to_time(e->controller, 0);
    controller_draw(e->controller);
}

void release_movie(Handle movie)
{
    Movie_Entry *e = available() ? entry_of(movie) : nullptr;
    if (!e)
        return;
    // Hiding comes first, while the controller can still stop and rewind. For a movie that was
    // shown, the box saved below is therefore the parked one.
    set_movie_shown(movie, false);
    if (e->controller) {
        e->placed = e->controller->box;
        dispose_movie_controller(e->controller);
        e->controller = nullptr;
    }
}

// Does not ask whether the layer is available, so movies can be closed even after it was switched
// off.
void dispose_movie(Handle movie)
{
    for (auto it = g_entries.begin(); it != g_entries.end(); ++it) {
        if (it->movie == movie) {
            free_entry(*it);
            g_entries.erase(it);
            return;
        }
    }
}

// --- Playing ---

void start_movie(Handle movie)
{
    Movie_Entry *e = available() ? entry_of(movie) : nullptr;
    if (!available() || !movie)
        return;
    // An unknown handle gets the same alert as a movie without a controller. A hidden movie is
    // passed over quietly.
    if (!e || !e->controller) {
        show_message_alert(kStopAlert, "Movie Error: No controller.");
    } else if (e->active) {
        // Silences the wave sound before the movie begins to play.
        stop_wave_sound();
        controller_play(e->controller, 1.0);
    }
    keep_loop_awake();
}

void stop_movie(Handle movie)
{
    Movie_Entry *e = available() ? entry_of(movie) : nullptr;
    if (e && e->controller && e->controller->rate != 0)
        controller_play(e->controller, 0);
}

bool movie_is_playing(Handle movie)
{
    const Movie_Entry *e = available() ? entry_of(movie) : nullptr;
    return e && e->controller && e->controller->rate != 0;
}

bool any_movie_playing()
{
    if (!available())
        return false;
    for (const Movie_Entry &e : g_entries)
        if (e.controller && e.controller->rate != 0)
            return true;
    return false;
}

void movie_go_to_time(Handle movie, SInt32 time)
{
    Movie_Entry *e = available() ? entry_of(movie) : nullptr;
    if (!e || !e->controller)
        return;
    // A time of -1 stands for the end of the movie.
    controller_go_to_time(e->controller, time == -1 ? movie_duration(e->file) : time);
    controller_draw(e->controller);
}

SInt32 movie_current_time(Handle movie)
{
    const Movie_Entry *e = available() ? entry_of(movie) : nullptr;
    return e && e->controller ? e->controller->time : 0;
}

SInt32 movie_time_scale(Handle movie) { return available() && entry_of(movie) ? kMovieTimeScale : 0; }

SInt32 movie_time_to_ms(Handle movie, SInt32 time)
{
    if (!available() || !entry_of(movie))
        return 0;
    // Multiplies before dividing to keep the fraction, and in 64 bits because a 32-bit product
    // would overflow from time 2147484 on. The quotient is cut toward zero and its low 32 bits are
    // returned.
    return SInt32(UInt32(uint64_t(int64_t(time) * 1000 / kMovieTimeScale) & 0xFFFFFFFFu));
}

SInt32 ms_to_movie_time(Handle movie, SInt32 ms)
{
    if (!available() || !entry_of(movie))
        return 0;
    // The reverse conversion, also cut toward zero: 1000 ms give exactly kMovieTimeScale units,
    // but a round trip may lose a unit.
    return SInt32(UInt32(uint64_t(int64_t(ms) * kMovieTimeScale / 1000) & 0xFFFFFFFFu));
}

Rect movie_box(Handle movie)
{
    const Movie_Entry *e = available() ? entry_of(movie) : nullptr;
    return e ? e->box : Rect{0, 0, 0, 0};
}

Rect movie_current_box(Handle movie)
{
    const Movie_Entry *e = available() ? entry_of(movie) : nullptr;
    return e ? current_box(*e) : Rect{0, 0, 0, 0};
}

// A null window accepts the controller's window whichever it is.
bool point_in_movie(Handle movie, WindowPtr window, Point local)
{
    const Movie_Entry *e = available() ? entry_of(movie) : nullptr;
    return e && e->controller && (!window || e->controller->window == window) && controller_point_in(e->controller, local);
}

bool draw_movie_still(Handle movie, const Rect *r)
{
    Movie_Entry *e = available() ? entry_of(movie) : nullptr;
    if (!e || !r)
        return false;
    if (e->controller) {
        controller_draw_into(e->controller, r);
        return true;
    }
    // A temporary controller for this one drawing. It never enters the list, so the idle and draw
    // routines do not see it.
    Movie_Controller still;
    still.movie = e->file;
    controller_draw_into(&still, r);
    return true;
}

// Adds nothing: the first movie comes back unchanged and the other arguments are ignored.
Handle append_movie_segment(Handle run_movie, Handle, SInt32) { return run_movie; }

// --- The controllers' service ---

void idle_movie_controllers()
{
    if (!available())
        return;
    drop_dead_controllers();
    for (Movie_Entry &e : g_entries)
        if (e.controller)
            controller_idle(e.controller);
}

void draw_movie_controllers(WindowPtr window)
{
    if (!available())
        return;
    drop_dead_controllers();
    for (Movie_Entry &e : g_entries)
        if (e.controller && e.controller->window == window)
            controller_draw(e.controller);
}

void activate_movie_controllers(WindowPtr window, bool active)
{
    (void)window;
    (void)active; // invisible controllers show no active state
}

// A single click on a movie stops it and a double click plays it; both are reported as taken.
// While a story is active or the drawing's flag 10 is set, clicks are left alone.
bool movie_controllers_event(WindowPtr window, Point local, UInt32 when, UInt16 modifiers)
{
    (void)modifiers;
    if (!available())
        return false;
    const auto &seams = editing_seams();
    if ((seams.story_active && seams.story_active()) || drawing_flag_10(current_drawing_model()))
        return false;
    const bool posters = poster_window_visible();
    for (size_t i = 0; i < g_entries.size(); ++i) {
        Movie_Entry &e = g_entries[i];
        if (!e.controller)
            continue;
        if (e.controller->window == window && controller_point_in(e.controller, local)) {
            // The unsigned difference stays right when the tick count wraps: a click at 5 after
            // one at 4294967291 is 10 ticks later.
            const bool double_click = g_clicked && when - g_last_click <= GetDblTime();
            if (!double_click) {
                stop_movie(e.movie); // the invisible controller takes no click of its own
            } else if (e.active) {
                stop_wave_sound();
                controller_play(e.controller, 1.0);
                keep_loop_awake();
            }
            g_last_click = when;
            // A double click uses up the pair, so a third quick click counts as a first one: three
            // in a row stop, play and stop.
            g_clicked = !double_click;
            return true;
        }
        // A click that misses this movie stops it, unless a poster window is visible. Stopping
        // does not take the event; if no movie is hit, the caller still gets false and handles the
        // click.
        if (!posters)
            stop_movie(e.movie);
    }
    return false;
}
