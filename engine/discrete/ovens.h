// The oven's part of the per-step preparation: the cook time is fixed when the oven is about to
// close.
#pragma once

#include "toolbox/types.h"

void start_oven_step(SInt16 oven);
