// Hit tests of one object, as the spatial grid asks them through the editing services: whether
// a window point lies on an object's shape, and on a pipe's route. These answer from the
// geometry built so far (the rectangle with label, or the bounds of kinds whose own rectangles
// are not built yet; a connector near the middle of its path; the pipe hit tolerance); the
// editing code may install finer ones.
#pragma once

#include "toolbox/types.h"

// The index when the point lies on the shown object (with `names`, also on its name label from
// text size 3 on), else -1.
SInt16 shape_hit_test(Point window_point, SInt16 index, bool names);
// True when the point lies on the shown pipe's route: within the tolerance of a flow's route
// points, or of a process pipe's segments.
bool route_hit_test(Point window_point, SInt16 index);
