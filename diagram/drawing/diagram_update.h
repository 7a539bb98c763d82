// The update of a drawing window: the background and the page frame, then the objects that meet
// the update region, in passes by kind (picture and movie frames first, then stocks, flows,
// converters and the rest, connectors, sectors, expanded containers, process frames, text blocks
// and buttons last); the per-kind dispatcher draw_object; and the invalidations through which
// every other part asks for a redraw. Everything works on the current drawing in window pixels.
#pragma once

#include "store/containers/list.h"
#include "toolbox/quickdraw/port.h"

#include <cstddef>
#include "toolbox/quickdraw/port.h"
#include "toolbox/types.h"

// What the drawing passes read, set by their owners around whole passes.
struct Diagram_Draw_State {
    SInt16 printing = 0;      // 0 screen; 1 page printing, 2 a picture of the diagram, 4 a report
    bool recording = false;   // a picture of the diagram is being recorded
    UInt8 kind_drawn = 0;     // the kind letter of the object being drawn
    bool run_values_shown = false;
    bool run_going = false;   // a run is going on (movie idle time waits)
    // Raised around the drawing of a window's contents: the device bars keep their state
    // meanwhile, whatever the objects drawn ask.
    UInt8 pass_suppression = 0;
};
Diagram_Draw_State &diagram_draw_state();

// --- Drawing ---
void draw_diagram_update();   // the draw message of a drawing window
void draw_diagram_contents(); // background, page frame, objects, the in-place editor
// The ordered passes over a LIST of object indexes (from objects_in_rect); `members_too` lets
// objects inside containers be drawn in the main pass while a picture is recorded.
void draw_objects_in_list(LIST *list, bool members_too);
void draw_object(SInt16 index);
// Shown, and (printing, or its bounds meet the content rectangle).
bool object_visible_in_window(SInt16 index);
// The pen colour of an object: its own colour clamped against the drawing's background.
SInt16 object_pen_colour(SInt16 index);
SInt16 drawing_background_colour();
// A colour index the screen shows that is never `avoid` (-1: any), `fallback` for one out of range.
SInt16 clamp_colour(SInt32 colour, SInt32 fallback, SInt32 avoid); // the drawing's colour word clamped to the screen

// --- Invalidation ---
void inval_object(SInt16 index);
void inval_object_name(SInt16 index);
void inval_entity_and_aliases(SInt16 entity);
void inval_alias_names(SInt16 entity);
void inval_undefined_entities();
void inval_diagram_window();

// Redraws the animated values of the model layer's window during a run.
void run_redraw_model_diagram(bool erase, bool clip_containers);

// Copies at most n characters and a terminator into a buffer of n + 1 bytes.
char *strcpy_limited(char *destination, const char *source, std::size_t n);

// Fills the store's drawing entries (inval_object, inval_diagram_window, run redraw).
void install_diagram_update();
