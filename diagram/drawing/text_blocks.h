// Text blocks (kind 't'): rectangles of styled text on a drawing, laid out by TextEdit in the
// block's font, face, size and justification scaled by the zoom, inside a margin that depends on
// the block's border, and fitted to whole lines. The module holds the margins and rectangles,
// the fitting, the borders and the text drawing (with the fitted-text routine other parts reuse),
// and the object's text style.
#pragma once

#include "toolbox/quickdraw/port.h"
#include "toolbox/types.h"

#include <string>

constexpr SInt16 kLabelLookBit = 0x2000; // of flag_word: the one-line label look
constexpr SInt16 kWideMarginLayout = 1;  // spare_text_word: the wide margin

// --- Margins (pixels) ---
SInt16 tblock_margin_base(SInt16 index);  // B: 15 wide, 1 bare label, else 5
SInt16 tblock_text_margin(SInt16 index);  // M: half the slack plus the border's extra, at least 2 - B
SInt16 tblock_inset(SInt16 index);        // I = scaled B + M, at least 1
// The remainder of fitting an inner height to whole lines: 0 fits, above 0 the slack left, below
// 0 the pixels missing (the inner height when below one line, less the line).
SInt16 line_fit_remainder(SInt16 inner_height, SInt16 line_height);

// --- The text ---
// The block's text: its handle's bytes up to the stored length or the first zero, whichever
// comes first.
std::string tblock_text(SInt16 index);
// A typed text with each line break held as CR LF, as a text read from a document is.
std::string text_with_held_line_ends(const std::string &text);
void set_tblock_text(SInt16 index, const std::string &text); // keeps the old text when memory fails

// --- Style and layout ---
// The object's font, face and scaled size in the current port; answers the line height
// (ascent + descent + leading + 1), 0 for a size of 0 or less.
SInt16 set_object_font(SInt16 index);
Rect tblock_frame_window_rect(SInt16 index);
// The text rectangle (window pixels) with its line height and line count.
Rect tblock_rects(SInt16 index, SInt16 *line_height, SInt16 *line_count);
// Fits the frame to whole lines: the slack is kept, or with grow the frame grows to the next line.
void relayout_tblock(SInt16 index, bool grow);
void relayout_all_tblocks();

// --- Drawing ---
void draw_tblock(SInt16 index);
void draw_tblock_text(SInt16 index);
// Draws text in R with TextEdit. Mode 1 (one line) shrinks the size, after widening R by up to
// `widen_limit` - 2 pixels a side, until the line fits; modes 0, 2 and 3 draw as laid out. Modes
// 1 and 3 (labels and button titles) break lines between words only.
void draw_fitted_text(const char *text, SInt32 length, Rect r, SInt16 justification, SInt16 font, Style face,
                      SInt16 size, SInt16 widen_limit, SInt16 mode);
void frame_rect_scaled(const Rect &r, SInt16 width);
