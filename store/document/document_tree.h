// The document tree: the Book and its Plays, Acts, Scenes, Panels, Scripts and Manuscripts held
// in memory, with their stream forms ("Book", "Play", "Act", "Scene", "Panel", "Log_Page",
// "Script", "Manuscript", "Entity_Controller_Map", "Window_List", "Model_Window", "Pad_Window",
// "Section_List"). Records live in zero-filled handles and hold native handles; their stream forms
// write the stored fields at their stored offsets and widths, with every pointer and handle slot
// written as zero and cleared on reading. Each owned record keeps a back-link to its owner in its
// first slot. Reading sets the current document parts (prefs.h) as it goes.
#pragma once

#include "store/containers/list.h"
#include "store/containers/list_cursor.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/reference.h"
#include "store/stream/objects.h"

constexpr SInt32 kBookVersion = 256;
constexpr SInt32 kPlayVersion = 256;
constexpr SInt32 kBookPlayListVersion = 512; // "List"
constexpr SInt32 kActVersion = 256;
constexpr SInt32 kSceneVersion = 256;
constexpr SInt32 kPanelVersion = 256;
constexpr SInt32 kScriptVersion = 256;
constexpr SInt32 kManuscriptVersion = 257;
constexpr SInt32 kEntityControllerMapVersion = 256;
constexpr SInt32 kWindowListVersion = 256;
constexpr SInt32 kModelWindowVersion = 256;
constexpr SInt32 kPadWindowVersion = 256;

// Stored sizes of the records' fixed blocks.
constexpr Size kBookStoredSize = 64;
constexpr Size kActStoredSize = 44;
constexpr Size kSceneStoredSize = 16;
constexpr Size kScriptStoredSize = 16;
constexpr Size kManuscriptStoredSize = 278;

// Act owner kind (+38): 5 when the owner is the Book.
constexpr SInt16 kActOwnedByBook = 5;

// Book and Play share one record; a record without owner is the Book.
struct Book_Record {
    Handle owner;          // +0: null for the Book, the Book for a Play
    Handle title;          // +4: C_String; null means a numbered default title
    Handle print_setup;    // +8: Print_Setup
    Handle startup;        // +12: Startup
    Handle prefs;          // +16: Book_Prefs for the Book, Play_Prefs for a Play
    Handle act;            // +20: the Book-level Act of the Book; an Act slot of a Play
    Handle manuscript;     // +24: Manuscript
    List_Handle list;      // +28: the Plays of the Book, the Acts of a Play
    Handle section_list;   // +32: Section_List
    Handle sound_tab;      // +36: Sound_Tab
    void *windows[5];      // +40..+56, Book only: windows of view types 0, 1, 2-4, 5, 6 (not saved)
    Handle font_map;       // +60, Play only: Font_Map
};
using Book_Handle = Book_Record **;

struct Act_Record {
    Handle owner;          // +0: a Play, or the Book for the Book-level Act
    Handle title;          // +4: C_String
    List_Handle scenes;    // +8: List of Scene
    List_Handle panels;    // +12: List of Panel
    List_Handle sequence_1; // +16: List of Scene, first presentation sequence
    List_Handle sequence_2; // +20: List of Scene, second presentation sequence
    Script_Handle script;  // +24
    LIST *controller_map;  // +28: LIST of Entity_Controller_Map values
    Handle pad_list;       // +32: Pad_List
    SInt16 word_36;        // +36: kept and saved
    SInt16 owner_kind;     // +38: kActOwnedByBook when the owner is the Book
    LIST *draw_indexes;    // +40: LIST of Draw_Index values (Model_Index)
};
using Act_Handle = Act_Record **;

// Scene, Panel and Log_Page.
struct Scene_Record {
    Handle owner;          // +0: the Act
    Handle title;          // +4: C_String
    Drawing_Handle drawing; // +8: the page's Drawing_Model
    Handle sound_tab;      // +12: Sound_Tab, null when none
};
using Scene_Handle = Scene_Record **;

struct Manuscript_Record {
    Handle play;           // +0: the Play
    Model_Handle model;    // +4
    File_Location location; // +8 volume, +10 directory, +14 name (after reading: the model file's path)
    Handle alias;          // +270: alias record; null after reading
    Handle sound_tab;      // +274: Sound_Tab
};
using Manuscript_Handle = Manuscript_Record **;

// One entry of an Act's controller map: a model variable and the interface object driving it.
struct Entity_Controller_Map {
    Model_Index entity;    // +0: Model_Index of the variable
    Model_Index control;   // +8: Draw_Index of the interface object
};

// Section_List: the edition sections of a Book or Play, each a SectionRecord handle.
struct Section_List {
    SInt32 count;
    Handle sections[1]; // count entries follow
};

// The header words of the document being read: the format number and the release and
// stage-and-build words of the program that wrote it. Read procedures that correct files of
// particular older builds test them. Outside a read they hold the program's own values.
struct Document_File_Words {
    UInt16 format = 0x0800;
    UInt16 release = 0x0800;
    UInt16 stage = 0x8000;
};
Document_File_Words &document_file_words();

// What reading and writing the tree asks of the shell, the play runtime and the pads. Null
// entries do nothing (and answer none); the tree then reads and writes without windows.
struct Document_Tree_Services {
    // List change callbacks handed to the Lists read (Book +28, Play +28, Act +8/+16/+20, +12).
    List_Change_Proc switch_play;
    List_Change_Proc switch_act;
    List_Change_Proc switch_scene;
    List_Change_Proc switch_panel;
    // The document windows to save, back to front: each with its record kind (25 pad window),
    // and whether it is a drawing window of view type (0, 1, 2-4, 5, 6) or a pad window.
    SInt32 (*window_count)();
    void (*window_at)(SInt32 n, SInt16 *record_kind, SInt16 *view_type, SInt16 *visible, Rect *frame,
                      Handle *pad); // view_type -1 for a pad window
    // Re-creating windows while reading; false when a window cannot be made.
    bool (*make_model_window)(Handle book, SInt16 view_type, SInt16 visible, Rect frame);
    bool (*make_pad_window)(Handle pad, SInt16 visible, Rect frame);
    void (*make_default_windows)(Handle book);
    void (*book_read)(Handle book); // the rest of a Book's read: window sizing, startup, menus
};
Document_Tree_Services &document_tree_services();
void reset_document_tree_services();

// Building and freeing (records allocated zero-filled; null when memory fails)
Book_Handle new_book();                       // with Book_Prefs and an empty List of Plays
Book_Handle new_play(Book_Handle book);       // with Play_Prefs, an empty List of Acts and a Font_Map; appended to the Book
Act_Handle new_act(Handle owner, bool owned_by_book); // with empty Lists and LISTs and a Script
Scene_Handle new_scene(Act_Handle act, Drawing_Handle drawing); // appended to the Act's Scenes
Scene_Handle new_panel(Act_Handle act, Drawing_Handle drawing); // appended to the Act's Panels
Manuscript_Handle new_manuscript(Book_Handle play, Model_Handle model); // put in the Play's slot
void set_record_title(Handle *slot, const char *title);
// A new document: a Book with its own Act and one Play whose Act and Manuscript hold a new Model,
// every record titled `title` (null: numbered default titles). False when memory fails; nothing
// is then left behind.
struct New_Document {
    Book_Handle book = nullptr;
    Book_Handle play = nullptr;
    Act_Handle act = nullptr;
    Manuscript_Handle manuscript = nullptr;
    Model_Handle model = nullptr;
};
bool new_document(const char *title, New_Document *out);
// Makes its parts the current ones, its Model's simulation and model layer current.
void make_new_document_current(const New_Document &document);
// Frees a Book with everything it owns (Plays, Acts, pages, Scripts, Manuscripts and Models).
void dispose_book(Book_Handle book);
// Frees an Act with its pages, Script, link map and pads; the current Model's own pads and layers
// stay with it. The current Act and Script become none when they were this Act's.
void dispose_act(Act_Handle act);
// The preferences of a Book or Play record (slot +16); null for null or a record of another size.
// This is what the play runtime's document_prefs service answers.
Handle book_record_prefs(Handle record);
// True when a tree read from a document has the shape the program relies on: one Book without
// owner, Plays owned by it, Acts owned by their Play (or the Book for the Book-level Act).
bool document_tree_sound(Book_Handle book);
// The last step of reading a document, once it is whole: default print records for those read
// without a valid one, an empty Font_Map for Plays of files without one, and each Play's fonts
// matched to the installed ones and applied to its Model.
void finish_document_read(Book_Handle book);
// Appends an entry to an Act's controller map; false when the LIST cannot grow.
bool add_controller_map_entry(Act_Handle act, Model_Index entity, Model_Index control);

// A read procedure's record: grows the handle being read to `size` and answers its block; null
// (with the stream error set) when the object is not held in a handle or cannot grow.
void *grow_record(Stream stream, void *body, Size size);

// Hands the Manuscript procedures to the Model's stream form (its back-link); the document file
// calls it before every save and open.
void install_document_tree_hooks();

// The window records that a save's passes share are kept until the save calls this.
void release_window_records();

// Record procedures (called only through the object stream)
void write_book(Stream stream, void *body);
void read_book(Stream stream, void *body, SInt32 version);
void write_act(Stream stream, void *body);
void read_act(Stream stream, void *body, SInt32 version);
// write_scene and read_scene ("Scene" and "Log_Page") are declared in diagram_streams.h.
void read_panel(Stream stream, void *body, SInt32 version);
void write_script(Stream stream, void *body);
void read_script(Stream stream, void *body, SInt32 version);
void write_manuscript(Stream stream, void *body);
void read_manuscript(Stream stream, void *body, SInt32 version);
void write_entity_controller_map(Stream stream, void *body);
void read_entity_controller_map(Stream stream, void *body, SInt32 version);
void write_window_list(Stream stream, void *body);
void read_window_list(Stream stream, void *body, SInt32 version);
void write_model_window(Stream stream, void *body);
void read_model_window(Stream stream, void *body, SInt32 version);
void write_pad_window(Stream stream, void *body);
void read_pad_window(Stream stream, void *body, SInt32 version);
