/*
 * Forwards media calls through one table of function pointers, so callers need no link to the code
 * that does the work. Each wrapper tests its pointer, and the tab or world where it takes one,
 * before calling; ports, windows, rectangles and kinds go through unchecked.
 */
#include "interface/posters/poster_media.h"

namespace {

// Static storage starts every pointer at null, so calls made before the table is filled already
// take the neutral path.
Poster_Media_Hooks g_hooks;

} // namespace

// Hands out the table itself, not a copy: an entry assigned through the reference takes effect
// from the next call.
Poster_Media_Hooks &poster_media_hooks() { return g_hooks; }
void reset_poster_media_hooks() { g_hooks = Poster_Media_Hooks{}; }

bool media_play_sound_tab(Handle sound_tab) { return g_hooks.play_sound_tab && sound_tab && g_hooks.play_sound_tab(sound_tab); }
void media_stop_sound()
{
    if (g_hooks.stop_sound)
        g_hooks.stop_sound();
}
bool media_sound_playing() { return g_hooks.sound_playing && g_hooks.sound_playing(); }
bool media_choose_sound_tab(Media_Tab *tab) { return g_hooks.choose_sound_tab && tab && g_hooks.choose_sound_tab(tab); }
Rect media_picture_bounds(Handle tab) { return g_hooks.picture_bounds && tab ? g_hooks.picture_bounds(tab) : Rect{}; }
void media_draw_picture(Handle tab, GrafPtr port, const Rect *rect)
{
    if (g_hooks.draw_picture && tab)
        g_hooks.draw_picture(tab, port, rect);
}
// The null answered here can go straight to media_copy_offscreen, which skips a null world.
GWorldPtr media_picture_offscreen(Handle tab, GrafPtr port, const Rect *rect)
{
    return g_hooks.picture_offscreen && tab ? g_hooks.picture_offscreen(tab, port, rect) : nullptr;
}
void media_copy_offscreen(GWorldPtr world, GrafPtr port, const Rect *rect)
{
    if (g_hooks.copy_offscreen && world)
        g_hooks.copy_offscreen(world, port, rect);
}
bool media_movie_loaded(Handle tab) { return g_hooks.movie_loaded && tab && g_hooks.movie_loaded(tab); }
Rect media_movie_box(Handle tab) { return g_hooks.movie_box && tab ? g_hooks.movie_box(tab) : Rect{}; }
void media_show_movie(Handle tab, WindowPtr window, const Rect *rect)
{
    if (g_hooks.show_movie && tab)
        g_hooks.show_movie(tab, window, rect);
}
bool media_movie_playing(Handle tab) { return g_hooks.movie_playing && tab && g_hooks.movie_playing(tab); }
void media_release_movie(Handle tab)
{
    if (g_hooks.release_movie && tab)
        g_hooks.release_movie(tab);
}
void media_closing_effect(WindowPtr window, const Rect *rect)
{
    if (g_hooks.closing_effect)
        g_hooks.closing_effect(window, rect);
}

// False can also mean an empty entry or a null tab, not just that no file was chosen.
bool media_choose_file(Handle tab, SInt32 kind) { return g_hooks.choose_media_file && tab && g_hooks.choose_media_file(tab, kind); }
void media_remove_file(Handle tab, SInt32 kind)
{
    if (g_hooks.remove_media_file && tab)
        g_hooks.remove_media_file(tab, kind);
}
