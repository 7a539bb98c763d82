/*
 * Turns a scale value into text, with non-finite values and zero settled before the magnitude
 * picks the format.
 */
#include "release6/scale_labels.h"

#include <cmath>
#include <cstdio>

bool format_scale_label(double value, std::string *text)
{
    if (!std::isfinite(value)) {
        *text = "?";
        return true;
    }
    if (value == 0) {
        *text = "0.00";
        return false;
    }
    char buffer[64];
    const double magnitude = std::fabs(value);
    // From 9999999.995 two decimals would round up to 10000000.00. A value of 0.005 gives
    // "5.00e-03".
    std::snprintf(buffer, sizeof buffer, magnitude >= 0.01 && magnitude < 9999999.995 ? "%.2lf" : "%.2le", value);
    *text = buffer;
    return false;
}
