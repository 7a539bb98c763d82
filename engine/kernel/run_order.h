// The computation order of a run: a depth-first dependency sort of the current Simulation_Model's
// entities that places each entity after the entities its equation reads and after the extra
// predecessors that discrete and non-negative stocks need, then a partition into three blocks
// (stocks, discrete stocks, everything else) that the stepper walks. A true algebraic loop
// (variables that read each other without a stock between) refuses the run and names a variable
// on it. Also the per-run scratch records and the final pass that ends a run.
#pragma once

#include "toolbox/types.h"

struct Sector_Specs;

// eval_state run flags, cleared by every sort.
enum : SInt16 {
    kRunFlagServiceLoop = 0x0001,  // outflow service order meets a loop through its own inflows
    kRunFlagBorder = 0x0002,       // outside a partial run but connected to it
    kRunFlagSinkOutside = 0x0004,
    kRunFlagSourceOutside = 0x0008,
    kRunFlagFrozen = 0x0010,       // keeps its substitute value
};

// range_work during a sort.
enum : SInt16 {
    kOrderUnvisited = 0, kOrderInputs = 1, kOrderInputsDone = 2, kOrderPlacing = 3, kOrderPlaced = 4,
    kOrderFinalDone = -2, // the final pass has evaluated the entity
};

struct Run_Order_State {
    Handle dependency_order = nullptr; // SInt16 entity indices, placed_count entries
    Handle run_order = nullptr;        // SInt16 entity indices, order_length entries
    SInt32 stock_end = 0;              // stocks at 0 .. stock_end - 1
    SInt32 discrete_end = 0;           // discrete block stock_end .. discrete_end - 1
    SInt32 compute_end = 0;            // computed inside every step up to here; >= discrete_end
    SInt32 order_length = 0;
    bool order_built = false;
    bool cycle_found = false;
    SInt32 placed_count = 0;
    SInt16 loop_entity = -1;           // a variable on the algebraic loop the last sort met
    UInt32 generation = 0;             // changes with every order made
};
Run_Order_State &run_order_state();
// Entry `position` of an order handle; -1 outside it.
SInt16 order_entry(Handle order, SInt32 position);

// Building and listing the order
// Builds both orders for the current model (with the current Script's Sector_Specs); true on
// success or when already built; false after an alert (no memory, or an algebraic loop, whose
// variable is then in loop_entity). With `allocate` it also makes the per-run scratch records.
bool build_run_order(bool allocate);
// Sorts the order of the run in progress again, after the set of sectors a sector run covers
// changed: entities that leave the run stop changing from the next step, those that join start
// then; scratch records follow, and the compact plan is rebuilt before the next step. False, with
// the old order kept, when no run is in progress or the new sort fails.
bool resort_running_order();
// The partitioned order without Sector_Specs (a new handle the caller disposes), null on failure;
// the dependency order goes to *dependency (caller's) when given.
Handle sorted_run_order(Handle *dependency);
Handle sort_by_dependencies(Handle *dependency, Sector_Specs **specs);
void place_in_run_order(SInt16 entity, Handle order);
void partition_run_order(Handle dependency, Handle output, Sector_Specs **specs);
// Partial runs. A sector run (the Sector_Specs run flag is on) computes only the sectors of its
// set; a story run (storytelling on the model layer) only what the story shows. Entities outside
// the run that border it get run flags (kRunFlag...), and during a story the entities left out
// keep a substitute value (frozen).
// True when the entity takes part in the run (arrayed entities and 'S' containers never do); sets
// its run flags, its substitute value and its object's in-run mark.
bool entity_in_run(SInt16 entity, Sector_Specs **specs);
// Whether an entity (or a model-layer object) lies in the run's selection: shown in a story, in a
// sector of the set in a sector run; true without a partial run.
bool in_run_selection(SInt16 index, bool is_object, Sector_Specs **specs);
// The source (end 0) or sink (end 1) of a flow, or the cloud at that end, in the selection.
bool flow_end_in_selection(SInt16 flow, SInt16 end, Sector_Specs **specs);
// Story runs: whether a flow's inputs reach it through what the story shows.
bool inputs_in_selection(SInt16 entity);
// True while the run in progress is a partial run (from build_run_order to finish_run_pass).
bool partial_run_active();
void order_links_by_run(SInt32 position, Handle order, SInt16 link_count, Handle *links, bool out_links);
bool is_inflow_of(SInt16 flow, SInt16 stock);
bool is_outflow_of(SInt16 flow, SInt16 stock);
bool flow_keeps_cycle_statistics(SInt16 entity);

// Ending a run: the final pass evaluates every entity once more, stores it, frees the scratch
// records and both orders, and clears order_built.
void finish_run_pass();

// The evaluation the final pass calls; the stepper installs it (null: the final pass stores the
// values as they stand).
using Entity_Evaluator = void (*)(SInt16 entity, bool preliminary);
void set_entity_evaluator(Entity_Evaluator evaluate);
Entity_Evaluator entity_evaluator();

