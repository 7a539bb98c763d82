// The edition sections of a Book or a Play: records a document may carry for tables it published
// or subscribed to. This platform has no edition services, so no section is ever registered: a
// document's sections are read and kept as records, dropped when the document is saved, and
// disposed with it; no file is ever deleted for them. In memory the record's slot holds a
// Section_List (document_tree.h) of Section_Record handles (store/stream/objects.h) whose info
// handle holds a Section_Info.
//
// Stream form: a "Section_List" handle object. Version 257 holds a LIST's own fields (capacity,
// payload size 4, element kind 2, count) and its elements, each a "quorel_section" (a SectionRecord
// form, version 0x100) whose info is a "section_info" (version 0x100): 16 bytes with the kind word
// big-endian first and the new-container byte at 6, followed for a table section (kind 3) by a
// "table_type" handle object and a "SET" pointer object. Version 256, written by earlier builds,
// holds a count and that many "SectionRecord" objects with raw infos; it still reads.
#pragma once

#include "store/containers/bitset.h"
#include "store/document/document_tree.h"
#include "store/stream/objects.h"

// "Section_List": version 257 is a LIST of "quorel_section" elements, each a SectionRecord with
// its "section_info"; files of version 256 hold a count and the SectionRecords with raw infos.
constexpr SInt32 kSectionListLISTVersion = 257;
constexpr SInt32 kSectionListCountedVersion = 256;
constexpr SInt32 kQuorelSectionVersion = 0x100;
constexpr SInt32 kSectionInfoVersion = 0x100;
constexpr Size kSectionInfoStoredSize = 16;
constexpr SInt16 kTableSection = 3; // a section of a table page: carries the table and its marks

// What a section is about (the info handle of its SectionRecord).
struct Section_Info {
    SInt16 kind;
    UInt8 new_container;  // set while the section's container was never saved with the document
    Handle table;         // kind 3: the table page (a table_type of a pad, not owned here)
    SET *marks;           // kind 3: the marked rows, owned here
};

// The record procedures of "Section_List" (the body is a Section_List).
void write_section_list(Stream stream, void *body);
void read_section_list(Stream stream, void *body, SInt32 version);
// A record's section list as a "Section_List" object (null writes the null object), and read back:
// null for a null object or when the stream failed.
void write_section_list_object(Stream stream, Handle list);
Handle read_section_list_object(Stream stream);

// Frees one SectionRecord with its info (its marks, never its table) and its alias.
void dispose_section(Handle section);
// Frees a Section_List and every section in it; the slot becomes null.
void dispose_section_list(Handle *list);
// Saving: no section is registered here, so every section of the Book and its Plays goes.
void drop_unregistered_sections(Book_Handle book);
