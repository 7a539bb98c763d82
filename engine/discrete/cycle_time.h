// Cycle-time mode: time-stamped items on batches, how they merge and split as batches merge and
// split, the batches that flows carry during a step, and the measurements and statistics of what
// passes a flow.
#pragma once

#include "store/model/batch.h"
#include "store/model/entity.h"
#include "toolbox/types.h"

// Items
// A fresh first item (all times sim_time, or sim_time - DT when entering a stock) of the batch's
// amount, count 1.
void stamp_items(Handle batch, bool entering_stock);
void merge_items(const queue_slot *from, queue_slot *into);
// The batch's items copied into both parts in proportion to the parts' amounts; part 1 may be the
// batch itself (changed in place).
void split_items(Handle batch, Handle part1, Handle part2);
void scale_items(double factor, queue_slot *batch);
// A batch that keeps `kept` of kept + gone: its positive item amounts scaled in place.
void keep_items_share(queue_slot *batch, double kept, double gone);
Batch_Item first_item(const queue_slot *batch, bool *found);

// Flows carrying batches
// The batch a source's outflow is serving (the cursor batch, or an arriving flow's head batch
// passing straight through); null when nothing remains.
Handle take_cursor_batch(entity_struct *source);
// Adds |amount| and the matching share of the batch's items to the target's tail batch.
void merge_into_tail(double amount, Handle batch, entity_struct *target);
// An empty batch at the flow's tail before it takes (cycle-time mode only), removed again when
// nothing was taken.
void begin_flow_batch(entity_struct *flow);
void end_flow_batch(entity_struct *flow);
// The intake of a batch-holding stock: the inflow's head batch moves in (amount given).
void move_arrival(entity_struct *stock, entity_struct *flow, double amount);
// A conveyor's or oven's intake: the inflow's head batch merges into the stock's tail.
void merge_arrival(entity_struct *stock, entity_struct *flow, double amount);
// A stock's head batch travels with its outflow: a new flow batch of `amount` with its items,
// stamped afresh when the stock carries the restamp flag.
void carry_head_batch(entity_struct *stock, entity_struct *flow, double amount);
// The container count is found again at the next run.
void forget_container_count();

// Measurements of the first item of a flow's head batch (0 outside cycle-time mode).
double elapsed_since_entry(SInt16 flow, bool by_amount);
double newest_age(SInt16 flow);
double oldest_age(SInt16 flow);
double front_weight(SInt16 flow);
struct Flow_Cycle_Stats;
Flow_Cycle_Stats *cycle_statistics_record(SInt16 flow); // null outside cycle-time mode
