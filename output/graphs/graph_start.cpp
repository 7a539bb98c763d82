/*
 * Connects the graph pages to the code that draws, prints and runs them by storing function
 * pointers in shared tables: the page drawers, the presentation hooks and the pad services. One
 * start function does the storing; the local functions are adapters that check page kind, null
 * arguments and the legend flag before passing a call on.
 */
#include "output/graphs/graph_start.h"

#include "output/graphs/curve_annotations.h"
#include "output/graphs/graph_clicks.h"
#include "output/graphs/graph_page.h"
#include "output/graphs/graph_runs.h"
#include "output/graphs/graph_update.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/page_records.h"
#include "output/pages/table_pages.h"
#include "shell/presentation/presentation_hooks.h"
#include "store/model/services.h"

namespace {

// A graph or loop page printed at its place on the sheet.
void draw_printed_pad_page(SInt16 kind, Handle page)
{
    if (!page)
        return;
    // The loop page drawer is looked up at each call, so it may be filled in after start_graphs;
    // until then a loop page prints nothing.
    if (kind == kGraphPad)
        draw_graph_page(page);
    else if (kind == kLoopPad && page_drawers().draw_loop_page)
        page_drawers().draw_loop_page(page);
}

// The legend of a page marked to print it: the pages it needs after the graph, and printing them.
SInt16 printed_legend_pages(Handle page)
{
    if (!page || !(graph_page_flags(graph_of(page)) & kGraphPrintLegend))
        return 0;
    return legend_page_count(page, nullptr);
}

// Makes the same flag test as printed_legend_pages, so a page counted as having no legend pages
// prints none. Having nothing to print is answered with true, like success.
bool print_graph_legend(Handle page, const Rect *rect, bool first)
{
    if (!page || !rect || !(graph_page_flags(graph_of(page)) & kGraphPrintLegend))
        return true;
    return print_legend_page(page, *rect, first);
}

} // namespace

void start_graphs()
{
    page_drawers().draw_graph_page = draw_graph_page;
    page_drawers().graph_title_rect = graph_title_rect;
    presentation_support_hooks().draw_pad_page = draw_printed_pad_page;
    presentation_support_hooks().graph_legend_page_count = printed_legend_pages;
    presentation_support_hooks().print_graph_legend = print_graph_legend;
    install_graph_clicks();

    // Run control drives the graph pages through these.
    Pad_Services &services = pad_services();
    services.prepare_graphs_for_run = prepare_graphs_for_run;
    services.update_graphs_for_step = update_graphs_for_step;
    services.set_graph_plot_position = set_graph_plot_position;
    services.graph_point_count = graph_point_count;
    services.reset_multi_run_graphs = reset_multi_run_graphs;
    services.any_user_curve_page = any_user_curve_page;
    services.remove_entity_from_graphs = remove_entity_from_graphs;
    services.refresh_graphs_of_entity = refresh_graphs_of_entity;
    services.drop_entity_from_tables = drop_entity_from_tables;
    services.refresh_tables_of_entity = refresh_tables_of_entity;
}
