// The pages of loop pads: each shows one feedback loop of a variable as a ring of variable names
// with an arrowhead beside each, running clockwise, and a polarity letter in the middle. This
// module makes and frees the page records, gives their titles and places them, and draws them;
// the pads code calls it through its page seams and drawers.
#pragma once

#include "store/containers/list.h"
#include "store/interface/pad_records.h"
#include "store/model/reference.h"
#include "toolbox/quickdraw.h"
#include "toolbox/types.h"

#include <string>
#include <vector>

// Option bits of a loop page.
enum : SInt16 {
    kLoopNoLetter = 0x1,     // no polarity letter
    kLoopLetterR = 0x2,      // "R"
    kLoopLetterC = 0x4,      // "C"
    kLoopEveryVariable = 0x8 // every variable of the loop on the ring (clear: its stocks only)
};
constexpr SInt16 kLoopDefaultOptions = kLoopNoLetter;
constexpr SInt16 kLoopDefaultBack = 80, kLoopDefaultFore = 3;
// Loops of more variables than this show only their stocks.
constexpr SInt32 kLoopMostShownVariables = 10;

// The fields of a loop page by what they mean.
inline SInt16 &loop_title_length(Loop &l) { return l.value_8; }
inline Model_Index &loop_start(Loop &l) { return l.variable; }
inline LIST *&loop_path(Loop &l) { return l.path; }
inline SInt16 &loop_options(Loop &l) { return l.value_22; }
inline SInt16 &loop_back_colour(Loop &l) { return l.value_26; }
inline SInt16 &loop_fore_colour(Loop &l) { return l.value_28; }
inline LIST *&loop_chosen(Loop &l) { return l.members; }

// A page with the defaults (title string 40 of list 1006, no variable, no loop, options 1, back
// colour 80, fore colour 3, an empty chosen-variables LIST); null when memory fails.
Handle new_loop_page(Handle pad);
// Frees the page with its title, loop and chosen variables; a pad that still has its window
// (a page deleted, not a document let go) marks the document changed.
void dispose_loop_page(Handle page);
// The page title with line breaks as blanks.
std::string loop_page_title(Handle page);
// Replaces the title; false when memory fails (the old one stays).
bool set_loop_page_title(Handle page, const std::string &title);
// Where the pad's composed title goes: bold size 9, at most the pad's width less 50, centred,
// from 10 pixels above to the baseline 17 below the pad's top.
Rect loop_page_title_rect(Handle page);
// Draws the current page of the pad inside its rectangle in the page's colours.
void draw_loop_pad_page(Handle page);
// The outline, the letter and the ring of the page inside the rectangle; the nodes drawn (none
// for a page without a start variable, a stale loop, or a stocks-only ring of a loop without
// stocks, which shows the outline and the letter only).
SInt32 draw_loop_diagram(Handle page, Rect rect);
// The 40-unit square round the ring's centre where the page was last drawn (the colour tool
// colours the names there, the background elsewhere); empty before the page is drawn.
Rect loop_centre_area(Handle page);

// The ring's geometry: n nodes placed clockwise from the top of the circle in the square
// rectangle. Empty for n below 1 (nothing is divided by zero).
struct Loop_Ring_Node {
    Point at;
    SInt16 half; // 0 right half (and the top), 1 the bottom point, 2 left half
};
std::vector<Loop_Ring_Node> loop_ring_nodes(const Rect &ring, SInt32 n);
// The variables a page's ring shows: all of them (option bit 3) or the stocks only.
std::vector<Model_Index> loop_ring_variables(const LIST *loop, bool every_variable);
