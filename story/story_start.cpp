#include "story/story_start.h"

#include "interface/buttons/button_story_hooks.h"
#include "interface/posters/poster_media.h"
#include "store/interface/media_records.h"
#include "story/media/media_start.h"
#include "story/media/media_tabs.h"
#include "story/media/pictures.h"
#include "story/media/sounds.h"
#include "story/play/play_tables.h"
#include "toolbox/memory.h"

#include <algorithm>

namespace {

// The media part of a tab handle, locked while a picture routine works on it.
struct Locked_Tab {
    Handle tab;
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
    Media_Tab *media() const { return tab ? reinterpret_cast<Media_Tab *>(*tab) : nullptr; }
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
        std::copy(t.media()->location.name, t.media()->location.name + t.media()->location.name[0] + 1, path);
        return play_wave_file(path);
    };
    media.stop_sound = stop_wave_sound;
    media.sound_playing = wave_sound_is_playing;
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
}

} // namespace

void start_story()
{
    start_media();
    install_play_runtime();
    install_poster_media();
    // The sounds of buttons: the clicks of a press, and a button's own sound played or stopped.
    Button_Story_Hooks &hooks = button_story_hooks();
    hooks.play_builtin_sound = play_builtin_sound;
    hooks.stop_wave_sound = stop_wave_sound;
    hooks.toggle_sound_tab = [](Handle tab) {
        if (!tab || !*tab || GetHandleSize(tab) < Size(sizeof(Media_Tab)))
            return;
        if (sound_tab_is_playing(tab)) {
            stop_wave_sound();
            return;
        }
        Str255 path;
        const Media_Tab *m = reinterpret_cast<const Media_Tab *>(*tab);
        std::copy(m->location.name, m->location.name + m->location.name[0] + 1, path);
        if (path[0] > 0)
            play_wave_file(path);
    };
}
