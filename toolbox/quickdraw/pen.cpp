/*
 * Defines the standard patterns and reads or changes the pen fields of the current port. Without a
 * current port the setters do nothing and the getters leave the caller's record untouched, so
 * callers should initialise it.
 */
#include "toolbox/quickdraw/pen.h"

#include <cctype>

#include "toolbox/quickdraw/port.h"

const Pattern kPatWhite = {{0, 0, 0, 0, 0, 0, 0, 0}};
const Pattern kPatBlack = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
const Pattern kPatGray = {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
// Sets 2 pixels in 8 on each row; kPatDkGray is its exact complement, with 6 in 8.
const Pattern kPatLtGray = {{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}};
const Pattern kPatDkGray = {{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}};

Pattern pattern_from_bytes(const UInt8 bytes[8])
{
    Pattern p;
    for (int i = 0; i < 8; ++i)
        p.pat[i] = bytes[i];
    return p;
}

// Stops at the first character that isn't a hex digit. The high nibble is stored first and clears
// the low one, so "1F3" writes 0x1F, 0x30; dst needs room for the digit count halved, rounded up.
void StuffHex(void *dst, const char *hex)
{
    auto *out = static_cast<UInt8 *>(dst);
    int nibbles = 0;
    for (const char *c = hex; *c; ++c) {
        if (!std::isxdigit(static_cast<unsigned char>(*c)))
            break;
        int v = std::isdigit(static_cast<unsigned char>(*c)) ? *c - '0' : (std::tolower(*c) - 'a' + 10);
        if (nibbles % 2 == 0)
            out[nibbles / 2] = UInt8(v << 4);
        else
            out[nibbles / 2] |= UInt8(v);
        ++nibbles;
    }
}

void PenNormal()
{
    GrafPtr port = qd.thePort;
    if (!port)
        return;
    port->pnSize = Point{1, 1};
    port->pnMode = patCopy;
    port->pnPat = kPatBlack;
}

void PenSize(SInt16 width, SInt16 height)
{
    // Point takes the vertical value first, hence height before width.
    if (GrafPtr port = qd.thePort)
        port->pnSize = Point{height, width};
}

void PenMode(SInt16 mode)
{
    if (GrafPtr port = qd.thePort)
        port->pnMode = mode;
}

void PenPat(const Pattern *pat)
{
    if (GrafPtr port = qd.thePort; port && pat)
        port->pnPat = *pat;
}

void BackPat(const Pattern *pat)
{
    if (GrafPtr port = qd.thePort; port && pat)
        port->bkPat = *pat;
}

void GetPenState(PenState *state)
{
    GrafPtr port = qd.thePort;
    if (!port)
        return;
    state->pnLoc = port->pnLoc;
    state->pnSize = port->pnSize;
    state->pnMode = port->pnMode;
    state->pnPat = port->pnPat;
}

void SetPenState(const PenState *state)
{
    GrafPtr port = qd.thePort;
    if (!port)
        return;
    port->pnLoc = state->pnLoc;
    port->pnSize = state->pnSize;
    port->pnMode = state->pnMode;
    port->pnPat = state->pnPat;
}

// pnVis is a counter, so hides nest and each needs its own ShowPen. PenState does not include it,
// so SetPenState won't undo a hide.
void HidePen()
{
    if (GrafPtr port = qd.thePort)
        --port->pnVis;
}

void ShowPen()
{
    if (GrafPtr port = qd.thePort)
        ++port->pnVis;
}

void GetPen(Point *pt)
{
    if (GrafPtr port = qd.thePort)
        *pt = port->pnLoc;
}
