#include "story/media/media_strings.h"

#include "shell/program/shell_utilities.h"
#include "store/interface/media_records.h"
#include "store/interface/interface_services.h"
#include "store/model/prefs.h"
#include "store/services/shell_services.h"
#include "toolbox/text.h"

#include <cstring>

std::string media_message(SInt16 item, const std::string &name)
{
    std::string text = string_list_text(kMediaMessages, item);
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, name);
    return text;
}

std::string media_problem_message(SInt32 kind, Media_Problem problem, const std::string &name)
{
    const bool movie = kind == kMediaMovie, sound = kind == kMediaSound;
    SInt16 item = kMissingPictureText;
    switch (problem) {
    case Media_Problem::none:
    case Media_Problem::missing: item = movie ? kMovieNotFoundText : sound ? kSoundNotFoundText : kMissingPictureText; break;
    case Media_Problem::not_a_file: item = kNotAFileText; break;
    case Media_Problem::unreadable: item = kUnreadableMediaText; break;
    case Media_Problem::damaged: item = movie ? kDamagedMovieText : sound ? kDamagedSoundText : kDamagedPictureText; break;
    case Media_Problem::too_large: item = movie ? kDamagedMovieText : sound ? kLargeSoundText : kLargePictureText; break;
    case Media_Problem::other_kind: item = movie ? kNotMovieText : sound ? kNotSoundText : kNotPictureText; break;
    case Media_Problem::codec: item = movie ? kMovieCodecText : sound ? kNotSoundText : kNotPictureText; break;
    case Media_Problem::image: item = kImageNotPictureText; break;
    }
    return media_message(item, name);
}

namespace {

// The document (and its open) already told that a media path is too long to keep.
Handle g_told_book = nullptr;
UInt32 g_told_open = 0;

// A document keeps a media file's path as a counted string of at most 255 bytes: a longer one is
// told once for each document, since every later one would be refused alike. The alert names
// the file, as the path itself would not fit in it.
void tell_path_too_long(const std::string &mac_path)
{
    const Handle book = current_parts().book;
    if (book && book == g_told_book && media_open_serial() == g_told_open)
        return;
    g_told_book = book;
    g_told_open = media_open_serial();
    const size_t slash = mac_path.find_last_of('/');
    const std::string name = slash == std::string::npos ? mac_path : mac_path.substr(slash + 1);
    show_message_alert(kNoteAlert, media_message(kPathTooLongText, name).c_str());
}

} // namespace

bool full_mac_path(const std::string &utf8_path, Str255 out)
{
    const std::string mac = utf8_to_mac_roman(utf8_path);
    if (mac.size() > 255)
        tell_path_too_long(mac);
    if (mac.empty() || mac.size() > 255)
        return false;
    out[0] = UInt8(mac.size());
    std::memcpy(out + 1, mac.data(), mac.size());
    return true;
}
