// The document's links, kept in one list and saved with it after the Book as "Dde_Trans" records:
// client links, through which a variable takes its equation (or its graphical function's points)
// from another program's item whenever that changes, and the table links that partners took from
// this program. Opening a document publishes its table links again and, after asking, connects its
// client links once more. Paste Link connects to the item that another program put on the
// clipboard. A partner that is not running is started only when the user named its program in the
// "programs" section of the settings file, or a desktop entry declares that it serves it; the
// program never comes from the document, whose topic is at most passed as an argument. Without
// either the partner is reported as not running.
#pragma once

#include "store/containers/bitset.h"
#include "store/containers/list.h"
#include "store/stream/stream.h"
#include "toolbox/links/dde.h"

#include <string>

// One link. In the file a raw block of 78 bytes comes first (little-endian: the key at 16, every
// pointer and the conversation as zero), then the service, the topic in upper case and the item
// as "C_String", the table as "table_type" and the column set as "SET".
struct Dde_Trans {
    char *service;        // the partner's service ("Quorel" for table links), a pointer block
    char *topic;          // as the partner names it; compared without regard to case
    char *item;
    Handle table;         // table links: the linked table page
    SInt32 key;           // high 16 bits the kind (0 equation, 1 graphical function, 3 table),
                          // low 16 bits the variable's index
    HCONV conversation;   // of the advise, null while not connected
    SET *columns;         // table links: the columns chosen when the link was made
    char *stored_topic;   // the topic in upper case, as saved
    UInt8 reserved[16];   // zero; a list of records is read back only into slots at least as
                          // large as the stored records
};
constexpr Size kDdeTransStoredSize = 78;
static_assert(sizeof(Dde_Trans) >= kDdeTransStoredSize);
constexpr SInt32 kDdeTransVersion = 256;
constexpr SInt32 kDdeLinkCapacity = 50;
constexpr SInt16 link_key_kind(SInt32 key) { return SInt16(key >> 16); }
constexpr SInt16 link_key_variable(SInt32 key) { return SInt16(key & 0xFFFF); }

// --- The list ---
LIST *dde_link_list();   // null while the document has none
bool dde_links_exist();  // links are on and the list exists
SInt32 dde_link_count();
// Adds a link for the current link target (link_server.h); nothing for a target without a
// variable or table, or for a link that exists already. True when one was added.
bool add_link(HCONV conversation, const char *service, const char *topic, const char *item);
bool link_exists(const char *service, const char *topic, const char *item, Handle table, SInt32 key);
// A link of the variable and kind (kind 3 never counts).
bool find_entity_dde_link(SInt32 variable, SInt16 kind);
// The first table link of the service, topic and item (without regard to case); null when none.
const Dde_Trans *find_table_link(const char *service, const char *topic, const char *item);

// The link side of the callback. With data null: the text of the first table link of the service,
// topic and item, as CF_TEXT data (null when none or empty). With data: every client link of the
// service, topic and item whose variable still exists takes the text; answers DDE_DATA_TRUE when
// one did, else null.
HDDEDATA exchange_link_data(const char *service, const char *topic, const char *item, const char *data);

// --- Removing ---
// A client link's advise is stopped (its conversation ends with the last link on it), a table
// link's column set freed, and the record taken out.
void remove_link(SInt32 position);
void remove_entity_dde_links(SInt32 variable); // every link of the variable
void remove_table_links(Handle table);          // every link of the table
void remove_all_links();                        // and the list itself

// --- Saving and opening ---
// Fills the store's Document_Dde_Hooks: the list to save, the record procedures and the taking
// of the links a document held.
void install_dde_document_hooks();
void write_dde_trans(Stream stream, void *body);
void read_dde_trans(Stream stream, void *body, SInt32 version);
// The links of a document just read, taken by the store's hook: checked and kept until the
// document is open.
void take_read_links(LIST *links);
// After a document opened: its table links are published again and, when it holds client links,
// reestablish_links asks whether to connect them.
void links_document_opened();
// Before the document closes: every link goes and the document's topic with it.
void links_document_closing();
// "This model contains links. Re-establish links?" and, on Yes, each client link in turn; a
// failure asks whether to go on.
void reestablish_links();

// --- Conversations ---
// Connects to the service and topic and starts the advise of the item; a partner that does not
// answer is started first when its program is known (partner_program). Null after telling the
// user ("Cannot initiate DDE conversation ( %s )").
HCONV initiate_link_conversation(const char *service, const char *topic, const char *item);
// The program that serves `service`: the path under the service's name in the "programs" section
// of the user's settings file, else the program of an installed desktop entry that declares
// "X-Quorel-Link-Service=<service>"; empty when neither names an executable file.
std::string partner_program(const char *service);
// Data a partner pushed for an item (XTYP_ADVDATA); answers DDE_DATA_FACK when taken, else null.
HDDEDATA take_advise_data(HCONV conversation, UInt32 format, HSZ topic, HSZ item, HDDEDATA data);
// The partner ended the conversation: its links keep their records and lose the conversation.
void links_partner_disconnected(HCONV conversation);

// --- Paste Link ---
// When the clipboard's "Link" block names a service other than "Quorel", the Paste Special dialog
// (Paste or Paste Link); true when the user chose Paste Link.
bool paste_special_dialog();
// Asks for paste_link_from_clipboard on the loop's next pass.
void request_paste_link();
// Connects to the item of the clipboard's "Link" block and adds the link for the link target.
bool paste_link_from_clipboard();
void paste_link_if_requested(); // the loop's pass after request_paste_link

// The Paste Special dialog's resource and items.
enum : SInt16 {
    kPasteSpecialDialog = 4141,
    kPasteSpecialOk = 1,
    kPasteSpecialCancel = 2,
    kPasteSpecialPaste = 3,
    kPasteSpecialLink = 4,
};
