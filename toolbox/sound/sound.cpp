/*
 * Sends sounds to an SDL audio device or to a list of recorded events, as choose_output decides.
 * The voice queues all its samples at once on a device of its own and returns, so its end shows
 * only in the queue running empty; a clip opens its device the same way but waits for the queue to
 * drain. In capture no device is opened, and the voice's state follows from the tick count at its
 * start and its length in ticks. Starting a voice goes through the stop first, so that at most one
 * is held.
 */
#include "toolbox/sound/sound.h"

#include "toolbox/time.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace {

enum class Output { undecided, device, capture };

Output g_output = Output::undecided;
bool g_forced_capture = false;
bool g_audio_started = false;

// The voice on the device: its own device, closed on stop.
SDL_AudioDeviceID g_voice = 0;
// The voice in the capture sink: open from its play to the next stop, sounding for its length.
bool g_capture_playing = false;
UInt32 g_capture_start = 0, g_capture_ticks = 0;

std::vector<Sound_Capture_Event> g_events;

Output choose_output()
{
    // The forced sink wins without touching g_output, so a device chosen earlier is used again
    // once the force is lifted.
    if (g_forced_capture)
        return Output::capture;
    if (g_output != Output::undecided)
        return g_output;
    const char *headless = std::getenv("QUOREL_HEADLESS");
    if (headless && std::strcmp(headless, "1") == 0) {
        g_output = Output::capture;
    } else if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        g_audio_started = true;
        // The subsystem stays started even when no device is counted; g_audio_started, not the
        // output, tells shut_down_sound what to quit.
        g_output = SDL_GetNumAudioDevices(0) > 0 ? Output::device : Output::capture;
    } else {
        g_output = Output::capture;
    }
    return g_output;
}

SDL_AudioDeviceID open_device(const Wave_Sound &sound)
{
    SDL_AudioSpec want{};
    want.freq = sound.rate;
    want.format = sound.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = UInt8(sound.channels);
    want.samples = 2048;
    want.callback = nullptr; // samples are queued
    SDL_AudioSpec have{};
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0); // SDL converts
    if (device == 0)
        return 0;
    if (SDL_QueueAudio(device, sound.samples.data(), UInt32(sound.samples.size())) != 0) {
        SDL_CloseAudioDevice(device);
        return 0;
    }
    // SDL opens a device paused, so playback starts here, with the samples already queued.
    SDL_PauseAudioDevice(device, 0);
    return device;
}

bool playable(const Wave_Sound &sound)
{
    return (sound.bits == 8 || sound.bits == 16) && (sound.channels == 1 || sound.channels == 2) && sound.rate > 0;
}

} // namespace

bool sound_voice_play(const Wave_Sound &sound, const std::string &label)
{
    // Stopped before the check, so that an unplayable sound still silences the earlier one.
    sound_voice_stop();
    if (!playable(sound))
        return false;
    if (choose_output() == Output::capture) {
        g_events.push_back({Sound_Capture_Event::voice_play, label, wave_ticks(sound)});
        g_capture_playing = true;
        g_capture_start = TickCount();
        g_capture_ticks = wave_ticks(sound);
        return true;
    }
    g_voice = open_device(sound);
    return g_voice != 0;
}

void sound_voice_stop()
{
    // The flag outlasts the sound's length, so a stop is recorded even for a voice that has
    // already run out by the clock.
    if (g_capture_playing) {
        g_events.push_back({Sound_Capture_Event::voice_stop, std::string(), 0});
        g_capture_playing = false;
    }
    if (g_voice) {
        SDL_CloseAudioDevice(g_voice);
        g_voice = 0;
    }
}

bool sound_voice_playing()
{
    // The unsigned difference survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 it gives
    // 32.
    if (g_capture_playing)
        return UInt32(TickCount() - g_capture_start) < g_capture_ticks;
    return g_voice && SDL_GetQueuedAudioSize(g_voice) > 0;
}

bool sound_play_clip(const Wave_Sound &sound, const std::string &label)
{
    if (!playable(sound))
        return false;
    if (choose_output() == Output::capture) {
        g_events.push_back({Sound_Capture_Event::clip, label, wave_ticks(sound)});
        if (test_clock_active())
            advance_test_ticks(wave_ticks(sound));
        return true;
    }
    SDL_AudioDeviceID device = open_device(sound);
    if (!device)
        return false;
    // Played to the end: the queue drains, then the device's own buffer (one period) is let out.
    while (SDL_GetQueuedAudioSize(device) > 0)
        SDL_Delay(5);
    // At 22050 frames a second the period lasts 92 ms, so this waits 102 ms.
    SDL_Delay(UInt32(2048 * 1000 / sound.rate) + 10);
    SDL_CloseAudioDevice(device);
    return true;
}

bool sound_capture_active() { return choose_output() == Output::capture; }

void use_sound_capture(bool on)
{
    sound_voice_stop();
    g_forced_capture = on;
    // With SDL audio started, a capture choice stays until shut_down_sound.
    if (!on && g_output == Output::capture && !g_audio_started)
        g_output = Output::undecided;
}

void shut_down_sound()
{
    sound_voice_stop();
    if (g_audio_started) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_audio_started = false;
    }
    g_output = Output::undecided;
}

const std::vector<Sound_Capture_Event> &sound_capture_events() { return g_events; }
void clear_sound_capture() { g_events.clear(); }
