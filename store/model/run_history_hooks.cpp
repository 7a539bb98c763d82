// The store's hooks to the engine's stored runs.
#include "store/model/run_history_hooks.h"

Run_History_Hooks &run_history_hooks()
{
    static Run_History_Hooks hooks;
    return hooks;
}
