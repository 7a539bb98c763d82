// The Act switch of a presentation document: switching to the same Act re-attaches its pages and
// rebuilds every variable's driving object from a link map of 2,000 entries that name 200
// interface objects of the process layer.
#include "story/play/play_runtime.h"
#include "store/document/document_tree.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"

#include <benchmark/benchmark.h>

#include <cstring>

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
