// The values of the runs of a sensitivity set-up: the five ways of making them (evenly spaced,
// normal and uniform distributions, typed and pasted lists), the change of the run count, and the
// text a run value takes when it becomes an equation.
#pragma once

#include "store/model/sense_setup.h"
#include "toolbox/types.h"

#include <cstddef>

// Writes values[0 .. run_count - 1] of the entry (the handle is made when missing), evenly spaced
// from start to end; with one run (a document that holds a bad count) only start. False when
// the entry does not exist or memory fails.
bool fill_incremental_values(Sense_Setup_Handle setup, SInt16 entry, double start, double end);
// kind kVariationNormal (first mean, second deviation) or kVariationUniform (first minimum,
// second maximum); seed 1..32767 repeats its sequence, 0 takes the tick count.
bool fill_random_values(Sense_Setup_Handle setup, SInt16 entry, SInt16 kind, double first, double second,
                        SInt16 seed);
// The polar method over its own generator; `continue_flag` 0 seeds it afresh. A deviation of 0
// answers the mean and leaves the generator alone.
double normal_random(double mean, double deviation, SInt16 seed, SInt32 continue_flag);
// Refills the entry from its variation, first, second and seed (variations 1 to 3).
bool refill_sense_entry(Sense_Setup_Handle setup, SInt16 entry);

// The dialog's entries of values. clear: variation 0, first, second and seed 0, every value
// unset. typed: the value of one run (variation 4). pasted: values in run order from the start,
// those beyond run_count ignored, the others unset (variation 5). False when the entry does not
// exist, the run is outside the runs, or memory fails.
bool clear_sense_values(Sense_Setup_Handle setup, SInt16 entry);
bool set_typed_sense_value(Sense_Setup_Handle setup, SInt16 entry, SInt16 run, double value);
bool set_pasted_sense_values(Sense_Setup_Handle setup, SInt16 entry, const double *values, SInt32 count);
// The first entry with a run that has no value (no variation, no values, or an unset value);
// -1 when every run of every entry has its value.
SInt16 first_incomplete_sense_entry(Sense_Setup_Handle setup);

// Changes run_count to `count` and every entry's values to match: growing recomputes evenly
// spaced entries, refills distributions from their seeds and repeats the last value of typed and
// pasted entries; shrinking recomputes evenly spaced entries and keeps the first values of the
// others. A count outside 2..1000 is refused (false).
bool set_sense_run_count(Sense_Setup_Handle setup, SInt16 count);

// The shortest text that reads back to the same double (at most 17 significant digits), so a
// run value put into an equation is exactly the value of the run.
void format_sense_value(double value, char *out, std::size_t size);
