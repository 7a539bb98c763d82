// Storing a step into the run histories from the plan: one copy per span of positions whose
// columns follow one another in the run's store (past the positions kept as one value, which
// only count their points), the rest slot by slot.
#include "engine/kernel/run_plan.h"

#include "engine/kernel/plan_records.h"
#include "engine/kernel/plan_values.h"
#include "engine/kernel/run_clock.h"
#include "engine/run/history.h"

#include <algorithm>
#include <new>

using namespace run_plan;

namespace {

// Every step-th value from the first into consecutive cells.
__attribute__((target_clones("avx2", "default"))) void stride_values(double *__restrict row, const double *__restrict value,
                                                                     SInt32 step, SInt32 n)
{
    if (step == 1) {
        std::memcpy(row, value, size_t(n) * 8);
    } else if (step == 2) { // a value beside each kept one (a constant and its user, in turn)
        for (SInt32 c = 0; c < n; ++c)
            row[c] = value[2 * c];
    } else {
        for (SInt32 c = 0; c < n; ++c)
            row[c] = value[size_t(c) * size_t(step)];
    }
}

// Mode 0 of store_run_value_at for the spans of positions [from, to).
void record_spans(Run_Plan &plan, SInt32 from, SInt32 to, bool initialising)
{
    const bool runge_kutta = plan.runge_kutta;
    const bool rates = runge_kutta && !initialising; // flows store their averaged rate
    const double undefined = undefined_value();
    const double *value = plan.value.data(), *rate = plan.rate.data();
    const UInt8 *kinds = plan.store_kinds.data();
    SInt16 *counts = plan.counts.data();
    for (const Store_Span &sp : plan.spans) {
        if (sp.first < from)
            continue;
        if (sp.first >= to)
            break;
        const SInt16 n = counts[sp.first];
        if (n >= sp.capacity)
            continue;
        std::fill(counts + sp.first, counts + sp.end, SInt16(n + 1));
        if (sp.length == 0)
            continue; // holes only: each keeps its one value
        ready_run_store_rows(sp.store, n);
        double *row = sp.values + size_t(n) * sp.stride;
        if (!(sp.kinds & kStoreCopy) && (!rates || !(sp.kinds & kStoreRate) || sp.kinds == kStoreRate)) {
            // One source for all: the values, or the averaged rates of flows only.
            stride_values(row, (rates && sp.kinds == kStoreRate ? rate : value) + sp.from, sp.step, sp.length);
            continue;
        }
        double *rk = sp.rk ? sp.rk + size_t(n) * sp.rk_stride : nullptr;
        if (sp.kinds == kStoreCopy) { // converters that keep copies, each: two stretches
            stride_values(row, value + sp.from, sp.step, sp.length);
            if (!runge_kutta)
                std::fill(rk, rk + sp.length, undefined);
            else
                stride_values(rk, (!initialising ? rate : value) + sp.from, sp.step, sp.length);
            continue;
        }
        for (SInt32 c = 0, p = sp.from; c < sp.length; ++c, p += sp.step) {
            const UInt8 kind = kinds[p];
            const double v = value[p], r = rate[p];
            row[c] = (rates && (kind & kStoreRate)) ? r : v;
            if (kind & kStoreCopy)
                *rk++ = !runge_kutta ? undefined : !initialising ? r : v;
        }
    }
}

// Whether position p keeps its one value through the run as its target does: a hole in the
// spans, whose points are counted and never written.
bool hole(const Run_Plan &plan, SInt32 p, const Run_Store_Target &t)
{
    const Position &pos = plan.positions[size_t(p)];
    return t.constant && !t.rk_values && pos.constant && same_bits(pos.k, *t.constant);
}

// The spans of the slots (for a plan that owns the values and whose every storing slot lies in
// the run's store); spans_on false else.
void make_spans(Run_Plan &plan)
{
    plan.spans.clear();
    plan.spans_on = false;
    if (!plan.flat)
        return;
    plan.store_kinds.assign(size_t(plan.order_length), 0);
    for (SInt32 p = 0; p < plan.order_length; ++p) {
        const Run_Store_Target &t = plan.slots[size_t(p)].target;
        if (!t.stores())
            continue;
        if (!t.store || (!t.values && !hole(plan, p, t)))
            return; // arrays of its own: the plan stores slot by slot
        const bool gap = !t.values;
        const bool alone = t.values && t.column < 0; // a value of the store's kept as one no longer
        if (alone && t.rk_values)
            return;
        const bool copy = t.rk_column >= 0;
        const UInt8 kind = gap ? 0 : UInt8((t.flow ? kStoreRate : 0) | (copy ? kStoreCopy : 0));
        plan.store_kinds[size_t(p)] = kind;
        if (!plan.spans.empty()) {
            Store_Span &last = plan.spans.back();
            // A written position continues the columns, at the span's step from the last.
            const bool follows = last.length == 0 ||
                                 (t.column == last.column + last.length && (last.length < 2 || p - last.last == last.step) &&
                                  (!copy || last.next_rk < 0 || t.rk_column == last.next_rk));
            if (p == last.end && p != plan.compute_end && t.store == last.store && !alone && !last.alone &&
                t.entity->history_capacity == last.capacity && (gap || follows)) {
                ++last.end;
                if (gap)
                    continue;
                if (last.length == 0) {
                    last.column = t.column;
                    last.values = run_store_values_row(t.store, 0, false) + t.column;
                    last.stride = size_t(t.stride);
                    last.from = p;
                } else if (last.length == 1) {
                    last.step = p - last.last;
                }
                last.kinds = UInt8(last.kinds | (kind ? kind : UInt8(kStoreValue)));
                ++last.length;
                last.last = p;
                if (copy) {
                    if (!last.rk) {
                        last.rk = run_store_values_row(t.store, 0, true) + t.rk_column;
                        last.rk_stride = size_t(t.rk_stride);
                    }
                    last.next_rk = t.rk_column + 1;
                }
                continue;
            }
        }
        Store_Span sp;
        sp.first = p;
        sp.end = p + 1;
        sp.capacity = t.entity->history_capacity;
        sp.store = t.store;
        sp.alone = alone;
        if (!gap) {
            sp.length = 1;
            sp.from = sp.last = p;
            sp.column = t.column;
            sp.values = alone ? t.values : run_store_values_row(t.store, 0, false) + t.column;
            sp.stride = size_t(t.stride);
            sp.rk_stride = size_t(t.rk_stride);
            sp.kinds = kind ? kind : UInt8(kStoreValue);
            if (copy) {
                sp.rk = run_store_values_row(t.store, 0, true) + t.rk_column;
                sp.next_rk = t.rk_column + 1;
            }
        }
        plan.spans.push_back(sp);
    }
    plan.spans_on = true;
}

// The slots for the current run histories (after any change of slots); false without memory.
// A slot kept as one value that this plan does not hold at that value gets values of its own.
bool make_slots(Run_Plan &plan)
{
    write_back(plan); // the counts go to the records, which the new slots start from
    try {
        std::vector<Store_Slot> slots(plan.positions.size());
        plan.slots.swap(slots);
        plan.counts.assign(plan.positions.size(), 0);
        plan.storing = 0;
        for (size_t p = 0; p < plan.positions.size(); ++p) {
            Store_Slot &slot = plan.slots[p];
            slot.target = run_store_target(plan.positions[p].index);
            if (slot.target.constant && !hole(plan, SInt32(p), slot.target)) {
                if (!run_store_own_values(slot.target, slot.target.entity->stored_point_count))
                    return false;
                slot.target = run_store_target(plan.positions[p].index);
            }
            if (!slot.target.stores())
                continue;
            ++plan.storing;
            plan.counts[p] = slot.target.entity->stored_point_count;
        }
        make_spans(plan);
        check_spans(plan);
    } catch (const std::bad_alloc &) {
        return false;
    }
    plan.generation = run_history_generation();
    return true;
}

} // namespace

bool plan_record(Run_Plan *plan, SInt32 from, SInt32 to, SInt16 mode)
{
    if (!enter(plan))
        return false;
    if (plan->slots.empty() || plan->generation != run_history_generation())
        if (!make_slots(*plan)) {
            plan->slots.clear();
            hand_over(*plan);
            return false;
        }
    if (plan->storing == 0)
        return true;
    const SInt32 phase = g_run_clock.run_phase;
    const bool final_pass = phase == kPhaseFinalPass, initialising = phase == kPhaseInitialising;
    if (mode == 0 && plan->spans_on && plan->counts_even) {
        if (final_pass && !plan->runge_kutta)
            return true;
        plan->dirty = true;
        record_spans(*plan, from, to, initialising);
        return true;
    }
    write_back(*plan); // store_run_value_at reads the records
    Store_Slot *slots = plan->slots.data();
    for (SInt32 p = from; p < to; ++p) {
        const Run_Store_Target &t = slots[p].target;
        if (!t.stores())
            continue;
        store_run_value_at(t, mode, plan->runge_kutta, final_pass, initialising);
        plan->counts[size_t(p)] = t.entity->stored_point_count;
    }
    if (plan->spans_on)
        check_spans(*plan);
    return true;
}
