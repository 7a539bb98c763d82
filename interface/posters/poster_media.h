// What posters and the start-up show ask of the media layer above them: the sounds, pictures and
// movies of tabs and pages, the choice of a sound file, and the closing effect of the show. The
// storytelling layer fills the table when it starts; an empty entry does nothing and answers the
// neutral value, so a movie tab without a movie layer counts as a tab whose movie is not loaded.
#pragma once

#include "store/interface/media_records.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/gworld.h"
#include "toolbox/windows/windows.h"

struct Poster_Media_Hooks {
    // Sounds: a Sound_Tab (or any media tab naming a wave file) played in the background.
    bool (*play_sound_tab)(Handle sound_tab);
    void (*stop_sound)();
    bool (*sound_playing)();
    // The Open dialog for a sound file; on success the tab names the chosen file.
    bool (*choose_sound_tab)(Media_Tab *tab);
    // Pictures of a media tab (a Picture_Tab, or a poster tab of kind picture).
    Rect (*picture_bounds)(Handle tab);
    void (*draw_picture)(Handle tab, GrafPtr port, const Rect *rect);
    GWorldPtr (*picture_offscreen)(Handle tab, GrafPtr port, const Rect *rect);
    void (*copy_offscreen)(GWorldPtr world, GrafPtr port, const Rect *rect); // and disposes of it
    // Movies of a media tab (a Movie_Tab, or a poster tab of kind movie).
    bool (*movie_loaded)(Handle tab);
    Rect (*movie_box)(Handle tab);
    void (*show_movie)(Handle tab, WindowPtr window, const Rect *rect); // placed and started
    bool (*movie_playing)(Handle tab);
    void (*release_movie)(Handle tab); // stopped and taken out of its window
    // The show's closing effect over the window's rectangle, to black from the outside in.
    void (*closing_effect)(WindowPtr window, const Rect *rect);
    // The editors' file buttons on a media tab head (kMediaSound, kMediaMovie or kMediaPicture):
    // the Open dialog for a file of the kind, true when one was chosen; and the file removed,
    // what was opened of it closed and the tab cleared.
    bool (*choose_media_file)(Handle tab, SInt32 kind);
    void (*remove_media_file)(Handle tab, SInt32 kind);
};
Poster_Media_Hooks &poster_media_hooks();
void reset_poster_media_hooks();

// The calls through the table.
bool media_play_sound_tab(Handle sound_tab);
void media_stop_sound();
bool media_sound_playing();
bool media_choose_sound_tab(Media_Tab *tab);
Rect media_picture_bounds(Handle tab); // empty
void media_draw_picture(Handle tab, GrafPtr port, const Rect *rect);
GWorldPtr media_picture_offscreen(Handle tab, GrafPtr port, const Rect *rect);
void media_copy_offscreen(GWorldPtr world, GrafPtr port, const Rect *rect);
bool media_movie_loaded(Handle tab);
Rect media_movie_box(Handle tab); // empty
void media_show_movie(Handle tab, WindowPtr window, const Rect *rect);
bool media_movie_playing(Handle tab);
void media_release_movie(Handle tab);
void media_closing_effect(WindowPtr window, const Rect *rect);
bool media_choose_file(Handle tab, SInt32 kind); // false: none chosen
void media_remove_file(Handle tab, SInt32 kind);
