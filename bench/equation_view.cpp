// The equation view of a 10,000-line listing drawn into an off-screen 800 x 600 window: one
// screen of lines, and one scroll step (the band a step uncovers) at the middle of the listing.
#include "dialogs/equation_view/equation_view.h"
#include "dialogs/listing/entity_index.h"
#include "dialogs/listing/equation_listing.h"
#include "dialogs/listing/listing_start.h"
#include "dialogs/listing/name_index.h"
#include "engine/builtins/builtin_table.h"
#include "engine/compiler/compiler.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

// Builds a listing once, then times drawing a full screen of it and a narrow band. Both benchmarks
// get the model and the off-screen world from bench_view, which leaves that world as the current
// port for the drawing calls. They also share the scroll origin and the port's regions, so each
// sets the origin it needs and BM_ScrollStep puts back the regions it narrows.
constexpr int kVariables = 10000;

void GetIndStringLookup(StringPtr out, SInt16 list, SInt16 item) { GetIndString(out, list, item); }

struct Bench_View {
    Model_Handle model = nullptr;
    GWorldPtr world = nullptr;
};

// The first call builds everything; later calls find v.model set and return the same view, which
// lives until the program ends.
Bench_View &bench_view()
{
    static Bench_View v;
    if (v.model)
        return v;
    InitResources();
    set_string_lookup(GetIndStringLookup);
    init_builtin_functions();
    init_equation_compiler();
    install_equation_listing();
    v.model = new_model();
    set_simulation_model(model_simulation(v.model));
    set_drawing_model(model_layer_drawing(v.model));
    current_parts().model = v.model;
    for (int i = 0; i < kVariables; ++i) {
        const SInt16 e = create_entity('c', true);
        char name[32];
        // Five padded digits make alphabetical order match creation order: var_00002 comes before
        // var_00010, whereas var_10 would come before var_2.
        std::snprintf(name, sizeof name, "var_%05d", i);
        set_entity_name(entity_at(e), name, SInt16(std::strlen(name)));
        const char *equation = "var_00001 * 2 + 1";
        set_entity_equation(entity_at(e), equation, SInt16(std::strlen(equation)));
    }
    (*(*model_layer_drawing(v.model))->specs)->equation_order = kOrderAlphabetical;
    Rect r{0, 0, 600, 800};
    NewGWorld(&v.world, 32, &r, nullptr, nullptr, 0);
    SetGWorld(v.world, nullptr);
    // The names and the listing order are final by now; the index is rebuilt before the view.
    mark_entity_names_stale();
    rebuild_entity_index(v.model);
    rebuild_equation_view();
    return v;
}

void BM_DrawOneScreen(benchmark::State &state)
{
    Bench_View &v = bench_view();
    (*(*model_layer_drawing(v.model))->specs)->scroll_origin = Point{0, 0};
    for (auto _ : state)
        draw_equation_view();
    state.counters["lines"] = double(equation_view_line_count());
}
BENCHMARK(BM_DrawOneScreen)->Unit(benchmark::kMillisecond);

// A step down the middle of the listing: the band of one line height that comes into view.
void BM_ScrollStep(benchmark::State &state)
{
    Bench_View &v = bench_view();
    Draw_Specs *specs = *(*model_layer_drawing(v.model))->specs;
    // Half a line height, but at least 8: a height of 20 gives 10, a height of 12 gives 8 rather
    // than 6.
    const SInt16 step = SInt16(equation_view_line_height() / 2 > 8 ? equation_view_line_height() / 2 : 8);
    const SInt16 middle = SInt16(equation_listing_height() / 4);
    GrafPtr port = reinterpret_cast<GrafPtr>(v.world);
    // The band lies at the window's bottom and is twice the step high: a step of 10 covers rows
    // 580 to 600.
    const Rect band{SInt16(600 - 2 * step), 0, 600, 800};
    SInt16 v_value = middle;
    for (auto _ : state) {
        v_value = SInt16(v_value + step);
        // Wraps back to the start after 2000, so the origin stays in a bounded stretch however
        // many iterations run.
        if (v_value > middle + 2000)
            v_value = middle;
        specs->scroll_origin.v = v_value;
        RectRgn(port->visRgn, &band);
        ClipRect(&band);
        draw_equation_view();
    }
    const Rect all{0, 0, 600, 800};
    // The port outlives this benchmark, so its regions are opened to the whole window again.
    RectRgn(port->visRgn, &all);
    ClipRect(&all);
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond);

} // namespace
