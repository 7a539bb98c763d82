// The rectangles that selection, hit tests, renaming and redrawing share: an object's rectangle
// with its label, its name label alone and where its name is edited, the box of a container,
// the four corner nubs of a selected object and the ring of a hollow frame; and the cached bounds
// that the spatial grid files objects under. Rectangles are in window pixels of the current
// drawing unless their name says model units.
#pragma once

#include "toolbox/quickdraw/region.h"
#include "toolbox/types.h"

constexpr SInt16 kNubSize = 8; // pixels at every zoom

// --- Containers ---
Rect container_icon_rect(SInt16 index);      // the compressed box: 50 ('A') or 40 ('S') by 40, scaled
Rect container_label_rect(SInt16 index);     // the box with its name label
Rect container_rect(SInt16 index);           // the box, with its frame while expanded
Rect container_box_model_rect(SInt16 index); // the box around the location, model units
Rect container_alt_box_rect(SInt16 index);   // the same around the alternate location

// --- Objects ---
// The whole clickable rectangle of an object; empty for kinds that have none yet.
Rect object_rect_with_label(SInt16 index);
// The rectangle of the name label (a text block: its text area).
Rect object_name_rect(SInt16 index);
// Where the name is edited in place; kinds that edit no name leave the rectangle as it was.
void name_edit_rect(SInt16 index, Rect *r);
// The ring of a hollow object within R (R less its frame, or less its rectangle with label),
// used to click and hover on its edge; null unless its compressed bit is set. The caller
// disposes the region.
RgnHandle object_marked_region(SInt16 index, const Rect &r, bool inset);

// --- Nubs ---
// The four 8-pixel squares outside the corners of a selected object, in the order bottom-left,
// bottom-right, top-right, top-left; computed into fixed storage read right after.
struct Object_Nubs {
    Rect nub[4];
};
const Object_Nubs &compute_object_nubs(SInt16 index);
const Object_Nubs &object_nubs(); // as computed last
void draw_object_nubs(SInt16 index);
void erase_object_nubs(SInt16 index);
void inval_object_nubs(SInt16 index);

// --- Cached bounds ---
// The object's bounds at 100 % in model units, independent of zoom and scroll.
Rect model_bounds_at_full_size(SInt16 index);
void cache_object_bounds(SInt16 index); // stores them into `bounds`

// --- Small rules ---
// When R's bottom or right lies beyond the drawing limit, R becomes (top_left, bottom_right), the
// flag is cleared and true is answered; otherwise R stays and false is answered.
bool rect_beyond_limit(Rect *r, Point top_left, Point bottom_right, bool *flag);
int compare_shorts(SInt16 a, SInt16 b); // a - b: the ascending order of object indices
