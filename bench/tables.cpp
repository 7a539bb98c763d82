// Table pages: the full redraw of a page of 1,000 report rows by 50 columns in an 800 x 600 pad,
// and the one-row scroll that moves the page's pixels and draws only the row that comes into view.
#include "output/pages/page_records.h"
#include "output/pages/table_pages.h"
#include "output/tables/table_drawing.h"
#include "shell/palettes/colour.h"
#include "store/model/entity.h"
#include "store/model/simulation_model.h"
#include "toolbox/fonts/draw_text.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw/gworld.h"
#include "toolbox/resources.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

constexpr SInt16 kColumns = 50;
constexpr SInt16 kRows = 1000;

// A page of its own model: 50 variables with one stored run of 1,000 points each.
struct Table_Sample {
    Simulation_Handle model = nullptr;
    Handle pad = nullptr, page = nullptr;
    GWorldPtr world = nullptr;
    GrafPtr saved = nullptr;

    Table_Sample()
    {
        InitResources();
        set_colour_count(256, false, 0, 1);
        model = new_simulation_model();
        set_simulation_model(model);
        // Times 0 to 999 in steps of 1 make exactly 1,000 points, the number stored for each
        // variable below and set as the table's row count. Change one and the others must follow.
        set_run_times(0, kRows - 1, 1);
        const Rect r{0, 0, 600, 800};
        pad = NewHandleClear(sizeof(Pad));
        pad_of(pad).kind = kTablePad;
        pad_of(pad).rect = r;
        pad_of(pad).own_window = pad_of(pad).showing_window = kNoPadWindow;
        page = NewHandleClear(sizeof(Table_Type));
        Table_Type &t = table_of(page);
        init_table_record(t, pad);
        table_time_down(t) = 1;
        table_dt(t) = 1;
        table_report_step(t) = 1;
        table_report_flags(t) = kReportEndOfInterval;
        table_row_count(t) = kRows;
        table_columns(t) = NewHandleClear(Size(kColumns) * Size(sizeof(Table_Var_Type)));
        table_column_count(t) = kColumns;
        for (SInt16 n = 0; n < kColumns; ++n) {
            // Even columns get one entity kind and odd columns the other, 25 of each.
            const SInt16 e = create_entity(n % 2 ? 'f' : 's', true);
            const std::string name = "Variable_" + std::to_string(n + 1);
            Entity_Handle h = entity_at(e);
            set_entity_name(h, name.c_str(), SInt16(name.size()));
            (*h)->defined = 1;
            // NewHandle does not clear its block, so the loop has to write all kRows values before
            // anything reads them.
            Handle data = NewHandle(Size(kRows) * Size(sizeof(double)));
            auto *v = reinterpret_cast<double *>(*data);
            // The values swing between 1,000 and 9,000, and a higher column swings faster. Row 100
            // of the first column is 5000 + 4000 * sin(1.0), about 8366.
            for (SInt32 i = 0; i < kRows; ++i)
                v[i] = 5000 + 4000 * std::sin(i * (n + 1) * 0.01);
            (*h)->run_histories = NewHandleClear(sizeof(run_handle));
            reinterpret_cast<run_handle *>(*(*h)->run_histories)[0].data = data;
            (*h)->history_count = 1;
            (*h)->history_capacity = (*h)->stored_point_count = kRows;
            // The record is reached through the page handle again, because the allocations in this
            // loop may have moved a handle's block.
            Table_Var_Type &c = table_column(table_of(page), n);
            init_table_column(c);
            column_variable(c) = Model_Index{model, e};
            column_run(c) = 0;
            column_run_count(c) = 1;
            column_value_count(c) = kRows;
        }
        // The port is remembered before SetGWorld replaces it, so that the destructor can put it
        // back.
        GetPort(&saved);
        NewGWorld(&world, 32, &r, nullptr, nullptr, 0);
        SetGWorld(world, nullptr);
        // One draw before the timing starts gives the scroll benchmark a full page of pixels to
        // move.
        draw_table_page(page);
    }
    ~Table_Sample()
    {
        // The old port comes back before the world it replaced is disposed of. The columns go
        // before the page, since their handle is found in the page's record, and the model stops
        // being the current one before it is freed.
        SetPort(saved);
        DisposeGWorld(world);
        DisposeHandle(table_columns(table_of(page)));
        DisposeHandle(page);
        DisposeHandle(pad);
        set_simulation_model(nullptr);
        dispose_simulation_model(model);
    }
};

void BM_TableFullRedraw(benchmark::State &state)
{
    // The sample is built outside the loop, so setting it up is not timed.
    Table_Sample s;
    for (auto _ : state)
        draw_table_page(s.page);
}
BENCHMARK(BM_TableFullRedraw)->Unit(benchmark::kMillisecond);

void BM_TableScrollOneRow(benchmark::State &state)
{
    Table_Sample s;
    SInt16 direction = 1;
    for (auto _ : state) {
        // Down to the end and back up, one row at a time.
        const SInt16 first = table_first_row(table_of(s.page));
        // The direction is kept between iterations and changes near the ends alone. With 1,000
        // rows it turns upward once the first row shown is 960 or more, and downward again at 1 or
        // less.
        if (first >= kRows - 40)
            direction = -1;
        else if (first <= 1)
            direction = 1;
        benchmark::DoNotOptimize(shift_table_time_axis(s.page, direction));
    }
}
BENCHMARK(BM_TableScrollOneRow)->Unit(benchmark::kMillisecond);

} // namespace
