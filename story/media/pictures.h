// Pictures of media tabs. A picture record (Picture_Data) holds the header of a PICT picture that
// lives in memory (pasted, or converted from an image) or in a PICT file read again at each draw.
// This module opens and checks picture files, converts PNG and JPEG images to pictures, notices a
// file that changed, and draws a record straight, through an off-screen world, in region steps,
// or into a world handed to the caller. Picture records and the bytes of files are checked before
// use: a file too short, too large or not a version 1 or 2 picture is refused.
#pragma once

#include "store/interface/media_records.h"
enum class Media_Problem; // what is wrong with a media file: story/media/media_strings.h
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw/gworld.h"
#include "toolbox/types.h"

#include <string>

constexpr long kPictFileHeader = 512;            // bytes before the picture data in a PICT file
constexpr long kMaxPictureBytes = 64L << 20;     // picture data read from a file at most
constexpr long kMaxOffscreenPixels = 4096L * 4096L;

// --- Records ---
// A record of the picture file the location names (alias: tried once more after the document is
// marked changed, as a moved file might be found through it); null when it cannot be opened or is
// no picture. Unless a document is being read, a file that is no picture but a PNG or JPEG image
// is converted (see convert_image_to_pict; the location then names the new file and the record
// holds the picture), and failures are told to the user by what is wrong with the file. Only a
// regular file is opened. The problem, when asked for, says what is wrong (none on success).
Handle open_picture_file(File_Location *spec, Handle alias, Media_Problem *problem = nullptr);
// A record holding a copy of a picture in memory; null when memory fails.
Handle picture_record_of(PicHandle picture);
PicHandle picture_record_picture(Handle record); // the loaded picture, or null
void dispose_picture_record(Handle record);
Handle duplicate_picture_record(Handle record);
// The picture's frame; a file whose modification date changed has its header read again first.
Rect picture_record_frame(Handle record, const File_Location *spec, Handle alias);

// --- Drawing a record into the current port ---
bool draw_picture_record(Handle record, const File_Location *spec, Handle alias, const Rect *rect);
// Through an off-screen world the size of rect, then copied to port: whole (steps 0, masked by
// region_a when given) or in steps bands of region_a minus region_b, region_b inset by 2 each step.
// False while printing or recording a picture of the diagram, or when the world cannot be made.
bool draw_picture_record_offscreen(Handle record, const File_Location *spec, Handle alias, GrafPtr port,
                                   const Rect *rect, SInt16 steps, RgnHandle region_a, RgnHandle region_b);
// The world drawn as above but handed back (null on failure); copy_offscreen_to_port copies it as
// above and disposes of it.
GWorldPtr picture_record_offscreen(Handle record, const File_Location *spec, Handle alias, GrafPtr port,
                                   const Rect *rect);
void copy_offscreen_to_port(GWorldPtr world, GrafPtr port, const Rect *rect, SInt16 steps, RgnHandle region_a,
                            RgnHandle region_b);

// --- Tabs (the visible part of rect only; nothing visible counts as done) ---
// Straight; when that fails, string 40 is drawn centred in the rectangle.
bool draw_tab_picture(Media_Tab *tab, GrafPtr port, const Rect *rect);
bool draw_tab_picture_buffered(Media_Tab *tab, GrafPtr port, const Rect *rect);
bool draw_tab_picture_stepped(Handle tab, GrafPtr port, const Rect *rect, SInt16 steps, RgnHandle region_a,
                              RgnHandle region_b);
GWorldPtr tab_picture_offscreen(Media_Tab *tab, GrafPtr port, const Rect *rect);

// --- Images ---
// Makes a PICT of the image file at path (UTF-8): 0 when it is a PICT file already; 1 when a PNG
// or JPEG image was converted, the picture (when asked for) handed back and written to a new file
// beside the image whose name ends ".pct" in place of its extension ("2.pct", "3.pct"... when
// that name is taken; no file is ever overwritten), path then naming that file; -1 when the file
// cannot be read or decoded, or the new file cannot be written whole (what was written is deleted).
SInt16 convert_image_to_pict(std::string *path, PicHandle *picture);
// The picture of a PNG or JPEG image in memory; null when the bytes are neither or do not decode.
PicHandle picture_of_image_bytes(const UInt8 *bytes, size_t size);
