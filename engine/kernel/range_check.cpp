// Sections: each width; the choice of width.
#include "engine/kernel/range_check.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUOREL_X86_RANGES 1
#endif

namespace {

using Check = bool (*)(const double *, const double *, const double *, size_t);

// --- Each width ---

bool inside_1(const double *value, const double *low, const double *high, size_t n)
{
    bool inside = true;
    for (size_t i = 0; i < n; ++i)
        inside = inside && value_inside(value[i], low[i], high[i]);
    return inside;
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

Check check_at(int width)
{
    width = width < g_widest ? width : g_widest;
#ifdef QUOREL_X86_RANGES
    if (width >= 4)
        return inside_4;
#endif
    return width >= 2 ? inside_2 : inside_1;
}

const Check g_check = check_at(g_widest);

} // namespace

bool all_inside(const double *value, const double *low, const double *high, size_t n)
{
    return g_check(value, low, high, n);
}

bool all_inside_at(int width, const double *value, const double *low, const double *high, size_t n)
{
    return check_at(width)(value, low, high, n);
}

int range_check_width()
{
    return g_widest;
}
