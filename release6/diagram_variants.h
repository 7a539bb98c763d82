// Diagram variants of the release-6 configuration: square handles on the vertices of a selected
// pipe, and container frames that may neither overlap another container nor come nearer than 8
// units to the drawing's top or left edge.
#pragma once

#include "toolbox/quickdraw.h"
#include "toolbox/types.h"

#include <vector>

// The handles of the pipe's vertices: squares of half-size pipe_hit_tolerance centred on each
// point of its route (window coordinates, clamped to 32767).
std::vector<Rect> pipe_vertex_handle_rects(SInt16 pipe);
void draw_pipe_vertex_handles(SInt16 pipe);

// Closest a container's frame may come to the drawing's top and left edges.
constexpr SInt16 kContainerEdgeMargin = 8;
// False when the rectangle (model units) of the container being moved or resized overlaps the
// frame of another container of the drawing (another selected one taken with the offset), or
// its top or left lies below 8.
bool container_rect_is_free(const Rect &rect, SInt16 container, Point offset);

// A switch to the model layer, with the drawing window's port current: the window brought up to
// date for the layer, then a selection of several objects kept to one container level, then a
// single selection made the active object.
void prune_selection_on_layer_switch();
