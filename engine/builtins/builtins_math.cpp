// Built-in functions without memory: argument lists, elementary mathematics, the time functions,
// waves, annuities, percentages, the run counter, the sound signal and the pause request.
#include "engine/builtins/builtins.h"

#include "engine/builtins/builtin_context.h"
#include "engine/builtins/builtin_services.h"
#include "store/model/numbers.h"

#include <cmath>

namespace {

// The one argument of the elementary functions; they answer 0 when called without one.
inline bool one_arg(short count, const double *args, double *x)
{
    // On false, x is left unwritten, so callers must test the result before reading it.
    if (count < 1)
        return false;
    *x = builtin_arg(args, count, 0);
    return true;
}

// The order of addition affects rounding: the written arguments 1e16, -1e16, 1 give 0 here,
// because the 1 is lost against -1e16 first, whereas adding first to last would give 1. A count of
// zero or less gives 0.
double sum_of(short count, const double *args)
{
    double sum = 0;
    for (short i = 0; i < count; ++i) // args[0] is the last argument: last to first
        sum += args[i];
    return sum;
}

} // namespace

// --- Argument lists ---

double builtin_sum(short count, double *args, UInt32 *)
{
    return sum_of(count, args);
}

double builtin_array_sum(short count, double *args, UInt32 *)
{
    return count <= 0 ? 0 : sum_of(count, args);
}

double builtin_max(short count, double *args, UInt32 *)
{
    if (count < 1)
        return 0;
    // The search starts from the last written argument. Comparisons with NaN are false, so a NaN
    // there stays as the result, while a NaN in another position is passed over.
    double held = args[0];
    for (short i = 1; i < count; ++i)
        if (held < args[i])
            held = args[i];
    return held;
}

double builtin_min(short count, double *args, UInt32 *)
{
    if (count < 1)
        return 0;
    // Treats NaN as the maximum does: kept when it is the last written argument, otherwise
    // skipped.
    double held = args[0];
    for (short i = 1; i < count; ++i)
        if (held > args[i])
            held = args[i];
    return held;
}

double builtin_mean(short count, double *args, UInt32 *)
{
    if (count < 1)
        return 0;
    return sum_of(count, args) / count;
}

// Population deviation: the squares are divided by count, not count - 1. For 2, 4, 4, 4, 5, 5, 7,
// 9 the mean is 5, the squares add up to 32, and the root of 32 / 8 is 2. A single finite value
// gives 0.
double builtin_array_stddev(short count, double *args, UInt32 *)
{
    if (count <= 0)
        return 0;
    double m = sum_of(count, args) / count;
    double squares = 0;
    for (short i = 0; i < count; ++i)
        squares += (args[i] - m) * (args[i] - m);
    return std::sqrt(squares / count);
}

// --- Elementary functions ---

#define QUOREL_ELEMENTARY(name, expr)                           \
    double name(short count, double *args, UInt32 *)            \
    {                                                           \
        double x;                                               \
        return one_arg(count, args, &x) ? (expr) : 0.0;         \
    }

// The expression is evaluated only after one_arg has filled x. Only a missing argument gives 0;
// results outside a function's domain pass through unchanged, such as NaN for the square root of
// -1.
QUOREL_ELEMENTARY(builtin_abs, std::fabs(x))
QUOREL_ELEMENTARY(builtin_arctan, std::atan(x))
QUOREL_ELEMENTARY(builtin_cos, std::cos(x))
QUOREL_ELEMENTARY(builtin_exp, std::exp(x))
QUOREL_ELEMENTARY(builtin_floor, std::floor(x))
QUOREL_ELEMENTARY(builtin_log10, std::log10(x))
QUOREL_ELEMENTARY(builtin_ln, std::log(x))
QUOREL_ELEMENTARY(builtin_sin, std::sin(x))
QUOREL_ELEMENTARY(builtin_sqrt, std::sqrt(x))
QUOREL_ELEMENTARY(builtin_tan, std::tan(x))
QUOREL_ELEMENTARY(builtin_percent, x * 100)
#undef QUOREL_ELEMENTARY

double builtin_pi(short, double *, UInt32 *)
{
    return kPi;
}

// Nearest integer, halves away from zero.
double builtin_round(short count, double *args, UInt32 *)
{
    double x;
    if (!one_arg(count, args, &x))
        return 0;
    double c = std::ceil(x);
    // The two signs need different comparisons to send halves outwards. For 2.5, c is 3 and the
    // gap 0.5 is not above 0.5, so 3 stays; for -2.5, c is -2 and the gap 0.5 qualifies, giving
    // -3.
    if (x > 0)
        return c - x > 0.5 ? c - 1 : c;
    return c - x >= 0.5 ? c - 1 : c;
}

// --- Time ---

double builtin_start_time(short, double *, UInt32 *) { return run_start_time(); }
double builtin_stop_time(short, double *, UInt32 *) { return run_stop_time(); }
double builtin_dt(short, double *, UInt32 *) { return run_dt(); }
double builtin_time(short, double *, UInt32 *) { return g_run_clock.sim_time; }

// Needs at least the slope; the start defaults to the start of the run. With slope 2 and start 5,
// time 8 gives 6, and times up to 5 give 0.
double builtin_ramp(short count, double *args, UInt32 *)
{
    double slope = builtin_arg(args, count, 0);
    double start = count >= 2 ? builtin_arg(args, count, 1) : run_start_time();
    double time = g_run_clock.sim_time;
    return time > start ? slope * (time - start) : 0;
}

double builtin_sine_wave(short count, double *args, UInt32 *)
{
    double amplitude = builtin_arg(args, count, 0);
    double period = builtin_arg(args, count, 1);
    // The phase counts from the start of the run, so the wave begins at 0 there; with period 12 it
    // reaches the amplitude 3 time units later. Taking the absolute value keeps a negative period
    // from flipping the wave.
    return amplitude * std::sin(2 * kPi * (g_run_clock.sim_time - run_start_time()) / std::fabs(period));
}

double builtin_cosine_wave(short count, double *args, UInt32 *)
{
    double amplitude = builtin_arg(args, count, 0);
    double period = builtin_arg(args, count, 1);
    // Starts at full amplitude when the run starts. Cosine is even, so the sign of the period
    // would not matter here anyway.
    return amplitude * std::cos(2 * kPi * (g_run_clock.sim_time - run_start_time()) / std::fabs(period));
}

// --- Comparison and scaling ---

double builtin_greater(short count, double *args, UInt32 *)
{
    return builtin_arg(args, count, 0) > builtin_arg(args, count, 1) ? 1 : 0;
}

// Unlike the "%" operator, a zero divisor gives plus infinity.
double builtin_remainder(short count, double *args, UInt32 *)
{
    double a = builtin_arg(args, count, 0);
    double b = builtin_arg(args, count, 1);
    if (b == 0)
        return plus_infinity();
    // The result takes the sign of the dividend: -7 and 3 give -1.
    return std::fmod(a, b);
}

double builtin_growth_per_dt(short count, double *args, UInt32 *)
{
    double x = builtin_arg(args, count, 0);
    double dt = run_dt();
    // Turns a percentage growth per time unit into the rate that compounds to it over steps of DT.
    // For 21 and DT 0.5, the root of 1.21 is 1.1, so the rate is 0.1 / 0.5 = 0.2; two steps
    // growing by 0.2 * 0.5 multiply to 1.21 again.
    return (std::pow(1 + x * 0.01, dt) - 1) / dt;
}

double builtin_discount_fraction(short count, double *args, UInt32 *)
{
    // The argument is a percentage: 25 gives 1 - 1 / 1.25 = 0.2.
    return 1 - 1 / (1 + builtin_arg(args, count, 0) * 0.01);
}

// --- Annuities, payments at the end of each period ---

double builtin_present_value(short count, double *args, UInt32 *)
{
    double r = builtin_arg(args, count, 0), n = builtin_arg(args, count, 1);
    double payment = builtin_arg(args, count, 2), future = builtin_arg(args, count, 3);
    double b = std::pow(1 + r, n);
    // The three annuity routines solve one balance, present * b + payment / r * (b - 1) + future =
    // 0, for different unknowns, so money received and money paid carry opposite signs. The rate
    // is a fraction per period, not a percentage.
    return (-(payment / r * (b - 1)) - future) / b;
}

double builtin_future_value(short count, double *args, UInt32 *)
{
    double r = builtin_arg(args, count, 0), n = builtin_arg(args, count, 1);
    double payment = builtin_arg(args, count, 2), present = builtin_arg(args, count, 3);
    double b = std::pow(1 + r, n);
    // With r 0.1, n 2, payment -100 and present -100, b is 1.21 and the result is 121 + 210 = 331.
    return -(b * present) - payment / r * (b - 1);
}

double builtin_payment(short count, double *args, UInt32 *)
{
    double r = builtin_arg(args, count, 0), n = builtin_arg(args, count, 1);
    double present = builtin_arg(args, count, 2), future = builtin_arg(args, count, 3);
    double b = std::pow(1 + r, n);
    // With r 0.1, n 2, present 210 and future 0, the payment is 0.1 * -254.1 / 0.21 = -121.
    return r * (-(b * present) - future) / (b - 1);
}

// --- Run counter, sound, pause ---

double builtin_run_count(short, double *, UInt32 *)
{
    return double(run_completed_runs());
}

// Sounds once per step while the condition is positive: in the initial-value computation and at
// recording substeps, never in the final pass.
double builtin_sound(short count, double *args, UInt32 *)
{
    const Run_Clock &clock = g_run_clock;
    if (clock.run_phase == kPhaseFinalPass)
        return 0;
    // The initial-value computation is let through whatever its substep; elsewhere this filter
    // prevents repeats within a step.
    if (clock.run_phase != kPhaseInitialising && !is_recording_substep(clock.substep))
        return 0;
    // Written as a negated comparison so that a NaN condition stays silent too.
    if (count < 1 || !(builtin_arg(args, count, 0) > 0))
        return 0;
    const Builtin_Services &services = builtin_services();
    if (count >= 2) {
        // Truncation comes before the range test, and the test before the cast, so NaN and numbers
        // that do not fit a short never reach the conversion. A call with a sound number never
        // falls back to the beep.
        double number = std::trunc(builtin_arg(args, count, 1));
        if (services.play_sound && number >= -32768 && number <= 32767)
            services.play_sound(short(number));
    } else if (services.beep) {
        services.beep();
    }
    // The 1 reports that the condition held, even if no service was set to make the sound.
    return 1;
}

double builtin_pause(short, double *, UInt32 *)
{
    // Earlier substeps answer 0 and leave pause_pending untouched, so a request is raised only at
    // the end of a step.
    if (g_run_clock.run_phase == kPhaseStepping && is_final_substep()) {
        g_run_clock.pause_pending = 2;
        return 1;
    }
    return 0;
}
