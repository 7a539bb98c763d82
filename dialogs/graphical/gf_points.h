// The point list of the graphical-function page: one row a point (the input's text, a tab, the
// output's text), rows selected for the cell editor, the point-count change, copying the selected
// outputs as text, pasting a column of numbers, and the table fed by a link from another program,
// both while the page shows the variable and while it does not.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/lists/lists.h"
#include "toolbox/types.h"

#include <string>
#include <vector>

// --- The list ---
void build_gf_point_list();
void dispose_gf_point_list();
// Column 0 the input half, 1 the output half; an empty text empties the whole cell.
void set_gf_cell_text(const std::string &text, Cell cell);
std::string get_gf_cell_text(Cell cell);
void Graphical_List_Def(SInt16 message, Boolean selected, Rect *cell_rect, Cell cell, SInt16 data_offset,
                        SInt16 data_length, ListHandle list);
void draw_gf_table_frame(DialogPtr dialog, SInt16 item); // items 13 and 14
SInt16 gf_list_top_row();
void gf_list_scroll_rows(SInt16 rows); // positive: down the table
void gf_list_scroll_to(SInt16 row);
// The graph and the scroll bar follow the list's first visible row (the list scrolls by itself
// while a drag in it passes its edge).
void gf_graph_follows_list();
void gf_rewrite_input_cells();
std::vector<SInt16> gf_selected_rows();

// --- Selection and the cell editor ---
void gf_list_click(const EventRecord &event); // item 13
void select_all_gf_outputs();
void close_gf_cell_editor(bool redraw);
void move_gf_cell_editor_down();
bool commit_gf_cell_value();
bool commit_gf_point_count();

// --- Text exchange ---
// Splits a text of numbers at runs of line feeds, returns, tabs, blanks and commas; false when a
// piece is not a number. The pieces stay as written.
bool split_gf_number_text(const std::string &text, std::vector<std::string> *pieces);
// The checks before a text is used: a piece that is not a number shows string 33, more than 1500
// pieces string 34; true when acceptable.
bool check_gf_number_text(const std::string &text);
void copy_gf_selection_as_text();
void paste_gf_text();
// paste_gf_text, then, when the clipboard holds another program's link and the user chooses
// Paste Link, that link is made for the table the page shows (when its whole output column was
// selected) and the page redrawn.
void paste_gf_text_or_link();
// Edit > Cut, Copy and Paste (items 3 to 5) and their Command keys on the page: with rows selected
// Copy and Paste take the rows' outputs (Paste may make a link); otherwise all three act on the
// text of the field that has the focus. True when the item was taken.
bool edit_menu_in_gf_dialog(SInt16 item);
// Whether the item can act now, for the Edit menu's look.
bool gf_edit_item_enabled(SInt16 item);
void rebuild_gf_page_after_paste(SInt16 rows);
bool set_open_gf_table_from_text(const std::string &text);
bool set_gf_table_from_text(SInt16 entity, const std::string &text);
