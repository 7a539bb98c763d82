/*
 * Turns seed arguments into valid generator seeds, advances either a call's own seed or the shared
 * one, and scales a seed to a number below 1.
 */
#include "engine/builtins/random.h"

#include "engine/builtins/builtin_table.h"
#include "store/model/numbers.h"

#include <cmath>

double own_seed_from_argument(double seed)
{
    // -5.7 becomes 5 and 2147483650 becomes 3.
    double s = std::fabs(std::trunc(seed));
    if (!std::isfinite(s))
        return 1;
    if (s >= kRandomModulus)
        s = std::fmod(s, kRandomModulus); // a multiple of the modulus would stick at 0
    return s == 0 ? 1 : s;
}

double advance_call_seed(double *own, bool own_seeded)
{
    if (own_seeded) {
        next_random_seed(own);
        return *own;
    }
    double &shared = builtin_random_seed();
    // The negated range also catches NaN.
    if (!(shared >= 1 && shared < kRandomModulus))
        shared = 1;
    next_random_seed(&shared);
    *own = shared;
    return shared;
}

double unit_open_below_one(double seed)
{
    double u = seed / kRandomModulus;
    return u >= 1 ? std::nextafter(1.0, 0.0) : u;
}
