// Typed objects on the object stream: type declarations, compact tags, object ids and references
// (so that shared records and cycles read back as the same graph), skipping of unexpected types,
// measured headers taken over from a counting pass, and the basic records "C_String", "Pathname",
// "AliasRecord", "SectionRecord" and the file location record.
#pragma once

#include "store/stream/stream.h"

// Storage kinds: how the caller holds an object.
enum : SInt32 { kStoreHandle = 0, kStorePointer = 1, kStoreInline = 2 };

// Record procedures. The body is the object's bytes: a handle's block (which does not move while
// the procedure runs), a pointer block, or the inline address. A read procedure gets a zero-filled
// body and the version with which the writer declared the type.
using Stream_Write_Proc = void (*)(Stream stream, void *body);
using Stream_Read_Proc = void (*)(Stream stream, void *body, SInt32 version);

constexpr int kTypeNameMax = 63; // characters of a type name; names begin with a letter

// A type descriptor names a record type with its procedures and version; containers chain the
// descriptor of their elements behind their own.
struct Type_Descriptor {
    char name[kTypeNameMax + 1];
    Stream_Write_Proc write;
    Stream_Read_Proc read;
    SInt32 version;
    Type_Descriptor *element;
    Size stored_size = 0; // nonzero: the size its objects' headers record (records held natively)
    Size native_size = 0; // nonzero: the bytes of one such record held here, when stored_size differs
};

// Creating and freeing descriptors. make_type_descriptor answers null when memory fails, and then
// frees the element descriptor it was given, so that nested calls never leak.
Type_Descriptor *make_type_descriptor(const char *name, Stream_Write_Proc write, Stream_Read_Proc read,
                                      SInt32 version, Type_Descriptor *element);
void free_type_descriptor(Type_Descriptor *descriptor); // with its element chain

// Writing and reading objects. Object is a Handle (kind 0), a pointer block (kind 1) or the address
// of inline bytes (kind 2). The forward flag lets a back-link be written as a reference to an
// object that its owner writes later. Reading: kinds 0 and 1 take a target exactly when the field
// flag is set (the address of the field that will hold the result, inside the object being read);
// kind 2 needs the target and its capacity in bytes.
void stream_write_object(Stream stream, Stream_Write_Proc write, const char *type_name, void *object,
                         SInt32 storage, bool forward, SInt32 version);
void *stream_read_object(Stream stream, Stream_Read_Proc read, const char *type_name, void *target,
                         SInt32 storage, bool field, Size capacity = 0);

// Through descriptors: the element descriptor becomes current while the object is transferred.
// The _with forms free the descriptor; the _using forms keep it.
void stream_write_with(Stream stream, Type_Descriptor *descriptor, void *object, SInt32 storage);
void *stream_read_with(Stream stream, Type_Descriptor *descriptor, SInt32 storage);
void stream_write_using(Stream stream, const Type_Descriptor *descriptor, void *object, SInt32 storage,
                        bool forward);
// The size that the header of the next handle or pointer object written records in place of its
// block's size: a record held here with native widths gives the size of its stored form. Its
// write procedure still sees the block's own size (stream_body_size).
void stream_set_stored_size(Stream stream, Size size);
void *stream_read_using(Stream stream, const Type_Descriptor *descriptor, void *target, SInt32 storage,
                        bool field, Size capacity = 0);

// Elements of containers, through the current element descriptor. Without one an inline element
// travels as size raw bytes (error 8 for a null element, size 0, or a pointer or handle element,
// whose size the stream cannot know).
void stream_write_element(Stream stream, void *element, Size size, SInt32 storage);
void *stream_read_element(Stream stream, void *target, Size size, SInt32 storage);
const Type_Descriptor *stream_element_descriptor(Stream stream);

// Services for read procedures.
// A container built by its procedure replaces the block the stream allocated. False (and no
// effect) outside the read of a handle or pointer object: the caller then frees what it built.
bool stream_register_object(Stream stream, void *object);
// A block that a read procedure made itself (a default record in place of one the file lacks, a
// record converted from an older form) joins the objects stream_for_each_read_object lists, so
// that a reader that gives up on the stream frees it with the rest. False outside a read or when
// memory fails: the block is then the caller's alone.
bool stream_note_made_object(Stream stream, void *object, SInt32 storage);
// How many objects the stream has read so far (each new object takes one, also one left half-read
// by an error): a procedure that takes back an error can tell a missing record (no new object)
// from one that failed inside (which must keep the error, so that its parts are freed).
long stream_objects_read(Stream stream);
// True when `object` is one the stream read for the first time after stream_objects_read answered
// `mark` (not a reference to one read before): a record that owns what it read checks this.
bool stream_object_read_since(Stream stream, const void *object, long mark);
void *stream_grow_object(Stream stream, void *body, Size size);
Size stream_body_size(Stream stream);   // bytes of the body being written or read
Size stream_object_size(Stream stream); // size recorded for the object being read (0 for inline)
// Storage kind of the object being read (-1 outside a read). A container's stored element kind
// decides how its elements are read, so a procedure whose record lives only in a handle (or only
// in a pointer block) checks this before it builds anything.
SInt32 stream_object_storage(Stream stream);
// Bytes left before the end of the current object's leading data (or of the stream), so that a
// procedure can check a stored count before it loops or allocates.
Size stream_object_remaining(Stream stream);
// A read procedure that refuses an object it read (and frees it) takes it out of the stream's
// records of what it read, so that later references to it answer null.
void stream_forget_object(Stream stream, void *object);
// A reader that takes apart what it read record by record (a paste keeps one object and frees
// the next) closes each record once it has taken or freed it: every object read since `mark` is
// forgotten, a later reference to one of them fails the read (kStreamBadAddress) instead of
// answering it, no field of them is filled in by an object read later, and the blocks made since
// `mark` leave the stream's lists.
void stream_close_objects_since(Stream stream, long mark);

// Opaque records: the whole body as bytes.
void raw_write_proc(Stream stream, void *body);
void raw_read_proc(Stream stream, void *body, SInt32 version);

// --- Basic records ---

// "C_String" (pointer or handle) and "Pathname" (inline in its owner): the characters and a zero.
void c_string_write_proc(Stream stream, void *body);
void c_string_read_proc(Stream stream, void *body, SInt32 version);
constexpr SInt32 kCStringVersion = 256;
constexpr SInt32 kPathnameVersion = 256;
constexpr SInt32 kAliasRecordVersion = 256;
constexpr SInt32 kSectionRecordVersion = 256;

// "SectionRecord" (a handle). Its stream form is 36 bytes: 2 bytes as stored, a 16-bit field at 2,
// 32-bit fields at 4, 8 and 20 (big-endian), the two handle slots at 12 and 16 (zero in the
// stream), 12 bytes as stored; then the alias as an "AliasRecord" object and the info handle as an
// element through the element descriptor (usually "section_info").
struct Section_Record {
    UInt8 head[2];
    SInt16 field2;
    SInt32 field4;
    SInt32 field8;
    Handle info;   // slot at 12
    Handle alias;  // slot at 16
    SInt32 field20;
    UInt8 tail[12];
};
void section_record_write_proc(Stream stream, void *body);
void section_record_read_proc(Stream stream, void *body, SInt32 version);

// File location record, 70 bytes inside other records: volume and directory little-endian, then a
// 64-byte name field (a length byte and up to 63 characters). A longer name keeps its last path
// component. Reading clamps a stored length above 63.
constexpr int kFileSpecBytes = 70;
void write_file_spec(Stream stream, const File_Location *location);
void read_file_spec(Stream stream, File_Location *location);

// --- Diagnostics and tests ---

// Told of every new object a stream (other than a counting one) writes, once its bytes are
// written: its type and where its bytes begin (after its tag) and end. Null: nobody is told.
using Written_Object_Watch = void (*)(const char *type_name, Size start, Size end);
Written_Object_Watch &written_object_watch();

// Calls visit for every object that this stream allocated or registered while reading, in reading
// order (inline objects and skipped ones excluded), so that a caller that gives up on a damaged
// stream can free each exactly once.
void stream_for_each_read_object(Stream stream, void (*visit)(void *object, SInt32 storage, void *data),
                                 void *data);
// The same for what the stream read, or its read procedures made, since stream_objects_read
// answered `mark`: the blocks of one record that failed half-read, each once.
void stream_for_each_object_since(Stream stream, long mark, void (*visit)(void *object, SInt32 storage, void *data),
                                  void *data);
