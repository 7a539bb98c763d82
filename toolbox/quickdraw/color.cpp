/*
 * Keeps the fore, back and highlight colours in the port that qd.thePort names, converts colours
 * between RGB, HSV and 32-bit pixels, and manages palettes held in memory handles. With no current
 * port the setters do nothing and the getters answer fixed defaults. PmForeColor and PmBackColor
 * join the two halves: they look up an entry in the port's palette, or in the default one, and
 * pass the colour to RGBForeColor or RGBBackColor. The default is a palette set by the caller,
 * else a built-in one made on first use and shared from then on.
 */
#include "toolbox/quickdraw/color.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "toolbox/memory.h"
#include "toolbox/quickdraw/port.h"

namespace {

PaletteHandle default_palette = nullptr;
PaletteHandle builtin_palette = nullptr;

RGBColor classic_colour(SInt32 colour, bool fore)
{
    switch (colour) {
    case whiteColor: return RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    case blackColor: return RGBColor{0, 0, 0};
    case yellowColor: return RGBColor{0xFC00, 0xF37D, 0x052F};
    case magentaColor: return RGBColor{0xF2D7, 0x0856, 0x84EC};
    case redColor: return RGBColor{0xDD6B, 0x08C2, 0x06A2};
    case cyanColor: return RGBColor{0x0241, 0xAB54, 0xEAFF};
    case greenColor: return RGBColor{0x0000, 0x8000, 0x11B0};
    case blueColor: return RGBColor{0x0000, 0x0000, 0xD400};
    default: return fore ? RGBColor{0, 0, 0} : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    }
}

// Clamps first, so that a rounding error just outside 0..1 can't wrap round in the 16-bit result;
// 0.5 gives 32768.
UInt16 unit_to_16(double v)
{
    return UInt16(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
}

// White, black, the 6x6x6 colour cube, then a grey ramp.
PaletteHandle make_builtin_palette()
{
    RGBColor colours[256];
    int n = 0;
    colours[n++] = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    colours[n++] = RGBColor{0, 0, 0};
    // Counting down puts the brightest colours first: levels r, g, b (0..5) land at index 2 +
    // (5-r)*36 + (5-g)*6 + (5-b), so pure red (5,0,0) is entry 37.
    for (int r = 5; r >= 0; --r)
        for (int g = 5; g >= 0; --g)
            for (int b = 5; b >= 0; --b)
                colours[n++] = RGBColor{UInt16(r * 0x3333), UInt16(g * 0x3333), UInt16(b * 0x3333)};
    // 2 + 216 entries are taken, which leaves 38 greys. Dividing by ramp + 1 keeps both ends off
    // pure white and black, which the table already has: the greys run from 63854 down to 1680.
    int ramp = 256 - n;
    for (int i = 0; i < ramp; ++i) {
        UInt16 v = UInt16(65535L * (ramp - i) / (ramp + 1));
        colours[n++] = RGBColor{v, v, v};
    }
    return NewPalette(256, colours, pmTolerant, 0);
}

// The bounds check shared by the palette calls: null for a null palette or an index outside
// 0..pmEntries-1. The pointer goes into the handle's block, so use it at once and don't keep it.
ColorInfo *entry(PaletteHandle pal, SInt16 index)
{
    if (!pal || !*pal || index < 0 || index >= (**pal).pmEntries)
        return nullptr;
    return (**pal).pmInfo + index;
}

} // namespace

// --- Fore and back colours ---

void RGBForeColor(const RGBColor *c)
{
    if (GrafPtr port = qd.thePort)
        port->rgbFgColor = *c;
}

void RGBBackColor(const RGBColor *c)
{
    if (GrafPtr port = qd.thePort)
        port->rgbBkColor = *c;
}

void GetForeColor(RGBColor *c)
{
    GrafPtr port = qd.thePort;
    *c = port ? port->rgbFgColor : RGBColor{0, 0, 0};
}

void GetBackColor(RGBColor *c)
{
    GrafPtr port = qd.thePort;
    *c = port ? port->rgbBkColor : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
}

void HiliteColor(const RGBColor *c)
{
    if (GrafPtr port = qd.thePort)
        port->rgbHiliteColor = *c;
}

void GetHiliteColor(RGBColor *c)
{
    GrafPtr port = qd.thePort;
    *c = port ? port->rgbHiliteColor : RGBColor{0x9999, 0xCCCC, 0xFFFF};
}

// Stores both the classic constant and its RGB value; RGBForeColor changes only the RGB value and
// leaves fgColor as it was.
void ForeColor(SInt32 colour)
{
    if (GrafPtr port = qd.thePort) {
        port->fgColor = colour;
        port->rgbFgColor = classic_colour(colour, true);
    }
}

void BackColor(SInt32 colour)
{
    if (GrafPtr port = qd.thePort) {
        port->bkColor = colour;
        port->rgbBkColor = classic_colour(colour, false);
    }
}

// --- Conversions ---

void RGB2HSV(const RGBColor *rgb, HSVColor *hsv)
{
    double r = rgb->red / 65535.0, g = rgb->green / 65535.0, b = rgb->blue / 65535.0;
    double max = std::max({r, g, b}), min = std::min({r, g, b});
    double delta = max - min;
    double h = 0;
    // A grey has no spread between channels, so it skips the division and keeps hue 0.
    if (delta > 0) {
        if (max == r)
            h = (g - b) / delta;
        else if (max == g)
            h = 2 + (b - r) / delta;
        else
            h = 4 + (r - g) / delta;
        // h counts sixths of the colour circle from red, so pure green is 2/6, stored as 21845.
        // Hues between magenta and red come out negative and are moved up by a full turn.
        h /= 6;
        if (h < 0)
            h += 1;
    }
    hsv->hue = UInt16(std::lround(h * 65535.0) % 65536);
    hsv->saturation = max > 0 ? unit_to_16(delta / max) : 0;
    hsv->value = unit_to_16(max);
}

void HSV2RGB(const HSVColor *hsv, RGBColor *rgb)
{
    double h = hsv->hue / 65535.0 * 6, s = hsv->saturation / 65535.0, v = hsv->value / 65535.0;
    if (s <= 0) {
        rgb->red = rgb->green = rgb->blue = unit_to_16(v);
        return;
    }
    // Hue 65535 scales to exactly 6, one past the last sector, and is the same red as hue 0.
    if (h >= 6)
        h = 0;
    int sector = int(h);
    double f = h - sector;
    // Within a sector one channel stays at v and one at the low level p, while the third falls (q)
    // or rises (t) with f. Hue 21845 gives sector 2 with f 0, so at full saturation and value only
    // green is lit.
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r, g, b;
    switch (sector) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
    }
    rgb->red = unit_to_16(r);
    rgb->green = unit_to_16(g);
    rgb->blue = unit_to_16(b);
}

UInt32 rgb_to_pixel(const RGBColor &c)
{
    return 0xFF000000u | (UInt32(c.red >> 8) << 16) | (UInt32(c.green >> 8) << 8) | UInt32(c.blue >> 8);
}

RGBColor pixel_to_rgb(UInt32 pixel)
{
    // Repeating the byte maps 0xFF to 0xFFFF and 0x80 to 0x8080, so a pixel with alpha 0xFF
    // survives the trip through rgb_to_pixel unchanged.
    auto wide = [](UInt32 byte) { return UInt16(byte << 8 | byte); };
    return RGBColor{wide((pixel >> 16) & 0xFF), wide((pixel >> 8) & 0xFF), wide(pixel & 0xFF)};
}

// --- Palettes ---

PaletteHandle NewPalette(SInt16 entries, const RGBColor *colours, SInt16 usage, SInt16 tolerance)
{
    if (entries < 0)
        return nullptr;
    // pmInfo is declared with one element but runs on to the end of the block, so the size is
    // counted from its offset. A palette of no entries is allowed and still gets room for one.
    Size bytes = Size(offsetof(Palette, pmInfo)) + Size(std::max<SInt16>(entries, 1)) * Size(sizeof(ColorInfo));
    Handle h = NewHandleClear(bytes);
    if (!h)
        return nullptr;
    PaletteHandle pal = reinterpret_cast<PaletteHandle>(h);
    (**pal).pmEntries = entries;
    for (SInt16 i = 0; i < entries; ++i) {
        ColorInfo &info = *((**pal).pmInfo + i);
        info.ciRGB = colours ? colours[i] : RGBColor{0, 0, 0};
        info.ciUsage = usage;
        info.ciTolerance = tolerance;
    }
    return pal;
}

void DisposePalette(PaletteHandle pal)
{
    if (!pal)
        return;
    // Forgetting a disposed default lets GetDefaultPalette fall back to the built-in palette
    // instead of answering a dead handle.
    if (pal == default_palette)
        default_palette = nullptr;
    DisposeHandle(reinterpret_cast<Handle>(pal));
}

SInt16 palette_entries(PaletteHandle pal)
{
    return pal && *pal ? (**pal).pmEntries : 0;
}

void GetEntryColor(PaletteHandle pal, SInt16 index, RGBColor *c)
{
    ColorInfo *info = entry(pal, index);
    *c = info ? info->ciRGB : RGBColor{0, 0, 0};
}

void SetEntryColor(PaletteHandle pal, SInt16 index, const RGBColor *c)
{
    if (ColorInfo *info = entry(pal, index))
        info->ciRGB = *c;
}

void SetEntryUsage(PaletteHandle pal, SInt16 index, SInt16 usage, SInt16 tolerance)
{
    if (ColorInfo *info = entry(pal, index)) {
        info->ciUsage = usage;
        info->ciTolerance = tolerance;
    }
}

// Stores only the handle, so the palette has to outlive its use by the port.
void SetPalette(GrafPort *port, PaletteHandle pal, bool updates)
{
    if (port)
        port->palette = pal;
}

PaletteHandle GetPalette(GrafPort *port)
{
    return port ? port->palette : nullptr;
}

void SetDefaultPalette(PaletteHandle pal)
{
    default_palette = pal;
}

PaletteHandle GetDefaultPalette()
{
    if (default_palette)
        return default_palette;
    if (!builtin_palette)
        builtin_palette = make_builtin_palette();
    return builtin_palette;
}

void PmForeColor(SInt16 index)
{
    GrafPtr port = qd.thePort;
    if (!port)
        return;
    PaletteHandle pal = port->palette ? port->palette : GetDefaultPalette();
    RGBColor c;
    if (entry(pal, index))
        GetEntryColor(pal, index, &c);
    else
        c = RGBColor{0, 0, 0};
    RGBForeColor(&c);
}

void PmBackColor(SInt16 index)
{
    GrafPtr port = qd.thePort;
    if (!port)
        return;
    PaletteHandle pal = port->palette ? port->palette : GetDefaultPalette();
    RGBColor c;
    // The explicit test is needed here because GetEntryColor answers black for a bad index, while
    // a back colour has to fall back to white.
    if (entry(pal, index))
        GetEntryColor(pal, index, &c);
    else
        c = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    RGBBackColor(&c);
}
