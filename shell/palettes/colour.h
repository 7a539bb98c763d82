// Colour indexes and bevels. Every coloured thing names its colour by an index into the palette
// of the window it is drawn in; this module keeps the colour count of the device being drawn on
// and the two default indexes, turns a stored index into one the device can show, derives the
// five bevel shades of a colour through HSV, and draws the bevelled shapes that interface objects
// are built from. With fewer than 16 colours the shades collapse to the default indexes and solid
// colours become the white, grey and black pen patterns.
#pragma once

#include "toolbox/printing/printing.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/types.h"

constexpr UInt32 kNoColour = 0xFFFFFFFFu; // -1: no colour, drawn grey with fewer than 16 colours
constexpr SInt16 kProgramPalette = 500;    // 'pltt': 256 entries
constexpr SInt16 kSixteenPalette = 510;    // 'pltt': the 16 entries of a 16-colour screen
constexpr SInt16 kLightFillPattern = 130;  // 'PAT ': bevel faces on a black-and-white printer

// --- Counting and resolving ---
// Counts the colours of the screen (256 on our screens) and clamps the two defaults; callers
// pass (0, 1). Also loads the program's palette as the default palette on first use.
void update_colour_count(UInt32 background, UInt32 foreground);
// The same for a printing port: the printer's count when colour is wanted, else 2.
void set_port_colour_count(TPPrPort port, bool colour, UInt32 background, UInt32 foreground);
// Sets a count directly (off-screen work and tests), then clamps the defaults as above.
void set_colour_count(UInt32 count, bool printing, UInt32 background, UInt32 foreground);
// The program's colour table for the screen (510 with 16 colours, else 500), read once from the
// resource file or, when the file lacks it, taken from the built-in copy; it lasts the program's
// life, so edits of its entries do too. Never null.
PaletteHandle program_colour_table();
bool colour_table_was_missing(); // a table came from the built-in copy
// Tests: the tables are read again on next use. No port may still hold one.
void forget_colour_tables();
UInt32 colour_count();
UInt32 background_index();
UInt32 foreground_index();
bool printing_colours();

// An index the device can show that differs from `avoid` (-1: no constraint); `fallback` stands
// in for an index out of range.
UInt32 resolve_colour_index(UInt32 index, UInt32 fallback, UInt32 avoid);
// An index out of range becomes the background index; -1 becomes the foreground index.
UInt32 base_colour_index(UInt32 index);
// The pen colour of the current port: the palette entry with 16 colours or more, otherwise the
// white (background), grey (-1) or black pattern.
void set_fore_colour_index(UInt32 index);
// The palette entry nearest to the colour (largest channel difference; ties keep the lower
// index); 0 when none comes under 65535, -1 for a palette without entries.
SInt16 nearest_palette_index(PaletteHandle palette, const RGBColor &rgb);
// The palette a window draws with: its own, else the program's default palette.
PaletteHandle window_palette(GrafPtr window);

// --- Bevel shades, each answering a palette index ---
UInt32 bevel_shade_dark(GrafPtr window, UInt32 index);
UInt32 bevel_shade_deep(GrafPtr window, UInt32 index);
UInt32 bevel_shade_light(GrafPtr window, UInt32 index);
UInt32 bevel_shade_pale(GrafPtr window, UInt32 index);
UInt32 bevel_highlight_colour(GrafPtr window, UInt32 index);

struct Bevel_Colours {
    UInt32 dark, pale, light, highlight, deep;
};
void bevel_colours(Bevel_Colours *out, GrafPtr window, UInt32 index);

// --- Bevelled shapes, each drawn in the window's port and leaving the current port as it was ---
void draw_bevel_ring(const Rect &r, UInt32 light, UInt32 dark, bool sunken);
void draw_bevel_rect(GrafPtr window, Rect r, bool pressed, UInt32 index);
void draw_bevel_round_rect(GrafPtr window, Rect r, bool pressed, UInt32 index, SInt16 diameter);
void draw_double_bevel_box(GrafPtr window, Rect r, UInt32 index);
// A triangle of size s pointing up (0), right (1), down (2) or left (3) from the point.
void draw_bevel_shape(GrafPtr window, Point p, SInt16 s, bool pressed, UInt32 index, SInt16 direction);
RgnHandle bevel_triangle_region(Point p, SInt16 s, SInt16 direction); // the caller disposes it
// The arc of the w x h corner oval in corner 0 top-left, 1 top-right, 2 bottom-left,
// 3 bottom-right: part 0 the whole 90 degrees, 1 its first half, 2 its second.
void frame_corner_arc(const Rect &r, SInt16 corner, SInt16 part, SInt16 w, SInt16 h);
