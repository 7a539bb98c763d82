// Dragging an object's name label to another place around the object: a grey outline of the
// name follows the mouse, snapping to the side of the object the mouse points at (sliding along
// that side, or held at its middle while Command is down), and on release the object's label
// place and label offsets are stored in the form the label drawing reads. Box-shaped objects
// (stocks, knobs, pads, sliders), round ones (converters, 'S' containers) and flows (around their
// valve) each have their geometry.
#pragma once

#include "toolbox/types.h"

#include <string>

// Where a dragged label goes: its place code and its rectangle in model units.
struct Label_Spot {
    SInt16 code = 0;
    Rect rect{0, 0, 0, 0};
    bool placed = false; // false: the mouse lies straight above or below the centre, keep the last
};

// The spot for a label of w x h model units whose centre the mouse would put at `centre`
// (model units), around `object`.
Label_Spot label_spot(SInt16 object, Point centre, SInt16 w, SInt16 h, bool constrained);
// For a flow: the point on the line through the valve, from `from` along `step`, where a label of
// w x h (centred on the point) no longer overlaps the flow's pipe.
Point flow_label_line_point(SInt16 flow, Point from, Point step, SInt16 w, SInt16 h);
// The text the label outline measures: a pad's title, a device's variable, else the entity's name.
std::string label_drag_text(SInt16 object);

// Stores a spot as the object's label place and offsets; false when the kind takes no label drag.
bool store_label_spot(SInt16 object, const Label_Spot &spot);

// The drag from a press at `mouse` on the name rectangle (window pixels); `constrained` when
// Command alone was held. True when the label moved.
bool drag_label(SInt16 object, Rect name_rect, bool constrained, Point mouse);
bool drag_box_label(SInt16 object, Rect name_rect, UInt8 kind, bool constrained, Point mouse);
bool drag_round_label(SInt16 object, Rect name_rect, bool constrained, Point mouse);
bool drag_flow_label(SInt16 object, Rect name_rect, bool constrained, Point mouse);

// Fills the label-drag seam of the clicks.
void install_label_drag();
