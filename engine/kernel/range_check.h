// Whether a row of values lies inside a row of open ranges, as wide as the processor allows.
// The run checks the values of the variables with posters against the ranges their posters let
// pass at every step; this is that check, without a branch per value.
#pragma once

#include <cstddef>

// Whether low < value < high: never for NaN in any of the three.
inline bool value_inside(double value, double low, double high)
{
    return low < value && value < high;
}

// Whether value_inside holds for every i of [0, n).
bool all_inside(const double *value, const double *low, const double *high, size_t n);

// The same at a given width of values a step: 1, 2 or 4. A width the processor lacks is done
// at the widest it has below it. For tests, which hold every width to the one-at-a-time answer.
bool all_inside_at(int width, const double *value, const double *low, const double *high, size_t n);
// The first i of [0, n) for which value_inside fails; n when there is none.
size_t first_outside(const double *value, const double *low, const double *high, size_t n);
size_t first_outside_at(int width, const double *value, const double *low, const double *high, size_t n);

// The width all_inside uses on this processor.
int range_check_width();
