#include "engine/kernel/run_plan.h"

void build_run_plan() {}
void discard_run_plan() {}
Run_Plan *current_run_plan() { return nullptr; }
bool plan_evaluate(Run_Plan *, SInt32) { return false; }
bool plan_record(Run_Plan *, SInt32, SInt32, SInt16) { return false; }
bool plan_euler_stocks(Run_Plan *) { return false; }
bool plan_copy_previous(Run_Plan *) { return false; }
