// Numbers and times as the graph and table pages write them: time unit names, numbers by
// precision code, graph labels and the "?" of values that are not numbers. Texts are
// zero-terminated Mac Roman bytes in buffers of kValueTextSize bytes; the decimal separator is the
// number format's, whatever the C library writes.
#pragma once

#include "toolbox/types.h"

constexpr int kValueTextSize = 256;

// Precision codes of number texts
enum : SInt16 {
    kPrecisionCount = -1, // decimals given by the caller (from DT for time labels)
    kPrecisionAuto = 3,
    kPrecisionExponent = 10, // exponent form with 18 decimals
};

// Beyond this magnitude a value is always written in exponent form.
constexpr double kExponentThreshold = 1.25e77;

// The name of time base `code`: 0 the current model's own time unit label, 1 to 6 the named
// units; any other code leaves the text as it was.
void time_units_text(char *text, SInt16 code);
// A number by precision code (-1 with `decimals` decimals and no leading zero, 0 to 2 decimals,
// 3 automatic, 10 exponent; others as 2). "?" for NaN and infinities.
void format_precision_text(char *text, double value, SInt16 code, SInt16 decimals);
// A number for graph scale and time labels: 0 to 2 decimals, else the shortest form ("5.").
void graph_value_text(char *text, double value, SInt16 code);
// A number of a graph's scales: graph_value_text, or the variant table's scale format when the
// table has one.
void graph_scale_text(char *text, double value, SInt16 code);
// "?" and true for NaN or an infinity; else false and the text is untouched.
bool nonfinite_to_text(char *text, double value);
