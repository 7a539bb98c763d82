// Small routines on IEEE 754 doubles that the whole program shares: the random generator's step,
// tests for NaN and infinity, the undefined value (a NaN carrying a code) that marks a variable
// without a value, equality of bit patterns, plus infinity as the mark of an absent limit, a
// subtraction that suppresses cancellation noise, rounding to a multiple, nearness to a
// multiple, the next double, and pi.
// They keep no state.
#pragma once

#include <cstddef>
#include <cstdint>

// NaN codes, carried in bits 37 to 44 of a quiet NaN (see make_nan).
constexpr int kUndefinedNanCode = 20; // a variable not yet computed, a failed operation
constexpr std::uint64_t kUndefinedBits = 0x7FF8028000000000ull; // make_nan(kUndefinedNanCode)
constexpr std::uint64_t kPlusInfinityBits = 0x7FF0000000000000ull;
constexpr double kPi = 3.141592653589793; // pattern 0x400921FB54442D18

// Results of classify_double; callers rely only on kDoubleNan and kDoubleInfinite.
enum : int {
    kDoubleOther = 0,    // zero, subnormal, or normal with an all-zero fraction (1, 2, 0.5)
    kDoubleNan = 1,
    kDoubleInfinite = 2,
    kDoubleFraction = 3, // normal with a non-zero fraction
};

// The random generator's step: *seed := (16807 x *seed) modulo 2147483647, in doubles.
void next_random_seed(double *seed);

// kDoubleNan, kDoubleInfinite, kDoubleFraction or kDoubleOther (above).
int classify_double(double x);

// The quiet NaN with sign clear, fraction bit 51 set and the low 8 bits of code in bits 37 to 44.
double make_nan(int code);
// make_nan(kUndefinedNanCode): the value that run-time data and the evaluator mean by undefined.
double undefined_value();
// True when x has exactly the undefined value's bit pattern.
bool is_undefined(double x);
// True when a and b have the same bit pattern (NaNs alike, zeros of both signs told apart): a
// value that was kept and is still the same.
bool same_bits(double a, double b);

double plus_infinity(); // the mark of an absent limit
double pi_value();

// a - b; 0 when a and b are both non-zero and the difference's exponent lies more than 50 binary
// orders below the larger exponent of a and b (cancellation noise).
double subtract_cancel_to_zero(double a, double b);

// The multiple of step nearest to value: floor(value / step + 0.5) x step. Plus infinity, 0 and
// NaN come back unchanged.
double round_to_multiple(double value, double step);

// True when a lies within 1e-7 of a multiple of b (by the remainder's magnitude, so a negative a
// is judged like a positive one).
bool is_near_multiple(double a, double b);

// The double next to x in the direction of y: x itself when either is NaN or they are equal;
// from 0 the smallest subnormal towards y.
double next_after(double x, double y);

// The "%.Ng" text of value with the fewest digits N, from min_digits (at least 1) up to 17, that
// reads back to the same double; NaN and infinities as "%g" writes them. With min_digits 6 an
// exact value keeps the text of plain "%g".
void format_double_exact(double value, int min_digits, char *out, std::size_t size);
