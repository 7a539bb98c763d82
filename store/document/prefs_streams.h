// Stream forms of the document preferences: "Play_Prefs", "Book_Prefs" and "Sector_Specs".
// Every number is written big-endian field by field at its stored offset; the records keep host
// order in memory. Short and older records read with their missing fields zero.
#pragma once

#include "store/stream/stream.h"

constexpr SInt32 kPlayPrefsVersion = 256;
constexpr SInt32 kBookPrefsVersion = 512;
constexpr SInt32 kSectorSpecsVersion = 256;
constexpr Size kPlayPrefsStoredSize = 80;
constexpr Size kBookPrefsStoredSize = 390;
constexpr Size kBookPrefsOldStoredSize = 62; // version 256: the fields up to offset 61

void write_play_prefs(Stream stream, void *body);
void read_play_prefs(Stream stream, void *body, SInt32 version);
void write_book_prefs(Stream stream, void *body);
void read_book_prefs(Stream stream, void *body, SInt32 version);
void write_sector_specs(Stream stream, void *body);
void read_sector_specs(Stream stream, void *body, SInt32 version);
