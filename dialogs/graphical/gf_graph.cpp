// The graph of the graphical-function page.
//
// Sections: values and pixels; drawing; editing points; drawing with the mouse; scrolling; the
// switch.
#include "dialogs/graphical/gf_graph.h"

#include "dialogs/graphical/gf_fields.h"
#include "dialogs/graphical/gf_page_state.h"
#include "dialogs/graphical/gf_points.h"
#include "shell/windows/dialog_utilities.h"
#include "toolbox/fonts/fonts.h"
#include "toolbox/quickdraw.h"
#include "toolbox/textedit/textedit.h"
#include "toolbox/time.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns the working table of the open page into pixels and back, paints the curve, and lets mouse
// drags, the scroll bar and the line/step switch change it. The state is shared through gf_page():
// an edit writes `outputs` and `y_pixels` together, while `x_pixels` stays unscrolled and
// `scroll_offset` is taken off when a column is needed on screen. A layout function must run once
// the table and the graph's rectangle are known, since it sizes the pixel arrays and sets the
// scale that drawing and editing use. Drags end in the point and bar setters, which also refresh
// the list cell and repaint only the columns touched. Scrolling changes `first_visible` and the
// offset as a pair, then brings the scroll bar and the list along.
Gf_Page &P() { return gf_page(); }

// Screen column of point i. With points 20 pixels apart and first_visible 5, the offset is 100, so
// point 5 lands on the graph's left edge and point 4 lies 20 pixels outside it.
SInt32 shown_x(SInt16 i) { return P().x_pixels[size_t(i)] - P().scroll_offset; }

// The last point the graph shows.
SInt16 last_shown_point() { return SInt16(std::min<SInt32>(P().count - 1, P().first_visible + kGfShownPoints - 1)); }

} // namespace

// --- Values and pixels ---

void gf_recompute_scale()
{
    Gf_Page &p = P();
    // The 1 taken off puts both bounds on rows inside the graph: with top 50 and bottom 251 the
    // height is 200, output_min falls on row 250 and output_max on row 50.
    p.graph_height = p.graph_rect.bottom - p.graph_rect.top - 1;
    double span = p.output_max - p.output_min;
    // A NaN or infinite span also becomes 1. A negative span passes, so while the minimum exceeds
    // the maximum the scale is negative and output_min is still drawn at the bottom.
    if (!(span != 0) || !std::isfinite(span))
        span = 1; // a stored or linked table may have max = min: nothing divides by it
    p.pixels_per_unit = p.graph_height / span;
    // The inverse is kept for pointer heights. A graph without height would otherwise bring a
    // division by zero here.
    p.units_per_pixel = span / (p.graph_height > 0 ? p.graph_height : 1);
}

// Pixel rows grow downwards, so the scaled value is taken off the bottom edge: with bottom 251,
// range 0 to 100 and height 200, the value 25 gives 251 - 50 - 1 = 200. Values outside the output
// range give rows outside the graph, which the clip cuts off when drawing.
SInt32 gf_y_pixel(double value)
{
    // The scale must be current; gf_recompute_scale runs first wherever the range or the rectangle
    // may have changed.
    const Gf_Page &p = P();
    double y = p.graph_rect.bottom - (value - p.output_min) * p.pixels_per_unit - 1;
    // Only a NaN differs from itself. It is shown on the bottom row, because converting it to an
    // integer has no defined result.
    if (!(y == y))
        y = p.graph_rect.bottom - 1;
    // The bounds fit into SInt16, to which the drawing code narrows the row, with room for the 1
    // it takes off. A huge value would otherwise wrap round and be drawn at a wrong height.
    y = std::clamp(y, -16000.0, 16000.0);
    return SInt32(y); // truncated towards zero
}

// The bottom edge itself is excluded, as the last pixel row lies one above it. A clamped row
// always corresponds to an output between the two bounds.
SInt32 gf_clamp_pointer(SInt32 v) { return std::clamp<SInt32>(v, P().graph_rect.top, P().graph_rect.bottom - 1); }

// Inverse of gf_y_pixel: with bottom 251, output_min 0 and 0.5 units a pixel, row 200 gives (251 -
// 200 - 1) * 0.5 = 25. A drawn value is therefore a multiple of units_per_pixel above output_min,
// and a pointer above or below the graph gives one of the bounds.
double gf_value_at_pixel(SInt32 v)
{
    const Gf_Page &p = P();
    v = gf_clamp_pointer(v);
    return (p.graph_rect.bottom - v - 1) * p.units_per_pixel + p.output_min;
}

// Must run again whenever the number of points changes, since other code indexes both pixel arrays
// up to count - 1. `outputs` must already hold count values.
void layout_gf_pixels_line()
{
    Gf_Page &p = P();
    // The scale comes first because gf_y_pixel in the loop below multiplies by it.
    gf_recompute_scale();
    p.x_pixels.assign(size_t(p.count), 0);
    p.y_pixels.assign(size_t(p.count), 0);
    for (SInt16 i = 0; i < p.count; ++i) {
        p.x_pixels[size_t(i)] = p.graph_rect.left + kGfPointWidth * i;
        p.y_pixels[size_t(i)] = gf_y_pixel(p.outputs[size_t(i)]);
    }
}

void layout_gf_pixels_step()
{
    Gf_Page &p = P();
    layout_gf_pixels_line();
    // Only the pixel is levelled: for outputs 10, 20, 30 the last point is placed at the height of
    // 20, while `outputs` still holds 30.
    if (p.count >= 2)
        p.y_pixels[size_t(p.count - 1)] = p.y_pixels[size_t(p.count - 2)];
    // A saved last value from before this layout may belong to another table, so the switch back
    // to lines must not bring it back.
    p.saved_last_stale = true;
}

// A result i means that h lies from point i up to, but not on, point i + 1; at or right of the
// last shown point it is that point's index. With first_visible 5 in a table of 30 points, a
// pointer 45 pixels right of the edge lies between columns 40 and 60 and gives 7.
SInt16 gf_interval_at(SInt32 h)
{
    const Gf_Page &p = P();
    if (p.count < 2)
        return -1;
    // Thirteen points enclose 12 intervals, hence the 11. The bound count - 2 keeps i + 1 inside
    // the table.
    const SInt16 last = SInt16(std::min<SInt32>(p.count - 2, p.first_visible + 11));
    for (SInt16 i = p.first_visible; i <= last; ++i)
        if (shown_x(i) <= h && h < shown_x(SInt16(i + 1)))
            return i;
    if (h < shown_x(p.first_visible))
        return -1;
    // Right of the last shown point: in a short table that is the table's own last point, in a
    // longer one the thirteenth shown, which the limits on first_visible keep inside the table.
    if (p.count <= kGfShownPoints) {
        if (h >= shown_x(SInt16(p.count - 1)))
            return SInt16(p.count - 1);
    } else if (h >= shown_x(SInt16(p.first_visible + 12))) {
        return SInt16(p.first_visible + 12);
    }
    return -1;
}

// --- Drawing ---

namespace {

// The curve's points from..to (indexes into the table) drawn inside the current clip.
void draw_curve_span(SInt16 from, SInt16 to)
{
    Gf_Page &p = P();
    // Keeps i and i + 1 of the loop inside the pixel arrays.
    from = std::max<SInt16>(from, 0);
    to = std::min<SInt16>(to, SInt16(p.count - 1));
    PenSize(2, 2);
    for (SInt16 i = from; i < to; ++i) {
        const SInt32 y0 = p.y_pixels[size_t(i)], y1 = p.y_pixels[size_t(i + 1)];
        // The pen hangs down and right from its position, so starting one row higher makes the
        // 2-pixel line cover the point's own row and the one above it.
        MoveTo(SInt16(shown_x(i)), SInt16(y0 - 1));
        // A step keeps the height of its left point across the interval. The next MoveTo jumps to
        // the new height, so no upright line joins two steps, and a table of 4 points shows 3
        // bars.
        LineTo(SInt16(shown_x(SInt16(i + 1))), SInt16((p.step ? y0 : y1) - 1));
    }
    PenNormal();
}

// Erases `area` of the graph, draws the grid there and the curve over it: the neighbouring
// segments of a point drawn, or the whole graph.
void redraw_graph_area(Rect area)
{
    Gf_Page &p = P();
    Rect clip;
    // The area is cut to the graph, since point_area can reach past its right edge. The page may
    // also be closed, or the two may not meet.
    if (!p.dialog || !SectRect(&area, &p.graph_rect, &clip))
        return;
    // The port's clip is put back at the end, or later drawing beside the graph would be cut off.
    RgnHandle saved = NewRgn();
    if (saved)
        GetClip(saved);
    ClipRect(&clip);
    EraseRect(&clip);
    // The flag is already set here, so the call draws the curve; with the flag clear it would set
    // it and come back to this function.
    if (p.overview) {
        draw_gf_overview();
    } else {
        if (p.grid) {
            // The picture is placed at its full size from the graph's corner and left to the clip.
            // Drawn into the clip rectangle it would be squeezed. The width is 12 intervals of 20
            // pixels plus the closing line, 241.
            Rect frame{p.graph_rect.top, p.graph_rect.left, SInt16(p.graph_rect.top + 201),
                       SInt16(p.graph_rect.left + 241)};
            DrawPicture(p.grid, &frame);
        }
        // The columns without points are erased before the curve, not after it: the curve's
        // 2-pixel pen reaches one column past the last point.
        if (p.count < kGfShownPoints) {
            // The strip starts one pixel right of the last point: with 5 points that point is at
            // 80, and 20 * 5 - 19 = 81.
            Rect unused{p.graph_rect.top, SInt16(p.graph_rect.left + kGfPointWidth * p.count - 19), p.graph_rect.bottom,
                        SInt16(p.graph_rect.left + 241)};
            EraseRect(&unused);
        }
        if (p.count >= 2) {
            // The points whose segments reach into the area.
            SInt16 from = SInt16(p.first_visible + (clip.left - p.graph_rect.left) / kGfPointWidth - 1);
            // One point is added at each side so that segments entering the area are drawn too.
            // For a clip from 100 to 142 pixels right of the edge and first_visible 0, `from` is 5
            // - 1 = 4 and `to` is 7 + 1 = 8; both are then held to the shown points.
            SInt16 to = SInt16(p.first_visible + (clip.right - p.graph_rect.left) / kGfPointWidth + 1);
            draw_curve_span(std::max(from, p.first_visible), std::min(to, last_shown_point()));
        }
    }
    if (saved) {
        SetClip(saved);
        DisposeRgn(saved);
    }
}

// The columns of the graph that the segments next to point i cover.
Rect point_area(SInt16 i)
{
    const Gf_Page &p = P();
    // Neighbours scrolled out of view are left out, as their columns lie outside the graph.
    const SInt32 left = shown_x(SInt16(std::max<SInt32>(i - 1, p.first_visible)));
    const SInt32 right = shown_x(SInt16(std::min<SInt32>(i + 1, last_shown_point())));
    // The 2 extra pixels cover the pen's width at the right end: a point at column 60 gives the
    // area from 40 to 82.
    return Rect{p.graph_rect.top, SInt16(left), p.graph_rect.bottom, SInt16(right + 2)};
}

} // namespace

// The parameters are those of a user-item procedure and go unused; the drawing relies on the
// page's own state.
void draw_gf_graph(DialogPtr, SInt16)
{
    Gf_Page &p = P();
    if (!p.dialog)
        return;
    redraw_graph_area(p.graph_rect);
    Rect frame = p.graph_rect;
    // The frame lies one pixel outside the graph, so partial redraws, clipped to the graph, leave
    // it whole.
    InsetRect(&frame, -1, -1);
    FrameRect(&frame);
    for (SInt16 item : {SInt16(kGfFirstInputBox), SInt16(kGfLastInputBox)}) {
        Rect box = gf_item_box(item);
        FrameRect(&box);
    }
    draw_gf_range_labels();
}

void redraw_gf_graph()
{
    if (P().dialog)
        draw_gf_graph(P().dialog, kGfGraph);
}

// Shows the input values at both ends of the view. A table that fits into the graph leaves the
// boxes blank.
void draw_gf_range_labels()
{
    Gf_Page &p = P();
    if (!p.dialog)
        return;
    for (SInt16 item : {SInt16(kGfFirstInputBox), SInt16(kGfLastInputBox)}) {
        Rect box = gf_item_box(item);
        // The inside alone is erased, so that the frame drawn by draw_gf_graph stays.
        InsetRect(&box, 1, 1);
        EraseRect(&box);
        if (p.count <= kGfShownPoints)
            continue;
        // Past the test above the table has more than 13 points and scrolling stops at count - 13,
        // so first_visible + 12 is a valid index.
        const SInt16 point = item == kGfFirstInputBox ? p.first_visible : SInt16(p.first_visible + 12);
        const std::string text = gf_number_text(p.inputs[size_t(point)]);
        TextSize(9);
        TextFace(Style(bold | italic));
        MoveTo(SInt16(box.left + 3), SInt16(box.bottom - 3));
        DrawText(text.data(), 0, SInt16(text.size()));
        TextSize(0);
        TextFace(0);
    }
}

void draw_gf_overview()
{
    Gf_Page &p = P();
    if (!p.dialog)
        return;
    // First of two roles: entering the view sets the flag and asks for a redraw, which calls back
    // here with the flag set and the clip in place. The lines below this block are that second
    // call.
    if (!p.overview) {
        p.overview = true;
        if (p.scroll_bar)
            HiliteControl(p.scroll_bar, 255);
        redraw_graph_area(p.graph_rect);
        return;
    }
    // Equal input bounds would divide by zero in h_of.
    const double span = p.input_max - p.input_min != 0 ? p.input_max - p.input_min : 1;
    auto h_of = [&](SInt16 i) {
        // Points are placed by input value, not by index: inputs 0, 10 and 40 across a width of
        // 240 fall at 0, 60 and 240.
        return SInt16((p.inputs[size_t(i)] - p.input_min) * (p.graph_rect.right - p.graph_rect.left) / span +
                      p.graph_rect.left);
    };
    PenSize(1, 1);
    for (SInt16 i = 0; i + 1 < p.count; ++i) {
        const SInt32 y0 = p.y_pixels[size_t(i)], y1 = p.y_pixels[size_t(i + 1)];
        MoveTo(h_of(i), SInt16(y0));
        LineTo(h_of(SInt16(i + 1)), SInt16(p.step ? y0 : y1));
    }
    PenNormal();
}

void draw_gf_visible_curve()
{
    Gf_Page &p = P();
    // Must be cleared before the redraw, which would otherwise paint the all-points view again.
    p.overview = false;
    if (p.scroll_bar)
        HiliteControl(p.scroll_bar, p.count > kGfShownPoints ? 0 : 255);
    redraw_gf_graph();
}

// An output bound moves heights but no values, so `outputs`, the list and the x pixels are left
// alone.
void rescale_gf_outputs()
{
    Gf_Page &p = P();
    gf_recompute_scale();
    for (SInt16 i = 0; i < p.count; ++i)
        p.y_pixels[size_t(i)] = gf_y_pixel(p.outputs[size_t(i)]);
    // In step mode the last point stays level with the one before it. Its saved height is rescaled
    // too, or returning to lines would draw it by the old scale.
    if (p.step && p.count >= 2) {
        p.y_pixels[size_t(p.count - 1)] = p.y_pixels[size_t(p.count - 2)];
        p.saved_last_pixel = gf_y_pixel(p.saved_last_output);
    }
    redraw_gf_graph();
}

// --- Editing points ---

namespace {

// Row i of the list is point i, and column 1 holds its output.
void show_output(SInt16 i)
{
    set_gf_cell_text(gf_number_text(P().outputs[size_t(i)]), Cell{i, 1});
}

} // namespace

// An index outside the table is ignored, so callers may pass the -1 that gf_interval_at returns.
void set_gf_point_from_pixel(SInt16 i, SInt32 v)
{
    Gf_Page &p = P();
    if (i < 0 || i >= p.count)
        return;
    // Clamped before both uses, so that the stored value and the stored row describe the same
    // height.
    v = gf_clamp_pointer(v);
    p.outputs[size_t(i)] = gf_value_at_pixel(v);
    p.y_pixels[size_t(i)] = v;
    show_output(i);
    redraw_graph_area(point_area(i));
}

void set_gf_bar_from_pixel(SInt16 i, SInt32 v)
{
    Gf_Page &p = P();
    // Set even if no bar is hit: a drag in step mode ends the claim of the saved last value.
    p.saved_last_stale = true;
    if (i < 0 || i >= p.count - 1)
        return; // the last point of a step function only closes the last step
    v = gf_clamp_pointer(v);
    p.outputs[size_t(i)] = gf_value_at_pixel(v);
    p.y_pixels[size_t(i)] = v;
    show_output(i);
    // The last bar takes the closing point with it: with 4 points, setting bar 2 writes the same
    // output to point 3.
    if (i == p.count - 2) {
        p.outputs[size_t(i + 1)] = p.outputs[size_t(i)];
        p.y_pixels[size_t(i + 1)] = v;
        show_output(SInt16(i + 1));
    }
    redraw_graph_area(point_area(i));
}

// --- Drawing with the mouse ---

namespace {

// Points (or bars) j = from+1 .. to on the line from the height of `base` with a whole-pixel slope.
void fill_forward(SInt16 base, SInt16 to, SInt32 v, void (*set)(SInt16, SInt32))
{
    Gf_Page &p = P();
    // Needs to > base, or this divides by zero; callers fill only when at least one point was
    // skipped. The division drops the remainder: from row 100 to 110 over 4 points the slope is 2,
    // giving 102, 104, 106 and 108.
    const SInt32 slope = (v - p.y_pixels[size_t(base)]) / (to - base);
    const SInt32 start = p.y_pixels[size_t(base)];
    for (SInt16 j = SInt16(base + 1); j <= to; ++j)
        set(j, start + (j - base) * slope);
}

// Points p, p-1, ... c+1 on the line from the height of point p+1.
void fill_backward(SInt16 prev, SInt16 c, SInt32 v, void (*set)(SInt16, SInt32))
{
    Gf_Page &p = P();
    // When the pointer moves left out of interval prev, the point at its right end is the one
    // whose height is known. The index prev + 1 must exist, which callers test first.
    const SInt32 start = p.y_pixels[size_t(prev + 1)];
    // Point c is left alone, as the pointer is still right of it. With prev 7, c 4, start 100 and
    // v 130 the slope is 10, and points 7, 6 and 5 get 110, 120 and 130.
    const SInt32 slope = (v - start) / (prev - c);
    SInt16 k = 1;
    for (SInt16 j = prev; j > c; --j, ++k)
        set(j, start + k * slope);
}

// What the last pointer sample left behind, for comparison with the next. `previous` is an
// interval from gf_interval_at and can be -1.
struct Drag {
    SInt16 previous;
    SInt32 last_v;
    Point last_where;
    // In ticks; starting at 0 lets a pointer at rest scroll at once.
    UInt32 last_scroll = 0;
    bool scrolled = false;
};

// Scrolling past an edge: one point a sample while the pointer moves, and every few ticks while
// it rests, so that a pointer held still does not race through a long table.
bool edge_scroll(Drag &d, Point where, bool line)
{
    Gf_Page &p = P();
    const bool moved = where.h != d.last_where.h || where.v != d.last_where.v;
    const bool due = moved || TickCount() - d.last_scroll >= 4;
    // Five pixels of slack keep a pointer just beside the first point drawing instead of
    // scrolling.
    if (where.h < p.graph_rect.left - 5 && p.first_visible > 0) {
        if (due) {
            // The scroll must come first, because set_gf_exposed_point finds its point from the
            // new first_visible.
            scroll_gf_view_while_drawing(1);
            set_gf_exposed_point(1, where.v);
            d.last_scroll = TickCount();
            d.scrolled = d.scrolled || line;
        }
        // Also true when no scroll was due yet: the pointer is past the edge, and the caller must
        // not treat the sample as drawing inside the graph.
        return true;
    }
    // At the end of the table the last test is false and drawing goes on normally. In a table of
    // fewer than 13 points the difference is negative, so this branch is entered, but the inner
    // test keeps it from scrolling.
    if (where.h > p.graph_rect.right + 5 && p.first_visible != p.count - kGfShownPoints) {
        if (p.count > kGfShownPoints && due) {
            scroll_gf_view_while_drawing(-1);
            set_gf_exposed_point(-1, where.v);
            d.last_scroll = TickCount();
            d.scrolled = d.scrolled || line;
        }
        return true;
    }
    return false;
}

void drag_line(Point where)
{
    Gf_Page &p = P();
    // A press right of the last point starts no drag.
    if (where.h > shown_x(SInt16(p.count - 1)))
        return;
    Drag d{gf_interval_at(where.h), where.v, where};
    // Ten pixels is half the spacing, so at most one point is close enough; a press exactly midway
    // between two sets neither.
    for (SInt16 i = p.first_visible; i <= last_shown_point(); ++i)
        if (std::abs(shown_x(i) - where.h) < 10) {
            set_gf_point_from_pixel(i, where.v);
            break;
        }
    while (StillDown()) {
        GetMouse(&where);
        const SInt16 c = gf_interval_at(where.h);
        const SInt16 prev = d.previous;
        // Nothing more to do: past the edge, the exposed point has already taken the pointer's
        // height when a scroll was due.
        if (edge_scroll(d, where, true)) {
        } else if (c > prev) {
            // From left of the first shown point (or back from the last) there is no height to
            // fill from: the point reached takes the pointer's height alone.
            if (c == prev + 1 || prev < 0)
                set_gf_point_from_pixel(c, where.v);
            else
                fill_forward(prev, c, where.v, set_gf_point_from_pixel);
        } else if (c < prev) {
            // Going left into c, the point crossed is prev, not c. If prev is the table's last
            // point, there is no point to its right to fill from.
            if (c == prev - 1 || prev + 1 >= p.count)
                set_gf_point_from_pixel(prev, where.v);
            else
                fill_backward(prev, c, where.v, set_gf_point_from_pixel);
        } else if (where.v != d.last_v) {
            // Moving up or down inside an interval crosses no point and changes nothing. Beyond
            // either end of the table, though, the end point follows the pointer's height.
            if (p.first_visible == 0) {
                if (c == -1)
                    set_gf_point_from_pixel(0, where.v);
                else if (c == p.count - 1)
                    set_gf_point_from_pixel(c, where.v);
            } else if (p.first_visible + 12 == p.count - 1 && c == p.count - 1) {
                set_gf_point_from_pixel(c, where.v);
            }
        }
        d.previous = c;
        d.last_v = where.v;
        d.last_where = where;
    }
    if (d.scrolled)
        redraw_gf_graph();
}

void drag_steps(Point where)
{
    Gf_Page &p = P();
    // As in drag_line, nothing starts right of the last point. Here the bar under the pointer is
    // set, where drag_line sets the points it crosses.
    if (where.h > shown_x(SInt16(p.count - 1)))
        return;
    Drag d{gf_interval_at(where.h), where.v, where};
    // Bars run to count - 2; the last point only closes the final bar.
    for (SInt16 i = p.first_visible; i <= std::min<SInt16>(SInt16(p.count - 2), last_shown_point()); ++i)
        if (shown_x(i) <= where.h && where.h < shown_x(SInt16(i + 1))) {
            set_gf_bar_from_pixel(i, where.v);
            break;
        }
    while (StillDown()) {
        GetMouse(&where);
        const SInt16 c = gf_interval_at(where.h);
        const SInt16 prev = d.previous;
        if (edge_scroll(d, where, false)) {
        } else if (c > prev) {
            // Left empty because the pointer is at the closing point, which has no bar of its own.
            if (c == p.count - 1) {
            } else if (c == prev + 1 || prev < 0) {
                set_gf_bar_from_pixel(c, where.v);
            } else {
                fill_forward(prev, c, where.v, set_gf_bar_from_pixel);
            }
        } else if (c < prev) {
            if (c == -1) {
            } else if (c == prev - 1 || prev + 1 >= p.count) {
                set_gf_bar_from_pixel(prev, where.v);
            } else {
                fill_backward(prev, c, where.v, set_gf_bar_from_pixel);
            }
        } else if (where.v != d.last_v && c != -1 && c != p.count - 1) {
            set_gf_bar_from_pixel(c, where.v);
        }
        d.previous = c;
        d.last_v = where.v;
        d.last_where = where;
    }
}

} // namespace

void gf_graph_click(const EventRecord &event)
{
    Gf_Page &p = P();
    // Text still being typed is committed before the curve changes. If it is refused, the field
    // keeps the focus and the click draws nothing.
    if (!commit_gf_focus_field()) {
        gf_select_focus_text();
        return;
    }
    SelIText(p.dialog, kGfNoField, 0, 0);
    p.focus = kGfNoField;
    if (event.what != mouseDown || p.overview || p.count < 2)
        return;
    // An open cell editor holds the text of a point the drag may overwrite, so it is closed first.
    if (p.cell_editing) {
        close_gf_cell_editor(false);
        gf_set_field(kGfCell, "");
    }
    // Brings the list to the scroll bar's position, so that its rows match the points in the graph
    // during the drag.
    const SInt16 top = gf_list_top_row();
    if (p.scroll_bar && GetCtlValue(p.scroll_bar) != top)
        gf_list_scroll_to(GetCtlValue(p.scroll_bar));
    if (p.step)
        drag_steps(event.where);
    else
        drag_line(event.where);
    p.saved_last_stale = true;
    p.curve_edited = true;
    p.changed = true; // a drawn curve is an edit of the document like a typed value
    if (p.list)
        LUpdate(nullptr, p.list);
}

// --- Scrolling ---

void scroll_gf_view(SInt16 n)
{
    Gf_Page &p = P();
    // Positive n goes towards the start. With 30 points the position runs from 0 to 17, so n = -5
    // from 15 stops at 17; a table that fits stays at 0.
    p.first_visible = SInt16(std::clamp<SInt32>(p.first_visible - n, 0, std::max<SInt32>(0, p.count - kGfShownPoints)));
    // Must change with first_visible, since shown_x works from the offset alone.
    p.scroll_offset = kGfPointWidth * p.first_visible;
    redraw_gf_graph();
}

void gf_scroll_points(SInt16 n)
{
    Gf_Page &p = P();
    const SInt16 before = p.first_visible;
    scroll_gf_view(n);
    // The list follows by the distance really moved, which is shorter at the ends of the table.
    // The sign is opposite to n: n = 3 from position 10 gives -3.
    const SInt16 moved = SInt16(p.first_visible - before);
    if (p.scroll_bar)
        SetCtlValue(p.scroll_bar, p.first_visible);
    if (moved)
        gf_list_scroll_rows(moved);
}

void scroll_gf_view_while_drawing(SInt16 direction) { gf_scroll_points(direction); }

void set_gf_exposed_point(SInt16 direction, SInt32 v)
{
    Gf_Page &p = P();
    v = gf_clamp_pointer(v);
    // Direction 1 brought a point in at the left edge, -1 at the right edge. Call it after the
    // scroll, when first_visible is already new.
    const SInt16 i = direction == 1 ? p.first_visible : SInt16(std::min<SInt32>(p.first_visible + 12, p.count - 1));
    if (p.step && i == p.count - 1) {
        // The last point of a step function takes its height from the bar before it.
        set_gf_bar_from_pixel(SInt16(i - 1), v);
        return;
    }
    p.outputs[size_t(i)] = gf_value_at_pixel(v);
    p.y_pixels[size_t(i)] = v;
    set_gf_cell_text(gf_number_text(p.outputs[size_t(i)]), Cell{i, 1});
    // At the right edge the bar that comes into view starts at the point before i, so that bar
    // needs the height too.
    if (direction == -1 && p.step && i > 0) {
        p.outputs[size_t(i - 1)] = p.outputs[size_t(i)];
        p.y_pixels[size_t(i - 1)] = v;
        set_gf_cell_text(gf_number_text(p.outputs[size_t(i)]), Cell{SInt16(i - 1), 1});
    }
    redraw_graph_area(point_area(i));
}

// Works as an action procedure for the scroll bar: each call moves one point for an arrow and up
// to 12 for a page, which keeps one of the 13 shown points in sight.
void h_bar_click(ControlHandle, SInt16 part)
{
    Gf_Page &p = P();
    switch (part) {
    case inUpButton:
        if (p.first_visible > 0)
            gf_scroll_points(1);
        break;
    case inDownButton:
        if (p.first_visible + kGfShownPoints < p.count)
            gf_scroll_points(-1);
        break;
    case inPageUp:
        if (p.first_visible > 0)
            gf_scroll_points(std::min<SInt16>(p.first_visible, 12));
        break;
    case inPageDown:
        // The last page is shortened to end at the table's end. With 30 points, from 2 it moves
        // 12; from 10, 34 exceeds 29, so it moves 30 - 10 - 13 = 7, to 17.
        if (p.first_visible < p.count - kGfShownPoints)
            gf_scroll_points(SInt16(-(p.first_visible + 24 > p.count - 1 ? p.count - p.first_visible - kGfShownPoints : 12)));
        break;
    default:
        break;
    }
}

void track_gf_scroll_bar(Point where)
{
    Gf_Page &p = P();
    if (!p.scroll_bar)
        return;
    const SInt16 part = TestControl(p.scroll_bar, where);
    // The thumb is followed without an action procedure, so the graph moves once, on release.
    if (part == inThumb) {
        const SInt16 old_value = p.first_visible;
        TrackControl(p.scroll_bar, where, nullptr);
        const SInt16 new_value = GetCtlValue(p.scroll_bar);
        // The bar is set back because gf_scroll_points starts from first_visible and sets the bar
        // itself. Dragging from 4 to 9 passes -5.
        SetCtlValue(p.scroll_bar, old_value);
        gf_scroll_points(SInt16(old_value - new_value));
    } else if (part) {
        TrackControl(p.scroll_bar, where, h_bar_click);
    }
    if (p.list)
        LUpdate(nullptr, p.list);
}

void gf_update_scroll_bar()
{
    Gf_Page &p = P();
    if (!p.scroll_bar)
        return;
    // The greatest value is the last first_visible that still fills the graph: 17 for 30 points, 0
    // for a table that fits.
    SetCtlMax(p.scroll_bar, SInt16(std::max<SInt32>(0, p.count - kGfShownPoints)));
    SetCtlValue(p.scroll_bar, p.first_visible);
    HiliteControl(p.scroll_bar, p.count > kGfShownPoints && !p.overview ? 0 : 255);
}

// --- The switch ---

void draw_icon(DialogPtr, SInt16 item)
{
    Gf_Page &p = P();
    Rect r = gf_item_box(item);
    Rect frame = r;
    // The border's 3-pixel pen draws inside this rectangle, which leaves one pixel free around the
    // icon.
    InsetRect(&frame, -4, -4);
    Rect inner = frame;
    InsetRect(&inner, -3, -3);
    EraseRect(&inner);
    if (CIconHandle icon = GetCIcon(p.step ? kGfStepIcon : kGfLineIcon)) {
        PlotCIcon(&r, icon);
        DisposeCIcon(icon);
    }
    // The port's pen is shared with other drawing, so its state is put back after the thick
    // border.
    PenState saved;
    GetPenState(&saved);
    PenSize(3, 3);
    FrameRoundRect(&frame, 16, 16);
    SetPenState(&saved);
}

void switch_gf_to_step_mode()
{
    Gf_Page &p = P();
    p.step = true;
    if (p.count >= 2) {
        const SInt16 last = SInt16(p.count - 1);
        // The last point is saved before it is levelled: outputs 10, 20, 30 become 10, 20, 20, and
        // 30 waits for the switch back to lines.
        p.saved_last_pixel = p.y_pixels[size_t(last)];
        p.saved_last_output = p.outputs[size_t(last)];
        p.y_pixels[size_t(last)] = p.y_pixels[size_t(last - 1)];
        p.outputs[size_t(last)] = p.outputs[size_t(last - 1)];
        set_gf_cell_text(get_gf_cell_text(Cell{SInt16(last - 1), 1}), Cell{last, 1});
    }
    // The saved pair now matches this table and may be restored until an edit marks it stale.
    p.saved_last_stale = false;
    const std::vector<SInt16> rows = gf_selected_rows();
    // The last row now follows the bar before it, so if it alone was selected, the selection and
    // the cell editor are given up.
    if (rows.size() == 1 && rows[0] == p.count - 1 && p.list) {
        LSetSelect(false, Cell{rows[0], 0}, p.list);
        gf_set_field(kGfCell, "");
        p.cell_editing = false;
        if (p.focus == kGfCell)
            p.focus = kGfNoField;
        gf_select_focus_text();
        if (TEHandle te = dialog_item_edit_record(p.dialog, kGfCell))
            TEDeactivate(te);
    }
    redraw_gf_graph();
}

void switch_gf_to_line_mode()
{
    Gf_Page &p = P();
    p.step = false;
    // The saved point returns only if nothing was edited in step mode; otherwise the last point
    // keeps the value it has.
    if (!p.saved_last_stale && p.count >= 2) {
        const SInt16 last = SInt16(p.count - 1);
        p.y_pixels[size_t(last)] = p.saved_last_pixel;
        p.outputs[size_t(last)] = p.saved_last_output;
        set_gf_cell_text(gf_number_text(p.saved_last_output), Cell{last, 1});
    }
    p.saved_last_stale = false;
    make_item_editable(p.dialog, kGfCell);
    redraw_gf_graph();
}

void gf_switch_click()
{
    Gf_Page &p = P();
    if (p.overview)
        return;
    // Both switch functions rewrite the last output, so typed text must be settled before either
    // runs.
    if (!commit_gf_focus_field()) {
        gf_select_focus_text();
        return;
    }
    if (p.cell_editing) {
        close_gf_cell_editor(false);
        gf_set_field(kGfCell, "");
    }
    const Rect r = gf_item_box(kGfSwitch);
    bool inside = true;
    bool inverted = false;
    while (StillDown()) {
        Point where;
        GetMouse(&where);
        inside = PtInRect(where, &r);
        // The rectangle is inverted only when the pointer crosses its edge. `inverted` records
        // what is on screen, so it can be undone exactly once at the end.
        if (inside != inverted) {
            InvertRect(&r);
            inverted = inside;
        }
    }
    if (inverted)
        InvertRect(&r);
    Point where;
    GetMouse(&where);
    // Releasing outside the icon cancels the click.
    if (!PtInRect(where, &r))
        return;
    if (p.step)
        switch_gf_to_line_mode();
    else
        switch_gf_to_step_mode();
    draw_icon(p.dialog, kGfSwitch);
}
