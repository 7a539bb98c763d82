// The graph define dialog: one graph page of a pad at a time, edited through the working graph:
// its kind (time, bar, scatter, user curve), multi-run, the variables it plots chosen from the
// model's list, the time axis, the title, the drawing options and each curve's scale, with page
// turning inside the dialog. OK or a page turn checks the fields and writes the working graph
// into the page; Cancel drops it and puts back what the scales changed in the variables.
#pragma once

#include "toolbox/types.h"

#include <string>

// Runs the dialog on the pad's current page (none: a new page), then redraws the pad when OK
// wrote a page and the diagram where OK made or removed a user-curve converter. The pads open it
// when a graph pad is made and on a double click on a graph page.
void edit_graph_page(Handle pad);
// The dialog itself; true when OK closed it.
bool graph_define_dialog(Handle pad);

// Whether a curve of the open dialog's working graph shows the entity.
bool graph_dialog_has_variable(SInt16 entity);
// After every change in the dialog: the buttons, the scale fields and Set.
void update_graph_dialog_controls();

// The first time point of an axis typed as `typed`: the run start plus the nearest whole number
// of DT steps (halves up); and its end, kept as typed when it is the run's stop, else rounded so
// and at most the stop.
double axis_start_on_dt(double typed, double run_start, double dt);
double axis_end_on_dt(double typed, double run_start, double run_stop, double dt);
// The text a number field shows for a value so that reading it back gives the same value.
std::string round_trip_text(double value);

// The user-curve converter: a converter 'h' beside curve 1's variable whose graphical function
// is the drawn curve (curve 2); its entity, -1 when it cannot be made. And renewing its function.
SInt16 create_user_curve_converter(Handle page);
void set_user_curve_gf(SInt16 converter, Handle page);
