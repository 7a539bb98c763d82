// The dependents registry: records that must learn when another record goes away (a remembered
// place pointing at a diagram object or a drawing) are listed as dependents of it. Each observed
// record can own a dependents record; a handler table maps each four-character handler code to the
// routine that is told about changes and to the type descriptor with which such a dependent is
// saved; a reverse table lists, for each dependent, the dependents records that name it.
// Dependents records are saved with their owners ("Dependents") and relinked after reading.
#pragma once

#include "store/containers/list.h"
#include "store/stream/objects.h"

// One dependent of a dependents record (the payload of its LIST).
struct Dependent_Entry {
    Handle dependent;
    UInt32 code; // handler code
};

// A dependents record, in a handle. Entries are kept in ascending order of the dependent's address;
// a dependent is listed at most once.
struct Dependents {
    LIST *list;
    UInt32 owner_code;
};
using Dependents_Handle = Dependents **;

// handler(dependent, message, data); message 1 says that the observed item is going away.
using Dependent_Handler = void (*)(Handle dependent, SInt32 message, void *data);
enum : SInt32 { kDependentItemDeleted = 1 };

constexpr SInt32 kDependentsVersion = 512;
constexpr SInt32 kDependentEntryVersion = 512;

// The first four characters of text packed into 32 bits, the first in the most significant byte
// of those used ("ab" gives 'a' x 256 + 'b').
UInt32 pack_handler_code(const char *text);

// Handlers. The table keeps the descriptor and frees it when the code is registered again or at
// dispose_dependent_handlers. False for a null handler or when memory fails.
bool register_dependent_handler(const char *code, Dependent_Handler handler, Type_Descriptor *descriptor);
void dispose_dependent_handlers();

// Dependents records.
Dependents_Handle dependents_create(const char *owner_code);
void dependents_dispose(Dependents_Handle record); // the dependents themselves stay
bool has_dependents(Dependents_Handle record);
bool add_dependent(Dependents_Handle record, Handle dependent, const char *code);
// With a record: takes the dependent out of it. With null: detaches the dependent from every record.
void remove_dependent(Dependents_Handle record, Handle dependent);
void notify_dependents(Dependents_Handle record, SInt32 message, void *data);

// Builds the reverse links of the records read from a stream (run by every operation above, and by
// a document reader once it is complete). False when a link cannot be made.
bool link_pending_dependents();
// A block a reader frees by other means (a record that failed half-read) leaves the records
// waiting to be linked, if it is one of them.
void dependents_forget_pending(const void *record);
// Forgets the reverse table and the records waiting to be linked, without touching any record: for
// a reader that gives up on a damaged stream and frees what it read by other means.
void dependents_reset_links();
// A reader that frees whatever it reads (a document checked before it opens) sets the reverse
// table and the records waiting to be linked aside first and takes them back afterwards, so that
// the records read leave nothing behind and the records already open keep their links. Null when
// memory fails (nothing is set aside; taking null back only forgets what the read left).
struct Dependent_Links_Aside;
Dependent_Links_Aside *set_dependent_links_aside();
void take_dependent_links_back(Dependent_Links_Aside *aside);
// Number of records listing the dependent (for tests and checks).
int dependent_link_count(Handle dependent);

// Stream forms: "Dependents" (a handle object) and "Dependent_Entry" (inline in the LIST).
void dependents_write_proc(Stream stream, void *body);
void dependents_read_proc(Stream stream, void *body, SInt32 version);
void dependent_entry_write_proc(Stream stream, void *body);
void dependent_entry_read_proc(Stream stream, void *body, SInt32 version);
