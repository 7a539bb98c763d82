// Dragging the selection of the current drawing: the drag state that the drag loop sets up, the
// action procedures that DragGrayRgn calls on every step (they scroll near the window's edges,
// turn the mouse into an offset of the dragged group, keep it inside the drawing, the selection's
// container, the sectors and the process frames, and highlight a cloud a dragged stock may join),
// the rectangles a drag works with, and the drag loop itself, which moves every object by the
// final offset through move_object.
#pragma once

#include "toolbox/events/events.h"
#include "toolbox/types.h"

#include <vector>

// One container of the drawing while containers are dragged in the expanded mode.
struct Container_Rect {
    SInt16 index = -1;
    bool highlighted = false;
    Rect rect{}; // model units; filled on the first step
};

// What the drag loop sets before tracking and the drag procedures keep up to date.
struct Drag_State {
    Point grab{};        // model units: the press minus the group's top-left
    Point object_grab{}; // model units: the press minus the dragged object's location
    Rect group{};        // model units: the union of the dragged objects' rectangles
    Rect reach{};        // model units: the same without the handle margins (a sector's frame may reach 1)
    Point offset{};      // window pixels: the current drag offset (v, h)
    Point model_offset{}; // the same in model units
    Point frame_offset{}; // model units: the offset of the dragged containers' frames
    SInt16 dragged = -1; // the object itself when one object is dragged
    // The drop target, highlighted while the stock or nub is over it.
    SInt16 target = -1;
    SInt16 target_selection = 0;
    SInt16 target_arc = 0;
    Point target_point{};
    std::vector<Container_Rect> container_rects;
    bool first_step = true;
    SInt16 sectors_tested = 0;
};
Drag_State &drag_state();
// Sets the state for a drag of the selection from a window point: group, grab offsets, the
// dragged object and a cleared target.
void begin_drag_state(Point press);

// --- Rectangles ---
// The window rectangle an object takes while dragged: frames and text blocks with the margin of
// their corner handles; with `handles` false without that margin, and a sector by its frame and
// its title bar.
void object_drag_rect(SInt16 index, Rect *r, bool handles = true);
// The union of the drag rectangles of the objects that move (window pixels) and how many; the
// union of their locations (model units) beside.
Rect selection_drag_bounds(SInt16 *count, Rect *locations);
// The union of the rectangles with label of the moving container members, window pixels.
Rect members_drag_rect();

// --- Drag procedures (DragGrayRgn's action procedures) ---
void stock_drag_proc();
void general_drag_proc();
void agg_drag_proc();
void sector_drag_proc();
void nub_drag_proc();
// The drop-target test of a dragged stock over a cloud, for the mouse (window pixels) and the
// step's offset (model units); answers the point it remembers with the target.
Point drop_target_step(Point mouse, SInt16 dh, SInt16 dv);
void clear_drop_target();

// --- Containers while dragging ---
void collect_container_rects();
// True when the moved rectangle (model units) of `container` would overlap another shown,
// unselected container (or has a negative corner); the overlapped ones are highlighted.
bool container_sector_overlap(SInt16 container, const Rect &rect);
// Whether the container's box moved by the offset keeps its centre over its frame and its frame
// at least 40 units above it.
bool container_box_fits(SInt16 container, SInt16 dh, SInt16 dv);
// Frames (on) or unframes a container rectangle of the list in XOR.
void highlight_container_rect(std::size_t position, bool on, const Rect &rect);

// --- The drop of a stock onto a cloud ---
// Connects the stock to the free end of the cloud's flow in place of the cloud, when the
// connection rules allow it: the cloud goes, the links join, the flow takes the kind the
// connection needs. True when connected.
bool drop_stock_on_cloud(SInt16 stock_object, SInt16 cloud);
// The test both use: a stock object, a cloud in its container, a flow the stock is not yet
// linked to, and a connection the rules allow.
bool stock_may_join_cloud(SInt16 stock_object, SInt16 cloud);

// Erases the drop outlines still drawn (the container frames framed during the drag).
void erase_drop_highlights();
// Moves the point by what brings `rect` inside `frame`: a rect wider than the frame is aligned
// on its right edge, one taller on its bottom edge.
void offset_rect_inside(Point *point, const Rect &rect, const Rect &frame);

// --- The drag loop ---
// What a drag's final offset does: the selected sectors' frames, then every selected object (a pipe
// with both ends selected whole) move; moved sectors that do not carry their contents take in what
// lies inside them. The move lists are those collect_moving_frames filled.
void move_dragged_selection(SInt16 dh, SInt16 dv, SInt16 frame_dh, SInt16 frame_dv);
// Drags the selection from a press on `hit` (window point) and moves what was dragged.
void drag_selection(SInt16 hit, Point where, const EventRecord *event);

// Fills the drag seam of the clicks.
void install_object_drag();
