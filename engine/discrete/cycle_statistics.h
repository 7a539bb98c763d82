// The cycle-time statistics record of a flow: kept in a flow's run_work under Euler in cycle-time
// mode when an equation asks about the flow, filled after each evaluation of the flow, read by the
// batch-age built-in functions. Fields carry the names the built-ins use; the measurements that
// fill them are those of the front batch's first item:
//   elapsed        elapsed time by count  (sim_time - mean entry time by count)
//   stage_elapsed  elapsed time by amount (sim_time - mean entry time by amount)
//   first_age      newest age             (sim_time - latest entry time)
//   second_age     oldest age             (sim_time - earliest entry time)
//   weight         the item's amount
// so the sums by count go with `elapsed`, the weighted sums with `stage_elapsed`, the minimum
// with the newest age and the maximum with the oldest age.
#pragma once

#include "toolbox/types.h"

struct Flow_Cycle_Stats {
    double elapsed;           // current elapsed time since entry (by count)
    double stage_elapsed;     // current elapsed time since the last stage (by amount)
    double first_age;         // current first-timestamp age (newest)
    double second_age;        // current second-timestamp age (oldest)
    double weight;            // current weight
    double sum_elapsed;       // sum of elapsed times by count
    double sum_sq_elapsed;    // sum of their squares
    double sum_stage;         // weighted sum of elapsed times by amount
    double sum_sq_stage;      // weighted sum of their squares
    double min_first_age;     // least newest age; +infinity before the first sample
    double max_second_age;    // greatest oldest age; -infinity before the first sample
    double sum_weights;
    double samples;           // sample count
};

// A new record with its initial values in a handle; null when memory fails.
Handle new_cycle_statistics_record();
// One evaluation's measurements entered into the record (sums only when the weight is not 0).
void add_cycle_sample(Flow_Cycle_Stats *record, double elapsed, double stage_elapsed, double newest,
                      double oldest, double weight);
