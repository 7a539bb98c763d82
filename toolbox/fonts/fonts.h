// The font table: classic font numbers and names mapped onto the DejaVu families (Sans, Serif,
// Sans Mono), loaded through FreeType from fixed files so that metrics are the same on every
// machine. Glyphs are rendered once per font, face and size into a cache of 8-bit coverage masks
// that the text drawing calls blend into ports. Text is Mac Roman bytes throughout.
#pragma once

#include "toolbox/quickdraw/port.h"

#include <string>

// Classic font numbers (GetFNum and GetFontName translate them).
enum : SInt16 {
    systemFont = 0,
    applFont = 1, // stands for the application font, Geneva
    newYork = 2,
    geneva = 3,
    monaco = 4,
    venice = 5,
    london = 6,
    athens = 7,
    sanFran = 8,
    toronto = 9,
    cairo = 11,
    losAngeles = 12,
    palatino = 16,
    times = 20,
    helvetica = 21,
    courier = 22,
    symbol = 23,
    mobile = 24,
};

// Style bits and FontInfo come with the port record.

// Names and numbers
void GetFontName(SInt16 family, StringPtr name); // empty for a number with no font
void GetFNum(ConstStringPtr name, SInt16 *family); // 0 when no font has that name (any case)
Boolean RealFont(SInt16 family, SInt16 size);     // a font of ours at a size we can draw
int font_count();                                 // the fonts a font menu lists, in name order
SInt16 font_number_at(int index);                 // 0 <= index < font_count()

// The drawable strike of (font, face, size): its glyph masks and integer metrics. Unknown font
// numbers fall back to the application font; size 0 means 12 points; sizes are kept in 1..1024.
// Only bold and italic select the outlines; the other style bits are applied when drawing.
struct Font_Glyph {
    SInt16 advance;       // integer advance width in pixels, from the font's own table
    SInt16 left;          // mask's left edge relative to the pen
    SInt16 top;           // mask's top row relative to the baseline (negative above it)
    UInt16 width;
    UInt16 height;
    const UInt8 *mask;    // width x height coverage bytes, 0..255; null when empty
};
struct Font_Strike;
Font_Strike *find_strike(SInt16 family, Style face, SInt16 size);
const Font_Glyph &strike_glyph(Font_Strike *strike, UInt8 mac_roman_char);
FontInfo strike_info(Font_Strike *strike);

// Font files: where the table looks, and whether the files were found (tests check this first).
// font_file_path names the file that draws (font, face) and says whether the outlines are
// slanted for italic, so that a printed page can use the same outlines and advances.
const char *font_directory();
bool fonts_available();
std::string font_file_path(SInt16 family, Style face, bool *slanted);
constexpr double kItalicShear = 0.21875; // x moves right by this much per unit up (about 12 degrees)
