// Sections: the record; choosing the entry; placing and showing; runs, clicks and selection;
// followed runs; the entries installed.
#include "story/media/object_movies.h"

#include "diagram/drawing/diagram_frame.h"
#include "diagram/editing/editing_seams.h"
#include "diagram/editing/selection.h"
#include "diagram/frames/frame_contents.h"
#include "diagram/frames/frame_seams.h"
#include "diagram/frames/sectors.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_table.h"
#include "diagram/tools/tools.h"
#include "engine/run/history.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/drawing_window.h"
#include "store/interface/interface_services.h"
#include "store/model/diagram_object.h"
#include "store/model/entity.h"
#include "store/model/numbers.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "story/media/media_strings.h"
#include "story/media/media_tabs.h"
#include "story/media/movies.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/time.h"

#include <algorithm>

#include <cstring>
#include <vector>

namespace {

// --- The record ---

constexpr SInt16 kRunMovieMode = 0x1; // record flags bit 0
// While svc_view_mode() gives this value, a sync hides the movies, a refresh leaves them as they
// are and no stills are drawn.
constexpr SInt16 kViewEquations = 2;

// The size is tested twice: first for the fixed part, so that count can be read at all, then for
// the entries count promises. The pointer leads into the handle's block, so fetch it again after
// anything that may move or resize that block.
Movie_Attach *record_of(Handle record)
{
    if (!record || !*record || GetHandleSize(record) < Size(sizeof(Movie_Attach)))
        return nullptr;
    auto *a = reinterpret_cast<Movie_Attach *>(*record);
    return a->count >= 0 && GetHandleSize(record) >= movie_attach_size(a->count) ? a : nullptr;
}

// An index out of range gives null, so the -1 that movie_entry_for_value returns for an empty
// record can be passed straight in.
Media_Tab *entry(Handle record, SInt16 i)
{
    Movie_Attach *a = record_of(record);
    return a && i >= 0 && i < a->count ? movie_attach_entry(a, i) : nullptr;
}

SInt16 entry_count(Handle record)
{
    const Movie_Attach *a = record_of(record);
    return a ? a->count : 0;
}

// A set kFrameOpen flag counts as hidden here: the movie is neither shown nor drawn as a still.
bool hidden(const diagram_struct *o) { return (o->flag_word & kFrameOpen) != 0; }
// When true the movie is stretched to the frame's rectangle; otherwise it keeps its own box size
// at an offset inside the frame.
bool fits(const diagram_struct *o) { return (o->flag_word & kFramePictureScaled) != 0; }

Handle object_record_handle(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    return o ? o->movies : nullptr;
}

// Every object of the current drawing with a movie record.
template <typename Visit> void each_movie_object(Visit visit)
{
    // Visitors may rely on the record_of test below: the run hooks use the record's pointer
    // without a null check of their own.
    Drawing_Handle d = current_drawing_model();
    for (SInt16 i = first_object_index(d); i >= 0 && i < object_index_end(d); i = next_object_index(d, i))
        if (record_of(object_record_handle(i)))
            visit(i);
}

// Every movie the record has opened (entries that were never shown have none).
template <typename Visit> void each_open_movie(Handle record, Visit visit)
{
    for (SInt16 i = 0; i < entry_count(record); ++i)
        if (Media_Tab *m = entry(record, i); m && is_movie(m->data))
            visit(m->data);
}

// --- Placing ---

void clip_to_frame(Handle movie, SInt16 object)
{
    // The region is handed over by movie_frame_region and must be freed here; when there is none
    // the movie keeps the clip it had.
    if (RgnHandle region = movie_frame_region(object)) {
        set_movie_clip_region(movie, region, nullptr);
        DisposeRgn(region);
    }
}

// With chosen null, every open entry is hidden. The same happens when chosen is the movie in
// slot_8, since that one is not among the entries.
void hide_other_entries(SInt16 object, Handle chosen)
{
    each_open_movie(object_record_handle(object), [&](Handle movie) {
        if (movie != chosen)
            set_movie_shown(movie, false);
    });
}

// A movie already shown keeps playing where it is: only its place and clip are brought up to
// date, so that a redraw of the window does not stop or rewind it.
void place_and_show(SInt16 object)
{
    // Choosing may open the entry's file. Nothing is made visible here: sync and reset follow with
    // show_object_movie, and refresh calls set_movie_shown only for a movie that was shown before.
    Handle chosen = object_chosen_movie(object);
    hide_other_entries(object, chosen);
    if (!chosen)
        return;
    place_object_movie(chosen, object);
    clip_to_frame(chosen, object);
}

} // namespace

// --- The record ---

Handle new_movie_record()
{
    // The block starts zeroed, so its single entry names no file and holds no movie. The -1 values
    // stand for no linked entity and no followed run. The caller owns the handle.
    Handle record = NewHandleClear(movie_attach_size(1));
    if (!record)
        return nullptr;
    auto *a = reinterpret_cast<Movie_Attach *>(*record);
    a->value_0 = -1;
    a->value_2 = -1;
    a->value_12 = 0.0;
    a->value_20 = 1.0;
    a->value_28 = 0;
    a->count = 1;
    return record;
}

// Returns the index really used, or -1 when the record is invalid or cannot grow. The position is
// clamped to 0..count: asking for 9 in a record of 2 entries appends at 2.
SInt16 insert_movie_entry(Handle record, SInt16 position)
{
    Movie_Attach *a = record_of(record);
    if (!a)
        return -1;
    const SInt16 count = a->count;
    position = SInt16(std::clamp<int>(position, 0, count));
    SetHandleSize(record, movie_attach_size(count + 1));
    // SetHandleSize returns no result, so the size is read back. On failure count is still the old
    // one and the record stays valid.
    if (GetHandleSize(record) != movie_attach_size(count + 1))
        return -1;
    // Growing may have moved the block, which leaves the earlier pointer stale.
    a = reinterpret_cast<Movie_Attach *>(*record);
    Media_Tab *first = movie_attach_entry(a, 0);
    std::memmove(first + position + 1, first + position, size_t(count - position) * sizeof(Media_Tab));
    // After the move this slot still holds a copy of the entry that went up. It must be blanked,
    // or two entries would own the same movie and alias.
    first[position] = Media_Tab{};
    a->count = SInt16(count + 1);
    // Keeps value_28 on the same entry: at 1, an insertion at 0 makes it 2, while an insertion at
    // 2 leaves it. The -1 of an empty record stays -1.
    if (a->value_28 >= position)
        ++a->value_28;
    return position;
}

void delete_movie_entry(Handle record, SInt16 position)
{
    Movie_Attach *a = record_of(record);
    if (!a || position < 0 || position >= a->count)
        return;
    Media_Tab *m = movie_attach_entry(a, position);
    // The movie and the alias belong to the entry and must go before the move below overwrites
    // their handles.
    close_movie_tab(m);
    if (m->alias)
        DisposeHandle(m->alias);
    const SInt16 count = a->count;
    std::memmove(m, m + 1, size_t(count - position - 1) * sizeof(Media_Tab));
    a->count = SInt16(count - 1);
    // value_28 goes on naming the same entry: at 2, deleting entry 0 makes it 1. If its own entry
    // is deleted it falls back to the first, and an empty record gets -1.
    if (a->count == 0)
        a->value_28 = -1;
    else if (a->value_28 == position)
        a->value_28 = 0;
    else if (a->value_28 > position)
        --a->value_28;
    // Shrinking comes after the move; done earlier it would cut off the last entry before it was
    // copied down.
    SetHandleSize(record, movie_attach_size(a->count));
}

// Frees the record and all it holds, but the object's movies field still has the old handle: the
// caller must clear it, as check_object_movie_files does. A handle that fails record_of is simply
// disposed.
void dispose_object_movie_record(Handle record)
{
    Movie_Attach *a = record_of(record);
    if (!a) {
        if (record)
            DisposeHandle(record);
        return;
    }
    if (a->value_2 >= 0) {
        // The run is given up before the pruning, so that mark_followed_runs no longer finds this
        // record holding the slot.
        a->value_2 = -1;
        prune_run_histories();
        // Pruning may move memory, so the record's pointer is taken afresh.
        a = reinterpret_cast<Movie_Attach *>(*record);
    }
    dispose_movie(a->slot_8);
    a->slot_8 = nullptr;
    for (SInt16 i = 0; i < a->count; ++i)
        close_movie_tab(movie_attach_entry(a, i));
    dispose_movie_attach(record); // the rate record and the aliases
}

// Looks for the files of an object's movies, asks the user once for all that are missing, and
// either drops the whole record or keeps it. The drawing is made current for the work, so each
// path after the push must reach the pop.
void check_object_movie_files(Drawing_Handle drawing, SInt16 object)
{
    if (!drawing || !push_drawing_model(drawing))
        return;
    diagram_struct *o = object_record(object);
    Handle record = o ? o->movies : nullptr;
    // The movies are checked: the codec module opens now. Without it the layer cannot play them,
    // nothing is asked below and they are kept (the user is told once).
    if (entry_count(record) > 0)
        movie_codecs_ready();
    if (entry_count(record) > 0) {
        std::string missing;
        std::vector<SInt16> missing_entries;
        Media_Problem why = Media_Problem::missing;
        for (SInt16 i = 0; i < entry_count(record); ++i) {
            Media_Tab *m = entry(record, i);
            Media_Problem problem = Media_Problem::missing;
            // An entry that names no file does not count as missing; only its data is cleared.
            if (m->location.name[0] == 0) {
                m->data = nullptr;
            } else if (!find_media_file(m, kMediaMovie, &problem)) {
                // Only the first missing file gives the message its name and reason, but every
                // missing entry is remembered for the case that the user keeps them. The name is a
                // Pascal string with its length in byte 0.
                if (missing.empty()) {
                    missing.assign(reinterpret_cast<const char *>(m->location.name + 1), m->location.name[0]);
                    why = problem;
                }
                missing_entries.push_back(i);
            }
        }
        if (!missing.empty() && movie_layer_present()) {
            o = object_record(object);
            // Objects of these two kinds are reported by their frame title, the others by the name
            // of the first missing file.
            const bool frame = o->kind == 'g' || o->kind == 'P';
            const std::string message = frame ? media_message(kMissingFrameMoviesText, std::string(frame_title_text(object)))
                                              : media_problem_message(kMediaMovie, why, missing);
            const SInt16 answer = missing_media_answer(message);
            if (answer == kDropMissingOnce || answer == kDropMissingAll) {
                dispose_object_movie_record(record);
                // The record is already freed, so the object must let go of the handle before
                // anything walks the movie records again.
                object_record(object)->movies = nullptr;
                svc_mark_document_changed(); // the document read no longer holds them
            } else {
                // Kept: the question told of them, so the frame's first draw says nothing more.
                for (SInt16 i : missing_entries)
                    note_missing_movie_told(&entry(record, i)->location);
            }
        }
    }
    pop_drawing_model();
    // This comes after the pop because it pushes the drawing itself. With reset false it only
    // rewinds the open movies, and shows nothing.
    reset_object_movies(drawing, object, false);
}

// --- Choosing the entry ---

double linked_movie_value(SInt16 variable, SInt16 run)
{
    // Finds the number that picks the movie: the last value stored for the followed run, or the
    // entity's own statistic when there is no such run or value. An unknown entity gives 0.
    Entity_Handle h = entity_at(variable);
    if (!h)
        return 0.0;
    double value = (*h)->stat_values[kStatLastRunLow];
    if (run < 0 || run >= (*h)->history_count || !(*h)->run_histories)
        return value;
    const bool all_flows = inputs_all_flows(variable);
    // For these variables the all-flows value is tried first and the plain one only if it is
    // undefined. With n = 50 stored values, index 49 is read.
    const SInt32 n = entity_run_count(variable, run, all_flows);
    if (n <= 0)
        return value;
    double stored = all_flows ? stored_run_value(variable, run, n - 1, true) : undefined_value();
    if (is_undefined(stored))
        stored = stored_run_value(variable, run, n - 1, false);
    return is_undefined(stored) ? value : stored;
}

// Picks the last entry whose value is not above the given one, which needs the entries in rising
// order. With values 0, 10 and 20: 15 gives entry 1, 10 gives 1, -5 gives 0 and 20 or more gives
// 2.
SInt16 movie_entry_for_value(Handle record, double value)
{
    const SInt16 count = entry_count(record);
    if (count <= 0)
        return -1;
    const SInt16 last = SInt16(count - 1);
    if (value < entry(record, 0)->value)
        return 0;
    if (value >= entry(record, last)->value)
        return last;
    for (SInt16 i = 1; i <= last; ++i)
        if (value < entry(record, i)->value)
            return SInt16(i - 1);
    // Reached only when the comparisons fail, as they do for a NaN.
    return last;
}

// A live movie in slot_8 wins over the entries. Otherwise the linked value picks one, whose file
// is opened on first use, so a mere query can read the disk. Null when there is no record or
// entry, or the file does not open.
Handle object_chosen_movie(SInt16 object)
{
    Handle record = object_record_handle(object);
    Movie_Attach *a = record_of(record);
    if (!a)
        return nullptr;
    if (is_movie(a->slot_8))
        return a->slot_8;
    const SInt16 i = movie_entry_for_value(record, linked_movie_value(a->value_0, a->value_2));
    Media_Tab *m = entry(record, i);
    return m ? tab_movie(m) : nullptr;
}

// --- Placing and showing ---

Point object_movie_location(SInt16 object)
{
    // The movie's top-left corner in window coordinates; an object that does not exist gets a
    // point far off the screen.
    const diagram_struct *o = object_record(object);
    if (!o)
        return Point{-32767, -32767};
    if (fits(o)) {
        const Rect r = movie_frame_rect(object);
        return Point{r.top, r.left};
    }
    // The offset within the frame is kept in model units, spare_text_word down and face across. A
    // frame at top 100, left 50 with offsets 5 and 8 gives the model point 105, 58, which is then
    // converted.
    const Rect frame = object_frame_rect(object);
    o = object_record(object);
    return model_to_window_point(Point{SInt16(frame.top + o->spare_text_word), SInt16(frame.left + o->face)});
}

// A size rather than a place: the top-left corner is 0, 0, and width and height are each the
// largest found. Movies of 320 by 100 and 160 by 240 give 320 by 240.
Rect object_movies_bounds(SInt16 object)
{
    Handle record = object_record_handle(object);
    Movie_Attach *a = record_of(record);
    if (!a)
        return Rect{0, 0, 0, 0};
    Rect all{0, 0, 0, 0};
    auto unite = [&](Handle movie) {
        const Rect box = movie_box(movie);
        all.bottom = std::max<SInt16>(all.bottom, SInt16(box.bottom - box.top));
        all.right = std::max<SInt16>(all.right, SInt16(box.right - box.left));
    };
    // The movie in slot_8 must be added by hand, since each_open_movie walks the entries only.
    if (is_movie(a->slot_8))
        unite(a->slot_8);
    // The movies open so far, the shown one opened first: a redraw opens no other entry's file.
    object_chosen_movie(object);
    each_open_movie(record, unite);
    return all;
}

void place_object_movie(Handle movie, SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!movie || !o)
        return;
    // Centring runs before the location is read, so any offset it changes already counts in this
    // placement. The object's record is fetched again after it.
    centre_movie_in_frame(object, object_movies_bounds(object));
    o = object_record(object);
    Rect r;
    if (fits(o)) {
        r = movie_frame_rect(object);
    } else {
        r = movie_box(movie);
        model_to_window_rect(&r);
    }
    const Point at = object_movie_location(object);
    // Only the size of r matters up to here; this shifts its corner onto the location. With r at
    // left 12, top 20 and a location of h 40, v 60, it moves by 28 and 40.
    OffsetRect(&r, SInt16(at.h - r.left), SInt16(at.v - r.top));
    // Without a drawing window no controller is attached, yet the movie still gets its rectangle.
    if (WindowPtr window = current_drawing_window())
        attach_movie_controller(movie, window, at);
    set_movie_rect(movie, &r);
}

// No colours are set for the movie: the movie layer draws a frame's own pixels.
void show_object_movie(SInt16 object, bool show)
{
    const diagram_struct *o = object_record(object);
    if (!o)
        return;
    Handle chosen = object_chosen_movie(object);
    WindowPtr window = current_drawing_window();
    if (show && window) {
        // The clip is set before the movie is shown, so that it does not appear outside its frame
        // first.
        if (chosen)
            clip_to_frame(chosen, object);
        set_movie_shown(chosen, true);
        return;
    }
    // Also reached when show is true but there is no drawing window.
    stop_movie(chosen);
    set_movie_shown(chosen, false);
}

void sync_diagram_movies(bool show)
{
    const bool equations = svc_view_mode() == kViewEquations;
    each_movie_object([&](SInt16 object) {
        const diagram_struct *o = object_record(object);
        if (show && !equations && !hidden(o)) {
            place_and_show(object);
            show_object_movie(object, true);
        } else {
            // Null hides the chosen entry along with the rest, and no file is opened just to hide
            // it.
            hide_other_entries(object, nullptr);
        }
    });
}

void refresh_diagram_movies()
{
    each_movie_object([&](SInt16 object) {
        const diagram_struct *o = object_record(object);
        if (hidden(o) || svc_view_mode() == kViewEquations)
            return;
        Handle chosen = object_chosen_movie(object);
        // Read before place_and_show, so that a refresh brings back only what was visible; unlike
        // sync_diagram_movies it never starts showing a movie.
        const bool was_shown = movie_shown(chosen);
        place_and_show(object);
        if (was_shown)
            set_movie_shown(chosen, true);
    });
}

// With reset false the open movies are only rewound. With reset true the slot_8 movie is
// discarded, or else the entries are hidden, and then the chosen movie is placed and shown again
// unless the object is hidden.
void reset_object_movies(Drawing_Handle drawing, SInt16 object, bool reset)
{
    if (!movie_layer_present() || !drawing || !push_drawing_model(drawing))
        return;
    const diagram_struct *o = object_record(object);
    Handle record = o ? o->movies : nullptr;
    Movie_Attach *a = record_of(record);
    // A record with the run movie bit set is left alone while the play preference flag is off.
    if (a && !((a->value_32 & kRunMovieMode) && !pref_flag_0(current_parts().play))) {
        if (reset && is_movie(a->slot_8)) {
            dispose_movie(a->slot_8);
            reinterpret_cast<Movie_Attach *>(*record)->slot_8 = nullptr;
        } else if (reset && !hidden(o)) {
            each_open_movie(record, [](Handle movie) { set_movie_shown(movie, false); });
        }
        each_open_movie(record, [](Handle movie) { movie_go_to_time(movie, 0); });
        if (reset && !hidden(object_record(object))) {
            place_and_show(object);
            show_object_movie(object, true);
        }
    }
    pop_drawing_model();
}

// Draws the chosen movie's current frame into the current port, at the place and size the live
// movie would have. A movie fitted to its frame needs no clip; one at its own size may stick out.
void draw_object_movie_still(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    if (!o || hidden(o) || svc_view_mode() == kViewEquations)
        return;
    Handle chosen = object_chosen_movie(object);
    if (!chosen)
        return;
    if (fits(o)) {
        const Rect r = movie_frame_rect(object);
        draw_movie_still(chosen, &r);
        return;
    }
    Rect r = movie_box(chosen);
    model_to_window_rect(&r);
    const Point at = object_movie_location(object);
    OffsetRect(&r, SInt16(at.h - r.left), SInt16(at.v - r.top));
    RgnHandle saved = NewRgn(), frame = movie_frame_region(object);
    // If either region could not be made, nothing is drawn rather than drawing unclipped.
    if (saved && frame) {
        GetClip(saved);
        // The intersection goes into frame, so saved stays intact for restoring the port's clip
        // afterwards.
        SectRgn(frame, saved, frame);
        SetClip(frame);
        draw_movie_still(chosen, &r);
        SetClip(saved);
    }
    DisposeRgn(saved);
    DisposeRgn(frame);
}

// --- Runs, clicks and selection ---

void stop_shown_movies()
{
    each_movie_object([](SInt16 object) { stop_movie(object_chosen_movie(object)); });
}

// Reaches every open entry, shown or not, as well as the slot_8 movie, without opening any file.
void rewind_all_movies()
{
    each_movie_object([](SInt16 object) {
        Handle record = object_record_handle(object);
        if (Movie_Attach *a = record_of(record); a && is_movie(a->slot_8))
            movie_go_to_time(a->slot_8, 0);
        each_open_movie(record, [](Handle movie) { movie_go_to_time(movie, 0); });
    });
}

SInt16 movie_object_at_point(Point where)
{
    WindowPtr window = current_drawing_window();
    SInt16 hit = -1;
    each_movie_object([&](SInt16 object) {
        // The first hit in object order wins; later objects are not tested.
        if (hit < 0 && point_in_movie(object_chosen_movie(object), window, where))
            hit = object;
    });
    // A hit clears the selection unless this object is already the only one selected. It does not
    // select the object.
    if (hit >= 0 && single_selection() != hit) {
        clip_diagram_content();
        deselect_all();
        unclip_diagram_content();
    }
    return hit;
}

void movie_object_selected(SInt16 object, bool selected)
{
    // Run movies are not built, so selection never drives the simulated time; nothing else
    // follows the selection.
    (void)object;
    (void)selected;
}

// --- Followed runs ---

namespace {

// Filled when the hooks are installed. A member may be null, so each is tested before its call.
Run_Referrer_Hooks g_other_referrers{}; // the pages' own, called first

// Opens the entries one by one and stops at the first that fails; an empty record answers false.
bool every_entry_has_movie(Handle record)
{
    for (SInt16 i = 0; i < entry_count(record); ++i)
        if (!tab_movie(entry(record, i)))
            return false;
    return entry_count(record) > 0;
}

void follow_runs()
{
    if (g_other_referrers.assign_shown_runs)
        g_other_referrers.assign_shown_runs();
    const bool run_movies_allowed = pref_flag_0(current_parts().play);
    each_movie_object([&](SInt16 object) {
        Handle record = object_record_handle(object);
        Movie_Attach *a = record_of(record);
        if (!entity_index_valid(a->value_0) || (!run_movies_allowed && (a->value_32 & kRunMovieMode)))
            return;
        // Checked before a slot is asked for, so a record with an unplayable entry takes up no run
        // and gets -1 instead.
        const bool all = every_entry_has_movie(record);
        const SInt16 slot = all ? new_run_slot(a->value_0) : SInt16(-1);
        // Opening files and making a slot may move the record, so it is reached through its handle
        // again.
        reinterpret_cast<Movie_Attach *>(*record)->value_2 = slot;
    });
}

void mark_followed_runs()
{
    if (g_other_referrers.mark_shown_runs)
        g_other_referrers.mark_shown_runs();
    each_movie_object([](SInt16 object) {
        const Movie_Attach *a = record_of(object_record_handle(object));
        if (a->value_2 >= 0 && run_slot_used(a->value_0, a->value_2))
            set_run_slot_mark(a->value_0, a->value_2, 1);
    });
}

// A record whose run is gone falls back to -1, and linked_movie_value then uses the entity's own
// statistic.
void drop_lost_runs()
{
    if (g_other_referrers.clear_dropped_runs)
        g_other_referrers.clear_dropped_runs();
    each_movie_object([](SInt16 object) {
        Movie_Attach *a = record_of(object_record_handle(object));
        if (a->value_2 >= 0 && !run_slot_used(a->value_0, a->value_2))
            a->value_2 = -1;
    });
}

// The slots above the freed one move down by one, and the records must follow. When slot 3 is
// freed, a record on 5 goes to 4, one on 3 gets -1 and one on 1 stays.
void followed_slot_freed(SInt16 entity, SInt16 slot)
{
    if (g_other_referrers.slot_freed)
        g_other_referrers.slot_freed(entity, slot);
    each_movie_object([&](SInt16 object) {
        Movie_Attach *a = record_of(object_record_handle(object));
        if (a->value_0 != entity || a->value_2 < 0)
            return;
        if (a->value_2 == slot)
            a->value_2 = -1;
        else if (a->value_2 > slot)
            --a->value_2;
    });
}

// --- The entries installed ---

bool attachment_of(Drawing_Handle drawing, SInt16 object, SInt16 *entity, UInt8 *flags, bool *missing)
{
    // The object is read from the drawing given, without making it current. Each of the out
    // pointers may be null.
    Object_Handle h = drawing_object_handle(drawing, object);
    Handle record = h ? (*h)->movies : nullptr;
    const Movie_Attach *a = record_of(record);
    if (!a)
        return false;
    if (entity)
        *entity = a->value_0;
    if (flags)
        *flags = UInt8(a->value_32 & 0xFF);
    // This test opens every entry's file, so it is made only when the caller asks for it.
    if (missing) {
        *missing = false;
        for (SInt16 i = 0; i < entry_count(record); ++i)
            if (!tab_movie(entry(record, i)) && !movie_codecs_absent()) // not missing: unplayable here
                *missing = true;
    }
    return true;
}

// Any kind other than movie or picture is closed as a sound. The tab's handle itself is not
// disposed.
void close_media(SInt32 kind, Handle tab)
{
    if (!tab || !*tab || GetHandleSize(tab) < Size(sizeof(Media_Tab)))
        return;
    auto *m = reinterpret_cast<Media_Tab *>(*tab);
    if (kind == kMediaMovie)
        close_movie_tab(m);
    else if (kind == kMediaPicture)
        close_picture_tab(m);
    else
        close_sound_tab(m);
}

void stop_tab_movie(Handle tab)
{
    Handle movie = tab_movie(tab);
    stop_movie(movie);
    // The movie loses its controller but stays open, so the tab can show it again without opening
    // the file.
    release_movie(movie);
}

void show_tab_movie(Handle tab, WindowPtr window)
{
    Handle movie = tab_movie(tab);
    if (!movie || !window)
        return;
    const Rect r = window->portRect;
    show_movie_in_window(movie, window, &r, nullptr);
    // Must follow the showing, because start_movie plays only an active movie.
    start_movie(movie);
}

void window_movie_click(WindowPtr window, Point local)
{
    movie_controllers_event(window, local, TickCount(), 0);
}

bool diagram_movie_click(Point where, const EventRecord *event)
{
    WindowPtr window = current_drawing_window();
    if (!window || !event || !movie_layer_present())
        return false;
    // Besides finding the object, this call clears the selection on a hit. A miss still goes to
    // the controllers but answers false, so the click remains free for other use.
    if (movie_object_at_point(where) < 0) {
        movie_controllers_event(window, where, event->when, event->modifiers); // stops the playing ones
        return false;
    }
    return movie_controllers_event(window, where, event->when, event->modifiers);
}

} // namespace

void install_object_movies()
{
    Story_Hooks &hooks = story_hooks();
    hooks.init_movies = init_movies;
    hooks.dispose_movies = shutdown_movies;
    hooks.idle_movie_controllers = idle_movie_controllers;
    hooks.sync_diagram_movies = sync_diagram_movies;
    hooks.draw_movie_controllers = draw_movie_controllers;
    Story_Services &services = story_services();
    // Go by the functions, not the member names: the first stops the shown movies where they are,
    // the second rewinds the open ones.
    services.sync_movies_to_values = stop_shown_movies;
    services.stop_all_movies = rewind_all_movies;
    services.movie_playing = any_movie_playing;
    services.movie_attachment = attachment_of;
    Presentation_Support_Hooks &support = presentation_support_hooks();
    support.stop_movie = stop_tab_movie;
    support.show_movie_in_window = show_tab_movie;
    support.movie_controllers_event = window_movie_click;
    Frame_Seams &seams = frame_seams();
    seams.dispose_movie_record = dispose_object_movie_record;
    seams.sync_movie_to_value = draw_object_movie_still;
    seams.movie_record_box = object_movies_bounds;
    editing_seams().movie_selected = movie_object_selected;
    editing_seams().movie_click = diagram_movie_click;
    interface_stream_services().close_media = close_media;
    interface_stream_services().check_object_movie_files = check_object_movie_files;
    tool_seams().hide_movies = [] { sync_diagram_movies(false); };
    const Run_Referrer_Hooks &current = run_referrer_hooks();
    // A second installation must not save these functions as the others' hooks, or follow_runs
    // would call itself without end.
    if (current.assign_shown_runs != follow_runs) {
        g_other_referrers = current;
        // Starting from a copy keeps the earlier hooks for any member not replaced here.
        Run_Referrer_Hooks mine = current;
        mine.assign_shown_runs = follow_runs;
        mine.mark_shown_runs = mark_followed_runs;
        mine.clear_dropped_runs = drop_lost_runs;
        mine.slot_freed = followed_slot_freed;
        set_run_referrer_hooks(mine);
    }
}
