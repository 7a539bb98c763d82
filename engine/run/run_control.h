// Run control: an interactive run inside the event loop. run_model starts (or resumes) a run and
// run_idle_step advances it by at most one step per call, pacing the steps to the real seconds per
// unit of simulated time, pausing at the pause interval, keeping every variable's run range and
// bringing the diagram, graphs, tables and interface objects up to date after each step. The run
// ends at the stop time, on a stop command or when an equation yields an invalid value.
//
// The state (stopped, running, paused) and the step count live in run_state() of
// engine/kernel/step.h, the simulated time and the pause request in the evaluator's run clock
// (engine/kernel/run_clock.h); the rest of the clock is the Run_Control record below. Everything
// that concerns windows, menus and media goes through the service tables of store/model/services.h.
#pragma once

#include "toolbox/types.h"

// Stages of the run-state menus (Shell_Extras::run_state_menus).
enum : SInt16 {
    kRunMenusRunning = 1,        // set_running_menus
    kRunMenusPaused = 2,         // set_paused_menus
    kRunMenusResumeBefore = 3,   // a paused run resumes: before its step
    kRunMenusResumeAfter = 4,    // after it
    kRunMenusStopped1 = 5,       // stop, before the final pass
    kRunMenusStopped2 = 6,       // after it
    kRunMenusStopped3 = 7,       // no further run of a set follows
};

struct Run_Control {
    SInt32 step_interval_ticks = 0;   // least ticks between two steps; 0 as fast as possible
    UInt32 last_step_tick = 0;
    SInt32 pause_countdown = -1;      // steps left before the next automatic pause; -1 none
    UInt32 last_device_refresh_tick = 0;
    bool rows_between_steps_done = false;
    bool graphs_active = false;
    bool tables_active = false;
    SInt32 animate_diagram = 0;
    bool has_unsectored_containers = false;
    SInt16 stop_request_entity = -1;  // first entity of a step with an invalid value
    SInt32 problem_index = -1;        // object the view shows after a refused run
    UInt32 activity_tick = 0;
    bool quiet = false;
    bool pacing_off = false;          // headless runs: no step interval
};
Run_Control &run_control();

// The document the run belongs to: the folder and name that place the run data file.
void set_run_document(const char *folder, const char *document_name);

// Running
void run_idle_step();
void run_model();
void pause_run(bool complete_step, bool count_pause);
void stop_run();
void stop_run_command();
void resume_saved_run(double time, SInt32 plot_position);
bool run_button_click(Point where); // true when the click was the run button's
// Whether the current model has variables to run (the run-control palette's Run button wakes on it);
// the pre-run checks still judge each run.
bool model_can_run();
void noop_hook();

// Stop requests. The evaluator calls request_stop with the first entity of a step whose value is
// not a number or infinite (-1 clears); the end of every step calls check_stop_request, which
// alerts and stops the run when one is pending (true: the run was stopped).
SInt16 request_stop(SInt16 entity);
bool stop_requested();
bool check_stop_request();
// Whether the display updates after a step are left out: a stop is pending and the current
// drawing does not let invalid values go on.
bool run_display_suppressed();

// Installs request_stop, the model layer's draw flags and the stop asked from inside an
// evaluation (taken at the end of the step, as the evaluator is not re-entrant) as the
// evaluator's services.
void install_run_control_services();

// A headless run: run_model and run_idle_step without pacing until the run has stopped (a pause
// is resumed at once). `folder` and `document_name` place the run data file (used only when run
// flag bit 6 is set). False when a check or the run order refused the run, with
// run_problem_entity naming the variable at fault when there is one.
bool run_to_end(const char *folder, const char *document_name);
// The two parts of run_to_end: the start (false when refused; then nothing runs) and the steps
// to the stop time, the way a batch run takes them (one idle step each).
bool start_headless_run(const char *folder, const char *document_name);
void run_headless_to_end();
// The entity the view should show after a refused run (-1 none).
SInt16 run_problem_entity();
