/*
 * Keeps the single shared hook table, null in every entry until filled.
 */
#include "shell/presentation/presentation_hooks.h"

namespace {
Presentation_Support_Hooks g_hooks;
}

Presentation_Support_Hooks &presentation_support_hooks() { return g_hooks; }
void reset_presentation_support_hooks() { g_hooks = Presentation_Support_Hooks{}; }
