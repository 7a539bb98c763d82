#include "engine/discrete/discrete_stocks.h"

#include "engine/kernel/evaluate.h"

// Until batches exist, discrete stocks and their flows compute their equations like plain ones.
void discrete_step_start(SInt16) {}
void run_queue(SInt16 entity) { evaluate_equation(entity); }
void run_conveyor(SInt16 entity) { evaluate_equation(entity); }
void run_oven(SInt16 entity) { evaluate_equation(entity); }
void queue_outflow(SInt16 flow) { evaluate_equation(flow); }
void take_batches(SInt16) {}
void conveyor_outflow(SInt16 flow) { evaluate_equation(flow); }
void conveyor_leak(SInt16 flow) { evaluate_equation(flow); }
void oven_outflow(SInt16 flow) { evaluate_equation(flow); }
double limit_into_conveyor(SInt16) { return 0; }
void limit_into_oven(SInt16) {}
void empty_batch_chain(SInt16) {}
void discard_batches(SInt16) {}
void gather_container_batches(SInt16) {}
void update_flow_cycle_statistics(SInt16) {}
void release_passed_batches() {}
void set_step_period() {}
bool is_halted(SInt16) { return false; }
