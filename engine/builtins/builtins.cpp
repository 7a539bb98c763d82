/*
 * Ties each built-in number to its routine purely by position in one constant array, so moving an
 * element changes which function a number computes. The array feeds two paths: installation hands
 * every element to set_builtin_routine, while the lookup by number reads the array directly and
 * works whether or not installation has run. Too many initialisers would not compile, but too few
 * would, leaving null routines at the end.
 */
#include "engine/builtins/builtins.h"

#include <array>

namespace {

// Routines in entry order; entry 67 shares the mean routine of entry 3.
constexpr std::array<Builtin_Routine, kBuiltinCount> kRoutines = {
    builtin_sum, builtin_max, builtin_min, builtin_mean,                            // 0
    builtin_abs, builtin_arctan, builtin_cos, builtin_exp,                          // 4
    builtin_floor, builtin_log10, builtin_ln, builtin_pi,                           // 8
    builtin_round, builtin_sin, builtin_sqrt, builtin_tan,                          // 12
    builtin_step, builtin_pulse, builtin_ramp, builtin_derivative,                  // 16
    builtin_start_time, builtin_stop_time, builtin_dt, builtin_time,                // 20
    builtin_delay, builtin_percent, builtin_greater, builtin_sound,                 // 24
    builtin_uniform, builtin_normal, builtin_smooth, builtin_smooth3,               // 28
    builtin_smooth_n, builtin_initial_value, builtin_forecast, builtin_trend,       // 32
    builtin_discounted_sum, builtin_present_value, builtin_future_value, builtin_payment, // 36
    builtin_batch_count, builtin_batch_amount, builtin_sine_wave, builtin_cosine_wave,   // 40
    builtin_remainder, builtin_oven_state, builtin_exponential, builtin_poisson,    // 44
    builtin_chance, builtin_stock_flow_ratio, builtin_smoothed_percent, builtin_transit_time, // 48
    builtin_capacity, builtin_pause, builtin_cook_time, builtin_counter,            // 52
    builtin_batch_age, builtin_mean_batch_rate, builtin_mean_batch_age, builtin_batch_age_deviation, // 56
    builtin_least_batch_age, builtin_greatest_batch_age, builtin_batch_rate, builtin_growth_per_dt,  // 60
    builtin_discount_fraction, builtin_run_count, builtin_array_sum, builtin_mean,  // 64
    builtin_array_stddev, builtin_previous_run_value,                               // 68
};

} // namespace

void install_builtin_routines()
{
    // The loop index serves as both built-in number and array position, which keeps the table and
    // the lookup in agreement.
    for (short n = 0; n < kBuiltinCount; ++n)
        set_builtin_routine(n, kRoutines[std::size_t(n)]);
}

Builtin_Routine builtin_routine(short n)
{
    // The check must precede the cast: a negative n turned into size_t becomes a huge index, which
    // operator[] does not catch.
    if (n < 0 || n >= kBuiltinCount)
        return nullptr;
    return kRoutines[std::size_t(n)];
}
