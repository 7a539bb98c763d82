// What buttons ask of the storytelling layer above them: a story told from its first step, the
// trace of a variable's causes or of its feedback loops, the clicks of a press and a button's own
// sound; and, for the button action dialog, the trace and story dialogs. The storytelling layer fills the table when it starts; until then an entry is null and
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
    void (*trace_dialog)(SInt16 button_object);
    bool (*button_has_traces)(SInt16 button_object);
    // True after OK or Cancel; false after "Pick from Diagram" (the story stays composed).
    bool (*story_dialog)(SInt16 button_object);
    // Picking into the composed story begins: where it began is kept, the four menus withheld.
    void (*begin_story_picking)();
    // A button's story (a List of pages) copied whole, its current page kept; and one freed with
    // its pages, steps and notes.
    Handle (*copy_story)(Handle story);
    void (*dispose_story)(Handle story);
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
void story_trace_dialog(SInt16 button_object);
bool story_button_has_traces(SInt16 button_object);
bool story_story_dialog(SInt16 button_object); // true (nothing to pick) while the entry is empty
void story_begin_story_picking();
Handle story_copy_story(Handle story); // null while the entry is empty
bool story_dispose_story(Handle story); // false (nothing freed) while the entry is empty
