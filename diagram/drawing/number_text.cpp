/*
 * Groups the digits of a number text, dresses it as currency and shortens a text to a pixel width,
 * editing the caller's string in place. Separators and currency symbol come from one shared
 * format, so a change affects later calls and not texts already made. Widths are measured with the
 * current port's font, which the caller must set first.
 */
#include "diagram/drawing/number_text.h"

#include "toolbox/fonts/draw_text.h"

#include <cctype>

namespace {
constexpr char kEllipsis = char(0xC9); // Mac Roman

Number_Format g_format;
} // namespace

const Number_Format &number_format() { return g_format; }
void set_number_format(const Number_Format &format) { g_format = format; }

char decimal_separator() { return g_format.decimal_point; }

void group_thousands(std::string *text)
{
    if (text->empty())
        return;
    const size_t begin = (*text)[0] == '-' ? 1 : 0;
    size_t end = begin;
    while (end < text->size() && std::isdigit(static_cast<unsigned char>((*text)[end])))
        ++end;
    // Works from the right so that earlier positions stay valid: in "-1234567.5" separators go in
    // at 5 and then 2, giving "-1,234,567.5" with a comma.
    for (size_t at = end; at > begin + 3; at -= 3)
        text->insert(at - 3, 1, g_format.thousands);
}

size_t format_currency(std::string *text)
{
    if (text->empty())
        return 0;
    group_thousands(text);
    std::string symbol;
    for (char c : g_format.currency) {
        if (c == 0)
            break;
        symbol.push_back(c);
    }
    const bool negative = (*text)[0] == '-';
    const bool leads = g_format.currency_format & kCurrencyLeads;
    // With a leading "$" and no minus flag, "-1234.5" becomes "($1,234.5)"; with the flag it
    // becomes "-$1,234.5".
    const bool parentheses = negative && !(g_format.currency_format & kCurrencyMinusSign);
    std::string result = negative ? (parentheses ? "(" : "-") : "";
    if (leads)
        result += symbol;
    result += negative ? text->substr(1) : *text;
    if (!leads)
        result += symbol;
    if (parentheses)
        result += ')';
    *text = result;
    // The answer counts a terminator besides the characters, while an empty text gives 0.
    return text->size() + 1;
}

void fit_string_to_width(std::string *text, SInt16 width)
{
    auto fits = [width](const std::string &t) { return TextWidth(t.data(), 0, SInt16(t.size())) <= width; };
    // A text is at most 255 characters, as a counted string holds, whatever the width.
    if (text->size() > 255)
        text->resize(255);
    if (fits(*text))
        return;
    // When even the ellipsis is too wide the text becomes empty, which also ensures that the loop
    // below ends with something that fits.
    if (!fits(std::string(1, kEllipsis))) {
        text->clear();
        return;
    }
    // Each pass drops the last character and puts the ellipsis in place of the new last one.
    while (!fits(*text)) {
        text->pop_back();
        if (text->empty()) {
            text->push_back(kEllipsis);
            break;
        }
        text->back() = kEllipsis;
    }
}
