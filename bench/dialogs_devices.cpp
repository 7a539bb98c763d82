// Opening the definition dialog of a slider headless in a model of 5,000 variables (converters
// with constants and stocks, one in three a stock): the dialog is built, its allow list takes
// every variable a slider may show, and the loop, which no input reaches, ends it as Cancel. The
// lists draw their visible rows only.
#include "diagram/diagram_start.h"
#include "dialogs/dialogs_start.h"
#include "dialogs/listing/entity_index.h"
#include "engine/startup.h"
#include "interface/devices/sliders/slider_dialog.h"
#include "interface/interface_start.h"
#include "output/output_start.h"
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
    start_output();
    start_interface();
    started = true;
}

void variable(Model_Handle model, UInt8 kind, int n)
{
    const SInt16 object =
        create_diagram_entity(kind, Point{SInt16(40 + (n / 100) * 30), SInt16(40 + (n % 100) * 30)}, kNoIndex, false);
    const SInt16 e = object_to_entity_index(model, object);
    char name[32];
    std::snprintf(name, sizeof name, "v%d", (n * 7919) % 10007);
    set_entity_name(entity_at(e), name, SInt16(std::strlen(name)));
    set_entity_equation(entity_at(e), "2", 1);
}

void BM_OpenSliderDialogOnFiveThousandVariables(benchmark::State &state)
{
    start_once();
    Model_Handle model = new_model();
    set_simulation_model(model_simulation(model));
    set_drawing_model(model_layer_drawing(model));
    current_parts().model = model;
    for (int n = 0; n < 5000; ++n)
        variable(model, n % 3 == 0 ? 's' : 'c', n);
    const SInt16 slider = svc_new_diagram_object('J', Point{2000, 2000}, kNoIndex, false);
    script_dialog_check([&state](DialogPtr) { state.counters["listed"] = double(dialog_list_count()); });
    slider_dialog(slider);
    for (auto _ : state)
        benchmark::DoNotOptimize(slider_dialog(slider));
    current_parts().model = nullptr;
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    release_model(model);
}
BENCHMARK(BM_OpenSliderDialogOnFiveThousandVariables)->Unit(benchmark::kMillisecond);

} // namespace
