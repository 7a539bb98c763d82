// The 17 operators of compiled equations as plain functions of their operands, so that the
// evaluator and any faster execution form share one meaning. Comparisons keep their historical
// answers with a NaN operand ("=", "<" and "<=" answer 1, the others 0); "%" by 0 or NaN and the
// undefined cases of "^" give the undefined value.
#pragma once

#include "engine/compiler/tokens.h"
#include "store/model/numbers.h"

#include <bit>
#include <cmath>

// The undefined value as a constant, for the hot paths.
inline constexpr double kUndefinedValue = std::bit_cast<double>(kUndefinedBits);

inline bool either_nan(double a, double b) { return std::isnan(a) || std::isnan(b); }

inline double op_select(double c, double a, double b) { return c > 0 ? a : b; }
inline double op_or(double a, double b) { return (a > 0 || b > 0) ? 1 : 0; }
inline double op_and(double a, double b) { return (a > 0 && b > 0) ? 1 : 0; }
inline double op_equal(double a, double b) { return (either_nan(a, b) || a == b) ? 1 : 0; }
inline double op_not_equal(double a, double b) { return (!either_nan(a, b) && a != b) ? 1 : 0; }
inline double op_less(double a, double b) { return (either_nan(a, b) || a < b) ? 1 : 0; }
inline double op_less_equal(double a, double b) { return (either_nan(a, b) || a <= b) ? 1 : 0; }
inline double op_greater(double a, double b) { return a > b ? 1 : 0; }
inline double op_greater_equal(double a, double b) { return a >= b ? 1 : 0; }
inline double op_add(double a, double b) { return a + b; }
inline double op_subtract(double a, double b) { return a - b; }
inline double op_multiply(double a, double b) { return a * b; }
inline double op_divide(double a, double b) { return a / b; } // IEEE 754: x/0 infinite, 0/0 NaN
inline double op_modulo(double a, double b)
{
    if (b == 0 || std::isnan(b))
        return kUndefinedValue;
    return std::fmod(a, b);
}
inline double op_not(double a) { return a > 0 ? 0 : 1; }
inline double op_negate(double a) { return -a; }
double op_power(double a, double b);

// A two-operand operator by code (kOpOr .. kOpPower); the undefined value for any other code.
inline double apply_binary_operator(SInt16 code, double a, double b)
{
    switch (code) {
    case kOpOr: return op_or(a, b);
    case kOpAnd: return op_and(a, b);
    case kOpEqual: return op_equal(a, b);
    case kOpNotEqual: return op_not_equal(a, b);
    case kOpLess: return op_less(a, b);
    case kOpLessEqual: return op_less_equal(a, b);
    case kOpGreater: return op_greater(a, b);
    case kOpGreaterEqual: return op_greater_equal(a, b);
    case kOpAdd: return a + b;
    case kOpSubtract: return a - b;
    case kOpMultiply: return a * b;
    case kOpDivide: return a / b;
    case kOpModulo: return op_modulo(a, b);
    case kOpPower: return op_power(a, b);
    default: return kUndefinedValue;
    }
}

// Operands an operator takes from the stack: 3 for select, 1 for not and negate, else 2; 0 for
// a code that is no operator.
inline int operator_operand_count(SInt16 code)
{
    if (code == kOpSelect)
        return 3;
    if (code == kOpNot || code == kOpNegate)
        return 1;
    return (code > 0 && code <= kOpPower) ? 2 : 0;
}
