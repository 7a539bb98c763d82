/*
 * Answers which variables feed a variable, by reading connector records on the diagram or by
 * following flow chains. The collectors gather entity indexes in vectors, sort them by upper-cased
 * display name and turn them into a handle only as the last step. While they look up objects they
 * hold a local Model_Layer_Made_Current, since object indexes belong to a layer. Running out of
 * memory is told by an alert and not returned, so a caller sees it just as a short or empty list.
 */
#include "dialogs/definition/entity_inputs.h"

#include "diagram/containers/container_access.h"
#include "diagram/objects/definition_queries.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "dialogs/definition/definition_strings.h"
#include "dialogs/definition/entity_naming.h"
#include "dialogs/graphical/gf_table.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/text.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

void tell_no_memory()
{
    Str255 text;
    store_string(text, kDefinitionMessages, kInputListMemoryItem);
    show_message_alert(kNoteAlert, text);
}

// Appends without throwing: false when memory fails.
bool append(std::vector<SInt16> &list, SInt16 entity)
{
    // A failed push_back leaves the earlier entries in place, so a caller may go on with the list
    // it has.
    try {
        list.push_back(entity);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// The list as a new handle (null for an empty list); false when memory fails.
bool to_handle(const std::vector<SInt16> &list, Handle *inputs, SInt16 *count)
{
    *inputs = nullptr;
    *count = 0;
    // Nothing to list counts as success but leaves a null handle, so callers must test the handle
    // before they dereference it.
    if (list.empty())
        return true;
    Handle h = NewHandle(Size(list.size() * sizeof(SInt16)));
    if (!h)
        return false;
    std::memcpy(*h, list.data(), list.size() * sizeof(SInt16));
    *inputs = h;
    *count = SInt16(list.size());
    return true;
}

// Returns a copy, so callers can loop and call other routines without holding a pointer into the
// attachment handle. A missing object or one without attachments gives an empty list.
std::vector<SInt16> attachments_of(SInt16 object)
{
    std::vector<SInt16> result;
    diagram_struct *o = object_record(object);
    if (o && o->attachments && o->attach_count > 0) {
        const SInt16 *items = reinterpret_cast<const SInt16 *>(*o->attachments);
        result.assign(items, items + o->attach_count);
    }
    return result;
}

// The upper-cased display name of an entity as a counted string, the key of the sort.
void sort_key(SInt16 entity, Str255 key)
{
    char name[256] = "";
    svc_entity_display_name(entity, name, sizeof name);
    CopyCToPStr(name, key);
    // Passing true keeps diacritical marks while upper-casing, so accented letters stay distinct
    // from plain ones.
    UprString(key, true);
}

void sort_indices(SInt16 *items, std::size_t count)
{
    if (count < 2)
        return;
    // Keys are built once for each entity, which saves a name lookup in every comparison of the
    // sort.
    std::vector<std::pair<std::string, SInt16>> keyed;
    keyed.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Str255 key;
        sort_key(items[i], key);
        // The length byte is kept in front because the comparison reads counted strings: a key
        // "AB" is stored as the three bytes 2, 'A', 'B'.
        keyed.emplace_back(std::string(reinterpret_cast<const char *>(key), key[0] + 1u), items[i]);
    }
    // Stability keeps entities with equal names, such as one listed twice, in the order they came
    // in.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        return IUCompString(reinterpret_cast<ConstStringPtr>(a.first.data()),
                            reinterpret_cast<ConstStringPtr>(b.first.data())) < 0;
    });
    for (std::size_t i = 0; i < count; ++i)
        items[i] = keyed[i].second;
}

void sort_by_name(std::vector<SInt16> &list) { sort_indices(list.data(), list.size()); }

// Appends the entities of a flow chain LIST to the list; false when memory fails.
bool append_chain(std::vector<SInt16> &list, LIST *chain)
{
    bool ok = true;
    // Goes on after a failed append, so the list still gets as many members as memory allows.
    // Negative members are skipped.
    for (SInt32 p = list_first(chain); p != list_end(chain); p = list_next(p, chain)) {
        SInt16 member = flow_chain_member(chain, p);
        if (member >= 0 && !append(list, member))
            ok = false;
    }
    return ok;
}

// Looks for a connector that starts at `from` and ends at `to`, then repeats the search from each
// alias attached to it. The depth limits the nesting of aliases: with 1, only the connectors of
// `from` itself are examined.
bool reaches(SInt16 from, SInt16 to, SInt32 depth)
{
    if (depth <= 0 || !object_exists(from))
        return false;
    bool container = object_kind_in(from, kContainerKinds);
    for (SInt16 a : attachments_of(from)) {
        diagram_struct *r = object_record(a);
        if (!r)
            continue;
        // From a container, a connector that has a twin does not count, the same exclusion
        // collect_entity_inputs makes.
        if (kind_in(r->kind, kConnectorKinds) && r->source_index == from && r->entity_index == to &&
            !(container && r->twin >= 0))
            return true;
        if (r->alias_flag && r->entity_index == from && a != from && reaches(a, to, depth - 1))
            return true;
    }
    return false;
}

} // namespace

void sort_entity_indices_by_name(Handle indexes, SInt16 count)
{
    // A handle too small for the count is left alone: three entries need at least 6 bytes.
    if (!indexes || count <= 0 || GetHandleSize(indexes) < Size(count) * Size(sizeof(SInt16)))
        return;
    // Sorting runs on a copy because it calls name and text routines. The handle is dereferenced
    // afresh for the copy back, so no pointer into it is held across those calls.
    std::vector<SInt16> items(reinterpret_cast<SInt16 *>(*indexes), reinterpret_cast<SInt16 *>(*indexes) + count);
    sort_indices(items.data(), items.size());
    std::memcpy(*indexes, items.data(), items.size() * sizeof(SInt16));
}

void collect_entity_inputs(SInt16 entity, Handle *inputs, SInt16 *count)
{
    if (!inputs || !count)
        return;
    *inputs = nullptr;
    *count = 0;
    Model_Layer_Made_Current layer;
    SInt16 object = entity_diagram_object(entity);
    if (object < 0)
        return;
    // Groups, in the order they are joined.
    enum { kOther = 0, kFlows = 1, kPlainConverters = 2, kGraphConverters = 3 };
    std::vector<SInt16> groups[4];
    for (SInt16 c : attachments_of(object)) {
        diagram_struct *r = object_record(c);
        // An object's attachments also hold connectors that leave it. Only those whose
        // entity_index is this object bring information in.
        if (!r || !kind_in(r->kind, kConnectorKinds) || r->entity_index != object)
            continue;
        bool companion = r->twin >= 0;
        SInt16 from = r->source_index;
        // A connector may itself start at a connector, so the walk goes back until it meets
        // another kind of object. The guard allows as many steps as there are object slots, so a
        // circular chain cannot hang it.
        for (SInt32 guard = object_slot_end(); guard > 0 && object_kind_in(from, kConnectorKinds); --guard)
            from = object_record(from)->source_index;
        if (!object_exists(from) || (object_kind_in(from, kContainerKinds) && companion))
            continue;
        SInt16 input = entity_index_of_object(from);
        if (!entity_index_valid(input))
            continue;
        // Grouping goes by the kind of the source object, and converters are split by whether they
        // have a graph. A flow "B" therefore comes before a plain converter "A", because names are
        // compared only within a group.
        UInt8 kind = object_kind(from);
        int group = kOther;
        if (kind_in(kind, kConverterKinds))
            group = entity_has_gf(input) ? kGraphConverters : kPlainConverters;
        else if (kind_in(kind, kFlowKinds))
            group = kFlows;
        if (!append(groups[group], input))
            tell_no_memory();
    }
    std::vector<SInt16> joined;
    for (std::vector<SInt16> &group : groups) {
        sort_by_name(group);
        for (SInt16 input : group)
            if (!append(joined, input))
                tell_no_memory();
    }
    if (!to_handle(joined, inputs, count))
        tell_no_memory();
}

void collect_flow_chain_inputs(SInt16 entity, Handle *inputs, SInt16 *count)
{
    if (!inputs || !count)
        return;
    *inputs = nullptr;
    *count = 0;
    Entity_Handle e = entity_at(entity);
    // Any kind but 'r' leaves with the null handle and zero count set above.
    if (!e || (**e).kind != 'r')
        return;
    Model_Layer_Made_Current layer;
    std::vector<SInt16> result;
    bool ok = true;
    if (count_in_links(entity) > 0) {
        SInt16 source = first_in_link(entity);
        Entity_Handle s = entity_at(source);
        if (s && (**s).input_count > 0 && (**s).inputs) {
            // A source with inputs of its own is represented by the chain its first input belongs
            // to, so the other inputs need no look.
            SInt16 first = reinterpret_cast<SInt16 *>(*(**s).inputs)[0];
            LIST *chain = flow_chain_list(first, kChainSinkFlows);
            ok = append_chain(result, chain);
            list_dispose(chain);
        } else if (s) {
            // Without such inputs, the source's members are split into separate networks. Each one
            // passing the inflow rule is expanded to its whole chain, and a failing one adds
            // nothing.
            LIST *members = container_member_entities(source);
            LIST *networks = flow_chains_for_list(members);
            for (SInt32 p = list_first(networks); p != list_end(networks); p = list_next(p, networks)) {
                LIST *network = nullptr;
                list_get(&network, p, networks);
                if (!all_entities_pass_inflow_rule(network))
                    continue;
                LIST *whole = flow_chain_list(flow_chain_member(network, list_first(network)), kChainAll);
                // The append stands before `ok` so that it still runs after an earlier failure;
                // swapped, short-circuiting would skip the remaining networks.
                ok = append_chain(result, whole) && ok;
                list_dispose(whole);
            }
            dispose_flow_chains(networks);
            list_dispose(members);
        }
    } else {
        SInt16 holder = container_of(entity_diagram_object(entity));
        SInt16 container = holder >= 0 ? entity_index_of_object(holder) : kNoIndex;
        for (SInt16 i = 0, n = count_in_links(container); i < n; ++i)
            if (!append(result, in_link_at(container, i)))
                ok = false;
    }
    sort_by_name(result);
    // After a failed append nothing is delivered and the caller keeps null and 0, whereas
    // collect_entity_inputs hands over the entries it could get.
    if (!ok || !to_handle(result, inputs, count))
        tell_no_memory();
}

short collect_inputs_for_compiler(short entity, Handle *inputs)
{
    // `inputs` must not be null here, as it is written before the collectors make their own test.
    SInt16 count = 0;
    *inputs = nullptr;
    UInt8 kind = entity_kind(entity);
    if (kind == 'r' || (is_flow_kind(kind) && in_flow_chain(entity, kChainSourceFlows)))
        collect_flow_chain_inputs(entity, inputs, &count);
    else
        collect_entity_inputs(entity, inputs, &count);
    return count;
}

bool objects_connected(SInt16 a, SInt16 b)
{
    Model_Layer_Made_Current layer;
    return connector_reaches(entity_diagram_object(a), entity_diagram_object(b));
}

bool connector_reaches(SInt16 from_object, SInt16 to_object)
{
    // Works on whichever layer is current, so a caller that has no layer set should use
    // objects_connected. Aliases are followed up to the depth of 16.
    return to_object >= 0 && reaches(from_object, to_object, 16);
}

std::vector<SInt16> entity_input_list(SInt16 entity)
{
    std::vector<SInt16> list;
    Entity_Handle e = entity_at(entity);
    // Copied out of the record, so the result stays valid while the caller links or unlinks
    // inputs.
    if (e && (**e).inputs && (**e).input_count > 0) {
        const SInt16 *items = reinterpret_cast<const SInt16 *>(*(**e).inputs);
        list.assign(items, items + (**e).input_count);
    }
    return list;
}

std::string entity_equation_text(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    return e && (**e).equation ? std::string(*(**e).equation) : std::string();
}
