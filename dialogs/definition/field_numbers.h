// Numbers and blanks in the text fields of the definition dialogs and of the other dialogs that
// share their fields: the syntax a typed number must have, whole numbers, the infinity word, the
// text a field shows for a value, rounding to DT, and trimming. None keeps state beyond the one
// shared output buffer of format_number_for_field.
#pragma once

#include "toolbox/types.h"

// --- Reading typed numbers ---
// -1 for an empty or blank text, 1 when the text is one number (blanks around it allowed), 0
// otherwise. A number needs a digit before its exponent: "+.", "-." and "+e5" are not numbers.
SInt16 check_number_text(const char *text);
// 1 when the text from `start` on is blanks, an optional sign, at least one digit and blanks;
// blanks stand only around the number, never between its sign and digits.
SInt16 check_integer_text(const char *text, SInt16 start);
// The word a field shows for an infinite value ("INF").
const char *infinity_text();
// True when the text is the infinity word, whatever its case.
bool is_infinity_text(const char *text);

// --- Showing values ---
// The text a field shows for a value, as a counted string in one shared buffer that the next
// call overwrites: 0 as "%1.2lf", values within 100 of 0 as "%1.4lg", then whole numbers as
// "%ld" (truncated toward zero) up to 1000000 (down to -100000), beyond that "%1.3lg";
// infinities show the infinity word with its sign.
StringPtr format_number_for_field(double value);
// The value a field stands for after the dialog: the old value while the field still holds the
// text it was shown with (a shown text is often rounded, and reading it back would change the
// value), else the number typed. `shown` is zero-terminated.
double field_value_after_edit(const char *shown, const char *typed, double old_value);

// --- Small helpers ---
double round_to_dt(double value);             // to a multiple of the current model's DT
const char *skip_blanks(const char *text);    // the first character that is not ' '
char *trim_trailing_spaces(char *text);       // removes trailing ' ' in place; answers text
