// What the built-in functions ask of modules outside the evaluator: the sound signal, the
// sensitivity run count, and the batches and cycle-time statistics of the discrete stocks. Each
// module fills its entries when it starts; an entry left null answers the neutral value (no
// sound, no sensitivity run, no batch, no statistics record).
#pragma once

#include "engine/discrete/cycle_statistics.h"
#include "toolbox/types.h"

// Which direct value of the front batch of a flow (used when the flow has no record); the same
// measurements as the record's current fields.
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
