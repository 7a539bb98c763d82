/*
 * Connects the sound, picture, movie and story routines to the hook tables through which poster
 * and button code calls them. start_story runs the starters of the media, loops, play and stories
 * parts and fills both tables, the poster one through install_poster_media. The hooks keep no
 * state of their own: each works from the tab or story handle it is given. Sound and picture hooks
 * mostly reach the tab's record through Locked_Tab, while the movie playback hooks pass the handle
 * itself to tab_movie.
 */
#include "story/story_start.h"

#include "interface/buttons/button_story_hooks.h"
#include "interface/effects/visual_effects.h"
#include "interface/posters/poster_media.h"
#include "store/interface/media_records.h"
#include "story/loops/loops_start.h"
#include "story/media/media_start.h"
#include "story/media/media_tabs.h"
#include "story/media/movies.h"
#include "story/media/pictures.h"
#include "story/media/sounds.h"
#include "story/play/play_tables.h"
#include "story/stories/stories_start.h"
#include "story/stories/story_records.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/port.h"

#include <algorithm>

namespace {

// The media part of a tab handle, locked while a picture routine works on it.
struct Locked_Tab {
    Handle tab;
    // Accepts a handle only if it is non-null, not emptied and large enough for a Media_Tab;
    // otherwise tab stays null, nothing is locked and media() answers null.
    explicit Locked_Tab(Handle h) : tab(h && *h && GetHandleSize(h) >= Size(sizeof(Media_Tab)) ? h : nullptr)
    {
        if (tab)
            HLock(tab);
    }
    ~Locked_Tab()
    {
        if (tab)
            HUnlock(tab);
    }
    // The pointer holds only as long as this object lives, because the block may move once it is
    // unlocked.
    Media_Tab *media() const { return tab ? reinterpret_cast<Media_Tab *>(*tab) : nullptr; }
    // A copy would unlock the block at its own end while the first holder still used the pointer.
    Locked_Tab(const Locked_Tab &) = delete;
    Locked_Tab &operator=(const Locked_Tab &) = delete;
};

// The sounds and pictures of poster tabs and start-up pages.
void install_poster_media()
{
    Poster_Media_Hooks &media = poster_media_hooks();
    media.play_sound_tab = [](Handle tab) {
        Locked_Tab t(tab);
        if (!t.media() || t.media()->location.name[0] == 0)
            return false;
        Str255 path;
        // The name is a Pascal string with its length in byte 0, so length plus one bytes are
        // copied: a name of 5 characters takes 6. An empty name was already answered with false.
        std::copy(t.media()->location.name, t.media()->location.name + t.media()->location.name[0] + 1, path);
        return play_wave_file(path);
    };
    media.stop_sound = stop_wave_sound;
    media.sound_playing = wave_sound_is_playing;
    media.choose_sound_tab = choose_sound_tab_file;
    media.picture_bounds = tab_picture_frame;
    media.draw_picture = [](Handle tab, GrafPtr port, const Rect *rect) {
        Locked_Tab t(tab);
        draw_tab_picture(t.media(), port, rect);
    };
    media.picture_offscreen = [](Handle tab, GrafPtr port, const Rect *rect) {
        Locked_Tab t(tab);
        return tab_picture_offscreen(t.media(), port, rect);
    };
    media.copy_offscreen = [](GWorldPtr world, GrafPtr port, const Rect *rect) {
        copy_offscreen_to_port(world, port, rect, 0, nullptr, nullptr);
    };
    // Movies: the tab's movie, opened on first use; shown centred in the rectangle.
    media.movie_loaded = [](Handle tab) { return tab_movie(tab) != nullptr; };
    media.movie_box = [](Handle tab) {
        Handle movie = tab_movie(tab);
        // A tab without a movie gives an empty rectangle.
        return movie ? movie_box(movie) : Rect{};
    };
    media.show_movie = [](Handle tab, WindowPtr window, const Rect *rect) {
        if (Handle movie = tab_movie(tab)) {
            show_movie_in_window(movie, window, rect, rect);
            start_movie(movie);
        }
    };
    media.movie_playing = [](Handle tab) {
        Handle movie = tab_movie(tab);
        return movie && movie_is_playing(movie);
    };
    media.release_movie = [](Handle tab) {
        if (Handle movie = tab_movie(tab)) {
            // The movie is stopped before its release, so it is not still playing when it goes.
            stop_movie(movie);
            release_movie(movie);
        }
    };
    media.choose_media_file = [](Handle tab, SInt32 kind) {
        Locked_Tab t(tab);
        Media_Tab *m = t.media();
        if (!m)
            return false;
        // Here a kind other than sound or picture means a movie, whereas remove_media_file treats
        // a kind other than movie or picture as a sound.
        if (kind == kMediaSound)
            return choose_sound_tab_file(m);
        if (kind == kMediaPicture)
            return choose_picture_tab_file(m);
        return choose_movie_tab_file(m);
    };
    media.remove_media_file = [](Handle tab, SInt32 kind) {
        Locked_Tab t(tab);
        Media_Tab *m = t.media();
        // The file is closed before the record is cleared, since clearing first would wipe what
        // the close routine works from.
        if (kind == kMediaMovie)
            close_movie_tab(m);
        else if (kind == kMediaPicture)
            close_picture_tab(m);
        else
            close_sound_tab(m);
        clear_media_tab(m);
    };
    // The show closes to black from the outside in (effect 14) in the window's own port.
    media.closing_effect = [](WindowPtr window, const Rect *rect) {
        // The effect gets no window argument and draws in the current port, so the window's port
        // is set first; the keeper is declared before that to hold the caller's port.
        Port_Keeper keep;
        SetPort(window);
        show_visual_effect(14, nullptr, rect);
    };
}

} // namespace

void start_story()
{
    start_media();
    start_loops();
    install_play_runtime();
    install_poster_media();
    install_stories();
    // The sounds of buttons: the clicks of a press, and a button's own sound played or stopped.
    Button_Story_Hooks &hooks = button_story_hooks();
    hooks.play_builtin_sound = play_builtin_sound;
    hooks.stop_wave_sound = stop_wave_sound;
    hooks.toggle_sound_tab = [](Handle tab) {
        if (!tab || !*tab || GetHandleSize(tab) < Size(sizeof(Media_Tab)))
            return;
        // A second press on a playing sound just stops it and does not start it again.
        if (sound_tab_is_playing(tab)) {
            stop_wave_sound();
            return;
        }
        Str255 path;
        const Media_Tab *m = reinterpret_cast<const Media_Tab *>(*tab);
        // The path is copied to the stack before playing, so the unlocked tab is no longer needed
        // once play_wave_file runs.
        std::copy(m->location.name, m->location.name + m->location.name[0] + 1, path);
        if (path[0] > 0)
            play_wave_file(path);
    };
    // The button action dialog keeps a copy of a button's story so that its Cancel can give the
    // story back as it was.
    hooks.copy_story = [](Handle story) {
        auto source = reinterpret_cast<List_Handle>(story);
        List_Handle copy = duplicate_story(source);
        // A copy with a different count is incomplete: if only four of five entries came over, it
        // is disposed and null is returned, so the dialog never holds a shortened story as its
        // backup.
        if (copy && list_cursor_count(copy) != list_cursor_count(source)) {
            dispose_story_list(copy);
            return Handle(nullptr);
        }
        if (copy)
            list_cursor_go_to(copy, list_cursor_index(source));
        return Handle(copy);
    };
    // The counterpart of copy_story: it frees the list behind the plain handle that the button
    // code holds.
    hooks.dispose_story = [](Handle story) { dispose_story_list(reinterpret_cast<List_Handle>(story)); };
}
