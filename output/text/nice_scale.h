// The nice scale of a value range: a lower end rounded down to a multiple of half a power of ten
// and a range of whole powers of ten that reaches the upper end. Graph scales and the input
// devices' scales use it.
#pragma once

// For minimum 3.7 and maximum 47.2: minimum 0, range 50. Equal ends give that value and range 0.
// Ends that are not finite give the minimum (0 when it is not finite either) and range 0.
void scale_range_to_exponent(double minimum, double maximum, double *out_minimum, double *out_range);
