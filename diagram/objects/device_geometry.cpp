/*
 * Forwards geometry questions to functions installed in one shared table and answers an empty
 * rectangle for an entry not filled in.
 */
#include "diagram/objects/device_geometry.h"

namespace {
Device_Geometry_Hooks g_devices{};
}

Device_Geometry_Hooks &device_geometry() { return g_devices; }

// Clears the whole table, so device rectangles are empty again until entries are installed anew.
void reset_device_geometry() { g_devices = {}; }

Rect device_frame_rect(SInt16 object, SInt16 width, SInt16 height)
{
    return g_devices.device_frame_rect ? g_devices.device_frame_rect(object, width, height) : Rect{0, 0, 0, 0};
}

Rect device_value_field_rect(SInt16 object)
{
    return g_devices.value_field_rect ? g_devices.value_field_rect(object) : Rect{0, 0, 0, 0};
}

Rect flash_indicator_bounds(SInt16 object)
{
    return g_devices.flash_bounds ? g_devices.flash_bounds(object) : Rect{0, 0, 0, 0};
}
