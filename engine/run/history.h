// Stored runs of an entity, in the slots of its run_histories, and the store the current run
// keeps them in. Graph curves, table columns and movie attachments refer to stored runs by
// (entity, slot); those referrers live above the engine and reach this module through the hooks
// below, which keep their slot numbers consistent when a slot is freed.
//
// Where the values live. The slots a run gets when it starts share one store per run, allocated
// once at its full size: one row per stored time point, a column per entity, in the order of the
// run (and the Runge-Kutta copies of the converters in rows of their own), so that recording a
// step copies contiguous spans. An entity that every plan of the run holds at one value (see
// entity_kept_constant) has no column in the rows: its run is that value at every stored point,
// kept once, until a different value is stored for it; from then on it has values of its own
// (the points before holding the one value). A point of a run holds a value once it was stored:
// below the entity's stored-point count; from there on readers read undefined, as from a full
// history, and the store writes nothing ahead (see Run_Store). Readers see no difference. Such a
// slot's run_handle holds handles that stay empty until something needs the values as an array
// of their own: saving writes them
// (fill_run_history_handles), run_slot_handle makes them for a caller that asks, and the next run
// of the model moves the runs it keeps out of the store into them. A slot made later in a run,
// and every run read from a document, has its own arrays from the start.
//
// Graphs, tables, the hover graph, exports and links read stored runs only through
// stored_run_value, copy_run_values and entity_run_count, during a run and after it, never
// through the handles, which may lag behind the store.
#pragma once

#include "store/model/entity.h"
#include "store/model/numbers.h"
#include "store/model/simulation_model.h"
#include "toolbox/types.h"

// Referrers of stored runs (graphs, tables, movies). Each hook may be null.
struct Run_Referrer_Hooks {
    void (*mark_kept_runs)();         // set `mark` 1 on every slot a multi-run page keeps
    void (*clear_dropped_runs)();     // set run -1 on references to unmarked or free slots
    void (*mark_shown_runs)();        // set `mark` 1 on every slot any page or movie shows
    void (*assign_shown_runs)();      // give the shown variables their slot (new_run_slot)
    // Lower references above `slot` by one. Called while the entity's run_histories still names
    // its array; when the last slot went (history_count 0) the array is freed after the call.
    void (*slot_freed)(SInt16 entity, SInt16 slot);
    void (*take_private_copies)();    // locked pages copy the values of the runs they show
    void (*add_run_curves)();         // multi-run pages get room for the new run
};
void set_run_referrer_hooks(const Run_Referrer_Hooks &hooks);
const Run_Referrer_Hooks &run_referrer_hooks();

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
// Copies `count` elements from `first` on into out (undefined where absent); answers how many
// of them lie within the slot's run (its points 0 .. capacity - 1).
SInt32 copy_run_values(SInt16 entity, SInt16 slot, SInt32 first, SInt32 count, bool rk_copy, double *out);
// Where the slot's values (or Runge-Kutta copy) lie: point n at values[n * stride] for n below
// *points; a run's store or the slot's own array. Null when absent. For a reader that follows a
// run point by point: the address holds while run_history_generation stays the same.
const double *run_values_address(SInt16 entity, SInt16 slot, bool rk_copy, SInt32 *stride, SInt32 *points);
// The slot's values (or Runge-Kutta copy) as a handle of their own, brought up to date from the
// store; null when absent. The handle belongs to the run history.
Handle run_slot_handle(SInt16 entity, SInt16 slot, bool rk_copy);
// Brings the handles of the record's stored runs up to date (before the record is written).
void fill_run_history_handles(entity_struct *record);
// After a document was written: the handles fill_run_history_handles filled for it are emptied
// again where their slot still lives in a store, so a save does not leave the run held twice.
void release_written_run_handles();
// The model goes: its store with it (its records are not read).
void release_run_store(Simulation_Handle model);
// Bytes the stored runs of the current model take: its store and every array of its own.
double run_history_bytes();

// The start of a run: locked pages take private copies, then free what no multi-run page keeps,
// let multi-run pages add room for the new run, then give slots to what is shown and,
// with Run_Specs flag bit 7, to every variable, in a store made for the run. False when the store
// cannot be allocated: the run's slots are freed again and the run must not start.
bool prepare_run_histories();
void collect_run_histories();
bool assign_run_slots();
// Frees every slot that nothing shows any more.
void prune_run_histories();
// Engine_Services.prune_run_histories (the start-up installs it).
void install_run_history_services();

// Storing: mode 0 initial values, steps and final pass; 1 the point a pause leaves pending under
// Runge-Kutta; 2 that point completed.
void store_run_value(SInt16 entity, SInt16 mode);
// Where an entity stores its current run: its run array and Runge-Kutta copy, or nulls when it
// stores nothing. The addresses hold while run_history_generation stays the same.
// Point n of a target lies at values[n * stride] (rk_values[n * rk_stride]); a target in a run's
// store names it.
struct Run_Store;
struct Run_Store_Target {
    entity_struct *entity = nullptr;
    double *values = nullptr;
    double *rk_values = nullptr;
    SInt32 stride = 1, rk_stride = 1;
    Run_Store *store = nullptr;
    SInt32 column = -1, rk_column = -1; // in the store's rows; column -1: not in the rows
    SInt32 index = -1;                  // the store's own number for it
    // Kept as one value: its main values are this value at every stored point (values is then
    // null; storing the same value only counts the point).
    const double *constant = nullptr;
    bool flow = false; // a flow kind: stores its averaged rate under Runge-Kutta
    bool stores() const { return values || constant; }
};
Run_Store_Target run_store_target(SInt16 entity);
// A target kept as one value gets values of its own, its stored points [0, points) holding the
// value and the rest undefined; the store's generation moves. Their address (stride 1), null
// without memory.
double *run_store_own_values(const Run_Store_Target &t, SInt16 points);
// Changes whenever a slot is made or freed, whenever what shows stored runs is looked over again
// (prune_run_histories, which follows every change of the pages) and whenever the keeper of the
// run's values is set; a cached target or address is stale once it differs.
UInt32 run_history_generation();
// The row of the store's values (rk: Runge-Kutta copies) where point `point` lies; each target's
// column adds to it.
double *run_store_values_row(Run_Store *store, SInt32 point, bool rk);
// Before point `point` of a store's target is written: the store's cells that are read apart from
// the frontier (Runge-Kutta rows, followed columns) hold undefined up to the row after it wherever
// nothing was stored (a reader may look one point past a count).
void ready_run_store_rows(Run_Store *store, SInt32 point);
// The work of store_run_value on a target, for the current method and run phase.
inline void store_run_value_at(const Run_Store_Target &t, SInt16 mode, bool runge_kutta, bool final_pass, bool initialising)
{
    entity_struct *x = t.entity;
    if (!x || !t.stores() || (final_pass && !runge_kutta) || x->stored_point_count >= x->history_capacity)
        return;
    const SInt16 n = x->stored_point_count;
    const bool flow = t.flow;
    if (t.store)
        ready_run_store_rows(t.store, n);
    if (!runge_kutta || mode == 0 || (mode == 2 && !flow) || (mode == 1 && flow)) {
        const double v = (runge_kutta && !initialising && flow) ? x->stock_params[kParamRkRate] : x->value;
        if (!t.constant) {
            t.values[SInt32(n) * t.stride] = v;
        } else if (!same_bits(v, *t.constant)) {
            double *own = run_store_own_values(t, n); // no longer one value: values of its own
            if (!own)
                return;
            own[n] = v;
        }
        ++x->stored_point_count;
    }
    if (t.rk_values && (mode == 0 || mode == 1))
        t.rk_values[SInt32(n) * t.rk_stride] =
            !runge_kutta ? undefined_value() : !initialising ? x->stock_params[kParamRkRate] : x->value;
}

// The compact form of a run may keep the run's values and stored-point counts in arrays of its
// own; this writes them into the entity records. Every call of this module that reads the
// records calls it first, and so must anything that reads or edits the records while a run goes.
void flush_run_histories();
// Who keeps values the records lack (the compact form): flush writes them into the records;
// point_count_address answers where it keeps the stored-point count of an entity's current run
// (null: the record's count holds). Each entry may be null. Setting it moves the generation.
struct Run_Value_Keeper {
    void (*flush)();
    const SInt16 *(*point_count_address)(SInt16 entity);
};
void set_run_value_keeper(const Run_Value_Keeper &keeper);
// Where the stored-point count of the entity's current run lies now: the keeper's, else the
// record's; null for an invalid entity. For a reader that follows a run point by point: the
// address holds while run_history_generation stays the same.
const SInt16 *run_point_count_address(SInt16 entity);

// Queries
SInt32 entity_run_count(SInt16 entity, SInt16 slot, bool paused_extra);
bool inputs_all_flows(SInt16 entity);
