// The frame tool and the resizing of frames. The tool draws a new sector on the model layer or a
// new process frame on the process layer; with the layers linked each new frame gets a twin in
// the other layer, placed where there is room. Frame-like objects are resized by dragging one of
// their four corner nubs, within their kind's minimum size, the largest size and the drawing's
// maximum extent, and never onto another frame of their kind; a sector that holds its contents
// never shrinks past them.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/types.h"

constexpr SInt16 kSectorFrameTool = 13, kProcessFrameTool = 25;
constexpr SInt16 kFrameProbeLimit = 500;
constexpr SInt16 kFrameMaxSize = 4095;

// --- The frame tool ---
bool frame_tool_click(const EventRecord *event, Point where);
// Makes the frame at the point (model units) and its twin; false (after telling) when it cannot.
bool frame_tool_create(SInt16 *made, Point where);
bool frame_tool_failed(); // the last use of the tool made nothing
// Page-by-page search for a place of a 155 x 75 probe that meets no frame of the kind.
bool find_free_frame_place(Point *place, UInt8 kind);
// The process frame of model-layer sector `sector` (the current drawing) at `place` of the process
// layer, given the sector's title and made its partner; its index there, -1 when none was made.
SInt16 add_sector_process_frame(SInt16 sector, Point place);
bool place_frame_near(const Rect &window_rect, Point *place, UInt8 kind);
bool search_free_frame_place(UInt8 kind, Rect *window_rect);
bool layers_linked();

// --- Nubs ---
enum class Nub_Corner { none, top_left, top_right, bottom_left, bottom_right };
Nub_Corner nub_corner_at(Point where, SInt16 object); // of the nubs as last computed for it
Rect nub_anchor_rect(Nub_Corner corner, const Rect &r, SInt16 min_height, SInt16 min_width);
// The new rectangle while a corner nub is dragged (window pixels); content is the visible area.
Rect nub_resize_rect(const Rect &anchor, Point mouse, const Rect &current, Nub_Corner corner, SInt16 min_height,
                     SInt16 min_width, const Rect &content);
SInt16 sector_top_edge(Nub_Corner corner, Point mouse, const Rect &current, const Rect &anchor, SInt16 minimum,
                       const Rect &content);
SInt16 sector_left_edge(Nub_Corner corner, Point mouse, const Rect &current, const Rect &anchor, SInt16 minimum,
                        const Rect &content);
SInt16 sector_bottom_edge(Nub_Corner corner, Point mouse, const Rect &current, const Rect &anchor, SInt16 minimum,
                          const Rect &content);
SInt16 sector_right_edge(Nub_Corner corner, Point mouse, const Rect &current, const Rect &anchor, SInt16 minimum,
                         const Rect &content);
void autoscroll_for_resize(Point mouse);
Rect enclose_rect(const Rect &inner, const Rect &outer);
// Minimum size (height, width) of a kind for nub resizing, model units.
Point frame_minimum_size(SInt16 object);

// --- Resizing ---
void resize_frame_by_nub(Point where, SInt16 object);
void resize_sector_by_nub(Point where, SInt16 sector);
// The rectangle to keep after the extent and overlap rules (model units).
Rect frame_resize_limit(SInt16 object, const Rect &next, const Rect &previous);
void sector_resize_limit(const Rect &next, Rect *out, SInt16 object, const Rect &previous);
void process_frame_resize_limit(const Rect &next, Rect *out, SInt16 object, const Rect &previous);

void install_frame_tool();
