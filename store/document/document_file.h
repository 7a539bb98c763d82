// Saving and opening document files. Saving measures the Book and the DDE links with a counting
// stream, writes them with the 128-byte header through a memory stream that takes over the
// measured tables, and puts the bytes in the document's place through a temporary file beside it,
// so that the document is never left half-written and a failed save leaves the old one intact.
// Opening reads the whole file, checks the header's magic, format number and version, rebuilds
// the tree and, for a document saved during a pause, resumes the run at the saved time. A damaged
// document is refused with every record read so far freed.
#pragma once

#include "store/document/document_tree.h"
#include "toolbox/files/files.h"

#include <functional>
#include <string>

constexpr UInt16 kDocumentFormat = 0x0800;
constexpr UInt16 kOldestDocumentFormat = 0x0500;
constexpr OSType kDocumentSignature = FOUR_CC('V', 'K', 'Q', '2');
constexpr OSType kModelDocumentType = FOUR_CC('V', 'K', 'M', '2');
constexpr OSType kRunnerDocumentType = FOUR_CC('V', 'K', 'R', '2');
constexpr OSType kModelDocumentTypeAlt = FOUR_CC('q', 'r', 'l', 'm');
constexpr OSType kRunnerDocumentTypeAlt = FOUR_CC('q', 'r', 'l', 'r');

// The program's version words as its version resource gives them.
constexpr UInt16 kProgramRelease = 0x0800; // release 8.0.0, binary-coded decimal
constexpr UInt16 kProgramStage = 0x8000;   // final, build 0

// The run control as a saved document sees it. store/ stands below the engine, which fills this
// at start-up (install_document_run_hooks); null entries answer "stopped" and do nothing.
struct Document_Run_Hooks {
    SInt16 (*run_state)();          // 0 stopped, 1 running, 2 paused
    SInt32 (*plotted_points)();     // the graph pages' plotted time points of the run in progress
    double (*sim_time)();
    void (*close_running_story)();
    // Reopening a document saved paused: the run is restored paused at the saved time.
    void (*resume_saved_run)(double sim_time, SInt32 plotted_points);
    // Saving while a sensitivity set is paused: runs `write` with the definitions the set replaced
    // back in the model, so that the document holds the original model.
    void (*with_original_definitions)(void (*write)(void *context), void *context);
    // After a document was read: a Script's Sense_Setup brought within its limits.
    void (*repair_sense_setup)(Handle setup);
    // After a document was read: the story steps of an older release, which name variables,
    // turned into references to the variables' objects (once for each model read).
    void (*convert_old_story_steps)(Model_Handle model);
};
Document_Run_Hooks &document_run_hooks();
void reset_document_run_hooks();

// The DDE links that travel after the Book: a LIST whose elements are "Dde_Trans" records. The
// DDE client fills this; without it an empty LIST is saved and links read are freed.
struct Document_Dde_Hooks {
    LIST *(*links)();                      // the document's link LIST (not handed over)
    Stream_Write_Proc write;               // "Dde_Trans" procedures
    Stream_Read_Proc read;
    SInt32 version;
    Size stored_size;                      // nonzero: a record's stored size, where it differs
    Size native_size;                      // from the bytes it takes here
    void (*take_links)(LIST *links);       // the links read; the hook owns them
};
Document_Dde_Hooks &document_dde_hooks();
void reset_document_dde_hooks();

// The run state, plotted-point count and simulated time carried in the header's caller text.
struct Saved_Run {
    SInt16 state = 0;
    SInt32 plotted_points = 0;
    double sim_time = 0;
};

// The 128 header bytes a save writes (also for tests and tools).
void build_document_header(Stream_Header *header, OSType document_type, const Saved_Run &run);
Saved_Run header_saved_run(const Stream_Header *header);

// Writes the Book and the DDE links into a memory stream (header included). noErr, or the stream
// error code (positive) when writing failed; *bytes is then null.
SInt32 write_document_bytes(Book_Handle book, OSType document_type, Handle *bytes);

// Writes the document in place through a temporary file named after it with ".st$" and tells no
// one: noErr, a stream error code (positive) or the file error (negative). `room`, when given, is
// asked with the document's size before anything is written; its false answers kNoRoomForDocument
// (it has told the user). On failure the old document is untouched and no temporary file is left.
constexpr SInt32 kNoRoomForDocument = -30034; // not a file system code: the user was told
SInt32 write_document_safely(Book_Handle book, const FSSpec *document, OSType document_type,
                             const std::function<bool(Size bytes)> &room = {});
// The same, telling the user (alert 911 naming the file and the reason) when anything failed;
// true when the document was written.
bool save_document_safely(Book_Handle book, const FSSpec *document, OSType document_type);
// Why a save or an open failed, for a message: the stream's error text for a stream error, the
// file system's reason for a file error.
std::string document_error_text(SInt32 err);

struct Open_Result {
    Book_Handle book = nullptr;
    UInt16 format = 0, release = 0, stage = 0;
    Saved_Run run;
    OSType document_type = 0;
};

// Reads a document from bytes already in memory. A format older than this program's is converted
// only when the user agrees (string list 1000 item 37, alert 743). Answers noErr, or a stream
// error code or one of the refusals below, after telling the user; the messages name the
// document by `display_name` (Mac Roman; null: the untitled name).
enum : SInt32 { kOpenRefusedTooOld = -1, kOpenRefusedTooNew = -2, kOpenDeclined = -3, kOpenNoMemory = -4,
                kOpenFileError = -5, kOpenDamaged = -6 };
SInt32 read_document_bytes(Handle bytes, Open_Result *result, const char *display_name = nullptr);
// Opens a document file read-only and rebuilds it (open_model_document). The document then is the
// current Book; a saved pause is resumed through the run hooks. With conversion_agreed an older
// format is converted without asking again (check_document_file asked).
SInt32 open_model_document(const FSSpec *file, Open_Result *result, bool conversion_agreed = false);
// Reads a document file through once, as opening it would, and frees all of it again: the
// header's form and version (an older format asks the conversion question; *conversion_agreed
// tells that the user agreed) and every record. Nothing of the read stays, nothing current
// changes, no media file is looked for and no call state made, so that an open document stays as
// it was. noErr, or the refusal after telling the user with the alert the open would show.
SInt32 check_document_file(const FSSpec *file, bool *conversion_agreed);
// The release, stage and format words that reading consults become this program's own again
// (when a document closes).
void reset_document_file_words();
