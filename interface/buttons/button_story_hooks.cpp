/*
 * Keeps one table of function pointers and wraps each entry in a call that first tests it for
 * null, so buttons can call before the table is filled. The table is filled through the reference
 * that button_story_hooks returns. Wrappers with a result must choose an answer for an empty
 * entry, and that answer is not the same in all of them.
 */
#include "interface/buttons/button_story_hooks.h"

namespace {

Button_Story_Hooks g_hooks{};

} // namespace

Button_Story_Hooks &button_story_hooks() { return g_hooks; }

void reset_button_story_hooks() { g_hooks = Button_Story_Hooks{}; }

void story_start_story(Handle story, Handle place)
{
    if (g_hooks.start_story)
        g_hooks.start_story(story, place);
}

void story_start_trace(SInt16 entity)
{
    if (g_hooks.start_trace)
        g_hooks.start_trace(entity);
}

void story_start_loop_trace(SInt16 entity, bool keep_loops)
{
    if (g_hooks.start_loop_trace)
        g_hooks.start_loop_trace(entity, keep_loops);
}

void story_play_builtin_sound(SInt16 number)
{
    if (g_hooks.play_builtin_sound)
        g_hooks.play_builtin_sound(number);
}

void story_stop_wave_sound()
{
    if (g_hooks.stop_wave_sound)
        g_hooks.stop_wave_sound();
}

void story_toggle_sound_tab(Handle sound_tab)
{
    if (g_hooks.toggle_sound_tab)
        g_hooks.toggle_sound_tab(sound_tab);
}

void story_trace_dialog(SInt16 button_object)
{
    if (g_hooks.trace_dialog)
        g_hooks.trace_dialog(button_object);
}

bool story_button_has_traces(SInt16 button_object)
{
    return g_hooks.button_has_traces && g_hooks.button_has_traces(button_object);
}

bool story_story_dialog(SInt16 button_object)
{
    return !g_hooks.story_dialog || g_hooks.story_dialog(button_object);
}

void story_begin_story_picking()
{
    if (g_hooks.begin_story_picking)
        g_hooks.begin_story_picking();
}

Handle story_copy_story(Handle story)
{
    // A null story is never passed on, so it gives null just as an empty entry does.
    return story && g_hooks.copy_story ? g_hooks.copy_story(story) : nullptr;
}

bool story_dispose_story(Handle story)
{
    if (!g_hooks.dispose_story)
        return false;
    // The story is passed on as given, null included; the true below says only that the entry was
    // called.
    g_hooks.dispose_story(story);
    return true;
}
