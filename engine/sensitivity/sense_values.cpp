/*
 * Fills, edits and checks the row of run values that a selection entry keeps in its values handle,
 * one double per run. The entry's variation, first, second and seed tell how the row was made, so
 * refill_sense_entry can compute it again when set_sense_run_count changes the number of runs.
 * Negative infinity marks a run without a value, which first_incomplete_sense_entry looks for. The
 * uniform and normal generators keep separate states that outlive a call.
 */
#include "engine/sensitivity/sense_values.h"

#include "store/model/numbers.h"
#include "toolbox/memory.h"
#include "toolbox/time.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {
constexpr double kModulus = 2147483647.0; // 2^31 - 1
// Infinity equals itself, so a plain == finds the marker, which a NaN would not allow.
constexpr double kUnset = -std::numeric_limits<double>::infinity();

SInt32 g_uniform_state = 1;
SInt32 g_normal_state = 1;

SInt32 lehmer(SInt32 state)
{
    // The product needs 64 bits. States from 1 to 2^31 - 2 stay in that range: 1 gives 16807, then
    // 282475249.
    return SInt32((16807LL * state) % 2147483647LL);
}

// A seed above 0 is the state; otherwise the tick count (never 0, which the step keeps at 0).
SInt32 seed_state(SInt16 seed)
{
    long long state = seed > 0 ? seed : (long long)(TickCount() % 2147483647u);
    return state == 0 ? 1 : SInt32(state);
}

double *values_of(Sense_Setup_Handle setup, SInt16 entry)
{
    // The pointer leads into a relocatable block, so fetch it again after anything that may resize
    // or move the handle.
    Handle values = sense_entry_values(setup, entry);
    return values ? reinterpret_cast<double *>(*values) : nullptr;
}

SInt16 runs_of(Sense_Setup_Handle setup)
{
    SInt16 runs = (*setup)->run_count;
    return runs > 0 ? runs : 0;
}

// The values handle of the entry holds exactly `runs` doubles; new ones take `fill`.
bool resize_values(select_struct *e, SInt16 old_runs, SInt16 runs, double fill)
{
    if (!e->values)
        return true;
    Size have = GetHandleSize(e->values) / Size(sizeof(double));
    SetHandleSize(e->values, Size(runs) * Size(sizeof(double)));
    if (MemError() != noErr)
        return false;
    auto *v = reinterpret_cast<double *>(*e->values);
    // Slots present both in the block and in the old count keep their values: growing from 3 runs
    // to 5 fills only v[3] and v[4].
    Size from = have < old_runs ? have : old_runs;
    for (Size i = from; i < runs; ++i)
        v[i] = fill;
    return true;
}
}

bool fill_incremental_values(Sense_Setup_Handle setup, SInt16 entry, double start, double end)
{
    double *v = values_of(setup, entry);
    if (!v)
        return false;
    SInt16 runs = runs_of(setup);
    // Both ends are included, hence runs - 1: 10 to 20 over 3 runs gives 10, 15, 20. A single run
    // takes start.
    double step = runs > 1 ? (end - start) / double(runs - 1) : 0.0;
    for (SInt16 i = 0; i < runs; ++i)
        v[i] = start + double(i) * step;
    return true;
}

double normal_random(double mean, double deviation, SInt16 seed, SInt32 continue_flag)
{
    if (deviation == 0)
        return mean;
    // Only a flag of 0 seeds. fill_random_values passes the run index, so run 0 seeds and later
    // runs continue the sequence.
    if (continue_flag == 0)
        g_normal_state = seed_state(seed);
    double u, w, s;
    // The polar method draws points in a square until one falls inside the unit circle. With u and
    // w both 0.5, s is 0.5 and the result is the mean plus about 0.83 deviations.
    do {
        g_normal_state = lehmer(g_normal_state);
        u = 2.0 * g_normal_state / kModulus - 1.0;
        g_normal_state = lehmer(g_normal_state);
        w = 2.0 * g_normal_state / kModulus - 1.0;
        s = u * u + w * w;
    } while (s >= 1.0 || s == 0.0); // a pair at the centre would take the log of 0
    return mean + deviation * u * std::sqrt(-2.0 * std::log(s) / s);
}

bool fill_random_values(Sense_Setup_Handle setup, SInt16 entry, SInt16 kind, double first, double second,
                        SInt16 seed)
{
    double *v = values_of(setup, entry);
    if (!v)
        return false;
    SInt16 runs = runs_of(setup);
    if (kind == kVariationUniform) {
        // This step's result is not used as a value: seed 1 makes the first fraction 282475249 /
        // kModulus, about 0.13, so a range of 10 to 20 starts near 11.3.
        g_uniform_state = lehmer(seed_state(seed));
        for (SInt16 i = 0; i < runs; ++i) {
            g_uniform_state = lehmer(g_uniform_state);
            v[i] = first + (g_uniform_state / kModulus) * (second - first);
        }
        return true;
    }
    if (kind == kVariationNormal) {
        for (SInt16 i = 0; i < runs; ++i)
            v[i] = normal_random(first, second, seed, i);
        return true;
    }
    return false;
}

bool refill_sense_entry(Sense_Setup_Handle setup, SInt16 entry)
{
    select_struct *e = sense_entry(setup, entry);
    if (!e)
        return false;
    select_struct copy = *e;
    switch (copy.variation) {
    case kVariationIncremental:
        return fill_incremental_values(setup, entry, copy.first, copy.second);
    case kVariationNormal:
    case kVariationUniform:
        return fill_random_values(setup, entry, copy.variation, copy.first, copy.second, copy.seed);
    default:
        // Typed and pasted rows have no formula to repeat, so they stay as they are and count as
        // success.
        return true;
    }
}

bool clear_sense_values(Sense_Setup_Handle setup, SInt16 entry)
{
    double *v = values_of(setup, entry);
    if (!v)
        return false;
    for (SInt16 i = 0; i < runs_of(setup); ++i)
        v[i] = kUnset;
    select_struct *e = sense_entry(setup, entry);
    e->variation = kVariationNone;
    e->first = 0;
    e->second = 0;
    e->seed = 0;
    return true;
}

bool set_typed_sense_value(Sense_Setup_Handle setup, SInt16 entry, SInt16 run, double value)
{
    if (!setup || run < 0 || run >= runs_of(setup))
        return false;
    double *v = values_of(setup, entry);
    if (!v)
        return false;
    v[run] = value;
    // One typed value marks the whole row as typed; the other runs keep their numbers, and
    // refill_sense_entry no longer replaces them.
    sense_entry(setup, entry)->variation = kVariationTyped;
    return true;
}

bool set_pasted_sense_values(Sense_Setup_Handle setup, SInt16 entry, const double *values, SInt32 count)
{
    double *v = values_of(setup, entry);
    if (!v)
        return false;
    // Runs past the pasted count become unset and surplus values are ignored: 2 values for 3 runs
    // leave the third unset.
    for (SInt16 i = 0; i < runs_of(setup); ++i)
        v[i] = i < count && values ? values[i] : kUnset;
    sense_entry(setup, entry)->variation = kVariationPasted;
    return true;
}

SInt16 first_incomplete_sense_entry(Sense_Setup_Handle setup)
{
    for (SInt16 i = 0; i < sense_select_count(setup); ++i) {
        select_struct *e = sense_entry(setup, i);
        // The size is tested before the loop below reads the block, so a short row is reported and
        // not read past its end.
        if (e->variation == kVariationNone || !e->values ||
            GetHandleSize(e->values) < Size(runs_of(setup)) * Size(sizeof(double)))
            return i;
        const double *v = reinterpret_cast<const double *>(*e->values);
        for (SInt16 r = 0; r < runs_of(setup); ++r)
            if (v[r] == kUnset || std::isnan(v[r]))
                return i;
    }
    return -1;
}

bool set_sense_run_count(Sense_Setup_Handle setup, SInt16 count)
{
    if (!setup || !sense_run_count_valid(count))
        return false;
    // Taken before run_count changes: resizing needs the old count, while refilling reads the new
    // one from the set-up.
    SInt16 old_runs = runs_of(setup);
    if (count == old_runs)
        return true;
    (*setup)->run_count = count;
    // A failure is remembered but the loop goes on; the calls stand before && so that they still
    // run when ok is already false.
    bool ok = true;
    SInt16 entries = sense_select_count(setup);
    for (SInt16 i = 0; i < entries; ++i) {
        select_struct *e = sense_entry(setup, i);
        SInt16 variation = e->variation;
        bool repeats = variation == kVariationTyped || variation == kVariationPasted;
        if (count > old_runs && variation == kVariationPasted && !e->values) {
            // A pasted entry without values gets them, unset, before the runs are added.
            ok = sense_entry_values(setup, i) && ok;
            continue;
        }
        // Typed and pasted rows grow by repeating their last run, so 1, 2, 5 becomes 1, 2, 5, 5,
        // 5. It is read before the resize, which may cut it off.
        double last = kUnset;
        if (repeats && e->values && old_runs > 0 &&
            GetHandleSize(e->values) >= Size(old_runs) * Size(sizeof(double)))
            last = reinterpret_cast<double *>(*e->values)[old_runs - 1];
        if (!resize_values(sense_entry(setup, i), old_runs, count, repeats ? last : kUnset)) {
            ok = false;
            continue;
        }
        // An incremental row changes with any new count, since its step depends on it; random rows
        // are drawn again only when runs are added, and keep their leading values when shortened.
        if (variation == kVariationIncremental || (count > old_runs && (variation == kVariationNormal ||
                                                                         variation == kVariationUniform)))
            ok = refill_sense_entry(setup, i) && ok;
    }
    return ok;
}

void format_sense_value(double value, char *out, std::size_t size)
{
    format_double_exact(value, 1, out, size);
}
