// What the discrete stocks share: the run's clock and step, link lists, conversion factors, the
// quiet evaluation of another entity's equation, and the batch chain operations that keep a
// stock's value equal to the sum of its batches. A batch that cannot be made, or a chain about to
// pass the most batches a count can hold, stops the run with a message: material is never
// dropped silently.
#pragma once

#include "store/model/batch.h"
#include "store/model/entity.h"
#include "toolbox/types.h"

#include <vector>

namespace discrete {

inline entity_struct *rec(SInt16 index)
{
    Entity_Handle h = entity_at(index);
    return h ? *h : nullptr;
}
SInt16 link_at(Handle links, SInt16 position); // -1 outside the list
inline SInt16 in_link(const entity_struct *e, SInt16 i) { return i < e->in_link_count ? link_at(e->in_links, i) : -1; }
inline SInt16 out_link(const entity_struct *e, SInt16 i) { return i < e->out_link_count ? link_at(e->out_links, i) : -1; }
SInt16 flow_source(SInt16 flow); // -1 for a cloud
SInt16 flow_sink(SInt16 flow);   // -1 for a cloud

double dt();
SInt32 steps_per_unit(); // at least 1
bool cycle_time_mode();
bool euler();
SInt32 phase();
// A discrete stock acts in phases 0 and 2, and in phase 1 under Euler or at the last substep.
bool acts_now();

// A flow's conversion factor: 1 without conversion, the constant, or the named entity's value.
double conversion_factor(const entity_struct *flow);

// What a discrete stock takes in from a flow in a step is the flow's rate at the start of the
// step, under every method: the stock acts once, and its own foresight (a queue's next arrival,
// an oven's closing, a conveyor's motion) reads that rate. Under Runge-Kutta the stages overwrite
// the previous values, so keep_arrival_rates keeps the step-start rate of each flow of the stock
// (at the step's preparation), and settle_arrival makes both ends of a flow move one amount: the
// flow's stage-averaged rate becomes the rate `taken`, and a plain stock the flow drains pays
// that instead of the average it paid in the stages.
void keep_arrival_rates(entity_struct *stock);
double arrival_rate(const entity_struct *flow);
void settle_arrival(SInt16 flow, double taken);

// Whether a conveyor or an oven stood halted in the last step: its outflow found it halted, so
// nothing arrived and nothing left. Neither kind converts, so the conversion field holds it.
inline SInt16 &stood_halted(entity_struct *e) { return e->conversion_mode; }

// The entity's equation evaluated now, its own value left as it was.
double equation_value(SInt16 entity);
// The numeric constants of the entity's compiled equation, in equation order.
std::vector<double> list_constants(const entity_struct *e);
// The items of the entity's value list: every token counts one, so a conveyor's lone reference
// to another variable is one item, whose value comes from evaluating the equation.
long count_list_constants(const entity_struct *e);

// Queues, conveyors and (cycle-time mode) stocks: the value is the sum of the batches.
bool keeps_batch_value(const entity_struct *e);

// Failures that stop the run (the alert is shown, run control is asked to stop).
void report_batch_failure();
void report_batch_limit();

// Chain operations.
Handle new_batch(double amount); // null after the failure report
// Links the batch at the tail (or before `before`) with |amount|; false when it was not linked
// (before not in the chain, or the chain is full); the caller still owns the batch then.
bool append_batch(double amount, Handle batch, Handle before, entity_struct *e);
Handle new_batch_appended(double amount, entity_struct *e); // null when none was linked
// Removes the batch (value accounting outside phase 2); false when it is not in the chain.
bool unlink_batch(Handle batch, entity_struct *e);
void dispose_batch(Handle batch);
void move_queue_cursor(entity_struct *e, bool restart);
double next_arrival(entity_struct *e);

} // namespace discrete
