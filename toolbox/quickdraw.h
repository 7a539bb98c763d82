// QuickDraw: ports, pens, colours, shapes, regions, bit images, off-screen worlds and PNG files.
#pragma once

#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/quickdraw/bits.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/quickdraw/gworld.h"
#include "toolbox/quickdraw/png.h"
#include "toolbox/quickdraw/resource_loaders.h"
