// The one open document and the ways it comes and goes: the documents named at start-up (the
// first that can be read), the model that resource 'CUST' 1000 names, the Open command, a file
// dropped on the frame, Revert, and closing. A document is read through the store
// (open_model_document) and becomes the current Book, its Model and model layer current; what
// older releases wrote is converted, a document of the other brand or an older format opens
// untitled and changed, and the folder of its file places its media and its run data. Closing
// returns the program to its state without a document and ends the event loop; every way of
// opening another document inside the loop starts it again. Each way that would discard unsaved
// changes asks first (save_changes_first, shell/documents/save_document.h).
#pragma once

#include "store/document/document_tree.h"
#include "toolbox/files/files.h"

#include <string>
#include <vector>

// The repair options that the open-options dialog (Shift held while a document opens) sets.
struct Open_Options {
    bool recompile = false;          // every equation compiled again from its text
    bool detach = false;             // the document opens without its file
    bool detach_and_verify = false;  // the same, and Run items 12 and 13 (Verify Model) are added
};
Open_Options &open_options();
bool open_options_set();
// Clears the options and takes away the Run items they added.
void reset_open_options();

// The open document.
struct Open_Document {
    Book_Handle book = nullptr;
    FSSpec file{};                              // vRefNum 0, parID 0, empty name: no file
    OSType type = FOUR_CC('x', 'x', 'x', 'x');  // 'xxxx' when no document is open
    SInt16 change_state = -1;                   // 0 none, 1 open and saved, 2 changed; -1 before start
    std::string path;                           // UTF-8; empty when the document has no file
    std::string name;                           // Mac Roman: the file's name, or the untitled name
    bool read_only = false;                     // its file cannot be written in place
    UInt16 format = 0x0800;                     // the format of the file it was read from
    std::string media_folders[3];               // UTF-8: Sounds/, Graphics/, Movies/ beside the file
};
const Open_Document &open_document();
bool document_is_open();
SInt16 document_change_state();
void set_document_change_state(SInt16 state);
// The one way an edit marks the document: change state 2 while a document is open (or is being
// read). Selecting, scrolling, zooming and opening an editor do not call it.
void mark_document_changed();
// The document now lives in `file` (after Save As): its spec, path and name.
void set_document_file(const FSSpec &file, OSType type);
// The document keeps its records but no longer has a file: the next save asks for a name.
void detach_document(bool untitled);
// The name of a document without a file.
std::string untitled_name();
// Files of format 0x500 and before were laid out the old way (drawing code reads it).
bool old_layout_document();
// Fills the store's, the engine's and the sensitivity set-up's entries that mark the document
// changed, so that every one of them reaches mark_document_changed.
void install_change_state_services();

// The Model of a document just read: the current Manuscript's, else the first Play's; null when
// it holds none.
Model_Handle book_model(Book_Handle book);
// Leaves nothing of a read document current and frees its Book.
void release_document(Book_Handle book);

// No document: the untitled name, no file, type 'xxxx', change state 0.
void reset_to_untitled();
// Closes the open document without asking: the run stops, its windows go, every module lets go
// of its records, the menus show what makes sense without a document, and the quit flag is set
// (one document at a time: closing it ends the loop unless another opens).
void close_open_document();
// Closes the open document after asking to save changes; false when the user cancelled (the
// document and the program go on). True at once without a document.
bool close_model_document();
// Before another document opens: the open one is closed after asking; false when cancelled.
bool close_document_for_open();

// Opens the document named by a spec (its folder completed) and makes it the open one; no
// document may be open. Answers 0, or the refusal after telling the user (no document is open).
// With conversion_agreed an older format is converted without asking again.
SInt32 open_document_spec(const FSSpec &spec, bool conversion_agreed = false);
// File New: an empty untitled model document (the open one closed first, after asking); the
// quit flag is cleared afterwards. True when it was made.
bool new_untitled_document();
// The same for a UTF-8 path; an open document is closed first without asking.
SInt32 open_document_file(const std::string &utf8_path);

// Start-up's documents: each model or runner document in turn is first opened for reading as a
// test; one that cannot be read gives alert 911 with its full path and the next is tried; the
// first that can be read is opened and no further one is tried. Documents of other types are
// passed over. When documents were given and none opened, alert 741 says so. True when one opened.
bool open_startup_documents(const std::vector<std::string> &paths);
bool is_document_type(OSType type); // 'VKM2', 'qrlm', 'VKR2' or 'qrlr'

// Opens the model that 'CUST' 1000 names; true when a document opened.
bool auto_open_named_model();
// The model file name of 'CUST' 1000's data: kind 3 (the first 32-bit word, in native order)
// followed by a name that ends at a zero byte, at the end of the data or after 255 bytes; empty
// for another kind or data shorter than the word.
std::string custom_model_name(const UInt8 *data, Size size);

// The Open command: the Open dialog for model and runner documents; once a file is chosen it is
// read through once (a file that cannot open is refused with its alert, and the open document
// stays as it was), then the open document is closed (after asking) and the chosen one opened. The quit flag is cleared
// afterwards, so the program goes on even when the open failed. True when one opened. With
// offer_new (at start, when no document could be opened) the dialog also offers New, which
// starts an untitled model instead.
bool open_document_dialog(bool offer_new = false);
// File Revert: the document is read again from its file (unless the file has gone, which is
// said with string 37 of list 1001, or can no longer be read, which its alert says; the document
// then stays); the quit flag is cleared afterwards.
void revert_document();
// A file dropped on the frame: nothing when it is the open document's own file; a file that is
// not a document is refused with a message; otherwise as the Open command.
bool open_dropped_file(const std::string &utf8_path);
// True when the two paths name the same file (the same file on disk, links followed).
bool documents_same_file(const std::string &a, const std::string &b);
// For a document of the other brand ('qrlm', 'qrlr'): tells the user what is being opened.
void report_foreign_document(OSType type);

// The loading window shown while a document is read; removed when the document's windows show.
void close_loading_window();
