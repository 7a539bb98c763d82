// Text in limited space: a path shortened in its middle so that its drive part and its file
// name stay visible, and a text drawn upwards character by character for vertical captions. Both
// measure and draw in the current port's font, size and face. The plain shortening to a width,
// with an ellipsis at the end, is fit_string_to_width (diagram/drawing/number_text.h).
#pragma once

#include "toolbox/quickdraw/port.h"

#include <string>

// Shortens the text to the width keeping its first three characters and as much of its end as
// fits after an ellipsis ("C:\\…nds\\growl.wav"); the three characters alone when not even the
// ellipsis fits after them. A text of fewer than three characters is cut to the width as
// fit_string_to_width does.
void fit_string_keep_prefix(std::string *text, SInt16 width);
// Draws the text reading upwards into the port, each character rendered bold at `size` into a
// 16 x 16 one-bit image, turned a quarter anticlockwise and OR-copied: the first character's cell
// has its bottom-right corner at (h, v), each next one sits its advance width higher. The current
// port stays as it was.
void draw_text_rotated(GrafPtr port, const char *text, SInt16 h, SInt16 v, SInt16 size);
