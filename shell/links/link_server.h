// The program as a link server for other programs of the same user (toolbox/links): from start-up
// to shutdown it serves the service "Quorel" with the topic "System" and, once a table link was
// copied, the open document's path as a topic whose items are table links ("Pad:0:2", the time
// column and columns 1 and 2). A partner that advises such an item gets the table's text again
// whenever a run pauses or stops. This module owns the one link instance and its callback, the
// registry of topics and items, the link target that new links attach to, and the "Link" block on
// the clipboard; the link list itself and the links to other programs are in client_links.
#pragma once

#include "shell/links/link_target.h"
#include "store/containers/bitset.h"
#include "toolbox/links/dde.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr const char *kLinkService = "Quorel";
constexpr const char *kSystemTopic = "System";

// --- Starting and stopping ---
// Registers the "Link" format, starts the instance and the System topic, serves "Quorel" and
// fills the store's link queries and the run's advise call. A failure leaves links off for the
// rest of the run, without a message. Answers whether links are on.
bool dde_server_start();
// Removes every link, frees the registry and ends the instance (partners are told).
void dde_server_stop();
bool dde_available();
void dde_turn_off();    // links stay off until the next start
UInt32 dde_instance(); // 0 while links are off

// --- The registry ---
// Topics and items, each list newest first. Names compare without regard to case.
using Dde_Render_Proc = HDDEDATA (*)(UInt32 format, HSZ topic, HSZ item);
struct Dde_Topic;
struct Dde_Item {
    std::string name; // Mac Roman
    HSZ hsz = nullptr;
    Dde_Topic *topic = nullptr;
    std::vector<UInt16> formats; // clipboard formats offered
    Dde_Render_Proc render = nullptr;
    std::intptr_t value = 0; // table links: the table
};
struct Dde_Topic {
    std::string name;
    HSZ hsz = nullptr;
    std::vector<std::unique_ptr<Dde_Item>> items; // newest first
};
// Finds or makes the topic, then the item under it, and sets the item's formats (ended by a 0),
// render procedure and value. Null when links are off or a name is empty or too long.
Dde_Item *dde_register_item(const char *topic, const char *item, const UInt16 *formats, Dde_Render_Proc render,
                            std::intptr_t value);
Dde_Topic *dde_find_topic(const char *name);
Dde_Topic *dde_find_topic(HSZ topic);
Dde_Item *dde_find_item(Dde_Topic *topic, HSZ item);
Dde_Item *dde_find_item(Dde_Topic *topic, const char *name);
// Takes the topic and its items away and ends the conversations that partners hold on it.
void dde_unregister_topic(const char *name);
std::vector<std::string> dde_topic_names(); // newest first

// The callback of the instance: connections, requests and advises of partners, data that
// partners send for the links to them.
HDDEDATA dde_callback(UInt32 type, UInt32 format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                      std::uintptr_t data1, std::uintptr_t data2);

// Names compare so (Mac Roman letters without regard to case, marks kept).
bool same_link_name(const std::string &a, const std::string &b);

// --- Table links ---
// The name of a table page as its links give it: the pad's name, and when the pad has more than
// one page ": " and the page label ("Page 2").
std::string table_link_name(Handle table);
// "<name>:<first>:<last>", columns 1-based, 0 the time column.
std::string table_link_item(Handle table, int first, int last);
// The columns a link of the table sends besides its item's range: the chosen ones and the time
// column when the table shows time. Bit -1 is the time column, bit n - 1 column n. Null when the
// table has no columns or memory runs out; the caller frees it.
SET *table_link_columns(Handle table);
// The answer for a table link: the table's text of the columns in the item's range and in the
// set (which may be null). False when the item is not "<name>:<first>:<last>" with first and last
// in digits and first not above last, or when the table is gone. A range beyond the table's
// columns is cut at its last one; a name other than the table's (a pad renamed since) leaves only
// the set's columns.
bool table_link_text(Handle table, const char *item, const SET *columns, std::string *text);
// Publishes the item under the document's topic for the link target's table and puts the "Link"
// block (service, topic, item) on the clipboard; a second copy of the same item registers it once.
// The target is then remembered as the last copied. False when links are off, no document is
// open or the clipboard refused.
bool copy_table_link(const char *item);
// Publishes the item for the table without touching the clipboard (a document read with links).
bool publish_table_link(const char *item, Handle table);
// The render procedure of table link items: the link's text in CF_TEXT, null when empty.
HDDEDATA render_table_link(UInt32 format, HSZ topic, HSZ item);
// Pushes every advised table link to its partners (a run paused or stopped).
void post_table_links();

// The open document's topic: the long form of its path (Mac Roman), or the untitled name.
std::string document_link_topic();
// The document closes: its topic goes, with the conversations on it.
void unregister_document_topic();

// --- The "Link" block ---
// Service, topic and item in UTF-8 (the clipboard leaves the program), each ended by a zero
// byte, and one more zero byte.
std::string make_link_block(const std::string &service, const std::string &topic, const std::string &item);
// The three texts back in Mac Roman. False unless the bytes hold three texts, each ended by a zero
// byte, of 1 to 255 characters.
bool parse_link_block(const UInt8 *bytes, std::size_t size, std::string *service, std::string *topic,
                      std::string *item);

// --- Paths ---
// The path with every component in its real form (links and "." and ".." resolved); a file not
// there yet keeps its name under its folder's real path. UTF-8.
std::string long_path_name(const std::string &path);
std::string long_file_name(const std::string &path); // the last component of long_path_name

// --- Work for the loop's next pass ---
// Messages the links have for the user and a Paste Link wait for the loop: a callback never shows
// an alert or starts a conversation itself.
void post_link_message(const std::string &message);
void post_link_work();
