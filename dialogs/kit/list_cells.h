// The one look of every list of variables and interface objects in the dialogs: a 16 x 16 icon of
// the object's kind, then its name shortened to the cell, both indented when the object sits in
// a container, with heading rows and a marker for a reference whose object is gone. The list
// definitions of the dialogs draw their cells through these routines.
#pragma once

#include "store/model/drawing_model.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/bits.h"
#include "toolbox/types.h"

#include <string>

// Cell values: an entity index of the current model; -1 a fixed heading; -2 and below a heading
// for entity -value - 2.
constexpr SInt16 kFixedHeadingCell = -1;

// Where a cell's parts go: the icon at left + 2 (left + 24 inside a container), the text at
// left + 22 (left + 44), on a baseline 5 pixels above the bottom.
constexpr SInt16 kCellIconLeft = 2, kCellIconIndent = 24, kCellTextLeft = 22, kCellTextIndent = 44;
constexpr size_t kCellTextMax = 70;

// --- Cells by list ---
void draw_entity_list_cell(SInt16 value, const Rect &cell);   // allow and select lists
void draw_required_list_cell(SInt16 value, const Rect &cell); // required inputs
void draw_allow_list_cell(SInt16 value, const Rect &cell);    // the entity's display name always
// A story step's row: the object's icon (inverted a pixel wider each side when `highlight`), then
// `prefix` set one 'N' width a character and the object's row text; for an object that is gone,
// the prefix and the marker. `object` is an object of `drawing` (either layer).
void draw_story_list_cell(Drawing_Handle drawing, SInt16 object, const Rect &cell, const std::string &prefix,
                          bool highlight);

// --- Parts of a cell (an object of the drawing) ---
// The 16 x 16 icon of the object's kind: the entity's small icon by kind and defined state for
// variables, the pad's for a pad icon; null when it has none.
const Bits16 *list_cell_icon(Drawing_Handle drawing, SInt16 object);
// The row text of an object: the variable's name, a switch's label, a button's, pad's or
// process frame's title, or what the object is.
std::string list_cell_text(Drawing_Handle drawing, SInt16 object);
// Draws the icon into the cell; `invert` inverts its rectangle widened by one pixel each side.
void draw_list_cell_icon(Drawing_Handle drawing, SInt16 object, const Rect &cell, bool invert);
void draw_small_icon(const Bits16 *icon, const Rect &where); // copied at the rectangle's top-left
// Draws the text shortened to the cell after `prefix`, indented when inside a container.
void draw_list_cell_text(const std::string &text, const Rect &cell, const std::string &prefix, bool in_container);
