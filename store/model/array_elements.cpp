/*
 * Keeps the elements of an arrayed entity in step with their owner. An element is an entity of its
 * own that holds its subscript tuple in array_info and the owner's index in object_index, while
 * two option bits on the owner say whether equations and graphical functions are shared. Work on
 * all elements goes through for_each_array_element, which steps a private copy of the owner's
 * subscript list and lets a visitor stop the walk, so yes/no questions are answered by how the
 * walk ended. The name scanner finds set names in equation text, and from it come renaming and the
 * spreading of one array equation over the elements. The flow tests decide which subscript lists
 * the two ends of a flow can have together. Hooks and services are optional and are tested before
 * they are called.
 */
#include "store/model/array_elements.h"

#include "store/model/arrayed.h"
#include "store/model/deletion.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/numbers.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// A null result stands for an index without an entity. Code here looks an entity up again after
// calls that create or change entities instead of keeping an older handle.
Entity_Handle live(SInt16 index) { return entity_at(index); }
Entity_Handle live_ref(Model_Index ref) { return entity_at(ref.index); }

// array_info is read as a subscript tuple only when array_kind says the entity is an element. The
// list returned is the one the element holds, not a copy, so a caller must not dispose of it.
Subscript_List element_tuple(SInt16 element)
{
    Entity_Handle e = live(element);
    return e && (*e)->array_kind == kArrayElement ? reinterpret_cast<Subscript_List>((*e)->array_info) : nullptr;
}

// A blank is not a name character although names may contain blanks; find_name_in_equation joins
// the runs itself. Digits count, so a number is scanned as one whole candidate and not digit by
// digit.
bool is_name_char(UInt8 c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '\'' || c == '@' || c == '\\' || c == '`';
}

bool is_space(UInt8 c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_constant_entity(SInt16 index)
{
    Entity_Handle e = live(index);
    return e && svc_is_constant_equation((*e)->tokens, (*e)->token_count);
}

} // namespace

// --- Array fields ---

UInt8 ref_entity_array_kind(Model_Index ref)
{
    Entity_Handle e = live_ref(ref);
    return e ? (*e)->array_kind : 0;
}

void ref_set_entity_array_kind(Model_Index ref, UInt8 kind)
{
    if (Entity_Handle e = live_ref(ref))
        (*e)->array_kind = kind;
}

// The bit is stored the other way round: kOptionOwnEquations clear means one equation serves the
// whole array. A missing entity answers false, so false alone does not prove that the elements
// have their own equations.
bool ref_array_single_equation(Model_Index ref)
{
    Entity_Handle e = live_ref(ref);
    return e && ((*e)->entity_options & kOptionOwnEquations) == 0;
}

// Turning the shared equation on clears the bit. Only the option changes;
// distribute_array_equation is what copies text to the elements.
void ref_set_array_single_equation(Model_Index ref, bool on)
{
    if (Entity_Handle e = live_ref(ref))
        (*e)->entity_options = on ? SInt16((*e)->entity_options & ~kOptionOwnEquations)
                                  : SInt16((*e)->entity_options | kOptionOwnEquations);
}

// Same inverted sense as the equation option, with its own bit: clear means one graphical function
// for the array.
bool array_single_gf(SInt16 index)
{
    Entity_Handle e = live(index);
    return e && ((*e)->entity_options & kOptionOwnGf) == 0;
}

void set_array_single_gf(SInt16 index, bool on)
{
    if (Entity_Handle e = live(index))
        (*e)->entity_options = on ? SInt16((*e)->entity_options & ~kOptionOwnGf)
                                  : SInt16((*e)->entity_options | kOptionOwnGf);
}

// The four tests below can pass a null model in the reference because the lookup behind them uses
// only the index.
bool ref_is_arrayed_entity(Model_Index ref) { return ref_entity_array_kind(ref) == kArrayedEntity; }
bool is_arrayed_entity(SInt16 index) { return ref_is_arrayed_entity(make_ref(nullptr, index)); }
bool ref_is_array_member(Model_Index ref) { return ref_entity_array_kind(ref) == kArrayElement; }
bool is_array_member(SInt16 index) { return ref_is_array_member(make_ref(nullptr, index)); }

bool is_arrayed_single_equation(SInt16 index)
{
    return is_arrayed_entity(index) && ref_array_single_equation(make_ref(nullptr, index));
}

Handle ref_entity_array_info(Model_Index ref)
{
    Entity_Handle e = live_ref(ref);
    return e ? (*e)->array_info : nullptr;
}

// Only swaps the handle. The one held before is not freed, so a caller that replaces it must have
// dealt with it first.
void ref_set_entity_array_info(Model_Index ref, Handle info)
{
    if (Entity_Handle e = live_ref(ref))
        (*e)->array_info = info;
}

Subscript_List ref_member_subscripts(Model_Index ref)
{
    return element_tuple(ref.index);
}

// object_index is taken as the owner only for an element; for other entities the answer is
// kNoIndex, whatever that field holds.
SInt16 array_owner_of_member(SInt16 index)
{
    Entity_Handle e = live(index);
    return e && (*e)->array_kind == kArrayElement ? (*e)->object_index : kNoIndex;
}

// --- Elements ---

bool format_element_name(char *out, Size size, const char *base, Subscript_List list)
{
    // Writes the base, then the element texts between brackets with commas and no blanks: base
    // "Stock" with elements "North" and "2" gives "Stock[North,2]". A null base counts as empty
    // text.
    std::string name = base ? base : "";
    name += '[';
    char text[256];
    for (SInt32 i = 0; i < dimension_count(list); ++i) {
        if (i > 0)
            name += ',';
        sset_element_text(subscript_dimension_set(list, i), subscript_value(list, i), text, sizeof text);
        name += text;
    }
    name += ']';
    // The second test keeps room for the terminating zero: a name of 14 characters needs a size of
    // at least 15. On failure `out` is left untouched.
    if (name.size() > std::size_t(kMaxElementName) || Size(name.size()) >= size)
        return false;
    std::memcpy(out, name.c_str(), name.size() + 1);
    return true;
}

bool set_element_name(const char *base, SInt16 element, Subscript_List list)
{
    Entity_Handle e = live(element);
    char name[256];
    if (!e || !format_element_name(name, sizeof name, base, list))
        return false;
    return set_entity_name(e, name, SInt16(std::strlen(name)));
}

SInt16 create_array_element(SInt16 arrayed, Subscript_List list, bool link_flows)
{
    Entity_Handle a = live(arrayed);
    if (!a)
        return kNoIndex;
    // The kind is copied out before create_entity runs, and the owner is looked up again further
    // down, so nothing depends on the first handle after an entity has been added.
    UInt8 kind = (*a)->kind;
    SInt16 index = create_entity(kind, true);
    Entity_Handle x = live(index);
    if (!x)
        return kNoIndex;
    (*x)->array_kind = kArrayElement;
    (*x)->array_info = reinterpret_cast<Handle>(clone_subscript_list(list));
    (*x)->object_index = arrayed;
    double inf = INFINITY;
    // Starting parameters by kind. set_element_flow_constants later reads slot 0 of an 'l' and
    // slot 2 of a 'z', so a constant flow out of a fresh element of either kind gets the value 1.
    if (kind == 'l') {
        (*x)->stock_params[0] = 1;
        (*x)->stock_params[1] = inf;
        (*x)->stock_params[2] = inf;
    } else if (kind == 'z') {
        (*x)->stock_params[1] = 1;
        (*x)->stock_params[2] = 1;
        (*x)->stock_params[3] = inf;
    } else if (link_flows && (kind == 'm' || kind == 'o' || kind == 'u' || kind == 'y')) {
        set_entity_equation(x, "0", 1);
    }
    a = live(arrayed);
    char base[256];
    std::snprintf(base, sizeof base, "%s", (*a)->name ? *(*a)->name : "");
    set_element_name(base, index, list);
    // Relinking comes last, when the element already has its kind, tuple and owner and its name
    // has been set, so the hook can look at a finished element.
    if (link_flows && is_flow_kind(kind) && editing_services().relink_flow_element)
        editing_services().relink_flow_element(arrayed, index);
    return index;
}

void attach_array_to_sets(SInt16 index, Subscript_List list)
{
    if (!is_arrayed_entity(index))
        return;
    // Elements are built only when they are not ready yet, so attaching an array again keeps the
    // existing ones. The set registration below still runs on each call, once per dimension, and a
    // list that uses one set twice passes that set twice.
    if (!array_elements_ready(index))
        build_array_elements(index, list, true);
    Model_Index ref = make_ref(current_simulation_model(), index);
    for (SInt32 i = 0; i < dimension_count(list); ++i)
        add_sset_user(subscript_dimension_set(list, i), ref);
}

// Returns false only when a visitor returned false, which also ends the walk; an entity without a
// subscript list is visited zero times and gives true. Callers rely on both: "all" tests return
// the result as it is, "some" tests negate it.
bool for_each_array_element(SInt16 index, Element_Visitor visit, void *data)
{
    // The walk advances this tuple in place, so it must be a copy; stepping the entity's own list
    // would change its subscripts.
    Subscript_List tuple = copy_entity_subscript_list(index);
    if (!tuple)
        return true;
    SInt16 count = array_element_count(index);
    bool go_on = true;
    for (SInt16 k = 0; go_on && k < count; ++k) {
        SInt16 element = array_element_for_tuple(index, tuple);
        // A tuple without an element is passed over, but the tuple still advances below, so the
        // later elements keep their places.
        if (element >= 0)
            go_on = visit(element, data);
        next_subscript_tuple(tuple);
    }
    dispose_subscript_list(tuple);
    return go_on;
}

// With a shared equation only the array's own equation is judged; otherwise each element must be
// constant. Elements that are not ready give false, so the walk cannot report true merely because
// nothing has been built.
bool array_all_constant(SInt16 index)
{
    if (!is_arrayed_entity(index) || !array_elements_ready(index))
        return false;
    Entity_Handle e = live(index);
    if (ref_array_single_equation(make_ref(nullptr, index))) {
        if (svc_is_constant_equation((*e)->tokens, (*e)->token_count))
            return true;
        const char *text = (*e)->equation ? *(*e)->equation : "";
        // A shared equation whose text begins with '[' counts as constant even if its tokens do
        // not say so. The test looks at the very first character, so a leading blank defeats it.
        return text[0] == '[';
    }
    return for_each_array_element(
        index, [](SInt16 x, void *) { return is_constant_entity(x) || array_all_constant(x); }, nullptr);
}

bool array_has_constant_element(SInt16 index)
{
    if (!is_arrayed_entity(index))
        return false;
    // The visitor returns false at the first constant element, so a walk that was cut short means
    // one was found. An array with no elements therefore gives false.
    return !for_each_array_element(
        index, [](SInt16 x, void *) { return !(is_constant_entity(x) || array_all_constant(x)); }, nullptr);
}

// The predicate travels through the visitor's data pointer and is cast back to the same type
// before the call. The walk ends at the first element that fails; an array without elements
// satisfies any predicate.
bool all_elements_satisfy(SInt16 index, Element_Predicate predicate)
{
    if (!is_arrayed_entity(index) || !predicate)
        return false;
    return for_each_array_element(
        index, [](SInt16 x, void *p) { return reinterpret_cast<Element_Predicate>(p)(x); },
        reinterpret_cast<void *>(predicate));
}

// The visitor writes the index and stops, so the result is the first in tuple order, or kNoIndex
// when the walk reaches the end. Tuples without an element are skipped and do not count as
// undefined.
SInt16 first_undefined_element(SInt16 index)
{
    SInt16 found = kNoIndex;
    for_each_array_element(
        index,
        [](SInt16 x, void *out) {
            Entity_Handle e = entity_at(x);
            if (e && (*e)->defined)
                return true;
            *static_cast<SInt16 *>(out) = x;
            return false;
        },
        &found);
    return found;
}

void update_array_defined_flag(SInt16 index)
{
    if (!is_arrayed_entity(index))
        return;
    svc_set_entity_status_flag(index, first_undefined_element(index) < 0 ? 1 : 0);
}

// Writes the field directly in each element and leaves the array entity's own flag alone;
// update_array_defined_flag derives that one from the elements.
void set_elements_defined(SInt16 index, SInt16 status)
{
    for_each_array_element(
        index,
        [](SInt16 x, void *s) {
            if (Entity_Handle e = entity_at(x))
                (*e)->defined = *static_cast<SInt16 *>(s);
            return true;
        },
        &status);
}

// Sets the bare kind field. change_elements_kind is the variant that goes through the deletion
// service when one is installed.
void set_elements_kind(SInt16 index, UInt8 kind)
{
    for_each_array_element(
        index,
        [](SInt16 x, void *k) {
            if (Entity_Handle e = entity_at(x))
                (*e)->kind = *static_cast<UInt8 *>(k);
            return true;
        },
        &kind);
}

// The sector is handed down from an array to its elements, but not upwards: given an element, only
// that element changes.
void set_entity_sector(SInt16 index, SInt32 sector)
{
    Entity_Handle e = live(index);
    if (!e)
        return;
    (*e)->sector = sector;
    if (is_arrayed_entity(index))
        for_each_array_element(
            index,
            [](SInt16 x, void *s) {
                if (Entity_Handle el = entity_at(x))
                    (*el)->sector = *static_cast<SInt32 *>(s);
                return true;
            },
            &sector);
}

// --- Names in equations ---

bool find_name_in_equation(const char *text, SInt32 *position, const char *name, SInt32 *match_start,
                           SInt32 dimension)
{
    // Searches from *position and compares whole candidates, so "Net" does not match inside
    // "Netto"; case matters. In "a + Net Flow * 2" the name "Net Flow" gives a match start of 4
    // and a position of 13, on the '*', since the blank after the name belongs to the candidate.
    // Without a match *position ends at the end of the text.
    const UInt8 *t = reinterpret_cast<const UInt8 *>(text);
    const UInt8 *n = reinterpret_cast<const UInt8 *>(name);
    SInt32 p = *position;
    bool name_has_bracket = std::strchr(name, '[') != nullptr;
    while (t[p]) {
        while (is_space(t[p]))
            ++p;
        if (t[p] == '{') {
            while (t[p] && t[p] != '}')
                ++p;
            // An unclosed brace runs to the end of the text; the test keeps the scan from stepping
            // past the terminating zero.
            if (t[p])
                ++p;
        }
        while (is_space(t[p]))
            ++p;
        if (!t[p])
            break;
        bool bracketed = false;
        // Dimension 0 accepts a name only when it comes right after '[', as the first subscript.
        // Any other value, including 1 and -1, accepts it anywhere.
        if (dimension == 0 && t[p] == '[') {
            ++p;
            while (is_space(t[p]))
                ++p;
            bracketed = true;
        }
        if (!is_name_char(t[p])) {
            if (t[p])
                ++p;
            continue;
        }
        SInt32 start = p;
        // The candidate: a run of name characters with the blanks after it (and, for a name with a
        // subscript, through the matching "]"). A name written with a blank in it goes on over the
        // next run only while the name itself goes on there, so that keywords written between
        // names ("IF x THEN y") never join them into one candidate.
        auto candidate_end = [&](SInt32 from) {
            SInt32 at = from;
            while (is_name_char(t[at]))
                ++at;
            while (t[at] == ' ')
                ++at;
            // Depth is counted so that the candidate for a name like "x[y[1]]" ends at the outer
            // bracket and not at the first ']'.
            if (name_has_bracket && t[at] == '[') {
                int depth = 0;
                while (t[at]) {
                    if (t[at] == '[')
                        ++depth;
                    else if (t[at] == ']' && --depth == 0) {
                        ++at;
                        break;
                    }
                    ++at;
                }
            }
            return at;
        };
        SInt32 end = candidate_end(p);
        SInt32 a = start, b = 0;
        bool equal = true;
        while (a < end || n[b]) {
            // Blanks are skipped on both sides, so the text "NetFlow" also matches the name "Net
            // Flow". The reverse fails: for the name "NetFlow" the candidate "Net " is not
            // extended, because the name has no blank at that point.
            if (a < end && t[a] == ' ') { ++a; continue; }
            if (n[b] == ' ') { ++b; continue; }
            // The candidate is used up while the name goes on after a blank. It grows by one more
            // run only if the text also has a blank there followed by a name character.
            if (a >= end && n[b] && b > 0 && n[b - 1] == ' ' && end > start && t[end - 1] == ' ' &&
                is_name_char(t[end])) {
                end = candidate_end(end);
                continue;
            }
            if (a >= end || !n[b]) { equal = false; break; }
            // A line break inside a name is written as '_' in equations, so the name "Net",
            // return, "Flow" matches the text "Net_Flow".
            if (t[a] == n[b] || (t[a] == '_' && (n[b] == '\r' || n[b] == '\n'))) {
                ++a;
                ++b;
                continue;
            }
            equal = false;
            break;
        }
        if (equal && (dimension != 0 || bracketed)) {
            *match_start = start;
            *position = end;
            return true;
        }
        // The search goes on after the whole rejected candidate. A candidate holds at least one
        // name character, so the scan moves forward on each pass.
        p = end;
    }
    *position = p;
    return false;
}

// Returns true when the name does not occur, leaving the equation unset. False means a missing
// entity or name, a result that is too long, or a failure to store it.
bool replace_name_in_equation(SInt16 index, const char *old_name, const char *new_name, SInt32 dimension)
{
    Entity_Handle e = live(index);
    if (!e || !old_name || !new_name || !old_name[0])
        return false;
    std::string source = (*e)->equation ? *(*e)->equation : "";
    std::string replacement = new_name;
    // Line breaks in the new name become '_', the form that find_name_in_equation recognises
    // later.
    for (char &c : replacement)
        if (c == '\r' || c == '\n')
            c = '_';
    std::string result;
    SInt32 position = 0, last = 0, start = 0;
    bool changed = false;
    // The search runs over the unchanged source while the result is built separately, so replaced
    // text is not searched again and renaming "a" to "a b" cannot loop.
    while (find_name_in_equation(source.c_str(), &position, old_name, &start, dimension)) {
        result.append(source, std::size_t(last), std::size_t(start - last));
        // Trailing blanks of the candidate stay in the text.
        SInt32 kept = position;
        while (kept > start && source[std::size_t(kept - 1)] == ' ')
            --kept;
        result += replacement;
        result.append(source, std::size_t(kept), std::size_t(position - kept));
        last = position;
        changed = true;
    }
    if (!changed)
        return true;
    result.append(source, std::size_t(last), std::string::npos);
    // The length is passed on as an SInt16, whose largest value is 32767; a longer result is
    // refused and the old equation stays.
    if (result.size() > 32767)
        return false;
    return set_entity_equation(e, result.c_str(), SInt16(result.size()));
}

bool rewrite_equation_name(SInt16 index, const char *old_name, const char *new_name)
{
    // Dimension -1 is nonzero, so the name is replaced wherever it occurs and not just as a first
    // subscript.
    return replace_name_in_equation(index, old_name, new_name, -1);
}

void distribute_array_equation(SInt16 index)
{
    if (!is_arrayed_entity(index))
        return;
    Subscript_List list = entity_subscript_list(index);
    // With two different sets the first name is replaced only right after '[' and the second
    // anywhere. For the sets Region and Product and the tuple (North, Tea),
    // "Cost[Region,Product]*2" becomes "Cost[North,Product]*2" and then "Cost[North,Tea]*2".
    bool per_dimension = dimension_count(list) == 2 && subscript_dimension_set(list, 0) != subscript_dimension_set(list, 1);
    Subscript_List tuple = copy_entity_subscript_list(index);
    SInt16 count = array_element_count(index);
    for (SInt16 k = 0; k < count; ++k) {
        SInt16 element = array_element_for_tuple(index, tuple);
        Entity_Handle a = live(index);
        Entity_Handle x = live(element);
        if (a && x) {
            // Each element starts afresh from the array's text, which still carries the set names;
            // starting from an already rewritten element would leave no set name to replace.
            std::string text = (*a)->equation ? *(*a)->equation : "";
            set_entity_equation(x, text.c_str(), SInt16(text.size()));
            for (SInt32 i = 0; i < dimension_count(tuple); ++i) {
                Sset_Handle set = subscript_dimension_set(tuple, i);
                char element_name[256];
                sset_element_text(set, subscript_value(tuple, i), element_name, sizeof element_name);
                std::string set_name = sset_name(set) ? *sset_name(set) : "";
                replace_name_in_equation(element, set_name.c_str(), element_name, per_dimension ? i : -1);
            }
        }
        next_subscript_tuple(tuple);
    }
    dispose_subscript_list(tuple);
}

void distribute_all_array_equations()
{
    Simulation_Handle model = current_simulation_model();
    for (SInt16 i = first_entity_index(model); i != entity_index_end(model); i = next_entity_index(model, i)) {
        if (!is_arrayed_single_equation(i))
            continue;
        Subscript_List list = entity_subscript_list(i);
        // Only arrays with one shared equation over two different sets are spread here;
        // one-dimensional arrays and those using a set twice are passed over.
        if (dimension_count(list) == 2 && subscript_dimension_set(list, 0) != subscript_dimension_set(list, 1))
            distribute_array_equation(i);
    }
}

// --- Arrayed flows and stocks ---

bool arrays_compatible(Subscript_List a, UInt8 kind_a, Subscript_List f, bool option, Subscript_List b,
                       UInt8 kind_b)
{
    // `a` belongs to the source end, `b` to the target end and `f` to the flow between them. The
    // lists may differ only within the limits below; with equal sets the flow's own list can still
    // rule the pair out.
    SInt32 da = dimension_count(a), db = dimension_count(b);
    bool conveyor_source = kind_a == 'l' || kind_a == 'z';
    if (!same_subscript_sets(a, b)) {
        if (da == 2 && db == 2)
            return false;
        // The list with more dimensions is passed first and must contain the sets of the other. A
        // source over Region fits a target over Region and Product, but not one over Product and
        // Year.
        if (da < db && !subscript_sets_contained(b, a))
            return false;
        if (db < da && !subscript_sets_contained(a, b))
            return false;
        // An 'l' or 'z' source needs more dimensions than its target, and a 'z' target more than
        // its source. Two one-dimensional lists over different sets therefore pass only when
        // neither rule applies.
        if (conveyor_source && !(db < da))
            return false;
        if (kind_b == 'z' && !(da < db))
            return false;
        return true;
    }
    // The flow's list counts only when its option is on; then an 'l' or 'z' source and a 'z'
    // target must each have the flow's sets exactly.
    if (option && f && (a || b)) {
        if (conveyor_source && !same_subscript_sets(a, f))
            return false;
        if (kind_b == 'z' && !same_subscript_sets(b, f))
            return false;
    }
    return true;
}

// Asks whether the entity could take `list` and `kind` given the flows it already has; the
// proposed values stand in for its current ones and nothing is changed. An element is answered for
// by its owner.
bool flow_arrays_fit(SInt16 index, Subscript_List list, UInt8 kind)
{
    SInt16 owner = array_owner_of_member(index);
    if (owner >= 0)
        index = owner;
    Entity_Handle e = live(index);
    if (!e)
        return false;
    auto links = [](Handle h, SInt16 count, SInt16 k) -> SInt16 {
        return h && k < count ? reinterpret_cast<const SInt16 *>(*h)[k] : kNoIndex;
    };
    // On an incoming flow this entity is the target, so the proposed list is compared as the
    // second end; the outgoing loop below puts it first. A flow with no entity at its other end,
    // or with an array element there, sets no limit.
    for (SInt16 k = 0; k < (*live(index))->in_link_count; ++k) {
        SInt16 flow = links((*live(index))->in_links, (*live(index))->in_link_count, k);
        SInt16 source = first_in_link(flow);
        if (source < 0 || is_array_member(source))
            continue;
        if (!arrays_compatible(entity_subscript_list(source), entity_kind(source), entity_subscript_list(flow),
                               flow_subscript_option(make_ref(current_simulation_model(), flow)), list, kind))
            return false;
    }
    for (SInt16 k = 0; k < (*live(index))->out_link_count; ++k) {
        SInt16 flow = links((*live(index))->out_links, (*live(index))->out_link_count, k);
        SInt16 target = first_out_link(flow);
        if (target < 0 || is_array_member(target))
            continue;
        if (!arrays_compatible(list, kind, entity_subscript_list(flow),
                               flow_subscript_option(make_ref(current_simulation_model(), flow)),
                               entity_subscript_list(target), entity_kind(target)))
            return false;
    }
    return true;
}

namespace {

Sset_List_Handle model_sets()
{
    Simulation_Handle sim = current_simulation_model();
    Model **model = sim ? (*sim)->model : nullptr;
    return reinterpret_cast<Sset_List_Handle>(model_sset_list(model));
}

} // namespace

void find_fitting_list_1d(SInt16 index, UInt8 kind, Subscript_List *out)
{
    // The list passed in is freed first, so *out must be null or a list the caller owns.
    // Afterwards it is null when no set fits, or else a new list that the caller must dispose of.
    dispose_subscript_list(*out);
    *out = nullptr;
    Sset_List_Handle sets = model_sets();
    Simulation_Handle sim = current_simulation_model();
    for (SInt32 p = sset_list_first(sets); p != sset_list_end(sets); p = sset_list_next(sets, p)) {
        Subscript_List list = new_subscript_list((*sim)->model, 1);
        append_subscript_dimension(list, sset_at_position(sets, p));
        if (flow_arrays_fit(index, list, kind)) {
            *out = list;
            return;
        }
        dispose_subscript_list(list);
    }
}

void find_fitting_list_2d(SInt16 index, UInt8 kind, Subscript_List *out)
{
    dispose_subscript_list(*out);
    *out = nullptr;
    Sset_List_Handle sets = model_sets();
    Simulation_Handle sim = current_simulation_model();
    // Tries ordered pairs, including a set with itself: sets A and B give (A,A), (A,B), (B,A),
    // (B,B), and the first that fits wins. Order matters because the dimensions of a list are
    // ordered.
    for (SInt32 p = sset_list_first(sets); p != sset_list_end(sets); p = sset_list_next(sets, p))
        for (SInt32 q = sset_list_first(sets); q != sset_list_end(sets); q = sset_list_next(sets, q)) {
            Subscript_List list = new_subscript_list((*sim)->model, 2);
            append_subscript_dimension(list, sset_at_position(sets, p));
            append_subscript_dimension(list, sset_at_position(sets, q));
            if (flow_arrays_fit(index, list, kind)) {
                *out = list;
                return;
            }
            dispose_subscript_list(list);
        }
}

// --- Operations over the elements ---

Array_Element_Hooks &array_element_hooks()
{
    // One shared table, created on the first call, so hooks can be filled in even while other
    // static objects are being set up.
    static Array_Element_Hooks hooks;
    return hooks;
}

namespace {

// Clears the handles and the count along with the memory, so calling it again does nothing. The
// entity must exist.
void free_gf_tables(Entity_Handle e)
{
    if ((*e)->gf_x)
        DisposeHandle((*e)->gf_x);
    if ((*e)->gf_y)
        DisposeHandle((*e)->gf_y);
    (*e)->gf_x = nullptr;
    (*e)->gf_y = nullptr;
    (*e)->gf_point_count = 0;
}

bool constant_or_all_constant(SInt16 element) { return is_constant_entity(element) || array_all_constant(element); }

// The constant equation of a value, in the form that reads back to the same number.
void give_constant_equation(SInt16 entity, double value)
{
    char text[64];
    format_double_exact(value, 1, text, sizeof text);
    // Recompiling follows only when the new text was accepted.
    if (set_entity_equation(live(entity), text, SInt16(std::strlen(text))))
        svc_recompile_entity(entity);
}

} // namespace

// Hands the array's kind and, on request, its poster down to the elements. The settings are
// bundled in a struct because a visitor gets a single data pointer.
void apply_to_elements(SInt16 index, bool copy_extras, bool mark_links)
{
    struct Pass {
        SInt16 owner;
        bool copy_extras, mark_links;
    } pass{index, copy_extras, mark_links};
    for_each_array_element(
        index,
        [](SInt16 x, void *data) {
            const Pass &p = *static_cast<Pass *>(data);
            Array_Element_Hooks &hooks = array_element_hooks();
            Entity_Handle owner = live(p.owner);
            if (!owner)
                return false;
            if (hooks.apply_kind_choice)
                hooks.apply_kind_choice(x, (*owner)->kind);
            // It is the input that loses its defined flag, not the element: each defined input
            // lying on a circular path with the element is marked undefined.
            if (p.mark_links && hooks.entity_on_circular_path) {
                for (SInt16 i = 0; i < count_in_links(x); ++i) {
                    const SInt16 in = in_link_at(x, i);
                    Entity_Handle e = live(in);
                    if (e && (*e)->defined && hooks.entity_on_circular_path(in, x))
                        (*live(in))->defined = 0;
                }
            }
            if (p.copy_extras) {
                Entity_Handle e = live(x);
                if ((*e)->poster)
                    svc_dispose_poster((*e)->poster);
                owner = live(p.owner);
                // The element gets its own clone, since each poster is disposed of through the
                // entity that holds it. Without an owner's poster or a clone hook the element ends
                // up with none, but the poster state and step are copied all the same.
                Handle copy = (*owner)->poster && hooks.clone_poster ? hooks.clone_poster((*owner)->poster) : nullptr;
                e = live(x);
                owner = live(p.owner);
                (*e)->poster = copy;
                (*e)->poster_state = (*owner)->poster_state;
                (*e)->poster_step = (*owner)->poster_step;
            }
            return true;
        },
        &pass);
}

void reset_element_definition(Entity_Handle e)
{
    if (!e)
        return;
    if ((*e)->poster) {
        svc_dispose_poster((*e)->poster);
        (*e)->poster = nullptr;
    }
    if ((*e)->document)
        DisposeHandle((*e)->document);
    (*e)->document = nullptr;
    (*e)->document_length = 0;
    // Only an entity that already had equation text gets the default one.
    if ((*e)->equation)
        set_default_equation(e);
    if ((*e)->gf_point_count > 0 || (*e)->gf_x || (*e)->gf_y) {
        bool keep = false;
        // An element keeps its graphical function when the array shares one equation but gives
        // each element its own function: there the tables are the element's part of the
        // definition. In other cases they are freed.
        if ((*e)->array_kind == kArrayElement) {
            const SInt16 owner = (*e)->object_index;
            Entity_Handle a = live(owner);
            keep = a && (*a)->array_kind == kArrayedEntity && !((*a)->entity_options & kOptionOwnEquations) &&
                   ((*a)->entity_options & kOptionOwnGf);
        }
        if (!keep)
            free_gf_tables(e);
    }
    (*e)->defined = 0;
}

void reset_array_elements(SInt16 index)
{
    for_each_array_element(
        index,
        [](SInt16 x, void *) {
            // Links are dropped first, while the element still has its definition.
            if (array_element_hooks().drop_dde_links)
                array_element_hooks().drop_dde_links(x);
            reset_element_definition(live(x));
            return true;
        },
        nullptr);
}

void change_elements_kind(SInt16 index, UInt8 kind)
{
    for_each_array_element(
        index,
        [](SInt16 x, void *data) {
            const UInt8 k = *static_cast<UInt8 *>(data);
            if (deletion_services().change_entity_kind)
                deletion_services().change_entity_kind(x, k);
            else
                (*live(x))->kind = k;
            return true;
        },
        &kind);
}

void dispose_elements_gf(SInt16 index)
{
    for_each_array_element(
        index,
        [](SInt16 x, void *) {
            free_gf_tables(live(x));
            return true;
        },
        nullptr);
}

bool entity_has_gf(SInt16 index)
{
    Entity_Handle e = live(index);
    if (!e)
        return false;
    if ((*e)->gf_point_count > 0)
        return true;
    // An array may have no points itself while its elements hold them. That is looked into only
    // for a shared equation with separate functions, the same combination reset_element_definition
    // respects, and the first element answers for the rest.
    if ((*e)->array_kind != kArrayedEntity || ((*e)->entity_options & kOptionOwnEquations) ||
        !((*e)->entity_options & kOptionOwnGf))
        return false;
    Entity_Handle first = live(first_array_element(index));
    return first && (*first)->gf_point_count > 0;
}

// Gives each constant element the value of the entity it flows from: slot 0 of an 'l' source or
// slot 2 of a 'z'. With 4 in slot 0 of an 'l', the element's equation becomes the constant 4.
// Elements with computed equations, without a source or with another kind of source are left
// alone.
void set_element_flow_constants(SInt16 index)
{
    for_each_array_element(
        index,
        [](SInt16 x, void *) {
            if (!constant_or_all_constant(x))
                return true;
            Entity_Handle source = live(first_in_link(x));
            if (!source)
                return true;
            if ((*source)->kind == 'l')
                give_constant_equation(x, (*source)->stock_params[0]);
            else if ((*source)->kind == 'z')
                give_constant_equation(x, (*source)->stock_params[2]);
            return true;
        },
        nullptr);
}

bool array_element_has_dde_link(SInt16 index)
{
    auto linked = shell_services().entity_has_dde_link;
    if (!is_arrayed_entity(index) || !linked)
        return false;
    return !for_each_array_element(
        index,
        [](SInt16 x, void *) {
            auto has = shell_services().entity_has_dde_link;
            // A link asked for with 0 counts only on a constant element, one asked for with 1 on
            // any element. The first hit stops the walk, which the negation outside turns into
            // true.
            const bool found = (constant_or_all_constant(x) && has(x, 0)) || has(x, 1);
            return !found;
        },
        nullptr);
}
