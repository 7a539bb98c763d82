/*
 * Turns a value into a short text, choosing the printf precision by the value's size, and offers
 * the same text cut into a fixed buffer.
 */
#include "dialogs/listing/number_text.h"

#include "dialogs/definition/field_numbers.h"
#include "store/model/numbers.h"

#include <cstdio>
#include <cstring>

std::string format_number_text(double x)
{
    const int kind = classify_double(x);
    if (kind == kDoubleNan)
        return "?";
    if (kind == kDoubleInfinite)
        return std::string(x < 0 ? "-" : "") + infinity_text();
    const char *format;
    // The ranges are tested on the unrounded value, so 9.999 takes "%.2f" and prints 10.00, while
    // 12345.6 prints 12346.
    if (x >= 1000000 || x <= -100000)
        format = "%.2g";
    else if (x == 0 || (x >= 1 && x < 10) || (x > -10 && x <= -1))
        format = "%.2f";
    else if ((x > 0 && x < 1) || (x > -1 && x < 0))
        format = "%.3g";
    else if ((x >= 10 && x < 100) || (x > -100 && x <= -10))
        format = "%.1f";
    else
        format = "%.0f";
    char text[64];
    std::snprintf(text, sizeof text, format, x);
    return text;
}

void format_number_text(double value, char *out, Size size)
{
    if (!out || size <= 0)
        return;
    const std::string text = format_number_text(value);
    // One byte is kept for the terminator: size 3 turns 12.5 into 12.
    const std::size_t n = std::min<std::size_t>(text.size(), std::size_t(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}
