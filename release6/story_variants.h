// How the second configuration tells stories and traces: the diagram follows each revealed step,
// an option-click hides a traced object again, every step's object carries its note record while
// the story's drawing is hidden, hidden links are looked for through aliases, and a connector
// from a container leads a trace nowhere while it stands for one of the container's members.
#pragma once

#include "store/model/drawing_model.h"

#include <utility>
#include <vector>

// True when the object of the current drawing is shown and its location lies in the window's
// visible content.
bool object_in_view(SInt16 object);
// After a story step's object was revealed: the diagram is centred on it when it is out of view.
void bring_step_into_view(Drawing_Handle drawing, SInt16 object);

// The object a connector 'a' leads to; -1 when its from-end is a container and the connector
// stands for a member inside it (its stand-in word is not -1), or it is no connector.
SInt16 connector_trace_target(Drawing_Handle drawing, SInt16 connector);
// For an alias, the next alias of the same object after it in that object's attachment list; for
// any other object its first alias; -1 when none or the object is not there.
SInt16 next_alias(Drawing_Handle drawing, SInt16 object);

// An option-click on a shown object of a hidden drawing: the object (an alias stands for its
// object) is hidden again with its clouds, aliases, value displays and connectors, its sector too
// when nothing else of it is shown, and the objects linked to its variable are redrawn, so that
// their marks follow. A connector is hidden alone and its ends redrawn. True when it was hidden.
bool untrace_object(Drawing_Handle drawing, SInt16 object);

// While a story's drawing is hidden, each step of the told page whose object has no record of its
// own carries a note record made from the step's note (its place, size and content).
void attach_story_notes(Drawing_Handle drawing);
// The notes take back the records' place and size (a note moved during the story stays where it
// was put), and the records go.
void detach_story_notes(Drawing_Handle drawing);
// The objects that carry a note record now, with the note each was made from.
std::vector<std::pair<SInt16, Handle>> story_note_records();

// The entity's 16-bit definition status word (a container's one status value), -1 for an index
// that names no entity.
SInt16 entity_status_word(SInt16 entity);
