// The floating window that shows a button's information (a text, a picture or a movie) beside
// the button, inside the drawing window. The user drags it (its place is kept as the button's
// offsets) and resizes it (its size is kept in the button); its close box hides it.
#pragma once

#include "store/model/drawing_model.h"
#include "toolbox/events/events.h"
#include "toolbox/windows/windows.h"

constexpr SInt16 kInfoWindowId = 2108; // 'WIND'
constexpr SInt16 kInfoMinimumSize = 50;
constexpr SInt16 kInfoBackgroundColour = 80;

// Makes the window once (hidden, reference constant -1); later calls do nothing.
void create_info_window();
WindowPtr info_window(); // null before it is made
bool is_info_window(WindowPtr window);
SInt16 info_window_button(); // the button whose information shows; -1 none
// A procedure for a floating window that ignores its event; answers 0.
SInt16 do_nothing(const EventRecord *event);

// Shows the information of a button of the current drawing, or of `drawing` when the button
// lies in another one (made current around the work); nothing for a button without information.
void show_info_window(SInt16 button, Drawing_Handle drawing = nullptr);
void hide_info_window();
void redraw_info_window(bool flag); // drawn in its port now when the flag is set
void update_info_window();          // its update event
// A mouse-down in the window by FindWindow part: the content goes to its movie's controllers,
// the drag bar moves it within the drawing window, the grow box sizes it (at least 50 x 50),
// the close box hides it.
void info_window_click(const EventRecord *event, SInt16 part);
// The window's draw procedure: the information in the rectangle (the window's content).
void info_btn_window_draw(Rect *area);
