/*
 * Turns the pixel positions stored in a page's curves into QuickDraw calls: joined segments, a
 * filled band for a bar, or markers and lines for scatter pairs. Positions pass through
 * graph_window_point or graph_window_v, which convert them when the pad is embedded. While a
 * picture is recorded, segments are also cut by arithmetic at the plot's edges. Time and bar
 * curves rely on the caller's clip and pen. The positions must have been computed beforehand, and
 * a bar also needs the scale of curve 0 to find its zero line.
 */
#include "output/graphs/curve_drawing.h"
#include "output/graphs/curve_annotations.h"

#include "diagram/geometry/coordinates.h"
#include "output/graphs/curve_scaling.h"
#include "output/pads/pad_embedding.h"
#include "output/pads/pads.h"
#include "output/pages/page_blocks.h"
#include "output/pages/page_records.h"
#include "shell/menus/menu_commands.h"
#include "shell/palettes/colour.h"
#include "shell/printing/print_jobs.h"
#include "store/model/prefs.h"
#include "toolbox/quickdraw/shapes.h"

#include <algorithm>
#include <cmath>

namespace {

enum : UInt8 { kScatterMarkers = 1, kScatterLines = 2 }; // graph option flags

SInt16 *pixels_of(Curve_Type &c) { return reinterpret_cast<SInt16 *>(*curve_pixels(c)); }
const SInt16 *x_pixels_of(Graph_Type &g) { return reinterpret_cast<const SInt16 *>(*graph_x_pixels(g)); }

// All four edges count as inside, unlike PtInRect, which leaves out the right and bottom ones, so
// a segment cut exactly at an edge still passes.
bool inside(Point p, const Rect &r) { return p.h >= r.left && p.h <= r.right && p.v >= r.top && p.v <= r.bottom; }

bool same_outer_side(Point a, Point b, const Rect &r)
{
    return (a.v <= r.top && b.v <= r.top) || (a.v >= r.bottom && b.v >= r.bottom) ||
           (a.h <= r.left && b.h <= r.left) || (a.h >= r.right && b.h >= r.right);
}

// A segment while a picture is recorded: kept whole inside the area, left out when it passes
// outside on one side, cut at the area's edges otherwise.
void picture_segment(Point from, Point to, const Rect &area)
{
    // A segment kept whole is drawn with LineTo alone, so the pen must already be at its start. If
    // `to` is inside, LineTo or the cut leaves the pen there. If it is outside, the next segment
    // starts outside and moves the pen itself before drawing.
    if (inside(from, area) && inside(to, area))
        LineTo(to.h, to.v);
    else if (same_outer_side(from, to, area))
        MoveTo(to.h, to.v);
    else
        draw_clipped_segment(from, to, area);
}

void set_curve_colour(Graph_Type &g, SInt16 colour)
{
    if (colour_screen())
        set_fore_colour_index(UInt32(clamp_colour_index(colour, 1, graph_background_colour(g))));
}

// Fills rows top .. bottom of the bar's extent, black in the foreground colour or white.
void fill_band(SInt16 left, SInt16 right, SInt16 top, SInt16 bottom, bool black)
{
    const Rect r{top, left, bottom, right};
    if (black)
        PaintRect(&r);
    else
        FillRect(&r, &qd.white);
}

} // namespace

Point graph_window_point(Handle page, Point p)
{
    return pad_is_embedded(page_owner(page)) ? model_to_window_point(p) : p;
}

SInt16 graph_window_v(Handle page, SInt16 v)
{
    return pad_is_embedded(page_owner(page)) ? clamp_coordinate(model_to_screen_y(v)) : v;
}

void clip_graph_rect(Handle page, const Rect &r)
{
    const Rect pad = graph_pad_rect(page);
    Rect clip;
    if (!SectRect(&r, &pad, &clip))
        clip = Rect{};
    ClipRect(&clip);
    // An embedded pad's drawing stays within its visible part of the diagram.
    clip_to_pad(page_owner(page), clip);
}

bool recording_graph_picture() { return IsPortPictureBeingDefined(current_port()) && printing_mode() == 0; }

void draw_plus_marker(SInt16 h, SInt16 v)
{
    MoveTo(SInt16(h - 1), v);
    LineTo(SInt16(h + 1), v);
    MoveTo(h, SInt16(v - 1));
    LineTo(h, SInt16(v + 1));
}

void draw_clipped_segment(Point from, Point to, const Rect &r)
{
    double h0 = from.h, v0 = from.v, h1 = to.h, v1 = to.v;
    // A segment parallel to an axis has just its varying coordinate clamped; the test of both ends
    // below drops it when the fixed coordinate is outside.
    if (from.h == to.h) {
        v0 = std::clamp(v0, double(r.top), double(r.bottom));
        v1 = std::clamp(v1, double(r.top), double(r.bottom));
    } else if (from.v == to.v) {
        h0 = std::clamp(h0, double(r.left), double(r.right));
        h1 = std::clamp(h1, double(r.left), double(r.right));
    } else {
        // Parametric clipping against the four edges; crossings are rounded to whole pixels.
        double t0 = 0.0, t1 = 1.0;
        const double dh = h1 - h0, dv = v1 - v0;
        // p is the change towards an edge, q the distance to it, and q / p the fraction of the
        // segment at the crossing. Negative p means entering, which raises t0; positive p means
        // leaving, which lowers t1. In a square from 0 to 100, the segment from h -50, v 0 to h
        // 50, v 100 gives t0 = 0.5 and t1 = 1, so h 0, v 50 to h 50, v 100 is drawn.
        const double p[4] = {-dh, dh, -dv, dv};
        const double q[4] = {h0 - r.left, r.right - h0, v0 - r.top, r.bottom - v0};
        for (int k = 0; k < 4; ++k) {
            if (p[k] == 0.0) {
                if (q[k] < 0)
                    return;
                continue;
            }
            const double t = q[k] / p[k];
            if (p[k] < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
        }
        if (t0 > t1)
            return;
        const double a_h = h0 + t0 * dh, a_v = v0 + t0 * dv, b_h = h0 + t1 * dh, b_v = v0 + t1 * dv;
        h0 = std::trunc(a_h + 0.5);
        v0 = std::trunc(a_v + 0.5);
        h1 = std::trunc(b_h + 0.5);
        v1 = std::trunc(b_v + 0.5);
    }
    const Point a{SInt16(v0), SInt16(h0)}, b{SInt16(v1), SInt16(h1)};
    if (!inside(a, r) || !inside(b, r))
        return;
    auto distance = [&](Point p) {
        const double x = p.h - from.h, y = p.v - from.v;
        return x * x + y * y;
    };
    // Finishing at the far end leaves the pen at `to` when that is inside, where picture_segment's
    // next LineTo expects it.
    const Point near = distance(a) <= distance(b) ? a : b, far = distance(a) <= distance(b) ? b : a;
    MoveTo(near.h, near.v);
    LineTo(far.h, far.v);
}

void draw_bar(Handle page, SInt16 n, SInt16 a, SInt16 b)
{
    if (a == b)
        return;
    Graph_Type &g = graph_of(page);
    const Rect plot = plot_rect(page);
    const Rect pad = graph_pad_rect(page);
    // The bar's centre lies n + 1 steps from the plot's left edge, with the plot divided into one
    // step more than there are curves. With a pad 492 wide, a plot from 85 to 481 and 2 curves,
    // the step is 132, so bar 0 is centred on 217 and runs from 202 to 232.
    const double w = double(pad.right - pad.left) * 30.0 / 492.0;
    const SInt16 s = SInt16((plot.right - plot.left) / (graph_curve_count(g) + 1));
    const SInt16 left = SInt16(std::trunc(plot.left + (n + 1) * s - w * 0.5));
    const SInt16 right = SInt16(std::trunc(left + w));
    const SInt16 one = pad_is_embedded(page_owner(page)) ? SInt16(std::max<SInt32>(1, scale_length(1))) : SInt16(1);
    SInt16 old_top = std::clamp<SInt16>(SInt16(a + one), plot.top, plot.bottom);
    const SInt16 new_top = std::clamp<SInt16>(SInt16(b + one), plot.top, plot.bottom);
    // The zero line is read from curve 0 because the bars share one range. Its scale is worked out
    // here while it has no points, since plotting may not have set it yet.
    if (graph_curve_count(g) > 0 && curve_point_count(graph_curve(g, 0)) == 0)
        compute_curve_scale(page, 0);
    const SInt16 zero = std::min<SInt16>(SInt16(graph_window_v(page, graph_value_to_pixel(page, 0, 0.0)) + 1), plot.bottom);
    // Smaller row numbers are higher up. Growing away from the zero line fills, shrinking towards
    // it clears, and crossing it first clears the old side. With zero 200, old_top 150 and new_top
    // 230, rows 150 to 199 are cleared and 200 to 229 filled.
    if (new_top < zero && new_top < old_top) {
        if (zero < old_top) {
            fill_band(left, right, zero, old_top, false);
            old_top = zero;
        }
        fill_band(left, right, new_top, old_top, true);
    } else if (new_top < zero) {
        fill_band(left, right, old_top, new_top, false);
    } else if (new_top < old_top) {
        fill_band(left, right, new_top, old_top, false);
    } else {
        if (old_top < zero) {
            fill_band(left, right, old_top, zero, false);
            old_top = zero;
        }
        fill_band(left, right, old_top, new_top, true);
    }
}

namespace {

void draw_curve_line(Handle page, SInt16 n)
{
    Graph_Type &g = graph_of(page);
    Curve_Type &c = graph_curve(g, n);
    const SInt16 k = std::min<SInt16>(curve_point_count(c), graph_bar_graph(g) ? curve_point_count(c) : graph_x_count(g));
    if (k < 2 || !curve_pixels(c))
        return;
    set_curve_colour(g, curve_colour(c));
    const SInt16 *y = pixels_of(c);
    if (graph_bar_graph(g)) {
        // replot_curve plots point 0 of a stored run as 0.0, so the band from first to last
        // position is the whole bar.
        draw_bar(page, n, graph_window_v(page, y[0]), graph_window_v(page, y[k - 1]));
        return;
    }
    if (!graph_x_pixels(g))
        return;
    const SInt16 *x = x_pixels_of(g);
    const bool embedded = pad_is_embedded(page_owner(page));
    const bool recording = IsPortPictureBeingDefined(current_port());
    const Rect area = plot_rect(page);
    Point previous = graph_window_point(page, Point{y[0], x[0]});
    MoveTo(previous.h, previous.v);
    if (recording || embedded) {
        for (SInt16 i = 1; i < k; ++i) {
            if (x[i] == x[i - 1] && y[i] == y[i - 1])
                continue;
            const Point p = graph_window_point(page, Point{y[i], x[i]});
            if (recording)
                picture_segment(previous, p, area);
            else
                LineTo(p.h, p.v);
            previous = p;
        }
        return;
    }
    // On screen, points that share a pixel column draw as one vertical span (from the lowest to
    // the highest of them), which covers the same pixels as the segments between them.
    SInt16 i = 1;
    while (i < k) {
        if (x[i] != x[i - 1]) {
            LineTo(x[i], y[i]);
            ++i;
            continue;
        }
        // The previous point belongs to the column too, so the span starts from it: y = 10, 30, 20
        // in one column gives 10 to 30.
        SInt16 low = y[i - 1], high = y[i - 1];
        while (i < k && x[i] == x[i - 1]) {
            low = std::min(low, y[i]);
            high = std::max(high, y[i]);
            ++i;
        }
        if (low != high) {
            MoveTo(x[i - 1], low);
            LineTo(x[i - 1], high);
        }
        // The next segment has to leave from the column's last point (20 in that example), not
        // from the end of the span.
        MoveTo(x[i - 1], y[i - 1]);
    }
}

} // namespace

void draw_curve(Handle page, SInt16 n)
{
    draw_curve_line(page, n);
    // Its annotations too, also on a curve of fewer than 2 points.
    if (curve_annotation_count(graph_curve(graph_of(page), n)) > 0)
        draw_curve_annotations(page, n);
}

void draw_scatter_curves(Handle page)
{
    Graph_Type &g = graph_of(page);
    PenState pen;
    GetPenState(&pen);
    RgnHandle saved_clip = NewRgn();
    GetClip(saved_clip);
    const Rect square = plot_rect(page);
    const Rect clip{square.top, SInt16(square.left + 2), square.bottom, SInt16(square.right + 1)};
    clip_graph_rect(page, clip);
    PenSize(graph_thick_lines(g) ? 2 : 1, graph_thick_lines(g) ? 2 : 1);
    const UInt8 options = graph_option_flags(current_parts().play);
    const bool markers = options & kScatterMarkers, lines = options & kScatterLines;
    // Cutting at the edges applies to any recording port, also while printing; the polygon
    // comments are left out then.
    const bool recording = IsPortPictureBeingDefined(current_port());
    const bool comments = recording_graph_picture();
    Rect marker_area = clip;
    if (markers) {
        // A plus reaches one pixel from its centre, so centres stay that far inside the clip. The
        // right clip edge is exclusive and takes two: with the square's right at 300 the clip ends
        // at 301, centres at 299 and arms at 300.
        marker_area.top = SInt16(marker_area.top + 1);
        marker_area.left = SInt16(marker_area.left + 1);
        marker_area.right = SInt16(marker_area.right - 2);
    }
    // Curves go in pairs, the even one giving h and the odd one v; a last curve without a partner
    // is not drawn.
    for (SInt16 j = 0; 2 * j + 1 < graph_curve_count(g); ++j) {
        Curve_Type &across = graph_curve(g, SInt16(2 * j)), &up = graph_curve(g, SInt16(2 * j + 1));
        const SInt16 count = std::min(curve_point_count(across), curve_point_count(up));
        // Skipped before the begin comment, so begin and end comments stay paired.
        if (count <= 0 || !curve_pixels(across) || !curve_pixels(up))
            continue;
        set_curve_colour(g, curve_colour(across));
        if (comments)
            PicComment(kPolygonBeginComment, 0, nullptr);
        const SInt16 *xs = pixels_of(across), *ys = pixels_of(up);
        Point previous{};
        for (SInt16 i = 0; i < count; ++i) {
            if (i > 0 && xs[i] == xs[i - 1] && ys[i] == ys[i - 1])
                continue;
            const Point p = graph_window_point(page, Point{ys[i], xs[i]});
            if (markers && (!recording || inside(p, marker_area)))
                draw_plus_marker(p.h, p.v);
            if (lines && i > 0) {
                // A marker moves the pen, so the line starts again from the previous point.
                MoveTo(previous.h, previous.v);
                if (recording)
                    picture_segment(previous, p, markers ? marker_area : clip);
                else
                    LineTo(p.h, p.v);
            }
            previous = p;
        }
        if (comments)
            PicComment(kPolygonEndComment, 0, nullptr);
    }
    SetPenState(&pen);
    SetClip(saved_clip);
    DisposeRgn(saved_clip);
}
