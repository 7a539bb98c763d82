// The small arrow buttons of the definition dialogs (stepping through array elements by row and
// column), drawn with lines in a pressed or released look, or dimmed, and the trackers that
// follow a press on one the way a push button does.
#pragma once

#include "toolbox/dialogs/dialogs.h"

// Icon codes: the pressed looks ignore the state; the released looks are live (state 1) or dimmed.
enum : SInt16 {
    kDownRowPressed = 162,
    kUpRowPressed = 166,
    kRightColumnPressed = 167,
    kLeftColumnPressed = 168,
    kRightColumnReleased = 169,
    kLeftColumnReleased = 170,
    kDownRowReleased = 10034,
    kUpRowReleased = 10038,
};

// Draws the 16 x 16 arrow of `code` at the rectangle's top-left (its bottom for the row arrows);
// any other code draws nothing. The pen and the foreground colour are kept.
void draw_icon_by_code(const Rect &r, SInt16 code, SInt16 state);

// Follows a press inside `r` of the dialog the way a push button does: `look` (r, true, data)
// while the mouse is inside, (r, false, data) once it leaves or comes up; true when it comes up
// inside.
using Press_Look = void (*)(const Rect &r, bool pressed, const void *data);
bool track_press(DialogPtr dialog, const Rect &r, Press_Look look, const void *data);

// Follows a press on an arrow button: the pressed look while the mouse is inside, the released
// one outside; true when the button comes up inside (or was already up).
bool track_icon_button_a(DialogPtr dialog, const Rect &r); // up row
bool track_icon_button_b(DialogPtr dialog, const Rect &r); // down row
bool track_icon_button_c(DialogPtr dialog, const Rect &r); // right column
bool track_icon_button_d(DialogPtr dialog, const Rect &r); // left column
