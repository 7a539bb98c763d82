// Whole-degree sines and cosines, times 10000, from the resource 'SIN ' 1000 (360 signed 16-bit
// values). Angles follow QuickDraw: 0 points up, angles grow clockwise.
#pragma once

#include "toolbox/types.h"

// The table value at a mod 360 for a >= 0, minus the value at (-a) mod 360 for a < 0.
SInt16 sin_deg(SInt32 degrees);
SInt16 cos_deg(SInt32 degrees); // sin_deg(degrees + 90)
