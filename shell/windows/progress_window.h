// The progress window of long operations: a message, a bar and an optional Cancel button in a
// small window placed like an alert. Operations nest up to three levels, an inner one filling the
// part of the outer bar that one step of the outer operation covers; deeper levels count but draw
// nothing. The window shows only when an operation lasts more than about a second and is not
// nearly done, so quick operations show nothing. Escape, Command-period or the Cancel button
// cancel; every later update then answers false until the outermost level ends.
#pragma once

#include "toolbox/types.h"
#include "toolbox/windows/windows.h"

constexpr SInt16 kProgressLevels = 3;     // levels that draw
constexpr UInt32 kProgressShowTicks = 58; // an operation shorter than this shows nothing
constexpr UInt32 kProgressShowLimit = 76; // per cent of the outermost total; beyond, nothing shows

// Opens a level: the message (Mac Roman, null keeps the previous progress's), the amount that
// means done (0: no bar, the level only checks for cancel) and whether a Cancel button shows.
void begin_progress(const char *message, SInt32 total, bool cancel);
// Reports the amount done so far (with a new message of the outermost level, or null). True to
// go on; false once cancelled, with no level open, or for an amount beyond the level's total.
bool update_progress(const char *message, SInt32 amount);
// Closes a level; at the outermost one the window goes after a short wait.
void end_progress();

// --- Queries (the menus and tests) ---
SInt16 progress_level();       // -1 when none is open
WindowPtr progress_window();   // null while hidden or none is open
bool progress_cancelled();
Rect progress_bar_rect(SInt16 level); // window coordinates; empty beyond the open levels
SInt16 progress_filled_width(SInt16 level);
