/*
 * Carries a table page to the printer and into link text by briefly changing the page itself. For
 * paper, table_print_record describes the page, the job's callback lays that record out, and
 * draw_printed_table draws a block with the record's first column and row in place of the page's
 * own. For links, table_link_text lends the page another selection while table_to_text runs. Both
 * put the borrowed fields back before they return.
 */
#include "output/tables/table_printing.h"

#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/page_records.h"
#include "output/tables/table_drawing.h"
#include "output/text/table_text.h"
#include "shell/printing/print_jobs.h"
#include "toolbox/quickdraw/port.h"
#include "toolbox/quickdraw/region.h"

#include <vector>

namespace {

struct Table_Job {
    Print_Table table;
    Rect block{};
};

} // namespace

Print_Table table_print_record(Handle page)
{
    Print_Table p;
    if (!page)
        return p;
    Table_Type &t = table_of(page);
    p.title = pad_name_text(page_owner(page));
    p.turned = table_time_down(t) == 0;
    p.variables = table_column_count(t);
    p.rows = table_row_count(t);
    p.column_width = table_column_width(t);
    p.first_column_width = table_label_width(t);
    p.colour = table_background_colour(t);
    p.comparative = table_multi_run(t) && table_sense_linked(t);
    p.picture_index = table_sense_page(t);
    p.first_column = table_first_column(t);
    p.first_row = table_first_row(t);
    // The record keeps the page's handle and not a copy of its contents, so the page has to
    // outlive the record.
    p.source = page;
    return p;
}

void draw_printed_table(const Print_Table *table)
{
    if (!table || !table->source)
        return;
    Handle page = static_cast<Handle>(table->source);
    Table_Type &t = table_of(page);
    const SInt16 kept_column = table_first_column(t), kept_row = table_first_row(t);
    // First column and row count from 1, so a record holding 0 still starts at the first one.
    table_first_column(t) = std::max<SInt16>(table->first_column, 1);
    table_first_row(t) = std::max<SInt16>(table->first_row, 1);
    RgnHandle clip = NewRgn();
    GetClip(clip);
    // The bounds of the current clip are the block, so the caller has to set the clip before
    // calling.
    const Rect block = (*clip)->rgnBBox;
    DisposeRgn(clip);
    draw_table_page_at(page, block);
    // The table is fetched again after drawing, not reached through the earlier reference.
    table_first_column(table_of(page)) = kept_column;
    table_first_row(table_of(page)) = kept_row;
}

OSErr print_table_page(Handle page)
{
    if (!page)
        return noErr;
    Table_Job job;
    job.table = table_print_record(page);
    Print_Job_Steps steps;
    steps.pages = 1;
    steps.own_sheets = true;
    // The callback captures nothing and reaches the record through this pointer. The job is a
    // local, so it is valid only until this method returns.
    steps.context = &job;
    steps.draw_page = [](void *context, SInt16) {
        Table_Job &j = *static_cast<Table_Job *>(context);
        j.block = table_print_layout(j.table);
        print_table_pages(&j.table, j.block, 1, 1);
    };
    return run_print_job(steps);
}

std::string table_link_text(Handle page, const SET *columns)
{
    if (!page)
        return std::string();
    Table_Type &t = table_of(page);
    std::vector<SInt16> kept;
    for (SInt16 c = 0; c < table_column_count(t) && table_columns(t); ++c) {
        // The old marks are kept in column order, so that index c of this list belongs to column c
        // when they are put back.
        kept.push_back(column_selected(table_column(t, c)));
        column_selected(table_column(t, c)) = bitset_test(c, columns) ? 1 : 0;
    }
    const SInt16 kept_time = table_time_selected(t);
    table_time_selected(t) = bitset_test(-1, columns) ? 1 : 0;
    SET *kept_rows = table_selected_rows(t);
    // The row selection is only unhooked, not disposed, and the same set is hooked on again below.
    table_selected_rows(t) = nullptr;
    SInt32 length = 0;
    Handle text = table_to_text(page, &length, false, false);
    Table_Type &u = table_of(page);
    for (size_t c = 0; c < kept.size(); ++c)
        column_selected(table_column(u, SInt16(c))) = kept[c];
    table_time_selected(u) = kept_time;
    table_selected_rows(u) = kept_rows;
    // This test comes after the selection is restored, so a failed conversion leaves the page as
    // it was too.
    if (!text)
        return std::string();
    // The length comes from the conversion and the bytes are copied before the handle is disposed.
    std::string s(*text, size_t(length));
    DisposeHandle(text);
    return s;
}
