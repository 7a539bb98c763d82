// Sections: detaching; the pad's print job; the report's pages.
#include "output/pads/pad_print.h"

#include "diagram/objects/object_table.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/page_blocks.h"
#include "output/pages/page_records.h"
#include "output/tables/table_printing.h"
#include "shell/presentation/presentation_hooks.h"
#include "shell/printing/pad_printing.h"
#include "shell/printing/print_jobs.h"
#include "shell/printing/report_printing.h"
#include "store/model/diagram_object.h"
#include "store/model/drawing_model.h"
#include "store/services/shell_services.h"
#include "toolbox/text.h"

#include <algorithm>

namespace {

constexpr SInt16 kFirstPageRefused = 6, kRangeRefused = 7; // of list 2020
constexpr UInt8 kTableReportMark = 0x1;                   // of a table page's dialog option byte

// Counts along the list from its start, because a list position is not a page number. A null pad,
// a missing list or an index past the end gives null.
Handle page_at(Handle pad, SInt32 index)
{
    LIST *pages = pad ? pad_of(pad).pages : nullptr;
    SInt32 i = 0;
    for (SInt32 q = pages ? list_first(pages) : -1; pages && q != list_end(pages); q = list_next(q, pages), ++i)
        if (i == index) {
            Handle page = nullptr;
            list_get(&page, q, pages);
            return page;
        }
    return nullptr;
}

// The same walk as page_at, but it answers the list's own position, the form page_position holds;
// -1 when the index is not there.
SInt32 position_of(Handle pad, SInt32 index)
{
    LIST *pages = pad ? pad_of(pad).pages : nullptr;
    SInt32 i = 0;
    for (SInt32 q = pages ? list_first(pages) : -1; pages && q != list_end(pages); q = list_next(q, pages), ++i)
        if (i == index)
            return q;
    return -1;
}

// Loop pages have no entry in the seams, so for them, and for an unfilled entry, nothing happens.
void activate_page(Handle pad, bool active)
{
    Handle page = pad_current_page(pad);
    if (!page)
        return;
    if (pad_kind(pad) == kGraphPad && page_seams().activate_graph_page)
        page_seams().activate_graph_page(page, active);
    else if (pad_kind(pad) == kTablePad && page_seams().activate_table_page)
        page_seams().activate_table_page(page, active);
}

// Makes page `index` (from 0) current without drawing; answers false when there is none.
bool set_current_index(Handle pad, SInt32 index)
{
    // Position and number describe the same page and change together; for a missing page both stay
    // as they were.
    const SInt32 position = position_of(pad, index);
    if (position < 0)
        return false;
    pad_of(pad).page_position = position;
    pad_of(pad).page_number = SInt16(index);
    return true;
}

Print_Pad_Style graph_style(Handle page)
{
    Print_Pad_Style style;
    Graph_Type &g = graph_of(page);
    style.colour = graph_background_colour(g);
    // Comparative needs both conditions: a multi-run graph that is not sense-linked prints in the
    // plain way.
    style.comparative = graph_multi_run(g) && graph_sense_linked(g);
    style.picture_index = graph_sense_page(g);
    return style;
}

// One page of the pad on paper, as number `number` of `total`.
void print_page(Handle pad, Handle page, SInt16 number, SInt16 total)
{
    // Tables leave early because they are laid out in blocks of their own and need neither a print
    // style nor the pad's bounds.
    if (pad_kind(pad) == kTablePad) {
        Print_Table table = table_print_record(page);
        const Rect block = table_print_layout(table);
        print_table_pages(&table, block, number, total);
        return;
    }
    Print_Pad_Style style;
    if (pad_kind(pad) == kGraphPad)
        style = graph_style(page);
    else
        style.colour = loop_page_colour(page);
    print_pad_page(pad_kind(pad) == kGraphPad ? kGraphPage : kLoopPage, page, style, pad_bounds(pad), number, total);
}

// The context handed to the steps of one print job. save_pad fills the kept fields and restore_pad
// reads them, so the struct must outlive the job; print_pad holds it on its stack while
// run_print_job runs.
struct Pad_Job {
    Handle pad;
    SInt32 count;
    SInt32 kept_position = -1;
    SInt16 kept_number = -1;
    WindowPtr kept_window = nullptr;
    Rect kept_rect{};
};

bool accept_range(void *context, SInt16 first_page, SInt16 last_page)
{
    const Pad_Job &job = *static_cast<Pad_Job *>(context);
    const SInt32 first = first_page - 1;
    // The last page is cut to the page count before the tests. With 5 pages, 3 to 99 becomes
    // indexes 2 to 4 and is accepted, a start at 6 is refused as beyond the end, and 4 to 2 is
    // refused as empty.
    const SInt32 last = std::min<SInt32>(last_page - 1, job.count - 1);
    if (first < 0 || first >= job.count) {
        show_message_alert(kNoteAlert, list_text(kPrintingMessages, kFirstPageRefused).c_str());
        return false;
    }
    if (last < 0 || last < first) {
        show_message_alert(kNoteAlert, list_text(kPrintingMessages, kRangeRefused).c_str());
        return false;
    }
    return true;
}

void save_pad(void *context)
{
    Pad_Job &job = *static_cast<Pad_Job *>(context);
    // The page is noted here because print_pages moves the pad from page to page.
    job.kept_position = pad_of(job.pad).page_position;
    job.kept_number = pad_of(job.pad).page_number;
    detach_pad_for_print(job.pad, &job.kept_window, &job.kept_rect);
}

// One call prints the whole chosen range, so the page number passed in is ignored. Pages 2 to 4
// become indexes 1 to 3 with a total of 3, and print_page receives the numbers 0, 1 and 2.
void print_pages(void *context, SInt16)
{
    Pad_Job &job = *static_cast<Pad_Job *>(context);
    Print_Setup_Handle setup = current_print_setup();
    const SInt32 first = print_first_page(setup) - 1;
    const SInt32 last = std::min<SInt32>(print_last_page(setup) - 1, job.count - 1);
    const SInt16 total = SInt16(last - first + 1);
    // A printing error ends the loop before the next page; the error itself stays readable through
    // PrError.
    for (SInt32 i = first; i <= last && PrError() == noErr; ++i) {
        if (!set_current_index(job.pad, i))
            break;
        activate_page(job.pad, true);
        print_page(job.pad, pad_current_page(job.pad), SInt16(i - first), total);
    }
}

void restore_pad(void *context)
{
    Pad_Job &job = *static_cast<Pad_Job *>(context);
    reattach_pad(job.pad, &job.kept_window, &job.kept_rect);
    pad_of(job.pad).page_position = job.kept_position;
    pad_of(job.pad).page_number = job.kept_number;
    // Printing activated other pages, so the page that was current before is activated again,
    // after position and number are back.
    activate_page(job.pad, true);
}

// --- The report's pages ---

Handle icon_pad(SInt16 object)
{
    const diagram_struct *o = object_record(object);
    return o && o->kind == 'D' && o->pad ? o->pad : nullptr;
}

// Each kind keeps its mark in its own option bits; loop pages have none and stay out of the
// report.
bool marked_for_report(Handle pad, Handle page)
{
    if (pad_kind(pad) == kGraphPad)
        return (graph_page_flags(graph_of(page)) & kGraphPrintLegend) != 0;
    if (pad_kind(pad) == kTablePad)
        return (table_dialog_option(table_of(page)) & kTableReportMark) != 0;
    return false;
}

void report_pages(SInt16 object, void (*add)(SInt16 kind, SInt16 page, void *context), void *context)
{
    Handle pad = icon_pad(object);
    if (!pad || !add)
        return;
    // The index passed to add counts from 0 over the pad's whole list, marked or not, and is the
    // same index the title, graph and table entries below take back.
    for (SInt32 i = 0; i < pad_page_count(pad); ++i)
        if (Handle page = page_at(pad, i); page && marked_for_report(pad, page))
            add(pad_kind(pad) == kGraphPad ? kReportGraph : kReportTable, SInt16(i), context);
}

void report_page_title(SInt16 object, SInt16 index, Str255 title)
{
    // Emptied first, so a missing pad or page leaves a valid empty string.
    title[0] = 0;
    Handle pad = icon_pad(object);
    Handle page = page_at(pad, index);
    if (!page)
        return;
    const std::string text = block_text(pad_kind(pad) == kGraphPad ? graph_title(graph_of(page)) : table_title(table_of(page)));
    string_to_pstring(text, title);
}

Rect report_pad_rect(SInt16 object)
{
    const Rect b = pad_bounds(icon_pad(object));
    // Size only, moved to the origin: bounds of 50, 20, 250, 320 give 0, 0, 200, 300.
    return Rect{0, 0, SInt16(b.bottom - b.top), SInt16(b.right - b.left)};
}

// Runs `work` with the pad on page `index`, lying in its own window at `rect`; then all goes back.
template <typename Work> void with_page(Handle pad, SInt16 index, const Rect &rect, Work work)
{
    const SInt32 kept_position = pad_of(pad).page_position;
    const SInt16 kept_number = pad_of(pad).page_number;
    // Nothing has been changed yet when the page does not exist, so leaving here needs no
    // restoring.
    if (!set_current_index(pad, index))
        return;
    WindowPtr window = nullptr;
    Rect kept{};
    detach_pad_for_print(pad, &window, &kept);
    // Must follow the detaching, which itself sets the rectangle to the pad's size at the origin.
    pad_of(pad).rect = rect;
    work(pad_current_page(pad));
    reattach_pad(pad, &window, &kept);
    pad_of(pad).page_position = kept_position;
    pad_of(pad).page_number = kept_number;
}

void draw_report_graph(SInt16 object, SInt16 index, const Rect *r)
{
    Handle pad = icon_pad(object);
    if (!pad || !r || pad_kind(pad) != kGraphPad)
        return;
    with_page(pad, index, *r, [](Handle page) {
        if (page_drawers().draw_graph_page)
            page_drawers().draw_graph_page(page);
    });
}

void print_report_table(SInt16 object, SInt16 index)
{
    Handle pad = icon_pad(object);
    if (!pad || pad_kind(pad) != kTablePad)
        return;
    with_page(pad, index, report_pad_rect(object), [pad](Handle) { print_table_page_now(pad); });
}

} // namespace

SInt16 print_pad(Handle pad)
{
    if (!pad || pad_page_count(pad) <= 0)
        return noErr;
    Pad_Job job{pad, pad_page_count(pad)};
    Print_Job_Steps steps;
    // The offered page count is capped at the largest number the print record allows; job.count
    // keeps the real one.
    steps.pages = SInt16(std::min<SInt32>(job.count, iPrPgMax));
    // print_pages runs through the range by itself, so the job is told that the sheets are the
    // callback's affair.
    steps.own_sheets = true;
    steps.context = &job;
    steps.accept_range = accept_range;
    steps.save = save_pad;
    steps.draw_page = print_pages;
    steps.restore = restore_pad;
    return run_print_job(steps);
}

void detach_pad_for_print(Handle pad, WindowPtr *window, Rect *rect)
{
    if (!pad)
        return;
    if (window) {
        *window = pad_window(pad);
        // The old window has been handed out by now; setting the showing window to the pad's own
        // is what makes an embedded pad count as detached.
        pad_of(pad).showing_window = pad_of(pad).own_window;
    }
    if (rect) {
        *rect = pad_bounds(pad);
        pad_of(pad).rect = Rect{0, 0, SInt16(rect->bottom - rect->top), SInt16(rect->right - rect->left)};
    }
}

void reattach_pad(Handle pad, const WindowPtr *window, const Rect *rect)
{
    if (!pad)
        return;
    // A null window means the pad was shown nowhere, which the field expresses as kNoPadWindow.
    if (window)
        pad_of(pad).showing_window = *window ? reinterpret_cast<std::intptr_t>(*window) : kNoPadWindow;
    if (rect)
        pad_of(pad).rect = *rect;
}

void print_table_page_now(Handle pad)
{
    Handle page = pad_current_page(pad);
    if (!page || pad_kind(pad) != kTablePad)
        return;
    Print_Table table = table_print_record(page);
    const Rect block = table_print_layout(table);
    const Rect kept = pad_bounds(pad);
    // The pad takes the size of the print block for the length of the call only; its former bounds
    // return right after.
    pad_of(pad).rect = block;
    print_table_pages(&table, block, 0, SInt16(pad_page_count(pad)));
    pad_of(pad).rect = kept;
}

void install_pad_printing()
{
    Presentation_Support_Hooks &hooks = presentation_support_hooks();
    hooks.report_pages = report_pages;
    hooks.report_page_title = report_page_title;
    hooks.report_pad_rect = report_pad_rect;
    hooks.draw_report_graph = draw_report_graph;
    hooks.print_report_table = print_report_table;
}
