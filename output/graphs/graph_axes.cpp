/*
 * Draws the measuring parts of a graph page: the axes with ticks and grid, the stacked value
 * labels of the vertical scales, and the numbers written on the curves. Positions are worked out
 * afresh from the pad rectangle on each call, and the small measure functions are shared with the
 * code that tests clicks. The drawing functions work in the current port and share its pen, colour
 * and text settings. The curve numbers are placed by pixel positions computed beforehand, so the
 * curves must have been plotted first.
 */
#include "output/graphs/graph_axes.h"

#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_links.h"
#include "output/graphs/curve_drawing.h"
#include "output/graphs/curve_scaling.h"
#include "output/pads/pads.h"
#include "output/pages/graph_pages.h"
#include "output/pages/page_blocks.h"
#include "output/pages/page_records.h"
#include "output/text/value_text.h"
#include "shell/menus/menu_commands.h"
#include "shell/palettes/colour.h"
#include "store/model/simulation_model.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Only the first five curves are labelled, but draw_scale_labels centres the stack for the full
// count, so with seven curves the five lines keep the places they have in a stack of seven.
constexpr int kMaxLabelledScales = 5;

SInt16 text_width(const char *s) { return TextWidth(s, 0, SInt16(std::strlen(s))); }

void draw_text_at(const char *s, SInt16 h, SInt16 v)
{
    MoveTo(h, v);
    DrawText(s, 0, SInt16(std::strlen(s)));
}

void set_colour(Handle page, SInt16 colour)
{
    if (colour_screen())
        set_fore_colour_index(UInt32(clamp_colour_index(colour, 1, graph_background_colour(graph_of(page)))));
}

// One labelled scale.
struct Scale {
    // A scale that is not shown keeps its place in the list, where it ends a group of equal
    // scales.
    bool shown = false;
    double minimum = 0, step = 0;
    SInt16 curve = 0;
};

} // namespace

// Each limit belongs to the larger size: a pad 449 pixels wide gets 6, one of 450 gets 9. The
// stacking of labels and the fit test build on this size.
SInt16 graph_label_size(Handle page)
{
    const Rect pad = graph_pad_rect(page);
    const SInt16 w = SInt16(pad.right - pad.left);
    return w < 450 ? 6 : w < 650 ? 9 : w < 850 ? 12 : 16;
}

SInt16 graph_axis_pen(Handle page) { return std::max<SInt16>(1, page_h_units(2, page)); }
SInt16 graph_tick_length(Handle page) { return page_h_units(4, page); }
SInt16 graph_divisions(Handle page) { return graph_six_divisions(graph_of(page)) == 1 ? 6 : 5; }

// Tests whether pen, tick and one line of text fit above the lowest 15 pixels of the pad. With a
// pad bottom of 400, pen 2, tick 4 and size 9, the plot must end above 370. Clicks use the same
// test before they look for a legend item.
bool graph_labels_fit(Handle page)
{
    const Rect pad = graph_pad_rect(page);
    return plot_rect(page).bottom + graph_axis_pen(page) + graph_tick_length(page) + graph_label_size(page) <
           pad.bottom - 15;
}

SInt16 graph_axis_colour(Handle page) { return graph_background_colour(graph_of(page)) == 1 ? 0 : 1; }

void set_graph_axis_colour(Handle page)
{
    if (colour_screen())
        set_fore_colour_index(UInt32(graph_axis_colour(page)));
}

void draw_axes_and_grid(Handle page, const Rect &plot)
{
    Graph_Type &g = graph_of(page);
    const Rect pad = graph_pad_rect(page);
    const SInt16 t = plot.top, l = plot.left, b = plot.bottom, r = plot.right;
    const SInt16 pen = graph_axis_pen(page), tick = graph_tick_length(page);
    // A page with both bits set counts as scatter, here and in draw_scale_labels.
    const bool bar = graph_bar_graph(g) && !graph_scatter(g);
    const bool grid = graph_no_grid(g) != 1;
    const bool ticks = b + tick <= pad.bottom - 15;
    const SInt16 axis_v = SInt16(pad.bottom - page_v_units(50, page));
    set_graph_axis_colour(page);
    PenPat(&qd.black);
    PenSize(pen, pen);
    MoveTo(l, t);
    LineTo(l, b);
    // A bar graph gets a thin gray base line without ticks or vertical grid lines. The black
    // pattern and the wide pen are put back afterwards for what follows.
    if (bar) {
        PenSize(1, 1);
        PenPat(&qd.ltGray);
        LineTo(r, b);
        PenPat(&qd.black);
        PenSize(pen, pen);
    } else {
        LineTo(r, b);
        // d positions leave d - 1 gaps: six positions on 500 pixels lie 100 apart. A scatter plot
        // is a square, so its own width counts, not that of the pad.
        const SInt16 d = graph_divisions(page);
        const double s = graph_scatter(g) ? double(r - l) / (d - 1)
                                          : double(pad.right - pad.left - page_h_units(85, page) - page_h_units(11, page)) / (d - 1);
        for (SInt16 i = 0; i < d; ++i) {
            SInt16 x = SInt16(std::trunc(i * s + l + 0.5));
            if (grid && i > 0) {
                // The tick below uses the shifted x too and so stays in line with its grid line:
                // an x of 285 puts both at 286.
                if (x % 2 != 0)
                    x = SInt16(x + 1); // even, so that the gray pattern lines up
                PenSize(1, 1);
                PenPat(&qd.gray);
                MoveTo(x, SInt16(b - 1));
                LineTo(x, t);
                PenPat(&qd.black);
                PenSize(pen, pen);
            }
            if (ticks) {
                MoveTo(x, axis_v);
                LineTo(x, SInt16(axis_v + tick));
            }
        }
    }
    // A vertical-axis tick pen of h(2) is 0 on narrow pads: those ticks are drawn 1 pixel wide.
    const SInt16 v_pen = std::max<SInt16>(1, page_h_units(2, page));
    PenSize(v_pen, v_pen);
    // The five positions are a quarter of the plot height apart, counted up from the axis: with
    // 300 pixels between the margins they lie 0, 75, 150, 225 and 300 above it.
    const double q = double(pad.bottom - pad.top - page_v_units(25, page) - page_v_units(50, page)) / 4;
    for (SInt16 i = 0; i <= 4; ++i) {
        const SInt16 y = SInt16(std::trunc(axis_v - i * q + 0.5));
        if (grid && i > 0) {
            PenSize(1, 1);
            PenPat(&qd.ltGray);
            MoveTo(SInt16(l + 2), y);
            LineTo(r, y);
            PenPat(&qd.black);
            PenSize(v_pen, v_pen);
        }
        if (ticks) {
            MoveTo(l, y);
            LineTo(SInt16(l - tick), y);
        }
    }
    PenNormal();
}

void draw_scale_labels(Handle page, const Rect &plot)
{
    Graph_Type &g = graph_of(page);
    if (graph_page_flags(g) & kGraphHideScales)
        return;
    PenState pen;
    GetPenState(&pen);
    const Rect pad = graph_pad_rect(page);
    const SInt16 size = graph_label_size(page);
    TextSize(size);
    TextFace(bold);
    const double q = double(pad.bottom - pad.top - page_v_units(50, page) - page_v_units(25, page)) / 4;
    const SInt16 right_end = SInt16(plot.left - graph_tick_length(page) - 1);
    const bool scatter = graph_scatter(g) != 0, bar = graph_bar_graph(g) && !scatter;
    const bool user_page = graph_is_user_curve_page(page);
    // The number of label lines. A multi-run page needs one for all its curves; a scatter page
    // needs one, for curve 1, and has none until that curve exists.
    const SInt16 n = graph_multi_run(g) ? (graph_curve_count(g) > 0 ? 1 : 0) : scatter ? (graph_curve_count(g) > 1 ? 1 : 0)
                                                                                     : graph_curve_count(g);
    const SInt16 count = std::min<SInt16>(n, kMaxLabelledScales);
    std::vector<Scale> scales(size_t(std::max<SInt16>(count, 0)));
    for (SInt16 k = 0; k < count; ++k) {
        Scale &s = scales[size_t(k)];
        s.curve = scatter ? 1 : k;
        const Model_Index var = curve_variable(graph_curve(g, s.curve));
        const bool valid = entity_ref_valid(var);
        if (!valid && !user_page)
            continue;
        if (user_page && valid && entity_flag_bit10(var.index))
            continue;
        double minimum = 0, range = 0;
        if (bar) {
            double high = 0;
            bar_graph_range(page, &minimum, &high);
            range = high - minimum;
        } else {
            curve_scale_range(page, s.curve, &minimum, &range);
        }
        s.step = range / 4;
        // A flat range would print the same value at every position. It is spread by 1 to both
        // sides instead: a constant 7 is labelled 6, 7 and 8.
        if (!bar && s.step == 0) {
            s.step = 0.5;
            minimum -= 1;
        }
        s.minimum = minimum;
        s.shown = true;
    }
    const SInt16 half_stack = SInt16(size * n / 2);
    // The text baseline of line k in the stack at position j. The stack is centred on its
    // position, but raised at the bottom and lowered at the top to stay near the plot. With size 9
    // and n = 3, the three lines lie at -4, +5 and +14 in the middle, at -13, -4 and +5 at the
    // bottom.
    auto line_v = [&](SInt16 j, SInt16 k) {
        SInt16 y = SInt16(std::trunc(pad.bottom - page_v_units(50, page) - j * q + 0.5));
        y = SInt16(y - (half_stack - size * (k + 1)));
        if (j == 0)
            y = SInt16(y - (half_stack - 4));
        else if (j == 4)
            y = SInt16(y + (half_stack - 5));
        return y;
    };
    const SInt16 precision_curve_of_scatter = 0;
    // Curve numbers beside the labels
    if (!scatter && !user_page)
        for (SInt16 k = 0; k < count; ++k) {
            if (!scales[size_t(k)].shown || !entity_ref_valid(curve_variable(graph_curve(g, k))))
                continue;
            set_colour(page, curve_colour(graph_curve(g, k)));
            char number[16];
            std::snprintf(number, sizeof number, "%-d:", k + 1);
            for (SInt16 j = 0; j <= 4; j = SInt16(j + 2))
                draw_text_at(number, SInt16(pad.left + 6), line_v(j, k));
        }
    // Groups of equal scales, labelled with their last scale
    SInt16 first = 0;
    // Runs of neighbouring equal scales are collected until one differs. If curves 0 and 1 are
    // equal and 2 is not, k = 0 only passes on, k = 1 prints for both with a bracket, and first
    // moves to 2.
    for (SInt16 k = 0; k < count; ++k) {
        const Scale &s = scales[size_t(k)];
        if (!s.shown) {
            first = SInt16(k + 1);
            continue;
        }
        // Only exactly equal scales join. The first curve of a user-curve page keeps its own
        // labels even when the second has the same scale.
        const bool joins_next = k + 1 < count && scales[size_t(k + 1)].shown && !(user_page && k == 0) &&
                                scales[size_t(k + 1)].minimum == s.minimum && scales[size_t(k + 1)].step == s.step;
        if (joins_next)
            continue;
        const SInt16 last = k;
        const bool group = last > first;
        if (group || graph_multi_run(g))
            set_colour(page, 1);
        else
            set_colour(page, curve_colour(graph_curve(g, s.curve)));
        // A scatter page takes the precision from curve 0, although its vertical scale is that of
        // curve 1: its single legend item selects curve 0, and the precision dialog works on the
        // selected curve.
        const SInt16 precision = curve_precision(graph_curve(g, scatter ? precision_curve_of_scatter : s.curve));
        for (SInt16 j = 0; j <= 4; j = SInt16(j + 2)) {
            char text[kValueTextSize];
            graph_scale_text(text, s.minimum + j * s.step, precision);
            const SInt16 y = j == 0 ? line_v(j, last) : j == 4 ? line_v(j, first)
                                                               : SInt16((line_v(j, first) + line_v(j, last)) / 2);
            draw_text_at(text, SInt16(right_end - text_width(text)), y);
            if (group) {
                const SInt16 y1 = SInt16(line_v(j, first) - size + 2), y2 = line_v(j, last);
                const SInt16 x = SInt16(pad.left + size + 5);
                PenSize(1, 1);
                MoveTo(x, y1);
                LineTo(SInt16(x + 1), y1);
                LineTo(SInt16(x + 1), y2);
                LineTo(x, y2);
            }
        }
        first = SInt16(k + 1);
    }
    SetPenState(&pen);
}

void draw_page_curve_numbers(Handle page)
{
    Graph_Type &g = graph_of(page);
    if (graph_curve_numbers(g) != 1 || graph_curve_count(g) == 0 || !graph_labels_fit(page) || !graph_x_pixels(g))
        return;
    const Rect pad = graph_pad_rect(page);
    TextSize(graph_label_size(page));
    // The port's own clip is kept and put back at the end, so that later drawing is not confined
    // to this pad.
    RgnHandle saved_clip = NewRgn();
    GetClip(saved_clip);
    clip_graph_rect(page, pad);
    const SInt16 h85 = page_h_units(85, page), h11 = page_h_units(11, page);
    const Rect area{SInt16(pad.top + page_v_units(25, page)), SInt16(pad.left + graph_axis_pen(page) + h85),
                    SInt16(pad.bottom - page_v_units(50, page)), SInt16(pad.right - h11)};
    const SInt16 d = graph_divisions(page);
    const double m = double(pad.right - pad.left - h11 - h85) / (d - 1);
    const bool embedded = pad_is_embedded(page_owner(page));
    const bool recording = IsPortPictureBeingDefined(current_port());
    const SInt16 *xs = reinterpret_cast<const SInt16 *>(*graph_x_pixels(g));
    const SInt16 x_count = graph_x_count(g);
    for (SInt16 k = 0; k < graph_curve_count(g); ++k) {
        Curve_Type &c = graph_curve(g, k);
        if (!curve_pixels(c))
            continue;
        const SInt16 *ys = reinterpret_cast<const SInt16 *>(*curve_pixels(c));
        const SInt16 points = std::min(curve_point_count(c), x_count);
        char number[16];
        std::snprintf(number, sizeof number, "%-d", k + 1);
        for (SInt16 j = 0; j < d; ++j) {
            // Each curve has its own slot in a division, so that numbers of neighbouring curves do
            // not collide: with m = 100 curve 0 is written at 10, 110, 210 and curve 1 at 30, 130,
            // 230.
            SInt32 distance = SInt32(std::trunc(j * m + (2 * k + 1) * m * 0.1 + 0.5));
            if (embedded)
                distance = scale_length(distance);
            const SInt16 x = SInt16(pad.left + h85 + distance);
            SInt16 i = 0;
            // Finds the first time point at or right of x; this relies on xs ascending. During a
            // run the curve may not have reached that point yet, and then the slot stays empty.
            while (i < x_count && graph_window_point(page, Point{0, xs[i]}).h < x)
                ++i;
            if (i >= points)
                continue;
            const Point p1 = graph_window_point(page, Point{ys[i], xs[i]});
            SInt16 y;
            if (p1.h == x) {
                y = p1.v;
            } else {
                if (i == 0)
                    continue; // before the first time point
                const Point p0 = graph_window_point(page, Point{ys[i - 1], xs[i - 1]});
                // Reads the curve between two points: from (100, 180) to (110, 200), x = 104 gives
                // 180 + trunc(8.5) = 188.
                y = p1.h == p0.h ? p1.v
                                 : SInt16(p0.v + std::trunc(double(x - p0.h) / (p1.h - p0.h) * (p1.v - p0.v) + 0.5));
            }
            if (y < area.top || y > area.bottom || x < area.left || x > area.right)
                continue;
            const Rect box{SInt16(y - 5), SInt16(x - 3), SInt16(y + 5), SInt16(x - 2 + text_width(number))};
            if (!colour_screen()) {
                FillRect(&box, &qd.white);
            } else {
                // While a picture is recorded, the box is erased with the port's background
                // colour, which copy_graph_page sets to that of the graph. Painting the box
                // changes the fore colour, so the curve's colour is set after it.
                if (recording) {
                    EraseRect(&box);
                } else {
                    set_fore_colour_index(UInt32(graph_background_colour(g)));
                    PaintRect(&box);
                }
                set_colour(page, curve_colour(c));
            }
            draw_text_at(number, SInt16(x - 2), SInt16(y + 4));
        }
    }
    SetClip(saved_clip);
    DisposeRgn(saved_clip);
}
