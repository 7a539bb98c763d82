// Sections: helpers; the pointer; the delete tool; the colour tool; Edit commands; growing.
#include "output/graphs/graph_clicks.h"
#include "output/pages/page_doc_dialog.h"

#include "diagram/tools/tool_tips.h"
#include "diagram/tools/tools.h"
#include "dialogs/sensitivity/sense_page_window.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "output/define/curve_scales.h"
#include "output/define/graph_define_dialog.h"
#include "output/graphs/curve_annotations.h"
#include "output/graphs/graph_axes.h"
#include "output/graphs/graph_page.h"
#include "output/graphs/graph_runs.h"
#include "output/graphs/curve_scaling.h"
#include "output/graphs/time_cursor.h"
#include "diagram/editing/diagram_clicks.h"
#include "diagram/geometry/coordinates.h"
#include "shell/menus/menu_states.h"
#include "store/model/entity.h"
#include "toolbox/menus/menus.h"
#include "output/pads/pad_print.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/graph_pages.h"
#include "output/pages/page_records.h"
#include "shell/printing/print_jobs.h"
#include "store/document/document_tree.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/services/shell_services.h"
#include "output/pages/page_blocks.h"
#include "shell/palettes/colour.h"
#include "toolbox/memory.h"
#include "toolbox/time.h"
#include "toolbox/pictures/pict.h"
#include "toolbox/quickdraw/color.h"
#include "toolbox/quickdraw/pen.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/rect_utils.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/scrap/scrap_formats.h"
#include "toolbox/quickdraw/shapes.h"

namespace {

constexpr SInt16 kPointer = 9, kDelete = 17, kPaint = 19;
constexpr SInt16 kFileMenuId = 402, kEditMenuId = 403, kDiagramMenuId = 404;
// Title lists of the menu items a graph page sets, and its titles in them.
constexpr SInt16 kPictureTitles = 500, kPrintTitles = 600, kDiagramItem5Titles = 800, kDiagramMenuItems = 1500;
constexpr SInt16 kGraphPictureTitle = 7, kPrintGraphTitle = 13;
enum : SInt16 { kSenseIconSlot = 2, kPrintIconSlot = 6, kClearIconSlot = 7, kCurveIconSlot = 9 };

// The page and time of the last click, from which click_graph_page tells a double click.
// Activation sets the page as well, but leaves the time alone.
Handle g_last_page = nullptr;
UInt32 g_last_click = 0;

// Such pages show a single legend item that stands for all their curves, so legend item numbers
// are not curve numbers there.
bool multi_or_scatter(Graph_Type &g) { return graph_multi_run(g) || graph_scatter(g); }

bool document_locked() { return document_lock_forbids(current_parts().book, kAllLockBits); }

// A page that its pad is not showing has nothing on screen to redraw and is left alone.
void refresh(Handle page)
{
    if (pad_showing_page(page))
        inval_pad(page_owner(page), false);
}

// The legend item under a local point; -1 none (or when the labels do not fit).
SInt16 legend_item_at(Handle page, Point local)
{
    if (!graph_labels_fit(page))
        return -1;
    for (SInt16 i = 0; i < legend_count(page); ++i) {
        const Rect r = legend_item_rect(page, i);
        if (PtInRect(local, &r))
            return i;
    }
    return -1;
}

void invert(WindowPtr, const Rect *r, bool) { InvertRect(r); }

// True when the press began inside the rectangle and the button tracking accepts it. A press
// elsewhere returns at once, so callers can try one rectangle after another.
bool track(Handle page, const Rect &r, Point local)
{
    return PtInRect(local, &r) && track_rect_button(pad_window(page_owner(page)), &r, local, invert);
}

// Selects one curve and deselects the others; -1 matches no curve and so clears the selection. The
// result tells whether any curve changed, so that callers can spare a redraw.
bool set_selection(Handle page, SInt16 only)
{
    Graph_Type &g = graph_of(page);
    bool changed = false;
    for (SInt16 i = 0; i < g.curve_count && g.curves; ++i) {
        const SInt16 want = i == only ? 1 : 0;
        changed = changed || curve_selected(graph_curve(g, i)) != want;
        curve_selected(graph_curve(g, i)) = want;
    }
    return changed;
}

// The selected curves' legend items are drawn back without their highlight; the curves stay
// selected (the next drawing of the page highlights them again).
void unhighlight_selected_curves(Handle page)
{
    Handle pad = page_owner(page);
    WindowPtr w = pad ? pad_window(pad) : nullptr;
    if (!w || !pad_showing_page(page) || !graph_labels_fit(page))
        return;
    Port_Keeper keep(w);
    Graph_Type &g = graph_of(page);
    for (SInt16 i = 0; i < legend_count(page) && g.curves; ++i)
        if (curve_selected(graph_curve(g, i))) {
            highlight_graph_rect(page, legend_item_rect(page, i));
        }
}

// Called after a selection changes, so that the Edit menu can follow it; without the hook nothing
// happens.
void menus_follow()
{
    if (shell_services().adjust_edit_menus)
        shell_services().adjust_edit_menus(true);
}

// --- The pointer ---

SInt16 first_selected_curve(Graph_Type &g)
{
    for (SInt16 i = 0; i < g.curve_count && g.curves; ++i)
        if (curve_selected(graph_curve(g, i)))
            return i;
    return -1;
}

// A double click with the pointer: the precision of the time labels or of the selected curve's
// labels, an annotation's dialog, or the define dialog.
void pointer_double_click(Handle page, Point local)
{
    // The first click of the pair has already gone through click_graph_content: on a legend item
    // it left that curve selected, elsewhere it cleared the selection. So a selected curve here
    // points to its label, and no selection leads to the annotation or define dialog.
    Handle pad = page_owner(page);
    const Rect label = time_label_rect(page);
    const SInt16 selected = first_selected_curve(graph_of(page));
    if (!graph_scatter(graph_of(page)) && PtInRect(local, &label)) {
        scale_precision_dialog(-1, page);
    } else if (selected < 0) {
        SInt16 curve = -1, point = -1;
        if (annotation_at_point(page, local, &curve, &point))
            edit_annotation(page, curve, point);
        else if (page_seams().edit_graph_page)
            page_seams().edit_graph_page(pad);
    } else if (graph_labels_fit(page)) {
        const SInt16 item = graph_multi_run(graph_of(page)) || graph_scatter(graph_of(page)) ? SInt16(0) : selected;
        const Rect r = legend_item_rect(page, item);
        // The curves of a multi-run page share one set of labels, so an accepted precision is
        // copied from the selected curve to all of them.
        if (PtInRect(local, &r) && scale_precision_dialog(selected, page) && graph_multi_run(graph_of(page))) {
            Graph_Type &g = graph_of(page);
            const SInt16 precision = curve_precision(graph_curve(g, selected));
            for (SInt16 i = 0; i < g.curve_count; ++i)
                curve_precision(graph_curve(g, i)) = precision;
        }
    }
    refresh(page);
}

// Waits while the button is held, at most `ticks` from the click; true when it is still down.
bool held(UInt32 click_time, UInt32 ticks)
{
    // The unsigned difference stays right when the tick count wraps around to 0.
    while (StillDown() && TickCount() - click_time < ticks)
        wait_next_tick();
    return StillDown();
}

// The curve icon can drop an annotation: a plain time graph whose selected curve's variable lives.
bool curve_icon_active(Handle page)
{
    Graph_Type &g = graph_of(page);
    if (!g.curves || g.curve_count <= 0 || !graph_x_pixels(g) || !graph_labels_fit(page) || graph_bar_graph(g) ||
        graph_scatter(g) || graph_multi_run(g) || (graph_page_flags(g) & kGraphHideControls))
        return false;
    const SInt16 selected = first_selected_curve(g);
    return selected >= 0 && entity_ref_valid(curve_variable(graph_curve(g, selected)));
}

// Curve 2 of a user-curve page may be drawn: it is kept, or curve 1 is not complete, and not frozen.
bool user_curve_drawable(Handle page)
{
    Graph_Type &g = graph_of(page);
    const SInt16 flags = graph_user_curve_flags(g);
    if (!flags || g.curve_count != 2 || (flags & kUserCurveFrozen))
        return false;
    return (flags & kKeepUserCurve) || curve_point_count(graph_curve(g, 0)) < graph_x_count(g);
}

// The pointer's single click: the curve icon, annotations, selection, the user curve, the time
// cursor and the footer icons, in that order.
void click_graph_content(Handle page, Point local, bool shift, bool double_click, UInt32 click_time)
{
    Handle pad = page_owner(page);
    // Read once for the whole click. Selection, drawing, the time cursor and the sense icon work
    // during a run too; printing and clearing below do not.
    const bool going = run_state().state != kRunStopped;
    const Rect icon = footer_icon_rect(page, kCurveIconSlot);
    if (PtInRect(local, &icon) && curve_icon_active(page) && !double_click && StillDown()) {
        track_time_cursor(page, local, true, true);
        return;
    }
    if (drag_annotation(page, local, click_time))
        return;
    // On a page without room for labels, or with the no-clear-icon bit, this whole block is passed
    // over and the selection stays as it is.
    if (graph_labels_fit(page) && !graph_no_clear_icon(graph_of(page))) {
        Graph_Type &g = graph_of(page);
        // The old state is noted before the time label is deselected, so that the test below can
        // tell whether anything changed and a redraw is due.
        const bool had = graph_time_selected(g) != 0;
        const bool had_curve = first_selected_curve(g) >= 0;
        graph_time_selected(g) = 0;
        const SInt16 item = legend_item_at(page, local);
        if (item >= 0) {
            // The item's curve alone; without Shift a click on a selected curve keeps the selection.
            if (shift || !curve_selected(graph_curve(g, item)))
                set_selection(page, item);
            refresh(page);
            menus_follow();
            return;
        }
        // No legend item was hit, so the curve selection is dropped. The click is not used up: it
        // goes on to the plot and the footer icons.
        const bool changed = set_selection(page, -1);
        const Rect label = time_label_rect(page);
        if (PtInRect(local, &label))
            graph_time_selected(graph_of(page)) = 1;
        if (changed || had != (graph_time_selected(graph_of(page)) != 0) || had_curve)
            refresh(page);
        menus_follow();
    }
    Graph_Type &k = graph_of(page);
    const bool plain_time = !graph_bar_graph(k) && !graph_scatter(k);
    const bool drawable = user_curve_drawable(page);
    const Rect plot = plot_rect(page);
    const bool may_track = !double_click && (drawable || plain_time);
    // Only a press held for a quarter of the double-click time starts a drag: with 32 ticks that
    // is 8. A shorter click passes on, so it can still be the first half of a double click.
    if (may_track && held(click_time, GetDblTime() / 4)) {
        Rect wide = plot;
        // The user curve may be started slightly outside the plot, 30 pixels to the left and 9 to
        // the right. On an embedded pad these margins are scaled like the rest of the diagram.
        const SInt16 left = pad_is_embedded(pad) ? SInt16(scale_length(30)) : SInt16(30);
        const SInt16 right = pad_is_embedded(pad) ? SInt16(scale_length(9)) : SInt16(9);
        wide.left = SInt16(wide.left - left);
        wide.right = SInt16(wide.right + right);
        if (drawable && PtInRect(local, &wide)) {
            // Only a drawing that reports success is passed on to the curve's variable, and only
            // while that variable still exists.
            if (draw_user_curve(page, local)) {
                const Model_Index drawn = curve_variable(graph_curve(graph_of(page), 1));
                if (entity_ref_valid(drawn))
                    set_user_curve_gf(drawn.index, page);
            }
            return;
        }
        if (plain_time && !drawable && PtInRect(local, &plot)) {
            track_time_cursor(page, local, false, false);
            return;
        }
    }
    // Tested before the check for a running simulation, so this icon answers during a run. It
    // opens the linked sense page, or the page's documentation dialog when there is none.
    if (sense_icon_fits(page) && track(page, footer_icon_rect(page, kSenseIconSlot), local)) {
        if (graph_sense_linked(graph_of(page)))
            show_sense_page(graph_sense_page(graph_of(page)));
        else {
            update_annotation_legend(page);
            page_doc_dialog(pad);
        }
        return;
    }
    if (going)
        return;
    Graph_Type &h = graph_of(page);
    if (graph_page_flags(h) & kGraphHideControls)
        return;
    // A press on the print icon ends the click even when the print setup is not valid; then
    // nothing is printed.
    if (track(page, footer_icon_rect(page, kPrintIconSlot), local)) {
        if (print_record_valid(current_print_setup())) {
            begin_modal();
            print_pad(pad);
            end_modal();
        }
        return;
    }
    // The clear icon is withheld under a lock whose mask grants exactly every bit.
    if (!graph_locked(graph_of(page)) && !pref_flag_11(current_parts().play) &&
        !document_lock_mask_equals(current_parts().book, kAllLockBits) &&
        track(page, footer_icon_rect(page, kClearIconSlot), local)) {
        clear_graph(page);
        refresh(page);
    }
}

void pointer_click(Handle page, Point local, const EventRecord *event, bool double_click)
{
    Graph_Type &g = graph_of(page);
    const bool going = run_state().state != kRunStopped;
    const bool shift = (event->modifiers & shiftKey) != 0;
    // A double click is handled as a single one during a run, with Shift held, or in a locked
    // document. The lock gives way only when preference flag 13 is set and the page has no user
    // curve.
    const bool single = going || !double_click || shift ||
                        (document_locked() && (!pref_flag_13(current_parts().play) || graph_user_curve_flags(g)));
    if (single)
        click_graph_content(page, local, shift, double_click, event->when);
    else
        pointer_double_click(page, local);
}

// --- The delete tool ---

void delete_click(Handle page, Point local)
{
    // The cases go from narrow to wide: a locked document allows nothing, a locked graph only the
    // deletion of annotations. Otherwise a legend item, then a scale label, then the plot area is
    // tried.
    if (document_locked())
        return;
    if (graph_locked(graph_of(page))) {
        delete_annotation(page, local);
        return;
    }
    if (set_selection(page, -1))
        refresh(page);
    const SInt16 item = legend_item_at(page, local);
    if (item >= 0 && !graph_multi_run(graph_of(page))) {
        if (!track(page, legend_item_rect(page, item), local))
            return;
        // Both curves of a user-curve page go together. The converter is released while they are
        // still on the page, and the higher index is removed first, because removing curve 0 first
        // would move the other down to 0.
        if (graph_user_curve_flags(graph_of(page)) && graph_curve_count(graph_of(page)) == 2) {
            release_user_curve_converter(page);
            remove_curve(page, 1);
            remove_curve(page, 0);
        } else if (graph_scatter(graph_of(page))) {
            // The single legend item stands for both axes of the plot, so the pair is removed,
            // again from the higher index down.
            remove_curve(page, SInt16(item + 1));
            remove_curve(page, item);
        } else {
            remove_curve(page, item);
        }
        prune_run_histories();
        svc_mark_changed();
        refresh(page);
        return;
    }
    // The search itself tracks the mouse, so a result of 0 or more means a completed press on that
    // label. A user-curve page takes the click without resetting its scale.
    const SInt16 scale = scale_label_at_point(page, local);
    if (scale >= 0) {
        if (!graph_user_curve_flags(graph_of(page)))
            reset_curve_scale(page, scale);
        return;
    }
    if (track(page, plot_rect(page), local)) {
        clear_graph(page);
        refresh(page);
    }
}

// --- The colour tool ---

void colour_click(Handle page, Point local)
{
    if (graph_locked(graph_of(page)))
        return;
    set_selection(page, -1);
    const SInt16 colour = tool_color_index(current_parts().play, kPaint);
    const SInt16 item = legend_item_at(page, local);
    bool changed = false;
    if (item >= 0) {
        // The selection serves as the argument of colour_selected_curves: everything is
        // deselected, the target alone selected, and deselected again afterwards. A click outside
        // the legend colours the background instead.
        const SInt16 curve = multi_or_scatter(graph_of(page)) ? SInt16(0) : item;
        curve_selected(graph_curve(graph_of(page), curve)) = 1;
        changed = colour_selected_curves(page, colour);
        curve_selected(graph_curve(graph_of(page), curve)) = 0;
    } else if (graph_background_colour(graph_of(page)) != colour) {
        graph_background_colour(graph_of(page)) = colour;
        changed = true;
    }
    set_working_tool(kPaint);
    // Choosing the colour already in use neither redraws the page nor marks the document as
    // changed.
    if (changed) {
        refresh(page);
        svc_mark_changed();
    }
}

} // namespace

void click_graph_page(Handle page, const EventRecord *event)
{
    if (!page || !event)
        return;
    // Both conditions count: two quick clicks on different graph pages stay two single clicks,
    // unless the second page was activated in between.
    const bool double_click = page == g_last_page && event->when - g_last_click <= GetDblTime();
    g_last_page = page;
    g_last_click = event->when;
    Point local = event->where;
    // Converts by the current port, so the window of the pad must be the current port when this is
    // called.
    GlobalToLocal(&local);
    switch (svc_current_tool()) {
    case kPointer: pointer_click(page, local, event, double_click); break;
    case kDelete: delete_click(page, local); break;
    case kPaint: colour_click(page, local); break;
    default: break;
    }
}

SInt16 legend_count(Handle page)
{
    Graph_Type &g = graph_of(page);
    return multi_or_scatter(g) && g.curve_count > 0 ? SInt16(1) : g.curve_count;
}

// --- Scales ---

SInt16 scale_label_at_point(Handle page, Point local)
{
    if (!page || !graph_labels_fit(page))
        return -1;
    Graph_Type &g = graph_of(page);
    const Rect pad = graph_pad_rect(page);
    const Rect plot = plot_rect(page);
    const bool scatter = graph_scatter(g) != 0, multi = graph_multi_run(g) != 0;
    // Labels stand in two stacks, one at the top and one at the bottom, with rows 9 pixels high.
    // With three curves the bottom stack starts 21 pixels above the plot's lower edge and ends 6
    // below it.
    const SInt16 n = multi || scatter ? (g.curve_count > 0 ? SInt16(2) : SInt16(0)) : g.curve_count;
    const SInt16 starts[2] = {SInt16(pad.top + page_v_units(25, page) - 4),
                              SInt16(pad.bottom - 9 * n - page_v_units(50, page) + 6)};
    const SInt16 left = scatter ? SInt16(plot.left - 60) : SInt16(pad.left + 3);
    const SInt16 right = scatter ? plot.left : SInt16(pad.left + page_h_units(85, page) - 3);
    // Only a user or fixed scale can be reset. A multi-run page is accepted in any mode, because
    // resetting also restores the range stored with its variable.
    auto testable = [&](SInt16 i) {
        const SInt16 mode = curve_scale_mode(graph_curve(graph_of(page), i));
        return mode == kScaleUser || mode == kScaleFixed || multi;
    };
    const SInt16 first = scatter ? SInt16(1) : SInt16(0);
    for (const SInt16 start : starts)
        for (SInt16 i = first; i < n && i < graph_curve_count(graph_of(page)); ++i) {
            const SInt16 top = SInt16(start + 9 * (i - first));
            const Rect box{top, left, SInt16(top + 9), right};
            if (testable(i) && track(page, box, local))
                return scatter ? SInt16(1) : i;
        }
    // Curve 0 of a scatter page has the horizontal scale, so its labels are sought under the plot,
    // in a box 40 pixels wide at each end.
    if (scatter && graph_curve_count(graph_of(page)) > 0 && testable(0)) {
        const SInt16 top = SInt16(pad.bottom - page_v_units(50, page) + page_h_units(4, page) + 3);
        const Rect boxes[2] = {Rect{top, SInt16(plot.left - 3), SInt16(top + 9), SInt16(plot.left + 37)},
                               Rect{top, SInt16(plot.right - 34), SInt16(top + 9), SInt16(plot.right + 6)}};
        for (const Rect &box : boxes)
            if (track(page, box, local))
                return 0;
    }
    return -1;
}

bool reset_curve_scale(Handle page, SInt16 i)
{
    if (!page || i < 0 || i >= graph_curve_count(graph_of(page)))
        return false;
    Graph_Type &g = graph_of(page);
    Curve_Type &c = graph_curve(g, i);
    // A gone variable leaves e null and counts as kind 0, so a fixed scale then becomes plain
    // automatic.
    Entity_Handle e = entity_ref_valid(curve_variable(c)) ? entity_at(curve_variable(c).index) : nullptr;
    const SInt16 kind = e ? SInt16((**e).range_mode & 1) : SInt16(0);
    const SInt16 mode = curve_scale_mode(c);
    SInt16 next = mode;
    // A user scale, or a fixed one over a variable whose range bit is set, becomes automatic over
    // the user range. A fixed scale without that bit becomes automatic; other modes stay as they
    // are.
    if (mode == kScaleUser || (mode == kScaleFixed && kind == 1))
        next = kScaleAutoOverUser;
    else if (mode == kScaleFixed && kind == 0)
        next = kScaleAuto;
    bool changed = next != mode;
    const bool multi = graph_multi_run(g) != 0;
    const Model_Index variable = curve_variable(c);
    if (multi) {
        // All curves of the same variable on a multi-run page take the new mode together, as they
        // are labelled with one scale.
        for (SInt16 k = 0; k < g.curve_count; ++k) {
            Curve_Type &o = graph_curve(g, k);
            if (curve_variable(o).index == variable.index && curve_scale_mode(o) != next) {
                curve_scale_mode(o) = next;
                changed = true;
            }
        }
        // The graph range kept with the variable goes back to 0 .. 1. This counts as a change even
        // when no mode differed, so the curves are replotted in any case.
        if (e) {
            (**e).stat_values[kStatGraphLow] = 0;
            (**e).stat_values[kStatGraphHigh] = 1;
            changed = true;
        }
    } else {
        curve_scale_mode(c) = next;
    }
    if (!changed)
        return false;
    // Replotting waits until the modes and the stored range are all set, since each curve's
    // positions are computed from them.
    for (SInt16 k = 0; k < graph_curve_count(graph_of(page)); ++k)
        if (k == i || (multi && curve_variable(graph_curve(graph_of(page), k)).index == variable.index))
            replot_curve(page, k);
    svc_mark_changed(); // the scale modes and the range are saved with the document
    refresh(page);
    return true;
}

// --- Activation ---

void activate_graph_page(Handle page, bool active)
{
    if (!page)
        return;
    MenuHandle file = GetMenuHandle(kFileMenuId), edit = GetMenuHandle(kEditMenuId), diagram = GetMenuHandle(kDiagramMenuId);
    // Leaving the page undoes its menu settings and the highlight on screen, but not the selection
    // itself.
    if (!active) {
        set_menu_item_title(kDiagramMenuId, 5, kDiagramItem5Titles, 1);
        if (edit)
            DisableItem(edit, 7);
        unhighlight_selected_curves(page);
        return;
    }
    g_last_page = page;
    if (shell_services().adjust_edit_menus)
        shell_services().adjust_edit_menus(false);
    if (diagram) {
        DisableItem(diagram, 8);
        DisableItem(diagram, 9);
    }
    set_menu_item_title(kFileMenuId, 13, kPrintTitles, kPrintGraphTitle);
    set_menu_item_title(kFileMenuId, 9, kPictureTitles, kGraphPictureTitle);
    if (file)
        EnableItem(file, 9);
    // These items are set only while no run is going. Edit item 7 needs at least one curve on an
    // unlocked page that is not multi-run, and is switched off explicitly otherwise, as another
    // page may have left it enabled.
    if (run_state().state == kRunStopped && edit) {
        Graph_Type &g = graph_of(page);
        EnableItem(edit, 4);
        if (!graph_locked(g) && !graph_multi_run(g) && g.curve_count > 0)
            EnableItem(edit, 7);
        else
            DisableItem(edit, 7);
        DisableItem(edit, 5);
        set_menu_item_title(kDiagramMenuId, 7, kDiagramMenuItems, 2);
        set_menu_item_title(kDiagramMenuId, 5, kDiagramItem5Titles, 4);
    }
    if (shell_services().adjust_edit_menus)
        shell_services().adjust_edit_menus(true);
}

// --- Edit commands ---

void select_all_curves(Handle page)
{
    if (!page)
        return;
    Graph_Type &g = graph_of(page);
    // On a multi-run or scatter page, selecting curve 0 is enough, since its legend item stands
    // for all.
    const SInt16 n = multi_or_scatter(g) ? std::min<SInt16>(g.curve_count, 1) : g.curve_count;
    for (SInt16 i = 0; i < n && g.curves; ++i)
        curve_selected(graph_curve(g, i)) = 1;
    inval_graph_labels(page);
}

void delete_selected_curves(Handle page)
{
    if (!page || graph_multi_run(graph_of(page)))
        return;
    if (graph_user_curve_flags(graph_of(page)) && graph_curve_count(graph_of(page)) == 2 &&
        curve_variable(graph_curve(graph_of(page), 1)).container)
        release_user_curve_converter(page);
    bool removed = false;
    // Goes from the last curve down, because a removal moves the later ones forward. The count is
    // asked again at each step, as a scatter page loses two curves at once.
    for (SInt16 i = SInt16(graph_curve_count(graph_of(page)) - 1); i >= 0; --i) {
        if (i >= graph_curve_count(graph_of(page)) || !curve_selected(graph_curve(graph_of(page), i)))
            continue;
        remove_curve(page, i);
        // The partner of the removed curve is now the only one left, at index 0, and goes with it.
        if (graph_scatter(graph_of(page)) && graph_curve_count(graph_of(page)) > 0)
            remove_curve(page, 0);
        removed = true;
    }
    // Histories are pruned once, after all removals, so that the pruning sees the page without
    // these curves.
    if (removed) {
        prune_run_histories();
        svc_mark_changed();
        refresh(page);
    }
}

void copy_graph_page(Handle page)
{
    Handle pad = page ? page_owner(page) : nullptr;
    WindowPtr w = pad_window(pad);
    if (!w)
        return;
    Port_Keeper keep(w);
    const Rect r = pad_window_rect(pad);
    // The clip is set before recording starts, so that the picture is confined to the pad and not
    // to whatever clip the port had.
    ClipRect(&r);
    PicHandle picture = OpenPicture(&r);
    if (!picture)
        return;
    if (colour_screen()) {
        // The background colour stays set during the whole recording, because
        // draw_page_curve_numbers erases the boxes behind its numbers with it.
        PmBackColor(SInt16(resolve_colour_index(UInt32(graph_background_colour(graph_of(page))), 0, kNoColour)));
        EraseRect(&r);
    } else {
        FillRect(&r, &kPatWhite);
    }
    // The flag holds for this one drawing only; left on, later drawing on screen would also be
    // taken for a copy.
    set_graph_drawn_for_copy(true);
    draw_graph_page(page);
    set_graph_drawn_for_copy(false);
    ClosePicture();
    // The scrap is emptied first, so that no older format remains beside the picture. PutScrap
    // copies the data, so the picture can be disposed of right after.
    ZeroScrap();
    PutScrap(SInt32(GetHandleSize(reinterpret_cast<Handle>(picture))), kScrapPicture, *picture);
    KillPicture(picture);
}

// --- Growing ---

void grow_graph_pad_window(Handle pad, Point where)
{
    WindowPtr w = pad_own_window(pad);
    if (!w)
        return;
    // The grow follows the mouse from where it was pressed: started from a bottom edge placed
    // by the page proportion, a window out of that proportion would jump at the first move.
    const Rect limits{64, 64, 32767, 32767};
    // The result holds the height in the high word and the width in the low one: 0x012C0190 means
    // 300 high and 400 wide. 0 means the size did not change.
    const long size = GrowWindow(w, where, &limits);
    if (size == 0)
        return;
    const bool loop = pad_kind(pad) == kLoopPad;
    // The limits given to GrowWindow allow 64 pixels for any pad; the real minimum depends on the
    // pad's kind and is applied here.
    const SInt16 width = std::max<SInt16>(SInt16(size & 0xFFFF), loop ? kLoopWindowMinWidth : kGraphWindowMinWidth);
    const SInt16 height =
        std::max<SInt16>(SInt16((size >> 16) & 0xFFFF), loop ? kLoopWindowMinHeight : kGraphWindowMinHeight);
    SizeWindow(w, width, height, true);
    svc_mark_changed();
}

void install_graph_clicks()
{
    // The page code reaches these functions only through this table, so it must be filled before
    // the first event arrives. The clear entry removes the selected curves; it does not call
    // clear_graph.
    Page_Seams &seams = page_seams();
    seams.click_graph_page = click_graph_page;
    seams.clear_graph_page = delete_selected_curves;
    seams.select_all_graph_page = select_all_curves;
    seams.grow_graph_window = grow_graph_pad_window;
    seams.copy_graph_page = copy_graph_page;
    seams.activate_graph_page = activate_graph_page;
    seams.refresh_graph_page = inval_graph_page;
}
