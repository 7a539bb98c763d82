// The page grid of the current drawing: the size of one printer page (from the document's print
// record, a 552 x 730 portrait page without a valid one), the drawing limit (the largest whole
// number of pages within 15999 pixels each way) and the drawing's extent in whole pages, which
// the drawing window's scroll bars run over.
#pragma once

#include "toolbox/types.h"

constexpr SInt16 kDrawingLimitPixels = 15999;
constexpr SInt16 kDefaultPageWidth = 552;
constexpr SInt16 kDefaultPageHeight = 730;

struct Page_Grid {
    Rect page{0, 0, kDefaultPageHeight, kDefaultPageWidth}; // (0, 0, height, width)
    SInt16 page_width = kDefaultPageWidth;
    SInt16 page_height = kDefaultPageHeight;
    SInt16 limit_width = SInt16(kDrawingLimitPixels / kDefaultPageWidth * kDefaultPageWidth);
    SInt16 limit_height = SInt16(kDrawingLimitPixels / kDefaultPageHeight * kDefaultPageHeight);
    Rect extent{0, 0, kDefaultPageHeight, kDefaultPageWidth}; // (0, 0, pages down x height, pages across x width)
};
const Page_Grid &page_grid();
void reset_page_grid(); // the defaults (tests)

// Works the grid out again for the current drawing; skipped in the equation layer and while a
// model runs. Mode 1 follows a new page size; in mode 0 the drawing's stored page counts only
// grow. Page counts and the scroll origin are kept within the limit.
void setup_page_grid(SInt16 mode);
// The limits alone, from the page size kept.
void update_page_limits();

// The largest scroll origin for an extent: (extent - 25) truncated to a multiple of 128.
SInt16 scroll_limit(SInt16 extent);
// The page size of a print record's page rectangle (the defaults below 10 pixels); `valid` false
// gives the defaults.
void page_size_of(const Rect &page_rect, bool valid, SInt16 *width, SInt16 *height);
