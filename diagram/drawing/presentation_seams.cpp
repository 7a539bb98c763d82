/*
 * Keeps the single shared table of presentation entries, which starts and resets to all null.
 */
#include "diagram/drawing/presentation_seams.h"

namespace {

Presentation_Seams g_seams{};

} // namespace

Presentation_Seams &presentation_seams() { return g_seams; }

void reset_presentation_seams() { g_seams = Presentation_Seams{}; }
