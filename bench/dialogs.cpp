// The definition dialogs headless: opening a summing converter's dialog in a model of 10,000
// variables (its inputs list takes every variable, sorted by name, and the loop, which no input
// reaches, ends it as Cancel; the lists draw their visible rows only), and OK on a flow arrayed
// over 10,000 elements with one equation.
#include "diagram/diagram_start.h"
#include "dialogs/converter_dialog.h"
#include "dialogs/dialogs_start.h"
#include "diagram/flow_binding.h"
#include "dialogs/flow_dialog.h"
#include "store/model/links.h"
#include "store/model/array_elements.h"
#include "store/model/arrayed.h"
#include "store/model/subscripts.h"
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
#include <string>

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
    script_dialog_check([&state](DialogPtr) { state.counters["listed"] = double(converter_inputs_rows()); });
    converter_dialog(summer);
    for (auto _ : state)
        benchmark::DoNotOptimize(converter_dialog(summer));
    current_parts().model = nullptr;
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    release_model(model);
}
BENCHMARK(BM_OpenSummingConverterDialog)->Unit(benchmark::kMillisecond);

// OK on a flow arrayed over a set of 10,000 elements with one equation: the flow's settings and
// its equation go to every element.
void BM_OkOnArrayedFlow(benchmark::State &state)
{
    start_once();
    Model_Handle model = new_model();
    set_simulation_model(model_simulation(model));
    set_drawing_model(model_layer_drawing(model));
    current_parts().model = model;
    Sset_Handle set = new_sset();
    unprotect_sset(set);
    set_sset_name(set, new_text_handle("cell"));
    for (int i = 0; i < 10000; ++i)
        insert_sset_label(set, SInt32(i), new_text_handle(("c" + std::to_string(i)).c_str()));
    append_sset(reinterpret_cast<Sset_List_Handle>(model_sset_list(model)), set);
    Subscript_List list = new_subscript_list(model, 1);
    append_subscript_dimension(list, set);
    // Two stocks over the set and a flow between them, which takes their shape.
    SInt16 ends[2] = {variable(model, 's', 1), variable(model, 's', 2)};
    {
        Entity_Menu_Batch batch;
        for (SInt16 stock : ends) {
            (**entity_at(stock)).array_kind = kArrayedEntity;
            (**entity_at(stock)).array_info = new_array_info(clone_subscript_list(list));
            build_array_elements(stock, entity_subscript_list(stock), false);
        }
    }
    SInt16 flow = variable(model, 'f', 0);
    add_out_link(ends[0], flow);
    add_in_link(flow, ends[0]);
    add_in_link(ends[1], flow);
    add_out_link(flow, ends[1]);
    {
        Entity_Menu_Batch batch;
        rebind_flow_ends(flow);
    }
    dispose_subscript_list(list);
    state.counters["elements"] = double(array_element_count(flow));
    for (auto _ : state) {
        script_dialog_text(kFlowEquation, "0.5");
        script_dialog_click(kFlowOk);
        benchmark::DoNotOptimize(edit_flow_definition(flow, 0));
    }
    Entity_Handle last = entity_at(array_element_at(flow, 9999, 0));
    state.counters["last_element_defined"] = last && (**last).equation && std::strcmp(*(**last).equation, "0.5") == 0 ? 1 : 0;
    current_parts().model = nullptr;
    set_simulation_model(nullptr);
    set_drawing_model(nullptr);
    release_model(model);
}
BENCHMARK(BM_OkOnArrayedFlow)->Unit(benchmark::kMillisecond);

} // namespace
