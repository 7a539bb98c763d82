#include "story/story_start.h"

#include "interface/buttons/button_story_hooks.h"
#include "store/interface/media_records.h"
#include "story/media/media_start.h"
#include "story/media/sounds.h"
#include "story/play/play_tables.h"
#include "toolbox/memory.h"

#include <algorithm>

void start_story()
{
    start_media();
    install_play_runtime();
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
