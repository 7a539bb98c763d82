/*
 * Follows time-stamped items on batches so that the time between entry and passage through a flow
 * can be measured. A flow's batch starts as an empty tail, receives shares of source batches and
 * may have its first item stamped afresh; a stock then takes that batch over whole or merged into
 * its own tail. The measurements read the first item of a flow's head batch and fill the flow's
 * statistics record. Order matters: a flow has to be sampled while the batch is still on its
 * chain, before an intake or the end-of-step release unlinks it.
 */
#include "engine/discrete/cycle_time.h"

#include "engine/discrete/batch_chain.h"
#include "engine/discrete/cycle_statistics.h"
#include "engine/discrete/discrete_stocks.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "store/model/numbers.h"
#include "store/model/services.h"
#include "toolbox/memory.h"

#include <cmath>
#include <cstring>
#include <vector>

using discrete::rec;
using discrete::link_at;
using discrete::in_link;
using discrete::flow_sink;
using discrete::dt;
using discrete::cycle_time_mode;
using discrete::phase;
using discrete::acts_now;
using discrete::conversion_factor;
using discrete::keeps_batch_value;
using discrete::new_batch;
using discrete::append_batch;
using discrete::new_batch_appended;
using discrete::unlink_batch;
using discrete::dispose_batch;

namespace {

SInt32 g_container_count = -1; // containers outside every sector, -1 until found in a run

SInt32 item_slots()
{
    if (g_container_count < 0)
        g_container_count = 0; // no container service yet: one item level
    return g_container_count > 0 ? 2 : 1;
}

// Copies the LIST into a vector, so that callers can change amounts or rebuild the batch's LIST
// without disturbing what they read. A batch without a LIST gives an empty vector.
std::vector<Batch_Item> items_of(const queue_slot *b)
{
    std::vector<Batch_Item> items;
    if (!b->items)
        return items;
    for (SInt32 p = list_first(b->items); p != list_end(b->items); p = list_next(p, b->items)) {
        Batch_Item item;
        list_get(&item, p, b->items);
        items.push_back(item);
    }
    return items;
}

// Replaces the batch's items by `items` (a new LIST); no LIST when memory fails.
void set_items(queue_slot *b, const std::vector<Batch_Item> &items)
{
    // The old LIST goes before the new one is filled, so `items` has to be a copy such as items_of
    // returns.
    free_batch_items(b);
    LIST *list = new_batch_items(SInt32(items.size()));
    if (!list)
        return;
    for (const Batch_Item &item : items) {
        if (!list_reserve(&list))
            break;
        list_insert(&item, list_end(list), list);
    }
    b->items = list;
}

// Joins two items by weighting one mean with the counts and the other with the amounts. Entry
// means 2 and 5 with counts 1 and 2 give (2 + 10) / 3 = 4 by count; with amounts 6 and 2 they give
// (12 + 10) / 8 = 2.75 by amount. A zero total keeps a's mean instead of dividing by zero.
Batch_Item merged(const Batch_Item &a, const Batch_Item &b)
{
    Batch_Item m;
    double count = double(a.count) + double(b.count);
    double amount = a.amount + b.amount;
    m.mean_entry_by_count = count != 0 ? (a.mean_entry_by_count * a.count + b.mean_entry_by_count * b.count) / count
                                       : a.mean_entry_by_count;
    m.mean_entry_by_amount = amount != 0 ? (a.mean_entry_by_amount * a.amount + b.mean_entry_by_amount * b.amount) / amount
                                         : a.mean_entry_by_amount;
    m.earliest_entry = std::fmin(a.earliest_entry, b.earliest_entry);
    m.latest_entry = std::fmax(a.latest_entry, b.latest_entry);
    m.amount = amount;
    m.count = a.count + b.count;
    return m;
}

// Merges position by position, since an item's place in the list is its level. An incoming item
// without a positive amount leaves the target's item alone, a target item without one is replaced
// outright so that its times do not enter the means, and levels the target lacks are appended.
void merge_item_lists(const std::vector<Batch_Item> &from, queue_slot *into)
{
    if (from.empty())
        return;
    std::vector<Batch_Item> target = items_of(into);
    for (size_t i = 0; i < from.size(); ++i) {
        if (i >= target.size())
            target.push_back(from[i]);
        else if (from[i].amount <= 0)
            continue;
        else if (target[i].amount <= 0)
            target[i] = from[i];
        else
            target[i] = merged(target[i], from[i]);
    }
    set_items(into, target);
}

entity_struct *flow_record(SInt16 flow)
{
    entity_struct *f = rec(flow);
    return f && is_flow_kind(f->kind) ? f : nullptr;
}

// Answers false outside cycle-time mode, for an entity that is not a flow, and when the head batch
// is absent or its first item has no positive amount. On the early returns *item is not written,
// so callers may read it only after true.
bool front_item(SInt16 flow, Batch_Item *item)
{
    if (!cycle_time_mode())
        return false;
    entity_struct *f = flow_record(flow);
    if (!f || !f->queue)
        return false;
    bool found = false;
    *item = first_item(batch_record(f->queue), &found);
    return found && item->amount > 0;
}

} // namespace

Handle new_cycle_statistics_record()
{
    Handle h = NewHandleClear(Size(sizeof(Flow_Cycle_Stats)));
    if (!h)
        return nullptr;
    // The whole record is built locally and copied in at once. With the extremes at infinity, the
    // first finite sample of nonzero weight replaces both of them.
    Flow_Cycle_Stats stats{};
    stats.min_first_age = plus_infinity();
    stats.max_second_age = -plus_infinity();
    std::memcpy(*h, &stats, sizeof stats);
    return h;
}

void add_cycle_sample(Flow_Cycle_Stats *r, double elapsed, double stage_elapsed, double newest, double oldest,
                      double weight)
{
    r->elapsed = elapsed;
    r->stage_elapsed = stage_elapsed;
    r->first_age = newest;
    r->second_age = oldest;
    r->weight = weight;
    // A sample of weight 0 still replaces the current measurements above but leaves sums, count
    // and extremes alone, so steps in which nothing passed do not pull the averages down.
    if (weight == 0)
        return;
    r->sum_elapsed += elapsed;
    r->sum_sq_elapsed += elapsed * elapsed;
    r->samples += 1;
    // The sums by amount carry the weight and those by count do not: a stage_elapsed of 2 with
    // weight 4 adds 8 to sum_stage and 4 * 2 * 2 = 16 to sum_sq_stage, while samples grows by 1.
    r->sum_stage += weight * stage_elapsed;
    r->sum_sq_stage += weight * stage_elapsed * stage_elapsed;
    r->sum_weights += weight;
    if (newest < r->min_first_age)
        r->min_first_age = newest;
    if (oldest > r->max_second_age)
        r->max_second_age = oldest;
}

// Without items the result is a value-initialised item and *found is false; test the flag before
// using the times.
Batch_Item first_item(const queue_slot *b, bool *found)
{
    Batch_Item item{};
    *found = false;
    if (b->items && !list_is_empty(b->items)) {
        list_get(&item, list_first(b->items), b->items);
        *found = true;
    }
    return item;
}

void stamp_items(Handle batch, bool entering_stock)
{
    if (!batch)
        return;
    queue_slot *b = batch_record(batch);
    // Entry into a stock is dated one DT back: at sim_time 10 with DT 0.25 the item gets 9.75 in
    // its four times.
    double t = run_clock().sim_time - (entering_stock ? dt() : 0);
    Batch_Item item{t, t, t, t, b->amount, 1};
    if (!b->items) {
        b->items = new_batch_items(item_slots());
        if (!b->items)
            return;
    } else if (!list_is_empty(b->items)) {
        // Only the first item is replaced; items at deeper levels keep their times.
        list_remove(list_first(b->items), b->items);
    }
    if (!list_reserve(&b->items))
        return;
    // The new item goes in front of the remaining ones, because first_item and the level-by-level
    // merge depend on the position.
    SInt32 at = list_is_empty(b->items) ? list_end(b->items) : list_first(b->items);
    list_insert(&item, at, b->items);
}

void merge_items(const queue_slot *from, queue_slot *into)
{
    if (!from->items)
        return;
    merge_item_lists(items_of(from), into);
}

void split_items(Handle batch, Handle part1, Handle part2)
{
    if (!batch || !batch_record(batch)->items)
        return;
    // Read before either part is written, since part 1 may be the batch itself and set_items would
    // otherwise change the source of part 2.
    std::vector<Batch_Item> items = items_of(batch_record(batch));
    double p1 = part1 ? batch_record(part1)->amount : 0;
    double p2 = part2 ? batch_record(part2)->amount : 0;
    double whole = p1 + p2;
    for (int part = 0; part < 2; ++part) {
        Handle target = part == 0 ? part1 : part2;
        if (!target)
            continue;
        double p = part == 0 ? p1 : p2;
        std::vector<Batch_Item> share = items;
        for (size_t i = 0; i < share.size(); ++i) {
            if (share[i].amount <= 0 || whole == 0)
                continue;
            // Positive items are shared in the ratio of the parts: with parts 3 and 1, a
            // second-level item of 8 becomes 6 and 2. In a new part the first item is based on the
            // parts' total, so it comes out as exactly the part's own amount. Times and counts are
            // copied unchanged.
            double base = (i == 0 && target != batch) ? whole : share[i].amount;
            share[i].amount = base * p / whole;
        }
        set_items(batch_record(target), share);
    }
}

void scale_items(double factor, queue_slot *b)
{
    if (factor == 1 || !b->items)
        return;
    std::vector<Batch_Item> items = items_of(b);
    for (Batch_Item &item : items)
        if (item.amount > 0)
            item.amount *= factor;
    set_items(b, items);
}

void keep_items_share(queue_slot *b, double kept, double gone)
{
    // Nothing kept and nothing gone would divide by zero below. Otherwise kept 3 and gone 1 turn
    // an item of 8 into 6.
    if (!b->items || kept + gone == 0)
        return;
    std::vector<Batch_Item> items = items_of(b);
    for (Batch_Item &item : items)
        if (item.amount > 0)
            item.amount *= kept / (kept + gone);
    set_items(b, items);
}

Handle take_cursor_batch(entity_struct *source)
{
    if (source->queue_slot_b)
        return source->queue_slot_b;
    // Without a cursor batch, discrete_long is the 1-based number of the inflow whose batch passes
    // straight through; below 1 there is none.
    if (source->stock_params[kParamStepChange] == 0 || source->discrete_long < 1)
        return nullptr;
    SInt16 index = in_link(source, SInt16(source->discrete_long - 1));
    entity_struct *flow = rec(index);
    if (!flow)
        return nullptr;
    // An inflow that carries no batch gets one of its amount for this DT, so the caller can treat
    // it like a stored batch.
    if (!flow->queue && !new_batch_appended(flow->value * dt(), flow))
        return nullptr;
    if (flow->flags & kFlagRestamp)
        stamp_items(flow->queue, false);
    return flow->queue;
}

void merge_into_tail(double amount, Handle batch, entity_struct *target)
{
    double a = std::fabs(amount);
    Handle tail = target->queue_slot_a;
    if (!tail) {
        tail = new_batch_appended(0, target);
        if (!tail)
            return;
    }
    queue_slot *t = batch_record(tail);
    const queue_slot *from = batch ? batch_record(batch) : nullptr;
    // Saved before the additions, because the transit time below weights the tail's old time with
    // the amount that entered earlier.
    double before = t->entry_amount;
    t->amount += a;
    t->entry_amount += a;
    double from_transit = from ? from->transit_time : 0;
    double from_entry = from ? from->entry_amount : a;
    t->transit_time = t->entry_amount != 0 ? (from_transit * from_entry + t->transit_time * before) / t->entry_amount
                                           : from_transit;
    if (from && from->items) {
        std::vector<Batch_Item> items = items_of(from);
        // The first item goes in with the share that is moved: taking 2 from a batch of 8 whose
        // first item holds 8 brings 2 into the tail. The change is made on the copy, so the source
        // batch keeps its items.
        if (!items.empty() && items[0].amount > 0 && from->amount != 0)
            items[0].amount *= a / from->amount;
        merge_item_lists(items, t);
    }
    if (keeps_batch_value(target))
        target->value += a;
}

// merge_into_tail adds to whatever tail it finds; opening an empty batch first keeps this step's
// amount apart from batches already on the flow.
void begin_flow_batch(entity_struct *flow)
{
    if (cycle_time_mode())
        new_batch_appended(0, flow);
}

void end_flow_batch(entity_struct *flow)
{
    if (!cycle_time_mode())
        return;
    Handle tail = flow->queue_slot_a;
    // A tail that received something has a nonzero amount or entry amount and stays. The batch is
    // freed only after it was unlinked, so the chain cannot point at freed memory.
    if (tail && batch_record(tail)->amount == 0 && batch_record(tail)->entry_amount == 0 && unlink_batch(tail, flow))
        dispose_batch(tail);
}

namespace {

// The flow's head batch unlinked for a transfer (a new batch of `amount` when it carries none),
// stamped or scaled on the way.
Handle arriving_batch(entity_struct *flow, double amount)
{
    // Once unlinked, the head belongs to the caller, which has to append it to a chain or dispose
    // of it.
    Handle head = flow->queue;
    if (head)
        unlink_batch(head, flow);
    else
        head = new_batch(amount);
    if (!head)
        return nullptr;
    if (flow->flags & kFlagRestamp) {
        // The amount is set before stamping because stamp_items copies it into the new item.
        // Without a restamp the old items stay and their amounts are converted instead: factor 2
        // turns 3 into 6.
        batch_record(head)->amount = amount;
        stamp_items(head, true);
    } else {
        scale_items(conversion_factor(flow), batch_record(head));
    }
    return head;
}

} // namespace

void move_arrival(entity_struct *stock, entity_struct *flow, double amount)
{
    // A batch the stock did not accept is on no chain any more and has to be freed here.
    Handle head = arriving_batch(flow, amount);
    if (head && !append_batch(amount, head, nullptr, stock))
        dispose_batch(head);
}

void merge_arrival(entity_struct *stock, entity_struct *flow, double amount)
{
    Handle head = arriving_batch(flow, amount);
    // merge_into_tail copies the items, so the arriving batch can be freed afterwards.
    merge_into_tail(amount, head, stock);
    dispose_batch(head);
}

void carry_head_batch(entity_struct *stock, entity_struct *flow, double amount)
{
    if (!cycle_time_mode() || !stock->queue || amount <= 0)
        return;
    // The stock's head batch stays on its chain; its items are copied into a new flow batch, and a
    // restamp therefore touches the flow's tail and not the stock's batch.
    begin_flow_batch(flow);
    merge_into_tail(amount, stock->queue, flow);
    if (stock->flags & kFlagRestamp)
        stamp_items(flow->queue_slot_a, false);
}

void forget_container_count()
{
    g_container_count = -1;
}

double elapsed_since_entry(SInt16 flow, bool by_amount)
{
    Batch_Item item;
    if (!front_item(flow, &item))
        return 0;
    return run_clock().sim_time - (by_amount ? item.mean_entry_by_amount : item.mean_entry_by_count);
}

double newest_age(SInt16 flow)
{
    Batch_Item item;
    return front_item(flow, &item) ? run_clock().sim_time - item.latest_entry : 0;
}

double oldest_age(SInt16 flow)
{
    Batch_Item item;
    return front_item(flow, &item) ? run_clock().sim_time - item.earliest_entry : 0;
}

double front_weight(SInt16 flow)
{
    Batch_Item item;
    return front_item(flow, &item) ? item.amount : 0;
}

// The pointer reaches into the handle's block, so fetch it anew for each use rather than keeping
// it across calls that may move or free memory.
Flow_Cycle_Stats *cycle_statistics_record(SInt16 flow)
{
    entity_struct *f = flow_record(flow);
    if (!f || !cycle_time_mode() || !f->run_work)
        return nullptr;
    return reinterpret_cast<Flow_Cycle_Stats *>(*f->run_work);
}

void update_flow_cycle_statistics(SInt16 flow)
{
    entity_struct *f = flow_record(flow);
    if (!f || !cycle_time_mode())
        return;
    // The final pass drops the batches without taking a sample.
    if (phase() == kPhaseFinalPass) {
        discard_batches(flow);
        return;
    }
    Flow_Cycle_Stats *r = cycle_statistics_record(flow);
    if (r)
        add_cycle_sample(r, elapsed_since_entry(flow, false), elapsed_since_entry(flow, true), newest_age(flow),
                         oldest_age(flow), front_weight(flow));
}

void release_passed_batches()
{
    Run_Order_State &o = run_order_state();
    if (!o.order_built || !o.run_order || !cycle_time_mode())
        return;
    for (SInt32 p = o.discrete_end; p < o.order_length; ++p) {
        SInt16 e = order_entry(o.run_order, p);
        entity_struct *f = flow_record(e);
        if (!f)
            continue;
        SInt16 sink = flow_sink(e);
        // No stock takes these batches over, so they would pile up on the flow from step to step.
        if (sink < 0 || svc_flow_fills_aggregate(e))
            discard_batches(e);
    }
}

void gather_container_batches(SInt16 flow)
{
    entity_struct *f = flow_record(flow);
    if (!f || !cycle_time_mode() || !acts_now() || phase() == kPhaseFinalPass || f->value == 0)
        return;
    // The feeders' shares are merged into this one batch; a flow whose value is 0 has returned
    // above and opens none.
    begin_flow_batch(f);
    std::vector<SInt16> feeders;
    // Without an in-link there is at most one feeder, the input the flow stands for; otherwise the
    // inputs that are fed by a container are gathered.
    if (f->in_link_count == 0) {
        SInt16 stands_for = svc_r_flow_first_input(flow);
        if (stands_for >= 0)
            feeders.push_back(stands_for);
    } else {
        for (SInt16 i = 0; i < f->input_count; ++i) {
            SInt16 input = link_at(f->inputs, i);
            if (svc_container_outflow_fed_by(input) >= 0)
                feeders.push_back(input);
        }
    }
    for (SInt16 feeder : feeders) {
        entity_struct *fe = rec(feeder);
        if (!fe)
            continue;
        double a = fe->value * dt();
        // A feeder without a batch gets one of its amount for this DT before the merge, and its
        // restamp has to come first so that the merged times are the fresh ones.
        if (!fe->queue)
            new_batch_appended(a, fe);
        if (fe->queue && (fe->flags & kFlagRestamp))
            stamp_items(fe->queue, false);
        merge_into_tail(a, fe->queue, f);
    }
    f = flow_record(flow);
    if (!f->queue || !batch_record(f->queue)->items)
        return;
    queue_slot *head = batch_record(f->queue);
    std::vector<Batch_Item> items = items_of(head);
    if (f->in_link_count == 0) {
        // The items move one level down: {A} becomes {blank, A}, which leaves the first place free
        // for the stamp of the next level.
        items.insert(items.begin(), Batch_Item{});
        set_items(head, items);
    } else if (!items.empty()) {
        // The opposite shift: {A, B} becomes {B}, so the level below is measured again. A list
        // left empty is freed.
        items.erase(items.begin());
        if (items.empty())
            free_batch_items(head);
        else
            set_items(head, items);
    }
}

void empty_batch_chain(SInt16 entity)
{
    entity_struct *e = rec(entity);
    if (!e)
        return;
    // Forgets the chain without freeing its batches; use discard_batches for batches that still
    // exist.
    forget_batch_chain(e);
    if (phase() == kPhaseInitialising && cycle_time_mode())
        item_slots();
}

void discard_batches(SInt16 entity)
{
    entity_struct *e = rec(entity);
    if (!e)
        return;
    while (e->queue) {
        Handle head = e->queue;
        // A failed unlink ends the loop, which would otherwise meet the same head again without
        // end.
        if (!unlink_batch(head, e))
            break;
        dispose_batch(head);
    }
    // The cursor may have pointed at one of the freed batches.
    e->queue_slot_b = nullptr;
}
