// Built-in functions with memory: step, pulse, derivative, delay, the smoothing family with trend,
// forecast and the discounted sum, the counter, the five random functions and the two smoothed
// ratios. Each call keeps its memory in its own record of the run's table of call states, made at
// its first evaluation and freed in the final pass. Functions that remember input history update
// it only at recording substeps; random functions draw only at drawing substeps; internal stocks
// integrate with the model's own method, one stage per substep. A resumed run (phase 3) only
// reads the memory.
#include "engine/builtins/builtins.h"

#include "engine/builtins/builtin_context.h"
#include "engine/builtins/call_state.h"
#include "engine/builtins/random.h"
#include "engine/builtins/smoothing.h"
#include "store/model/entity.h"
#include "store/model/numbers.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr long kMaxOrder = 32767;     // order of derivatives and n-th order smoothing at most
constexpr long kMaxDelaySlots = 32767;

// In the final pass a stateful routine frees its state and answers 0.
inline bool final_pass(UInt32 *slot)
{
    if (g_run_clock.run_phase != kPhaseFinalPass)
        return false;
    dispose_call_state(slot);
    return true;
}

inline bool recording_now()
{
    return g_run_clock.run_phase != kPhaseResumed && is_recording_substep(g_run_clock.substep);
}

inline bool drawing_now()
{
    return g_run_clock.run_phase != kPhaseResumed && is_drawing_substep(g_run_clock.substep);
}

inline bool integrating_now()
{
    return g_run_clock.run_phase == kPhaseStepping;
}

// Order arguments: truncated, 0 when negative or not a number, capped.
long order_of(double order)
{
    double n = std::trunc(order);
    if (!(n > 0))
        return 0;
    return n > double(kMaxOrder) ? kMaxOrder : long(n);
}

// --- First-order stage: an internal stock integrated by substep ---

// Stage record: created mark, rate, value at the start of the step, current value, k1..k4.
// The run clock as the smoothing stages read it.
inline Stage_Clock stage_clock()
{
    return Stage_Clock{integrating_now(), int(g_run_clock.substep), run_dt()};
}

inline void integrate_stage(double *st)
{
    integrate_stage(st, stage_clock());
}

inline double smooth_stage(double *st, double input, double averaging, bool has_initial, double initial)
{
    return smooth_stage(st, input, averaging, has_initial, initial, stage_clock());
}

// The input through `n` stages in a row (their records one after the other from `stages`), each
// smoothing over an equal share of the averaging time.
double smooth_stages(double *stages, long n, double input, double averaging, bool has_initial, double initial)
{
    const double stage_time = averaging / double(n);
    double v = input;
    for (long i = 0; i < n; ++i)
        v = smooth_stage(stages + i * kStageSize, v, stage_time, has_initial, initial);
    return v;
}

// The state of a call, made with `size` doubles when it has none; null when memory fails.
inline double *state_of(UInt32 *slot, long size, bool *fresh)
{
    double *st = call_state(slot);
    *fresh = st == nullptr;
    if (!st)
        st = create_call_state(slot, size);
    return st;
}

// --- Random draws ---

// Uniform state: the seed. A seed argument seeds the call's own generator at creation.
double uniform_core(UInt32 *slot, double minimum, double maximum, bool seeded, double seed, bool *ok)
{
    bool fresh;
    double *st = state_of(slot, 1, &fresh);
    *ok = st != nullptr;
    if (!st)
        return 0;
    if (fresh && seeded)
        st[0] = own_seed_from_argument(seed);
    if (drawing_now())
        advance_call_seed(&st[0], seeded);
    return minimum + (maximum - minimum) * st[0] / kRandomModulus;
}

// Normal, exponential and Poisson state: the seed, then the last result.
double *random_state(UInt32 *slot, bool seeded, double seed)
{
    bool fresh;
    double *st = state_of(slot, 2, &fresh);
    if (st && fresh && seeded)
        st[0] = own_seed_from_argument(seed);
    return st;
}

// --- Smoothed ratios ---

// Memory of a smoothed ratio: set in the initial-value computation, then moved towards the
// value once per step, at the recording substep.
double smoothed_memory(UInt32 *slot, double value, double averaging)
{
    double dt = run_dt();
    if (averaging < dt)
        averaging = dt;
    bool fresh;
    double *st = state_of(slot, 1, &fresh);
    if (!st)
        return 0;
    if (g_run_clock.run_phase == kPhaseInitialising || fresh)
        st[0] = value;
    else if (g_run_clock.run_phase == kPhaseStepping && is_recording_substep(g_run_clock.substep))
        st[0] = st[0] + (value - st[0]) / averaging * dt;
    return st[0];
}

} // namespace

// --- Step, pulse, counter ---

double builtin_step(short count, double *args, UInt32 *slot)
{
    if (final_pass(slot))
        return 0;
    bool fresh;
    double *st = state_of(slot, 1, &fresh);
    if (!st)
        return 0;
    if (recording_now()) {
        double height = builtin_arg(args, count, 0);
        double time = builtin_arg(args, count, 1);
        st[0] = g_run_clock.sim_time >= time ? height : 0;
    }
    return st[0];
}

double builtin_pulse(short count, double *args, UInt32 *slot)
{
    if (final_pass(slot))
        return 0;
    bool fresh;
    double *st = state_of(slot, 1, &fresh);
    if (!st)
        return 0;
    if (!recording_now())
        return st[0];
    double dt = run_dt();
    double volume = builtin_arg(args, count, 0);
    double first = count >= 2 ? builtin_arg(args, count, 1) : run_start_time();
    double interval = count >= 3 ? builtin_arg(args, count, 2) : dt;
    if (interval == 0)
        interval = 1e99; // a single pulse
    double time = g_run_clock.sim_time;
    double k = std::trunc((time + dt / 2 - first) / interval);
    double value = 0;
    if (k >= -1) {
        double d = k >= 0 ? time - (first + k * interval) : time - first;
        // Half-open, so that a pulse half a DT from two points falls in the later step only.
        if (d > -dt / 2 && d <= dt / 2)
            value = volume / dt;
    }
    st[0] = value;
    return value;
}

double builtin_counter(short count, double *args, UInt32 *slot)
{
    if (final_pass(slot))
        return 0;
    double start = builtin_arg(args, count, 0);
    double limit = builtin_arg(args, count, 1);
    bool fresh;
    double *st = state_of(slot, 1, &fresh);
    if (!st)
        return 0;
    if (fresh) {
        st[0] = start;
        return start;
    }
    if (recording_now()) {
        st[0] += run_dt();
        if (limit <= st[0])
            st[0] = start;
    }
    return st[0];
}

// --- Derivative ---

// State: the order n, then level i (1..n): the value entering level i at the last recording
// substep; the levels fill in one per step.
double builtin_derivative(short count, double *args, UInt32 *slot)
{
    if (final_pass(slot))
        return 0;
    double input = builtin_arg(args, count, 0);
    double *st = call_state(slot);
    if (!st) {
        long n = order_of(builtin_arg(args, count, 1));
        st = create_call_state(slot, n + 1);
        if (!st)
            return 0;
        st[0] = double(n);
        if (n == 0)
            return input;
        st[1] = input;
        for (long i = 2; i <= n; ++i)
            st[i] = undefined_value();
        return 0;
    }
    long n = long(st[0]);
    bool recording = recording_now();
    double dt = run_dt();
    double scale = (g_run_clock.substep == 3 || g_run_clock.substep == 4) ? 2 : 1; // half steps
    double v = input;
    long first_gap = n + 1;
    for (long i = 1; i <= n; ++i) {
        double kept = v;
        if (is_undefined(st[i]) && i < first_gap) {
            st[i] = 0;
            first_gap = i;
        }
        v = (v - st[i]) / dt * scale;
        if (recording)
            st[i] = kept;
    }
    if (first_gap > n)
        return v;
    if (first_gap < n)
        st[first_gap + 1] = undefined_value();
    return 0;
}

// --- Delay ---

// State: slot count n, position, then the ring of n inputs.
double builtin_delay(short count, double *args, UInt32 *slot)
{
    if (final_pass(slot))
        return 0;
    double input = builtin_arg(args, count, 0);
    double *st = call_state(slot);
    if (!st) {
        double q = std::fabs(builtin_arg(args, count, 1) / run_dt());
        long n = q < double(kMaxDelaySlots) ? long(std::floor(q + 0.5)) + 1 : kMaxDelaySlots;
        st = create_call_state(slot, n + 2);
        if (!st)
            return 0;
        double initial = count >= 3 ? builtin_arg(args, count, 2) : input;
        st[0] = double(n);
        st[1] = 0;
        for (long i = 0; i < n; ++i)
            st[2 + i] = initial;
    }
    long n = long(st[0]);
    long position = long(st[1]);
    if (recording_now()) {
        st[2 + position] = input;
        position = (position + 1) % n;
        st[1] = double(position);
    }
    return st[2 + position];
}

// --- Smoothing family ---

double builtin_smooth(short count, double *args, UInt32 *slot)
{
    if (final_pass(slot))
        return 0;
    bool fresh;
    double *st = state_of(slot, kStageSize, &fresh);
    if (!st)
        return 0;
    bool has_initial = count >= 3;
    return smooth_stage(st, builtin_arg(args, count, 0), builtin_arg(args, count, 1), has_initial,
                        has_initial ? builtin_arg(args, count, 2) : 0);
}

double builtin_smooth3(short count, double *args, UInt32 *slot)
{
    if (final_pass(slot))
        return 0;
    bool fresh;
    double *st = state_of(slot, 3 * kStageSize, &fresh);
    if (!st)
        return 0;
    bool has_initial = count >= 3;
    return smooth_stages(st, 3, builtin_arg(args, count, 0), builtin_arg(args, count, 1), has_initial,
                         has_initial ? builtin_arg(args, count, 2) : 0);
}

// State: the order n, then n stages.
double builtin_smooth_n(short count, double *args, UInt32 *slot)
{
    if (final_pass(slot))
        return 0;
    double input = builtin_arg(args, count, 0);
    double *st = call_state(slot);
    if (!st) {
        long n = order_of(builtin_arg(args, count, 2));
        st = create_call_state(slot, 1 + n * kStageSize);
        if (!st)
            return 0;
        st[0] = double(n);
    }
    long n = long(st[0]);
    if (n == 0)
        return input;
    bool has_initial = count >= 4;
    return smooth_stages(st + 1, n, input, builtin_arg(args, count, 1), has_initial,
                         has_initial ? builtin_arg(args, count, 3) : 0);
}

namespace {

// Fractional growth rate of the input over its smoothing; a given initial trend sets where the
// smoothing starts.
double trend_of(UInt32 *slot, double input, double averaging, bool has_initial, double initial_trend)
{
    bool fresh;
    double *st = state_of(slot, kStageSize, &fresh);
    if (!st)
        return 0;
    double initial = has_initial ? input / (averaging * initial_trend + 1) : 0;
    double s = smooth_stage(st, input, averaging, has_initial, initial);
    if (s == 0)
        return 0;
    return (input - s) / (s * averaging);
}

} // namespace

double builtin_trend(short count, double *args, UInt32 *slot)
{
    if (final_pass(slot))
        return 0;
    bool has_initial = count >= 3;
    return trend_of(slot, builtin_arg(args, count, 0), builtin_arg(args, count, 1), has_initial,
                    has_initial ? builtin_arg(args, count, 2) : 0);
}

double builtin_forecast(short count, double *args, UInt32 *slot)
{
    if (final_pass(slot))
        return 0;
    double input = builtin_arg(args, count, 0);
    double horizon = builtin_arg(args, count, 2);
    bool has_initial = count >= 4;
    double trend = trend_of(slot, input, builtin_arg(args, count, 1), has_initial,
                            has_initial ? builtin_arg(args, count, 3) : 0);
    return input * (trend * horizon + 1);
}

// An internal stock fed by the stream discounted to the start of the run.
double builtin_discounted_sum(short count, double *args, UInt32 *slot)
{
    if (final_pass(slot))
        return 0;
    bool fresh;
    double *st = state_of(slot, kStageSize, &fresh);
    if (!st)
        return 0;
    double stream = builtin_arg(args, count, 0);
    double rate = builtin_arg(args, count, 1);
    if (st[kStageMade] == 0) {
        st[kStageMade] = 1;
        st[kStageValue] = count >= 3 ? builtin_arg(args, count, 2) : stream;
    } else if (integrating_now()) {
        integrate_stage(st);
    }
    st[kStageRate] = stream / std::pow(1 + rate, g_run_clock.sim_time - run_start_time());
    return st[kStageValue];
}

// --- Random functions ---

double builtin_uniform(short count, double *args, UInt32 *slot)
{
    if (final_pass(slot))
        return 0;
    bool ok;
    bool seeded = count >= 3;
    return uniform_core(slot, builtin_arg(args, count, 0), builtin_arg(args, count, 1), seeded,
                        seeded ? builtin_arg(args, count, 2) : 0, &ok);
}

// Polar method; the first deviate of each pair is used.
double builtin_normal(short count, double *args, UInt32 *slot)
{
    if (final_pass(slot))
        return 0;
    bool seeded = count >= 3;
    double *st = random_state(slot, seeded, seeded ? builtin_arg(args, count, 2) : 0);
    if (!st)
        return 0;
    if (drawing_now()) {
        double x1, s;
        do {
            double u1 = seed_unit(advance_call_seed(&st[0], seeded));
            double u2 = seed_unit(advance_call_seed(&st[0], seeded));
            x1 = 2 * u1 - 1;
            double x2 = 2 * u2 - 1;
            s = x1 * x1 + x2 * x2;
        } while (!(s < 1));
        st[1] = x1 * std::sqrt(-2 * std::log(s) / s);
    }
    return builtin_arg(args, count, 1) * st[1] + builtin_arg(args, count, 0);
}

double builtin_exponential(short count, double *args, UInt32 *slot)
{
    if (final_pass(slot))
        return 0;
    bool seeded = count >= 2;
    double *st = random_state(slot, seeded, seeded ? builtin_arg(args, count, 1) : 0);
    if (!st)
        return 0;
    if (drawing_now()) {
        double u = unit_open_below_one(advance_call_seed(&st[0], seeded));
        st[1] = -std::log(u) * builtin_arg(args, count, 0);
    }
    return st[1];
}

// Means above this are drawn from the normal approximation instead of by counting events.
constexpr double kPoissonCountLimit = 100000;

// Number of events in one DT of a Poisson process: waiting times are added until they pass one DT.
double builtin_poisson(short count, double *args, UInt32 *slot)
{
    if (final_pass(slot))
        return 0;
    bool seeded = count >= 2;
    double *st = random_state(slot, seeded, seeded ? builtin_arg(args, count, 1) : 0);
    if (!st)
        return 0;
    if (!drawing_now())
        return st[1];
    double rate = builtin_arg(args, count, 0);
    if (!(rate > 0))
        return 0;
    if (std::isinf(rate))
        return rate;
    double dt_rate = run_dt() * rate;
    if (dt_rate > kPoissonCountLimit) {
        // Counting that many waiting times would hold the program for minutes or forever; at such
        // means the normal distribution with the same mean and variance is indistinguishable.
        double u1 = unit_open_below_one(advance_call_seed(&st[0], seeded));
        double u2 = unit_open_below_one(advance_call_seed(&st[0], seeded));
        double z = std::sqrt(-2 * std::log(u1)) * std::cos(2 * 3.14159265358979323846 * u2);
        st[1] = std::max(0.0, std::round(dt_rate + z * std::sqrt(dt_rate)));
        return st[1];
    }
    double events = 0, t = 0;
    do {
        double u = unit_open_below_one(advance_call_seed(&st[0], seeded));
        t -= std::log(u) / dt_rate;
        events += 1;
    } while (t < 1);
    st[1] = events - 1;
    return st[1];
}

double builtin_chance(short count, double *args, UInt32 *slot)
{
    if (final_pass(slot))
        return 0;
    double percentage = builtin_arg(args, count, 0);
    bool seeded = count >= 2;
    bool ok;
    double r = uniform_core(slot, 0, 100, seeded, seeded ? builtin_arg(args, count, 1) : 0, &ok);
    if (!ok)
        r = 101;
    return (percentage > 0 && percentage <= 100 && r <= percentage * run_dt()) ? 1 : 0;
}

// --- Smoothed ratios ---

double builtin_stock_flow_ratio(short count, double *args, UInt32 *slot)
{
    if (final_pass(slot))
        return 0;
    double averaging = builtin_arg(args, count, 0);
    double stocks = 0, flows = 0;
    for (short i = 1; i < count; ++i) {
        double index = std::trunc(builtin_arg(args, count, i));
        if (!(index >= 0 && index <= 32767))
            continue;
        Entity_Handle e = entity_at(SInt16(index));
        if (!e)
            continue;
        UInt8 kind = (*e)->kind;
        if (kind == 's')
            stocks += (*e)->value;
        else if (kind == 'f' || kind == 'b')
            flows += (*e)->value;
    }
    if (flows == 0)
        flows = 1e-10;
    return smoothed_memory(slot, stocks / flows, averaging);
}

double builtin_smoothed_percent(short count, double *args, UInt32 *slot)
{
    if (final_pass(slot))
        return 0;
    double part = builtin_arg(args, count, 0);
    double whole = builtin_arg(args, count, 1);
    return smoothed_memory(slot, 100 * part / whole, builtin_arg(args, count, 2));
}
