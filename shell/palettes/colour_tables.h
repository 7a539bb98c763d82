// The program's two colour tables as built into the program: the 256 colours of table 500 and the
// 16 of table 510, the same as the 'pltt' resources of those ids. The program falls back on them
// when its resource file lacks a table, so that it never has to stop for want of colours.
#pragma once

#include "shell/palettes/colour.h" // the table ids

// The colours of table `id` and their count; null (count 0) for another id.
const RGBColor *builtin_colour_table(SInt16 id, SInt16 *count);
// A new palette of those colours (the caller disposes of it); null for another id.
PaletteHandle new_builtin_palette(SInt16 id);
