// The graphical-function page's filter, its four range fields and its titles: keys that accept,
// cancel, copy and paste, the Return/Tab cycle of the range fields, the cursor, the option-key
// overview, the scroll bar, the guard while a link from another program feeds the table; the
// checks of the input and output bounds; the axis labels, column titles and element arrows.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/events.h"
#include "toolbox/types.h"

#include <string>

Boolean graphical_filter_proc(DialogPtr dialog, EventRecord *event, SInt16 *item);

// --- Fields ---
// The field that has the focus, checked and applied; false (a message shown) when refused.
bool commit_gf_focus_field();
bool commit_gf_input_min();
bool commit_gf_input_max();
bool commit_gf_output_min();
bool commit_gf_output_max();
// The four range fields show the page's bounds (and remember the text shown).
void show_gf_range_fields();
// The field shows `text`; the text is remembered so that the field counts as edited only once
// the user changed it.
void give_gf_field(SInt16 item, const std::string &text);

// --- Titles and labels ---
// The input's label: the time unit when the input is the time built-in, else the equation text.
std::string gf_input_label_text();
void draw_x_label(DialogPtr dialog, SInt16 item);
void draw_input_title(DialogPtr dialog, SInt16 item);
void draw_output_title(DialogPtr dialog, SInt16 item);
void draw_gf_output_label(DialogPtr dialog, SInt16 item);
void draw_gf_box(DialogPtr dialog, SInt16 item); // items 20 and 21: the range labels
void draw_graph_up_row_arrow(DialogPtr dialog, SInt16 item);
void draw_graph_down_row_arrow(DialogPtr dialog, SInt16 item);
void draw_graph_right_column_arrow(DialogPtr dialog, SInt16 item);
void draw_graph_left_column_arrow(DialogPtr dialog, SInt16 item);
// No character is a word break in the page's text editing.
Boolean gd_my_word_break(Ptr text, SInt16 offset);
