/*
 * Readies graph pages for a run, and later clears, resets or rebinds them. The run settings give a
 * number of time points; each unlocked page then takes over the run's start and stop, gets one
 * horizontal pixel per point, and has curves renewed with room for that many points. A page's
 * arrays hang on handles in its records, so an old array is disposed before a new one takes its
 * place, and records are fetched again through graph_of after calls that may move memory. The
 * remaining functions walk the same pages when a variable, the pad size or a sensitivity summary
 * page changes.
 */
#include "output/graphs/graph_runs.h"

#include "dialogs/sensitivity/sense_page_window.h"
#include "engine/run/history.h"
#include "diagram/objects/object_links.h"
#include "engine/kernel/step.h"
#include "output/define/graph_define_dialog.h"
#include "output/graphs/curve_scaling.h"
#include "output/graphs/graph_axes.h"
#include "output/graphs/graph_page.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/graph_pages.h"
#include "output/pages/page_blocks.h"
#include "output/pages/page_records.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/sense_setup.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/memory.h"
#include "toolbox/quickdraw/region.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr SInt16 kPadStrings = 1006, kTooManyPoints = 42, kNoRoomForGraphs = 104;
constexpr short kMessageAlert = 741;

// Visits the graph pages of the current document's book, passing over null page handles. The next
// page is looked up only after the visit returns, so a visitor works while the cursor still stands
// on its own page.
template <class Visit> void each_graph_page(Visit visit)
{
    Handle book = current_parts().book;
    for (Pad_Page_Cursor at = first_pad_page(book, kGraphPad, false); pad_page_cursor_valid(book, at);
         at = next_pad_page(book, at))
        if (Handle page = pad_page_at(book, at))
            visit(page);
}

template <class Test> bool any_graph_page_where(Test test)
{
    bool found = false;
    // Once a page has passed, the || keeps the test from being called again, though the walk
    // itself still goes to the end. A test must therefore not rely on seeing each page.
    each_graph_page([&](Handle page) { found = found || test(page); });
    return found;
}

// The result points into the variable's handle block, so it holds only until memory moves; callers
// use it at once and do not store it. Null means that the curve's reference is no longer valid or
// has no record.
entity_struct *live_variable(Curve_Type &c)
{
    // The reference is checked first, because its container and index are used for the lookup just
    // below.
    if (!entity_ref_valid(curve_variable(c)))
        return nullptr;
    Entity_Handle h = entity_handle(static_cast<Simulation_Handle>(curve_variable(c).container), curve_variable(c).index);
    return h ? *h : nullptr;
}

void free_pixels(Curve_Type &c)
{
    if (curve_pixels(c))
        DisposeHandle(curve_pixels(c));
    // The handle and the count are cleared together, so a curve without an array never claims to
    // have points.
    curve_pixels(c) = nullptr;
    curve_point_count(c) = 0;
}

// Curve i starts the run afresh: no points, room for `points`, its scale computed anew. False when
// memory failed (the curve then has no room and gets no points).
bool renew_curve(Handle page, SInt16 i, SInt32 points)
{
    // The old arrays go before the new one is requested, which leaves the most memory for it.
    // free_pixels also sets the count to 0, so the new array is room for points and not points
    // already drawn.
    free_pixels(graph_curve(graph_of(page), i));
    dispose_curve_data(graph_curve(graph_of(page), i));
    // At least one element is requested, so the block is never of zero length.
    Handle pixels = NewHandleClear(Size(std::max<SInt32>(points, 1)) * Size(sizeof(SInt16)));
    curve_pixels(graph_curve(graph_of(page), i)) = pixels;
    // The scale is computed even when the allocation failed; only the return value reports the
    // failure.
    compute_curve_scale(page, i);
    return pixels != nullptr;
}

bool sense_runs_on()
{
    return sensitivity_on(reinterpret_cast<Sense_Setup_Handle>(current_sense_setup()));
}

SInt16 current_sense_page()
{
    return sense_last_page(reinterpret_cast<Sense_Setup_Handle>(current_sense_setup()));
}

// The run's curve-number region and label-slot flags (one per division of the time axis) of a
// time graph that is neither multi-run nor scatter; other pages get none. False when memory failed.
bool make_number_slots(Handle page)
{
    Graph_Type &g = graph_of(page);
    if (graph_multi_run(g) || graph_scatter(g))
        return true;
    // A failure is noted but does not stop the work: the remaining curves still get their flags if
    // memory allows.
    bool ok = true;
    if (!graph_number_free_region(g)) {
        RgnHandle region = NewRgn();
        ok = region != nullptr;
        graph_of(page).number_free_region = reinterpret_cast<Handle>(region);
    }
    // Five flags or four, each an SInt32: 20 or 16 bytes. This size also serves below to recognise
    // flags made for the other number of divisions.
    const Size flags = Size(graph_six_divisions(graph_of(page)) ? 5 : 4) * Size(sizeof(SInt32));
    for (SInt16 k = 0; k < graph_curve_count(graph_of(page)) && graph_curves(graph_of(page)); ++k) {
        Handle &slots = curve_label_slots(graph_curve(graph_of(page), k));
        // A page whose number of divisions changed since the last run has flags of the wrong size,
        // 16 bytes where 20 are needed for example. They are dropped here and made anew below;
        // flags of the right size are kept and set to zero.
        if (slots && GetHandleSize(slots) != flags) {
            DisposeHandle(slots);
            slots = nullptr;
        }
        if (!slots) {
            Handle made = NewHandleClear(flags);
            // The curve is looked up again instead of writing through slots, since the allocation
            // may have moved the record that slots refers to.
            curve_label_slots(graph_curve(graph_of(page), k)) = made;
            ok = ok && made;
        } else {
            std::fill_n(reinterpret_cast<SInt32 *>(*slots), flags / Size(sizeof(SInt32)), 0);
        }
    }
    return ok;
}

// Several pages can run out of memory in one preparation; the flag the caller passes keeps that to
// a single alert.
void tell_no_memory_once(bool *told)
{
    if (*told)
        return;
    *told = true;
    show_message_alert(kMessageAlert, list_text(kPadStrings, kNoRoomForGraphs).c_str());
}

// Set back to false only by prepare_graphs_for_run. A page prepared on its own shares the flag, so
// it stays quiet if the alert has been shown since the last preparation of all pages.
bool g_memory_told = false;

} // namespace

SInt32 points_for_specs(double start, double stop, double dt)
{
    // Written as a negation so that a DT that is not a number gives 0 too.
    if (!(dt > 0))
        return 0;
    // The 1.5 is one point for the start itself plus a half for rounding, so a quotient slightly
    // below a whole number loses no point. From 0 to 12 with DT 0.25 this is 48 + 1.5 = 49.5, cut
    // to 49 points.
    const double n = std::trunc((stop - start) / dt + 1.5);
    // The range is checked while the value is still a double, as converting one that does not fit
    // an SInt32 is undefined. Too large a count is held at 2147483647, which
    // prepare_graphs_for_run then refuses; a negative one or one that is not a number becomes 0.
    if (!(n >= 0) || n > 2147483647.0)
        return n > 0 ? 2147483647 : 0;
    return SInt32(n);
}

SInt32 points_per_run()
{
    const Run_Specs *specs = current_run_specs();
    // The test accepts whatever page it is given, so this only asks whether the document has a
    // graph page.
    if (!specs || !any_graph_page_where([](Handle) { return true; }))
        return 0;
    return points_for_specs(specs->start_time, specs->stop_time, specs->dt);
}

// True means that the pages were walked. Locked pages are passed over inside
// prepare_graph_for_run, and a lack of memory is told by an alert and does not change the result.
bool prepare_graphs_for_run(SInt16 flag)
{
    const SInt32 n = points_per_run();
    if (n <= 0)
        return false;
    if (n > kMaxGraphPoints) {
        show_message_alert(kMessageAlert, list_text(kPadStrings, kTooManyPoints).c_str());
        return false;
    }
    // The current port is kept and set again after the walk, so the caller goes on drawing where
    // it was.
    GrafPtr port = current_port();
    g_memory_told = false;
    each_graph_page([&](Handle page) { prepare_graph_for_run(page, n, flag); });
    SetPort(port);
    return true;
}

void prepare_graph_for_run(Handle page, SInt32 points, SInt16 flag)
{
    // The upper limit matters below, where the number of points is stored in a 16-bit count.
    if (!page || points <= 0 || points > kMaxGraphPoints)
        return;
    const Run_Specs *specs = current_run_specs();
    if (!specs || graph_locked(graph_of(page)))
        return;
    const bool user = graph_user_curve_flags(graph_of(page)) != 0;
    // When a run starts, a user-curve page may be left wholly as it is, with its old stamp and
    // axis. That happens when it does not have two curves, or when its drawn curve already has the
    // run's number of points and the computed one has another. With 49 drawn points, 0 computed
    // ones and a run of 49, the page returns here.
    if (user && graph_has_curves(graph_of(page)) && flag != kPrepareSettings) {
        Graph_Type &g = graph_of(page);
        if (graph_curve_count(g) != 2)
            return;
        const SInt16 drawn = curve_point_count(graph_curve(g, 1));
        if (drawn != curve_point_count(graph_curve(g, 0)) && drawn == points)
            return;
    }
    Graph_Type &g = graph_of(page);
    graph_run_stamp(g) = clock_stamp();
    // The time axis follows the run where it showed the whole of the old one.
    if (graph_axis_from(g) == graph_run_start(g))
        graph_axis_from(g) = specs->start_time;
    if (graph_axis_to(g) == graph_run_stop(g))
        graph_axis_to(g) = specs->stop_time;
    // A partial axis is cut to the new run: one of 3 to 9 becomes 3 to 6 when the run now stops at
    // 6.
    graph_axis_from(g) = std::max(graph_axis_from(g), specs->start_time);
    graph_axis_to(g) = std::min(graph_axis_to(g), specs->stop_time);
    graph_run_start(g) = specs->start_time;
    graph_run_stop(g) = specs->stop_time;
    graph_time_base(g) = specs->time_base;
    // Kept because the binding is replaced next, and the summary page given up can be released
    // only once the page no longer names it.
    const SInt16 old_sense_page = graph_sense_page(g);
    // Only a multi-run page is bound to the current summary page, and only while sensitivity runs
    // are on; otherwise the binding is taken off and the page number set to -1.
    if (graph_multi_run(g) && sense_runs_on()) {
        graph_sense_linked(g) = 1;
        graph_sense_page(g) = current_sense_page();
    } else {
        graph_sense_linked(g) = 0;
        graph_sense_page(g) = -1;
    }
    // A page that gives its summary page up lets it go when nothing else keeps it.
    if (old_sense_page >= 0 && old_sense_page != graph_sense_page(graph_of(page)))
        release_sense_page(old_sense_page, page, nullptr);
    bool ok = true;
    // A scatter page has no time axis and so gets no array of horizontal pixels.
    if (!graph_scatter(g)) {
        clear_graph_points(page);
        Handle xs = NewHandleClear(Size(points) * Size(sizeof(SInt16)));
        graph_x_pixels(graph_of(page)) = xs;
        // The count follows the allocation. With 0 points compute_x_pixels returns at once and
        // touches no array.
        graph_x_count(graph_of(page)) = xs ? SInt16(points) : SInt16(0);
        ok = xs != nullptr;
        compute_x_pixels(page);
    }
    Graph_Type &p = graph_of(page);
    const SInt16 count = graph_curve_count(p);
    bool invalidate = false;
    if (graph_has_curves(p) && graph_multi_run(p)) {
        // On a multi-run page only the last curve, or the last pair on a scatter page, is renewed;
        // the curves of earlier runs keep their points. renew_curve stands before && so that it is
        // called even after an earlier failure.
        ok = renew_curve(page, SInt16(count - 1), points) && ok;
        if (graph_scatter(graph_of(page)) && count > 1)
            ok = renew_curve(page, SInt16(count - 2), points) && ok;
    } else if (graph_has_curves(p) && !user) {
        for (SInt16 i = 0; i < count; ++i)
            ok = renew_curve(page, i, points) && ok;
        invalidate = true;
    } else if (graph_has_curves(p) && count == 2) {
        // On a user-curve page the computed curve always starts afresh, while the drawn one may
        // survive the test below.
        ok = renew_curve(page, 0, points) && ok;
        Graph_Type &u = graph_of(page);
        Curve_Type &drawn = graph_curve(u, 1);
        // The drawn curve is kept only if it has an array, the page's flag asks for it, a run is
        // starting and its count matches the run. After a change of settings, or with 49 points
        // for a run of 97, it is rebuilt empty.
        const bool keep = curve_pixels(drawn) && (graph_user_curve_flags(u) & kKeepUserCurve) && flag == kPrepareRun &&
                          curve_point_count(drawn) == points;
        if (!keep) {
            graph_user_curve_flags(u) = SInt16(graph_user_curve_flags(u) & ~kUserCurveDrawn);
            free_pixels(graph_curve(graph_of(page), 1));
            dispose_curve_data(graph_curve(graph_of(page), 1));
            // The drawn curve gets as many points as there are horizontal pixels, which is 0 if
            // that array could not be made.
            const SInt16 x_count = graph_x_count(graph_of(page));
            Handle pixels = NewHandleClear(Size(std::max<SInt16>(x_count, 1)) * Size(sizeof(SInt16)));
            Handle values = NewHandleClear(Size(std::max<SInt16>(x_count, 1)) * Size(sizeof(double)));
            Curve_Type &c = graph_curve(graph_of(page), 1);
            curve_pixels(c) = pixels;
            curve_own_values(c) = values;
            ok = ok && pixels && values;
            compute_curve_scale(page, 1);
            Curve_Type &d = graph_curve(graph_of(page), 1);
            // Unlike a computed curve, the drawn one has its full count at once, as
            // reset_user_curve gives each point a value. If either array is missing, both counts
            // are 0.
            curve_point_count(d) = pixels && values ? x_count : SInt16(0);
            curve_own_value_count(d) = pixels && values ? x_count : SInt16(0);
            reset_user_curve(page);
        }
        invalidate = true;
    }
    // The user-curve converter's graph follows the drawn curve's points and times.
    if (graph_user_curve_flags(graph_of(page)) && graph_curve_count(graph_of(page)) == 2 &&
        graph_curves(graph_of(page))) {
        // Copied by value, so it remains usable in the calls that follow even if the curve's
        // record moves.
        const Model_Index drawn = curve_variable(graph_curve(graph_of(page), 1));
        if (live_variable(graph_curve(graph_of(page), 1)) && entity_flag_bit10(drawn.index))
            set_user_curve_gf(drawn.index, page);
    }
    // Curve numbers are placed during a run, so a mere change of settings leaves the region and
    // the flags alone.
    if (flag == kPrepareRun)
        ok = make_number_slots(page) && ok;
    if (!ok)
        tell_no_memory_once(&g_memory_told);
    // Pages whose curves were all renewed are drawn again. A multi-run page still shows its
    // earlier runs and is invalidated only when bound to sensitivity runs of setup type 1.
    if (invalidate || (graph_sense_linked(graph_of(page)) && sense_runs_on() &&
                       sense_setup_type(reinterpret_cast<Sense_Setup_Handle>(current_sense_setup())) == 1))
        inval_graph_page(page);
    inval_time_label(page);
}

void compute_x_pixels(Handle page)
{
    if (!page)
        return;
    Graph_Type &g = graph_of(page);
    // Both the array and its count are needed, so this may be called before the array exists; it
    // then does nothing.
    if (!graph_has_curves(g) || graph_scatter(g) || !graph_x_pixels(g) || graph_x_count(g) <= 0)
        return;
    const Run_Specs *specs = current_run_specs();
    // The pixels are computed in the pad's stored rectangle and not in its place in the window, so
    // they do not depend on where an embedded pad is shown.
    const Rect b = pad_bounds(page_owner(page));
    const double width = double(b.right - b.left) - stored_page_h_units(98, page);
    const double left = double(b.left) + stored_page_h_units(87, page);
    const SInt16 n = graph_x_count(g);
    const double run = graph_run_stop(g) - graph_run_start(g);
    const double shown = graph_axis_to(g) - graph_axis_from(g);
    // The width of the whole run in pixels, which exceeds the plot when the axis shows only part
    // of the run. Divided by n - 1 below, it becomes the distance between two points.
    double f = run / shown * width;
    double d = specs ? specs->dt : 0.0;
    if (n >= 2) {
        // The step is taken from the run's span and not from DT, so the last point falls exactly
        // on the stop time.
        d = run / double(n - 1);
        f /= double(n - 1);
    }
    SInt16 *xs = reinterpret_cast<SInt16 *>(*graph_x_pixels(g));
    // Without a span to divide by, every point stands at the plot's left.
    const bool degenerate = shown == 0.0 || d == 0.0 || !std::isfinite(f) || !std::isfinite(d);
    // The number of steps from the run's start to the left end of the axis. For a run of 0 to 10
    // with 11 points, an axis of 5 to 10, a width of 400 and a left of 60, f is 80 and first is 5:
    // point 5 stands at 60, point 10 at 460 and point 0 at -340.
    const double first = degenerate ? 0.0 : (graph_axis_from(g) - graph_run_start(g)) / d;
    for (SInt16 i = 0; i < n; ++i) {
        const double x = degenerate ? std::trunc(left + 0.5) : std::trunc(left + f * (double(i) - first) + 0.5);
        if (!(x > -32766.0))
            xs[i] = -32766; // off the plot to the left (also a result that is not a number)
        else if (x >= 32767.0)
            xs[i] = 32766; // off the plot to the right
        else
            xs[i] = SInt16(x);
    }
}

void reset_user_curve(Handle page)
{
    if (!page || graph_curve_count(graph_of(page)) < 2 || !graph_curves(graph_of(page)))
        return;
    Graph_Type &g = graph_of(page);
    Curve_Type &c = graph_curve(g, 1);
    // An empty drawn curve lies one pixel below the plot area.
    SInt16 bottom = SInt16(plot_rect(page).bottom + 1);
    if (pad_is_embedded(page_owner(page))) {
        // plot_rect is in window coordinates for an embedded pad, but curve pixels are stored in
        // the pad's own rectangle, so the row is scaled over. With a window rectangle of 100 to
        // 200 and a stored one of 0 to 200, row 180 becomes 80 x 200 / 100 = 160.
        const Rect window = pad_window_rect(page_owner(page)), stored = pad_bounds(page_owner(page));
        const double height = double(window.bottom - window.top);
        if (height > 0)
            bottom = SInt16(stored.top + std::trunc((bottom - window.top) * double(stored.bottom - stored.top) / height));
    }
    const SInt16 n = graph_x_count(g);
    if (curve_pixels(c)) {
        // Each fill stops at the real size of its block, so a count larger than the array cannot
        // write past the end.
        const SInt32 room = SInt32(GetHandleSize(curve_pixels(c)) / Size(sizeof(SInt16)));
        std::fill_n(reinterpret_cast<SInt16 *>(*curve_pixels(c)), std::min<SInt32>(n, room), bottom);
    }
    if (curve_own_values(c)) {
        const SInt32 room = SInt32(GetHandleSize(curve_own_values(c)) / Size(sizeof(double)));
        std::fill_n(reinterpret_cast<double *>(*curve_own_values(c)), std::min<SInt32>(n, room), 0.0);
    }
    // The converter holds its own copy of the drawn values, with its own count, and that copy is
    // emptied as well.
    if (entity_struct *x = live_variable(c); x && entity_flag_bit10(curve_variable(c).index) && x->gf_y &&
                                              x->gf_point_count > 0) {
        const SInt32 room = SInt32(GetHandleSize(x->gf_y) / Size(sizeof(double)));
        std::fill_n(reinterpret_cast<double *>(*x->gf_y), std::min<SInt32>(x->gf_point_count, room), 0.0);
    }
}

void set_user_curve_times(Handle page)
{
    if (!page || !graph_user_curve_flags(graph_of(page)) || graph_curve_count(graph_of(page)) != 2 ||
        !graph_curves(graph_of(page)))
        return;
    Curve_Type &c = graph_curve(graph_of(page), 1);
    const Model_Index drawn = curve_variable(c);
    entity_struct *x = live_variable(c);
    if (!x || !entity_flag_bit10(drawn.index) || !x->gf_x || x->gf_point_count <= 0)
        return;
    const Run_Specs *specs = current_run_specs();
    // Without a usable DT the points are one time unit apart. With a start of 2 and DT 0.5 the
    // times are 2, 2.5, 3 and so on.
    const double dt = specs && specs->dt > 0 ? specs->dt : 1.0;
    const SInt32 room = SInt32(GetHandleSize(x->gf_x) / Size(sizeof(double)));
    double *times = reinterpret_cast<double *>(*x->gf_x);
    for (SInt32 i = 0; i < std::min<SInt32>(x->gf_point_count, room); ++i)
        times[i] = graph_run_start(graph_of(page)) + double(i) * dt;
}

void relayout_embedded_graph_page(Handle page)
{
    if (!page)
        return;
    compute_x_pixels(page);
    set_user_curve_times(page);
    for (SInt16 n = 0; n < graph_curve_count(graph_of(page)) && graph_curves(graph_of(page)); ++n)
        replot_curve(page, n);
    Graph_Type &g = graph_of(page);
    // The region is made by make_number_slots for the same kinds of page. Outside a run it is left
    // alone, as the next start of a run deals with the numbers.
    if (run_state().state == kRunRunning && !graph_multi_run(g) && !graph_scatter(g) && !graph_bar_graph(g) &&
        graph_number_free_region(g)) {
        // The whole number area, in pixels from the pad's top-left corner.
        const Rect pad = pad_window_rect(page_owner(page));
        // The fields are top, left, bottom and right. The pad's own corner is subtracted from the
        // far edges, so the area does not depend on where the pad lies in the window.
        const Rect area{page_v_units(25, page), SInt16(graph_axis_pen(page) + page_h_units(85, page)),
                        SInt16(pad.bottom - pad.top - page_v_units(50, page)),
                        SInt16(pad.right - pad.left - page_h_units(11, page))};
        RectRgn(reinterpret_cast<RgnHandle>(graph_number_free_region(g)), &area);
    }
}

void relayout_graph_page(Handle page)
{
    relayout_embedded_graph_page(page);
    inval_graph_page(page);
}

// --- Clearing and resetting ---

void clear_all_graphs(Handle book)
{
    if (!book)
        return;
    // Walks the book it is given, which need not be the current document's, and therefore does not
    // use each_graph_page.
    for (Pad_Page_Cursor at = first_pad_page(book, kGraphPad, false); pad_page_cursor_valid(book, at);
         at = next_pad_page(book, at))
        if (Handle page = pad_page_at(book, at))
            clear_graph(page);
}

void clear_graph(Handle page)
{
    if (!page)
        return;
    Graph_Type &g = graph_of(page);
    // Without time points there is nothing to clear, except on a scatter page: that never has
    // horizontal pixels, so its count of 0 says nothing about its curves.
    if (graph_locked(g) || (graph_x_count(g) <= 0 && !graph_scatter(g)))
        return;
    if (graph_multi_run(g) && graph_has_curves(g)) {
        reset_multi_run_graph(page);
    } else {
        // The curves stay on the page with their variables; only their points, data and run
        // numbers go.
        for (SInt16 i = SInt16(graph_curve_count(g) - 1); i >= 0 && graph_curves(graph_of(page)); --i) {
            Curve_Type &c = graph_curve(graph_of(page), i);
            free_pixels(c);
            dispose_curve_data(c);
            curve_run(graph_curve(graph_of(page), i)) = -1;
        }
        clear_graph_points(page);
    }
    // Comes after the curves have given up their run numbers, so that the page no longer refers to
    // the runs it showed.
    prune_run_histories();
    inval_graph_page(page);
    svc_mark_changed();
}

void reset_multi_run_graphs()
{
    each_graph_page([](Handle page) {
        // The lock is tested here because reset_multi_run_graph does not look at it.
        if (!graph_locked(graph_of(page)))
            reset_multi_run_graph(page);
    });
}

void reset_multi_run_graph(Handle page)
{
    if (!page || !graph_multi_run(graph_of(page)) || !graph_has_curves(graph_of(page)))
        return;
    // A scatter page holds its curves in pairs, so its first run is two curves. The later ones are
    // removed from the end, which leaves the indexes still to be visited unchanged.
    const SInt16 kept = graph_scatter(graph_of(page)) ? 2 : 1;
    // Every later run goes, the entry added for a run that has no points yet too.
    for (SInt16 i = SInt16(graph_curve_count(graph_of(page)) - 1); i >= kept; --i)
        remove_curve(page, i);
    for (SInt16 i = 0; i < std::min<SInt16>(kept, graph_curve_count(graph_of(page))); ++i) {
        Curve_Type &c = graph_curve(graph_of(page), i);
        free_pixels(c);
        dispose_curve_data(c);
        curve_run(graph_curve(graph_of(page), i)) = -1;
    }
    clear_graph_points(page);
    Graph_Type &g = graph_of(page);
    graph_sense_linked(g) = 0;
    if (!graph_bar_graph(g))
        graph_curve_numbers(g) = 1;
    // The page gives its summary page up.
    const SInt16 sense_page = graph_sense_page(g);
    // The binding is taken off before the release, so the page no longer counts as a user of that
    // summary page.
    graph_sense_page(g) = -1;
    release_sense_page(sense_page, page, nullptr);
    inval_graph_page(page);
}

// --- Questions ---

bool any_user_curve_page()
{
    return any_graph_page_where([](Handle page) { return graph_user_curve_flags(graph_of(page)) != 0; });
}

bool any_multi_run_graph_in_use()
{
    return any_graph_page_where([](Handle page) {
        Graph_Type &g = graph_of(page);
        // Locked pages do not count, since reset_multi_run_graphs leaves them as they are.
        return !graph_locked(g) && graph_multi_run(g) && graph_has_curves(g);
    });
}

void freeze_curve_ranges(Handle page)
{
    if (!page || !graph_has_curves(graph_of(page)))
        return;
    // The second curve of such a pair is drawn by the user and has no automatic range to freeze.
    const bool user_pair = graph_user_curve_flags(graph_of(page)) != 0 && graph_curve_count(graph_of(page)) == 2;
    const bool multi = graph_multi_run(graph_of(page)) != 0;
    for (SInt16 i = 0; i < graph_curve_count(graph_of(page)); ++i) {
        if (user_pair && i == 1)
            continue;
        Curve_Type &c = graph_curve(graph_of(page), i);
        entity_struct *x = live_variable(c);
        // A curve with a fixed scale already has its range. For the others only the two limits are
        // written; the scale mode is not changed here.
        if (!x || curve_scale_mode(c) == kScaleFixed)
            continue;
        // The variable's own range comes first, unless the curve's mode overrides it. Otherwise a
        // multi-run page takes the variable's graph range and a single-run page that of the last
        // run.
        if (x->range_mode == 1 && curve_scale_mode(c) != kScaleAutoOverUser) {
            curve_fixed_min(c) = x->stat_values[kStatUserLow];
            curve_fixed_max(c) = x->stat_values[kStatUserHigh];
        } else if (multi) {
            curve_fixed_min(c) = x->stat_values[kStatGraphLow];
            curve_fixed_max(c) = x->stat_values[kStatGraphHigh];
        } else {
            curve_fixed_min(c) = x->stat_values[kStatLastRunLow];
            curve_fixed_max(c) = x->stat_values[kStatLastRunHigh];
        }
    }
}

// --- Variables ---

void remove_entity_from_graphs(SInt16 entity)
{
    if (entity < 0)
        return;
    // The converters of the drawn curves that go with their pages' curves; deleted once the
    // pages are walked, as each of them comes back here for its own curves.
    std::vector<Model_Index> converters;
    each_graph_page([entity, &converters](Handle page) {
        if (!graph_has_curves(graph_of(page)))
            return;
        auto shows = [&](SInt16 i) { return curve_variable(graph_curve(graph_of(page), i)).index == entity; };
        bool removed = false;
        if (graph_scatter(graph_of(page))) {
            bool any = false;
            for (SInt16 i = 0; i < graph_curve_count(graph_of(page)); ++i)
                any = any || shows(i);
            // One match is enough to empty a scatter page, as a curve there means nothing without
            // its partner.
            if (any) {
                while (graph_curve_count(graph_of(page)) > 0 && graph_curves(graph_of(page)))
                    remove_curve(page, SInt16(graph_curve_count(graph_of(page)) - 1));
                removed = true;
            }
        } else {
            // On a user-curve page the drawn curve goes with the curve it continues.
            const bool user_pair =
                graph_user_curve_flags(graph_of(page)) != 0 && graph_curve_count(graph_of(page)) == 2 && shows(0);
            if (user_pair) {
                // Read before the curve is removed, since the curve holds the only reference used
                // here to find the converter. The variable being deleted is not queued, or it
                // would be deleted a second time.
                const Model_Index converter = curve_variable(graph_curve(graph_of(page), 1));
                if (converter.index >= 0 && converter.index != entity)
                    converters.push_back(converter);
                remove_curve(page, 1);
                removed = true;
            } else if (graph_user_curve_flags(graph_of(page)) != 0 && graph_curve_count(graph_of(page)) == 2 &&
                       shows(1)) {
                // The converter itself goes: its variable no longer names it.
                if (entity_struct *x = live_variable(graph_curve(graph_of(page), 0)))
                    x->flags = SInt16(x->flags & ~kFlagGraphMark15);
            }
            // One page can show the variable in several curves, on a multi-run page for instance,
            // so all are checked. Going downwards, a removal does not shift the curves still to be
            // checked.
            for (SInt16 i = SInt16(graph_curve_count(graph_of(page)) - 1); i >= 0 && graph_curves(graph_of(page)); --i)
                if (shows(i)) {
                    remove_curve(page, i);
                    removed = true;
                }
        }
        if (!removed)
            return;
        // The time points serve the curves, so they go with the last one.
        if (graph_curve_count(graph_of(page)) == 0)
            clear_graph_points(page);
        inval_graph_page(page);
    });
    for (const Model_Index converter : converters)
        delete_user_curve_converter(converter);
}

void refresh_graphs_of_entity(SInt16 entity)
{
    each_graph_page([entity](Handle page) {
        Graph_Type &g = graph_of(page);
        for (SInt16 i = 0; i < graph_curve_count(g) && graph_curves(g); ++i)
            if (curve_variable(graph_curve(g, i)).index == entity) {
                // One match settles the page, since all its labels are invalidated together.
                inval_graph_labels(page);
                return;
            }
    });
}

// --- Sensitivity summary pages ---

bool graph_keeps_sense_page(SInt16 page)
{
    return any_graph_page_where([page](Handle p) {
        Graph_Type &g = graph_of(p);
        // Only a locked page holds on to its summary page: the next run does not bind it anew, so
        // its curves go on needing that record. graph_refers_to_sense_page counts unlocked pages
        // too.
        return graph_sense_linked(g) && graph_locked(g) && graph_sense_page(g) == page;
    });
}

bool graph_refers_to_sense_page(SInt16 page, Handle except)
{
    return any_graph_page_where([page, except](Handle p) { return p != except && graph_sense_page(graph_of(p)) == page; });
}

void clamp_graph_sense_pages(SInt16 last)
{
    each_graph_page([last](Handle p) {
        // With a last page of 3, a binding to 5 becomes 3, while an unbound page keeps its -1.
        if (graph_sense_page(graph_of(p)) > last)
            graph_sense_page(graph_of(p)) = last;
    });
}

void unbind_graph_sense_page(SInt16 page)
{
    each_graph_page([page](Handle p) {
        Graph_Type &g = graph_of(p);
        if (graph_sense_page(g) != page)
            return;
        graph_sense_page(g) = -1;
        graph_sense_linked(g) = 0;
        inval_graph_page(p);
    });
}

void clear_graph_sensitivity_runs(SInt16 page)
{
    each_graph_page([page](Handle p) {
        Graph_Type &g = graph_of(p);
        if (!graph_sense_linked(g) || graph_sense_page(g) != page || !graph_multi_run(g) || !graph_has_curves(g))
            return;
        // Unlike reset_multi_run_graph, this leaves the first run, or the first pair, with its
        // points.
        const SInt16 kept = graph_scatter(g) ? 2 : 1;
        for (SInt16 i = SInt16(graph_curve_count(g) - 1); i >= kept; --i)
            remove_curve(p, i);
        // Fetched again because removing curves may have moved the page's record.
        Graph_Type &h = graph_of(p);
        graph_sense_linked(h) = 0;
        graph_sense_page(h) = -1;
        inval_graph_page(p);
    });
}
