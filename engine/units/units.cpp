/*
 * Keeps the registry of units and the records behind it. A record holds a name, an alias and two
 * sorted factor lists; it is filed by name and, unless another unit already has its composition,
 * by composition too. Definitions arrive as a run of strings from resource data or a settings
 * text, pass through parse_unit_definition and end in register_unit, which refuses circular or
 * oversized ones. Records filed or set aside belong to the registry, which frees them on a purge
 * or at shutdown. The text getters share one buffer, so an answer lasts only until the next such
 * call.
 */
#include "engine/units/units.h"

#include "engine/units/unit_algebra.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/menus/menus.h"
#include "toolbox/resources.h"
#include "toolbox/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

// Holds every filed unit, synonyms included, and so is the tree that the purge and the shutdown
// walk to free records.
TREE *g_names = nullptr;
// Holds one unit per composition; a synonym is filed in g_names only. Walking this tree therefore
// leaves synonyms out.
TREE *g_compositions = nullptr;
STACK *g_stack = nullptr;
// Records intern_unit answered without filing them (their name is another unit's, or they were
// refused): the registry frees them with the document units or at shutdown.
std::unordered_set<Unit_Handle> g_unfiled;
char g_text[kUnitTextBufferSize];

// The pointer leads into the handle's own block, so it must not be kept across anything that may
// move or dispose of that block.
const char *handle_text(Handle h) { return h && *h ? *h : ""; }

// Copies into g_text, cutting what does not fit. A caller that needs two such texts at once has to
// copy the first one, as shown_less does.
const char *static_text(const char *text)
{
    std::snprintf(g_text, sizeof g_text, "%s", text);
    return g_text;
}

// A new handle holding text and its zero; null for an empty text or when memory runs out.
Handle text_handle(const char *text)
{
    if (!text || !*text)
        return nullptr;
    Size length = Size(std::strlen(text));
    Handle h = NewHandle(length + 1);
    if (h)
        std::memcpy(*h, text, std::size_t(length + 1));
    return h;
}

std::string lower_text(const char *text)
{
    std::string out(text ? text : "");
    for (char &c : out)
        c = char(lower_mac_roman(UInt8(c)));
    return out;
}

int factor_compare(const void *payload, const void *key)
{
    return std::strcmp(static_cast<const char *>(payload), static_cast<const char *>(key));
}

// Null means an empty source as well as a failed copy; copy_unit_record looks at the source again
// to tell the two apart.
LIST *copy_list(const LIST *list)
{
    if (list_is_empty(list))
        return nullptr;
    return list_append_all(nullptr, list);
}

// Order of the name tree. Case is ignored, so "Newton" and "newton" are one name and cannot both
// be filed. The name is read through the record at each comparison, so a filed unit must leave the
// tree before its name changes or it is freed.
int compare_names(const void *key, const void *element)
{
    Unit_Handle a = Unit_Handle(const_cast<void *>(key));
    Unit_Handle b = Unit_Handle(const_cast<void *>(element));
    return lower_text(handle_text((*a)->name)).compare(lower_text(handle_text((*b)->name)));
}

// Order of the composition tree. It reads the factor lists of the records themselves, so the
// factors of a filed unit must not change while it is in the tree.
int compare_composition_keys(const void *key, const void *element)
{
    return compare_compositions_raw(Unit_Handle(const_cast<void *>(key)),
                                    Unit_Handle(const_cast<void *>(element)));
}

// The trees are made on first use. If one of them cannot be had the answer is false, and the next
// call tries again for the missing one only.
bool ensure_trees()
{
    if (!g_names)
        g_names = tree_create(compare_names, kElementAddressSize, kElementHandle);
    if (!g_compositions)
        g_compositions = tree_create(compare_composition_keys, kElementAddressSize, kElementHandle);
    return g_names && g_compositions;
}

// A probe record on the stack that names `text`, for lookups by name.
struct Name_Probe {
    // The record's name field is a handle, a pointer to a pointer, so this member stands in for
    // the master pointer. The probe points into itself and must not be copied, and its handle is
    // good only while the probe and the caller's text live.
    char *text;
    Unit_Record record{};
    Unit_Record *record_ptr;
    explicit Name_Probe(const char *name) : text(const_cast<char *>(name))
    {
        record.name = &text;
        record_ptr = &record;
    }
    Unit_Handle handle() { return &record_ptr; }
};

Unit_Handle tree_unit(Handle node, TREE *tree)
{
    return node ? Unit_Handle(tree_data(node, tree)) : nullptr;
}

bool names_equal(Unit_Handle a, Unit_Handle b)
{
    return lower_text(handle_text((*a)->name)) == lower_text(handle_text((*b)->name));
}

// Gathers the units first so that callers can sort, remove or free them without a walk in
// progress. A missing or empty tree adds nothing to the list.
void collect_walk(TREE *tree, std::vector<Unit_Handle> &out, SInt32 order)
{
    if (!tree || !tree_root(tree))
        return;
    struct Context { std::vector<Unit_Handle> *out; };
    Context context{&out};
    tree_walk(order, tree_root(tree), tree,
              [](Handle node, TREE *t, void *data) {
                  static_cast<Context *>(data)->out->push_back(tree_unit(node, t));
                  return false;
              },
              &context);
}

bool unit_has_flag(Unit_Handle unit, UInt16 flag) { return unit && ((*unit)->unit_flags & flag); }

bool shown_less(Unit_Handle a, Unit_Handle b)
{
    // The first text is copied into a string before the second is fetched, because both calls of
    // unit_shown_text answer the same buffer.
    std::string sa = lower_text(unit_shown_text(a));
    return sa < lower_text(unit_shown_text(b));
}

// One factor as the lists hold it: cut to 31 characters and lower-cased.
std::string factor_key(const char *factor)
{
    std::string key;
    for (SInt32 i = 0; factor && factor[i] && i < kUnitFactorMaxLength; ++i)
        key.push_back(char(lower_mac_roman(UInt8(factor[i]))));
    return key;
}

// A new LIST of the sorted factors; null for none, and null with *ok false when memory runs out.
LIST *sorted_factor_list(std::vector<std::string> keys, bool *ok)
{
    if (keys.empty())
        return nullptr;
    // Sorting makes the written order irrelevant: "m", "kg" and "kg", "m" give the same list,
    // which compare_compositions_raw and the sorted search in add_unit_factor rely on. Repeated
    // factors stay, since "s" twice is how a square is held.
    std::sort(keys.begin(), keys.end());
    LIST *list = list_create(nullptr, SInt32(keys.size()), kUnitFactorSize, kElementValue);
    if (!list) {
        *ok = false;
        return nullptr;
    }
    char element[kUnitFactorSize];
    for (const std::string &key : keys) {
        // Elements have a fixed size and are cleared each time, otherwise a shorter key would keep
        // the tail of the one before: "s" copied over "metre" would read "setre".
        std::memset(element, 0, sizeof element);
        std::memcpy(element, key.data(), key.size());
        list_insert(element, list_end(list), list);
    }
    return list;
}

// The note that the registry refuses a unit: item 20 or 21 of list 2468, naming it.
void tell_unit_refused(SInt16 item, Unit_Handle unit)
{
    Str255 format;
    store_string(format, kUnitStringList, item);
    std::string text(reinterpret_cast<const char *>(format + 1), format[0]);
    std::string name = handle_text((*unit)->name);
    // The name replaces the first "%s". A text without one gets the name after a space, and an
    // empty text leaves the name alone, so the alert names the unit in each case.
    std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, name);
    else
        text += text.empty() ? name : " " + name;
    show_message_alert(kNoteAlert, text.c_str());
}

} // namespace

// --- Records ---

Unit_Handle new_unit_record(const char *name, const char *alias)
{
    Unit_Handle unit = Unit_Handle(NewHandleClear(Size(sizeof(Unit_Record))));
    if (!unit)
        return nullptr;
    // Empty name or alias texts count as success and leave the field null; only a failed
    // allocation ends here, and the half-made record is freed with whatever it already holds.
    if (!set_unit_name(unit, name) || !set_unit_alias(unit, alias)) {
        free_unit_record(unit);
        return nullptr;
    }
    return unit;
}

// Copies name, alias and factors but not the flags, which start cleared. The copy is not filed, so
// it belongs to the caller.
Unit_Handle copy_unit_record(Unit_Handle unit)
{
    if (!unit)
        return nullptr;
    Unit_Handle copy = new_unit_record(handle_text((*unit)->name), handle_text((*unit)->alias));
    if (!copy)
        return nullptr;
    LIST *numerator = copy_list((*unit)->numerator);
    LIST *denominator = copy_list((*unit)->denominator);
    (*copy)->numerator = numerator;
    (*copy)->denominator = denominator;
    // A null list is a failure only when the source had elements. Both lists are already in the
    // copy at this point, so freeing it also disposes of the one that succeeded.
    if ((!numerator && !list_is_empty((*unit)->numerator)) ||
        (!denominator && !list_is_empty((*unit)->denominator))) {
        free_unit_record(copy);
        return nullptr;
    }
    return copy;
}

// Takes the record out of g_unfiled but not out of the trees. A filed unit must be removed from
// both trees first, or their comparisons would read a freed record.
void free_unit_record(Unit_Handle unit)
{
    if (!unit)
        return;
    g_unfiled.erase(unit);
    if ((*unit)->name)
        DisposeHandle((*unit)->name);
    if ((*unit)->alias)
        DisposeHandle((*unit)->alias);
    list_dispose((*unit)->numerator);
    list_dispose((*unit)->denominator);
    DisposeHandle(Handle(unit));
}

// Shared by the name and alias setters. The new handle is made before the old one is disposed of,
// so when memory runs out the unit keeps its old text. An empty or null text clears the field and
// answers true.
static bool set_unit_text(Unit_Handle unit, Handle Unit_Record::*field, const char *text)
{
    if (!unit)
        return false;
    Handle h = nullptr;
    if (text && *text) {
        h = text_handle(text);
        if (!h)
            return false;
    }
    if ((*unit)->*field)
        DisposeHandle((*unit)->*field);
    (*unit)->*field = h;
    return true;
}

bool set_unit_name(Unit_Handle unit, const char *text) { return set_unit_text(unit, &Unit_Record::name, text); }
bool set_unit_alias(Unit_Handle unit, const char *text) { return set_unit_text(unit, &Unit_Record::alias, text); }

const char *unit_display_text(Unit_Handle unit)
{
    return static_text(unit ? handle_text((*unit)->name) : "");
}

// A null unit and one with an empty name both get the first string of the units string list
// instead.
const char *unit_name_or_none(Unit_Handle unit)
{
    if (unit && *handle_text((*unit)->name))
        return static_text(handle_text((*unit)->name));
    Str255 none;
    store_string(none, kUnitStringList, 1);
    CopyPToCStr(none, g_text, Size(sizeof g_text));
    return g_text;
}

const char *unit_alias_text(Unit_Handle unit)
{
    return static_text(unit ? handle_text((*unit)->alias) : "");
}

// The alias goes before the name; the name is shown only when the alias is empty.
const char *unit_shown_text(Unit_Handle unit)
{
    if (!unit)
        return static_text("");
    const char *alias = handle_text((*unit)->alias);
    return static_text(*alias ? alias : handle_text((*unit)->name));
}

bool unit_is_user_defined(Unit_Handle unit) { return unit_has_flag(unit, kUnitUserDefined); }

void set_unit_user_defined(Unit_Handle unit, bool on)
{
    if (!unit)
        return;
    if (on)
        (*unit)->unit_flags |= kUnitUserDefined;
    else
        (*unit)->unit_flags &= UInt16(~kUnitUserDefined);
}

void set_unit_document_mark(Unit_Handle unit)
{
    if (unit)
        (*unit)->unit_flags |= kUnitDocument;
}

// --- Factors ---

bool add_unit_factor(Unit_Handle unit, bool denominator, const char *factor)
{
    // The bound counts numerator and denominator together, so a unit at the limit takes no factor
    // on either side.
    if (!unit || list_count((*unit)->numerator) + list_count((*unit)->denominator) >= kMaxUnitFactors)
        return false;
    char key[kUnitFactorSize] = {};
    for (SInt32 i = 0; factor && factor[i] && i < kUnitFactorMaxLength; ++i)
        key[i] = char(lower_mac_roman(UInt8(factor[i])));
    LIST *list = denominator ? (*unit)->denominator : (*unit)->numerator;
    if (!list) {
        list = list_create(nullptr, 4, kUnitFactorSize, kElementValue);
        if (!list)
            return false;
    }
    // The search finds the place that keeps the list sorted. A factor equal to one already there
    // is added again rather than dropped, so adding "s" twice to the denominator gives the square.
    SInt32 position = list_find_sorted(key, list, factor_compare);
    // Reserving takes the addresses of both list and position and may change either. The list is
    // therefore written back to the record below even when the insertion failed.
    bool ok = list_reserve_at(&list, &position);
    if (ok)
        ok = list_insert(key, position, list) != list_end(list);
    if (denominator)
        (*unit)->denominator = list;
    else
        (*unit)->numerator = list;
    return ok;
}

void clear_unit_factors(Unit_Handle unit)
{
    if (!unit)
        return;
    list_dispose((*unit)->numerator);
    list_dispose((*unit)->denominator);
    (*unit)->numerator = nullptr;
    (*unit)->denominator = nullptr;
}

SInt32 unit_factor_count(Unit_Handle unit, bool denominator)
{
    if (!unit)
        return 0;
    return list_count(denominator ? (*unit)->denominator : (*unit)->numerator);
}

// n counts from 0 in the sorted order, not in the order the factors were written. An n outside the
// list, like a null unit, gives an empty string.
std::string unit_factor(Unit_Handle unit, bool denominator, SInt32 n)
{
    if (!unit)
        return {};
    const LIST *list = denominator ? (*unit)->denominator : (*unit)->numerator;
    SInt32 position = list_nth(n, list);
    const void *payload = list_valid(position, list) ? list_item(position, list) : nullptr;
    return payload ? std::string(static_cast<const char *>(payload)) : std::string();
}

std::vector<std::string> unit_factors(Unit_Handle unit, bool denominator)
{
    std::vector<std::string> out;
    const LIST *list = unit ? (denominator ? (*unit)->denominator : (*unit)->numerator) : nullptr;
    for (SInt32 p = list_first(list); list_valid(p, list); p = list_next(p, list)) {
        const char *payload = static_cast<const char *>(list_item(p, list));
        // The length is bounded by the element size, so reading cannot run on into the next
        // element.
        out.emplace_back(payload, strnlen(payload, kUnitFactorSize));
    }
    return out;
}

// Both new lists are complete before the old ones go, so a false answer leaves the unit's
// composition as it was. Too many factors in both vectors together are refused before anything is
// built.
bool set_unit_factors(Unit_Handle unit, const std::vector<std::string> &numerator,
                      const std::vector<std::string> &denominator)
{
    if (!unit || numerator.size() + denominator.size() > std::size_t(kMaxUnitFactors))
        return false;
    std::vector<std::string> num, den;
    for (const std::string &f : numerator)
        num.push_back(factor_key(f.c_str()));
    for (const std::string &f : denominator)
        den.push_back(factor_key(f.c_str()));
    bool ok = true;
    // ok is only ever set to false, so a failure on the numerator is still seen after the
    // denominator has succeeded.
    LIST *n = sorted_factor_list(std::move(num), &ok);
    LIST *d = sorted_factor_list(std::move(den), &ok);
    if (!ok) {
        list_dispose(n);
        list_dispose(d);
        return false;
    }
    clear_unit_factors(unit);
    (*unit)->numerator = n;
    (*unit)->denominator = d;
    return true;
}

// Compares factors as they are written, without expanding them, so a unit written "n" differs from
// one written "kg*m/s^2". Numerators decide first and an empty list sorts before a filled one:
// "1/s" comes before "m/s". Neither handle may be null.
int compare_compositions_raw(Unit_Handle a, Unit_Handle b)
{
    // An empty list compares as a LIST without elements.
    auto compare = [](const LIST *x, const LIST *y) {
        if (list_is_empty(x) && list_is_empty(y))
            return 0;
        if (list_is_empty(x))
            return -1;
        if (list_is_empty(y))
            return 1;
        return list_compare(x, y, factor_compare);
    };
    int order = compare((*a)->numerator, (*b)->numerator);
    return order ? order : compare((*a)->denominator, (*b)->denominator);
}

// --- Registry ---

TREE *unit_names() { return g_names; }
TREE *unit_compositions() { return g_compositions; }
STACK *unit_stack() { return g_stack; }

// Safe to repeat, since a stack already there is kept. load_unit_library calls it at its end and
// dispose_unit_library takes the stack away.
bool make_unit_stack()
{
    if (!g_stack)
        g_stack = stack_create(list_create(nullptr, 500, kElementAddressSize, kElementValue));
    return g_stack != nullptr;
}

namespace {

// There is one watcher at a time, and setting another replaces it. register_unit and
// unregister_unit call it after they have worked on the trees, so it may read the registry.
void (*g_library_watch)() = nullptr;

void library_changed()
{
    if (g_library_watch)
        g_library_watch();
}

} // namespace

void set_unit_library_watch(void (*watch)()) { g_library_watch = watch; }

// True also when a unit of that name is filed already, even if it is a different record. A caller
// that needs to know whether this very record went in has to ask unit_is_registered, as
// intern_unit does.
bool register_unit(Unit_Handle unit)
{
    if (!unit || !ensure_trees())
        return false;
    if (tree_find(unit, g_names))
        return true;
    // Normalising expands a factor through the unit its name finds: a definition that leads back
    // to itself would never end, and one whose expansion passes the bound would not fit.
    std::vector<std::string> num, den;
    // The unit is passed as the one being defined as well, because it is not in the name tree yet
    // and a factor that leads back to its own name would otherwise not find it.
    switch (unit_normal_form(unit, unit, &num, &den)) {
    case kNormalFormCircular:
        tell_unit_refused(kUnitReachesItself, unit);
        return false;
    case kNormalFormTooLarge:
        tell_unit_refused(kUnitTooLarge, unit);
        return false;
    case kNormalForm:
        break;
    }
    g_unfiled.erase(unit);
    // The composition is taken, so the unit becomes a synonym: it is filed by name only and loses
    // its alias. Lookups by composition keep answering the unit that came first.
    if (tree_find(unit, g_compositions)) {
        (*unit)->unit_flags |= kUnitSynonym;
        set_unit_alias(unit, "");
        tree_insert(unit, g_names);
        library_changed();
        return true;
    }
    if (!tree_insert(unit, g_names))
        return true;
    // When the composition cannot be filed the name is taken out again, so that a unit not marked
    // as a synonym is in both trees or in neither.
    if (!tree_insert(unit, g_compositions))
        tree_remove(unit, g_names);
    library_changed();
    return true;
}

// Takes over the record, and the caller must go on with the answer. If the name is known with the
// same composition, the argument is freed and the known unit answered. If the name is known with
// another composition, or registering is refused, the record itself is answered and kept in
// g_unfiled. Otherwise it is filed.
Unit_Handle intern_unit(Unit_Handle unit)
{
    if (!unit)
        return nullptr;
    Unit_Handle known = find_unit_by_name(handle_text((*unit)->name));
    if (known == unit)
        return unit;
    if (known && compare_compositions_raw(known, unit) == 0) {
        free_unit_record(unit);
        return known;
    }
    if (!known)
        register_unit(unit);
    if (!unit_is_registered(unit))
        g_unfiled.insert(unit);
    return unit;
}

// The registry owns a record that either tree finds as itself or that was set aside. Lookups
// compare contents, so the address is checked too: an unfiled copy with an equal name and
// composition is not owned.
bool unit_is_owned(Unit_Handle unit)
{
    return unit && (unit_is_registered(unit) || find_unit_by_composition(unit) == unit || g_unfiled.count(unit));
}

Unit_Handle adopt_document_unit(Unit_Handle unit)
{
    set_unit_document_mark(unit);
    return intern_unit(unit);
}

// Takes the record out of the registry's keeping without freeing it, so neither the purge nor the
// shutdown will free it afterwards.
void give_back_document_unit(Unit_Handle unit)
{
    if (!unit)
        return;
    g_unfiled.erase(unit);
    if (unit_is_registered(unit))
        unregister_unit(unit);
}

void unregister_unit(Unit_Handle unit)
{
    if (!unit)
        return;
    // The trees find by key, so the hit may be another record. The name entry goes only if its
    // composition matches, and below the composition entry only if its name matches. Removing a
    // synonym thus leaves the unit it shares a composition with in place.
    Unit_Handle by_name = tree_unit(tree_find(unit, g_names), g_names);
    if (by_name && compare_compositions_raw(by_name, unit) == 0)
        tree_remove(unit, g_names);
    Unit_Handle by_composition = tree_unit(tree_find(unit, g_compositions), g_compositions);
    if (by_composition && names_equal(by_composition, unit))
        tree_remove(unit, g_compositions);
    library_changed();
}

bool unit_is_registered(Unit_Handle unit)
{
    return unit && g_names && tree_unit(tree_find(unit, g_names), g_names) == unit;
}

Unit_Handle find_unit_by_name(const char *text)
{
    if (!g_names)
        return nullptr;
    Name_Probe probe(text ? text : "");
    return tree_unit(tree_find(probe.handle(), g_names), g_names);
}

// Looks at every unit of the composition tree, since no tree is ordered by shown text. Synonyms
// are not found this way, and among equal texts the first in composition order is answered.
Unit_Handle find_unit_by_shown_text(const char *text)
{
    std::vector<Unit_Handle> units;
    collect_walk(g_compositions, units, kTreeInOrder);
    std::string wanted = lower_text(text);
    for (Unit_Handle unit : units)
        if (lower_text(unit_shown_text(unit)) == wanted)
            return unit;
    return nullptr;
}

std::vector<Unit_Handle> registered_units()
{
    std::vector<Unit_Handle> units;
    collect_walk(g_names, units, kTreeInOrder);
    return units;
}

Unit_Handle find_unit_by_composition(Unit_Handle unit)
{
    if (!unit || !g_compositions)
        return nullptr;
    return tree_unit(tree_find(unit, g_compositions), g_compositions);
}

// Answers only synonyms: the first one in name order with this composition, or null when there is
// none. unit_definition_text uses it to find the name to write after "%ALIAS%".
Unit_Handle find_unit(Unit_Handle unit)
{
    if (!unit)
        return nullptr;
    std::vector<Unit_Handle> units;
    collect_walk(g_names, units, kTreeInOrder);
    for (Unit_Handle known : units)
        if (unit_has_flag(known, kUnitSynonym) && compare_compositions_raw(known, unit) == 0)
            return known;
    return nullptr;
}

Unit_Handle time_unit()
{
    const Run_Specs *specs = current_run_specs();
    // The cleared buffer has one byte more than the label size, so a label that fills its field
    // still ends in a zero.
    char label[kTimeLabelSize + 1] = {};
    if (specs)
        std::memcpy(label, specs->time_label, sizeof specs->time_label);
    Unit_Handle known = find_unit_by_shown_text(label);
    if (known)
        return known;
    Unit_Handle unit = new_unit_record(label, "");
    if (!unit)
        return nullptr;
    // A new time unit has its own label as its only factor, which makes it a base unit that
    // normalising does not expand further.
    if (!add_unit_factor(unit, false, label)) {
        free_unit_record(unit);
        return nullptr;
    }
    return intern_unit(unit);
}

// The caller disposes of the list, but the units in it remain the registry's. Synonyms are left
// out because the composition tree is the source.
LIST *collect_unit_list()
{
    std::vector<Unit_Handle> units;
    collect_walk(g_compositions, units, kTreeInOrder);
    std::stable_sort(units.begin(), units.end(), shown_less);
    LIST *list = list_create(nullptr, SInt32(units.size()) + 4, kElementAddressSize, kElementHandle);
    for (Unit_Handle unit : units) {
        if (!list_reserve(&list))
            break;
        list_insert(&unit, list_end(list), list);
    }
    return list;
}

bool unit_in_use(Unit_Handle unit)
{
    Simulation_Handle model = current_simulation_model();
    if (!unit || !model)
        return false;
    for (SInt16 i = first_entity_index(model); i >= 0 && i != entity_index_end(model);
         i = next_entity_index(model, i)) {
        Entity_Handle e = model_entity_handle(model, i);
        Unit_Handle units = e ? Unit_Handle((*e)->units) : nullptr;
        // Compared in normal form, so a variable counts as using the unit even when its units are
        // written with other factors that expand to the same base.
        if (units && compare_units_normalised(units, unit) == 0)
            return true;
    }
    return false;
}

// --- Definitions ---

Unit_Handle parse_unit_definition(const Unit_String_Source &next_string)
{
    std::string name, alias, s;
    if (!next_string(name))
        return nullptr;
    if (!next_string(alias))
        alias.clear();
    Unit_Handle unit = new_unit_record(name.c_str(), alias.c_str());
    enum { kNumerator, kDenominator, kSynonyms, kIgnored } state = kNumerator;
    bool refused = false; // the registry would not take the unit: nor its synonyms
    while (next_string(s)) {
        if (s == "%END%")
            break;
        if (state == kIgnored)
            continue;
        if (s == "%DEN%") {
            state = kDenominator;
            continue;
        }
        if (s == "%ALIAS%") {
            state = kSynonyms;
            continue;
        }
        // A string that opens with a percent sign but does not close with one starts a part that
        // is skipped up to "%END%".
        if (s.size() >= 3 && s.front() == '%' && s.back() != '%') {
            state = kIgnored;
            continue;
        }
        // Without a record the strings are still read, so that the source stands at the next
        // definition afterwards.
        if (!unit)
            continue;
        if (state == kSynonyms) {
            // The unit itself must be filed before its first synonym. Whichever comes first takes
            // the place in the composition tree, and the later one is marked as the synonym.
            if (!refused && !find_unit_by_name(handle_text((*unit)->name)))
                refused = !register_unit(unit);
            if (refused)
                continue;
            Unit_Handle synonym = copy_unit_record(unit);
            if (!synonym)
                continue;
            set_unit_alias(synonym, "");
            (*synonym)->unit_flags = kUnitLibrary;
            if (set_unit_name(synonym, s.c_str()) && !find_unit_by_name(s.c_str()))
                register_unit(synonym);
            else
                free_unit_record(synonym);
        } else {
            add_unit_factor(unit, state == kDenominator, s.c_str());
        }
    }
    // A unit without synonyms is filed only here, once all its factors are known. For one filed in
    // the loop the call finds the name and changes nothing.
    if (unit && !refused)
        register_unit(unit);
    return unit;
}

// --- The library ---

void read_unit_resource_data(const UInt8 *data, Size size, SInt16 resource_id,
                             const Unit_Library_Item &on_unit)
{
    if (!data || size < 2)
        return;
    // The count is big-endian and counts strings, not definitions: the bytes 1 and 2 mean 258
    // strings. Each string follows as a length byte and its characters.
    SInt32 count = (SInt32(data[0]) << 8) | data[1];
    Size at = 2;
    SInt32 read = 0;
    auto next = [&](std::string &out) {
        if (read >= count || at >= size)
            return false;
        Size length = data[at];
        if (at + 1 + length > size)
            return false; // a string cut short by the resource's end ends the definitions
        std::string mac(reinterpret_cast<const char *>(data + at + 1), std::size_t(length));
        out = mac;
        at += 1 + length;
        ++read;
        return true;
    };
    while (read < count && at < size) {
        SInt32 before = read;
        Unit_Handle unit = parse_unit_definition(next);
        // When no string was taken, a cut-off string blocks the way and another round would stand
        // at the same place for ever.
        if (read == before)
            break;
        if (!unit)
            continue;
        (*unit)->unit_flags |= kUnitLibrary;
        // A definition whose name is registered already stays out of the registry and is freed;
        // its menu item is still given (the registered unit of that name).
        Unit_Handle shown = unit;
        if (!unit_is_registered(unit)) {
            shown = find_unit_by_name(handle_text((*unit)->name));
            free_unit_record(unit);
        }
        if (on_unit && shown)
            on_unit(resource_id, shown);
    }
}

void load_unit_library(SInt16 resource_file, const Unit_Library_Item &on_unit)
{
    // The current resource file is changed for the indexed calls and set back at the end, so the
    // caller's own resource calls are not affected.
    SInt16 previous = CurResFile();
    UseResFile(resource_file);
    SInt16 count = Count1Resources(kUnitResourceType);
    for (SInt16 index = 1; index <= count; ++index) {
        Handle indexed = Get1IndResource(kUnitResourceType, index);
        if (!indexed)
            continue;
        SInt16 id = 0;
        GetResInfo(indexed, &id, nullptr, nullptr);
        Handle resource = GetResource(kUnitResourceType, id);
        if (!resource)
            continue;
        // A category is offered through its menu of the same id: without one it is left out.
        MenuHandle menu = GetMenu(id);
        if (!menu) {
            ReleaseResource(resource);
            continue;
        }
        DisposeMenu(menu);
        Size size = GetHandleSize(resource);
        // The bytes are copied out because filing units allocates memory, and a relocatable block
        // may move while a pointer into it is in use. The resource can then be released before
        // reading begins.
        std::vector<UInt8> bytes(static_cast<std::size_t>(size));
        if (size > 0)
            std::memcpy(bytes.data(), *resource, std::size_t(size));
        ReleaseResource(resource);
        read_unit_resource_data(bytes.data(), size, id, on_unit);
    }
    UseResFile(previous);
    make_unit_stack();
}

void start_unit_library()
{
    load_unit_library(CurResFile());
}

void dispose_unit_library()
{
    std::vector<Unit_Handle> units;
    // The name tree alone gives every filed record exactly once; freeing from both trees would
    // free most units twice. The trees go before the records, as their order is read from them.
    collect_walk(g_names, units, kTreePostOrder);
    tree_dispose(g_names);
    tree_dispose(g_compositions);
    g_names = nullptr;
    g_compositions = nullptr;
    for (Unit_Handle unit : units)
        free_unit_record(unit);
    std::unordered_set<Unit_Handle> unfiled;
    // free_unit_record erases from g_unfiled, so the set is swapped into a local one that stays
    // unchanged during the loop.
    unfiled.swap(g_unfiled);
    for (Unit_Handle unit : unfiled)
        free_unit_record(unit);
    stack_dispose(g_stack);
    g_stack = nullptr;
}

// Frees every unit that is neither user-defined nor from the library, whether or not it has the
// document mark; the others only lose that mark. No variable may still point to a freed unit
// afterwards.
void purge_document_units()
{
    // Collect first: removing and freeing while the walk is in a tree would pull nodes out from
    // under it.
    std::vector<Unit_Handle> units;
    collect_walk(g_names, units, kTreePostOrder);
    for (Unit_Handle unit : units) {
        if (unit_has_flag(unit, kUnitUserDefined) || unit_has_flag(unit, kUnitLibrary)) {
            (*unit)->unit_flags &= UInt16(~kUnitDocument);
            continue;
        }
        // Both entries go before the record is freed, since the trees read names and factors
        // through it when they search.
        if (tree_unit(tree_find(unit, g_names), g_names) &&
            compare_compositions_raw(tree_unit(tree_find(unit, g_names), g_names), unit) == 0)
            tree_remove(unit, g_names);
        Unit_Handle by_composition = tree_unit(tree_find(unit, g_compositions), g_compositions);
        if (by_composition && names_equal(by_composition, unit))
            tree_remove(unit, g_compositions);
        free_unit_record(unit);
    }
    for (auto it = g_unfiled.begin(); it != g_unfiled.end();) {
        Unit_Handle unit = *it;
        if (unit_has_flag(unit, kUnitUserDefined) || unit_has_flag(unit, kUnitLibrary)) {
            (*unit)->unit_flags &= UInt16(~kUnitDocument);
            ++it;
            continue;
        }
        // Erased through the iterator before freeing: free_unit_record erases by value, which
        // would leave the iterator pointing at a removed element.
        it = g_unfiled.erase(it);
        free_unit_record(unit);
    }
}

// --- Settings file ---

std::string unit_definition_text(Unit_Handle unit)
{
    if (!unit)
        return {};
    std::string out;
    // Each field is followed by "##", the last "%END%" by nothing. A unit "Speed" of m/s without
    // an alias becomes "Speed####m##%DEN%##s##%END%"; the empty alias keeps its place as an empty
    // field.
    auto field = [&out](const std::string &s) { out += s; out += "##"; };
    field(handle_text((*unit)->name));
    field(handle_text((*unit)->alias));
    for (SInt32 i = 0, n = unit_factor_count(unit, false); i < n; ++i)
        field(unit_factor(unit, false, i));
    if (unit_factor_count(unit, true) > 0) {
        field("%DEN%");
        for (SInt32 i = 0, n = unit_factor_count(unit, true); i < n; ++i)
            field(unit_factor(unit, true, i));
    }
    Unit_Handle synonym = find_unit(unit);
    if (synonym && synonym != unit) {
        field("%ALIAS%");
        field(handle_text((*synonym)->name));
    }
    out += "%END%";
    return out;
}

Unit_Handle parse_unit_definition_text(const char *text)
{
    if (!text)
        return nullptr;
    std::string_view rest(text);
    bool done = false;
    auto next = [&](std::string &out) {
        if (done)
            return false;
        std::size_t at = rest.find("##");
        if (at == std::string_view::npos) {
            // The last field runs to the end of the text ("%END%" has no separator).
            if (rest.empty())
                return false;
            out.assign(rest);
            done = true;
            return true;
        }
        // Empty fields are handed on as they are. In "Speed####m" the second one is the missing
        // alias, and skipping it would turn "m" into the alias.
        out.assign(rest.substr(0, at));
        rest.remove_prefix(at + 2);
        return true;
    };
    Unit_Handle unit = parse_unit_definition(next);
    if (unit && !unit_is_registered(unit)) {
        // A unit of that name is known already: the registered one is marked instead.
        Unit_Handle known = find_unit_by_name(handle_text((*unit)->name));
        free_unit_record(unit);
        unit = known;
    }
    // The unit may be null here, when the definition was refused and no unit of that name is
    // known; the setter then does nothing.
    set_unit_user_defined(unit, true);
    return unit;
}

void write_unit_prefs(const Unit_Prefs_Writer &write)
{
    LIST *list = collect_unit_list();
    int counter = 0;
    char key[32];
    for (SInt32 p = list_first(list); list_valid(p, list); p = list_next(p, list)) {
        Unit_Handle unit = nullptr;
        list_get(&unit, p, list);
        if (!unit_is_user_defined(unit))
            continue;
        std::snprintf(key, sizeof key, "units%d", counter++);
        write(key, unit_definition_text(unit).c_str());
    }
    // An empty value after the last unit ends the list for read_unit_prefs. With two units the
    // keys are units0, units1 and an empty units2, so longer lists saved earlier are not read past
    // that point.
    std::snprintf(key, sizeof key, "units%d", counter);
    write(key, "");
    list_dispose(list);
}

void read_unit_prefs(const Unit_Prefs_Reader &read)
{
    char key[32];
    std::vector<char> value(static_cast<std::size_t>(kUnitPrefsValueSize));
    for (int counter = 0;; ++counter) {
        std::snprintf(key, sizeof key, "units%d", counter);
        std::fill(value.begin(), value.end(), '\0');
        Size length = read(key, value.data(), Size(value.size()));
        // A negative length counts as empty and ends the loop; a length at or beyond the buffer is
        // cut by one so that the closing zero fits.
        length = std::clamp<Size>(length, 0, Size(value.size()) - 1);
        value[std::size_t(length)] = '\0';
        if (!value[0])
            break;
        parse_unit_definition_text(value.data());
    }
}

// --- The entity seam ---

void install_unit_services()
{
    // A variable's own record goes with it; one the registry holds may be shared by any number of
    // variables and stays.
    store_services().dispose_units = [](Handle units) {
        Unit_Handle unit = Unit_Handle(units);
        if (unit && !unit_is_owned(unit))
            free_unit_record(unit);
    };
}
