/*
 * Fills table pages with rows while the model runs and empties them again. A run start goes
 * through prepare_tables_for_run, which resets the unlocked pages that have columns;
 * update_tables_for_step then counts time steps in g_counter and appends a row to the pages that
 * are due, and finish_tables_after_run adds the closing row. append_table_row raises the row
 * count, has the shown variables' values computed into their entities, and draws the row if the
 * page can be seen. The row count has to be raised first, because both the values and the drawing
 * position are derived from it.
 */
#include "output/tables/table_rows.h"

#include "diagram/drawing/diagram_font.h"
#include "diagram/drawing/diagram_frame.h"
#include "diagram/drawing/diagram_update.h"
#include "dialogs/sensitivity/sense_page_window.h"
#include "engine/kernel/run_clock.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "engine/run/run_control.h"
#include "engine/sensitivity/sense_runs.h"
#include "output/pads/pad_embedding.h"
#include "output/pads/pad_windows.h"
#include "output/pads/pads.h"
#include "output/pages/page_blocks.h"
#include "output/pages/page_records.h"
#include "output/pages/table_pages.h"
#include "output/tables/table_drawing.h"
#include "output/tables/table_geometry.h"
#include "output/text/table_text.h"
#include "store/containers/bitset.h"
#include "shell/windows/drawing_window.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/prefs.h"
#include "store/model/sense_setup.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/controls/controls.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/windows/windows.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr SInt16 kMaxRows = 32767;
constexpr SInt16 kFlowLikeConverter = 0x200;

SInt32 g_counter = 1;

entity_struct *column_entity(Table_Var_Type &c)
{
    // The answer is null when the reference is no longer valid or leads to no entity, so callers
    // have to test it.
    if (!entity_ref_valid(c.variable))
        return nullptr;
    Entity_Handle h = entity_handle(static_cast<Simulation_Handle>(c.variable.container), c.variable.index);
    return h ? *h : nullptr;
}

bool flow_like(const entity_struct *x)
{
    // A converter with the flag set is reported by the rules for flows, which matter in
    // compute_table_cell_value.
    return is_flow_kind(x->kind) || (is_converter_kind(x->kind) && (x->flags & kFlowLikeConverter));
}

bool has_columns(Table_Type &t) { return t.column_count > 0 && t.columns; }

// The first column speaks for the whole page here: a run number of 0 or more means a stored run.
bool shows_stored_run(Table_Type &t) { return has_columns(t) && column_run(table_column(t, 0)) >= 0; }

// The table pages of the current document, collected first so that a visit may redraw freely.
std::vector<Handle> table_pages()
{
    // The list holds pages and not cursors, so it does not depend on the book's cursor while the
    // pages are worked on.
    std::vector<Handle> pages;
    Handle book = current_parts().book;
    for (Pad_Page_Cursor c = first_pad_page(book, kTablePad, false); pad_page_cursor_valid(book, c);
         c = next_pad_page(book, c))
        if (Handle page = pad_page_at(book, c))
            pages.push_back(page);
    return pages;
}

bool run_in_progress() { return run_state().state != kRunStopped; }

bool page_on_screen(Handle page)
{
    if (!pad_showing_page(page))
        return false;
    WindowPtr w = pad_window(page_owner(page));
    return w && window_peek(w)->visible;
}

// Whether a run start must redraw the page at once (its rules or its report step change, or it
// shows rows that go).
bool needs_redraw(Table_Type &t, Handle play)
{
    // The page still holds the settings of its last run here, and they are compared with the
    // present preferences.
    const SInt16 flags = table_report_flags(t);
    if (bool(flags & kReportEndOfInterval) != pref_opt_0(play) ||
        bool(flags & kReportSummedFlows) != pref_opt_1_clear(play))
        return true;
    if (report_every_dt(play))
        return table_report_step(t) != 1;
    // The comparison is exact. Interval 1 with step 4 and dt 0.25 matches, but with dt 0.3 the
    // step is 3 and 3 * 0.3 is not 1, so such a page is redrawn at each start.
    if (report_interval(play) != table_report_step(t) * table_dt(t))
        return true;
    return !(table_multi_run(t) && shows_stored_run(t));
}

void prepare_page(Handle page)
{
    Handle play = current_parts().play;
    const Run_Specs *specs = current_run_specs();
    deselect_table_page(page);
    Table_Type &t = table_of(page);
    // This has to be asked before the fields below are overwritten, because it compares their old
    // values with the new settings.
    const bool redraw = needs_redraw(t, play);
    table_run_stamp(t) = clock_stamp();
    if (specs) {
        table_start_time(t) = specs->start_time;
        table_dt(t) = specs->dt;
        table_time_base(t) = specs->time_base;
        table_method(t) = specs->integration_method;
    }
    table_row_count(t) = 0;
    // The two reporting rules are taken from the preferences, while the calendar time and hidden
    // controls bits stay as the page had them.
    table_report_flags(t) = SInt16((pref_opt_0(play) ? kReportEndOfInterval : 0) |
                                   (pref_opt_1_clear(play) ? kReportSummedFlows : 0) |
                                   (table_report_flags(t) & (kReportCalendarTime | kReportHideControls)));
    // The step is worked out from table_dt, so the new dt has to be stored before this line.
    table_report_step(t) = report_every_dt(play) ? SInt16(1) : table_report_step_for(report_interval(play), table_dt(t));
    // The old sensitivity page number is kept until the new one is known, and is released below
    // only if the page really moved to another one.
    const SInt16 given_up = table_sense_page(t);
    if (table_multi_run(t) && sensitivity_on()) {
        table_sense_linked(t) = 1;
        Handle setup = current_sense_setup();
        table_sense_page(t) = setup ? reinterpret_cast<Sense_Setup *>(*setup)->current_page : SInt16(-1);
    } else {
        table_sense_linked(t) = 0;
        table_sense_page(t) = -1;
    }
    if (given_up >= 0 && given_up != table_sense_page(table_of(page)))
        release_sense_page(given_up, nullptr, page);
    // The set was sized for the rows of the last run. finish_tables_after_run makes a new one when
    // the row count is known.
    if (table_selected_rows(t)) {
        bitset_dispose(table_selected_rows(t));
        table_selected_rows(t) = nullptr;
    }
    const bool down = table_time_down(t);
    if (page_on_screen(page)) {
        Handle pad = page_owner(page);
        // A page scrolled along its time axis goes back to the start, since its rows are gone. The
        // scroll along the variables is kept.
        if ((down ? table_first_row(t) : table_first_column(t)) >= 2) {
            if (down)
                table_first_row(t) = 1;
            else
                table_first_column(t) = 1;
            set_table_scroll_ranges(page);
            inval_pad(pad, false);
        }
        // Sensitivity runs of mode 1 start each run's rows anew as plain runs do.
        const bool fresh_axis = !sensitivity_on() ||
                                sense_setup_type(reinterpret_cast<Sense_Setup_Handle>(current_sense_setup())) == 1;
        if (ControlHandle bar = down ? pad_v_scroll(pad) : pad_h_scroll(pad); bar && fresh_axis)
            SetCtlMax(bar, 1);
        if (redraw) {
            refresh_table_page(page, true);
        }
    } else if (down) {
        table_first_row(t) = 1;
    } else {
        table_first_column(t) = 1;
    }
}

// A pad in its own window is drawn whole; an embedded one only when it meets the diagram's
// content.
bool pad_within_content(Handle pad)
{
    if (!pad_is_embedded(pad))
        return true;
    WindowPtr w = pad_window(pad);
    return w && pad_meets_rect(pad, diagram_content_rect(w));
}

// Around a new row of an embedded pad, in its window's port: the row is clipped to the pad's
// visible part; the window's pending update stays pending; afterwards the diagram's text style
// and background come back.
class Embedded_Row_Drawing {
public:
    explicit Embedded_Row_Drawing(Handle pad) : pad_(pad_is_embedded(pad) ? pad : nullptr)
    {
        if (!pad_)
            return;
        WindowPtr w = pad_window(pad_);
        clip_ = NewRgn();
        pending_ = NewRgn();
        // The old clip has to be read before ClipRect and set_pad_clip replace it.
        if (clip_)
            GetClip(clip_);
        if (pending_ && window_peek(w)->updateRgn)
            CopyRgn(window_peek(w)->updateRgn, pending_);
        ClipRect(&w->portRect);
        set_pad_clip(pad_);
    }
    ~Embedded_Row_Drawing()
    {
        if (!pad_)
            return;
        if (pending_) {
            InvalRgn(pending_);
            DisposeRgn(pending_);
        }
        if (clip_) {
            SetClip(clip_);
            DisposeRgn(clip_);
        }
        set_diagram_font();
        if (colour_screen())
            PmBackColor(drawing_background_colour());
    }
    Embedded_Row_Drawing(const Embedded_Row_Drawing &) = delete;
    Embedded_Row_Drawing &operator=(const Embedded_Row_Drawing &) = delete;

private:
    Handle pad_;
    RgnHandle clip_ = nullptr;
    RgnHandle pending_ = nullptr;
};

// Follows the newest row on screen.
void show_new_row(Handle page, bool add)
{
    Table_Type &t = table_of(page);
    Handle pad = page_owner(page);
    const bool down = table_time_down(t);
    ControlHandle bar = down ? pad_v_scroll(pad) : pad_h_scroll(pad);
    const SInt16 rows = table_row_count(t);
    // The bar's range grows with the rows before the page may be scrolled to the newest one below.
    if (bar)
        SetCtlMax(bar, std::max<SInt16>(rows, 1));
    WindowPtr w = pad_window(pad);
    Port_Keeper keep(reinterpret_cast<GrafPtr>(w));
    // Made after the port is switched, because it reads and sets the clip of the current port. It
    // is also destroyed first, so its restoring still happens in the window's port.
    const Embedded_Row_Drawing embedded(pad);
    PenState pen;
    GetPenState(&pen);
    TextFont(1);
    TextSize(kTableFontSize);
    TextFace(normal);
    // With the first row, position 0 is drawn as well, which holds the headings along the time
    // axis.
    if (rows == 1) {
        if (down)
            draw_table_time_row(page, 0);
        else
            draw_table_time_column(page, 0);
    }
    const SInt16 first = down ? table_first_row(t) : table_first_column(t);
    if (run_state().state == kRunPaused && !add) {
        // The row shown at the pause goes: its cells are drawn again by the next update.
        for (SInt16 i = 0; i < table_column_count(t); ++i) {
            // This turns the 0-based variable into its place on the grid: variable 4 with first 3
            // shown takes position 3. For a variable out of view table_cell_rect has to answer
            // false.
            const SInt16 variable = SInt16(i - (down ? table_first_column(t) : table_first_row(t)) + 2);
            Rect cell;
            if (table_cell_rect(page, down ? variable : SInt16(rows - first + 1), down ? SInt16(rows - first + 1) : variable, &cell)) {
                // The inset keeps the invalid area off the cell's edges.
                InsetRect(&cell, 2, 1);
                InvalRect(&cell);
            }
        }
    }
    const SInt16 position = SInt16(rows - first + 1);
    if (down)
        draw_table_time_row(page, position);
    else
        draw_table_time_column(page, position);
    const SInt16 visible = down ? visible_table_rows(page) : visible_table_columns(page);
    // The count of visible positions includes position 0. With 10 visible and first 1, row 8 still
    // leaves the page where it is, but row 9 scrolls it to 9 - 10 + 3 = 2, which brings that row
    // to position 8 and leaves room after it.
    if (visible - 3 < rows - first)
        scroll_table_time_axis(page, SInt16(std::max(1, rows - visible + 3)));
    SetPenState(&pen);
}

void clear_page_rows(Handle page)
{
    Table_Type &t = table_of(page);
    table_row_count(t) = 0;
    table_first_column(t) = 1;
    table_first_row(t) = 1;
    if (Handle pad = page_owner(page); pad && pad_showing_page(page)) {
        ControlHandle v = pad_v_scroll(pad), h = pad_h_scroll(pad);
        // The time bar's range shrinks to 1 because no rows remain; the other bar keeps its range
        // and just returns to the start.
        if (ControlHandle time_bar = table_time_down(t) ? v : h)
            SetCtlMax(time_bar, 1);
        if (v)
            SetCtlValue(v, 1);
        if (h)
            SetCtlValue(h, 1);
    }
    for (SInt16 i = 0; i < table_of(page).column_count && table_of(page).columns; ++i) {
        // The copy has to be freed while the column still holds its run data, as the lines below
        // clear the pointer and the counts.
        free_column_run_copy(table_of(page), i);
        Table_Var_Type &d = table_column(table_of(page), i);
        column_run(d) = -1;
        column_value_count(d) = 0;
        column_run_count(d) = 0;
        column_runs(d) = nullptr;
    }
    refresh_table_page(page, false);
}

} // namespace

// --- Run control ---

SInt16 table_report_step_for(double interval, double dt)
{
    // Written so that a dt that is not a number fails the test too, along with zero and negative
    // ones.
    if (!(dt > 0) || !std::isfinite(interval))
        return 1;
    // The half rounds to the nearest whole step: interval 1 with dt 0.25 gives 4, and with dt 0.3
    // it gives 3. Interval 0.1 with dt 0.25 gives 0 and is raised to 1 below.
    const double steps = std::floor(interval / dt + 0.5);
    if (!(steps >= 1))
        return 1;
    return steps > kMaxRows ? kMaxRows : SInt16(steps);
}

SInt32 table_report_counter() { return g_counter; }

bool prepare_tables_for_run()
{
    const std::vector<Handle> pages = table_pages();
    for (Handle page : pages)
        if (!table_locked(table_of(page)) && has_columns(table_of(page)))
            prepare_page(page);
    // The answer says whether the document has table pages at all, counting locked ones and ones
    // without columns.
    return !pages.empty();
}

void update_tables_for_step()
{
    const SInt32 phase = g_run_clock.run_phase;
    if (phase == kPhaseInitialising) {
        g_counter = 1;
    } else if (phase == kPhaseStepping) {
        ++g_counter;
    } else if (phase == kPhaseResumed) {
        // A resumed run finds its count again from the time: start 0, dt 0.25 and time 2 give 8 +
        // 1 = 9. The half absorbs small errors in the division. No row is added for the resumption
        // itself.
        if (const Run_Specs *specs = current_run_specs(); specs && specs->dt > 0)
            g_counter = SInt32(std::trunc((g_run_clock.sim_time - specs->start_time) / specs->dt + 0.5)) + 1;
        return;
    } else {
        return;
    }
    for (Handle page : table_pages()) {
        Table_Type &t = table_of(page);
        if (table_locked(t) || !has_columns(t))
            continue;
        const SInt32 step = std::max<SInt16>(table_report_step(t), 1);
        // The counter starts at 1, so step 4 is due at 5, 9 and 13. A page reporting the end of
        // the interval also gets a row at the start. Other pages get a row once its interval has
        // passed, so row 1 comes at count 5 and their last row is left to finish_tables_after_run.
        const bool due = phase == kPhaseInitialising ? bool(table_report_flags(t) & kReportEndOfInterval)
                                                     : (step + g_counter - 1) % step == 0;
        if (due)
            append_table_row(page, true);
    }
}

void finish_tables_after_run()
{
    for (Handle page : table_pages()) {
        Table_Type &t = table_of(page);
        if (table_locked(t))
            continue;
        if (table_selected_rows(t))
            bitset_dispose(table_selected_rows(t));
        // The set leaves room for the row that may be added below. Ten rows give a span of 13:
        // after the addition there are eleven, and the selection walk then tests bits 0 to 12.
        const SInt32 span = SInt32(table_row_count(t)) + 3;
        table_selected_rows(table_of(page)) = bitset_create(nullptr, 0, span, span);
        // This closing row completes pages that do not report the end of the interval; the others
        // received theirs during the run.
        if (has_columns(table_of(page)) && !(table_report_flags(table_of(page)) & kReportEndOfInterval) &&
            !run_display_suppressed())
            append_table_row(page, true);
        if (page_on_screen(page)) {
            const Rect p = pad_window_rect(page_owner(page));
            // This is the part of the top strip above the label column, which the next update
            // draws again.
            const Rect stamp{p.top, p.left, SInt16(p.top + kTableTopStrip),
                             SInt16(p.left + table_label_width(table_of(page)))};
            Port_Keeper keep(reinterpret_cast<GrafPtr>(pad_window(page_owner(page))));
            InvalRect(&stamp);
        }
        const Run_Specs *specs = current_run_specs();
        if (specs && g_run_clock.sim_time <= specs->stop_time && table_multi_run(table_of(page)))
            refresh_table_page(page, true);
        else if (sensitivity_on() && page_on_screen(page))
            update_pad(page_owner(page));
    }
}

// --- Rows ---

void append_table_row(Handle page, bool add)
{
    if (!page)
        return;
    Table_Type &t = table_of(page);
    // At the limit of 32767 rows the count stands still, and the newest row's values and drawing
    // replace those of the last one.
    if (add && table_row_count(t) < kMaxRows)
        ++table_row_count(t);
    const Embedded_Pad_Drawing drawing(page_owner(page));
    const bool down = table_time_down(t);
    const SInt16 positions = down ? visible_table_columns(page) : visible_table_rows(page);
    const SInt16 first = down ? table_first_column(t) : table_first_row(t);
    for (SInt16 p = 1; p < positions; ++p) {
        // Position 1 is the first shown variable and first counts from 1, so first 3 at position 2
        // is index 3. Variables scrolled out of view are not computed for the row.
        const SInt16 i = SInt16(first + p - 2);
        if (i >= 0 && i < table_column_count(table_of(page)))
            compute_table_cell_value(page, i);
    }
    Handle pad = page_owner(page);
    if (!pad || !pad_showing_page(page))
        return;
    if (page_on_screen(page) && table_page_big_enough(page) && pad_within_content(pad))
        show_new_row(page, add);
    else
        set_table_scroll_ranges(page);
}

void compute_table_cell_value(Handle page, SInt16 column)
{
    Table_Type &t = table_of(page);
    // A column out of range, or below one without an entity or a stored run, returns before
    // display_value is touched, so the entity keeps the value it had.
    if (column < 0 || column >= table_column_count(t) || !table_columns(t))
        return;
    Table_Var_Type &c = table_column(t, column);
    entity_struct *x = column_entity(c);
    const SInt16 run = column_run(c);
    if (!x || run < 0 || run >= column_run_count(c) || !table_column_run_exists(page, column, run))
        return;
    const SInt32 s = std::max<SInt16>(table_report_step(t), 1);
    // The row being computed is the newest one, counted from 0. The third row with step 4 gives n
    // = 2 and e = 8, the index of its time step in the stored run.
    const SInt32 n = SInt32(table_row_count(t)) - 1;
    SInt32 e = n * s;
    const SInt16 flags = table_report_flags(t);
    const bool end_of_interval = flags & kReportEndOfInterval;
    const bool summed = flags & kReportSummedFlows;
    const bool flow = flow_like(x);
    if (flow) {
        // The first row has no interval before it, so at the end of the interval a flow has
        // nothing to report there.
        if (end_of_interval && n == 0)
            return;
        if (!end_of_interval) {
            if (!run_in_progress() || table_locked(t))
                return;
            // A sum that starts at the row's time covers the steps after it, so the end moves on
            // by one report step: row 1 with step 4 ends at 4 instead of 0.
            if (summed)
                e += s;
        }
    }
    const bool runge_kutta = table_method(t) == kRungeKutta2 || table_method(t) == kRungeKutta4;
    double value = 0.0;
    // A step outside the stored values reports 0 instead of keeping the old display value.
    if (e >= 0 && e < column_value_count(c)) {
        if (flow && summed) {
            // With e = 4 and step 4 the sum takes the stored values 1 to 4 for the Runge-Kutta
            // methods and 0 to 3 for the others. Both are four values, each weighted with dt.
            const SInt32 lo = std::max<SInt32>(0, e - s) + (runge_kutta ? 1 : 0);
            const SInt32 hi = runge_kutta ? e : e - 1;
            for (SInt32 i = lo; i <= hi; ++i)
                value += table_dt(t) * table_column_run_value(page, column, run, i, true);
        } else if (flow) {
            // A single flow value follows the same shift: at e = 4, Runge-Kutta reads 5 for the
            // start of an interval and 4 for its end, while the other methods read 4 and 3.
            if (runge_kutta && !end_of_interval)
                ++e;
            else if (!runge_kutta && end_of_interval && e > 0)
                --e;
            value = table_column_run_value(page, column, run, e, true);
        } else {
            value = table_column_run_value(page, column, run, e, false);
        }
    }
    // The value goes to the entity and not to the column, so two columns of one entity share it.
    x->display_value = value;
}

// --- Clearing ---

void clear_table(Handle page)
{
    if (!page || table_locked(table_of(page)))
        return;
    // Multi-run pages are cleared by their own method, and neither the pruning nor the change mark
    // below is reached from here.
    if (table_multi_run(table_of(page))) {
        clear_multi_run_table(page);
        return;
    }
    clear_page_rows(page);
    // Pruning comes after the columns have dropped their run numbers, since before that they would
    // still refer to their runs.
    prune_run_histories();
    svc_mark_changed();
}

void clear_all_tables(Handle book)
{
    // The pages come from the book passed in, which need not be that of the current document, so
    // table_pages does not serve here.
    std::vector<Handle> pages;
    for (Pad_Page_Cursor c = first_pad_page(book, kTablePad, false); pad_page_cursor_valid(book, c);
         c = next_pad_page(book, c))
        if (Handle page = pad_page_at(book, c))
            pages.push_back(page);
    for (Handle page : pages)
        if (!table_locked(table_of(page)))
            clear_table(page);
}

void reset_tables()
{
    for (Handle page : table_pages())
        if (!table_locked(table_of(page)))
            clear_multi_run_table(page);
}

bool any_multi_run_table_in_use()
{
    for (Handle page : table_pages()) {
        Table_Type &t = table_of(page);
        // A locked page does not count, and neither does a multi-run page whose first column has
        // no stored run.
        if (!table_locked(t) && table_multi_run(t) && shows_stored_run(t))
            return true;
    }
    return false;
}
