// Pad windows and pad drawing: every pad has a window of its own, kind 25, with the pad in its
// reference constant, through which the shell reaches it (activation, update, clicks). This module
// makes those windows (new, read with a document, reopened), lays out the scroll bars, the title
// and the page corner, and draws a pad: its frame, its current page through the page drawers, its
// title and its corner.
#pragma once

#include "toolbox/types.h"
#include "toolbox/windows/windows.h"
#include "store/model/drawing_model.h"

#include <string>

constexpr SInt16 kPadWindowKind = 25;
constexpr SInt16 kPadWindowDefinition = 8; // zoomable document window with a size box
// A pad shows its title and page corner from this height on.
constexpr SInt16 kPadCornerMinHeight = 68;
constexpr SInt16 kPageCornerSize = 17;

// --- Module start ---
// Builds the two page-corner polygons.
void init_pads();

// --- Windows ---
// The default window rectangle (global) of a new pad of the kind.
Rect default_pad_window_rect(Drawing_Handle drawing, SInt16 kind);
// Makes the pad's own window at `frame` (global), kind 25, with the pad in its reference constant;
// it shows the pad when `shown_here`. False when the window cannot be made.
bool make_pad_window(Handle pad, Rect frame, bool visible, bool shown_here);
// Frees the pad's window (and its controls with it).
void dispose_pad_window(Handle pad);
// New invisible scroll bars in the showing window, keeping the old bars' settings.
void make_pad_scroll_bars(Handle pad);
void set_pad_window_title(Handle pad);
// The store's hook for a "Pad_Window" record read with a document.
bool read_pad_window_hook(Handle pad, SInt16 visible, Rect frame);
// After a document is read: pads without a window get one; pad windows off the screen go back to
// their default place.
void reopen_pad_windows();
// The pad windows saved with the document, back to front (the store's window list).
SInt32 pad_window_count();
void pad_window_at(SInt32 n, SInt16 *record_kind, SInt16 *view_type, SInt16 *visible, Rect *frame, Handle *pad);
// The pad a window shows; null for a window that is no pad window.
Handle pad_of_window(WindowPtr window);

// --- Activation and drawing ---
void activate_pad(Handle pad, bool active);
// The menu items a loop listing page governs while its pad's window is in front, and what they
// go back to when it leaves the front.
void activate_loop_page_menus(bool active);
void update_pad(Handle pad);
// Invalidates the pad's rectangle in its showing window (grown by one pixel when embedded).
void inval_pad(Handle pad, bool flag);
// Draws the whole pad into the current port.
void draw_pad(Handle pad);
void draw_page_corner(Handle pad);
// The pad's rectangle in the pixels of its showing window.
Rect pad_window_rect(Handle pad);
// True when the page is the current page of a pad that is shown.
bool pad_showing_page(Handle page);
// The composed title (object name, page number, page title) and its rectangle.
Rect pad_title_text(Handle pad, std::string *text);
std::string pad_name_text(Handle pad);
// The colour of the page at a LIST position of the pad's pages (8 for another kind).
SInt16 pad_page_colour(Handle pad, SInt32 position);
// The scroll bars of the pads of the current document window take the hilite state.
void hilite_pad_scroll_bars(SInt16 hilite);

// --- The page drawers, filled by the graph, table and loop pages; empty ones draw nothing ---
struct Page_Drawers {
    void (*draw_graph_page)(Handle page);
    void (*draw_table_page)(Handle page);
    void (*draw_loop_page)(Handle page);
    // The title rectangle of a graph page (a graph page draws its own title).
    Rect (*graph_title_rect)(Handle page);
    Rect (*loop_page_title_rect)(Handle page);
};
Page_Drawers &page_drawers();
