// The dependency sort, the partition into blocks, the per-run scratch and the final pass.
#include "engine/kernel/run_order.h"

#include "engine/discrete/cycle_statistics.h"

#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "store/model/entity.h"
#include "store/model/links.h"
#include "store/model/model.h"
#include "store/model/numbers.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr SInt16 kLoopMessage = 73; // of list 1000: a variable that depends on itself, "%s" its name

// A sort writes its counts and block limits straight into this shared state, before its handles
// are stored here, so two sorts cannot overlap and a failed re-sort has to put the old values
// back.
Run_Order_State g_order;
Entity_Evaluator g_evaluate = nullptr;
bool g_partial = false; // the built order is that of a partial run
// visit_chain_then and visit_extra_predecessors take no order argument and place into this one.
// place_in_run_order sets it before it descends and restores it when it leaves, so nested
// placements leave it as they found it.
Handle g_placing = nullptr; // the dependency list the running sort fills

// Link lists and orders are packed 16-bit entity indices, so entry i starts at byte 2 * i: entry 3
// is bytes 6 and 7. No bound is checked here; the caller keeps i inside the list.
SInt16 link_at(Handle links, SInt32 i)
{
    SInt16 v;
    std::memcpy(&v, *links + i * 2, 2);
    return v;
}

void put_at(Handle order, SInt32 i, SInt16 v)
{
    std::memcpy(*order + i * 2, &v, 2);
}

// The result points into movable memory and holds only until something may allocate, so callers
// fetch it again after a placement or an evaluation. Null when entity_at gives no record.
entity_struct *rec(SInt16 e)
{
    Entity_Handle h = entity_at(e);
    return h ? *h : nullptr;
}

bool cycle_time_mode()
{
    Run_Specs *specs = current_run_specs();
    return specs && (specs->run_flags & kRunCycleTime);
}

UInt8 method()
{
    Run_Specs *specs = current_run_specs();
    return specs ? specs->integration_method : UInt8(kEuler);
}

bool non_negative(SInt16 e)
{
    entity_struct *x = rec(e);
    return x && (x->flags & kFlagNonNegative);
}

// Queue-like: a queue, or a stock that is non-negative or in cycle-time mode.
bool serves_in_order(SInt16 e)
{
    UInt8 k = entity_kind(e);
    return k == 'q' || (k == 's' && (non_negative(e) || cycle_time_mode()));
}

bool has_live_poster(SInt16 e)
{
    entity_struct *x = rec(e);
    // During a sensitivity run posters count as absent, so they neither pull a variable forward in
    // the sort nor stretch compute_end.
    return x && x->poster && !svc_sensitivity_run_on();
}

// Runs `visit` for the n-th in-link / out-link of e; the list is re-read after every visit
// because placements may move memory.
template <typename F> void each_link(SInt16 e, bool out, F visit)
{
    for (SInt32 i = 0;; ++i) {
        entity_struct *x = rec(e);
        if (!x)
            return;
        SInt16 count = out ? x->out_link_count : x->in_link_count;
        Handle links = out ? x->out_links : x->in_links;
        if (!links || i >= count)
            return;
        if (!visit(link_at(links, i)))
            return;
    }
}

// Visits every entity of the r-flow chain from `link`, then `link` itself; false when a loop
// stopped it (unless tolerated by the caller).
bool visit_chain_then(SInt16 link, bool skip_biflows)
{
    // With skip_biflows a biflow is nothing to wait for, whether it is the link itself or a member
    // of the chain, and skipping it counts as success.
    if (skip_biflows && entity_kind(link) == 'b')
        return true;
    R_Flow_Iterator *it = new_r_flow_iterator();
    if (it) {
        for (SInt16 f = next_in_r_flow_chain(link, it); f >= 0; f = next_in_r_flow_chain(link, it)) {
            if (skip_biflows && entity_kind(f) == 'b')
                continue;
            place_in_run_order(f, g_placing);
            if (g_order.cycle_found)
                break;
        }
        // Reached after the break as well, so the iterator is released even when a loop ends the
        // walk.
        dispose_r_flow_iterator(it);
    }
    if (g_order.cycle_found)
        return false;
    place_in_run_order(link, g_placing);
    return !g_order.cycle_found;
}

// The extra predecessors of a placement; false when a loop stopped them.
bool visit_extra_predecessors(SInt16 e)
{
    UInt8 kind = entity_kind(e);
    if (!is_flow_kind(kind))
        return true;
    auto visit = [&](SInt16 p) {
        if (p < 0)
            return true;
        place_in_run_order(p, g_placing);
        return !g_order.cycle_found;
    };
    SInt16 target = flow_effective_target(e);
    // These flows may have to wait for what leaves their target. An 'l' target with a finite
    // capacity puts its secondary outflow first; its primary outflow, or the first outflow of
    // another target, goes first only when it carries kFlagOptionEntityA.
    if (kind == 'x' || kind == 'u' || entity_kind(target) == 'l') {
        SInt16 next = -1;
        if (entity_kind(target) == 'l') {
            entity_struct *t = rec(target);
            if (t && std::isfinite(t->stock_params[kParamCapacity]) && !visit(secondary_out_link(target)))
                return false;
            next = primary_out_link(target);
        } else if (target >= 0) {
            next = first_out_link(target);
        }
        entity_struct *n = rec(next);
        if (n && (n->flags & kFlagOptionEntityA) && !visit(next))
            return false;
    }
    if (kind == 'm') {
        // An 'm' flow follows its source and then the source's secondary outflow. It returns here,
        // so the inflow rules further down do not touch it.
        SInt16 source = first_in_link(e);
        if (!visit(source))
            return false;
        if (source >= 0 && !visit(secondary_out_link(source)))
            return false;
        return true;
    }
    if (kind == 'y')
        return visit(first_in_link(e));
    bool queue_out = kind == 'o' || kind == 'u';
    bool plain = kind == 'f' || kind == 'x' || kind == 'b';
    // After the inflows of the stock the flow takes from.
    auto after_inflows_of = [&](SInt16 giver) {
        // A stock that is neither non-negative nor in cycle-time mode does not make its outflows
        // wait for its inflows.
        if (entity_kind(giver) == 's' && !non_negative(giver) && !cycle_time_mode())
            return;
        each_link(giver, false, [&](SInt16 inflow) {
            if (!visit_chain_then(inflow, true)) {
                // An outflow that feeds back into its own stock: tolerated, marked on the stock.
                if (entity_struct *s = rec(giver))
                    s->eval_state |= kRunFlagServiceLoop;
                // The failed visit has set the entities on its path back to unvisited, so later
                // seeds can still place them. Without clearing the loop here, the next visit would
                // stop at once and the whole run would be refused.
                g_order.cycle_found = false;
                g_order.loop_entity = -1;
            }
            return true;
        });
    };
    SInt16 source = first_in_link(e);
    if ((queue_out || plain) && source >= 0)
        after_inflows_of(source);
    // A biflow that runs backwards takes from its sink when that holds batches.
    const SInt16 sink = first_out_link(e);
    if (kind == 'b' && sink >= 0 && (entity_kind(sink) == 'q' || cycle_time_mode()))
        after_inflows_of(sink);
    return true;
}

bool valid(SInt16 e)
{
    return entity_index_valid(e);
}

// The message of a refused loop: names the variable.
void report_loop(SInt16 e)
{
    std::string name = "?";
    if (entity_struct *x = rec(e); x && x->name && *x->name)
        name = *x->name;
    // A variable name may hold line breaks, which would split the message.
    for (char &c : name)
        if (c == '\r' || c == '\n')
            c = ' ';
    show_message_alert(kStopAlert, message_text(1000, kLoopMessage, name).c_str());
}


// --- Partial runs: a sector run or a story run ---

Model_Handle current_model()
{
    Simulation_Handle sim = current_simulation_model();
    return sim ? (*sim)->model : nullptr;
}

Drawing_Handle model_layer()
{
    return model_layer_drawing(current_model());
}

// Storytelling is active on the model layer.
bool story_run()
{
    Draw_Specs_Handle specs = drawing_specs(model_layer());
    return specs && ((*specs)->draw_flags & kDrawStoryOn);
}

bool shown_in_model_layer(SInt16 e)
{
    // A missing service counts as "shown", so without it no entity is left out of a story.
    auto shown = story_services().entity_shown_in_model_layer;
    return !shown || shown(e);
}

SInt16 object_of(SInt16 e)
{
    Model_Handle model = current_model();
    return model ? entity_to_object_index(model, e) : SInt16(-1);
}

// What a flow shows during a story when its inputs are hidden.
double flow_substitute(SInt16 flow)
{
    // The flow must exist, as its record is not tested. NaN gives 0 and a nonzero step change is
    // used as it is. With a step change of 0, a 'q' source holding 50 gives 5; otherwise a target
    // at 80 gives 8, and a target at 0 gives 10 so that the flow still shows movement.
    double change = rec(flow)->stock_params[kParamStepChange];
    if (std::isnan(change))
        return 0;
    if (change != 0)
        return change;
    SInt16 queue = upstream_source_of_kind(flow, false);
    if (entity_kind(queue) == 'q')
        return rec(queue)->value_slots[kSlotCurrent] / 10;
    entity_struct *target = rec(flow_effective_target(flow));
    if (!target)
        return 0;
    double current = target->value_slots[kSlotCurrent];
    return current == 0 ? 10 : current / 10;
}

bool any_input_in_selection(SInt16 e, Sector_Specs **specs);
bool leak_of_running_conveyor(SInt16 flow, Sector_Specs **specs);
bool served_before_running_outflow(SInt16 flow, Sector_Specs **specs);

} // namespace

Run_Order_State &run_order_state()
{
    return g_order;
}

// The bound is the size of the handle, not the length of the order: 10 bytes hold positions 0 to
// 4, and position 5 gives -1. Handles made by the sort start cleared, so a position past
// order_length but inside the handle can read 0, which is not the same as "none".
SInt16 order_entry(Handle order, SInt32 position)
{
    if (!order || position < 0 || Size(position) * 2 + 2 > GetHandleSize(order))
        return -1;
    return link_at(order, position);
}

// Null is accepted: the final pass then stores the values as they stand, without evaluating.
void set_entity_evaluator(Entity_Evaluator evaluate)
{
    g_evaluate = evaluate;
}

Entity_Evaluator entity_evaluator()
{
    return g_evaluate;
}

// Depth-first placement: an entity is written only after its inputs and its extra predecessors.
// The mark in range_work goes from unvisited through inputs and placing to placed, and a second
// visit to a placed entity does nothing, so each one gets a single position.
void place_in_run_order(SInt16 e, Handle order)
{
    entity_struct *x = rec(e);
    if (!x || !order)
        return;
    if (x->range_work == kOrderPlaced)
        return;
    // Meeting an entity whose own placement is still under way means that it depends on itself.
    // Its mark stays, because the outer call that set it is still running.
    if (x->range_work >= kOrderInputs && x->range_work <= kOrderPlacing) {
        g_order.cycle_found = true;
        g_order.loop_entity = e;
        return;
    }
    // An unknown mark is skipped without a word, so the marks must be reset before a sort; a stale
    // one would leave its entity out of the order.
    if (x->range_work != kOrderUnvisited)
        return;
    Handle saved = g_placing;
    g_placing = order;
    x->range_work = kOrderInputs;
    for (SInt32 i = 0;; ++i) {
        // Fetched anew on each turn, since the placement in the previous turn may have moved the
        // record or its input list.
        x = rec(e);
        if (!x->inputs || i >= x->input_count)
            break;
        place_in_run_order(link_at(x->inputs, i), order);
        if (g_order.cycle_found) {
            // Back to unvisited, so that a caller which tolerates the loop can have this entity
            // placed later.
            rec(e)->range_work = kOrderUnvisited;
            g_placing = saved;
            return;
        }
    }
    rec(e)->range_work = kOrderPlacing;
    if (!visit_extra_predecessors(e)) {
        rec(e)->range_work = kOrderUnvisited;
        g_placing = saved;
        return;
    }
    rec(e)->range_work = kOrderPlaced;
    // If A reads B and B reads C, placing A in an empty order writes C at 0, B at 1 and A at 2.
    put_at(order, g_order.placed_count, e);
    ++g_order.placed_count;
    g_placing = saved;
}

bool in_run_selection(SInt16 index, bool is_object, Sector_Specs **specs)
{
    Drawing_Handle layer = model_layer();
    // A story takes precedence: while one is active, the sector specs are not consulted.
    if (story_run()) {
        if (is_object) {
            auto shown = story_services().object_shown;
            return !shown || shown(layer, index);
        }
        return shown_in_model_layer(index);
    }
    if (!specs || !sector_run_on(specs))
        return true;
    SInt32 sector = -1;
    if (is_object) {
        auto containing = editing_services().sector_containing_object;
        sector = containing ? containing(index) : -1;
    } else if (entity_struct *x = rec(index)) {
        if (x->array_kind == kArrayElement && rec(x->object_index))
            x = rec(x->object_index); // an element lies where its array lies
        sector = x->sector;
    }
    // Whatever lies in no sector, or cannot be located for want of the service, is outside a
    // sector run.
    return sector >= 0 && sector_in_run(specs, layer, SInt16(sector));
}

bool flow_end_in_selection(SInt16 flow, SInt16 end, Sector_Specs **specs)
{
    // End 0 is the source side and end 1 the sink side; the same number goes on to the cloud
    // lookup.
    SInt16 entity = end == 0 ? first_in_link(flow) : first_out_link(flow);
    if (entity >= 0)
        return in_run_selection(entity, false, specs);
    // The cloud at that end of the pipe; without one the end lies with the flow itself.
    auto cloud_of = editing_services().pipe_end_cloud;
    SInt16 cloud = cloud_of ? cloud_of(object_of(flow), end) : SInt16(-1);
    if (cloud >= 0)
        return in_run_selection(cloud, true, specs);
    return in_run_selection(flow, false, specs);
}

bool inputs_in_selection(SInt16 e)
{
    entity_struct *x = rec(e);
    // An entity without inputs has nothing hidden, so it counts as complete and is not frozen.
    if (!x || x->input_count <= 0 || !x->inputs)
        return true;
    UInt8 kind = x->kind;
    if (kind == 'm' || kind == 'k' || kind == 'o' || kind == 'u' || kind == 'y')
        return true;
    Drawing_Handle layer = model_layer();
    for (SInt16 i = 0; i < x->input_count; ++i) {
        SInt16 input = link_at(rec(e)->inputs, i);
        if (!shown_in_model_layer(input))
            continue;
        // For a stock one shown input is enough. Other kinds also need a shown connector from that
        // input, and a single such pair settles the answer.
        if (is_stock_kind(kind))
            return true;
        auto connector_of = story_services().connector_between_objects;
        SInt16 connector = connector_of ? connector_of(layer, object_of(input), object_of(e)) : SInt16(-1);
        auto shown = story_services().object_shown;
        if (connector >= 0 && (!shown || shown(layer, connector)))
            return true;
    }
    return false;
}

// Besides answering, this sets marks in eval_state, may write the held value and reports the
// result to the drawing. Marks are only added, so asking twice about an entity is harmless, but a
// sort must clear eval_state first or marks from an earlier selection would remain.
bool entity_in_run(SInt16 e, Sector_Specs **specs)
{
    entity_struct *x = rec(e);
    if (!x || x->array_kind == kArrayedEntity || x->kind == 'S')
        return false;
    const bool story = story_run();
    const bool sector = !story && specs && sector_run_on(specs);
    if (!story && !sector)
        return true;
    Drawing_Handle layer = model_layer();
    // The push is paired with the pop at the end; a return added between them would leave the
    // drawing model pushed.
    bool pushed = layer && push_drawing_model(layer);
    const UInt8 kind = x->kind;
    const bool own = story ? shown_in_model_layer(e) : in_run_selection(e, false, specs);
    auto mark = [&](SInt16 flags) { rec(e)->eval_state |= flags; };
    // A frozen entity carries its substitute in kSlotHeld together with the mark.
    auto freeze = [&](double substitute) {
        mark(kRunFlagFrozen);
        rec(e)->value_slots[kSlotHeld] = substitute;
    };
    bool result = own;
    if (is_flow_kind(kind)) {
        const bool source_in = flow_end_in_selection(e, 0, specs);
        const bool sink_in = flow_end_in_selection(e, 1, specs);
        if (own) {
            if (!source_in)
                mark(kRunFlagSourceOutside);
            if (!sink_in)
                mark(kRunFlagSinkOutside);
            if (story && !inputs_in_selection(e))
                freeze(flow_substitute(e));
        } else if (story) {
            // A hidden flow in a story is held at 0 and stays out of the run, since result keeps
            // the value of own.
            freeze(0);
        } else {
            // In a sector run a flow outside the selection still takes part when it touches the
            // selection at either end or when a running outflow needs it. The last two tests can
            // mark other entities and are reached only when both ends are outside.
            result = source_in || sink_in || leak_of_running_conveyor(e, specs) || served_before_running_outflow(e, specs);
            if (result) {
                const bool both = source_in && sink_in;
                if ((kind == 'o' || kind == 'u') && !sink_in)
                    mark(kRunFlagBorder);
                // An 'f' flow with no selected input is marked as border when only one of its ends
                // is in, but not when both are. Kinds 'm', 'k' and 'y' are not marked by this
                // test.
                if (kind != 'm' && kind != 'k' && kind != 'y' && !any_input_in_selection(e, specs) &&
                    !((kind == 'f' || kind == 'x' || kind == 'b' || kind == 'r') && both))
                    mark(kRunFlagBorder);
                if (!sink_in)
                    mark(kRunFlagSinkOutside);
            }
        }
    } else if (!own) {
        // These kinds stay out of the run here, yet get the border mark when one of their
        // outflows, or the far end of one, lies in the selection. The walk stops at the first such
        // outflow.
        if (kind == 's' || kind == 'A' || kind == 'l' || kind == 'q' || kind == 'z') {
            bool feeds_selection = false;
            each_link(e, true, [&](SInt16 outflow) {
                feeds_selection = in_run_selection(outflow, false, specs) || flow_end_in_selection(outflow, 1, specs);
                return !feeds_selection;
            });
            if (feeds_selection)
                mark(kRunFlagBorder);
            if (serves_in_order(e))
                mark(kRunFlagServiceLoop);
        } else if (story) {
            // Other hidden entities in a story are held at 1, where flows are held at 0.
            freeze(1);
        }
    }
    if (auto set_mark = drawing_services().set_object_in_run_mark)
        set_mark(object_of(e), result);
    if (pushed)
        pop_drawing_model();
    return result;
}

namespace {

bool any_input_in_selection(SInt16 e, Sector_Specs **specs)
{
    for (SInt16 i = 0; rec(e)->inputs && i < rec(e)->input_count; ++i)
        if (in_run_selection(link_at(rec(e)->inputs, i), false, specs))
            return true;
    return false;
}

// A leak whose conveyor's main outflow takes part.
bool leak_of_running_conveyor(SInt16 flow, Sector_Specs **specs)
{
    if (entity_kind(flow) != 'k')
        return false;
    SInt16 conveyor = first_in_link(flow);
    SInt16 main = conveyor >= 0 ? primary_out_link(conveyor) : SInt16(-1);
    // The test against flow keeps a leak that is itself the primary outflow from asking about
    // itself without end.
    return main >= 0 && main != flow && entity_in_run(main, specs);
}

// An outflow of a queue-like source served before a later outflow (flagged 0x0004) that takes
// part: the source's service order needs it in the run.
bool served_before_running_outflow(SInt16 flow, Sector_Specs **specs)
{
    UInt8 kind = entity_kind(flow);
    SInt16 source = first_in_link(flow);
    bool serves = kind == 'o' || kind == 'u' || (cycle_time_mode() && (kind == 'f' || kind == 'x' || kind == 'b') && source >= 0);
    // A flow that carries the option flag gets false here, so the nested entity_in_run call for a
    // later flagged outflow does not search on through this function.
    if (!serves || source < 0 || (rec(flow)->flags & kFlagFlowOption))
        return false;
    bool later = false, found = false;
    // Only links after this flow in the source's list count. With outflows 4, 6, 9 and flow 6, a
    // flagged 9 that runs brings 6 in, while a flagged 4 does not.
    each_link(source, true, [&](SInt16 outflow) {
        if (outflow == flow) {
            later = true;
        } else if (later && (rec(outflow)->flags & kFlagFlowOption) && entity_in_run(outflow, specs)) {
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

} // namespace

// Splits the dependency order into stocks, then 'A', 'l', 'q' and 'z', then the rest. Each block
// keeps the dependency order within itself. With s a stock, q a 'q' and c, f other kinds, the
// order c, s, f, q becomes s, q, c, f, with stock_end 1, discrete_end 2 and order_length 4.
void partition_run_order(Handle dependency, Handle output, Sector_Specs **specs)
{
    SInt32 n = 0;
    auto pass = [&](auto take) {
        for (SInt32 i = 0; i < g_order.placed_count; ++i) {
            SInt16 e = link_at(dependency, i);
            // The kind is tested before entity_in_run, so an entity is judged, with its side
            // effects, only in the pass that takes its block.
            if (!valid(e) || !take(entity_kind(e)) || !entity_in_run(e, specs))
                continue;
            put_at(output, n++, e);
            if (take('c')) { // third block: entities that must be computed in every step
                entity_struct *x = rec(e);
                // compute_end moves to just past the last such entity. If c in the example has a
                // live poster and f needs nothing, it ends at 3 and f lies beyond it.
                if ((x->flags & kFlagCanPause) || has_live_poster(e))
                    g_order.compute_end = n;
            }
        }
    };
    pass([](UInt8 k) { return k == 's'; });
    g_order.stock_end = n;
    pass([](UInt8 k) { return k == 'A' || k == 'l' || k == 'q' || k == 'z'; });
    g_order.discrete_end = n;
    // Starts at the end of the second block, so it is right even if no entity of the third has to
    // be computed in every step.
    g_order.compute_end = n;
    pass([](UInt8 k) { return k != 's' && k != 'A' && k != 'l' && k != 'q' && k != 'z'; });
    g_order.order_length = n;
}

// Sorts the whole model, then partitions what takes part. The caller owns the returned handle, and
// the dependency order too if it asked for it. On failure the user has been told, null comes back
// and *dependency is not written, but the counts in g_order may have changed.
Handle sort_by_dependencies(Handle *dependency, Sector_Specs **specs)
{
    Run_Specs *run = current_run_specs();
    SInt32 live = run ? run->entity_count : 0;
    Simulation_Handle model = current_simulation_model();
    // An entity is placed at most once, so one 16-bit entry per entity is enough; the extra two
    // bytes keep the handle from being empty when there are none.
    Handle order = NewHandleClear(Size(live) * 2 + 2);
    if (!order) {
        Str255 text;
        store_string(text, 1000, 27);
        show_message_alert(kNoteAlert, text);
        return nullptr;
    }
    Handle result = NewHandleClear(Size(live) * 2 + 2);
    if (!result) {
        DisposeHandle(order);
        Str255 text;
        store_string(text, 1000, 28);
        show_message_alert(kNoteAlert, text);
        return nullptr;
    }
    for (SInt16 e = first_entity_index(model); e >= 0 && e < entity_index_end(model); e = next_entity_index(model, e)) {
        rec(e)->range_work = kOrderUnvisited;
        // Cleared before any placement, because both the placement and the partition add marks to
        // it.
        rec(e)->eval_state = 0;
    }
    g_order.placed_count = 0;
    g_order.cycle_found = false;
    g_order.loop_entity = -1;
    bool ct = cycle_time_mode();
    SInt32 slots = entity_slot_count(model);
    auto visit = [&](SInt16 e) {
        if (!g_order.cycle_found)
            place_in_run_order(e, order);
        return !g_order.cycle_found;
    };
    auto each_valid = [&](auto body) {
        for (SInt32 e = 0; e < slots && !g_order.cycle_found; ++e)
            if (valid(SInt16(e)))
                body(SInt16(e), entity_kind(SInt16(e)));
    };
    // The passes from here on only choose who is visited first; the placement itself keeps
    // dependencies right whatever the seed. An entity placed by an earlier pass is passed over in
    // later ones.
    each_valid([&](SInt16 e, UInt8 k) { // conveyor and oven outflows: their inputs
        if (k != 'm' && k != 'y')
            return;
        for (SInt32 i = 0; rec(e)->inputs && i < rec(e)->input_count && visit(link_at(rec(e)->inputs, i)); ++i) {
        }
    });
    each_valid([&](SInt16 e, UInt8 k) {
        if (k == 'l' || k == 'q' || k == 'z' || (k == 's' && ct))
            visit(e);
    });
    // Placing these before the general pass keeps entities that nobody needs in every step from
    // slipping in front of them, which keeps the stretch up to compute_end short.
    each_valid([&](SInt16 e, UInt8) {
        if ((rec(e)->flags & kFlagCanPause) || has_live_poster(e))
            visit(e);
    });
    each_valid([&](SInt16 e, UInt8 k) {
        if (!serves_in_order(e))
            return;
        // Outflows are visited before the inflow chains, but an outflow pulls in the inflows it
        // must wait for through its extra predecessors.
        each_link(e, true, visit);
        if (k == 'q' || (k == 's' && ct))
            each_link(e, false, [&](SInt16 inflow) { return !g_order.cycle_found && visit_chain_then(inflow, false); });
    });
    each_valid([&](SInt16 e, UInt8 k) {
        if (k == 'l')
            each_link(e, false, visit);
    });
    // Catches everything not reached so far, so the dependency order covers every valid entity,
    // including those that a partial run leaves out.
    each_valid([&](SInt16 e, UInt8) { visit(e); });

    if (g_order.cycle_found) {
        // A true algebraic loop: refuse the run rather than leave variables out of it.
        report_loop(g_order.loop_entity);
        DisposeHandle(order);
        DisposeHandle(result);
        return nullptr;
    }
    partition_run_order(order, result, specs);
    // finish_run_pass needs the full dependency order to give left-out entities a value; a caller
    // that passes null has it released here.
    if (dependency)
        *dependency = order;
    else
        DisposeHandle(order);
    return result;
}

Handle sorted_run_order(Handle *dependency)
{
    // Null specs lift the sector restriction, but an active story still limits the result. The
    // block limits in g_order are rewritten as by any sort.
    return sort_by_dependencies(dependency, nullptr);
}

bool is_inflow_of(SInt16 flow, SInt16 stock)
{
    return is_flow_kind(entity_kind(flow)) && stock >= 0 && first_out_link(flow) == stock;
}

bool is_outflow_of(SInt16 flow, SInt16 stock)
{
    return is_flow_kind(entity_kind(flow)) && stock >= 0 && first_in_link(flow) == stock;
}

// Replaces the list by one in run order, with links that do not run kept at the end in their old
// order. If the links are 7, 3, 9 and the run has 3 before 7 but lacks 9, the result is 3, 7, 9.
// The old handle is disposed, so no copy of it may be kept. If memory runs out, the old list
// stays.
void order_links_by_run(SInt32 position, Handle order, SInt16 link_count, Handle *links, bool out_links)
{
    if (link_count < 2 || !links || !*links || !order)
        return;
    SInt16 stock = link_at(order, position);
    Handle fresh = NewHandleClear(Size(link_count) * 2);
    if (!fresh)
        return;
    SInt16 n = 0;
    auto present = [&](SInt16 f) {
        for (SInt16 i = 0; i < n; ++i)
            if (link_at(fresh, i) == f)
                return true;
        return false;
    };
    // Starting behind the stock is enough, since flows stand in the third block, after every stock
    // and queue. The limit is g_order.order_length, so order must be the one sorted last.
    for (SInt32 p = position + 1; p < g_order.order_length && n < link_count; ++p) {
        SInt16 f = link_at(order, p);
        if ((out_links ? is_outflow_of(f, stock) : is_inflow_of(f, stock)) && !present(f))
            put_at(fresh, n++, f);
    }
    for (SInt16 i = 0; i < link_count && n < link_count; ++i) {
        SInt16 f = link_at(*links, i);
        if (!present(f))
            put_at(fresh, n++, f);
    }
    DisposeHandle(*links);
    *links = fresh;
}

// True when at least one entity that reads this flow asks for cycle-time statistics; the flow's
// own flags do not matter.
bool flow_keeps_cycle_statistics(SInt16 e)
{
    UInt8 k = entity_kind(e);
    if (!is_flow_kind(k))
        return false;
    entity_struct *x = rec(e);
    for (SInt16 i = 0; x->dependents && i < x->dependent_count; ++i) {
        entity_struct *d = rec(link_at(x->dependents, i));
        if (d && (d->flags & kFlagCycleTimeStats))
            return true;
    }
    return false;
}

namespace {

// The stocks whose links are served in run order get their link lists sorted by it.
void order_stock_links()
{
    bool ct = cycle_time_mode();
    // In cycle-time mode stocks are served in order too, so the walk begins with their block;
    // otherwise only the second block can hold a match.
    for (SInt32 p = ct ? 0 : g_order.stock_end; p < g_order.discrete_end; ++p) {
        SInt16 e = link_at(g_order.run_order, p);
        UInt8 k = entity_kind(e);
        if (k != 'q' && !(k == 's' && ct))
            continue;
        Entity_Handle h = entity_at(e);
        order_links_by_run(p, g_order.run_order, (*h)->in_link_count, &(*h)->in_links, false);
        order_links_by_run(p, g_order.run_order, (*h)->out_link_count, &(*h)->out_links, true);
    }
}

// Whether the entity keeps a per-run scratch record under the current method.
bool keeps_run_work(SInt16 e)
{
    const UInt8 m = method();
    // Runge-Kutta needs scratch for stocks, Euler only for flows with statistics in cycle-time
    // mode. Allocation and disposal both ask this, so the method and mode must not change in
    // between.
    return (m != kEuler && entity_kind(e) == 's') || (m == kEuler && cycle_time_mode() && flow_keeps_cycle_statistics(e));
}

void allocate_run_work(SInt16 e)
{
    Entity_Handle h = entity_at(e);
    // An existing record is kept, so this can be called for a whole order again without losing
    // what a running entity has gathered.
    if (!h || !keeps_run_work(e) || (*h)->run_work)
        return;
    const UInt8 m = method();
    if (m != kEuler) {
        Handle work = NewHandleClear(m == kRungeKutta2 ? 16 : 32);
        (*h)->run_work = work;
    } else {
        Handle work = new_cycle_statistics_record();
        (*entity_at(e))->run_work = work;
    }
}

void dispose_run_work(SInt16 e)
{
    Entity_Handle h = entity_at(e);
    if (!h || !keeps_run_work(e))
        return;
    if ((*h)->run_work)
        DisposeHandle((*h)->run_work);
    (*h)->run_work = nullptr;
}

} // namespace

// Does nothing but succeed when an order is already built, and then allocate has no effect either.
bool build_run_order(bool allocate)
{
    if (g_order.order_built)
        return true;
    Handle dependency = nullptr;
    Handle order = sort_by_dependencies(&dependency, current_sector_specs());
    if (!order)
        return false;
    g_order.dependency_order = dependency;
    // Stored before the links are sorted, because order_stock_links reads the order from g_order.
    g_order.run_order = order;
    ++g_order.generation;
    g_partial = story_run() || sector_run_on(current_sector_specs());
    order_stock_links();
    for (SInt32 p = 0; allocate && p < g_order.order_length; ++p)
        allocate_run_work(link_at(g_order.run_order, p));
    g_order.order_built = true;
    return true;
}

bool resort_running_order()
{
    if (!g_order.order_built || !g_order.run_order)
        return false;
    // The sort overwrites the counts in g_order, so the old state is copied first. Its handles
    // stay alive until the new sort has succeeded.
    const Run_Order_State kept = g_order;
    const bool kept_partial = g_partial;
    flush_run_histories();
    Handle dependency = nullptr;
    Handle order = sort_by_dependencies(&dependency, current_sector_specs());
    if (!order) {
        g_order = kept; // the run goes on in the order it had
        g_partial = kept_partial;
        return false;
    }
    Simulation_Handle model = current_simulation_model();
    std::vector<UInt8> in_new(size_t(std::max<SInt32>(entity_slot_count(model), 0)), 0);
    for (SInt32 p = 0; p < g_order.order_length; ++p) {
        const SInt16 e = link_at(order, p);
        if (e >= 0 && size_t(e) < in_new.size())
            in_new[size_t(e)] = 1;
    }
    // Entities that leave give their scratch records back; those that join get theirs.
    for (SInt32 p = 0; p < kept.order_length; ++p) {
        // Read with kept.order_length, since g_order already holds the length of the new order.
        const SInt16 e = link_at(kept.run_order, p);
        if (e >= 0 && size_t(e) < in_new.size() && !in_new[size_t(e)])
            dispose_run_work(e);
    }
    DisposeHandle(kept.run_order);
    if (kept.dependency_order)
        DisposeHandle(kept.dependency_order);
    g_order.dependency_order = dependency;
    g_order.run_order = order;
    g_order.order_built = true;
    ++g_order.generation;
    g_partial = story_run() || sector_run_on(current_sector_specs());
    order_stock_links();
    // Entities in both orders keep their records with contents intact; only the newcomers get a
    // cleared one.
    for (SInt32 p = 0; p < g_order.order_length; ++p)
        allocate_run_work(link_at(g_order.run_order, p));
    rebuild_run_plan_before_next_step();
    return true;
}

// Evaluates the run once more in the final phase, stores the end values and releases the orders
// and scratch records. Without a built order it does nothing, so a second call is harmless.
void finish_run_pass()
{
    if (!g_order.order_built)
        return;
    flush_run_histories();
    g_run_clock.run_phase = kPhaseFinalPass;
    UInt8 m = method();
    for (SInt32 p = 0; g_order.run_order && p < g_order.order_length; ++p) {
        SInt16 e = link_at(g_order.run_order, p);
        entity_struct *x = rec(e);
        if (!x)
            continue;
        // Set before the evaluation overwrites value. Under Runge-Kutta a flow takes its rate from
        // kParamRkRate instead, and converters keep their previous value untouched.
        if (is_stock_kind(x->kind) || (is_converter_kind(x->kind) && m == kEuler))
            x->previous_value = x->value;
        else if (is_flow_kind(x->kind) && m != kEuler)
            x->previous_value = x->stock_params[kParamRkRate];
        if (g_evaluate)
            g_evaluate(e, false);
        // The evaluation can end the run and dispose the order, which is why the loops here test
        // the handle again on each turn.
        if (!g_order.run_order)
            break; // stopped from inside an evaluation
        x = rec(e);
        x->end_value = x->value;
        // Tells the next loop which entities are finished, so that it evaluates only those outside
        // the partial run.
        x->range_work = kOrderFinalDone;
        store_run_value(e, 0);
    }
    // Entities left out of a partial run also show a value.
    for (SInt32 p = 0; g_partial && g_evaluate && g_order.run_order && g_order.dependency_order && p < g_order.placed_count; ++p) {
        SInt16 e = link_at(g_order.dependency_order, p);
        entity_struct *x = rec(e);
        if (x && x->range_work != kOrderFinalDone)
            g_evaluate(e, false);
    }
    // The scratch goes only after both evaluation loops, as evaluations may still use it.
    bool ct = cycle_time_mode();
    for (SInt32 p = 0; g_order.run_order && p < g_order.order_length; ++p) {
        SInt16 e = link_at(g_order.run_order, p);
        Entity_Handle h = entity_at(e);
        if (!h)
            continue;
        if ((m != kEuler && (*h)->kind == 's') || (m == kEuler && ct && flow_keeps_cycle_statistics(e))) {
            if ((*h)->run_work)
                DisposeHandle((*h)->run_work);
            (*h)->run_work = nullptr;
        }
    }
    if (g_order.dependency_order)
        DisposeHandle(g_order.dependency_order);
    if (g_order.run_order)
        DisposeHandle(g_order.run_order);
    g_order.dependency_order = nullptr;
    g_order.run_order = nullptr;
    g_order.order_built = false;
    g_partial = false;
}

bool partial_run_active()
{
    // g_partial alone is not enough: it describes the order only while one is built.
    return g_order.order_built && g_partial;
}
