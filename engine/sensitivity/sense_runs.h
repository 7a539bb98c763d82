// A set of sensitivity runs as run control sees it: whether a set is on, which run of the set
// comes next, starting that run, and putting back the definitions saved before the set. Every
// call works on the set-up of the current Script.
//
// The definitions of the varied variables are saved when run 0 is applied and stay saved until
// the set ends, is stopped, or is abandoned; while they are saved a document written to disk must
// hold the original definitions (with_original_sense_definitions).
#pragma once

#include "toolbox/types.h"

#include <functional>

bool sensitivity_on();
SInt16 sense_next_run();  // runs of the set already started; 0 when no set is under way
void set_sense_next_run(SInt16 run);
SInt16 sense_run_count();
// Applies the values of the next run of the set and starts it (run_model).
void start_next_sensitivity_run();
// Restores every definition saved when the set started and ends the set.
void restore_sense_definitions();

// What starts each run of the set; null (the default) is run_model.
using Sense_Run_Starter = void (*)();
void set_sense_run_starter(Sense_Run_Starter starter);

// The Run command asks first: true when sensitivity runs are on and something is selected; a
// set-up that is on with nothing selected is switched off.
bool sensitivity_set_wanted();
// The Run command with a set on and nothing running: applies run next_run and starts it, or
// with every run done ends the set. A run that cannot start gives the set up.
void start_sensitivity_runs();
// A run of the set could not start (a pre-run check refused it), or the set is given up (stop,
// closing the document): restores every saved definition; next_run and page_due become 0.
void abandon_sensitivity_runs();

// Puts the values of run `run` (0-based) into the model; run 0 first saves the definitions, and
// run == run_count restores them and ends the set.
void apply_sensitivity_run_values(SInt16 run);
// Stores `value` into the field that parameter `code` names, with its side effect.
void set_sensitivity_parameter(SInt16 entity, SInt16 code, double value);
// The value of the parameter as the set-up dialog shows it ('I' as a percentage or an amount).
double sensitivity_parameter(SInt16 entity, SInt16 code);

// How the fraction of a 'k' flow ('I') is shown: true as a percentage (its source conveyor's
// primary outflow varies), else as an amount up to `amount_limit`, the source's transit time.
bool sense_fraction_in_percent(SInt16 flow, double *amount_limit);

// Whether definitions are saved (a set is under way or paused).
bool sense_definitions_saved();
// Whether the saved definitions include one of the entity (its equation, a parameter, or the
// flow a parameter sets).
bool sense_definitions_touch(SInt16 entity);
// Runs `body` with the original definitions in the model (for saving a document while a set is
// paused); the run's values are back afterwards.
void with_original_sense_definitions(const std::function<void()> &body);
// The original equation text of an entity varied by the set, or null when it is not saved.
Handle sense_original_equation(SInt16 entity);

// Installs the engine's sensitivity entries of the store's service tables.
void install_sensitivity_services();
