#include "story/media/media_tabs.h"

#include "shell/program/shell_utilities.h"
#include "store/interface/interface_services.h"
#include "store/services/shell_services.h"
#include "story/media/media_strings.h"
#include "story/media/movies.h"
#include "story/media/pictures.h"
#include "story/media/sounds.h"
#include "toolbox/dialogs/dialogs.h"
#include "toolbox/files/files.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/text.h"
#include "toolbox/windows/windows.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr SInt16 kMissingMediaDialog = 918;
constexpr SInt16 kMissingMessageItem = 3;
constexpr SInt16 kMissingIconItem = 6;
constexpr SInt16 kMissingIcon = 0;

// The answer that holds for the rest of one open (0: none yet), and the open it belongs to.
SInt16 g_answer = 0;
UInt32 g_answer_open = 0;

Media_Tab *tab_of(Handle tab)
{
    return tab && *tab && GetHandleSize(tab) >= Size(sizeof(Media_Tab)) ? reinterpret_cast<Media_Tab *>(*tab) : nullptr;
}

void free_alias(Media_Tab *tab)
{
    if (tab->alias) {
        DisposeHandle(tab->alias);
        tab->alias = nullptr;
    }
}

void copy_alias(Media_Tab *tab)
{
    if (!tab->alias)
        return;
    Handle copy = tab->alias;
    tab->alias = HandToHand(&copy) == noErr ? copy : nullptr;
}

std::string name_of(const Media_Tab *tab)
{
    return std::string(reinterpret_cast<const char *>(tab->location.name + 1), tab->location.name[0]);
}

std::string lower(std::string text)
{
    for (char &c : text)
        c = char(lower_mac_roman(UInt8(c)));
    return text;
}

// The file's own name: the part of a stored name after its last ':', '\' or '/'.
std::string leaf_of(const std::string &name)
{
    const size_t at = name.find_last_of(":\\/");
    return at == std::string::npos ? name : name.substr(at + 1);
}

// The entry of a folder whose name matches (Mac Roman, any case); empty when none does.
std::string find_without_case(const std::filesystem::path &folder, const std::string &mac_name, bool want_folder)
{
    std::error_code error;
    const std::string wanted = lower(mac_name);
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const bool is_folder = it->is_directory(error);
        if (error || is_folder != want_folder)
            continue;
        if (lower(utf8_to_mac_roman(it->path().filename().string())) == wanted)
            return it->path().string();
    }
    return std::string();
}

// Whether the tab's file opens as media of its kind (pictures get their record); otherwise what
// is wrong with it.
bool open_tab_media(Media_Tab *tab, SInt32 kind, Media_Problem *why)
{
    if (kind == kMediaSound)
        return open_sound_file(&tab->location, why);
    if (kind == kMediaPicture) {
        // As while a document is read: no conversion and no message of its own.
        const bool was = reading_media();
        set_reading_media(true);
        Handle record = open_picture_file(&tab->location, tab->alias, why);
        set_reading_media(was);
        if (!record)
            return false;
        if (tab->data)
            dispose_picture_record(tab->data);
        tab->data = record;
        return true;
    }
    // A movie is opened when it is shown; here its file must be there and be a regular file.
    *why = Media_Problem::missing;
    std::string path;
    if (full_path(tab->location.volume, tab->location.directory, tab->location.name, &path) != noErr)
        return false;
    OSErr err = noErr;
    std::FILE *f = open_regular_file_stream(path, &err);
    if (!f) {
        *why = err == paramErr ? Media_Problem::not_a_file : err == fnfErr ? Media_Problem::missing : Media_Problem::unreadable;
        return false;
    }
    std::fclose(f);
    *why = Media_Problem::none;
    return true;
}

// Looks in the kind's folder beside the document being read; a file found there that does not
// open says what is wrong with it.
bool open_from_media_folder(Media_Tab *tab, SInt32 kind, Media_Problem *why)
{
    const std::string document = media_document_path();
    if (document.empty())
        return false;
    const std::filesystem::path beside = std::filesystem::path(document).parent_path();
    const std::string folder_name = kind == kMediaSound ? "Sounds" : kind == kMediaPicture ? "Graphics" : "Movies";
    const std::string folder = find_without_case(beside, folder_name, true);
    if (folder.empty())
        return false;
    const std::string found = find_without_case(folder, leaf_of(name_of(tab)), false);
    Str255 full;
    if (found.empty() || !full_mac_path(found, full))
        return false;
    const File_Location saved = tab->location;
    tab->location.directory = 0;
    std::memcpy(tab->location.name, full, size_t(full[0]) + 1);
    if (open_tab_media(tab, kind, why))
        return true;
    tab->location = saved;
    return false;
}

// The message about a file that did not open: what is wrong with it, or that movies cannot be
// played here at all.
std::string missing_message(SInt32 kind, Media_Problem why, const std::string &name)
{
    if (kind == kMediaMovie && !movie_layer_present())
        return media_message(kNoMovieLayerText, name);
    return media_problem_message(kind, why, name);
}

void draw_missing_media_icon(DialogPtr dialog, SInt16 item)
{
    SInt16 type;
    Handle h;
    Rect box;
    GetDItem(dialog, item, &type, &h, &box);
    EraseRect(&box);
    if (CIconHandle icon = GetCIcon(kMissingIcon)) {
        PlotCIcon(&box, icon);
        DisposeCIcon(icon);
    }
}

bool lookup_media(SInt32 kind, Media_Tab *tab) { return resolve_media_tab(tab, kind, true); }

} // namespace

// --- Emptiness ---

bool media_tab_is_empty(Handle tab)
{
    const Media_Tab *m = tab_of(tab);
    return !m || m->location.name[0] == 0;
}

bool tab_has_picture(Handle tab)
{
    const Media_Tab *m = tab_of(tab);
    if (!m)
        return false;
    return picture_record_picture(m->data) != nullptr || m->location.name[0] != 0;
}

bool picture_tab_is_empty(Handle tab) { return !tab_has_picture(tab); }

// --- Operations ---

void clear_media_tab(Media_Tab *tab)
{
    if (tab)
        *tab = Media_Tab{};
}

void close_sound_tab(Media_Tab *tab)
{
    if (!tab)
        return;
    tab->data = nullptr; // sounds keep nothing open
    free_alias(tab);
}

void close_picture_tab(Media_Tab *tab)
{
    if (!tab)
        return;
    dispose_picture_record(tab->data);
    tab->data = nullptr;
    free_alias(tab);
}

void dispose_picture_tab(Handle tab)
{
    if (!tab)
        return;
    close_picture_tab(tab_of(tab));
    DisposeHandle(tab);
}

void duplicate_sound_tab_handles(Media_Tab *tab)
{
    if (!tab)
        return;
    tab->data = nullptr;
    copy_alias(tab);
}

void duplicate_media_tab_handles(Media_Tab *tab)
{
    if (!tab)
        return;
    tab->data = tab->data ? duplicate_picture_record(tab->data) : nullptr;
    copy_alias(tab);
}

bool choose_picture_tab_file(Media_Tab *tab)
{
    if (!tab)
        return false;
    Str255 prompt;
    GetIndString(prompt, kFilePromptList, kPictureFilePrompt);
    SFReply reply{};
    SFGetFile(Point{50, 50}, prompt, nullptr, kPictureFileKindCount, kPictureFileKinds, nullptr, &reply);
    if (!reply.good)
        return false;
    std::string path;
    Str255 full;
    if (full_path(reply.vRefNum, reply.parID, reply.fName, &path) != noErr || !full_mac_path(path, full))
        return false;
    File_Location chosen{};
    std::memcpy(chosen.name, full, size_t(full[0]) + 1);
    Handle record = open_picture_file(&chosen, nullptr);
    if (!record)
        return false;
    close_picture_tab(tab);
    tab->location = chosen;
    tab->data = record;
    return true;
}

bool new_picture_tab_from_file(Handle *tab)
{
    *tab = new_media_tab();
    if (!*tab)
        return false;
    Media_Tab chosen{};
    if (!choose_picture_tab_file(&chosen)) {
        DisposeHandle(*tab);
        *tab = nullptr;
        return false;
    }
    *tab_of(*tab) = chosen;
    return true;
}

Rect tab_picture_frame(Handle tab)
{
    Media_Tab *m = tab_of(tab);
    if (!m)
        return Rect{0, 0, 0, 0};
    if (!m->data && m->location.name[0] != 0) {
        const bool was = reading_media();
        set_reading_media(true);
        Handle record = open_picture_file(&m->location, m->alias);
        set_reading_media(was);
        m = tab_of(tab);
        m->data = record;
    }
    const File_Location spec = m->location;
    return picture_record_frame(m->data, &spec, m->alias);
}

// --- Lookup ---

SInt16 ask_missing_media(const std::string &message)
{
    begin_modal();
    DialogPtr dialog = GetNewDialog(kMissingMediaDialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!dialog) {
        end_modal();
        return kKeepMissingOnce;
    }
    SInt16 type;
    Handle item;
    Rect box;
    GetDItem(dialog, kMissingMessageItem, &type, &item, &box);
    Str255 text;
    string_to_pstring(message, text);
    SetIText(item, text);
    GetDItem(dialog, kMissingIconItem, &type, &item, &box);
    SetDItem(dialog, kMissingIconItem, userItem, reinterpret_cast<Handle>(draw_missing_media_icon), &box);
    ShowWindow(dialog);
    SInt16 hit = 0;
    do // headless, a dialog with nothing left to take answers 0
        ModalDialog(nullptr, &hit);
    while (hit != kKeepMissingOnce && hit != kKeepMissingAll && hit != kDropMissingOnce && hit != kDropMissingAll &&
           hit != 0);
    DisposeDialog(dialog);
    end_modal();
    return hit == 0 ? SInt16(kKeepMissingOnce) : hit;
}

bool find_media_file(Media_Tab *tab, SInt32 kind, Media_Problem *why)
{
    Media_Problem at_path = Media_Problem::missing, beside = Media_Problem::missing;
    const bool found = tab && tab->location.name[0] != 0 &&
                       (open_tab_media(tab, kind, &at_path) || open_from_media_folder(tab, kind, &beside));
    if (why)
        // The file of the media folder is the one the user meant when there is one.
        *why = found ? Media_Problem::none : beside != Media_Problem::missing ? beside : at_path;
    return found;
}

SInt16 missing_media_answer(const std::string &message)
{
    if (g_answer_open != media_open_serial()) {
        g_answer = 0;
        g_answer_open = media_open_serial();
    }
    SInt16 answer = g_answer;
    if (answer != kKeepMissingAll && answer != kDropMissingAll) {
        answer = ask_missing_media(message);
        g_answer = answer;
    }
    shell_services().set_watch_cursor(true);
    return answer;
}

bool resolve_media_tab(Media_Tab *tab, SInt32 kind, bool report)
{
    if (!tab)
        return false;
    if (tab->location.name[0] == 0) {
        // A picture tab keeps a picture that came with the document; nothing else was opened.
        if (kind == kMediaSound || kind == kMediaMovie)
            tab->data = nullptr;
        return false;
    }
    Media_Problem why = Media_Problem::missing;
    const bool found = find_media_file(tab, kind, &why);
    // A movie that cannot be played because this machine lacks the movie libraries is not a
    // missing file: it is kept, and nothing is asked (the user is told once that movies cannot be
    // played here).
    if (kind == kMediaMovie && !movie_codecs_ready() && movie_codecs_absent())
        return true;
    if (found || !report)
        return true;
    const SInt16 answer = missing_media_answer(missing_message(kind, why, name_of(tab)));
    if (answer == kDropMissingOnce || answer == kDropMissingAll) {
        tab->location.name[0] = 0;
        return false;
    }
    if (kind == kMediaMovie)
        note_missing_movie_told(&tab->location); // told here: its first use says nothing more
    return true;
}

void install_media_tabs()
{
    interface_stream_services().lookup_media = lookup_media;
}
