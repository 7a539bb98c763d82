// Container status, the 'r'-flow and container-outflow questions, and the plain-selection item.
//
// Sections: hooks; helpers; container status; flows and containers; the plain-selection item;
// installing.
#include "diagram/containers/container_rules.h"

#include "diagram/containers/container_access.h"
#include "diagram/objects/definition_queries.h"
#include "diagram/containers/containers.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "shell/program/neighbour_hooks.h"
#include "engine/compiler/compiler.h"
#include "store/model/deletion.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <cmath>

// --- Hooks ---

namespace {

// Edits of the diagram, and how many the last consistency pass saw.
UInt32 g_edits = 0;
UInt32 g_checked_edits = 0;

// Value-initialised, so every hook starts null. The functions below test a hook before calling it
// and use their own fallback when it is null, so hooks can be filled one at a time.
Container_Rule_Hooks g_hooks{};

// The result points into a relocatable block, so it holds only until something allocates or
// resizes memory. That is why callers ask again by index after such calls instead of keeping the
// pointer.
entity_struct *rec(SInt16 index)
{
    Entity_Handle e = entity_at(index);
    return e ? *e : nullptr;
}

// An index must lie within the stored count and within the bytes the handle really has. With a
// count of 5 over a 6-byte handle, i = 2 needs 6 bytes and is read, while i = 3 needs 8 and yields
// kNoIndex.
SInt16 entry(Handle list, SInt16 count, SInt16 i)
{
    if (!list || i < 0 || i >= count || Size(i + 1) * 2 > GetHandleSize(list))
        return kNoIndex;
    return reinterpret_cast<const SInt16 *>(*list)[i];
}

SInt16 first_input(SInt16 entity)
{
    entity_struct *e = rec(entity);
    return e ? entry(e->inputs, e->input_count, 0) : kNoIndex;
}

} // namespace

Container_Rule_Hooks &container_rule_hooks() { return g_hooks; }
void reset_container_rule_hooks() { g_hooks = {}; }

// Without a hook the rule counts as passed, so the chain test in container_status_flags then rests
// on in_flow_chain alone.
bool rule_all_entities_pass_inflow_rule(const LIST *entities)
{
    return !g_hooks.all_entities_pass_inflow_rule || g_hooks.all_entities_pass_inflow_rule(entities);
}

// The fallback hands out a fresh copy, which the caller must dispose. An entity without inputs and
// a failed allocation both give a null handle with count 0.
void rule_collect_entity_inputs(SInt16 entity, Handle *inputs, SInt16 *count)
{
    if (g_hooks.collect_entity_inputs) {
        g_hooks.collect_entity_inputs(entity, inputs, count);
        return;
    }
    *inputs = nullptr;
    *count = 0;
    entity_struct *e = rec(entity);
    if (!e || !e->inputs || e->input_count <= 0)
        return;
    // The copy is cut to what the handle holds: an input_count of 4 over 6 bytes copies 3 entries,
    // so BlockMove never reads past the block.
    const SInt16 n = SInt16(std::min<Size>(e->input_count, GetHandleSize(e->inputs) / 2));
    Handle copy = NewHandle(Size(n) * 2);
    if (!copy)
        return;
    // The record is fetched again because NewHandle may move memory, which would leave the earlier
    // pointer stale.
    BlockMove(*rec(entity)->inputs, *copy, Size(n) * 2);
    *inputs = copy;
    *count = n;
}

bool rule_container_dependency_walk(SInt16 entity, SInt16 mode)
{
    return !g_hooks.container_dependency_walk || g_hooks.container_dependency_walk(entity, mode);
}

// Tries the hook, then the deletion service, and only when neither is filled writes the kind byte
// directly, which updates nothing else.
void rule_change_entity_kind(SInt16 entity, UInt8 kind)
{
    if (g_hooks.change_entity_kind)
        g_hooks.change_entity_kind(entity, kind);
    else if (deletion_services().change_entity_kind)
        deletion_services().change_entity_kind(entity, kind);
    else if (entity_struct *e = rec(entity))
        e->kind = kind;
}

SInt16 rule_excluded_flow_input(SInt16 flow)
{
    return g_hooks.excluded_flow_input ? g_hooks.excluded_flow_input(flow) : flow_conversion_input(flow);
}

// In conversion mode kConversionEntity the floating-point value carries an entity index. It is cut
// toward zero, so 12.9 gives 12. The finite test and the 0 to 32767 range come before the cast,
// because converting a value outside SInt16 would not keep it.
SInt16 flow_conversion_input(SInt16 flow)
{
    entity_struct *e = rec(flow);
    if (!e || e->conversion_mode != kConversionEntity || !std::isfinite(e->conversion_value))
        return kNoIndex;
    const double v = std::trunc(e->conversion_value);
    return v >= 0 && v <= 32767 ? SInt16(v) : kNoIndex;
}

namespace {

// Without a hook only the input link is dropped; no name changes.
void detach_and_rename(SInt16 owner, SInt16 entity)
{
    if (g_hooks.detach_and_rename_entity)
        g_hooks.detach_and_rename_entity(owner, entity);
    else
        link_entity_input(owner, entity, false);
}

void unlink_and_rename(SInt16 flow)
{
    if (g_hooks.unlink_and_rename_flow) {
        g_hooks.unlink_and_rename_flow(flow);
        return;
    }
    // The fallback drops the first input only; further inputs of the flow stay linked.
    const SInt16 input = first_input(flow);
    if (input >= 0)
        link_entity_input(flow, input, false);
}

void refresh_links(SInt16 entity)
{
    if (g_hooks.refresh_stock_links)
        g_hooks.refresh_stock_links(entity);
}

// --- Helpers ---

// The entity's object in the current drawing, -1 when none.
SInt16 object_of(SInt16 entity)
{
    entity_struct *e = rec(entity);
    return e && object_exists(e->object_index) ? e->object_index : kNoIndex;
}

// True as well for an entity with no object in the current drawing. The answer therefore depends
// on which drawing is current at the call.
bool missing_or_contained(SInt16 entity)
{
    const SInt16 o = object_of(entity);
    return o < 0 || !not_in_container(o);
}

bool is_input_of_entity(SInt16 input, SInt16 entity)
{
    entity_struct *e = rec(entity);
    if (!e)
        return false;
    for (SInt16 i = 0; i < e->input_count; ++i)
        if (entry(e->inputs, e->input_count, i) == input)
            return true;
    return false;
}

SInt32 chain_length(LIST *chain)
{
    SInt32 n = 0;
    for (SInt32 p = list_first(chain); chain && p != list_end(chain); p = list_next(p, chain))
        ++n;
    return n;
}

} // namespace

// --- Container status ---

bool container_chain_closed(SInt16 index)
{
    // Other kinds, and an 'A' without an entity, have nothing to close and pass. An 'A' without
    // inputs fails, since it has no chain that could end.
    if (object_kind(index) != 'A')
        return true;
    const SInt16 c = entity_index_of_object(index);
    entity_struct *e = rec(c);
    if (!e)
        return true;
    if (e->input_count <= 0)
        return false;
    LIST *chain = flow_chain_list(first_input(c), kChainSinkFlows);
    if (!chain)
        return true;
    bool closed = true;
    // Every valid entity in the sink part of the chain must feed an outflow of its container. One
    // that feeds none settles the answer and ends the walk, but the list is still disposed below.
    for (SInt32 p = list_first(chain); closed && p != list_end(chain); p = list_next(p, chain)) {
        const SInt16 m = flow_chain_member(chain, p);
        if (entity_index_valid(m) && container_outflow_fed_by(m) < 0)
            closed = false;
    }
    list_dispose(chain);
    return closed;
}

// Asks twice: first whether each member entity is defined, then whether an object of kind 'n' sits
// among the member objects. Such an object fails the container even when all its entities are
// defined.
bool container_members_defined(SInt16 index)
{
    bool defined = true;
    if (LIST *members = container_member_entities(entity_index_of_object(index))) {
        for (SInt32 p = list_first(members); defined && p != list_end(members); p = list_next(p, members)) {
            entity_struct *e = rec(list_index_at(members, p));
            defined = !e || e->defined == 1;
        }
        list_dispose(members);
    }
    if (!defined || !is_container_kind(index))
        return defined;
    // This list is only borrowed, so it is not disposed, unlike the entity list above.
    const LIST *objects = container_members(index);
    for (SInt32 p = list_first(objects); objects && p != list_end(objects); p = list_next(p, objects))
        if (object_kind(container_member_at(objects, p)) == 'n')
            return false;
    return true;
}

// Reads the status stored by the last container_status_flags call and computes nothing new.
bool container_status_ok(SInt16 index)
{
    if (object_kind(index) != 'A')
        return true;
    entity_struct *e = rec(entity_index_of_object(index));
    // A missing entity yields -1, which has every bit set, so the mask test below reports it as
    // not ok.
    const SInt16 status = e ? e->status_bits : SInt16(-1);
    if (status & 0x3F)
        return false;
    // An undefined member does not count against a container that is expanded, or in view mode 2.
    if (is_expanded_container(index) || svc_view_mode() == 2)
        return true;
    return (status & kStatusMemberUndefined) == 0;
}

// More than a query: it works out the status, rewires member flows that left their chain, may
// strip the container's inputs, stores status_bits and redraws on a change. The tests run in order
// and the first failure sets the status. The result is 1 for a clean status and 0 otherwise, not
// the bits themselves.
SInt16 container_status_flags(SInt16 index)
{
    if (!is_container_kind(index))
        return 0;
    const SInt16 c = entity_index_of_object(index);
    entity_struct *e = rec(c);
    if (!e)
        return 0;
    const SInt16 before = e->status_bits;
    SInt16 status = 0;
    if (e->input_count <= 0) {
        status = kStatusNoInputs;
    } else {
        const SInt16 g = first_input(c);
        LIST *chain = flow_chain_list(g, kChainAll);
        if (!in_flow_chain(g, kChainAll) || !rule_all_entities_pass_inflow_rule(chain))
            status = kStatusChainIncomplete;
        list_dispose(chain);
        if (status == 0 && !container_members_defined(index))
            status = kStatusMemberUndefined;
        if (status == 0) {
            SInt16 holder_entity = kNoIndex;
            {
                // object_of and the container lookup work on the current drawing, so the model
                // layer is made current, and only for this block.
                Model_Layer_Made_Current layer;
                const SInt16 og = object_of(g);
                if (og >= 0 && !not_in_container(og))
                    holder_entity = container_model_index(og);
            }
            // When the first input itself sits in a container, that container's incoming links are
            // compared with the source flows of its own chain. Three links with two source flows
            // set the status; two with two pass.
            entity_struct *u = rec(holder_entity);
            if (u && u->input_count > 0) {
                const SInt16 links = u->in_link_count;
                LIST *sources = flow_chain_list(first_input(holder_entity), kChainSourceFlows);
                if (chain_length(sources) < links)
                    status = kStatusMoreLinksThanSources;
                list_dispose(sources);
            }
        }
        if (status == 0 && !container_chain_closed(index))
            status = kStatusOutflowMissing;
    }
    // The flows of the members follow the chains they are (no longer) part of; a container
    // without inputs has no chain for them to follow and leaves them as they are.
    if (LIST *members = status == kStatusNoInputs ? nullptr : container_member_entities(c)) {
        for (SInt32 p = list_first(members); p != list_end(members); p = list_next(p, members)) {
            const SInt16 w = list_index_at(members, p);
            entity_struct *we = rec(w);
            if (!we)
                continue;
            // An 'r' flow without an incoming link that is outside the source chain loses its
            // input, gets its kind chosen anew from its first outgoing link, and becomes
            // undefined.
            if (we->kind == 'r' && we->in_link_count == 0 && !in_flow_chain(w, kChainSourceFlows)) {
                unlink_and_rename(w);
                const SInt16 out = count_out_links(w) > 0 ? first_out_link(w) : kNoIndex;
                rule_change_entity_kind(w, pipe_flow_kind(kNoIndex, w, out));
                // Fetched again, since the unlinking and the change of kind may have moved the
                // record.
                if (entity_struct *r = rec(w))
                    r->defined = 0;
            }
            const SInt16 o = container_outflow_fed_by(w);
            if (o >= 0 && !in_flow_chain(w, kChainSinkFlows)) {
                // Here the outflow lets go of the member. The member's kind is chosen anew from
                // its incoming link, but it is the outflow that becomes undefined, having lost an
                // input.
                detach_and_rename(o, w);
                const SInt16 in = count_in_links(w) > 0 ? first_in_link(w) : kNoIndex;
                rule_change_entity_kind(w, pipe_flow_kind(in, w, kNoIndex));
                if (entity_struct *r = rec(o))
                    r->defined = 0;
            }
        }
        list_dispose(members);
    }
    if (status == kStatusChainIncomplete) {
        // The container reads nothing now; its inputs let go of it as well.
        for (SInt16 input = first_input(c), guard = 0; input >= 0 && guard < 32767; input = first_input(c), ++guard) {
            // Each pass unlinks the first input and reads the new first one. A pass that leaves
            // the count unchanged ends the loop, as it would otherwise repeat on the same input.
            const SInt16 count = rec(c)->input_count;
            link_entity_input(c, input, false);
            if (rec(c)->input_count == count)
                break;
        }
        // Whatever the loop left is cleared here: handle and count go together, so no count
        // outlives its list.
        if (entity_struct *ce = rec(c)) {
            if (ce->inputs)
                DisposeHandle(ce->inputs);
            ce->inputs = nullptr;
            ce->input_count = 0;
        }
        refresh_links(c);
    }
    if (entity_struct *ce = rec(c))
        ce->status_bits = status;
    if (status != before)
        inval_object(index);
    return status == 0 ? 1 : 0;
}

// --- Flows and containers ---

bool contained_sources_check(SInt16 entity)
{
    // Made current before missing_or_contained, whose answer depends on the current drawing.
    Model_Layer_Made_Current layer;
    if (!entity_index_valid(entity) || !missing_or_contained(entity))
        return false;
    for (SInt16 i = count_in_links(entity); i-- > 0;)
        if (in_flow_chain(in_link_at(entity, i), kChainSourceFlows))
            return true;
    return false;
}

bool contained_sinks_check(SInt16 entity)
{
    if (!entity_index_valid(entity) || !missing_or_contained(entity))
        return false;
    for (SInt16 i = count_out_links(entity); i-- > 0;)
        if (in_flow_chain(out_link_at(entity, i), kChainSinkFlows))
            return true;
    return false;
}

bool r_flow_from_aggregate(SInt16 entity)
{
    return entity_kind(entity) == 'r' && count_in_links(entity) > 0 && entity_kind(first_in_link(entity)) == 'A';
}

bool flow_fills_aggregate(SInt16 entity)
{
    if (!is_flow_kind(entity_kind(entity)))
        return false;
    Model_Layer_Made_Current layer;
    const SInt16 o = object_of(entity);
    return o >= 0 && not_in_container(o) && count_out_links(entity) > 0 && entity_kind(first_out_link(entity)) == 'A';
}

// Gives an input only for an 'r' flow without incoming links; a flow with a link at its source end
// yields kNoIndex.
SInt16 r_flow_first_input(SInt16 entity)
{
    entity_struct *e = rec(entity);
    if (!e || e->kind != 'r' || e->in_link_count > 0 || e->input_count <= 0)
        return kNoIndex;
    return first_input(entity);
}

// Searches the dependents of the 'A' that the flow fills and returns the first 'r' flow without an
// incoming link.
SInt16 sourceless_r_flow_of_sink(SInt16 flow)
{
    if (!flow_fills_aggregate(flow))
        return kNoIndex;
    const SInt16 stock = first_out_link(flow);
    entity_struct *s = rec(stock);
    if (!s)
        return kNoIndex;
    for (SInt16 i = 0, n = s->dependent_count; i < n; ++i) {
        // Fetched on each pass because the calls in between may move the record. The bound n is
        // fixed, but entry checks the present count, so a list that shrank yields kNoIndex, which
        // is skipped.
        s = rec(stock);
        const SInt16 d = entry(s->dependents, s->dependent_count, i);
        entity_struct *de = rec(d);
        if (de && de->kind == 'r' && de->in_link_count == 0)
            return d;
    }
    return kNoIndex;
}

// Finds the outgoing flow of the entity's container that has the entity as an input. An entity
// with dependents is ruled out at once, as is one outside a container.
SInt16 container_outflow_fed_by(SInt16 entity)
{
    entity_struct *e = rec(entity);
    if (!e || e->dependent_count > 0)
        return kNoIndex;
    SInt16 k = kNoIndex;
    {
        Model_Layer_Made_Current layer;
        const SInt16 o = object_of(entity);
        if (o >= 0 && !not_in_container(o))
            k = container_model_index(o);
    }
    if (k < 0)
        return kNoIndex;
    for (SInt16 i = 0, n = count_out_links(k); i < n; ++i) {
        const SInt16 out = out_link_at(k, i);
        // An input that serves only as the flow's excluded one does not count. Without a hook, a
        // flow whose conversion value is 12 in entity mode is not fed by entity 12.
        if (is_input_of_entity(entity, out) && rule_excluded_flow_input(out) != entity)
            return out;
    }
    return kNoIndex;
}

bool has_container_outflow(SInt16 entity) { return container_outflow_fed_by(entity) >= 0; }

// --- The plain-selection item ---

namespace {
bool plain_kind(UInt8 kind) { return kind && kind != 'g' && !kind_in(kind, kConnectorKinds | kProcessPipeKinds) && kind != 'P'; }
} // namespace

bool selection_has_plain_objects()
{
    const Draw_Specs *specs = current_draw_specs();
    if (!specs)
        return false;
    // An existing active object decides alone; the selection is scanned only when there is none.
    if (specs->active_object >= 0 && object_exists(specs->active_object))
        return plain_kind(object_kind(specs->active_object));
    SInt32 seen = 0;
    for (SInt16 i = 0; i < object_slot_end() && seen <= specs->selection_count; ++i) {
        const diagram_struct *o = object_record(i);
        if (!o || o->selection_state == 0)
            continue;
        ++seen;
        if (plain_kind(o->kind))
            return true;
    }
    return false;
}

void adjust_plain_selection_item()
{
    const Draw_Specs *specs = current_draw_specs();
    // With nothing selected the item is dimmed without a scan, even if an active object exists.
    const bool any = specs && specs->selection_count > 0;
    svc_enable_menu_item(201, 4, any && selection_has_plain_objects());
}

// --- Installing ---

void store_container_status(SInt16 index)
{
    // Objects that are no containers get kNoIndex and fall out at the entity test, so the status
    // work and its rewiring run for containers alone.
    const SInt16 entity = is_container_kind(index) ? entity_index_of_object(index) : kNoIndex;
    if (entity_at(entity))
        svc_set_entity_status_flag(entity, container_status_flags(index));
}

// Only counts; the work waits for check_drawing_consistency, so many edits in a row cost one pass.
void note_container_edit() { ++g_edits; }

void check_drawing_consistency()
{
    Drawing_Handle drawing = current_drawing_model();
    if (!drawing || g_edits == g_checked_edits)
        return;
    // Taken before the pass, so an edit noted while it runs leaves the counters unequal and the
    // next call checks again.
    g_checked_edits = g_edits;
    for (SInt16 o = first_object_index(drawing); o >= 0 && o < object_index_end(drawing); o = next_object_index(drawing, o))
        if (object_exists(o) && object_kind(o) == 'A')
            store_container_status(o);
}

void install_container_rules()
{
    Drawing_Services &d = drawing_services();
    d.container_status_flags = container_status_flags;
    d.object_link_count = [](SInt16 object) -> SInt16 {
        const diagram_struct *o = object_record(object);
        return o ? o->attach_count : SInt16(0);
    };
    Diagram_Hooks &hooks = diagram_hooks();
    hooks.adjust_plain_selection_item = adjust_plain_selection_item;
    hooks.selection_has_plain_objects = selection_has_plain_objects;
    hooks.check_drawing_consistency = check_drawing_consistency;
    d.flow_fills_aggregate = flow_fills_aggregate;
    d.sourceless_r_flow_of_sink = sourceless_r_flow_of_sink;
    d.container_outflow_fed_by = container_outflow_fed_by;
    d.contained_sources_check = contained_sources_check;
    // The service goes by another name than the function: feeds_container_chain asks whether an
    // outgoing link of the entity is in a sink chain.
    d.feeds_container_chain = contained_sinks_check;
    d.r_flow_first_input = r_flow_first_input;
}
