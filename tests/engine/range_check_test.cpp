// The row check of values against open ranges: at every width it answers what the comparisons
// one at a time answer, for rows of every length around the widths' blocks and one value outside
// at each place, in each way a value can be outside (on a bound, beyond it, NaN); the search for
// the first value outside finds that place.
#include "engine/kernel/range_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Outside {
    const char *what;
    double value, low, high;
};

const Outside kOutside[] = {
    {"on the low bound", 1, 1, 2},
    {"on the high bound", 2, 1, 2},
    {"below", 0.5, 1, 2},
    {"above", 3, 1, 2},
    {"a NaN value", NAN, 1, 2},
    {"a NaN range", 1.5, NAN, NAN},
    {"an empty range", 1.5, 2, 1},
    {"infinite, against an open top", INFINITY, 1, INFINITY},
};

TEST(Range_Check, EveryWidthFindsTheOneValueOutsideAnywhereInTheRow)
{
    EXPECT_GE(range_check_width(), 2);
    for (int width : {1, 2, 4}) {
        for (size_t n = 0; n <= 21; ++n) {
            // Inside throughout, with unbounded ends too.
            std::vector<double> value(n), low(n), high(n);
            for (size_t i = 0; i < n; ++i) {
                value[i] = double(i) + 0.5;
                low[i] = i % 3 == 0 ? -INFINITY : double(i);
                high[i] = i % 4 == 1 ? INFINITY : double(i) + 1;
            }
            EXPECT_TRUE(all_inside_at(width, value.data(), low.data(), high.data(), n)) << width << " " << n;
            EXPECT_EQ(first_outside_at(width, value.data(), low.data(), high.data(), n), n) << width << " " << n;
            for (size_t k = 0; k < n; ++k)
                for (const Outside &o : kOutside) {
                    std::vector<double> v = value, l = low, h = high;
                    v[k] = o.value;
                    l[k] = o.low;
                    h[k] = o.high;
                    EXPECT_FALSE(all_inside_at(width, v.data(), l.data(), h.data(), n))
                        << "width " << width << ", " << n << " values, " << o.what << " at " << k;
                    EXPECT_EQ(first_outside_at(width, v.data(), l.data(), h.data(), n), k)
                        << "width " << width << ", " << n << " values, " << o.what << " at " << k;
                    // A second one further on is not the first.
                    if (k + 1 < n) {
                        v[n - 1] = NAN;
                        EXPECT_EQ(first_outside_at(width, v.data(), l.data(), h.data(), n), k) << width << " " << k;
                    }
                }
        }
    }
    const double v[] = {1.5}, l[] = {1}, h[] = {2};
    EXPECT_TRUE(all_inside(v, l, h, 1));
    EXPECT_FALSE(all_inside(v, h, l, 1));
}

} // namespace
