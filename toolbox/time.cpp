// The tick clock over the system's monotonic clock.
#include "toolbox/time.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace {
const auto g_start = std::chrono::steady_clock::now();
bool g_test_clock = false;
UInt32 g_test_ticks = 0;
} // namespace

UInt32 TickCount()
{
    if (g_test_clock)
        return g_test_ticks;
    auto elapsed = std::chrono::steady_clock::now() - g_start;
    auto micro = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
    // Multiplied before dividing, so a part of a second still counts: 500000 microseconds give
    // 500000 * 60 / 1000000 = 30 ticks. The cast to 32 bits makes the count wrap.
    return UInt32(static_cast<unsigned long long>(micro) * 60 / 1000000);
}

void Delay(UInt32 ticks, UInt32 *final_ticks)
{
    if (g_test_clock) {
        // Moves the clock itself, so a test that waits returns at once with the time already
        // passed.
        g_test_ticks += ticks;
    } else {
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<unsigned long long>(ticks) * 1000000 / 60));
    }
    if (final_ticks)
        *final_ticks = TickCount();
}

void GetDateTime(UInt32 *seconds)
{
    // 1904-01-01 lies 2082844800 seconds before the Unix epoch.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff is the zone's seconds east of UTC with daylight saving included, so adding it to
    // the UTC time gives local wall-clock seconds.
    long long offset = local.tm_gmtoff;
    *seconds = UInt32(static_cast<long long>(now) + offset + 2082844800LL);
}

double clock_seconds()
{
    auto elapsed = std::chrono::steady_clock::now() - g_start;
    return std::chrono::duration<double>(elapsed).count();
}

void set_test_ticks(UInt32 ticks)
{
    g_test_clock = true;
    g_test_ticks = ticks;
}

void advance_test_ticks(UInt32 ticks)
{
    g_test_clock = true;
    g_test_ticks += ticks;
}

void use_real_clock() { g_test_clock = false; }
bool test_clock_active() { return g_test_clock; }
