// Pipes: the walls of a flow's pipe or the thick line of a process-layer pipe along its points,
// the arrowheads at its ends (a wedge for a 'C' pipe), a flow's valve stem, the handles of a
// selected pipe, and the bare valve the pipe tool shows while dragging. Pipes recorded into a
// picture are bracketed by the picture comments 130 and 131.
#pragma once

#include "diagram/geometry/pipe_geometry.h"
#include "toolbox/types.h"

constexpr SInt16 kPipeBeginComment = 130;
constexpr SInt16 kPipeEndComment = 131;

// Draws the pipe of a route: `in_diagram` from the update (solid inside containers and for
// process pipes), clear for the pipe tool's preview.
void draw_pipe(const Pipe_Geometry &g, UInt8 kind, SInt16 selection, SInt16 index, bool in_diagram);
// The pipe tool's preview: the pipe and a bare valve at the route's location.
void draw_pipe_and_valve(const Pipe_Geometry &g, UInt8 kind, SInt16 selection, SInt16 index);
// The wedge of the circle of half-size s(radius) around (h, v), from direction - half_angle + 180
// over 2 x half_angle degrees, painted; flag bit 1 uses the light grey pattern.
void draw_arc_wedge(SInt16 h, SInt16 v, SInt16 direction, SInt16 radius, SInt16 half_angle, SInt16 flags);
