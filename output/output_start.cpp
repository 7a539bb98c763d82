#include "output/output_start.h"

#include "diagram/tools/tools.h"
#include "dialogs/sensitivity/sense_page_window.h"
#include "dialogs/sensitivity/sensitivity_dialog.h"
#include "engine/sensitivity/sense_allow.h"
#include "engine/sensitivity/sense_pages.h"
#include "output/graphs/graph_runs.h"
#include "output/graphs/graph_update.h"
#include "output/graphs/graph_start.h"
#include "output/define/define_start.h"
#include "engine/run/history.h"
#include "output/pads/pad_clicks.h"
#include "output/pads/pad_embedding.h"
#include "output/pads/pad_objects.h"
#include "output/pads/pad_print.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/graph_pages.h"
#include "output/pages/page_records.h"
#include "output/pages/run_referrers.h"
#include "output/pages/table_pages.h"
#include "output/tables/tables_start.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/drawing_window.h"
#include "toolbox/events/keys.h"
#include "store/document/document_tree.h"
#include "store/model/diagram_object.h"
#include "store/model/prefs.h"
#include "store/model/services.h"

namespace {

void init_graphs()
{
    set_pending_multi_run(false);
    discard_working_graph();
}

bool any_page_of_kind(SInt16 kind)
{
    Handle book = current_parts().book;
    return pad_page_cursor_valid(book, first_pad_page(book, kind, false));
}

bool any_graph_page() { return any_page_of_kind(kGraphPad); }
bool document_has_table_pad() { return any_page_of_kind(kTablePad); }

void each_multi_run_graph(void (*visit)(SInt16 first_entity, SInt16 curve_count, SInt16 paired_entity))
{
    Handle book = current_parts().book;
    for (Pad_Page_Cursor c = first_pad_page(book, kGraphPad, false); pad_page_cursor_valid(book, c);
         c = next_pad_page(book, c)) {
        Handle page = pad_page_at(book, c);
        if (!page || !graph_multi_run(graph_of(page)) || graph_curve_count(graph_of(page)) <= 0 ||
            !graph_curves(graph_of(page)))
            continue;
        Graph_Type &g = graph_of(page);
        const SInt16 first = curve_variable(graph_curve(g, 0)).index;
        const SInt16 paired = graph_scatter(g) && g.curve_count > 1 ? curve_variable(graph_curve(g, 1)).index : SInt16(-1);
        visit(first, g.curve_count, paired);
    }
}

// A pad icon 'D' of the current drawing is being deleted: its pad goes, without coming back to
// the icon.
void dispose_object_pad(SInt16 icon)
{
    Object_Handle o = object_handle(current_drawing_model(), icon);
    if (!o || (*o)->kind != 'D' || !(*o)->pad)
        return;
    Handle pad = (*o)->pad;
    (*o)->pad = nullptr;
    if (GetHandleSize(pad) >= Size(sizeof(Pad)))
        pad_of(pad).object = ref_none();
    dispose_pad(pad);
}

// An Act switch locks the old Act's pages (keeping their own flags) and gives the new Act's pages
// their kept flags back.
void swap_pad_locks(Handle pads, SInt16 flag) { lock_act_pages(pads, flag != 0); }

// The pads' halves shared by graph and table pages (the table pages add theirs).
void finish_pads_after_run() { finish_graphs_after_run(); }
void clear_graph_and_table_pages() { clear_all_graphs(current_parts().book); }
bool page_kept_by_locked_pad(SInt16 page) { return graph_keeps_sense_page(page); }
bool page_referred_by_pad(SInt16 page, Handle graph_page, Handle) { return graph_refers_to_sense_page(page, graph_page); }
void clamp_pad_sense_pages(SInt16 last) { clamp_graph_sense_pages(last); }

// Before a pad tool is chosen for the user: the drawing's in-place editing and selection end, as
// when the tool is picked from the palette.
void end_drawing_editing()
{
    if (tool_seams().end_name_editing)
        tool_seams().end_name_editing();
    if (tool_seams().deselect_all)
        tool_seams().deselect_all();
}

// The drawing window's update draws the pads that lie on it, over the diagram.
void redraw_window_pads()
{
    if (WindowPtr window = current_drawing_window())
        draw_window_pads(window);
}

bool pad_takes_commands(WindowPtr window) { return window_pad(window) != nullptr; }
bool pad_key(Handle pad, const EventRecord *event)
{
    return event && pad_key_down(pad, UInt8(event->message & charCodeMask), event->modifiers);
}
bool pad_page_is_graph(Handle pad) { return pad_kind(pad) == kGraphPad; }
bool pad_at_drawing_point(Point local) { return pad_at_point(current_drawing_window(), local) != nullptr; }

// Diagram item 5 on a pad: its current page's define dialog, or the loops of a loop pad.
void edit_pad_page(Handle pad)
{
    const Page_Seams &pages = page_seams();
    void (*edit)(Handle) = nullptr;
    switch (pad_kind(pad)) {
    case kGraphPad: edit = pages.edit_graph_page; break;
    case kTablePad: edit = pages.edit_table_page; break;
    case kLoopPad: edit = pages.open_pad_loops; break;
    default: break;
    }
    if (edit)
        edit(pad);
}

} // namespace

void start_output()
{
    Pad_Hooks &pads = pad_hooks();
    pads.init_pads = init_pads;
    pads.init_graphs = init_graphs;
    pads.init_tables = init_tables;
    pads.window_pad = window_pad;
    pads.update_pad = update_pad;
    pads.activate_pad = activate_pad;
    pads.reopen_pad_windows = reopen_pad_windows;
    pads.pad_takes_commands = pad_takes_commands;
    pads.pad_key = pad_key;
    pads.click_pad = click_pad_event;
    pads.print_pad = print_pad;
    pads.pad_copy = copy_pad_page;
    pads.pad_clear = clear_pad_page;
    pads.pad_select_all = select_all_pad_page;
    pads.pad_selection = pad_page_selection;
    pads.pad_page_is_graph = pad_page_is_graph;
    pads.pad_table_block_selectable = pad_page_selectable;
    pads.pad_at_point = pad_at_drawing_point;
    pads.edit_pad_page = edit_pad_page;
    pads.hilite_pad_scroll_bars = hilite_pad_scroll_bars;

    Pad_Services &services = pad_services();
    services.dispose_pad_list = release_pad_list;
    services.pad_linked_entity_ref = pad_linked_ref;
    services.any_graph_page = any_graph_page;
    services.document_has_table_pad = document_has_table_pad;
    services.each_multi_run_graph = each_multi_run_graph;
    services.purge_stale_loop_pages = purge_stale_loop_pages;
    services.dispose_object_pad = dispose_object_pad;
    services.swap_pad_locks = swap_pad_locks;
    services.window_pads_bounds = window_pads_bounds;

    // Until the play runtime lists the drawing windows too, the pad windows are the document
    // windows saved with the Book.
    document_tree_services().make_pad_window = read_pad_window_hook;
    document_tree_services().window_count = pad_window_count;
    document_tree_services().window_at = pad_window_at;
    tool_seams().clear_pending_pad = [] { set_pending_multi_run(false); };
    tool_seams().redraw_window_pads = redraw_window_pads;
    install_pad_objects();
    install_pad_printing();
    install_run_referrers();
    start_graphs();
    install_define_dialogs();

    services.finish_pads_after_run = finish_pads_after_run;
    services.any_multi_run_graph_in_use = any_multi_run_graph_in_use;
    pads.clear_graph_and_table_pages = clear_graph_and_table_pages;
    Sense_Page_Window_Hooks &sense_window = sense_page_window_hooks();
    sense_window.page_kept_by_locked_pad = page_kept_by_locked_pad;
    sense_window.page_referred_by_pad = page_referred_by_pad;
    sense_window.clamp_pad_sense_pages = clamp_pad_sense_pages;
    sense_page_hooks().clear_graph_sensitivity_runs = clear_graph_sensitivity_runs;
    Sense_Document_Hooks sense_document = sense_document_hooks();
    sense_document.clear_sense_graphs_and_tables = clear_sense_graphs_and_tables;
    sense_document.redraw_sense_switches = hook_refresh_sensitivity_switches;
    set_sense_document_hooks(sense_document);
    sense_pad_hooks().any_multi_run_pad_in_use = any_multi_run_graph_in_use;
    sense_pad_hooks().unbind_sense_page = unbind_graph_sense_page;
    sense_pad_hooks().end_editing_state = end_drawing_editing;
    sense_pad_hooks().set_pending_multi_run = set_pending_multi_run;
    // The table half of the shared entries chains onto the graph half installed above.
    start_tables();
}
