// Save, Save As, the disk-space check and the question before changes are discarded.
#include "shell/documents/save_document.h"

#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "shell/program/memory_reserve.h"
#include "shell/program/release_variants.h"
#include "shell/windows/modal.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/documents/open_document.h"
#include "shell/program/shell_utilities.h"
#include "store/document/document_file.h"
#include "store/model/drawing_model.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "toolbox/files/files.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/text.h"

#include <filesystem>

namespace {

constexpr SInt16 kStartupMessages = 1001;
constexpr SInt16 kNoRoom = 15;          // name, disk, shortfall
constexpr SInt16 kFileMessages = 2500;
constexpr SInt16 kNotSaved = 24;        // name, reason: the file is unchanged
constexpr SInt16 kNoFreeSpace = 25;     // name, reason
constexpr SInt16 kReplaceQuestion = 26; // name
constexpr SInt16 kMemoryMessages = 3000;
constexpr SInt16 kSavePrompt = 3;
constexpr SInt16 kNotSavedAlert = 915;  // item 1 leaves it, item 2 saves under another name
constexpr SInt16 kSaveAsItem = 2;
constexpr UInt16 kOldestInPlaceFormat = 0x0200;

bool running_or_paused() { return run_state().state != kRunStopped; }

// What every save does first: the run stops, nothing is selected, a story being told is left.
void prepare_to_save()
{
    if (running_or_paused())
        stop_run_command();
    if (editing_services().deselect_all)
        editing_services().deselect_all();
    svc_story_restore_drawing(current_drawing_model());
    hook_end_story();
}

// The configuration may ask first whether a save that leaves something out is wanted.
bool save_confirmed()
{
    return !release_variants().confirm_save || release_variants().confirm_save();
}

bool save_under_chosen_name(bool keep_name);

std::string folder_of(const std::string &path) { return std::filesystem::path(path).parent_path().string(); }

std::string name_of(const FSSpec &spec)
{
    return std::string(reinterpret_cast<const char *>(spec.name + 1), spec.name[0]);
}

// Writes the open document into `file` after checking the disk; 0, kNoRoomForDocument (the user
// was told) or the failure.
SInt32 write_into(const FSSpec &file, OSType type)
{
    std::string path;
    if (fsspec_to_path(&file, &path) != noErr)
        return bdNamErr;
    const std::string folder = folder_of(path), name = name_of(file);
    return write_document_safely(open_document().book, &file, type, [&](Size bytes) {
        return check_disk_space(folder, name, double(bytes));
    });
}

// A failed write: the file and the reason, and the offer to save elsewhere; true when the user
// asks for Save As.
bool tell_not_saved(const FSSpec &file, SInt32 err)
{
    const std::string text = fill_placeholders(string_list_text(kFileMessages, kNotSaved),
                                               {name_of(file), document_error_text(err)});
    return alert_with_message(kNotSavedAlert, text) == kSaveAsItem;
}

// The name the Save dialog proposes.
std::string proposed_name()
{
    const Open_Document &doc = open_document();
    if (!doc.path.empty() && !open_options_set())
        return doc.name;
    // A document detached from its file by the open options keeps its name; one that never had a
    // file, or was converted, is untitled.
    const std::string &name = doc.name;
    if (name.empty() || name == untitled_name())
        return untitled_name();
    // Its extension is put right below.
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The chosen name with the extension of a document of that type, unless it has one already.
std::string with_document_extension(const std::string &name, OSType type)
{
    const OSType typed = file_type_of_name(name);
    if (typed == kModelDocumentType || typed == kModelDocumentTypeAlt || typed == kRunnerDocumentType ||
        typed == kRunnerDocumentTypeAlt)
        return name;
    return name + (type == kRunnerDocumentType ? ".qrr" : ".qrm");
}

} // namespace

OSType own_document_type(OSType type)
{
    return type == kRunnerDocumentType || type == kRunnerDocumentTypeAlt ? kRunnerDocumentType : kModelDocumentType;
}

bool save_document()
{
    if (!document_is_open())
        return false;
    if (running_or_paused())
        stop_run_command();
    // Pads detached from a sequence may refuse the save; they tell the user why.
    if (!hook_check_detached_pads())
        return false;
    prepare_to_save();
    if (!save_confirmed())
        return false;
    const Open_Document &doc = open_document();
    bool in_place = !doc.path.empty() && !doc.read_only && doc.format >= kOldestInPlaceFormat &&
                    (doc.type == kModelDocumentType || doc.type == kRunnerDocumentType);
    if (in_place) {
        SInt16 ref = 0;
        OSErr err = FSpOpenDF(&doc.file, fsRdWrPerm, &ref);
        if (err == noErr)
            FSClose(ref);
        else
            in_place = false; // gone, or no longer writable
    }
    if (!in_place)
        return save_under_chosen_name(false);

    release_scratch_reserve();
    const FSSpec file = doc.file;
    const SInt32 err = write_into(file, doc.type);
    reserve_emergency_memory();
    if (err == 0) {
        set_document_change_state(1);
        return true;
    }
    if (err == kNoRoomForDocument || tell_not_saved(file, err))
        return save_under_chosen_name(false);
    return false;
}

bool save_document_as(bool keep_name)
{
    if (!document_is_open())
        return false;
    prepare_to_save();
    return save_confirmed() && save_under_chosen_name(keep_name);
}

namespace {

bool save_under_chosen_name(bool keep_name)
{
    const OSType type = own_document_type(open_document().type);
    std::string name = proposed_name();
    for (;;) {
        Str255 prompt, default_name;
        string_to_pstring(string_list_text(kMemoryMessages, kSavePrompt), prompt);
        string_to_pstring(name, default_name);
        StandardFileReply reply{};
        begin_modal();
        StandardPutFile(prompt, default_name, &reply);
        end_modal();
        if (!reply.sfGood)
            return false;
        name = with_document_extension(name_of(reply.sfFile), type);
        Str255 chosen;
        string_to_pstring(name, chosen);
        FSSpec file{};
        OSErr made = FSMakeFSSpec(reply.sfFile.vRefNum, reply.sfFile.parID, chosen, &file);
        if (made != noErr && made != fnfErr) {
            tell_not_saved(reply.sfFile, made);
            continue;
        }
        // The extension added made the name of a file that exists: the dialog asked only about
        // the name typed.
        if (made == noErr && name != name_of(reply.sfFile) &&
            !show_message_alert(kDeclineAlert,
                                fill_placeholders(string_list_text(kFileMessages, kReplaceQuestion), {name}).c_str()))
            continue;
        release_scratch_reserve();
        const SInt32 err = write_into(file, type);
        reserve_emergency_memory();
        if (err == 0) {
            if (!keep_name) {
                set_document_file(file, type);
                set_document_change_state(1);
                Str255 title;
                string_to_pstring(open_document().name, title);
                for (WindowPtr w = GetWindowList(); w; w = next_window(w))
                    if (GetWindowKind(w) >= 9 && GetWindowKind(w) <= 13)
                        SetWTitle(w, title);
            }
            return true;
        }
        if (err == kNoRoomForDocument)
            continue; // another place
        if (!tell_not_saved(file, err))
            return false;
    }
}

} // namespace

bool check_disk_space(const std::string &folder, const std::string &file_name, double bytes)
{
    const SInt32 id = folder_id_of_path(folder);
    double free_bytes = 0;
    OSErr err = id ? free_bytes_of_folder(kDefaultVolume, id, &free_bytes) : OSErr(dirNFErr);
    if (err != noErr) {
        show_message_alert(kStopAlert, fill_placeholders(string_list_text(kFileMessages, kNoFreeSpace),
                                                         {file_name, document_error_text(err)})
                                           .c_str());
        return false;
    }
    if (free_bytes >= bytes)
        return true;
    char shortfall[32];
    std::snprintf(shortfall, sizeof shortfall, "%.0f", bytes - free_bytes);
    show_message_alert(kStopAlert, fill_placeholders(string_list_text(kStartupMessages, kNoRoom),
                                                     {file_name, utf8_to_mac_roman(folder), shortfall})
                                       .c_str());
    return false;
}

bool save_changes_first()
{
    if (!document_is_open() || document_change_state() != 2)
        return true;
    switch (alert_with_message(kSaveChangesAlert, open_document().name)) {
    case kSaveChangesSave:
        return save_document();
    case kSaveChangesDiscard:
        return true;
    default:
        return false;
    }
}

void close_document_file() { FlushVol(nullptr, kDefaultVolume); }

void install_save_services()
{
    Shell_Services s = shell_services();
    s.check_disk_space = [](const char *folder, const char *file_name, double bytes) {
        return check_disk_space(folder ? folder : "", file_name ? file_name : "", bytes);
    };
    install_shell_services(s);
    // Every file dialog starts in the open document's folder.
    set_standard_file_document_source([] { return document_is_open() ? open_document().path : std::string(); });
}
