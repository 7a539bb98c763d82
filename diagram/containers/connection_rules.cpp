// The flow connection rule, the chain rule of contained stocks, the pipe guard and the stock
// kind guard.
//
// Sections: helpers; the connection rule; the chain rule; the guards.
#include "diagram/containers/connection_rules.h"

#include "diagram/containers/container_access.h"
#include "diagram/containers/container_rules.h"
#include "diagram/containers/containers.h"
#include "diagram/objects/object_links.h"
#include "diagram/objects/object_table.h"
#include "engine/compiler/compiler.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/numbers.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <cmath>

namespace {

// --- Helpers ---

entity_struct *rec(SInt16 index)
{
    // Gives null for an entity that is not there, so callers test the result before use. The
    // pointer comes from a handle and holds only while that block stays where it is.
    Entity_Handle e = entity_at(index);
    return e ? *e : nullptr;
}

UInt8 kind_or(SInt16 index, UInt8 none) { return index < 0 ? none : entity_kind(index); }

// Links that are not elements of an arrayed entity.
SInt16 plain_in_count(SInt16 index)
{
    SInt16 n = 0;
    for (SInt16 i = 0, end = count_in_links(index); i < end; ++i)
        n = SInt16(n + !is_array_member(in_link_at(index, i)));
    return n;
}

SInt16 plain_out_count(SInt16 index)
{
    SInt16 n = 0;
    for (SInt16 i = 0, end = count_out_links(index); i < end; ++i)
        n = SInt16(n + !is_array_member(out_link_at(index, i)));
    return n;
}

// The collector hands back a handle that this function owns and disposes; only the count is kept.
// With no handle the count is still returned as reported.
SInt16 flow_input_count(SInt16 flow)
{
    Handle inputs = nullptr;
    SInt16 count = 0;
    rule_collect_entity_inputs(flow, &inputs, &count);
    if (inputs)
        DisposeHandle(inputs);
    return count;
}

// Puts back an entity's kind letter and its two conveyor limits when the scope ends.
class Kind_Keeper {
public:
    explicit Kind_Keeper(SInt16 entity) : entity_(entity)
    {
        // With no record kept_ stays false, and the destructor then writes nothing back.
        if (entity_struct *e = rec(entity)) {
            kept_ = true;
            kind_ = e->kind;
            first_ = e->stock_params[kParamCapacity];
            second_ = e->stock_params[kParamInflowLimit];
        }
    }
    ~Kind_Keeper()
    {
        // The record is looked up again by index instead of keeping a pointer from the
        // constructor, since the entity's block may have moved during the test.
        if (entity_struct *e = kept_ ? rec(entity_) : nullptr) {
            e->kind = kind_;
            e->stock_params[kParamCapacity] = first_;
            e->stock_params[kParamInflowLimit] = second_;
        }
    }
    // A copy would write the old values back a second time, perhaps over a newer change.
    Kind_Keeper(const Kind_Keeper &) = delete;
    Kind_Keeper &operator=(const Kind_Keeper &) = delete;

private:
    SInt16 entity_;
    bool kept_ = false;
    UInt8 kind_ = 0;
    double first_ = 0, second_ = 0;
};

// Both limits start open, so a cloud or a sink of another kind passes the limit tests without a
// special case.
struct Limits {
    bool first_open = true;
    bool second_open = true;
};

// A finite value, minus infinity and NaN all count as closed.
bool limit_open(double v) { return std::isinf(v) && v > 0; }

// The limits of a conveyor sink: open when plus infinity, for an arrayed one in every element
// (in the entity itself when one equation serves them all).
Limits sink_limits(SInt16 sink)
{
    Limits limits;
    entity_struct *e = rec(sink);
    if (!e || e->kind != 'l')
        return limits;
    // The flags are combined over the elements with "and": if one element has capacity 100 and the
    // others plus infinity, first_open ends false for the whole array.
    if (e->array_kind == kArrayedEntity && !is_arrayed_single_equation(sink)) {
        for_each_array_element(
            sink,
            [](SInt16 element, void *data) {
                auto *l = static_cast<Limits *>(data);
                if (entity_struct *x = rec(element)) {
                    l->first_open = l->first_open && limit_open(x->stock_params[kParamCapacity]);
                    l->second_open = l->second_open && limit_open(x->stock_params[kParamInflowLimit]);
                }
                return true;
            },
            &limits);
        return limits;
    }
    limits.first_open = limit_open(e->stock_params[kParamCapacity]);
    limits.second_open = limit_open(e->stock_params[kParamInflowLimit]);
    return limits;
}

// True for an 'l' sink whose primary outflow carries kFlagOptionEntityA. Without an outflow record
// the answer is false.
bool sink_chained(SInt16 sink)
{
    if (entity_kind(sink) != 'l')
        return false;
    entity_struct *main = rec(primary_out_link(sink));
    return main && (main->flags & kFlagOptionEntityA);
}

// The second-outflow test of a conveyor source: with the flow and the conveyor's other outflow
// typed as main 'm' and leak 'k' for the time of the test, the main one may not lie on a
// circular path and the leak may not be one of its inputs.
bool conveyor_outflows_allowed(SInt16 source, SInt16 flow, SInt16 sink, SInt16 adding)
{
    const SInt16 outs = count_out_links(source);
    SInt16 other = kNoIndex;
    // With two or more outflows the first one that is not `flow` is the other. A single outflow
    // counts as the other only while `flow` is being added beside it; in a retest it leaves
    // nothing to compare, and the test passes.
    if (outs >= 2) {
        for (SInt16 i = 0; i < outs && other < 0; ++i)
            if (out_link_at(source, i) != flow)
                other = out_link_at(source, i);
    } else if (outs == 1 && adding == kAddingOutflow) {
        other = out_link_at(source, 0) != flow ? out_link_at(source, 0) : kNoIndex;
    }
    if (flow < 0 || other < 0)
        return true;
    // A flow already typed 'm' or 'k' keeps its letter; for the rest pipe_flow_kind tells which
    // one it would get between these ends.
    auto typed = [&](SInt16 f, SInt16 f_sink) {
        UInt8 k = entity_kind(f);
        return k == 'm' || k == 'k' ? k : pipe_flow_kind(source, f, f_sink);
    };
    const UInt8 flow_kind = typed(flow, sink);
    const UInt8 other_kind = typed(other, first_out_link(other));
    SInt16 main = kNoIndex, leak = kNoIndex;
    // A kind already set on the other flow comes first. If the other is 'm' and the flow is new,
    // main is the other and leak is the flow. If neither branch applies, both stay kNoIndex and
    // the pair is allowed.
    if (entity_kind(other) == 'm' || (flow_kind == 'k' && entity_kind(flow) != 'm')) {
        main = other;
        leak = flow;
    } else if (entity_kind(flow) == 'm' || other_kind == 'k') {
        main = flow;
        leak = other;
    }
    if (main < 0 || leak < 0)
        return true;
    // The keepers must exist before the letters are written. They restore the letters only after
    // the return expression is worked out, so both calls in it still see 'm' and 'k'.
    Kind_Keeper keep_main(main), keep_leak(leak);
    rec(main)->kind = 'm';
    rec(leak)->kind = 'k';
    return !entity_on_circular_path(main) && !is_input_of(leak, main);
}

} // namespace

// --- The connection rule ---

bool flow_connection_rule(SInt16 source, SInt16 flow, SInt16 sink, SInt16 adding)
{
    // A cloud end, index -1, is treated as kind 'd' on either side.
    const UInt8 S = kind_or(source, 'd');
    const SInt16 n_in = source < 0 ? SInt16(0) : plain_in_count(source);
    // The flow about to be attached is counted in advance: an 'l' source with two outflows gives 3
    // under kAddingOutflow and is refused below, while a retest of the same two gives 2 and goes
    // on.
    const SInt16 n_out = SInt16((source < 0 ? 0 : plain_out_count(source)) + (adding == kAddingOutflow));
    const UInt8 T = kind_or(sink, 'd');
    const SInt16 m_in = SInt16((sink < 0 ? 0 : plain_in_count(sink)) + (adding == kAddingInflow));
    const Limits limits = sink_limits(sink);
    const bool chained = sink_chained(sink);
    // Inputs of the flow's equation matter only for the sources 'A', 'l', 'q' and 'z'; an unmade
    // flow has none to collect and counts as 0.
    const SInt16 k = S == 's' || S == 'd' || flow < 0 ? SInt16(0) : flow_input_count(flow);

    switch (S) {
    case 'A':
        // A 'z' sink is exempt from both conditions here. For other sinks the flow may have at
        // most one input and the sink's first limit must be open.
        if (T != 'z' && !(k <= 1 && limits.first_open))
            return false;
        break;
    case 'l':
        if (n_out > 2)
            return false;
        // A 'z' sink skips the chain, limit and second-outflow tests, but the limit of two
        // outflows above still holds.
        if (T != 'z') {
            if (chained || !limits.first_open || !limits.second_open)
                return false;
            if (!conveyor_outflows_allowed(source, flow, sink, adding))
                return false;
        }
        break;
    case 'q':
        // With one input the flow may run to a stock but not to a cloud; with two or more it is
        // refused whatever the sink.
        if (k > 1 || (k == 1 && T == 'd'))
            return false;
        break;
    case 's':
    case 'd':
        break;
    case 'z':
        if (n_in > 1 || n_out > 1)
            return false;
        if (T != 'z' && !limits.first_open)
            return false;
        break;
    default:
        return false;
    }
    // Applies whatever the source: with one inflow present and kAddingInflow, m_in is 2 and the
    // answer is no.
    if (T == 'z' && m_in > 1)
        return false;

    // Array dimensions are compared only between two real ends. Elements are replaced by their
    // arrayed owner first, so that whole arrays are compared; an unmade flow stays negative and
    // passes a null subscript list.
    if (source >= 0 && sink >= 0) {
        auto owner = [](SInt16 e) {
            const SInt16 o = array_owner_of_member(e);
            return o >= 0 ? o : e;
        };
        const SInt16 s = owner(source), t = owner(sink), f = flow >= 0 ? owner(flow) : flow;
        if (is_arrayed_entity(s) || is_arrayed_entity(t)) {
            if (entity_kind(s) == 'A' || entity_kind(t) == 'A')
                return false;
            const bool option = f >= 0 && flow_subscript_option(make_ref(current_simulation_model(), f));
            return arrays_compatible(entity_subscript_list(s), entity_kind(s), f >= 0 ? entity_subscript_list(f) : nullptr,
                                     option, entity_subscript_list(t), entity_kind(t));
        }
    }
    return true;
}

// --- The chain rule ---

SInt16 collect_chain_entity(SInt16 entity, void *data)
{
    // The list is made at the first entity, so a walk that reaches nothing leaves the caller's
    // pointer null. The answer is 0 when the list cannot be made or grown, 1 once the entity is
    // appended.
    auto **list = static_cast<LIST **>(data);
    if (!*list && !(*list = list_create(nullptr, 50, kChainPayloadSize, kElementValue)))
        return 0;
    if (!list_reserve(list))
        return 0;
    const SInt32 value = entity;
    list_insert(&value, list_end(*list), *list);
    return 1;
}

bool is_aggregate_entity(SInt16 entity) { return entity_index_valid(entity) && entity_kind(entity) == 'A'; }

bool in_links_contain(SInt16 entity, SInt16 owner)
{
    for (SInt16 i = 0, n = count_in_links(owner); i < n; ++i)
        if (in_link_at(owner, i) == entity)
            return true;
    return false;
}

bool out_links_contain(SInt16 entity, SInt16 owner)
{
    for (SInt16 i = 0, n = count_out_links(owner); i < n; ++i)
        if (out_link_at(owner, i) == entity)
            return true;
    return false;
}

// Collects the network reached from the stock, then looks for a flow without an in-link (open
// start) and one without an out-link (open end). Which of these is required depends on the side
// the stock is to be used on.
bool flow_chain_rule(SInt16 stock, bool as_source)
{
    LIST *reached = nullptr;
    // A walk that fails may have filled part of the list, so it is disposed here too.
    if (!walk_flow_network(stock, true, collect_chain_entity, &reached)) {
        list_dispose(reached);
        return false;
    }
    bool answer = rule_all_entities_pass_inflow_rule(reached);
    bool open_start = false, open_end = false;
    for (SInt32 p = list_first(reached); answer && reached && p != list_end(reached) && !(open_start && open_end);
         p = list_next(p, reached)) {
        const SInt16 e = flow_chain_member(reached, p);
        const UInt8 kind = entity_kind(e);
        if (is_stock_kind(kind)) {
            // Every other stock met here must have both an inflow and an outflow. The tested stock
            // is exempt, because its own missing side is judged by the returns below.
            if (e != stock && (count_in_links(e) == 0 || count_out_links(e) == 0))
                answer = false;
        } else if (is_flow_kind(kind)) {
            open_start = open_start || count_in_links(e) == 0;
            open_end = open_end || count_out_links(e) == 0;
        }
    }
    list_dispose(reached);
    if (!answer)
        return false;
    if (!is_stock_kind(entity_kind(stock)))
        return open_end;
    // As a source the stock needs an open start, and an open end only if it already has an
    // outflow. A stock fed from a cloud and without outflows passes: its inflow has no in-link, so
    // open_start is true.
    if (as_source)
        return open_start && (count_out_links(stock) == 0 || open_end);
    return open_end && (count_in_links(stock) == 0 || open_start);
}

// --- The guards ---

namespace {

// The container depth of an entity's model-layer object; a cloud end counts as `level`.
SInt16 end_level(SInt16 entity, SInt16 level)
{
    // A cloud takes the level asked for and so always matches it. An entity without a record gives
    // -1, which no container depth equals.
    if (entity < 0)
        return level;
    entity_struct *e = rec(entity);
    if (!e)
        return -1;
    Simulation_Handle sim = current_simulation_model();
    Drawing_Handle layer = sim && (**sim).model ? model_layer_drawing((**sim).model) : nullptr;
    Object_Handle o = layer ? object_handle(layer, e->object_index) : nullptr;
    return o ? SInt16((**o).in_container) : SInt16(0);
}

bool compressed_aggregate(SInt16 entity)
{
    if (entity_kind(entity) != 'A')
        return false;
    Simulation_Handle sim = current_simulation_model();
    Drawing_Handle layer = sim && (**sim).model ? model_layer_drawing((**sim).model) : nullptr;
    // The object queries below work on the current drawing, so the model layer is pushed first and
    // popped before the answer leaves; a failed push must not be popped.
    if (!layer || !push_drawing_model(layer))
        return false;
    const SInt16 object = rec(entity)->object_index;
    const bool answer = object_exists(object) && !is_expanded_container(object) && container_chain_closed(object);
    pop_drawing_model();
    return answer;
}

} // namespace

bool pipe_connection_allowed(SInt16 source, SInt16 flow, SInt16 sink, bool moving, SInt16 level)
{
    // Both ends must lie at the same depth: with level 1, a sink outside containers has depth 0
    // and is refused.
    if (end_level(source, level) != level || end_level(sink, level) != level)
        return false;
    if (level > 0) {
        // Only one walk is made. When the sink already belongs to a stock chain the source is
        // tested, and the sink is tested only if that first case does not hold.
        if (sink >= 0 && in_flow_chain(sink, kChainStocks)) {
            if (source >= 0 && !rule_container_dependency_walk(source, 1))
                return false;
        } else if (source >= 0 && in_flow_chain(source, kChainStocks)) {
            if (sink >= 0 && !rule_container_dependency_walk(sink, 0))
                return false;
        }
    }
    if (moving && source >= 0 && compressed_aggregate(source))
        return false;
    // A moving pipe is counted as one more outflow of the source, otherwise as one more inflow of
    // the sink.
    return flow_connection_rule(source, flow, sink, moving ? kAddingOutflow : kAddingInflow);
}

// Tries the new letter on the live entity and retests its flows one by one; the keeper puts the
// old state back at every return after it is made.
bool kind_change_allowed(SInt16 entity, UInt8 kind)
{
    entity_struct *e = rec(entity);
    if (!e)
        return false;
    const UInt8 was = e->kind;
    const UInt8 wanted = kind == '?' ? was : kind;
    Kind_Keeper keep(entity);
    if (wanted != was) {
        e->kind = wanted;
        // The trial gives an 'l' stock open limits, since finite values left in those parameters
        // would make the rule refuse flows on account of the limits and not of the kind.
        if (wanted == 'l') {
            e->stock_params[kParamCapacity] = plus_infinity();
            e->stock_params[kParamInflowLimit] = plus_infinity();
        }
    }
    // Tests the entity as a source towards a cloud, which checks its own link counts even when it
    // has no outflow: a wanted 'z' with two inflows fails here.
    if (count_in_links(entity) > 0 && !flow_connection_rule(entity, kNoIndex, kNoIndex, kRetest))
        return false;
    for (SInt16 i = 0, n = count_in_links(entity); i < n; ++i) {
        const SInt16 f = in_link_at(entity, i);
        const SInt16 from = count_in_links(f) > 0 ? first_in_link(f) : kNoIndex;
        if (!flow_connection_rule(from, f, entity, kRetest))
            return false;
    }
    for (SInt16 i = 0, n = count_out_links(entity); i < n; ++i) {
        const SInt16 f = out_link_at(entity, i);
        const SInt16 to = count_out_links(f) > 0 ? first_out_link(f) : kNoIndex;
        if (!flow_connection_rule(entity, f, to, kRetest))
            return false;
    }
    // Checked on the entity as it stands: a container that holds members stays one, an oven is
    // never fed from inside a container, and an aggregate lies outside containers.
    if (wanted != 'A' && was == 'A') {
        Simulation_Handle sim = current_simulation_model();
        Drawing_Handle layer = sim && (**sim).model ? model_layer_drawing((**sim).model) : nullptr;
        bool holds = false;
        // Membership is read on the model layer. If that layer cannot be pushed, `holds` stays
        // false and the change is not refused for this reason.
        if (layer && push_drawing_model(layer)) {
            holds = container_has_members(rec(entity)->object_index);
            pop_drawing_model();
        }
        if (holds)
            return false;
    }
    if (wanted == 'z' && contained_sources_check(entity))
        return false;
    if (wanted == 'A' && !entity_not_in_container(entity))
        return false;
    return true;
}
