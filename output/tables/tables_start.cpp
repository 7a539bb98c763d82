/*
 * Connects the table pages to the rest of the program by filling shared hook records with
 * functions for runs, drawing, clicks, keys, links and sensitivity pages. Some entries serve graph
 * pages as well; for these start_tables saves the function it finds and installs one that calls
 * the saved function first and then handles the tables. The saved pointers are the state shared
 * between start_tables and those combined handlers. Installation may be repeated, because a
 * combined entry is replaced only when it does not already hold the function from here.
 */
#include "output/tables/tables_start.h"

#include "dialogs/sensitivity/sense_page_window.h"
#include "dialogs/sensitivity/sensitivity_dialog.h"
#include "engine/sensitivity/sense_pages.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/page_records.h"
#include "output/pages/table_pages.h"
#include "output/tables/table_clicks.h"
#include "output/tables/table_drawing.h"
#include "output/tables/table_printing.h"
#include "output/tables/table_rows.h"
#include "output/tables/table_scrolling.h"
#include "shell/links/link_hooks.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/program/neighbour_hooks.h"
#include "shell/windows/window_layer.h"
#include "store/document/document_tree.h"
#include "store/model/prefs.h"
#include "store/model/services.h"

#include <cstdio>
#include <vector>

namespace {

// The entries that graph pages fill too, as they were before the tables joined them.
void (*g_graph_finish)() = nullptr;
// Null when the entry was empty at installation, so the combined handlers test these pointers
// before calling through them.
void (*g_graph_clear)() = nullptr;
bool (*g_graph_kept)(SInt16) = nullptr;
bool (*g_graph_referred)(SInt16, Handle, Handle) = nullptr;
void (*g_graph_clamp)(SInt16) = nullptr;
bool (*g_graph_multi_run)() = nullptr;
void (*g_graph_unbind)(SInt16) = nullptr;

std::vector<Handle> all_table_pages()
{
    std::vector<Handle> pages;
    // The callback is a plain function pointer and its lambda captures nothing, so the vector
    // travels through the context argument. The list is a fresh snapshot on each call.
    each_pad_page(current_parts().book, kTablePad,
                  [](Handle, Handle page, void *context) { static_cast<std::vector<Handle> *>(context)->push_back(page); },
                  &pages);
    return pages;
}

// The graphs' own finish runs first, then the final table rows are added.
void finish_pads_after_run()
{
    if (g_graph_finish)
        g_graph_finish();
    finish_tables_after_run();
}

void clear_graph_and_table_pages()
{
    if (g_graph_clear)
        g_graph_clear();
    clear_all_tables(current_parts().book);
}

// A graph's claim settles the answer at once. Among tables, the page has to be both locked and
// linked to this sensitivity page; a leftover index on an unlinked table does not count.
bool page_kept_by_locked_pad(SInt16 index)
{
    if (g_graph_kept && g_graph_kept(index))
        return true;
    for (Handle page : all_table_pages()) {
        Table_Type &t = table_of(page);
        if (table_locked(t) && table_sense_linked(t) && table_sense_page(t) == index)
            return true;
    }
    return false;
}

// The table named in the call is left out, so the answer tells whether some other table holds the
// index. Unlike the locked test above, this one ignores the link flag.
bool page_referred_by_pad(SInt16 index, Handle graph_page, Handle table_page)
{
    if (g_graph_referred && g_graph_referred(index, graph_page, table_page))
        return true;
    for (Handle page : all_table_pages())
        if (page != table_page && table_sense_page(table_of(page)) == index)
            return true;
    return false;
}

void clamp_pad_sense_pages(SInt16 last)
{
    if (g_graph_clamp)
        g_graph_clamp(last);
    // With last 3, a table on page 5 goes to 3 while one on 2 stays. The -1 of an unbound table is
    // left alone for any last from -1 up.
    for (Handle page : all_table_pages())
        if (table_sense_page(table_of(page)) > last)
            table_sense_page(table_of(page)) = last;
}

// Unlinked tables keep their rows even if they still store this index.
void clear_table_sensitivity_runs(SInt16 index)
{
    for (Handle page : all_table_pages()) {
        Table_Type &t = table_of(page);
        if (table_sense_linked(t) && table_sense_page(t) == index)
            clear_table(page);
    }
}

bool any_multi_run_pad_in_use()
{
    return (g_graph_multi_run && g_graph_multi_run()) || any_multi_run_table_in_use();
}

void unbind_sense_page(SInt16 index)
{
    if (g_graph_unbind)
        g_graph_unbind(index);
    for (Handle page : all_table_pages()) {
        Table_Type &t = table_of(page);
        if (table_sense_page(t) != index)
            continue;
        // The index and the flag are reset together, because some readers here test the index
        // without looking at the flag.
        table_sense_page(t) = -1;
        table_sense_linked(t) = 0;
        inval_table_page(page);
    }
}

void append_row_seam(Handle page, SInt16 add) { append_table_row(page, add != 0); }

// --- Links ---

bool table_page_exists(Handle table)
{
    // The handle is compared and not opened, so a link may ask about a page that has since gone.
    for (Handle page : all_table_pages())
        if (page == table)
            return true;
    return false;
}

void table_pad_name(Handle table, char *out, Size size)
{
    if (size <= 0)
        return;
    // A name longer than the buffer is cut to size - 1 characters and still ends in a zero.
    std::snprintf(out, size_t(size), "%s", pad_name_text(page_owner(table)).c_str());
}

// Walks the table pages and counts those in the same pad: the third of four gives number 3 and
// count 4. If the walk meets none, the answer is 1 of 1.
void table_page_place(Handle table, SInt16 *number, SInt16 *count)
{
    struct Walk {
        Handle table, pad;
        SInt16 seen = 0, number = 1;
    } walk{table, page_owner(table)};
    each_pad_page(current_parts().book, kTablePad,
                  [](Handle pad, Handle page, void *context) {
                      Walk &w = *static_cast<Walk *>(context);
                      if (pad != w.pad)
                          return;
                      ++w.seen;
                      if (page == w.table)
                          w.number = w.seen;
                  },
                  &walk);
    *number = walk.number;
    *count = walk.seen > 0 ? walk.seen : SInt16(1);
}

SInt16 table_link_column_count(Handle table) { return table_column_count(table_of(table)); }

bool table_link_column_chosen(Handle table, SInt16 column)
{
    Table_Type &t = table_of(table);
    // Links number columns from 1 and table_column from 0, so the range test has to come before
    // the subtraction and the lookup.
    return column >= 1 && column <= table_column_count(t) && table_columns(t) &&
           column_selected(table_column(t, SInt16(column - 1)));
}

bool table_link_shows_time(Handle table) { return table_time_selected(table_of(table)) != 0; }

// A table page becomes current or goes back: its bars and anchors, and while its pad's window is
// the front document window the menu items it governs.
void activate_table_seam(Handle page, bool active)
{
    activate_table_page(page, active);
    Handle pad = page ? page_owner(page) : nullptr;
    if (!pad || pad_is_embedded(pad))
        return;
    // Going inactive adjusts the menus whichever window is in front; becoming active does so only
    // for the front document window.
    if (!active || pad_own_window(pad) == front_document_window())
        adjust_table_menus(page, active);
}

// A printed block of a table page.
void draw_print_block(const Print_Table *table) { draw_printed_table(table); }

} // namespace

void start_tables()
{
    Pad_Services &services = pad_services();
    services.prepare_tables_for_run = prepare_tables_for_run;
    services.update_tables_for_step = update_tables_for_step;
    services.add_pending_table_rows = show_table_pause_rows;
    services.refresh_pending_table_rows = drop_table_pause_rows;
    services.reset_tables = reset_tables;
    // Without this test a second call would save finish_pads_after_run as its own predecessor, and
    // it would then call itself without end.
    if (services.finish_pads_after_run != finish_pads_after_run) {
        g_graph_finish = services.finish_pads_after_run;
        services.finish_pads_after_run = finish_pads_after_run;
    }

    Pad_Hooks &pads = pad_hooks();
    if (pads.clear_graph_and_table_pages != clear_graph_and_table_pages) {
        g_graph_clear = pads.clear_graph_and_table_pages;
        pads.clear_graph_and_table_pages = clear_graph_and_table_pages;
    }

    page_drawers().draw_table_page = draw_table_page;
    page_seams().append_table_row = append_row_seam;
    page_seams().click_table_page = click_table_page;
    page_seams().select_all_table_columns = select_all_table_columns;
    page_seams().table_scroll_key = table_scroll_key;
    page_seams().activate_table_page = activate_table_seam;
    presentation_support_hooks().draw_table_page = draw_print_block;

    Link_Table_Hooks &links = link_table_hooks();
    links.table_exists = table_page_exists;
    links.pad_name = table_pad_name;
    links.page = table_page_place;
    links.column_count = table_link_column_count;
    links.column_chosen = table_link_column_chosen;
    links.shows_time = table_link_shows_time;
    links.table_text = table_link_text;

    Sense_Page_Window_Hooks &window = sense_page_window_hooks();
    // One test guards three entries, so they have to be saved and replaced together.
    if (window.page_kept_by_locked_pad != page_kept_by_locked_pad) {
        g_graph_kept = window.page_kept_by_locked_pad;
        g_graph_referred = window.page_referred_by_pad;
        g_graph_clamp = window.clamp_pad_sense_pages;
        window.page_kept_by_locked_pad = page_kept_by_locked_pad;
        window.page_referred_by_pad = page_referred_by_pad;
        window.clamp_pad_sense_pages = clamp_pad_sense_pages;
    }
    sense_page_hooks().clear_table_sensitivity_runs = clear_table_sensitivity_runs;

    Sense_Pad_Hooks &sense_pads = sense_pad_hooks();
    if (sense_pads.unbind_sense_page != unbind_sense_page) {
        // Both old pointers are read before either entry is overwritten; the test on
        // unbind_sense_page stands for the pair.
        g_graph_multi_run = sense_pads.any_multi_run_pad_in_use;
        g_graph_unbind = sense_pads.unbind_sense_page;
        sense_pads.any_multi_run_pad_in_use = any_multi_run_pad_in_use;
        sense_pads.unbind_sense_page = unbind_sense_page;
    }
}
