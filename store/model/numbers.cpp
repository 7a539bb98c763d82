// Number helpers on IEEE 754 doubles.
#include "store/model/numbers.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Works on doubles through their IEEE 754 bit patterns where arithmetic cannot tell values apart,
// as with coded NaNs, the undefined value and neighbouring numbers. The rest is rounding,
// tolerance and text helpers. They share only the masks below and hold no state; the random seed
// belongs to the caller.
constexpr std::uint64_t kSignBit = 0x8000000000000000ull;
constexpr std::uint64_t kExponentMask = 0x7FF0000000000000ull;
constexpr std::uint64_t kFractionMask = 0x000FFFFFFFFFFFFFull;
constexpr std::uint64_t kQuietBit = 0x0008000000000000ull; // fraction bit 51
constexpr int kNanCodeShift = 37;                          // the code sits in bits 37 to 44

std::uint64_t bits_of(double x) { return std::bit_cast<std::uint64_t>(x); }
int exponent_field(double x) { return int((bits_of(x) & kExponentMask) >> 52); }

} // namespace

void next_random_seed(double *seed)
{
    *seed = std::fmod(16807.0 * *seed, 2147483647.0);
}

int classify_double(double x)
{
    std::uint64_t bits = bits_of(x);
    std::uint64_t exponent = bits & kExponentMask;
    std::uint64_t fraction = bits & kFractionMask;
    if (exponent == kExponentMask)
        return fraction ? kDoubleNan : kDoubleInfinite;
    // Powers of two have an empty fraction, so 1.0 is kDoubleOther while 1.5 is kDoubleFraction;
    // zeros and subnormals are kDoubleOther too.
    if (exponent != 0 && fraction != 0)
        return kDoubleFraction;
    return kDoubleOther;
}

double make_nan(int code)
{
    // Only the low 8 bits of the code survive: 300 is stored as 44. The quiet bit keeps code 0 a
    // NaN, not infinity.
    std::uint64_t payload = std::uint64_t(unsigned(code) & 0xFFu) << kNanCodeShift;
    return std::bit_cast<double>(kExponentMask | kQuietBit | payload);
}

double undefined_value() { return std::bit_cast<double>(kUndefinedBits); }

bool is_undefined(double x) { return bits_of(x) == kUndefinedBits; }

bool same_bits(double a, double b) { return bits_of(a) == bits_of(b); }

double plus_infinity() { return std::bit_cast<double>(kPlusInfinityBits); }

double pi_value() { return kPi; }

double subtract_cancel_to_zero(double a, double b)
{
    double r = a - b;
    if (a != 0 && b != 0) {
        int larger = exponent_field(a) > exponent_field(b) ? exponent_field(a) : exponent_field(b);
        int lost = larger - exponent_field(r);
        // 1 minus (1 - 2^-52) leaves 2^-52, an exponent drop of 52, so this rounding residue
        // becomes 0.
        if (lost > 50 || lost < -50)
            r = 0;
    }
    return r;
}

double round_to_multiple(double value, double step)
{
    if (value == 0 || std::isnan(value) || bits_of(value) == kPlusInfinityBits)
        return value;
    // Halves go upward: with step 1, 2.5 gives 3 and -2.5 gives -2.
    return std::floor(value / step + 0.5) * step;
}

// The remainder is taken by size: a negative value is near a multiple only when it is, as a
// positive one (-0.1 is no multiple of 0.25).
bool is_near_multiple(double a, double b)
{
    double magnitude = std::fabs(b);
    double r = std::fabs(std::fmod(a, b));
    // Catches values just below a multiple: 0.99999999 against 0.25 leaves 0.24999999, folded to
    // 1e-8. A zero `b` gives NaN, which fails the last test.
    if (r > magnitude / 2)
        r = magnitude - r;
    return r < 1e-7;
}

double next_after(double x, double y)
{
    if (std::isnan(x) || std::isnan(y) || x == y)
        return x;
    if (x == 0) // the smallest subnormal, with the sign of the direction: 0 would never move on
        return std::bit_cast<double>(y > 0 ? std::uint64_t(1) : kSignBit | 1);
    std::uint64_t bits = bits_of(x);
    bool away_from_zero = (x > 0) == (y > x);
    // Bit patterns of one sign grow with magnitude, so adding 1 steps away from zero and
    // subtracting 1 steps towards it.
    return std::bit_cast<double>(away_from_zero ? bits + 1 : bits - 1);
}

void format_double_exact(double value, int min_digits, char *out, std::size_t size)
{
    if (!out || size == 0)
        return;
    // Seventeen digits identify any finite double, so the loop can end there; 0.1 already stops at
    // one digit.
    for (int digits = min_digits < 1 ? 1 : min_digits; digits <= 17; ++digits) {
        std::snprintf(out, size, "%.*g", digits, value);
        if (!std::isfinite(value) || std::strtod(out, nullptr) == value)
            return;
    }
}
