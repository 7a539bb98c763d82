// Entity links, the connection rule, default-name numbers, the network walk and flow chains.
#include "store/model/links.h"

#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/text.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

// Starting size handed to list_create. chain_append still calls list_reserve before each
// insertion, so this is not an upper bound on the length of a chain.
constexpr SInt32 kChainSlots = 40;
constexpr SInt32 kChainListSlots = 30;
constexpr int kIteratorStackSize = 20;
constexpr int kMaxNameCompare = 70;

// Gives the record itself, not a copy. The pointer comes from dereferencing a handle, so code that
// calls a service which may move or resize storage fetches it again, as entity_varies and
// clear_flow_conversion do.
entity_struct *rec(SInt16 index)
{
    Entity_Handle h = entity_at(index);
    return h ? *h : nullptr;
}

// Reads one SInt16 from a packed index list. Both the stored count and the real block size are
// checked, so a count larger than its block yields kNoIndex instead of a read past the end: a
// count of 3 needs at least 6 bytes. Entity inputs and object attachments are read through it too.
SInt16 link_at(Handle list, SInt16 count, SInt16 i)
{
    if (!list || i < 0 || i >= count || GetHandleSize(list) < Size(count) * 2)
        return kNoIndex;
    return reinterpret_cast<SInt16 *>(*list)[i];
}

SInt16 in_link(SInt16 index, SInt16 i)
{
    entity_struct *e = rec(index);
    return e ? link_at(e->in_links, e->in_link_count, i) : kNoIndex;
}

SInt16 out_link(SInt16 index, SInt16 i)
{
    entity_struct *e = rec(index);
    return e ? link_at(e->out_links, e->out_link_count, i) : kNoIndex;
}

// A missing list counts as zero whatever the stored count says, so loops bounded by this count do
// not run over a null handle.
SInt16 in_count(SInt16 index)
{
    entity_struct *e = rec(index);
    return e && e->in_links ? e->in_link_count : SInt16(0);
}

SInt16 out_count(SInt16 index)
{
    entity_struct *e = rec(index);
    return e && e->out_links ? e->out_link_count : SInt16(0);
}

// strchr also matches the terminating zero of its string, so kind 0, which entity_kind returns for
// a missing entity, has to be excluded first.
bool stock_like(UInt8 kind) { return kind && std::strchr("Adlqs", kind) != nullptr; }

// An 'r' flow falls into one of two classes by its in-links alone: with some it aggregates, with
// none it is sourceless. next_in_r_flow_chain treats the two differently.
bool is_aggregating_r(SInt16 index) { return entity_kind(index) == 'r' && in_count(index) > 0; }

bool is_sourceless_r(SInt16 index) { return entity_kind(index) == 'r' && in_count(index) == 0; }

// Takes out the first occurrence of the entity and returns the position it had, or kNoIndex when
// it was not there. Later duplicates stay, and the order of the remaining links is kept, which
// matters because positions 0 and 1 carry meaning in the outflow functions.
SInt16 remove_link(Handle &list, SInt16 &count, SInt16 entity)
{
    if (!list || count <= 0)
        return kNoIndex;
    auto *items = reinterpret_cast<SInt16 *>(*list);
    SInt16 at = kNoIndex;
    for (SInt16 i = 0; i < count; ++i)
        if (items[i] == entity) {
            at = i;
            break;
        }
    if (at < 0)
        return kNoIndex;
    // Closes the gap: with 4 links and the match at position 1, the 2 links behind it move down by
    // one.
    std::memmove(items + at, items + at + 1, size_t(count - at - 1) * sizeof(SInt16));
    count = SInt16(count - 1);
    // An empty list is represented by a null handle and a zero count, the state from which
    // add_link allocates afresh.
    if (count == 0) {
        DisposeHandle(list);
        list = nullptr;
    } else {
        SetHandleSize(list, Size(count) * 2); // shrinking never fails
    }
    return at;
}

// Appends without looking for duplicates. The count is raised after the storage has been obtained,
// so a failed allocation or resize leaves the existing links and their count as they were.
bool add_link(Handle &list, SInt16 &count, SInt16 entity)
{
    // The count is an SInt16, and 32767 is the largest value it can hold.
    if (count >= 32767)
        return false;
    if (!list) {
        list = NewHandle(2);
        if (!list)
            return false;
        // A leftover count would place the first link beyond the new 2-byte block.
        count = 0;
    } else {
        SetHandleSize(list, Size(count + 1) * 2);
        if (MemError() != noErr)
            return false;
    }
    // The handle is dereferenced here, after the resize, because growing a block may move it.
    reinterpret_cast<SInt16 *>(*list)[count] = entity;
    count = SInt16(count + 1);
    return true;
}

// The Model that holds the current Simulation_Model (else the current Manuscript's).
Model_Handle owner_model()
{
    Simulation_Handle s = current_simulation_model();
    if (s && (*s)->model)
        return (*s)->model;
    return current_manuscript_model();
}

// The entity of the container that holds the entity's model-layer object; -1 when none.
SInt16 container_entity_of(SInt16 index)
{
    Model_Handle m = owner_model();
    Drawing_Handle layer = model_layer_drawing(m);
    SInt16 object = entity_to_object_index(m, index);
    Object_Handle o = object_handle(layer, object);
    if (!o)
        return kNoIndex;
    // When this service is installed its answer is final. The container_index stored in the object
    // is consulted otherwise.
    if (drawing_services().container_model_index)
        return svc_container_model_index(object);
    SInt16 container = (*o)->container_index;
    if (container < 0 || !object_slot_used(layer, container))
        return kNoIndex;
    return object_entity_index(layer, container);
}

bool lies_in_container(SInt16 index) { return container_entity_of(index) >= 0; }

// --- The walk ---

Flow_Visitor g_visitor = nullptr;
// Together with g_visitor this is the state of the running walk. walk_flow_network sets both and
// restores them afterwards, so walk_from must be entered through it.
void *g_visit_data = nullptr;

struct Walk_Frame {
    SInt16 entity;
    // Wider than the SInt16 counts because it runs over both lists: two full lists add up to 65534
    // links.
    SInt32 next; // next link: in-links first, then out-links
};

// Depth-first walk with an explicit stack, so long networks do not use up the call stack. The
// visitor's result steers it: 0 ends the whole walk and returns false, 1 goes on through the
// entity's links, and other values leave those links unfollowed. A start that is already marked
// returns true without a visit.
bool walk_from(SInt16 start)
{
    entity_struct *e = rec(start);
    if (!e || e->walk_mark)
        return true;
    // Marked before the visitor runs, so loops in the network cannot bring the walk back to the
    // same entity.
    e->walk_mark = 1;
    SInt16 r = g_visitor(start, g_visit_data);
    if (r == 0)
        return false;
    if (r != 1)
        return true;
    std::vector<Walk_Frame> stack;
    stack.push_back({start, 0});
    while (!stack.empty()) {
        // This reference becomes invalid once the stack is pushed or popped. The next link is
        // therefore advanced through it before a child frame is added, and it is fetched anew on
        // the next pass.
        Walk_Frame &top = stack.back();
        SInt16 ins = in_count(top.entity), outs = out_count(top.entity);
        if (top.next >= ins + outs) {
            stack.pop_back();
            continue;
        }
        SInt32 i = top.next++;
        // With 2 in-links, i = 1 is the second in-link and i = 3 is out-link 1.
        SInt16 child = i < ins ? in_link(top.entity, SInt16(i)) : out_link(top.entity, SInt16(i - ins));
        entity_struct *c = rec(child);
        if (!c || c->walk_mark)
            continue;
        c->walk_mark = 1;
        r = g_visitor(child, g_visit_data);
        if (r == 0)
            return false;
        if (r == 1)
            stack.push_back({child, 0});
    }
    return true;
}

// --- Flow chains ---

struct Chain_State {
    LIST *chain;
    SInt16 mode;
    // complete starts true and can only be cleared during a walk; the others start false and can
    // only be set. The order in which entities are visited therefore does not affect the final
    // flags.
    bool complete, source_cloud, sink_cloud, internal;
};

void chain_append(Chain_State &s, SInt16 index)
{
    if (!list_reserve(&s.chain))
        return;
    SInt32 value = index;
    list_insert(&value, list_end(s.chain), s.chain);
}

// Classifies each visited entity and collects those the mode asks for. A stock needs links on both
// sides. A flow with out-links only starts at a source cloud, one with in-links only ends at a
// sink cloud, and one with both is internal. A flow without links, or an entity of another kind,
// makes the chain incomplete.
SInt16 chain_visitor(SInt16 index, void *data)
{
    auto &s = *static_cast<Chain_State *>(data);
    UInt8 kind = entity_kind(index);
    SInt16 ins = in_count(index), outs = out_count(index);
    if (is_stock_kind(kind)) {
        if (ins > 0 && outs > 0) {
            // The mode filters what is listed, not what is tested: the flags are updated alike in
            // all modes, so the same network holds or fails whichever mode is requested.
            if (s.mode == kChainAll || s.mode == kChainStocks)
                chain_append(s, index);
        } else {
            s.complete = false;
        }
    } else if (is_flow_kind(kind)) {
        if (ins == 0 && outs == 0) {
            s.complete = false;
        } else if (ins == 0) {
            if (s.mode == kChainAll || s.mode == kChainSourceFlows)
                chain_append(s, index);
            s.source_cloud = true;
        } else if (outs > 0) {
            if (s.mode == kChainAll)
                chain_append(s, index);
            s.internal = true;
        } else {
            if (s.mode == kChainAll || s.mode == kChainSinkFlows)
                chain_append(s, index);
            s.sink_cloud = true;
        }
    } else {
        s.complete = false;
    }
    // Continues even after the chain has failed, so the entire connected network gets marked.
    // flow_chains_for_list relies on this to skip the other members of a failed network.
    return 1;
}

// Builds the chain through `index` without clearing the walk marks; null when it does not hold.
LIST *build_chain(SInt16 index, SInt16 mode)
{
    // The caller owns the returned list. It can be empty but not null when the chain holds and no
    // member matches the mode.
    Chain_State s{list_create(nullptr, kChainSlots, kChainPayloadSize, kElementValue), mode, true, false, false, false};
    if (!s.chain)
        return nullptr;
    bool walked = walk_flow_network(index, false, chain_visitor, &s);
    // At least one source flow and one sink flow are required. For flow 1 into stock 2 into flow
    // 3, with clouds at both ends, a walk from 1 in mode kChainAll lists 1, 2, 3. If flow 3 were
    // absent, stock 2 would have no out-link and the result would be null.
    if (!walked || !s.complete || !s.source_cloud || !s.sink_cloud) {
        list_dispose(s.chain);
        return nullptr;
    }
    return s.chain;
}

bool chain_holds(const LIST *chain, SInt16 index)
{
    for (SInt32 p = list_first(chain); p != list_end(chain); p = list_next(p, chain))
        if (flow_chain_member(chain, p) == index)
            return true;
    return false;
}

// An index held in a 16- or 32-bit payload.
SInt16 index_payload(const LIST *list, SInt32 position)
{
    const void *item = list_item(position, list);
    if (!item)
        return kNoIndex;
    // The payload width belongs to the list: chains built here store 32-bit values, while a list
    // passed in may hold 16-bit ones. Copying with memcpy avoids any demand on the item's
    // alignment.
    if (list_payload_size(list) == 2) {
        SInt16 v;
        std::memcpy(&v, item, 2);
        return v;
    }
    SInt32 v;
    std::memcpy(&v, item, 4);
    return SInt16(v);
}

// The first source of each flow of the r-chain of `link`, by kind preference.
struct Source_Choice {
    UInt8 wanted, fallback;
    SInt16 first = kNoIndex, first_fallback = kNoIndex;
    // Returns true when the flow's first source has the wanted kind; the caller then reads that
    // source from the flow itself. Otherwise it remembers the earliest source of any kind and the
    // earliest of the fallback kind. Flows without in-links contribute nothing.
    bool consider(SInt16 flow)
    {
        if (in_count(flow) <= 0)
            return false;
        SInt16 source = in_link(flow, 0);
        UInt8 kind = entity_kind(source);
        if (kind == wanted)
            return true;
        if (first < 0)
            first = source;
        if (first_fallback < 0 && kind == fallback)
            first_fallback = source;
        return false;
    }
};

} // namespace

// --- Link lists ---

UInt8 entity_kind(SInt16 index)
{
    entity_struct *e = rec(index);
    return e ? e->kind : UInt8(0);
}

// The owner of the list is the second argument here, while add_in_link takes the owner first. One
// side of a connection is changed; the matching out-link of the other entity needs its own call.
SInt16 remove_in_link(SInt16 entity, SInt16 index)
{
    entity_struct *e = rec(index);
    return e ? remove_link(e->in_links, e->in_link_count, entity) : kNoIndex;
}

SInt16 remove_out_link(SInt16 entity, SInt16 index)
{
    entity_struct *e = rec(index);
    return e ? remove_link(e->out_links, e->out_link_count, entity) : kNoIndex;
}

namespace {

// A new link may cut the naming ties of both entities.
void refresh_names_of(SInt16 a, SInt16 b)
{
    // The hook is optional. Callers reach this after the link has been stored, so the hook sees
    // the new connection.
    if (auto refresh = editing_services().refresh_link_names) {
        refresh(a);
        refresh(b);
    }
}

} // namespace

// Records one direction only. A full connection also needs add_out_link on the other entity. False
// means that no link was added and no names were refreshed.
bool add_in_link(SInt16 index, SInt16 entity)
{
    entity_struct *e = rec(index);
    if (!e || !add_link(e->in_links, e->in_link_count, entity))
        return false;
    refresh_names_of(index, entity);
    return true;
}

bool add_out_link(SInt16 index, SInt16 entity)
{
    entity_struct *e = rec(index);
    if (!e || !add_link(e->out_links, e->out_link_count, entity))
        return false;
    refresh_names_of(index, entity);
    return true;
}

SInt16 first_in_link(SInt16 index) { return in_link(index, 0); }
SInt16 first_out_link(SInt16 index) { return out_link(index, 0); }
SInt16 in_link_at(SInt16 index, SInt16 i) { return in_link(index, i); }
SInt16 out_link_at(SInt16 index, SInt16 i) { return out_link(index, i); }
SInt16 count_in_links(SInt16 index) { return in_count(index); }
SInt16 count_out_links(SInt16 index) { return out_count(index); }

// --- The connection rule ---

SInt16 resolve_container_flow(SInt16 flow)
{
    // Follows a flow across container borders to the flow that carries it on, in two stages: first
    // through the outflows fed by container chains, then through aggregates to their sourceless
    // 'r' flow. An invalid or unaffected flow comes back unchanged. It runs in_flow_chain, which
    // clears the walk marks, so it must not be called in the middle of a walk.
    if (!entity_index_valid(flow))
        return flow;
    Model_Handle m = owner_model();
    // The model layer is made current while the services run, and it is popped at the end only if
    // this push succeeded.
    bool pushed = push_drawing_model(model_layer_drawing(m));
    SInt16 reached = flow;
    if (lies_in_container(flow) && out_count(flow) == 0) {
        SInt32 guard = entity_slot_count(current_simulation_model());
        SInt16 step = flow;
        // The guard limits the steps to the number of entity slots, so containers that feed each
        // other in a ring cannot hold the loop forever.
        while (in_flow_chain(step, kChainSinkFlows) && guard-- > 0) {
            SInt16 next = svc_container_outflow_fed_by(step);
            if (next < 0) {
                // A dead end discards the partial path and falls back to the flow that was passed
                // in, not to the last one reached.
                step = flow;
                break;
            }
            step = next;
        }
        reached = step;
    }
    SInt32 guard = entity_slot_count(current_simulation_model());
    SInt16 step = reached;
    // Starts from the result of the first stage, with a fresh step limit. A dead end here also
    // goes back to the original flow.
    while (svc_flow_fills_aggregate(step) && guard-- > 0) {
        SInt16 next = svc_sourceless_r_flow_of_sink(step);
        if (next < 0) {
            step = flow;
            break;
        }
        step = next;
    }
    reached = step;
    if (pushed)
        pop_drawing_model();
    return reached;
}

SInt16 flow_effective_target(SInt16 flow)
{
    if (!entity_index_valid(flow))
        return kNoIndex;
    return first_out_link(resolve_container_flow(flow));
}

// Decides which kind a flow between two ends must have, '?' meaning that the connection is not
// allowed. A negative source or target is an open end and counts as kind 'd'. Sources 'd' and 's'
// go on to the stock rule below the switch; the other kinds are settled inside it.
UInt8 pipe_flow_kind(SInt16 source, SInt16 flow, SInt16 target)
{
    UInt8 S = source < 0 ? UInt8('d') : entity_kind(source);
    UInt8 T = target < 0 ? UInt8('d') : entity_kind(target);
    UInt8 F = entity_kind(flow);

    switch (S) {
    case 'A':
        return stock_like(T) ? UInt8('r') : UInt8('?');
    case 'q':
        if (stock_like(T))
            return 'o';
        return T == 'z' ? UInt8('u') : UInt8('?');
    case 'z':
        return stock_like(T) ? UInt8('y') : UInt8('?');
    case 'l': {
        if (!stock_like(T))
            return '?';
        // The outflows of an 'l' source divide into 'm' and 'k'. A flow that already has one of
        // these kinds keeps it, so asking again does not swap them.
        if (F == 'm' || F == 'k')
            return F;
        if (out_count(source) == 0)
            return 'm';
        SInt16 first = out_link(source, 0);
        UInt8 g = entity_kind(first);
        // A first outflow of another kind is counted as 'm'. That flow itself then gets 'm', and a
        // second flow gets 'k'.
        if (g != 'm' && g != 'k')
            g = 'm';
        if (flow >= 0 && flow == first)
            return g;
        return g == 'm' ? UInt8('k') : UInt8('m');
    }
    case 'd': {
        // A pipe not yet made has no chain to examine, so its target alone decides. An existing
        // flow must have no in-links, be a source flow of its container's chain and have an
        // acceptable target.
        bool r_flow = flow < 0 ? svc_contained_sources_check(target)
                               : in_count(flow) == 0 && in_flow_chain(flow, kChainSourceFlows) && svc_r_flow_target_ok(target);
        if (r_flow)
            return 'r';
        break;
    }
    case 's':
        break;
    default:
        return '?';
    }

    // The stock rule.
    if (T == 'A') {
        // A container target is replaced by the kind the flow reaches beyond it. If resolving
        // leads nowhere new, or the flow reached has no out-link, the end is handled as an open
        // 'd'.
        SInt16 reached = entity_index_valid(flow) ? resolve_container_flow(flow) : kNoIndex;
        if (reached < 0 || reached == flow || out_count(reached) == 0)
            T = 'd';
        else
            T = entity_kind(out_link(reached, 0));
    }
    if (T == 'd' || T == 's') {
        // This test comes before the 'b' check, so a source that feeds a container chain gives 'f'
        // even for a flow that was 'b'. In the other 'd' and 's' cases a 'b' flow stays 'b'.
        if (T == 'd' && source >= 0 && svc_feeds_container_chain(source))
            return 'f';
        return F == 'b' ? UInt8('b') : UInt8('f');
    }
    if (T == 'l' || T == 'q')
        return 'f';
    if (T == 'z')
        return 'x';
    return '?';
}

// --- Outflow roles and varies tests ---

SInt16 primary_out_link(SInt16 index)
{
    // For an 'l' entity the role goes by kind, not by position: with out-links of kinds 'k', 'm'
    // in that order, the primary is position 1 and the secondary position 0. Other entities use
    // positions 0 and 1.
    if (!entity_index_valid(index))
        return kNoIndex;
    if (entity_kind(index) != 'l')
        return out_link(index, 0);
    SInt16 n = out_count(index);
    for (SInt16 i = 0; i < n; ++i)
        if (entity_kind(out_link(index, i)) == 'm')
            return out_link(index, i);
    // With no 'm' outflow the first link stands in, unless it is 'k', which belongs to the
    // secondary role.
    SInt16 first = out_link(index, 0);
    return first >= 0 && entity_kind(first) != 'k' ? first : kNoIndex;
}

SInt16 secondary_out_link(SInt16 index)
{
    if (!entity_index_valid(index))
        return kNoIndex;
    if (entity_kind(index) != 'l')
        return out_link(index, 1);
    SInt16 n = out_count(index);
    for (SInt16 i = 0; i < n; ++i)
        if (entity_kind(out_link(index, i)) == 'k')
            return out_link(index, i);
    SInt16 second = out_link(index, 1);
    return second >= 0 && entity_kind(second) != 'm' ? second : kNoIndex;
}

// Undefined entities and kinds 'o' and 'u' do not vary, nor does one with a constant equation. An
// arrayed entity also fails when the service finds all of it constant.
bool entity_varies(SInt16 index)
{
    entity_struct *e = rec(index);
    if (!e || !e->defined || e->kind == 'o' || e->kind == 'u')
        return false;
    if (svc_is_constant_equation(e->tokens, e->token_count))
        return false;
    // The service call above may have moved the record, so the pointer is taken again.
    e = rec(index);
    if (e->array_kind == kArrayedEntity && svc_array_all_constant(index))
        return false;
    return true;
}

bool first_outflow_varies(SInt16 index)
{
    SInt16 link = first_out_link(index);
    return link >= 0 && entity_varies(link);
}

bool primary_outflow_varies(SInt16 index)
{
    SInt16 link = primary_out_link(index);
    return link >= 0 && entity_varies(link);
}

// --- Default names ---

SInt32 default_name_number(Handle name, ConstStringPtr prefix)
{
    if (!name || !prefix)
        return 0;
    Size size = GetHandleSize(name);
    // The text may fill its handle without a closing zero, so the search for its end is limited to
    // the block size.
    int length = int(strnlen(*name, size_t(size)));
    int plen = prefix[0];
    // A name no longer than the prefix has no room for a digit. The second test keeps plen inside
    // the text buffer, since a Pascal prefix can have up to 255 characters.
    if (plen >= length || plen >= kMaxNameCompare)
        return 0;
    char text[kMaxNameCompare + 1];
    int n = length < kMaxNameCompare ? length : kMaxNameCompare;
    std::memcpy(text, *name, size_t(n));
    text[n] = 0;
    if (text[plen] < '0' || text[plen] > '9')
        return 0;
    for (int i = 0; i < plen; ++i)
        if (upper_mac_roman(UInt8(text[i])) != upper_mac_roman(prefix[1 + i]))
            return 0;
    long value = 0;
    for (int i = plen; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX)
            value = INT_MAX;
    }
    return SInt32(value);
}

// Edits the caller's buffer in place: the last two characters are cut off and the rest is
// converted to upper case. An 8-character format leaves a 6-character prefix. A format shorter
// than 2 leaves an empty prefix, which matches names consisting of digits alone.
SInt32 highest_name_number_for_prefix(StringPtr format)
{
    if (!format)
        return 0;
    format[0] = UInt8(format[0] >= 2 ? format[0] - 2 : 0);
    for (int i = 1; i <= format[0]; ++i)
        format[i] = upper_mac_roman(format[i]);
    Simulation_Handle model = current_simulation_model();
    SInt32 highest = 0;
    for (SInt16 i = first_entity_index(model); i != entity_index_end(model); i = next_entity_index(model, i)) {
        SInt32 n = default_name_number((*entity_handle(model, i))->name, format);
        if (n > highest)
            highest = n;
    }
    return highest;
}

SInt32 highest_default_name_number()
{
    // A local copy, because the search below shortens and rewrites the string it receives.
    Str255 format;
    store_string(format, 1000, 22);
    return highest_name_number_for_prefix(format);
}

// --- Documentation ---

bool entity_has_document(SInt16 index)
{
    entity_struct *e = rec(index);
    if (!e)
        return false;
    if (e->document_length > 0)
        return true;
    // An array element without its own text falls back on the arrayed entity, whose index it keeps
    // in object_index.
    if (e->array_kind == kArrayElement) {
        entity_struct *arrayed = rec(e->object_index);
        return arrayed && arrayed->document_length > 0;
    }
    return false;
}

// Hands out the handle stored in the record, not a copy, so the caller must not dispose of it. The
// fallback for array elements is the one entity_has_document uses.
Handle entity_document_text(SInt16 index)
{
    entity_struct *e = rec(index);
    if (!e)
        return nullptr;
    if (e->document_length > 0 && e->document)
        return e->document;
    if (e->array_kind == kArrayElement) {
        entity_struct *arrayed = rec(e->object_index);
        if (arrayed && arrayed->document_length > 0)
            return arrayed->document;
    }
    return nullptr;
}

// --- Subscript option ---

bool flow_subscript_option(Model_Index ref)
{
    Entity_Handle e = entity_handle(static_cast<Simulation_Handle>(ref.container), ref.index);
    return e && ((*e)->entity_options & kOptionSubscriptMatch) != 0;
}

void set_flow_subscript_option(Model_Index ref, bool on)
{
    Entity_Handle e = entity_handle(static_cast<Simulation_Handle>(ref.container), ref.index);
    if (!e)
        return;
    // Only the one bit changes; the other entity options are carried over.
    SInt16 options = (*e)->entity_options;
    (*e)->entity_options = SInt16(on ? (options | kOptionSubscriptMatch) : (options & ~kOptionSubscriptMatch));
}

// --- The walk ---

void clear_walk_marks()
{
    Simulation_Handle model = current_simulation_model();
    for (SInt16 i = first_entity_index(model); i != entity_index_end(model); i = next_entity_index(model, i))
        (*entity_handle(model, i))->walk_mark = 0;
}

// With clear_marks false, entities marked by earlier walks are skipped, which lets several walks
// share one set of marks. False is returned for an invalid index, a null visitor or a walk that
// the visitor stopped.
bool walk_flow_network(SInt16 index, bool clear_marks, Flow_Visitor visitor, void *data)
{
    if (!entity_index_valid(index) || !visitor)
        return false;
    if (clear_marks)
        clear_walk_marks();
    // Saved so that a visitor can start another walk and the outer one continues with its own
    // visitor. The walk marks are not saved: an inner walk that clears them also clears those of
    // the outer one.
    Flow_Visitor saved_visitor = g_visitor;
    void *saved_data = g_visit_data;
    g_visitor = visitor;
    g_visit_data = data;
    bool result = walk_from(index);
    g_visitor = saved_visitor;
    g_visit_data = saved_data;
    return result;
}

// --- Flow chains ---

SInt16 flow_chain_member(const LIST *chain, SInt32 position) { return index_payload(chain, position); }
SInt16 list_index_at(const LIST *list, SInt32 position) { return index_payload(list, position); }

// Clears all walk marks first, so the result does not depend on earlier walks. The caller disposes
// of the list.
LIST *flow_chain_list(SInt16 index, SInt16 mode)
{
    if (!entity_index_valid(index))
        return nullptr;
    clear_walk_marks();
    return build_chain(index, mode);
}

// Builds one stock list for each separate network. For indices 2, 5 and 9, where 2 and 5 are
// connected, it yields one chain from 2 and one from 9, provided both hold. An empty input gives
// null, but a non-null result may still contain no chains. Release it with dispose_flow_chains.
LIST *flow_chains_for_list(const LIST *indices)
{
    if (list_is_empty(indices))
        return nullptr;
    LIST *result = list_create(nullptr, kChainListSlots, kElementAddressSize, kElementPointer);
    if (!result)
        return nullptr;
    // Cleared once for all the indices. Clearing inside the loop would list a network again for
    // each of its members.
    clear_walk_marks();
    for (SInt32 p = list_first(indices); p != list_end(indices); p = list_next(p, indices)) {
        SInt16 index = index_payload(indices, p);
        entity_struct *e = rec(index);
        if (!e || e->walk_mark)
            continue;
        LIST *chain = build_chain(index, kChainStocks);
        if (!chain)
            continue;
        if (list_is_empty(chain) || !list_reserve(&result)) {
            list_dispose(chain);
            continue;
        }
        list_insert(&chain, list_end(result), result);
    }
    return result;
}

void dispose_flow_chains(LIST *chains)
{
    if (!chains)
        return;
    // The outer list holds only pointers, so the chains have to be disposed of before it.
    for (SInt32 p = list_first(chains); p != list_end(chains); p = list_next(p, chains)) {
        LIST *chain = nullptr;
        list_get(&chain, p, chains);
        list_dispose(chain);
    }
    list_dispose(chains);
}

// Tests whether the entity belongs to the chain that starts from the first input of its container.
// Entities outside a container, or in one without inputs, give false. It rebuilds the chain on
// each call and clears the walk marks as it does so.
bool in_flow_chain(SInt16 index, SInt16 mode)
{
    if (!entity_index_valid(index))
        return false;
    SInt16 container = container_entity_of(index);
    entity_struct *c = rec(container);
    if (!c || c->input_count <= 0 || !c->inputs)
        return false;
    SInt16 first_input = link_at(c->inputs, c->input_count, 0);
    LIST *chain = flow_chain_list(first_input, mode);
    bool found = chain && chain_holds(chain, index);
    list_dispose(chain);
    return found;
}

// --- r-flow chains ---

R_Flow_Iterator *new_r_flow_iterator()
{
    auto *it = reinterpret_cast<R_Flow_Iterator *>(NewPtrClear(sizeof(R_Flow_Iterator)));
    if (!it)
        return nullptr;
    it->stack = reinterpret_cast<SInt32 *>(NewPtrClear(kIteratorStackSize * Size(sizeof(SInt32))));
    if (!it->stack) {
        DisposePtr(reinterpret_cast<Ptr>(it));
        return nullptr;
    }
    // Capacity and depth count single SInt32 values, two for each level, so 20 values hold 10
    // levels.
    it->capacity = kIteratorStackSize;
    // The cleared memory would leave 0 here, which is a possible entity index and would look like
    // a start already begun.
    it->last_index = kNoIndex;
    return it;
}

void dispose_r_flow_iterator(R_Flow_Iterator *iterator)
{
    if (!iterator)
        return;
    if (iterator->stack)
        DisposePtr(reinterpret_cast<Ptr>(iterator->stack));
    DisposePtr(reinterpret_cast<Ptr>(iterator));
}

namespace {

// Pushes an (entity, position) pair, growing the stack as deep as the chain goes. A chain deeper
// than the entity table can only be a loop of aggregating flows, which is not followed again.
bool push_r_flow_level(R_Flow_Iterator *it, SInt32 entity, SInt32 position)
{
    // With 50 entity slots the stack may reach 102 values, or 51 levels.
    SInt32 bound = 2 * (entity_slot_count(current_simulation_model()) + 1);
    if (it->depth + 2 > bound)
        return false;
    if (it->depth + 2 > it->capacity) {
        // The larger block is filled before the old one is released, so a failed allocation leaves
        // the iterator's stack as it was.
        SInt32 capacity = it->capacity * 2;
        auto *grown = reinterpret_cast<SInt32 *>(NewPtrClear(capacity * Size(sizeof(SInt32))));
        if (!grown)
            return false;
        BlockMove(it->stack, grown, it->depth * Size(sizeof(SInt32)));
        DisposePtr(reinterpret_cast<Ptr>(it->stack));
        it->stack = grown;
        it->capacity = capacity;
    }
    it->stack[it->depth] = entity;
    it->stack[it->depth + 1] = position;
    it->depth += 2;
    return true;
}

} // namespace

// Steps through a flow's inputs using a cursor owned by the caller. After a hit the cursor points
// behind the returned input; at the end it equals input_count, so further calls keep returning
// kNoIndex. A negative cursor starts at 0.
SInt16 next_r_flow_input(SInt16 flow, SInt16 *position)
{
    entity_struct *e = rec(flow);
    if (!e || !position || !e->inputs)
        return kNoIndex;
    // In this mode conversion_value is an entity index. That entity is listed among the inputs as
    // a conversion factor, not as a flow, so it is passed over.
    SInt16 skip = e->conversion_mode == kConversionEntity ? SInt16(e->conversion_value) : kNoIndex;
    for (SInt16 i = *position < 0 ? SInt16(0) : *position; i < e->input_count; ++i) {
        SInt16 input = link_at(e->inputs, e->input_count, i);
        if (input == skip || input < 0)
            continue;
        *position = SInt16(i + 1);
        return input;
    }
    *position = e->input_count;
    return kNoIndex;
}

// Returns the next contributing flow of the chain on each call, then kNoIndex. Keep passing the
// same start; a different one restarts the iterator. If an 'r' flow has inputs a and b, and b
// aggregates c and d, the calls give a, c, d.
SInt16 next_in_r_flow_chain(SInt16 start, R_Flow_Iterator *it)
{
    if (!it || !entity_index_valid(start))
        return kNoIndex;
    SInt16 reached = start;
    SInt32 guard = entity_slot_count(current_simulation_model());
    // A sourceless 'r' flow stands for its first input, so such flows are followed until another
    // sort is reached. The step limit ends a ring of them.
    while (is_sourceless_r(reached)) {
        reached = svc_r_flow_first_input(reached);
        if (reached < 0 || guard-- <= 0)
            return kNoIndex;
    }
    if (!is_aggregating_r(reached)) {
        // A chain without aggregation consists of a single flow. last_index records that it was
        // delivered, so the second call reports the end.
        if (it->last_index == start)
            return kNoIndex;
        it->last_index = start;
        return reached;
    }
    if (it->last_index != start) {
        it->last_index = start;
        it->stack[0] = reached;
        it->stack[1] = 0;
        it->depth = 2;
    }
    while (it->depth >= 2) {
        SInt16 entity = SInt16(it->stack[it->depth - 2]);
        SInt16 position = SInt16(it->stack[it->depth - 1]);
        it->depth -= 2;
        SInt16 input = next_r_flow_input(entity, &position);
        if (input < 0)
            continue;
        // The parent goes back with its advanced cursor beneath the nested flow, so the nested
        // inputs are used up before the parent's remaining ones.
        push_r_flow_level(it, entity, position);
        if (is_aggregating_r(input)) {
            push_r_flow_level(it, input, 0);
            continue;
        }
        return input;
    }
    return kNoIndex;
}

// Searches the flows that lead into the entity and returns the first source of the preferred kind,
// 's' or 'q'. Failing that, it returns the first source of the other of these two kinds, then the
// first source of any kind, and kNoIndex when there is none.
SInt16 upstream_source_of_kind(SInt16 index, bool prefer_stock)
{
    if (!entity_index_valid(index))
        return kNoIndex;
    Source_Choice choice;
    choice.wanted = prefer_stock ? 's' : 'q';
    choice.fallback = prefer_stock ? 'q' : 's';
    bool stock = is_stock_kind(entity_kind(index));
    SInt16 count = in_count(index);
    for (SInt16 i = 0; i < count; ++i) {
        // A stock is searched through each of its in-links; a flow is itself the start of the
        // chain.
        SInt16 link = stock ? in_link(index, i) : index;
        R_Flow_Iterator *it = new_r_flow_iterator();
        if (!it) {
            // Without memory for an iterator the link's own first source is still considered,
            // though the chain behind it is not followed.
            if (choice.consider(link))
                return first_in_link(link);
            continue;
        }
        for (SInt16 f = next_in_r_flow_chain(link, it); f >= 0; f = next_in_r_flow_chain(link, it))
            if (choice.consider(f)) {
                dispose_r_flow_iterator(it);
                return first_in_link(f);
            }
        dispose_r_flow_iterator(it);
    }
    if (choice.first_fallback >= 0)
        return choice.first_fallback;
    return choice.first;
}

bool has_l_or_z_stock_upstream(SInt16 index)
{
    if (svc_contained_sources_check(index))
        return true;
    for (SInt16 i = 0, n = in_count(index); i < n; ++i) {
        SInt16 link = in_link(index, i);
        if (flow_chain_has_source_kind(link, 'l') || flow_chain_has_source_kind(link, 'z'))
            return true;
    }
    return false;
}

bool flow_chain_has_source_kind(SInt16 flow, UInt8 kind)
{
    if (!is_flow_kind(entity_kind(flow)))
        return false;
    // Kind 'A' is answered by whether the flow itself aggregates; the sources of its chain are not
    // examined.
    if (kind == 'A')
        return is_aggregating_r(flow);
    R_Flow_Iterator *it = new_r_flow_iterator();
    if (!it)
        return false;
    bool found = false;
    for (SInt16 f = next_in_r_flow_chain(flow, it); f >= 0 && !found; f = next_in_r_flow_chain(flow, it)) {
        // A flow with no in-link counts as having a source of kind 'd', so asking for 'd' finds an
        // open source end.
        UInt8 source_kind = in_count(f) > 0 ? entity_kind(first_in_link(f)) : UInt8('d');
        found = source_kind == kind;
    }
    dispose_r_flow_iterator(it);
    return found;
}

// --- Editing helpers ---

void clear_flow_conversion(SInt16 index)
{
    entity_struct *e = rec(index);
    if (!e || e->conversion_mode == kConversionNone)
        return;
    if (e->conversion_mode == kConversionEntity) {
        // Kinds 'o' and 'u' and aggregating 'r' flows are not recompiled here; their status is set
        // to 0 directly.
        bool no_compile = e->kind == 'o' || e->kind == 'u' || is_aggregating_r(index);
        SInt16 status = no_compile ? SInt16(0) : svc_recompile_entity(index);
        svc_set_entity_status_flag(index, status);
    }
    // Recompiling may have moved or removed the record, so it is looked up again before being
    // written.
    if (!(e = rec(index)))
        return;
    e->conversion_mode = kConversionNone;
    e->conversion_value = 0;
    SInt16 object = entity_diagram_object(index);
    Object_Handle o = object_handle(current_drawing_model(), object);
    if (!o)
        return;
    svc_inval_object(object);
    SInt16 count = (*o)->attach_count;
    for (SInt16 i = 0; i < count; ++i) {
        // The object and its attachment list are read afresh on each pass, because the service
        // call in between may have changed them.
        o = object_handle(current_drawing_model(), object);
        if (!o)
            return;
        SInt16 attached = link_at((*o)->attachments, (*o)->attach_count, i);
        if (attached >= 0)
            svc_inval_object(attached);
    }
}

void delete_container_members(SInt16 object_index)
{
    Drawing_Handle d = current_drawing_model();
    Object_Handle o = object_handle(d, object_index);
    // The field name_or_members is treated as a member list for kinds 'A' and 'S' alone, so this
    // test must precede the casts below.
    if (!o || ((*o)->kind != 'A' && (*o)->kind != 'S'))
        return;
    // Works from the front of the list until it is empty, fetching object and list again on each
    // pass, because deleting a member can alter both.
    for (;;) {
        o = object_handle(d, object_index);
        if (!o)
            return;
        auto *members = static_cast<LIST *>((*o)->name_or_members);
        if (list_is_empty(members))
            break;
        SInt32 first = list_first(members);
        SInt16 member = index_payload(members, first);
        svc_delete_diagram_object(member);
        o = object_handle(d, object_index);
        if (!o)
            return;
        members = static_cast<LIST *>((*o)->name_or_members);
        // A member that the deletion left in the LIST is taken out, so that the loop ends.
        if (list_valid(first, members) && index_payload(members, first) == member)
            list_remove(first, members);
    }
    if (o) {
        list_dispose(static_cast<LIST *>((*o)->name_or_members));
        (*o)->name_or_members = nullptr;
    }
}

namespace {
// Moves `p` 8 units away from the pipe end along the end segment's direction.
void move_off_pipe_end(Point &p, SInt16 direction, bool at_target)
{
    constexpr SInt16 kOffset = 8;
    if (direction > 3)
        return;
    // The point moves outward at either end. In direction 1 a target end at h = 100 goes to 108,
    // and a source end at h = 40 goes to 32.
    if (at_target) {
        switch (direction) {
        case 1: p.h = SInt16(p.h + kOffset); break;
        case 2: p.v = SInt16(p.v + kOffset); break;
        case 3: p.h = SInt16(p.h - kOffset); break;
        default: p.v = SInt16(p.v - kOffset); break;
        }
    } else {
        switch (direction) {
        case 0: p.v = SInt16(p.v + kOffset); break;
        case 1: p.h = SInt16(p.h - kOffset); break;
        case 2: p.v = SInt16(p.v - kOffset); break;
        default: p.h = SInt16(p.h + kOffset); break;
        }
    }
}

bool end_point(SInt16 count, Handle points, bool at_target, Point &p)
{
    if (count <= 0 || !points)
        return false;
    p = reinterpret_cast<Point *>(*points)[at_target ? count - 1 : 0];
    return true;
}
} // namespace

// Creates the 'd' object that closes one open end of a flow's pipe and returns its object index,
// or kNoIndex if the flow is missing or the creation fails. It is placed just beyond the pipe end,
// or near the flow's own location when there are no pipe points.
SInt16 make_end_cloud(SInt16 flow_object, bool at_target)
{
    Drawing_Handle d = current_drawing_model();
    Object_Handle flow = object_handle(d, flow_object);
    if (!flow)
        return kNoIndex;
    SInt16 count = 0;
    Handle points = nullptr;
    svc_flow_pipe_points(flow_object, &count, &points);
    Point where{};
    if (!end_point(count, points, at_target, where))
        where = (*flow)->location;
    SInt16 segment = at_target ? SInt16(count - 1) : SInt16(1); // segment k runs from point k - 1 to k
    move_off_pipe_end(where, svc_object_segment_direction(flow_object, segment), at_target);
    bool flow_in_container = (*flow)->in_container != 0;

    SInt16 cloud = create_diagram_entity('d', where, kNoIndex, flow_in_container);
    Object_Handle c = object_handle(d, cloud);
    if (!c)
        return kNoIndex;
    (*c)->entity_index = flow_object;                   // the flow whose pipe it ends
    (*c)->source_index = at_target ? SInt16(1) : SInt16(0); // which end: 0 source, 1 sink
    svc_attach_list_add(cloud, flow_object);
    // A flow with a second location has a second pipe, so the cloud gets a matching alternate
    // position, computed from that pipe's end point.
    if (svc_has_alt_location(flow_object)) {
        SInt16 alt_count = 0;
        Handle alt_points = nullptr;
        svc_flow_alt_pipe_points(flow_object, &alt_count, &alt_points);
        Point alt{};
        if (end_point(alt_count, alt_points, at_target, alt)) {
            move_off_pipe_end(alt, svc_object_segment_direction(flow_object, segment), at_target);
            if ((c = object_handle(d, cloud)))
                (*c)->alt_location = alt;
        }
    }
    svc_inval_object(cloud);
    svc_assign_object_to_sector(cloud);
    c = object_handle(d, cloud);
    flow = object_handle(d, flow_object);
    // Sector assignment may have put the cloud into a container although its flow lies in none. It
    // is taken out again, so this check has to follow the assignment.
    if (c && flow && (*c)->container_index >= 0 && (*flow)->container_index < 0)
        svc_container_remove_member(cloud, (*c)->container_index);
    return cloud;
}
