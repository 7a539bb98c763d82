/*
 * Judges, converts and formats the numbers of text fields. The two checks only give a verdict and
 * change nothing, while field_value_after_edit converts without checking, so a text should pass
 * check_number_text or is_infinity_text first. Formatting loses digits, which is why the
 * conversion compares the shown text with the typed one before it parses.
 */
#include "dialogs/definition/field_numbers.h"

#include "store/model/numbers.h"
#include "store/model/simulation_model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

Str255 g_field_text;

} // namespace

// Walks a small state machine over the text. "1.5e-3 " goes from Start through Integer, Fraction,
// Exponent, ExponentSign and ExponentDigits to End, and the trailing blank is skipped afterwards.
// The infinity word answers 0 here, so it needs its own test.
SInt16 check_number_text(const char *text)
{
    if (!text)
        return -1;
    const char *p = skip_blanks(text);
    if (!*p)
        return -1;
    enum State { Start, Integer, LeadingPoint, Fraction, Exponent, ExponentSign, ExponentDigits, End, Fail };
    State state = Start;
    // Remembers a digit before the exponent, because the Integer state is also entered on a bare
    // sign. It rejects "+e5" at the 'e' and "+." at the end, while "-.5" and "5." pass.
    bool mantissa_digit = false;
    while (state != End && state != Fail) {
        char c = *p;
        bool digit = is_digit(c);
        bool sign = c == '+' || c == '-';
        bool exponent = c == 'e' || c == 'E';
        switch (state) {
        case Start:
            if (digit) {
                state = Integer;
                mantissa_digit = true;
            } else if (c == '.') {
                state = LeadingPoint;
            } else if (sign && p[1]) {
                state = Integer;
            } else {
                state = Fail;
                continue;
            }
            ++p;
            break;
        case Integer:
            if (digit) {
                mantissa_digit = true;
                ++p;
            } else if (c == '.') {
                state = Fraction;
                ++p;
            } else if (exponent) {
                state = mantissa_digit ? Exponent : Fail;
                ++p;
            } else {
                state = End;
            }
            break;
        case LeadingPoint:
            if (digit) {
                mantissa_digit = true;
                state = Fraction;
                ++p;
            } else {
                state = Fail;
            }
            break;
        case Fraction:
            if (digit) {
                mantissa_digit = true;
                ++p;
            } else if (exponent) {
                state = mantissa_digit ? Exponent : Fail;
                ++p;
            } else {
                state = End;
            }
            break;
        case Exponent:
            if (digit)
                state = ExponentDigits;
            else if (sign)
                state = ExponentSign;
            else
                state = Fail;
            if (state != Fail)
                ++p;
            break;
        case ExponentSign:
            state = digit ? ExponentDigits : Fail;
            if (digit)
                ++p;
            break;
        case ExponentDigits:
            if (digit)
                ++p;
            else
                state = End;
            break;
        default:
            break;
        }
    }
    if (state == Fail || !mantissa_digit)
        return 0;
    // The machine stops at the first character that does not fit, so what remains must be blank:
    // "12 " passes and "12 a" does not.
    p = skip_blanks(p);
    return *p ? 0 : 1;
}

SInt16 check_integer_text(const char *text, SInt16 start)
{
    // A start equal to the length is allowed and answers 0 for want of a digit; a larger one would
    // read past the end.
    if (!text || start < 0 || Size(start) > Size(std::strlen(text)))
        return 0;
    const char *p = skip_blanks(text + start);
    if (*p == '+' || *p == '-')
        ++p;
    if (!is_digit(*p))
        return 0;
    while (is_digit(*p))
        ++p;
    p = skip_blanks(p);
    return *p ? 0 : 1;
}

const char *infinity_text() { return "INF"; }

// The length must match exactly, so signs and blanks have to be stripped by the caller, as
// field_value_after_edit does for leading ones.
bool is_infinity_text(const char *text)
{
    if (!text)
        return false;
    const char *word = infinity_text();
    std::size_t n = std::strlen(word);
    if (std::strlen(text) != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != word[i])
            return false;
    }
    return true;
}

// The order of the tests matters: infinity and 0 are taken out before the ranges. The ranges are
// not symmetric: 250000 shows as "250000" but -250000 as "-2.5e+05".
StringPtr format_number_for_field(double v)
{
    char text[64];
    if (std::isinf(v))
        std::snprintf(text, sizeof text, "%s%s", v < 0 ? "-" : "", infinity_text());
    else if (v == 0)
        std::snprintf(text, sizeof text, "%1.2lf", v);
    else if ((v > 0 && v < 100) || (v < 0 && v > -100))
        std::snprintf(text, sizeof text, "%1.4lg", v);
    else if ((v >= 100 && v < 1000000) || (v > -100000 && v <= -100))
        std::snprintf(text, sizeof text, "%ld", long(v));
    else
        std::snprintf(text, sizeof text, "%1.3lg", v);
    std::size_t n = std::strlen(text);
    // The first byte holds the length and no zero is written after the text, so bytes of an
    // earlier, longer number can follow it.
    g_field_text[0] = UInt8(n);
    std::memcpy(g_field_text + 1, text, n);
    return g_field_text;
}

double field_value_after_edit(const char *shown, const char *typed, double old_value)
{
    // Example: 1234.9 is shown as "1234". If the field still reads "1234", the answer is 1234.9
    // and not 1234.
    if (!typed || (shown && std::strcmp(shown, typed) == 0))
        return old_value;
    const char *p = skip_blanks(typed);
    bool negative = *p == '-';
    if (is_infinity_text(negative || *p == '+' ? p + 1 : p))
        return negative ? -plus_infinity() : plus_infinity();
    return std::strtod(typed, nullptr);
}

double round_to_dt(double value)
{
    // Without run specifications there is no DT, and the value comes back unchanged.
    Run_Specs *specs = current_run_specs();
    return specs ? round_to_multiple(value, specs->dt) : value;
}

const char *skip_blanks(const char *text)
{
    // Tabs and line breaks are not blanks here, and a null text comes back as null.
    while (text && *text == ' ')
        ++text;
    return text;
}

char *trim_trailing_spaces(char *text)
{
    if (!text)
        return text;
    std::size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        text[--n] = '\0';
    return text;
}
