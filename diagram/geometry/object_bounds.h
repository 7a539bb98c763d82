// Object bounds and name labels. object_bounds is the one window-pixel rectangle of the current
// drawing window that holds everything drawn for an object: its body, its name label, and the
// room that a selected or arrayed object needs. Drawing, invalidation, hit tests and the spatial
// grid (which keeps it in model units at 100 %) rely on it. Names are placed by name_label_rect,
// in at most three lines, broken at line breaks or, past 32 characters, near the middle.
#pragma once

#include "toolbox/types.h"

#include <string_view>

constexpr int kLabelLimit = 70;       // characters of a name shown at most
constexpr SInt16 kLabelLineLimit = 32; // characters of a name that stand on one line unbroken

// Label placement codes of label_place (codes -1 to -5 place the label around the offset point,
// the window location plus the scaled label_dh and label_dv).
enum : SInt16 {
    kLabelBelow = 0, kLabelAbove = 1, kLabelOverPoint = -1, kLabelLeftOfPoint = -2, kLabelUnderPoint = -3,
    kLabelRightOfPoint = -4, kLabelUnderPoint2 = -5,
};

// Bounds in window pixels; empty for an object that does not exist or whose kind draws nothing.
Rect object_bounds(SInt16 index);
// The window pixels of `area` that the current drawing's objects cover, each object's bounds
// counted apart (overlaps count twice): how much of the diagram something placed there hides.
long objects_area_in(const Rect &area);
// The body of a circle kind (converters, port circles, a flow's valve) with the room of an
// arrayed entity, without label.
Rect circle_object_bounds(SInt16 index);

// The text of an object's name label, held in place (labels are measured while drawing, which
// allocates nothing): the entity's name (sliders and knobs: the variable bound to them; a pad: its
// own name), cut at 70 characters, underscores shown as spaces (not for pads).
struct Label_Text {
    char bytes[kLabelLimit];
    SInt16 length = 0;
    std::string_view view() const { return std::string_view(bytes, size_t(length)); }
};
// False (and an empty text) when the object or its entity does not exist.
bool label_text(SInt16 index, Label_Text *text);
// The label's rectangle for a near edge `distance` model units from the object's centre; a
// flow's label follows its valve's turn. With `keep_offsets` (the name's own place, at full
// size) the offsets label_dh and label_dv follow codes 0 and 1; the outlines that take the label
// in at another distance leave them as they are, so that a label that did not move keeps them.
// Empty (0, 0, 0, 0) without a label.
Rect name_label_rect(SInt16 index, SInt16 distance, bool keep_offsets = true);

// Label text metrics in the diagram's font (set_diagram_font).
SInt16 label_text_width(std::string_view text);   // the widest line
SInt16 text_height_lines(std::string_view text);  // line height x lines (1, 2 or 3)
SInt16 label_break_position(std::string_view text); // where the second line begins, 0 for one line
SInt16 label_third_line(std::string_view text);   // where the third line begins, 0 for none
// Width of the characters from `from` up to `to` (exclusive; -1: the end), leaving out a
// trailing line break; one character is its width, none 1 pixel.
SInt16 label_text_span_width(std::string_view text, SInt16 from, SInt16 to);

// Unite the name label with a device's or a container's rectangle (from text size 3 on).
void add_label_rect(SInt16 index, Rect *r);
void add_container_label_rect(SInt16 index, Rect *r);
