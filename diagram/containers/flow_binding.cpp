/*
 * Keeps the array shape of a flow, and the links of its elements, in step with the entities at the
 * flow's two ends. rebind_flow_ends finds the end objects, works out the subscript list they call
 * for and rebuilds the elements when that list differs from the present one. The relink functions
 * then tie a flow element to the matching element of each end, writing the link on both records.
 * Entity indexes are read in the current Simulation_Model, so the entry points that take a
 * Model_Index push its model first and pop it afterwards. The hook table and the undo flag are
 * shared state that rebind_flow_ends consults when a plain flow becomes arrayed, and
 * install_flow_binding hands the functions to the service tables.
 */
#include "diagram/containers/flow_binding.h"

#include "diagram/clipboard/clipboard_stream.h"
#include "diagram/containers/container_rules.h"
#include "diagram/containers/containers.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "engine/compiler/tokens.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/deletion.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <cstring>
#include <vector>

namespace {

// Optional callbacks: each is tested before it is called, so an empty entry just skips its step.
Flow_Binding_Hooks g_hooks;
// While set, rebind_flow_ends does not call rename_in_dependents for a flow that becomes arrayed.
bool g_undo_active = false;

constexpr const char *kLinkedFlowKinds = "bfkmoruxy";

// The zero test is needed because strchr also matches the terminating null of the string, which
// would let kind 0 pass.
bool linked_flow_kind(UInt8 kind) { return kind != 0 && std::strchr(kLinkedFlowKinds, kind) != nullptr; }

Model_Index ref_of(SInt16 entity) { return make_ref(current_simulation_model(), entity); }

Model **this_model()
{
    Simulation_Handle sim = current_simulation_model();
    return sim ? (*sim)->model : nullptr;
}

// Returns a copy so that callers can change the links while they loop. The length is the smaller
// of the stated count and what the handle holds: a count of 5 over a 6-byte handle gives 3
// entries. A null handle or a negative count gives an empty vector.
std::vector<SInt16> link_copy(Handle list, SInt16 count)
{
    std::vector<SInt16> out;
    if (!list)
        return out;
    const SInt16 held = SInt16(GetHandleSize(list) / Size(sizeof(SInt16)));
    const SInt16 n = count < held ? count : held;
    const SInt16 *v = reinterpret_cast<const SInt16 *>(*list);
    out.assign(v, v + (n > 0 ? n : 0));
    return out;
}

bool list_has(Handle list, SInt16 count, SInt16 value)
{
    for (SInt16 x : link_copy(list, count))
        if (x == value)
            return true;
    return false;
}

// The entity's out-link (in-link) list becomes the single entry `value`; false when memory fails.
bool make_single_link(SInt16 entity, bool out, SInt16 value)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return false;
    // Allocated before the old list is disposed, so a memory failure leaves the entity's links as
    // they were.
    Handle fresh = NewHandle(Size(sizeof(SInt16)));
    if (!fresh)
        return false;
    *reinterpret_cast<SInt16 *>(*fresh) = value;
    // These references point into the entity's relocatable block, so they are taken after
    // NewHandle, which may move it.
    Handle &list = out ? (*e)->out_links : (*e)->in_links;
    SInt16 &count = out ? (*e)->out_link_count : (*e)->in_link_count;
    if (list)
        DisposeHandle(list);
    list = fresh;
    count = 1;
    return true;
}

// The subscript list of an arrayed end object; null for a cloud, a plain entity or none.
Subscript_List end_subscripts(SInt16 object)
{
    if (object < 0 || object_kind(object) == 'd')
        return nullptr;
    const SInt16 entity = entity_index_of_object(object);
    if (!entity_index_valid(entity) || !is_arrayed_entity(entity))
        return nullptr;
    return entity_subscript_list(entity);
}

// Drops the flow's array (steps of a flow whose ends are not arrayed, or cannot be combined).
void drop_flow_array(SInt16 flow, bool clear_graph_flag)
{
    const Model_Index ref = ref_of(flow);
    set_flow_subscript_option(ref, false);
    delete_entity_array(ref);
    // Looked up after the array is deleted. The info pointer is cleared as soon as it is disposed,
    // and the kind goes back to plain with it, so the two fields stay consistent.
    if (Entity_Handle e = entity_at(flow)) {
        if ((*e)->array_info)
            svc_dispose_array_info((*e)->array_info);
        (*e)->array_info = nullptr;
        (*e)->array_kind = kPlainEntity;
    }
    // A true argument sets the single-gf setting to true. rebind_flow_ends asks for this when
    // neither end is arrayed, and not when two arrayed ends fail to combine.
    if (clear_graph_flag)
        set_array_single_gf(flow, true);
    svc_set_entity_status_flag(flow, 0);
    if (Entity_Handle e = entity_at(flow))
        svc_inval_object((*e)->object_index);
}

// The list the ends ask for; null when none (the caller disposes it).
Subscript_List wanted_subscripts(SInt16 flow, Subscript_List source, Subscript_List sink)
{
    const SInt32 s = dimension_count(source), k = dimension_count(sink);
    // With unequal counts the longer list wins, provided it contains the sets of the shorter one:
    // ends over A x B and over A give a flow over A x B. Otherwise the result is null and the flow
    // cannot be arrayed.
    if (s != k) {
        Subscript_List more = s > k ? source : sink, fewer = s > k ? sink : source;
        return subscript_sets_contained(more, fewer) ? clone_subscript_list(more) : nullptr;
    }
    // One dimension at each end: sets A and B give A x B, while A and A give just A, unless the
    // pairs option is on, which gives A x A. For a set of 3 values that means 3 elements or 9. The
    // source's set goes first, and end_element depends on that order when it splits a pair.
    if (s == 1) {
        Subscript_List w = new_subscript_list(this_model(), 2);
        if (!w)
            return nullptr;
        Sset_Handle a = subscript_dimension_set(source, 0), b = subscript_dimension_set(sink, 0);
        append_subscript_dimension(w, a);
        if (a != b || flow_subscript_option(ref_of(flow)))
            append_subscript_dimension(w, b);
        return w;
    }
    // Two dimensions at both ends combine only over the same sets; other equal counts end in null.
    if (s == 2 && same_subscript_sets(source, sink))
        return clone_subscript_list(source);
    return nullptr;
}

bool is_container_stock_kind(UInt8 kind) { return kind && std::strchr("Alqsz", kind) != nullptr; }

} // namespace

Flow_Binding_Hooks &flow_binding_hooks() { return g_hooks; }
void reset_flow_binding_hooks() { g_hooks = Flow_Binding_Hooks{}; }

// --- Pipe ends ---

SInt16 pipe_end_cloud(SInt16 pipe, SInt16 end)
{
    const diagram_struct *o = object_record(pipe);
    if (!o || (end != 0 && end != 1))
        return kNoIndex;
    const SInt16 entity = entity_index_of_object(pipe);
    if (!entity_index_valid(entity))
        return kNoIndex;
    // A link on this side means an entity occupies the end, so there is no cloud to look for. End
    // 0 is tested through the in-links and end 1 through the out-links.
    if ((end == 0 ? count_in_links(entity) : count_out_links(entity)) != 0)
        return kNoIndex;
    const std::vector<SInt16> attached = link_copy(o->attachments, o->attach_count);
    // Searched from the last attachment backwards, so the later one wins if several clouds match.
    // A cloud's source_index is compared with the end number, not with an object index.
    for (auto i = attached.rbegin(); i != attached.rend(); ++i) {
        const diagram_struct *c = object_record(*i);
        if (c && c->kind == 'd' && c->source_index == end)
            return *i;
    }
    return kNoIndex;
}

namespace {

// Finds the object at end 0 (source) or 1 (sink). When the pipe has a valid entity, its first link
// on that side decides, and the cloud is looked up only when there is no link.
SInt16 pipe_end(SInt16 pipe, SInt16 end)
{
    const diagram_struct *o = object_record(pipe);
    if (!o)
        return kNoIndex;
    const SInt16 entity = entity_index_of_object(pipe);
    if (entity_index_valid(entity)) {
        if ((end == 0 ? count_in_links(entity) : count_out_links(entity)) != 0)
            return entity_diagram_object(end == 0 ? first_in_link(entity) : first_out_link(entity));
        return pipe_end_cloud(pipe, end);
    }
    // These kinds, when they have no valid entity, carry both ends in their own record:
    // entity_index serves as the source and source_index as the sink.
    if (std::strchr("BCF", o->kind) && o->kind)
        return end == 0 ? o->entity_index : o->source_index;
    return kNoIndex;
}

} // namespace

SInt16 pipe_source_object(SInt16 pipe) { return pipe_end(pipe, 0); }
SInt16 pipe_sink_object(SInt16 pipe) { return pipe_end(pipe, 1); }

// --- Array shape ---

void set_deletion_undo_active(bool on) { g_undo_active = on; }
bool deletion_undo_active() { return g_undo_active; }

// Has four outcomes: no arrayed end drops the flow's array, ends that cannot combine drop it too,
// an unchanged shape keeps the elements, and a new shape rebuilds them. Array members are skipped,
// since their shape belongs to the flow that owns them.
void rebind_flow_ends(SInt16 flow)
{
    Entity_Handle e = entity_at(flow);
    if (!e || is_array_member(flow))
        return;
    const SInt16 object = (*e)->object_index;
    Subscript_List current = is_arrayed_entity(flow) ? entity_subscript_list(flow) : nullptr;
    Subscript_List source = end_subscripts(pipe_source_object(object));
    Subscript_List sink = end_subscripts(pipe_sink_object(object));
    if (!source && !sink) {
        if (is_arrayed_entity(flow))
            drop_flow_array(flow, true);
        return;
    }
    Subscript_List wanted = wanted_subscripts(flow, source, sink);
    if (!wanted) {
        if (is_arrayed_entity(flow))
            drop_flow_array(flow, false);
        else
            svc_set_entity_status_flag(flow, 0);
        return;
    }
    // Two dimensions over one set (every pair of elements) is the only shape the pairs flag
    // keeps: with other shapes it would address an end by a value of another set.
    const bool pairs_kept = dimension_count(source) == 1 && dimension_count(sink) == 1 &&
                            subscript_dimension_set(source, 0) == subscript_dimension_set(sink, 0) &&
                            dimension_count(wanted) == 2;
    // Must be read before the option is cleared below. end_element chooses tuples by this option,
    // so even an unchanged shape needs its elements relinked once it has been switched off.
    const bool pairs_dropped = !pairs_kept && flow_subscript_option(ref_of(flow));
    if (!pairs_kept)
        set_flow_subscript_option(ref_of(flow), false);
    // The elements survive when the shape is the same; only the list built for the comparison is
    // thrown away.
    if (current && same_subscript_sets(wanted, current) && dimension_count(wanted) == dimension_count(current)) {
        dispose_subscript_list(wanted);
        if (pairs_dropped)
            relink_flow_elements(flow, kNoIndex);
        return;
    }
    // Noted before the array is deleted, because the closing steps depend on whether the flow was
    // plain.
    const bool was_arrayed = current != nullptr;
    const Model_Index ref = ref_of(flow);
    delete_entity_array(ref);
    e = entity_at(flow);
    if ((*e)->array_info)
        svc_dispose_array_info((*e)->array_info);
    (*e)->array_info = nullptr;
    (*e)->array_kind = kArrayedEntity;
    // On failure the wanted list is still ours to dispose, and the kind returns to plain so that
    // the flow does not claim an array without its info. On success the list stays in use for
    // building the elements and is not disposed here.
    Handle info = new_array_info(wanted);
    if (!info) {
        dispose_subscript_list(wanted);
        (*e)->array_kind = kPlainEntity;
        svc_set_entity_status_flag(flow, 0);
        return;
    }
    e = entity_at(flow);
    (*e)->array_info = info;
    set_array_single_gf(flow, true);
    attach_array_to_sets(flow, wanted); // builds the elements, each linked to the ends
    // Has to follow the building of the elements, because it walks them to set their kinds.
    refresh_flow_element_kinds(flow, true);
    update_array_defined_flag(flow);
    svc_inval_object(object);
    // The remaining steps are for a flow that has just turned from plain to arrayed.
    if (was_arrayed)
        return;
    if (deletion_services().detach_entity_links)
        deletion_services().detach_entity_links(flow);
    if (g_hooks.drop_controller_link)
        g_hooks.drop_controller_link(flow);
    if (!g_undo_active && g_hooks.rename_in_dependents)
        g_hooks.rename_in_dependents(flow, entity_subscript_list(flow));
}

void rebind_entity_flows(Model_Index stock)
{
    // A null container stands for the current model: nothing is pushed, and nothing is popped at
    // the end. A failed push returns at once, without a pop.
    Simulation_Handle model = static_cast<Simulation_Handle>(stock.container);
    if (model && !push_simulation_model(model))
        return;
    Entity_Handle e = entity_at(stock.index);
    if (e) {
        // A copy is needed because rebinding can add the flow's new elements to this same list
        // when the stock is not arrayed. Elements already in the copy are passed over by
        // rebind_flow_ends.
        for (SInt16 flow : link_copy((*e)->in_links, (*e)->in_link_count))
            rebind_flow_ends(flow);
        // Looked up again after the inflows are done, so the out-links are copied from the
        // entity's present state.
        e = entity_at(stock.index);
        if (e)
            for (SInt16 flow : link_copy((*e)->out_links, (*e)->out_link_count))
                rebind_flow_ends(flow);
    }
    if (model)
        pop_simulation_model();
}

// --- Element links ---

namespace {

// The element of arrayed end `h` that element tuple `t` of the flow reaches; `h` itself when it
// is not arrayed; -1 when there is none. `from_start` takes the first dimensions in the pairs case.
SInt16 end_element(SInt16 flow, SInt16 h, Subscript_List t, bool from_start)
{
    if (!is_arrayed_entity(h))
        return h;
    Subscript_List l = entity_subscript_list(h);
    const SInt32 m = dimension_count(l), n = dimension_count(t);
    Subscript_List tuple = nullptr;
    // Equal dimension counts use the flow's tuple as it stands. In the pairs case over A x A,
    // tuple (2, 3) gives the source 2 and the sink 3. Otherwise the end's own list is cloned and
    // filled with the values of matching sets, so an end over A takes just the A value of an A x B
    // tuple.
    if (m == n) {
        tuple = clone_subscript_list(t);
    } else if (flow_subscript_option(ref_of(flow))) {
        tuple = subscript_list_part(t, m, from_start);
    } else {
        tuple = clone_subscript_list(l);
        if (tuple)
            copy_matching_subscript_values(tuple, t);
    }
    if (!tuple)
        return kNoIndex;
    // The tuple is needed for the lookup alone and is disposed whether or not an element was
    // found.
    const SInt16 element = array_element_for_tuple(h, tuple);
    dispose_subscript_list(tuple);
    return element;
}

// Links one side of a flow element: its list on that side becomes the single end element, and that
// end gains the flow element in its opposite list.
void link_element_side(SInt16 flow, SInt16 element, SInt16 partner, bool sink_side)
{
    const SInt16 h0 = sink_side ? first_out_link(flow) : first_in_link(flow);
    // A side without a link is left alone. When a partner is given, only a side whose end is that
    // partner is redone; kNoIndex accepts either.
    if (h0 < 0 || (partner != kNoIndex && partner != h0))
        return;
    Subscript_List t = ref_member_subscripts(ref_of(element));
    // The last argument is true for the source, which takes the leading dimensions of a pair, and
    // false for the sink.
    const SInt16 h = end_element(flow, h0, t, !sink_side);
    Entity_Handle eh = entity_at(h);
    if (!eh)
        return;
    if (!make_single_link(element, sink_side, h))
        return;
    eh = entity_at(h);
    // Relinking may run repeatedly over the same elements, so the end is checked first to avoid a
    // duplicate entry.
    const bool present = sink_side ? list_has((*eh)->in_links, (*eh)->in_link_count, element)
                                   : list_has((*eh)->out_links, (*eh)->out_link_count, element);
    if (!present) {
        if (sink_side)
            add_in_link(h, element);
        else
            add_out_link(h, element);
    }
}

} // namespace

void relink_flow_element(Model **model, SInt16 flow, SInt16 element, SInt16 partner)
{
    (void)model; // elements live in the current Simulation_Model
    if (!entity_index_valid(flow) || !entity_index_valid(element) || !linked_flow_kind(entity_kind(flow)))
        return;
    link_element_side(flow, element, partner, true);
    link_element_side(flow, element, partner, false);
}

void relink_flow_elements(SInt16 flow, SInt16 partner)
{
    // The elements must be ready before they are walked; an arrayed flow whose elements are not is
    // left untouched.
    if (!entity_index_valid(flow) || !linked_flow_kind(entity_kind(flow)) || !is_arrayed_entity(flow) ||
        !array_elements_ready(flow))
        return;
    struct Ctx {
        SInt16 flow, partner;
    } ctx{flow, partner};
    for_each_array_element(flow, [](SInt16 element, void *data) {
        const Ctx *c = static_cast<const Ctx *>(data);
        relink_flow_element(this_model(), c->flow, element, c->partner);
        return true;
    }, &ctx);
}

// Goes through the in-links and then the out-links. Array members linked straight to an arrayed
// entity are detached, while a partner that is itself arrayed has its elements relinked on the
// side that faces this entity.
void unlink_entity_partners(SInt16 entity)
{
    Entity_Handle e = entity_at(entity);
    if (!e)
        return;
    for (int pass = 0; pass < 2; ++pass) {
        e = entity_at(entity);
        if (!e)
            return;
        // Copied because the loop below removes entries from the entity's own lists.
        const std::vector<SInt16> partners =
            pass == 0 ? link_copy((*e)->in_links, (*e)->in_link_count) : link_copy((*e)->out_links, (*e)->out_link_count);
        for (SInt16 p : partners) {
            if (!entity_index_valid(p))
                continue;
            if (is_arrayed_entity(entity) && is_array_member(p)) {
                if (pass == 0) {
                    remove_in_link(p, entity);
                    remove_out_link(entity, p);
                } else {
                    remove_out_link(p, entity);
                    remove_in_link(entity, p);
                }
            } else if (is_arrayed_entity(p)) {
                relink_flow_elements(p, entity);
            }
        }
    }
}

// --- Settings and kinds of flow elements ---

void copy_flow_settings_to_elements(SInt16 flow)
{
    if (!is_arrayed_entity(flow))
        return;
    for_each_array_element(flow, [](SInt16 element, void *data) {
        const SInt16 from = *static_cast<const SInt16 *>(data);
        Entity_Handle f = entity_at(from), x = entity_at(element);
        if (!f || !x)
            return true;
        entity_struct &d = **x;
        const entity_struct &s = **f;
        d.kind = s.kind;
        d.flags = s.flags;
        d.entity_options = s.entity_options;
        d.document_option = s.document_option;
        d.conversion_mode = s.conversion_mode;
        d.value_slots[2] = s.value_slots[2];
        d.stock_params[0] = s.stock_params[0];
        d.stock_params[2] = s.stock_params[2];
        // In kConversionEntity mode the mode itself is copied, but each element keeps its own
        // conversion_value.
        if (s.conversion_mode != kConversionEntity)
            d.conversion_value = s.conversion_value;
        return true;
    }, &flow);
}

void refresh_flow_element_kinds(SInt16 flow, bool align)
{
    const UInt8 kind = entity_kind(flow);
    if (!is_arrayed_entity(flow) || !kind || !std::strchr("kmouy", kind))
        return;
    copy_flow_settings_to_elements(flow);
    for_each_array_element(flow, [](SInt16 element, void *data) {
        const UInt8 k = *static_cast<const UInt8 *>(data);
        // The settings copy has just given the element the flow's kind. Setting it to 'f' first
        // makes the rule see a real change from 'f' to k instead of a change from k to k.
        if (Entity_Handle x = entity_at(element))
            (*x)->kind = 'f';
        rule_change_entity_kind(element, k);
        return true;
    }, const_cast<UInt8 *>(&kind));
    // Aligning is optional and never applies to kind 'k'. For the rest, the flow takes the
    // single-equation mode of its source, set only when the two differ.
    if (!align || kind == 'k')
        return;
    const SInt16 source = first_in_link(flow);
    if (!entity_index_valid(source))
        return;
    const bool mode = ref_array_single_equation(ref_of(source));
    if (mode != ref_array_single_equation(ref_of(flow)))
        ref_set_array_single_equation(ref_of(flow), mode);
}

void share_array_mode_with_outflows(Model_Index stock, bool undefine)
{
    Simulation_Handle model = static_cast<Simulation_Handle>(stock.container);
    if (model && !push_simulation_model(model))
        return;
    const SInt16 index = stock.index;
    const UInt8 kind = entity_kind(index);
    if (kind && std::strchr("lqz", kind) && count_out_links(index) > 0) {
        const bool mode = ref_array_single_equation(ref_of(index));
        Entity_Handle e = entity_at(index);
        for (SInt16 out : link_copy((*e)->out_links, (*e)->out_link_count)) {
            // An out-link may name a flow element, so the work moves up to the owning flow. An
            // arrayed flow can therefore be visited once per linked element, and the mode
            // comparison below keeps later visits from setting it again.
            SInt16 flow = is_array_member(out) ? array_owner_of_member(out) : out;
            Entity_Handle f = entity_at(flow);
            if (!f)
                continue;
            const UInt8 fk = (*f)->kind;
            if (std::strchr("mouy", fk) && ref_array_single_equation(ref_of(flow)) != mode)
                ref_set_array_single_equation(ref_of(flow), mode);
            f = entity_at(flow);
            // Elements keep their defined state when the flow is of kind 'o' or 'u' or its
            // equation is constant.
            if (undefine && fk != 'o' && fk != 'u' && !svc_is_constant_equation((*f)->tokens, (*f)->token_count))
                set_elements_defined(flow, 0);
            // Runs last, after the mode and the elements' defined state may have changed.
            update_array_defined_flag(flow);
        }
    }
    if (model)
        pop_simulation_model();
}

// --- Naming ties ---

void refresh_link_names(SInt16 entity)
{
    if (!entity_index_valid(entity))
        return;
    // The cases are tried in order and the first that applies ends the call: an outflow fed by
    // this entity, then an 'r' flow without in-links, then a stock inside a container.
    const SInt16 outflow = svc_container_outflow_fed_by(entity);
    if (outflow >= 0) {
        if (container_rule_hooks().detach_and_rename_entity)
            container_rule_hooks().detach_and_rename_entity(outflow, entity);
        svc_set_entity_status_flag(outflow, 0);
        return;
    }
    const UInt8 kind = entity_kind(entity);
    if (kind == 'r' && count_in_links(entity) == 0 && svc_r_flow_first_input(entity) >= 0) {
        // The flow lets go of the input it followed and takes a fresh default name.
        if (container_rule_hooks().unlink_and_rename_flow)
            container_rule_hooks().unlink_and_rename_flow(entity);
        svc_set_entity_status_flag(entity, 0);
        return;
    }
    if (!is_container_stock_kind(kind))
        return;
    Entity_Handle e = entity_at(entity);
    const SInt16 container = svc_container_model_index((*e)->object_index);
    Entity_Handle c = entity_at(container);
    if (!c || (*c)->input_count <= 0 || !(*c)->inputs)
        return;
    // Only the container's first input is followed to find the chain of flows.
    const SInt16 first = *reinterpret_cast<const SInt16 *>(*(*c)->inputs);
    LIST *chain = flow_chain_list(first, kChainSourceFlows);
    if (!chain)
        return;
    // The members are copied out so that the LIST can be disposed before any flow changes kind.
    std::vector<SInt16> flows;
    for (SInt32 p = list_first(chain); p != list_end(chain); p = list_next(p, chain))
        flows.push_back(flow_chain_member(chain, p));
    list_dispose(chain);
    for (SInt16 f : flows) {
        // Flows without an out-link are skipped because the wanted kind is worked out from the
        // first one.
        if (!entity_index_valid(f) || (entity_kind(f) == 'r' && count_in_links(f) == 0) || count_out_links(f) == 0)
            continue;
        const UInt8 wanted = pipe_flow_kind(kNoIndex, f, first_out_link(f));
        // A '?' counts as no answer, so the flow keeps its present kind.
        if (wanted != '?' && wanted != entity_kind(f))
            rule_change_entity_kind(f, wanted);
        svc_set_entity_status_flag(f, 0);
    }
}

// Does its work through the hook alone; with none installed, or with an invalid index, nothing
// happens.
void unlink_and_rename_input(SInt16 entity, SInt16 input)
{
    if (!entity_index_valid(entity) || !entity_index_valid(input))
        return;
    if (container_rule_hooks().detach_and_rename_entity)
        container_rule_hooks().detach_and_rename_entity(entity, input);
}

void install_flow_binding()
{
    deletion_services().rebind_flow_ends = rebind_flow_ends;
    editing_services().pipe_end_cloud = pipe_end_cloud;
    // Adapts the two-argument service to the full function; kNoIndex as partner makes both sides
    // get linked.
    editing_services().relink_flow_element = [](SInt16 flow, SInt16 element) {
        relink_flow_element(this_model(), flow, element, kNoIndex);
    };
    editing_services().refresh_link_names = refresh_link_names;
    // Filled only when empty, so a handler already in place stays, unlike the services above,
    // which are overwritten.
    if (!clipboard_seams().unlink_array_partners)
        clipboard_seams().unlink_array_partners = unlink_entity_partners;
}
