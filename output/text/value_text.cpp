/*
 * Formats numbers and time units as zero-terminated text for tables and graphs. The number
 * functions first let nonfinite_to_text deal with values that have no digits, then may override
 * the requested precision for very large values, print with the C formatting and pass the result
 * to finish_separator for the page's decimal point. graph_scale_text hands its work to the release
 * variant's formatter when there is one and otherwise to graph_value_text.
 */
#include "output/text/value_text.h"

#include "output/pages/table_pages.h"
#include "shell/program/release_variants.h"
#include "store/model/simulation_model.h"
#include "toolbox/resources.h"
#include "toolbox/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr SInt16 kRunLabelStrings = 1006;
constexpr SInt16 kTimeUnitStrings[6] = {32, 33, 18, 19, 20, 21}; // time base codes 1 .. 6

// The C formatting writes '.'; the page shows the number format's separator in its place, and
// appends one where `append` asks and the text has none.
void finish_separator(char *text, bool append)
{
    const char separator = number_format().decimal_point;
    char *point = std::strchr(text, '.');
    if (point) {
        *point = separator;
        return;
    }
    if (append) {
        const size_t n = std::strlen(text);
        if (n + 1 < size_t(kValueTextSize)) {
            text[n] = separator;
            text[n + 1] = 0;
        }
    }
}

} // namespace

void time_units_text(char *text, SInt16 code)
{
    if (code == 0) {
        const Run_Specs *specs = current_run_specs();
        if (!specs) {
            text[0] = 0;
            return;
        }
        std::snprintf(text, kValueTextSize, "%s", specs->time_label);
        return;
    }
    // An unknown code leaves the text as it was, so the caller must set it beforehand;
    // table_to_text empties its buffer first.
    if (code < 1 || code > 6)
        return;
    Str255 s;
    GetIndString(s, kRunLabelStrings, kTimeUnitStrings[code - 1]);
    std::memcpy(text, s + 1, s[0]);
    text[s[0]] = 0;
}

// Infinities and NaN both become "?". table_number_text compares with this exact text to leave out
// currency, percent and grouping, so the two must stay in step.
bool nonfinite_to_text(char *text, double value)
{
    if (std::isfinite(value))
        return false;
    std::strcpy(text, "?");
    return true;
}

void format_precision_text(char *text, double value, SInt16 code, SInt16 decimals)
{
    text[0] = 0;
    if (nonfinite_to_text(text, value))
        return;
    // The size of the value overrides the requested code, which keeps huge numbers out of the
    // fixed formats below.
    if (std::fabs(value) > kExponentThreshold)
        code = kPrecisionExponent;
    const double magnitude = std::fabs(value);
    switch (code) {
    case kPrecisionCount:
        if (decimals <= 0) {
            std::snprintf(text, kValueTextSize, "%.0lf", value);
            return;
        }
        std::snprintf(text, kValueTextSize, "%#.*lf", int(decimals), value);
        // Drops the zero before the point: 0.50 becomes .50, with strlen counting just enough
        // bytes to move the terminator too. A negative value begins with its sign and keeps the
        // zero, as in -0.50.
        if (text[0] == '0')
            std::memmove(text, text + 1, std::strlen(text));
        finish_separator(text, true);
        return;
    case 0:
        std::snprintf(text, kValueTextSize, "%.0lf", value);
        return;
    case 1:
        std::snprintf(text, kValueTextSize, "%.1lf", value);
        break;
    // Fixed notation with six decimals serves magnitudes from 0.01 to just under ten billion;
    // smaller and larger ones go to exponent form, so 0.005 prints as 5.000000e-03.
    case kPrecisionAuto:
        if (value == 0.0)
            std::snprintf(text, kValueTextSize, "0%c000000", number_format().decimal_point);
        else if (magnitude >= 0.01 && magnitude < 9999999999.995)
            std::snprintf(text, kValueTextSize, "%.6lf", value);
        else
            std::snprintf(text, kValueTextSize, "%.6le", value);
        break;
    case kPrecisionExponent:
        std::snprintf(text, kValueTextSize, "%.18le", value);
        break;
    default:
        std::snprintf(text, kValueTextSize, "%.2lf", value);
        break;
    }
    finish_separator(text, true);
}

void graph_value_text(char *text, double value, SInt16 code)
{
    text[0] = 0;
    if (nonfinite_to_text(text, value))
        return;
    if (std::fabs(value) > 999999999.995)
        code = kPrecisionAuto;
    switch (code) {
    case 0:
        std::snprintf(text, kValueTextSize, "%.0lf", value);
        return;
    case 1:
        std::snprintf(text, kValueTextSize, "%.1lf", value);
        finish_separator(text, true);
        return;
    case 2:
        std::snprintf(text, kValueTextSize, "%.2lf", value);
        finish_separator(text, true);
        return;
    default:
        std::snprintf(text, kValueTextSize, "%lg", value);
        // %lg writes whole numbers without a point, so 5 becomes "5." while zero stays a bare "0".
        finish_separator(text, value != 0.0);
        return;
    }
}

void graph_scale_text(char *text, double value, SInt16 code)
{
    // With a variant formatter installed the code is ignored, and its result is cut to the buffer.
    if (!release_variants().format_scale_label) {
        graph_value_text(text, value, code);
        return;
    }
    std::string s;
    release_variants().format_scale_label(value, &s);
    const size_t n = std::min(s.size(), size_t(kValueTextSize - 1));
    std::memcpy(text, s.data(), n);
    text[n] = 0;
}
