// How a button looks on its drawing and how the mouse reaches it: the bevelled box, released or
// pressed, with its face (a title, a picture, or the arrow icon of a page or back button), the
// press that performs it, the selection and resizing of it by its author, the clicks that reach
// it while a model runs, its cursor, and the button tool that makes new buttons.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/cursors/cursors.h"
#include "toolbox/types.h"

constexpr SInt16 kButtonTool = 18;
constexpr SInt16 kArrowIconSize = 34; // the icon face's box, pixels

// The colour icon of an arrow face by nav_kind: 800 next, 801 previous, 802 first Scene, 803
// back; 0 for none.
SInt16 arrow_icon_of(SInt16 nav_kind);

// The frame text the face draws takes the button's title (the document keeps both): at once for a
// new button, so that its first drawing changes nothing the file holds.
void keep_frame_title(SInt16 object);
// Draws a button of the current drawing (nothing for a hidden one).
void draw_button(SInt16 object, bool pressed);
void draw_button_released(SInt16 object);
// A press under the pointer tool: a button that is not selected is performed (a hidden one too);
// true when the click was used here, false when the diagram handles it as for any object.
bool button_click(SInt16 object, const EventRecord *event);
// A click while a model runs: a Run button takes it and does nothing, a Pause or Stop button is
// performed; any other button leaves it.
bool run_control_button_click(SInt16 object, const EventRecord *event);
// The cursor over a button under the pointer tool: the tool's own inside it, the arrow over its
// handles and label; false when it chose none.
bool button_cursor(SInt16 object, Point where, Cursor *cursor);
// The button tool: a new button at the click, selected; a held click drags it at once.
bool create_button_at_click(SInt16 tool, Point where, const EventRecord *event, bool placement);
