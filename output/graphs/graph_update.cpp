#include "output/graphs/graph_update.h"

#include "diagram/drawing/diagram_font.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/objects/object_links.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "output/graphs/curve_drawing.h"
#include "output/graphs/curve_scaling.h"
#include "output/graphs/graph_axes.h"
#include "output/graphs/graph_runs.h"
#include "output/pads/pad_embedding.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/graph_pages.h"
#include "output/pages/page_blocks.h"
#include "output/pages/page_records.h"
#include "shell/menus/menu_commands.h"
#include "shell/program/event_dispatch.h"
#include "shell/palettes/colour.h"
#include "store/model/drawing_model.h"
#include "store/model/prefs.h"
#include "store/model/simulation_model.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw/region.h"
#include "toolbox/quickdraw/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

enum : UInt8 { kScatterMarkers = 1, kScatterLines = 2 }; // graph option flags

SInt32 g_point_count = 0;
SInt32 g_label_slot = 0;

template <class Visit> void each_graph_page(Visit visit)
{
    Handle book = current_parts().book;
    for (Pad_Page_Cursor at = first_pad_page(book, kGraphPad, false); pad_page_cursor_valid(book, at);
         at = next_pad_page(book, at))
        if (Handle page = pad_page_at(book, at))
            visit(page);
}

const SInt16 *pixels_of(Curve_Type &c) { return reinterpret_cast<const SInt16 *>(*curve_pixels(c)); }

// The newest stored value of the curves that follow the run: the last curve (pair) of a
// multi-run page, every curve of another page.
void plot_newest_points(Handle page)
{
    Graph_Type &g = graph_of(page);
    if (!graph_has_curves(g))
        return;
    const SInt16 count = graph_curve_count(g);
    if (graph_multi_run(g)) {
        plot_newest_point(page, SInt16(count - 1));
        if (graph_scatter(graph_of(page)) && count > 1)
            plot_newest_point(page, SInt16(count - 2));
        return;
    }
    for (SInt16 n = 0; n < count; ++n)
        plot_newest_point(page, n);
}

bool variable_drawn(Handle page, Curve_Type &c)
{
    if (!entity_ref_valid(curve_variable(c)))
        return false;
    return !(graph_is_user_curve_page(page) && entity_flag_bit10(curve_variable(c).index));
}

void set_curve_colour(Graph_Type &g, SInt16 colour)
{
    if (colour_screen())
        set_fore_colour_index(UInt32(clamp_colour_index(colour, 1, graph_background_colour(g))));
}

Point window_point_of(Handle page, SInt16 h, SInt16 v) { return graph_window_point(page, Point{v, h}); }

// The clip the page drawing gives its curves: the plot area from its left + 2 to its right + 1,
// on a scatter page the square.
Rect curve_clip(Handle page)
{
    const Rect plot = plot_rect(page);
    return Rect{plot.top, SInt16(plot.left + 2), plot.bottom, SInt16(plot.right + 1)};
}

// The newest segment of curve k of a time or bar graph: from point n - 2 to point n - 1.
void draw_newest_segment(Handle page, SInt16 k)
{
    Graph_Type &g = graph_of(page);
    Curve_Type &c = graph_curve(g, k);
    const SInt16 n = curve_point_count(c);
    if (n < 2 || !curve_pixels(c))
        return;
    set_curve_colour(g, curve_colour(c));
    const SInt16 *y = pixels_of(c);
    if (graph_bar_graph(g)) {
        draw_bar(page, k, graph_window_v(page, y[n - 2]), graph_window_v(page, y[n - 1]));
        return;
    }
    if (!graph_x_pixels(g) || n > graph_x_count(g))
        return;
    const SInt16 *x = reinterpret_cast<const SInt16 *>(*graph_x_pixels(g));
    const Point a = window_point_of(page, x[n - 2], y[n - 2]), b = window_point_of(page, x[n - 1], y[n - 1]);
    MoveTo(a.h, a.v);
    LineTo(b.h, b.v);
}

// The newest point of the scatter pair (across, up), with its marker and the line from the point
// before it as the document's graph options say.
void draw_newest_scatter_point(Handle page, SInt16 across, SInt16 up)
{
    Graph_Type &g = graph_of(page);
    Curve_Type &a = graph_curve(g, across), &b = graph_curve(g, up);
    const SInt16 i = std::min(curve_point_count(a), curve_point_count(b));
    if (i <= 0 || !curve_pixels(a) || !curve_pixels(b))
        return;
    const UInt8 options = graph_option_flags(current_parts().play);
    set_curve_colour(g, curve_colour(a));
    const SInt16 *xs = pixels_of(a), *ys = pixels_of(b);
    const Point p = window_point_of(page, xs[i - 1], ys[i - 1]);
    if (i >= 2 && xs[i - 1] == xs[i - 2] && ys[i - 1] == ys[i - 2])
        return; // the same point again
    if (options & kScatterMarkers)
        draw_plus_marker(p.h, p.v);
    if (i >= 2 && (options & kScatterLines)) {
        const Point q = window_point_of(page, xs[i - 2], ys[i - 2]);
        MoveTo(q.h, q.v);
        LineTo(p.h, p.v);
    }
}

void set_page_background(Graph_Type &g)
{
    if (colour_screen())
        PmBackColor(SInt16(resolve_colour_index(UInt32(graph_background_colour(g)), 0, kNoColour)));
}

// Incremental drawing: only the new segments (points) of the curves that follow the run.
void draw_increment(Handle page)
{
    Graph_Type &g = graph_of(page);
    RgnHandle saved = NewRgn();
    if (!saved)
        return;
    GetClip(saved);
    set_page_background(g);
    clip_graph_rect(page, curve_clip(page));
    const SInt16 count = graph_curve_count(g);
    if (graph_multi_run(g)) {
        // The newest run's curve, once it has been added.
        if (graph_has_curves(g) && variable_drawn(page, graph_curve(g, SInt16(count - 1)))) {
            if (graph_scatter(g)) {
                if (count >= 2)
                    draw_newest_scatter_point(page, SInt16(count - 2), SInt16(count - 1));
            } else {
                draw_newest_segment(page, SInt16(count - 1));
            }
        }
    } else {
        for (SInt16 k = 0; k < count; ++k) {
            if (!variable_drawn(page, graph_curve(graph_of(page), k)))
                continue;
            if (!graph_scatter(graph_of(page)))
                draw_newest_segment(page, k);
            else if (k % 2 == 1)
                draw_newest_scatter_point(page, SInt16(k - 1), k);
        }
    }
    SetClip(saved);
    DisposeRgn(saved);
}

SInt16 along(Point p0, Point p1, SInt16 x)
{
    if (p1.h == p0.h)
        return p1.v;
    return SInt16(std::trunc(p0.v + double(x - p0.h) / (p1.h - p0.h) * (p1.v - p0.v) + 0.5));
}

// The clip of the new segments: the number-free region (kept in pixels from the pad's top-left
// corner) at the pad's place, within the curves' clip, so that they leave the numbers clear.
void clip_to_number_free_region(Handle page)
{
    RgnHandle free_region = reinterpret_cast<RgnHandle>(graph_number_free_region(graph_of(page)));
    RgnHandle scratch = NewRgn(), curves = NewRgn();
    if (!free_region || !scratch || !curves || EmptyRgn(free_region)) {
        clip_graph_rect(page, curve_clip(page));
    } else {
        const Rect pad = graph_pad_rect(page);
        CopyRgn(free_region, scratch);
        OffsetRgn(scratch, pad.left, pad.top);
        const Rect clip = curve_clip(page);
        RectRgn(curves, &clip);
        SectRgn(scratch, curves, scratch);
        SetClip(scratch);
        clip_region_to_pad(page_owner(page), scratch);
    }
    if (scratch)
        DisposeRgn(scratch);
    if (curves)
        DisposeRgn(curves);
}

SInt16 text_width_of(const char *s) { return TextWidth(s, 0, SInt16(std::strlen(s))); }

// Drawing with curve numbers: the new segment of each curve through the number-free region, and
// the curve's number once in each division, where the curve passes its place in it.
void draw_increment_with_numbers(Handle page)
{
    Graph_Type &g = graph_of(page);
    if (!graph_x_pixels(g) || g_point_count < 1 || g_point_count > graph_x_count(g)) {
        draw_increment(page);
        return;
    }
    RgnHandle saved = NewRgn();
    if (!saved)
        return;
    GetClip(saved);
    set_page_background(g);
    const SInt16 label_size = graph_label_size(page);
    TextSize(label_size);
    const Rect pad = graph_pad_rect(page);
    const SInt16 h85 = page_h_units(85, page), h11 = page_h_units(11, page);
    const SInt16 d = graph_divisions(page);
    const double m = double(pad.right - pad.left - h11 - h85) / (d - 1);
    const Rect area{SInt16(pad.top + page_v_units(25, page)), SInt16(pad.left + graph_axis_pen(page) + h85),
                    SInt16(pad.bottom - page_v_units(50, page)), SInt16(pad.right - h11)};
    const bool embedded = pad_is_embedded(page_owner(page));
    const SInt16 *xs = reinterpret_cast<const SInt16 *>(*graph_x_pixels(g));
    const Point newest = window_point_of(page, xs[g_point_count - 1], 0);
    if (newest.h > SInt16(std::trunc((g_label_slot + 1) * m + pad.left + h85)))
        ++g_label_slot;
    const bool fit = graph_labels_fit(page);
    for (SInt16 k = 0; k < graph_curve_count(graph_of(page)); ++k) {
        clip_to_number_free_region(page);
        Curve_Type &c = graph_curve(graph_of(page), k);
        if (!variable_drawn(page, c))
            continue;
        const SInt16 n = curve_point_count(c);
        if (n < 2 || n > graph_x_count(graph_of(page)) || !curve_pixels(c))
            continue;
        draw_newest_segment(page, k);
        Handle slots = curve_label_slots(graph_curve(graph_of(page), k));
        const SInt32 slot_count = slots ? SInt32(GetHandleSize(slots) / Size(sizeof(SInt32))) : 0;
        // A slot beyond the curve's flags is never read or written.
        if (!fit || g_label_slot < 0 || g_label_slot >= slot_count || reinterpret_cast<SInt32 *>(*slots)[g_label_slot])
            continue;
        SInt32 distance = SInt32(std::trunc(g_label_slot * m + (2 * k + 1) * m * 0.1 + 0.5));
        if (embedded)
            distance = scale_length(distance);
        const SInt16 x = SInt16(pad.left + h85 + distance);
        Curve_Type &e = graph_curve(graph_of(page), k);
        const SInt16 *y = pixels_of(e);
        const Point p0 = window_point_of(page, xs[n - 2], y[n - 2]), p1 = window_point_of(page, xs[n - 1], y[n - 1]);
        if (p1.h < x || p1.h > pad.right - h11)
            continue;
        reinterpret_cast<SInt32 *>(*slots)[g_label_slot] = 1;
        const SInt16 yv = along(p0, p1, x);
        char number[16];
        std::snprintf(number, sizeof number, "%-d", k + 1);
        if (yv < area.top || yv > area.bottom || x < area.left || x > area.right)
            continue;
        clip_graph_rect(page, pad);
        const Rect box{SInt16(yv - 5), SInt16(x - 3), SInt16(yv + 5), SInt16(x - 2 + text_width_of(number))};
        EraseRect(&box);
        set_curve_colour(graph_of(page), curve_colour(graph_curve(graph_of(page), k)));
        MoveTo(SInt16(x - 2), SInt16(yv + 4));
        DrawText(number, 0, SInt16(std::strlen(number)));
        // The number's box leaves the region, so that later segments do not cross it.
        if (RgnHandle free_region = reinterpret_cast<RgnHandle>(graph_number_free_region(graph_of(page)))) {
            if (RgnHandle box_region = NewRgn()) {
                Rect hole = box;
                OffsetRect(&hole, SInt16(-pad.left), SInt16(-pad.top));
                RectRgn(box_region, &hole);
                DiffRgn(free_region, box_region, free_region);
                DisposeRgn(box_region);
            }
        }
    }
    SetClip(saved);
    DisposeRgn(saved);
}

// The window of a showing page, current for drawing; null when the page is not on screen or an
// embedded pad lies outside the diagram's visible content.
WindowPtr drawing_window(Handle page)
{
    if (!pad_showing_page(page))
        return nullptr;
    Handle pad = page_owner(page);
    WindowPtr w = pad_window(pad);
    if (!w)
        return nullptr;
    if (pad_is_embedded(pad) && !pad_meets_rect(pad, diagram_content_rect(w)))
        return nullptr;
    SetPort(w);
    return w;
}

void scatter_first_marker(Handle page)
{
    Graph_Type &g = graph_of(page);
    if (!graph_scatter(g) || graph_curve_count(g) < 2 || !(graph_option_flags(current_parts().play) & kScatterMarkers))
        return;
    GrafPtr port = current_port();
    if (!drawing_window(page)) {
        SetPort(port);
        return;
    }
    const SInt16 across = graph_multi_run(g) ? SInt16(graph_curve_count(g) - 2) : SInt16(0);
    Curve_Type &a = graph_curve(g, across), &b = graph_curve(g, SInt16(across + 1));
    if (curve_point_count(a) > 0 && curve_point_count(b) > 0 && curve_pixels(a) && curve_pixels(b)) {
        RgnHandle saved = NewRgn();
        GetClip(saved);
        PenState pen;
        GetPenState(&pen);
        PenSize(graph_thick_lines(g) ? 2 : 1, graph_thick_lines(g) ? 2 : 1);
        set_page_background(g);
        clip_graph_rect(page, curve_clip(page));
        set_curve_colour(g, curve_colour(a));
        const Point p = window_point_of(page, pixels_of(a)[0], pixels_of(b)[0]);
        draw_plus_marker(p.h, p.v);
        SetPenState(&pen);
        if (saved) {
            SetClip(saved);
            DisposeRgn(saved);
        }
    }
    SetPort(port);
}

// --- Following the run ---

// The pages a step plots and, on each, the curves that follow the run (as plot_newest_points
// chooses them), looked up once so that a step takes each newest point straight from the run's
// history row instead of walking the pads and looking each run up again. They hold while only
// the run's steps happen: a step out of turn (a new run, a pause, a resumed run), other current
// parts, an event dispatched (it may have changed windows, pads or pages) or a change of the run
// histories' generation (a slot made or freed, the pages looked over) finds them again, and so
// does a page or curve that no longer matches what was noted (that step is then plotted the
// slow way).
struct Followed_Page {
    Handle page = nullptr;
    SInt16 curve_count = 0;
    bool multi_run = false, scatter = false;
    bool showing = false; // the page is on screen: its new segments are drawn
    std::vector<Followed_Curve> curves;
};

struct Followed_Run {
    bool valid = false;
    UInt32 events = 0, generation = 0;
    SInt32 step = 0;
    Current_Parts parts{};
    std::vector<Followed_Page> pages;
};

Followed_Run g_followed;

bool same_parts(const Current_Parts &a, const Current_Parts &b)
{
    return a.book == b.book && a.play == b.play && a.act == b.act && a.model == b.model;
}

// The curves of the page that take a point after a step: the last curve (pair) of a multi-run
// page, every curve of another page.
void note_followed_curves(Handle page, Followed_Page *out)
{
    Graph_Type &g = graph_of(page);
    out->page = page;
    out->curve_count = graph_curve_count(g);
    out->multi_run = graph_multi_run(g);
    out->scatter = graph_scatter(g);
    out->showing = pad_showing_page(page);
    out->curves.clear();
    auto note = [&](SInt16 n) {
        Followed_Curve f;
        if (follow_curve(page, n, &f))
            out->curves.push_back(f);
    };
    if (out->multi_run) {
        note(SInt16(out->curve_count - 1));
        if (out->scatter && out->curve_count > 1)
            note(SInt16(out->curve_count - 2));
    } else {
        for (SInt16 n = 0; n < out->curve_count; ++n)
            note(n);
    }
}

// Notes the pages and curves that follow the run after this step; false without memory.
bool follow_run()
{
    g_followed.valid = false;
    try {
        g_followed.pages.clear();
        each_graph_page([](Handle page) {
            Graph_Type &g = graph_of(page);
            if (graph_locked(g) || !graph_has_curves(g))
                return;
            Followed_Page p;
            note_followed_curves(page, &p);
            g_followed.pages.push_back(std::move(p));
        });
    } catch (const std::bad_alloc &) {
        return false;
    }
    g_followed.valid = true;
    g_followed.events = dispatched_event_count();
    g_followed.generation = run_history_generation();
    g_followed.parts = current_parts();
    g_followed.step = run_state().step_count;
    return true;
}

// Whether what was noted still holds for this step, the step after the one it was noted at.
bool followed_run_holds()
{
    const Followed_Run &f = g_followed;
    if (!f.valid || f.step + 1 != run_state().step_count || f.events != dispatched_event_count() ||
        f.generation != run_history_generation() || !same_parts(f.parts, current_parts()))
        return false;
    for (const Followed_Page &p : f.pages) {
        Graph_Type &g = graph_of(p.page);
        if (graph_locked(g) || !graph_has_curves(g) || graph_curve_count(g) != p.curve_count ||
            graph_multi_run(g) != p.multi_run || graph_scatter(g) != p.scatter ||
            pad_showing_page(p.page) != p.showing)
            return false;
        for (const Followed_Curve &c : p.curves) {
            Curve_Type &curve = graph_curve(g, c.n);
            const Model_Index v = curve_variable(curve);
            if (v.container != c.variable.container || v.index != c.variable.index || curve_run(curve) != c.run ||
                curve_pixels(curve) != c.pixels)
                return false;
        }
    }
    return true;
}

// The new points of one page (and its new segments when it shows).
void draw_page_points(Handle page, const std::vector<Followed_Curve> *followed)
{
    Graph_Type &g = graph_of(page);
    if (graph_locked(g))
        return;
    PenState pen;
    GetPenState(&pen);
    if (followed)
        plot_followed_points(page, followed->data(), followed->size(), run_state().state == kRunPaused);
    else
        plot_newest_points(page);
    const Embedded_Pad_Drawing drawing(page_owner(page));
    if (drawing_window(page)) {
        PenSize(graph_thick_lines(graph_of(page)) ? 2 : 1, graph_thick_lines(graph_of(page)) ? 2 : 1);
        Graph_Type &h = graph_of(page);
        if (graph_curve_numbers(h) == 1 && !graph_multi_run(h) && !graph_scatter(h))
            draw_increment_with_numbers(page);
        else
            draw_increment(page);
        // An embedded pad gives its window the diagram's text style and background back.
        if (pad_is_embedded(page_owner(page))) {
            set_diagram_font();
            if (colour_screen())
                PmBackColor(drawing_background_colour());
        }
    }
    SetPenState(&pen);
}

void start_of_run()
{
    g_point_count = 1;
    each_graph_page([](Handle page) {
        if (graph_locked(graph_of(page)))
            return;
        const Embedded_Pad_Drawing drawing(page_owner(page));
        relayout_embedded_graph_page(page);
        if (graph_locked(graph_of(page)))
            return;
        plot_newest_points(page);
        scatter_first_marker(page);
    });
}

void paused_pass()
{
    const Run_Specs *specs = current_run_specs();
    if (specs && specs->dt > 0)
        g_point_count = SInt32(std::trunc((run_clock().sim_time - specs->start_time) / specs->dt + 0.5)) + 1;
    Run_State &rs = run_state();
    rs.state = kRunRunning;
    each_graph_page([](Handle page) {
        if (graph_locked(graph_of(page)))
            return;
        const Embedded_Pad_Drawing drawing(page_owner(page));
        relayout_embedded_graph_page(page);
    });
    rs.state = kRunPaused;
}

} // namespace

SInt32 graph_point_count() { return g_point_count; }
SInt32 graph_label_slot() { return g_label_slot; }

void update_graphs_for_step()
{
    switch (run_clock().run_phase) {
    case kPhaseInitialising:
        g_label_slot = 0;
        start_of_run();
        break;
    case kPhaseStepping:
        if (const Run_Specs *specs = current_run_specs();
            specs && run_clock().sim_time < specs->stop_time + specs->dt * 0.5)
            draw_new_graph_points();
        break;
    case kPhaseResumed: paused_pass(); break;
    default: break;
    }
}

void draw_new_graph_points()
{
    GrafPtr port = current_port();
    ++g_point_count;
    if (followed_run_holds()) {
        const bool paused = run_state().state == kRunPaused;
        for (const Followed_Page &p : g_followed.pages) {
            if (p.showing)
                draw_page_points(p.page, &p.curves);
            else // off screen: the points alone
                plot_followed_points(p.page, p.curves.data(), p.curves.size(), paused);
        }
        ++g_followed.step;
    } else {
        each_graph_page([](Handle page) { draw_page_points(page, nullptr); });
        if (run_state().state == kRunRunning)
            follow_run(); // for the steps that follow
        else
            g_followed.valid = false;
    }
    SetPort(port);
}

void set_graph_plot_position(SInt32 position) { g_point_count = position; }

void finish_graphs_after_run()
{
    each_graph_page([](Handle page) {
        Graph_Type &g = graph_of(page);
        if (graph_number_free_region(g)) {
            DisposeRgn(reinterpret_cast<RgnHandle>(graph_number_free_region(g)));
            graph_number_free_region(graph_of(page)) = nullptr;
        }
        for (SInt16 k = 0; k < graph_curve_count(graph_of(page)) && graph_curves(graph_of(page)); ++k)
            free_block(curve_label_slots(graph_curve(graph_of(page), k)));
    });
    rescale_graphs_after_run();
}
