// Text in ports: the current port's font, face, size and transfer mode, drawing counted strings
// and runs of Mac Roman bytes at the pen (which moves past them), measuring them, and text drawn
// upward for vertical labels. Drawing and measuring go through the port's text and measuring
// bottleneck procedures, so recorded pictures and printed pages see the same calls; StdText and
// StdTxMeas, the standard ones, rasterise and measure with the font table's strikes.
#pragma once

#include "toolbox/quickdraw/port.h"

#include <vector>

// Text settings of the current port
void TextFont(SInt16 font);
void TextFace(Style face);
void TextSize(SInt16 size); // 0: the font's default (12)
void TextMode(SInt16 mode); // srcOr (the default), srcCopy, srcXor, srcBic and their not-forms
void SpaceExtra(Fixed extra); // added to the width of each space

// Drawing at the pen, which moves right by the text's width. The transfer mode and the port's
// fore (and, for srcCopy and srcBic, back) colour are honoured, clipped like every drawing.
void DrawString(ConstStringPtr s);
void DrawText(const void *textBuf, SInt16 firstByte, SInt16 byteCount);
void DrawChar(SInt16 ch);

// Measuring in the current port's font, face and size. Widths are whole pixels from the font
// files' advance widths (plus the face's extra pixels and the space extra).
SInt16 StringWidth(ConstStringPtr s);
SInt16 TextWidth(const void *textBuf, SInt16 firstByte, SInt16 byteCount);
SInt16 CharWidth(SInt16 ch);
void GetFontInfo(FontInfo *info);

// The layout that StdText gives a run in the current port's settings, so that another text
// procedure (a printed page) places each glyph where the standard one does.
struct Text_Run_Layout {
    SInt16 size;              // the text size after scaling by numer / denom
    FontInfo info;            // of that size
    SInt16 underline_rows;    // the underline covers rows 1 .. underline_rows below the baseline
    std::vector<int> offsets; // the pen offset of each character; one more entry: the run's width
};
void layout_text_run(const void *textBuf, SInt16 byteCount, Point numer, Point denom, Text_Run_Layout *layout);

// Upward text: the run is drawn turned a quarter anticlockwise, its baseline running up from the
// pen, the tops of the letters to the left; the pen moves up by the text's width. A picture being
// recorded keeps it as the text between TextBegin and TextEnd comments with an angle of 90.
void draw_string_upward(ConstStringPtr s);
void draw_text_upward(const void *textBuf, SInt16 firstByte, SInt16 byteCount);
bool text_is_upward(); // true while the text procedure is asked for upward text

// Picture comments that carry text rotation (kinds and the data of TextBegin)
enum : SInt16 { kTextBeginComment = 150, kTextEndComment = 151, kTextCenterComment = 154 };

// Anti-aliased glyphs (the default) or one-bit glyphs (coverage of half or more)
void set_text_antialiasing(bool on);
