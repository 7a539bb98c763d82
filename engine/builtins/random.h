// The random numbers of the built-in functions: the minimal-standard generator (seed := 16807 x
// seed mod 2147483647) over either a call's own seed or the shared seed of the built-in table,
// which is seeded from the tick count at start-up and never restarted between runs.
#pragma once

constexpr double kRandomModulus = 2147483647.0; // 2^31 - 1

// A seed argument as a call's own first seed: |seed| truncated towards zero, 1 when that is 0.
double own_seed_from_argument(double seed);

// Advances `*own` when `own_seeded`, else advances the shared seed and copies it into `*own`;
// answers the new seed.
double advance_call_seed(double *own, bool own_seeded);

// A seed as a number in (0, 1]; unit_open_below_one maps 1 to the largest double below 1.
inline double seed_unit(double seed) { return seed / kRandomModulus; }
double unit_open_below_one(double seed);
