// Number texts as value displays and tables write them: thousands separators, the currency sign,
// the decimal separator and the shortening of a text to a width. The separators and the currency
// symbol come from the number-format record, which the table module fetches at start-up from the
// system's international resource; until then it holds '.', ',' and a leading "$" with a minus
// sign for negative amounts.
#pragma once

#include "toolbox/types.h"

#include <string>

// The bytes of the number-format record the program reads.
struct Number_Format {
    char decimal_point = '.';
    char thousands = ',';
    char currency[3] = {'$', 0, 0}; // a zero byte ends the symbol early
    UInt8 currency_format = 0x10 | 0x20;
};
// currency_format bits
enum : UInt8 { kCurrencyLeads = 0x10, kCurrencyMinusSign = 0x20 };
const Number_Format &number_format();
void set_number_format(const Number_Format &format);

char decimal_separator();
// Inserts the thousands separator before every group of three digits of the whole part of a
// number text (after a leading '-'); the decimals and an exponent stay as they are.
void group_thousands(std::string *text);
// Groups the thousands, then adds the currency symbol before or after the digits, with a minus
// sign or parentheses for a negative amount. Answers the new length plus one, 0 for an empty text.
size_t format_currency(std::string *text);
// Shortens the text, ending it with an ellipsis, until it fits the width in the current port's
// font; an empty text when not even the ellipsis fits.
void fit_string_to_width(std::string *text, SInt16 width);
