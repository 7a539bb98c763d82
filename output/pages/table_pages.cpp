/*
 * Creates, edits, rebuilds and frees table pages, whose columns either point at a variable's own
 * run histories or hold private copies of them. Ownership is decided by comparing handles, and the
 * routines that free or duplicate columns depend on that test. Edits can be made on a single
 * working table kept for the whole program: loading fills it with duplicates of a page's blocks,
 * and committing gives the page duplicates in return, so the two records can be freed separately.
 * Deleting a variable removes its columns from ordinary tables, while a multi-run table is cut
 * back to at most one column without a run.
 */
#include "output/pages/table_pages.h"

#include "dialogs/sensitivity/sense_page_window.h"
#include "engine/run/history.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/graph_pages.h"
#include "output/pages/page_blocks.h"
#include "shell/links/client_links.h"
#include "store/containers/bitset.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/controls/controls.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr SInt16 kPadStrings = 1006;
constexpr SInt16 kTableTitleItem = 51;

Handle g_working = nullptr;

Table_Var_Type *columns_of(Table_Type &t)
{
    return t.columns ? reinterpret_cast<Table_Var_Type *>(*t.columns) : nullptr;
}

// Gives null both for an invalid reference and for one whose entity has no handle. The pointer
// leads into the handle's block, so use it at once and don't keep it across calls that may move
// memory.
entity_struct *live_entity(Model_Index ref)
{
    if (!entity_ref_valid(ref))
        return nullptr;
    Entity_Handle h = entity_handle(static_cast<Simulation_Handle>(ref.container), ref.index);
    return h ? *h : nullptr;
}

void free_run_array(Handle runs)
{
    if (!runs)
        return;
    // The array carries no count of its own; the number of runs follows from the size of the
    // block.
    const Size count = GetHandleSize(runs) / Size(sizeof(run_handle));
    for (Size k = 0; k < count; ++k) {
        run_handle &r = reinterpret_cast<run_handle *>(*runs)[k];
        free_block(r.data);
        // Goes through the handle again instead of using r, so no reference into the array is
        // carried across the preceding call.
        free_block(reinterpret_cast<run_handle *>(*runs)[k].extra);
    }
    DisposeHandle(runs);
}

// A fresh empty selection set for `rows` report rows and the heading.
SET *new_row_set(SInt16 rows)
{
    // The extra bit is the heading's, so the set is never empty of positions: 5 rows give a span
    // of 6, and a negative count gives 1.
    const SInt32 span = SInt32(rows < 0 ? 0 : rows) + 1;
    return bitset_create(nullptr, 0, span, span);
}

// Frees the private copies, the columns, the title, the selection and the documentation.
void free_table_contents(Table_Type &t)
{
    // The private copies must go first, since they are reached through the columns block that is
    // freed next.
    for (SInt16 i = 0; i < t.column_count && t.columns; ++i)
        free_column_run_copy(t, i);
    free_block(t.columns);
    t.column_count = 0;
    free_block(t.title);
    t.value_8 = 0;
    if (t.marks)
        bitset_dispose(t.marks);
    t.marks = nullptr;
    free_block(t.footer);
    t.footer_length = 0;
}

// Deep copies of what the record owns: columns and their private copies, title, documentation
// and selection (an empty one sized row_count when there is none). False when memory failed.
bool duplicate_table_blocks(Table_Type &t)
{
    bool ok = true;
    // On entry the record is a plain copy of another one and still names that record's blocks.
    // Each handle is overwritten without being freed, because the other record still owns the
    // original; calling this on a record that is the sole owner would leak its blocks.
    if (t.column_count > 0 && t.columns) {
        t.columns = duplicate_block(t.columns);
        ok = t.columns != nullptr;
        // With the count at zero the loop below is skipped and no later code looks for columns in
        // a null block.
        if (!ok)
            t.column_count = 0;
        for (SInt16 i = 0; i < t.column_count; ++i) {
            Table_Var_Type &c = table_column(t, i);
            // A column that points at its variable's own history keeps that shared handle; only
            // private runs need a second copy.
            if (c.histories && column_has_private_runs(c)) {
                Handle copy = copy_private_runs(c.histories);
                table_column(t, i).histories = copy;
                ok = ok && copy;
            }
        }
    } else {
        t.columns = nullptr;
        t.column_count = 0;
    }
    if (t.title) {
        t.title = duplicate_block(t.title);
        ok = ok && t.title;
    }
    if (t.footer) {
        t.footer = duplicate_block(t.footer);
        ok = ok && t.footer;
    }
    t.marks = t.marks ? bitset_copy(nullptr, t.marks) : new_row_set(t.value_54);
    return ok && t.marks;
}

void set_default_title(Table_Type &t)
{
    const std::string title = list_text(kPadStrings, kTableTitleItem);
    t.title = new_text_block(title);
    // The length is stored beside the text and has to match it, so it is 0 when the block could
    // not be made.
    t.value_8 = t.title ? SInt16(title.size()) : 0;
}

void update_scroll_ranges(Handle page)
{
    Table_Type &t = table_of(page);
    // Scroll positions count from 1, and an empty table still allows 1. With 3 columns left, a
    // first column of 5 becomes 3, while a position of 2 stays.
    if (table_first_column(t) > std::max<SInt16>(t.column_count, 1))
        table_first_column(t) = std::max<SInt16>(t.column_count, 1);
    if (table_first_row(t) > std::max<SInt16>(table_row_count(t), 1))
        table_first_row(t) = std::max<SInt16>(table_row_count(t), 1);
}

// Removes column i of the record, freeing its private copy; the scroll positions follow.
void remove_column(Table_Type &t, SInt16 i)
{
    // Must come before the move, after which index i names the next column. The caller passes an i
    // from 0 to column_count - 1; it isn't checked here.
    free_column_run_copy(t, i);
    Table_Var_Type *all = columns_of(t);
    // Closes the gap: removing column 1 of 5 moves the 3 records behind it one place down.
    std::memmove(all + i, all + i + 1, size_t(t.column_count - i - 1) * sizeof(Table_Var_Type));
    --t.column_count;
    if (t.column_count == 0) {
        free_block(t.columns);
        table_row_count(t) = 0;
        table_first_column(t) = 1;
        table_first_row(t) = 1;
    } else {
        // Shrinks only after the move, so the record cut off at the end is one that has already
        // been moved down or removed.
        SetHandleSize(t.columns, Size(t.column_count) * Size(sizeof(Table_Var_Type)));
    }
}

// Grows the record's columns by one default column at position i; false when memory fails.
bool insert_column(Table_Type &t, SInt16 i)
{
    const Size size = Size(t.column_count + 1) * Size(sizeof(Table_Var_Type));
    if (!t.columns || t.column_count == 0) {
        free_block(t.columns);
        t.columns = NewHandleClear(size);
        if (!t.columns)
            return false;
    } else {
        // If growing fails, the count is still the old one and the columns remain as they were.
        SetHandleSize(t.columns, size);
        if (MemError() != noErr)
            return false;
    }
    Table_Var_Type *all = columns_of(t);
    // Inserting at 1 among 3 columns moves 2 records up; inserting at column_count moves none.
    std::memmove(all + i + 1, all + i, size_t(t.column_count - i) * sizeof(Table_Var_Type));
    // After the move this slot may still hold the bytes of the column that was shifted up,
    // including its histories handle. Overwriting them without freeing is right, because the
    // shifted column now owns that handle.
    init_table_column(all[i]);
    ++t.column_count;
    return true;
}

} // namespace

// --- Pages ---

void init_table_record(Table_Type &t, Handle pad)
{
    // Overwrites the whole record and frees nothing, so a record already in use must first go
    // through free_table_contents, as reset_working_table does.
    t = Table_Type{};
    t.pad = pad;
    table_multi_run(t) = 0;
    table_sense_page(t) = -1;
    table_variable(t) = ref_none();
    Handle play = current_parts().play;
    table_time_down(t) = play ? pref_table_default(play) : 0;
    table_first_column(t) = 1;
    table_first_row(t) = 1;
    if (const Run_Specs *specs = current_run_specs()) {
        table_start_time(t) = specs->start_time;
        table_dt(t) = specs->dt;
        table_time_base(t) = specs->time_base;
        table_method(t) = specs->integration_method;
    }
    table_report_step(t) = 1;
    table_report_flags(t) = SInt16((pref_opt_0(play) ? kReportEndOfInterval : 0) |
                                   (pref_opt_1_clear(play) ? kReportSummedFlows : 0));
    table_column_width(t) = 60;
    table_label_width(t) = 100;
    table_background_colour(t) = colour_screen() && pref_opt_12_clear(play) ? 240 : 0;
    table_run_stamp(t) = clock_stamp();
    table_time_colour(t) = 1;
    table_time_decimals(t) = -1;
}

Handle new_table_page(Handle pad)
{
    Handle page = new_pad_record(Size(sizeof(Table_Type)));
    if (!page)
        return nullptr;
    init_table_record(table_of(page), pad);
    set_default_title(table_of(page));
    // A page without a title block is given up; at this point the record owns no other blocks, so
    // disposing of the handle is enough.
    if (!table_title(table_of(page))) {
        DisposeHandle(page);
        return nullptr;
    }
    // Passing false as user_change applies the colour although the record already holds it, and
    // doesn't mark the document as changed.
    if (colour_screen())
        set_table_colour(page, table_background_colour(table_of(page)), false);
    table_multi_run(table_of(page)) = take_pending_multi_run() ? 1 : 0;
    if (pad && pad_h_scroll(pad))
        inval_pad(pad, false);
    return page;
}

void dispose_table_page(Handle page)
{
    if (!page)
        return;
    // Read first and released later: the columns go before the histories are pruned, and the page
    // handle stays valid until the sense page and the links, which are both given it, have been
    // dealt with.
    const SInt16 sense_page = table_sense_page(table_of(page));
    free_table_contents(table_of(page));
    svc_mark_changed();
    prune_run_histories();
    if (sense_page >= 0)
        release_sense_page(sense_page, nullptr, page);
    remove_table_links(page);
    DisposeHandle(page);
}

void set_table_colour(Handle page, SInt16 colour, bool user_change)
{
    // A user's colour equal to the page's changes nothing, so it leaves the document unmarked.
    if (!page || (user_change && table_background_colour(table_of(page)) == colour))
        return;
    table_background_colour(table_of(page)) = colour;
    if (pad_showing_page(page))
        inval_pad(page_owner(page), false);
    if (user_change)
        svc_mark_changed();
}

SInt16 table_min_width(Handle page)
{
    // With the starting widths of 100 for labels and 60 for a column this gives 177.
    return page ? SInt16(table_label_width(table_of(page)) + table_column_width(table_of(page)) + 17) : 0;
}

// --- Columns ---

void init_table_column(Table_Var_Type &c)
{
    c = Table_Var_Type{};
    column_decimals(c) = 2;
    column_number_style(c) = 3;
    column_colour(c) = 1;
    column_variable(c) = ref_none();
    // A run of -1 means the column shows no run yet; clear_multi_run_table and
    // free_table_column_runs both test for it.
    column_run(c) = -1;
}

bool column_has_private_runs(Table_Var_Type &c)
{
    if (!c.histories)
        return false;
    entity_struct *x = live_entity(c.variable);
    // Compares handles, not contents. A column counts as private when its variable is gone or when
    // the variable now has another history handle, so whatever replaces an entity's run_histories
    // must also update the columns that share it, or they will be treated as owners of the old
    // one.
    return !x || x->run_histories != c.histories;
}

Handle copy_private_runs(Handle runs)
{
    // This copies only the array; until the loop replaces them, its elements still name the
    // source's data and extra blocks.
    Handle copy = duplicate_block(runs);
    if (!copy)
        return nullptr;
    const Size count = GetHandleSize(copy) / Size(sizeof(run_handle));
    bool ok = true;
    // Runs to the end even after a failure. Each element then holds its own blocks or null, so
    // free_run_array can discard the copy without touching the source's blocks.
    for (Size k = 0; k < count; ++k) {
        run_handle &r = reinterpret_cast<run_handle *>(*copy)[k];
        Handle data = duplicate_block(r.data);
        Handle extra = duplicate_block(reinterpret_cast<run_handle *>(*copy)[k].extra);
        run_handle &s = reinterpret_cast<run_handle *>(*copy)[k];
        // A null duplicate counts as a failure only where the source had a block. The test has to
        // come before the two assignments, while s still holds the source handles.
        ok = ok && (data || !s.data) && (extra || !s.extra);
        s.data = data;
        s.extra = extra;
    }
    if (!ok) {
        free_run_array(copy);
        return nullptr;
    }
    return copy;
}

void free_column_run_copy(Table_Type &t, SInt16 i)
{
    if (i < 0 || i >= t.column_count || !t.columns)
        return;
    // A column's runs that are not its variable's own history are its own, whatever its run.
    Table_Var_Type &c = table_column(t, i);
    // A shared history belongs to the entity and must not be freed from here.
    if (!column_has_private_runs(c))
        return;
    free_run_array(c.histories);
    Table_Var_Type &d = table_column(t, i);
    // free_run_array takes the handle by value, so the field has to be cleared here to keep a
    // second call from freeing it again.
    d.histories = nullptr;
    d.history_count = 0;
}

void free_table_column_runs(Table_Type &t)
{
    // The first column speaks for the table: if it shows no run, nothing is freed for the others
    // either.
    if (t.column_count <= 0 || !t.columns || column_run(table_column(t, 0)) == -1)
        return;
    for (SInt16 i = 0; i < t.column_count; ++i)
        free_column_run_copy(t, i);
}

// Marks the document as changed but doesn't redraw, which lets a caller delete several columns and
// refresh the page once, as drop_entity_from_tables does.
void delete_table_column(Handle page, SInt16 i)
{
    if (!page || i < 0 || i >= table_column_count(table_of(page)))
        return;
    remove_column(table_of(page), i);
    update_scroll_ranges(page);
    svc_mark_changed();
}

bool append_table_column(Handle page)
{
    if (!page)
        return false;
    Table_Type &t = table_of(page);
    const SInt16 n = t.column_count;
    if (!insert_column(t, n))
        return false;
    Table_Type &u = table_of(page);
    // A new column takes its look from its left neighbour: the fourth, at index 3, copies from
    // index 2. The first column keeps the defaults of init_table_column.
    if (n > 0)
        copy_column_format(table_column(u, n), table_column(u, SInt16(n - 1)));
    return true;
}

// --- Variables that change ---

void drop_entity_from_tables(SInt16 entity)
{
    Handle book = current_parts().book;
    for (Pad_Page_Cursor c = first_pad_page(book, kTablePad, false); pad_page_cursor_valid(book, c);
         c = next_pad_page(book, c)) {
        Handle page = pad_page_at(book, c);
        if (!page)
            continue;
        Table_Type &t = table_of(page);
        if (!table_multi_run(t) && t.column_count > 0) {
            bool deleted = false;
            // Goes from last to first, so that a deletion doesn't shift columns still to be
            // examined; a variable shown twice loses both columns.
            for (SInt16 i = SInt16(table_of(page).column_count - 1); i >= 0; --i)
                if (column_variable(table_column(table_of(page), i)).index == entity) {
                    delete_table_column(page, i);
                    deleted = true;
                }
            if (deleted) {
                if (table_of(page).column_count == 0)
                    table_row_count(table_of(page)) = 0;
                refresh_table_page(page, false);
            }
        } else if (table_multi_run(t) && table_variable(t).index == entity) {
            // Rebuilt whether or not its first column shows a run yet: a column without a run
            // would otherwise keep naming the deleted variable.
            table_variable(t) = ref_none();
            // With the reference now empty, the rebuild leaves the table with no columns.
            rebuild_multi_run_table(page);
        }
    }
}

void refresh_tables_of_entity(SInt16 entity)
{
    Handle book = current_parts().book;
    for (Pad_Page_Cursor c = first_pad_page(book, kTablePad, false); pad_page_cursor_valid(book, c);
         c = next_pad_page(book, c)) {
        Handle page = pad_page_at(book, c);
        if (!page)
            continue;
        Table_Type &t = table_of(page);
        bool shows = false;
        // A multi-run table is judged by its table variable alone, an ordinary one by its columns
        // until the first match.
        if (table_multi_run(t))
            shows = table_variable(t).index == entity;
        else
            for (SInt16 i = 0; i < t.column_count && !shows; ++i)
                shows = column_variable(table_column(t, i)).index == entity;
        if (shows)
            refresh_table_page(page, false);
    }
}

void refresh_table_page(Handle page, bool now)
{
    if (!page || !pad_showing_page(page))
        return;
    inval_pad(page_owner(page), false);
    if (now)
        update_pad(page_owner(page));
}

void clear_multi_run_table(Handle page)
{
    if (!page)
        return;
    Table_Type &t = table_of(page);
    // A table whose first column has no run is already clear, so it is left alone and the document
    // isn't marked as changed.
    if (!table_multi_run(t) || t.column_count < 1 || !t.columns || column_run(table_column(t, 0)) < 0)
        return;
    rebuild_multi_run_table(page);
}

void rebuild_multi_run_table(Handle page)
{
    if (!page)
        return;
    Table_Type &t = table_of(page);
    const bool had_columns = t.column_count > 0 && t.columns;
    // Copied by value, since the loop below frees the columns block. It saves the last column's
    // format for the column put back afterwards.
    const Table_Var_Type kept = had_columns ? table_column(t, SInt16(t.column_count - 1)) : Table_Var_Type{};
    while (table_of(page).column_count > 0)
        remove_column(table_of(page), SInt16(table_of(page).column_count - 1));
    table_row_count(table_of(page)) = 0;
    table_sense_linked(table_of(page)) = 0;
    table_first_column(table_of(page)) = 1;
    table_first_row(table_of(page)) = 1;
    if (had_columns && entity_ref_valid(table_variable(table_of(page))) && append_table_column(page)) {
        Table_Type &u = table_of(page);
        Table_Var_Type &c = table_column(u, SInt16(u.column_count - 1));
        // Brings back the format but also stale run fields: the histories handle in kept may name
        // a private copy that remove_column has freed. The assignments that follow must therefore
        // reset the run, the counts and the handle.
        c = kept;
        column_variable(c) = table_variable(u);
        column_run(c) = -1;
        column_selected(c) = 0;
        column_value_count(c) = 0;
        column_run_count(c) = 0;
        column_runs(c) = nullptr;
    }
    if (Handle pad = page_owner(page); pad && pad_showing_page(page)) {
        ControlHandle v = pad_v_scroll(pad), h = pad_h_scroll(pad);
        // The scroll bar along the time axis, vertical when time runs down the page; its range
        // shrinks to 1 because no report rows are left.
        ControlHandle time_bar = table_time_down(table_of(page)) ? v : h;
        if (time_bar)
            SetCtlMax(time_bar, 1);
        if (v)
            SetCtlValue(v, 1);
        if (h)
            SetCtlValue(h, 1);
    }
    svc_mark_changed();
    // Comes after the columns have let go of their runs, so that histories are pruned against the
    // table's new state.
    prune_run_histories();
    refresh_table_page(page, false);
}

// --- Module start ---

void init_tables()
{
    Number_Format format;
    // Seven bytes are needed because byte 6 is the last one read. If the resource is missing or
    // shorter, the defaults of Number_Format are installed instead.
    if (Handle itl0 = GetResource(FOUR_CC('i', 't', 'l', '0'), 0); itl0 && GetHandleSize(itl0) >= 7) {
        const UInt8 *b = reinterpret_cast<const UInt8 *>(*itl0);
        format.decimal_point = char(b[0]);
        format.thousands = char(b[1]);
        // Bytes 3 to 5 hold the currency text; byte 2 is passed over.
        std::memcpy(format.currency, b + 3, 3);
        format.currency_format = b[6];
        ReleaseResource(itl0);
    }
    set_number_format(format);
}

// --- The working table ---

Handle working_table()
{
    // Made on first use and then kept, with no pad of its own. If the allocation fails the result
    // is null, and the next call tries again.
    if (!g_working) {
        g_working = new_pad_record(Size(sizeof(Table_Type)));
        if (g_working) {
            init_table_record(table_of(g_working), nullptr);
            set_default_title(table_of(g_working));
        }
    }
    return g_working;
}

bool load_working_table(Handle page)
{
    Handle w = working_table();
    if (!page || !w)
        return false;
    free_table_contents(table_of(w));
    // The old contents had to be freed before this, as their handles are lost here. Until
    // duplicate_table_blocks has run, both records name the same blocks, so nothing may be freed
    // in between.
    table_of(w) = table_of(page);
    duplicate_table_blocks(table_of(w));
    return false;
}

void working_table_append_column()
{
    if (Handle w = working_table())
        insert_column(table_of(w), table_column_count(table_of(w)));
}

void working_table_insert_column(SInt16 i)
{
    Handle w = working_table();
    // An index equal to the column count is accepted and appends.
    if (w && i >= 0 && i <= table_column_count(table_of(w)))
        insert_column(table_of(w), i);
}

SInt16 working_table_delete_column(SInt16 i)
{
    Handle w = working_table();
    // The result is the number of columns left: 0 for a negative index or no table, and the
    // unchanged count when i is past the end.
    if (!w || i < 0)
        return 0;
    Table_Type &t = table_of(w);
    if (i >= t.column_count)
        return t.column_count;
    remove_column(t, i);
    return table_of(w).column_count;
}

void commit_working_table(Handle page)
{
    Handle w = working_table();
    if (!page || !w)
        return;
    free_table_contents(table_of(page));
    svc_mark_changed();
    // The pad and the run stamp belong to the page, so they are put into the working record first
    // and survive the copy of the whole record below.
    table_of(w).pad = table_of(page).pad;
    table_run_stamp(table_of(w)) = table_run_stamp(table_of(page));
    SET *working_marks = table_of(w).marks;
    table_of(page) = table_of(w);
    Table_Type &t = table_of(page);
    // The copy left the page naming the working table's blocks. These fields are cleared so that
    // the two never share ownership, and are then refilled one by one with duplicates.
    t.columns = nullptr;
    t.column_count = 0;
    t.title = nullptr;
    t.footer = nullptr;
    t.marks = nullptr;
    // Columns: the page's own copy of the working ones.
    Table_Type &wt = table_of(w);
    if (wt.column_count > 0 && wt.columns) {
        table_of(page).columns = duplicate_block(wt.columns);
        // The count is set only once the block exists, so a failed duplicate leaves an empty table
        // rather than a count without columns.
        if (table_of(page).columns)
            table_of(page).column_count = wt.column_count;
    }
    Table_Type &p = table_of(page);
    if (p.column_count == 0) {
        // A multi-run table with a live variable never waits without a column: it gets one that
        // names the variable and shows no run.
        if (table_multi_run(p) && live_entity(table_variable(p))) {
            if (append_table_column(page)) {
                Table_Type &q = table_of(page);
                Table_Var_Type &c = table_column(q, SInt16(q.column_count - 1));
                column_variable(c) = table_variable(q);
                column_run_option(c) = table_multi_run_option(q);
                column_run(c) = -1;
            }
        } else {
            table_row_count(p) = 0;
        }
    } else {
        for (SInt16 i = 0; i < p.column_count; ++i) {
            Table_Var_Type &c = table_column(table_of(page), i);
            entity_struct *x = live_entity(c.variable);
            // Columns of a multi-run table are tied again to the history of their live variable,
            // with its present counts, instead of copying whatever runs the working table held.
            if (x && table_multi_run(table_of(page))) {
                c.histories = x->run_histories;
                column_run_count(c) = x->history_count;
                column_value_count(c) = x->history_capacity;
            } else if (column_has_private_runs(c)) {
                // The duplicated column still names the working table's private runs. Without its
                // own copy, freeing one table would take the runs from the other.
                Handle copy = copy_private_runs(c.histories);
                table_column(table_of(page), i).histories = copy;
                if (!copy)
                    table_column(table_of(page), i).history_count = 0;
            }
        }
    }
    // The scroll positions came from the working table and may lie beyond the columns the page
    // ended up with.
    update_scroll_ranges(page);
    if (table_title(table_of(w)))
        table_of(page).title = duplicate_block(table_title(table_of(w)));
    if (table_doc_text(table_of(w)))
        table_of(page).footer = duplicate_block(table_doc_text(table_of(w)));
    // Sized for the page's row count and then filled bit by bit from the working selection; with
    // no working selection the page gets an empty set.
    SET *marks = new_row_set(table_row_count(table_of(page)));
    if (marks && working_marks) {
        for (SInt32 b = bitset_first(working_marks); b < working_marks->high; b = bitset_next(b, working_marks))
            bitset_set(b, marks);
    }
    table_of(page).marks = marks;
}

void reset_working_table()
{
    Handle w = working_table();
    if (!w)
        return;
    // Saved because init_table_record clears the whole record, the pad included.
    Handle owner = table_of(w).pad;
    free_table_contents(table_of(w));
    init_table_record(table_of(w), owner);
    set_default_title(table_of(w));
}
