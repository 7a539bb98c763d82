// The open document and start-up's ways of opening one.
#include "shell/open_document.h"

#include "engine/run/run_control.h"
#include "engine/kernel/step.h"
#include "shell/batch_run.h"
#include "shell/client_links.h"
#include "shell/document_windows.h"
#include "shell/shell_utilities.h"
#include "store/document/document_file.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/text.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr UInt32 kCustomNamesModel = 3; // the kind whose name follows the kind word
constexpr SInt16 kStartupMessages = 1001;
constexpr SInt16 kNoneOpened = 26;
constexpr SInt16 kFileMessages = 2500;
constexpr SInt16 kCannotOpen = 23; // "The document \"%s\" cannot be opened."

// A null book is what document_is_open reads as no open document, so the book must be set and
// cleared together with the other fields.
Open_Document g_document;

} // namespace

// A model already current wins, whatever book is passed. Otherwise the list is searched in order
// and entries without a manuscript or a model are passed over, so the answer can come from a later
// entry than the first. A null book without a current model gives null.
Model_Handle book_model(Book_Handle book)
{
    if (current_parts().model)
        return current_parts().model;
    List_Handle plays = book ? (*book)->list : nullptr;
    for (SInt32 i = 0; plays && i < list_cursor_count(plays); ++i) {
        auto play = static_cast<Book_Handle>(list_cursor_nth(plays, i));
        auto manuscript = play ? reinterpret_cast<Manuscript_Handle>((*play)->manuscript) : nullptr;
        if (manuscript && (*manuscript)->model)
            return (*manuscript)->model;
    }
    return nullptr;
}

// The current pointers are cleared before the book is freed, so nothing current points into freed
// memory. A null book still clears them.
void release_document(Book_Handle book)
{
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    current_parts() = Current_Parts{};
    if (book)
        dispose_book(book);
}

namespace {

// Falls back to the path as given when the absolute one cannot be formed. Either way dot parts are
// folded without looking at the disk: /a/./b/../c becomes /a/c.
std::string absolute_path(const std::string &path)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
    return (ec ? std::filesystem::path(path) : p).lexically_normal().string();
}

void tell_cannot_open(const std::string &path)
{
    std::string text = fill_placeholders(string_list_text(kFileMessages, kCannotOpen),
                                         {utf8_to_mac_roman(absolute_path(path))});
    show_message_alert(kStopAlert, text.c_str());
}

// The test opening of start-up: the file can be opened for reading.
bool readable(const std::string &path)
{
    FSSpec spec{};
    if (path_to_fsspec(absolute_path(path), &spec) != noErr)
        return false;
    SInt16 ref = 0;
    if (FSpOpenDF(&spec, fsRdPerm, &ref) != noErr)
        return false;
    // The open was only a probe; closing the fork here means the real reading starts with no
    // reference left over from it.
    FSClose(ref);
    return true;
}

OSType type_of_path(const std::string &path)
{
    return file_type_of_name(std::filesystem::path(path).filename().string());
}

} // namespace

const Open_Document &open_document() { return g_document; }
bool document_is_open() { return g_document.book != nullptr; }
SInt16 document_change_state() { return g_document.change_state; }
void set_document_change_state(SInt16 state) { g_document.change_state = state; }

void reset_to_untitled() { g_document = Open_Document{}; }

// The order matters: the run stops first, the links are told and the windows closed while the book
// still exists, and only then is the book freed and the record reset.
void close_open_document()
{
    if (run_state().state != kRunStopped)
        stop_run_command();
    links_document_closing();
    close_document_windows(g_document.book);
    release_document(g_document.book);
    reset_to_untitled();
}

SInt32 open_document_file(const std::string &utf8_path)
{
    const std::string path = absolute_path(utf8_path);
    FSSpec spec{};
    // The path is checked before the open document is closed, so a path that cannot be resolved
    // costs the user nothing. Past this point the old document is gone, and a failed read leaves
    // the untitled state.
    if (path_to_fsspec(path, &spec) != noErr) {
        tell_cannot_open(path);
        return kOpenFileError;
    }
    if (document_is_open())
        close_open_document();
    Open_Result opened;
    SInt32 err = open_model_document(&spec, &opened);
    // Success without a book is treated as a damaged file, so the caller gets a nonzero answer. A
    // book that came with an error is freed here, as nobody else holds it yet.
    if (err != 0 || !opened.book) {
        if (opened.book)
            release_document(opened.book);
        reset_to_untitled();
        return err != 0 ? err : SInt32(kOpenDamaged);
    }
    Model_Handle model = book_model(opened.book);
    if (model) {
        set_simulation_model(model_simulation(model));
        set_drawing_model(model_layer_drawing(model));
        // From here on book_model answers this model at once, without searching the book.
        current_parts().model = model;
    }
    // The record is filled before the windows are opened, because close_open_document finds the
    // book to free through it if opening them fails.
    g_document.book = opened.book;
    g_document.file = spec;
    // The type found while reading wins; the file name decides only when that type is zero.
    g_document.type = opened.document_type ? opened.document_type : type_of_path(path);
    g_document.change_state = 1;
    g_document.path = path;
    const std::filesystem::path file(path);
    set_run_document(file.parent_path().string().c_str(), file.filename().string().c_str());
    if (OSErr windows = open_document_windows(opened.book); windows != noErr) {
        close_open_document();
        return windows;
    }
    links_document_opened();
    return 0;
}

bool is_document_type(OSType type)
{
    return type == kModelDocumentType || type == kModelDocumentTypeAlt || type == kRunnerDocumentType ||
           type == kRunnerDocumentTypeAlt;
}

bool open_startup_documents(const std::vector<std::string> &paths)
{
    for (const std::string &path : paths) {
        // The type is judged from the file name alone, before the file is touched.
        if (!is_document_type(type_of_path(path)))
            continue;
        if (!readable(path)) {
            tell_cannot_open(path);
            continue;
        }
        // The first readable document is the one: whether or not it opens, no other is tried.
        if (open_document_file(path) == 0)
            return true;
        break;
    }
    // Also reached when each path was passed over for its type, so naming only other files still
    // brings this note.
    if (!paths.empty())
        show_message_alert(kNoteAlert, string_list_text(kStartupMessages, kNoneOpened).c_str());
    return false;
}

// Seven bytes holding kind 3, then a, b and a zero byte, give the name ab: the count stops at 2 on
// the zero. Exactly four bytes of kind 3 give an empty name.
std::string custom_model_name(const UInt8 *data, Size size)
{
    if (!data || size < 4)
        return std::string();
    UInt32 kind;
    // Copied bytewise, so the data needs no particular alignment.
    std::memcpy(&kind, data, 4); // turned to native order as the resource was loaded
    if (kind != kCustomNamesModel)
        return std::string();
    const char *text = reinterpret_cast<const char *>(data + 4);
    Size length = 0;
    // The size is tested before the character is read, so a name without a zero byte stops at the
    // end of the data.
    while (4 + length < size && length < 255 && text[length] != '\0')
        ++length;
    return std::string(text, size_t(length));
}

bool auto_open_named_model()
{
    std::string path = default_document_path();
    return !path.empty() && open_document_file(path) == 0;
}

bool open_document_dialog()
{
    static const OSType kTypes[4] = {kModelDocumentTypeAlt, kModelDocumentType, kRunnerDocumentTypeAlt,
                                     kRunnerDocumentType};
    StandardFileReply reply{};
    begin_modal();
    StandardGetFile(nullptr, 4, kTypes, &reply);
    // The modal state ends before the reply is looked at, so it is closed on cancel too, and
    // alerts or windows from opening the document come after it.
    end_modal();
    if (!reply.sfGood)
        return false;
    std::string path;
    if (fsspec_to_path(&reply.sfFile, &path) != noErr)
        return false;
    return open_document_file(path) == 0;
}
