// The title bars of sectors and process frames: their geometry (which follows the drawing's font
// size), the three buttons of a sector's bar (open or close, select contents, holds contents)
// with their icons, tracking and effects, the title text, and editing the title in place with the
// diagram's shared TextEdit record. Rectangles are in window pixels unless named model units.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/types.h"

// The bar's height and the top offsets of the three buttons, for a drawing font size.
struct Title_Bar_Metrics {
    SInt16 height, open_top, select_top, holds_top;
};
Title_Bar_Metrics title_bar_metrics(SInt16 font_size);
Title_Bar_Metrics current_title_bar_metrics(); // of the current drawing's font size

constexpr SInt16 kTitleTypedLimit = 65;    // a key is typed only into a shorter title...
constexpr SInt16 kTitleReplacedLimit = 70; // ...or into one this long at most with a selection
constexpr SInt16 kTitleBufferSize = 72;    // the edited title handed to the rename, terminator too

// --- Geometry ---
Rect open_button_rect(SInt16 object);   // icon areas
Rect select_button_rect(SInt16 object);
Rect holds_button_rect(SInt16 object);
Rect open_button_hit_rect(SInt16 object);
Rect select_button_hit_rect(SInt16 object);
Rect holds_button_hit_rect(SInt16 object);
Rect frame_title_text_area(SInt16 object); // model units, one bar high
// Where the centred title shows; from_edit measures the text being edited.
Rect frame_title_text_rect(SInt16 object, bool from_edit);
bool title_bar_buttons_shown(); // the window's text size is 3 or more

// --- Clicks on a sector ---
// True when a button or a nub took the click.
bool sector_title_click(SInt16 object, Point *where);
void toggle_sector_open(SInt16 sector);
void toggle_sector_holds(SInt16 sector);
void track_select_contents_button(SInt16 sector, void (*visit)(SInt16 object));

// --- Drawing ---
void draw_sector_title_bar(SInt16 sector);
void draw_holds_button(SInt16 sector);
void draw_select_button(SInt16 sector, bool pressed);
void draw_frame_title(SInt16 object);
// Draws the first 16 rows of one-bit icon `id` into r (OR transfer).
void draw_bar_icon(SInt16 id, const Rect &r);

// --- Editing the title ---
// Starts in-place editing of a sector's or process frame's title; false when it cannot start.
bool begin_frame_title_edit(SInt16 object);
// Places the editor over the title; true when the title is hidden by a later frame.
bool layout_frame_title_edit(SInt16 object, const unsigned char *title, bool left_align);
bool frame_title_typing(); // a key went to the title since editing began
// Keys while a title is edited; true when taken.
bool sector_title_key(UInt8 key, SInt16 object, UInt16 modifiers);
bool process_frame_title_key(UInt8 key, SInt16 object, UInt16 modifiers);
// Hands the edited text (at most 70 characters) to the rename; true when accepted.
bool apply_edited_frame_title(SInt16 object);
void inval_if_title_changed(SInt16 object);
// Ends editing the frame's title: typed text is applied first.
void end_frame_title_edit(SInt16 object);
bool overlaps_later_process_frame(const Rect &window_rect, SInt16 object);

void install_frame_titles();
