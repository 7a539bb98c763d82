// Simulation models, the entity table, the simulation stack and the run specs.
#include "store/model/simulation_model.h"

#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/model_stack.h"
#include "store/model/run_history_hooks.h"
#include "store/model/services.h"
#include "store/model/slot_table.h"
#include "toolbox/memory.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The current model is held as three cached values: its handle, a raw pointer to its run specs and
// its entity table. make_current sets them together. g_specs may also point at the startup specs
// while g_model is null, so a set g_specs does not prove that a model is current.
Simulation_Handle g_model = nullptr;
Run_Specs *g_specs = nullptr;
Handle g_table = nullptr;
Model_Stack g_stack;
Run_Specs_Handle g_startup = nullptr;

// With at most 32767 slots the highest index is 32766, and the slot count itself, which the calls
// below answer as "end" or "failed", still fits an SInt16.
constexpr SInt32 kMaxEntitySlots = 32767; // entity indices are 16-bit
constexpr double kFallbackStart = 0, kFallbackStop = 12, kFallbackDt = 0.25;

// Null both for a null model and for one without specs, so callers need only one test before they
// read counts or flags.
Run_Specs *specs_of(Simulation_Handle model) { return model && (*model)->run_specs ? *(*model)->run_specs : nullptr; }

Entity_Handle *slots(Handle table) { return reinterpret_cast<Entity_Handle *>(*table); }


// The one place that changes the current model. Specs, table and name index have to follow the
// handle, or the accessors of the current model would read another model's data.
void make_current(Simulation_Handle model)
{
    g_model = model;
    if (model) {
        g_specs = specs_of(model);
        g_table = (*model)->entities;
        svc_set_current_entity_index((*model)->name_index);
    } else {
        g_specs = nullptr;
        g_table = nullptr;
        svc_set_current_entity_index(nullptr);
    }
}

// Adds one slot at the end of the table (null); false when the table cannot grow.
bool grow_table(Simulation_Handle model)
{
    // The grown table may come back as a different handle, so it is stored in the model and, when
    // this model is current, in g_table too. On failure the model is left as it was.
    Handle table = grow_slot_table((*model)->entities, specs_of(model)->entity_slot_count, kMaxEntitySlots);
    if (!table)
        return false;
    (*model)->entities = table;
    if (g_model == model)
        g_table = table;
    ++specs_of(model)->entity_slot_count;
    return true;
}

// The slot must be empty beforehand: the count goes up for each entity stored, and nothing is
// taken off for one that was there. A null entity leaves the slot free and the count unchanged.
void store_entity(Simulation_Handle model, Entity_Handle entity, SInt16 index)
{
    slots((*model)->entities)[index] = entity;
    if (entity) {
        (*entity)->model = model;
        (*entity)->index = index;
        specs_of(model)->entity_count += 1;
    }
}

// Copies at most kTimeLabelSize - 1 characters and zeroes the rest, so the label is terminated and
// no tail of a longer earlier label stays behind.
void copy_label(char *dst, const char *src)
{
    size_t n = strnlen(src, kTimeLabelSize - 1);
    std::memcpy(dst, src, n);
    std::memset(dst + n, 0, kTimeLabelSize - n);
}

} // namespace

Run_Defaults::Run_Defaults() : pause_interval(std::numeric_limits<double>::infinity()) {}

Run_Defaults &run_defaults()
{
    // One shared record, built at the first call. new_run_specs copies from it, so a later change
    // reaches only specs made afterwards.
    static Run_Defaults defaults;
    return defaults;
}

// --- Validity of run times ---

bool run_dt_ok(double dt) { return std::isfinite(dt) && dt > 0; }

// A stop equal to the start is accepted; NaN and infinities are refused. dt is not compared with
// the span, so 0, 1 and dt 5 pass.
bool run_times_ok(double start_time, double stop_time, double dt)
{
    return std::isfinite(start_time) && std::isfinite(stop_time) && stop_time >= start_time && run_dt_ok(dt);
}

bool run_specs_ok(const Run_Specs *specs)
{
    return specs && run_times_ok(specs->start_time, specs->stop_time, specs->dt);
}

SInt32 steps_for_dt(double dt)
{
    if (!run_dt_ok(dt))
        return 0;
    // Adding a half before the cut rounds to the nearest whole number: 0.25 gives 4.5 and so 4,
    // 0.3 gives 3.83 and so 3. A dt above 2 gives 0.
    double steps = 1.0 / dt + 0.5;
    // A tiny dt can make the quotient huge or infinite, and converting that to an integer would be
    // undefined, so it is capped first.
    if (!(steps < double(INT_MAX)))
        return INT_MAX;
    return SInt32(steps);
}

// --- Creating and freeing ---

Run_Specs_Handle new_run_specs()
{
    // The cleared block matters: the flags, the entity counts and the bytes after the time label
    // all start at zero, and the code below sets only what differs.
    auto h = reinterpret_cast<Run_Specs_Handle>(NewHandleClear(sizeof(Run_Specs)));
    if (!h)
        return nullptr;
    const Run_Defaults &d = run_defaults();
    Run_Specs *r = *h;
    // The three times are taken or replaced as a set: a good start and stop with a bad dt still
    // give 0, 12 and 0.25, never a mixture.
    if (run_times_ok(d.start_time, d.stop_time, d.dt)) {
        r->start_time = d.start_time;
        r->stop_time = d.stop_time;
        r->dt = d.dt;
    } else {
        r->start_time = kFallbackStart;
        r->stop_time = kFallbackStop;
        r->dt = kFallbackDt;
    }
    r->pause_interval = d.pause_interval;
    r->steps_per_unit = steps_for_dt(r->dt);
    if (d.report_options & 0x800)
        r->run_flags |= kRunCheckUnits;
    if (d.dt_as_fraction)
        r->run_flags |= kRunDtAsFraction;
    r->time_base = d.time_base;
    if (d.time_label[0]) {
        copy_label(r->time_label, d.time_label);
    } else {
        Str255 label;
        store_string(label, 1006, 17);
        // The resource text is a counted string with its length in byte 0. No terminator is
        // written, because n stops one short of the field and the rest is already zero.
        size_t n = label[0] < kTimeLabelSize - 1 ? label[0] : kTimeLabelSize - 1;
        std::memcpy(r->time_label, label + 1, n);
    }
    r->integration_method = UInt8(d.integration_method);
    r->cant_go_neg_default = d.cant_go_neg;
    r->biflow_default = d.biflow;
    return h;
}

Simulation_Handle new_simulation_model()
{
    auto model = reinterpret_cast<Simulation_Handle>(NewHandleClear(sizeof(Simulation_Model)));
    if (!model)
        return nullptr;
    // A model is handed out only with its specs, since specs_of and the entity calls depend on
    // them; if they cannot be made, the bare model is freed again. The entity table stays null
    // until the first slot is added.
    Run_Specs_Handle specs = new_run_specs();
    if (!specs) {
        DisposeHandle(Handle(model));
        return nullptr;
    }
    (*model)->run_specs = specs;
    (*model)->name_index = svc_new_entity_index();
    return model;
}

void dispose_simulation_model(Simulation_Handle model)
{
    if (!model)
        return;
    // Entities go first, while the model still has its specs and table. The table is read afresh
    // on each pass rather than held across the deletions.
    if (specs_of(model) && (*model)->entities) {
        SInt32 count = specs_of(model)->entity_slot_count;
        for (SInt32 i = 0; i < count; ++i)
            if (slots((*model)->entities)[i])
                delete_model_entity(model, SInt16(i));
    }
    // The cached pointers and the stack entries must let go of the model before its blocks are
    // freed, or a later pop could make a freed model current. The history hook also runs while the
    // handle still exists.
    if (g_model == model)
        make_current(nullptr);
    model_stack_forget(g_stack, model);
    if (run_history_hooks().model_disposed)
        run_history_hooks().model_disposed(model);
    dispose_handle_if((*model)->entities);
    dispose_handle_if(Handle((*model)->run_specs));
    if ((*model)->name_index)
        svc_dispose_entity_index((*model)->name_index);
    DisposeHandle(Handle(model));
    note_entity_names_replaced(); // its names are gone (and its handles may come back)
}

// --- The current model ---

Simulation_Handle current_simulation_model() { return g_model; }
Run_Specs *current_run_specs() { return g_specs; }
Handle current_entity_table() { return g_table; }

// Switches without saving the previous model; use the push below when it has to come back.
void set_simulation_model(Simulation_Handle model) { make_current(model); }

// What is pushed is the model being left, not the new one: with A current, pushing B stores A and
// makes B current, and the pop returns to A. If the push fails, A stays current and no pop is due.
bool push_simulation_model(Simulation_Handle model)
{
    if (!model_stack_push(g_stack, g_model))
        return false;
    make_current(model);
    return true;
}

// Goes through make_current so that specs, table and name index come back with the model. A null
// from the stack leaves no current model and no current specs.
void pop_simulation_model() { make_current(static_cast<Simulation_Handle>(model_stack_pop(g_stack))); }

void dispose_simulation_stack() { model_stack_dispose(g_stack); }

int simulation_stack_depth() { return model_stack_depth(g_stack); }

// Gives the accessors of the current specs something to work on before a model exists. The specs
// are made once and become current only when neither a model nor other specs are. Any later
// make_current drops them from g_specs; calling this again without a model puts them back.
bool make_startup_run_specs()
{
    if (!g_startup)
        g_startup = new_run_specs();
    if (!g_startup)
        return false;
    if (!g_specs && !g_model)
        g_specs = *g_startup;
    return true;
}

void dispose_startup_run_specs()
{
    if (!g_startup)
        return;
    // Clears the cached pointer only if it points into the block about to be freed; the specs of a
    // current model stay.
    if (g_specs == *g_startup)
        g_specs = nullptr;
    DisposeHandle(Handle(g_startup));
    g_startup = nullptr;
}

// --- The entity table ---

SInt16 add_entity(Simulation_Handle model, Entity_Handle entity)
{
    // Three kinds of answer: kNoIndex without specs, the slot used, or the slot count when the
    // table could not grow. A result names an entity only if it is below the slot count.
    Run_Specs *specs = specs_of(model);
    if (!specs)
        return kNoIndex;
    SInt32 count = specs->entity_slot_count;
    // An answer equal to the count means that no slot is free, so one is added at the end and
    // takes that same index.
    SInt32 slot = first_free_slot((*model)->entities, count, specs->entity_count);
    if (slot == count && !grow_table(model))
        return SInt16(count);
    store_entity(model, entity, SInt16(slot));
    return SInt16(slot);
}

SInt16 put_entity_at(Simulation_Handle model, Entity_Handle entity, SInt16 index)
{
    // Files the entity at a given index and never replaces one already there. As with add_entity,
    // an answer names a slot only if it is below the slot count afterwards.
    Run_Specs *specs = specs_of(model);
    if (!specs)
        return kNoIndex;
    if (index < 0)
        return SInt16(specs->entity_slot_count);
    // Grows slot by slot, leaving the gap empty: with 3 slots, index 5 ends with 6 slots, of which
    // 3 and 4 are free. Slots already added stay if a later growth fails.
    while (specs_of(model)->entity_slot_count <= index)
        if (!grow_table(model))
            return SInt16(specs_of(model)->entity_slot_count);
    if (slots((*model)->entities)[index])
        return SInt16(specs_of(model)->entity_slot_count);
    store_entity(model, entity, index);
    return index;
}

Entity_Handle model_entity_handle(Simulation_Handle model, SInt16 index)
{
    // All the range checks are made here, so a null answer covers a missing model, specs or table,
    // an index out of range and a free slot alike.
    Run_Specs *specs = specs_of(model);
    if (!specs || !(*model)->entities || index < 0 || index >= specs->entity_slot_count)
        return nullptr;
    return slots((*model)->entities)[index];
}

Entity_Handle entity_handle(Simulation_Handle model, SInt16 index) { return model_entity_handle(model, index); }

SInt32 entity_slot_count(Simulation_Handle model)
{
    Run_Specs *specs = specs_of(model);
    return specs ? specs->entity_slot_count : 0;
}

// Unlike entity_slot_count, this tells a model without specs (kNoIndex) from one with no slots
// (0).
SInt16 entity_index_end(Simulation_Handle model)
{
    Run_Specs *specs = specs_of(model);
    return specs ? SInt16(specs->entity_slot_count) : kNoIndex;
}

SInt16 next_entity_index(Simulation_Handle model, SInt16 index)
{
    // Walks to the next used slot and answers the end when there is none: with 5 slots and only 0
    // and 3 used, 0 leads to 3 and 3 leads to 5. Loops must therefore stop at entity_index_end,
    // not at a negative value.
    SInt16 end = entity_index_end(model);
    if (end < 0)
        return kNoIndex;
    // An index out of range ends the walk instead of restarting it; a negative one does not lead
    // to the first entity.
    if (index < 0 || index >= end)
        return end;
    for (SInt32 i = index + 1; i < end; ++i)
        if (model_entity_handle(model, SInt16(i)))
            return SInt16(i);
    return end;
}

SInt16 first_entity_index(Simulation_Handle model)
{
    if (entity_index_end(model) < 0)
        return kNoIndex;
    // next_entity_index looks only beyond its index, so slot 0 needs its own test. For an empty
    // table the answer is 0, which is also the end.
    if (model_entity_handle(model, 0))
        return 0;
    return next_entity_index(model, 0);
}

bool entity_slot_used(Simulation_Handle model, SInt16 index) { return model_entity_handle(model, index) != nullptr; }

bool entity_ref_valid(Model_Index ref) { return entity_slot_used(static_cast<Simulation_Handle>(ref.container), ref.index); }

bool entity_table_all_defined(Handle entities)
{
    // Only the bare table is given, so the slot count comes from the handle's size. Free slots are
    // passed over, and a null table counts as all defined.
    const long slots = entities ? long(GetHandleSize(entities) / Size(sizeof(Entity_Handle))) : 0;
    for (long i = 0; i < slots; ++i)
        if (Entity_Handle e = reinterpret_cast<Entity_Handle *>(*entities)[i]; e && (*e)->defined == 0)
            return false;
    return true;
}

// --- Entities and interface objects ---

Model_Index entity_to_object_ref(Model_Index entity_ref)
{
    auto model = static_cast<Simulation_Handle>(entity_ref.container);
    if (!entity_slot_used(model, entity_ref.index) || !(*model)->model)
        return ref_none();
    Model_Handle owner = (*model)->model;
    Drawing_Handle layer = (*owner)->model_layer;
    return make_ref(layer, entity_to_object_index(owner, entity_ref.index));
}

void set_entity_interface_link(Simulation_Handle model, SInt16 entity_index, void *drawing, SInt16 object_index)
{
    // Noted before any check, so answers kept against the device change count are renewed even
    // when the link is cleared.
    note_device_change();
    Entity_Handle e = model_entity_handle(model, entity_index);
    if (!e)
        return;
    auto d = static_cast<Drawing_Handle>(drawing);
    Object_Handle object = object_handle(d, object_index);
    if (!object) {
        (*e)->device_ref = ref_none();
        (*e)->device_value = 0;
        return;
    }
    (*e)->device_ref = make_ref(drawing, object_index);
    if ((*object)->kind == 'L') {
        // For kind 'L' the link also needs the entity's row. It is kept unsigned and turned back
        // to SInt32 in apply_device_value, so a row of -1 survives.
        SInt32 row = svc_lid_row_of_entity(d, object_index, model, entity_index);
        (*model_entity_handle(model, entity_index))->device_value = UInt32(row);
        return;
    }
    (*e)->device_value = 0;
}

double entity_current_value(Simulation_Handle model, SInt16 index)
{
    Entity_Handle e = model_entity_handle(model, index);
    if (!e)
        return 0;
    // A constant equation is valued from its tokens, so its answer does not depend on the stored
    // slot; anything else reads the current value slot.
    if (svc_is_constant_equation((*e)->tokens, (*e)->token_count))
        return svc_constant_equation_value((*e)->tokens, (*e)->token_count);
    return (*e)->value_slots[kSlotCurrent];
}

void apply_device_value(Entity_Handle entity)
{
    if (!entity || !object_ref_valid((*entity)->device_ref))
        return;
    // Phases 0 and 2 always take the device's value, phase 1 only at the substeps chosen below.
    // Other phases, such as -1 for no run, leave the entity's value alone.
    SInt16 phase = svc_run_phase();
    bool applies = false;
    if (phase == 0 || phase == 2) {
        applies = true;
    } else if (phase == 1) {
        UInt8 method = g_specs ? g_specs->integration_method : UInt8(kEuler);
        SInt16 substep = svc_run_substep();
        // Within a step the value is applied only at the method's last substep, 2 for Runge-Kutta
        // 2 and 6 for Runge-Kutta 4, so the earlier substeps do not take it. Euler applies it at
        // every call.
        applies = method == kEuler || (method == kRungeKutta2 && substep == 2) || (method == kRungeKutta4 && substep == 6);
    }
    if (!applies)
        return;
    double v = interface_object_value((*entity)->device_ref, SInt32((*entity)->device_value));
    (*entity)->value = v;
}

// --- Run_Specs accessors on a model ---

namespace {
bool model_flag(Simulation_Handle model, SInt32 bit)
{
    Run_Specs *specs = specs_of(model);
    return specs && (specs->run_flags & bit) != 0;
}
} // namespace

bool run_flag_5(Simulation_Handle model) { return model_flag(model, kRunCheckUnits); }
bool run_flag_6(Simulation_Handle model) { return model_flag(model, kRunWriteData); }
bool run_flag_7(Simulation_Handle model) { return model_flag(model, kRunKeepHistory); }
bool run_flag_8(Simulation_Handle model) { return model_flag(model, kRunUnitRefresh); }

void set_run_flag_5(Simulation_Handle model, bool on)
{
    Run_Specs *specs = specs_of(model);
    if (!specs)
        return;
    if (on) {
        specs->run_flags |= kRunCheckUnits;
        return;
    }
    // Switching the check off also removes the mismatch mark from each entity, so no mark outlives
    // the check that set it. Switching it on only sets the flag.
    specs->run_flags &= ~kRunCheckUnits;
    SInt32 count = specs->entity_slot_count;
    for (SInt32 i = 0; i < count; ++i)
        if (Entity_Handle e = model_entity_handle(model, SInt16(i)))
            (*e)->entity_options = SInt16((*e)->entity_options & ~kOptionUnitMismatch);
}

void set_run_flag_7(Simulation_Handle model, bool on)
{
    Run_Specs *specs = specs_of(model);
    if (!specs)
        return;
    if (on) {
        specs->run_flags |= kRunKeepHistory;
    } else if (specs->run_flags & kRunKeepHistory) {
        // Histories are pruned only when the flag really goes from on to off, and while it is
        // still set. The specs are fetched again afterwards rather than trusting the pointer
        // across the call.
        svc_prune_run_histories(model);
        if ((specs = specs_of(model)))
            specs->run_flags &= ~kRunKeepHistory;
    }
}

bool run_flag_0(const Run_Specs *specs) { return specs && (specs->run_flags & kRunEnded) != 0; }

void set_run_flag_0(Run_Specs *specs, bool on)
{
    if (!specs)
        return;
    if (on)
        specs->run_flags |= kRunEnded;
    else
        specs->run_flags &= ~kRunEnded;
}

// --- Accessors of the current Run_Specs ---

bool cant_go_neg_default() { return g_specs && (g_specs->cant_go_neg_default & 0xFF) != 0; }
// Only the low byte counts, though the setter stores the whole value: 0x100 reads as false.
bool biflow_default() { return g_specs && (g_specs->biflow_default & 0xFF) != 0; }

void set_cant_go_neg_default(SInt16 value)
{
    if (g_specs)
        g_specs->cant_go_neg_default = value;
}

void set_biflow_default(SInt16 value)
{
    if (g_specs)
        g_specs->biflow_default = value;
}

bool set_run_start(double start_time)
{
    // Checked against the stop now in force, so order matters when both move: from 0..12 to 20..30
    // a start of 20 is refused until the stop is 30. set_run_times avoids this.
    if (!g_specs || !std::isfinite(start_time) || start_time > g_specs->stop_time)
        return false;
    g_specs->start_time = start_time;
    return true;
}

bool set_run_stop(double stop_time)
{
    // The mirror case: to move from 20..30 down to 0..12, the start has to be set first.
    if (!g_specs || !std::isfinite(stop_time) || stop_time < g_specs->start_time)
        return false;
    g_specs->stop_time = stop_time;
    return true;
}

bool set_run_dt(double dt)
{
    if (!g_specs || !run_dt_ok(dt))
        return false;
    g_specs->dt = dt;
    // steps_per_unit is derived from dt and must change with it.
    g_specs->steps_per_unit = steps_for_dt(dt);
    return true;
}

bool set_run_times(double start_time, double stop_time, double dt)
{
    // The new values are checked against each other, not against the old ones, and a refusal
    // changes nothing.
    if (!g_specs || !run_times_ok(start_time, stop_time, dt))
        return false;
    g_specs->start_time = start_time;
    g_specs->stop_time = stop_time;
    g_specs->dt = dt;
    g_specs->steps_per_unit = steps_for_dt(dt);
    return true;
}

void set_run_pause_interval(double interval)
{
    // Stored unchecked, unlike the run times; infinity has to be accepted, being the default.
    if (g_specs)
        g_specs->pause_interval = interval;
}

void set_run_integration_method(UInt8 method)
{
    if (g_specs)
        g_specs->integration_method = method;
}

void set_run_time_base(SInt16 base)
{
    if (g_specs)
        g_specs->time_base = base;
}

void set_run_time_label(const char *label)
{
    // A null label is ignored, while an empty one clears the field; a long one is cut by
    // copy_label.
    if (g_specs && label)
        copy_label(g_specs->time_label, label);
}

void set_run_dt_as_fraction(SInt16 on)
{
    if (!g_specs)
        return;
    if (on)
        g_specs->run_flags |= kRunDtAsFraction;
    else
        g_specs->run_flags &= ~kRunDtAsFraction;
}
