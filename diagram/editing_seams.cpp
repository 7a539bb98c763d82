/*
 * Keeps one table of hooks; an unset lock hook reads as not locked.
 */
#include "diagram/editing_seams.h"

namespace {
Editing_Seams g_seams{};
}

Editing_Seams &editing_seams() { return g_seams; }
void reset_editing_seams() { g_seams = Editing_Seams{}; }

bool seam_document_locked() { return g_seams.document_locked && g_seams.document_locked(); }
