// The table of a graphical function, held in the variable's entity record: its point count,
// input and output values (ascending inputs, evenly spaced) and the output range that frames its
// graph. This module makes the default table, removes and copies tables, shares one table over
// the elements of an arrayed variable and mirrors it into a graphical input device, and gives
// the number format of every graphical-function screen.
#pragma once

#include "store/model/array_elements.h" // entity_has_gf
#include "store/model/reference.h"
#include "toolbox/types.h"

// What the graphical-function page decided for the table it edits; the page keeps it, and
// store_gf_input_table reads it.
struct Gf_Page_State {
    double output_min = 0;
    double output_max = 100;
    SInt16 step_flag = 0;      // 0 continuous, 1 steps
    bool changed = false;      // the page's changed flag
    bool curve_edited = false; // the curve was drawn on
};
Gf_Page_State &gf_page_state();

// --- Tables of variables ---
// A default table for a variable without one: 11 points at 0, 10 ... 100, or with time as input
// one point per time unit from start to stop when that gives at most 13 (else 11 spanning the
// run), at least two (start and stop; start and start + 1 when they are equal); a stop before
// start gives the plain table. Outputs 0, range 0 to 100. False when the variable has a table
// already, is not valid, or memory fails.
bool create_default_gf_table(SInt16 entity, bool x_is_time);
// Removes the table (range 0 to 0); a graphical input the Act links to the variable lets go.
void dispose_gf_table(SInt16 entity);
// Replaces the variable's table by copies of `count` inputs and outputs; false (the table as it
// was) when memory fails or the handles are short.
bool set_gf_table(SInt16 entity, SInt16 count, Handle inputs, Handle outputs);
// Copies a table into a graphical input's record (a Gf_Type handle) with the page's range and
// step flag. Mark mode 0 clears the record's changed mark; mode 1 (its own page edited it) sets
// it when the page changed or the curve was edited.
bool store_gf_input_table(SInt16 mark_mode, Handle gf_record, SInt16 count, Handle inputs, Handle outputs);

// The Gf_Type record of the graphical input ('G') that drives the variable; null when none.
Handle driving_gf_record(SInt16 entity);

// --- Arrayed variables ---
// Every element of an arrayed variable gets a default table; always false.
bool create_default_gf_tables_for_elements(Model_Index arrayed);
// One definition for all elements: each element takes the arrayed variable's table (or loses its
// own when that has none), with its range and step flag, and so does a graphical input driving
// the element. Elements defined one by one: once one has a table, the others get the default.
void share_gf_table_with_elements(SInt16 arrayed);

// --- Numbers on graphical-function screens ---
// The value as a counted string in one shared buffer (overwritten by the next call).
StringPtr format_gf_number(double value);
