// Pad objects on the diagram: a click with the graph, table or loop pad tool makes a pad icon 'D'
// named after the pad kind with the next free number, and its pad with a first page in a window
// of its own (on a sequence Scene the pad lies on the drawing at once); a press held on drags the
// new icon into place.
#pragma once

#include "store/model/diagram_object.h"
#include "toolbox/events/events.h"
#include "toolbox/types.h"

#include <string>

// Pad kinds by tool: 21 graph, 23 table, 30 loop listing.
constexpr SInt16 kLoopPadTool = 30;

// The pad tool's click (event.where local to the current drawing window); `join` is passed on to
// the icon's creation. Nothing while a run is going or paused; true when a pad was made.
bool create_pad_object(const EventRecord &event, SInt16 kind, bool join);
// The highest number of the default-named pad icons of the kind on the current drawing; 0 none.
SInt16 next_pad_object_number(SInt16 kind);
// The default name of a pad kind (strings 15, 30 and 39 of list 1006).
std::string pad_default_name(SInt16 kind);
// The name of a pad icon 'D', the text its label shows; empty for other objects.
std::string pad_icon_name(const diagram_struct *o);

// Fills the pad tools' click handlers and the diagram's pad entries (a click on an embedded pad,
// opening a pad icon).
void install_pad_objects();
