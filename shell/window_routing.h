// What the event loop needs of the window layer: the front document window (the window the user
// works in, never a floating palette), activation and update of a window by its kind, the clicks
// in a window's frame, and hiding and showing the floating windows around modal work. Until the
// window layer gives each kind its own handlers, these do what any window needs: an update is
// answered, an activation highlights, the frame's boxes drag, grow, zoom and close.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/windows/windows.h"

// The window the user works in: the frontmost visible window that is neither floating nor a
// dialog; null when none.
WindowPtr front_document_window();

// Activation and update by the window's kind.
void activate_window_by_kind(WindowPtr window, bool active);
void update_window_by_kind(WindowPtr window);
// Deactivates the front document window by its kind (around modal work).
void deactivate_front_document();
// After a window closed: the front document window is activated again.
void reactivate_front_document();

// A click in a part of an active window's frame (inDrag, inGrow, inGoAway, inZoomIn, inZoomOut)
// or its content (inContent), for windows whose kind has no handler of its own.
void click_window_part(WindowPtr window, SInt16 part, const EventRecord &event);

// Floating windows, nested: the first hide takes them off the screen, the matching show brings
// back those that were shown.
void hide_floating_windows();
void show_floating_windows();
int floating_hide_depth();
// Keeps floating palettes above the document windows.
void sort_window_layers();

// The application came to the front (resume) or went behind another (suspend).
void resume_application(bool convert_clipboard);
