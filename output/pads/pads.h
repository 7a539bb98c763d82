// Pads and pad lists: a pad is a stack of pages of one kind (graph, table or loop listing) tied to
// a pad object 'D' of a drawing and shown in a window of its own (pad_windows.h) or embedded in a
// drawing window. This module makes and disposes pads, adds, deletes and turns their pages, locks
// the pages of an Act, and walks every page of the document with the pad-page cursor.
#pragma once

#include "output/pages/page_records.h"
#include "store/model/drawing_model.h"
#include "toolbox/events/events.h"
#include "toolbox/windows/windows.h"

// The pads of a document at which the many-pads warning is shown (once).
constexpr SInt32 kManyPads = 45;
// Capacity of a new pad's page LIST.
constexpr SInt32 kPadPageCapacity = 10;

// --- Making and disposing ---
// A new pad with one page at the end of the pad list, in a new invisible window of kind 25; null
// when memory or the window fails (nothing is then left, and the document is not marked changed).
Handle create_pad(Handle pad_list, SInt16 kind, Drawing_Handle drawing, SInt16 object);
// Disposes the pages, the window and the controls; takes the pad out of its list and deletes its
// pad object 'D' (whose pad is cleared first, so that the object does not come back to it).
void dispose_pad(Handle pad);
// Every pad of the list, then the list.
void dispose_pad_list(Handle pad_list);
// The same when the Act or Model that holds the list goes with its document: the pads' windows,
// pages and the private run copies of the current model's tables are freed, and nothing else is
// touched (no pad object, no stored run, no change mark).
void release_pad_list(Handle pad_list);
// A new empty Pad_List; null when memory fails.
Handle new_pad_list();

// --- Pages ---
// Adds a page after the current one and makes it current; false when memory fails (the pad keeps
// its pages). True for a null pad.
bool insert_pad_page(Handle pad);
// Deletes the current page; the next one becomes current.
void delete_pad_page(Handle pad);
// Turning with wrap-around, and the forms that stop at the ends.
void turn_page_forward(Handle pad);
void turn_page_back(Handle pad);
void pad_next_page(Handle pad);
void pad_prev_page(Handle pad);
// Locks the graph and table pages of the list, keeping their state; unlocking gives it back.
void lock_act_pages(Handle pad_list, bool lock);

// --- Accessors (a null pad answers the neutral value) ---
bool pad_is_valid(Handle pad);
SInt16 pad_kind(Handle pad);
WindowPtr pad_window(Handle pad);     // the showing window
WindowPtr pad_own_window(Handle pad);
bool pad_is_embedded(Handle pad);
Rect pad_bounds(Handle pad);
SInt32 pad_page_count(Handle pad);
bool pad_has_several_pages(Handle pad);
SInt16 pad_page_number(Handle pad);
Handle pad_current_page(Handle pad);
Model_Index pad_icon_ref(Handle pad);
ControlHandle pad_h_scroll(Handle pad);
ControlHandle pad_v_scroll(Handle pad);
Model_Index pad_linked_ref(Handle pad);
bool pad_page_has_content(Handle pad);
Handle page_pad(Handle page);
SInt16 loop_page_colour(Handle page);
// The Pad_List of a pad's list handle.
LIST *pad_list_pads(Handle pad_list);

// --- The pad-page cursor ---
// Walks the current Act's pads, then the Book's Act's, then the current Model's, each list from
// its first pad, each pad from its first page; a list met twice is walked once.
struct Pad_Page_Cursor {
    SInt32 stage = 0;        // -1, -2, -3 the list walked; below -3 finished
    Handle pad_list = nullptr;
    SInt32 pad_pos = -1;
    SInt32 page_pos = -1;
    SInt32 kind = -1;        // the pad kind walked; -1 any
};
Pad_Page_Cursor first_pad_page(Handle book, SInt16 kind, bool flag);
Pad_Page_Cursor next_pad_page(Handle book, Pad_Page_Cursor cursor);
bool pad_page_cursor_valid(Handle book, const Pad_Page_Cursor &cursor);
Handle pad_page_at(Handle book, const Pad_Page_Cursor &cursor);
// The pad the cursor is on; null when finished.
Handle pad_at_cursor(const Pad_Page_Cursor &cursor);
// The same walk in one call, for the bulk operations: visit(pad, page) for every page of a pad of
// the kind (-1 any), in the cursor's order. The visitor must not add or remove pads or pages.
void each_pad_page(Handle book, SInt16 kind, void (*visit)(Handle pad, Handle page, void *context), void *context);

// --- Bulk operations ---
// Loop pages whose loops lost a variable drop their loop.
void purge_stale_loop_pages();
// A run pauses: unlocked table pages that write a row late show the row of the current time.
void show_table_pause_rows();
// The run resumes or stops: the rows shown at the pause go again and the newest row is redrawn.
void drop_table_pause_rows();
void refresh_graph_pages(Handle pad);
void release_user_curve_converters(Handle pad);

// --- Seams filled by the table rows and loop listings; empty ones do nothing ---
struct Page_Seams {
    void (*append_table_row)(Handle page, SInt16 show);
    void (*refresh_graph_page)(Handle page);
    void (*activate_graph_page)(Handle page, bool active);
    void (*activate_table_page)(Handle page, bool active);
    Handle (*new_loop_page)(Handle pad);
    void (*dispose_loop_page)(Handle page);
    bool (*loop_list_valid)(LIST *loop);
    // Presses and commands on a page, filled by the graph and table page interaction.
    void (*click_graph_page)(Handle page, const EventRecord *event);
    void (*click_table_page)(Handle page, const EventRecord *event);
    void (*grow_graph_window)(Handle pad, Point where); // graph and loop pads: sizes the window
    void (*clear_graph_page)(Handle page);
    void (*copy_graph_page)(Handle page);
    void (*select_all_graph_page)(Handle page);
    void (*select_all_table_columns)(Handle page);
    bool (*table_scroll_key)(Handle page, UInt8 key, UInt16 modifiers); // true when it took the key
    // The define dialogs of a pad's current page, filled by the dialogs.
    void (*edit_graph_page)(Handle pad);
    void (*edit_table_page)(Handle pad);
    // Loop pages: the loops of the pad opened (a double click), and where the listing's text was
    // last drawn (a paint click there colours the text).
    void (*open_pad_loops)(Handle pad);
    Rect (*loop_listing_rect)(Handle page);
};
Page_Seams &page_seams();
// Tests: the many-pads warning may show again.
void reset_many_pads_warning();
