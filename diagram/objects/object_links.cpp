/*
 * Answers whether one entity can be reached from another, by a depth-first walk over two kinds of
 * edge: the connectors leaving an entity's object, and the successors that the discrete-stock
 * rules give. next_child hands path_reaches_entity the next edge of a frame, while a mark in each
 * entity's flag word keeps it from being entered twice. Marks outlive a walk, so they must be
 * cleared before an unrelated one; path_reaches_entity_clean and entity_on_circular_path do this
 * and also make the model layer current meanwhile. The last flow-network step found stays in two
 * file-wide variables for path_last_step.
 */
#include "diagram/objects/object_links.h"

#include "diagram/objects/object_kinds.h"
#include "diagram/objects/object_table.h"
#include "engine/compiler/compiler.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"

#include <cmath>
#include <vector>

namespace {

constexpr SInt16 kFlagPassedOver = 0x4;   // a flow the discrete-stock rules pass over
constexpr SInt16 kFlagLinkedEntity = 0x800; // a flow names a further entity in option_entity_a
constexpr SInt16 kFlagBit10 = 0x400, kFlagBit14 = 0x4000;
// The sign bit of a 16-bit word, so the constant is -32768. A test of this bit can give a negative
// result, which is why flag_set compares with 0 for inequality and not for being greater.
constexpr SInt16 kFlagBit15 = SInt16(0x8000);

SInt16 g_last_reached = kNoIndex, g_last_from = kNoIndex;

// The pointer leads into a relocatable block and is good only until memory moves, so fetch it
// again after any call that may allocate.
entity_struct *entity_record(SInt16 index)
{
    Entity_Handle h = entity_at(index);
    return h ? *h : nullptr;
}

bool flag_set(SInt16 entity, SInt16 bit)
{
    const entity_struct *e = entity_record(entity);
    return e && (e->flags & bit) != 0;
}

void set_flag(SInt16 entity, SInt16 bit, bool on)
{
    if (entity_struct *e = entity_record(entity))
        e->flags = SInt16(on ? (e->flags | bit) : (e->flags & ~bit));
}

// The smaller of the stored count and what the handle really holds: a count of 5 over a block of 6
// bytes gives 3, so a loop up to this number stays inside the block.
SInt16 input_count(SInt16 entity)
{
    const entity_struct *e = entity_record(entity);
    if (!e || !e->inputs || e->input_count <= 0)
        return 0;
    Size held = GetHandleSize(e->inputs) / Size(sizeof(SInt16));
    return e->input_count <= held ? e->input_count : SInt16(held);
}

SInt16 input_at(SInt16 entity, SInt16 i)
{
    const entity_struct *e = entity_record(entity);
    return e && i >= 0 && i < input_count(entity) ? reinterpret_cast<const SInt16 *>(*e->inputs)[i] : kNoIndex;
}

void add_every_input(SInt16 entity, LIST **list)
{
    for (SInt16 i = 0, n = input_count(entity); i < n; ++i)
        add_entity_to_list(input_at(entity, i), list);
}

// A flow's linked entity, when it names one.
void add_linked_entity(SInt16 flow, LIST **list)
{
    const entity_struct *f = entity_record(flow);
    if (f && (f->flags & kFlagLinkedEntity) && entity_index_valid(f->option_entity_a))
        add_entity_to_list(f->option_entity_a, list);
}

// The outflow of a conveyor or oven that may name a linked entity: the primary outflow of an
// 'l', the first outflow of a 'z'.
SInt16 linking_outflow(SInt16 stock)
{
    UInt8 kind = entity_kind(stock);
    if (kind == 'l')
        return primary_out_link(stock);
    if (kind == 'z' && count_out_links(stock) > 0)
        return first_out_link(stock);
    return kNoIndex;
}

// Looks first at the stock the flow leaves (s), then at the one it enters (d). Both halves may add
// entities, and a flow without a stock on one side simply skips that half.
void flow_successors(SInt16 e, LIST **list)
{
    UInt8 kind = entity_kind(e);
    SInt16 s = first_in_link(e);
    if (s >= 0) {
        UInt8 k = pipe_flow_kind(s, e, kNoIndex);
        // An 'r' is settled by its own kind before the letter from pipe_flow_kind counts: its
        // whole input list is added.
        if (kind == 'r') {
            add_every_input(e, list);
        } else if (k == 'm') {
            add_entity_to_list(secondary_out_link(s), list);
        } else if (k == 'k') {
            // The halt entity of the main outflow feeds that outflow, and the main outflow leads
            // to this leak: leading the leak back to the halt entity would close a ring through
            // every halt condition of a leaking conveyor. Only a halt entity the outflow does not
            // take as an input is followed from here.
            const SInt16 main = linking_outflow(s);
            // Without such an outflow, m is null and add_linked_entity adds nothing. It also
            // checks the flag and the index again, so option_entity_a may be compared here before
            // it is known to be in use.
            const entity_struct *m = entity_record(main);
            if (!m || !is_input_of(m->option_entity_a, main))
                add_linked_entity(main, list);
        } else {
            // The cycle-time run option widens the next rule to 'f' and 'x'; without run specs it
            // counts as off.
            const Run_Specs *specs = current_run_specs();
            bool cycle_time = specs && (specs->run_flags & kRunCycleTime);
            // A passed-over flow leads to those outflows of the same stock that come before it and
            // are not passed over themselves. With outflows 4, 7 and 9, where 7 and 9 are passed
            // over, 9 leads to 4 only. Stopping at the flow itself keeps these edges one-way, so
            // two outflows cannot form a ring by this rule alone.
            if ((k == 'o' || k == 'u' || (cycle_time && (k == 'f' || k == 'x'))) && flag_set(e, kFlagPassedOver))
                for (SInt16 i = 0, n = count_out_links(s); i < n; ++i) {
                    SInt16 out = out_link_at(s, i);
                    if (out == e)
                        break;
                    if (!flag_set(out, kFlagPassedOver))
                        add_entity_to_list(out, list);
                }
        }
    }
    SInt16 d = first_out_link(e);
    if (d < 0)
        return;
    // An 'r' with an inflow link gave its inputs above; one without gives a single entity here,
    // and only when it has a stock to enter. An invalid answer is dropped by add_entity_to_list.
    if (kind == 'r' && count_in_links(e) == 0)
        add_entity_to_list(svc_r_flow_first_input(e), list);
    UInt8 dk = entity_kind(d);
    if (dk == 'l') {
        if (!has_l_or_z_stock_upstream(d))
            add_entity_to_list(d, list);
        add_linked_entity(primary_out_link(d), list);
        // Fetched only now, because the additions above may allocate and move the record. Positive
        // infinity as the stock's value leaves the secondary outflow out; any other value adds it.
        const entity_struct *stock = entity_record(d);
        if (stock && !(std::isinf(stock->value) && stock->value > 0))
            add_entity_to_list(secondary_out_link(d), list);
    } else if (dk == 'z') {
        add_entity_to_list(d, list);
        add_linked_entity(linking_outflow(d), list);
    }
}

// The model layer is the current drawing while a scope of this kind lives.
class Model_Layer {
public:
    // Pushes only when a layer exists and is not current already; pushed_ remembers the outcome so
    // that the destructor pops exactly what was pushed here.
    Model_Layer() : pushed_(false)
    {
        Simulation_Handle sim = current_simulation_model();
        Drawing_Handle layer = sim && (*sim)->model ? model_layer_drawing((*sim)->model) : nullptr;
        if (layer && layer != current_drawing_model())
            pushed_ = push_drawing_model(layer);
    }
    ~Model_Layer()
    {
        if (pushed_)
            pop_drawing_model();
    }
    // A copy would pop the same push a second time.
    Model_Layer(const Model_Layer &) = delete;
    Model_Layer &operator=(const Model_Layer &) = delete;

private:
    bool pushed_;
};

// Checks the index against both the count and the block's size: entry 3 needs at least 8 bytes.
SInt16 attachment_at(const diagram_struct *o, SInt16 i)
{
    if (!o->attachments || !*o->attachments || i < 0 || i >= o->attach_count ||
        GetHandleSize(o->attachments) < Size(i + 1) * Size(sizeof(SInt16)))
        return kNoIndex;
    return reinterpret_cast<const SInt16 *>(*o->attachments)[i];
}

// A connector leaving `object` whose chain the walk follows: its final target, -1 otherwise (not
// a connector of that source, or one that ends in a container or port through its twin).
SInt16 followed_target(SInt16 object, SInt16 connector)
{
    const diagram_struct *c = object_record(connector);
    // The attachment list also holds other kinds, and connectors whose source is another object;
    // neither is an edge leaving this one.
    if (!c || !kind_in(c->kind, kConnectorKinds) || c->source_index != object)
        return kNoIndex;
    SInt16 x = connector_final_target(connector);
    UInt8 xk = object_kind(x);
    if ((kind_in(xk, kContainerKinds) || xk == 'n') && object_kind_in(c->twin, kConnectorKinds))
        return kNoIndex; // the twin continues the path
    return x;
}

// One entity being walked: where the walk stands in its connectors and its successors.
struct Walk_Frame {
    SInt16 entity;
    SInt16 object;
    SInt16 attachment; // next attachment to look at
    bool successors_made;
    LIST *successors;
    SInt32 position;   // next successor
    SInt16 child;      // the entity walked from here last
};

// The next entity to walk from a frame: its connectors' targets first, then its successors.
bool next_child(Walk_Frame &f, SInt16 *child)
{
    // Each round looks at one attachment and fetches the record again, as the calls between may
    // move it. The successor list is built only once the attachments are used up, which saves the
    // work when a connector already leads to the target. Both positions advance before the return,
    // so the next call resumes after the child just given.
    while (!f.successors_made) {
        const diagram_struct *o = object_record(f.object);
        if (!o || f.attachment >= o->attach_count) {
            f.successors = flow_network_successors(f.entity);
            f.position = list_first(f.successors);
            f.successors_made = true;
            break;
        }
        SInt16 x = followed_target(f.object, attachment_at(o, f.attachment++));
        if (x >= 0) {
            *child = entity_index_of_object(x);
            return true;
        }
    }
    if (!f.successors || f.position == list_end(f.successors) || !list_valid(f.position, f.successors))
        return false;
    *child = *static_cast<const SInt16 *>(list_item(f.position, f.successors));
    f.position = list_next(f.position, f.successors);
    return true;
}

} // namespace

// Duplicates are not filtered out; the visit marks make a second entry of the same entity harmless
// to the walk. If the list cannot be made or enlarged, the entity is left out.
void add_entity_to_list(SInt16 entity, LIST **list)
{
    if (!list || !entity_index_valid(entity))
        return;
    if (!*list && !(*list = list_create(nullptr, 50, SInt32(sizeof(SInt16)), kElementValue)))
        return;
    if (list_reserve(list))
        list_insert(&entity, list_end(*list), *list);
}

LIST *flow_network_successors(SInt16 entity)
{
    LIST *list = nullptr;
    UInt8 kind = entity_kind(entity);
    if (!kind)
        return nullptr;
    if (kind_in(kind, kFlowKinds)) {
        flow_successors(entity, &list);
    } else if (kind == 'l' || kind == 'z') {
        SInt16 out = linking_outflow(entity);
        const entity_struct *f = entity_record(out);
        // The outflow of an 'l' or 'z' is a successor only when it names a valid linked entity,
        // and then follows that entity in the list.
        if (f && (f->flags & kFlagLinkedEntity) && entity_index_valid(f->option_entity_a)) {
            add_entity_to_list(f->option_entity_a, &list);
            add_entity_to_list(out, &list);
        }
        // Exactly one input counts; an 'l' with two or more adds none of them here.
        if (kind == 'l' && input_count(entity) == 1)
            add_entity_to_list(input_at(entity, 0), &list);
    } else if (kind != 'q' && kind != 'c' && kind != 'h') {
        // Other kinds lead to all their inputs, while 'q', 'c' and 'h' have no successors.
        add_every_input(entity, &list);
    }
    return list;
}

SInt16 connector_final_target(SInt16 connector)
{
    SInt16 x = connector;
    // A chain without a ring visits a slot at most once, so more steps than slots prove a ring.
    // With 3 slots the walk gives up after its fourth step.
    for (SInt32 steps = 0, limit = object_slot_end(); object_kind_in(x, kConnectorKinds); ++steps) {
        if (steps > limit)
            return kNoIndex; // connectors that target each other in a ring
        // In a connector's record, entity_index holds the object it ends on, not an entity.
        x = object_record(x)->entity_index;
    }
    return object_exists(x) ? x : kNoIndex;
}

bool path_reaches_entity(SInt16 from, SInt16 target)
{
    std::vector<Walk_Frame> stack;
    // Enters an entity: false when it is not walked, true when it is the target; otherwise it
    // is pushed and `*pushed` set.
    auto enter = [&](SInt16 f, bool *pushed) {
        *pushed = false;
        entity_struct *e = entity_record(f);
        // The mark is tested before the target, so a target still marked from an earlier walk
        // reads as not reached.
        if (!e || (e->flags & kPathVisitMark))
            return false;
        g_last_reached = g_last_from = kNoIndex;
        if (f == target)
            return true;
        e->flags = SInt16(e->flags | kPathVisitMark);
        stack.push_back(Walk_Frame{f, entity_diagram_object(f), 0, false, nullptr, -1, kNoIndex});
        *pushed = true;
        return false;
    };
    bool pushed = false;
    bool result = enter(from, &pushed);
    // A start equal to the target is true at once, without a step. To look for a ring, start from
    // the entity's neighbours, as entity_on_circular_path does.
    if (!pushed)
        return result;
    bool returned = false; // a child's result waits in `result`
    while (!stack.empty()) {
        Walk_Frame &f = stack.back();
        if (returned && result) {
            // On the way up, the deepest frame whose child came from its successors records the
            // step; connector steps are passed over. If 5 leads to 8 as a successor and 8 to the
            // target 12 by a connector, the pair is reached 8, from 5.
            if (f.successors_made && g_last_reached == kNoIndex && g_last_from == kNoIndex) {
                g_last_reached = f.child;
                g_last_from = f.entity;
            }
            list_dispose(f.successors);
            stack.pop_back();
            continue; // true travels up
        }
        returned = false;
        SInt16 child = kNoIndex;
        if (!next_child(f, &child)) {
            list_dispose(f.successors);
            stack.pop_back();
            result = false;
            returned = true;
            continue;
        }
        // Stored before enter, whose push may reallocate the vector and leave f dangling; the way
        // up needs it for the last step.
        f.child = child;
        result = enter(child, &pushed); // may move the stack
        // A child that was not pushed has answered already: it is the target, is marked, or has no
        // record.
        returned = !pushed;
    }
    return result;
}

void clear_path_marks()
{
    Simulation_Handle sim = current_simulation_model();
    // Sweeps every entity index, since the walk keeps no list of what it marked.
    for (SInt16 i = first_entity_index(sim); i != entity_index_end(sim); i = next_entity_index(sim, i))
        if (Entity_Handle e = model_entity_handle(sim, i))
            (*e)->flags = SInt16((*e)->flags & ~kPathVisitMark);
}

bool path_reaches_entity_clean(SInt16 from, SInt16 target)
{
    Model_Layer layer;
    clear_path_marks();
    bool reached = path_reaches_entity(from, target);
    clear_path_marks();
    return reached;
}

bool entity_on_circular_path(SInt16 entity)
{
    if (!entity_index_valid(entity))
        return false;
    Model_Layer layer;
    clear_path_marks();
    bool found = false;
    SInt16 object = entity_diagram_object(entity);
    const diagram_struct *o = object_record(object);
    for (SInt16 i = 0; o && !found && i < o->attach_count; ++i) {
        SInt16 x = followed_target(object, attachment_at(o, i));
        // Marks stay between neighbours on purpose: what an earlier walk visited without success
        // cannot reach the entity now either, and the entity itself is never marked, because the
        // target test comes first.
        if (x >= 0)
            found = path_reaches_entity(entity_index_of_object(x), entity);
        // The walk may have moved memory, so the record is fetched again before the loop reads its
        // count.
        o = object_record(object);
    }
    if (!found) {
        LIST *successors = flow_network_successors(entity);
        for (SInt32 p = list_first(successors); successors && !found && p != list_end(successors);
             p = list_next(p, successors))
            found = path_reaches_entity(*static_cast<const SInt16 *>(list_item(p, successors)), entity);
        list_dispose(successors);
    }
    clear_path_marks();
    return found;
}

// The pair belongs to the latest walk that got past the mark test, so read it before starting
// another.
void path_last_step(SInt16 *reached, SInt16 *from)
{
    *reached = g_last_reached;
    *from = g_last_from;
}

SInt16 outgoing_connector_count(SInt16 entity)
{
    SInt16 object = entity_diagram_object(entity);
    const diagram_struct *o = object_record(object);
    SInt16 count = 0;
    for (SInt16 i = 0; o && i < o->attach_count; ++i) {
        SInt16 a = attachment_at(o, i);
        const diagram_struct *c = object_record(a);
        if (!c || !kind_in(c->kind, kConnectorKinds) || c->source_index != object)
            continue;
        // Unlike followed_target, this skips only container ends, so a connector to an 'n' with a
        // twin is counted. One whose chain ends nowhere is counted too.
        if (object_kind_in(connector_final_target(a), kContainerKinds) && object_kind_in(c->twin, kConnectorKinds))
            continue;
        ++count;
    }
    return count;
}

// --- Entity marks ---

void set_entity_flag_bit14(SInt16 entity, bool on) { set_flag(entity, kFlagBit14, on); }
void set_entity_flag_bit15(SInt16 entity, bool on) { set_flag(entity, kFlagBit15, on); }
bool entity_flag_bit14(SInt16 entity) { return flag_set(entity, kFlagBit14); }
bool entity_flag_bit15(SInt16 entity) { return flag_set(entity, kFlagBit15); }
bool entity_flag_bit10(SInt16 entity) { return flag_set(entity, kFlagBit10); }

bool alias_entity_flag_bit10(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    // The alias flag is read from the object itself, the bit from the entity found through the
    // object it repeats.
    return o && o->alias_flag && flag_set(entity_index_of_object(object), kFlagBit10);
}
