// The sensitivity summary window: each set-up the user confirms is recorded as a page picture
// (its number, the date and time, and a table of every chosen variable's value in each run), and
// the window shows one page at a time with two scroll bars. The window, its bars, its scroll
// region and the pictures hang from the current Script's Sense_Setup; the scrolling itself is the
// engine's (engine/sensitivity/sense_pages), which calls back into draw_page_window.
//
// The set-up's layout fields are used as: page_layout_34 the print-page rows the latest page
// spans, page_line_unit the line step, page_rect_54 the window's bounds, page_view_rect the
// content (the port less 15 pixels at right and bottom), page_rect_70 the saved clip,
// page_layout_78 the lines of the latest page, page_layout_80 the clip mark, page_per_line the
// variables per row group, page_rect_84 the page used without a valid print record, short_12 the
// vertical scroll maximum in lines.
#pragma once

#include "store/model/sense_setup.h"
#include "toolbox/events/events.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/windows/windows.h"

#include <string>

constexpr SInt16 kSensePageDefaultHeight = 730;
constexpr SInt16 kSensePageDefaultWidth = 552;

// Makes the set-up's window (hidden, showing no page) when it has none; false when it could not
// be made (the message is shown when the scroll region cannot be had).
bool create_sense_page_window(Sense_Setup_Handle setup);
// Disposes of every window this module made (the document goes), and forgets them.
void dispose_sense_page_windows();
bool is_sense_page_window(WindowPtr window);
WindowPtr current_sense_page_window(); // of the current set-up; null when none

void activate_page_window(bool active);
void update_sense_page_window();
// A mouse-down by window part: content to the scroll bars, drag, grow, close box.
void sense_page_window_mouse_down(const EventRecord *event, SInt16 part);

// Records the current set-up as a page: the current page is replaced unless a locked graph or
// table keeps it, in which case a new page is added. Nothing without entries.
void make_summary_page();
// Shows page `index` in the window from its top; nothing for a negative index.
void show_sense_page(SInt16 index);
// Hides the window and zeroes its bars and offsets (the close box and Close do the same).
void hide_page_window();
// Draws the shown page at the set-up's offsets, inside the content rectangle.
void draw_page_window();
// A graph or table page gives page `index` up (the pages given are not counted as keeping it).
void release_sense_page(SInt16 index, Handle graph_page, Handle table_page);

// What the window asks of the pads; each entry may stay empty (then no page is kept).
struct Sense_Page_Window_Hooks {
    // True when a locked graph or table page holding sensitivity runs is bound to `page`.
    bool (*page_kept_by_locked_pad)(SInt16 page);
    // True when a graph or table page other than the two given is bound to `page`.
    bool (*page_referred_by_pad)(SInt16 page, Handle graph_page, Handle table_page);
    // Every graph and table page bound beyond `last` is bound to `last`.
    void (*clamp_pad_sense_pages)(SInt16 last);
    UInt32 (*now)(); // seconds since 1904, local; null: the clock
};
Sense_Page_Window_Hooks &sense_page_window_hooks();

// The date and time line of a page: abbreviated date and time without seconds, one blank apart.
std::string sense_page_date_time(UInt32 seconds);

// Fills the shell's, the engine's and the printing's entries for the window.
void install_sense_page_window();
