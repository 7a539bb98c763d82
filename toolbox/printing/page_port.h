// The printing port's drawing: a colour port whose bottleneck procedures draw into a Cairo
// context (a PDF page, or an image for the test destination) in place of pixels. Shapes, regions
// and lines become paths with QuickDraw's pen geometry (frames inside the shape, the pen hanging
// below and to the right of a line), text is drawn with the font table's FreeType outlines at
// the advances the standard procedures use, bit images as images and 8x8 patterns as repeating
// pattern surfaces. The or and bic transfer modes keep their meaning; the others draw as copy.
#pragma once

#include "toolbox/quickdraw/port.h"

typedef struct _cairo cairo_t;

// Where a printing port draws. The port's local coordinates are those of the page (moved by
// SetOrigin as usual); the page's (0, 0) lies at sheet_origin on the sheet, in points.
struct Page_Canvas {
    cairo_t *cr;        // the page being drawn; null drops every drawing call
    Point sheet_origin;
    bool grey;          // colours are drawn as their greys (black-and-white printing)
};

// Opens `port` as a colour port over `page` (its port rectangle and visible region), drawing
// through `procs`, which this fills, into `canvas` (kept by pointer in the port's refCon). The
// port becomes current.
void open_page_port(GrafPtr port, QDProcs *procs, Page_Canvas *canvas, const Rect &page);
void close_page_port(GrafPtr port);
