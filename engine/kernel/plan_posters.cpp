#include "engine/kernel/plan_posters.h"

#include "engine/kernel/plan_values.h"
#include "engine/kernel/range_check.h"
#include "engine/kernel/run_order.h"
#include "engine/run/run_control.h"
#include "store/model/services.h"

#include <algorithm>
#include <utility>

namespace run_plan {

namespace {

// Keeps the range entry i's poster lets pass quietly around its entity's value; NaN (asked at
// its next check) when it tells none. The list stays: nothing is added to it after building.
void keep_quiet_range(Run_Plan &plan, const Step_Services &services, size_t i)
{
    const Position &pos = plan.positions[size_t(plan.posters[i].position)];
    double low = NAN, high = NAN;
    if (!services.entity_poster_quiet_range || !services.entity_poster_quiet_range(pos.index, &low, &high))
        low = high = NAN;
    plan.poster_low[i] = low;
    plan.poster_high[i] = high;
}

// The poster entries of positions [from, to) in the plan's list.
std::pair<size_t, size_t> poster_span(const Run_Plan &plan, SInt32 from, SInt32 to)
{
    const std::vector<Poster_Entry> &list = plan.posters;
    auto before = [](const Poster_Entry &e, SInt32 p) { return e.position < p; };
    const auto first = std::lower_bound(list.begin(), list.end(), from, before);
    const auto end = std::lower_bound(first, list.end(), to, before);
    return {size_t(first - list.begin()), size_t(end - list.begin())};
}

// Asks entry i's poster (its value may have crossed a threshold) and keeps the range it lets
// pass next; false when posters do not fire now or the plan is no longer usable (the update
// ends; its run is not marked checked).
bool ask_poster(Run_Plan &plan, const Step_Services &services, size_t i)
{
    if (plan.posters_firing < 0)
        plan.posters_firing = posters_fire() ? 1 : 0;
    if (!plan.posters_firing)
        return false;
    const Position &pos = plan.positions[size_t(plan.posters[i].position)];
    entity_struct *x = pos.x;
    if (plan.flat) { // where the poster reads them
        x->value = *pos.v;
        x->previous_value = *pos.pv;
    }
    if (x->poster)
        services.update_entity_poster(pos.index);
    if (!usable(&plan))
        return false;
    keep_quiet_range(plan, services, i);
    return true;
}

// Entries [first, first + n), whose values lie in order from `value`, when one has left its
// range: each outside it is asked, in order, each found by a search from the one after the last.
// False when the plan went away. Out of line: the usual step finds every value inside and needs
// none of this.
[[gnu::noinline]] bool ask_outside(Run_Plan &plan, const Step_Services &services, size_t first, size_t n,
                                   const double *value)
{
    const double *low = plan.poster_low.data() + first, *high = plan.poster_high.data() + first;
    for (size_t k = first_outside(value, low, high, n); k < n;
         k += 1 + first_outside(value + k + 1, low + k + 1, high + k + 1, n - k - 1))
        if (!ask_poster(plan, services, first + k))
            return false;
    return true;
}

// Entries [first, first + n), whose values lie in order from `value`: each whose new value left
// its range is asked, in order. False when the plan went away.
inline bool check_new_values(Run_Plan &plan, const Step_Services &services, size_t first, size_t n,
                             const double *value)
{
    return all_inside(value, plan.poster_low.data() + first, plan.poster_high.data() + first, n) ||
           ask_outside(plan, services, first, n, value);
}

// The same where the value the step started from must be looked at too, through the entries'
// addresses: each whose value or starting value is outside its range is asked.
[[gnu::noinline]] bool check_both_values(Run_Plan &plan, const Step_Services &services, size_t first, size_t n)
{
    const bool runge_kutta = plan.runge_kutta;
    for (size_t i = first; i < first + n; ++i) {
        const Poster_Entry &e = plan.posters[i];
        const double cur = *e.v, prev = runge_kutta ? e.start : *e.pv;
        // Both within the range the poster lets pass: nothing can fire.
        if (plan.poster_low[i] < std::min(prev, cur) && std::max(prev, cur) < plan.poster_high[i])
            continue;
        if (!ask_poster(plan, services, i))
            return false;
    }
    return true;
}

bool has_posters(const Run_Plan &plan, SInt32 from, SInt32 to)
{
    return from < plan.poster_end && plan.poster_first < to && from < to;
}

// The posters of positions [from, to) of a usable plan that has some there, when posters fire.
bool update_plan_posters(Run_Plan &plan, SInt32 from, SInt32 to)
{
    // Whether posters fire is asked only when a value calls for a poster: a value that stays
    // inside its range asks nothing either way.
    plan.posters_firing = -1;
    if (plan.stale)
        read_in(plan);
    const Step_Services &services = step_services();
    if (const UInt32 edits = poster_edit_count(); edits != plan.poster_edits) {
        forget_poster_ranges(plan);
        plan.poster_edits = edits;
    }
    const SInt32 step = run_state().step_count;
    Poster_Run *run = plan.poster_runs.data(), *const end = run + plan.poster_runs.size();
    if (from > plan.poster_first)
        run = std::lower_bound(run, end, from,
                               [](const Poster_Run &r, SInt32 p) { return r.position + SInt32(r.count) <= p; });
    for (; run != end && run->position < to; ++run) {
        const SInt32 run_end = run->position + SInt32(run->count);
        const bool whole = from <= run->position && run_end <= to;
        const SInt32 checked = run->checked;
        run->checked = -1;
        if (whole && checked == step - 1 && plan.flat) {
            if (!check_new_values(plan, services, run->first, run->count, plan.value.data() + run->position))
                return true;
        } else {
            const SInt32 lo = std::max(from, run->position), hi = std::min(to, run_end);
            if (!check_both_values(plan, services, run->first + size_t(lo - run->position), size_t(hi - lo)))
                return true;
        }
        if (whole)
            run->checked = step;
    }
    return true;
}

} // namespace

// Every poster to be asked at its next check (its range unknown).
[[gnu::noinline]] void forget_poster_ranges(Run_Plan &plan)
{
    std::fill(plan.poster_low.begin(), plan.poster_low.end(), NAN);
    std::fill(plan.poster_high.begin(), plan.poster_high.end(), NAN);
}

// The range each poster lets pass around the value its entity stands at, asked as the plan is
// built, so that the first step asks only the posters whose values leave theirs (a range holds
// whenever it is asked while no edit comes between).
void learn_poster_ranges(Run_Plan &plan)
{
    const Step_Services &services = step_services();
    if (plan.posters.empty() || !services.update_entity_poster || !services.entity_poster_quiet_range)
        return;
    plan.poster_edits = poster_edit_count();
    for (size_t i = 0; i < plan.posters.size(); ++i)
        keep_quiet_range(plan, services, i);
}

// The positions whose entity has a poster (their ranges unknown), and their runs: a run ends
// where the positions part or one of the step's ranges ends.
void list_posters(Run_Plan &plan)
{
    for (SInt32 p = 0; p < plan.order_length; ++p) {
        const Position &pos = plan.positions[size_t(p)];
        if (!pos.x || !pos.x->poster)
            continue;
        const UInt32 i = UInt32(plan.posters.size());
        plan.posters.push_back(Poster_Entry{pos.v, pos.pv, 0, p});
        Poster_Run *last = plan.poster_runs.empty() ? nullptr : &plan.poster_runs.back();
        if (last && last->position + SInt32(last->count) == p && p != plan.stock_end && p != plan.compute_end)
            ++last->count;
        else
            plan.poster_runs.push_back(Poster_Run{i, 1, p, -1});
    }
    plan.poster_low.assign(plan.posters.size(), NAN);
    plan.poster_high.assign(plan.posters.size(), NAN);
    if (!plan.posters.empty()) {
        plan.poster_first = plan.posters.front().position;
        plan.poster_end = plan.posters.back().position + 1;
    }
}

// Under Runge-Kutta the posters compare the value at the end of a step with the one it started
// with: kept before the first stage, in the record where the posters read it and in the plan.
void save_poster_starts(Run_Plan &plan, SInt32 from, SInt32 to)
{
    const auto [first, end] = poster_span(plan, from, to);
    for (size_t i = first; i < end; ++i) {
        Poster_Entry &e = plan.posters[i];
        e.start = plan.positions[size_t(e.position)].x->value_slots[kSlotPosterStart] = *e.pv;
    }
}

} // namespace run_plan

using namespace run_plan;

bool plan_update_posters(Run_Plan *plan, SInt32 from, SInt32 to)
{
    if (!plan)
        return false;
    if (!has_posters(*plan, from, to))
        return true;
    return usable(plan) && update_plan_posters(*plan, from, to);
}

bool update_current_posters(SInt32 from, SInt32 to)
{
    Run_Plan *plan = g_plan.get();
    if (!compact_execution() || !usable(plan))
        return false;
    return !has_posters(*plan, from, to) || update_plan_posters(*plan, from, to);
}
