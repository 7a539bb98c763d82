// Queues: whole batches in arrival order, taken by the outflows oldest first, the arrivals of the
// current step passing straight through when the chain is exhausted.
#include "engine/discrete/batch_chain.h"
#include "engine/discrete/cycle_time.h"
#include "engine/discrete/discrete_stocks.h"
#include "engine/discrete/queues.h"
#include "engine/kernel/evaluate.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/run_order.h"
#include "store/model/numbers.h"

#include <climits>
#include <cmath>

using discrete::rec;
using discrete::in_link;
using discrete::out_link;
using discrete::flow_source;
using discrete::flow_sink;
using discrete::dt;
using discrete::cycle_time_mode;
using discrete::phase;
using discrete::acts_now;
using discrete::conversion_factor;
using discrete::count_list_constants;
using discrete::list_constants;
using discrete::new_batch_appended;
using discrete::unlink_batch;
using discrete::dispose_batch;
using discrete::move_queue_cursor;
using discrete::next_arrival;
using discrete::arrival_rate;
using discrete::settle_arrival;

namespace {

// What is still to be taken of the batch under the cursor. Outflows lower it for a partial take,
// and remove_departed compares it with the head's own amount to learn how much has left.
double &front_amount(entity_struct *q)
{
    return q->stock_params[kParamStepChange];
}

// Start-of-step mark of a queue: it held batches when the step began and nothing was taken yet.
SInt16 &start_mark(entity_struct *q)
{
    return q->conversion_mode;
}

void remove_head(entity_struct *q)
{
    Handle head = q->queue;
    if (head && unlink_batch(head, q))
        dispose_batch(head);
}

// What a flow takes from its source: value x DT of the cursor batch goes to the flow's batch in
// cycle-time mode.
void carry_portion(entity_struct *source, entity_struct *flow, double amount)
{
    if (!cycle_time_mode() || amount <= 0)
        return;
    Handle from = take_cursor_batch(source);
    merge_into_tail(amount, from, flow);
}

// Appends what flow f brought in this step at rate a.
void add_arrival(entity_struct *q, entity_struct *f, double a)
{
    if (!(a > 0))
        return;
    double factor = conversion_factor(f);
    double amount = (factor != 1 ? a * factor : a) * dt();
    if (cycle_time_mode())
        move_arrival(q, f, amount);
    else
        new_batch_appended(amount, q);
}

} // namespace

// Takes out of the chain what the outflows passed with the cursor: queue_position whole batches,
// then the taken part of the batch now at the head. With batches 5, 4 and 3, position 1 and a
// front amount of 1, the 5 goes, the 4 shrinks to 1 and 3 is subtracted from the queue's value.
void remove_departed(entity_struct *q)
{
    if (q->queue_position < 0)
        return;
    for (SInt16 i = 0; i < q->queue_position && q->queue; ++i)
        remove_head(q);
    Handle head = q->queue;
    if (!head)
        return;
    double front = front_amount(q);
    queue_slot *h = batch_record(head);
    if (front == 0) {
        remove_head(q);
        return;
    }
    double taken = h->amount - front;
    if (taken == 0)
        return;
    // Reached when the remainder is so small that subtracting it changes nothing, as with 1 -
    // 1e-20; the batch then counts as taken whole.
    if (taken == h->amount) {
        remove_head(q);
        return;
    }
    double v = subtract_cancel_to_zero(q->value, taken);
    q->value = v < 0 ? 0 : v;
    double before = h->amount;
    h->amount = before - taken;
    keep_items_share(h, h->amount, taken);
}

void run_queue(SInt16 entity)
{
    entity_struct *q = rec(entity);
    if (!q || !acts_now())
        return;
    SInt32 p = phase();
    if (p == kPhaseInitialising) {
        empty_batch_chain(entity);
        // A single value makes one batch, whereas a longer constant list makes one batch per
        // positive constant in list order, so the first listed leaves first.
        if (q->kind == 's' || count_list_constants(q) == 1) {
            evaluate_equation(entity);
            q = rec(entity);
            double v = q->value;
            q->value = 0;
            if (v > 0)
                new_batch_appended(v, q);
        } else {
            q->value = 0;
            for (double c : list_constants(q))
                if (c > 0 && !new_batch_appended(c, q))
                    break;
        }
    } else if (p == kPhaseStepping) {
        // A kind 'b' outflow with a negative rate runs backwards and feeds the queue, so its sign
        // is turned.
        for (SInt16 i = 0; i < q->out_link_count; ++i) {
            entity_struct *o = rec(out_link(q, i));
            if (o && o->kind == 'b' && arrival_rate(o) < 0)
                add_arrival(q, o, -arrival_rate(o));
        }
        for (SInt16 i = 0; i < q->in_link_count; ++i) {
            entity_struct *f = rec(in_link(q, i));
            // A kind 'b' inflow without a positive rate is passed over entirely; other inflows are
            // settled even when they bring nothing, then with 0.
            if (!f || (f->kind == 'b' && !(arrival_rate(f) > 0)))
                continue;
            const double a = arrival_rate(f);
            add_arrival(q, f, a);
            settle_arrival(in_link(q, i), a > 0 ? a : 0);
        }
        // Arrivals are appended first, since the outflows may already have taken some of them once
        // the chain ran out, and those can be removed only after they are in it.
        if (q->queue_position >= 0)
            remove_departed(q);
    } else {
        discard_batches(entity);
        q->flags &= SInt16(~0x0010);
        q->queue_slot_b = nullptr;
        start_mark(q) = 0;
        forget_container_count();
    }
    move_queue_cursor(q, true);
    if (q->queue)
        start_mark(q) = 1;
}

// Takes what the cursor can reach and gives the flow the sum as a rate: amounts 2 and 3 with a DT
// of 0.5 give 4 + 6 = 10. When there is nothing to take it leaves the flow's value alone, so both
// callers here zero it first.
void drain_queue(entity_struct *q, entity_struct *f)
{
    if (front_amount(q) == 0 && q->discrete_long == 0)
        front_amount(q) = next_arrival(q);
    // A flow with flag 0x0004 takes just from an untouched queue: the first taker clears the mark,
    // and later flows of that sort get nothing until run_queue sets it again.
    if (front_amount(q) == 0 || ((f->flags & 0x0004) && start_mark(q) == 0))
        return;
    start_mark(q) = 0;
    const double step = dt();
    double value = 0;
    while (front_amount(q) != 0) {
        double amount = front_amount(q);
        value += amount / step;
        carry_portion(q, f, amount);
        move_queue_cursor(q, false);
    }
    f->value = value;
}

void queue_outflow(SInt16 flow)
{
    entity_struct *f = rec(flow);
    if (!f || phase() == kPhaseFinalPass || !acts_now())
        return;
    f->value = 0;
    if ((f->eval_state & kRunFlagBorder) && !(f->flags & 0x0004))
        return;
    entity_struct *q = rec(flow_source(flow));
    if (!q)
        return;
    SInt16 sink = flow_sink(flow);
    entity_struct *k = rec(sink);
    if (cycle_time_mode())
        begin_flow_batch(f);
    if (!k || ((f->eval_state & kRunFlagSinkOutside) && !(f->flags & 0x0004)) ||
        (!cycle_time_mode() && k->kind == 's')) {
        drain_queue(q, f);
        end_flow_batch(f);
        return;
    }
    if (front_amount(q) == 0 && q->discrete_long == 0)
        front_amount(q) = next_arrival(q);
    if (front_amount(q) == 0 || ((f->flags & 0x0004) && start_mark(q) == 0)) {
        end_flow_batch(f);
        return;
    }
    const double step = dt();
    const bool into_conveyor = k->kind == 'l';
    // Without a finite feed value on a conveyor the loop below runs once, so at most one batch
    // leaves.
    const bool bounded = into_conveyor && std::isfinite(k->stock_params[kParamQueueFeed]);
    double total = 0, cut = 0;
    do {
        // The batch is offered as a rate and read back as what was accepted. With 6 in front, a DT
        // of 0.5 and a cut of 4, the offer is 12, 8 is accepted, 4 is carried and 2 stays in
        // front.
        f->value = front_amount(q) / step;
        cut = into_conveyor ? limit_into_conveyor(flow) : 0;
        double accepted = f->value;
        total += accepted;
        if (accepted == 0)
            break;
        start_mark(q) = 0;
        carry_portion(q, f, accepted * step);
        double left = cut * step;
        if (left == 0)
            move_queue_cursor(q, false);
        else
            front_amount(q) = left;
    } while (bounded && cut == 0 && front_amount(q) > 0);
    f->value = total;
    end_flow_batch(f);
}

void take_batches(SInt16 flow)
{
    entity_struct *f = rec(flow);
    if (!f)
        return;
    const UInt8 kind = f->kind;
    if ((kind == 'u' || kind == 'o') && (phase() == kPhaseFinalPass || !acts_now()))
        return;
    if ((f->eval_state & kRunFlagBorder) && !(f->flags & 0x0004)) {
        f->value = 0;
        return;
    }
    entity_struct *s = rec(flow_source(flow));
    if (!s)
        return;
    if ((f->eval_state & kRunFlagSinkOutside) && !(f->flags & 0x0004)) {
        if (phase() != kPhaseFinalPass) {
            f->value = 0;
            if (cycle_time_mode())
                begin_flow_batch(f);
            drain_queue(s, f);
            end_flow_batch(f);
        }
        return;
    }
    if (phase() == kPhaseFinalPass)
        return;
    if (front_amount(s) == 0 && s->discrete_long == 0)
        front_amount(s) = next_arrival(s);
    SInt16 sink = flow_sink(flow);
    entity_struct *k = rec(sink);
    if (!(f->eval_state & kRunFlagSinkOutside) && k && (is_halted(sink) || (k->kind == 'z' && k->gf_mode == 1))) {
        // The mark is cleared although nothing is taken, which also keeps flag 0x0004 flows from
        // the queue for the rest of the step.
        start_mark(s) = 0;
        f->value = 0;
        return;
    }
    if ((f->flags & 0x0004) && start_mark(s) == 0) {
        if (kind == 'u')
            f->value = 0;
        return;
    }
    const double step = dt();
    const bool own_limit = kind == 'f' || kind == 'b';
    long n = LONG_MAX;
    if (!own_limit) {
        if (!k)
            n = 1;
        else {
            double feed = k->stock_params[kParamQueueFeed];
            if (!(std::isinf(feed) && feed > 0)) {
                // Rounds to the nearest whole number of batches, but at least one: a feed of 3
                // with a DT of 0.5 gives 6, and 0.1 with 0.25 gives 0.4, raised to 1.
                double per = std::trunc(feed / step + 0.5);
                n = per < 1 ? 1 : (per > double(LONG_MAX) ? LONG_MAX : long(per));
            }
        }
    }
    double limit;
    if (own_limit)
        limit = f->value;
    else if (f->eval_state & kRunFlagSinkOutside)
        limit = n == 1 ? front_amount(s) : plus_infinity();
    else if (k && k->kind == 'z') {
        // Free space becomes a rate: capacity 10 with contents 4 and a DT of 0.5 allows 12.
        double contents = k->gf_mode == 2 ? 0 : k->value;
        limit = (k->stock_params[kParamCapacity] - contents) / step;
        if (kind == 'x' && f->value < limit)
            limit = f->value;
    } else
        limit = plus_infinity();
    // Catches NaN as well as a negative limit; the loop then takes nothing.
    if (!(limit >= 0))
        limit = 0;
    if (cycle_time_mode())
        begin_flow_batch(f);
    double g = 0;
    // g is the rate taken so far. With batches 2, 3 and 4, a DT of 1, a limit of 6 and n large
    // enough, the 2 and the 3 go; the 4 is refused and g stays 5, unless the sink has flag 0x0002,
    // when 1 of it is taken and 3 stays in front.
    while (n != 0 && front_amount(s) > 0 && g < limit) {
        double v = front_amount(s) / step;
        double u = 0;
        if (kind == 'f') {
            double excess = 0;
            if (limit < v) {
                excess = v - limit;
                v = limit;
            }
            f->value = v;
            double cut = k && k->kind == 'l' ? limit_into_conveyor(flow) : 0;
            v = f->value;
            u = excess + cut;
        }
        bool partial;
        double next_total;
        if (g + v > limit && (!k || (k->flags & 0x0002))) {
            partial = true;
            next_total = limit;
        } else {
            partial = u != 0;
            next_total = g + v;
        }
        if (front_amount(s) / step - u == 0 || next_total > limit) {
            // An n of 1 ends the loop after the decrement, with the total unchanged and the batch
            // left in front.
            n = 1;
            next_total = g;
            if (k && k->kind == 'z' && std::isfinite(k->stock_params[kParamRoom]) &&
                front_amount(s) <= k->stock_params[kParamCapacity])
                start_mark(s) = 0;
        } else {
            start_mark(s) = 0;
            double amount = (next_total - g) * step;
            carry_portion(s, f, amount);
            if (partial)
                front_amount(s) -= amount;
            else
                move_queue_cursor(s, false);
        }
        --n;
        g = next_total;
    }
    f->value = g;
    end_flow_batch(f);
}
