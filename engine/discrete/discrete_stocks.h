// Discrete stocks (queues 'q', conveyors 'l', ovens 'z') and the flows that serve them, as the
// simulation step reaches them: evaluate_entity hands each discrete kind to one routine here, and
// the step calls the per-step preparation and the end-of-step release of passed batches.
// Cycle-time mode (run flag bit 2) follows time-stamped items on the batches.
#pragma once

#include "toolbox/types.h"

// Per-step preparation of a conveyor (transit time, inflow budget) or an oven (cook time); under
// Runge-Kutta every discrete stock also keeps the step-start rates of its flows.
void discrete_step_start(SInt16 entity);

// Stock work for the current phase.
void run_queue(SInt16 entity);    // also a stock 's' in cycle-time mode
void run_conveyor(SInt16 entity);
void run_oven(SInt16 entity);

// Flows of discrete stocks.
void queue_outflow(SInt16 flow);    // 'o'
void take_batches(SInt16 flow);     // 'u', and in cycle-time mode 'f', 'x', 'b' out of a stock
void conveyor_outflow(SInt16 flow); // 'm'
void conveyor_leak(SInt16 flow);    // 'k'
void oven_outflow(SInt16 flow);     // 'y'

// Sink-side limits: the cut rate (value before minus value after) of a flow into a conveyor; the
// inflow rule of an 'x' flow into an oven.
double limit_into_conveyor(SInt16 flow);
void limit_into_oven(SInt16 flow);

// Batch chains. empty_batch_chain forgets the chain without freeing it (a run start);
// discard_batches unlinks and frees every batch.
void empty_batch_chain(SInt16 entity);
void discard_batches(SInt16 entity);

// Cycle-time mode: a container flow 'r' gathers its batches; a flow fills its statistics record
// after its evaluation (in the final pass it drops its batches instead); at the end of a step
// flows without a sink (or into a collecting container) drop what passed.
void gather_container_batches(SInt16 flow);
void update_flow_cycle_statistics(SInt16 flow);
void release_passed_batches();

// The steps per unit of simulated time of the conveyors' and ovens' step counters, from the
// current Run_Specs.
void set_step_period();
// A conveyor (its main outflow) or an oven (its first outflow) halted by its halt entity.
bool is_halted(SInt16 entity);

// A batch could not be made, or a chain was about to pass 32767 batches: the alert was shown and
// run control was asked to stop (evaluator_services().stop_run). Cleared when a run starts.
bool discrete_run_failed();
void clear_discrete_failure();

// The batch and statistics entries of the built-in services.
void install_discrete_services();
