// Array element entities: the accessors of the array fields of entity_struct, the creation and
// naming of one element, the loops over the elements of an arrayed entity, the all-constant and
// all-defined tests, the compatibility of arrayed flows and stocks, and the substitution of one
// name by another in an equation text. All of it works on the current Simulation_Model; the
// ref_ accessors take a reference but look its index up in the current model.
#pragma once

#include "store/model/entity.h"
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

// What the element operations ask of the subsystems above the store (null: that part is left
// out: no kind choice applied, no connector cycle known, no poster copied, no links dropped).
struct Array_Element_Hooks {
    void (*apply_kind_choice)(SInt16 element, UInt8 kind);  // the stock dialog's choice of kind
    bool (*entity_on_circular_path)(SInt16 from, SInt16 to); // a connector path from -> to -> from
    Handle (*clone_poster)(Handle poster);
    void (*drop_dde_links)(SInt16 entity);
};
Array_Element_Hooks &array_element_hooks();

// After the definition dialog of an arrayed entity: every element takes the entity's kind
// choice; `mark_links` marks undefined each defined in-link of an element that lies on a
// connector cycle; `copy_extras` gives each element a copy of the entity's poster and its poster
// state and step.
void apply_to_elements(SInt16 index, bool copy_extras, bool mark_links);
// Every element loses its links to other programs and its definition.
void reset_array_elements(SInt16 index);
// The entity's definition goes: poster, documentation, equation (the default again), its
// graphical function (kept by an element whose arrayed entity has one equation and gives each
// element its own graphical function), and its defined mark.
void reset_element_definition(Entity_Handle entity);
// Every element changes kind through the deletion services' change_entity_kind (without it the
// letter is stored).
void change_elements_kind(SInt16 index, UInt8 kind);
void dispose_elements_gf(SInt16 index);
// The entity has graphical-function points; an arrayed entity with one equation and a graphical
// function per element has one when its first element does.
bool entity_has_gf(SInt16 index);
// Each constant element of an arrayed flow out of a conveyor takes the conveyor's transit time
// (of an oven: its cook time) as its constant equation.
void set_element_flow_constants(SInt16 index);
// A constant element linked (key 0) to another program, or any element linked with key 1.
bool array_element_has_dde_link(SInt16 index);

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
