// Sections: the grid; free positions; posters on the axis; geometry and drawing; clicks and drags.
#include "interface/posters/range_finder.h"

#include "dialogs/kit/item_access.h"
#include "interface/posters/poster_editor.h"
#include "interface/posters/poster_records.h"
#include "output/text/text_fitting.h"
#include "shell/menus/menu_states.h"
#include "store/model/services.h"
#include "toolbox/events/events.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw.h"
#include "toolbox/time.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr SInt16 kLabelWidth = 92;
constexpr UInt32 kPressWait = 10; // ticks a press waits before it becomes a drag

// a + 0.5 truncated.
double near_value(double a) { return std::trunc(a + 0.5); }

double span_of(const Range_Axis &axis) { return axis.high - axis.low; }
// The limit is exclusive: a span of exactly 10 still gets tenths, 100 steps of 4 pixels, while
// 10.5 gets whole numbers. A reversed axis is judged by its absolute span.
bool whole_grid(const Range_Axis &axis) { return std::fabs(span_of(axis)) > 10; }

// Flags collide by pixel, not by value: on an axis from 0 to 1000 the values 500 and 501 both
// stand on pixel 200. A NaN skip equals no value, so every flag counts then.
bool flag_at_pixel(const Range_Axis &axis, const std::vector<double> &flags, double skip, SInt16 pixel)
{
    for (double v : flags)
        if (!(v == skip) && value_pixel(axis, v) == pixel)
            return true;
    return false;
}

// Ticks of the last click in the range finder, kept between calls; 0 means there is none, so the
// next click cannot complete a double click.
UInt32 g_last_click = 0;

// A press becomes a drag after a short wait while the button stays down.
void wait_while_pressed()
{
    const UInt32 from = TickCount();
    while (StillDown() && TickCount() - from < kPressWait) {
        UInt32 final_ticks = 0;
        Delay(1, &final_ticks);
    }
}

} // namespace

// --- The grid ---

SInt16 grid_steps(const Range_Axis &axis)
{
    const double span = span_of(axis);
    // A span of 100 gives 100 steps, a span of 5 gives 50 tenths and a span of 1000 is held at
    // 400, one per pixel. The negated comparisons also catch NaN, so a zero, reversed or undefined
    // span ends at 400 and grid_step has no zero to divide by.
    double steps = whole_grid(axis) ? span : span * 10;
    if (!(steps <= kAxisPixels) || !(steps >= 1))
        steps = kAxisPixels;
    return SInt16(steps);
}

double grid_step(const Range_Axis &axis) { return double(kAxisPixels) / grid_steps(axis); }
double grid_unit(const Range_Axis &axis) { return whole_grid(axis) ? 1 : 0.1; }

// The distance from the last whole number or tenth towards zero to the low end, in pixels. From
// 2.5 to 102.5 the fraction 0.5 makes 2 pixels, so with 4-pixel steps the grid lines stand on
// pixels 2, 6, 10, that is on the values 3, 4, 5. A negative low end gives a negative offset.
double grid_offset(const Range_Axis &axis)
{
    const double span = span_of(axis);
    double f = 0;
    if (whole_grid(axis))
        f = axis.low - std::trunc(axis.low);
    else
        f = (axis.low * 10 - std::trunc(axis.low * 10)) * 0.1;
    if (f == 0 || span == 0)
        return 0;
    return f * kAxisPixels / span;
}

SInt16 snap_pixel(const Range_Axis &axis, SInt16 pixel)
{
    const double step = grid_step(axis), offset = grid_offset(axis);
    return SInt16(near_value(step * near_value((offset + pixel) / step) - offset));
}

SInt16 grid_index(const Range_Axis &axis, SInt16 pixel)
{
    return SInt16(near_value((grid_offset(axis) + pixel) / grid_step(axis)));
}

// The reverse of grid_index: with an offset of 2 and steps of 4 pixels, index 2 gives pixel 6, and
// pixel 6 gives index 2 again.
SInt16 grid_index_pixel(const Range_Axis &axis, SInt16 index)
{
    return SInt16(near_value(grid_step(axis) * index - grid_offset(axis)));
}

bool pixel_on_grid(const Range_Axis &axis, SInt16 pixel) { return snap_pixel(axis, pixel) == pixel; }

// From 0 to 100 the value 25 stands on pixel 100. A zero span or a value that is not finite gives
// 0, and the negated test below turns a NaN from the ends into 0 too. The cap of 32767 keeps the
// conversion to SInt16 in range for values far above the axis.
SInt16 value_pixel(const Range_Axis &axis, double value)
{
    const double span = span_of(axis);
    if (span == 0 || !std::isfinite(value))
        return 0;
    const double x = std::trunc((value - axis.low) * kAxisPixels / span + 0.5);
    if (!(x > 0))
        return 0;
    return SInt16(std::min(x, 32767.0));
}

// The factor 0.0025 is one 400th, the share of the span one pixel stands for. From 0 to 30, pixel
// 100 is 7.5, or 8 when rounded. Rounding can carry a value past an end: from 2.25 to 102.25,
// pixel 0 becomes 2, below the low end.
double pixel_value(const Range_Axis &axis, SInt16 pixel, bool rounded)
{
    const double span = span_of(axis);
    double v = axis.low + span * 0.0025 * pixel;
    if (rounded && std::fabs(span) >= 0.1) {
        if (whole_grid(axis))
            v = std::floor(v + 0.5);
        else
            v = std::floor(v * 10 + 0.5) * 0.1;
    }
    return v;
}

// --- Free positions ---

SInt16 free_flag_position(const Range_Axis &axis, const std::vector<double> &flags, double skip, SInt16 pixel,
                          SInt16 start)
{
    const SInt16 steps = grid_steps(axis);
    const SInt16 first = snap_pixel(axis, pixel);
    if (!flag_at_pixel(axis, flags, skip, first))
        return first;
    // The search keeps the one direction towards the start (rightwards when the start is the
    // pixel itself), and tries the other way only once that end of the axis is reached.
    const int towards = start < first ? -1 : 1;
    // Each direction starts again from the snapped pixel. With flags on pixels 196 and 200 of an
    // axis from 0 to 100, a request for 200 with the start at 100 steps left past 196 to 192; with
    // the start at 240 it steps right to 204.
    for (int direction : {towards, -towards}) {
        SInt16 index = grid_index(axis, first);
        for (SInt16 n = 0; n < steps; ++n) {
            if ((direction < 0 && index <= 0) || (direction > 0 && index >= steps))
                break;
            index = SInt16(index + direction);
            const SInt16 r = snap_pixel(axis, grid_index_pixel(axis, index));
            if (!flag_at_pixel(axis, flags, skip, r))
                return r;
        }
    }
    return start;
}

SInt16 pull_into_range(const Range_Axis &axis, const std::vector<double> &flags, double skip, double *value,
                       SInt16 pixel, SInt16 start)
{
    const SInt16 steps = grid_steps(axis);
    SInt16 index = grid_index(axis, pixel);
    if (*value < axis.low && index <= steps)
        ++index;
    else if (*value > axis.high && index > 0)
        --index;
    const SInt16 p = free_flag_position(axis, flags, skip, grid_index_pixel(axis, index), start);
    *value = pixel_value(axis, p, pixel_on_grid(axis, p));
    return p;
}

// The value goes through its whole pixel, then is cut down to six decimals above the new low end.
// From 0 to 100 onto 0 to 200, 25 is pixel 100 and becomes 50; 25.1 is on the same pixel and also
// becomes 50.
double rescaled_value(const Range_Axis &from, const Range_Axis &to, double old_value)
{
    const double px = std::trunc((old_value - from.low) * kAxisPixels / span_of(from) + 0.5);
    return std::floor(px * span_of(to) * 0.0025 * 1000000) * 0.000001 + to.low;
}

// --- Posters on the axis ---

Range_Axis poster_axis(Handle poster) { return Range_Axis{poster_low(poster), poster_high(poster)}; }

std::vector<double> poster_flag_values(Handle poster)
{
    std::vector<double> out;
    const double inf = std::numeric_limits<double>::infinity();
    // The walk starts below every finite value and ends when the lookup answers infinity, which
    // therefore never enters the list.
    for (double v = next_threshold_value(poster, -inf); v != inf; v = next_threshold_value(poster, v))
        out.push_back(v);
    return out;
}

void rescale_thresholds(Handle poster, double new_low, double new_high)
{
    const Range_Axis from = poster_axis(poster), to{new_low, new_high};
    const SInt32 total = poster_threshold_count(poster);
    // The end that moves further decides the order of the walk. From 0 to 100 onto 0 to 50 the
    // high end drops by 50, so the walk goes upwards: 20 becomes 10 before 40 becomes 20. The
    // other way round, 40 would land on the 20 that has not moved yet.
    const double dl = std::trunc(new_low - from.low), dh = std::trunc(new_high - from.high);
    const bool upwards = (std::fabs(dl) > std::fabs(dh) && new_low <= from.low) ||
                         (std::fabs(dl) <= std::fabs(dh) && new_high <= from.high);
    const double inf = std::numeric_limits<double>::infinity();
    SInt32 count = 0;
    // Every threshold is visited, wherever it lies: the ends may already have moved past some.
    double m = upwards ? next_threshold_value(poster, -inf) : previous_threshold_value(poster, inf);
    // The count ends the walk once all thresholds have moved, since a walk over changing values
    // could otherwise meet a moved one again.
    while (count < total && std::isfinite(m)) {
        const double moved = rescaled_value(from, to, m);
        // The next value is looked up before this one changes, as the search needs the old value
        // as its starting point.
        const double next = upwards ? next_threshold_value(poster, m) : previous_threshold_value(poster, m);
        for (SInt16 direction : {kRising, kFalling}) {
            if (List_Handle t = threshold_at(poster, direction, m)) {
                set_threshold_value(t, moved);
                ++count;
            }
        }
        m = next;
    }
    set_poster_low(poster, new_low);
    set_poster_high(poster, new_high);
}

// --- Geometry and drawing ---

namespace {

Handle dialog_poster(DialogPtr dialog) { return reinterpret_cast<Handle>(GetWRefCon(dialog)); }
Rect range_item_rect(DialogPtr dialog) { return dialog_item_rect(dialog, kPosterRange); }
// Ten pixels in from the item's edge, so the foot of a flag at pixel 0, which reaches 10 pixels
// left of its pole, stays inside the item.
SInt16 axis_left(const Rect &item) { return SInt16(item.left + 10); }

Rect axis_frame(const Rect &item)
{
    const SInt16 x0 = axis_left(item);
    // The right edge of a Rect is exclusive; the extra 1 takes in pixel 400, the high end.
    return Rect{SInt16(item.bottom - 7), x0, item.bottom, SInt16(x0 + kAxisPixels + 1)};
}

// Between OpenPoly and ClosePoly the lines are recorded, not drawn. The list must not be empty, as
// its first point is read again to close the shape. The pen keeps the pattern set here, so a
// caller that draws lines afterwards sets its own again.
void paint_polygon(std::initializer_list<Point> points, bool selected, bool xor_mode)
{
    PolyHandle poly = OpenPoly();
    bool first = true;
    for (Point p : points) {
        if (first)
            MoveTo(p.h, p.v);
        else
            LineTo(p.h, p.v);
        first = false;
    }
    LineTo(points.begin()->h, points.begin()->v);
    ClosePoly();
    if (!poly)
        return;
    PenPat(xor_mode || selected ? &kPatGray : &kPatBlack);
    PaintPoly(poly);
    FramePoly(poly);
    KillPoly(poly);
}

// The directions a flag shows: the radios' for the selected flag, else the thresholds'.
SInt16 shown_directions(DialogPtr dialog, Handle poster, double value, bool selected)
{
    return selected ? radio_direction(dialog) : threshold_directions(poster, value);
}

std::string flag_label(Handle poster, double value)
{
    // A value flagged in both directions shows the label of its rising tab; the falling one is
    // used only when it stands alone.
    const SInt16 direction = threshold_directions(poster, value) == kFalling ? SInt16(kFalling) : SInt16(kRising);
    Handle tab = threshold_tab_at(poster, direction, value);
    if (!tab)
        return {};
    return tab_kind(tab) == kTabSound ? tab_sound_name(tab) : tab_file_name(tab);
}

void walk_flags(Handle poster, double except, DialogPtr dialog)
{
    for (double v : poster_flag_values(poster))
        if (!(v == except))
            draw_flag(dialog, poster, v, false, false, value_pixel(poster_axis(poster), v));
}

} // namespace

Rect flag_rect(const Rect &item, SInt16 pixel)
{
    const SInt16 x = SInt16(axis_left(item) + pixel);
    // The rectangle spans 21 columns with the pole in the middle. It leaves out the label, so code
    // that erases a flag widens it by 20 on the right.
    return Rect{SInt16(item.bottom - 124), SInt16(x - 10), item.bottom, SInt16(x + 11)};
}

Rect flag_head_rect(const Rect &item, SInt16 pixel)
{
    const Rect f = flag_rect(item, pixel);
    const SInt16 cx = SInt16((f.left + f.right) / 2);
    return Rect{SInt16(item.bottom - 124), SInt16(cx - 6), SInt16(item.bottom - 106), SInt16(cx + 6)};
}

// Two pixels taller than the drawn frame both above and below, which makes the thin axis easier to
// hit.
Rect axis_hit_rect(const Rect &item)
{
    const SInt16 x0 = axis_left(item);
    return Rect{SInt16(item.bottom - 9), x0, SInt16(item.bottom + 2), SInt16(x0 + kAxisPixels + 1)};
}

// Draws the foot, the pole, then an arrow to the right for rising and one to the left for falling.
// An XOR drawing disappears only when repeated with the same pixel and the same directions. For a
// selected flag these come from the radios, so the radios must not change between the two
// drawings.
void draw_flag(DialogPtr dialog, Handle poster, double value, bool xor_mode, bool selected, SInt16 pixel)
{
    const Rect item = range_item_rect(dialog);
    const SInt16 b = item.bottom, x = SInt16(axis_left(item) + pixel);
    PenState saved;
    GetPenState(&saved);
    PenNormal();
    if (xor_mode)
        PenMode(patXor);
    const SInt16 directions = shown_directions(dialog, poster, value, selected);
    paint_polygon({Point{SInt16(b - 1), x}, Point{SInt16(b - 10), SInt16(x - 10)}, Point{SInt16(b - 10), SInt16(x + 10)}},
                  selected, xor_mode);
    PenPat(&kPatBlack);
    MoveTo(x, SInt16(b - 11));
    LineTo(x, SInt16(b - 120));
    if (directions & kRising) {
        MoveTo(SInt16(x - 6), SInt16(b - 116));
        LineTo(SInt16(x + 6), SInt16(b - 116));
        paint_polygon({Point{SInt16(b - 116), SInt16(x + 6)}, Point{SInt16(b - 120), SInt16(x + 2)},
                       Point{SInt16(b - 111), SInt16(x + 2)}, Point{SInt16(b - 115), SInt16(x + 6)}},
                      selected, xor_mode);
    }
    if (directions & kFalling) {
        // The rising arrow may have left the pen gray, so black is set again for this line.
        PenPat(&kPatBlack);
        MoveTo(SInt16(x - 6), SInt16(b - 108));
        LineTo(SInt16(x + 6), SInt16(b - 108));
        paint_polygon({Point{SInt16(b - 108), SInt16(x - 7)}, Point{SInt16(b - 113), SInt16(x - 1)},
                       Point{SInt16(b - 103), SInt16(x - 1)}},
                      selected, xor_mode);
    }
    SetPenState(&saved);
    if (xor_mode)
        return;
    std::string label = flag_label(poster, value);
    if (label.empty())
        return;
    TextFace(bold);
    TextSize(9);
    fit_string_keep_prefix(&label, kLabelWidth);
    GrafPtr port = nullptr;
    GetPort(&port);
    draw_text_rotated(port, label.c_str(), SInt16(x + 25), SInt16(b - 14), 9);
    // The port goes back to plain text in the default size, not to the settings it had before the
    // call.
    TextFace(normal);
    TextSize(0);
}

void draw_range_finder(DialogPtr dialog, SInt16 item)
{
    (void)item;
    Handle poster = dialog_poster(dialog);
    if (!poster)
        return;
    const Rect frame = axis_frame(range_item_rect(dialog));
    PenNormal();
    FrameRect(&frame);
    const double selected = selected_threshold_value(poster);
    walk_flags(poster, selected, dialog);
    if (std::isfinite(selected))
        draw_flag(dialog, poster, selected, false, true, value_pixel(poster_axis(poster), selected));
}

void invalidate_flag(DialogPtr dialog, Handle poster, double value)
{
    Rect r = flag_rect(range_item_rect(dialog), value_pixel(poster_axis(poster), value));
    r.right = SInt16(r.right + 20); // the label stands right of the pole
    // The rectangle may cover parts of neighbouring flags, which can stand a few pixels away.
    // Erasing takes those parts too, and the invalid area has them drawn again at the next update.
    EraseRect(&r);
    InvalRect(&r);
}

// --- Clicks and drags ---

void reset_range_finder_clicks() { g_last_click = 0; }

void select_flag(DialogPtr dialog, Handle poster, double value)
{
    const double old = selected_threshold_value(poster);
    if (value == old)
        return;
    const SInt16 old_directions = threshold_directions(poster, old);
    const SInt16 old_direction = selected_threshold_direction(poster);
    const SInt16 d = threshold_directions(poster, value);
    SInt16 direction = d;
    // A flag with both directions keeps the direction selected so far if the old flag had both as
    // well; otherwise its rising side is chosen.
    if (d == kBothDirections)
        direction = old_directions == kBothDirections ? old_direction : SInt16(kRising);
    if (std::isfinite(old))
        invalidate_flag(dialog, poster, old);
    select_threshold(poster, direction, value);
    // The radios are set before the new flag is drawn, because a selected flag takes its arrows
    // from them.
    set_direction_radio(dialog, d);
    if (std::isfinite(old))
        draw_flag(dialog, poster, old, false, false, value_pixel(poster_axis(poster), old));
    draw_flag(dialog, poster, value, false, true, value_pixel(poster_axis(poster), value));
    set_value_item(dialog, kPosterValue, value);
    set_value_item(dialog, kPosterFocus, value);
    SelIText(dialog, kPosterFocus, 0, 32767);
    set_current_poster_field(kPosterFocus);
    redraw_poster_title(dialog);
}

void flip_flag_direction(DialogPtr dialog, Handle poster, double value)
{
    if (value != selected_threshold_value(poster))
        return;
    const SInt16 d = threshold_directions(poster, value);
    // A flag that holds both directions has no free side to move to, so it is left as it is.
    if (d != kRising && d != kFalling)
        return;
    const SInt16 other = d == kRising ? kFalling : kRising;
    move_threshold(poster, d, value, other);
    set_direction_radio(dialog, other);
    invalidate_flag(dialog, poster, value);
    redraw_poster_title(dialog);
}

bool add_flag_at_click(DialogPtr dialog, Handle poster, Point where)
{
    const Range_Axis axis = poster_axis(poster);
    const SInt16 p = SInt16(std::clamp<int>(where.h - axis_left(range_item_rect(dialog)), 0, kAxisPixels));
    const SInt16 snapped = snap_pixel(axis, p);
    // Equal to no value, so no flag is left out of the collision test.
    const double none = std::numeric_limits<double>::quiet_NaN();
    const SInt16 g = free_flag_position(axis, poster_flag_values(poster), none, snapped, p);
    // When no grid position is free the search answers p itself, the pixel clicked. If that is off
    // the grid, no flag is added.
    if (!pixel_on_grid(axis, g))
        return false;
    const double value = pixel_value(axis, g, true);
    if (value < axis.low || value > axis.high)
        return false;
    // Read before the add, as the flag selected until now has to be drawn again in its unselected
    // look.
    const double old = selected_threshold_value(poster);
    if (!add_threshold(poster, kRising, value))
        return false;
    if (std::isfinite(old)) {
        invalidate_flag(dialog, poster, old);
        draw_flag(dialog, poster, old, false, false, value_pixel(axis, old));
    }
    set_direction_radio(dialog, kRising);
    draw_flag(dialog, poster, value, false, true, g);
    set_value_item(dialog, kPosterValue, value);
    set_value_item(dialog, kPosterFocus, value);
    SelIText(dialog, kPosterFocus, 0, 32767);
    set_current_poster_field(kPosterFocus);
    redraw_poster_title(dialog);
    svc_enable_menu_item(403, 6, true);
    return true;
}

// The poster itself stays unchanged while the button is down: only the XOR image and the value
// field follow the mouse. The new value is worked out and stored after the release, so the list of
// flags taken at the start stays valid throughout.
void drag_selected_flag(DialogPtr dialog, Handle poster, Point start)
{
    const Range_Axis axis = poster_axis(poster);
    const double vs = selected_threshold_value(poster);
    if (!std::isfinite(vs))
        return;
    const Rect item = range_item_rect(dialog);
    const SInt16 x0 = axis_left(item);
    const SInt16 start_pixel = value_pixel(axis, vs);
    const std::vector<double> flags = poster_flag_values(poster);
    // The flag leaves its place: the rest is drawn without it and the flag follows in XOR.
    Rect r = flag_rect(item, start_pixel);
    r.right = SInt16(r.right + 20);
    EraseRect(&r);
    const Rect frame = axis_frame(item);
    FrameRect(&frame);
    walk_flags(poster, vs, dialog);
    draw_flag(dialog, poster, vs, true, true, start_pixel);

    SInt16 drawn = start_pixel;
    double last_value = vs;
    Point mouse = start, last_mouse = start;
    bool moved = false;
    while (StillDown()) {
        GetMouse(&mouse);
        if (mouse.h == last_mouse.h && mouse.v == last_mouse.v)
            continue;
        last_mouse = mouse;
        moved = true;
        // The flag follows the mouse at this unsnapped pixel, while the value field shows the
        // value of the snapped one.
        const SInt16 p = SInt16(std::clamp<int>(mouse.h - x0, 0, kAxisPixels));
        const SInt16 t = snap_pixel(axis, p);
        double n = pixel_value(axis, t, true);
        // Near an end the closest grid line may lie outside the axis. Only the corrected value is
        // needed here; the pixel returned is dropped, as the flag is drawn at p.
        if (n < axis.low || n > axis.high)
            pull_into_range(axis, flags, vs, &n, t, start_pixel);
        if (n != last_value) {
            last_value = n;
            set_value_item(dialog, kPosterValue, n);
        }
        if (p != drawn) {
            draw_flag(dialog, poster, vs, true, true, drawn);
            draw_flag(dialog, poster, vs, true, true, p);
            drawn = p;
        }
    }
    // Without a move there may still be a last position the mouse-up reports.
    if (!moved) {
        GetMouse(&mouse);
        const SInt16 p = SInt16(std::clamp<int>(mouse.h - x0, 0, kAxisPixels));
        if (p != drawn) {
            moved = true;
            draw_flag(dialog, poster, vs, true, true, drawn);
            draw_flag(dialog, poster, vs, true, true, p);
            drawn = p;
        }
    }
    if (!moved) {
        draw_flag(dialog, poster, vs, true, true, drawn); // the XOR flag goes
        draw_flag(dialog, poster, vs, false, true, start_pixel);
        return;
    }
    // Other flags are avoided only now, so the final value can differ from the last one shown
    // during the drag. The dragged flag's own old place counts as free.
    const SInt16 final_pixel = free_flag_position(axis, flags, vs, snap_pixel(axis, drawn), start_pixel);
    draw_flag(dialog, poster, vs, true, true, drawn);
    double value = pixel_value(axis, final_pixel, pixel_on_grid(axis, final_pixel));
    SInt16 at = final_pixel;
    if (value < axis.low || value > axis.high)
        at = pull_into_range(axis, flags, vs, &value, final_pixel, start_pixel);
    // Both directions are changed, so a flag that has two thresholds moves as one. If the value is
    // unchanged or already has a threshold, the flag returns to its starting place.
    if (value != vs && threshold_directions(poster, value) == kNoDirection) {
        change_threshold_value(poster, kRising, vs, value);
        change_threshold_value(poster, kFalling, vs, value);
    } else {
        value = vs;
        at = start_pixel;
    }
    set_value_item(dialog, kPosterValue, value);
    set_value_item(dialog, kPosterFocus, value);
    SelIText(dialog, kPosterFocus, 0, 32767);
    set_current_poster_field(kPosterFocus);
    draw_flag(dialog, poster, value, false, true, at);
    redraw_poster_title(dialog);
}

// The first flag hit takes the click, and the axis is tried only when none is hit. Selecting a
// flag or adding one goes straight on to the drag, so one press can do both. A click on the
// selected flag's head flips its direction instead and starts no drag.
bool click_range_finder(DialogPtr dialog, Handle poster, Point where, UInt32 when)
{
    const bool double_click = g_last_click && when - g_last_click <= GetDblTime();
    g_last_click = when;
    const Range_Axis axis = poster_axis(poster);
    const Rect item = range_item_rect(dialog);
    const double selected = selected_threshold_value(poster);
    // The selected flag is tested first, then the others upwards, wrapping at the top.
    std::vector<double> order = poster_flag_values(poster);
    auto first = std::find(order.begin(), order.end(), selected);
    // With flags at 10, 20 and 30 and 20 selected, the order becomes 20, 30, 10, so where flags
    // overlap the selected one wins.
    if (first != order.end())
        std::rotate(order.begin(), first, order.end());
    for (double v : order) {
        const Rect f = flag_rect(item, value_pixel(axis, v));
        if (!PtInRect(where, &f))
            continue;
        if (v == selected && double_click) {
            // Forgotten so that a third quick click does not count as another double click.
            g_last_click = 0;
            if (edit_selected_threshold_tabs(dialog, poster)) {
                invalidate_flag(dialog, poster, v);
                redraw_poster_title(dialog);
            }
            return true;
        }
        if (v == selected) {
            const Rect head = flag_head_rect(item, value_pixel(axis, v));
            if (PtInRect(where, &head)) {
                flip_flag_direction(dialog, poster, v);
                return false;
            }
        } else {
            select_flag(dialog, poster, v);
        }
        wait_while_pressed();
        drag_selected_flag(dialog, poster, where);
        return false;
    }
    // Flag rectangles reach down over the axis frame, so a click there within 10 pixels of a pole
    // goes to that flag and adds none.
    const Rect hit = axis_hit_rect(item);
    if (PtInRect(where, &hit) && add_flag_at_click(dialog, poster, where)) {
        wait_while_pressed();
        drag_selected_flag(dialog, poster, where);
    }
    return false;
}
