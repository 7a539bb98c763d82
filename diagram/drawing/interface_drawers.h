// How the diagram draws the interface objects whose modules live above it: one entry per kind
// letter, filled by the owning module when it starts. An empty entry draws nothing. Also how a
// device group shows the hover highlight and takes a new colour: the master with its members.
#pragma once

#include "toolbox/types.h"

struct Drawing_Model;
using Kind_Draw_Proc = void (*)(SInt16 object);

struct Interface_Drawers {
    Kind_Draw_Proc slider;          // 'J'
    Kind_Draw_Proc knob;            // '@'
    Kind_Draw_Proc switch_device;   // 'W'
    Kind_Draw_Proc list_input;      // 'L'
    Kind_Draw_Proc graphical_input; // 'G'
    Kind_Draw_Proc flash_indicator; // 'Z'
    Kind_Draw_Proc button;          // 'N'
    // The hover highlight on a knob, slider, switch or flash indicator of the drawing, and on the
    // members of a slider or switch master (empty: the object alone).
    void (*hover_device_group)(bool on, Drawing_Model **drawing, SInt16 object);
    // A switch master's new colour passed on to its members (empty: the master alone).
    void (*colour_switch_members)(SInt16 object, SInt16 colour);
};
Interface_Drawers &interface_drawers();
void reset_interface_drawers();
// The entry for a kind letter; null for kinds drawn elsewhere.
Kind_Draw_Proc interface_drawer(UInt8 kind);
