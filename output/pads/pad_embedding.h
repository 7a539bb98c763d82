// Pads embedded in drawings: a pad may lie on a drawing instead of in its own window, at a place
// in the drawing's model units, drawn over the diagram and scrolled and zoomed with it. This
// module answers where such a pad is in window pixels, which pads a window shows (the earlier in
// its Pad_List, the more in front), which pad a point or the menu commands reach, the clipping
// that keeps overlapping pads and the diagram apart, and moves a pad from its own window onto a
// drawing window.
#pragma once

#include "toolbox/quickdraw/region.h"
#include "toolbox/types.h"
#include "toolbox/windows/windows.h"

#include <vector>

// --- The pads of a window ---
// The Pad_List of the view a drawing window shows: the model and process layers the current
// Model's, the Book's own Scene the Book's Act's, the other views the current Act's; null else.
Handle pad_list_of_view(WindowPtr window);
// The same, made when the view has none yet; null when memory fails or the window shows no view.
Handle made_pad_list_of_view(WindowPtr window);
// Iterates the pads shown in a window: with a window it starts at the current level (0 or 1),
// with null it goes on. A pad counts when the window shows it and, embedded, shows its drawing.
// At a level other than 0 and 1 nothing is found.
Handle next_window_pad(WindowPtr window);
void set_pad_iteration_level(SInt16 level);
SInt16 pad_iteration_level();
// The pad that takes menu commands and keys in a window: a pad window's pad; in a drawing
// window the first pad whose current page has a selection; null otherwise.
Handle window_pad(WindowPtr window);
// The pad of a pad window, or the first pad shown in the window whose rectangle holds the local
// point; null when none.
Handle pad_at_point(WindowPtr window, Point local);
// True when the pad is embedded and its rectangle meets the window rectangle.
bool pad_meets_rect(Handle pad, const Rect &r);

// --- Regions and clips (window pixels; a null pad answers an empty region) ---
// The union of the rectangles of the pads shown in the window, embedded ones with their frame.
void pads_region(WindowPtr window, RgnHandle region);
// The same for the pads in front of the pad only.
void pads_in_front_region(WindowPtr window, Handle pad, RgnHandle region);
// The square of the page corner at the pad's bottom-left.
void page_corner_region(Handle pad, RgnHandle region);
// The clip of a pad's drawing: the current clip less the pads in front and, on the screen, within
// the diagram's content; kept as the pad's visible region.
void set_pad_clip(Handle pad);
void clip_to_pad(Handle pad, const Rect &r);
void clip_region_to_pad(Handle pad, RgnHandle region);

// --- Drawing and embedding ---
// The embedded pads the window shows, the one in front first.
std::vector<Handle> embedded_window_pads(WindowPtr window);
// Draws the embedded pads the window shows, the last first so that earlier pads lie in front;
// true when one was drawn.
bool draw_window_pads(WindowPtr window);
// Draws one embedded pad within its clip (the clip is given back after).
void draw_embedded_pad(Handle pad);
// Puts the pad on the drawing window at its present place on the screen; its own window hides.
bool embed_pad(Handle pad, WindowPtr drawing_window);
// While it lives, the drawing an embedded pad lies on is the current drawing; nothing for a pad
// in its own window.
class Embedded_Pad_Drawing {
public:
    explicit Embedded_Pad_Drawing(Handle pad);
    ~Embedded_Pad_Drawing();
    Embedded_Pad_Drawing(const Embedded_Pad_Drawing &) = delete;
    Embedded_Pad_Drawing &operator=(const Embedded_Pad_Drawing &) = delete;

private:
    bool pushed_ = false;
};
// Puts a pad read with its document back on the drawing window, its bounds already in the
// drawing's model units; its own window stays hidden. False for a pad already embedded.
bool restore_embedded_pad(Handle pad, WindowPtr drawing_window);
// The union of the stored rectangles (model units) of the embedded pads the current drawing
// window shows; false when it shows none.
bool window_pads_bounds(Rect *bounds);
