// Time stepping of a run: initialise_run gives every entity its start value (phase 0, with a
// second pass when queue-like stocks or conveyors need their outflows settled), step_model
// advances one DT by Euler or hands the stocks to step_rk2 / step_rk4, and evaluate_entity
// computes one entity by its kind letter, sending discrete stocks and their flows to the discrete
// module. Simulated time comes from a step counter (start + n * DT, and the Runge-Kutta stage
// times from it) rather than from adding DT again and again, so that time 1.0 is exactly reached
// with DT 0.1. The phase, substep and time live in the evaluator's run clock (run_clock.h).
#pragma once

#include "toolbox/types.h"

// run state
enum : SInt16 { kRunStopped = 0, kRunRunning = 1, kRunPaused = 2 };

struct Run_State {
    SInt16 state = kRunStopped;
    SInt32 step_count = 0; // completed steps since the start
    SInt16 change_code = 0; // 2 after an edit of the diagram; run control reads it
};
Run_State &run_state();

// What the step asks of the presentation and settings layers; null entries do nothing (no poster
// is updated, no sector lists exist).
struct Step_Services {
    // Brings the poster of the entity up to date for its current value.
    void (*update_entity_poster)(SInt16 entity);
    // The open range (low, high) around the entity's current value within which its value may
    // move, from step to step, without its poster firing or changing, as the poster stands now;
    // false when it may fire at any value (a tab that repeats is showing) or there is no poster.
    // Good until update_entity_poster is called for the entity again or poster_edit_count moves.
    bool (*entity_poster_quiet_range)(SInt16 entity, double *low, double *high);
    // The SInt16 entity indices of the stocks of a sector's group (-1: outside every sector), or
    // of its containers; null when none. The caller neither changes nor frees the handle.
    Handle (*sector_stock_list)(SInt16 sector);
    Handle (*sector_container_list)(SInt16 sector);
};
Step_Services &step_services();
void reset_step_services();

// Every edit of a poster (a threshold or tab value, a threshold or tab put in or taken out, a
// poster given to or taken from an entity) counts here, so that what was worked out from a
// poster's thresholds holds while the count stays. Never 0.
void note_poster_edit();
UInt32 poster_edit_count();
// Posters fire unless the Play turns them off or a sensitivity run is on.
bool posters_fire();

// start + (steps + fraction) * dt, the simulated time of a step or stage.
double time_at_step(double start, double dt, SInt32 steps, double fraction);
// True while the time after `steps` steps lies more than half a DT before stop.
bool step_before_stop(double start, double stop, double dt, SInt32 steps);

// Evaluates every entity of the built run order at the start time (phase 0) and stores the
// initial point; false when no run order is built.
bool initialise_run();
// complete_only false: advances one step (integrates the stocks, evaluates the rest at the new
// time, stores the point). complete_only true: only finishes the display part of a step that a
// pause interrupted (run control calls it when a paused run resumes or stops).
// False when the run has reached its stop time or the run order is gone.
bool step_model(bool complete_only = false);
// The substep of a step's last evaluations under the current Run_Specs: 0 under Euler and in
// cycle-time mode, 2 under Runge-Kutta 2, 6 under Runge-Kutta 4. A paused step stands there
// until its remaining evaluations are completed.
SInt32 final_substep();
// The Runge-Kutta stages of one step (the stocks and the order up to compute_end).
void step_rk2();
void step_rk4();
// Computes one entity's value for the current phase by its kind.
void evaluate_entity(SInt16 entity, bool preliminary);
// The same without its poster's update, for a pass that updates the posters after it.
void evaluate_entity_without_poster(SInt16 entity, bool preliminary);

// The flow's multiplier where its value enters a stock: 1; the constant; or the named entity's
// value, 0 when that is negative or not a number.
double flow_conversion_factor(SInt16 flow);
// Over the stock's inflows in order: previous value times conversion factor.
double sum_inflows(SInt16 stock);
// Cuts a uniflow or biflow so that a non-negative stock cannot give more than it holds; earlier
// outflows (in out-link order) are served first.
void limit_by_source(SInt16 flow, bool preliminary);

// Switches the compact execution form of runs on or off (on by default); off, every entity goes
// through the token interpreter. The results are the same either way.
void set_compact_execution(bool on);
bool compact_execution();
// With deferral on (the default, and every run of the program), a compact form that keeps the
// values in arrays of its own writes them into the entity records only where the run pauses,
// stops, writes its data file, stores or saves (flush_run_histories), or where a reader asks
// (write_run_values_to_records), not after every step. Off, every step ends with the write.
void set_run_values_deferred(bool on);
bool run_values_deferred();
// The entity records brought up to date with the run's values (value, previous value, step
// change, stored-point count and running range) for code that reads them during a run and
// changes nothing: the animation, value displays, devices, the interface refresh. Costs nothing
// when they are current. Code that may change entities calls flush_run_histories instead.
void write_run_values_to_records();
// An equation changed while a run is going or paused: the compact form writes its values back
// and is dropped, and the next step builds it again from the entities as they now stand.
void rebuild_run_plan_before_next_step();
