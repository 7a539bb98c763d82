// The one open document and the ways start-up opens it: the documents named at start (the first
// that can be read), the model that resource 'CUST' 1000 names, and the Open dialog. A document is
// read through the store (open_model_document) and becomes the current Book, its Model and model
// layer current, and the folder of its file the place of its run data.
#pragma once

#include "store/document/document_tree.h"
#include "toolbox/files/files.h"

#include <string>
#include <vector>

// The open document.
struct Open_Document {
    Book_Handle book = nullptr;
    FSSpec file{};                                  // vRefNum 0, parID 0, empty name: untitled
    OSType type = FOUR_CC('x', 'x', 'x', 'x');      // 'xxxx' when no document is open
    SInt16 change_state = 0;                        // 0 none, 1 open and saved, 2 changed
    std::string path;                               // UTF-8; empty when untitled
};
const Open_Document &open_document();
bool document_is_open();
SInt16 document_change_state();
void set_document_change_state(SInt16 state);

// The Model of a document just read: the current Manuscript's, else the first Play's; null when
// it holds none.
Model_Handle book_model(Book_Handle book);
// Leaves nothing of a read document current and frees its Book.
void release_document(Book_Handle book);

// No document: the untitled name, no file, type 'xxxx', change state 0.
void reset_to_untitled();
// Stops a run, lets go of the document's model and frees the Book; then reset_to_untitled.
void close_open_document();

// Reads the document at the UTF-8 path and makes it the open one (closing any open one first).
// Answers 0, or the store's refusal after it told the user.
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

// The Open command: the Open dialog for model and runner documents; true when one opened.
bool open_document_dialog();
