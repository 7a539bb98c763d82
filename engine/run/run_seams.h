// The seams between run control, the deletion cascade and the equation compiler that the program
// fills at start-up: the cascade asks the run state (a variable cannot be deleted while a run goes
// or is paused) and lets a deleted variable go from the sensitivity set-up; the compiler asks
// whether the run is paused and reads the flow chains and conveyor outflows of the store.
#pragma once

// Fills Deletion_Services.run_state and detach_entity_links, and the compiler's run_paused,
// in_flow_chain and primary_outflow_varies.
void install_run_seams();
