// Editing text blocks in place: a click in a block's text opens it in the drawing window's shared
// TextEdit record (in the block's own style) and places the caret, keys type into it, and ending
// the edit copies the text back into the block. The module also holds a block's scroll position
// and scroll-bar clicks, the text block tool (tool 15) and the File command that gathers every
// documentation block into one text on the clipboard and, when asked, into a text file.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/types.h"

#include <string>

constexpr SInt16 kTextEditing = 4;    // selection_state while the text is edited
constexpr SInt16 kTextBlockTool = 15;

// --- Editing in the shared record ---
bool tblock_editing(SInt16 index);
// The object's style into a record: line height ascent + descent + leading + 1, word wrap and
// automatic scrolling on.
void apply_object_font_to_te(SInt16 index, TEHandle te);
// The shared record takes the block's rectangles (the text rectangle, scrolled) and text.
void load_tblock_editor(SInt16 index);
// Opens the block for editing; nothing for a block at a scaled size of 0 or less. Opening alone
// never marks the document changed.
void begin_tblock_edit(SInt16 index);
// Copies the record's text back into the block and closes the editor.
void end_tblock_edit(SInt16 index);
// The block is deselected, its editing ended first.
void deselect_tblock(SInt16 index);
// A key for the block being edited: true when it took it. A key that changes the text marks the
// document changed.
bool tblock_key(SInt16 index, const EventRecord &event);

// The line of the record (between first and last) that holds the selection's start.
SInt16 caret_line_index(TEHandle te, SInt16 first, SInt16 last);
// When typing has moved the caret out of the window's content, the drawing is centred on it.
void keep_caret_in_view(SInt16 index, TEHandle te);

// --- Clicks ---
// A click on a text block (window pixels): the text opens for editing with the caret at the
// click, the scroll bar scrolls, elsewhere the block is selected. True when handled.
bool tblock_click(SInt16 index, Point window_point, const EventRecord &event);
// Selects text from a press in the edited block while the button is down (extending the
// selection when asked): with the mouse above or below the text, a block with a scroll bar
// scrolls a line at a time; with the mouse outside the window's content, the window scrolls
// toward it and the selection follows.
void tblock_drag_select(SInt16 index, Point window_point, bool extend);
// The shared record's click loop during that selection; false ends the record's own tracking
// when the mouse has left the content (the request to scroll the window is then remembered).
Boolean autoscroll_tblock();
// Scrolls the window for each remembered request and goes on selecting from the remembered
// point until the button is released.
void tblock_autoscroll_loop();

// --- Scrolling ---
void set_tblock_scroll(SInt16 index, SInt16 line); // the first line shown (0 without a scroll bar)
SInt16 tblock_scroll(SInt16 index);
SInt16 tblock_visible_lines(SInt16 index);
SInt16 tblock_scroll_maximum(SInt16 index); // the last first line, 0 when everything shows
// The first line is kept within the maximum, or set to it when forced.
void sync_tblock_scroll_bar(SInt16 index, bool force);
// Scrolls by a part of the bar: 20 line up, 21 line down, 22 page up, 23 page down.
void click_tblock_scroll(SInt16 index, SInt16 part);
// A press on an arrow or the track: one step at once, then a step each few ticks while the
// button stays down over that part.
void track_tblock_scroll(SInt16 index, SInt16 part);
// The part of the block's scroll bar under a window point: 20-23, 129 the thumb, 0 none.
SInt16 tblock_scroll_bar_part(SInt16 index, Point window_point);
SInt16 tblock_thumb_top(SInt16 index); // window pixels
// The scroll bars of every text block lose their arrows and thumb under state 255 (the window
// inactive) and get them back under any other; a change invalidates the bars.
void hilite_tblock_controls(SInt16 state);
bool tblock_controls_live();

// Tracks the scroll bar's thumb from a press at `where`: the text scrolls with the mouse.
void drag_tblock_thumb(SInt16 index, Point where);

// --- Resizing ---
// Drags the frame of a selected block by one of its nubs (0 bottom-left, 1 bottom-right, 2
// top-right, 3 top-left) while the button is down: the opposite corner holds, the frame keeps
// room for one line and stays inside the drawing; on release it is stored and fitted to whole
// lines, and a change marks the document changed.
void resize_tblock(SInt16 index, SInt16 nub);
// The nub of a selected, resizable block under a window point, -1 none.
SInt16 tblock_nub_at(SInt16 index, Point where);

// --- The Edit commands ---
enum : SInt16 { kEditCut = 3, kEditCopy = 4, kEditPaste = 5, kEditClear = 6 }; // Edit menu items
// Cut, Copy, Paste or Clear in the block being edited, through the clipboard; false when no block
// is being edited (the command then acts on the selection).
bool tblock_edit_command(SInt16 item);

// --- The text block tool and the export ---
// A new block at the click, selected and opened for editing; the document is changed. With
// `join` a block lying wholly in an open container becomes its member. Answers the new object,
// -1 none.
SInt16 new_tblock_at_click(Point window_point, const EventRecord &event, bool join = false);
// The documentation blocks' titles and texts as one text, sorted by title without case.
std::string documentation_text(SInt16 *count);
void export_text_blocks();

// A block read from a document gets a frame at least wide enough for " M" and high enough for
// one line, each with its margins.
void fit_text_block_frame(SInt16 index);

// Fills the text block tool's handler and the File command's hook.
void install_text_block_editing();
