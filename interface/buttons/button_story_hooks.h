// What buttons ask of the storytelling layer above them: a story told from its first step, the
// trace of a variable's causes or of its feedback loops, the clicks of a press and a button's own
// sound. The storytelling layer fills the table when it starts; until then an entry is null and
// its call does nothing.
#pragma once

#include "toolbox/types.h"

struct Button_Story_Hooks {
    void (*start_story)(Handle story, Handle place); // its first step shown, the menus withheld
    void (*start_trace)(SInt16 entity);
    void (*start_loop_trace)(SInt16 entity, bool keep_loops);
    void (*play_builtin_sound)(SInt16 number);
    void (*stop_wave_sound)();
    void (*toggle_sound_tab)(Handle sound_tab); // stopped when it plays, else played
};
Button_Story_Hooks &button_story_hooks();
void reset_button_story_hooks();

// The calls through the table.
void story_start_story(Handle story, Handle place);
void story_start_trace(SInt16 entity);
void story_start_loop_trace(SInt16 entity, bool keep_loops);
void story_play_builtin_sound(SInt16 number);
void story_stop_wave_sound();
void story_toggle_sound_tab(Handle sound_tab);
