// The text of every line of the equation listing, built from the model each time it is needed:
// to measure the line (mode 0, which adds the line), to draw it (mode 1) and to copy it (mode
// -1). Lines inside a text are separated by CR LF; the listing's words come from string list
// 2010.
#pragma once

#include "toolbox/types.h"

#include <string>
#include <vector>

enum : SInt16 { kTextBuild = 0, kTextDraw = 1, kTextCopy = -1 };

// In mode 0 `first` is an entity number or a heading code and the line is added; in modes 1 and
// -1 it is a line index of the current listing (entity and code read from the line). Answers the
// text; empty for an invalid entity.
std::string equation_line_text(SInt32 first, SInt16 mode, SInt16 code, SInt16 level);
// The level of the last text built (the indent a variable's own rules give it).
SInt16 last_line_level();
// Whether the last text built is drawn bold (sector headings).
bool last_line_bold();

// Appends n CR LF pairs (nothing for n <= 0).
void append_newlines(std::string &text, int n);
// The equation text of the entity, with its graphical function's points: at most 53 of them
// unless copying.
void append_equation_and_points(SInt16 entity, SInt16 mode, std::string &text);

// The entities an entity's in-links (in) or out-links name, bounded by the handle's size.
std::vector<SInt16> links_of(SInt16 entity, bool in);

// What copy mode last produced (the copy buffer).
const std::string &equation_text_buffer();
