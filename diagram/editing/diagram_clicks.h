// Clicks and keys in the content of a drawing window. A press first meets the window-wide rules
// (the drawing limit, pads on the diagram, the tool the modifiers and the point choose, the
// active object's editor) and then goes to the tool's handler: the pointer's own handling here
// (selecting, the shift toggle, double-clicks that open, the hold that drags, the rubber band
// from empty space), the colour tool and the eyedropper; every other tool through the handler
// table of editing_seams, a tool without one beeping. Keys go to the active object's editor or
// nudge the selection.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/types.h"
#include "toolbox/windows/windows.h"

constexpr SInt16 kDragHoldTicks = 10;    // a press on an object shorter than this never drags
constexpr SInt16 kMarqueeHoldTicks = 20; // a press on empty space shorter than this never bands

// What the clicks remember from one to the next.
struct Click_State {
    SInt16 last_object = -1;    // the object of the last click that may start a double-click
    UInt32 last_when = 0;
    SInt16 container_level = 0; // the container depth of the last object clicked or banded
    SInt32 marquee_callbacks = 0;
    Point last_point{-1, -1};   // model units: where zoom-in centres; (-1, -1) none
};
Click_State &click_state();
// The last click point (model units, (-1, -1) none) and its clearing; the update pass clears it
// once it leaves the window's content.
Point last_click_point();
void clear_last_click_point();
void forget_last_click_outside(const Rect &content);

// The content click of a drawing window (its port current, its drawing current).
void drawing_content_click(WindowPtr window, const EventRecord *event);
// The same from a window point; true when something took the click.
bool diagram_content_click(Point where, const EventRecord *event);

void diagram_mouse_down(Point where, const EventRecord *event);
// The kind's own click; false when it declined (the object is then selected plainly).
bool click_object_by_kind(SInt16 hit, Point where, const EventRecord *event, bool double_click);
// Tracks a rubber band from `start` and toggles what it catches; answers the container level.
SInt16 marquee_select(Point start, bool command, SInt16 level);
// The objects a band over a window rectangle catches, each once (linked devices as their partner),
// given to `act`; answers the container depth of the last one.
SInt16 band_select(const Rect &band, SInt16 start_container, void (*act)(SInt16 object), SInt16 level);

void colour_tool_click(Point where, const EventRecord *event);
void eyedropper_click(Point where);

// A key for the current drawing; true when the diagram took it.
bool diagram_key(const EventRecord *event, bool shift);

// Waits for the next tick of the clock.
void wait_next_tick();
// The stock dialog asks before changing a stock's kind; the change always goes on.
bool kind_change_refused();

// Fills the content-click and key entries of the shell's diagram hooks.
void install_diagram_clicks();
