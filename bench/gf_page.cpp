// The graphical-function page headless on a table of 1,500 points: one sample of a drag (a point
// set from the pointer, redrawing its neighbouring segments over the grid), the point count
// changed from 11 to 1,500, and 1,500 numbers pasted over the whole output column.
#include "diagram/diagram_start.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/graphical/gf_graph.h"
#include "dialogs/graphical/gf_page.h"
#include "dialogs/graphical/gf_page_state.h"
#include "dialogs/graphical/gf_points.h"
#include "dialogs/graphical/gf_table.h"
#include "engine/startup.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"
#include "toolbox/scrap/scrap.h"
#include "toolbox/testing/test_driver.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Times three edits of the graphical-function page from inside its open dialog. Each benchmark
// hands with_page a callback, which is registered as the dialog's script before the dialog opens,
// so the whole timing loop runs while the page is live. with_page first calls start_once, then
// builds a model with one converter, and clears the current model pointers before it releases that
// model. The callbacks reach the page through gf_page(), the state they share with the dialog
// code.
void start_once()
{
    // Each benchmark comes through here, and the library may call one several times to settle its
    // iteration count, so the services are started on the first call only.
    static bool started = false;
    if (started)
        return;
    InitResources();
    start_test_session();
    start_engine("/dev/null");
    start_diagram();
    start_dialogs();
    started = true;
}

// A converter with a table of `points` points; `work` runs while the page is open on it.
void with_page(SInt16 points, const std::function<void(DialogPtr)> &work)
{
    start_once();
    Model_Handle model = new_model();
    set_simulation_model(model_simulation(model));
    set_drawing_model(model_layer_drawing(model));
    current_parts().model = model;
    SInt16 object = create_diagram_entity('c', Point{100, 100}, kNoIndex, false);
    SInt16 e = object_to_entity_index(model, object);
    set_entity_name(entity_at(e), "lookup", 6);
    std::vector<double> x(static_cast<size_t>(points)), y(static_cast<size_t>(points));
    // The outputs jump about within 0 to 99: point 3 gets 111 % 100 = 11 and point 4 gets 148 %
    // 100 = 48. The maximum of 100 set below covers them.
    for (SInt16 i = 0; i < points; ++i)
        x[size_t(i)] = i, y[size_t(i)] = (i * 37) % 100;
    Handle hx = NewHandle(Size(x.size() * sizeof(double))), hy = NewHandle(Size(y.size() * sizeof(double)));
    std::memcpy(*hx, x.data(), x.size() * sizeof(double));
    std::memcpy(*hy, y.data(), y.size() * sizeof(double));
    set_gf_table(e, points, hx, hy);
    DisposeHandle(hx);
    DisposeHandle(hy);
    (**entity_at(e)).gf_y_max = 100;
    script_dialog_check(work);
    graphical_function_dialog(e, 0); // ends as Cancel once the script is done
    current_parts().model = nullptr;
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    release_model(model);
}

void BM_DragSampleOn1500Points(benchmark::State &state)
{
    with_page(1500, [&state](DialogPtr) {
        // Points 3 to 9 take turns while the height flips on each sample. Seven is odd, so a point
        // meets the other height at its next turn: sample 1 puts point 3 near the top, sample 8
        // near the bottom.
        SInt32 v = gf_page().graph_rect.top + 10;
        SInt16 i = 3;
        for (auto _ : state) {
            set_gf_point_from_pixel(i, v);
            v = v == gf_page().graph_rect.top + 10 ? gf_page().graph_rect.bottom - 20 : gf_page().graph_rect.top + 10;
            i = SInt16(i == 9 ? 3 : i + 1);
        }
    });
}
BENCHMARK(BM_DragSampleOn1500Points)->Unit(benchmark::kMicrosecond);

void BM_CountFrom11To1500(benchmark::State &state)
{
    with_page(11, [&state](DialogPtr) {
        Gf_Page &p = gf_page();
        for (auto _ : state) {
            // The return to 11 is left out of the time, so each timed commit grows the table from
            // 11 points to 1,500 instead of confirming an unchanged count.
            state.PauseTiming();
            gf_set_field(kGfCount, "11");
            p.focus = kGfCount;
            commit_gf_point_count();
            gf_set_field(kGfCount, "1500");
            state.ResumeTiming();
            commit_gf_point_count();
        }
        state.counters["points"] = p.count;
    });
}
BENCHMARK(BM_CountFrom11To1500)->Unit(benchmark::kMillisecond);

void BM_Paste1500Numbers(benchmark::State &state)
{
    std::string text;
    // The values run from 0 to 96 and so stay below the table's maximum of 100.
    for (int i = 0; i < 1500; ++i)
        text += std::to_string(i % 97) + "\r\n";
    with_page(1500, [&state, &text](DialogPtr) {
        ZeroScrap();
        PutScrap(SInt32(text.size()), FOUR_CC('T', 'E', 'X', 'T'), text.data());
        for (auto _ : state) {
            state.PauseTiming();
            // The whole column is selected anew, untimed, because the paste before it may have
            // left another selection.
            select_all_gf_outputs();
            state.ResumeTiming();
            paste_gf_text();
        }
        state.counters["points"] = gf_page().count;
    });
}
BENCHMARK(BM_Paste1500Numbers)->Unit(benchmark::kMillisecond);

} // namespace
