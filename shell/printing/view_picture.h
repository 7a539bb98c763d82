// Save as Picture: what the front drawing window shows (any view but the equation view) is written
// as a PICT file (512 zero bytes, then the picture's size, frame and opcodes), or as a PNG image
// when the chosen name ends in ".png". The file is written whole through a temporary file, so a
// failed write keeps the file it was to replace.
#pragma once

#include "toolbox/pictures/pict.h"
#include "toolbox/windows/windows.h"

constexpr long kPictFileHeader = 512; // zero bytes before the picture

// Asks for the file's name (the prompt and default name by the view) and writes the picture;
// a name of another file type is refused and the dialog comes back.
void save_view_as_picture();
// The picture of the window's whole view (the diagram's picture, else what its draw message
// draws into the content rectangle); null when none can be made. The caller kills it.
PicHandle view_picture(WindowPtr window);
