// The whole picture of a graph page: the frame (axes, grid, labels of both axes, the legend, the
// title box, page label, run stamp and footer icons) and the curves inside the plot area, in
// the order the page is built up, with the rectangles that the click handling and the run-time
// drawing share. Everything is proportioned to a 492 x 282 reference page.
#pragma once

#include "store/model/reference.h"
#include "toolbox/quickdraw/port.h"

#include <string>

// --- Drawing ---
// The page into the current port (the drawer of graph pages in their pads).
void draw_graph_page(Handle page);
// While set, pages are drawn as for paper (the clipboard's picture of a page).
void set_graph_drawn_for_copy(bool on);
// Shows a selected label: in the highlight colour on a colour screen, else inverted.
void highlight_graph_rect(Handle page, const Rect &r);
void draw_time_graph_frame(Handle page);
void draw_scatter_frame(Handle page);

// --- Names ---
// The shown name of a variable: line breaks and underscores as spaces; false when it is gone.
bool shown_variable_name(const Model_Index &var, std::string *name);

// --- Footer icons ---
// Icon position n (1 lock, 2 sensitivity, 5 and 8 click areas, 6 print, 7 clear, 9 curve), in
// window coordinates; an empty rectangle for another n.
Rect footer_icon_rect(Handle page, SInt16 n);
bool sense_icon_fits(Handle page);
// The icons of table pages, into the window's port (the printer's while printing).
void draw_sense_icon(GrafPtr window, const Rect &r, SInt16 background_colour);
void draw_print_icon(GrafPtr window, const Rect &r, SInt16 background_colour);
void draw_clear_icon(GrafPtr window, const Rect &r, SInt16 background_colour);
void draw_lock_icon(GrafPtr port, const Rect &r); // draws nothing

// Cursor resources the footer icons are made from.
enum : SInt16 { kPrintIcon = 164, kClearIcon = 807, kSenseIcon = 4675, kCurveIcon = 171 };

// --- Labels and their rectangles ---
// The legend item of curve i (empty when its variable is gone); sets the label text size.
Rect legend_item_rect(Handle page, SInt16 i);
// "1: Name", "Name: " on a multi-run page, or the user curve's text; the text is left as it was
// for a gone variable.
void legend_text(Handle page, SInt16 i, std::string *text);
SInt16 time_label_x(Handle page);
Rect time_label_rect(Handle page);
// The box the title is centred in, at the foot of the page between the page label and the stamp.
Rect graph_title_rect(Handle page);
// The page label's rectangle; sets the label size and face.
Rect page_label_rect(Handle page, const char *text);
// The label text size that legend_item_rect and time_label_rect set last.
SInt32 legend_text_size();
// The text of the run stamp: the time of day without seconds and the abbreviated date.
std::string run_stamp_text(UInt32 seconds);

// --- Invalidation ---
void inval_time_label(Handle page);
// The page is drawn again (its pad invalidated) when its pad shows it.
void inval_graph_page(Handle page);
void inval_graph_labels(Handle page);
