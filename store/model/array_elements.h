// Array element entities: the accessors of the array fields of entity_struct, the creation and
// naming of one element, the loops over the elements of an arrayed entity, the all-constant and
// all-defined tests, the compatibility of arrayed flows and stocks, and the substitution of one
// name by another in an equation text. All of it works on the current Simulation_Model; the
// ref_ accessors take a reference but look its index up in the current model.
#pragma once

#include "store/model/reference.h"
#include "store/model/subscripts.h"
#include "toolbox/types.h"

// --- Array fields ---
UInt8 ref_entity_array_kind(Model_Index ref);
void ref_set_entity_array_kind(Model_Index ref, UInt8 kind);
bool ref_array_single_equation(Model_Index ref);           // entity_options bit 2 clear
void ref_set_array_single_equation(Model_Index ref, bool on);
bool array_single_gf(SInt16 index);                        // entity_options bit 3 clear
void set_array_single_gf(SInt16 index, bool on);
bool ref_is_arrayed_entity(Model_Index ref);
bool is_arrayed_entity(SInt16 index);
bool ref_is_array_member(Model_Index ref);
bool is_array_member(SInt16 index);
bool is_arrayed_single_equation(SInt16 index);
Handle ref_entity_array_info(Model_Index ref);
void ref_set_entity_array_info(Model_Index ref, Handle info);
Subscript_List ref_member_subscripts(Model_Index ref);     // an element's tuple, else null
SInt16 array_owner_of_member(SInt16 index);                // -1 unless an element

// --- Elements ---
// Creates an element of arrayed entity `arrayed` for the tuple `list`; its index or -1.
SInt16 create_array_element(SInt16 arrayed, Subscript_List list, bool link_flows);
// Names an element base[a,b]; false (name unchanged) when the name would pass kMaxElementName
// bytes or memory fails.
bool set_element_name(const char *base, SInt16 element, Subscript_List list);
// The element name into `out` (size bytes); false when it passes kMaxElementName bytes.
bool format_element_name(char *out, Size size, const char *base, Subscript_List list);
void attach_array_to_sets(SInt16 index, Subscript_List list);

// Calls `visit` for every element of arrayed entity `index` in element order; stops when it
// answers false, and answers false then. True for an entity without elements.
using Element_Visitor = bool (*)(SInt16 element, void *data);
bool for_each_array_element(SInt16 index, Element_Visitor visit, void *data);

bool array_all_constant(SInt16 index);
bool array_has_constant_element(SInt16 index);
using Element_Predicate = bool (*)(SInt16 element);
bool all_elements_satisfy(SInt16 index, Element_Predicate predicate);
SInt16 first_undefined_element(SInt16 index);
void update_array_defined_flag(SInt16 index);
void set_elements_defined(SInt16 index, SInt16 status);
void set_elements_kind(SInt16 index, UInt8 kind);
void set_entity_sector(SInt16 index, SInt32 sector);

// --- Names in equations ---
// Finds `name` in the zero-terminated `text` from *position (comments in braces and, for
// dimension 0, unbracketed candidates skipped); stores the match start, moves *position past it.
bool find_name_in_equation(const char *text, SInt32 *position, const char *name, SInt32 *match_start,
                           SInt32 dimension);
// Rewrites every occurrence of `old_name` in the entity's equation by `new_name` (line breaks
// written as "_"). False when the entity is not valid or memory fails (the text then stays).
bool replace_name_in_equation(SInt16 index, const char *old_name, const char *new_name, SInt32 dimension);
bool rewrite_equation_name(SInt16 index, const char *old_name, const char *new_name);
// Gives every element a copy of the arrayed entity's equation text with each set name replaced by
// the element's name in that dimension.
void distribute_array_equation(SInt16 index);
void distribute_all_array_equations();

// --- Arrayed flows and stocks ---
bool arrays_compatible(Subscript_List a, UInt8 kind_a, Subscript_List f, bool option, Subscript_List b,
                       UInt8 kind_b);
bool flow_arrays_fit(SInt16 index, Subscript_List list, UInt8 kind);
// Dispose what *out holds, then the first fitting list over the model's sets (1-D: each set;
// 2-D: every ordered pair); null when none fits.
void find_fitting_list_1d(SInt16 index, UInt8 kind, Subscript_List *out);
void find_fitting_list_2d(SInt16 index, UInt8 kind, Subscript_List *out);
