// Sections: geometry; the read-out; the time cursor; the user curve.
#include "output/graphs/time_cursor.h"

#include "diagram/editing/diagram_clicks.h"
#include "diagram/geometry/coordinates.h"
#include "diagram/tools/tools.h"
#include "engine/run/history.h"
#include "output/graphs/curve_annotations.h"
#include "output/graphs/curve_drawing.h"
#include "output/graphs/curve_scaling.h"
#include "output/graphs/graph_axes.h"
#include "output/graphs/graph_page.h"
#include "output/graphs/graph_runs.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/graph_pages.h"
#include "output/pages/page_blocks.h"
#include "output/pages/page_records.h"
#include "output/text/value_text.h"
#include "shell/menus/menu_commands.h"
#include "shell/palettes/colour.h"
#include "shell/program/shell_utilities.h"
#include "store/model/entity.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/events/events.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/menus/menus.h"
#include "toolbox/time.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/quickdraw/shapes.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr SInt16 kNoBackground = 0, kReadoutInner = 15, kLockingSize = 18;
constexpr const char *kLockingText = "Locking Graph ...";

// Neither accessor tests its handle: callers must first see that graph_x_pixels or curve_pixels is
// not null.
const SInt16 *x_pixels_of(Graph_Type &g) { return reinterpret_cast<const SInt16 *>(*graph_x_pixels(g)); }
SInt16 *pixels_of(Curve_Type &c) { return reinterpret_cast<SInt16 *>(*curve_pixels(c)); }

bool embedded(Handle page) { return pad_is_embedded(page_owner(page)); }

// A run slot that keeps the second value array (a converter whose inputs are all flows).
bool has_second_values(SInt16 e, SInt16 s)
{
    Entity_Handle h = e >= 0 ? model_entity_handle(current_simulation_model(), e) : nullptr;
    const entity_struct *x = h ? *h : nullptr;
    return x && x->run_histories && s >= 0 && s < x->history_count &&
           reinterpret_cast<run_handle *>(*x->run_histories)[s].extra != nullptr;
}

// A local point of the pad's window in the pad's stored coordinates.
Point stored_point(Handle page, Point local) { return embedded(page) ? window_to_model_point(local) : local; }

// On a multi-run page a selection of any curve is answered as 0, so with curve 3 selected the
// result is 0 there and 3 on another page. With no curve selected it is -1, which callers test
// with selected >= 0.
SInt16 first_selected(Graph_Type &g)
{
    for (SInt16 i = 0; i < graph_curve_count(g) && graph_curves(g); ++i)
        if (curve_selected(graph_curve(g, i)))
            return graph_multi_run(g) ? SInt16(0) : i;
    return -1;
}

// The readout's text size: 9, 12 from 650 pixels of pad width, 16 from 850.
SInt16 readout_size(Handle page)
{
    const Rect pad = graph_pad_rect(page);
    const SInt16 w = SInt16(pad.right - pad.left);
    return w >= 850 ? SInt16(16) : w >= 650 ? SInt16(12) : SInt16(9);
}

// --- The read-out ---

// A box painted in the page colour with an inner box as wide as the text plus 4 in colour 15 (on a
// page of colour 0) or 0, and the text drawn in `colour` inside it.
void draw_readout_box(Handle page, const Rect &outer, const char *text, SInt16 colour, SInt16 inner_colour)
{
    Graph_Type &g = graph_of(page);
    const SInt16 w = TextWidth(text, 0, SInt16(std::strlen(text)));
    // A text 30 pixels wide in an outer box from 200 to 300 gets an inner box from 200 to 234,
    // with the text starting at 202. A text too long for the box is held at the outer right edge,
    // so the inner colour does not spill over the page.
    Rect inner{outer.top, outer.left, outer.bottom, SInt16(std::min<SInt32>(outer.right, outer.left + w + 4))};
    if (colour_screen()) {
        PmBackColor(SInt16(resolve_colour_index(UInt32(graph_background_colour(g)), 0, kNoColour)));
        // The whole outer box is erased first, because the inner box varies with the text: a
        // shorter value would otherwise leave the end of a longer one standing.
        EraseRect(&outer);
        PmBackColor(inner_colour);
        EraseRect(&inner);
        set_fore_colour_index(UInt32(clamp_colour_index(colour, 1, inner_colour)));
    } else {
        EraseRect(&outer);
    }
    MoveTo(SInt16(inner.left + 2), SInt16(outer.bottom - 3));
    DrawText(text, 0, SInt16(std::strlen(text)));
    // The page's background colour and foreground index 1 are put back, so that the next drawing
    // does not pick up the colours of this box.
    if (colour_screen()) {
        PmBackColor(SInt16(resolve_colour_index(UInt32(graph_background_colour(g)), 0, kNoColour)));
        set_fore_colour_index(1);
    }
}

void draw_readout(Handle page, SInt16 index, bool on_points, SInt16 selected)
{
    Graph_Type &g = graph_of(page);
    const SInt16 inner = graph_background_colour(g) == kNoBackground ? kReadoutInner : kNoBackground;
    const Rect pad = graph_pad_rect(page);
    const Rect plot = plot_rect(page);
    // The bold face and the text size stay set in the port on return; track_time_cursor saves both
    // before its first read-out and restores them at the end.
    TextFace(bold);
    char text[kValueTextSize];
    graph_value_text(text, graph_point_time(page, index), graph_time_precision(g));
    TextSize(readout_size(page));
    // The time stands in a box 100 pixels wide, centred under the plot: a plot from 60 to 460
    // gives a centre of 260 and a box from 210 to 310.
    const SInt16 c = SInt16((plot.left + plot.right) / 2);
    const Rect time_box{SInt16(pad.bottom - 15), SInt16(c - 50), SInt16(pad.bottom - 3), SInt16(c + 50)};
    draw_readout_box(page, time_box, text, 1, inner);
    const bool multi = graph_multi_run(g) != 0;
    // A scatter page that is not multi-run shows at most one value, that of curve 0; other pages
    // go through every curve.
    const SInt16 items = multi ? graph_curve_count(g) : graph_scatter(g) ? std::min<SInt16>(1, graph_curve_count(g))
                                                                        : graph_curve_count(g);
    const Rect first = legend_item_rect(page, 0);
    TextSize(readout_size(page));
    for (SInt16 i = 0; i < items; ++i) {
        // When the cursor sticks to points, just the selected curve's value is shown. With nothing
        // selected, selected is -1, no curve matches and the time stands alone.
        if (on_points && i != selected)
            continue;
        // Multi-run values stand in a row to the right of the first legend item, 58 pixels wide
        // and 60 apart: with first.right at 100, item 2 runs from 220 to 278.
        Rect box = multi ? Rect{first.top, SInt16(first.right + 60 * i), first.bottom, SInt16(first.right + 60 * i + 58)}
                         : legend_item_rect(page, i);
        TextSize(readout_size(page));
        // An item without a legend rectangle, or one reaching past the pad's right edge, is left
        // out whole instead of being cut.
        if (EmptyRect(&box) || box.right > pad.right)
            continue;
        double value = 0;
        if (!readout_value(page, i, index, &value))
            continue;
        graph_value_text(text, value, curve_precision(graph_curve(graph_of(page), i)));
        SInt16 colour = curve_colour(graph_curve(graph_of(page), i));
        // Beyond five curves a multi-run page uses inner colour 8, except for a curve that is
        // itself colour 8, whose text would then match its box.
        const SInt16 box_inner = multi && graph_curve_count(g) > 5 && colour != 8 ? SInt16(8) : inner;
        draw_readout_box(page, box, text, colour, box_inner);
    }
}

// --- The time cursor ---

// Where the cursor stands for point `index` or mouse position `h` (window pixels).
SInt16 cursor_h(Handle page, SInt16 index, SInt16 mouse_h, bool on_points)
{
    Graph_Type &g = graph_of(page);
    // On points, the line snaps to the plotted place of the index; otherwise, or when the index
    // has no x pixel, it follows the mouse. Point takes v first, then h.
    if (!on_points || !graph_x_pixels(g) || index < 0 || index >= graph_x_count(g))
        return mouse_h;
    return graph_window_point(page, Point{0, x_pixels_of(g)[index]}).h;
}

bool curve_point(Handle page, SInt16 curve, SInt16 index, Point *at)
{
    Graph_Type &g = graph_of(page);
    if (curve < 0 || curve >= graph_curve_count(g) || !graph_x_pixels(g) || index < 0 || index >= graph_x_count(g))
        return false;
    Curve_Type &c = graph_curve(g, curve);
    // A curve can hold fewer points than the time axis, so the index is checked against both
    // counts before either array is read.
    if (!curve_pixels(c) || index >= curve_point_count(c))
        return false;
    *at = graph_window_point(page, Point{SInt16(pixels_of(c)[index] + 1), SInt16(x_pixels_of(g)[index] + 1)});
    return true;
}

// The line (and the mark of the selected curve) in inverting mode: drawn twice it is gone.
void xor_cursor(Handle page, SInt16 h, SInt16 index, SInt16 selected, bool on_points)
{
    // Erasing depends on an exact repeat: the second call needs the same h, index, selection and
    // mode as the first, with no repaint of the pad in between, or a stray line or mark stays
    // behind.
    const Rect plot = plot_rect(page);
    PenState pen;
    GetPenState(&pen);
    // The pen is reset first, so that a thick or patterned pen left by other drawing cannot make
    // the two passes differ.
    PenNormal();
    PenMode(patXor);
    PenPat(&qd.gray);
    MoveTo(h, plot.top);
    LineTo(h, plot.bottom);
    SetPenState(&pen);
    Point at{};
    if (on_points && selected >= 0 && curve_point(page, selected, index, &at))
        xor_annotation_mark(at);
}

void lock_after_annotation(Handle page)
{
    Graph_Type &g = graph_of(page);
    // A page already locked returns here, so the message and its half-second wait come just when
    // an annotation first locks the page.
    if (graph_locked(g))
        return;
    graph_locked(g) = 1;
    graph_saved_locked(g) = 1;
    svc_mark_changed();
    freeze_curve_ranges(page);
    if (MenuHandle menu = GetMenuHandle(403))
        DisableItem(menu, 7);
    const Rect clear = footer_icon_rect(page, 7);
    InvalRect(&clear);
    const Rect plot = plot_rect(page);
    TextSize(kLockingSize);
    TextFace(bold);
    const SInt16 w = TextWidth(kLockingText, 0, SInt16(std::strlen(kLockingText)));
    const SInt16 ch = SInt16((plot.left + plot.right) / 2), cv = SInt16((plot.top + plot.bottom) / 2);
    // The box is the text width plus 5: for w = 100 and centre 300 it runs from 248 to 353. The
    // text starts 3 pixels in and its baseline lies 6 below the middle, a third of the text size,
    // which centres it roughly.
    const Rect box{SInt16(cv - 40), SInt16(ch - (w + 5) / 2), SInt16(cv + 40), SInt16(ch + (w + 5) / 2 + 1)};
    EraseRect(&box);
    FrameRect(&box);
    MoveTo(SInt16(box.left + 3), SInt16(cv + kLockingSize / 3));
    DrawText(kLockingText, 0, SInt16(std::strlen(kLockingText)));
    // Holds the message on screen long enough to be read; the repaint that track_time_cursor asks
    // for afterwards removes it.
    wait_milliseconds(500);
}

// --- The user curve ---

// The points of curve 1 plotted so far.
SInt16 plotted_count(Handle page)
{
    // Curve 1 in the comment above is index 0 here. The curve the user draws is index 1 in the
    // functions below.
    Curve_Type &c = graph_curve(graph_of(page), 0);
    return curve_pixels(c) ? curve_point_count(c) : SInt16(0);
}

// Writes the pixel and, where the curve keeps its own values, the value that goes with it. The two
// must change together, because the page is drawn from the pixels while readout_value reads the
// own values. An index outside the curve is ignored.
void set_drawn_point(Handle page, SInt16 i, SInt16 pixel)
{
    Curve_Type &c = graph_curve(graph_of(page), 1);
    if (!curve_pixels(c) || i < 0 || i >= curve_point_count(c))
        return;
    pixels_of(c)[i] = pixel;
    if (curve_own_values(c) && i < curve_own_value_count(c))
        reinterpret_cast<double *>(*curve_own_values(c))[i] = graph_pixel_to_value(page, 1, pixel);
}

// Redraws the two segments of drawn point i: the old ones in the page colour, the new in the curve's.
void redraw_segments(Handle page, SInt16 i, SInt16 old_pixel)
{
    // Expects the new pixel to be in the curve already, which is why the old one is passed in.
    // Both neighbours are read from the array and are the same for the two passes.
    Graph_Type &g = graph_of(page);
    Curve_Type &c = graph_curve(g, 1);
    const SInt16 *x = x_pixels_of(g);
    const SInt16 *y = pixels_of(c);
    // The smaller count keeps i + 1 inside both arrays. The first point has no segment before it
    // and the last has none after it.
    const SInt16 n = std::min(curve_point_count(c), graph_x_count(g));
    auto segments = [&](SInt16 at_i) {
        const Point mid = graph_window_point(page, Point{at_i, x[i]});
        if (i > 0) {
            const Point before = graph_window_point(page, Point{y[i - 1], x[i - 1]});
            MoveTo(before.h, before.v);
            LineTo(mid.h, mid.v);
        }
        if (i + 1 < n) {
            const Point after = graph_window_point(page, Point{y[i + 1], x[i + 1]});
            MoveTo(mid.h, mid.v);
            LineTo(after.h, after.v);
        }
    };
    if (colour_screen())
        set_fore_colour_index(UInt32(resolve_colour_index(UInt32(graph_background_colour(g)), 0, kNoColour)));
    else
        PenPat(&qd.white);
    // The old segments go first: erased after the new ones were drawn, they would cut gaps where
    // the two cross or share an end point.
    segments(old_pixel);
    if (colour_screen())
        set_fore_colour_index(UInt32(clamp_colour_index(curve_colour(c), 1, graph_background_colour(g))));
    else
        PenPat(&qd.black);
    segments(y[i]);
}

} // namespace

// --- Geometry ---

Time_Axis_Geometry time_axis_geometry(Handle page)
{
    Time_Axis_Geometry out;
    Graph_Type &g = graph_of(page);
    const Rect b = pad_bounds(page_owner(page));
    const double run = graph_run_stop(g) - graph_run_start(g);
    const double shown = graph_axis_to(g) - graph_axis_from(g);
    const SInt16 n = graph_x_count(g);
    // The width the whole run would take at the axis's present zoom. The 98 units are the margins
    // beside the plot, 87 left and 11 right, as used in out.left and in time_index_at. With 500
    // pixels of plot, a run from 0 to 100 and an axis from 0 to 50, p is 1000.
    double p = (shown != 0 ? run / shown : 1.0) * (double(b.right - b.left) - stored_page_h_units(98, page));
    const Run_Specs *specs = current_run_specs();
    double d = specs ? specs->dt : 0.0;
    // Points are the ends of n - 1 equal intervals: with p = 1000 and 101 points, a point takes 10
    // pixels and d is 1. Below two points there is no interval to divide by, so d stays the run's
    // DT, or 0 without run specs.
    if (n >= 2) {
        p /= double(n - 1);
        d = run / double(n - 1);
    }
    // time_index_at divides by this, so a zero, negative or non-finite width is replaced by 1.
    out.pixels_per_point = std::isfinite(p) && p > 0 ? p : 1.0;
    if (d != 0 && std::isfinite(d)) {
        out.first_index = (graph_axis_from(g) - graph_run_start(g)) / d;
        out.last_index = (graph_axis_to(g) - graph_run_start(g)) / d;
    }
    // An axis reaching past the end of the run stops at the last point there is; with no points at
    // all the limit is 0.
    out.last_index = std::min(out.last_index, double(std::max<SInt16>(n, 1) - 1));
    out.left = double(b.left) + stored_page_h_units(87, page);
    return out;
}

SInt16 time_index_at(Handle page, const Time_Axis_Geometry &a, SInt16 h)
{
    const Rect b = pad_bounds(page_owner(page));
    const double right = double(b.right) - stored_page_h_units(11, page);
    // Half a point is added so that truncation picks the nearest point. With left at 87, 10 pixels
    // per point and first_index 0, point 5 lies at 137; positions 132 to 141 give 5, and 131 gives
    // (136 - 87) / 10 = 4.9, so 4.
    const double shifted = h + a.pixels_per_point / 2;
    double i = a.first_index;
    if (shifted > right)
        i = a.last_index;
    else if (shifted > a.left)
        i = a.first_index + (shifted - a.left) / a.pixels_per_point;
    i = std::min(i, a.last_index);
    // An axis that begins before the run has a negative first_index; positions there answer with
    // point 0.
    if (i < 0)
        i = std::max(0.0, a.first_index);
    return SInt16(std::trunc(i));
}

double graph_point_time(Handle page, SInt32 i)
{
    Graph_Type &g = graph_of(page);
    // Fewer than two points leave no interval, and the formula below would divide by zero or less.
    // Otherwise the points are spread evenly from start to stop: of 101 points over 0 to 100,
    // index 25 is time 25.
    if (graph_x_count(g) < 2) {
        const Run_Specs *specs = current_run_specs();
        return specs ? specs->start_time : graph_run_start(g);
    }
    return graph_run_start(g) + (graph_run_stop(g) - graph_run_start(g)) * double(i) / double(graph_x_count(g) - 1);
}

bool readout_value(Handle page, SInt16 curve, SInt16 index, double *value)
{
    Graph_Type &g = graph_of(page);
    if (curve < 0 || curve >= graph_curve_count(g) || index < 0)
        return false;
    Curve_Type &c = graph_curve(g, curve);
    // Values the curve keeps itself come before the run's history, which is how a drawn curve
    // shows what the user drew. An index past them falls through to the history. When the answer
    // is false, *value is left untouched.
    if (curve_own_values(c) && index < curve_own_value_count(c)) {
        *value = reinterpret_cast<const double *>(*curve_own_values(c))[index];
        return true;
    }
    const SInt16 e = curve_variable(c).index;
    const SInt16 run = curve_run(c);
    // The reference and run number are checked before the run slot is looked up, since a curve may
    // have no variable or no run.
    if (!entity_ref_valid(curve_variable(c)) || run < 0 || !run_slot_used(e, run))
        return false;
    // Only stored values are shown, on a multi-run page too: an earlier run stopped short has no
    // values past its stored count to read, though the page counts it as complete.
    const SInt32 stored = entity_run_count(e, run, false);
    if (index >= stored)
        return false;
    *value = stored_run_value(e, run, index, has_second_values(e, run) && inputs_all_flows(e));
    return true;
}

// --- The time cursor ---

void move_time_cursor(Handle page, const Time_Cursor_Place &from, const Time_Cursor_Place &to, bool on_points)
{
    const SInt16 selected = first_selected(graph_of(page));
    // The first call erases the line at the old place by drawing it again, the second draws the
    // new one. The cursor must therefore be showing at `from` when this is called.
    xor_cursor(page, from.h, from.index, selected, on_points);
    xor_cursor(page, to.h, to.index, selected, on_points);
    // The text depends on the index alone, so a line gliding between two points moves without
    // redrawing the boxes.
    if (to.index != from.index)
        draw_readout(page, to.index, on_points, selected);
}

// Follows the mouse until the button is released and returns the index under it then, or 0 without
// a page or window. The cursor is drawn once before the loop, moved by move_time_cursor and erased
// once after it, so each inverted line is paired.
SInt16 track_time_cursor(Handle page, Point where, bool on_points, bool annotate)
{
    if (!page)
        return 0;
    Handle pad = page_owner(page);
    WindowPtr w = pad_window(pad);
    if (!w)
        return 0;
    // This repaint has to come before the first xor_cursor: painting over an inverted line would
    // remove it, and the next call, meant to erase it, would draw it again.
    if (graph_multi_run(graph_of(page)) && pad_showing_page(page)) {
        inval_pad(pad, false);
        update_pad(pad);
    }
    Port_Keeper keep(reinterpret_cast<GrafPtr>(w));
    const SInt16 saved_size = current_port()->txSize;
    const Style saved_face = current_port()->txFace;
    const SInt16 selected = first_selected(graph_of(page));
    const Time_Axis_Geometry axis = time_axis_geometry(page);
    Point mouse = where;
    // The index is found in the pad's stored coordinates, while the line itself is drawn at window
    // pixels; for an embedded pad the two differ.
    SInt16 index = time_index_at(page, axis, stored_point(page, mouse).h);
    SInt16 h = cursor_h(page, index, mouse.h, on_points);
    xor_cursor(page, h, index, selected, on_points);
    draw_readout(page, index, on_points, selected);
    while (StillDown()) {
        GetMouse(&mouse);
        const SInt16 next = time_index_at(page, axis, stored_point(page, mouse).h);
        const SInt16 next_h = cursor_h(page, next, mouse.h, on_points);
        // With the cursor on points, next_h is the point's own place, so mouse movement within one
        // point's range ends here and causes no flicker.
        if (next == index && next_h == h)
            continue;
        move_time_cursor(page, Time_Cursor_Place{index, h}, Time_Cursor_Place{next, next_h}, on_points);
        index = next;
        h = next_h;
    }
    GetMouse(&mouse);
    const SInt16 last = time_index_at(page, axis, stored_point(page, mouse).h);
    // Erases with the h and index last drawn. The index read after the release is taken over
    // afterwards, as it may differ and would put the mark of the selected curve elsewhere.
    xor_cursor(page, h, index, selected, on_points);
    index = last;
    if (annotate && selected >= 0) {
        add_annotation(page, selected, index);
        lock_after_annotation(page);
        // Needed besides the call in lock_after_annotation, which returns before marking the
        // change when the page was locked already.
        svc_mark_changed();
    }
    TextSize(saved_size);
    TextFace(saved_face);
    // Repaints the pad to clear the read-out boxes, which, unlike the line, are not drawn by
    // inverting.
    if (pad_showing_page(page))
        inval_pad(pad, false);
    return index;
}

// --- The user curve ---

bool draw_user_curve(Handle page, Point where)
{
    // The page must hold exactly two curves: index 0, whose plotted points are taken over, and
    // index 1, the one being drawn.
    if (!page || graph_curve_count(graph_of(page)) != 2)
        return false;
    Handle pad = page_owner(page);
    WindowPtr w = pad_window(pad);
    if (!w)
        return false;
    // A page that has not been prepared has no x pixels to draw against, so it is prepared here;
    // the test that follows gives up if that yielded no pixel arrays.
    if (!graph_x_pixels(graph_of(page)))
        prepare_graph_for_run(page, points_per_run(), kPrepareSettings);
    Graph_Type &g = graph_of(page);
    if (!graph_x_pixels(g) || !curve_pixels(graph_curve(g, 1)))
        return false;
    // Done before any point is set, as set_drawn_point turns pixels of curve 1 into values.
    compute_curve_scale(page, 1);
    Port_Keeper keep(reinterpret_cast<GrafPtr>(w));
    PenState pen;
    GetPenState(&pen);
    RgnHandle saved_clip = NewRgn();
    GetClip(saved_clip);
    const Rect plot = plot_rect(page);
    clip_graph_rect(page, plot);
    PenNormal();
    if (graph_thick_lines(g))
        PenSize(2, 2);
    const bool keep_drawn = (graph_user_curve_flags(g) & kKeepUserCurve) != 0;
    // The first index the mouse may change. Without kKeepUserCurve the points already plotted on
    // curve 0 are fixed, so with 6 plotted, drawing starts at index 6; with the flag the whole
    // curve can be changed.
    const SInt16 from = keep_drawn ? SInt16(0) : plotted_count(page);
    Curve_Type &first = graph_curve(g, 0);
    if (!keep_drawn && curve_pixels(first)) {
        const SInt16 n = std::min({from, curve_point_count(first), curve_point_count(graph_curve(g, 1))});
        // The first drawing copies every plotted point from curve 0. Later ones copy just the
        // newest: with 6 points plotted, then 9 at the next drawing, index 8 is taken over while 6
        // and 7 keep what the user drew.
        if (!(graph_user_curve_flags(g) & kUserCurveDrawn)) {
            graph_user_curve_flags(g) = SInt16(graph_user_curve_flags(g) | kUserCurveDrawn);
            for (SInt16 i = 0; i < n; ++i)
                set_drawn_point(page, i, pixels_of(graph_curve(graph_of(page), 0))[i]);
        } else if (n > 0) {
            set_drawn_point(page, SInt16(n - 1), pixels_of(graph_curve(graph_of(page), 0))[n - 1]);
        }
    }
    const Time_Axis_Geometry axis = time_axis_geometry(page);
    bool changed = false;
    // A last of -1 means no sample yet, so the first one is not joined to anything.
    SInt16 last = -1, last_pixel = 0;
    Point mouse = where;
    // Handles one mouse sample: finds its point, fills in those skipped since the previous sample,
    // then sets the point itself.
    auto take = [&](Point at) {
        const Point stored = stored_point(page, at);
        const SInt16 i = time_index_at(page, axis, stored.h);
        // The mouse can go far above or below the pad while the button is down; the limit keeps
        // the stored pixel in range.
        const SInt16 pixel = SInt16(std::clamp<SInt32>(stored.v, -kPixelLimit, kPixelLimit));
        const SInt16 count = std::min(curve_point_count(graph_curve(graph_of(page), 1)), graph_x_count(graph_of(page)));
        auto set_one = [&](SInt16 k, SInt16 y) {
            // Points before `from` or past the shorter of the two arrays are skipped quietly, so a
            // sweep may pass over them.
            if (k < from || k >= count)
                return;
            SInt16 &slot = pixels_of(graph_curve(graph_of(page), 1))[k];
            // Read before set_drawn_point overwrites the slot, because redraw_segments needs the
            // old pixel to erase the old lines.
            const SInt16 old = slot;
            set_drawn_point(page, k, y);
            changed = changed || old != y;
            if (old != y)
                redraw_segments(page, k, old);
        };
        if (last >= 0 && std::abs(i - last) > 1) {
            // A quick sweep: the points in between lie on the straight line.
            const SInt16 step = i > last ? SInt16(1) : SInt16(-1);
            // From point 10 at pixel 100 to point 14 at 120 the slope is 5, so points 11, 12 and
            // 13 get 105, 110 and 115. A sweep to the left works the same with step -1.
            const double slope = double(pixel - last_pixel) / double(i - last);
            for (SInt16 k = SInt16(last + step); k != i; k = SInt16(k + step))
                set_one(k, SInt16(std::lround(last_pixel + slope * (k - last))));
        }
        set_one(i, pixel);
        // Remembered even when set_one refused the point, so a sweep that starts among the fixed
        // points still joins up smoothly once it reaches those that can change.
        last = i;
        last_pixel = pixel;
    };
    take(mouse);
    while (StillDown()) {
        GetMouse(&mouse);
        take(mouse);
    }
    // One more sample after the release catches movement since the last pass of the loop.
    GetMouse(&mouse);
    take(mouse);
    SetPenState(&pen);
    SetClip(saved_clip);
    DisposeRgn(saved_clip);
    // True once some point got a different pixel from the mouse; a click on the curve's present
    // place asks for no repaint.
    if (changed) {
        svc_mark_changed();
        inval_pad(pad, false);
    }
    return changed;
}
