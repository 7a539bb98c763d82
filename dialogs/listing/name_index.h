// The sorted entity-name index: the live entities of the current Simulation_Model that are not
// array elements, ordered by their upper-cased display names. The equation compiler finds names
// in it by bisection and the listings walk it for their alphabetical order. Each entity index
// (entity_index.h) owns one copy; making an index current makes its copy the one used here.
// Also the three small sorts that order other lists of entities or objects by name.
#pragma once

#include "toolbox/types.h"

#include <string>
#include <vector>

// The index itself; state 0 is stale, 2 sorted and current.
struct Sorted_Names {
    SInt32 state = 0;
    std::vector<SInt16> order;      // entity numbers in name order
    std::vector<std::string> keys;  // their upper-cased display names, parallel to order
};

// --- Which copy is in use ---
// Makes `names` the index in use (null: a program-wide spare, for a model without an entity
// index). The copy counts as stale until it is next rebuilt.
void use_sorted_names(Sorted_Names *names);

// --- Keeping it current ---
void mark_entity_names_stale();
// Rebuilds the index when it is stale; the argument is not used.
void ensure_sorted_entity_names(bool unused);
// The index, rebuilt first when stale.
const Sorted_Names &sorted_entity_names();

// --- Names and comparisons ---
// The upper-cased display name of an entity (marks kept), as the index orders it.
std::string upper_display_name(SInt16 entity);
// Collation of two upper-cased names: negative, 0 or positive.
int compare_upper_names(const std::string &a, const std::string &b);
int compare_entity_display_names(SInt16 a, SInt16 b);
// The entity whose upper-cased display name is `upper` (a counted string); -1 when none.
SInt16 find_sorted_upper_name(ConstStringPtr upper);

// --- Sorting other lists (handles of 16-bit numbers; n is bounded by the handle's size) ---
// (Entities by display name: sort_entity_indices_by_name of dialogs/definition/entity_inputs.h.)
void sort_objects_by_name(Handle objects, SInt16 n);         // objects of the current drawing, by stored name
void sort_entities_by_raw_name(Handle entities, SInt16 n);   // by the stored name text
// The stored name text of an object of the current drawing (a frame's title); empty without one.
std::string object_name_text(SInt16 object);
