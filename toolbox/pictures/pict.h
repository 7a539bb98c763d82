// Pictures: recorded drawing kept as PICT version 2 data in a handle. OpenPicture swaps the
// current port's bottleneck procedures for recording ones that write opcodes (state changes, then
// the shape, line, text, bits and comment operations) until ClosePicture; DrawPicture replays a
// picture scaled into a rectangle of the current port through its own bottleneck procedures.
//
// In memory the picture's size word and frame are machine-order fields of the Picture record, so
// that callers read (**pic).picFrame directly; the opcodes that follow are big-endian, as in a
// PICT file. pict_from_bytes and pict_to_bytes convert between the two (a file or a 'PICT'
// resource holds the header big-endian too).
#pragma once

#include "toolbox/quickdraw/port.h"

#include <cstddef>
#include <string>
#include <vector>

struct Picture {
    SInt16 picSize; // the low 16 bits of the picture's byte count (header included)
    Rect picFrame;
    // Then the opcodes, big-endian, from byte 10 of the block.
};
using PicPtr = Picture *;
using PicHandle = Picture **;

enum : Size { kPictHeaderSize = 10 }; // picSize and picFrame, in a file as in memory

// Recording. OpenPicture answers null when the current port is already recording or memory is
// short. The recording is kept in local coordinates of the port.
PicHandle OpenPicture(const Rect *picFrame);
void ClosePicture();
void KillPicture(PicHandle pic);
// PicComment (port.h) goes through the port's comment procedure, which a recording keeps.

// Replaying into dstRect of the current port. The port's pen, text settings, colours, patterns and
// clip are saved and restored around it; the picture starts with a normal pen, black on white,
// the system font at its default size and srcOr text. Malformed data draws nothing. Pixel
// patterns draw as their one-bit pattern; origin changes, text ratios, highlight colours and
// QuickTime blocks are read past. Text between TextBegin and TextEnd comments with an angle of
// 90 is drawn upward.
void DrawPicture(PicHandle pic, const Rect *dstRect);

// What the reader found wrong with a picture (ok when it can be drawn).
enum Pict_Error {
    pict_ok = 0,
    pict_truncated,     // the data ends inside a header, an opcode or its data
    pict_bad_version,   // neither version 1 (0x1101) nor version 2 (0x0011 0x02FF)
    pict_bad_data,      // a count, size or field out of its range
    pict_too_large,     // an image or region too big to draw
    pict_no_end,        // no end opcode (0x00FF)
};
// Checks the opcodes of a picture block (header in machine order) without drawing.
Pict_Error check_picture(PicHandle pic);
// Checks a picture given in its stream form (header big-endian), as read from a file past the
// 512-byte header, or from a resource.
Pict_Error check_pict_bytes(const UInt8 *bytes, size_t size);
Pict_Error last_picture_error(); // of the last DrawPicture

// Stream forms. pict_from_bytes answers a new picture (null when the data are shorter than the
// header or memory is short); it does not check the opcodes.
PicHandle pict_from_bytes(const UInt8 *bytes, size_t size);
std::vector<UInt8> pict_to_bytes(PicHandle pic);

// A picture stored as a 'PICT' resource, detached from the resource file and with its header
// turned to machine order: the caller owns it and disposes of it with KillPicture. Null when
// there is no such resource.
PicHandle GetPicture(SInt16 picID);

// The header of a picture handle turned in place between the stream form (big-endian, as read
// from a file or a 'PICT' resource) and the machine-order fields; false for a block shorter than
// the header.
bool picture_header_from_stream(Handle h);
bool picture_header_to_stream(Handle h);

// Draws the picture at its own size into an off-screen world erased to white and writes it as a
// PNG file. Answers noErr, memFullErr, ioErr, or paramErr for a malformed or empty picture.
OSErr write_picture_png(PicHandle pic, const std::string &path);
// The same as PNG bytes in memory, the drawing cut to its top-left max_width x max_height pixels.
OSErr picture_png_bytes(PicHandle pic, int max_width, int max_height, std::vector<UInt8> *out);
// A new picture of a PNG image, its frame (0, 0, height, width) and the pixels kept as colour
// bit images, the image cut to its top-left max_width x max_height pixels (at most 4095 wide,
// what a picture's pixel map rows can hold). Null with paramErr for malformed PNG data, or
// memFullErr.
PicHandle picture_from_png(const UInt8 *data, size_t size, int max_width, int max_height, OSErr *err);
// The same for JPEG data (toolbox/pictures/jpeg.h).
PicHandle picture_from_jpeg(const UInt8 *data, size_t size, int max_width, int max_height, OSErr *err);
