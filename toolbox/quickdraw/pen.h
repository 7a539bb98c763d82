// The pen: 8x8 patterns, transfer modes and the pen state of the current port.
#pragma once

#include "toolbox/types.h"

// An 8x8 one-bit pattern, row 0 first, the high bit of a row at its left; a set bit is the
// foreground colour. Patterns are aligned to the port's local coordinate origin.
struct Pattern {
    UInt8 pat[8];
};
using PatPtr = Pattern *;
using PatHandle = Pattern **;

// Transfer modes. The pattern modes apply to shapes and lines, the source modes to CopyBits and
// text. The low two bits choose copy, or, xor, bic; 4 inverts the source or pattern first.
enum : SInt16 {
    srcCopy = 0, srcOr = 1, srcXor = 2, srcBic = 3,
    notSrcCopy = 4, notSrcOr = 5, notSrcXor = 6, notSrcBic = 7,
    patCopy = 8, patOr = 9, patXor = 10, patBic = 11,
    notPatCopy = 12, notPatOr = 13, notPatXor = 14, notPatBic = 15,
    transparent = 36, // copies every source pixel but those of the background colour
    hilite = 50,      // swaps the background and highlight colours under the pattern
};

struct PenState {
    Point pnLoc;
    Point pnSize;
    SInt16 pnMode;
    Pattern pnPat;
};

// The standard patterns (also in the qd globals)
extern const Pattern kPatWhite, kPatBlack, kPatGray, kPatLtGray, kPatDkGray;
Pattern pattern_from_bytes(const UInt8 bytes[8]);
void StuffHex(void *dst, const char *hex); // writes the bytes that a string of hex digits gives

// The pen of the current port
void PenNormal();                       // size 1x1, patCopy, black pattern
void PenSize(SInt16 width, SInt16 height);
void PenMode(SInt16 mode);
void PenPat(const Pattern *pat);
void BackPat(const Pattern *pat);
void GetPenState(PenState *state);
void SetPenState(const PenState *state);
void HidePen();
void ShowPen();
void GetPen(Point *pt);
