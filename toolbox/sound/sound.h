// Sound output: one asynchronous voice that plays a sound in the background while the event
// loop runs (a new sound replaces the one playing), and clips played to their end before the
// call returns. Sounds go to the computer's speakers through SDL2 audio; where no audio device
// exists, or when QUOREL_HEADLESS is set, or when a test asks for it, they go to the capture
// sink instead, which plays nothing, records what was asked, and keeps each sound "playing" for
// its length on the tick clock (so that tests drive it with the test clock).
#pragma once

#include "toolbox/sound/wave.h"

#include <string>
#include <vector>

// --- The voice ---
// Starts the sound (a copy is kept while it plays), stopping the one playing first; false when the
// output refused it (then nothing plays). label names the sound for the capture record.
bool sound_voice_play(const Wave_Sound &sound, const std::string &label);
void sound_voice_stop();
bool sound_voice_playing();

// --- Clips ---
// Plays the sound to its end and returns then (at once in the capture sink, which advances the
// test clock by the sound's length when the test clock runs); false when the output refused it.
bool sound_play_clip(const Wave_Sound &sound, const std::string &label);

// --- The output in use ---
// True while sounds go to the capture sink. The choice is made at the first sound: the sink when
// QUOREL_HEADLESS=1 or SDL2 finds no audio device.
bool sound_capture_active();
// Tests: true sends every later sound to the capture sink (stopping the voice), false lets the
// next sound choose again.
void use_sound_capture(bool on);
// Closes the audio device (program end); the next sound opens it again.
void shut_down_sound();

// What the capture sink was asked, oldest first.
struct Sound_Capture_Event {
    enum Kind { voice_play, voice_stop, clip } kind;
    std::string label;
    UInt32 ticks; // the sound's length (0 for a stop)
};
const std::vector<Sound_Capture_Event> &sound_capture_events();
void clear_sound_capture();
