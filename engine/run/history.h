// Stored runs of an entity: one array of doubles per run (one element per time point) in the
// slots of its run_histories, how a run gets its slot when it starts, how each time point is
// stored, and which runs are freed. Graph curves, table columns and movie attachments refer to
// stored runs by (entity, slot); those referrers live above the engine and reach this module
// through the hooks below, which keep their slot numbers consistent when a slot is freed.
#pragma once

#include "store/model/entity.h"
#include "store/model/numbers.h"
#include "toolbox/types.h"

// Referrers of stored runs (graphs, tables, movies). Each hook may be null.
struct Run_Referrer_Hooks {
    void (*mark_kept_runs)();         // set `mark` 1 on every slot a multi-run page keeps
    void (*clear_dropped_runs)();     // set run -1 on references to unmarked or free slots
    void (*mark_shown_runs)();        // set `mark` 1 on every slot any page or movie shows
    void (*assign_shown_runs)();      // give the shown variables their slot (new_run_slot)
    void (*slot_freed)(SInt16 entity, SInt16 slot); // lower references above `slot` by one
};
void set_run_referrer_hooks(const Run_Referrer_Hooks &hooks);

// Slots
// Points per run: trunc((stop - start) / dt + 1.5); 0 without a current Run_Specs.
SInt16 run_point_capacity();
// The entity's slot for the current run, made on first call of the run (later calls share it).
// -1 for an invalid entity or when no slot can be made.
SInt16 new_run_slot(SInt16 entity);
// Frees slot s of the entity (higher slots move down, referrers and the entity's own
// history_index follow, so a paused run keeps storing into its own array).
void free_run_slot(SInt16 entity, SInt16 slot);
bool run_slot_used(SInt16 entity, SInt16 slot);
void set_run_slot_mark(SInt16 entity, SInt16 slot, SInt16 mark);
// Element `point` of the slot's values (or of its Runge-Kutta copy); undefined when absent.
double stored_run_value(SInt16 entity, SInt16 slot, SInt32 point, bool rk_copy);

// The start of a run: free what no multi-run page keeps, then give slots to what is shown and,
// with Run_Specs flag bit 7, to every variable.
void prepare_run_histories();
void collect_run_histories();
void assign_run_slots();
// Frees every slot that nothing shows any more.
void prune_run_histories();

// Storing: mode 0 initial values, steps and final pass; 1 the point a pause leaves pending under
// Runge-Kutta; 2 that point completed.
void store_run_value(SInt16 entity, SInt16 mode);
// Where an entity stores its current run: its run array and Runge-Kutta copy, or nulls when it
// stores nothing. The addresses hold while run_history_generation stays the same.
struct Run_Store_Target {
    entity_struct *entity = nullptr;
    double *values = nullptr;
    double *rk_values = nullptr;
    bool flow = false; // a flow kind: stores its averaged rate under Runge-Kutta
    SInt32 next_point = 0; // where the next store goes, as last seen (a hint for prefetching)
};
Run_Store_Target run_store_target(SInt16 entity);
// Changes whenever a slot is made or freed; a cached target is stale once it differs.
UInt32 run_history_generation();
// The work of store_run_value on a target, for the current method and run phase.
inline void store_run_value_at(const Run_Store_Target &t, SInt16 mode, bool runge_kutta, bool final_pass, bool initialising)
{
    entity_struct *x = t.entity;
    if (!x || !t.values || (final_pass && !runge_kutta) || x->stored_point_count >= x->history_capacity)
        return;
    const SInt16 n = x->stored_point_count;
    const bool flow = t.flow;
    if (!runge_kutta || mode == 0 || (mode == 2 && !flow) || (mode == 1 && flow)) {
        t.values[n] = (runge_kutta && !initialising && flow) ? x->stock_params[kParamRkRate] : x->value;
        ++x->stored_point_count;
    }
    if (t.rk_values && (mode == 0 || mode == 1))
        t.rk_values[n] = !runge_kutta ? undefined_value() : !initialising ? x->stock_params[kParamRkRate] : x->value;
}

// Batched storing, for runs whose steps follow one another with nothing reading the run arrays in
// between (headless and whole runs): the compact form then keeps the latest points of each entity
// in a block of its own and writes them to the run arrays a block at a time, so that a step does
// not touch one page per stored entity. stored_point_count stays current throughout; the arrays
// catch up at flush_run_histories, which the calls of this module make first, and when batching
// is turned off, the run order is finished or the plan is rebuilt. Off by default: every point
// then goes straight into its array. Anything that reads the arrays' handles directly, or edits
// entities, calls flush_run_histories first while batching is on.
void set_run_history_batching(bool on);
bool run_history_batching();
void flush_run_histories();
// Who holds points not yet in the arrays (the compact form); null for none.
void set_run_history_flusher(void (*flush)());

// Queries
SInt32 entity_run_count(SInt16 entity, SInt16 slot, bool paused_extra);
bool inputs_all_flows(SInt16 entity);
