// Sounds of the interface layer: the built-in clicks and zap, played whole before the call
// returns, and the wave files that buttons, pages, story notes, poster tabs and flash indicators
// name, played one at a time in the background (a new one stops the old). Also the choice of a
// sound file for a tab and the check that a named file is a sound we can play. Recording is not
// offered.
#pragma once

#include "store/interface/media_records.h"
enum class Media_Problem; // what is wrong with a media file: story/media/media_strings.h
#include "toolbox/types.h"

// Built-in sounds: 1 "CLICK_DOWN", 2 "CLICK_UP", 3 "CLICK_DOWN2", 4 "CLICK_UP2", 5 "ZAP".
enum : SInt16 { kClickDownSound = 1, kClickUpSound = 2, kClickDown2Sound = 3, kClickUp2Sound = 4, kZapSound = 5 };

// Plays the program's sound resource of that number to its end; any other number, or a sound
// missing from the resource file, plays nothing.
void play_builtin_sound(SInt16 number);

// --- The wave voice ---
// Plays the WAV file at path (a Mac Roman counted string, the full path), stopping the one before,
// and returns after a 500 ms wait while it plays on. A file that cannot be read or is no sound
// we can play gives a message naming it (once for each file while the program runs) and no
// sound. False when nothing plays.
bool play_wave_file(ConstStringPtr path);
void stop_wave_sound();
bool wave_sound_is_playing();
bool sound_tab_is_playing(Handle tab); // false for a null tab, else wave_sound_is_playing

// --- Sound files ---
// The standard Open dialog for a WAV file; on success the location names its full path and the
// file has been checked to be a sound; a cancel clears it. True when a sound was chosen.
bool choose_sound_file(File_Location *spec);
// True when the location names a regular file that reads as a sound we can play; otherwise the
// problem, when asked for, says what is wrong with it.
bool open_sound_file(const File_Location *spec, Media_Problem *problem = nullptr);
// Tabs: a new chosen file replaces the tab's; recording answers that sound input is unavailable.
bool choose_sound_tab_file(Media_Tab *tab);
bool record_sound_tab(Media_Tab *tab, bool compress);

// The sound module's start: nothing is recorded, so sound input stays unavailable.
void init_sounds();
// The engine's numbered sound (the SOUND built-in function): a built-in sound.
void play_numbered_sound(short number);
