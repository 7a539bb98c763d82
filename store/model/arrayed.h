// Arrayed entities: an arrayed entity (array_kind 1) stands for a table of element entities
// (array_kind 2), one per combination of the elements of its one or two subscript sets. Its
// Array_Info holds its subscript list and the element table. This module creates, finds, inserts,
// removes, renames and deletes the elements as a whole, and applies the array dimension dialog's
// change log of the Model's subscript sets to every arrayed entity that uses them.
//
// Entities are given by index in the current Simulation_Model unless a reference is asked for;
// operations on a reference push its Simulation_Model current and pop it before they return.
#pragma once

#include "store/containers/array.h"
#include "store/containers/list.h"
#include "store/model/reference.h"
#include "store/model/subscripts.h"
#include "toolbox/types.h"

struct Array_Info {
    Handle subscripts; // the entity's Subscript_Tuple, owned here
    Array *elements;   // null until built. 1-D: entries of element indexes (32-bit, sign-extended
                       // 16-bit); 2-D: rows (pointer kind), each such an Array
};
using Array_Info_Handle = Array_Info **;

// Highest entity index: an arrayed entity never grows past the 16-bit index space.
constexpr SInt32 kMaxEntityIndex = 32767;
constexpr SInt32 kMaxElementName = 255; // bytes of an element name

// --- Array_Info ---
Handle new_array_info(Subscript_List subscripts); // null when memory fails
Subscript_List array_info_subscripts(Handle info);
// Frees the element table (rows included), the subscript list and the record; no element
// entity is deleted.
void dispose_array_info(Handle info);
// Puts the array modules into the store's service table (dispose of Array_Info and tuples, the
// model's list of sets, the all-constant test).
void install_array_store_services();

// --- Elements ---
SInt16 entity_dimension_count(SInt16 entity);
// The entity's own subscript list; null unless arrayed. Out-of-range values are reset first.
Subscript_List entity_subscript_list(SInt16 entity);
Subscript_List copy_entity_subscript_list(SInt16 entity); // values at 0; the caller disposes it
void replace_entity_subscript_list(SInt16 entity, Subscript_List list);
bool array_elements_ready(SInt16 entity);
SInt16 array_element_count(SInt16 entity); // 0 without Array_Info or dimensions
// The element that the tuple's values address; -1 without a table or when a value is not an
// element index of the table (a set-name or wildcard value included).
SInt16 array_element_for_tuple(SInt16 entity, Subscript_List tuple);
SInt16 array_element_at(SInt16 entity, SInt32 row, SInt32 column); // column ignored for 1-D
SInt16 entity_array_element(SInt16 entity);
SInt16 first_array_element(SInt16 entity); // -1 when not arrayed
// Whether an arrayed entity named `base` can have the elements of `list`: the element count stays
// in the entity index space and every element name within kMaxElementName bytes. Tells the user
// and answers false otherwise. `extra` counts elements already there that stay.
bool array_dimensions_fit(const char *base, Subscript_List list, SInt32 new_elements);
// Creates every element (odometer order, last dimension fastest) and stores the table. False
// (nothing built) when the dimensions do not fit or memory fails.
bool build_array_elements(SInt16 entity, Subscript_List list, bool link_flows);
// Creates the elements for a new element index of `set` (after the label went into the set).
bool insert_array_element(SInt16 entity, Sset_Handle set, SInt32 index);
// Deletes the elements at one element index of `set` (before the label leaves the set).
void remove_array_element(Model_Index entity, Sset_Handle set, SInt32 index);
void fix_subscript_values(SInt16 entity, Sset_Handle set);
void delete_entity_array(Model_Index entity);
void free_entity_array_info(Model_Index entity);

// --- Renaming ---
void rename_array_elements(SInt16 entity);
void rename_array_elements_as(SInt16 entity, const char *base);
void rename_array_element(SInt16 element, SInt16 arrayed, const char *base, bool variants);
// The element name base[a,b] with one dimension replaced: "*" (mode -2) or the set's name (-1).
// Dimension 0 gives base[*,b]; dimension 1 base[a, *] (a blank after the comma). Into `out`.
void subscript_name_variant(char *out, Size size, const char *name, Subscript_List tuple, SInt32 dimension,
                            SInt32 mode);

// --- Set change log of the array dimension dialog ---
enum : SInt32 {
    kSsetAdded = 0, kSsetRemoved = 1, kSsetRenamed = 2,
    kLabelInserted = 3, kLabelRemoved = 4, kLabelReplaced = 5,
};
struct Sset_Edit {
    SInt32 kind;
    SInt32 set_position; // LIST position in the list of sets
    SInt32 index;        // element index of the label
    Handle data;         // the new set (kind 0) or a copy of the new name or label (owned)
};
struct Sset_Edit_Log {
    SInt32 cursor;
    LIST *entries;
};
using Sset_Edit_Log_Handle = Sset_Edit_Log **;
Sset_Edit_Log_Handle new_sset_edit_log();
bool log_sset_edit(Sset_Edit_Log_Handle log, SInt32 kind, SInt32 set_position, SInt32 index, Handle data);
// Replays the entries on the Model's list of sets (of the current Model's entities).
void apply_sset_edit_log(Sset_Edit_Log_Handle log, Sset_List_Handle list);
void dispose_sset_edit_log(Sset_Edit_Log_Handle log);
