// The pair of variable lists the page define dialogs and the device dialogs share: on the left
// the allowable list of every variable the user may pick from, on the right the selected list of
// what the page or device shows, with Add, Replace and Remove between them. Also the page icons
// and page numbers that turn the pages of a pad inside a dialog, and the lock item. A dialog
// gives its own rules (which rows are dimmed, how a row draws); the list definitions, clicks,
// dimming and the double-click rule are here. One pair is open at a time (the dialogs are modal).
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/events/events.h"
#include "toolbox/lists/lists.h"
#include "toolbox/types.h"

#include <string>
#include <vector>

// List definition ids of the two lists.
constexpr SInt16 kDefineAllowListDefinition = 43;
constexpr SInt16 kDefineSelectListDefinition = 44;
constexpr SInt16 kDefineRowHeight = 18;
constexpr SInt16 kDefineScrollRoom = 15; // taken from the right of a list item for its scroll bar
// Selection words of the two lists (selFlags takes the low byte).
constexpr UInt16 kAllowSelectionWord = 0x204C;
constexpr UInt16 kSelectedSelectionWord = 0x204E;

// What a dialog says about its rows. Every entry may be null.
struct Define_List_Rules {
    // Whether the entity of an allowable row may be chosen; a row that may not is dimmed, never
    // hilited, and deselected when clicked. Null: every row may.
    bool (*choosable)(SInt16 entity) = nullptr;
    // Draws an allowable row's icon and name (null: draw_entity_list_cell).
    void (*draw_allow_cell)(SInt16 value, const Rect &cell) = nullptr;
    // Draws a selected-list row (null: the variable's icon and name, or the row's text when its
    // value names no variable).
    void (*draw_selected_cell)(SInt16 row, SInt16 value, const std::string &text, const Rect &cell) = nullptr;
    // Whether a selected-list row is dimmed (null: none).
    bool (*selected_dimmed)(SInt16 row, SInt16 value) = nullptr;
    // Takes a selected-list hilite message in place of the inversion; true when it did.
    bool (*selected_hilite)(ListHandle list, Cell cell) = nullptr;
};

// The open pair.
struct Define_Lists {
    DialogPtr dialog = nullptr;
    ListHandle allow = nullptr;
    ListHandle selected = nullptr;
    Define_List_Rules rules;
    SInt16 select_widen = 0;       // pixels a selected row is widened to the right (no scroll bar)
    SInt16 last_click_row = -1;    // the previous click in the allowable list, for the own rule
    UInt32 last_click_time = 0;
    bool in_deselect = false;      // a dimmed row's selection is being taken back
};

// --- Opening and closing ---
// Makes the allowable list over `allow_item` (less the scroll room, with a vertical scroll bar)
// and the selected list over `select_item` (a scroll bar when `select_scroll`, else its rows are
// widened over the room), both of one column of 18-pixel rows, registers their definitions and
// makes the pair the open one. Either item may be 0 for no such list. False when memory fails
// (nothing is then left open).
bool open_define_lists(Define_Lists *lists, DialogPtr dialog, SInt16 allow_item, SInt16 select_item,
                       bool select_scroll, const Define_List_Rules &rules);
// Disposes both lists, unregisters the definitions; no pair is open afterwards.
void close_define_lists(Define_Lists *lists);
// The open pair, or null.
Define_Lists *open_define_lists_pair();
// The selected list of the open pair; null when no define dialog is open.
ListHandle open_selected_list();

// --- Rows: each cell holds a 16-bit value (an entity number, or what the dialog makes of it)
// and, after it, an optional text shown when the value names no variable ---
// Fills the allowable list with `leading` values and then every variable of the entity index
// (sectors left out), in index order; the entity index's dialog list holds the same variables.
void fill_allow_list_from_index(Define_Lists *lists, const std::vector<SInt16> &leading = {});
// Replaces every row of the list by the values.
void set_list_values(ListHandle list, const std::vector<SInt16> &values);
void insert_list_row(ListHandle list, SInt16 row, SInt16 value, const std::string &text = std::string());
void delete_list_row(ListHandle list, SInt16 row);
void set_list_row(ListHandle list, SInt16 row, SInt16 value, const std::string &text = std::string());
SInt16 list_row_value(ListHandle list, SInt16 row); // -1 outside the list
std::string list_row_text(ListHandle list, SInt16 row);
SInt16 list_row_count(ListHandle list);
// The first row below `count` (every row when -1) holding the value, or -1.
SInt16 list_row_of(ListHandle list, SInt16 value, SInt16 count = -1);
std::vector<SInt16> selected_list_rows(ListHandle list);
// The values of the selected rows in list order, each kept only when `keep` (if given) says so.
std::vector<SInt16> selected_list_values(ListHandle list, bool (*keep)(SInt16) = nullptr);
void deselect_list(ListHandle list);
void select_list_row(ListHandle list, SInt16 row, bool on);
// Draws the row again (a removed variable's row is no longer dimmed).
void redraw_list_row(ListHandle list, SInt16 row);
void redraw_list(ListHandle list);
// Whether the open pair's rules let the entity be chosen.
bool define_row_choosable(SInt16 entity);

// --- Clicks (points local to the dialog) ---
// A click in the allowable list: tracked, then every selected row that may not be chosen is
// deselected. With `own_double_click` a double click is a second click on the same row no later
// than the double-click time after the previous one and inside that row; otherwise the list's own
// report counts. A row the rules deselected is never a double click. Answers whether it was one.
bool click_allow_list(Define_Lists *lists, const EventRecord &event, Point local, bool own_double_click);
// A click in the selected list; answers the list's double-click report.
bool click_selected_list(Define_Lists *lists, const EventRecord &event, Point local);
// For a dialog filter: the list item of the pair (`allow_item` or `chosen_item`) a mouse press
// lies in, 0 none; `kept` then holds the press with its point local to the dialog, for the
// item's handler to pass to the click routines above.
SInt16 define_list_pressed(DialogPtr dialog, const EventRecord &event, SInt16 allow_item, SInt16 chosen_item,
                           EventRecord *kept);

// --- Frames ---
// A list item's drawing: the list's rectangle (less the scroll room when `scroll_room`) one pixel
// out framed, the rectangle of `title_item` one pixel out and one taller framed (0: none), the
// list brought up to date.
void draw_define_list_frame(DialogPtr dialog, SInt16 list_item, SInt16 title_item, ListHandle list, bool scroll_room);

// --- Page icons and numbers ---
// The texts of the current, next and previous page numbers ("%-3d") for the pad's current page
// `page` (from 0) of `count`; `new_page` when the dialog defines a page to insert after the last.
// The next number past the last page is `past_last`; a previous number below 1 is blank.
struct Page_Number_Texts {
    std::string current, next, previous;
};
Page_Number_Texts page_number_texts(SInt16 page, SInt32 count, bool new_page, const std::string &past_last);
// The next-page icon cannot act on the last page with nothing selected; the previous-page icon
// cannot on the first page of a page record.
bool next_page_icon_dimmed(SInt16 page, SInt32 count, bool selected_empty);
bool previous_page_icon_dimmed(SInt16 page, bool has_record);
// Draws a page icon in its item: erased, the next-page or previous-page arrow, dimmed when asked.
void draw_page_icon(DialogPtr dialog, SInt16 item, bool next, bool dimmed);
// The arrows in their pressed or normal look in the port, the previous port restored: the
// next-page arrow (up) and the previous-page arrow (down). They serve as a press tracker's look.
void draw_up_arrow_button(WindowPtr port, const Rect *r, bool pressed);
void draw_down_arrow_button(WindowPtr port, const Rect *r, bool pressed);
// Follows a press on the page icon from `start`; true when released inside.
bool track_page_icon(DialogPtr dialog, SInt16 item, bool next, Point start);

// --- The lock item ---
// Erased when the page is not locked; when it is, `draw_lock` (port, rectangle) draws the lock.
void draw_define_lock(DialogPtr dialog, SInt16 item, bool locked, void (*draw_lock)(GrafPtr, const Rect &));
