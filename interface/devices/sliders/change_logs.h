// Change logs of sliders: a slider's log counts the resumes after pauses during which the user
// changed the slider; once the count reaches its threshold, the next resume takes the document
// to the slider's stored place instead of going on. Run control calls the run hooks when a run
// starts, pauses, resumes and stops; the list of logged sliders lives for one run.
#pragma once

#include "interface/devices/common/device_records.h"

// --- The log record (16 bytes kept raw, numbers low byte first: threshold, changes, kind, reached,
// fired, snapshot) ---
Handle new_change_log();
void dispose_change_log(Handle log);
SInt16 change_log_threshold(Handle log); // -1 for none
void set_change_log_threshold(Handle log, SInt16 n);
SInt16 change_log_changes(Handle log);
bool change_log_reached(Handle log);
bool change_log_fired(Handle log);
void mark_change_log_fired(Handle log);
// Counts one resume when the slider's value differs from its value at the pause.
void count_device_change(Handle log, const Slider_Type &slider);

// --- Run hooks ---
void collect_sliders();        // the logged sliders of the current Act's Panels
void reset_change_logs();
void snapshot_slider_values(); // at a pause
// At a resume: the place of the first log that fires now (the current place pushed on the back
// history), or null.
Handle next_fired_change_log();
void rewind_slider_list();
void dispose_slider_list();
SInt32 slider_list_count();
