// Units of measure: the unit record (a name, an alias shown instead of it, and a composition of
// numerator and denominator factor names), the registry of known units in two TREEs (by name and
// by composition), the unit library read from 'Unit' resources, the user-defined units of the
// settings file and the transient units of a document. Units are symbolic: there is no scale
// factor and no conversion of values anywhere.
#pragma once

#include "store/containers/list.h"
#include "store/containers/stack.h"
#include "store/containers/tree.h"
#include "toolbox/types.h"

#include <functional>
#include <string>
#include <vector>

// unit_flags bits
enum : UInt16 {
    kUnitDocument = 0x1,    // read from a model file or made for a variable by a dialog
    kUnitUserDefined = 0x2, // stored in the settings file
    kUnitLibrary = 0x4,     // read from a 'Unit' resource
    kUnitSynonym = 0x8,     // another registered unit has the same composition
};

constexpr SInt32 kUnitFactorSize = 32;      // one factor: up to 31 characters and a zero
constexpr SInt32 kUnitFactorMaxLength = 31;
constexpr Size kUnitTextBufferSize = 256;   // the static texts: 255 characters and a zero
// Factors of one composition, numerator and denominator together, and of a normal form: what no
// unit a person would write comes near (a unit text's exponent stops at 255).
constexpr SInt32 kMaxUnitFactors = 4096;
constexpr long kMaxUnitExponent = 255; // a larger power: once in a unit text, no unit in an equation
constexpr SInt16 kUnitStringList = 2468;    // item 1: the text for a variable without units
// Items of list 2468 that name a unit the registry refuses.
constexpr SInt16 kUnitReachesItself = 20;
constexpr SInt16 kUnitTooLarge = 21;
constexpr ResType kUnitResourceType = 0x556E6974; // 'Unit'

// The record (type "Units" of the model file), held in a relocatable block.
struct Unit_Record {
    Handle name;        // zero-terminated; null when empty
    Handle alias;       // zero-terminated; null when empty
    LIST *numerator;    // 32-byte factor names in ascending byte order; null when empty
    LIST *denominator;  // the same
    UInt16 unit_flags;  // kUnit... bits
};
using Unit_Handle = Unit_Record **;

// Records (a null handle stands for no unit)
Unit_Handle new_unit_record(const char *name, const char *alias); // null when memory runs out
Unit_Handle copy_unit_record(Unit_Handle unit); // texts and lists copied, flags 0
void free_unit_record(Unit_Handle unit);
bool set_unit_name(Unit_Handle unit, const char *text);  // false when memory runs out
bool set_unit_alias(Unit_Handle unit, const char *text);
// Static texts of 255 characters at most, overwritten by the next call of any of them.
const char *unit_display_text(Unit_Handle unit);  // the name, empty when none
const char *unit_name_or_none(Unit_Handle unit);  // the name, or list 2468 item 1
const char *unit_alias_text(Unit_Handle unit);
const char *unit_shown_text(Unit_Handle unit);    // alias when not empty, else the name
bool unit_is_user_defined(Unit_Handle unit);
void set_unit_user_defined(Unit_Handle unit, bool on);
void set_unit_document_mark(Unit_Handle unit);

// Factors: cut to 31 characters, lower-cased, inserted at the sorted place. False on no memory
// and when the unit holds kMaxUnitFactors factors already.
bool add_unit_factor(Unit_Handle unit, bool denominator, const char *factor);
void clear_unit_factors(Unit_Handle unit);
SInt32 unit_factor_count(Unit_Handle unit, bool denominator);
std::string unit_factor(Unit_Handle unit, bool denominator, SInt32 n); // 0-based; empty past end
// Every factor of one list in order, in one walk.
std::vector<std::string> unit_factors(Unit_Handle unit, bool denominator);
// Replaces the composition by the given factors (cut, lower-cased and sorted as add_unit_factor
// does). False, with the unit left as it was, when memory runs out or there are more than
// kMaxUnitFactors factors.
bool set_unit_factors(Unit_Handle unit, const std::vector<std::string> &numerator,
                      const std::vector<std::string> &denominator);

// Order of unit_compositions: numerators element by element, then denominators.
int compare_compositions_raw(Unit_Handle a, Unit_Handle b);

// Registry. Every record it files, and every record intern_unit answers, belongs to it: it frees
// them when they are purged or at shutdown, never the variables that refer to them.
TREE *unit_names();        // null until the first unit is registered
TREE *unit_compositions();
STACK *unit_stack();        // made by load_unit_library (or make_unit_stack)
bool make_unit_stack();
// Files the unit (nothing happens when its name is registered already). A unit whose definition
// reaches its own name through the registered units, or whose normal form would pass
// kMaxUnitFactors factors, is refused with a note naming it (list 2468 item 20 or 21) and answers
// false; the caller keeps the record.
bool register_unit(Unit_Handle unit);
// The registered unit of the same name and composition (the given record freed), else the given
// unit, registered when it can be; one that cannot (its name is registered with another
// composition, or it is refused) is kept by the registry unfiled.
Unit_Handle intern_unit(Unit_Handle unit);
void unregister_unit(Unit_Handle unit);
// Called after a unit is filed in or taken out of the registry (null: nobody watches).
void set_unit_library_watch(void (*watch)());
bool unit_is_registered(Unit_Handle unit); // this very record is filed in unit_names
bool unit_is_owned(Unit_Handle unit);      // filed, or kept unfiled by intern_unit
// A Units record read from a document: marked as the document's and interned. Answers the record
// the document keeps (the given one, or a registered one after freeing the given one).
Unit_Handle adopt_document_unit(Unit_Handle unit);
// A record adopt_document_unit kept as given, when its document is refused: the registry forgets
// it, and the caller frees it.
void give_back_document_unit(Unit_Handle unit);
Unit_Handle find_unit_by_name(const char *text);
Unit_Handle find_unit_by_shown_text(const char *text);
Unit_Handle find_unit_by_composition(Unit_Handle unit);
Unit_Handle find_unit(Unit_Handle unit); // the synonym in unit_names with the same composition
Unit_Handle time_unit();
LIST *collect_unit_list(); // handles of the units of unit_compositions, by shown text
std::vector<Unit_Handle> registered_units(); // every unit of unit_names, in name order
bool unit_in_use(Unit_Handle unit);

// Definitions: the strings name, alias, numerator factors, ["%DEN%" factors], ["%ALIAS%"
// synonyms], "%END%". next_string gives the next string and answers false when none is left.
using Unit_String_Source = std::function<bool(std::string &out)>;
Unit_Handle parse_unit_definition(const Unit_String_Source &next_string);

// The library: every 'Unit' resource of the resource file (its id also names the category's menu,
// which the shell builds: each defined unit is handed to on_unit in definition order).
using Unit_Library_Item = std::function<void(SInt16 resource_id, Unit_Handle unit)>;
void load_unit_library(SInt16 resource_file, const Unit_Library_Item &on_unit = {});
// Start-up: the library of the current resource file and the inference stack.
void start_unit_library();
// The strings of one 'Unit' resource's data (count, then counted strings), bounded by its size.
void read_unit_resource_data(const UInt8 *data, Size size, SInt16 resource_id,
                             const Unit_Library_Item &on_unit);
void dispose_unit_library();
// When a document closes, after its variables are freed: the units that are neither library nor
// user-defined go, the filed and the unfiled ones.
void purge_document_units();

// Settings-file form: fields each followed by "##", the last "%END%".
std::string unit_definition_text(Unit_Handle unit);
Unit_Handle parse_unit_definition_text(const char *text); // the unit is marked user-defined
constexpr Size kUnitPrefsValueSize = 1024;
constexpr const char *kUnitPrefsSection = "units prefs";
// The settings file's section "units prefs" through two procedures: write(key, value) and
// read(key, value buffer, buffer size) answering the length read.
using Unit_Prefs_Writer = std::function<void(const char *key, const char *value)>;
using Unit_Prefs_Reader = std::function<Size(const char *key, char *value, Size size)>;
void write_unit_prefs(const Unit_Prefs_Writer &write);
void read_unit_prefs(const Unit_Prefs_Reader &read);

// Installs the entity units disposer: registered records are shared and stay, others are freed.
void install_unit_services();
