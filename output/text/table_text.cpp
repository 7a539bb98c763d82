/*
 * Turns a table page's settings and stored runs into text, from single numbers up to the
 * tab-separated copy for the clipboard. copy_table_text calls table_to_text, which walks rows and
 * columns and asks table_column_title, table_time_text and table_cell_text for the fields. Cells
 * find their sample through Column_Runs and their format through table_number_text, which also
 * serves the time labels. A false result from a title or cell means no field at all, while an
 * empty text still makes a field with its tab, so the two must stay distinct.
 */
#include "output/text/table_text.h"

#include "diagram/drawing/number_text.h"
#include "engine/kernel/run_order.h"
#include "engine/kernel/step.h"
#include "engine/run/history.h"
#include "output/pages/page_records.h"
#include "output/text/value_text.h"
#include "shell/links/link_server.h"
#include "store/model/entity.h"
#include "store/model/numbers.h"
#include "store/model/prefs.h"
#include "store/model/simulation_model.h"
#include "store/services/shell_services.h"
#include "toolbox/events/events.h"
#include "toolbox/resources.h"
#include "toolbox/scrap/scrap.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr SInt16 kRunLabelStrings = 1006;
constexpr SInt16 kStartWord = 10, kEndWord = 11, kPeriodEndWord = 34;
constexpr SInt16 kScaleSuffixes[3] = {12, 13, 14}; // thousands, millions, billions
constexpr double kScaleFactors[3] = {0.001, 0.000001, 0.000000001};
constexpr SInt16 kMonthStrings = 6002;
constexpr size_t kTitleNameLength = 70;

void copy_string(char *text, SInt16 list, SInt16 index)
{
    Str255 s;
    GetIndString(s, list, index);
    std::memcpy(text, s + 1, s[0]);
    text[s[0]] = 0;
}

// Cuts the addition to the room left beside the terminator. The text must already be
// zero-terminated within the buffer, or the unsigned subtraction wraps round.
void append_string(char *text, SInt16 list, SInt16 index)
{
    Str255 s;
    GetIndString(s, list, index);
    const size_t n = std::strlen(text);
    const size_t k = std::min<size_t>(s[0], kValueTextSize - 1 - n);
    std::memcpy(text + n, s + 1, k);
    text[n + k] = 0;
}

entity_struct *entity_record(SInt16 e)
{
    Entity_Handle h = e >= 0 ? model_entity_handle(current_simulation_model(), e) : nullptr;
    return h ? *h : nullptr;
}

bool flow_like(const entity_struct *x) { return is_flow_kind(x->kind); }
bool converter_like(const entity_struct *x) { return is_converter_kind(x->kind); }

// A locked table counts as finished even while the model runs. In reports without the
// end-of-interval flag its last row then gets the end word and a blank flow cell.
bool run_going(const Table_Type &t)
{
    return run_state().state != kRunStopped && !table_locked(const_cast<Table_Type &>(t));
}

// The stored runs a column reads: its variable's own run history (read through the run store),
// or a private copy that came with a document.
struct Column_Runs {
    SInt16 entity = -1;
    Handle runs = nullptr; // run_handle entries
    SInt16 count = 0;
    bool own_history = true;

    // The private copy is used only when the entity still exists and the copy is not the entity's
    // own handle. Its count is held to the entries the handle really has, so entry() cannot index
    // past the block. Without an entity exists() is false for each run.
    Column_Runs(Table_Var_Type &c, entity_struct *x) : entity(column_variable(c).index)
    {
        if (c.histories && x && c.histories != x->run_histories) {
            runs = c.histories;
            count = SInt16(std::min<Size>(column_run_count(c), GetHandleSize(runs) / Size(sizeof(run_handle))));
            own_history = false;
        } else if (x) {
            runs = x->run_histories;
            count = x->history_count;
        }
    }
    const run_handle *entry(SInt16 s) const
    {
        return runs && s >= 0 && s < count ? &reinterpret_cast<const run_handle *>(*runs)[s] : nullptr;
    }
    bool exists(SInt16 s) const
    {
        const run_handle *r = entry(s);
        return r && r->data;
    }
    bool has_second(SInt16 s) const
    {
        const run_handle *r = entry(s);
        return r && r->extra;
    }
    // Element i of run s: of its second values block when asked and it has one.
    double value(SInt16 s, SInt32 i, bool second) const
    {
        const bool use_second = second && has_second(s);
        if (own_history)
            return stored_run_value(entity, s, i, use_second);
        // A private copy does not go through the run store, so the bounds are checked here: in a
        // block of 800 bytes element 99 is the last. A missing block or an index outside it gives
        // the undefined value.
        const run_handle *r = entry(s);
        Handle h = r ? (use_second ? r->extra : r->data) : nullptr;
        if (!h || i < 0 || Size(i + 1) * Size(sizeof(double)) > GetHandleSize(h))
            return undefined_value();
        double v;
        std::memcpy(&v, *h + Size(i) * Size(sizeof(double)), sizeof v);
        return v;
    }
};

// month(x): 1 to 12
SInt16 month_of(double x)
{
    // fmod keeps the sign of x, so results of 0 and below need the shift by 12: 14 gives 2, 12 and
    // 0 give 12, -1 gives 11.
    SInt16 m = SInt16(std::trunc(std::fmod(std::trunc(x), 12.0)));
    if (m <= 0)
        m = SInt16(m + 12);
    return m;
}

void month_name(char *text, double x) { copy_string(text, kMonthStrings, month_of(x)); }

// "a: b", cut to the text buffer.
void join(char *text, const std::string &a, const std::string &b)
{
    const std::string s = a + ": " + b;
    const size_t n = std::min(s.size(), size_t(kValueTextSize - 1));
    std::memcpy(text, s.data(), n);
    text[n] = 0;
}

// The decimals of the time labels taken from DT: the digits after the point of 1 - frac(dt).
SInt16 dt_decimals(double dt)
{
    const double fraction = dt - std::trunc(dt);
    if (fraction == 0.0)
        return 0;
    char s[64];
    // For dt 0.25 the text is 0.75, and its four characters less the leading "0." leave 2
    // decimals. Subtracting from 1 keeps a small dt in plain notation, where %g would write
    // 0.00001 as 1e-05. A fraction too small for six digits prints as 1 and gives 0 decimals.
    std::snprintf(s, sizeof s, "%g", 1.0 - fraction);
    const int n = int(std::strlen(s)) - 2;
    return SInt16(n > 0 ? n : 0);
}

// A growing text in a handle: 1024 bytes at first, 256 more whenever fewer than 3 remain.
struct Text_Builder {
    Handle h = nullptr;
    Size length = 0;
    bool failed = false;

    bool start()
    {
        h = NewHandle(1024);
        failed = h == nullptr;
        return !failed;
    }
    void add(const char *s, size_t n)
    {
        // Room is tested before each byte, so one long text can grow the handle several times.
        // After a failure later calls add nothing, and the handle stays allocated for
        // table_to_text to dispose.
        for (size_t i = 0; i < n && !failed; ++i) {
            if (GetHandleSize(h) - length < 3) {
                SetHandleSize(h, GetHandleSize(h) + 256);
                if (MemError() != noErr) {
                    failed = true;
                    return;
                }
            }
            (*h)[length++] = s[i];
        }
    }
    void field(const char *s)
    {
        add(s, std::strlen(s));
        add("\t", 1);
    }
    // The line's last tab becomes CR LF.
    void end_line()
    {
        if (failed || length == 0 || (*h)[length - 1] != '\t')
            return;
        --length;
        add("\r\n", 2);
    }
    void drop_last_tab()
    {
        if (!failed && length > 0 && (*h)[length - 1] == '\t')
            --length;
    }
};

SInt16 text_row_count(Table_Type &t)
{
    SInt32 rows = table_row_count(t);
    // Earlier columns of a multi-run table may hold more rows than the page's count. The last
    // column is left out because table_cell_text gives it no cells past that count. The division
    // matches the limit there: 101 values at step 4 allow rows 0 to 24.
    if (table_multi_run(t) && table_column_count(t) > 1) {
        const SInt16 step = std::max<SInt16>(1, table_report_step(t));
        for (SInt16 c = 0; c + 1 < table_column_count(t); ++c)
            rows = std::max<SInt32>(rows, column_value_count(table_column(t, c)) / step);
    }
    return SInt16(rows);
}

// Row r is bit r + 1 of the selection set.
bool row_selected(Table_Type &t, SInt16 r) { return bitset_test(r + 1, table_selected_rows(t)); }

} // namespace

void table_number_text(char *text, Handle page, SInt16 column, double v)
{
    Table_Type &t = table_of(page);
    SInt16 code, style = 0, decimals = 1;
    if (column < 0) {
        code = table_time_decimals(t);
        if (code == kPrecisionAuto || code == kPrecisionCount) {
            code = kPrecisionCount;
            decimals = dt_decimals(table_dt(t));
        }
    } else {
        Table_Var_Type &c = table_column(t, column);
        code = column_decimals(c);
        style = column_number_style(c);
    }
    format_precision_text(text, v, code, decimals);
    if (!text[0] || std::strcmp(text, "?") == 0)
        return;
    std::string s = text;
    if (style == 1)
        format_currency(&s);
    else if (style == 2)
        s += '%';
    else if (style == 3)
        group_thousands(&s);
    std::snprintf(text, kValueTextSize, "%s", s.c_str());
}

void table_time_text(char *text, Handle page, SInt16 r)
{
    Table_Type &t = table_of(page);
    const double dt = table_dt(t);
    const SInt16 step = table_report_step(t);
    const double start = table_start_time(t);
    const double time = start + double(r) * step * dt;
    const SInt16 flags = table_report_flags(t);
    const bool end_of_interval = flags & kReportEndOfInterval;
    const Run_Specs *specs = current_run_specs();
    const bool calendar = (flags & kReportCalendarTime) && specs && specs->time_base == 4;
    char month[kValueTextSize], word[kValueTextSize];
    // Rounding absorbs the error of 1 / dt: dt 0.25 gives k = 4, so step 2 breaks the time unit
    // and step 8 does not. A dt above 2 gives k = 0, which must be kept away from fmod.
    const double k = std::floor(1.0 / dt + 0.5); // steps per time unit
    const bool broken_step = k != 0.0 && std::fmod(double(step), k) != 0.0;

    // No interval has ended at row 0, so it carries the start word. Each later row names the
    // period that has just closed, hence the time - 1 in the plain labels below.
    if (end_of_interval && r == 0) {
        copy_string(word, kRunLabelStrings, kStartWord);
        if (calendar) {
            month_name(month, start);
            join(text, month, word);
        } else {
            std::snprintf(text, kValueTextSize, "%s", word);
        }
        return;
    }
    if (!end_of_interval && r == table_row_count(t) - 1 && !run_going(t)) {
        copy_string(word, kRunLabelStrings, kEndWord);
        if (calendar) {
            month_name(month, time - 1);
            join(text, month, word);
        } else {
            std::snprintf(text, kValueTextSize, "%s", word);
        }
        return;
    }
    if (end_of_interval) {
        if (broken_step) {
            double whole = std::floor(time);
            const double f = time - whole;
            // Half a DT of tolerance catches a time that rounding put just beside a whole number.
            // With dt 0.25, step 2 and start 0, row 4 is time 2.0: f is 0, so whole drops to 1 and
            // is joined with the period end word. A time just below 2 already has whole = 1 and
            // keeps it. Row 3, time 1.5, joins 1 with the formatted 0.5.
            if (f < dt / 2 || 1 - f < dt / 2) {
                copy_string(word, kRunLabelStrings, kPeriodEndWord);
                if (f < dt / 2)
                    whole -= 1;
            } else {
                table_number_text(word, page, -1, f);
            }
            if (calendar) {
                month_name(month, whole);
                join(text, month, word);
            } else {
                char number[64];
                std::snprintf(number, sizeof number, "%.0f", whole);
                join(text, number, word);
            }
        } else if (calendar) {
            month_name(text, time - 1);
        } else {
            std::snprintf(text, kValueTextSize, "%.0f", time - 1);
        }
        return;
    }
    if (calendar) {
        if (broken_step) {
            month_name(month, std::floor(time));
            table_number_text(word, page, -1, time - std::floor(time));
            join(text, month, word);
        } else {
            month_name(text, time);
        }
        return;
    }
    table_number_text(text, page, -1, time);
}

bool table_column_title(char *text, Handle page, SInt16 column)
{
    Table_Type &t = table_of(page);
    Table_Var_Type &c = table_column(t, column);
    const SInt16 e = column_variable(c).index;
    if (e == -1) {
        text[0] = 0;
        return true;
    }
    entity_struct *x = entity_record(e);
    if (!x)
        return false;
    char name[kTitleNameLength + 1] = "";
    if (x->name)
        std::snprintf(name, sizeof name, "%s", reinterpret_cast<const char *>(*x->name));
    breaks_and_underscores_to_spaces(name);
    if (table_multi_run(t))
        join(text, std::to_string(column + 1), name);
    else
        std::snprintf(text, kValueTextSize, "%s", name);
    // Codes 1 to 3 pick the suffix here and the factor in table_cell_text, so heading and numbers
    // must change together. Other codes mean unscaled.
    const SInt16 scale = column_scale(c);
    if (scale >= 1 && scale <= 3)
        append_string(text, kRunLabelStrings, kScaleSuffixes[scale - 1]);
    return true;
}

double interval_flow_total(Handle page, SInt16 column, SInt16 run, SInt32 i)
{
    Table_Type &t = table_of(page);
    Table_Var_Type &c = table_column(t, column);
    const Column_Runs runs(c, entity_record(column_variable(c).index));
    // With step 4 and i = 8 the samples are 5 to 8, or 6 to 9 for the Runge-Kutta methods, whose
    // step flows are read one sample later. Near the start lo is held at 0, so fewer samples are
    // added. With dt 0.25 a steady flow of 2 gives 4 * 2 * 0.25 = 2.
    SInt32 lo = std::max<SInt32>(0, i - table_report_step(t) + 1), hi = i;
    if (table_method(t) == kRungeKutta2 || table_method(t) == kRungeKutta4) {
        ++lo;
        ++hi;
    }
    double total = 0.0;
    for (SInt32 k = lo; k <= hi; ++k)
        total += runs.value(run, k, true) * table_dt(t);
    return total;
}

bool table_column_run_exists(Handle page, SInt16 column, SInt16 run)
{
    Table_Var_Type &c = table_column(table_of(page), column);
    return Column_Runs(c, entity_record(column_variable(c).index)).exists(run);
}

double table_column_run_value(Handle page, SInt16 column, SInt16 run, SInt32 i, bool second)
{
    Table_Var_Type &c = table_column(table_of(page), column);
    return Column_Runs(c, entity_record(column_variable(c).index)).value(run, i, second);
}

bool table_cell_text(char *text, Handle page, SInt16 column, SInt16 r)
{
    Table_Type &t = table_of(page);
    Table_Var_Type &c = table_column(t, column);
    const SInt16 e = column_variable(c).index;
    entity_struct *x = entity_record(e);
    if (!x) {
        // A column without a variable has blank cells in the page's rows; one whose variable is
        // gone has no cells at all.
        if (e == -1 && r < table_row_count(t)) {
            text[0] = 0;
            return true;
        }
        return false;
    }
    const SInt16 flags = table_report_flags(t);
    const bool end_of_interval = flags & kReportEndOfInterval;
    const bool flow = flow_like(x);
    const bool summed = flow && (flags & kReportSummedFlows);
    const bool closing = end_of_interval && converter_like(x) && !summed;
    const bool in_run = in_run_selection(e, false, current_sector_specs());
    const SInt16 run = column_run(c);
    const Column_Runs runs(c, x);
    if (!runs.exists(run))
        return false;
    const bool past_end = r >= table_row_count(t);
    if (past_end) {
        const SInt16 step = std::max<SInt16>(1, table_report_step(t));
        if (!table_multi_run(t) || table_column_count(t) <= 1 || column == table_column_count(t) - 1 ||
            r >= column_value_count(c) / step)
            return false;
    }
    const bool going = run_going(t);
    SInt32 i = SInt32(table_report_step(t)) * r;
    text[0] = 0;
    // A flow belongs to an interval, so one row has none to show: the first when rows close
    // intervals, the last when rows open them and the run is over.
    if (flow) {
        if (end_of_interval && r == 0)
            return true;
        if (!end_of_interval && r == table_row_count(t) - 1 && !going)
            return true;
        if (x->defined == 0)
            return true;
        // A row that opens an interval totals the flow that follows it: at step 4, row 0 moves to
        // i = 4 and sums samples 0 to 3, or 1 to 4 with Runge-Kutta.
        if (!end_of_interval && summed)
            i += table_report_step(t);
    }
    // n limits the samples shown. The column's full count applies to an entity in the run
    // selection once the run is over or in rows past the end; otherwise entity_run_count decides.
    const SInt32 n = in_run && (!going || past_end) ? column_value_count(c) : entity_run_count(e, run, flow);
    bool carried = false;
    // In end-of-interval reports a converter without a sample for this row repeats its last one,
    // and a space before the number marks it as carried.
    if (i >= n && closing && in_run) {
        i = n - 1;
        carried = true;
    }
    const bool runge_kutta = table_method(t) == kRungeKutta2 || table_method(t) == kRungeKutta4;
    double value = 0.0;
    if (i >= 0 && i < column_value_count(c)) {
        if (summed) {
            // Without Runge-Kutta the last sample in the total is i - 1, so i steps back to it;
            // the test against n below must see the last sample really read.
            value = interval_flow_total(page, column, run, i - 1);
            if (!runge_kutta)
                --i;
        } else if (flow) {
            // At step 4, row 2 starts with i = 8. An end-of-interval row reads sample 7, or 8 with
            // Runge-Kutta; otherwise the row reads 8, or 9 with Runge-Kutta.
            if (runge_kutta && !end_of_interval)
                ++i;
            else if (!runge_kutta && end_of_interval && i > 0)
                --i;
            value = runs.value(run, i, true);
        } else {
            value = runs.value(run, i, false);
        }
    }
    // Tested after the shifts above, so a sample beyond n leaves a blank cell and whatever value
    // was picked up is dropped.
    if (i >= n)
        return true;
    const SInt16 scale = column_scale(c);
    if (scale >= 1 && scale <= 3)
        value *= kScaleFactors[scale - 1];
    char number[kValueTextSize];
    table_number_text(number, page, column, value);
    std::snprintf(text, kValueTextSize, carried ? " %s" : "%s", number);
    return true;
}

Handle table_to_text(Handle page, SInt32 *length, bool everything, bool with_titles)
{
    *length = 0;
    Text_Builder b;
    if (!b.start())
        return nullptr;
    Table_Type &t = table_of(page);
    const SInt16 columns = table_column_count(t);
    const SInt16 rows = text_row_count(t);
    const bool time_selected = everything || table_time_selected(t);
    auto column_selected_at = [&](SInt16 c) { return everything || column_selected(table_column(t, c)) != 0; };
    char text[kValueTextSize];

    if (table_time_down(t) == 1) {
        if (with_titles) {
            if (time_selected) {
                text[0] = 0;
                time_units_text(text, table_time_base(t));
                b.field(text);
            }
            for (SInt16 c = 0; c < columns; ++c)
                if (column_selected_at(c) && table_column_title(text, page, c))
                    b.field(text);
            b.end_line();
        }
        for (SInt16 r = 0; r < rows; ++r) {
            const Size line_start = b.length;
            const bool whole_row = row_selected(t, r);
            // With headings on, a selected row brings its time label even when the time column is
            // not selected, so the copied row can still be identified.
            if (time_selected || (with_titles && whole_row)) {
                table_time_text(text, page, r);
                b.field(text);
            }
            for (SInt16 c = 0; c < columns; ++c)
                if ((column_selected_at(c) || whole_row) && table_cell_text(text, page, c, r))
                    b.field(text);
            if (b.length == line_start)
                continue;
            // The row number is compared, not the count of lines written: only the page's last row
            // goes without CR LF, and a selection that stops earlier keeps it.
            if (r == rows - 1)
                b.drop_last_tab();
            else
                b.end_line();
        }
    } else {
        if (time_selected) {
            if (with_titles) {
                text[0] = 0;
                time_units_text(text, table_time_base(t));
                b.field(text);
            }
            for (SInt16 r = 0; r < rows; ++r) {
                table_time_text(text, page, r);
                b.field(text);
            }
            b.end_line();
        }
        // Selected rows also cross the columns that are not selected. With headings on, the times
        // of those rows are written once, as a line ahead of the first such column.
        const bool some_rows = !bitset_is_empty(table_selected_rows(t));
        bool labels_written = false;
        for (SInt16 c = 0; c < columns; ++c) {
            if (column_selected_at(c)) {
                if (with_titles && table_column_title(text, page, c))
                    b.field(text);
                for (SInt16 r = 0; r < rows; ++r)
                    if (table_cell_text(text, page, c, r))
                        b.field(text);
                b.end_line();
            } else if (some_rows) {
                if (with_titles && !labels_written) {
                    for (SInt16 r = 0; r < rows; ++r)
                        if (row_selected(t, r)) {
                            table_time_text(text, page, r);
                            b.field(text);
                        }
                    b.end_line();
                    labels_written = true;
                }
                for (SInt16 r = 0; r < rows; ++r)
                    if (row_selected(t, r) && table_cell_text(text, page, c, r))
                        b.field(text);
                b.end_line();
            }
        }
    }
    // Text_Builder keeps a failure until here, so the partial text is disposed in one place and
    // the loops above need no checks.
    if (b.failed) {
        DisposeHandle(b.h);
        return nullptr;
    }
    SetHandleSize(b.h, b.length);
    *length = SInt32(b.length);
    return b.h;
}

void copy_table_text(Handle page)
{
    SInt32 length = 0;
    const bool option_down = (current_modifiers() & optionKey) != 0;
    Handle text = table_to_text(page, &length, false, option_down);
    if (!text)
        return;
    ZeroScrap();
    PutScrap(length, FOUR_CC('T', 'E', 'X', 'T'), *text);
    DisposeHandle(text);

    Table_Type &t = table_of(page);
    const SInt16 columns = table_column_count(t);
    // The link counts the time as 0 and column c as c + 1. With only columns 1 and 2 selected,
    // first is 2, then column 2 moves last to 3 and column 3 stops the loop. Only the first
    // unbroken group enters the link, though the text holds each selected column.
    int first = columns, last = columns;
    if (table_time_selected(t)) {
        first = 0;
    } else {
        for (SInt16 c = 0; c < columns; ++c)
            if (column_selected(table_column(t, c))) {
                first = c + 1;
                break;
            }
    }
    last = first;
    while (last < columns && column_selected(table_column(t, SInt16(last))))
        ++last;
    copy_table_link(table_link_item(page, first, last).c_str());
}
