// Subscript sets and subscript lists. A subscript set is one dimension of arrayed variables:
// either a list of labels or a range of numbers low..high. A Model owns its sets in a
// Subscript_Set_List. A subscript list (Subscript_Tuple) names the one or two sets of an arrayed
// entity and holds one element index per dimension; the compiler and the array code also step
// subscript lists like an odometer and match them against each other.
//
// Subscript values are 0-based element indexes; -1 is a set-name subscript (the element being
// defined) and -2 the wildcard. Every operation accepts a null record and answers 0, -1, false or
// null.
#pragma once

#include "store/containers/array.h"
#include "store/containers/list.h"
#include "store/model/reference.h"
#include "toolbox/types.h"

struct Model;

constexpr SInt32 kSubscriptSetNameValue = -1;  // the set's own name: the element being defined
constexpr SInt32 kSubscriptWildcardValue = -2; // "*": every element

struct Subscript_Set {
    Array *labels;       // label handles (zero-terminated), element kind 2; empty when numbered
    SInt32 current;      // element index last shown by the dimension dialog
    SInt32 low;          // first number of a numbered set
    SInt32 high;         // last number of a numbered set
    Handle name;         // zero-terminated name of the set
    SInt16 is_protected; // nonzero while shared with another list of sets
    LIST *users;         // Model_Index of the arrayed entities that use the set; flows at the end
};
using Sset_Handle = Subscript_Set **;

struct Subscript_Set_List {
    LIST *sets;          // Sset_Handle per slot, element kind 2
    Sset_Handle current; // shown first by the dimension dialog, or null
};
using Sset_List_Handle = Subscript_Set_List **;

struct A_Subscript {
    SInt32 value;    // element index, kSubscriptSetNameValue or kSubscriptWildcardValue
    Sset_Handle set;
};

struct Subscript_Tuple {
    Array *dimensions; // A_Subscript entries, element kind 0
    Model **model;     // the Model whose sets it uses
};
using Subscript_List = Subscript_Tuple **;

// A new handle holding `text` and its terminating zero; null when memory fails.
Handle new_text_handle(const char *text);

// --- Sets ---
Sset_Handle new_sset();          // protected, numbered 0..0, unnamed
void dispose_sset(Sset_Handle set); // nothing while protected
Sset_Handle clone_sset(Sset_Handle set); // deep copy, unprotected
SInt32 sset_low(Sset_Handle set);
void set_sset_low(Sset_Handle set, SInt32 value);
SInt32 sset_high(Sset_Handle set);
void set_sset_high(Sset_Handle set, SInt32 value);
Handle sset_name(Sset_Handle set);
void set_sset_name(Sset_Handle set, Handle name); // takes the handle over; the old one is not freed
SInt16 sset_protected(Sset_Handle set);
void unprotect_sset(Sset_Handle set);
SInt32 sset_label_count(Sset_Handle set);
SInt32 sset_element_count(Sset_Handle set);
SInt32 sset_first_index(Sset_Handle set); // 0; -1 for a null set
SInt32 sset_last_index(Sset_Handle set);  // -1 for a null set
bool sset_index_in_range(Sset_Handle set, SInt32 index);
SInt32 sset_next_index(Sset_Handle set, SInt32 index);
SInt32 sset_prev_index(Sset_Handle set, SInt32 index);
SInt32 sset_current_index(Sset_Handle set); // resets an out-of-range current to 0 first
void set_sset_current_index(Sset_Handle set, SInt32 index);
// Labelled: the label handle itself (owned by the set). Numbered: a new 24-byte handle with the
// decimal text of low + index, owned by the caller; null for an index outside the set.
Handle sset_element_name(Sset_Handle set, SInt32 index);
bool sset_is_labelled(Sset_Handle set);
// The element name into `out` (size bytes, always terminated); false for an index outside.
bool sset_element_text(Sset_Handle set, SInt32 index, char *out, Size size);
// Labelled: the first label equal to `name` (case-sensitive). Numbered: a name of decimal digits
// only (empty counts as 0) whose value n lies in low..high gives n - low. Else -1.
SInt32 sset_element_index(Sset_Handle set, const char *name);
void set_sset_label(Sset_Handle set, SInt32 index, Handle label);  // takes the handle over
// Inserts the label (taken over) before `index` (at the end past the last); false when an equal
// label exists or the Array cannot grow, and the handle stays the caller's.
bool insert_sset_label(Sset_Handle set, SInt32 index, Handle label);
void remove_sset_label(Sset_Handle set, SInt32 index);
void clear_sset_labels(Sset_Handle set);
// Users: arrayed entities only, each once; flows go to the end, the others to the front.
bool add_sset_user(Sset_Handle set, Model_Index entity);
void remove_sset_user(Sset_Handle set, Model_Index entity);
SInt32 sset_users_first(Sset_Handle set);
SInt32 sset_users_next(Sset_Handle set, SInt32 position);
SInt32 sset_users_end(Sset_Handle set);
SInt32 sset_user_count(Sset_Handle set);
// The user at a position; none when it no longer names a live entity of its model.
Model_Index sset_user_at(Sset_Handle set, SInt32 position);
void purge_sset_users(Sset_Handle set);
bool same_sset_elements(Sset_Handle a, Sset_Handle b);

// --- Lists of sets ---
Sset_List_Handle new_sset_list();
void dispose_sset_list(Sset_List_Handle list);
bool add_default_sset(Sset_List_Handle list);
bool append_sset(Sset_List_Handle list, Sset_Handle set);
void remove_sset_at(Sset_List_Handle list, SInt32 position);
Sset_Handle sset_at_position(Sset_List_Handle list, SInt32 position);
SInt32 sset_position(Sset_List_Handle list, Sset_Handle set); // the end position when absent
Sset_Handle sset_at_index(Sset_List_Handle list, SInt32 index);
SInt32 sset_index_of_position(Sset_List_Handle list, SInt32 position);
SInt32 sset_list_count(Sset_List_Handle list);
bool sset_list_contains(Sset_List_Handle list, Sset_Handle set);
SInt32 sset_list_first(Sset_List_Handle list);
SInt32 sset_list_last(Sset_List_Handle list);
SInt32 sset_list_end(Sset_List_Handle list);
SInt32 sset_list_next(Sset_List_Handle list, SInt32 position);
SInt32 sset_list_prev(Sset_List_Handle list, SInt32 position);
Sset_Handle current_sset(Sset_List_Handle list); // the current set, else the first, else null
void set_current_sset_at(Sset_List_Handle list, SInt32 position);
SInt32 current_sset_position(Sset_List_Handle list);
bool sset_list_has_current(Sset_List_Handle list);
Sset_Handle find_sset_by_name(Sset_List_Handle list, const char *name);
Sset_Handle find_sset_with_element(Sset_List_Handle list, const char *name);
Sset_List_Handle clone_sset_list(Sset_List_Handle list); // every set keeps its position
void unprotect_sset_list(Sset_List_Handle list);
void match_current_sset(Sset_List_Handle list, Sset_List_Handle other);
void purge_sset_list_users(Sset_List_Handle list);

// --- Subscript lists ---
Subscript_List new_subscript_list(Model **model, SInt32 room);
bool append_subscript_dimension(Subscript_List list, Sset_Handle set);
void dispose_subscript_list(Subscript_List list);
Subscript_List clone_subscript_list(Subscript_List list);
Subscript_List subscript_list_part(Subscript_List list, SInt32 n, bool from_start);
SInt32 dimension_count(Subscript_List list);
Model **subscript_list_model(Subscript_List list);
void set_subscript_list_model(Subscript_List list, Model **model);
Sset_Handle subscript_dimension_set(Subscript_List list, SInt32 i);
void set_subscript_dimension_set(Subscript_List list, SInt32 i, Sset_Handle set);
SInt32 subscript_value(Subscript_List list, SInt32 i);
void set_subscript_value(Subscript_List list, SInt32 i, SInt32 value);
Handle subscript_element_name(Subscript_List list, SInt32 i); // ownership as sset_element_name
bool subscript_values_valid(Subscript_List list);
SInt32 reset_subscript_tuple(Subscript_List list); // every value to 0; the dimension count
// Odometer step, last dimension fastest; the number of dimensions that wrapped (the dimension
// count exactly when it went past the last combination and is back at the first).
SInt32 next_subscript_tuple(Subscript_List list);
void step_subscript_forward(Subscript_List list, SInt32 i);
void step_subscript_back(Subscript_List list, SInt32 i);
bool subscript_can_step_forward(Subscript_List list, SInt32 i);
bool subscript_can_step_back(Subscript_List list, SInt32 i);
// "[A,B]": the set names; `out` holds `size` bytes and is always terminated. A width in pixels
// other than 0 cuts each name to fit (through the text width seam below).
void format_subscript_list(char *out, Size size, Subscript_List list, SInt16 width);
bool subscript_list_uses_sset(Subscript_List list, Sset_Handle set);
bool subscript_has_wildcard(Subscript_List list); // some dimension is a set name (value -1)
bool same_subscript_sets(Subscript_List a, Subscript_List b);
// Whether b's sets (its first, and its second when it has two) are sets of a's dimensions; true
// for a null b. The _h form does not test a dimension of b whose value is -2.
bool subscript_sets_contained(Subscript_List a, Subscript_List b);
bool subscript_sets_contained_h(Subscript_List a, Subscript_List b);
// Strict fit: a's set-name dimensions match b's dimensions one by one and cover all of them.
bool subscript_lists_fit(Subscript_List a, Subscript_List b);
// Loose fit: a's set-name dimensions appear, in order, among b's dimensions.
bool subscript_lists_fit_h(Subscript_List a, Subscript_List b);
// Source s expressed with target t's values: a new copy of s whose set-name dimensions take the
// value of t's first dimension with the same set; null unless s fits t loosely.
Subscript_List map_subscript_tuple(Subscript_List t, Subscript_List s);
// For each dimension of a, the value of b's first dimension with the same set.
void copy_matching_subscript_values(Subscript_List a, Subscript_List b);
// Removes an arrayed entity from the users of its sets, except `kept` (null keeps none).
void remove_entity_from_ssets(Model_Index entity, Sset_Handle kept);

// Text width in pixels used by format_subscript_list with a width; null counts one per byte.
using Text_Width_Proc = SInt16 (*)(const char *text, Size length);
void set_subscript_text_width(Text_Width_Proc proc);
