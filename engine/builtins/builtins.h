// The routines of the 70 built-in functions. install_builtin_routines puts each into its entry of
// the built-in table (before or after init_builtin_functions). A routine takes the argument count,
// the arguments on the evaluation stack (the last argument at args[0], the first at
// args[count - 1]) and the call's state slot (null for a function without state), and answers
// the value. Stateful routines keep their memory in the run's table of call states and free it
// when called in the final pass.
#pragma once

#include "engine/builtins/builtin_table.h"

void install_builtin_routines();

// The routine of entry n, null outside 0 .. 69; the evaluator keeps its own copy of these.
Builtin_Routine builtin_routine(short n);

// The argument written at position i (0 the first) of a call with `count` arguments.
inline double builtin_arg(const double *args, short count, short i) { return args[count - 1 - i]; }

// --- Without memory ---
double builtin_sum(short count, double *args, UInt32 *slot);
double builtin_max(short count, double *args, UInt32 *slot);
double builtin_min(short count, double *args, UInt32 *slot);
double builtin_mean(short count, double *args, UInt32 *slot);
double builtin_abs(short count, double *args, UInt32 *slot);
double builtin_arctan(short count, double *args, UInt32 *slot);
double builtin_cos(short count, double *args, UInt32 *slot);
double builtin_exp(short count, double *args, UInt32 *slot);
double builtin_floor(short count, double *args, UInt32 *slot);
double builtin_log10(short count, double *args, UInt32 *slot);
double builtin_ln(short count, double *args, UInt32 *slot);
double builtin_pi(short count, double *args, UInt32 *slot);
double builtin_round(short count, double *args, UInt32 *slot);
double builtin_sin(short count, double *args, UInt32 *slot);
double builtin_sqrt(short count, double *args, UInt32 *slot);
double builtin_tan(short count, double *args, UInt32 *slot);
double builtin_ramp(short count, double *args, UInt32 *slot);
double builtin_start_time(short count, double *args, UInt32 *slot);
double builtin_stop_time(short count, double *args, UInt32 *slot);
double builtin_dt(short count, double *args, UInt32 *slot);
double builtin_time(short count, double *args, UInt32 *slot);
double builtin_percent(short count, double *args, UInt32 *slot);
double builtin_greater(short count, double *args, UInt32 *slot);
double builtin_sound(short count, double *args, UInt32 *slot);
double builtin_present_value(short count, double *args, UInt32 *slot);
double builtin_future_value(short count, double *args, UInt32 *slot);
double builtin_payment(short count, double *args, UInt32 *slot);
double builtin_sine_wave(short count, double *args, UInt32 *slot);
double builtin_cosine_wave(short count, double *args, UInt32 *slot);
double builtin_remainder(short count, double *args, UInt32 *slot);
double builtin_pause(short count, double *args, UInt32 *slot);
double builtin_growth_per_dt(short count, double *args, UInt32 *slot);
double builtin_discount_fraction(short count, double *args, UInt32 *slot);
double builtin_run_count(short count, double *args, UInt32 *slot);
double builtin_array_sum(short count, double *args, UInt32 *slot);
double builtin_array_stddev(short count, double *args, UInt32 *slot);

// --- With memory ---
double builtin_step(short count, double *args, UInt32 *slot);
double builtin_pulse(short count, double *args, UInt32 *slot);
double builtin_derivative(short count, double *args, UInt32 *slot);
double builtin_delay(short count, double *args, UInt32 *slot);
double builtin_uniform(short count, double *args, UInt32 *slot);
double builtin_normal(short count, double *args, UInt32 *slot);
double builtin_smooth(short count, double *args, UInt32 *slot);
double builtin_smooth3(short count, double *args, UInt32 *slot);
double builtin_smooth_n(short count, double *args, UInt32 *slot);
double builtin_forecast(short count, double *args, UInt32 *slot);
double builtin_trend(short count, double *args, UInt32 *slot);
double builtin_discounted_sum(short count, double *args, UInt32 *slot);
double builtin_exponential(short count, double *args, UInt32 *slot);
double builtin_poisson(short count, double *args, UInt32 *slot);
double builtin_chance(short count, double *args, UInt32 *slot);
double builtin_stock_flow_ratio(short count, double *args, UInt32 *slot);
double builtin_smoothed_percent(short count, double *args, UInt32 *slot);
double builtin_counter(short count, double *args, UInt32 *slot);

// --- Queries of other entities ---
double builtin_initial_value(short count, double *args, UInt32 *slot);
double builtin_batch_count(short count, double *args, UInt32 *slot);
double builtin_batch_amount(short count, double *args, UInt32 *slot);
double builtin_oven_state(short count, double *args, UInt32 *slot);
double builtin_transit_time(short count, double *args, UInt32 *slot);
double builtin_capacity(short count, double *args, UInt32 *slot);
double builtin_cook_time(short count, double *args, UInt32 *slot);
double builtin_batch_age(short count, double *args, UInt32 *slot);
double builtin_mean_batch_rate(short count, double *args, UInt32 *slot);
double builtin_mean_batch_age(short count, double *args, UInt32 *slot);
double builtin_batch_age_deviation(short count, double *args, UInt32 *slot);
double builtin_least_batch_age(short count, double *args, UInt32 *slot);
double builtin_greatest_batch_age(short count, double *args, UInt32 *slot);
double builtin_batch_rate(short count, double *args, UInt32 *slot);
double builtin_previous_run_value(short count, double *args, UInt32 *slot);
