/*
 * Plays the numbered sounds kept as resources and the wave files of media tabs, and lets the user
 * choose such a file. Numbered sounds go out through sound_play_clip; files use the voice that
 * stop_wave_sound silences and wave_sound_is_playing asks about. A chosen file must pass
 * open_sound_file before a tab takes it. The set g_reported is shared state that limits alerts to
 * one for each file until init_sounds empties it.
 */
#include "story/media/sounds.h"

#include "shell/program/shell_utilities.h"
#include "store/services/shell_services.h"
#include "story/media/media_strings.h"
#include "toolbox/events/events.h"
#include "toolbox/files/files.h"
#include "toolbox/resources.h"
#include "toolbox/sound/sound.h"
#include "toolbox/stdfile/stdfile.h"

#include <cstring>
#include <set>
#include <string>

namespace {

// Numbers 1 to 11; a resource file without one of them plays nothing for it.
constexpr const char *kBuiltinNames[] = {"CLICK_DOWN", "CLICK_UP",       "CLICK_DOWN2", "CLICK_UP2",
                                         "ZAP",        "TOO_COLD",       "MORE_HOT_WATER", "EXCELLENT",
                                         "TURN_IT_DOWN", "STILL_TOO_HOT", "SCALDING"};
constexpr ResType kWaveType = FOUR_CC('W', 'A', 'V', 'E');
constexpr UInt32 kPlayWaitMs = 500;

std::set<std::string> g_reported; // files whose failure the user has been told about

std::string mac_path(ConstStringPtr path) { return std::string(reinterpret_cast<const char *>(path + 1), path[0]); }

// The UTF-8 path of a Mac Roman one; empty when it cannot be one.
std::string utf8_path(const std::string &mac)
{
    Str255 name;
    // A Pascal string keeps its length in one byte, so a path over 255 bytes cannot be passed on.
    if (mac.empty() || mac.size() > 255)
        return std::string();
    name[0] = UInt8(mac.size());
    std::memcpy(name + 1, mac.data(), mac.size());
    std::string path;
    return full_path(0, 0, name, &path) == noErr ? path : std::string();
}

void report_bad_sound(const std::string &mac)
{
    // insert tells whether the path was new, so the test and the remembering are one step and a
    // repeated failure brings no second alert.
    if (!g_reported.insert(mac).second)
        return;
    show_message_alert(kStopAlert, media_message(kMissingSoundText, mac).c_str());
}

} // namespace

void play_builtin_sound(SInt16 number)
{
    if (number < 1 || number > SInt16(std::size(kBuiltinNames)))
        return;
    Str255 name;
    const char *text = kBuiltinNames[number - 1];
    name[0] = UInt8(std::strlen(text));
    std::memcpy(name + 1, text, name[0]);
    Handle resource = GetNamedResource(kWaveType, name);
    if (!resource || !*resource)
        return;
    Wave_Sound sound;
    if (parse_wave(reinterpret_cast<const UInt8 *>(*resource), size_t(GetHandleSize(resource)), &sound) == wave_ok)
        sound_play_clip(sound, text);
    ReleaseResource(resource);
}

bool play_wave_file(ConstStringPtr path)
{
    // This runs before the path is checked, so even a null or empty path silences the file that
    // was playing.
    stop_wave_sound();
    if (!path || path[0] == 0)
        return false;
    const std::string mac = mac_path(path);
    Wave_Sound sound;
    const std::string file = utf8_path(mac);
    if (file.empty() || read_wave_file(file, &sound) != wave_ok || !sound_voice_play(sound, file)) {
        // The warning beep, and once for each file a word why: a file that went after the document
        // was read would otherwise fail with no word.
        SysBeep(30);
        report_bad_sound(mac);
        return false;
    }
    // The sound has started by now; the call holds the caller for half a second, not for the
    // sound's length.
    wait_milliseconds(kPlayWaitMs);
    return true;
}

void stop_wave_sound() { sound_voice_stop(); }
bool wave_sound_is_playing() { return sound_voice_playing(); }
// The answer is about the one voice, whichever file it plays; tab is only tested for null.
bool sound_tab_is_playing(Handle tab) { return tab && wave_sound_is_playing(); }

bool open_sound_file(const File_Location *spec, Media_Problem *problem)
{
    Media_Problem ignored = Media_Problem::none;
    Media_Problem &why = problem ? *problem : ignored;
    why = Media_Problem::missing;
    if (!spec || spec->name[0] == 0)
        return false;
    std::string path;
    if (full_path(spec->volume, spec->directory, spec->name, &path) != noErr)
        return false;
    // The file is really read and decoded as the test, and the sound is then dropped; playing
    // reads it again.
    Wave_Sound sound;
    switch (read_wave_file(path, &sound)) {
    case wave_ok: why = Media_Problem::none; return true;
    case wave_no_file: why = Media_Problem::missing; break;
    case wave_not_a_file: why = Media_Problem::not_a_file; break;
    case wave_too_large: why = Media_Problem::too_large; break;
    case wave_not_riff:
    case wave_unsupported: why = Media_Problem::other_kind; break;
    case wave_truncated:
    case wave_no_format: why = Media_Problem::damaged; break;
    }
    return false;
}

// spec is emptied first, so a cancelled dialog leaves no name in it. It is filled before the file
// is tested, though, so its contents count only when the result is true.
bool choose_sound_file(File_Location *spec)
{
    *spec = File_Location{};
    Str255 prompt;
    GetIndString(prompt, kFilePromptList, kSoundFilePrompt);
    const OSType types[1] = {FOUR_CC('w', 'A', 'V', 'E')};
    SFReply reply{};
    SFGetFile(Point{50, 50}, prompt, nullptr, 1, types, nullptr, &reply);
    if (!reply.good)
        return false;
    std::string path;
    if (full_path(reply.vRefNum, reply.parID, reply.fName, &path) != noErr)
        return false;
    FSSpec file{};
    if (path_to_fsspec(path, &file) != noErr)
        return false;
    // The location holds the file's full path, as documents store it.
    Str255 full;
    if (!full_mac_path(path, full))
        return false;
    spec->volume = file.vRefNum;
    spec->directory = 0;
    std::memcpy(spec->name, full, size_t(full[0]) + 1);
    Media_Problem why = Media_Problem::none;
    if (!open_sound_file(spec, &why)) {
        show_message_alert(kStopAlert, media_problem_message(kMediaSound, why, mac_path(full)).c_str());
        return false;
    }
    return true;
}

bool choose_sound_tab_file(Media_Tab *tab)
{
    if (!tab)
        return false;
    // A local location takes the choice, so cancelling or picking an unusable file leaves the tab
    // as it was. The old alias goes only after success, because it belongs to the former file.
    File_Location chosen;
    if (!choose_sound_file(&chosen))
        return false;
    if (tab->alias) {
        DisposeHandle(tab->alias);
        tab->alias = nullptr;
    }
    tab->location = chosen;
    return true;
}

// Nothing is recorded: the user is told so, and the tab is not touched.
bool record_sound_tab(Media_Tab *, bool)
{
    show_message_alert(kStopAlert, string_list_text(kMediaMessages, kNoSoundInputText).c_str());
    return false;
}

// Forgetting the reported files lets a file that still fails be told about once more.
void init_sounds() { g_reported.clear(); }

void play_numbered_sound(short number) { play_builtin_sound(number); }
