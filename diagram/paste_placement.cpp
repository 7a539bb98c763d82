/*
 * Holds the one placement record and hands it out by reference, so callers change the shared
 * values directly.
 */
#include "diagram/paste_placement.h"

namespace {
Paste_Placement g_placement;
}

Paste_Placement &paste_placement() { return g_placement; }

void reset_paste_placement() { g_placement = Paste_Placement{}; }

void note_paste_point(Point model_point) { g_placement.paste_point = model_point; }

bool paste_point_set() { return g_placement.paste_point.v >= 0 && g_placement.paste_point.h >= 0; }
