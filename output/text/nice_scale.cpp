/*
 * Widens a value range to round ends, counted in units of the largest power of ten within its
 * span.
 */
#include "output/text/nice_scale.h"

#include <cmath>

void scale_range_to_exponent(double minimum, double maximum, double *out_minimum, double *out_range)
{
    const double span = maximum - minimum;
    if (!std::isfinite(span)) {
        *out_minimum = std::isfinite(minimum) ? minimum : 0.0;
        *out_range = 0.0;
        return;
    }
    const double k = span == 0.0 ? 0.0 : std::floor(std::log10(std::fabs(span)));
    const double unit = std::pow(10.0, k);
    double range = std::ceil(span / unit) * unit;
    const double scaled = minimum / unit;
    double whole = std::floor(scaled);
    if (scaled - whole > 0.5)
        whole += 0.5;
    // For 8 to 47 the start becomes 5, and 5 + 40 stops at 45, so one more unit of 10 is added.
    if (maximum / unit > whole + range / unit)
        range += unit;
    *out_minimum = whole * unit;
    *out_range = range;
}
