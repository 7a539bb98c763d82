// Coordinates and zoom of the current drawing: the conversions between model units (the signed
// 16-bit geometry every object keeps) and window pixels of the drawing window, the zoom setter,
// the zoom-in and zoom-out commands with their choice of the new scroll origin, and the XOR frames
// that show a zoom change. Everything reads the Draw_Specs of the drawing current on the drawing
// stack: scroll origin, zoom (128 = 100 %). Divisions truncate toward zero.
#pragma once

#include "toolbox/quickdraw/port.h"
#include "toolbox/types.h"

constexpr SInt16 kLeftStrip = 25;     // pixels of the tool strip left of the diagram
constexpr SInt16 kTopStrip = 22;      // pixels of the top strip, when it shows
constexpr SInt16 kDefaultZoom = 128;  // 100 %
constexpr SInt16 kSmallestZoom = 8;   // the ends of the zoom ladder
constexpr SInt16 kLargestZoom = 1536;

// The zoom of the current drawing (128 without one, and for a zoom word that is not positive, so
// that no conversion divides by zero).
SInt16 current_zoom();
void set_zoom(SInt16 zoom); // stores the zoom word of the current drawing; callers redraw
// 22 while the top strip shows (the Play in presentation mode, the model layer), else 0.
SInt16 drawing_top_margin();

// Base conversions: differences with the origin and the strips are taken in 16 bits, products
// and quotients in 32 bits; the results are not clamped.
SInt32 model_to_screen_x(SInt16 h);
SInt32 model_to_screen_y(SInt16 v);
SInt32 screen_to_model_x(SInt16 x);
SInt32 screen_to_model_y(SInt16 y);
SInt32 scale_length(SInt32 n);   // n x zoom / 128: every pixel size of a drawn object
SInt32 unscale_length(SInt32 n); // n x 128 / zoom

// Conversions into QuickDraw coordinates: model to window clamps each coordinate into
// -32768..32767, window to model does not clamp.
SInt16 clamp_coordinate(SInt32 n);
void model_to_window_rect(Rect *r);
void window_to_model_rect(Rect *r);
void model_to_window_hv(SInt16 h, SInt16 v, SInt16 *x, SInt16 *y);
void window_to_model_hv(SInt16 x, SInt16 y, SInt16 *h, SInt16 *v);
Point model_to_window_point(Point p);
Point window_to_model_point(Point p);

// The zoom ladder: the next step up and down (the same zoom at either end).
SInt16 zoom_step_in(SInt16 zoom);
SInt16 zoom_step_out(SInt16 zoom);
// The scroll origin (model units) that a zoom command chooses; content is the window's content
// rectangle, click the last click point ((-1, -1) none), extent the page extent (v, h). Both
// coordinates come out as non-negative multiples of 8.
Point zoom_out_origin(SInt16 old_zoom, SInt16 new_zoom, const Rect &content);
Point zoom_in_origin(SInt16 old_zoom, SInt16 new_zoom, const Rect &content, Point click, Point extent);

// The zoom commands of a drawing window; nothing happens at the end of the ladder. Zooming does
// not count as a change of the document.
void zoom_in();
void zoom_out();
// The XOR frames of a zoom change, between a rectangle and the content rectangle, in the drawing
// window's port (100 steps when slow, else 15); nothing is left on the screen.
void zoom_rect_animation(Rect r, bool slow);
void zoom_close_animation(Rect r, bool slow);
void zoom_frames(GrafPtr port, const Rect &content, const Rect &r, bool slow, bool closing);

// Rectangle helpers of the diagram's geometry. An empty rectangle stays empty when grown, and
// adds nothing to a union.
void grow_rect(Rect *r, SInt16 by);
void unite_rect(Rect *into, const Rect &r);
