// Sections: helpers; the pointer; the delete tool; the colour tool; Edit commands; growing.
#include "output/graphs/graph_clicks.h"

#include "diagram/tools/tool_tips.h"
#include "diagram/tools/tools.h"
#include "dialogs/sensitivity/sense_page_window.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "output/graphs/graph_axes.h"
#include "output/graphs/graph_page.h"
#include "output/graphs/graph_runs.h"
#include "output/graphs/curve_scaling.h"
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
enum : SInt16 { kSenseIconSlot = 2, kPrintIconSlot = 6, kClearIconSlot = 7 };

Handle g_last_page = nullptr;
UInt32 g_last_click = 0;

bool multi_or_scatter(Graph_Type &g) { return graph_multi_run(g) || graph_scatter(g); }

bool document_locked() { return document_lock_forbids(current_parts().book, kAllLockBits); }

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

bool track(Handle page, const Rect &r, Point local)
{
    return PtInRect(local, &r) && track_rect_button(pad_window(page_owner(page)), &r, local, invert);
}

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

void menus_follow()
{
    if (shell_services().adjust_edit_menus)
        shell_services().adjust_edit_menus(true);
}

// --- The pointer ---

void pointer_click(Handle page, Point local, const EventRecord *event, bool double_click)
{
    Handle pad = page_owner(page);
    Graph_Type &g = graph_of(page);
    const bool going = run_state().state != kRunStopped;
    const bool shift = (event->modifiers & shiftKey) != 0;
    const bool single = going || !double_click || shift ||
                        (document_locked() && (!pref_flag_13(current_parts().play) || graph_user_curve_flags(g)));
    if (!single) {
        bool any = false;
        for (SInt16 i = 0; i < g.curve_count && g.curves; ++i)
            any = any || curve_selected(graph_curve(g, i)) != 0;
        if (!any && page_seams().edit_graph_page)
            page_seams().edit_graph_page(pad);
        refresh(page);
        return;
    }
    if (graph_labels_fit(page) && !graph_no_clear_icon(g)) {
        const bool had = graph_time_selected(g) != 0;
        graph_time_selected(g) = 0;
        const SInt16 item = legend_item_at(page, local);
        if (item >= 0) {
            if (shift)
                curve_selected(graph_curve(g, item)) = curve_selected(graph_curve(g, item)) ? 0 : 1;
            else if (!curve_selected(graph_curve(g, item)))
                set_selection(page, item);
            refresh(page);
            menus_follow();
            return;
        }
        const bool changed = set_selection(page, -1);
        const Rect label = time_label_rect(page);
        if (PtInRect(local, &label))
            graph_time_selected(graph_of(page)) = 1;
        if (changed || had != (graph_time_selected(graph_of(page)) != 0))
            refresh(page);
        menus_follow();
    }
    if (going)
        return;
    Graph_Type &h = graph_of(page);
    if (sense_icon_fits(page) && graph_sense_linked(h) && track(page, footer_icon_rect(page, kSenseIconSlot), local)) {
        show_sense_page(graph_sense_page(graph_of(page)));
        return;
    }
    if (graph_page_flags(h) & kGraphHideControls)
        return;
    if (track(page, footer_icon_rect(page, kPrintIconSlot), local)) {
        if (print_record_valid(current_print_setup())) {
            begin_modal();
            print_pad(pad);
            end_modal();
        }
        return;
    }
    if (!graph_locked(graph_of(page)) && !pref_flag_11(current_parts().play) && !document_locked() &&
        track(page, footer_icon_rect(page, kClearIconSlot), local)) {
        clear_graph(page);
        refresh(page);
    }
}

// --- The delete tool ---

void delete_click(Handle page, Point local)
{
    if (document_locked() || graph_locked(graph_of(page)))
        return;
    if (set_selection(page, -1))
        refresh(page);
    const SInt16 item = legend_item_at(page, local);
    Graph_Type &g = graph_of(page);
    if (item >= 0 && !graph_multi_run(g)) {
        if (!track(page, legend_item_rect(page, item), local))
            return;
        if (graph_user_curve_flags(graph_of(page)) && graph_curve_count(graph_of(page)) == 2) {
            release_user_curve_converter(page);
            remove_curve(page, 1);
            remove_curve(page, 0);
        } else if (graph_scatter(graph_of(page))) {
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
        const SInt16 curve = multi_or_scatter(graph_of(page)) ? SInt16(0) : item;
        curve_selected(graph_curve(graph_of(page), curve)) = 1;
        changed = colour_selected_curves(page, colour);
        curve_selected(graph_curve(graph_of(page), curve)) = 0;
    } else if (graph_background_colour(graph_of(page)) != colour) {
        graph_background_colour(graph_of(page)) = colour;
        changed = true;
    }
    set_working_tool(kPaint);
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
    const bool double_click = page == g_last_page && event->when - g_last_click <= GetDblTime();
    g_last_page = page;
    g_last_click = event->when;
    Point local = event->where;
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

// --- Edit commands ---

void select_all_curves(Handle page)
{
    if (!page)
        return;
    Graph_Type &g = graph_of(page);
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
    for (SInt16 i = SInt16(graph_curve_count(graph_of(page)) - 1); i >= 0; --i) {
        if (i >= graph_curve_count(graph_of(page)) || !curve_selected(graph_curve(graph_of(page), i)))
            continue;
        remove_curve(page, i);
        if (graph_scatter(graph_of(page)) && graph_curve_count(graph_of(page)) > 0)
            remove_curve(page, 0);
        removed = true;
    }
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
    ClipRect(&r);
    PicHandle picture = OpenPicture(&r);
    if (!picture)
        return;
    if (colour_screen()) {
        PmBackColor(SInt16(resolve_colour_index(UInt32(graph_background_colour(graph_of(page))), 0, kNoColour)));
        EraseRect(&r);
    } else {
        FillRect(&r, &kPatWhite);
    }
    draw_graph_page(page);
    ClosePicture();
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
    const Rect limits{64, 64, 32767, 32767};
    const long size = GrowWindow(w, where, &limits);
    if (size == 0)
        return;
    const SInt16 width = std::max<SInt16>(SInt16(size & 0xFFFF), kGraphWindowMinWidth);
    const SInt16 height = std::max<SInt16>(SInt16((size >> 16) & 0xFFFF), kGraphWindowMinHeight);
    SizeWindow(w, width, height, true);
    svc_mark_changed();
}

void install_graph_clicks()
{
    Page_Seams &seams = page_seams();
    seams.click_graph_page = click_graph_page;
    seams.clear_graph_page = delete_selected_curves;
    seams.select_all_graph_page = select_all_curves;
    seams.grow_graph_window = grow_graph_pad_window;
    seams.copy_graph_page = copy_graph_page;
}
