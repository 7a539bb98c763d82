// How the diagram draws the interface objects whose modules live above it: one entry per kind
// letter, filled by the owning module when it starts. An empty entry draws nothing.
#pragma once

#include "toolbox/types.h"

using Kind_Draw_Proc = void (*)(SInt16 object);

struct Interface_Drawers {
    Kind_Draw_Proc slider;          // 'J'
    Kind_Draw_Proc knob;            // '@'
    Kind_Draw_Proc switch_device;   // 'W'
    Kind_Draw_Proc list_input;      // 'L'
    Kind_Draw_Proc graphical_input; // 'G'
    Kind_Draw_Proc flash_indicator; // 'Z'
    Kind_Draw_Proc button;          // 'N'
};
Interface_Drawers &interface_drawers();
void reset_interface_drawers();
// The entry for a kind letter; null for kinds drawn elsewhere.
Kind_Draw_Proc interface_drawer(UInt8 kind);
