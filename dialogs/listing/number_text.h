// The shared number formatter of the settings dialogs and the equation listing: a short text
// whose precision follows the size of the value.
#pragma once

#include "toolbox/types.h"

#include <string>

// "?" for NaN, the infinity word (with "-" when negative) for infinities, else "%.2g" for large
// values, "%.2f" from 1 to below 10 (and 0), "%.3g" below 1, "%.1f" from 10 to below 100 and
// "%.0f" up to below 1000000 (negative values: above -100000).
std::string format_number_text(double value);
// The same into a caller's buffer of `size` bytes, cut to fit.
void format_number_text(double value, char *out, Size size);
