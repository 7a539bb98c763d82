// The object format dialog (23601): the font, size, style and justification of an object's text,
// and for a text block its border, scroll bar, margin and the borderless label look. A framed
// object (sector, process frame, switch, button) that is formatted loses its picture or movie
// and keeps a title format of its own.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/types.h"

enum : SInt16 {
    kObjectFormatDialog = 23601,
    kFormatOK = 1, kFormatCancel = 2,
    kFormatItalic = 3, kFormatOutline = 4, kFormatShadow = 5,
    kFormatLeft = 6, kFormatCentre = 7, kFormatRight = 8,
    kFormatInset = 9, kFormatFontBox = 10, kFormatSizeBox = 11, kFormatSample = 14, kFormatBold = 15,
    kFormatFontLabel = 16, kFormatSizeLabel = 17,
    kFormatThin = 18, kFormatThick = 19, kFormatThickThin = 20, kFormatThinThin = 21, kFormatNoBorder = 22,
    kFormatBorderLabel = 23, kFormatFirstSample = 24, // 24 to 27: the line samples of 18 to 21
    kFormatSizeField = 28, kFormatOutlineItem = 30,
    kFormatScrollBar = 31, kFormatSecondOption = 32, kFormatBorderless = 33,
    kFormatAttached = 34, kFormatAttachedText = 35,
};

constexpr SInt16 kOwnTitleFormatBit = 0x0400; // of flag_word: the title has its own format
constexpr SInt16 kMaxTextSize = 12000;

// Runs the dialog for an object of the current drawing; true when OK stored the format.
bool object_format_dialog(SInt16 object);
// Its filter: the standard keys, and the last event kept in the dialog's coordinates.
Boolean tblock_filter(DialogPtr dialog, EventRecord *event, SInt16 *item);

// The size field's text read: 1 .. 12000 answers the size; 0 for a text that is no whole number
// (a character other than a digit), -1 below 1 (empty included), -2 above 12000.
SInt32 read_size_text(const std::string &text);
