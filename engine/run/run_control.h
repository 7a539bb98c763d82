// A headless run: the pre-run checks, the run order, the run histories, the run data file, the
// initial values, every step to the stop time and the final pass, without the event loop's
// pacing, pausing or display updates.
#pragma once

#include "toolbox/types.h"

// The entity the view should show after a refused run (-1 none).
SInt16 run_problem_entity();
// Runs the current model to its stop time. `folder` and `document_name` place the run data file
// (used only when run flag bit 6 is set). False when a check or the run order refused the run,
// with run_problem_entity naming the variable at fault when there is one.
bool run_to_end(const char *folder, const char *document_name);

// Stop requests. The evaluator calls request_stop with the first entity of a step whose value is
// not a number or infinite (-1 clears); the end of every step calls check_stop_request, which
// alerts and stops the run when one is pending (true: the run was stopped).
SInt16 request_stop(SInt16 entity);
bool stop_requested();
bool check_stop_request();
