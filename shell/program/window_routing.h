// What the event loop asks of the windows by their kind: activation and update, a click in a
// window's frame or content, and the program coming to the front again. Drawing windows go to
// the generic window layer, registered floating windows to the palette layer, dialogs to the
// dialog manager; any other window gets what every window needs.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/windows/windows.h"

// Activation and update by the window's kind; nothing for a null window.
void activate_window_by_kind(WindowPtr window, bool active);
void update_window_by_kind(WindowPtr window);
// Deactivates the front document window by its kind (around modal work).
void deactivate_front_window();

// A mouse-down in a part of a window (FindWindow's inDrag, inGrow, inGoAway, inZoomIn, inZoomOut
// or inContent) that the window's own kind does not take.
void click_window_part(WindowPtr window, SInt16 part, const EventRecord &event);

// The application came to the front (resume) or went behind another (suspend).
void resume_application(bool convert_clipboard);
