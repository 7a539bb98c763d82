// List input devices 'L': a table of model variables in pages of rows, one page shown at a time.
// Each row is a device record (Slider_Type) with its range, value, pulse and active flag. This
// module holds the record (its pages and rows by name), the creation defaults, the queries the
// rest of the program asks by variable, every rectangle of the device, its hit tests, the resize
// limits, the scroll arithmetic, the value a row hands to the run and restoring rows.
#pragma once

#include "store/interface/interface_records.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/model/reference.h"
#include "toolbox/types.h"

#include <string>

struct EventRecord;

// --- The page record by name (the stored layout is fixed by its stream form) ---
inline SInt16 &title_length(Lid_Info &p) { return p.value_6; }
inline SInt16 &divider(Lid_Info &p) { return p.value_8; }       // width of the name column, units
inline Handle &row_selection(Lid_Info &p) { return p.values; }  // absolute row indices (i16)
inline SInt16 &selection_count(Lid_Info &p) { return p.value_count; }
inline SInt16 &focus_row(Lid_Info &p) { return p.value_16; }    // from the first visible row, -1 none
inline Handle &rows(Lid_Info &p) { return p.ranges; }           // row_count Slider_Type records
inline SInt16 &first_visible(Lid_Info &p) { return p.value_22; }

// Row style bits (a row's `position` field).
enum : SInt16 { kRowIndented = 1, kRowBold = 2, kRowItalic = 4 };

constexpr SInt16 kLidRowHeight = 19;   // model units
constexpr SInt16 kLidMinHeight = 87;
constexpr SInt16 kLidMinWidth = 183;
constexpr SInt16 kLidDefaultDivider = 100;
constexpr UInt32 kNoLidRow = 0xFFFF0000u | 0xFFFFu; // page -1, row 0xFFFF

// --- The object's pages (any drawing; null, 0 or -1 for anything that is not a live 'L') ---
Lid_Info *lid_pages_of(diagram_struct *o);
SInt32 lid_page_count_of(const diagram_struct *o);
SInt32 &lid_page_index(diagram_struct *o);            // the current page (kept in a 32-bit word)
Lid_Info *lid_current_page_of(diagram_struct *o);      // null when the page is out of range
Slider_Type *lid_rows_of(Lid_Info *page);              // null without rows
diagram_struct *lid_object_in(Drawing_Handle drawing, SInt16 object);

// --- Accessors of the current drawing's object ---
Handle lid_pages(SInt16 object);
SInt32 lid_page_count(SInt16 object);
SInt32 lid_current_page(SInt16 object);
bool lid_page_valid(SInt32 page, SInt16 object);
bool lid_row_valid(SInt16 row, SInt16 object);
SInt16 lid_row_count(SInt16 object);
SInt16 lid_absolute_row(SInt16 object, SInt16 row);
bool lid_row_selected(SInt16 row, Lid_Info &page);
SInt16 lid_focus_position(Lid_Info &page);
SInt16 lid_visible_row_count(SInt16 object);
bool variable_in_lid_pages(SInt16 entity, Lid_Info *pages, SInt32 page_count);
// Moves the rows after `row` one place down; the caller lowers the row count.
void remove_lid_row(Lid_Info &page, SInt16 row);
// The row record at a visible row of the current page; null when invalid.
Slider_Type *lid_row_at(SInt16 object, SInt16 row);

// --- Creation ---
// The new device's page gets its default title (item 41 of list 2001).
void set_default_page_title(Lid_Info &page);
void init_lid_record(SInt16 object);
// Tool 26: a new device at the window point, selected; dragged at once while the button stays down.
SInt16 place_new_lid(Point window_point);

// --- Queries by variable ---
// (page << 16) | row of the first row bound to the variable; kNoLidRow when none.
UInt32 lid_row_of_variable(Drawing_Handle drawing, SInt16 object, Model_Index variable);
bool lid_drives_variable(Drawing_Handle drawing, SInt16 object, Model_Index variable);
void set_lid_row_active(Drawing_Handle drawing, SInt16 object, Model_Index variable, UInt8 on);
Model_Index lid_focus_variable(Drawing_Handle drawing, SInt16 object);
Model_Index lid_variable_at_point(SInt16 object, Point window_point);
Model_Index lid_goto_variable(SInt16 object);
bool lid_page_has_changed_rows(SInt16 object);
bool lid_goto_enabled(SInt16 object);
void inval_lid_row_of_variable(SInt16 entity, Drawing_Handle drawing, SInt16 object);
// The current page's row bound to the current model's entity copied to *out (all zero when none);
// with `set`, the row's disabled byte takes `flag`. True when a row was found.
bool copy_lid_row_of_variable(Slider_Type *out, SInt16 entity, Drawing_Handle drawing, SInt16 object, UInt8 flag,
                              bool set);

// --- Geometry (window pixels of the current drawing) ---
Rect lid_frame_rect(SInt16 object); // F
Rect lid_title_band_rect(SInt16 object);
Rect lid_rows_rect(SInt16 object);  // A
Rect lid_row_rect(SInt16 object, SInt16 row);
Rect lid_value_cell_rect(SInt16 object, SInt16 row);
Rect lid_toggle_box_rect(SInt16 object, SInt16 row);
Rect lid_page_box_rect(SInt16 object);
Rect lid_goto_box_rect(SInt16 object);
Rect lid_restore_button_rect(SInt16 object);
Rect lid_scroll_bar_rect(SInt16 object);
SInt16 lid_divider_x(SInt16 object);

// --- Hit tests ---
SInt16 lid_row_at_point(SInt16 object, Point p);
bool lid_body_hit(SInt16 object, Point p);

// --- Resizing ---
SInt16 lid_min_width(SInt16 object);
void snap_height_to_rows(Rect *new_rect, const Rect &old_rect, SInt16 step);
void resize_lid_divider(SInt16 object, const Rect &new_rect);
// The resize limits applied to a proposed frame (model units): minimum width and height, rows whole.
void limit_lid_frame(SInt16 object, Rect *new_rect, const Rect &old_rect);

// --- Scrolling arithmetic (no drawing): the rows a scroll part moves, positive towards earlier rows ---
SInt16 lid_scroll_rows_for_part(SInt16 object, SInt16 part);
// Lowers first_visible by n and keeps it within 0 .. rows - visible.
void shift_lid_first_visible(SInt16 object, SInt16 n);
// The scroll range after the rows or the height changed: first_visible pulled into it; the maximum.
SInt16 fit_lid_first_visible(SInt16 object);

// --- Pages ---
// A page title as the page menu shows it: menu metacharacters and returns removed.
std::string lid_menu_title(const Lid_Info &page);
std::string lid_page_title(const Lid_Info &page);
void set_lid_page(SInt16 object, SInt32 page);

// --- Value entry ---
enum class Lid_Commit { stored, clamped_low, clamped_high, not_a_number, no_row };
// Commits a typed text into the focus row of the current page: the alert for a value out of
// range, the bound replacing it, the pulse started, user_changed from the variable's value.
Lid_Commit commit_lid_text(SInt16 object, SInt16 row, const std::string &text);
std::string lid_row_value_text(const Slider_Type &row);

// --- The run ---
double lid_value_for_run(Drawing_Handle drawing, SInt16 object, SInt32 key);
// False while that row's pulse runs (its value then changes without a change noted).
bool lid_row_steady(Drawing_Handle drawing, SInt16 object, SInt32 key);

// --- Restoring ---
void restore_lid_row(Drawing_Handle drawing, SInt16 object, Model_Index variable, SInt32 page);
void restore_lid_rows(SInt16 object);
bool restore_lids_of_drawing(Drawing_Handle drawing, bool probe);
