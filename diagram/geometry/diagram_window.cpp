#include "diagram/geometry/diagram_window.h"

namespace {
Diagram_Window_Hooks g_window{};
}

Diagram_Window_Hooks &diagram_window() { return g_window; }

void reset_diagram_window() { g_window = {}; }
