// Conveyor operations the ovens and the step counters share.
#pragma once

#include "store/model/entity.h"
#include "toolbox/types.h"

void start_conveyor_step(SInt16 conveyor);
void reset_step_counter(SInt16 entity);
bool step_counter_tick(SInt16 entity); // true once per time unit
double leak_zone_fraction(SInt16 leak);
// Integer leakage with DT < 1: the start of the window of `length` batches that holds the batch
// and the batch's position in it; null when it lies in no window.
Handle leak_window(Handle batch, entity_struct *conveyor, SInt32 length, SInt32 *position);
void merge_batch(Handle batch, Handle target);
void split_off(double amount, Handle batch);
