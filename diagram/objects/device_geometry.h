// What the diagram asks of the input devices for their geometry: the window rectangle of a
// device's frame. The devices fill the table when they start; until then a device has no frame
// and its rectangles are empty.
#pragma once

#include "toolbox/types.h"

// Unscaled frame sizes of the devices that the diagram places.
constexpr SInt16 kSliderFrameWidth = 193, kSliderFrameHeight = 39;
constexpr SInt16 kKnobFrameWidth = 86, kKnobFrameHeight = 78;

struct Device_Geometry_Hooks {
    // The window rectangle of the device's frame for the unscaled width and height.
    Rect (*device_frame_rect)(SInt16 object, SInt16 width, SInt16 height);
    // The window rectangle a flash indicator covers.
    Rect (*flash_bounds)(SInt16 object);
    // The window rectangle of a slider's or knob's value field.
    Rect (*value_field_rect)(SInt16 object);
};
Device_Geometry_Hooks &device_geometry();
void reset_device_geometry();
Rect device_frame_rect(SInt16 object, SInt16 width, SInt16 height); // empty without the devices
Rect flash_indicator_bounds(SInt16 object);                            // empty without the devices
Rect device_value_field_rect(SInt16 object);                           // empty without the devices
