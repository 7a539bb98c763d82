// The entity record: every variable of a model (stock, flow, converter, sector, container, array
// element) is an entity_struct held by handle in the entity table of a Simulation_Model. This
// module gives the record, the kinds that have one, and the operations that create entities
// (alone or with their diagram object) and free a record. All of them act on the current
// Simulation_Model and, for objects, the current Drawing_Model (push another model to work on it).
//
// In memory the record uses native widths for handles and pointers. The comment after each field
// gives the offset and width of the field in the 394-byte record image that files of older
// releases hold (handles and pointers 4 bytes there); the stream form writes field by field.
#pragma once

#include "store/model/reference.h"
#include "toolbox/types.h"

struct Simulation_Model;
struct entity_struct;
using Entity_Handle = entity_struct **;

constexpr Size kEntityImageSize = 394; // bytes of the stored record image
constexpr SInt16 kMaxGfPoints = 1500;  // graphical-function points at most

// array_kind
enum : UInt8 { kPlainEntity = 0, kArrayedEntity = 1, kArrayElement = 2 };

// Number of doubles in the arrays of the record.
constexpr int kStatValueCount = 10;
constexpr int kStockParamCount = 7;
constexpr int kValueSlotCount = 5;

// stat_values: high/low pairs, in this order.
enum : int {
    kStatLastRunHigh = 0, kStatLastRunLow = 1,  // range of the last run
    kStatUserHigh = 2, kStatUserLow = 3,        // range set in the range dialog
    kStatGraphHigh = 4, kStatGraphLow = 5,      // combined range of one graph's curves
    kStatAnimHigh = 6, kStatAnimLow = 7,        // animation range of the run
    kStatRunningHigh = 8, kStatRunningLow = 9,  // running high and low of the current run
};

// stock_params: by kind of discrete stock.
enum : int {
    kParamTransitTime = 0, kParamCapacity = 1, kParamInflowLimit = 2, // or cook time (oven)
    kParamRoom = 3,        // room or fill time; +infinity for no limit
    kParamQueueFeed = 4, kParamRkRate = 5, kParamStepChange = 6,
};

// value_slots, in order.
enum : int {
    kSlotPosterStart = 0, // start-of-step value that posters see under Runge-Kutta
    kSlotHeld = 1,        // held value (eval_state 0x10); a leak flow's carry
    kSlotNoLeak = 2,      // no-leak fraction of a k flow; a conveyor's copy of its leak fraction
    kSlotCurrent = 3,     // current_value: the value at the start of the run
    kSlotPosterLast = 4,  // the poster's last value
};

// flags bits
enum : SInt16 {
    kFlagNonNegative = 0x1,     // a stock may not go negative
    kFlagStockKind = 0x2,       // set on every stock kind at creation; partial inflow accepted
    kFlagFlowOption = 0x4,      // option of o, u, f and x flows
    kFlagIntegerLeak = 0x8,     // k flow: integer leakage
    kFlagBudgetPerTime = 0x10,  // l stock: inflow limit is a budget per time unit
    kFlagLeakFromCurrent = 0x20,
    kFlagRestamp = 0x40,        // counted in Run_Specs flagged_entity_count
    kFlagCycleTimeStats = 0x80, // set by the compiler
    kFlagGraphHelper = 0x400,   // the h converter made by the graph define dialog
    kFlagOptionEntityA = 0x800, // option_entity_a in use
    kFlagCanPause = 0x1000,     // set by the compiler
    kFlagControllerLink = 0x2000,
    kFlagGraphMark14 = 0x4000,
    kFlagGraphMark15 = SInt16(0x8000),
};

// entity_options bits
enum : SInt16 {
    kOptionUnitMismatch = 0x1,
    kOptionSubscriptMatch = 0x2,
    kOptionOwnEquations = 0x4,  // each element has its own equation
    kOptionOwnGf = 0x8,         // each element has its own graphical function
    kOptionStoryHidden = 0x20,
    kOptionClearing = 0x40,     // set by Clear on the entities it is about to delete
};

// conversion_mode of a flow
enum : SInt16 { kConversionNone = 0, kConversionConstant = 1, kConversionEntity = 2 };

struct entity_struct {
    UInt8 kind;                 // +0 u8: kind letter
    UInt8 array_kind;           // +1 u8: kPlainEntity, kArrayedEntity, kArrayElement
    SInt16 name_length;         // +2 i16: excludes the terminating zero
    Handle name;                // +4 handle: zero-terminated name text, null when nameless
    SInt16 equation_length;     // +8 i16: excludes the terminating zero
    Handle equation;            // +10 handle: zero-terminated equation text
    SInt16 input_count;         // +14 i16
    Handle inputs;              // +16 handle: i16 entity indices the compiled equation reads
    SInt16 dependent_count;     // +20 i16
    Handle dependents;          // +22 handle: i16 entity indices whose equations read this one
    SInt16 in_link_count;       // +26 i16
    Handle in_links;            // +28 handle: stock: flows that fill it; flow: its source
    SInt16 out_link_count;      // +32 i16
    Handle out_links;           // +34 handle: stock: flows that drain it; flow: its target
    SInt16 gf_point_count;      // +38 i16: 0 none, at most kMaxGfPoints
    Handle gf_x;                // +40 handle: doubles
    Handle gf_y;                // +44 handle: doubles
    double gf_y_min;            // +48 double
    double gf_y_max;            // +56 double
    SInt16 object_index;        // +64 i16: model-layer object; an element: its arrayed entity
    Handle run_work;            // +66 handle: engine work values of a run; not saved
    SInt16 token_count;         // +70 i16
    Handle tokens;              // +72 handle: token_type_array, 32-bit words
    SInt16 range_work;          // +76 i16: range dialog copy; sort and slot scratch of runs
    SInt16 history_index;       // +78 i16: run-history slot of the current run
    double stat_values[kStatValueCount]; // +80 10 doubles: scale pairs (kStat...)
    SInt16 range_mode;          // +160 i16: 1 user range, 0 automatic
    SInt16 history_capacity;    // +162 i16: points one run history holds
    SInt16 history_count;       // +164 i16: entries of run_histories
    Handle run_histories;       // +166 handle: run_handle_array (entries of i16, 2 handles)
    double previous_value;      // +170 double
    double value;               // +178 double: working value of the current step
    SInt16 defined;             // +186 i16: nonzero once the equation compiled
    SInt16 gf_mode;             // +188 i16: 0 interpolate, 1 step; an oven's state
    SInt16 document_length;     // +190 i16
    Handle document;            // +192 handle: documentation text (C_String)
    SInt16 document_option;     // +196 i16
    SInt16 status_bits;         // +198 i16: batch count; a container's definition-status bits
    Handle queue;               // +200 handle: first (oldest) batch of the chain
    Handle queue_slot_a;        // +204 handle: last (newest) batch; saved as a reference
    double stock_params[kStockParamCount]; // +208 7 doubles (kParam...)
    SInt32 discrete_long;       // +264 i32: queue inflow cursor; step counter of l and z
    SInt16 stored_point_count;  // +268 i16
    SInt16 option_entity_a;     // +270 i16: -1 none
    UInt32 poster_state;        // +272 u32: not saved
    SInt16 poster_step;         // +276 i16
    SInt16 eval_state;          // +278 i16: run bits of the partial-run sort
    Model_Index device_ref;     // +280 8 bytes: driving interface object (saved as Draw_Index)
    UInt32 device_value;        // +288 u32: row of a list input device
    double value_slots[kValueSlotCount]; // +292 5 doubles (kSlot...)
    SInt16 queue_position;      // +332 i16: cursor position of a queue's batch chain
    SInt16 walk_mark;           // +334 i16: visited mark of the flow network walk
    SInt16 option_entity_b;     // +336 i16: -1 none
    SInt16 entity_options;      // +338 i16: kOption... bits
    SInt16 conversion_mode;     // +340 i16: kConversion...; a queue's start-of-step mark
    double conversion_value;    // +342 double: factor, or the factor entity's index (mode 2)
    SInt16 flags;               // +350 i16: kFlag... bits
    SInt32 sector;              // +352 i32: object index of the owning sector, -1 none
    Handle queue_slot_b;        // +356 handle: cursor batch; saved as a reference
    Handle poster;              // +360 handle: Poster_Info
    Simulation_Model **model;   // +364 pointer: the model that holds the entity
    SInt16 index;               // +368 i16: the entity's own slot
    double display_value;       // +370 double: undefined after loading
    Handle array_info;          // +378 handle: Array_Info, or an element's Subscript_Tuple
    double end_value;           // +382 double: value at the end of the last run
    Handle units;               // +390 handle: Units record (ends at +394)
};

// One entry of run_histories (stored as 10 bytes: i16, two handles); the run history owns it.
struct run_handle {
    SInt16 run;   // run slot
    Handle data;  // stored values
    Handle extra; // second handle
};

// Kinds
bool kind_has_entity(UInt8 kind);   // the letters of entity kinds
bool is_stock_kind(UInt8 kind);     // A, l, q, s, z
bool is_flow_kind(UInt8 kind);      // b, f, k, m, o, r, u, x, y
bool is_converter_kind(UInt8 kind); // c, E, h

// Queries of the current entity table that never fail
bool entity_index_valid(SInt16 index);      // a live slot of the current table
Entity_Handle entity_at(SInt16 index);      // its handle, null when not valid
// The entity's object in the model layer, only when that drawing is current; -1 otherwise.
SInt16 entity_diagram_object(SInt16 index);

// Creating and freeing
// Creates an entity of `kind` in the current table with its defaults; with `no_default_name`
// only h converters get their fixed name. Answers the index, or -1 after telling the user.
SInt16 create_entity(UInt8 kind, bool no_default_name);
// Frees the record and everything it owns and empties its slot; the caller detached it already.
// The slot count does not change.
void delete_entity(SInt16 index);
void delete_model_entity(Simulation_Model **model, SInt16 index); // the same in a given model
// Creates a diagram object of `kind` at `where` in the current drawing, with a new entity
// (entity_index -1), as a ghost of an existing entity, or without entity for other kinds.
// Answers the object index, -1 when nothing could be made.
SInt16 create_diagram_entity(UInt8 kind, Point where, SInt16 entity_index, bool in_container);
// Puts the default equation text of the entity's kind; sectors keep none.
void set_default_equation(Entity_Handle entity);
// Enables the run menu items and the run button when the model has entities.
void update_entity_menu_items();
// Holds update_entity_menu_items back while many entities are made or removed at once (the
// elements of an array): the outermost bracket runs it once when it closes, if it was asked for.
struct Entity_Menu_Batch {
    Entity_Menu_Batch();
    ~Entity_Menu_Batch();
    Entity_Menu_Batch(const Entity_Menu_Batch &) = delete;
    Entity_Menu_Batch &operator=(const Entity_Menu_Batch &) = delete;
};

// Texts of an entity
// Replaces the entity's name by `text` (length bytes, no terminator needed); false on no memory.
bool set_entity_name(Entity_Handle entity, const char *text, SInt16 length);
bool set_entity_equation(Entity_Handle entity, const char *text, SInt16 length);

// The initial flags word of a new entity of `kind` (reads the current Run_Specs for stocks).
SInt16 default_entity_flags(UInt8 kind);
