// The entries through which the diagram reaches the buttons and media frames drawn on it: a
// button drawn released, a picture or movie frame drawn, a press on a button under the pointer
// tool, and the cursor a button sets over itself. The presentation layer fills them at start-up;
// until then buttons and frames are not drawn, a press on a button goes on as for any object and
// the tool's cursor shows over it.
#pragma once

#include "toolbox/cursors/cursors.h"
#include "toolbox/events/events.h"
#include "toolbox/types.h"

struct Presentation_Seams {
    void (*draw_button)(SInt16 object);
    void (*draw_media_frame)(SInt16 object);
    bool (*button_click)(SInt16 object, const EventRecord *event); // true when the button took it
    // The cursor a button sets over itself at a window point; false when it leaves it to the tool.
    bool (*button_cursor)(SInt16 object, Point where, Cursor *cursor);
};
Presentation_Seams &presentation_seams();
void reset_presentation_seams();
