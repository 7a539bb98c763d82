// Batches: what a discrete stock (queue, conveyor, oven) holds, and in cycle-time mode what every
// stock and flow holds. An entity's batches form a chain from its first (oldest) batch to its last
// (newest): `queue` is the head, `queue_slot_a` the tail, `queue_slot_b` the cursor its outflows
// are serving and `status_bits` the count. Each batch lives in its own handle. In cycle-time mode
// a batch carries items, time stamps of when its material entered, in a LIST that exists only
// during a run.
//
// This module keeps the chain's links and count; the engine's discrete stocks keep the entity's
// value equal to the sum of its batches.
#pragma once

#include "store/containers/list.h"
#include "store/model/entity.h"
#include "toolbox/types.h"

// One time stamp of a batch, the payload of its items LIST (run-only, never saved).
struct Batch_Item {
    double mean_entry_by_count;  // entry time averaged over the stamps merged in
    double mean_entry_by_amount; // entry time averaged by amount
    double earliest_entry;       // oldest entry among the merged stamps
    double latest_entry;         // newest entry among the merged stamps
    double amount;               // amount the item describes
    SInt32 count;                // number of stamps merged into the item
};

// The batch record ("queue_slot" in a model file; 40 bytes in its stream form).
struct queue_slot {
    Handle next;         // next batch towards the tail, null at the tail
    double amount;       // what the batch holds now
    double entry_amount; // what it held when it was made
    double transit_time; // a conveyor's batch: the transit time it was given on entry; else 0
    double leaked;       // a conveyor's batch: what the leak took from it in this step; else 0
    LIST *items;         // cycle-time items, null otherwise; never saved (null after reading)
};

// Most batches one chain may hold (the count is a signed 16-bit number).
constexpr SInt16 kMaxBatchCount = 32767;

inline queue_slot *batch_record(Handle batch) { return reinterpret_cast<queue_slot *>(*batch); }

// A new batch of `amount` (amount and entry amount), everything else zero; null when memory fails.
Handle make_batch(double amount);
// Frees the batch's items and the batch.
void free_batch(Handle batch);
// A new items LIST with room for `slots` items; null when memory fails.
LIST *new_batch_items(SInt32 slots);
void free_batch_items(queue_slot *batch);

// Chain links of an entity (no value accounting). Linking before a batch that is not in the
// chain links nothing and answers false; linking at the tail (before null) never fails.
bool link_batch(entity_struct *entity, Handle batch, Handle before);
// Removes the batch from the chain, fixing head, tail and cursor; false when the chain is empty
// or the batch is not in it.
bool unlink_batch_from_chain(entity_struct *entity, Handle batch);
// The chain forgotten without freeing (count 0, head, tail and cursor null).
void forget_batch_chain(entity_struct *entity);
// Unlinks and frees every batch.
void free_batch_chain(entity_struct *entity);
// The batch at `position` (0 the head), null past the tail.
Handle batch_at(const entity_struct *entity, SInt32 position);
// True when the batch is in the entity's chain.
bool chain_holds(const entity_struct *entity, Handle batch);
