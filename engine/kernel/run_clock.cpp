/*
 * Defines the one run clock that every run_clock() call returns.
 */
#include "engine/kernel/run_clock.h"

Run_Clock g_run_clock;
