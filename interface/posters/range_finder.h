// The range finder: a 400-pixel axis standing for a value range, with one flag per value (the
// thresholds of a poster, the markers of a movie attachment). Values picked with the mouse snap
// to a grid of whole numbers or tenths aligned to whole numbers, never to the low end, and a flag
// never lands on a pixel another flag holds. The grid and pixel arithmetic works on any axis and
// list of flag values; the drawing, selection and drag work on the poster editor's item 7.
#pragma once

#include "toolbox/dialogs/dialogs.h"
#include "toolbox/types.h"

#include <vector>

constexpr SInt16 kAxisPixels = 400;

// --- The grid of an axis (low..high) ---
struct Range_Axis {
    double low = 0, high = 100;
};
SInt16 grid_steps(const Range_Axis &axis);   // grid steps across the axis, 1 to 400
double grid_step(const Range_Axis &axis);    // pixels a step
double grid_unit(const Range_Axis &axis);    // 1 or 0.1
double grid_offset(const Range_Axis &axis);  // pixels from the low end to the first grid line's phase
SInt16 snap_pixel(const Range_Axis &axis, SInt16 pixel);
SInt16 grid_index(const Range_Axis &axis, SInt16 pixel);
SInt16 grid_index_pixel(const Range_Axis &axis, SInt16 index);
bool pixel_on_grid(const Range_Axis &axis, SInt16 pixel);
// The pixel of a value: rounded, 0 when negative, no upper limit.
SInt16 value_pixel(const Range_Axis &axis, double value);
// The value of a pixel; `rounded` rounds it to the grid unit (not for spans below 0.1).
double pixel_value(const Range_Axis &axis, SInt16 pixel, bool rounded);

// --- Free positions among flags ---
// `flags` are the values flagged; `skip` (when not NaN) is a flag that does not count. The
// snapped pixel when no other flag stands on it, else the nearest free grid pixel found by
// stepping back towards `start`; `start` itself when none is free.
SInt16 free_flag_position(const Range_Axis &axis, const std::vector<double> &flags, double skip, SInt16 pixel,
                          SInt16 start);
// A value outside the axis is pulled one grid step inwards from `pixel` onto a free position
// (skipping `skip`); *value becomes that pixel's value. Answers the pixel.
SInt16 pull_into_range(const Range_Axis &axis, const std::vector<double> &flags, double skip, double *value,
                       SInt16 pixel, SInt16 start);
// The value a flag at `old_value` takes when the axis changes, keeping its pixel.
double rescaled_value(const Range_Axis &from, const Range_Axis &to, double old_value);

// --- Posters on the axis ---
Range_Axis poster_axis(Handle poster);
// The values of the poster's thresholds, lowest first, each once.
std::vector<double> poster_flag_values(Handle poster);
// Gives the axis new ends; every threshold keeps its pixel.
void rescale_thresholds(Handle poster, double new_low, double new_high);

// --- The poster editor's item 7 ---
// Geometry from the item's rectangle.
Rect flag_rect(const Rect &item, SInt16 pixel);
Rect flag_head_rect(const Rect &item, SInt16 pixel);
Rect axis_hit_rect(const Rect &item);
// The user item: the axis frame and every flag, the selected one last and selected.
void draw_range_finder(DialogPtr dialog, SInt16 item);
// One flag; `xor_mode` paints it in XOR, which a second drawing removes.
void draw_flag(DialogPtr dialog, Handle poster, double value, bool xor_mode, bool selected, SInt16 pixel);
void invalidate_flag(DialogPtr dialog, Handle poster, double value);
// A click in item 7 at the local point; `when` is the click's ticks. Answers true when the tab
// editor was opened from a double click.
bool click_range_finder(DialogPtr dialog, Handle poster, Point where, UInt32 when);
// Selecting another flag, flipping the selected one's direction, adding one at a click, and the
// drag of the selected flag that follows a press.
void select_flag(DialogPtr dialog, Handle poster, double value);
void flip_flag_direction(DialogPtr dialog, Handle poster, double value);
bool add_flag_at_click(DialogPtr dialog, Handle poster, Point where);
void drag_selected_flag(DialogPtr dialog, Handle poster, Point start);
// Forgets the last click's time (a new dialog).
void reset_range_finder_clicks();
