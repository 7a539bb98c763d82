// The open document: opening, reverting, dropping and closing.
//
// Sections: the document record and its change state; reading a document; closing; start-up's
// documents; the Open command, Revert and dropped files; the loading window.
#include "shell/documents/open_document.h"
#include "shell/presentation/presentation_hooks.h"

#include "engine/kernel/step.h"
#include "engine/run/run_control.h"
#include "engine/sensitivity/sense_allow.h"
#include "shell/documents/batch_run.h"
#include "shell/links/client_links.h"
#include "shell/windows/document_windows.h"
#include "shell/program/event_loop.h"
#include "shell/program/memory_reserve.h"
#include "shell/menus/menu_commands.h"
#include "shell/menus/menu_states.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/documents/save_document.h"
#include "shell/documents/settings_file.h"
#include "shell/program/shell_utilities.h"
#include "shell/windows/window_layer.h"
#include "shell/program/window_routing.h"
#include "store/document/document_file.h"
#include "store/interface/interface_services.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "store/stream/stream.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"
#include "toolbox/stdfile/stdfile.h"
#include "toolbox/text.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr UInt32 kCustomNamesModel = 3; // the kind whose name follows the kind word
// The resource id of a string list; the five values after it are item numbers in that list, passed
// with it to string_list_text.
constexpr SInt16 kStartupMessages = 1001;
constexpr SInt16 kNoneOpened = 26;
constexpr SInt16 kForeignDocument = 7;  // "This document was made by %s. ..."
constexpr SInt16 kOtherBrand = 57;
constexpr SInt16 kRunnerOnly = 59;
constexpr SInt16 kRevertFileGone = 37;
constexpr SInt16 kLoadingText = 54;
// Also a string list id, with the two values after it as its items; kMemoryMessages and kUntitled
// pair up the same way.
constexpr SInt16 kFileMessages = 2500;
constexpr SInt16 kNotADocument = 18;
constexpr SInt16 kCannotOpen = 23;      // "The document \"%s\" cannot be opened."
constexpr SInt16 kMemoryMessages = 3000;
constexpr SInt16 kUntitled = 2;
constexpr SInt16 kVerifyTitle = 950;
// Item number in the Run menu from which reset_open_options deletes. It has to match the position
// at which add_verify_items appends its separator.
constexpr SInt16 kRunMenuVerifySeparator = 12;
// Compared with "less than": a document of format 0x05FF has its layout converted after the read,
// one of 0x0600 does not.
constexpr UInt16 kConvertedLayoutFormat = 0x0600;
// Compared with "at most": 0x0500 still counts as an old layout, 0x0501 no longer does.
constexpr UInt16 kOldLayoutFormat = 0x0500;
constexpr UInt16 kInterfaceReferencesFormat = 0x0600;
constexpr long kHeaderBytes = 128;
constexpr const char *kMediaFolders[3] = {"Sounds", "Graphics", "Movies"};

// The one open document. A null book means none is open, which is what document_is_open tests;
// change_state is 0 with no document, 1 for one just opened or made, 2 for one with changes to
// save.
Open_Document g_document;
Open_Options g_options;
bool g_verify_items_added = false;
bool g_reading = false;          // a document is being read: a change marks it for after the read
bool g_changed_while_reading = false;
WindowPtr g_loading_window = nullptr;
// Kept apart from the window pointer because the bracket is opened before NewWindow is tried: when
// no window could be made, close_loading_window still has a bracket to end.
bool g_loading_modal = false;   // the loading window's modal bracket is open

// Makes the path absolute and folds "." and ".." by text alone, so "/a/b/../m" becomes "/a/m" and
// a file that does not exist still gets a usable path. If the absolute form cannot be had, the
// path as given is used.
std::string absolute_path(const std::string &path)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
    return (ec ? std::filesystem::path(path) : p).lexically_normal().string();
}

// The path is turned to Mac Roman before it goes into the alert's text, since paths are kept in
// UTF-8 here.
void tell_cannot_open(const std::string &path)
{
    std::string text = fill_placeholders(string_list_text(kFileMessages, kCannotOpen),
                                         {utf8_to_mac_roman(absolute_path(path))});
    show_message_alert(kStopAlert, text.c_str());
}

// Only a regular file is a document (a FIFO or a device would never give its end): anything else
// that is there is refused with the "cannot be opened" alert.
bool refused_as_no_file(const std::string &path)
{
    std::error_code ec;
    const auto status = std::filesystem::status(std::filesystem::path(path), ec);
    // A missing file, or one whose status cannot be read, is let through here: the open that
    // follows reports it. An existing folder or device is what gets refused.
    if (ec || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status))
        return false;
    tell_cannot_open(path);
    return true;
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
    FSClose(ref);
    return true;
}

// Tries a read and write open and closes the file at once; nothing is written. The answer becomes
// the document's read_only mark.
bool writable(const FSSpec &spec)
{
    SInt16 ref = 0;
    if (FSpOpenDF(&spec, fsRdWrPerm, &ref) != noErr)
        return false;
    FSClose(ref);
    return true;
}

// Judges by the file name alone; the file is not opened, so this works for a path that is not
// there.
OSType type_of_path(const std::string &path)
{
    return file_type_of_name(std::filesystem::path(path).filename().string());
}

std::string spec_name(const FSSpec &spec)
{
    // The name is a Pascal string: byte 0 holds the length and the text starts at byte 1, so {5,
    // 'M', 'o', 'd', 'e', 'l'} gives "Model".
    return std::string(reinterpret_cast<const char *>(spec.name + 1), spec.name[0]);
}

// The UTF-8 path of a spec; its name when it has none.
std::string spec_path(const FSSpec &spec)
{
    std::string path;
    return fsspec_to_path(&spec, &path) == noErr ? path : spec_name(spec);
}

// The chosen file is read through once before the open document is asked about or closed: one
// that could not open is refused with the alert its open would show, and the open document stays
// as it was. *conversion_agreed: the user agreed to convert an older format (not asked again).
bool chosen_file_opens(const FSSpec &given, bool *conversion_agreed)
{
    *conversion_agreed = false;
    FSSpec spec = given;
    if (spec.parID == 0)
        FSMakeFSSpec(given.vRefNum, given.parID, given.name, &spec);
    if (refused_as_no_file(spec_path(spec)))
        return false;
    // With g_reading set, mark_document_changed notes the change in the other flag instead of
    // marking the document that is still open. Both flags are cleared after the check, so nothing
    // of it carries over to the real read.
    g_reading = true; // what the read repairs marks no document
    g_changed_while_reading = false;
    const SInt32 err = check_document_file(&spec, conversion_agreed);
    g_reading = false;
    g_changed_while_reading = false;
    return err == 0;
}

// The run state a file's header holds (0 when it cannot be read): a paused document opens
// without the loading window.
SInt16 saved_run_state(const FSSpec &spec)
{
    SInt16 ref = 0;
    if (FSpOpenDF(&spec, fsRdPerm, &ref) != noErr)
        return 0;
    Handle bytes = NewHandle(kHeaderBytes);
    long count = kHeaderBytes;
    // A file shorter than the header fails the count test even when FSRead gives no error, and
    // then the state stays 0.
    const bool read = bytes && FSRead(ref, &count, *bytes) == noErr && count == kHeaderBytes;
    FSClose(ref);
    SInt16 state = 0;
    if (read) {
        Stream_Header header{};
        // The stream gets the address of a copy, so `bytes` keeps the handle that is disposed of
        // at the end.
        Handle holder = bytes;
        if (Stream stream = open_handle_stream(&holder, &header, false, nullptr)) {
            if (!stream_error(stream))
                state = header_saved_run(&header).state;
            close_stream(stream);
        }
    }
    if (bytes)
        DisposeHandle(bytes);
    return state;
}

// Opens the modal bracket, then draws the message once, directly into the window. Whoever calls
// this must reach close_loading_window on every way out, or the bracket stays open.
void open_loading_window()
{
    begin_modal();
    g_loading_modal = true;
    // Rect takes top, left, bottom, right: a window 310 wide and 30 high.
    const Rect bounds{60, 10, 90, 320};
    const unsigned char empty[1] = {0};
    g_loading_window = NewWindow(nullptr, &bounds, empty, false, dBoxProc, in_front_of_all(), false, 0);
    if (!g_loading_window)
        return;
    ShowWindow(g_loading_window);
    SelectWindow(g_loading_window);
    // The current port is saved and put back, so that later drawing does not land in the loading
    // window, which is soon disposed of.
    GrafPtr saved;
    GetPort(&saved);
    SetPort(g_loading_window);
    TextFace(bold);
    TextSize(14);
    Str255 text;
    string_to_pstring(string_list_text(kStartupMessages, kLoadingText), text);
    const Rect &port = g_loading_window->portRect;
    // Centres the text: a string 100 wide in the 310 wide port starts at (310 - 100) / 2 = 105.
    MoveTo(SInt16((port.right - port.left - StringWidth(text)) / 2), 20);
    DrawString(text);
    SetPort(saved);
}

// The Run menu's separator and Verify Model, which the second detach option asks for.
void add_verify_items()
{
    MenuHandle run = loaded_menu(kRunMenu);
    if (!run || g_verify_items_added)
        return;
    const unsigned char separator[2] = {1, '-'};
    AppendMenu(run, separator);
    Str255 title;
    string_to_pstring(string_list_text(kVerifyTitle, 1), title);
    // AppendMenu reads some characters of its text as commands (a semicolon or a slash, for
    // instance). The item is therefore added as a plain "x" and given its real title by SetItem,
    // which takes the text as it is.
    const unsigned char placeholder[2] = {1, 'x'};
    AppendMenu(run, placeholder);
    SetItem(run, CountMItems(run), title);
    g_verify_items_added = true;
}

// Every entity compiled again from its text (the recompile repair option): sectors and the flows
// of containers have no equation of their own.
void recompile_every_equation()
{
    Simulation_Handle sim = current_simulation_model();
    if (!sim)
        return;
    for (SInt16 i = first_entity_index(sim); i != entity_index_end(sim); i = next_entity_index(sim, i)) {
        Entity_Handle e = model_entity_handle(sim, i);
        if (!e || (*e)->kind == 'g' || (*e)->kind == 'o' || (*e)->kind == 'u')
            continue;
        svc_recompile_entity(i);
    }
}

// Sets the current simulation, drawing and model together from the book. The steps after a read,
// such as recompile_every_equation, work on these current ones, so this has to come first. A book
// without a model changes nothing.
void make_document_current(Book_Handle book)
{
    Model_Handle model = book_model(book);
    if (model) {
        set_simulation_model(model_simulation(model));
        set_drawing_model(model_layer_drawing(model));
        current_parts().model = model;
    }
}

// The media folders lie beside the document. The paths are only built, not looked up, and end in a
// slash so that a file name can be appended directly.
void note_media_folders(const std::string &path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    for (int i = 0; i < 3; ++i)
        g_document.media_folders[i] = (folder / kMediaFolders[i]).string() + "/";
}

} // namespace

// --- The document record and its change state ---

Open_Options &open_options() { return g_options; }
bool open_options_set() { return g_options.recompile || g_options.detach || g_options.detach_and_verify; }

// Forgets the options of the last open and takes the added Run menu items out again. Runs on a
// failed open and on each close, so options chosen for one document do not reach the next.
void reset_open_options()
{
    g_options = Open_Options{};
    if (g_verify_items_added) {
        if (MenuHandle run = loaded_menu(kRunMenu)) {
            // Deletes from the end so that the numbers of the items still to go do not shift: with
            // 13 items, 13 goes and then 12, leaving 11. Whatever stands at 12 or later is
            // removed.
            while (CountMItems(run) >= kRunMenuVerifySeparator)
                DelMenuItem(run, CountMItems(run));
        }
        g_verify_items_added = false;
    }
}

const Open_Document &open_document() { return g_document; }
bool document_is_open() { return g_document.book != nullptr; }
SInt16 document_change_state() { return g_document.change_state; }
void set_document_change_state(SInt16 state) { g_document.change_state = state; }

// During a read g_document is not yet the document being read, so the change is held in
// g_changed_while_reading and open_document_spec turns it into state 2 afterwards. With no read
// and no open document the call does nothing.
void mark_document_changed()
{
    if (g_reading)
        g_changed_while_reading = true;
    else if (g_document.book)
        g_document.change_state = 2;
}

std::string untitled_name() { return string_list_text(kMemoryMessages, kUntitled); }

// Takes over file, type, path and name, and tells the run code the folder and file name. It clears
// read_only, so open_document_spec sets that mark after this call, not before.
void set_document_file(const FSSpec &file, OSType type)
{
    g_document.file = file;
    g_document.type = type;
    std::string path;
    g_document.path = fsspec_to_path(&file, &path) == noErr ? path : std::string();
    g_document.name = spec_name(file);
    g_document.read_only = false;
    if (!g_document.path.empty()) {
        note_media_folders(g_document.path);
        const std::filesystem::path p(g_document.path);
        set_run_document(p.parent_path().string().c_str(), p.filename().string().c_str());
    }
}

// Cuts the tie to the file but keeps the document open. With the path empty, revert_document does
// nothing and open_dropped_file no longer takes a dropped file for this document. State 2 makes it
// count as changed. With `untitled` false the old name and the window titles stay.
void detach_document(bool untitled)
{
    g_document.file = FSSpec{};
    g_document.path.clear();
    g_document.read_only = false;
    if (untitled) {
        g_document.name = untitled_name();
        Str255 title;
        string_to_pstring(g_document.name, title);
        for (WindowPtr w = GetWindowList(); w; w = next_window(w))
            if (GetWindowKind(w) >= 9 && GetWindowKind(w) <= 13)
                SetWTitle(w, title);
    }
    g_document.change_state = 2;
}

bool old_layout_document() { return g_document.book && g_document.format <= kOldLayoutFormat; }

void install_change_state_services()
{
    shell_extras().mark_document_changed = mark_document_changed;
    interface_stream_services().mark_document_changed = mark_document_changed;
    // The present hooks are fetched, two are replaced and the whole set is put back, so that hooks
    // installed by others survive.
    Sense_Document_Hooks sense = sense_document_hooks();
    sense.document_changed = [] { return g_document.change_state == 2; };
    sense.mark_document_changed = mark_document_changed;
    set_sense_document_hooks(sense);
}

// The current model wins whatever book is passed. A newly read book is searched because
// release_document has emptied the current parts by then: the first entry whose manuscript has a
// model gives the answer, and null means none has.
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

// The current simulation, drawing and parts are cleared before the book is disposed of, so that
// nothing current points into freed storage. A null book is allowed and just clears them.
void release_document(Book_Handle book)
{
    hook_dispose_page_windows(); // they hang from set-ups that go with the book
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    current_parts() = Current_Parts{};
    if (book)
        dispose_book(book);
}

// Drops the book pointer without disposing of the book, so release_document has to come first
// wherever a book is held.
void reset_to_untitled()
{
    g_document = Open_Document{};
    g_document.name = untitled_name();
    g_document.change_state = 0;
}

// --- Reading a document ---

SInt32 open_document_spec(const FSSpec &given, bool conversion_agreed)
{
    FSSpec spec = given;
    if (spec.parID == 0)
        FSMakeFSSpec(given.vRefNum, given.parID, given.name, &spec);
    const std::string path = spec_path(spec);
    if (refused_as_no_file(path))
        return kOpenFileError;
    // The options are asked for before the read but acted on after it. They must be set after the
    // previous document has closed, since closing resets them.
    if (shift_key_down())
        hook_open_options_dialog(&g_options.recompile, &g_options.detach, &g_options.detach_and_verify);
    if (g_options.detach_and_verify)
        add_verify_items();
    const bool loading_window = saved_run_state(spec) != kRunPaused;
    if (loading_window)
        open_loading_window();
    shell_services().set_watch_cursor(true);

    g_reading = true;
    g_changed_while_reading = false;
    Open_Result opened;
    SInt32 err = open_model_document(&spec, &opened, conversion_agreed);
    g_reading = false;
    shell_services().set_watch_cursor(false);
    if (err != 0 || !opened.book) {
        // A read can fail and still hand back a book; it is released here because g_document never
        // came to own it.
        if (opened.book)
            release_document(opened.book);
        close_loading_window();
        reset_to_untitled();
        reset_open_options();
        return err != 0 ? err : SInt32(kOpenDamaged);
    }

    make_document_current(opened.book);
    g_document.book = opened.book;
    g_document.format = opened.format;
    // The type the read reports goes first; the file name's type stands in when the read reports
    // none.
    set_document_file(spec, opened.document_type ? opened.document_type : type_of_path(path));
    g_document.read_only = !writable(spec);
    // Changes noted during the read, such as repairs, open the document as changed; otherwise it
    // starts at 1.
    g_document.change_state = g_changed_while_reading ? 2 : 1;

    if (opened.format >= kInterfaceReferencesFormat)
        hook_bind_interface_references();
    read_preferences(&global_prefs());
    if (g_options.recompile) {
        recompile_every_equation();
        // The new compilation counts as a change even if the read itself made none.
        g_document.change_state = 2;
    }
    if (const Draw_Specs *specs = current_draw_specs())
        shell_services().apply_chosen_color(specs->background_colour);
    menus_for_open_document();

    // A document of the other brand, or one converted from an older format, has no file of this
    // program's own: it opens untitled and changed.
    const bool foreign = g_document.type != kModelDocumentType && g_document.type != kRunnerDocumentType;
    // Must come before detach_document, as with the rest of the detaching: it goes by the type and
    // format the read gave. The format stays in g_document after detaching, so old_layout_document
    // still answers for the file's format.
    if (foreign)
        report_foreign_document(g_document.type);
    if (foreign || opened.format < kDocumentFormat)
        detach_document(true);
    else if (g_options.detach || g_options.detach_and_verify)
        detach_document(false);

    hook_clear_button_clicks();
    hook_apply_preferences_to_document();
    hook_relayout_all_tblocks();
    if (opened.format < kConvertedLayoutFormat)
        hook_convert_old_layout();

    // By now g_document owns the book, so a failure here goes through the full close rather than
    // release_document alone. The loading window goes first, which ends its modal bracket.
    if (OSErr windows = open_document_windows(opened.book); windows != noErr) {
        close_loading_window();
        close_open_document();
        return windows;
    }
    hook_reopen_pad_windows();
    close_loading_window();
    links_document_opened();
    hook_play_document_startup(reinterpret_cast<Handle>(opened.book));
    return 0;
}

// The open document is closed first, with the question about saving; if the user refuses, nothing
// has changed. If making the new one then fails, no document is open.
bool new_untitled_document()
{
    if (!close_document_for_open())
        return false;
    // The settings file is read again, as at every open: its new-document settings may have changed.
    read_preferences(&global_prefs());
    take_new_document_defaults(global_prefs());
    New_Document d;
    bool made = new_document(nullptr, &d);
    if (made) {
        make_new_document_current(d);
        give_new_play_report_defaults(global_prefs(), current_parts().play);
        // g_document must hold the book before the windows are opened: the close on failure
        // releases g_document.book.
        g_document = Open_Document{};
        g_document.book = d.book;
        g_document.type = kModelDocumentType;
        g_document.name = untitled_name();
        g_document.change_state = 1;
        menus_for_open_document();
        if (open_document_windows(d.book) != noErr) {
            close_open_document();
            made = false;
        }
    }
    set_quit_flag(false);
    return made;
}

// Opens by path and answers 0 or an error. An open document is closed without the question about
// saving, unlike in open_document_dialog and open_dropped_file. The path is resolved before that,
// so a path that gives no file spec leaves the open document alone.
SInt32 open_document_file(const std::string &utf8_path)
{
    const std::string path = absolute_path(utf8_path);
    FSSpec spec{};
    if (path_to_fsspec(path, &spec) != noErr) {
        tell_cannot_open(path);
        return kOpenFileError;
    }
    if (document_is_open())
        close_open_document();
    return open_document_spec(spec);
}

// --- Closing ---

void close_open_document()
{
    // The run stops and leaves the mark of a document closed while running.
    if (run_state().state != kRunStopped) {
        stop_run_command(); // a set of sensitivity runs ends with it
        if (Run_Specs *specs = current_run_specs())
            set_run_flag_0(specs, true);
    }
    links_document_closing();
    svc_story_restore_drawing(current_drawing_model());
    hook_end_story();
    hook_clear_undo_delete();
    reset_open_options();
    if (svc_view_mode() != 0) {
        svc_enable_menu_item(kDiagramMenu, 11, true);
        svc_enable_menu_item(kDiagramMenu, 12, true);
        svc_set_view_mode(0);
    }
    shell_services().apply_chosen_color(0);
    close_document_file();
    if (editing_services().select_tool)
        editing_services().select_tool(9); // the pointer
    close_document_windows(g_document.book);
    if (presentation_support_hooks().clear_back_history)
        presentation_support_hooks().clear_back_history(); // the places named this document
    release_document(g_document.book);
    reset_document_release(); // what the next read consults is this program's own again
    reactivate_front_document();
    reset_to_untitled();
    hook_lock_document_menus(); // what the document's menus allowed goes with it
    menus_for_no_document();
    CompactMem(8 * 1024 * 1024);
    reserve_emergency_memory();
    // Callers that carry on with another document, such as open_document_dialog and
    // revert_document, clear this flag again when they are done.
    set_quit_flag(true);
}

// Answers true when no document is left open, also when there was none to begin with. False means
// save_changes_first stopped the close and the document is untouched.
bool close_model_document()
{
    if (!document_is_open())
        return true;
    if (!save_changes_first())
        return false;
    close_open_document();
    return true;
}

bool close_document_for_open() { return close_model_document(); }

// --- Start-up's documents ---

bool is_document_type(OSType type)
{
    return type == kModelDocumentType || type == kModelDocumentTypeAlt || type == kRunnerDocumentType ||
           type == kRunnerDocumentTypeAlt;
}

// Paths of other types are skipped silently, unreadable ones with an alert. Unless a document
// opens, a closing note follows whenever any path was given; an empty list answers false without a
// word.
bool open_startup_documents(const std::vector<std::string> &paths)
{
    for (const std::string &path : paths) {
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
    if (!paths.empty())
        show_message_alert(kNoteAlert, string_list_text(kStartupMessages, kNoneOpened).c_str());
    return false;
}

// The data is a 4-byte kind followed by the name. Anything shorter than 4 bytes or of a kind other
// than 3 gives an empty name.
std::string custom_model_name(const UInt8 *data, Size size)
{
    if (!data || size < 4)
        return std::string();
    UInt32 kind;
    std::memcpy(&kind, data, 4); // turned to native order as the resource was loaded
    if (kind != kCustomNamesModel)
        return std::string();
    const char *text = reinterpret_cast<const char *>(data + 4);
    Size length = 0;
    // Stops at the end of the data, at 255 characters or at a zero byte, whichever comes first, so
    // the name needs no terminator: 9 bytes holding the kind and "Model" give length 5.
    while (4 + length < size && length < 255 && text[length] != '\0')
        ++length;
    return std::string(text, size_t(length));
}

bool auto_open_named_model()
{
    std::string path = default_document_path();
    return !path.empty() && open_document_file(path) == 0;
}

// --- The Open command, Revert and dropped files ---

bool open_document_dialog(bool offer_new)
{
    static const OSType kTypes[4] = {kRunnerDocumentType, kModelDocumentType, kRunnerDocumentTypeAlt,
                                     kModelDocumentTypeAlt};
    StandardFileReply reply{};
    begin_modal();
    bool chose_new = false;
    if (offer_new)
        chose_new = standard_get_file_or_new(nullptr, 4, kTypes, &reply);
    else
        StandardGetFile(nullptr, 4, kTypes, &reply);
    // The bracket is ended before anything is opened, since loading a document may open a modal
    // bracket of its own.
    end_modal();
    if (chose_new)
        return new_untitled_document();
    bool opened = false;
    bool agreed = false;
    // The order protects the open document: first the choice must be good, then the file must
    // read, and only then is the user asked about saving and the old document closed. The
    // agreement to convert is passed on so that it is not asked twice.
    if (reply.sfGood && chosen_file_opens(reply.sfFile, &agreed) && close_document_for_open())
        opened = open_document_spec(reply.sfFile, agreed) == 0;
    set_quit_flag(false);
    return opened;
}

void revert_document()
{
    if (!document_is_open() || g_document.path.empty())
        return;
    // A copy is needed: closing empties g_document.file before the file is read again.
    const FSSpec spec = g_document.file;
    SInt16 ref = 0;
    // Only a missing file gets the "gone" note here. Other open errors leave ref at 0 and fall to
    // chosen_file_opens.
    if (FSpOpenDF(&spec, fsRdPerm, &ref) == fnfErr) {
        show_message_alert(kNoteAlert, string_list_text(kStartupMessages, kRevertFileGone).c_str());
        return;
    }
    if (ref)
        FSClose(ref);
    // A file that could no longer be read leaves the document as it is.
    bool agreed = false;
    if (!chosen_file_opens(spec, &agreed))
        return;
    // Reverting throws the changes away, so the close goes straight ahead without the question
    // about saving.
    close_open_document();
    open_document_spec(spec, agreed);
    set_quit_flag(false);
}

// A file that is already the open document counts as opened and is not read again. Otherwise the
// type is judged by name before the file is touched, and the rest follows the same order as
// open_document_dialog.
bool open_dropped_file(const std::string &utf8_path)
{
    const std::string path = absolute_path(utf8_path);
    if (document_is_open() && !g_document.path.empty() && documents_same_file(g_document.path, path))
        return true;
    if (!is_document_type(type_of_path(path))) {
        show_message_alert(kNoteAlert, fill_placeholders(string_list_text(kFileMessages, kNotADocument),
                                                         {utf8_to_mac_roman(std::filesystem::path(path).filename().string())})
                                           .c_str());
        return false;
    }
    FSSpec spec{};
    if (path_to_fsspec(path, &spec) != noErr) {
        tell_cannot_open(path);
        return false;
    }
    bool opened = false;
    bool agreed = false;
    if (chosen_file_opens(spec, &agreed) && close_document_for_open())
        opened = open_document_spec(spec, agreed) == 0;
    set_quit_flag(false);
    return opened;
}

// Compares the files themselves, not the text of the paths, so two routes to one file count as the
// same. If the comparison fails, as when neither file exists, the answer is false.
bool documents_same_file(const std::string &a, const std::string &b)
{
    std::error_code ec;
    const bool same = std::filesystem::equivalent(std::filesystem::path(a), std::filesystem::path(b), ec);
    return !ec && same;
}

// Speaks up for the two alternative types. Any other type returns without an alert, so a document
// of an unknown type is still opened untitled by open_document_spec, but silently.
void report_foreign_document(OSType type)
{
    std::string what;
    if (type == kModelDocumentTypeAlt)
        what = string_list_text(kStartupMessages, kOtherBrand);
    else if (type == kRunnerDocumentTypeAlt)
        what = string_list_text(kStartupMessages, kOtherBrand) + string_list_text(kStartupMessages, kRunnerOnly);
    else
        return;
    show_message_alert(kNoteAlert, fill_placeholders(string_list_text(kStartupMessages, kForeignDocument), {what}).c_str());
}

// --- The loading window ---

void close_loading_window()
{
    if (g_loading_window) {
        // Throws away mouse clicks made while the document loaded, which would otherwise reach the
        // windows that have just opened.
        FlushEvents(mDownMask | mUpMask, 0);
        DisposeWindow(g_loading_window);
        g_loading_window = nullptr;
    }
    if (g_loading_modal) {
        g_loading_modal = false;
        end_modal();
    }
}
