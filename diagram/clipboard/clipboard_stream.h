// The clipboard stream of diagram pieces: the selected objects of a drawing packed into an object
// stream held in one program-wide scrap handle, carried to and from the desktop clipboard as the
// private flavour 'QRLS', and read back into a drawing at the paste placement. The header's
// caller text carries the bounds of the copied objects, the view kinds they may be pasted into
// and the number of object records, so that a copy made by another running copy of the program
// pastes exactly what was copied. Whatever comes from the clipboard is checked: the header, each
// record (by the object stream), and every reference a pasted object carries is cut.
#pragma once

#include "store/model/drawing_model.h"
#include "store/model/simulation_model.h"
#include "store/model/subscripts.h"
#include "store/stream/stream.h"
#include "toolbox/types.h"

// The clipboard stream's own version (the first application field of its header).
constexpr UInt16 kClipboardStreamVersion = 1024;

// View-kind flag bits of the scrap: one per view kind a copied object may be pasted into.
enum : UInt32 {
    kPasteIntoScene = 0x01,   // view kind 0
    kPasteIntoPanel = 0x02,   // view kind 1
    kPasteIntoProcess = 0x04, // view kind 2
    kPasteIntoModel = 0x08,   // view kind 3
    kPasteIntoKind5 = 0x10,
    kPasteIntoKind6 = 0x20,
};

// What the scrap's caller text holds, at its offsets (little-endian, the machine's own order).
struct Scrap_Caller_Text {
    Rect bounds;          // bytes 0-7: top, left, bottom, right of the copied objects (model units)
    UInt32 view_flags;    // bytes 8-11
    UInt16 object_count;  // bytes 12-13: "diagram_struct" records; 0 reads to the end
};
void encode_scrap_caller_text(const Scrap_Caller_Text &text, char out[64]);
Scrap_Caller_Text decode_scrap_caller_text(const char text[64]);

// --- The paste kind sets ---
void init_paste_kind_sets();
void dispose_paste_kind_sets();
// Whether objects of the kind letter may be pasted into the view kind (false for 4 and any kind
// outside 0 to 6).
bool kind_pastable_in_view(SInt16 view_kind, UInt8 kind);
UInt32 view_kind_flag(SInt16 view_kind); // 0 for 4 and beyond 6

// --- Copying ---
// Measures the selection's records, replaces the scrap handle by a block of that size and answers
// an open write stream over it with the header written (copy mode on), or null after an alert
// (memory short: string 30 of list 1000; a damaged stream: string 9 of list 2500). The caller
// writes the records (write_copy_records, then any posters) and closes it with close_scrap_stream.
// The measure must see every poster the caller will write, in the same order: `posters` writes
// them into the measuring stream; without it, the posters of the selected stocks are measured.
using Copy_Poster_Pass = void (*)(Stream measuring, void *data);
Stream copy_selection_stream(Drawing_Handle drawing, Simulation_Handle model, Sset_List_Handle sets,
                             Copy_Poster_Pass posters = nullptr, void *data = nullptr);
// The records of a copy: the "Subscript_Set_List" of the copied arrayed variables (null writes an
// empty record), then the selection's objects.
void write_copy_records(Stream stream, Drawing_Handle drawing, Sset_List_Handle sets);
// The "diagram_struct" record of every selected, shown object of the drawing that a copy carries,
// in slot order.
void write_selected_objects(Stream stream, Drawing_Handle drawing);
// One "Poster_Info" record of a copied stock of kind `kind`, noted like a copied object.
void write_poster_record(Stream stream, UInt8 kind, Handle poster);

// --- The scrap and the desktop clipboard ---
// Puts the whole scrap handle under 'QRLS' on the clipboard (nothing when it is empty).
void put_private_scrap();
// Replaces the scrap handle by the clipboard's 'QRLS' flavour and takes its bounds, flags and
// count from its header; without the flavour, or when the header is refused, there is none.
void read_private_scrap();
// A read stream over the scrap handle, the header checked (as read_private_scrap does): null after
// an alert. close_scrap_stream closes any stream of this module (a copy's write stream is cut to
// what was written); end_paste_stream closes one and puts the paste placement back to its start.
Stream open_scrap_stream();
void close_scrap_stream(Stream stream);
void end_paste_stream(Stream stream);
// Reads the stream's object records into the drawing at the paste placement, each placed object
// selected. Refuses (nothing placed) a view kind the copy does not fit and a stream in error.
void paste_stream(Drawing_Handle drawing, Stream stream);
// The same with every object moved by `offset` (model units) and the paste placement left alone:
// the stream's objects of a paste that placed its scrap record itself.
void paste_stream_at(Drawing_Handle drawing, Stream stream, Point offset);

// --- Queries of the scrap ---
bool scrap_has_view_kinds(SInt16 view_kind);
bool scrap_bounds(Rect *out); // only for a copy that fits the model layer and holds records
Size scrap_stream_size();     // 0 without a scrap
SInt16 scrap_record_count();  // records noted by the last copy (or read from the header)
void dispose_scrap();         // at shutdown

// Frees an object record read from a stream but filed in no drawing, with its per-kind records.
void free_loose_object(Object_Handle object);
// Frees, each once, the blocks of a record that failed half-read since stream_objects_read
// answered `mark` (the record, its parts and the blocks made for it), and closes them, so that
// nothing later names them.
void free_objects_read_since(Stream stream, long mark);

// Subscript sets cloned for the clipboard carry no users: frees the set's list of users.
void drop_sset_user_list(Sset_Handle set);

// What pasting and relinking ask of the input devices, buttons, stories and Acts built above the
// diagram; every entry may be null (nothing happens, "no link").
struct Clipboard_Seams {
    bool (*device_has_link)(SInt16 object);         // a slider or switch linked to another device
    void (*empty_device_links)(Object_Handle object); // a pasted device lists no links
    void (*switch_leave_group)(Object_Handle object);
    // A pasted button's story: its steps take the model layer pasted into as their drawing, and a
    // story naming an object that is not there with no note in its place is dropped.
    void (*rebase_pasted_story)(Object_Handle object);
    // Relinking a restored object: the Act's controller map of a device bound to a variable.
    void (*add_entity_object_link)(Drawing_Handle drawing, SInt16 entity, SInt16 object);
    void (*assign_sector_contents)(SInt16 sector);
    void (*unlink_array_partners)(SInt16 entity);
    bool (*equation_view_showing)();
    void (*rebuild_equation_view)();
    // Pasting: the rectangle (model units) a pending paste target asks the paste to cover, when
    // one is set; and a text block pasted while containers are expanded fitted to its container.
    bool (*pending_paste_target)(Rect *target);
    void (*fit_text_to_container)(SInt16 object);
};
Clipboard_Seams &clipboard_seams();
void reset_clipboard_seams();

// Fills the shell's entries (kind sets, reading the private scrap at start-up and resume).
void install_clipboard_stream();
