// Simulation models and run specs. A Model's variables live in its Simulation_Model:
// the run specs (Run_Specs) and the entity table of entity handles, whose slot number is
// the entity index. One Simulation_Model is current program-wide, with its Run_Specs record,
// entity table and name index; code that works on another model pushes it on the simulation
// stack and pops it before it returns.
//
// In memory the records use native widths for handles and pointers; the comment after each field
// gives its offset and width in the stored record (Run_Specs is stored as its 106-byte image).
#pragma once

#include "store/model/reference.h"
#include "toolbox/types.h"

struct entity_struct;
struct Model;
using Entity_Handle = entity_struct **;

constexpr Size kRunSpecsImageSize = 106;
constexpr int kTimeLabelSize = 32;

// run_flags bits
enum : SInt32 {
    kRunEnded = 0x1,         // set by run control whenever a run stops
    kRunFlag1 = 0x2,         // cleared by run control when a run starts or resumes
    kRunCycleTime = 0x4,     // cycle-time mode
    kRunNoAutoPause = 0x8,
    kRunDtAsFraction = 0x10,
    kRunCheckUnits = 0x20,   // check units before a run
    kRunWriteData = 0x40,    // write the run data file during the run
    kRunKeepHistory = 0x80,  // keep the history of every variable
    kRunUnitRefresh = 0x100, // at full speed refresh interface objects on whole time units only
};

// integration_method
enum : UInt8 { kEuler = 0, kRungeKutta2 = 1, kRungeKutta4 = 2 };

struct Run_Specs {
    double start_time;               // +0 double
    double stop_time;                // +8 double
    double dt;                       // +16 double: > 0 and finite
    double pause_interval;           // +24 double: +infinity for none
    SInt32 steps_per_unit;           // +32 i32: (int)(1 / dt + 0.5)
    SInt32 run_flags;                // +36 i32: kRun... bits
    SInt32 entity_slot_count;        // +40 i32: slots of the entity table
    SInt32 entity_count;             // +44 i32: live entities
    SInt32 default_name_counter;     // +48 i32: highest number used in a default name
    SInt32 flagged_entity_count;     // +52 i32: entities with flags bit 6
    SInt32 expanded_container_count; // +56 i32
    SInt16 expanded_flag;            // +60 i16
    SInt16 time_base;                // +62 i16: 0 own unit (time_label), 1..6 named units
    char time_label[kTimeLabelSize]; // +64 32 bytes: zero-terminated
    UInt8 integration_method;        // +96 u8: kEuler, kRungeKutta2, kRungeKutta4
    UInt8 all_defined;               // +97 u8: every entity is defined
    SInt32 completed_runs;           // +98 i32
    SInt16 cant_go_neg_default;      // +102 i16: new s stocks get flags bit 0
    SInt16 biflow_default;           // +104 i16: default of the flow tool
};
using Run_Specs_Handle = Run_Specs **;

struct Simulation_Model {
    Model **model;           // +0 pointer: the Model back-link
    Run_Specs_Handle run_specs; // +4 handle
    Handle entities;         // +8 handle: Entity_Handle per slot; a null slot is free
    Handle name_index;       // +12 handle: the model's name index (16 bytes stored)
};
using Simulation_Handle = Simulation_Model **;

// The settings a new Run_Specs takes (from the settings file, through the preferences).
struct Run_Defaults {
    double start_time = 0;
    double stop_time = 12;
    double dt = 0.25;
    double pause_interval;    // +infinity
    SInt16 report_options = 0x4022; // bit 0x800 gives run_flags bit 5
    SInt16 dt_as_fraction = 0;
    SInt16 time_base = 0;
    char time_label[kTimeLabelSize] = {};
    SInt16 integration_method = 0;
    SInt16 cant_go_neg = 1;
    SInt16 biflow = 0;
    Run_Defaults();
};
Run_Defaults &run_defaults(); // the settings in force; the settings code fills them

// Validity of run times: dt finite and above 0, start and stop finite, stop not before start.
bool run_dt_ok(double dt);
bool run_times_ok(double start_time, double stop_time, double dt);
bool run_specs_ok(const Run_Specs *specs); // the same test on a record; false for null
// (int)(1 / dt + 0.5), kept within the 32-bit range; 0 for a dt that is refused.
SInt32 steps_for_dt(double dt);

// Creating and freeing
// A new Run_Specs with the defaults of run_defaults(); null when memory fails. Refused time
// settings (dt <= 0 or not finite, stop before start) are replaced by 0, 12 and 0.25.
Run_Specs_Handle new_run_specs();
// A new Simulation_Model with a new Run_Specs, an empty table and no name index; null on no memory.
Simulation_Handle new_simulation_model();
// Destroys a model and all its entities (no link cascade); leaves no model current when it was
// current, and clears every stack entry that names it.
void dispose_simulation_model(Simulation_Handle model);

// The current model
Simulation_Handle current_simulation_model();
Run_Specs *current_run_specs();       // the current record, null when none
Handle current_entity_table();
// Makes a model current without saving the previous one (null: none current).
void set_simulation_model(Simulation_Handle model);
// Saves the current model at the front of the stack and makes `model` current. When the stack
// cannot grow, nothing changes and false is answered (out of memory): it never switches unsaved.
bool push_simulation_model(Simulation_Handle model);
// Makes the most recently saved model current again and removes its entry; an empty stack
// leaves no model current.
void pop_simulation_model();
void dispose_simulation_stack();
int simulation_stack_depth();
// The start-up record: a Run_Specs from the defaults, current while no model is. Idempotent.
bool make_startup_run_specs();
void dispose_startup_run_specs();

// The entity table of a model
// Puts an entity into the first free slot, growing the table by one slot when none is free;
// sets its model and index. Answers the index, entity_slot_count when the table cannot grow,
// -1 for a null model.
SInt16 add_entity(Simulation_Handle model, Entity_Handle entity);
// Puts an entity at `index`, growing the table up to it; entity_slot_count when the slot is
// taken, negative or the table cannot grow; -1 for a null model.
SInt16 put_entity_at(Simulation_Handle model, Entity_Handle entity, SInt16 index);
Entity_Handle model_entity_handle(Simulation_Handle model, SInt16 index); // null unless live
Entity_Handle entity_handle(Simulation_Handle model, SInt16 index);       // the same
SInt32 entity_slot_count(Simulation_Handle model); // 0 for null
// Iteration over live slots: first and next answer entity_index_end after the last; for a null
// model all three answer -1.
SInt16 first_entity_index(Simulation_Handle model);
SInt16 next_entity_index(Simulation_Handle model, SInt16 index);
SInt16 entity_index_end(Simulation_Handle model);
bool entity_slot_used(Simulation_Handle model, SInt16 index);
bool entity_ref_valid(Model_Index ref);
// True when every entity of a table (Entity_Handle per slot, null slots free) is defined.
bool entity_table_all_defined(Handle entities);

// Entities and interface objects
// The entity's object in the model layer of its Model; none without an owner Model.
Model_Index entity_to_object_ref(Model_Index entity_ref);
// Records the interface object that drives an entity; none when the object does not exist.
void set_entity_interface_link(Simulation_Handle model, SInt16 entity_index, void *drawing, SInt16 object_index);
// The entity's value at the start of the run; a single-constant equation gives its constant.
double entity_current_value(Simulation_Handle model, SInt16 index);
// Takes the entity's value from its driving interface object when device values apply now.
void apply_device_value(Entity_Handle entity);

// Run_Specs accessors on a model (false or nothing for a null model)
bool run_flag_5(Simulation_Handle model);
bool run_flag_6(Simulation_Handle model);
bool run_flag_7(Simulation_Handle model);
bool run_flag_8(Simulation_Handle model);
void set_run_flag_5(Simulation_Handle model, bool on); // off also clears every unit-mismatch mark
void set_run_flag_7(Simulation_Handle model, bool on); // clearing a set bit prunes histories first
bool run_flag_0(const Run_Specs *specs);
void set_run_flag_0(Run_Specs *specs, bool on);

// Accessors of the current Run_Specs (nothing happens, or 0 is read, when none is current).
// The time setters refuse what run_times_ok refuses and answer false then.
bool cant_go_neg_default();
bool biflow_default();
void set_cant_go_neg_default(SInt16 value);
void set_biflow_default(SInt16 value);
bool set_run_start(double start_time);
bool set_run_stop(double stop_time);
bool set_run_dt(double dt);                 // also recomputes steps_per_unit
bool set_run_times(double start_time, double stop_time, double dt); // all three together
void set_run_pause_interval(double interval);
void set_run_integration_method(UInt8 method);
void set_run_time_base(SInt16 base);
void set_run_time_label(const char *label); // copied up to its zero, cut to 31 characters
void set_run_dt_as_fraction(SInt16 on);     // bit 4 set for nonzero
