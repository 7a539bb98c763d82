/*
 * Fits values to the plot and keeps the resulting pixel positions. compute_curve_scale stores a
 * minimum, a factor and a base in the curve, and the conversions both ways read those three, so it
 * has to run before them. replot_curve does so and then refills the position array. During a run,
 * follow_curve gathers the addresses needed and plot_followed_points adds the newest point under
 * the scale as it stands. The rescaling routines walk the unlocked graph pages, replot the curves
 * concerned and redraw the pads that show them.
 */
#include "output/graphs/curve_scaling.h"

#include "diagram/objects/object_links.h"
#include "dialogs/kit/define_lists.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/graph_pages.h"
#include "output/pages/page_records.h"
#include "store/model/entity.h"
#include "store/model/numbers.h"
#include "store/model/prefs.h"
#include "store/model/sense_setup.h"
#include "store/model/simulation_model.h"

#include <algorithm>
#include <cmath>

namespace {

SInt16 reference_units(double n, SInt16 extent, SInt16 reference)
{
    return SInt16(std::trunc(n * double(extent) / double(reference)));
}

entity_struct *entity_record(SInt16 e)
{
    Entity_Handle h = e >= 0 ? model_entity_handle(current_simulation_model(), e) : nullptr;
    return h ? *h : nullptr;
}

bool has_second_values(const entity_struct *x, SInt16 s)
{
    return x && x->run_histories && s >= 0 && s < x->history_count &&
           reinterpret_cast<run_handle *>(*x->run_histories)[s].extra != nullptr;
}

SInt16 *pixels_of(Curve_Type &c) { return reinterpret_cast<SInt16 *>(*curve_pixels(c)); }

double own_value(Curve_Type &c, SInt32 i)
{
    const SInt32 count = curve_own_values(c) ? SInt32(GetHandleSize(curve_own_values(c)) / Size(sizeof(double))) : 0;
    return i < count ? reinterpret_cast<const double *>(*curve_own_values(c))[i] : 0.0;
}

} // namespace

// Capacity comes from the handle's real size and is 0 without a handle, so loops bounded by it
// need no null check.
SInt32 pixel_capacity(Curve_Type &c)
{
    return curve_pixels(c) ? SInt32(GetHandleSize(curve_pixels(c)) / Size(sizeof(SInt16))) : 0;
}

bool graph_is_user_curve_page(Handle page) { return (graph_user_curve_flags(graph_of(page)) & kUserCurve) != 0; }

// The user curve is the second curve (index 1) of its page; scaling and replotting accept it
// without a valid model variable.
bool graph_is_user_curve(Handle page, SInt16 n) { return n == 1 && graph_is_user_curve_page(page); }

Rect graph_pad_rect(Handle page) { return pad_window_rect(page_owner(page)); }

Rect plot_rect(Handle page)
{
    const Rect pad = graph_pad_rect(page);
    Rect r{SInt16(pad.top + page_v_units(25, page)), SInt16(pad.left + page_h_units(85, page)),
           SInt16(pad.bottom - page_v_units(50, page)), SInt16(pad.right - page_h_units(11, page))};
    if (graph_scatter(graph_of(page))) {
        // The square is centred on the pad, where the horizontal scales put their base.
        const SInt16 g = SInt16((pad.right - pad.left - (r.bottom - r.top)) / 2);
        r.left = SInt16(pad.left + g);
        r.right = SInt16(pad.right - g);
    }
    return r;
}

// Returns a lowest and a highest value, not a minimum and a range as curve_scale_range does.
// Curves spanning -5 to 10 and 0 to 40 combine to -5 to 40. Curves with NaN are passed over, and
// both results are 0 when none is left. A multi-run page is judged by its first curve.
void bar_graph_range(Handle page, double *minimum, double *maximum)
{
    Graph_Type &g = graph_of(page);
    bool any = false;
    double low = 0, high = 0;
    // Off a bar graph only the curves selected in the open define dialog count.
    ListHandle chosen = graph_bar_graph(g) ? nullptr : open_selected_list();
    const SInt16 count = graph_multi_run(g) ? std::min<SInt16>(1, graph_curve_count(g)) : graph_curve_count(g);
    for (SInt16 n = 0; n < count; ++n) {
        Cell row{n, 0};
        if (!graph_bar_graph(g) && !(chosen && n < list_row_count(chosen) && LGetSelect(false, &row, chosen)))
            continue;
        double m = NAN, range = NAN;
        curve_scale_range(page, n, &m, &range);
        if (std::isnan(m) || std::isnan(range))
            continue;
        // `any` lets the first curve replace the starting zeros, which would otherwise be taken as
        // real bounds.
        low = any ? std::min(low, m) : m;
        high = any ? std::max(high, m + range) : m + range;
        any = true;
    }
    *minimum = low;
    *maximum = high;
}

void compute_curve_scale(Handle page, SInt16 n)
{
    Graph_Type &g = graph_of(page);
    if (n < 0 || n >= graph_curve_count(g))
        return;
    Curve_Type &c = graph_curve(g, n);
    if (!graph_is_user_curve(page, n) && !entity_ref_valid(curve_variable(c)))
        return;
    double m = curve_scale_min(c), range = 0;
    if (graph_bar_graph(g) && !graph_scatter(g)) {
        double high = 0;
        bar_graph_range(page, &m, &high);
        range = high - m;
    } else {
        curve_scale_range(page, n, &m, &range);
    }
    const Rect b = pad_bounds(page_owner(page));
    const SInt16 height = SInt16(b.bottom - b.top);
    const SInt16 v25 = reference_units(25, height, kReferencePageHeight);
    const SInt16 v50 = reference_units(50, height, kReferencePageHeight);
    curve_scale_min(c) = m;
    // A zero range cannot be a divisor, so 2.0 stands in; the base below then moves to the middle
    // of the plot, and a flat curve runs through its centre.
    const double r = range == 0.0 ? 2.0 : range;
    // The spare row and half pixel keep the maximum inside the plot. With b from 0 to 376, v25 =
    // 25 and v50 = 50, p is 300. A range of 10 then gives the factor 29.95 and the base 325, so
    // the maximum falls on 25.5, cut to row 25, the plot's top.
    const double p = double(b.bottom - v25 - v50 - b.top - 1);
    curve_scale_factor(c) = (p - 0.5) / r;
    if (graph_scatter(g) && n % 2 == 0) {
        // Even scatter curves run across, where pixels grow with the value, so the factor is
        // negated and the base lies near the square's left edge. With b.left 0, b.right 500 and
        // the heights above, the base is 250 - 150.5 + 1.5 = 101.
        curve_scale_factor(c) = -curve_scale_factor(c);
        curve_scale_base(c) = range == 0.0
                                  ? SInt16(std::trunc((b.left + b.right + 1) * 0.5))
                                  : SInt16(std::trunc((b.left + b.right) * 0.5 - (b.bottom - v50 - v25 - b.top) * 0.5 + 1.5));
    } else {
        curve_scale_base(c) = range == 0.0 ? SInt16(std::trunc((b.top + v25 + b.bottom - v50) * 0.5))
                                           : SInt16(b.bottom - v50 - 1);
    }
}

namespace {

inline SInt16 curve_pixel(Curve_Type &c, double value)
{
    const double p = curve_scale_base(c) - (value - curve_scale_min(c)) * curve_scale_factor(c);
    // clamp would let NaN through, and converting it to an integer is undefined, so it gets the
    // lower limit. Other values are clamped before they are narrowed to 16 bits.
    if (std::isnan(p))
        return SInt16(-kPixelLimit);
    return SInt16(std::clamp(p, -double(kPixelLimit), double(kPixelLimit))); // truncated toward 0
}

} // namespace

SInt16 graph_value_to_pixel(Handle page, SInt16 n, double value)
{
    return curve_pixel(graph_curve(graph_of(page), n), value);
}

double graph_pixel_to_value(Handle page, SInt16 n, SInt16 pixel)
{
    Curve_Type &c = graph_curve(graph_of(page), n);
    // The inverse of curve_pixel, apart from the fraction lost to truncation; a clamped position
    // does not lead back to its value. The scale must have been computed first, since the factor
    // is the divisor.
    return (curve_scale_base(c) - pixel) / curve_scale_factor(c) + curve_scale_min(c);
}

void replot_curve(Handle page, SInt16 n)
{
    Graph_Type &g = graph_of(page);
    if (n < 0 || n >= graph_curve_count(g))
        return;
    Curve_Type &c = graph_curve(g, n);
    const bool user = graph_is_user_curve(page, n);
    const SInt16 e = curve_variable(c).index;
    entity_struct *x = entity_record(e);
    const SInt16 run = curve_run(c);
    if (!user) {
        if (!entity_ref_valid(curve_variable(c)) || !x)
            return;
        // Own values take the place of the run's, so the run slot matters only without them.
        if (curve_own_value_count(c) == 0 && (run < 0 || run >= x->history_count || !run_slot_used(e, run)))
            return;
    }
    SInt32 available = curve_own_value_count(c);
    if (available == 0)
        available = user ? curve_point_count(c) : entity_run_count(e, run, false);
    compute_curve_scale(page, n);
    // The smallest of point count, values at hand and array size, so that neither reading nor
    // writing overruns.
    const SInt32 count = std::min<SInt32>({curve_point_count(c), available, pixel_capacity(c)});
    const bool own = curve_own_value_count(c) != 0 || user;
    const bool second = !own && has_second_values(x, run) && inputs_all_flows(e);
    const bool bar = graph_bar_graph(g) != 0;
    for (SInt32 i = 0; i < count; ++i) {
        double value;
        if (own)
            value = own_value(c, i);
        else if (bar && i == 0)
            value = 0.0;
        else
            value = stored_run_value(e, run, i, second);
        pixels_of(c)[i] = graph_value_to_pixel(page, n, value);
    }
}

// Looks up once what plotting each new point needs. `count` and `values` are raw addresses, so the
// result is good only while those arrays stay in place; the count is read at plotting time and so
// follows the run. The early returns leave *out untouched. The caller must pass the index of an
// existing curve.
bool follow_curve(Handle page, SInt16 n, Followed_Curve *out)
{
    Graph_Type &g = graph_of(page);
    Curve_Type &c = graph_curve(g, n);
    const SInt16 e = curve_variable(c).index;
    entity_struct *x = entity_record(e);
    if (!entity_ref_valid(curve_variable(c)) || !x)
        return false;
    if (graph_is_user_curve_page(page) && entity_flag_bit10(e))
        return false;
    // Only a converter can take its values from the run's second array.
    const bool all_flows = is_converter_kind(x->kind) && inputs_all_flows(e);
    const SInt16 run = curve_run(c);
    if (run < 0 || run >= x->history_count)
        return false;
    const bool flow_like = all_flows || is_flow_kind(x->kind);
    const Run_Specs *specs = current_run_specs();
    out->n = n;
    out->variable = curve_variable(c);
    out->run = run;
    out->count = run_point_count_address(e);
    // As entity_run_count counts with the flow-like flag.
    out->pending = flow_like && specs && specs->integration_method != kEuler && has_second_values(x, run);
    out->bar = graph_bar_graph(g) != 0;
    out->pixels = curve_pixels(c);
    out->capacity = pixel_capacity(c);
    out->values = run_values_address(e, run, has_second_values(x, run) && all_flows, &out->stride, &out->points);
    return out->count != nullptr;
}

void plot_followed_points(Handle page, const Followed_Curve *curves, size_t count, bool paused)
{
    Graph_Type &g = graph_of(page);
    for (size_t k = 0; k < count; ++k) {
        const Followed_Curve &f = curves[k];
        Curve_Type &c = graph_curve(g, f.n);
        // i is a number of points, so its index is i - 1. With 7 counted and a pending point on a
        // paused run, i is 8 and index 7 is written. The test below also drops curves without a
        // pixel handle, whose capacity is 0.
        const SInt32 i = SInt32(*f.count) + (f.pending && paused ? 1 : 0);
        if (i < 1 || i > f.capacity)
            continue;
        double value;
        // A bar's first point is the zero line, as in replot_curve; a point past the addressed
        // values is plotted as undefined without reading memory there.
        if (f.bar && i == 1)
            value = 0.0;
        else
            value = i - 1 < f.points ? f.values[size_t(i - 1) * size_t(f.stride)] : undefined_value();
        // The count has to grow with the array, since drawing and replotting stop at it.
        curve_point_count(c) = SInt16(i);
        pixels_of(c)[i - 1] = curve_pixel(c, value);
    }
}

void plot_newest_point(Handle page, SInt16 n)
{
    Followed_Curve f;
    if (follow_curve(page, n, &f))
        plot_followed_points(page, &f, 1, run_state().state == kRunPaused);
}

namespace {

// A page gives up the values it kept (before its curves follow new scale settings): on a page
// that is neither multi-run nor a user-curve page, every curve's kept range is cleared unless it
// has a fixed scale, and its own values are freed.
void drop_kept_values(Handle page)
{
    Graph_Type &g = graph_of(page);
    if (graph_multi_run(g) || graph_is_user_curve_page(page))
        return;
    for (SInt16 n = 0; n < graph_curve_count(g); ++n) {
        Curve_Type &c = graph_curve(g, n);
        if (curve_scale_mode(c) != kScaleFixed)
            curve_fixed_min(c) = curve_fixed_max(c) = plus_infinity();
        if (curve_own_values(c)) {
            DisposeHandle(curve_own_values(c));
            curve_own_values(c) = nullptr;
        }
        // A zero count sends replot_curve back to the stored run values.
        curve_own_value_count(c) = 0;
    }
}

void redraw_showing_pad(Handle page, bool now)
{
    if (!pad_showing_page(page))
        return;
    inval_pad(page_owner(page), false);
    if (now)
        update_pad(page_owner(page));
}

} // namespace

void rescale_entity_curves(SInt16 entity)
{
    Handle book = current_parts().book;
    for (Pad_Page_Cursor at = first_pad_page(book, kGraphPad, false); pad_page_cursor_valid(book, at);
         at = next_pad_page(book, at)) {
        Handle page = pad_page_at(book, at);
        if (!page || graph_locked(graph_of(page)) || graph_curve_count(graph_of(page)) == 0)
            continue;
        bool replotted = false;
        for (SInt16 n = 0; n < graph_curve_count(graph_of(page)); ++n) {
            if (curve_variable(graph_curve(graph_of(page), n)).index != entity)
                continue;
            // Must come before replot_curve, which prefers a curve's own values to the run's.
            drop_kept_values(page);
            replot_curve(page, n);
            replotted = true;
            Curve_Type &c = graph_curve(graph_of(page), n);
            entity_struct *x = entity_record(entity);
            if (!x)
                continue;
            // An automatic curve takes over the entity's range_mode, and kScaleAutoOverUser falls
            // back to kScaleAuto once range_mode is 0.
            if (curve_scale_mode(c) == kScaleAuto)
                curve_scale_mode(c) = x->range_mode;
            else if (curve_scale_mode(c) == kScaleAutoOverUser && x->range_mode == 0)
                curve_scale_mode(c) = kScaleAuto;
        }
        if (replotted)
            redraw_showing_pad(page, false);
    }
}

void rescale_graphs_after_run()
{
    Handle book = current_parts().book;
    const bool sensitivity = sensitivity_on(reinterpret_cast<Sense_Setup_Handle>(current_sense_setup()));
    for (Pad_Page_Cursor at = first_pad_page(book, kGraphPad, false); pad_page_cursor_valid(book, at);
         at = next_pad_page(book, at)) {
        Handle page = pad_page_at(book, at);
        if (!page || graph_locked(graph_of(page)) || graph_curve_count(graph_of(page)) == 0)
            continue;
        Graph_Type &g = graph_of(page);
        if (!graph_is_user_curve_page(page)) {
            const SInt16 n = graph_scatter(g) && !graph_multi_run(g) ? std::min<SInt16>(2, graph_curve_count(g))
                                                                     : graph_curve_count(g);
            for (SInt16 j = 0; j < n; ++j) {
                Curve_Type &c = graph_curve(graph_of(page), j);
                const SInt16 e = curve_variable(c).index;
                entity_struct *x = entity_record(e);
                if (!entity_ref_valid(curve_variable(c)) || !x || entity_flag_bit10(e))
                    continue;
                // Curves that fail this test keep their stored positions and are just redrawn.
                if (x->range_mode == 0 || curve_scale_mode(c) == kScaleAutoOverUser)
                    replot_curve(page, j);
            }
        }
        // User-curve pages are redrawn too, though not replotted. With sensitivity on, the pad is
        // updated at once instead of only being marked for redrawing.
        redraw_showing_pad(page, sensitivity);
    }
}
