// The back history: the places the user left, newest first, at most 32, so that a Back button
// can return to them. The history owns its places: one that falls off the end is disposed, one
// popped belongs to the caller. It lives with the program and is emptied when the document closes.
#pragma once

#include "toolbox/types.h"

constexpr SInt32 kNavHistoryCapacity = 32;

// Adds a place as the newest; the oldest goes (disposed) when 32 are held. Null is ignored.
void push_nav_history(Handle place);
// The newest place, taken out of the history; null when it is empty or was never made.
Handle pop_nav_history();
// Disposes every place held.
void clear_nav_history();
SInt32 nav_history_count();
