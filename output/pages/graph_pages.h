// Graph pages: making, initialising and freeing the graph_type record of a page of a graph pad,
// its curves, the choice of curve colours, the scale range a curve is drawn with, the units of
// the reference page every graph geometry is given in, and the working graph that the graph
// define dialog edits in place of the page. The fields are reached through page_records.h.
#pragma once

#include "output/pages/page_records.h"

// The reference page: graph geometry is given in units of a 492 x 282 pixel page.
constexpr SInt16 kReferencePageWidth = 492;
constexpr SInt16 kReferencePageHeight = 282;
// At most this many curves are chosen for a page in the define dialog.
constexpr SInt16 kMaxChosenCurves = 5;

// --- Pages ---
// A new page for the pad with the defaults, the default title (string 6 of list 1006) and the
// pending multi-run flag, which is cleared. Null when memory fails.
Handle new_graph(Handle pad);
// The defaults of a new page, the run fields from the current Run_Specs, the stamp from the
// clock; no title.
void init_graph(Graph_Type &g, Handle pad);
// Frees the page with what it owns (its annotations too); the runs that nothing shows any more
// go, its sensitivity page and link are given up, and the document is marked changed.
void dispose_graph(Handle page);
// Frees what the page owns but its curves' annotations, which the working graph shares; the
// record stays.
void dispose_graph_contents(Handle page);
// Frees the time points (x pixels).
void clear_graph_points(Handle page);
// The page's background colour; as a user change nothing happens when selected curves took the
// colour, and the document is marked changed.
void set_graph_colour(Handle page, SInt16 colour, bool user_change);

// Before a user-curve page or its curve 2 goes: the drawn curve's converter goes with its object,
// and the marks on curve 1's variable are cleared.
void release_user_curve_converter(Handle page);
// The user-curve converter goes with its object on the model layer; nothing when it is gone.
void delete_user_curve_converter(Model_Index converter);

// --- Curves ---
// The defaults of a new curve; colour and label slots are left as they are.
void init_curve(Curve_Type &c);
// Frees the curve's pixels, kept values and annotations; a fixed scale of kept values falls back
// to the variable's scale kind.
void dispose_curve_data(Curve_Type &c);
// Removes curve i; nothing for an index outside 0 .. curve_count - 1.
void remove_curve(Handle page, SInt16 i);
// The selected curves take the colour (a multi-run page recolours all its curves from it);
// true when some curve is selected.
bool colour_selected_curves(Handle page, SInt16 colour);
// Colours the curves of a multi-run page in turn from colour `first`, skipping the background.
void recolour_multi_run_curves(Handle page, SInt16 first);
// The colour curve i of the working graph gets, from `seed`.
void pick_curve_colour(SInt16 i, SInt16 seed);

// --- Scales ---
// The scale of the curve shown in slot s: its minimum and range. Left unchanged when the slot's
// variable no longer exists (callers preset them).
void curve_scale_range(Handle page, SInt16 slot, double *minimum, double *range);
// The nice scale of a value range: the minimum rounded down to half a power of ten, and a range
// of whole powers of ten that reaches the maximum.
void scale_range_to_exponent(double minimum, double maximum, double *out_minimum, double *out_range);

// --- Reference-page units ---
// n reference units across and down, proportioned to the pad's window rectangle; and across,
// proportioned to the pad's stored rectangle. Truncated toward zero.
SInt16 page_h_units(double n, Handle page);
SInt16 page_v_units(double n, Handle page);
SInt16 stored_page_h_units(double n, Handle page);

// --- The pending multi-run flag ---
// Set before a pad is made for a sensitivity run; the next new graph or table page takes it.
void set_pending_multi_run(bool on);
bool pending_multi_run();
bool take_pending_multi_run(); // answers it and clears it

// --- The working graph (the graph define dialog's copy of a page) ---
Handle working_graph();
// Copies the page and what it owns into the working graph (annotations are shared).
void load_working_graph(Handle page);
// Replaces the page by the working graph; the page keeps its owner, stamp and colour, and its
// own copies of everything; the working graph keeps its copies.
void store_working_graph(Handle page);
void discard_working_graph();
// A new curve at the end or at position p; nothing when the working graph has five curves.
void append_working_curve();
void insert_working_curve(SInt16 p);
