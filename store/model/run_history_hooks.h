// Hooks through which the store reaches the engine's stored runs, installed by the engine's
// start-up; each may be null.
#pragma once

#include "store/model/simulation_model.h"

struct entity_struct;

struct Run_History_Hooks {
    // Brings the handles of the record's stored runs up to date before the record is written.
    void (*fill_handles)(entity_struct *record) = nullptr;
    // The model goes: the store of its last run goes with it (its records are not read).
    void (*model_disposed)(Simulation_Handle model) = nullptr;
};
Run_History_Hooks &run_history_hooks();
