// What the built-in functions ask of modules outside the evaluator: the sound signal, the
// sensitivity run count, and the batches and cycle-time statistics of the discrete stocks. Each
// module fills its entries when it starts; an entry left null answers the neutral value (no
// sound, no sensitivity run, no batch, no statistics record).
#pragma once

#include "toolbox/types.h"

// The cycle-time statistics record of a flow, as the batch-age functions read it.
struct Flow_Cycle_Stats {
    double elapsed;           // current elapsed time since entry
    double stage_elapsed;     // current elapsed time since the last stage
    double first_age;         // current first-timestamp age
    double second_age;        // current second-timestamp age
    double weight;            // current weight
    double sum_elapsed;
    double sum_sq_elapsed;
    double sum_stage;         // weighted sum of stage times
    double sum_sq_stage;      // weighted sum of squared stage times
    double min_first_age;
    double max_second_age;
    double sum_weights;
    double samples;           // sample count
};

// Which direct value of the front batch of a flow (used when the flow has no record).
enum : int {
    kFrontElapsed = 0,
    kFrontStageElapsed = 1,
    kFrontFirstAge = 2,
    kFrontSecondAge = 3,
    kFrontWeight = 4,
};

struct Builtin_Services {
    void (*beep)();                          // a short system beep
    void (*play_sound)(short number);        // the numbered sound; nothing when there is none
    // next_run of the current Script's sensitivity set-up while sensitivity runs are on, else 0.
    SInt32 (*sensitivity_next_run)();
    // The amount of the batch at `position` (0 the front) of a discrete stock's chain; false
    // when the chain ends before it.
    bool (*batch_amount_at)(SInt16 stock, SInt32 position, double *amount);
    // The flow's statistics record, null when it has none.
    const Flow_Cycle_Stats *(*flow_cycle_stats)(SInt16 flow);
    double (*front_batch_value)(SInt16 flow, int which); // kFront...; 0 without batches
};

Builtin_Services &builtin_services();
void reset_builtin_services();
