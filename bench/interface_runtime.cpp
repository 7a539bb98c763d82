// The interface layer's work around a run: the Act switch of a presentation document (switching
// to the same Act re-attaches its pages and rebuilds every variable's driving object from a link
// map of 2,000 entries that name 200 interface objects of the process layer), and the mirroring
// of the model layer into the process layer before a run.
#include "diagram/diagram_start.h"
#include "diagram/frames/sectors.h"
#include "diagram/objects/object_table.h"
#include "interface/buttons/process_mirror.h"
#include "story/play/play_runtime.h"
#include "store/document/document_tree.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "store/model/links.h"
#include "store/model/prefs.h"
#include "toolbox/memory.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

void names(StringPtr out, SInt16, SInt16)
{
    const char *text = "x %d";
    out[0] = UInt8(std::strlen(text));
    std::memcpy(out + 1, text, out[0]);
}

void BM_SwitchAct(benchmark::State &state)
{
    set_string_lookup(names);
    New_Document doc;
    if (!new_document("Bench", &doc)) {
        state.SkipWithError("no document");
        return;
    }
    make_new_document_current(doc);
    Drawing_Handle layer = process_layer_drawing(doc.model);
    set_drawing_model(layer);
    const int entities = int(state.range(0)), objects = int(state.range(1));
    SInt16 object_index[1024];
    for (int i = 0; i < objects; ++i)
        object_index[i] = svc_new_diagram_object('R', Point{SInt16(10 + i), SInt16(10 + i)}, kNoIndex, false);
    Simulation_Handle sim = model_simulation(doc.model);
    for (int i = 0; i < entities; ++i) {
        const SInt16 e = create_entity('c', false);
        add_controller_map_entry(doc.act, make_ref(sim, e), make_ref(layer, object_index[i % objects]));
    }
    for (auto _ : state)
        switch_act(doc.act, doc.act);
    state.SetItemsProcessed(state.iterations() * entities);
    set_drawing_model(nullptr);
    set_simulation_model(nullptr);
    dispose_book(doc.book);
    current_parts() = Current_Parts{};
    set_string_lookup(nullptr);
}
BENCHMARK(BM_SwitchAct)->Args({2000, 200})->Unit(benchmark::kMicrosecond);

} // namespace

// --- Process layer mirroring before a run ---
// A model layer of 500 sectors, each holding a stock, and 2,000 flows between stocks of different
// sectors; the first sync makes the 500 twin frames and the pipes, each later one (what every
// run does) mirrors all flows again.

namespace {

Handle g_bench_prefs = nullptr;

struct Mirror_Sample {
    New_Document doc{};
    bool made = false;
};

bool make_mirror_sample(Mirror_Sample *s, int sectors, int flows)
{
    set_string_lookup(names);
    if (!new_document("Mirror", &s->doc))
        return false;
    make_new_document_current(s->doc);
    start_diagram();
    g_bench_prefs = NewHandleClear(Size(sizeof(Play_Prefs)));
    story_services().document_prefs = [](Handle) { return g_bench_prefs; };
    set_drawing_model(model_layer_drawing(s->doc.model));
    std::vector<SInt16> stocks;
    for (int i = 0; i < sectors; ++i) {
        const SInt16 v = SInt16(40 + (i / 25) * 170), h = SInt16(40 + (i % 25) * 320);
        const SInt16 sector = create_diagram_entity('g', Point{v, h}, kNoIndex, false);
        const SInt16 stock = create_diagram_entity('s', Point{SInt16(v + 70), SInt16(h + 150)}, kNoIndex, false);
        if (sector < 0 || stock < 0)
            return false;
        assign_sector_contents(sector);
        stocks.push_back(stock);
    }
    for (int i = 0; i < flows; ++i) {
        const SInt16 from = stocks[size_t(i % sectors)], to = stocks[size_t((i * 7 + 1 + i / sectors) % sectors)];
        if (from == to)
            continue;
        const SInt16 f = create_diagram_entity('f', object_location(from), kNoIndex, false);
        if (f < 0)
            return false;
        const SInt16 fe = entity_index_of_object(f), a = entity_index_of_object(from), b = entity_index_of_object(to);
        add_in_link(fe, a);
        add_out_link(a, fe);
        add_out_link(fe, b);
        add_in_link(b, fe);
    }
    s->made = true;
    return true;
}

void free_mirror_sample(Mirror_Sample *s)
{
    set_drawing_model(nullptr);
    set_simulation_model(nullptr);
    if (s->doc.book)
        dispose_book(s->doc.book);
    current_parts() = Current_Parts{};
    stop_diagram();
    reset_story_services();
    DisposeHandle(g_bench_prefs);
    g_bench_prefs = nullptr;
    set_string_lookup(nullptr);
}

void BM_MirrorBeforeRun(benchmark::State &state)
{
    Mirror_Sample sample;
    if (!make_mirror_sample(&sample, int(state.range(0)), int(state.range(1)))) {
        state.SkipWithError("no sample");
        free_mirror_sample(&sample);
        return;
    }
    sync_process_layer(); // the frames and pipes of the first run
    for (auto _ : state)
        sync_process_layer();
    state.SetItemsProcessed(state.iterations() * state.range(1));
    free_mirror_sample(&sample);
}
BENCHMARK(BM_MirrorBeforeRun)->Args({500, 2000})->Unit(benchmark::kMillisecond);

void BM_MirrorFirstRun(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Mirror_Sample sample;
        const bool made = make_mirror_sample(&sample, int(state.range(0)), int(state.range(1)));
        state.ResumeTiming();
        if (made)
            sync_process_layer();
        state.PauseTiming();
        free_mirror_sample(&sample);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MirrorFirstRun)->Args({500, 2000})->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
