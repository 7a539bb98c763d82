// Placing and erasing with the tools: a click of a stock, conveyor, queue, oven, container,
// converter or summing-converter tool makes its object at the click, selected, and a press held
// on drags it at once; the alias tool picks the variable the next placement shows again (once);
// the eraser deletes what is under the pointer with what hangs on it, never a cloud.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/types.h"

constexpr UInt32 kPlacementHoldTicks = 9; // a press held longer drags the new object

// Tool 37 places an 'E', any other a 'c'; `join` lets it join an open container. The new object.
SInt16 place_converter(const EventRecord &event, SInt16 tool, bool join);
// Tool 32 'l', 33 'q', 34 'z', 35 'A', any other 's' (after a pick, an alias of the picked
// variable's kind). The new object.
SInt16 place_stock(const EventRecord &event, SInt16 tool, bool join);
// The alias tool's click: answers the object clicked, -1 over empty space.
SInt16 pick_alias_source(const EventRecord &event);
// The eraser: true when an object was deleted.
bool erase_tool_click(const EventRecord &event);

// Waits while the button stays down, up to the hold time after `since`; a press still held on
// the selected new object then drags it (window point).
void drag_new_object_if_held(SInt16 object, Point where, UInt32 since);

// The variable the next placement shows again, -1 none.
SInt16 alias_source();
void clear_alias_source();

// Fills the tool handlers of the placement tools, the alias tool and the eraser.
void install_tool_placement();
