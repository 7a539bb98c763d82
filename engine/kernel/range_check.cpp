// Sections: each width; the choice of width.
#include "engine/kernel/range_check.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUOREL_X86_RANGES 1
#endif

namespace {

using Check = bool (*)(const double *, const double *, const double *, size_t);
using Find = size_t (*)(const double *, const double *, const double *, size_t);

// --- Each width ---

bool inside_1(const double *value, const double *low, const double *high, size_t n)
{
    bool inside = true;
    for (size_t i = 0; i < n; ++i)
        inside = inside && value_inside(value[i], low[i], high[i]);
    return inside;
}

size_t first_outside_1(const double *value, const double *low, const double *high, size_t n)
{
    size_t i = 0;
    while (i < n && value_inside(value[i], low[i], high[i]))
        ++i;
    return i;
}

using Pair = double __attribute__((vector_size(16)));

inline Pair load_pair(const double *p)
{
    Pair x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

// Two at a time: the flag pair goes to 0 where a value is outside; a select keeps the
// compiler's comparisons in vector registers (a plain & of the masks became scalar code).
bool inside_2(const double *value, const double *low, const double *high, size_t n)
{
    const Pair out = {0, 0};
    Pair in = {1, 1};
    auto pair = [&](size_t i) {
        const Pair v = load_pair(value + i);
        in = load_pair(low + i) < v ? in : out;
        in = v < load_pair(high + i) ? in : out;
    };
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        pair(i);
        pair(i + 2);
    }
    if (i + 2 <= n) {
        pair(i);
        i += 2;
    }
    return in[0] != 0 && in[1] != 0 && inside_1(value + i, low + i, high + i, n - i);
}

// Two at a time until a pair has one outside, which is then looked at one by one.
size_t first_outside_2(const double *value, const double *low, const double *high, size_t n)
{
    const Pair out = {0, 0};
    size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const Pair v = load_pair(value + i);
        Pair in = {1, 1};
        in = load_pair(low + i) < v ? in : out;
        in = v < load_pair(high + i) ? in : out;
        if (in[0] == 0 || in[1] == 0)
            break;
    }
    return i + first_outside_1(value + i, low + i, high + i, n - i);
}

#ifdef QUOREL_X86_RANGES
using Quad = double __attribute__((vector_size(32)));

// Clears the flags of `in` where one of four values lies outside its range.
__attribute__((target("avx"))) inline void four_inside(const double *value, const double *low, const double *high,
                                                       Quad &in)
{
    const Quad out = {0, 0, 0, 0};
    Quad v, l, h;
    std::memcpy(&v, value, sizeof v);
    std::memcpy(&l, low, sizeof l);
    std::memcpy(&h, high, sizeof h);
    in = l < v ? in : out;
    in = v < h ? in : out;
}

// Four at a time in 256-bit registers, eight a turn, the same way as two at a time (the
// vector type takes the processor's wider registers in functions built for them). The flags are
// -1 while inside, so that one instruction gathers their signs at the end.
__attribute__((target("avx"))) bool inside_4(const double *value, const double *low, const double *high, size_t n)
{
    Quad in = {-1, -1, -1, -1};
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        four_inside(value + i, low + i, high + i, in);
        four_inside(value + i + 4, low + i + 4, high + i + 4, in);
    }
    if (i + 4 <= n) {
        four_inside(value + i, low + i, high + i, in);
        i += 4;
    }
    return __builtin_ia32_movmskpd256(in) == 0xF && inside_1(value + i, low + i, high + i, n - i);
}

// Four at a time until a block has one outside: its place is the lowest clear flag.
__attribute__((target("avx"))) size_t first_outside_4(const double *value, const double *low, const double *high,
                                                      size_t n)
{
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Quad in = {-1, -1, -1, -1};
        four_inside(value + i, low + i, high + i, in);
        const int flags = __builtin_ia32_movmskpd256(in);
        if (flags != 0xF)
            return i + size_t(__builtin_ctz(unsigned(~flags)));
    }
    return i + first_outside_1(value + i, low + i, high + i, n - i);
}
#endif

// --- The choice of width ---

int widest()
{
#ifdef QUOREL_X86_RANGES
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx"))
        return 4;
#endif
    return 2;
}

const int g_widest = widest();

// The routines of a width, or of the widest the processor has below it.
struct Routines {
    Check check;
    Find find;
};

Routines routines_at(int width)
{
    width = width < g_widest ? width : g_widest;
#ifdef QUOREL_X86_RANGES
    if (width >= 4)
        return {inside_4, first_outside_4};
#endif
    return width >= 2 ? Routines{inside_2, first_outside_2} : Routines{inside_1, first_outside_1};
}

const Routines g_routines = routines_at(g_widest);

} // namespace

bool all_inside(const double *value, const double *low, const double *high, size_t n)
{
    return g_routines.check(value, low, high, n);
}

bool all_inside_at(int width, const double *value, const double *low, const double *high, size_t n)
{
    return routines_at(width).check(value, low, high, n);
}

size_t first_outside(const double *value, const double *low, const double *high, size_t n)
{
    return g_routines.find(value, low, high, n);
}

size_t first_outside_at(int width, const double *value, const double *low, const double *high, size_t n)
{
    return routines_at(width).find(value, low, high, n);
}

int range_check_width()
{
    return g_widest;
}
