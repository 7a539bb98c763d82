// What the equation compiler reads and writes of the current Simulation_Model: the fields of one
// entity, the name search, flow-chain and connector queries, the run state, and the hooks of
// arrayed entities. The model store fills the table in; tests and the fuzz target install a small
// model of their own. Entries left null answer the neutral value (no entity, not paused ...).
#pragma once

#include "toolbox/types.h"

#include <cstddef>

// The fields of one entity that compiling uses; the pointers stay valid until the entity record
// is freed or resized.
struct Compiler_Entity {
    char kind;                 // kind letter
    UInt8 array_kind;          // 0 plain, 1 arrayed entity, 2 element of one
    SInt16 *equation_length;
    Handle *equation;          // zero-terminated text
    SInt16 *input_count;
    Handle *inputs;            // SInt16 entity indices
    SInt16 *dependent_count;
    Handle *dependents;
    SInt16 *token_count;       // words of the compiled equation
    Handle *tokens;
    SInt16 *flags;
    SInt16 in_link_count;
    const double *stock_params; // 7 values
    SInt16 conversion_mode;
    double conversion_value;
    SInt16 option_entity_a;
    SInt16 option_entity_b;
};

struct Compiler_Model {
    // The fields of entity `e`; false when `e` is not a live entity of the current model.
    bool (*entity_fields)(short e, Compiler_Entity *out);
    short (*entity_slot_count)();
    // The display name (line breaks shown as "_"), zero-terminated, cut to `size` bytes.
    void (*display_name)(short e, char *out, std::size_t size);
    // Finds a live entity, elements of arrays apart, by its upper-cased name; -1 when none.
    // Null: the compiler searches the entity table itself.
    short (*find_upper_name)(ConstStringPtr upper_name);
    bool (*in_flow_chain)(short e);            // the entity lies in its object's flow chain
    bool (*primary_outflow_varies)(short conveyor);
    bool (*path_reaches_entity)(short from, short to); // along the connectors of the diagram
    bool (*cycle_time_mode)();                 // run flag bit 2 of the Run_Specs
    double (*dt)();
    bool (*run_paused)();
    // Builds the list of entities connected to `e` (count -1 passed to compile_equation): for an
    // 'r' flow without in-links or fed from an aggregate, its 'r'-flow inputs; else the entities
    // connected to it. Answers the count and a new handle of SInt16 indices, or 0 and null.
    short (*collect_inputs)(short e, Handle *list);
    void (*enter_model_layer)();               // push the model layer as current drawing
    void (*leave_model_layer)();
};

// Hooks of arrayed entities. Until they are installed an arrayed entity cannot be named in an
// equation (subscripts do not fit) and cannot take a constant list.
struct Compiler_Array_Hooks {
    short (*element_count)(short arrayed);
    short (*dimensions)(short arrayed); // 1 or 2
    // Reads the bracketed subscripts that follow the name of `arrayed` at `*cursor` (text start
    // `text`), advancing the cursor past the "]": each an element position, kSubscriptSetName or
    // kSubscriptWildcard; the second is kSubscriptWildcard for a one-dimensional array. Refuses
    // malformed subscripts itself (compile_fail).
    void (*read_subscripts)(short arrayed, const UInt8 *text, const UInt8 **cursor, SInt16 subscripts[2]);
    // Whether the subscripts of a reference to `arrayed` fit the arrayed entity `current` being
    // defined (inside an array built-in: its sets are contained in the current entity's).
    bool (*subscripts_fit)(short current, short arrayed, const SInt16 subscripts[2], bool in_array_builtin);
    short (*element_for_tuple)(short arrayed, const SInt16 subscripts[2]); // -1 when none
    // Appends one reference per element or row for an array built-in's wildcard argument through
    // emit_token; answers the number of references appended.
    short (*expand_array_argument)(short arrayed, const SInt16 subscripts[2]);
    short (*array_owner_of_member)(short element); // -1 when not an element
    bool (*array_all_constant)(short arrayed);
};

void install_compiler_model(const Compiler_Model &model);
const Compiler_Model &compiler_model();
Compiler_Model &compiler_model_table();
Compiler_Model store_compiler_model(); // the store's entries, for putting them back
void install_compiler_array_hooks(const Compiler_Array_Hooks &hooks);
const Compiler_Array_Hooks &compiler_array_hooks();

// Conveniences over the table.
bool compiler_entity(short e, Compiler_Entity *out); // false (and *out cleared) when not valid
