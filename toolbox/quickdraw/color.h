// Colours: 16-bit-per-channel RGB and HSV triples, the classic colour constants, the fore and back
// colours of the current port, and palettes whose entries are named by index.
#pragma once

#include "toolbox/types.h"

struct GrafPort;

struct RGBColor {
    UInt16 red, green, blue;
};
struct HSVColor {
    UInt16 hue, saturation, value; // each 0..65535; hue 0 is red
};

// The classic eight colours of ForeColor and BackColor
enum : SInt32 {
    whiteColor = 30, blackColor = 33, yellowColor = 69, magentaColor = 137,
    redColor = 205, cyanColor = 273, greenColor = 341, blueColor = 409,
};

// Fore and back colours of the current port
void RGBForeColor(const RGBColor *c);
void RGBBackColor(const RGBColor *c);
void GetForeColor(RGBColor *c);
void GetBackColor(RGBColor *c);
void HiliteColor(const RGBColor *c); // the colour that hilite mode swaps with the back colour
void GetHiliteColor(RGBColor *c);
void ForeColor(SInt32 colour); // one of the classic constants; others give black (white for back)
void BackColor(SInt32 colour);

// Conversions
void RGB2HSV(const RGBColor *rgb, HSVColor *hsv);
void HSV2RGB(const HSVColor *hsv, RGBColor *rgb);
UInt32 rgb_to_pixel(const RGBColor &c); // 0xFFRRGGBB, the high byte of each channel
RGBColor pixel_to_rgb(UInt32 pixel);    // each byte repeated into both bytes of its channel

// Palettes: a table of entry colours. Usage and tolerance are kept but not acted on.
struct ColorInfo {
    RGBColor ciRGB;
    SInt16 ciUsage;
    SInt16 ciTolerance;
};
struct Palette {
    SInt16 pmEntries;
    ColorInfo pmInfo[1]; // pmEntries of them
};
using PalettePtr = Palette *;
using PaletteHandle = Palette **;
enum : SInt16 { pmCourteous = 0, pmTolerant = 2, pmAnimated = 4, pmExplicit = 8 };

// Building and changing palettes
PaletteHandle NewPalette(SInt16 entries, const RGBColor *colours, SInt16 usage, SInt16 tolerance);
void DisposePalette(PaletteHandle pal);
SInt16 palette_entries(PaletteHandle pal); // 0 for null
void GetEntryColor(PaletteHandle pal, SInt16 index, RGBColor *c); // black for an index out of range
void SetEntryColor(PaletteHandle pal, SInt16 index, const RGBColor *c);
void SetEntryUsage(PaletteHandle pal, SInt16 index, SInt16 usage, SInt16 tolerance);

// Palettes attached to ports (a window's port, an off-screen world); the default palette serves
// ports with none attached. Ports do not own their palettes.
void SetPalette(GrafPort *port, PaletteHandle pal, bool updates);
PaletteHandle GetPalette(GrafPort *port);
void SetDefaultPalette(PaletteHandle pal);
PaletteHandle GetDefaultPalette(); // a built-in 256-entry palette until one is set

// Fore and back colours of the current port from its palette's entries; an index past the end
// gives black (fore) or white (back).
void PmForeColor(SInt16 index);
void PmBackColor(SInt16 index);
