// The scales of the curves in the graph define dialog: each selected curve's scale mode, shown
// by a mark beside its row and cycled by a click on it, the Min and Max fields and Set, the
// question about edits not yet set, and the commit at OK that turns the dialog's choices into
// the variables' own ranges, so that every page showing a variable follows its scale. Also the
// small dialog that sets the decimals of a curve's or the time axis's labels.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/types.h"

// Dialog 154.
enum : SInt16 { kScalePrecisionDialog = 154, kPrecisionOutline = 3, kPrecisionFirstRadio = 5 };

// --- Opening and the rows ---
// Copies the four mode marks (cursors 138 to 141) for the dialog's scale items.
void load_scale_marks();
// The user item of scale marks 23 to 27: the mark of the row's pending mode, or nothing.
void draw_scale_mark(DialogPtr dialog, SInt16 item);
// The mode and working range of row `row` as a loaded page lists it, and of a curve just added.
void set_listed_curve_scale(SInt16 row);
void set_added_curve_scale(SInt16 row);

// --- The controls ---
// Fills Min and Max from the selected curves.
void show_selection_scale();
// Set: checks Min and Max and gives the selected curves (every curve of a bar graph) their
// pending mode and range; false when a field is refused (with its message, the field selected).
bool apply_scale_fields();
// Settles edits not yet set before Add, a list click and OK: asks, then sets them or drops them.
// False when the action that asked must be dropped.
bool confirm_scale_edits();
// A click on scale mark `item`: the first selected row's mode goes to the next one.
void cycle_scale_mark(SInt16 item);
// The title Set shows for the first selected row's pending mode.
void title_set_button();
// OK on an unlocked page: the modes and working ranges become the variables' scales.
void commit_variable_scales();

// --- The next mode of a mark ---
// From pending mode `mode`, the mode at selection `at_selection` and the variable's scale word;
// `user_row` for row 1 of a user-curve page. A mode without a next one stays.
SInt16 next_scale_mode(SInt16 mode, SInt16 at_selection, SInt16 range_mode, bool user_row);

// --- The label precision ---
// Dialog 154 for curve `curve` of the page, or the time axis for -1: no, one or two decimals, or
// free; OK stores the choice. True when it changed.
bool scale_precision_dialog(SInt16 curve, Handle page);
