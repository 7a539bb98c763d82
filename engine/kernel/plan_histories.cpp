// Storing a step into the run histories from the plan: one copy per span of positions whose
// columns follow one another in the run's store, the rest slot by slot.
#include "engine/kernel/run_plan.h"

#include "engine/kernel/plan_records.h"
#include "engine/kernel/plan_values.h"
#include "engine/kernel/run_clock.h"
#include "engine/run/history.h"

#include <algorithm>
#include <new>

using namespace run_plan;

namespace {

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
        // A span is stored whole by the call whose range holds its first position, so a range must
        // not end inside one; make_spans breaks spans at compute_end for this.
        if (sp.first < from)
            continue;
        if (sp.first >= to)
            break;
        const SInt16 n = counts[sp.first];
        // A full history drops the step and leaves the count as it is.
        if (n >= sp.capacity)
            continue;
        ready_run_store_rows(sp.store, n);
        const SInt32 first = sp.first, end = sp.first + sp.length;
        // Taking first off lets row be indexed by position: with first 10, n 2 and stride 50, row
        // + 10 is values + 100, the span's first column in row 2.
        double *row = sp.values + size_t(n) * sp.stride - first;
        // With no copies and no averaged rates the kinds make no difference, so even a mixed span
        // is one plain copy.
        if (!sp.rk && !rates) {
            std::memcpy(row + first, value + first, size_t(sp.length) * 8);
        } else if (sp.kind != kStoreMixed) { // one kind: the row and the copies are stretches
            const double *from_row = (rates && (sp.kind & kStoreRate)) ? rate : value;
            std::memcpy(row + first, from_row + first, size_t(sp.length) * 8);
            if (sp.kind & kStoreCopy) {
                double *rk = sp.rk + size_t(n) * sp.rk_stride;
                if (!runge_kutta)
                    std::fill(rk, rk + sp.length, undefined);
                else
                    std::memcpy(rk, (!initialising ? rate : value) + first, size_t(sp.length) * 8);
            }
        } else {
            // The copies are packed: rk moves on only at positions that keep one. If the middle
            // one of three positions has no copy, row gets three numbers and rk two, side by side.
            double *rk = sp.rk ? sp.rk + size_t(n) * sp.rk_stride : nullptr;
            for (SInt32 p = first; p < end; ++p) {
                const UInt8 kind = kinds[p];
                const double v = value[p], r = rate[p];
                row[p] = (rates && (kind & kStoreRate)) ? r : v;
                if (kind & kStoreCopy)
                    *rk++ = !runge_kutta ? undefined : !initialising ? r : v;
            }
        }
        // Only the first position's count was read, so this holds only while the whole span shares
        // one count; plan_record tests counts_even before coming here.
        std::fill(counts + first, counts + end, SInt16(n + 1));
    }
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
        // A slot that stores nothing keeps kind 0 and ends the span before it, as the next storing
        // position no longer follows on.
        if (!t.values)
            continue;
        // Spans already gathered stay in the list, so spans_on must be tested before they are
        // used.
        if (!t.store)
            return; // arrays of its own: the plan stores slot by slot
        const bool copy = t.rk_column >= 0;
        plan.store_kinds[size_t(p)] = UInt8((t.flow ? kStoreRate : 0) | (copy ? kStoreCopy : 0));
        if (!plan.spans.empty()) {
            Store_Span &last = plan.spans.back();
            // Copies need only follow the last copy, not the last position: after a copy in column
            // 3, positions without one may join, and the next copy must be in column 4. A span
            // with no copy yet accepts any column.
            if (p == last.first + last.length && p != plan.compute_end && t.store == last.store &&
                t.column == last.column + last.length && t.entity->history_capacity == last.capacity &&
                (!copy || last.next_rk < 0 || t.rk_column == last.next_rk)) {
                ++last.length;
                if (last.kind != plan.store_kinds[size_t(p)])
                    last.kind = kStoreMixed;
                if (copy) {
                    // The copy row starts at the first position that has a copy, which may lie
                    // well inside the span.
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
        sp.length = 1;
        sp.column = t.column;
        sp.capacity = t.entity->history_capacity;
        sp.store = t.store;
        sp.values = run_store_values_row(t.store, 0, false) + t.column;
        sp.stride = size_t(t.stride);
        sp.rk_stride = size_t(t.rk_stride);
        sp.kind = plan.store_kinds[size_t(p)];
        if (copy) {
            sp.rk = run_store_values_row(t.store, 0, true) + t.rk_column;
            sp.next_rk = t.rk_column + 1;
        }
        plan.spans.push_back(sp);
    }
    plan.spans_on = true;
}

// The slots for the current run histories (after any change of slots); false without memory.
bool make_slots(Run_Plan &plan)
{
    write_back(plan); // the counts go to the records, which the new slots start from
    try {
        // Allocated before the swap, so running out of memory here leaves the old slots in place.
        std::vector<Store_Slot> slots(plan.positions.size());
        plan.slots.swap(slots);
        plan.counts.assign(plan.positions.size(), 0);
        plan.storing = 0;
        for (size_t p = 0; p < plan.positions.size(); ++p) {
            Store_Slot &slot = plan.slots[p];
            slot.target = run_store_target(plan.positions[p].index);
            if (!slot.target.values)
                continue;
            ++plan.storing;
            plan.counts[p] = slot.target.entity->stored_point_count;
        }
        make_spans(plan);
        check_spans(plan);
    } catch (const std::bad_alloc &) {
        return false;
    }
    // The slots and spans hold addresses inside the histories, so they serve only this generation;
    // plan_record rebuilds them when it changes.
    plan.generation = run_history_generation();
    return true;
}

} // namespace

// True means the plan has dealt with the step, even if nothing was stored; false leaves the
// storing to the caller.
bool plan_record(Run_Plan *plan, SInt32 from, SInt32 to, SInt16 mode)
{
    if (!enter(plan))
        return false;
    if (plan->slots.empty() || plan->generation != run_history_generation())
        if (!make_slots(*plan)) {
            // Empty slots make a later call build them afresh instead of using half-filled ones.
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
        // record_spans raises only the plan's own counts, so the records lag behind until a
        // write_back.
        plan->dirty = true;
        record_spans(*plan, from, to, initialising);
        return true;
    }
    write_back(*plan); // store_run_value_at reads the records
    Store_Slot *slots = plan->slots.data();
    for (SInt32 p = from; p < to; ++p) {
        const Run_Store_Target &t = slots[p].target;
        if (!t.values)
            continue;
        store_run_value_at(t, mode, plan->runge_kutta, final_pass, initialising);
        // The store call works on the record's count, so it is read back to keep the plan's copy
        // equal.
        plan->counts[size_t(p)] = t.entity->stored_point_count;
    }
    // Storing slot by slot over part of the order can leave a span's counts unequal, so they are
    // checked before the span route is taken again.
    if (plan->spans_on)
        check_spans(*plan);
    return true;
}
