// The rules every set of run times obeys, shared by the Time Specs dialog and the default run
// times of the preferences: how a DT field is shown and read (as DT or as 1/DT), which DT values
// are allowed, how From and To must relate to DT, how the report interval never falls below DT,
// how many points a run may have, and how the times of the discrete stocks stay on multiples of
// DT. Also the discrete mode of the current model: switching it on, marking and unmarking the
// stop-watch variables that call for it, and the upkeep that follows a change of mode.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/types.h"

#include <string>

// What the checks leave behind: the last DT a DT field gave (callers pass it back to the other
// checks) and the time specs dialog's error flag, set by every refusal of these checks.
struct Time_Check_State {
    double last_dt = 0;
    int error_flag = 0;
};
Time_Check_State &time_check_state();

// Runs allow at most this many points.
constexpr double kMaxRunPoints = 32767;

// --- Texts of time fields ---
// The shortest "%.Ng" text, with at least `min_digits` digits, that reads back to the same value.
std::string exact_number_text(double value, int min_digits);
// Shows DT in the DT field, in the reciprocal form as 1/DT with the "1/" label item shown before
// it, else plainly with the label hidden; the field moves by the label's width between the two
// (the first call after a dialog opens is always the plain form).
void show_dt_field(DialogPtr dialog, bool reciprocal, SInt16 dt_item, SInt16 label_item, double dt);

// --- Checks (each refusal tells the user, selects the field and sets the error flag) ---
// The DT field: a number above 0, whole when above 1, at most one million, and a whole fraction
// of 1 when below 1. In the 1/DT form the number typed is 1/DT. With `adjust_report_interval`,
// after every DT check passed, the report interval is raised to DT (asking first unless tables
// report every DT). The DT read is left in time_check_state().last_dt.
bool check_dt_field(DialogPtr dialog, SInt16 dt_item, SInt16 box_item, bool adjust_report_interval);
// The DT field read without messages; *code is -1 empty, 0 not a number, 1 a number. Answers the
// last DT read (unchanged unless the text is a number).
double read_dt_field(DialogPtr dialog, SInt16 dt_item, SInt16 box_item, SInt16 *code);
// From and To: numbers, From not above To, a span of at least DT and (offered to be rounded) a
// whole number of DTs, the report interval not below DT, and at most 32,767 points. *from and
// *to receive what was read, To as rounded. Without `adjust_report_interval` the document's report
// interval is left alone (the preferences check their own).
bool check_time_span(DialogPtr dialog, SInt16 from_item, SInt16 to_item, double dt, double *from, double *to,
                     bool adjust_report_interval = true);
// A refusal of string `message` of list 2000 on the item, which is selected; the error flag set.
void reject_time_field(DialogPtr dialog, SInt16 item, SInt16 message);

// --- Discrete stocks and DT ---
// Whether every conveyor and oven time that applies is at least DT and a multiple of it.
bool discrete_parameters_fit_dt(double dt);
// Rounds those times to multiples of DT (at least DT); an outflow's time goes into its equation.
void fit_discrete_parameters_to_dt(double dt);

// --- The discrete mode ---
// Marks a stop-watch variable, first asking to leave a Runge-Kutta method (and to clear the
// multi-run pages), and switches the discrete mode on. Answers whether the mark is set.
bool mark_entity_discrete(SInt16 entity);
// Clears the mark; the mode stays. Answers false.
bool unmark_entity_discrete(SInt16 entity);
// Euler and the discrete flag (an empty model also takes DT 1); the marked objects redrawn and
// the stocks' dependents compiled again. Nothing when the mode is on already.
void switch_discrete_mode_on();
// Every stock's dependents compiled again, with a message when that changed one's definition.
void recheck_stock_dependents();
// The marked variables' objects in view are drawn again.
void redraw_marked_objects();

// --- The pages that compare runs (nothing, and no page, until the pads take part) ---
bool any_multi_run_page_in_use();
void reset_multi_run_pages(); // the graphs and the tables
