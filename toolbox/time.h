// The tick clock (sixtieths of a second since the program started) and wall-clock time. Tests set
// the clock by hand so that timing code runs the same on every machine.
#pragma once

#include "toolbox/types.h"

UInt32 TickCount();                     // wraps after about 2.2 years; take differences unsigned
void Delay(UInt32 ticks, UInt32 *final_ticks);
void GetDateTime(UInt32 *seconds);      // seconds since the start of 1904, local time
double clock_seconds();                 // monotonic seconds, for pacing finer than a tick

// Test clock: once set, TickCount answers the set value until the real clock is used again, and
// Delay advances it instead of sleeping.
void set_test_ticks(UInt32 ticks);
void advance_test_ticks(UInt32 ticks);
void use_real_clock();
bool test_clock_active();
