// The Font_Map of a Play: for each font that the Model's diagrams use, the number it was saved
// under and its name, so that a document opened on another machine renumbers its objects' fonts
// to the fonts installed there. Stream forms "Font_Map", "Font_Map_Record_Array" and
// "Font_Map_Record".
#pragma once

#include "store/stream/stream.h"

constexpr SInt32 kFontMapVersion = 256;
constexpr SInt32 kFontMapRecordArrayVersion = 256;
constexpr SInt32 kFontMapRecordVersion = 256;
constexpr SInt32 kFontMapMaxEntries = 4096; // more fonts than any document uses: a damaged count

struct Font_Map_Entry {
    SInt16 current_font; // +0: the number on this machine after matching
    SInt16 saved_font;   // +2: the number the objects carry in the file
    Handle name;         // +4: the font's name, zero-terminated
};

struct Font_Map {
    SInt32 count;        // +0: entries
    Handle entries;      // +4: count Font_Map_Entry records, null when none
};
using Font_Map_Handle = Font_Map **;

Font_Map_Handle new_font_map(); // empty; null when memory fails
void dispose_font_map(Font_Map_Handle map);
SInt32 font_map_count(Font_Map_Handle map);
Font_Map_Entry *font_map_entry(Font_Map_Handle map, SInt32 n); // null out of range

// Adds the font unless an entry already saved its number; a font without a name is left out.
void add_font_to_map(Font_Map_Handle map, SInt16 font);
// Adds the fonts of the current Model's button, sector and text block objects of the model layer,
// and of button, process frame and text block objects of the process layer, with both layers'
// name fonts.
void collect_font_map(Font_Map_Handle map);
// Looks each name up among the installed fonts; a name found gives the entry its current number,
// else the current number is the saved one. With null answers a new empty map.
Font_Map_Handle match_font_map(Font_Map_Handle map);
// Renumbers the current Model's objects (the same kinds as collect_font_map) and name fonts whose
// number an entry saved to that entry's current number.
void apply_font_map(Font_Map_Handle map);

void write_font_map(Stream stream, void *body);
void read_font_map(Stream stream, void *body, SInt32 version);
void write_font_map_record_array(Stream stream, void *body);
void read_font_map_record_array(Stream stream, void *body, SInt32 version);
void write_font_map_record(Stream stream, void *body);
void read_font_map_record(Stream stream, void *body, SInt32 version);
