// The text typed into a device's value field (sliders, knobs and the rows of list inputs): the
// insertion point and the keys that edit around it.
#pragma once

#include "toolbox/types.h"

#include <cstddef>
#include <string>

struct Value_Field {
    std::string text;
    bool all_selected = false;
    size_t caret = 0; // the insertion point while not all the text is selected
};

enum class Field_Key { kept, commit, to_diagram };

// When the arrow keys leave the field for the diagram's own arrow handling.
enum class Arrows_Leave { when_all_selected, when_empty };

// The field shows the text, all of it selected.
void start_value_field(Value_Field *field, std::string text);

// Return, Enter, Tab and line feed answer commit. Backspace takes the character before the
// insertion point, Delete the one after it; left and right move it by one, up and down to the
// ends; an arrow answers to_diagram as `arrows` says. Other characters are typed at the insertion
// point (in place of the whole text when it is selected), except one that would make the text wider
// than `max_width` pixels in the current font while nothing is selected.
Field_Key value_field_key(Value_Field *field, UInt8 ch, SInt16 max_width, Arrows_Leave arrows);

// The insertion point's distance in pixels from the start of the shown text (the current font),
// or -1 when no insertion point shows (all the text selected, or the point lies beyond what shows).
SInt16 value_field_caret_offset(const Value_Field &field, const std::string &shown);
