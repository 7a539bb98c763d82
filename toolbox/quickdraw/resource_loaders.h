// QuickDraw's resources: patterns ('PAT ', 'PAT#'), palettes ('pltt') and colour icons ('cicn'),
// read from the open resource files in their classic big-endian layouts. Every count and size is
// checked against the resource's bytes; a malformed resource reads as missing.
#pragma once

#include "toolbox/quickdraw/bits.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/pen.h"

// The 'PAT ' resource itself (8 bytes), or null; release it with ReleaseResource.
PatHandle GetPattern(SInt16 id);
// Pattern `index` (from 1) of the 'PAT#' list; *pat is left alone when there is none.
void GetIndPattern(Pattern *pat, SInt16 patternListID, SInt16 index);
// A new palette from the 'pltt' resource (the caller disposes of it), or null.
PaletteHandle GetNewPalette(SInt16 id);
// A new colour icon from the 'cicn' resource (1, 2, 4 or 8-bit indexed pixels with their colour
// table), or null; dispose of it with DisposeCIcon.
CIconHandle GetCIcon(SInt16 id);
// One-bit 32x32 icons: the 'ICON' resource (128 bytes), drawn scaled into r in srcCopy.
Handle GetIcon(SInt16 id);
void PlotIcon(const Rect *r, Handle icon);
// The same from a 'cicn' resource's bytes.
CIconHandle cicon_from_bytes(const UInt8 *bytes, Size size);
