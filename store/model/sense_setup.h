// The sensitivity set-up of a Script (Sense_Setup): which variables or parameters take other
// values in each run of a set of runs, how many runs the set has, the value of every selected
// variable in every run, and the state of the paged window of summary pages. The record owns its
// selection array (select_struct), its allow rows (allow_struct), every entry's values handle and
// the summary-page pictures.
//
// In memory the records use native widths for handles and pointers; the comment after each field
// gives its offset and width in the stored record (Sense_Setup is stored as its 98-byte image,
// select_struct as 30 bytes followed by its values, allow_struct as 6 bytes).
#pragma once

#include "toolbox/types.h"

constexpr Size kSenseSetupImageSize = 98;
constexpr Size kSelectStructImageSize = 30;
constexpr Size kAllowStructImageSize = 6;
constexpr SInt16 kSenseDefaultRuns = 3;
constexpr SInt16 kSenseMinRuns = 2;
constexpr SInt16 kSenseMaxRuns = 1000;

// What an entry varies: 0 the equation, else one of these parameter codes.
enum : SInt16 {
    kSenseEquation = 0,
    kSenseTransitTime = 'D',  // conveyor stock_params[0]
    kSenseInflowLimit = 'E',  // conveyor stock_params[2]
    kSenseFillTime = 'F',     // oven stock_params[3]
    kSenseCapacity = 'H',     // conveyor and oven stock_params[1]
    kSenseFraction = 'I',     // 'k' flow value_slots[2]
    kSenseConversion = 'J',   // conversion_value (conversion mode 1)
    kSenseCookTime = 'R',     // oven stock_params[2]
};

// How the values of an entry are made.
enum : SInt16 {
    kVariationNone = 0,
    kVariationIncremental = 1,
    kVariationNormal = 2,
    kVariationUniform = 3,
    kVariationTyped = 4,
    kVariationPasted = 5,
};

struct select_struct {
    SInt16 entity;      // +0 i16: entity index in the current Simulation_Model
    SInt16 code;        // +2 i16: kSenseEquation or a parameter code
    SInt16 variation;   // +4 i16: kVariation...
    SInt16 seed;        // +6 i16: 0..32767; 0 takes the tick count
    double first;       // +8 double: start, mean or minimum
    double second;      // +16 double: end, deviation or maximum
    Handle values;      // +24 handle: run_count doubles in run order; null until a variation is set
    SInt16 allow_row;   // +28 i16: row of allow_rows the entry came from
};

struct allow_struct {
    SInt16 entity;      // +0 i16
    SInt16 code;        // +2 i16
    SInt16 unavailable; // +4 i16: 1 when the row cannot be chosen
};

struct Sense_Cell {
    SInt16 row;
    SInt16 column;
};

struct Sense_Setup {
    SInt16 current_page;        // +0 i16: current summary page; -1 none
    SInt16 mode_word;           // +2 i16: kept and saved; graphs, tables and graphical inputs read it
    SInt16 is_reset;            // +4 i16: selection discarded or never filled
    SInt16 allow_count;         // +6 i16
    SInt16 select_count;        // +8 i16
    SInt16 run_count;           // +10 i16: 2..1000, default 3
    SInt16 short_12;            // +12 i16: kept and saved
    Sense_Cell current_cell;    // +14 row i16, column i16
    Handle selections;          // +18 handle: select_count select_struct; null when empty
    Handle allow_rows;          // +22 handle: allow_count allow_struct
    Handle page_pictures;       // +26 handle: current_page + 1 picture handles
    void *page_window;          // +30 pointer: the paged picture window (shell)
    SInt16 page_layout_34;      // +34 i16: summary page layout
    SInt16 page_line_unit;      // +36 i16: pixels per step of the vertical bar
    Handle page_update_region;  // +38 handle: region used when the window scrolls
    Handle page_hbar;           // +42 handle: horizontal scroll bar (reference 1)
    Handle page_vbar;           // +46 handle: vertical scroll bar (reference 0)
    Point page_origin;          // +50 v i16, h i16: scroll offsets
    Rect page_rect_54;          // +54 Rect: summary page layout
    Rect page_view_rect;        // +62 Rect: the scrolled content rectangle
    Rect page_rect_70;          // +70 Rect: summary page layout
    SInt16 page_layout_78;      // +78 i16
    SInt16 page_layout_80;      // +80 i16
    SInt16 page_per_line;       // +82 i16: selected variables per summary line, at most 3
    Rect page_rect_84;          // +84 Rect: summary page layout
    SInt16 next_run;            // +92 i16: the next run of the set to start; 0 none under way
    SInt16 page_due;            // +94 i16: the summary page no longer documents the set
    SInt16 sense_on;            // +96 i16: sensitivity runs switched on
};
using Sense_Setup_Handle = Sense_Setup **;

// A new set-up with the defaults: current_page -1, run_count 3, is_reset 1, nothing selected.
// Null when memory fails.
Sense_Setup_Handle new_sense_setup();
// Frees the arrays, every entry's values, the page pictures and the set-up.
void dispose_sense_setup(Handle setup);
// Frees the selections with their values and the allow rows (counts untouched).
void dispose_sense_selection(Sense_Setup_Handle setup);

// Accessors; each answers 0 (or null, or 0.0) for a null handle or a missing array, and setters
// do nothing there.
bool sensitivity_on(Sense_Setup_Handle setup);
// The set-up's mode word: 1 keeps graphical inputs' markers still and linked graph pages drawn
// anew at each run; above 1 leaves locked tables' runs to the history. 0 for null.
SInt16 sense_setup_type(Sense_Setup_Handle setup);
void set_sensitivity_on(Sense_Setup_Handle setup, bool on);
SInt16 sense_select_count(Sense_Setup_Handle setup);
SInt16 sense_run_count(Sense_Setup_Handle setup);
SInt16 sense_next_run(Sense_Setup_Handle setup);
void set_sense_next_run(Sense_Setup_Handle setup, SInt16 run);
void set_sense_page_due(Sense_Setup_Handle setup, bool due);
void *sense_page_window(Sense_Setup_Handle setup);
SInt16 sense_last_page(Sense_Setup_Handle setup);
Handle sense_page_picture(Sense_Setup_Handle setup, SInt16 page);
SInt16 sense_select_entity(Sense_Setup_Handle setup, SInt16 entry);
SInt16 sense_select_code(Sense_Setup_Handle setup, SInt16 entry);
SInt16 sense_select_allow_row(Sense_Setup_Handle setup, SInt16 entry);
double sense_select_value(Sense_Setup_Handle setup, SInt16 entry, SInt16 run);
SInt16 sense_allow_entity(Sense_Setup_Handle setup, SInt16 row);
SInt16 sense_allow_code(Sense_Setup_Handle setup, SInt16 row);
SInt16 sense_allow_unavailable(Sense_Setup_Handle setup, SInt16 row);

// The entry (or allow row) in place, or null when the index is out of range. The pointer is into
// a relocatable block: do not keep it across calls that allocate.
select_struct *sense_entry(Sense_Setup_Handle setup, SInt16 entry);
allow_struct *sense_allow(Sense_Setup_Handle setup, SInt16 row);

// Appends an entry (variation none, no values) or an allow row; false when memory fails.
bool add_sense_entry(Sense_Setup_Handle setup, SInt16 entity, SInt16 code, SInt16 allow_row);
bool add_sense_allow_row(Sense_Setup_Handle setup, SInt16 entity, SInt16 code, bool unavailable);
// Removes an entry with its values; the later entries move up by one, and the array goes with
// the last entry.
void remove_sense_entry(Sense_Setup_Handle setup, SInt16 entry);
// The values handle of an entry, made (run_count doubles, each minus infinity) when missing.
// Null when memory fails or the entry does not exist.
Handle sense_entry_values(Sense_Setup_Handle setup, SInt16 entry);

// Run counts read from a document or typed: inside 2..1000.
bool sense_run_count_valid(SInt16 count);
