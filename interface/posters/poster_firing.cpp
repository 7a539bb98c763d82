// Sections: the entity's current tab; crossings; the queue.
#include "interface/posters/poster_firing.h"

#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "interface/posters/poster_records.h"
#include "store/model/entity.h"
#include "toolbox/memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr SInt32 kQueueCapacity = 20;

LIST *g_queue = nullptr;
// An emptied queue kept for the next firing, so that a run's firing steps need not allocate one
// each (the queue itself is null whenever nothing is queued).
LIST *g_spare_queue = nullptr;
Simulation_Handle g_queue_model = nullptr;
bool g_pending = false;
// The values of a poster too long for its table, walked from its lists; kept, so that a run's
// asks allocate nothing once it has grown.
std::vector<double> g_walked;

// --- The entity's current tab ---
// The entity keeps its current tab as the place of the tab, not its address: the threshold's
// ordinal in its list (plus 1, 0 for none) in the high half, the tab's index in the low half.
// A poster edited since then answers no tab rather than a stale one.

List_Handle nth_threshold(Handle poster, SInt16 direction, SInt32 n)
{
    LIST *list = poster_thresholds(poster, direction);
    SInt32 p = list_nth(n, list);
    List_Handle t = nullptr;
    if (list_valid(p, list))
        std::memcpy(&t, list_item(p, list), sizeof t);
    return t;
}

Handle current_tab_of(const entity_struct &x)
{
    if (!x.poster || x.poster_state == 0)
        return nullptr;
    List_Handle t = nth_threshold(x.poster, x.poster_step, SInt32(x.poster_state >> 16) - 1);
    return static_cast<Handle>(list_cursor_nth(t, SInt32(x.poster_state & 0xFFFF)));
}

void clear_current_tab(entity_struct &x)
{
    x.poster_state = 0;
    x.poster_step = 0;
}

// The threshold at ordinal n of its direction's list is the current one, at tab_index.
void set_current_tab_at(entity_struct &x, SInt16 direction, SInt32 n, SInt32 tab_index)
{
    if (n < 0 || n >= 0xFFFF || tab_index < 0 || tab_index > 0xFFFF) {
        clear_current_tab(x);
        return;
    }
    x.poster_state = UInt32(n + 1) << 16 | UInt32(tab_index);
    x.poster_step = direction;
}

// --- The queue ---

int compare_entity_indices(const void *payload, const void *key)
{
    SInt16 a, b;
    std::memcpy(&a, payload, sizeof a);
    std::memcpy(&b, key, sizeof b);
    return a < b ? -1 : a > b ? 1 : 0;
}

void queue_entity(SInt16 entity, bool first)
{
    run_clock().pause_pending = 2;
    g_pending = true;
    if (!g_queue) {
        g_queue = g_spare_queue;
        g_spare_queue = nullptr;
        if (!g_queue)
            g_queue = list_create(nullptr, kQueueCapacity, SInt32(sizeof(SInt16)), kElementValue);
        if (!g_queue)
            return;
    }
    g_queue_model = current_simulation_model();
    if (!list_reserve(&g_queue))
        return;
    if (list_find(&entity, g_queue, compare_entity_indices) != list_end(g_queue))
        return;
    list_insert(&entity, first ? list_first(g_queue) : list_end(g_queue), g_queue);
}

// Steps the threshold of the fired tab past it, then queues the entity. The threshold is the
// first of the direction's list at the tab's value; `found`, when not null, is that threshold,
// already known.
void fire(entity_struct &x, SInt16 entity, Handle tab, SInt16 direction, List_Handle found = nullptr)
{
    List_Handle t = found ? found : threshold_at(x.poster, direction, tab_value(tab));
    if (list_cursor_count(t) > 1)
        list_cursor_next(t);
    queue_entity(entity, tab_kind(tab) == kTabSound);
}

// The value of a threshold: that of its first tab. Runs on every step of every variable with a
// poster, so it reads the records directly; they are made by this module or read whole.
double quick_value(List_Handle t)
{
    const LIST *tabs = t && *t ? (*t)->list : nullptr;
    const SInt32 first = list_first(tabs);
    if (!tabs || first == list_end(tabs))
        return NAN;
    Handle tab;
    std::memcpy(&tab, list_item(first, tabs), sizeof tab);
    return tab && *tab ? reinterpret_cast<const Poster_Tab *>(*tab)->media.value : NAN;
}

// The values of a direction's thresholds in list order (sorted by value, unless a tab's value
// was changed in place).
void walk_values(const LIST *list, double *values, SInt32 room, SInt32 *n)
{
    *n = 0;
    if (!list)
        return;
    const SInt32 end = list_end(list);
    for (SInt32 p = list_first(list); p != end; p = list_next(p, list), ++*n)
        if (*n < room) {
            List_Handle t;
            std::memcpy(&t, list_item(p, list), sizeof t);
            values[*n] = quick_value(t); // NaN (no tabs) is never crossed
        }
}

// The poster's table of its thresholds' counts and values, worked out again after an edit; false
// when a list is too long for the values.
bool threshold_table(Poster_Info &info)
{
    const UInt32 edits = poster_edit_count();
    if (info.table_edits != edits) {
        info.table_edits = edits;
        walk_values(info.tabs_0, info.table_values, kPosterTableThresholds, &info.table_rising);
        walk_values(info.tabs_4, info.table_values + kPosterTableThresholds, kPosterTableThresholds,
                    &info.table_falling);
    }
    return info.table_rising <= kPosterTableThresholds && info.table_falling <= kPosterTableThresholds;
}

// A direction's threshold values: the table's, or those of a poster too long for it walked into
// g_walked, good until the next call.
const double *threshold_values(Poster_Info &info, SInt16 direction, SInt32 *n)
{
    const bool rising = direction == kRising;
    const bool fits = threshold_table(info);
    *n = rising ? info.table_rising : info.table_falling;
    if (fits)
        return info.table_values + (rising ? 0 : kPosterTableThresholds);
    g_walked.resize(size_t(*n));
    walk_values(rising ? info.tabs_0 : info.tabs_4, g_walked.data(), *n, n);
    return g_walked.data();
}

// Rising, the ordinal of the highest threshold t with low <= t < high; falling, of the lowest
// with low < t <= high. -1 when none.
SInt32 crossed_ordinal(const double *values, SInt32 n, double low, double high, bool rising)
{
    SInt32 found = -1;
    for (SInt32 i = 0; i < n; ++i) {
        const double v = values[i];
        if (rising ? v >= high : v > high)
            break;
        if (rising ? v >= low : v > low) {
            found = i;
            if (!rising)
                break;
        }
    }
    return found;
}

// Whether the threshold at the ordinal is the first of its list at the value, the one a look-up
// by value finds: its own value is that, and every one before it lies below.
bool first_at_value(const double *values, SInt32 ordinal, double value)
{
    for (SInt32 i = 0; i < ordinal; ++i)
        if (!(values[i] < value))
            return false;
    return ordinal >= 0 && values[ordinal] == value;
}

double step_dt()
{
    const Run_Specs *specs = current_run_specs();
    return specs ? specs->dt : 1;
}

// --- The bracket ---
// Each poster keeps the nearest threshold values of either direction at or below and at or
// above the value it last saw. While no tab is showing, a value that stays strictly between them
// crosses nothing, so the usual check of a step is two comparisons. The bracket is worked out
// again after any poster edit (the edit count moves) and after reading (it is cleared).

void find_bracket(Poster_Info &info, double value, double *low, double *high)
{
    double below = -INFINITY, above = INFINITY;
    for (SInt16 direction : {kRising, kFalling}) {
        SInt32 n = 0;
        const double *values = threshold_values(info, direction, &n);
        for (SInt32 i = 0; i < n; ++i) {
            const double v = values[i];
            if (v <= value && v > below)
                below = v;
            if (v >= value && v < above)
                above = v;
        }
    }
    *low = below;
    *high = above;
}

// The poster's bracket around `value`, worked out again unless it holds the value strictly.
Poster_Info *bracket_around(Handle poster, double value)
{
    if (!poster || GetHandleSize(poster) < Size(sizeof(Poster_Info)))
        return nullptr;
    Poster_Info *info = reinterpret_cast<Poster_Info *>(*poster);
    const UInt32 edits = poster_edit_count();
    if (info->bracket_edits != edits || !(info->bracket_low < value && value < info->bracket_high)) {
        find_bracket(*info, value, &info->bracket_low, &info->bracket_high);
        info->bracket_edits = std::isnan(value) ? 0 : edits; // NaN is beside every threshold
    }
    return info;
}

// Both values strictly inside the poster's bracket: no threshold lies between them.
bool inside_bracket(const Poster_Info &info, double a, double b)
{
    return info.bracket_edits == poster_edit_count() && info.bracket_low < std::min(a, b) &&
           std::max(a, b) < info.bracket_high;
}

// A step without a crossing: only a repeating tab stays active, while the value stays beyond
// it, firing again at its interval; any other current tab is cleared.
void keep_or_clear(entity_struct &x, SInt16 entity, double cur)
{
    Handle tab = current_tab_of(x);
    const SInt16 direction = x.poster_step;
    if (!tab)
        return;
    const bool beyond = direction == kRising ? tab_value(tab) < cur : direction == kFalling && tab_value(tab) > cur;
    if (tab_timing(tab) != kTimingRepeat || !beyond) {
        clear_current_tab(x);
        return;
    }
    x.value_slots[kSlotPosterLast] -= step_dt();
    if (x.value_slots[kSlotPosterLast] > 0)
        return;
    x.value_slots[kSlotPosterLast] = tab_interval(tab);
    fire(x, entity, tab, direction);
}

// A crossing of the value from prev to cur: fires the tab it reaches, or keeps a repeating
// tab going.
void cross(entity_struct &x, SInt16 entity, Poster_Info *info, double prev, double cur)
{
    // A crossing: the highest rising threshold t with prev <= t < cur, or the lowest falling one
    // with cur < t <= prev.
    SInt16 direction = kNoDirection;
    List_Handle threshold = nullptr;
    SInt32 ordinal = -1;
    const double *values = nullptr;
    if (prev < cur || cur < prev) {
        const bool rising = prev < cur;
        direction = rising ? kRising : kFalling;
        SInt32 n = 0;
        values = threshold_values(*info, direction, &n);
        ordinal = crossed_ordinal(values, n, rising ? prev : cur, rising ? cur : prev, rising);
        threshold = ordinal >= 0 ? nth_threshold(x.poster, direction, ordinal) : nullptr;
        if (!threshold)
            direction = kNoDirection;
    }

    Handle tab = nullptr;
    if (direction != kNoDirection) {
        tab = threshold_current_tab(threshold);
        if (!tab || tab_timing(tab) == kTimingFired)
            return;
        if (tab_timing(tab) == kTimingRepeat)
            x.value_slots[kSlotPosterLast] = tab_interval(tab);
        else if (tab_timing(tab) == kTimingOnce)
            set_tab_timing(tab, kTimingFired);
        set_current_tab_at(x, direction, ordinal, list_cursor_index(threshold));
    } else {
        keep_or_clear(x, entity, cur);
        return;
    }
    fire(x, entity, tab, direction, first_at_value(values, ordinal, tab_value(tab)) ? threshold : nullptr);
}

} // namespace

// --- Crossings ---

void update_entity_poster(SInt16 entity)
{
    Entity_Handle h = entity_at(entity);
    if (!h || !(*h)->poster || !is_final_substep())
        return;
    entity_struct &x = **h;
    Handle poster = x.poster;
    if (GetHandleSize(poster) < Size(sizeof(Poster_Info)))
        return;
    Poster_Info *info = reinterpret_cast<Poster_Info *>(*poster);
    const SInt32 phase = run_clock().run_phase;
    if (phase == kPhaseInitialising || phase == kPhaseFinalPass) {
        clear_current_tab(x);
        reset_poster_marks(poster);
        return;
    }
    if (phase != kPhaseStepping)
        return;
    const double cur = x.value;
    const Run_Specs *specs = current_run_specs();
    const bool runge_kutta = specs && specs->integration_method != 0;
    const double prev = runge_kutta ? x.value_slots[kSlotPosterStart] : x.previous_value;
    if (inside_bracket(*info, prev, cur)) { // no threshold between the two values: no crossing
        if (x.poster_state != 0)
            keep_or_clear(x, entity, cur);
        return;
    }
    cross(x, entity, info, prev, cur);
    if ((h = entity_at(entity)) != nullptr)
        bracket_around((*h)->poster, cur);
}

bool entity_poster_quiet_range(SInt16 entity, double *low, double *high)
{
    Entity_Handle h = entity_at(entity);
    if (!h || !(*h)->poster || (*h)->poster_state != 0)
        return false;
    const double value = (*h)->value;
    const Poster_Info *info = bracket_around((*h)->poster, value);
    if (!info || !(info->bracket_low < value && value < info->bracket_high))
        return false;
    *low = info->bracket_low;
    *high = info->bracket_high;
    return true;
}

void reset_poster_marks(Handle poster)
{
    for (SInt16 direction : {kRising, kFalling}) {
        LIST *list = poster_thresholds(poster, direction);
        for (SInt32 p = list_first(list); p != list_end(list); p = list_next(p, list)) {
            List_Handle t;
            std::memcpy(&t, list_item(p, list), sizeof t);
            const SInt32 count = list_cursor_count(t);
            for (SInt32 i = 0; i < count; ++i) {
                auto tab = static_cast<Handle>(list_cursor_nth(t, i));
                if (count > 1)
                    set_tab_timing(tab, kTimingEvery);
                else if (tab_timing(tab) == kTimingFired)
                    set_tab_timing(tab, kTimingOnce);
            }
        }
    }
}

// --- The queue ---

LIST *poster_queue() { return g_queue; }
Simulation_Handle poster_queue_model() { return g_queue_model; }
bool posters_pending() { return g_pending; }
SInt32 poster_queue_count() { return list_count(g_queue); }

SInt16 queued_poster_entity(SInt32 n)
{
    const SInt32 p = list_nth(n, g_queue);
    if (n < 0 || !list_valid(p, g_queue))
        return -1;
    SInt16 e;
    list_get(&e, p, g_queue);
    return e;
}

Handle queued_poster_tab(SInt32 n)
{
    const SInt16 e = queued_poster_entity(n);
    if (e < 0)
        return nullptr;
    const bool pushed = g_queue_model && g_queue_model != current_simulation_model() && push_simulation_model(g_queue_model);
    Handle tab = entity_current_tab(e);
    if (pushed)
        pop_simulation_model();
    return tab;
}

void clear_poster_queue()
{
    if (g_queue && !g_spare_queue && g_queue->capacity <= kQueueCapacity) {
        list_clear(g_queue);
        g_spare_queue = g_queue;
    } else if (g_queue) {
        list_dispose(g_queue);
    }
    g_queue = nullptr;
    g_queue_model = nullptr;
    g_pending = false;
}

Handle entity_current_tab(SInt16 entity)
{
    Entity_Handle h = entity_at(entity);
    return h ? current_tab_of(**h) : nullptr;
}

SInt16 entity_current_direction(SInt16 entity)
{
    Entity_Handle h = entity_at(entity);
    return h && current_tab_of(**h) ? (*h)->poster_step : SInt16(0);
}
