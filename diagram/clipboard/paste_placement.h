// Where the next Paste puts its pieces: one record for the whole program, kept between Copy and
// Paste. A paste without a click cascades by one step from the last; a click on the drawing
// (the paste point) makes the next paste centre on it. Copy and a finished paste sequence put the
// starting values back.
//
// Before a scrap record's pieces are made, the placement below fixes `paste_offset` and
// `paste_step` for them, or refuses the paste with a message of the diagram's string list: a
// paste at the last click, a paste repeated at a growing distance from where the pieces came
// from, a paste holding sectors (which never overlaps the sectors drawn), a paste while
// containers are expanded (which goes into an expanded container's frame), and a free place for
// the frame of every pasted container. Rectangles and points are in model units of the current
// drawing; "moved" means moved by step x step size + offset in each coordinate.
#pragma once

#include "toolbox/types.h"

struct Scrap_Record;

struct Paste_Placement {
    Point paste_step{1, 1};        // v and h step counters
    Point paste_step_size{50, 50}; // step distances in model units (v, h)
    Point paste_offset{0, 0};      // added to pasted positions (v, h)
    Point paste_point{-1, -1};     // model point of the last click on a drawing; (-1, -1) none
};
Paste_Placement &paste_placement();
void reset_paste_placement(); // the starting values above

// The last click: set by every mouse-down in a drawing; none once a paste has used it.
void note_paste_point(Point model_point);
bool paste_point_set(); // both coordinates at least 0

// What a paste moves its pieces by: step x step size + offset in each coordinate (v, h).
Point paste_displacement();

// --- Placement of a scrap record ---
// Refusals of a placement: items of the diagram's string list (1002), shown in alert 741.
enum : SInt16 {
    kPasteNoFramePlace = 7,        // a pasted container's frame finds no free place
    kPasteNoSectorPlace = 14,      // the pasted sectors would overlap sectors
    kPasteTooLarge = 23,           // the pieces are larger than the container's frame
    kPasteNoVisibleContainer = 24, // containers are expanded and none is on screen
};

// The view placement works with: the window's content in model units (a 640 x 480 view while no
// window shows the drawing).
Rect paste_view_rect();

// The whole placement of a 'VK2S' record: the offset (records without sector at the click or
// cascading, held inside the drawing and, while containers are expanded, inside a container's
// frame; records with sectors clear of the drawn sectors), then a free place for every pasted
// container's frame. `target` is the container a single selection chose (-1 none);
// `stream_bounds` the bounds the object stream reports for its own objects (null for none). False
// with the refusal's item in `message`; a refusal leaves the placement as this call set it.
bool place_scrap_paste(const Scrap_Record &scrap, SInt16 target, const Rect *stream_bounds, SInt16 *message);

// A record with sectors pasted at the click: the bounds centred on the click, kept inside the
// drawing and the view, moved right and down past the sectors they meet. False (nothing changed)
// when they still overlap a sector or leave the drawing or the view; else the offset holds every
// move, the step is (0, 0) and the click is used up.
bool place_sector_paste_at_click(const Rect &bounds);
// True at once outside the expanded mode. Otherwise the moved bounds must fit the container's
// frame: larger than it fails with kPasteTooLarge; partly outside, the offset grows by what brings
// them inside.
bool fit_paste_in_container(SInt16 container, const Rect &bounds, SInt16 *message);
// The shown, expanded containers outside sectors that meet the window's content; their number,
// the first in `first` (-1 none).
SInt16 count_visible_expanded_containers(SInt16 *first);
// A cascading paste while containers are expanded: none visible fails with
// kPasteNoVisibleContainer; one is fitted; with several, the one nearest_container_to_offset
// gives (true when none).
bool choose_paste_container(const Rect &bounds, SInt16 *message);
// The container outside sectors (aliases aside) with a frame edge nearest the paste offset taken
// as a point; the first of equals, -1 none.
SInt16 nearest_container_to_offset();
// Where a container record's box is built: its alternate location while containers are
// expanded, the record lies in no container and that location is set; else its location.
Point scrap_object_location(SInt16 record, const Scrap_Record &scrap);
// The point moved by the step and offset, each coordinate capped at the drawing limit minus 25.
void offset_scrap_location(Point *point);
// Brings the frame under the box: centred on the box's horizontal centre when that lies outside
// the frame's width, and at least 40 below the box's bottom.
void align_frame_with_icon(Rect *frame, const Rect &box);
// The frame meets no container frame outside sectors nor a frame placed in this paste, and its
// top and left are above 7.
bool container_rect_free(const Rect &rect);
// Sweeps a frame that is not free (unless `stop`): left by 10, then right by 10 while it still
// covers the box's centre (`record`'s box), then down by 10 and both again, until free or past the
// drawing limits. `free` tells which.
void place_pasted_container(bool *free, bool stop, Rect *frame, SInt16 record, const Scrap_Record &scrap);
// Frames placed for pasted containers: noted for the following ones, forgotten by the next
// placement.
void note_placed_container_rect(const Rect &rect);
void clear_placed_container_rects();
// Every shown container record that is not an alias finds a free place for its frame; false
// (kPasteNoFramePlace) when one finds none.
bool place_pasted_containers(const Scrap_Record &scrap, SInt16 *message);
