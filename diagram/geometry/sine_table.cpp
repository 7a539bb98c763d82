/*
 * Answers whole-degree sines from a table filled on first use, and cosines as sines shifted by 90
 * degrees.
 */
#include "diagram/geometry/sine_table.h"

#include "toolbox/memory.h"
#include "toolbox/resources.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr int kEntries = 360;

// Read once; without the resource (or with a short one) the same values computed.
const std::array<SInt16, kEntries> &sine_table()
{
    static const std::array<SInt16, kEntries> table = [] {
        std::array<SInt16, kEntries> t{};
        Handle h = GetResource(FOUR_CC('S', 'I', 'N', ' '), 1000);
        // A short resource is refused, since the copy reads the full table size.
        if (h && *h && GetHandleSize(h) >= Size(sizeof t)) {
            std::memcpy(t.data(), *h, sizeof t); // native order once loaded
        } else {
            for (int i = 0; i < kEntries; ++i)
                t[size_t(i)] = SInt16(std::lround(std::sin(i * 3.14159265358979323846 / 180) * 10000));
        }
        if (h)
            ReleaseResource(h);
        return t;
    }();
    return table;
}

} // namespace

SInt16 sin_deg(SInt32 degrees)
{
    if (degrees >= 0)
        return sine_table()[size_t(degrees % kEntries)];
    // Widened before negating, because the smallest 32-bit value has no positive counterpart. For
    // -30 this is minus entry 30, so -5000 from the computed table.
    return SInt16(-sine_table()[size_t((-static_cast<long long>(degrees)) % kEntries)]);
}

SInt16 cos_deg(SInt32 degrees) { return sin_deg(degrees + 90); }
