// The equation listing of a Model: one line per variable or heading, in one of three orders
// (by sector, alphabetical, run order), each line measured to its wrapped height and laid out
// on pages. The view record lives in the Model's equation-view slot and is never saved; the
// line texts come from line_texts.h, drawing and clicks from the equation view window.
#pragma once

#include "toolbox/quickdraw/port.h"
#include "toolbox/types.h"

#include <string>

// Heading codes (negative entity numbers of a line).
enum : SInt16 {
    kHeadingInflows = -1,
    kHeadingOutflows = -2,
    kHeadingLoneFlow = -3,     // before a flow without source and sink
    kHeadingSector = -4,
    kHeadingNoSector = -5,
    kHeadingSectorDoc = -6,
    kHeadingFirstRunOrder = -7,
    kHeadingSecondRunOrder = -8,
};
// How a line was listed (its code); a sector object index also means "in its own sector".
enum : SInt16 {
    kListedPlain = -1,
    kListedReference = -2,     // a flow shown as a reference to another sector
    kListedUnderStock = -3,
    kListedSecondRunOrder = -4,
    kListedFirstRunOrder = -5,
};
// Listing orders of the drawing header.
enum : SInt16 { kOrderBySector = 0, kOrderAlphabetical = 1, kOrderRunOrder = 2 };

struct Equation_Line {
    SInt16 selected; // 1 selected
    SInt32 top;      // pixels from the first line's top
    SInt32 height;
    SInt16 entity;   // entity number, or a heading code
    SInt16 code;
    SInt16 level;    // indent: level 0 is 7 pixels, level n 20 n + 10
};

// The record in the Model's slot: this header, then line_count lines in the same handle.
struct Equation_View {
    Rect page_rect;        // the page the layout uses without a valid print record
    SInt32 line_height;    // ascent + descent + leading + 1 of the listing font
    SInt32 line_count;
    SInt32 selected_count; // above 0 when a line became selected
    SInt32 next_top;
    SInt32 current_top;
    SInt32 page_count;
};

// --- Creating and freeing ---
Handle new_equation_view();
void dispose_equation_view(Handle view);
void equation_view_init();     // start-up
void equation_view_shutdown(); // shutdown

// --- Building ---
// Lists the current Model in its drawing's order. Out of memory keeps the previous lines and
// says so.
void rebuild_equation_view();
bool listing_built();
// Compact mode, for listings too tall to scroll: smaller text and lines; it takes effect at the
// next rebuild and stays on until the view record goes.
void request_compact_listing();
bool compact_listing();

// --- Reading the listing of the current Model ---
Handle current_equation_view();
SInt32 equation_view_line_count();
SInt32 equation_view_line_height();
SInt32 equation_view_page_count();
bool equation_view_line(SInt32 index, Equation_Line *out); // false outside the listing
// The header and lines of the current listing, for the view to mark and unmark lines; null
// without a view (lines: without lines). Valid until the listing is rebuilt.
Equation_View *equation_view_header();
Equation_Line *equation_view_lines();
SInt16 compact_text_size(); // the text size of compact mode
// The listing as text, every line in copy form, lines separated by CR LF.
std::string equation_listing_text();

// --- Used while building (by the line texts) ---
// The line(s) of one variable: every element of an array with an equation per element.
void add_entity_lines(SInt16 entity, SInt16 mode, SInt16 code, SInt16 level);
// Measures the text in the listing font and adds its line.
void measure_and_add_line(std::string text, SInt16 entity, SInt16 code, SInt16 level);
void add_equation_line(SInt32 height, SInt16 entity, SInt16 code, SInt16 level);
SInt16 listing_order();        // the order being built or shown
bool documentation_shown();    // the drawing's documentation option is 1 or 3
