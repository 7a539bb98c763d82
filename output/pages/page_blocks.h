// The small blocks that pages own (titles, texts, pixel and value arrays) and the screen facts
// page defaults depend on: copying a block, making a text block, reading a list string.
#pragma once

#include "toolbox/types.h"

#include <string>

// A copy of the block; null for a null block or when memory fails.
Handle duplicate_block(Handle block);
// A new zero-terminated text block of the text; null when memory fails.
Handle new_text_block(const std::string &text);
// The text of a zero-terminated text block; empty for a null or empty block.
std::string block_text(Handle text);
// Item `item` of string list `list`, empty when absent.
std::string list_text(SInt16 list, SInt16 item);
// Frees the block when set and clears the slot.
void free_block(Handle &block);
// The screen shows colours (more than two).
bool colour_screen();
// Shows or takes away a selection mark over r on a page of the given background colour: the page
// colour and the highlight colour trade places on a colour screen (drawn twice the rectangle is as
// it was), the pixels are inverted on a black-and-white one.
void highlight_page_rect(const Rect &r, SInt16 page_colour);
// The number of screen colours (2 to 256).
SInt16 screen_colours();
// Seconds of the system clock.
SInt32 clock_stamp();
