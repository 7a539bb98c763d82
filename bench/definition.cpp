// The definition road: 10,000 converters defined one after another through
// set_entity_equation_text (each recording its status and keeping the all-defined byte), and
// recompile_dependents of a variable that 1,000 others read through connectors.
#include "diagram/diagram_start.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/definition/equation_entry.h"
#include "engine/startup.h"
#include "store/model/drawing_model.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/memory.h"
#include "toolbox/resources.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Measures how long it takes to give equations to variables in a live model and to recompile the
// readers of one variable. Each case starts the program's services, makes a model current, fills
// it with named converters, and drops it when done. The order matters, because the helpers reach
// entities and drawing objects through the current models. The services start once per process,
// guarded by a static flag, since both cases ask for them and the benchmark library may call a
// case several times.
void start_once()
{
    static bool started = false;
    if (started)
        return;
    InitResources();
    start_engine("/dev/null");
    start_diagram();
    start_dialogs();
    started = true;
}

Model_Handle new_current_model()
{
    Model_Handle model = new_model();
    // Both halves of the new model must be made current before anything is created, as entity_at
    // and current_drawing_model take no model argument.
    set_simulation_model(model_simulation(model));
    set_drawing_model(model_layer_drawing(model));
    return model;
}

void drop_model(Model_Handle model)
{
    // The current models are cleared before the release, so neither is left pointing into a freed
    // model.
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    release_model(model);
}

SInt16 converter(Model_Handle model, int n, const char *prefix)
{
    // Lays the converters out in a grid, 100 to a row and 30 apart, so each n has its own place: n
    // = 250 gives 100 and 1540. The largest coordinate, for n = 9999, is 3010, well within SInt16.
    SInt16 object = create_diagram_entity('c', Point{SInt16(40 + (n / 100) * 30), SInt16(40 + (n % 100) * 30)}, kNoIndex, false);
    SInt16 e = object_to_entity_index(model, object);
    char name[32];
    std::snprintf(name, sizeof name, "%s%d", prefix, n);
    set_entity_name(entity_at(e), name, SInt16(std::strlen(name)));
    return e;
}

// A straight connector from one variable's object to another's, attached to both.
void connect(SInt16 from_entity, SInt16 to_entity)
{
    Drawing_Handle d = current_drawing_model();
    SInt16 from = (*entity_at(from_entity))->object_index, to = (*entity_at(to_entity))->object_index;
    SInt16 c = create_diagram_entity('a', (*object_handle(d, from))->location, kNoIndex, false);
    // Looked up only after the connector exists, because creating an object may move the storage
    // behind the handle. The pointer is not used after the attach calls, for the same reason.
    diagram_struct *r = *object_handle(d, c);
    r->source_index = from;
    // Here entity_index holds the target's object index, not its entity index.
    r->entity_index = to;
    r->face = kNoIndex;
    svc_attach_list_add(c, from);
    svc_attach_list_add(c, to);
}

void BM_Define10000Converters(benchmark::State &state)
{
    start_once();
    long undefined = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Model_Handle model = new_current_model();
        SInt16 entities[10000];
        for (int i = 0; i < 10000; ++i)
            entities[i] = converter(model, i, "c");
        state.ResumeTiming();
        for (int i = 0; i < 10000; ++i) {
            char text[16];
            std::snprintf(text, sizeof text, "%d", i % 97);
            // Any status other than 1 counts as a refusal. The texts run from "0" to "96", so they
            // fit the buffer easily.
            if (set_entity_equation_text(entities[i], 'c', text, nullptr, 0) != 1)
                ++undefined;
        }
        state.PauseTiming();
        // Adds one more if the model as a whole is not marked as defined, so a count of 0 means
        // that every iteration passed both checks.
        if (!current_run_specs()->all_defined)
            ++undefined;
        drop_model(model);
        state.ResumeTiming();
    }
    state.counters["refused"] = double(undefined);
}
BENCHMARK(BM_Define10000Converters)->Unit(benchmark::kMillisecond);

void BM_RecompileThousandDependents(benchmark::State &state)
{
    start_once();
    Model_Handle model = new_current_model();
    SInt16 source = converter(model, 0, "source");
    char text[] = "3";
    set_entity_equation_text(source, 'c', text, nullptr, 0);
    for (int i = 0; i < 1000; ++i) {
        // Numbering from 1 keeps the dependents off the source's grid place, which is n = 0.
        SInt16 d = converter(model, i + 1, "d");
        // The connector comes before the equation, so that source0 is already an input when the
        // text is compiled.
        connect(source, d);
        char equation[] = "source0 * 2";
        set_entity_equation_text(d, 'c', equation, nullptr, -1);
    }
    bool lost = false;
    for (auto _ : state)
        lost = recompile_dependents(source) || lost;
    // Read before drop_model, while the entity still exists.
    state.counters["dependents"] = double((*entity_at(source))->dependent_count);
    state.counters["lost"] = lost ? 1 : 0;
    drop_model(model);
}
BENCHMARK(BM_RecompileThousandDependents)->Unit(benchmark::kMillisecond);

} // namespace
