#include "engine/kernel/operators.h"


// a to the power b; a NaN a counts as both negative and zero in the first two rules.
double op_power(double a, double b)
{
    bool a_nan = std::isnan(a);
    if ((a < 0 || a_nan) && std::ceil(b) != b)
        return kUndefinedValue;
    if ((a == 0 || a_nan) && b < 0)
        return kUndefinedValue;
    if (std::isnan(b))
        return kUndefinedValue;
    // An infinite exponent takes the library's exact limits: 0.5 ^ +inf is 0, 0.5 ^ -inf and
    // 2 ^ +inf are +inf, 2 ^ -inf is 0, and (-)1 ^ (+-inf) is 1. None of them is a range error.
    if (std::isinf(b))
        return std::pow(a, b);
    double r = std::pow(a, b);
    // A domain error (NaN from numbers) or a range error (overflow of a finite base) of the
    // library; a NaN base reaches here only with an integral exponent and follows pow.
    if ((std::isnan(r) && !a_nan) || (std::isinf(r) && std::isfinite(a)))
        return kUndefinedValue;
    return r;
}
