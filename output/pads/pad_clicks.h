// What the user does to a pad: a press in its window or on the pad embedded in a drawing (the
// page corner turns or deletes pages, other presses go to the page), dragging, growing, zooming,
// closing and hiding pad windows, the Edit commands and keys on the current page, and the
// documentation text of a page.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/types.h"
#include "toolbox/windows/windows.h"

// --- Presses ---
// A press on the pad by window part (inContent, inDrag, inGrow, inGoAway, inZoomIn, inZoomOut);
// an embedded pad gets inContent. Nothing for a pad without a current page.
void click_pad(Handle pad, const EventRecord *event, SInt16 part);
// The same with the part found from the event (the shell's entry).
void click_pad_event(Handle pad, const EventRecord *event);
// Tracks a press in the forward triangle of the page corner (point relative to the pad's
// bottom-left): true when the button is let go inside it.
bool track_page_corner(Handle pad, Point relative);
// The page corner part under a point relative to the pad's bottom-left: 1 forward, -1 back, 0
// neither (also for pads lower than the corner needs).
SInt16 page_corner_part(Handle pad, Point relative);
void click_loop_page(Handle page, const EventRecord *event);

// --- The pad window ---
void grow_pad(Handle pad, Point where);
void zoom_pad(Handle pad, Point where, SInt16 part);
// Gives a pad in its own window a new global rectangle; nothing for an embedded pad.
void resize_pad(Handle pad, Rect global);
// The page at a LIST position of the pad's pages places its scroll bars; every page, the
// current one last.
void place_page_scroll_bars(Handle pad, SInt32 position);
void place_all_page_scroll_bars(Handle pad);
// Shows the pad's window in front (with all: brings every visible window of pads of its kind in
// its list forward); embedded pads are left alone.
void show_pad(Handle pad, bool all);
// Hides the pad's window (with all: of every pad of its kind in its list; a null pad with all:
// every pad of the list of the window that shows the current drawing).
void hide_pad(Handle pad, bool all);

// --- Edit commands and keys on the current page ---
void clear_pad_page(Handle pad);
void copy_pad_page(Handle pad);
void select_all_pad_page(Handle pad);
// True when a table page took the key.
bool pad_key_down(Handle pad, UInt8 key, UInt16 modifiers);
// Above 0 the current page has a selection, 0 it has none, below 0 nothing can be selected.
SInt16 pad_page_selection(Handle pad);
// The current page takes Select All.
bool pad_page_selectable(Handle pad);

// --- Documentation ---
// The current graph or table page's documentation fields and the caption of its dialog ("name :
// page" and the page title by string 46 of list 1006); false without a pad object or for a loop
// page.
bool page_doc_text(Handle pad, Handle **text, SInt16 **length, std::string *caption);
