/*
 * Keeps one shared table of drawing functions, empty at the start, and looks entries up by kind
 * letter; null stands for an unfilled entry as well as an unlisted kind.
 */
#include "diagram/drawing/interface_drawers.h"

namespace {
Interface_Drawers g_drawers{};
}

Interface_Drawers &interface_drawers() { return g_drawers; }
void reset_interface_drawers() { g_drawers = Interface_Drawers{}; }

Kind_Draw_Proc interface_drawer(UInt8 kind)
{
    switch (kind) {
    case 'J': return g_drawers.slider;
    case '@': return g_drawers.knob;
    case 'W': return g_drawers.switch_device;
    case 'L': return g_drawers.list_input;
    case 'G': return g_drawers.graphical_input;
    case 'Z': return g_drawers.flash_indicator;
    case 'N': return g_drawers.button;
    default: return nullptr;
    }
}
