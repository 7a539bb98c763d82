// Opening a summing converter's definition dialog headless in a model of 10,000 variables: the
// dialog is built, its inputs list takes every variable (sorted by name) and the loop, which no
// input reaches, ends it as Cancel. The lists draw their visible rows only.
#include "diagram/diagram_start.h"
#include "dialogs/converter_dialog.h"
#include "dialogs/dialogs_start.h"
#include "engine/startup.h"
#include "store/model/entity.h"
#include "store/model/model.h"
#include "store/model/prefs.h"
#include "store/model/services.h"
#include "store/model/simulation_model.h"
#include "toolbox/resources.h"
#include "toolbox/testing/test_driver.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

void start_once()
{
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

SInt16 variable(Model_Handle model, UInt8 kind, int n)
{
    SInt16 object = create_diagram_entity(kind, Point{SInt16(40 + (n / 100) * 30), SInt16(40 + (n % 100) * 30)}, kNoIndex, false);
    SInt16 e = object_to_entity_index(model, object);
    char name[32];
    std::snprintf(name, sizeof name, "v%d", (n * 7919) % 10007);
    set_entity_name(entity_at(e), name, SInt16(std::strlen(name)));
    return e;
}

void BM_OpenSummingConverterDialog(benchmark::State &state)
{
    start_once();
    Model_Handle model = new_model();
    set_simulation_model(model_simulation(model));
    set_drawing_model(model_layer_drawing(model));
    current_parts().model = model;
    SInt16 summer = variable(model, 'E', 0);
    for (int n = 1; n < 10000; ++n)
        variable(model, n % 3 == 0 ? 's' : 'c', n);
    for (auto _ : state)
        benchmark::DoNotOptimize(converter_dialog(summer));
    current_parts().model = nullptr;
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    release_model(model);
}
BENCHMARK(BM_OpenSummingConverterDialog)->Unit(benchmark::kMillisecond);

} // namespace
