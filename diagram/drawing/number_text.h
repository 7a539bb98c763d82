// Number texts as value displays and tables write them: thousands separators, the currency sign,
// the decimal separator and the shortening of a text to a width. These are the plain forms ('.'
// as decimal separator, ',' between thousands, "$" before the amount) until the number-format
// settings provide others.
#pragma once

#include "toolbox/types.h"

#include <string>

char decimal_separator();
// Inserts the thousands separator into the whole part of a fixed-point number text; a text in
// exponent form, or with fewer than four whole digits, stays as it is.
void group_thousands(std::string *text);
// Puts the currency sign before the amount (after its minus sign).
void format_currency(std::string *text);
// Shortens the text, ending it with an ellipsis, until it fits the width in the current port's
// font; an empty text when not even the ellipsis fits.
void fit_string_to_width(std::string *text, SInt16 width);
